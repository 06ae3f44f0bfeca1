#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include <QScrollBar>

#include "platform/bitmap.h"
#include "ui/bitmap_scaler.h"
#include "ui/image_control.h"
#include "ui/progressive_scale.h"
#include "ui/scroll_box.h"

namespace zapic {
namespace {

// A pf24bit bitmap whose blue channel is x, green y and red a constant.
std::unique_ptr<TBitmap> ramp(int w, int h) {
    auto bitmap = std::make_unique<TBitmap>(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = bitmap->ScanLine(y);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = uint8_t(x);
            row[3 * x + 1] = uint8_t(y);
            row[3 * x + 2] = 77;
        }
    }
    return bitmap;
}

TEST(BitmapScaler, AZoomedPictureIsRenderedOnlyWhereItIsVisible) {
    // 300 % of 4000 x 3000 is 12000 x 9000; only a 200 x 150 window of it is made.
    auto source = ramp(4000, 3000);
    TBitmapScaler scaler;
    const QImage& out = scaler.Render(*source, QSize(12000, 9000), QRect(600, 300, 200, 150));
    EXPECT_EQ(out.size(), QSize(200, 150));
    // Target pixel 600 + i samples the source around (600 + i + 0.5) / 3 - 0.5.
    EXPECT_EQ(qBlue(out.pixel(0, 0)), 200);
    EXPECT_EQ(qBlue(out.pixel(1, 0)), 200);
    EXPECT_EQ(qBlue(out.pixel(3, 0)), 201);
    EXPECT_EQ(qGreen(out.pixel(0, 0)), 100);
    EXPECT_EQ(qRed(out.pixel(10, 10)), 77);
}

TEST(BitmapScaler, AtItsOwnSizeTheVisiblePartIsItsPixelsExactly) {
    auto source = ramp(300, 200);
    TBitmapScaler scaler;
    // A larger render first, so that the buffer is wider than the part.
    scaler.Render(*source, QSize(600, 400), QRect(0, 0, 400, 300));
    const QImage& out = scaler.Render(*source, QSize(300, 200), QRect(17, 9, 100, 250));
    for (int y = 0; y < 191; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(out.pixel(x, y), qRgb(77, 9 + y, 17 + x)) << x << "," << y;
}

TEST(BitmapScaler, ShrinkingAveragesEverySourcePixel) {
    TBitmap checker(4, 4, TPixelFormat::pf24bit);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) std::memset(checker.ScanLine(y) + 3 * x, (x + y) % 2 ? 255 : 0, 3);
    TBitmapScaler scaler;
    const QImage& out = scaler.Render(checker, QSize(2, 2), QRect(0, 0, 2, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(qGray(out.pixel(x, y)), 128) << x << "," << y;
}

TEST(BitmapScaler, IndexedPixelsGoThroughTheColourTable) {
    TBitmap indexed(2, 1, TPixelFormat::pf8bit);
    indexed.SetColorTable({TRGBQuad{10, 20, 30, 0}, TRGBQuad{200, 100, 50, 0}});
    indexed.ScanLine(0)[0] = 1;
    indexed.ScanLine(0)[1] = 0;
    TBitmapScaler scaler;
    const QImage& out = scaler.Render(indexed, QSize(2, 1), QRect(0, 0, 2, 1));
    EXPECT_EQ(out.pixel(0, 0) & 0xFFFFFF, qRgb(50, 100, 200) & 0xFFFFFF);
    EXPECT_EQ(out.pixel(1, 0) & 0xFFFFFF, qRgb(30, 20, 10) & 0xFFFFFF);
}

// The largest difference of any channel between two renders of the same size.
int largestDifference(const QImage& a, const QImage& b, QSize size) {
    int largest = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

TEST(BitmapScaler, ReductionsKeptForZoomStepsRenderAsTheSourceDoesAndFollowItsChanges) {
    // Smooth pictures of odd sizes, so that a halving leaves a column and a row out; 24-bit and
    // indexed pixels. (At a sharp edge a reduction may place it up to a pixel of its own apart.)
    TBitmap direct(2001, 1201, TPixelFormat::pf24bit);
    TBitmap indexed(2001, 1201, TPixelFormat::pf8bit);
    std::vector<TRGBQuad> grey(256);
    for (int i = 0; i < 256; ++i) grey[size_t(i)] = TRGBQuad{uint8_t(i), uint8_t(i), uint8_t(255 - i), 0};
    indexed.SetColorTable(grey);
    for (int y = 0; y < 1201; ++y)
        for (int x = 0; x < 2001; ++x) {
            uint8_t* px = direct.ScanLine(y) + 3 * x;
            px[0] = uint8_t(x / 8);
            px[1] = uint8_t(y / 5);
            px[2] = uint8_t((x + y) / 13);
            indexed.ScanLine(y)[x] = uint8_t((x + 2 * y) / 18);
        }
    const struct {
        QSize size;
        QRect visible;
    } zooms[] = {
        {QSize(800, 480), QRect(0, 0, 800, 480)},   // read from the half
        {QSize(240, 144), QRect(0, 0, 240, 144)},   // from the quarter
        {QSize(900, 540), QRect(300, 200, 400, 300)}, // a part, from the half
        {QSize(1500, 900), QRect(0, 0, 1500, 900)}, // too little reduced: from the source
    };
    for (TBitmap* source : {&direct, &indexed}) {
        TBitmapScaler plain, kept;
        kept.KeepReductions(true);
        for (int round = 0; round < 2; ++round) {
            for (const auto& zoom : zooms) {
                const QImage expected = plain.Render(*source, zoom.size, zoom.visible).copy();
                const QImage& got = kept.Render(*source, zoom.size, zoom.visible);
                EXPECT_LE(largestDifference(expected, got, zoom.visible.size()), 2)
                    << zoom.size.width() << " round " << round;
            }
            // New pixels: the reductions are made again once the source is said to have changed.
            for (int y = 0; y < source->Height(); ++y) {
                uint8_t* row = source->ScanLine(y);
                for (int i = 0; i < source->RowBytes(); ++i) row[i] = uint8_t(255 - row[i]);
            }
            kept.ForgetSource();
        }
    }
}

TEST(BitmapScaler, ARenderSplitOverTheCoresMatchesOneMadeStripByStrip) {
    // The whole picture is big enough to be split over the workers; strips of a few rows are
    // made on the calling thread alone. Every pixel must agree, at the part boundaries too.
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf8bit}) {
        SCOPED_TRACE(int(format));
        TBitmap source(1501, 1123, format);
        if (format == TPixelFormat::pf8bit) {
            std::vector<TRGBQuad> table(256);
            for (int i = 0; i < 256; ++i) table[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
            source.SetColorTable(table);
        }
        const int bytes = format == TPixelFormat::pf24bit ? 3 : 1;
        uint32_t seed = 7;
        for (int y = 0; y < source.Height(); ++y) {
            uint8_t* row = source.ScanLine(y);
            for (int x = 0; x < source.Width() * bytes; ++x) {
                seed = seed * 1664525 + 1013904223;
                row[x] = uint8_t(seed >> 24);
            }
        }
        const QSize dest(613, 461);
        TBitmapScaler whole, strips;
        const QImage all = whole.Render(source, dest, QRect(QPoint(0, 0), dest)).copy(QRect(QPoint(0, 0), dest));
        for (int top = 0; top < dest.height(); top += 3) {
            const int h = std::min(3, dest.height() - top);
            const QImage& strip = strips.Render(source, dest, QRect(0, top, dest.width(), h));
            for (int y = 0; y < h; ++y) {
                ASSERT_EQ(0, std::memcmp(all.constScanLine(top + y), strip.constScanLine(y), size_t(dest.width()) * 4))
                    << "row " << top + y;
            }
        }
    }
}

TEST(ProgressiveScale, ARenderMadeWhileTheSourceFillsMatchesOneMadeAfterwards) {
    // The source is copied into the target in bands; rows not yet copied hold a colour that
    // would show in the result if the rendering read them too early.
    struct Case {
        const char* name;
        QSize source, dest;
        int band;
    };
    const Case cases[] = {
        {"shrink", {1501, 1123}, {613, 461}, 16},
        {"enlarge", {50, 40}, {173, 131}, 3},
        {"same size", {64, 48}, {64, 48}, 1},
        {"one band", {30, 20}, {10, 7}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = ramp(c.source.width(), c.source.height());
        for (int y = 0; y < source->Height(); y += 5) source->ScanLine(y)[0] = 255;
        TBitmap target(c.source.width(), c.source.height(), TPixelFormat::pf24bit);
        for (int y = 0; y < target.Height(); ++y) std::memset(target.ScanLine(y), 0xAB, size_t(target.Width()) * 3);
        const size_t rowBytes = size_t(source->Width()) * 3;

        TProgressiveScale scale(target, c.dest);
        for (int top = 0; top < source->Height(); top += c.band) {
            const int end = std::min(top + c.band, source->Height());
            for (int y = top; y < end; ++y) std::memcpy(target.ScanLine(y), source->ScanLine(y), rowBytes);
            scale.RowsReady(end);
            // Time for the rendering to run ahead, were it to read rows not yet in.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const QImage made = scale.Finish();

        TBitmapScaler after;
        const QImage& expected = after.Render(*source, c.dest, QRect(QPoint(0, 0), c.dest));
        ASSERT_EQ(made.size(), c.dest);
        for (int y = 0; y < c.dest.height(); ++y)
            ASSERT_EQ(0, std::memcmp(made.constScanLine(y), expected.constScanLine(y), size_t(c.dest.width()) * 4))
                << "row " << y;
    }
}

TEST(ImageControl, PaintsTheScrolledPartOfAStretchedPicture) {
    TScrollBox box;
    box.resize(120, 90);
    auto* image = new TImage;
    box.setWidget(image);
    image->SetAlign(TAlign::alNone);
    image->SetStretch(true);
    image->Picture().SetGraphic(ramp(200, 100));
    image->SetWidth(600);
    image->SetHeight(300);
    box.show();
    box.horizontalScrollBar()->setValue(300);
    ASSERT_EQ(image->x(), -300);
    // What shows at the left edge of the pane is the source's column 100.
    QImage shown = box.viewport()->grab(QRect(0, 0, 4, 4)).toImage();
    EXPECT_NEAR(qBlue(shown.pixel(1, 1)), 100, 1);
    EXPECT_EQ(qRed(shown.pixel(1, 1)), 77);
}

} // namespace
} // namespace zapic
