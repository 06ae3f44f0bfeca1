/*
 * Fits a palette to a 24-bit bitmap with libimagequant. For a full reduction, the library writes
 * the remapped indices straight into the rows of a new 8-bit bitmap. Small holders free the
 * library's attribute, image and result objects on every exit, exceptions included; Quantize fills
 * them in that order. Pixels reach the library through a row callback, so no RGBA copy of the
 * picture is made.
 */
#include "gif/reduce_imagequant.h"

#include <algorithm>
#include <vector>

#include "gif/dib.h"
#include "gif/imagequant_library.h"
#include "platform/exceptions.h"

namespace zapic {

namespace {

// Finer than libimagequant's default (4): slower, and a palette nearer the picture.
constexpr int Speed = 2;

const TImageQuantLibrary& Liq() { return ImageQuantLibrary(); }

struct TLiqAttr {
    // Created together with the holder. It may be null, which Quantize turns into EOutOfMemory.
    liq_attr* p = Liq().liq_attr_create();
    ~TLiqAttr() {
        if (p) Liq().liq_attr_destroy(p);
    }
};
struct TLiqImage {
    liq_image* p = nullptr;
    ~TLiqImage() {
        if (p) Liq().liq_image_destroy(p);
    }
};
struct TLiqResult {
    liq_result* p = nullptr;
    ~TLiqResult() {
        if (p) Liq().liq_result_destroy(p);
    }
};

// Rows of blue, green, red handed to libimagequant as it asks for them.
void ReadRow(liq_color out[], int row, int width, void* user) {
    const auto* picture = static_cast<const TBitmap*>(user);
    const uint8_t* in = picture->ScanLine(row);
    // Three bytes per pixel, blue, green, red, become opaque RGBA, so the bitmap must already be
    // 24-bit.
    for (int x = 0; x < width; ++x, in += 3) out[x] = liq_color{in[2], in[1], in[0], 255};
}

// The quantised result of the picture; EOutOfResources when libimagequant refuses.
void Quantize(const TBitmap& picture, int colors, TLiqAttr& attr, TLiqImage& image, TLiqResult& result) {
    if (!attr.p) throw EOutOfMemory("Out of memory");
    // Requests are held to 2..256 colours.
    Liq().liq_set_max_colors(attr.p, std::clamp(colors, 2, 256));
    Liq().liq_set_speed(attr.p, Speed);
    // The bitmap goes in as ReadRow's user data. The cast only fits the void* parameter, since
    // ReadRow reads only. Gamma 0 keeps libimagequant's default.
    image.p = Liq().liq_image_create_custom(attr.p, ReadRow, const_cast<TBitmap*>(&picture), picture.Width(),
                                      picture.Height(), 0);
    if (!image.p || Liq().liq_image_quantize(image.p, attr.p, &result.p) != LIQ_OK)
        throw EOutOfResources("The colours of the picture could not be reduced");
}

TPaletteHandle PaletteOf(liq_result* result) {
    const liq_palette* palette = Liq().liq_get_palette(result);
    std::vector<TPaletteEntry> entries(palette->count);
    // Alpha is dropped; ReadRow made every pixel opaque anyway.
    for (unsigned i = 0; i < palette->count; ++i)
        entries[i] = TPaletteEntry{palette->entries[i].r, palette->entries[i].g, palette->entries[i].b, 0};
    return CreatePalette(std::move(entries));
}

} // namespace

TPaletteHandle ImageQuantPalette(const TBitmap& picture24, int colors) {
    // Destroyed in reverse order of declaration: result, then image, then attr.
    TLiqAttr attr;
    TLiqImage image;
    TLiqResult result;
    Quantize(picture24, colors, attr, image, result);
    return PaletteOf(result.p);
}

std::unique_ptr<TBitmap> ImageQuantReduce(TBitmap& source, int colors, bool dither) {
    auto reduced = std::make_unique<TBitmap>();
    // The conversion comes before the size check, so even an empty picture is left at 24 bits.
    TDIBReader reader(source, TPixelFormat::pf24bit);
    if (source.Width() <= 0 || source.Height() <= 0) return reduced;
    TLiqAttr attr;
    TLiqImage image;
    TLiqResult result;
    Quantize(source, colors, attr, image, result);
    // Set on the result before remapping, which is where it applies: 1.0 is full error diffusion,
    // 0.0 is nearest colour.
    Liq().liq_set_dithering_level(result.p, dither ? 1.0f : 0.0f);
    const TPaletteHandle palette = PaletteOf(result.p);
    TDIBWriter writer(*reduced, TPixelFormat::pf8bit, source.Width(), source.Height(), palette.get());
    // Pointers to the writer's rows let libimagequant write indices directly into the new bitmap.
    std::vector<unsigned char*> rows(size_t(source.Height()));
    for (int y = 0; y < source.Height(); ++y) rows[size_t(y)] = writer.RowBits(y);
    if (Liq().liq_write_remapped_image_rows(result.p, image.p, rows.data()) != LIQ_OK)
        throw EOutOfResources("The colours of the picture could not be reduced");
    writer.HandOver();
    return reduced;
}

} // namespace zapic
