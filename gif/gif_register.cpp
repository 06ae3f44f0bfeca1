/*
 * Registers TGIFImage with the picture registry under the "gif" extension and under a clipboard
 * format, giving both the same factory that makes a new TGIFImage. A static TStartUp object runs
 * that registration at program start-up.
 */
#include "gif/gif_register.h"

#include <memory>

#include "gif/gif_image.h"
#include "gif/gif_messages.h"
#include "platform/clipboard.h"
#include "platform/picture.h"

namespace zapic {

namespace {

std::unique_ptr<TGraphic> CreateGIFImage() { return std::make_unique<TGIFImage>(); }

struct TStartUp {
    TStartUp() { RegisterGIFImage(); }
} startUp;

} // namespace

uint32_t GIFClipboardFormat() {
    // A function-local static, so the format name is registered with the clipboard only on the
    // first call and later calls return the same number.
    static const uint32_t format = RegisterClipboardFormat(gifmsg::ClipboardFormatName);
    return format;
}

void RegisterGIFImage() {
    TPicture::RegisterFileFormat("gif", gifmsg::FormatDescription, CreateGIFImage);
    TPicture::RegisterClipboardFormat(GIFClipboardFormat(), CreateGIFImage);
}

void UnregisterGIFImage() { TPicture::UnregisterFileFormat("gif"); }

} // namespace zapic
