/*
 * Scales a TBitmap of any pixel format to a target size, drawing only the visible part into a
 * reused QImage. Render builds per-axis tap lists with BuildTaps. It then converts each needed
 * source row to blue-green-red bytes with SourceRow, filters it across with FilterRow and sums the
 * rows down. All working vectors and buffer_ are members, so the image Render returns is
 * overwritten by its next call.
 */
#include "app/bitmap_scaler.h"

#include <algorithm>
#include <cmath>

#include "platform/bitmap.h"

namespace zapic {

// For each target pixel d in [from, to), out.first[d - from] indexes its first tap, and the
// closing entry ends the last range. Shrinking 10 to 4 (scale 2.5), d = 1 covers 2.5 to 5.0, so
// taps 2, 3 and 4 weigh 0.2, 0.4 and 0.4.
void TBitmapScaler::BuildTaps(int sourceLength, int destLength, int from, int to, Taps& out) {
    out.first.clear();
    out.taps.clear();
    const double scale = double(sourceLength) / double(destLength);
    for (int d = from; d < to; ++d) {
        out.first.push_back(int(out.taps.size()));
        if (scale > 1.0) {
            // Box filter: each source pixel weighs by how much of it the target pixel covers.
            double begin = d * scale, end = (d + 1) * scale;
            int s0 = std::clamp(int(std::floor(begin)), 0, sourceLength - 1);
            // At least one pixel is taken, and never one past the source's end.
            int s1 = std::clamp(int(std::ceil(end)), s0 + 1, sourceLength);
            for (int s = s0; s < s1; ++s) {
                double cover = std::min(end, double(s + 1)) - std::max(begin, double(s));
                if (cover > 0) out.taps.push_back({s, float(cover / scale)});
            }
        } else {
            // Enlarging 4 to 8, d = 3 centres at 1.25 and blends pixels 1 and 2 as 0.75 and 0.25.
            // At d = 0 the centre is -0.25, both neighbours clamp to pixel 0, and one full tap
            // remains.
            double centre = (d + 0.5) * scale - 0.5;
            int s0 = int(std::floor(centre));
            float frac = float(centre - s0);
            int a = std::clamp(s0, 0, sourceLength - 1);
            int b = std::clamp(s0 + 1, 0, sourceLength - 1);
            if (a == b || frac <= 0.0f) {
                out.taps.push_back({a, 1.0f});
            } else {
                out.taps.push_back({a, 1.0f - frac});
                out.taps.push_back({b, frac});
            }
        }
    }
    out.first.push_back(int(out.taps.size()));
}

// Returns a row as 3-byte blue, green, red pixels. 24-bit and device rows are used in place;
// others are converted into rowBytes_, which the next call overwrites.
const uint8_t* TBitmapScaler::SourceRow(const TBitmap& source, int row) {
    const uint8_t* line = source.ScanLine(row);
    const int width = source.Width();
    switch (source.PixelFormat()) {
    case TPixelFormat::pf24bit:
    case TPixelFormat::pfDevice:
        return line;
    default:
        break;
    }
    rowBytes_.resize(size_t(width) * 3);
    uint8_t* out = rowBytes_.data();
    const auto& table = source.ColorTable();
    auto fromTable = [&](int index, uint8_t* px) {
        // Indices past the end of the colour table give black.
        if (index < int(table.size())) {
            px[0] = table[size_t(index)].rgbBlue;
            px[1] = table[size_t(index)].rgbGreen;
            px[2] = table[size_t(index)].rgbRed;
        } else {
            px[0] = px[1] = px[2] = 0;
        }
    };
    switch (source.PixelFormat()) {
    case TPixelFormat::pf32bit:
        for (int x = 0; x < width; ++x) {
            out[3 * x] = line[4 * x];
            out[3 * x + 1] = line[4 * x + 1];
            out[3 * x + 2] = line[4 * x + 2];
        }
        break;
    case TPixelFormat::pf8bit:
        for (int x = 0; x < width; ++x) fromTable(line[x], out + 3 * x);
        break;
    case TPixelFormat::pf4bit:
        // The high nibble is the even pixel; at 1 bit the top bit comes first.
        for (int x = 0; x < width; ++x) fromTable((line[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F, out + 3 * x);
        break;
    case TPixelFormat::pf1bit:
        for (int x = 0; x < width; ++x) fromTable((line[x >> 3] >> (7 - (x & 7))) & 1, out + 3 * x);
        break;
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit: {
        const bool is565 = source.PixelFormat() == TPixelFormat::pf16bit;
        for (int x = 0; x < width; ++x) {
            // 5-bit channels widen by repeating their top bits, so 31 gives 255 and 16 gives 132.
            unsigned v = unsigned(line[2 * x]) | (unsigned(line[2 * x + 1]) << 8);
            unsigned r, g, b = v & 0x1F;
            if (is565) {
                g = (v >> 5) & 0x3F;
                r = (v >> 11) & 0x1F;
                out[3 * x + 1] = uint8_t((g << 2) | (g >> 4));
            } else {
                g = (v >> 5) & 0x1F;
                r = (v >> 10) & 0x1F;
                out[3 * x + 1] = uint8_t((g << 3) | (g >> 2));
            }
            out[3 * x] = uint8_t((b << 3) | (b >> 2));
            out[3 * x + 2] = uint8_t((r << 3) | (r >> 2));
        }
        break;
    }
    default:
        std::fill(rowBytes_.begin(), rowBytes_.end(), uint8_t(0));
        break;
    }
    return out;
}

// Tap indices are source columns, so row must be a whole source row, and filtered_ must already
// hold 3 × count floats.
void TBitmapScaler::FilterRow(const uint8_t* row, int count) {
    float* out = filtered_.data();
    for (int d = 0; d < count; ++d) {
        float b = 0, g = 0, r = 0;
        for (int t = xTaps_.first[size_t(d)]; t < xTaps_.first[size_t(d) + 1]; ++t) {
            const Tap& tap = xTaps_.taps[size_t(t)];
            const uint8_t* px = row + 3 * tap.index;
            b += px[0] * tap.weight;
            g += px[1] * tap.weight;
            r += px[2] * tap.weight;
        }
        out[3 * d] = b;
        out[3 * d + 1] = g;
        out[3 * d + 2] = r;
    }
}

const QImage& TBitmapScaler::Render(const TBitmap& source, QSize destSize, QRect visible) {
    visible = visible.intersected(QRect(QPoint(0, 0), destSize));
    const int sw = source.Width(), sh = source.Height();
    if (visible.isEmpty() || sw <= 0 || sh <= 0) {
        static const QImage empty;
        return empty;
    }
    const int vw = visible.width(), vh = visible.height();
    // The buffer only grows. Callers use its first vw × vh pixels, with the visible rectangle's
    // top-left at (0, 0).
    if (buffer_.width() < vw || buffer_.height() < vh) {
        buffer_ = QImage(std::max(vw, buffer_.width()), std::max(vh, buffer_.height()), QImage::Format_RGB32);
    }
    // QRect::right() is inclusive, hence the + 1.
    BuildTaps(sw, destSize.width(), visible.left(), visible.right() + 1, xTaps_);
    BuildTaps(sh, destSize.height(), visible.top(), visible.bottom() + 1, yTaps_);
    filtered_.resize(size_t(vw) * 3);
    accumulator_.resize(size_t(vw) * 3);

    // Consecutive target rows share at most their boundary source row; keep it filtered.
    std::vector<float> lastFiltered(size_t(vw) * 3);
    int lastRow = -1;
    for (int dy = 0; dy < vh; ++dy) {
        std::fill(accumulator_.begin(), accumulator_.end(), 0.0f);
        for (int t = yTaps_.first[size_t(dy)]; t < yTaps_.first[size_t(dy) + 1]; ++t) {
            const Tap& tap = yTaps_.taps[size_t(t)];
            if (tap.index != lastRow) {
                FilterRow(SourceRow(source, tap.index), vw);
                // The swap keeps the new row in lastFiltered and returns the old storage to
                // filtered_, so a later tap on the same row skips filtering.
                lastFiltered.swap(filtered_);
                lastRow = tap.index;
            }
            const float w = tap.weight;
            const float* in = lastFiltered.data();
            float* acc = accumulator_.data();
            for (int i = 0; i < 3 * vw; ++i) acc[i] += in[i] * w;
        }
        auto* out = reinterpret_cast<QRgb*>(buffer_.scanLine(dy));
        const float* acc = accumulator_.data();
        for (int x = 0; x < vw; ++x) {
            // Rounds to the nearest byte, so 127.6 gives 128; out-of-range sums clamp to 0 or 255.
            auto clampByte = [](float v) { return v <= 0.0f ? 0 : v >= 255.0f ? 255 : int(v + 0.5f); };
            out[x] = qRgb(clampByte(acc[3 * x + 2]), clampByte(acc[3 * x + 1]), clampByte(acc[3 * x]));
        }
    }
    return buffer_;
}

} // namespace zapic
