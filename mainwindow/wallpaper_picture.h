#pragma once
// The picture file the desktop is given as its wallpaper: the shown picture made no larger than
// the screen needs, in a format every desktop reads.
#include <QSize>
#include <string>

namespace zapic {

class TBitmap;

// The size a `picture` is reduced to so that it still covers a screen of `screen` pixels on
// both sides, with its proportions; a picture that is not larger keeps its size.
QSize WallpaperSize(QSize picture, QSize screen);

// The largest width and the largest height of the screens, in device pixels.
QSize LargestScreenSize();

enum class TWallpaperFormat { JPEG, PNG };

// Writes `picture` at WallpaperSize into `folder` as "Zapic Wallpaper.jpg" or ".png" (a picture
// with an alpha channel keeps it in the PNG) and removes the wallpaper files of the other
// formats there, older ones too. Returns the path written.
std::string WriteWallpaperPicture(const TBitmap& picture, TWallpaperFormat format, QSize screen,
                                  const std::string& folder);

} // namespace zapic
