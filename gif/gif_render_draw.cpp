// Drawing a GIF as a still: frame 0, through its mask when the draw flags ask for
// transparency. The animation painter takes this over once it exists.
#include "gif/gif_image.h"
#include "gif/gif_types.h"

namespace zapic {

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) const {
    if (FrameCount() == 0) return;
    Frame(0).PaintFrame(canvas, rect, (DrawFlags & dfTransparent) != 0, (DrawFlags & dfTile) != 0);
}

} // namespace zapic
