// Pixel format conversion of TBitmap, row by row through the working layout.
#include <cstring>

#include "platform/bitmap.h"
#include "platform/pixel_rows.h"

namespace zapic {

namespace {
// Palette entries are red, green, blue while the table stores blue, green, red, so the channels
// are swapped on the way in.
std::vector<TRGBQuad> TableOf(const TPalette& palette) {
    std::vector<TRGBQuad> table;
    table.reserve(size_t(palette.EntryCount()));
    for (const TPaletteEntry& e : palette.Entries()) table.push_back({e.peBlue, e.peGreen, e.peRed, 0});
    return table;
}
} // namespace

std::vector<TRGBQuad> DefaultColorTable(int bits) { return TableOf(DefaultPaletteForBits(bits)); }

// Converts through a temporary bitmap that is swapped in only at the end, so a refused allocation
// leaves this bitmap unchanged.
void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == TPixelFormat::pfDevice || format == TPixelFormat::pfCustom) format = TPixelFormat::pf24bit;
    if (format == format_) return;
    const int oldBits = BitsPerPixel(format_), newBits = BitsPerPixel(format);
    const bool toIndexed = IsIndexed(format);

    // The table the new indices refer to; direct formats keep the old one, so that a trip through
    // 24 bits and back finds the same palette.
    std::vector<TRGBQuad> table = colorTable_;
    // Going from fewer to more index bits, for example pf4bit to pf8bit, every old index stays
    // valid, so indices are copied as they are and the table is kept.
    const bool widenIndices = IsIndexed(format_) && toIndexed && newBits > oldBits;
    // Otherwise an indexed target needs a table it can address: a 256-entry table going to pf4bit
    // is replaced by the 16-entry default, while a 12-entry one is kept and colours are matched to
    // it.
    if (toIndexed && !widenIndices && (table.empty() || table.size() > (size_t(1) << newBits)))
        table = DefaultColorTable(newBits);

    TBitmap converted(width_, height_, format);
    converted.colorTable_ = table;
    if (width_ > 0 && height_ > 0) {
        if (widenIndices) {
            std::vector<uint8_t> indices(static_cast<size_t>(width_));
            for (int y = 0; y < height_; ++y) {
                DecodeIndices(format_, ScanLine(y), 0, width_, indices.data());
                EncodeIndices(format, converted.ScanLine(y), 0, width_, indices.data());
            }
        } else {
            // Every other case decodes each row to working pixels (indexed sources through their
            // table colours) and encodes them again, choosing nearest entries only for indexed
            // targets.
            std::array<TWorkPixel, 256> lut = IndexColors(*this);
            std::unique_ptr<TColorMatcher> matcher;
            if (toIndexed) matcher = std::make_unique<TColorMatcher>(table);
            std::vector<TWorkPixel> line(static_cast<size_t>(width_));
            for (int y = 0; y < height_; ++y) {
                DecodeRow(format_, ScanLine(y), 0, width_, lut.data(), line.data());
                EncodeRow(format, converted.ScanLine(y), 0, width_, line.data(), matcher.get());
            }
        }
    }
    // Width and height do not change, so only the format, row size, pixels and table are taken
    // over.
    format_ = format;
    rowBytes_ = converted.rowBytes_;
    pixels_ = std::move(converted.pixels_);
    colorTable_ = std::move(table);
    paletteCache_.reset();
    Changed();
}

} // namespace zapic
