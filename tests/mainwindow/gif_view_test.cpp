// GIF files in the main window: a click in the file list shows the first frame as a still (an
// animation does so with "Play animations" off), its transparency over the pane's colour.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <vector>

#include <QCheckBox>

#include "config/setup_form.h"
#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "platform/picture.h"
#include "tests/mainwindow/app_fixtures.h"
#include "ui/directory_list_box.h"
#include "ui/file_list_box.h"
#include "ui/image_control.h"

namespace zapic {
namespace {

// A GIF with a 4-colour global table (red, green, blue, black) and frames given by their
// place and their pixels. The LZW data uses 3-bit codes only: a clear code before every two
// pixels keeps the table from growing to 4-bit codes.
QByteArray MakeGIF(int screenW, int screenH, const std::vector<std::pair<std::vector<int>, std::vector<uint8_t>>>& frames) {
    QByteArray b("GIF89a");
    auto word = [&](int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    word(screenW);
    word(screenH);
    b.append(char(0x81)).append(char(0)).append(char(0));
    for (int rgb : {0xFF0000, 0x00FF00, 0x0000FF, 0x000000})
        b.append(char(rgb >> 16)).append(char((rgb >> 8) & 0xFF)).append(char(rgb & 0xFF));
    for (const auto& [place, pixels] : frames) {
        b.append(char(0x2C));
        for (int v : place) word(v);
        b.append(char(0));
        std::vector<uint8_t> packed;
        uint32_t acc = 0;
        int n = 0;
        auto put = [&](int code) {
            acc |= uint32_t(code) << n;
            n += 3;
            while (n >= 8) {
                packed.push_back(uint8_t(acc));
                acc >>= 8;
                n -= 8;
            }
        };
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (i % 2 == 0) put(4);
            put(pixels[i]);
        }
        put(5);
        if (n > 0) packed.push_back(uint8_t(acc));
        b.append(char(2));
        b.append(char(packed.size()));
        b.append(reinterpret_cast<const char*>(packed.data()), qsizetype(packed.size()));
        b.append(char(0));
    }
    b.append(char(0x3B));
    return b;
}

class GIFViewTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString write(const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    void clickFile(test::Program& p, const char* name) {
        p.form().RzDirectoryListBox1->SetDirectory(dir.path());
        int index = int(p.form().RzFileListBox1->Items().indexOf(QString::fromLatin1(name)));
        ASSERT_GE(index, 0) << name << " is not listed";
        p.form().RzFileListBox1->SetItemIndex(index);
    }
    QTemporaryDir dir;
};

TEST_F(GIFViewTest, ClickedGIFShowsItsFirstFrame) {
    const QString file = write("two.gif", MakeGIF(4, 2, {{{0, 0, 4, 2}, {0, 1, 2, 3, 3, 2, 1, 0}},
                                                         {{0, 0, 4, 2}, {3, 3, 3, 3, 3, 3, 3, 3}}}));
    test::Program p;
    p.windows->Forms().SetupForm->PlayAnimationsBox->setChecked(false);
    clickFile(p, "two.gif");
    EXPECT_TRUE(p.services.Messages.empty());
    EXPECT_EQ(p.form().CurrentFile, file);
    EXPECT_EQ(p.form().NaturalWidth, 4);
    EXPECT_EQ(p.form().NaturalHeight, 2);
    TBitmap& shown = p.form().Image1->Picture().Bitmap();
    ASSERT_EQ(shown.Width(), 4);
    ASSERT_EQ(shown.Height(), 2);
    const TColor row0[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(0, 0, 0)};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(shown.PixelColor(x, 0), row0[x]) << x;
        EXPECT_EQ(shown.PixelColor(x, 1), row0[3 - x]) << x;
    }
}

TEST_F(GIFViewTest, WhatTheFirstFrameLeavesTransparentShowsThePaneColour) {
    // A 6 x 4 screen whose one 2 x 2 frame is blue, and a frame whose black (index 3) is its
    // transparent colour: around the first and through the second the pane shows, as for PNG.
    QByteArray small = MakeGIF(6, 4, {{{2, 1, 2, 2}, {2, 2, 2, 2}}});
    QByteArray holes = MakeGIF(2, 1, {{{0, 0, 2, 1}, {3, 0}}});
    holes.insert(13 + 12, QByteArray("\x21\xF9\x04\x01\x00\x00\x03\x00", 8)); // transparent index 3
    write("small.gif", small);
    write("holes.gif", holes);
    test::Program p;
    const TColor pane = p.form().Image1->BackgroundColor();
    ASSERT_NE(pane, clWhite);
    clickFile(p, "small.gif");
    EXPECT_TRUE(p.services.Messages.empty());
    EXPECT_EQ(p.form().NaturalWidth, 6);
    EXPECT_EQ(p.form().NaturalHeight, 4);
    const TBitmap* shown = p.form().Image1->DisplayBitmap();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->PixelColor(0, 0), pane);
    EXPECT_EQ(shown->PixelColor(5, 3), pane);
    EXPECT_EQ(shown->PixelColor(2, 1), RGB(0, 0, 255));
    EXPECT_EQ(shown->PixelColor(3, 2), RGB(0, 0, 255));

    clickFile(p, "holes.gif");
    EXPECT_TRUE(p.services.Messages.empty());
    shown = p.form().Image1->DisplayBitmap();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->PixelColor(0, 0), pane) << "the transparent colour is not painted";
    EXPECT_EQ(shown->PixelColor(1, 0), RGB(255, 0, 0));
}

TEST_F(GIFViewTest, DamagedGIFIsReportedLikeAnyBrokenFile) {
    write("cut.gif", MakeGIF(4, 2, {{{0, 0, 4, 2}, {0, 1, 2, 3, 3, 2, 1, 0}}}).left(20));
    test::Program p;
    clickFile(p, "cut.gif");
    ASSERT_EQ(p.services.Messages.size(), 1u);
    EXPECT_EQ(p.services.Messages[0].Text, p.form().GetLangText(11));
    EXPECT_EQ(p.form().WindowIconName(), "XBADICON");
}

} // namespace
} // namespace zapic
