// Turning and mirroring in the main window: what is saved into a JPEG without loss is what was
// on screen, whatever orientation the file said; a picture with alpha keeps it.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "platform/jpeg_image.h"
#include "platform/jpeg_metadata.h"
#include "platform/png_image.h"
#include "platform/stream.h"
#include "tests/mainwindow/app_fixtures.h"
#include "tests/platform/quadrant_fixture.h"
#include "ui/directory_list_box.h"
#include "ui/file_list_box.h"
#include "ui/image_control.h"
#include "ui/scroll_box.h"

namespace zapic {
namespace {

using test::Point;

// Builds the four-quadrant picture, colouring each pixel by its quadrant and writing blue, green,
// red and then alpha in that order. The alpha version is a 32-bit bitmap and the plain one is
// 24-bit, so `bytes` must match the pixel format chosen on the line above.
TBitmap Quadrants(bool alpha) {
    TBitmap b(test::QuadWidth, test::QuadHeight, alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    const int bytes = alpha ? 4 : 3;
    for (int y = 0; y < b.Height(); ++y) {
        uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < b.Width(); ++x) {
            const test::Rgba c = test::QuadrantColor(test::QuadrantAt(x, y), alpha);
            uint8_t* p = row + bytes * x;
            p[0] = c.b, p[1] = c.g, p[2] = c.r;
            if (alpha) p[3] = c.a;
        }
    }
    // Marks the alpha bytes written above as defined. This happens only after every pixel is
    // filled, and a 24-bit picture keeps its default alpha format.
    if (alpha) b.SetAlphaFormat(TAlphaFormat::afDefined);
    return b;
}

// The quadrant picture as a JPEG whose EXIF block says `orientation` (a big-endian IFD0 with
// that one entry, right after SOI).
std::vector<uint8_t> OrientedJPEG(int orientation) {
    TJPEGImage jpeg;
    jpeg.Assign(Quadrants(false));
    // Quality 95 keeps the compression loss small, because the window's rendering of this file is
    // later checked against the exact quadrant colours.
    jpeg.SetCompressionQuality(95);
    jpeg.Compress();
    TMemoryStream out;
    jpeg.SaveToStream(out);
    std::vector<uint8_t> bytes = out.TakeBytes();
    const std::vector<uint8_t> app1 = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                                       0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, uint8_t(orientation), 0, 0, 0, 0, 0, 0};
    bytes.insert(bytes.begin() + 2, app1.begin(), app1.end());
    return bytes;
}

// On a failed open, ASSERT_TRUE returns only from this void helper, so the caller goes on. The
// failure is still recorded against the test.
void WriteFile(const QString& path, const std::vector<uint8_t>& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

// Averages the absolute byte difference over the first Width*3 bytes of each row, so both bitmaps
// must be at least a's size, which callers assert first. If every byte differs by 1, the result is
// 1.0, under the 2.0 limit used below.
double MeanError(const TBitmap& a, const TBitmap& b) {
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width() * 3; ++x) sum += std::abs(a.ScanLine(y)[x] - b.ScanLine(y)[x]);
    return sum / (a.Width() * 3.0 * a.Height());
}

// The user's commands, each with the keys that give it and where it moves a shown point.
struct TTurn {
    const char* name;
    // Each entry is a key code ORed with modifier bits, pressed in order.
    std::vector<int> keys;
    // Maps a point of the upright picture to where that command puts it.
    std::function<Point(Point)> move;
};

// Built once as a function-local static. "half" presses Ctrl+R twice, and its move applies
// TurnClockwise twice to match.
const std::vector<TTurn>& Turns() {
    static const std::vector<TTurn> turns = {
        {"right", {Qt::CTRL | Qt::Key_R}, test::TurnClockwise},
        {"left", {Qt::CTRL | Qt::Key_L}, test::TurnAnticlockwise},
        {"half", {Qt::CTRL | Qt::Key_R, Qt::CTRL | Qt::Key_R},
         [](Point p) { return test::TurnClockwise(test::TurnClockwise(p)); }},
        {"mirror H", {Qt::Key_H}, test::FlipLeftRight},
        {"mirror V", {Qt::Key_V}, test::FlipTopBottom},
    };
    return turns;
}

class TurnTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Must run before pick: it waits until the window is active and then points the directory list
    // at the temporary folder that pick lists.
    void showWindow() {
        p.form().show();
        p.form().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&p.form()));
        p.form().RzDirectoryListBox1->SetDirectory(dir.path());
    }
    // Update re-reads the folder so a file written just before appears, and indexOf gives -1 when
    // it is missing. Focus goes to ScrollBox1, the widget key() sends to.
    void pick(const QString& name) {
        TFileListBox& list = *p.form().RzFileListBox1;
        list.Update();
        const int index = int(list.Items().indexOf(name));
        ASSERT_GE(index, 0) << name.toStdString();
        list.SetItemIndex(index);
        p.form().ScrollBox1->setFocus();
    }
    // Splits a combined value into the key and its modifiers; for example, Qt::CTRL | Qt::Key_R
    // becomes Key_R with the control modifier.
    void key(int keys) {
        QTest::keyClick(p.form().ScrollBox1, Qt::Key(keys & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(keys & Qt::KeyboardModifierMask));
    }
    QTemporaryDir dir;
    test::Program p;
};

TEST_F(TurnTest, ALosslessSaveWritesWhatWasShownWhateverTheStoredOrientation) {
    showWindow();
    // Covers 8 orientations times 5 commands, 40 files in all. Each gets its own name so that no
    // earlier save is read back.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        for (const TTurn& turn : Turns()) {
            // For example, orientation 6 with "mirror H" gives "o6 mirror H.jpg".
            const QString name = QStringLiteral("o%1 %2.jpg").arg(orientation).arg(QLatin1String(turn.name));
            SCOPED_TRACE(name.toStdString());
            WriteFile(path(name), OrientedJPEG(orientation));
            pick(name);
            TMainForm& form = p.form();
            ASSERT_EQ(form.CurrentFile, path(name));
            for (int k : turn.keys) key(k);
            // A copy taken before saving, used as the reference for both the file and the
            // redisplay.
            const TBitmap shown = *form.Image1->DisplayBitmap();
            // What the window shows is the stored picture made upright, then the user's turn.
            test::ExpectQuadrants(shown, false, 24,
                                  [&](Point at) { return turn.move(test::ShowUpright(at, orientation)); });
            ASSERT_TRUE(form.SaveRotation1->isEnabled());

            // Saving must show no message and must clear the unsaved flag.
            form.SaveRotation1->trigger();
            EXPECT_TRUE(p.services.Messages.empty()) << p.services.Messages.size();
            EXPECT_FALSE(form.ImageUnsaved);
            QFile file(path(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            // Orientation 1 means the pixels themselves are stored upright, so the tag no longer
            // turns them.
            EXPECT_EQ(ReadJPEGMetadata(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())).orientation, 1);
            TJPEGImage saved;
            saved.LoadFromFile(QFile::encodeName(path(name)).toStdString());
            const TBitmap upright = saved.Bitmap();
            // Sizes are compared first because MeanError indexes b with a's dimensions.
            ASSERT_EQ(QSize(upright.Width(), upright.Height()), QSize(shown.Width(), shown.Height()));
            EXPECT_LT(MeanError(upright, shown), 2.0);
            // And the window goes on showing the same, read back from the file.
            const TBitmap after = *form.Image1->DisplayBitmap();
            ASSERT_EQ(QSize(after.Width(), after.Height()), QSize(shown.Width(), shown.Height()));
            EXPECT_LT(MeanError(after, shown), 2.0);
        }
    }
}

TEST_F(TurnTest, TurnsAndMirrorsKeepTheAlphaChannel) {
    // All PNGs are written before the window is shown, so every one is already in the folder when
    // the list is first filled.
    for (const TTurn& turn : Turns()) {
        TPNGImage png;
        png.Assign(Quadrants(true));
        png.SaveToFile(QFile::encodeName(path(QStringLiteral("alpha %1.png").arg(QLatin1String(turn.name)))).toStdString());
    }
    showWindow();
    for (const TTurn& turn : Turns()) {
        SCOPED_TRACE(turn.name);
        // The turn before is not kept.
        p.services.MessageAnswers = {mrNo};
        pick(QStringLiteral("alpha %1.png").arg(QLatin1String(turn.name)));
        for (int k : turn.keys) key(k);
        // The turned picture must still be a TBitmap, not some other graphic.
        auto* turned = dynamic_cast<const TBitmap*>(p.form().Image1->Picture().Graphic());
        ASSERT_NE(turned, nullptr);
        EXPECT_TRUE(turned->HasAlpha());
        // Passes 0 here, where the JPEG test passes 24: a PNG with pixels only moved keeps its
        // colours exactly.
        test::ExpectQuadrants(*turned, true, 0, turn.move);
        // On screen the transparent quadrant shows the pane's colour, not the colour it hides.
        const TBitmap& shown = *p.form().Image1->DisplayBitmap();
        int x, y;
        // Quadrant 3 is the one expected to show the pane colour, so it is the transparent one.
        test::QuadrantCentre(3, x, y);
        // The centre is taken in upright coordinates, then moved by the command to where it lies
        // on screen.
        const Point at = turn.move(Point{x, y, test::QuadWidth, test::QuadHeight});
        EXPECT_EQ(shown.PixelColor(at.x, at.y), p.form().ScrollBox1->Color());
    }
}

} // namespace
} // namespace zapic
