#pragma once
// The seam between the file list and the GIF codec: decode a GIF file into a bitmap showing
// its first frame at the logical-screen size.
#include <string>

namespace zapic {

class TBitmap;

// Raises on a missing, unreadable or damaged file, like the other loaders.
void DecodeGIFFileInto(const std::string& fileName, TBitmap& target);

} // namespace zapic
