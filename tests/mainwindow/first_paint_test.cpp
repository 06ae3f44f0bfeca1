// A large JPEG opens without waiting for its full decode: its size is known at once, the first
// paint comes from a quick decode of what the pane shows, and the full picture that replaces it
// is the same as a plain decode of the file. Commands that need the full pixels get them.
#include <gtest/gtest.h>

#include <QActionGroup>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "platform/jpeg_image.h"
#include "tests/mainwindow/app_fixtures.h"
#include "ui/directory_list_box.h"
#include "ui/file_list_box.h"
#include "ui/image_control.h"
#include "ui/scroll_box.h"

namespace zapic {
namespace {

std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

TBitmap ColdDecode(const QString& path) {
    TJPEGImage jpeg;
    jpeg.LoadFromFile(Local(path));
    TBitmap full;
    jpeg.DecodeInto(full);
    return full;
}

bool SamePixels(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(a.Width()) * 3) != 0) return false;
    return true;
}

class FirstPaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("large.jpg"));
        test::WriteJPEG(file, 1600, 1200);
        p.form().show();
    }
    void TearDown() override { p.form().hide(); }
    // Opens the file as a click in the file list does and paints the pane once.
    void OpenAndPaint() {
        p.form().RzDirectoryListBox1->SetDirectory(dir.path());
        p.form().RzFileListBox1->SetItemIndex(int(p.form().RzFileListBox1->Items().indexOf(QStringLiteral("large.jpg"))));
        // The natural size comes from the header, before any pixel is decoded.
        EXPECT_EQ(p.form().NaturalWidth, 1600);
        EXPECT_EQ(p.form().NaturalHeight, 1200);
        p.form().ScrollBox1->viewport()->grab();
    }
    bool WaitForFullPicture() {
        QElapsedTimer clock;
        clock.start();
        while (p.form().Image1->ShowingStandIn() && clock.elapsed() < 20000) QTest::qWait(5);
        return !p.form().Image1->ShowingStandIn();
    }
    QTemporaryDir dir;
    QString file;
    test::Program p;
};

TEST_F(FirstPaintTest, TheSwappedInPictureIsTheFullDecodeAtEveryZoom) {
    struct Case {
        const char* what;
        QAction* zoom;
    };
    for (const Case& c : {Case{"at 100 %, the part in view first", p.form().Zoom100},
                          Case{"fitted, a reduced scale first", p.form().ZoomFit}}) {
        SCOPED_TRACE(c.what);
        c.zoom->setChecked(true);
        p.form().RefreshZoom();
        OpenAndPaint();
        EXPECT_TRUE(p.form().Image1->ShowingStandIn());
        ASSERT_TRUE(WaitForFullPicture());
        const TBitmap* shown = p.form().Image1->DisplayBitmap();
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(SamePixels(*shown, ColdDecode(file)));
        EXPECT_EQ(p.form().NaturalWidth, 1600);
    }
}

TEST_F(FirstPaintTest, CommandsThatNeedTheFullPixelsGetThem) {
    p.form().Zoom100->setChecked(true);
    p.form().RefreshZoom();
    OpenAndPaint();
    ASSERT_TRUE(p.form().Image1->ShowingStandIn());
    // Saved while the stand-in shows: the whole picture goes into the file.
    const QString saved = dir.filePath(QStringLiteral("saved.bmp"));
    p.form().SaveAsBitmap(saved);
    TBitmap written;
    written.LoadFromFile(Local(saved));
    EXPECT_TRUE(SamePixels(written, ColdDecode(file)));

    // Turned before the full decode has been painted: the full picture turns.
    OpenAndPaint();
    p.form().TurnPicture(1, false, false);
    EXPECT_EQ(p.form().NaturalWidth, 1200);
    EXPECT_EQ(p.form().NaturalHeight, 1600);
    EXPECT_FALSE(p.form().Image1->ShowingStandIn());
    // The decode that was running does not come back over the turned picture.
    QTest::qWait(50);
    EXPECT_EQ(p.form().Image1->Picture().Width(), 1200);
}

TEST_F(FirstPaintTest, ScrollingBeyondThePartInViewPaintsTheFullPicture) {
    p.form().Zoom100->setChecked(true);
    p.form().RefreshZoom();
    OpenAndPaint();
    ASSERT_TRUE(p.form().Image1->ShowingStandIn());
    // A paint of the bottom right corner, outside the part decoded first, waits for the rest.
    p.form().Image1->grab(QRect(1500, 1100, 100, 100));
    auto* jpeg = dynamic_cast<TJPEGImage*>(p.form().Image1->Picture().Graphic());
    ASSERT_NE(jpeg, nullptr);
    EXPECT_TRUE(jpeg->Decoded());
    ASSERT_TRUE(WaitForFullPicture());
}

} // namespace
} // namespace zapic
