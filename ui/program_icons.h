#pragma once
// The program's icons, tool-bar glyphs and logo. They are drawn as vectors at the size asked
// for, so they stay sharp at any screen scale.
#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace zapic {

// "MAINICON", "SHELLICON", "XBADICON", "XIDLE"; a null icon for any other name.
QIcon ProgramIcon(const char* name);

// Tool-bar glyph 0..6 (slide show, wallpaper, acquire, save, full screen, configure, help).
enum class TGlyphState { Normal, Hot, Grayed };
QPixmap ToolGlyph(int index, TGlyphState state, int size = 20);
constexpr int kToolGlyphCount = 7;

// A small icon for a file of the list, by its extension.
QIcon FileTypeIcon(const QString& fileName);

// The 200 x 100 logo shown before the first picture.
QImage LogoImage();

} // namespace zapic
