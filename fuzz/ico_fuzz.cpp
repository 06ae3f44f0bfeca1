// Icon reader: directory, entry choice, colour rows through the BMP reader, masks; then a draw.
#include <cstdint>
#include <vector>

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "platform/icon.h"
#include "platform/stream.h"

using namespace zapic;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream in(std::vector<uint8_t>(data, data + size));
    TIcon icon;
    try {
        icon.LoadFromStream(in);
        TBitmap target(40, 40, TPixelFormat::pf24bit);
        target.Canvas().StretchDraw(Rect(0, 0, 40, 40), icon);
    } catch (const Exception&) {
    }
    return 0;
}
