#pragma once
// Pictures and paths on the program's clipboard (the desktop's, once the sync bridge is in).
#include <QString>
#include <memory>

namespace zapic {

class TBitmap;

// Puts the picture on the clipboard as a bitmap, a picture with an alpha channel also as a PNG
// that keeps it, and, when it is a file's, the file's URI too. False when the clipboard
// refuses it.
bool CopyPictureToClipboard(const TBitmap& bitmap, const QString& file);
// The picture on the clipboard (a PNG with its alpha channel first, else the bitmap), or none
// when it holds no readable picture.
std::unique_ptr<TBitmap> PictureFromClipboard();
// Puts a text (a path) on the clipboard as plain text in UTF-8, which the desktop also hands
// out as UTF8_STRING and STRING.
bool CopyTextToClipboard(const QString& text);

} // namespace zapic
