// JPEG reader: header at load, full decode into a bitmap, and a re-encode of small pictures.
#include <cstdint>
#include <vector>

#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/jpeg_image.h"
#include "platform/stream.h"

using namespace zapic;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream in(std::vector<uint8_t>(data, data + size));
    TJPEGImage jpeg;
    try {
        jpeg.LoadFromStream(in);
        // Keeps each input fast; the limits themselves are tested elsewhere.
        if (int64_t(jpeg.Width()) * jpeg.Height() > 4'000'000) return 0;
        TBitmap bitmap;
        bitmap.Assign(jpeg);
        if (bitmap.Width() <= 256 && bitmap.Height() <= 256) {
            jpeg.Assign(bitmap);
            jpeg.SetProgressiveEncoding(size & 1);
            jpeg.SetGrayscale(size & 2);
            jpeg.Compress();
        }
    } catch (const Exception&) {
    }
    return 0;
}
