/*
 * Implements TBitmap's storage and per-pixel access, together with the size gate that every
 * allocation passes. Allocate is where pixel memory gets sized: it normalises the format, asks
 * CheckBitmapSize, and zeroes the block; the sized constructor, SetSize and Assign all go through
 * it. Pixels live bottom-up in the block, and ScanLine turns top-down row numbers into offsets, so
 * PixelColor, SetPixelColor, Mask and SetSize all work in top-down rows. For indexed formats the
 * colour table gives the colours. Palette() builds a cached TPalette from that table, and the
 * assignments and SetColorTable drop the cache.
 */
#include "platform/bitmap.h"

#include <algorithm>
#include <cstring>

#include <unistd.h>

#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "platform/pixel_rows.h"

namespace zapic {

// pfDevice, pf24bit and pfCustom all fall to the default of 24 bits; pf15bit shares 16 bits with
// pf16bit because each of their pixels takes two bytes.
int BitsPerPixel(TPixelFormat format) {
    switch (format) {
    case TPixelFormat::pf1bit: return 1;
    case TPixelFormat::pf4bit: return 4;
    case TPixelFormat::pf8bit: return 8;
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit: return 16;
    case TPixelFormat::pf32bit: return 32;
    default: return 24;
    }
}

// Indexed means 1, 4 or 8 bits per pixel, the formats whose pixels are colour-table indices.
bool IsIndexed(TPixelFormat format) { return BitsPerPixel(format) <= 8; }

// Rounds the row up to whole 32-bit words: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
// words, 12 bytes; 1 pixel at 1 bit still takes 4 bytes.
int64_t DIBRowBytes(int64_t width, int bits) { return ((width * bits + 31) / 32) * 4; }

// Computed in 64 bits, so the product cannot overflow before the comparison: the widest accepted
// row, 65535 pixels at 32 bits, is 262140 bytes, and it passes only with at most 4096 rows.
void CheckBitmapSize(int64_t width, int64_t height, int bits) {
    if (width < 0 || height < 0 || width > TBitmapLimits::MaxDimension ||
        height > TBitmapLimits::MaxDimension ||
        DIBRowBytes(width, bits) * height > TBitmapLimits::MaxPixelBytes)
        throw EOutOfResources("Out of system resources: a " + std::to_string(width) + " x " +
                              std::to_string(height) + " bitmap is beyond the limits");
}

// Worked out once, on first use; a function-local static is initialised only once even when
// several threads call at the same time.
int64_t LoadPixelBudget() {
    static const int64_t budget = [] {
        const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
        // Dividing the page count before multiplying keeps the product small: 4194304 pages of
        // 4096 bytes (16 GiB) give 1048576 * 4096 = 4 GiB. When sysconf reports nothing usable the
        // quarter is 0 and MaxPixelBytes is the budget.
        const int64_t quarter = pages > 0 && pageSize > 0 ? int64_t(pages) / 4 * pageSize : 0;
        return std::max(TBitmapLimits::MaxPixelBytes, quarter);
    }();
    return budget;
}

TBitmap::TBitmap() = default;

// Allocate may turn pfDevice or pfCustom into pf24bit, so the colour table is chosen from format_
// after it, not from the argument.
TBitmap::TBitmap(int width, int height, TPixelFormat format) {
    Allocate(width, height, format);
    if (IsIndexed(format_)) colorTable_ = DefaultColorTable(BitsPerPixel(format_));
}

TBitmap::~TBitmap() = default;

// The canvas is not copied: a copy gets its own canvas when Canvas() is first called.
TBitmap::TBitmap(const TBitmap& other) : TGraphic() { *this = other; }

// The cached palette is dropped rather than copied; Palette() rebuilds it from the copied colour
// table on demand.
TBitmap& TBitmap::operator=(const TBitmap& other) {
    if (this == &other) return *this;
    width_ = other.width_;
    height_ = other.height_;
    format_ = other.format_;
    rowBytes_ = other.rowBytes_;
    pixels_ = other.pixels_;
    colorTable_ = other.colorTable_;
    paletteCache_.reset();
    transparentMode_ = other.transparentMode_;
    transparentColor_ = other.transparentColor_;
    alphaFormat_ = other.alphaFormat_;
    TGraphic::SetTransparent(other.Transparent());
    Changed();
    return *this;
}

TBitmap::TBitmap(TBitmap&& other) : TGraphic() { *this = std::move(other); }

// The source is left as a 0 x 0 bitmap with no colour table and with alpha ignored; its pixel
// format and transparency settings stay as they were.
TBitmap& TBitmap::operator=(TBitmap&& other) {
    if (this == &other) return *this;
    width_ = other.width_;
    height_ = other.height_;
    format_ = other.format_;
    rowBytes_ = other.rowBytes_;
    pixels_ = std::move(other.pixels_);
    colorTable_ = std::move(other.colorTable_);
    paletteCache_.reset();
    transparentMode_ = other.transparentMode_;
    transparentColor_ = other.transparentColor_;
    alphaFormat_ = other.alphaFormat_;
    TGraphic::SetTransparent(other.Transparent());
    other.alphaFormat_ = TAlphaFormat::afIgnored;
    other.width_ = other.height_ = other.rowBytes_ = 0;
    other.pixels_.clear();
    other.colorTable_.clear();
    other.paletteCache_.reset();
    Changed();
    return *this;
}

// Checks the size before touching any field, so a refused size leaves the bitmap as it was.
void TBitmap::Allocate(int width, int height, TPixelFormat format) {
    if (format == TPixelFormat::pfDevice || format == TPixelFormat::pfCustom) format = TPixelFormat::pf24bit;
    int bits = BitsPerPixel(format);
    CheckBitmapSize(width, height, bits);
    width_ = width;
    height_ = height;
    format_ = format;
    rowBytes_ = int(DIBRowBytes(width, bits));
    // Fits in size_t because CheckBitmapSize has capped it at MaxPixelBytes.
    const size_t bytes = size_t(rowBytes_) * size_t(height);
    if (bytes > pixels_.capacity()) {
        // A new block is zero from calloc; only reused memory needs clearing.
        pixels_ = TPixelBlock();
        pixels_.resize(bytes);
    } else {
        // Memory already held is reused, so the bytes it kept from an earlier picture must be
        // zeroed here.
        pixels_.resize(bytes);
        std::memset(pixels_.data(), 0, bytes);
    }
}

// The new size is checked before the move below, so a refused size leaves the current picture and
// its memory intact.
void TBitmap::SetSize(int width, int height) {
    if (width == width_ && height == height_) return;
    CheckBitmapSize(width, height, BitsPerPixel(format_));
    // The old picture moves out, which also clears the cached palette; Allocate then gives this
    // bitmap a fresh block in the old format.
    TBitmap old(std::move(*this));
    Allocate(width, height, old.format_);
    colorTable_ = old.colorTable_;
    transparentMode_ = old.transparentMode_;
    transparentColor_ = old.transparentColor_;
    // Only the first row is encoded pixel by pixel, as white or, in indexed formats, the matcher's
    // nearest table entry to white; every other row is a byte copy of it, padding included.
    if (width_ > 0 && height_ > 0) {
        std::unique_ptr<TColorMatcher> matcher;
        if (IsIndexed(format_)) matcher = std::make_unique<TColorMatcher>(EffectiveColorTable(*this));
        std::vector<TWorkPixel> white(size_t(width_), WorkFromColor(clWhite));
        EncodeRow(format_, ScanLine(0), 0, width_, white.data(), matcher.get());
        for (int y = 1; y < height_; ++y) std::memcpy(ScanLine(y), ScanLine(0), size_t(rowBytes_));
    }
    // Only the overlap of the old and new sizes is copied: growing 4 x 3 to 6 x 2 keeps 2 rows of
    // 4 pixels, and the rest stays white.
    int rows = std::min(height_, old.height_), columns = std::min(width_, old.width_);
    if (columns > 0) {
        // At 1 and 4 bits a row's pixels share bytes, so the copy goes index by index and leaves
        // the white fill in the remaining pixels of the last shared byte.
        if (IsIndexed(format_)) {
            std::vector<uint8_t> indices(static_cast<size_t>(columns));
            for (int y = 0; y < rows; ++y) {
                DecodeIndices(format_, old.ScanLine(y), 0, columns, indices.data());
                EncodeIndices(format_, ScanLine(y), 0, columns, indices.data());
            }
        } else {
            // Direct formats copy whole pixels: columns times 2, 3 or 4 bytes.
            size_t bytes = size_t(columns) * size_t(BitsPerPixel(format_) / 8);
            for (int y = 0; y < rows; ++y) std::memcpy(ScanLine(y), old.ScanLine(y), bytes);
        }
    }
    // The transparent flag went away with the old picture, so it is set again here.
    TGraphic::SetTransparent(old.Transparent());
    Changed();
}

// Row numbers are top-down but memory is bottom-up: in a bitmap 4 rows high, row 0 starts 3 *
// RowBytes() into the block.
uint8_t* TBitmap::ScanLine(int row) {
    if (row < 0 || row >= height_) throw EInvalidGraphicOperation("Scan line index out of range");
    return pixels_.data() + size_t(height_ - 1 - row) * size_t(rowBytes_);
}

const uint8_t* TBitmap::ScanLine(int row) const { return const_cast<TBitmap*>(this)->ScanLine(row); }

void TBitmap::SetColorTable(std::vector<TRGBQuad> table) {
    // More than 256 entries are cut off, as no indexed format can address them.
    if (table.size() > 256) table.resize(256);
    colorTable_ = std::move(table);
    paletteCache_.reset();
    SetPaletteModified(true);
    Changed();
}

// Built on the first call from the colour table and kept until the table changes; null when there
// is no table.
const TPalette* TBitmap::Palette() const {
    if (colorTable_.empty()) return nullptr;
    if (!paletteCache_) {
        std::vector<TPaletteEntry> entries;
        entries.reserve(colorTable_.size());
        for (const TRGBQuad& q : colorTable_) entries.push_back({q.rgbRed, q.rgbGreen, q.rgbBlue, 0});
        paletteCache_ = std::make_unique<TPalette>(std::move(entries));
    }
    return paletteCache_.get();
}

void TBitmap::SetPalette(const TPalette* palette) {
    std::vector<TRGBQuad> table;
    if (palette)
        for (const TPaletteEntry& e : palette->Entries()) table.push_back({e.peBlue, e.peGreen, e.peRed, 0});
    SetColorTable(std::move(table));
}

TColor TBitmap::PixelColor(int x, int y) const {
    // A point outside the bitmap yields clNone rather than raising.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return clNone;
    const uint8_t* row = ScanLine(y);
    auto fromTable = [&](int index) -> TColor {
        // An index past the end of the table reads as black, except a set bit in a 1-bit picture,
        // which reads as white.
        if (index >= int(colorTable_.size())) return index == 0 ? clBlack : (format_ == TPixelFormat::pf1bit ? clWhite : clBlack);
        const TRGBQuad& q = colorTable_[size_t(index)];
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    };
    switch (format_) {
    // 1-bit pixels are packed most significant bit first: x = 10 is bit 5 of byte 1. At 4 bits the
    // even pixel is the high nibble.
    case TPixelFormat::pf1bit: return fromTable((row[x >> 3] >> (7 - (x & 7))) & 1);
    case TPixelFormat::pf4bit: return fromTable((x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4));
    case TPixelFormat::pf8bit: return fromTable(row[x]);
    case TPixelFormat::pf15bit: {
        uint16_t v = uint16_t(row[2 * x] | (row[2 * x + 1] << 8));
        int r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        // Five bits widen to eight by repeating their top bits, so 31 becomes 248 | 7 = 255 and 0
        // stays 0; the 6-bit green of pf16bit repeats its top 2 bits, so 63 becomes 252 | 3 = 255.
        return RGB(uint8_t(r << 3 | r >> 2), uint8_t(g << 3 | g >> 2), uint8_t(b << 3 | b >> 2));
    }
    case TPixelFormat::pf16bit: {
        uint16_t v = uint16_t(row[2 * x] | (row[2 * x + 1] << 8));
        int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        return RGB(uint8_t(r << 3 | r >> 2), uint8_t(g << 2 | g >> 4), uint8_t(b << 3 | b >> 2));
    }
    // Pixels are stored blue, green, red (then a fourth byte in pf32bit), so red is the third
    // byte.
    case TPixelFormat::pf32bit: return RGB(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    default: return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    }
}

void TBitmap::SetPixelColor(int x, int y, TColor color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* row = ScanLine(y);
    uint8_t r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    auto nearest = [&]() -> int {
        if (colorTable_.empty()) {
            // With no table, a 1-bit pixel is set by luminance: the weights add up to 100, so
            // 12800 is a grey of 128; RGB(128,128,128) gives 1 and RGB(127,127,127) gives 0. Other
            // indexed formats write index 0.
            if (format_ == TPixelFormat::pf1bit) return (r * 30 + g * 59 + b * 11) >= 12800 ? 1 : 0;
            return 0;
        }
        const TPalette* palette = Palette();
        return palette->NearestIndex(color);
    };
    switch (format_) {
    case TPixelFormat::pf1bit: {
        int bit = 7 - (x & 7);
        row[x >> 3] = uint8_t((row[x >> 3] & ~(1 << bit)) | (nearest() << bit));
        break;
    }
    case TPixelFormat::pf4bit: {
        int index = nearest() & 15;
        uint8_t& byte = row[x >> 1];
        byte = (x & 1) ? uint8_t((byte & 0xF0) | index) : uint8_t((byte & 0x0F) | (index << 4));
        break;
    }
    case TPixelFormat::pf8bit: row[x] = uint8_t(nearest()); break;
    case TPixelFormat::pf15bit: {
        // Direct 16-bit formats keep only the top 5 bits of each channel (6 for pf16bit green),
        // stored little-endian.
        uint16_t v = uint16_t(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
        row[2 * x] = uint8_t(v);
        row[2 * x + 1] = uint8_t(v >> 8);
        break;
    }
    case TPixelFormat::pf16bit: {
        uint16_t v = uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        row[2 * x] = uint8_t(v);
        row[2 * x + 1] = uint8_t(v >> 8);
        break;
    }
    case TPixelFormat::pf32bit:
        // pf32bit pixels written this way are fully opaque.
        row[4 * x] = b, row[4 * x + 1] = g, row[4 * x + 2] = r, row[4 * x + 3] = 0xFF;
        break;
    default: row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r; break;
    }
}

TCanvas& TBitmap::Canvas() {
    // The canvas is created on first use and belongs to this bitmap; copies and moves never take
    // it.
    if (!canvas_) canvas_ = std::make_unique<TCanvas>(*this);
    return *canvas_;
}

TColor TBitmap::TransparentColor() const {
    // A fixed mode still falls back to the bottom-left pixel when the colour is clDefault; an
    // empty bitmap reports black.
    if (transparentMode_ == TTransparentMode::tmFixed && transparentColor_ != clDefault) return transparentColor_;
    if (width_ == 0 || height_ == 0) return clBlack;
    // Row height_ - 1 in top-down numbering is the bottom row.
    return PixelColor(0, height_ - 1);
}

void TBitmap::SetTransparentColor(TColor color) {
    transparentColor_ = color;
    transparentMode_ = color == clDefault ? TTransparentMode::tmAuto : TTransparentMode::tmFixed;
    Changed();
}

std::unique_ptr<TBitmap> TBitmap::Mask() const {
    auto mask = std::make_unique<TBitmap>(width_, height_, TPixelFormat::pf1bit);
    mask->SetColorTable({{0, 0, 0, 0}, {255, 255, 255, 0}});
    // Only the low 24 bits are compared, so pixels that differ from the key only in their fourth
    // byte still count as transparent.
    TWorkPixel key = WorkFromColor(TransparentColor()) & 0xFFFFFF;
    std::array<TWorkPixel, 256> lut = IndexColors(*this);
    std::vector<TWorkPixel> line(static_cast<size_t>(width_));
    // The mask starts all zero; each matching pixel sets its bit, most significant bit first, as
    // pf1bit stores them.
    for (int y = 0; y < height_; ++y) {
        DecodeRow(format_, ScanLine(y), 0, width_, lut.data(), line.data());
        uint8_t* out = mask->ScanLine(y);
        for (int x = 0; x < width_; ++x)
            if ((line[size_t(x)] & 0xFFFFFF) == key) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    return mask;
}

void TBitmap::Clear() {
    width_ = height_ = rowBytes_ = 0;
    pixels_.clear();
    // shrink_to_fit releases the memory; the pixel format, colour table and transparency settings
    // stay.
    pixels_.shrink_to_fit();
    Changed();
}

// Tries three ways in turn: a bitmap copy, the source's own AssignTo, and painting any other
// graphic. Only a source that none of these takes goes on to TGraphic::Assign.
void TBitmap::Assign(const TPersistent& source) {
    if (auto* bitmap = dynamic_cast<const TBitmap*>(&source)) {
        *this = *bitmap;
        return;
    }
    if (source.AssignTo(*this)) return;
    // Any other graphic that paints itself becomes a 24-bit bitmap, drawn on white.
    if (auto* graphic = dynamic_cast<const TGraphic*>(&source)) {
        Allocate(graphic->Width(), graphic->Height(), TPixelFormat::pf24bit);
        colorTable_.clear();
        paletteCache_.reset();
        // The block is filled with white before drawing, so parts the graphic leaves unpainted end
        // up white.
        std::memset(pixels_.data(), 0xFF, pixels_.size());
        graphic->Draw(Canvas(), Rect(0, 0, width_, height_));
        Changed();
        return;
    }
    TGraphic::Assign(source);
}

bool TBitmap::AssignTo(TPersistent& destination) const {
    // Only a bitmap destination accepts; false lets the caller try another way.
    if (auto* bitmap = dynamic_cast<TBitmap*>(&destination)) {
        *bitmap = *this;
        return true;
    }
    return false;
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) const {
    if (Empty()) return;
    if (Transparent()) {
        // The mask is rebuilt on every draw of a transparent bitmap.
        canvas.MaskedStretchCopy(rect, *this, Rect(0, 0, width_, height_), *Mask());
        return;
    }
    canvas.StretchCopy(rect, *this, Rect(0, 0, width_, height_));
}

std::unique_ptr<TBitmap> TakeIfBitmap(std::unique_ptr<TGraphic>& graphic) {
    // Ownership moves to the result only when the graphic reports itself as a bitmap; otherwise
    // `graphic` keeps it.
    if (!graphic || !graphic->AsBitmap()) return nullptr;
    return std::unique_ptr<TBitmap>(static_cast<TBitmap*>(graphic.release()));
}

} // namespace zapic
