#pragma once
#include <QString>

namespace zapic {

// The language library's file name in the program folder.
inline constexpr const char* kLangLibraryName = "liblangres.so";

// UI text `number` from the language library in `folder` (with a trailing slash): the library
// is loaded, asked for text GetLangResStart() + number into a 256-byte buffer, and freed
// again. A missing library, export or text reads as an empty text.
QString LoadLangText(const QString& folder, int number);

} // namespace zapic
