#pragma once
// libavif, opened when the first AVIF picture is decoded: the functions the AVIF class calls,
// each typed by libavif's own declaration.
#include <avif/avif.h>

namespace zapic {

#define ZAPIC_AVIF_FUNCTIONS(X) \
    X(avifDecoderCreate) \
    X(avifDecoderDestroy) \
    X(avifDecoderSetIOMemory) \
    X(avifDecoderParse) \
    X(avifDecoderNextImage) \
    X(avifResultToString) \
    X(avifRGBImageSetDefaults) \
    X(avifImageYUVToRGB) \
    X(avifDiagnosticsClearError) \
    X(avifCropRectConvertCleanApertureBox)

struct TAvifLibrary {
#define ZAPIC_LIBRARY_MEMBER(name) decltype(&::name) name;
    ZAPIC_AVIF_FUNCTIONS(ZAPIC_LIBRARY_MEMBER)
#undef ZAPIC_LIBRARY_MEMBER
};

// Every function resolved, libavif opened on the first call (from any thread). Raises
// EUnsupportedGraphicFormat when the library or one of the functions is missing.
const TAvifLibrary& AvifLibrary();

} // namespace zapic
