#pragma once
// Smooth scaling of a bitmap for display, done for the visible part only: the picture is
// thought of at destSize, and only the rectangle `visible` of that (in its coordinates) is
// produced. Shrinking averages every source pixel under a target pixel; enlarging
// interpolates bilinearly. Works over rows; nothing per pixel is allocated.
#include <QImage>
#include <QRect>
#include <QSize>
#include <vector>

namespace zapic {

class TBitmap;

class TBitmapScaler {
public:
    // Renders into an internal buffer (reused while large enough) and returns it; the result
    // is its top-left visible.size() pixels, in QImage::Format_RGB32.
    const QImage& Render(const TBitmap& source, QSize destSize, QRect visible);

    // For a control that shows one picture at many zooms: a large reduction is rendered from a
    // copy of the source halved (or quartered…) once, so each zoom step reads only a fraction
    // of the pixels. The reductions stay until ForgetSource (the source's pixels changed).
    void KeepReductions(bool on) { keepReductions_ = on; }
    void ForgetSource() { levelCount_ = 0; }

    // Rendering in steps, for a source that is still being filled from the top: Prepare once
    // (the source has its final size and format), then RenderRows over the target rows in any
    // split, each part in a lane of its own; Result holds what has been rendered. Prepare
    // returns the number of target rows, 0 when there is nothing to render.
    int Prepare(const TBitmap& source, QSize destSize, QRect visible, int lanes);
    // How many source rows from the top target row `row` reads.
    int SourceRowsFor(int row) const;
    void RenderRows(const TBitmap& source, int fromRow, int toRow, int lane);
    const QImage& Result() const { return buffer_; }

private:
    struct Tap {
        int index;
        float weight;
    };
    struct Taps {
        std::vector<int> first; // offset into taps per target index
        std::vector<Tap> taps;
    };
    static void BuildTaps(int sourceLength, int destLength, int from, int to, Taps& out);
    // A source halved k times: 24-bit BGR rows, `width * 3` bytes apart.
    struct Level {
        int width = 0, height = 0;
        std::vector<uint8_t> pixels;
        const uint8_t* Row(int y) const { return pixels.data() + size_t(y) * size_t(width) * 3; }
    };
    // The reduction to read for destSize, made if need be; null when the source itself is.
    const Level* ReductionFor(const TBitmap& source, QSize destSize);
    // The visible part of a source shown at its own size, converted.
    const QImage& Copy(const TBitmap& source, QRect visible);
    int PrepareFrom(int sw, int sh, bool expand, QSize destSize, QRect visible, int lanes);
    // What each part of a render split over the cores works in.
    struct Lane {
        std::vector<uint8_t> rowBytes;  // a source row expanded to 24-bit BGR
        std::vector<uint16_t> columns;  // source columns in use, filtered vertically (8-bit weights)
    };
    static void IntegerWeights(const Taps& taps, std::vector<uint16_t>& out);
    static const uint8_t* SourceRow(const TBitmap& source, int row, std::vector<uint8_t>& rowBytes);
    void FilterRows(const TBitmap& source, int fromRow, int toRow, Lane& lane);

    QImage buffer_;
    uchar* bits_ = nullptr;
    qsizetype bytesPerLine_ = 0;
    Taps xTaps_, yTaps_;
    std::vector<Lane> lanes_;
    std::vector<uint16_t> xWeights_, yWeights_; // 8-bit weights of the taps, 256 per target pixel
    // The source columns under the visible part, and the visible width, as prepared.
    int firstColumn_ = 0, columnCount_ = 0, width_ = 0;
    bool keepReductions_ = false;
    std::vector<Level> levels_; // levels_[k] is the source halved k + 1 times, the first levelCount_ made
    int levelCount_ = 0;
    const TBitmap* levelsOf_ = nullptr;    // with its size, to tell another source
    int levelsOfWidth_ = 0, levelsOfHeight_ = 0;
    const Level* reading_ = nullptr;       // the reduction this render reads, or null
};

} // namespace zapic
