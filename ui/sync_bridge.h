#pragma once
// Joins the toolkit-free layers to Qt: calls that threads queue with Synchronize are run from
// the GUI event loop, and the program's clipboard is the desktop's.
#include <memory>

#include <QByteArray>
#include <vector>

#include "platform/clipboard.h"

namespace zapic {

// Call once the QApplication exists, from the GUI thread.
void InstallSyncBridge();

// The desktop's clipboard under the platform's format numbers: text as text/plain, DIBs as
// image/bmp, registered formats under Qt's name for a foreign format ("GIF Image" also as
// image/gif). Usable from the GUI thread only; elsewhere it holds nothing and takes nothing.
std::unique_ptr<TClipboard> MakeQtClipboard();

// A packed DIB with the file header that a .bmp file starts with; empty when the DIB's header
// does not fit its size.
QByteArray BmpFromDib(const std::vector<uint8_t>& dib);

} // namespace zapic
