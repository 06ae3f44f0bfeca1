/*
 * Drives the slide-show window end to end through the main window's slide-show command and the
 * setup form's options, checking the order, timing, scaling and failure handling of slides. Each
 * test builds a fresh program in temporary folders, writes small BMP or JPEG pictures and
 * sometimes a playlist, sets the options, then calls start(), which waits for the first slide. A
 * SlideWatcher filters Show events on the picture control and records the two labels and the
 * control's geometry at each one, so the whole run of slides can be compared afterwards. Keys,
 * mouse clicks and direct timer calls then move the show on, and TearDown closes the window if it
 * is still open.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "config/play_list_box.h"
#include "config/setup_form.h"
#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/jpeg_image.h"
#include "slideshow/slide_show_form.h"
#include "tests/mainwindow/app_fixtures.h"
#include "ui/bitmap_scaler.h"
#include "ui/directory_list_box.h"
#include "ui/file_list_box.h"
#include "ui/image_control.h"
#include "ui/preload_cache.h"

namespace zapic {
namespace {

// What was on the stage each time a slide was shown.
struct Shown {
    // counter is Label1's text, name is Label2's text and geometry is Image1's rectangle, all read
    // at the moment Image1 receives a Show event.
    QString counter, name;
    QRect geometry;
    bool operator==(const Shown&) const = default;
};

// Keeps one Shown record per Show event on the picture control, so a slide shown twice, or a
// control shown again after a failed slide, gives two records.
class SlideWatcher : public QObject {
public:
    // The watcher keeps a reference to the form, so the form must outlive it; the fixture declares
    // watcher after p, so watcher is destroyed first.
    explicit SlideWatcher(TSlideShowForm& form) : form_(form) { form.Image1->installEventFilter(this); }
    std::vector<Shown> shown;
    QStringList counters() const {
        QStringList list;
        for (const Shown& s : shown) list << s.counter;
        return list;
    }
    QStringList names() const {
        QStringList list;
        for (const Shown& s : shown) list << s.name;
        return list;
    }

protected:
    // Only Show events on Image1 are recorded; the labels are read at that moment, so they hold
    // whatever the form had set before it showed the control.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == form_.Image1 && event->type() == QEvent::Show)
            shown.push_back({form_.Label1->text(), form_.Label2->text(), form_.Image1->geometry()});
        // Returning false lets the control handle the event as usual, so watching does not change
        // what is shown.
        return false;
    }

private:
    TSlideShowForm& form_;
};

// A small BMP of w x h; cheaper to write than a JPEG and read through the same registry.
void WriteBMP(const QString& path, int w, int h) {
    TBitmap bitmap(w, h, TPixelFormat::pf24bit);
    bitmap.SaveToFile(QFile::encodeName(path).toStdString());
}

class SlideShowTest : public ::testing::Test {
protected:
    // Every test gets fresh temporary folders for pictures, the program and user data, so no state
    // carries over from one test to the next.
    void SetUp() override {
        ASSERT_TRUE(pictures.isValid());
        ASSERT_TRUE(programDir.isValid());
        // No user playlist: the program folder's copy is the default one.
        ASSERT_TRUE(dataHome.isValid());
        // Pointing the user data home at an empty folder means no user playlist is found, so only
        // the one written into programDir can be read.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
        // The program folder holds the default playlist; the language library goes there too.
        QFile::copy(test::BinDir() + QStringLiteral("/liblangres.so"), programDir.filePath(QStringLiteral("liblangres.so")));
        p = std::make_unique<test::Program>(TStartup{programDir.path(), QString()});
        // Fixes the shuffle seed to the fixture's seed member, so a shuffled order is the same on
        // every run and a test can change it between shows.
        form().ShuffleSeed = [this] { return seed; };
    }
    void TearDown() override {
        if (form().isVisible()) form().close();
    }

    TSlideShowForm& form() { return *p->windows->Forms().SlideShowForm; }
    TSetupForm& setup() { return *p->windows->Forms().SetupForm; }
    TMainForm& main() { return p->form(); }
    QString picture(const QString& name) const { return pictures.filePath(name); }

    // s01.bmp .. sNN.bmp in the folder that the main window's file list shows.
    QStringList makeFolder(int count) {
        QStringList names;
        for (int i = 1; i <= count; ++i) {
            // Two-digit zero padding keeps the file names in numeric order (s09.bmp before
            // s10.bmp), which the folder-order test relies on; each picture is one pixel larger
            // than the last, so each size differs.
            names << QStringLiteral("s%1.bmp").arg(i, 2, 10, QLatin1Char('0'));
            WriteBMP(picture(names.back()), 16 + i, 8 + i);
        }
        // The folder is opened after the files are written, so the main window's file list sees
        // all of them.
        openFolder();
        return names;
    }
    void openFolder() { main().RzDirectoryListBox1->SetDirectory(pictures.path()); }
    void writePlaylist(const QStringList& lines) {
        // Writes one line per entry, ending each with CR LF; the file is flushed and closed when
        // it leaves scope, before the show reads it.
        QFile file(QDir(programDir.path()).filePath(QStringLiteral("playlist.zpl")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (const QString& line : lines) file.write(QFile::encodeName(line) + "\r\n");
    }
    // delay is in seconds; the timer test shows 5 becoming an interval of 5000 ms.
    void options(bool automatic, int delay, bool continuous = false) {
        setup().Autoslide->setChecked(automatic);
        setup().SlideDelay->setValue(delay);
        setup().loop->setChecked(continuous);
    }
    // The main window's slide-show command; the first slide comes on the first tick.
    void start() {
        // The count is taken first, so start() waits for a new record even when the watcher
        // already holds records from an earlier show.
        const size_t before = watcher->shown.size();
        main().SlideShow1Click(nullptr);
        ASSERT_TRUE(form().isVisible());
        // An empty list closes the window without showing anything, so a hidden window also ends
        // the wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return watcher->shown.size() > before || !form().isVisible(); }, 2000));
    }
    QString counter() { return form().Label1->text(); }

    QTemporaryDir pictures, programDir, dataHome;
    std::unique_ptr<test::Program> p;
    std::unique_ptr<SlideWatcher> watcher;
    // 49530250 is the time-of-day seed for 13:45:30.250, as checked in slide_shuffle_test.cpp.
    uint32_t seed = 49530250;

    // Must be called after SetUp has built the program and before start(), or the first slide's
    // Show event is missed.
    void watch() { watcher = std::make_unique<SlideWatcher>(form()); }
};

// Counters that wrap after total: for total 12 and count 14 the last three are "12 / 12", "1 /
// 12", "2 / 12".
QStringList expectedCounters(int total, int count) {
    QStringList list;
    for (int i = 0; i < count; ++i) list << QStringLiteral("%1 / %2").arg(i % total + 1).arg(total);
    return list;
}

// Before the first show the window is frameless, hidden and counts "0 / 0"; once started it fills
// the 1024 x 768 screen in black with a blank cursor, and closing it brings the arrow back.
TEST_F(SlideShowTest, TheWindowIsABlackFullScreenStageWithItsComponents) {
    EXPECT_TRUE(form().windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(form().isVisible());
    EXPECT_EQ(form().Label1->text(), "0 / 0");
    EXPECT_EQ(form().Label1->pos(), QPoint(8, 8));
    EXPECT_EQ(form().Label2->pos(), QPoint(8, 24));
    EXPECT_TRUE(form().Image1->AutoSize());
    EXPECT_TRUE(form().Image1->Stretch());
    EXPECT_FALSE(form().Timer1->isActive());
    for (const char* name : {"Image1", "Label1", "Label2", "Timer1"})
        EXPECT_NE(form().findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    makeFolder(1);
    watch();
    options(false, 5);
    start();
    EXPECT_TRUE(form().isFullScreen());
    EXPECT_EQ(form().geometry(), QRect(0, 0, 1024, 768));
    EXPECT_EQ(form().palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(form().Label1->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(form().cursor().shape(), Qt::BlankCursor);
    form().close();
    EXPECT_EQ(form().cursor().shape(), Qt::ArrowCursor);
}

// With a delay of 0 seconds all twelve slides pass in folder order and the window closes itself
// after the last, with the next index back at 0 and the timer stopped.
TEST_F(SlideShowTest, AutomaticShowRunsThroughTheFolderInOrderAndClosesAfterTheLast) {
    const QStringList names = makeFolder(12);
    watch();
    options(true, 0);
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form().isVisible(); }, 10000));
    EXPECT_EQ(watcher->counters(), expectedCounters(12, 12));
    EXPECT_EQ(watcher->names(), names);
    EXPECT_TRUE(form().ShowClosed);
    EXPECT_EQ(form().NextSlideIndex, 0);
    EXPECT_FALSE(form().Timer1->isActive());
    EXPECT_FALSE(form().Label2->isVisibleTo(&form())) << "the file name is hidden without Show Filename";
    // The last slide and its counter stay in the hidden window.
    EXPECT_EQ(counter(), "12 / 12");
}

// Calling Timer1Timer directly stands in for a tick; the changed delay of 2 s shows up as a 2000
// ms interval at once, so the delay is read at each tick, not at start.
TEST_F(SlideShowTest, TheDelayIsReadAtEveryTickAndRunsFromTheSlideOnScreen) {
    makeFolder(3);
    watch();
    options(true, 5);
    start();
    EXPECT_EQ(counter(), "1 / 3");
    EXPECT_TRUE(form().Timer1->isActive());
    EXPECT_EQ(form().Timer1->interval(), 5000);
    setup().SlideDelay->setValue(2);
    form().Timer1Timer(form().Timer1); // as the tick would, at once
    EXPECT_EQ(counter(), "2 / 3");
    EXPECT_EQ(form().Timer1->interval(), 2000);
    EXPECT_TRUE(form().Timer1->isActive());
    setup().Autoslide->setChecked(false);
    form().Timer1Timer(form().Timer1);
    EXPECT_EQ(counter(), "3 / 3");
    EXPECT_FALSE(form().Timer1->isActive()) << "without Run Automatically the timer is not restarted";
}

// 30 shows of 12 slides means the list has wrapped at least twice; the counters must then follow
// 1..12 repeatedly up to the click.
TEST_F(SlideShowTest, ContinuousShowWrapsToTheFirstSlideUntilAClick) {
    makeFolder(12);
    watch();
    options(true, 0, true);
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher->shown.size() >= 30; }, 10000));
    ASSERT_TRUE(form().isVisible());
    QTest::mouseClick(&form(), Qt::LeftButton, Qt::NoModifier, QPoint(600, 700));
    EXPECT_FALSE(form().isVisible());
    const QStringList counters = watcher->counters();
    EXPECT_EQ(counters, expectedCounters(12, int(counters.size())));
}

// Arrows, F1, Shift and Page Down carry no character and are ignored; the seven character keys
// that follow take slide 1 to 8, and one more key ends a show that does not loop.
TEST_F(SlideShowTest, ManualModeAdvancesOnEveryCharacterKeyOnly) {
    makeFolder(8);
    watch();
    options(false, 5);
    start();
    EXPECT_EQ(counter(), "1 / 8") << "the first slide comes without a key";
    EXPECT_FALSE(form().Timer1->isActive());
    for (Qt::Key k : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_F1, Qt::Key_Shift, Qt::Key_PageDown})
        QTest::keyClick(&form(), k);
    EXPECT_EQ(counter(), "1 / 8") << "keys without a character do nothing";

    QTest::keyClick(&form(), 'a');
    QTest::keyClick(&form(), '7');
    QTest::keyClick(&form(), Qt::Key_Space);
    QTest::keyClick(&form(), Qt::Key_Return);
    QTest::keyClick(&form(), Qt::Key_Backspace);
    QTest::keyClick(&form(), Qt::Key_Tab);
    QTest::keyClick(&form(), 'z');
    EXPECT_EQ(counter(), "8 / 8");
    EXPECT_TRUE(form().isVisible());
    QTest::keyClick(&form(), 'n');
    EXPECT_FALSE(form().isVisible()) << "a key after the last slide ends the show";
}

// A 30-second delay keeps the timer from ticking during the check, so only Escape can change the
// state.
TEST_F(SlideShowTest, EscapeEndsTheShowInEitherMode) {
    makeFolder(4);
    watch();
    for (bool automatic : {false, true}) {
        options(automatic, 30);
        start();
        EXPECT_EQ(counter(), "1 / 4");
        QTest::keyClick(&form(), Qt::Key_Escape);
        EXPECT_FALSE(form().isVisible()) << "automatic " << automatic;
        EXPECT_TRUE(form().ShowClosed);
        EXPECT_FALSE(form().Timer1->isActive());
        EXPECT_EQ(counter(), "1 / 4") << "Escape does not advance first";
    }
}

// In automatic mode keys are ignored; a click on the counter label does nothing, while a click on
// the picture or on the black area closes the window.
TEST_F(SlideShowTest, KeysDoNothingInAutomaticModeAndClicksEndTheShow) {
    makeFolder(4);
    watch();
    options(true, 30);
    start();
    EXPECT_EQ(counter(), "1 / 4");
    QTest::keyClick(&form(), 'x');
    QTest::keyClick(&form(), Qt::Key_Return);
    EXPECT_EQ(counter(), "1 / 4");

    QTest::mouseClick(form().Label1, Qt::LeftButton);
    EXPECT_TRUE(form().isVisible()) << "a click on the counter does nothing";
    QTest::mouseClick(form().Image1, Qt::LeftButton);
    EXPECT_FALSE(form().isVisible());
    EXPECT_FALSE(form().Timer1->isActive());

    // Started again: a fresh list from slide 1; now a click on the black area ends it.
    start();
    EXPECT_EQ(counter(), "1 / 4");
    QTest::mouseClick(&form(), Qt::LeftButton, Qt::NoModifier, QPoint(1000, 20));
    EXPECT_FALSE(form().isVisible());
}

TEST_F(SlideShowTest, PlaylistEntriesPlayInTheListsSortedOrderAndAnEmptyPlaylistFallsBackToTheFolder) {
    makeFolder(2);
    QTemporaryDir other;
    QStringList files;
    for (const char* name : {"c.bmp", "a.bmp", "B.bmp"}) {
        files << other.filePath(QString::fromLatin1(name));
        WriteBMP(files.back(), 20, 10);
    }
    writePlaylist(files);
    setup().useplaylist->setChecked(true);
    setup().showpath->setChecked(true);
    watch();
    options(true, 0);
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form().isVisible(); }, 5000));
    EXPECT_EQ(watcher->names(), QStringList({files[1], files[2], files[0]}));
    EXPECT_EQ(watcher->counters(), expectedCounters(3, 3));
    EXPECT_TRUE(form().Label2->isVisibleTo(&form()));

    // An empty playlist file leaves the show with the folder's two pictures.
    writePlaylist({});
    watcher->shown.clear();
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form().isVisible(); }, 5000));
    EXPECT_EQ(watcher->names(), QStringList({"s01.bmp", "s02.bmp"}));
}

// With one entry, a key after the only slide wraps in the continuous show and shows a.bmp again.
// With two entries every pass of six slides reads b a, a b, b a for each of three seeds, because
// each wrap shuffles again and a shuffle of two always swaps them.
TEST_F(SlideShowTest, ShuffleKeepsOneEntryAndAlwaysSwapsTwoAgainAtEveryWrap) {
    setup().randplaylist->setChecked(true);
    WriteBMP(picture(QStringLiteral("a.bmp")), 20, 10);
    openFolder();
    watch();
    options(false, 5, true);
    start();
    QTest::keyClick(&form(), 'n');
    EXPECT_EQ(watcher->names(), QStringList({"a.bmp", "a.bmp"}));
    form().close();

    WriteBMP(picture(QStringLiteral("b.bmp")), 20, 10);
    openFolder();
    watcher->shown.clear();
    // Seeds 0, 13:45:30.250 and 23:59:59.999 cover the start, middle and end of the day's range.
    for (uint32_t s : {0u, 49530250u, 86399999u}) {
        seed = s;
        start();
        for (int i = 0; i < 5; ++i) QTest::keyClick(&form(), 'n');
        form().close();
    }
    const QStringList pass = {"b.bmp", "a.bmp", "a.bmp", "b.bmp", "b.bmp", "a.bmp"};
    EXPECT_EQ(watcher->names(), pass + pass + pass);
}

struct ScaleCase {
    const char* name;
    int w, h;
    bool fit;
    QRect expected;
};

// The screen is 1024 x 768. 400 x 300 fitted scales by 1024 / 400 = 2.56 to fill the screen; 2000
// x 1000 scales by the smaller of 0.512 and 0.768, kept as 51 %, to 1020 x 510 at (2, 129). 401 x
// 301 lands at (312, 234), where half the spare space would be 311.5 and 233.5.
TEST_F(SlideShowTest, SlidesAreFittedOnlyWhenAskedOrTooLargeAndCentred) {
    const ScaleCase cases[] = {
        {"small, option off: natural size", 400, 300, false, QRect(312, 234, 400, 300)},
        {"small, option on: 256 %", 400, 300, true, QRect(0, 0, 1024, 768)},
        {"too large, option off: 51 %", 2000, 1000, false, QRect(2, 129, 1020, 510)},
        {"too large, option on: 51 %", 2000, 1000, true, QRect(2, 129, 1020, 510)},
        {"as wide as the screen: 100 %", 1024, 500, false, QRect(0, 134, 1024, 500)},
        {"odd sizes centre by whole pixels", 401, 301, false, QRect(312, 234, 401, 301)},
    };
    QStringList files;
    for (const ScaleCase& c : cases) {
        files << picture(QStringLiteral("%1x%2.bmp").arg(c.w).arg(c.h));
        WriteBMP(files.back(), c.w, c.h);
    }
    watch();
    options(false, 5);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        setup().fitslides->setChecked(cases[i].fit);
        // Each case plays a one-entry playlist, so exactly one Show record holds that picture's
        // geometry.
        writePlaylist({files[qsizetype(i)]});
        setup().useplaylist->setChecked(true);
        watcher->shown.clear();
        start();
        ASSERT_EQ(watcher->shown.size(), 1u);
        EXPECT_EQ(watcher->shown[0].geometry, cases[i].expected);
        form().close();
    }
}

// The entries are 1, 2, a missing 3.bmp, 4, the junk 5.jpe, and 6, shown one per key: the second
// key reaches slide 3 and fails. A failure beeps once, re-shows the previous picture with its
// labels, and the next key moves on past the failed entry.
TEST_F(SlideShowTest, AFailedSlideBeepsKeepsThePictureAndLabelsAndIsPassedOver) {
    QStringList entries;
    for (const char* name : {"1.bmp", "2.bmp", "3.bmp", "4.bmp", "5.jpe", "6.bmp"}) entries << picture(QString::fromLatin1(name));
    WriteBMP(entries[0], 40, 30);
    WriteBMP(entries[1], 60, 20);
    // 3.bmp is missing; 5.jpe holds bytes of no picture format (a picture under any name would
    // open by its content).
    WriteBMP(entries[3], 50, 50);
    {
        QFile junk(entries[4]);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("no picture in here, whatever the name says");
    }
    WriteBMP(entries[5], 50, 50);
    writePlaylist(entries);
    setup().useplaylist->setChecked(true);
    setup().showpath->setChecked(true);
    watch();
    options(false, 5);
    start();
    QTest::keyClick(&form(), 'n');
    EXPECT_TRUE(p->services.Sounds.empty());
    QTest::keyClick(&form(), 'n');
    ASSERT_EQ(p->services.Sounds, std::vector<TSound>({TSound::Exclamation}));
    ASSERT_EQ(watcher->shown.size(), 3u);
    EXPECT_EQ(watcher->shown[2], watcher->shown[1]) << "the previous slide stays with its labels";
    QTest::keyClick(&form(), 'n');
    EXPECT_EQ(counter(), "4 / 6") << "the counter jumps past the failed slide";
    QTest::keyClick(&form(), 'n');
    EXPECT_EQ(p->services.Sounds.size(), 2u);
    EXPECT_EQ(counter(), "4 / 6");
    QTest::keyClick(&form(), 'n');
    EXPECT_EQ(counter(), "6 / 6");
    EXPECT_EQ(form().Label2->text(), entries[5]);
}

// A copy of a baseline JPEG whose first component asks for a quantisation table that the file
// does not hold: the header reads, only decoding the pixels fails.
bool CopyWithoutQuantisationTable(const QString& from, const QString& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = in.readAll();
    // SOF0 marker; counting from it, byte 12 is the first component's quantisation table selector
    // (marker 2, length 2, precision 1, height 2, width 2, component count 1, then id and
    // sampling).
    const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    // Rejects a file with no SOF0 marker (index -1) and one too short to hold the selector byte.
    if (sof <= 0 || sof + 12 >= bytes.size()) return false;
    // Points the first component at table 3, which the copied file does not define.
    bytes[sof + 12] = 3;
    QFile out(to);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

// The broken copy loads its header but fails when its pixels are decoded; in the show it beeps,
// the counter stays at "1 / 2", and the 64-pixel-wide first slide is still the bitmap on display.
TEST_F(SlideShowTest, AJPEGWhosePixelsCannotBeDecodedFailsTheLoad) {
    const QString good = picture(QStringLiteral("1.jpg")), bad = picture(QStringLiteral("2.jpg"));
    test::WriteJPEG(good, 64, 48);
    ASSERT_TRUE(CopyWithoutQuantisationTable(good, bad));
    {
        TJPEGImage jpeg;
        ASSERT_NO_THROW(jpeg.LoadFromFile(QFile::encodeName(bad).toStdString()));
        TBitmap pixels;
        ASSERT_THROW(pixels.Assign(jpeg), EInvalidGraphic);
    }
    writePlaylist({good, bad});
    setup().useplaylist->setChecked(true);
    watch();
    options(false, 5);
    start();
    QTest::keyClick(&form(), 'n');
    EXPECT_EQ(p->services.Sounds, std::vector<TSound>({TSound::Exclamation}));
    EXPECT_EQ(counter(), "1 / 2");
    ASSERT_NE(form().Image1->DisplayBitmap(), nullptr) << "the previous slide is still shown";
    EXPECT_EQ(form().Image1->DisplayBitmap()->Width(), 64);
}

// The pixels of a JPEG file as the stage shows it at `size`.
QImage JPEGAsShown(const QString& path, QSize size) {
    TJPEGImage jpeg;
    jpeg.LoadFromFile(QFile::encodeName(path).toStdString());
    TBitmap pixels;
    pixels.Assign(jpeg);
    TBitmapScaler scaler;
    return scaler.Render(pixels, size, QRect(QPoint(0, 0), size)).copy(QRect(QPoint(0, 0), size)).convertToFormat(QImage::Format_RGB32);
}

// b fills its 1200 x 900 pixels with gradients, so its scaled image differs from a's; bad is b
// with a broken table and again is a byte copy of a, so slide 4 shows a's pixels once more after
// the failed slide 3.
TEST_F(SlideShowTest, JPEGSlidesOfOneSizeEachShowTheirOwnPixels) {
    // Slides of one size reuse each other's buffers; a failed one must not touch the slide on
    // show, nor leave anything behind in the next. The playlist plays in sorted order.
    const QString a = picture(QStringLiteral("1.jpg")), b = picture(QStringLiteral("2.jpg")),
                  bad = picture(QStringLiteral("3.jpg")), again = picture(QStringLiteral("4.jpg"));
    test::WriteJPEG(a, 1200, 900);
    {
        TBitmap flipped(1200, 900, TPixelFormat::pf24bit);
        for (int y = 0; y < 900; ++y)
            for (int x = 0; x < 1200; ++x) {
                uint8_t* px = flipped.ScanLine(y) + 3 * x;
                // The first channel falls from 255 at x = 0 to 0 at x = 1199, the second cycles
                // every 256 along each diagonal and the third is fixed at 40.
                px[0] = uint8_t(255 - x * 255 / 1199), px[1] = uint8_t((x + y) & 0xFF), px[2] = 40;
            }
        TJPEGImage jpeg;
        jpeg.Assign(flipped);
        jpeg.SaveToFile(QFile::encodeName(b).toStdString());
    }
    ASSERT_TRUE(CopyWithoutQuantisationTable(b, bad));
    ASSERT_TRUE(QFile::copy(a, again));
    writePlaylist({a, b, bad, again});
    setup().useplaylist->setChecked(true);
    watch();
    options(false, 5);
    start();
    // 1200 x 900 at 85 % is 1020 x 765, since 1024 / 1200 and 768 / 900 both come to about 0.853.
    const QSize fitted(1020, 765);
    auto onStage = [&] { return form().Image1->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    ASSERT_EQ(form().Image1->size(), fitted);
    const QImage shownA = JPEGAsShown(a, fitted), shownB = JPEGAsShown(b, fitted);
    ASSERT_NE(shownA, shownB);
    EXPECT_EQ(onStage(), shownA);
    QTest::keyClick(&form(), 'n');
    EXPECT_EQ(onStage(), shownB);
    QTest::keyClick(&form(), 'n');
    EXPECT_EQ(p->services.Sounds, std::vector<TSound>({TSound::Exclamation}));
    EXPECT_EQ(onStage(), shownB) << "the failed slide left the one on show alone";
    QTest::keyClick(&form(), 'n');
    EXPECT_EQ(counter(), "4 / 4");
    EXPECT_EQ(onStage(), shownA);
}

// While slide 1 shows, slide 2 is decoded ahead; the next key takes that entry out of the preload
// cache instead of decoding again. A continuous show then preloads slide 1, and closing the window
// drops it.
TEST_F(SlideShowTest, TheNextSlideIsDecodedWhileOneShowsAndShowsAsADecodeAtItsTurnWould) {
    const QString a = picture(QStringLiteral("1.jpg")), b = picture(QStringLiteral("2.jpg"));
    test::WriteJPEG(a, 1200, 900);
    test::WriteJPEG(b, 900, 1200);
    openFolder();
    watch();
    options(false, 5, true);
    start();
    const std::string next = QFile::encodeName(b).toStdString(), first = QFile::encodeName(a).toStdString();
    form().Preloads().WaitIdle();
    ASSERT_TRUE(form().Preloads().Holds(next));
    QTest::keyClick(&form(), 'n');
    EXPECT_EQ(counter(), "2 / 2");
    EXPECT_FALSE(form().Preloads().Holds(next)); // taken, not decoded again
    // 900 x 1200 is limited by height: 768 / 1200 = 0.64, so 64 % gives 576 x 768.
    const QSize fitted(576, 768);
    ASSERT_EQ(form().Image1->size(), fitted);
    EXPECT_EQ(form().Image1->grab().toImage().convertToFormat(QImage::Format_RGB32), JPEGAsShown(b, fitted));
    // A continuous show comes round to the first slide.
    form().Preloads().WaitIdle();
    EXPECT_TRUE(form().Preloads().Holds(first));
    form().close();
    EXPECT_FALSE(form().Preloads().Holds(first));
}

// An empty folder closes a show that does not loop at once and without a beep; a looping show
// stays open and beeps once on each wrap, so one more key gives a second beep.
TEST_F(SlideShowTest, AnEmptyListClosesAtOnceOrBeepsOnEveryWrap) {
    openFolder(); // no pictures
    watch();
    options(false, 5);
    main().SlideShow1Click(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form().isVisible(); }, 2000));
    EXPECT_TRUE(p->services.Sounds.empty());

    options(false, 5, true);
    main().SlideShow1Click(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p->services.Sounds.empty(); }, 2000));
    QTest::keyClick(&form(), 'n');
    EXPECT_EQ(p->services.Sounds.size(), 2u);
    EXPECT_TRUE(form().isVisible());
}

// With a 0-second delay and nothing that loads, each round beeps once per failed entry, or once
// for an empty list, then waits at least 5000 ms; within the 400 ms wait only one round's beeps
// are heard.
TEST_F(SlideShowTest, ARoundWithoutASlideWaitsBeforeTheNextInsteadOfSpinning) {
    // A continuous automatic show with no delay over lists in which nothing loads.
    struct Case {
        const char* what;
        QStringList files; // written as damaged pictures
        size_t beepsPerRound;
    };
    const Case cases[] = {
        {"an empty folder", {}, 1},
        {"three damaged pictures", {"a.bmp", "b.bmp", "c.jpg"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        for (const QString& name : c.files) {
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not a picture");
        }
        main().RzDirectoryListBox1->SetDirectory(folder.path());
        // Clears the sounds recorded in the previous case, so the count covers this case alone.
        p->services.ClearRecords();
        options(true, 0, true);
        main().SlideShow1Click(nullptr);
        QTest::qWait(400);
        EXPECT_TRUE(form().isVisible());
        EXPECT_EQ(p->services.Sounds.size(), c.beepsPerRound);
        EXPECT_TRUE(form().Timer1->isActive());
        EXPECT_GE(form().Timer1->interval(), 5000);
        form().close();
    }
}

// The expected form geometry puts the screen named "side" at x = 1024 with a size of 800 x 600, so
// the main window moved to x = 1100 lies on it, and the show must fill that screen rather than the
// first one.
TEST_F(SlideShowTest, TheShowCoversTheMainWindowsScreenAndFitsToIt) {
    QScreen* side = nullptr;
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == "side") side = screen;
    ASSERT_NE(side, nullptr);
    WriteBMP(picture("wide.bmp"), 1600, 400);
    openFolder();
    main().move(1100, 40);
    main().show();
    ASSERT_EQ(main().screen(), side);
    watch();
    options(false, 5);
    start();
    EXPECT_TRUE(form().isFullScreen());
    EXPECT_EQ(form().screen(), side);
    EXPECT_EQ(form().geometry(), QRect(1024, 0, 800, 600));
    ASSERT_EQ(watcher->shown.size(), 1u);
    // 1600 x 400 at 50 %, centred on 800 x 600.
    EXPECT_EQ(watcher->shown[0].geometry, QRect(0, 200, 800, 200));
    form().close();
    main().hide();
}

} // namespace
} // namespace zapic
