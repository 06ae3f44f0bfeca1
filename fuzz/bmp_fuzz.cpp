// BMP reader: headers, colour tables, bit fields, RLE, embedded JPEG pictures; then what a viewer
// does with the result (format conversion, stretched and masked copies, writing it back).
#include <cstdint>
#include <vector>

#include "platform/bitmap.h"
#include "platform/bmp_codec.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "platform/register_formats.h"
#include "platform/stream.h"

using namespace zapic;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (RegisterPlatformFormats(), true);
    (void)registered;
    TMemoryStream in(std::vector<uint8_t>(data, data + size));
    try {
        // A smaller memory cap than the viewer's keeps each run quick; the checks are the same.
        TBitmap bitmap = ReadBMP(in, int64_t(4) << 20);
        if (int64_t(bitmap.Width()) * bitmap.Height() > (1 << 16)) return 0;
        TBitmap target(23, 17, TPixelFormat::pf24bit);
        target.Canvas().StretchCopy(Rect(-3, 2, 30, 15), bitmap, Rect(0, 0, bitmap.Width(), bitmap.Height()));
        target.Canvas().StretchMode = TStretchMode::smSmooth;
        target.Canvas().MaskedStretchCopy(Rect(20, 0, 0, 17), bitmap, Rect(1, 1, bitmap.Width(), bitmap.Height()),
                                          *bitmap.Mask());
        TMemoryStream out;
        bitmap.SaveToStream(out);
        out.SetPosition(0);
        TBitmap back = ReadBMP(out);
        if (back.Width() != bitmap.Width() || back.PixelFormat() != bitmap.PixelFormat()) __builtin_trap();
        bitmap.SetPixelFormat(IsIndexed(bitmap.PixelFormat()) ? TPixelFormat::pf24bit : TPixelFormat::pf4bit);
    } catch (const Exception&) {
    }
    return 0;
}
