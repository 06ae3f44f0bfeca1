// The pixel encoder is not built yet: a frame that has pixels cannot be written.
// The LZW and RLE encoders replace this file with their EncodeFrame.
#include "gif/gif_exception.h"
#include "gif/gif_frame.h"
#include "gif/gif_messages.h"
#include "gif/gif_writer.h"

namespace zapic {

void EncodeFrame(TGIFSubImage&, TStream&) { FailGIF(gifmsg::EncoderMissing); }

} // namespace zapic
