/*
 * Registers the platform's picture formats with TPicture, each extension with a description and a
 * factory that makes a fresh image object, and gives png and webp frame counting and an animation
 * opener. Formats with several extensions share one factory lambda. PictureExtensions lists the
 * registered extensions, leaving out those whose objects are metafiles.
 */
#include "platform/register_formats.h"

#include <memory>

#include "platform/avif_image.h"
#include "platform/exr_image.h"
#include "platform/heif_image.h"
#include "platform/icon.h"
#include "platform/jpeg_image.h"
#include "platform/jxl_image.h"
#include "platform/metafile.h"
#include "platform/apng_animation.h"
#include "platform/webp_animation.h"
#include "platform/picture.h"
#include "platform/png_image.h"
#include "platform/tiff_image.h"
#include "platform/webp_image.h"
#include "platform/svg_image.h"

namespace zapic {

void RegisterPlatformFormats() {
    // One lambda serves every extension of a format, so jpeg and jpg create the same class.
    auto jpeg = [] { return std::make_unique<TJPEGImage>(); };
    TPicture::RegisterFileFormat("jpeg", "JPEG Image File", jpeg);
    TPicture::RegisterFileFormat("jpg", "JPEG Image File", jpeg);
    TPicture::RegisterFileFormat("ico", "Icons", [] { return std::make_unique<TIcon>(); });
    TPicture::RegisterFileFormat("png", "Portable Network Graphics", [] { return std::make_unique<TPNGImage>(); });
    TPicture::RegisterFileFormat("webp", "WebP Images", [] { return std::make_unique<TWebPImage>(); });
    auto tiff = [] { return std::make_unique<TTIFFImage>(); };
    TPicture::RegisterFileFormat("tif", "TIFF Images", tiff);
    TPicture::RegisterFileFormat("tiff", "TIFF Images", tiff);
    TPicture::RegisterFileFormat("jxl", "JPEG XL Images", [] { return std::make_unique<TJXLImage>(); });
    // wmf and emf both create TMetafile, which PictureExtensions leaves out.
    TPicture::RegisterFileFormat("wmf", "Metafiles", [] { return std::make_unique<TMetafile>(); });
    TPicture::RegisterFileFormat("emf", "Enhanced Metafiles", [] { return std::make_unique<TMetafile>(); });
    TPicture::RegisterFileFormat("avif", "AVIF Image File", [] { return std::make_unique<TAVIFImage>(); });
    auto heif = [] { return std::make_unique<THEIFImage>(); };
    TPicture::RegisterFileFormat("heic", "HEIF Image File", heif);
    TPicture::RegisterFileFormat("heif", "HEIF Image File", heif);
    TPicture::RegisterFileFormat("hif", "HEIF Image File", heif);
    TPicture::RegisterFileFormat("exr", "OpenEXR Images", [] { return std::make_unique<TEXRImage>(); });
    TPicture::RegisterFileFormat("svg", "Scalable Vector Graphics", [] { return std::make_unique<TSVGImage>(); });
    // Still pictures of png and webp stay TPNGImage and TWebPImage; these hooks give their
    // animated files a frame count and an opener that takes the file's bytes by move.
    TPicture::SetAnimationSupport("png", CountAPNGFrames,
                                  [](TPixelBlock&& bytes) { return OpenAPNGAnimation(std::move(bytes)); });
    TPicture::SetAnimationSupport("webp", CountWebPFrames,
                                  [](TPixelBlock&& bytes) { return OpenWebPAnimation(std::move(bytes)); });
}

std::vector<std::string> PictureExtensions() {
    std::vector<std::string> extensions;
    // Makes one image object per registered format only to ask its ClassName; e.g. wmf and emf are
    // dropped while jpeg and jpg both stay.
    for (const TFileFormat& format : TPicture::FileFormats())
        if (std::string(format.create()->ClassName()) != "TMetafile") extensions.push_back(format.extension);
    return extensions;
}

} // namespace zapic
