/*
 * Error-diffusion dithering of pixel rows into palette indices. TDitherEngine walks rows in
 * alternating directions and maps each colour through a TColorLookup. TKernelDitherer keeps a ring
 * of int32 error rows: it adds the error that arrived at a pixel before the lookup, then spreads
 * the new error over its kernel's taps. Callers either feed pixels one at a time with DitherPixel
 * and close each row with EndRow, or pass whole BGR rows to DitherRow. DitherRow dispatches once
 * per row to a loop specialised for the lookup kind and the walk direction.
 */
#include "gif/dither.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "platform/exceptions.h"

namespace zapic {

namespace {

// Calls a lookup of unknown kind through its virtual function.
struct TVirtualLookup {
    TColorLookup& lookup;
    uint8_t Lookup(uint8_t red, uint8_t green, uint8_t blue, TLookupColor& color) {
        return lookup.LookupColor(red, green, blue, color);
    }
};

// Runs `walk` with the lookup as its concrete type, so the per-pixel call inlines.
template <class Walk>
void WithLookup(TColorLookup& lookup, Walk&& walk) {
    // Custom lookups, and any kind not listed here, go through the virtual call.
    switch (lookup.Kind()) {
    case TColorLookup::TKind::Fast: walk(static_cast<TFastColorLookup&>(lookup)); break;
    case TColorLookup::TKind::Netscape: walk(static_cast<TNetscapeColorLookup&>(lookup)); break;
    case TColorLookup::TKind::GrayScale: walk(static_cast<TGrayScaleLookup&>(lookup)); break;
    case TColorLookup::TKind::Monochrome: walk(static_cast<TMonochromeLookup&>(lookup)); break;
    default: {
        TVirtualLookup virtualLookup{lookup};
        walk(virtualLookup);
    }
    }
}

constexpr int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Clamping by table: a component plus the error that arrived lies within -255..510.
struct TClampTable {
    uint8_t values[1024];
    constexpr TClampTable() : values() {
        // Slot i stands for i - 256, so the table covers -256..767, with values below 0 giving 0
        // and values above 255 giving 255.
        for (int i = 0; i < 1024; ++i) values[i] = uint8_t(Clamp255(i - 256));
    }
    uint8_t operator()(int v) const { return values[v + 256]; }
};
constexpr TClampTable Clamped;

// The weighted error sum that arrived at a pixel, divided by the kernel's divisor and rounded
// half away from zero, so that a negative error arrives as whole as a positive one. Without
// a branch: the sign of the sum is as good as random.
template <int D>
inline int ArrivedError(int32_t sum) {
    // sign is 0 for a non-negative sum and -1 otherwise; the xor-and-subtract takes the magnitude
    // and later restores the sign. With D = 16 and sum -24: magnitude 24, (24 + 8) / 16 = 2,
    // result -2.
    const int32_t sign = sum >> 31;
    const uint32_t magnitude = uint32_t((sum ^ sign) - sign);
    const int32_t rounded = int32_t((magnitude + D / 2) / D);
    return (rounded ^ sign) - sign;
}

template <class K, int Dir, size_t... I>
inline void SpreadTaps(int32_t* const* rows, int pos, int er, int eg, int eb, std::index_sequence<I...>) {
    (
        [&] {
            constexpr TKernelTap tap = K::Taps[I];
            // Offset counts pixels along the walk, so a tap ahead lands to the right when walking
            // forward and to the left when walking back; × 3 for the components.
            int32_t* p = rows[tap.Row] + pos + tap.Offset * Dir * 3;
            p[0] += tap.Weight * er;
            p[1] += tap.Weight * eg;
            p[2] += tap.Weight * eb;
        }(),
        ...);
}

template <class K, int Dir>
inline void SpreadAt(int32_t* const* rows, int pos, int er, int eg, int eb) {
    SpreadTaps<K, Dir>(rows, pos, er, eg, eb, std::make_index_sequence<std::size(K::Taps)>());
}

} // namespace

TDitherEngine::TDitherEngine(int rowWidth, TColorLookup& lookup)
    : lookup_(&lookup), rowWidth_(std::max(rowWidth, 0)) {}

void TDitherEngine::CheckColumn() const {
    // After a row's last pixel the column lies outside the range until the next row resets it, so
    // further per-pixel calls raise.
    if (currentColumn_ < 0 || currentColumn_ >= rowWidth_)
        throw EInvalidGraphicOperation("Dither column out of range");
}

void TDitherEngine::NextRow() {
    // A row walked forward is followed by one starting at the last column and walking back, and
    // vice versa.
    walkDirection_ = -walkDirection_;
    currentColumn_ = walkDirection_ > 0 ? 0 : rowWidth_ - 1;
}

uint8_t TDitherEngine::DitherPixel(uint8_t red, uint8_t green, uint8_t blue, TLookupColor& color) {
    CheckColumn();
    const uint8_t index = lookup_->LookupColor(red, green, blue, color);
    currentColumn_ += walkDirection_;
    return index;
}

void TDitherEngine::EndRow() { NextRow(); }

void TDitherEngine::DitherRow(const uint8_t* bgr, uint8_t* indices, const uint8_t* skip) {
    WithLookup(*lookup_, [&](auto& lookup) {
        const int step = walkDirection_;
        int x = currentColumn_;
        TLookupColor color;
        for (; x >= 0 && x < rowWidth_; x += step) {
            // Skipped pixels keep whatever index the caller's buffer already holds.
            if (skip && skip[x]) continue;
            const uint8_t* p = bgr + 3 * x;
            // Rows are stored blue, green, red, while lookups take red first.
            indices[x] = lookup.Lookup(p[2], p[1], p[0], color);
        }
        // Leaves the column just outside the row; EndRow resets it.
        currentColumn_ = x;
    });
    EndRow();
}

template <class K, class Base>
TKernelDitherer<K, Base>::TKernelDitherer(int rowWidth, TColorLookup& lookup) : Base(rowWidth, lookup) {
    // Only 5-by-3 bases have kernelDivisor_, hence the compile-time test.
    if constexpr (std::is_base_of_v<T5by3Ditherer, Base>) this->kernelDivisor_ = K::Divisor;
    // Each error row has Margin spare pixels on both sides, so taps beyond the edge columns fall
    // into padding.
    const size_t rowSize = size_t(this->rowWidth_ + 2 * Margin) * 3;
    buffer_.assign(rowSize * K::Rows, 0);
    for (int r = 0; r < K::Rows; ++r) rows_[r] = buffer_.data() + rowSize * size_t(r);
}

template <class K, class Base>
uint8_t TKernelDitherer<K, Base>::DitherPixel(uint8_t red, uint8_t green, uint8_t blue, TLookupColor& color) {
    this->CheckColumn();
    // rows_[0] holds the error gathered for the row being dithered.
    const int32_t* e = rows_[0] + (Margin + this->currentColumn_) * 3;
    const int vr = Clamp255(red + ArrivedError<K::Divisor>(e[0]));
    const int vg = Clamp255(green + ArrivedError<K::Divisor>(e[1]));
    const int vb = Clamp255(blue + ArrivedError<K::Divisor>(e[2]));
    const uint8_t index = this->lookup_->LookupColor(uint8_t(vr), uint8_t(vg), uint8_t(vb), color);
    // The error is measured from the clamped colour that was looked up, not from the input colour.
    Spread(vr - color.Red, vg - color.Green, vb - color.Blue);
    this->currentColumn_ += this->walkDirection_;
    return index;
}

template <class K, class Base>
void TKernelDitherer<K, Base>::Spread(int errorRed, int errorGreen, int errorBlue) {
    // With no error there is nothing to spread, and the column check is skipped as well.
    if ((errorRed | errorGreen | errorBlue) == 0) return;
    this->CheckColumn();
    // No colour is further than 255 from another: the row loops rely on that bound.
    errorRed = std::clamp(errorRed, -255, 255);
    errorGreen = std::clamp(errorGreen, -255, 255);
    errorBlue = std::clamp(errorBlue, -255, 255);
    const int pos = (Margin + this->currentColumn_) * 3;
    if (this->walkDirection_ > 0)
        SpreadAt<K, 1>(rows_, pos, errorRed, errorGreen, errorBlue);
    else
        SpreadAt<K, -1>(rows_, pos, errorRed, errorGreen, errorBlue);
}

template <class K, class Base>
void TKernelDitherer<K, Base>::EndRow() {
    // Rotates the ring: the finished row is cleared and reused as the farthest row. With three
    // rows, former rows 1 and 2 move up and the cleared former row 0 becomes row 2.
    int32_t* done = rows_[0];
    for (int r = 0; r + 1 < K::Rows; ++r) rows_[r] = rows_[r + 1];
    std::memset(done, 0, size_t(this->rowWidth_ + 2 * Margin) * 3 * sizeof(int32_t));
    rows_[K::Rows - 1] = done;
    this->NextRow();
}

template <class K, class Base>
template <class L, int Dir>
void TKernelDitherer<K, Base>::WalkRow(L& lookup, const uint8_t* bgr, uint8_t* indices, const uint8_t* skip) {
    int32_t* rows[K::Rows];
    // A local copy of the row pointers, which SpreadAt receives in the loop.
    std::copy(std::begin(rows_), std::end(rows_), rows);
    const int width = this->rowWidth_;
    int x = this->currentColumn_;
    TLookupColor color;
    for (; x >= 0 && x < width; x += Dir) {
        if (skip && skip[x]) continue;
        const uint8_t* p = bgr + 3 * x;
        const int pos = (Margin + x) * 3;
        const int32_t* e = rows[0] + pos;
        const int vr = Clamped(p[2] + ArrivedError<K::Divisor>(e[0]));
        const int vg = Clamped(p[1] + ArrivedError<K::Divisor>(e[1]));
        const int vb = Clamped(p[0] + ArrivedError<K::Divisor>(e[2]));
        indices[x] = lookup.Lookup(uint8_t(vr), uint8_t(vg), uint8_t(vb), color);
        // Both the value and the palette colour lie in 0..255, so these errors need no clamp
        // before spreading.
        const int er = vr - color.Red, eg = vg - color.Green, eb = vb - color.Blue;
        if (er | eg | eb) SpreadAt<K, Dir>(rows, pos, er, eg, eb);
    }
    this->currentColumn_ = x;
}

template <class K, class Base>
void TKernelDitherer<K, Base>::DitherRow(const uint8_t* bgr, uint8_t* indices, const uint8_t* skip) {
    WithLookup(*this->lookup_, [&](auto& lookup) {
        if (this->walkDirection_ > 0)
            WalkRow<std::remove_reference_t<decltype(lookup)>, 1>(lookup, bgr, indices, skip);
        else
            WalkRow<std::remove_reference_t<decltype(lookup)>, -1>(lookup, bgr, indices, skip);
    });
    EndRow();
}

// The template members are defined only in this file, so every kernel used by CreateDitherer is
// instantiated here.
template class TKernelDitherer<kernels::FloydSteinberg, TDitherEngine>;
template class TKernelDitherer<kernels::Stucki, T5by3Ditherer>;
template class TKernelDitherer<kernels::Sierra, T5by3Ditherer>;
template class TKernelDitherer<kernels::JarvisJudiceNinke, T5by3Ditherer>;
template class TKernelDitherer<kernels::StevensonArce, TDitherEngine>;
template class TKernelDitherer<kernels::Burkes, TDitherEngine>;

std::unique_ptr<TDitherEngine> CreateDitherer(TDitherMode method, int rowWidth, TColorLookup& lookup) {
    switch (method) {
    case dtNearest: return std::make_unique<TDitherEngine>(rowWidth, lookup);
    case dtFloydSteinberg: return std::make_unique<TFloydSteinbergDitherer>(rowWidth, lookup);
    case dtStucki: return std::make_unique<TStuckiDitherer>(rowWidth, lookup);
    case dtSierra: return std::make_unique<TSierraDitherer>(rowWidth, lookup);
    case dtJarvisJudiceNinke: return std::make_unique<TJaJuNiDitherer>(rowWidth, lookup);
    case dtStevensonArce: return std::make_unique<TSteveArcheDitherer>(rowWidth, lookup);
    case dtBurkes: return std::make_unique<TBurkesDitherer>(rowWidth, lookup);
    }
    // A mode not listed gives a null ditherer.
    return nullptr;
}

} // namespace zapic
