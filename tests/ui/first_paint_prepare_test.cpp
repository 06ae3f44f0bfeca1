// The stand-in of a large JPEG made while the window is still being shown: the first paint takes
// it when it covers what is shown, and makes its own when the view changed meanwhile.
#include <gtest/gtest.h>

#include <QImage>
#include <QObject>
#include <QPainter>

#include "platform/bitmap.h"
#include "tests/platform/jpeg_fixtures.h"
#include "ui/bitmap_scaler.h"
#include "ui/first_paint.h"

namespace zapic {
namespace {

// A picture with detail in every block, so that a wrong part or scale shows in the pixels.
std::unique_ptr<TJPEGImage> Photo(int w, int h) {
    TBitmap picture(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = picture.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = uint8_t(x * 7 + y);
            row[3 * x + 1] = uint8_t((x ^ y) * 3);
            row[3 * x + 2] = uint8_t(y * 5 - x);
        }
    }
    return test::LoadJPEG(test::EncodeJPEG(picture, 90));
}

// Paints `exposed` of the picture shown at `target` into a canvas of the target's size.
QImage PaintOnce(TFirstPaint& firstPaint, const TJPEGImage& jpeg, QRect target, QRect exposed) {
    QImage canvas(target.size(), QImage::Format_RGB32);
    canvas.fill(Qt::magenta);
    QPainter painter(&canvas);
    EXPECT_TRUE(firstPaint.Paint(jpeg, painter, target, exposed, exposed));
    return canvas;
}

TEST(FirstPaintPrepare, ThePreparedStandInIsPaintedWhenItCoversTheView) {
    auto jpeg = Photo(1600, 1200);
    TBitmap full;
    jpeg->DecodeInto(full);
    QObject owner;
    TFirstPaint firstPaint(&owner, {});
    // Prepared at 100 % for a screen of 800 x 600; the pane turns out smaller.
    const QRect target(0, 0, 1600, 1200);
    firstPaint.Prepare(*jpeg, target, QRect(0, 0, 800, 600));
    const QRect pane(0, 0, 500, 400);
    const QImage painted = PaintOnce(firstPaint, *jpeg, target, pane);
    EXPECT_TRUE(firstPaint.Waiting());
    // The part prepared for the screen, not the smaller one a paint would have decoded.
    EXPECT_EQ(firstPaint.StandInPart(), QRect(0, 0, 800, 600));
    for (int y = 0; y < pane.height(); ++y) {
        const uint8_t* row = full.ScanLine(y);
        for (int x = 0; x < pane.width(); ++x)
            ASSERT_EQ(painted.pixel(x, y), qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x])) << x << "," << y;
    }
}

TEST(FirstPaintPrepare, AViewKnownBeforeTheStandInIsReadyIsScaledForOnTheWorker) {
    auto jpeg = Photo(1600, 1200);
    QObject owner;
    TFirstPaint firstPaint(&owner, {});
    // Fitted into a pane that asks for a quarter-scale decode (400 x 300) scaled down further.
    const QRect target(0, 0, 350, 262), visible(0, 0, 350, 200);
    firstPaint.SetView(target, visible);
    firstPaint.Prepare(*jpeg, target, target);
    const QImage painted = PaintOnce(firstPaint, *jpeg, target, visible);
    TBitmap quarter;
    jpeg->DecodeScaledInto(quarter, 4);
    TBitmapScaler scaler;
    const QImage& expected = scaler.Render(quarter, target.size(), visible);
    for (int y = 0; y < visible.height(); ++y)
        for (int x = 0; x < visible.width(); ++x) ASSERT_EQ(painted.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
    EXPECT_EQ(painted.pixel(10, 230), QColor(Qt::magenta).rgb()) << "only the visible part is painted";
}

TEST(FirstPaintPrepare, AStandInThatNoLongerFitsTheViewIsMadeAgain) {
    auto jpeg = Photo(1600, 1200);
    QObject owner;
    TFirstPaint firstPaint(&owner, {});
    // Prepared at 100 %, then fitted before the first paint: the whole picture, reduced.
    firstPaint.Prepare(*jpeg, QRect(0, 0, 1600, 1200), QRect(0, 0, 800, 600));
    PaintOnce(firstPaint, *jpeg, QRect(0, 0, 400, 300), QRect(0, 0, 400, 300));
    EXPECT_EQ(firstPaint.StandInPart(), QRect(0, 0, 1600, 1200));

    // Another picture while one is being prepared: the preparation is given up safely and the
    // new picture gets a stand-in of its own.
    auto next = Photo(1200, 1600);
    firstPaint.Stop();
    firstPaint.Prepare(*jpeg, QRect(0, 0, 1600, 1200), QRect(0, 0, 800, 600));
    firstPaint.Stop();
    PaintOnce(firstPaint, *next, QRect(0, 0, 1200, 1600), QRect(0, 0, 300, 300));
    EXPECT_EQ(firstPaint.StandInPart(), QRect(0, 0, 300, 300));
}

} // namespace
} // namespace zapic
