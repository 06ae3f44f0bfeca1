#include "mainwindow/gif_loading.h"

#include "gif/gif_image.h"
#include "platform/bitmap.h"
#include "platform/stream.h"

namespace zapic {

void DecodeGIFFileInto(const std::string& fileName, TBitmap& target) {
    TFileStream stream(fileName, fmOpenRead);
    TGIFImage gif;
    gif.LoadFromStream(stream);
    // The bitmap receives the first frame rendered on the logical screen.
    target.Assign(gif);
}

} // namespace zapic
