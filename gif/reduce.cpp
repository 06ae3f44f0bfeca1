/*
 * Turns a bitmap into an 8-bit paletted copy. The reduction method picks a palette and, for some
 * methods, a matching colour lookup. A ditherer then maps each 24-bit row to palette indices in
 * the new bitmap. rdImageQuant with nearest-colour or Floyd-Steinberg dithering hands the whole
 * job to libimagequant.
 */
#include "gif/reduce.h"

#include <algorithm>

#include "gif/color_lookup.h"
#include "gif/dib.h"
#include "gif/quantize.h"
#include "gif/reduce_imagequant.h"
#include "gif/reduce_palettes.h"

namespace zapic {

namespace {
// Frames this large were kept as device-independent sections by the platform this program
// first ran on; a monochrome start keeps that road.
constexpr int64_t LargePicturePixels = 500000;
} // namespace

std::unique_ptr<TBitmap> ReduceBitmap(TBitmap& source, TColorReduction method, TDitherMode dither, int bits,
                                      const TPalette* palette) {
    auto result = std::make_unique<TBitmap>();
    if (method == rdNone) {
        result->Assign(source);
        result->SetPixelFormat(TPixelFormat::pf24bit);
        return result;
    }
    if (int64_t(source.Width()) * source.Height() > LargePicturePixels) result->SetPixelFormat(TPixelFormat::pf1bit);
    // Converting the source to 24 bits here is what the octree and libimagequant palettes below
    // depend on.
    TDIBReader reader(source, TPixelFormat::pf24bit);
    if (method == rdImageQuant && (dither == dtNearest || dither == dtFloydSteinberg))
        return ImageQuantReduce(source, 1 << std::clamp(bits, 1, 8), dither == dtFloydSteinberg);
    // rdImageQuant with any other dither mode falls through: it gets a libimagequant palette and
    // goes through the chosen ditherer.
    if (method > rdImageQuant) return result;

    TPaletteHandle colors;
    std::unique_ptr<TColorLookup> lookup;
    switch (method) {
    case rdSystem20: colors = CopyPalette(&SystemPalette20()); break;
    case rdHalftone: colors = CopyPalette(&HalftonePalette()); break;
    case rdSystemGray4: colors = SystemGrayPalette(); break;
    case rdMonochrome:
        colors = MonoPalette();
        lookup = std::make_unique<TMonochromeLookup>(colors.get());
        break;
    case rdGray256:
        colors = GrayPalette256();
        lookup = std::make_unique<TGrayScaleLookup>(colors.get());
        break;
    case rdCube216:
        colors = CubePalette216();
        lookup = std::make_unique<TNetscapeColorLookup>(colors.get());
        break;
    // bits 4 gives 1 << 4 = 16 colours; values outside 1..8 are clamped first.
    case rdOctree: colors = BuildOctreePalette(reader, 1 << std::clamp(bits, 1, 8), 8, false); break;
    case rdOctreeSystem: colors = BuildOctreePalette(reader, 256, 8, true); break;
    case rdImageQuant: colors = ImageQuantPalette(source, 1 << std::clamp(bits, 1, 8)); break;
    // rdGivenPalette copies the palette passed in.
    default: colors = CopyPalette(palette); break;
    }
    // Methods without a lookup of their own use the general one over their palette.
    if (!lookup) lookup = std::make_unique<TFastColorLookup>(colors.get());
    if (lookup->ColorCount == 0) return result;

    std::unique_ptr<TDitherEngine> ditherer = CreateDitherer(dither, source.Width(), *lookup);
    // When CreateDitherer returns nothing, the empty bitmap is returned.
    if (!ditherer) return result;

    TDIBWriter writer(*result, TPixelFormat::pf8bit, source.Width(), source.Height(), colors.get());
    for (int row = 0; row < source.Height(); ++row) ditherer->DitherRow(reader.RowBits(row), writer.RowBits(row));
    writer.HandOver();
    return result;
}

} // namespace zapic
