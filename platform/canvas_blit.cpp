/*
 * Copies a rectangle of one bitmap into a canvas, with scaling, mirroring, clipping, raster
 * operations and an optional mask. StretchBlit first builds one AxisMap for columns and one for
 * rows. Each map gives the destination range with its nearest source coordinates and, for smooth
 * stretching, fixed-point filter taps. A Blitter then picks one of four row loops: raw byte copies
 * for same-format plain copies, index arithmetic for matching indexed bitmaps, working colour
 * words for the general case, or the separable smooth filter. The last two finish each row through
 * Store, which applies the mask or raster operation and encodes into the destination format.
 */
#include "platform/canvas_blit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/bitmap.h"
#include "platform/pixel_rows.h"

namespace zapic {

namespace {

// Smooth filter weights are fixed point: the taps of one destination pixel sum to this.
// Rows are blended with 8-bit weights so that the sums fit 16-bit lanes (255 x 256); columns
// then take 12-bit weights over those sums.
constexpr int kRowWeightOne = 256;
// Rows weigh 256 and columns 4096, so a finished channel is scaled by 2^20 and SmoothRows shifts
// it right by 20 with rounding.
constexpr int kColumnWeightOne = 4096;

// How destination coordinates along one axis take their source coordinates.
struct AxisMap {
    int lo = 0, hi = 0;         // destination range painted, [lo, hi)
    std::vector<int> nearest;   // source coordinate of each destination in [lo, hi)
    std::vector<int> tapStart;  // smooth taps of destination lo + i: [tapStart[i], tapStart[i + 1])
    std::vector<int> tapSource;
    std::vector<int> tapWeight;
    // This span covers every nearest and tap source, so a row buffer can be decoded once from
    // srcLo to srcHi and indexed by offset.
    int srcLo = 0, srcHi = 0;   // source coordinates read, [srcLo, srcHi)
};

// dPos/dLen and sPos/sLen are the rectangles along this axis (a negative length mirrors);
// visLo..visHi the destination area that may be painted; srcLimit the source bitmap's extent.
bool BuildAxis(int64_t dPos, int64_t dLen, int64_t sPos, int64_t sLen, int visLo, int visHi,
               int srcLimit, bool smooth, int weightOne, AxisMap& map) {
    bool mirror = false;
    // Each negative length moves the position to the low edge and flips the mirror flag. Two
    // negatives therefore cancel, and the copy is not mirrored.
    if (dLen < 0) dPos += dLen, dLen = -dLen, mirror = !mirror;
    if (sLen < 0) sPos += sLen, sLen = -sLen, mirror = !mirror;
    if (dLen == 0 || sLen == 0) return false;
    // The visible range is applied first; the clip trimming below only narrows it further.
    int64_t lo = std::max<int64_t>(dPos, visLo), hi = std::min<int64_t>(dPos + dLen, visHi);
    if (lo >= hi) return false;
    // Pixel centres: destination i samples source (i + 1/2) * sLen / dLen.
    auto sourceOf = [&](int64_t d) -> int64_t {
        // The product (2i + 1) * sLen can exceed 64 bits, hence the 128-bit intermediate. Example:
        // with dLen 4 and sLen 2, d = 0..3 sample sources 0, 0, 1, 1, or 1, 1, 0, 0 when mirrored.
        __int128 i = d - dPos;
        int64_t t = int64_t(((2 * i + 1) * sLen) / (2 * __int128(dLen)));
        if (mirror) t = sLen - 1 - t;
        return sPos + t;
    };
    // sourceOf rises steadily with d (or falls steadily when mirrored). The destinations whose
    // source lies inside the bitmap therefore form one run, and trimming from both ends finds it.
    auto valid = [&](int64_t s) { return s >= 0 && s < srcLimit; };
    while (lo < hi && !valid(sourceOf(lo))) ++lo;
    while (hi > lo && !valid(sourceOf(hi - 1))) --hi;
    if (lo >= hi) return false;

    map.lo = int(lo);
    map.hi = int(hi);
    map.nearest.resize(size_t(hi - lo));
    // Starting inverted lets the first min and max take real values.
    int srcLo = srcLimit, srcHi = 0;
    for (int64_t d = lo; d < hi; ++d) {
        int s = int(sourceOf(d));
        map.nearest[size_t(d - lo)] = s;
        srcLo = std::min(srcLo, s);
        srcHi = std::max(srcHi, s + 1);
    }
    if (smooth) {
        // Taps stay inside the source rectangle and the source bitmap.
        int64_t allowLo = std::max<int64_t>(sPos, 0), allowHi = std::min<int64_t>(sPos + sLen, srcLimit);
        // tLo..tHi are the allowed offsets within the source rectangle. When mirroring, offsets
        // count from the far end, so the window is reflected: for sLen 10, allowed 2..7 becomes
        // 3..8.
        int64_t tLo = allowLo - sPos, tHi = allowHi - sPos;
        if (mirror) std::tie(tLo, tHi) = std::pair(sLen - tHi, sLen - tLo);
        const double scale = double(sLen) / double(dLen);
        std::vector<std::pair<int64_t, double>> taps;
        map.tapStart.reserve(size_t(hi - lo) + 1);
        for (int64_t d = lo; d < hi; ++d) {
            double i = double(d - dPos);
            taps.clear();
            if (scale > 1.0) {
                // Shrinking: the average over the source span the pixel covers.
                double a = i * scale, b = (i + 1) * scale;
                // Example: with scale 2.5 and i = 1, the pixel covers source 2.5..5, giving taps
                // 2, 3 and 4 with weights 0.5, 1 and 1.
                int64_t first = std::max<int64_t>(int64_t(std::floor(a)), tLo);
                int64_t last = std::min<int64_t>(int64_t(std::ceil(b)), tHi);
                for (int64_t t = first; t < last; ++t) {
                    double w = std::min(b, double(t + 1)) - std::max(a, double(t));
                    if (w > 0) taps.push_back({t, w});
                }
            } else {
                // Enlarging: linear between the two nearest source centres.
                double c = (i + 0.5) * scale - 0.5;
                double f0 = std::floor(c);
                double f = c - f0;
                // Example: with scale 0.5 and i = 1, c = 0.25, so taps 0 and 1 get weights 0.75
                // and 0.25. At an edge both clamps can land on the same offset, and that source
                // then receives both weights.
                int64_t t0 = std::clamp<int64_t>(int64_t(f0), tLo, tHi - 1);
                int64_t t1 = std::clamp<int64_t>(int64_t(f0) + 1, tLo, tHi - 1);
                taps.push_back({t0, 1.0 - f});
                taps.push_back({t1, f});
            }
            // This is reached only when shrinking and the covered span misses the allowed window.
            // The nearest allowed offset then takes the full weight.
            if (taps.empty()) taps.push_back({std::clamp<int64_t>(int64_t(i * scale), tLo, tHi - 1), 1.0});
            double total = 0;
            for (auto& tap : taps) total += tap.second;
            map.tapStart.push_back(int(map.tapSource.size()));
            double running = 0;
            int given = 0;
            for (auto& [t, w] : taps) {
                running += w;
                // Weights come from rounding cumulative sums, so they add up to exactly weightOne.
                // Example: three equal taps with weightOne 256 reach 85, 171 and 256, giving
                // weights 85, 86 and 85. A tap whose share rounds to nothing is dropped.
                int upto = int(std::lround(running / total * weightOne));
                int weight = upto - given;
                given = upto;
                if (weight <= 0) continue;
                // Offsets are turned back into source coordinates here, undoing the reflection.
                int s = int(sPos + (mirror ? sLen - 1 - t : t));
                map.tapSource.push_back(s);
                map.tapWeight.push_back(weight);
                srcLo = std::min(srcLo, s);
                srcHi = std::max(srcHi, s + 1);
            }
        }
        // This closing entry lets destination i's taps end where those of i + 1 begin, including
        // for the last destination.
        map.tapStart.push_back(int(map.tapSource.size()));
    }
    map.srcLo = srcLo;
    map.srcHi = srcHi;
    return true;
}

// Raster operations on 32-bit working words. Every mode except cmSrcPaint and the plain copy
// forces the top byte to 255; cmSrcPaint keeps whatever top bytes its operands have.
inline uint32_t Combine(TCopyMode mode, uint32_t s, uint32_t d) {
    switch (mode) {
    case TCopyMode::cmSrcAnd: return (s & d) | 0xFF000000u;
    case TCopyMode::cmSrcPaint: return s | d;
    case TCopyMode::cmNotSrcCopy: return ~s | 0xFF000000u;
    case TCopyMode::cmSrcInvert: return (s ^ d) | 0xFF000000u;
    case TCopyMode::cmWhiteness: return 0xFFFFFFFFu;
    case TCopyMode::cmBlackness: return 0xFF000000u;
    default: return s;
    }
}

// Only these modes need the existing destination pixels decoded before writing.
bool ReadsDestination(TCopyMode mode) {
    return mode == TCopyMode::cmSrcAnd || mode == TCopyMode::cmSrcPaint || mode == TCopyMode::cmSrcInvert;
}

// Mask bits of source columns [lo, hi) in one source row; outside the mask they are 0.
void MaskSpan(const TBitmap* mask, int row, int lo, int hi, std::vector<uint8_t>& bits) {
    // Zeros make columns outside the mask, or a missing mask, copy the source.
    bits.assign(size_t(hi - lo), 0);
    if (!mask || row < 0 || row >= mask->Height()) return;
    int a = std::max(lo, 0), b = std::min(hi, mask->Width());
    if (a < b) DecodeIndices(TPixelFormat::pf1bit, mask->ScanLine(row), a, b - a, bits.data() + (a - lo));
}

// Premultiplied "over": the source word carries its coverage in the alpha byte.
inline uint32_t Over(uint32_t s, uint32_t d) {
    // keep is the share of the destination left showing. SourceWords produces source alpha 0 and
    // colour 0 where the mask keeps the destination, and (d * 255 + 127) / 255 then returns d
    // unchanged.
    uint32_t keep = 255 - (s >> 24);
    // A fully opaque source replaces the destination outright.
    if (keep == 0) return s | 0xFF000000u;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t c = ((s >> shift) & 0xFF) + (((d >> shift) & 0xFF) * keep + 127) / 255;
        // Each channel is clamped so that a sum above 255 cannot spill into the next byte.
        out |= std::min<uint32_t>(c, 255) << shift;
    }
    return out;
}

// Runs one blit over prepared axis maps. The maps are held by reference, so they must outlive the
// Blitter, as StretchBlit's locals do.
class Blitter {
public:
    Blitter(TCanvas& canvas, const TBitmap& source, const TBitmap* mask, TCopyMode mode, bool smooth,
            const AxisMap& xs, const AxisMap& ys)
        : dest_(canvas.Bitmap()), source_(source), mask_(mask), mode_(mode), smooth_(smooth), xs_(xs),
          ys_(ys), width_(xs.hi - xs.lo) {
        // A mode value outside the known set is treated as cmSrcCopy, so the later switches fall
        // through to a plain copy for it.
        if (mode_ != TCopyMode::cmSrcPaint && mode_ != TCopyMode::cmSrcAnd && mode_ != TCopyMode::cmNotSrcCopy &&
            mode_ != TCopyMode::cmSrcInvert && mode_ != TCopyMode::cmWhiteness && mode_ != TCopyMode::cmBlackness)
            mode_ = TCopyMode::cmSrcCopy;
        const TPixelFormat sf = source.PixelFormat(), df = dest_.PixelFormat();
        // lut_ holds the source's colours by index and is what DecodeRow receives for source rows.
        lut_ = IndexColors(source);
        // A monochrome source on a colour destination takes the canvas's colours, as GDI does.
        if (sf == TPixelFormat::pf1bit && df != TPixelFormat::pf1bit) {
            lut_[0] = WorkFromColor(canvas.TextColor);
            lut_[1] = WorkFromColor(canvas.BrushColor);
        }
        // Index arithmetic is used only for nearest sampling between indexed bitmaps of one format
        // whose colour tables match. pf1bit pairs qualify whatever their tables, so a monochrome
        // copy keeps its bits.
        indexDomain_ = !smooth && IsIndexed(sf) && sf == df &&
                       (sf == TPixelFormat::pf1bit || EffectiveColorTable(source) == EffectiveColorTable(dest_));
        // Any other indexed destination gets a matcher built from its own colour table for
        // EncodeRow. Non-indexed destinations leave matcher_ null.
        if (IsIndexed(df) && !indexDomain_) matcher_ = std::make_unique<TColorMatcher>(EffectiveColorTable(dest_));
    }

    void Run() {
        const TPixelFormat sf = source_.PixelFormat();
        // Order of the checks: the smooth filter first. Then byte copying, but only when no colour
        // work is needed: no mask, a plain copy, whole-byte pixels of one format, and matching
        // tables if indexed. Then index arithmetic, and colour words for everything else.
        if (smooth_) RunSmooth();
        else if (!mask_ && mode_ == TCopyMode::cmSrcCopy && BitsPerPixel(sf) >= 8 && sf == dest_.PixelFormat() &&
                 (!IsIndexed(sf) || indexDomain_))
            RunBytes();
        else if (indexDomain_) RunIndices();
        else RunColors();
        // Every path writes rows directly, so the change notice is sent once, at the end.
        dest_.NotifyChanged();
    }

private:
    // Same format, plain copy: whole pixels move as bytes, and a destination row that samples
    // the same source row as the one above it is a copy of that row.
    void RunBytes() {
        const size_t bpp = size_t(BitsPerPixel(dest_.PixelFormat()) / 8);
        // identity means the source columns are consecutive, so each row is one memcpy. Otherwise
        // per-pixel byte offsets are computed once and reused for all rows.
        bool identity = true;
        for (int i = 1; i < width_ && identity; ++i)
            identity = xs_.nearest[size_t(i)] == xs_.nearest[0] + i;
        std::vector<uint32_t> offsets;
        if (!identity) {
            offsets.resize(size_t(width_));
            for (int i = 0; i < width_; ++i) offsets[size_t(i)] = uint32_t(xs_.nearest[size_t(i)]) * uint32_t(bpp);
        }
        const size_t destOffset = size_t(xs_.lo) * bpp, bytes = size_t(width_) * bpp;
        int previousSource = -1;
        const uint8_t* previousRow = nullptr;
        for (int y = ys_.lo; y < ys_.hi; ++y) {
            int sy = ys_.nearest[size_t(y - ys_.lo)];
            uint8_t* out = dest_.ScanLine(y) + destOffset;
            // previousRow points into the destination. It cannot alias the source, because
            // StretchBlit copies a bitmap that is both source and destination first.
            if (sy == previousSource) {
                std::memcpy(out, previousRow, bytes);
                continue;
            }
            const uint8_t* in = source_.ScanLine(sy);
            if (identity) {
                std::memcpy(out, in + size_t(xs_.nearest.front()) * bpp, bytes);
            } else if (bpp == 3) {
                for (int i = 0; i < width_; ++i) {
                    const uint8_t* p = in + offsets[size_t(i)];
                    out[3 * i] = p[0];
                    out[3 * i + 1] = p[1];
                    out[3 * i + 2] = p[2];
                }
            } else if (bpp == 4) {
                for (int i = 0; i < width_; ++i) std::memcpy(out + 4 * i, in + offsets[size_t(i)], 4);
            } else if (bpp == 2) {
                for (int i = 0; i < width_; ++i) std::memcpy(out + 2 * i, in + offsets[size_t(i)], 2);
            } else {
                // The remaining case is one byte per pixel.
                for (int i = 0; i < width_; ++i) out[i] = in[offsets[size_t(i)]];
            }
            previousSource = sy;
            previousRow = out;
        }
    }

    // Indexed source and destination with the same colours: raster operations act on indices.
    void RunIndices() {
        const TPixelFormat sf = source_.PixelFormat(), df = dest_.PixelFormat();
        // all has every index bit of the destination depth set (15 for 4 bits). It is the
        // cmWhiteness result and limits ~s to that depth.
        const uint8_t all = uint8_t((1u << BitsPerPixel(df)) - 1);
        const int spanLo = xs_.srcLo, span = xs_.srcHi - xs_.srcLo;
        std::vector<uint8_t> in(static_cast<size_t>(span)), out(static_cast<size_t>(width_)), under(static_cast<size_t>(width_)), maskBits;
        // Without a mask or a mode that reads the destination, under stays zero and the
        // destination row is not decoded.
        const bool readsDest = mask_ || ReadsDestination(mode_);
        for (int y = ys_.lo; y < ys_.hi; ++y) {
            int sy = ys_.nearest[size_t(y - ys_.lo)];
            DecodeIndices(sf, source_.ScanLine(sy), spanLo, span, in.data());
            uint8_t* row = dest_.ScanLine(y);
            if (readsDest) DecodeIndices(df, row, xs_.lo, width_, under.data());
            // Mask rows are addressed like the source: by source row and source columns.
            if (mask_) MaskSpan(mask_, sy, spanLo, xs_.srcHi, maskBits);
            for (int i = 0; i < width_; ++i) {
                int k = xs_.nearest[size_t(i)] - spanLo;
                uint8_t s = in[size_t(k)], d = under[size_t(i)];
                if (mask_) {
                    // A set mask bit keeps the destination index and a clear one copies the
                    // source. CopyMode is not applied when there is a mask.
                    out[size_t(i)] = maskBits[size_t(k)] ? d : s;
                    continue;
                }
                switch (mode_) {
                case TCopyMode::cmSrcAnd: out[size_t(i)] = s & d; break;
                case TCopyMode::cmSrcPaint: out[size_t(i)] = s | d; break;
                case TCopyMode::cmNotSrcCopy: out[size_t(i)] = uint8_t(~s) & all; break;
                case TCopyMode::cmSrcInvert: out[size_t(i)] = s ^ d; break;
                case TCopyMode::cmWhiteness: out[size_t(i)] = all; break;
                case TCopyMode::cmBlackness: out[size_t(i)] = 0; break;
                default: out[size_t(i)] = s; break;
                }
            }
            EncodeIndices(df, row, xs_.lo, width_, out.data());
        }
    }

    // Finishes one destination row from the source words of its pixels.
    void Store(int y, std::vector<TWorkPixel>& pixels) {
        uint8_t* row = dest_.ScanLine(y);
        const TPixelFormat df = dest_.PixelFormat();
        // With a mask, each source word has alpha 0 or 255, or a filtered value between them when
        // smooth. Over then keeps the destination, copies the source, or blends at the mask's
        // edges.
        if (mask_ || ReadsDestination(mode_)) {
            under_.resize(size_t(width_));
            DecodeRow(df, row, xs_.lo, width_, destLut_.data(), under_.data());
            if (mask_) {
                for (int i = 0; i < width_; ++i) pixels[size_t(i)] = Over(pixels[size_t(i)], under_[size_t(i)]);
            } else {
                for (int i = 0; i < width_; ++i)
                    pixels[size_t(i)] = Combine(mode_, pixels[size_t(i)], under_[size_t(i)]);
            }
        } else if (mode_ != TCopyMode::cmSrcCopy) {
            // Modes that do not read the destination are combined against zero.
            for (int i = 0; i < width_; ++i) pixels[size_t(i)] = Combine(mode_, pixels[size_t(i)], 0);
        }
        EncodeRow(df, row, xs_.lo, width_, pixels.data(), matcher_.get());
    }

    // Source pixels [lo, hi) of a row as premultiplied words (alpha 0 where the mask keeps the
    // destination, 255 where it copies the source).
    void SourceWords(int sy, int lo, int hi, std::vector<TWorkPixel>& words) {
        words.resize(size_t(hi - lo));
        DecodeRow(source_.PixelFormat(), source_.ScanLine(sy), lo, hi - lo, lut_.data(), words.data());
        if (!mask_) return;
        MaskSpan(mask_, sy, lo, hi, maskBits_);
        // A kept pixel becomes word 0, which Over turns back into the exact destination pixel.
        for (size_t i = 0; i < words.size(); ++i) words[i] = maskBits_[i] ? 0 : (words[i] | 0xFF000000u);
    }

    // Enlarging reads each source row for several destination rows: keep the last few decoded.
    const std::vector<TWorkPixel>& CachedSourceWords(int sy, int lo, int hi) {
        // Four slots, with the least recently used one evicted by clock_. lo and hi stay the same
        // for the whole blit, so the row number alone identifies an entry. The returned reference
        // holds only until the next call, which may reuse its slot.
        if (rowCache_.empty()) rowCache_.resize(4);
        ++clock_;
        CachedRow* victim = nullptr;
        for (CachedRow& e : rowCache_) {
            if (e.row == sy) {
                e.used = clock_;
                return e.words;
            }
            // Empty slots have used 0, below any clock_ value, so they are filled before any row
            // is evicted.
            if (!victim || e.used < victim->used) victim = &e;
        }
        SourceWords(sy, lo, hi, victim->words);
        victim->row = sy;
        victim->used = clock_;
        return victim->words;
    }

    void RunColors() {
        destLut_ = IndexColors(dest_);
        std::vector<TWorkPixel> in, out(static_cast<size_t>(width_));
        int decoded = -1;
        for (int y = ys_.lo; y < ys_.hi; ++y) {
            int sy = ys_.nearest[size_t(y - ys_.lo)];
            // Consecutive destination rows that sample the same source row reuse the decoded
            // words.
            if (sy != decoded) {
                SourceWords(sy, xs_.srcLo, xs_.srcHi, in);
                decoded = sy;
            }
            for (int i = 0; i < width_; ++i) out[size_t(i)] = in[size_t(xs_.nearest[size_t(i)] - xs_.srcLo)];
            Store(y, out);
        }
    }

    // Separable filter: source rows are blended first (over the source span), then columns.
    void RunSmooth() {
        destLut_ = IndexColors(dest_);
        const TPixelFormat sf = source_.PixelFormat();
        // 24- and 32-bit sources are read in place; everything else through working words.
        if (!mask_ && sf == TPixelFormat::pf24bit) SmoothRows<3>(true);
        else SmoothRows<4>(!mask_ && sf == TPixelFormat::pf32bit);
    }

    template <int C>
    void SmoothRows(bool inPlace) {
        const int spanLo = xs_.srcLo, span = xs_.srcHi - xs_.srcLo;
        const size_t n = size_t(span) * C;
        // Blended channels fit in 16 bits because row weights total 256 and a byte is at most 255:
        // at most 65280.
        std::vector<uint16_t> blended(n);
        std::vector<TWorkPixel> out(static_cast<size_t>(width_));
        for (int y = ys_.lo; y < ys_.hi; ++y) {
            const int j = y - ys_.lo;
            const int first = ys_.tapStart[size_t(j)], last = ys_.tapStart[size_t(j) + 1];
            for (int t = first; t < last; ++t) {
                const int sy = ys_.tapSource[size_t(t)];
                const uint16_t w = uint16_t(ys_.tapWeight[size_t(t)]);
                const uint8_t* bytes;
                if (inPlace) {
                    bytes = source_.ScanLine(sy) + size_t(spanLo) * C;
                } else {
                    // Rows that are not read in place are working words, taken as four bytes per
                    // pixel.
                    bytes = reinterpret_cast<const uint8_t*>(CachedSourceWords(sy, spanLo, xs_.srcHi).data());
                }
                uint16_t* acc = blended.data();
                // The first tap overwrites the accumulator, so no separate clearing pass is needed
                // for each row.
                if (t == first) {
                    for (size_t k = 0; k < n; ++k) acc[k] = uint16_t(w * bytes[k]);
                } else {
                    for (size_t k = 0; k < n; ++k) acc[k] = uint16_t(acc[k] + w * bytes[k]);
                }
            }
            for (int i = 0; i < width_; ++i) {
                int32_t c[C] = {};
                for (int t = xs_.tapStart[size_t(i)], e = xs_.tapStart[size_t(i) + 1]; t < e; ++t) {
                    const uint16_t* p = blended.data() + size_t(xs_.tapSource[size_t(t)] - spanLo) * C;
                    const int32_t w = xs_.tapWeight[size_t(t)];
                    // Column sums stay at most 4096 * 65280, well inside int32.
                    for (int ch = 0; ch < C; ++ch) c[ch] += w * p[ch];
                }
                // Three-channel results get an opaque top byte. Four-channel results keep the
                // filtered alpha, which carries the mask coverage into Store.
                uint32_t word = C == 3 ? 0xFF000000u : 0;
                // Adding 2^19 before the shift rounds to nearest: a full-weight 200 arrives as 200
                // << 20 and comes back as 200.
                for (int ch = 0; ch < C; ++ch) word |= uint32_t(std::min((c[ch] + (1 << 19)) >> 20, 255)) << (8 * ch);
                out[size_t(i)] = word;
            }
            Store(y, out);
        }
    }

    TBitmap& dest_;
    const TBitmap& source_;
    const TBitmap* mask_;
    TCopyMode mode_;
    bool smooth_;
    const AxisMap& xs_;
    const AxisMap& ys_;
    int width_;
    bool indexDomain_ = false;
    std::array<TWorkPixel, 256> lut_{};
    std::array<TWorkPixel, 256> destLut_{};
    std::unique_ptr<TColorMatcher> matcher_;
    std::vector<TWorkPixel> under_;
    std::vector<uint8_t> maskBits_;
    struct CachedRow {
        int row = -1;
        uint64_t used = 0;
        std::vector<TWorkPixel> words;
    };
    std::vector<CachedRow> rowCache_;
    uint64_t clock_ = 0;
};

// A mask of any other format counts every pixel that is not black as a 1 bit.
TBitmap MonochromeMask(const TBitmap& mask) {
    TBitmap bits(mask.Width(), mask.Height(), TPixelFormat::pf1bit);
    std::array<TWorkPixel, 256> lut = IndexColors(mask);
    std::vector<TWorkPixel> line(static_cast<size_t>(mask.Width()));
    for (int y = 0; y < mask.Height(); ++y) {
        DecodeRow(mask.PixelFormat(), mask.ScanLine(y), 0, mask.Width(), lut.data(), line.data());
        uint8_t* out = bits.ScanLine(y);
        // Pixel x sets bit 7 - (x mod 8) of byte x / 8, so the leftmost pixel is the high bit.
        for (int x = 0; x < mask.Width(); ++x)
            if (line[size_t(x)] & 0xFFFFFF) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    return bits;
}

} // namespace

void StretchBlit(TCanvas& canvas, const TRect& destRect, const TBitmap& source, const TRect& srcRect,
                 const TBitmap* mask, TCopyMode mode, TStretchMode stretch) {
    TBitmap& dest = canvas.Bitmap();
    // Nothing is drawn when either bitmap is empty.
    if (dest.Empty() || source.Empty()) return;
    // Reading and writing the same pixels would see half-done rows: copy the source first.
    if (&source == &dest) {
        // After copying, the source is a distinct bitmap, so the recursive call takes the normal
        // path.
        TBitmap copy(source);
        StretchBlit(canvas, destRect, copy, srcRect, mask, mode, stretch);
        return;
    }
    std::optional<TBitmap> monoMask;
    // A non-pf1bit mask is converted once; monoMask owns the converted bitmap until the blit ends.
    if (mask && mask->PixelFormat() != TPixelFormat::pf1bit) {
        monoMask.emplace(MonochromeMask(*mask));
        mask = &*monoMask;
    }
    const TRect clip = canvas.ClipRect();
    if (clip.IsEmpty()) return;
    const bool smooth = stretch == TStretchMode::smSmooth;
    AxisMap xs, ys;
    // Columns use the 12-bit weights and rows the 8-bit ones, matching the order in which
    // SmoothRows blends. Lengths are computed in 64 bits, and an axis with nothing to paint ends
    // the blit.
    if (!BuildAxis(destRect.Left, int64_t(destRect.Right) - destRect.Left, srcRect.Left,
                   int64_t(srcRect.Right) - srcRect.Left, clip.Left, clip.Right, source.Width(), smooth, kColumnWeightOne, xs))
        return;
    if (!BuildAxis(destRect.Top, int64_t(destRect.Bottom) - destRect.Top, srcRect.Top,
                   int64_t(srcRect.Bottom) - srcRect.Top, clip.Top, clip.Bottom, source.Height(), smooth, kRowWeightOne, ys))
        return;
    Blitter(canvas, source, mask, mode, smooth, xs, ys).Run();
}

} // namespace zapic
