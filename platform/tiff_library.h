#pragma once
// libtiff, opened when the first TIFF picture is decoded: the functions the TIFF class and its
// sample reader call, each typed by libtiff's own declaration.
#include <tiffio.h>

namespace zapic {

#define ZAPIC_TIFF_FUNCTIONS(X) \
    X(TIFFOpenOptionsAlloc) \
    X(TIFFOpenOptionsFree) \
    X(TIFFOpenOptionsSetMaxSingleMemAlloc) \
    X(TIFFOpenOptionsSetErrorHandlerExtR) \
    X(TIFFOpenOptionsSetWarningHandlerExtR) \
    X(TIFFClientOpenExt) \
    X(TIFFClose) \
    X(TIFFGetField) \
    X(TIFFGetFieldDefaulted) \
    X(TIFFRGBAImageOK) \
    X(TIFFRGBAImageBegin) \
    X(TIFFRGBAImageGet) \
    X(TIFFRGBAImageEnd) \
    X(TIFFNumberOfDirectories) \
    X(TIFFIsTiled) \
    X(TIFFScanlineSize64) \
    X(TIFFVStripSize64) \
    X(TIFFTileSize64) \
    X(TIFFTileRowSize64) \
    X(TIFFComputeStrip) \
    X(TIFFComputeTile) \
    X(TIFFReadScanline) \
    X(TIFFReadEncodedStrip) \
    X(TIFFReadEncodedTile)

struct TTiffLibrary {
#define ZAPIC_LIBRARY_MEMBER(name) decltype(&::name) name;
    ZAPIC_TIFF_FUNCTIONS(ZAPIC_LIBRARY_MEMBER)
#undef ZAPIC_LIBRARY_MEMBER
};

// Every function resolved, libtiff opened on the first call (from any thread). Raises
// EUnsupportedGraphicFormat when the library or one of the functions is missing.
const TTiffLibrary& TiffLibrary();

} // namespace zapic
