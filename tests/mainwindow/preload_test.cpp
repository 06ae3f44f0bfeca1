#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

#include "config/setup_form.h"
#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "tests/mainwindow/app_fixtures.h"
#include "ui/animation_player.h"
#include "ui/directory_list_box.h"
#include "ui/file_list_box.h"
#include "ui/image_control.h"
#include "ui/preload_cache.h"
#include "ui/scroll_box.h"

namespace zapic {
namespace {

std::string local(const QString& path) { return QFile::encodeName(path).toStdString(); }

// What the pane paints, compared row by row.
bool SamePixels(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat()) return false;
    const size_t bytes = size_t(DIBRowBytes(a.Width(), BitsPerPixel(a.PixelFormat())));
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), bytes) != 0) return false;
    return true;
}

void WriteBMP(const QString& path, int w, int h, TColor color) {
    TBitmap bitmap(w, h, TPixelFormat::pf24bit);
    bitmap.Canvas().BrushColor = color;
    bitmap.Canvas().FillRect(Rect(0, 0, w, h));
    bitmap.SaveToFile(local(path));
}

class PreloadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.filePath(name); }
    void open(test::Program& p) {
        p.form().show();
        p.form().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&p.form()));
        p.form().RzDirectoryListBox1->SetDirectory(dir.path());
    }
    void pick(test::Program& p, const QString& name) {
        const int index = int(p.form().RzFileListBox1->Items().indexOf(name));
        ASSERT_GE(index, 0) << name.toStdString();
        p.form().RzFileListBox1->SetItemIndex(index);
        QApplication::processEvents();
    }
    void key(test::Program& p, Qt::Key k) {
        p.form().ScrollBox1->setFocus();
        QTest::keyClick(p.form().ScrollBox1, k);
        QApplication::processEvents();
    }
    QString shownName(test::Program& p) const { return QFileInfo(p.form().CurrentFile).fileName(); }
    TBitmap shownPixels(test::Program& p) {
        const TBitmap* bitmap = p.form().Image1->DisplayBitmap();
        return bitmap ? *bitmap : TBitmap();
    }
    QTemporaryDir dir;
};

TEST_F(PreloadTest, APreloadedPictureShowsTheSamePixelsAsAColdDecode) {
    // One file of every kind the click path treats its own way: JPEG (turned and not), GIF
    // (first frame), BMP, and the registry's other formats with colour profiles and orientation.
    const char* fixtures[] = {"small_baseline.jpg", "small_progressive.jpg", "anim_two_frames.gif", "topdown_24.bmp",
                              "alpha_12x8.png",     "lossy_16x10.webp",      "turned_9x6.jxl",      "two_pages.tiff",
                              "alpha_turned_mirrored.avif", "png_entry.ico", "shapes_and_effects.svg"};
    QStringList names;
    for (const char* fixture : fixtures) {
        // Numbered, so that the list keeps this order.
        const QString name = QStringLiteral("%1_%2").arg(names.size(), 2, 10, QLatin1Char('0')).arg(fixture);
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZAPIC_TEST_DATA "/") + fixture, path(name))) << fixture;
        names << name;
    }
    test::WriteJPEG(path(QStringLiteral("%1_ramp.jpg").arg(names.size())), 300, 200);
    names << QStringLiteral("%1_ramp.jpg").arg(names.size());

    test::Program p;
    // The GIF as a still: an animation is not preloaded but opened to play.
    p.windows->Forms().SetupForm->PlayAnimationsBox->setChecked(false);
    open(p);
    TPreloadCache& cache = p.form().Preloads();
    pick(p, names.first());
    for (int i = 1; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        cache.WaitIdle();
        ASSERT_TRUE(cache.Holds(local(path(names[i]))));
        key(p, Qt::Key_Right);
        ASSERT_EQ(shownName(p), names[i]);
        EXPECT_FALSE(cache.Holds(local(path(names[i])))); // handed over, not decoded again
        const TBitmap preloaded = shownPixels(p);
        ASSERT_GT(preloaded.Width(), 0);

        // The same file again with nothing preloaded: the click path's own decode.
        cache.Want({});
        cache.WaitIdle();
        p.form().LoadFile();
        QApplication::processEvents();
        EXPECT_TRUE(SamePixels(preloaded, shownPixels(p)));
        EXPECT_EQ(p.form().NaturalWidth, preloaded.Width());
    }
}

TEST_F(PreloadTest, AFileChangedOnDiskSincePreloadedIsDecodedAgain) {
    struct Case {
        const char* what;
        int width; // of the new content; the old one is 40 x 30
        bool keepTime;
    } cases[] = {
        {"same size, new time", 40, false},
        {"new size, same time", 41, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        dir.swap(folder);
        WriteBMP(path("a.bmp"), 40, 30, RGB(255, 0, 0));
        WriteBMP(path("b.bmp"), 40, 30, RGB(255, 0, 0));
        test::Program p;
        open(p);
        pick(p, "a.bmp");
        p.form().Preloads().WaitIdle();
        ASSERT_TRUE(p.form().Preloads().Holds(local(path("b.bmp"))));

        const QDateTime before = QFileInfo(path("b.bmp")).lastModified();
        WriteBMP(path("b.bmp"), c.width, 30, RGB(0, 0, 255));
        QFile file(path("b.bmp"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(c.keepTime ? before : before.addSecs(10), QFileDevice::FileModificationTime));
        file.close();

        key(p, Qt::Key_Right);
        ASSERT_EQ(shownName(p), "b.bmp");
        const TBitmap shown = shownPixels(p);
        EXPECT_EQ(shown.Width(), c.width);
        EXPECT_EQ(shown.PixelColor(0, 0), RGB(0, 0, 255));
    }
}

TEST_F(PreloadTest, TheWayOfTravelIsDecodedFirstAndWhatLeavesIsKeptBehind) {
    QStringList names;
    for (int i = 0; i < 6; ++i) {
        names << QStringLiteral("f%1.bmp").arg(i);
        WriteBMP(path(names.last()), 8 + i, 8, RGB(0, 128, 0));
    }
    test::Program p;
    open(p);
    TPreloadCache& cache = p.form().Preloads();
    auto file = [&](int i) { return local(path(names[i])); };

    pick(p, "f2.bmp");
    cache.WaitIdle();
    // Forward at first: two ahead, then one behind.
    EXPECT_EQ(cache.DecodeLog(), (std::vector<std::string>{file(3), file(4), file(1)}));

    key(p, Qt::Key_Left);
    ASSERT_EQ(shownName(p), "f1.bmp");
    cache.WaitIdle();
    // Now backward: f0 ahead (f-1 does not exist) and f2 behind, which left the screen and is
    // kept rather than decoded again; the files beyond are dropped.
    EXPECT_EQ(cache.DecodeLog(), (std::vector<std::string>{file(3), file(4), file(1), file(0)}));
    EXPECT_TRUE(cache.Holds(file(0)));
    EXPECT_TRUE(cache.Holds(file(2)));
    EXPECT_FALSE(cache.Holds(file(3)));
    EXPECT_FALSE(cache.Holds(file(4)));

    // A picture changed on screen is not what its file holds: it is decoded again.
    key(p, Qt::Key_Left);
    ASSERT_EQ(shownName(p), "f0.bmp");
    cache.WaitIdle();
    EXPECT_EQ(cache.DecodeLog().size(), 4u);
    p.form().TurnPicture(1, false, false);
    p.services.MessageAnswers.push_back(mrNo); // not saved
    key(p, Qt::Key_Right);
    ASSERT_EQ(shownName(p), "f1.bmp");
    cache.WaitIdle();
    EXPECT_EQ(cache.DecodeLog().back(), file(0));
    EXPECT_TRUE(cache.Holds(file(0)));
}

TEST_F(PreloadTest, APictureNamedOnTheCommandLinePreloadsItsNeighboursOnceItsFolderIsListed) {
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) WriteBMP(path(name), 30, 20, RGB(0, 0, 255));
    TStartup startup;
    startup.FirstArgument = path("b.bmp");
    test::Program p(startup);
    p.form().show();
    // The folder is listed after the first paint, and the neighbours asked for after that.
    QApplication::processEvents();
    QApplication::processEvents();
    p.form().Preloads().WaitIdle();
    EXPECT_TRUE(p.form().Preloads().Holds(local(path("c.bmp"))));
    EXPECT_TRUE(p.form().Preloads().Holds(local(path("a.bmp"))));
}

TEST(PreloadCacheTest, HeldPicturesStayUnderTheCapTheLeastWantedGivingWay) {
    constexpr int64_t MiB = int64_t(1) << 20;
    // Bitmaps of 1 MiB, "big" of 3 MiB; the files need not exist.
    TPreloadCache cache(
        [](const std::string& path, TPreloadJob&) {
            const int side = path == "big" ? 887 : 512;
            TPreloaded picture;
            picture.Opened.Still = std::make_unique<TBitmap>(side, side, TPixelFormat::pf32bit);
            return picture;
        },
        MiB * 5 / 2);
    struct Step {
        std::vector<std::string> wanted;
        std::vector<std::string> held;
    } steps[] = {
        {{"a", "b", "c"}, {"a", "b"}},         // the third does not fit
        {{"c", "a"}, {"c", "a"}},              // b gives way, its bitmap not kept beside them
        {{"big", "c", "a"}, {"c", "a"}},       // larger than the cap: never held
        {{"d", "c", "a"}, {"d", "c"}},         // the least wanted gives way to a more wanted one
    };
    for (const Step& step : steps) {
        cache.Want(step.wanted);
        cache.WaitIdle();
        std::vector<std::string> held;
        for (const std::string& path : step.wanted)
            if (cache.Holds(path)) held.push_back(path);
        EXPECT_EQ(held, step.held) << step.wanted.front();
        EXPECT_LE(cache.HeldBytes(), cache.CapBytes());
    }
    ASSERT_TRUE(cache.Take("d"));
    EXPECT_FALSE(cache.Holds("d"));
}

TEST_F(PreloadTest, AnAnimatedNeighbourPlaysRatherThanShowingAPreloadedStill) {
    WriteBMP(path("0_still.bmp"), 40, 30, RGB(255, 0, 0));
    for (const char* fixture : {"anim_dispose_blend.png", "anim_two_frames.gif"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZAPIC_TEST_DATA "/") + fixture, path(QStringLiteral("1_") + fixture)));
    test::Program p;
    open(p);
    pick(p, "0_still.bmp");
    const std::pair<Qt::Key, const char*> steps[] = {{Qt::Key_Right, "1_anim_dispose_blend.png"},
                                                     {Qt::Key_Right, "1_anim_two_frames.gif"},
                                                     {Qt::Key_Left, "1_anim_dispose_blend.png"},
                                                     {Qt::Key_Right, "1_anim_two_frames.gif"}};
    for (const auto& [k, next] : steps) {
        SCOPED_TRACE(next);
        p.form().Preloads().WaitIdle();
        key(p, k);
        ASSERT_EQ(shownName(p), next);
        ASSERT_NE(p.form().Player1, nullptr);
        EXPECT_TRUE(p.form().Player1->Attached());
    }
}

TEST_F(PreloadTest, AnAnimationNamedOnTheCommandLinePlays) {
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZAPIC_TEST_DATA "/anim_three_frames.webp"), path("anim.webp")));
    TStartup startup;
    startup.FirstArgument = path("anim.webp");
    test::Program p(startup);
    p.form().show();
    QApplication::processEvents();
    ASSERT_NE(p.form().Player1, nullptr);
    EXPECT_TRUE(p.form().Player1->Attached());
}

} // namespace
} // namespace zapic
