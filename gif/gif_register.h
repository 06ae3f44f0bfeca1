#pragma once
// Registration of TGIFImage with the picture registry: extension "gif" and the clipboard
// format "GIF Image". Runs at start-up once the codec is linked; calling it again is harmless.
#include <cstdint>

namespace zapic {

void RegisterGIFImage();
void UnregisterGIFImage();
// The number of the registered clipboard format "GIF Image".
uint32_t GIFClipboardFormat();

} // namespace zapic
