// JPEG reader: header at load, the quick decodes of a first paint (a reduced scale, a part), full
// decode into a bitmap, and a re-encode of small pictures.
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
        TBitmap quick;
        const int scale = 1 << (size % 4);
        jpeg.DecodeScaledInto(quick, scale);
        if (quick.Width() != (jpeg.Width() + scale - 1) / scale) __builtin_trap();
        const int w = jpeg.Width(), h = jpeg.Height();
        const TRect got = jpeg.DecodePartInto(quick, Rect(w / 3, h / 4, w / 3 + w / 2 + 1, h / 4 + h / 2 + 1));
        if (!got.IsEmpty() && (quick.Width() != got.Width() || quick.Height() != got.Height())) __builtin_trap();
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
