#pragma once
// Start-up registration of the platform's picture formats with TPicture (bitmaps register
// themselves). Safe to call more than once.
#include <string>
#include <vector>

namespace zapic {

void RegisterPlatformFormats();

// The extensions (lower case, without the dot) of every registered format that can be shown,
// in the order of registration: what file lists and folder walks offer as pictures. Metafiles
// are registered only to be named, and are left out.
std::vector<std::string> PictureExtensions();

} // namespace zapic
