#include "ui/bitmap_scaler.h"

#include <algorithm>
#include <cmath>

#include "platform/bitmap.h"
#include "platform/large_pages.h"
#include "ui/worker_pool.h"

namespace zapic {

namespace {
// A render buffer, not yet touched: the system backs a large one with large pages.
QImage FreshBuffer(int width, int height) {
    QImage buffer(width, height, QImage::Format_RGB32);
    AdviseLargePages(buffer.bits(), size_t(buffer.sizeInBytes()));
    return buffer;
}
} // namespace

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
            int s1 = std::clamp(int(std::ceil(end)), s0 + 1, sourceLength);
            for (int s = s0; s < s1; ++s) {
                double cover = std::min(end, double(s + 1)) - std::max(begin, double(s));
                if (cover > 0) out.taps.push_back({s, float(cover / scale)});
            }
        } else {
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

const uint8_t* TBitmapScaler::SourceRow(const TBitmap& source, int row, std::vector<uint8_t>& rowBytes) {
    const uint8_t* line = source.ScanLine(row);
    const int width = source.Width();
    switch (source.PixelFormat()) {
    case TPixelFormat::pf24bit:
    case TPixelFormat::pfDevice:
        return line;
    default:
        break;
    }
    uint8_t* out = rowBytes.data();
    const auto& table = source.ColorTable();
    auto fromTable = [&](int index, uint8_t* px) {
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
        for (int x = 0; x < width; ++x) fromTable((line[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F, out + 3 * x);
        break;
    case TPixelFormat::pf1bit:
        for (int x = 0; x < width; ++x) fromTable((line[x >> 3] >> (7 - (x & 7))) & 1, out + 3 * x);
        break;
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit: {
        const bool is565 = source.PixelFormat() == TPixelFormat::pf16bit;
        for (int x = 0; x < width; ++x) {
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
        std::fill(rowBytes.begin(), rowBytes.end(), uint8_t(0));
        break;
    }
    return out;
}

namespace {
// 8-bit weights that sum to 256 keep every vertical sum within 16 bits (255 * 256), so the
// vertical pass runs on 16-bit lanes.
constexpr int kWeightBits = 8;
constexpr float kWeightOne = float(1 << kWeightBits);
} // namespace

void TBitmapScaler::IntegerWeights(const Taps& taps, std::vector<uint16_t>& out) {
    out.resize(taps.taps.size());
    for (size_t d = 0; d + 1 < taps.first.size(); ++d) {
        int left = 1 << kWeightBits;
        const int begin = taps.first[d], end = taps.first[d + 1];
        for (int t = begin; t < end; ++t) {
            // The last tap takes what rounding left, so the weights sum to one exactly.
            const int rounded = t + 1 == end ? left : int(std::lround(taps.taps[size_t(t)].weight * kWeightOne));
            const int w = std::clamp(rounded, 0, left);
            out[size_t(t)] = uint16_t(w);
            left -= w;
        }
    }
}

// Wider vectors where the processor has them; the integer sums are the same either way. The
// thread sanitizer cannot run the chooser, which runs before it is set up.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void TBitmapScaler::FilterRows(const TBitmap& source, int fromRow, int toRow, Lane& lane) {
    uint16_t* acc = lane.columns.data();
    const int firstColumn = firstColumn_, width = width_;
    const int n = columnCount_ * 3;
    for (int dy = fromRow; dy < toRow; ++dy) {
        // Vertical pass: the rows under this target row, summed with integer weights. The
        // loop over bytes is plain enough for the compiler to vectorise.
        bool first = true;
        for (int t = yTaps_.first[size_t(dy)]; t < yTaps_.first[size_t(dy) + 1]; ++t) {
            const uint16_t w = yWeights_[size_t(t)];
            const int row = yTaps_.taps[size_t(t)].index;
            const uint8_t* in = (reading_ ? reading_->Row(row) : SourceRow(source, row, lane.rowBytes)) + 3 * firstColumn;
            if (first) {
                for (int i = 0; i < n; ++i) acc[i] = uint16_t(in[i] * w);
                first = false;
            } else {
                for (int i = 0; i < n; ++i) acc[i] = uint16_t(acc[i] + in[i] * w);
            }
        }
        // Horizontal pass: both weights sum to 256, so the sums are at most 255 << 16.
        auto* out = reinterpret_cast<QRgb*>(bits_ + bytesPerLine_ * dy);
        for (int x = 0; x < width; ++x) {
            uint32_t b = 1u << 15, g = 1u << 15, r = 1u << 15;
            for (int t = xTaps_.first[size_t(x)]; t < xTaps_.first[size_t(x) + 1]; ++t) {
                const uint16_t* px = acc + 3 * (xTaps_.taps[size_t(t)].index - firstColumn);
                const uint32_t w = xWeights_[size_t(t)];
                b += px[0] * w;
                g += px[1] * w;
                r += px[2] * w;
            }
            out[x] = qRgb(int(r >> 16), int(g >> 16), int(b >> 16));
        }
    }
}

int TBitmapScaler::Prepare(const TBitmap& source, QSize destSize, QRect visible, int lanes) {
    reading_ = nullptr;
    const bool expand = source.PixelFormat() != TPixelFormat::pf24bit && source.PixelFormat() != TPixelFormat::pfDevice;
    return PrepareFrom(source.Width(), source.Height(), expand, destSize, visible, lanes);
}

int TBitmapScaler::PrepareFrom(int sw, int sh, bool expand, QSize destSize, QRect visible, int lanes) {
    visible = visible.intersected(QRect(QPoint(0, 0), destSize));
    if (visible.isEmpty() || sw <= 0 || sh <= 0) return 0;
    const int vw = visible.width(), vh = visible.height();
    if (buffer_.width() < vw || buffer_.height() < vh) {
        buffer_ = FreshBuffer(std::max(vw, buffer_.width()), std::max(vh, buffer_.height()));
    }
    BuildTaps(sw, destSize.width(), visible.left(), visible.right() + 1, xTaps_);
    BuildTaps(sh, destSize.height(), visible.top(), visible.bottom() + 1, yTaps_);

    // Only the source columns under the visible part are filtered.
    int firstColumn = sw, lastColumn = 0;
    for (const Tap& tap : xTaps_.taps) {
        firstColumn = std::min(firstColumn, tap.index);
        lastColumn = std::max(lastColumn, tap.index);
    }
    firstColumn_ = firstColumn;
    columnCount_ = lastColumn - firstColumn + 1;
    width_ = vw;
    IntegerWeights(xTaps_, xWeights_);
    IntegerWeights(yTaps_, yWeights_);
    // Taken once here: scanLine() on a shared image would detach it from every part at once.
    bits_ = buffer_.bits();
    bytesPerLine_ = buffer_.bytesPerLine();

    if (int(lanes_.size()) < lanes) lanes_.resize(size_t(lanes));
    for (int p = 0; p < lanes; ++p) {
        lanes_[size_t(p)].columns.resize(size_t(columnCount_) * 3);
        if (expand) lanes_[size_t(p)].rowBytes.resize(size_t(sw) * 3);
    }
    return vh;
}

int TBitmapScaler::SourceRowsFor(int row) const {
    // The taps of a target row run over increasing source rows.
    return yTaps_.taps[size_t(yTaps_.first[size_t(row) + 1] - 1)].index + 1;
}

void TBitmapScaler::RenderRows(const TBitmap& source, int fromRow, int toRow, int lane) {
    FilterRows(source, fromRow, toRow, lanes_[size_t(lane)]);
}

const QImage& TBitmapScaler::Copy(const TBitmap& source, QRect visible) {
    visible = visible.intersected(QRect(0, 0, source.Width(), source.Height()));
    if (visible.isEmpty()) {
        static const QImage empty;
        return empty;
    }
    if (buffer_.width() < visible.width() || buffer_.height() < visible.height())
        buffer_ = FreshBuffer(std::max(visible.width(), buffer_.width()), std::max(visible.height(), buffer_.height()));
    if (lanes_.empty()) lanes_.resize(1);
    std::vector<uint8_t>& rowBytes = lanes_[0].rowBytes;
    if (source.PixelFormat() != TPixelFormat::pf24bit && source.PixelFormat() != TPixelFormat::pfDevice)
        rowBytes.resize(size_t(source.Width()) * 3);
    uchar* bits = buffer_.bits();
    const qsizetype bytesPerLine = buffer_.bytesPerLine();
    const int width = visible.width();
    for (int y = 0; y < visible.height(); ++y) {
        const uint8_t* in = SourceRow(source, visible.top() + y, rowBytes) + 3 * size_t(visible.left());
        auto* out = reinterpret_cast<uint32_t*>(bits + y * bytesPerLine);
        for (int x = 0; x < width; ++x, in += 3)
            out[x] = 0xFF000000u | uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0];
    }
    return buffer_;
}

const QImage& TBitmapScaler::Render(const TBitmap& source, QSize destSize, QRect visible) {
    // At the picture's own size every target pixel is a source pixel.
    if (destSize == QSize(source.Width(), source.Height())) return Copy(source, visible);
    // Target rows are split over the cores; each part has its own buffers, so the result is
    // the same however the rows fall. Small renders are not worth waking the workers for.
    TWorkerPool& pool = TWorkerPool::Shared();
    const Level* level = keepReductions_ ? ReductionFor(source, destSize) : nullptr;
    const int rows = level ? PrepareFrom(level->width, level->height, false, destSize, visible, pool.Parts())
                           : Prepare(source, destSize, visible, pool.Parts());
    reading_ = level;
    if (rows == 0) {
        static const QImage empty;
        return empty;
    }
    const bool split = int64_t(yTaps_.taps.size()) * columnCount_ >= 256 * 1024 && rows >= 2 * pool.Parts();
    const int parts = split ? pool.Parts() : 1;
    if (parts == 1) {
        RenderRows(source, 0, rows, 0);
    } else {
        pool.Run([&](int part) {
            RenderRows(source, int(int64_t(rows) * part / parts), int(int64_t(rows) * (part + 1) / parts), part);
        });
    }
    reading_ = nullptr;
    return buffer_;
}

namespace {
// Below this many source pixels a reduction saves less than it costs to keep.
constexpr int64_t kReduceFrom = 1 << 20;
} // namespace

const TBitmapScaler::Level* TBitmapScaler::ReductionFor(const TBitmap& source, QSize destSize) {
    const int sw = source.Width(), sh = source.Height();
    if (int64_t(sw) * sh < kReduceFrom || destSize.isEmpty()) return nullptr;
    if (&source != levelsOf_ || sw != levelsOfWidth_ || sh != levelsOfHeight_) {
        levelCount_ = 0;
        levelsOf_ = &source;
        levelsOfWidth_ = sw;
        levelsOfHeight_ = sh;
    }
    // The deepest reduction still at least twice the target each way, so that every target
    // pixel averages two or more of its pixels each way, as from the source.
    int depth = 0;
    while ((sw >> (depth + 1)) >= 2 * destSize.width() && (sh >> (depth + 1)) >= 2 * destSize.height()) ++depth;
    if (depth == 0) return nullptr;
    TWorkerPool& pool = TWorkerPool::Shared();
    while (levelCount_ < depth) {
        // The buffers of an earlier picture are used again: fresh memory costs more to write.
        if (int(levels_.size()) == levelCount_) levels_.emplace_back();
        const Level* from = levelCount_ == 0 ? nullptr : &levels_[size_t(levelCount_) - 1];
        Level& next = levels_[size_t(levelCount_)];
        next.width = (from ? from->width : sw) / 2;
        next.height = (from ? from->height : sh) / 2;
        next.pixels.resize(size_t(next.width) * size_t(next.height) * 3);
        const bool expand =
            source.PixelFormat() != TPixelFormat::pf24bit && source.PixelFormat() != TPixelFormat::pfDevice;
        const int parts = pool.Parts();
        // Each pixel the mean of the 2 x 2 under it; an odd last row or column is left out.
        pool.Run([&](int part) {
            const int y0 = int(int64_t(next.height) * part / parts), y1 = int(int64_t(next.height) * (part + 1) / parts);
            std::vector<uint8_t> upper, lower;
            for (int y = y0; y < y1; ++y) {
                const uint8_t *a, *b;
                if (from) {
                    a = from->Row(2 * y);
                    b = from->Row(2 * y + 1);
                } else if (expand) {
                    upper.resize(size_t(sw) * 3);
                    lower.resize(size_t(sw) * 3);
                    a = SourceRow(source, 2 * y, upper);
                    b = SourceRow(source, 2 * y + 1, lower);
                } else {
                    a = source.ScanLine(2 * y);
                    b = source.ScanLine(2 * y + 1);
                }
                uint8_t* out = next.pixels.data() + size_t(y) * size_t(next.width) * 3;
                for (int x = 0; x < next.width; ++x)
                    for (int c = 0; c < 3; ++c) {
                        const int i = 6 * x + c;
                        out[3 * x + c] = uint8_t((a[i] + a[i + 3] + b[i] + b[i + 3] + 2) >> 2);
                    }
            }
        });
        ++levelCount_;
    }
    return &levels_[size_t(depth) - 1];
}

} // namespace zapic
