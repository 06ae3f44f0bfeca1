// libFuzzer target: a loaded GIF rendered plainly and dithered, its still composed and every
// frame painted through its mask, scaled and tiled. A GIFException (a GIF without any colour
// table) is an outcome; a crash, a hang, a leak or a read out of bounds is not.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gif/gif_image.h"
#include "gif/gif_types.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zapic::TMemoryStream stream(std::vector<uint8_t>(data, data + size));
    zapic::TGIFImage image;
    image.MaxLoadPixelBytes = int64_t(1) << 20;
    try {
        image.LoadFromStream(stream);
    } catch (const zapic::Exception&) {
        return 0;
    }
    // A small canvas keeps scaled and tiled painting cheap whatever the screen size.
    zapic::TBitmap canvasBitmap(37, 23);
    for (bool dither : {false, true}) {
        zapic::SetPaletteDevice(dither);
        image.SetPalette(nullptr);
        image.DropScreenBitmap();
        for (int i = 0; i < image.FrameCount(); ++i) {
            zapic::TGIFSubImage& frame = image.Frame(i);
            frame.DiscardBitmap();
            frame.DiscardMask();
            frame.SetFramePalette(nullptr);
            try {
                frame.RenderedBitmap();
                frame.PaintFrame(canvasBitmap.Canvas(), zapic::Rect(0, 0, 37, 23), true, false);
                if (image.Width() > 0 && image.Height() > 0)
                    frame.PaintFrame(canvasBitmap.Canvas(), zapic::Rect(-3, -2, 37, 23), true, true);
            } catch (const zapic::Exception&) {
            }
        }
        // The still is as large as the logical screen claims; the codec's limits allow far more
        // than one fuzz input should spend.
        if (int64_t(image.Width()) * image.Height() > (int64_t(1) << 22)) continue;
        try {
            zapic::TBitmap still;
            still.Assign(image);
        } catch (const zapic::Exception&) {
        }
    }
    zapic::SetPaletteDevice(false);
    return 0;
}
