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
};

} // namespace zapic
