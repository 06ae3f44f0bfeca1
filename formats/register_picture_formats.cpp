/*
 * Registers the platform formats, then GIF, then hooks GIF frame counting and GIF animation
 * opening into TPicture under "gif".
 */
#include "formats/register_picture_formats.h"

#include "formats/gif_animation.h"
#include "gif/gif_frame_count.h"
#include "gif/gif_register.h"
#include "platform/picture.h"
#include "platform/register_formats.h"

namespace zapic {

void RegisterPictureFormats() {
    RegisterPlatformFormats();
    RegisterGIFImage();
    TPicture::SetAnimationSupport("gif", CountGIFFrames, OpenGIFAnimation);
}

} // namespace zapic
