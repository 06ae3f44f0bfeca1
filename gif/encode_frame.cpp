/*
 * Codes one frame's colour indices into the stream. With a local colour table, the frame's bit
 * depth sets the code size and the table's entry count bounds the pixel values. Without one, the
 * owning image's largest bit depth sets both (8 when there is no owner). The owner's pixel coding
 * picks the run-length or the LZW encoder.
 */
#include "gif/encode.h"
#include "gif/gif_frame.h"
#include "gif/gif_image.h"
#include "gif/lzw_encoder.h"
#include "gif/rle_encoder.h"

namespace zapic {

void EncodeFrame(TGIFSubImage& frame, TStream& stream) {
    int size, limit;
    const int n = frame.LocalMap().EntryCount();
    if (n > 0) {
        size = frame.BitDepth();
        limit = n;
    } else {
        TGIFImage* image = frame.OwnerImage();
        size = image ? image->MaxBitDepth() : 8;
        // For example, a depth of 5 lets pixel values 0 to 31 through.
        limit = 1 << size;
    }
    const bool rle = frame.OwnerImage() && frame.OwnerImage()->PixelCoding == TGIFPixelCoding::pcRLE;
    std::unique_ptr<TGIFEncoder> encoder;
    if (rle)
        encoder = std::make_unique<TRLEEncoder>();
    else
        encoder = std::make_unique<TLZWEncoder>();
    encoder->EncodePixels(stream, size, frame.Width(), frame.Height(), frame.IsInterlaced(), frame.Pixels(),
                          limit);
}

} // namespace zapic
