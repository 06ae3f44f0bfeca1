/*
 * Produces the wallpaper file. WallpaperSize picks the smallest size that still covers the screen,
 * and the bitmap is reduced to it: by plain averaging when the output is opaque, or by
 * premultiplied smoothing when a PNG keeps its alpha. The result is saved as JPEG or PNG under a
 * fixed base name, and that name's files in the other formats are then deleted.
 */
#include "mainwindow/wallpaper_picture.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/bitmap.h"
#include "platform/jpeg_image.h"
#include "platform/png_image.h"
#include "ui/bitmap_scaler.h"

namespace zapic {

namespace {

// Good enough that no one sees the difference on a desktop; a quarter of a PNG's size for a photo.
constexpr int kJpegQuality = 92;

const char* const kBaseName = "Zapic Wallpaper";
// Every name a wallpaper was written under, so that one format replaces another.
const char* const kExtensions[] = {".jpg", ".png", ".bmp"};

// The opaque picture reduced by averaging every pixel under each target pixel.
TBitmap ReducedOpaque(const TBitmap& picture, QSize size) {
    TBitmapScaler scaler;
    const QImage& scaled = scaler.Render(picture, size, QRect(QPoint(0, 0), size));
    TBitmap out(size.width(), size.height(), TPixelFormat::pf24bit);
    for (int y = 0; y < size.height(); ++y) {
        const uchar* in = scaled.constScanLine(y);
        uint8_t* row = out.ScanLine(y);
        // Only the first three bytes of each four-byte scaled pixel are kept, which fills the
        // 24-bit rows and drops the fourth byte.
        for (int x = 0; x < size.width(); ++x) std::memcpy(row + 3 * x, in + 4 * x, 3);
    }
    return out;
}

// With alpha, reduced premultiplied so that the colours hidden under transparent pixels do not
// bleed into the edges of what shows.
TBitmap ReducedWithAlpha(const TBitmap& picture, QSize size) {
    QImage source(picture.Width(), picture.Height(), QImage::Format_ARGB32);
    for (int y = 0; y < picture.Height(); ++y)
        std::memcpy(source.scanLine(y), picture.ScanLine(y), size_t(picture.Width()) * 4);
    const QImage scaled = source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                              .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32);
    TBitmap out(size.width(), size.height(), TPixelFormat::pf32bit);
    out.SetAlphaFormat(TAlphaFormat::afDefined);
    for (int y = 0; y < size.height(); ++y) std::memcpy(out.ScanLine(y), scaled.constScanLine(y), size_t(size.width()) * 4);
    return out;
}

} // namespace

QSize WallpaperSize(QSize picture, QSize screen) {
    if (picture.isEmpty() || screen.isEmpty()) return picture;
    // The larger of the two ratios keeps both sides covering the screen: a 4000x3000 picture on a
    // 1920x1080 screen gives max(0.48, 0.36) = 0.48, so 1920x1440. A scale of 1 or more means the
    // picture is not larger, so it keeps its size.
    const double scale = std::max(double(screen.width()) / picture.width(), double(screen.height()) / picture.height());
    if (scale >= 1.0) return picture;
    // The tiny subtraction stops rounding error from lifting an exact product such as 1920.0000001
    // to 1921, and the clamp keeps each side between 1 and its original length.
    return QSize(std::clamp(int(std::ceil(picture.width() * scale - 1e-9)), 1, picture.width()),
                 std::clamp(int(std::ceil(picture.height() * scale - 1e-9)), 1, picture.height()));
}

QSize LargestScreenSize() {
    QSize largest;
    for (const QScreen* screen : QGuiApplication::screens()) {
        // Geometry is in logical pixels, hence the device pixel ratio. expandedTo takes the width
        // and height maxima separately, so they may come from different screens. With no screens
        // the result stays an invalid size, which WallpaperSize treats as empty.
        const QSize size = screen->geometry().size() * screen->devicePixelRatio();
        largest = largest.expandedTo(size);
    }
    return largest;
}

std::string WriteWallpaperPicture(const TBitmap& picture, TWallpaperFormat format, QSize screen,
                                  const std::string& folder) {
    const QSize natural(picture.Width(), picture.Height());
    const QSize size = WallpaperSize(natural, screen);
    // A JPEG holds no alpha, so transparency survives only when writing PNG; every other case
    // takes the opaque reduction.
    const bool alpha = picture.HasAlpha() && format == TWallpaperFormat::PNG;
    const TBitmap* out = &picture;
    TBitmap reduced;
    if (size != natural) {
        reduced = alpha ? ReducedWithAlpha(picture, size) : ReducedOpaque(picture, size);
        out = &reduced;
    }
    const char* extension = format == TWallpaperFormat::JPEG ? ".jpg" : ".png";
    const std::string path = folder + kBaseName + extension;
    if (format == TWallpaperFormat::JPEG) {
        TJPEGImage jpeg;
        jpeg.Assign(*out);
        jpeg.SetCompressionQuality(kJpegQuality);
        jpeg.SaveToFile(path);
    } else {
        TPNGImage png;
        png.Assign(*out);
        png.SaveToFile(path);
    }
    // This runs after the save, and it skips the extension just written. A remove that fails
    // because the file is not there is ignored.
    for (const char* other : kExtensions)
        if (std::strcmp(other, extension) != 0) std::remove((folder + kBaseName + other).c_str());
    return path;
}

} // namespace zapic
