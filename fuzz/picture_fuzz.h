#pragma once
// The body shared by the picture format targets: decode the input, then run what the windows
// do with a picture (a turn, alpha over a background) on small results, and feed the raw bytes
// to the EXIF reader and the ICC profile cache as well.
#include <cstdint>
#include <vector>

#include "platform/bitmap.h"
#include "platform/color_profile.h"
#include "platform/decode_limits.h"
#include "platform/exceptions.h"
#include "platform/orientation.h"
#include "platform/raster_image.h"
#include "platform/stream.h"

namespace zapic::fuzz {

template <typename Image>
void Decode(const uint8_t* data, size_t size) {
    // Keeps each input fast; the limits themselves are tested elsewhere.
    static const bool capped = (SetDecodePixelCap(4'000'000), true);
    (void)capped;
    ExifOrientation(data, size);
    TColorConverter::FromICC(data, size);
    TMemoryStream in(std::vector<uint8_t>(data, data + size));
    Image image;
    try {
        image.LoadFromStream(in);
    } catch (const Exception&) {
        return;
    }
    const TBitmap& b = image.Bitmap();
    if (b.Width() > 512 || b.Height() > 512) return;
    TBitmap turned(b);
    ApplyOrientation(turned, 1 + int(size % 8));
    if (turned.Width() != (OrientationSwapsAxes(1 + int(size % 8)) ? b.Height() : b.Width())) __builtin_trap();
    TBitmap flat = CompositeOverColor(turned, 0x336699);
    if (flat.Width() != turned.Width() || flat.PixelFormat() != TPixelFormat::pf24bit) __builtin_trap();
}

} // namespace zapic::fuzz
