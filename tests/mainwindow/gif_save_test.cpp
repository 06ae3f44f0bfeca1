// Save As GIF: the dialog's live preview, and what the saved file holds for a still, an APNG
// and an animated GIF.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QSet>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>

#include "gif/gif_extensions.h"
#include "gif/gif_image.h"
#include "gif/reduce.h"
#include "mainwindow/gif_save_form.h"
#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "tests/mainwindow/app_fixtures.h"
#include "ui/directory_list_box.h"
#include "ui/file_dialogs.h"
#include "ui/file_list_box.h"
#include "ui/image_control.h"

namespace zapic {
namespace {

// Makes a 24-bit bitmap with three bytes per pixel at offset 3 * x of its scan line. The first and
// third bytes change along x and the second along y, so the picture has many distinct colours for
// the reduction to reduce.
TBitmap Ramp(int w, int h) {
    TBitmap b(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b.ScanLine(y) + 3 * x;
            // For example, at x = 0 the first byte is 40 and the third is 220; near the right edge
            // they approach 240 and 70.
            p[0] = uint8_t(40 + x * 200 / w), p[1] = uint8_t(y * 255 / h), p[2] = uint8_t(220 - x * 150 / w);
        }
    return b;
}

// Counts unique QRgb values in a set, to compare the preview's colour count with the depth chosen.
int DistinctColours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    return int(colours.size());
}

// Searches only the first frame's extensions, returning the loop count of the first NS loop
// extension found, or -1 when there is none.
int LoopOf(const TGIFImage& image) {
    TGIFExtensionList& list = image.Frame(0).ExtensionItems();
    for (int e = 0; e < list.ItemCount(); ++e)
        if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(list.Extension(e))) return loop->LoopCount;
    return -1;
}

// dir is declared before p, so the program is destroyed before its folder.
class GIFSaveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    TMainForm& form() { return p.form(); }
    // Queues the scripted answer for a save dialog the form opens. The test that saves twice
    // queues one answer for each click.
    void AnswerSave(const QString& file) {
        TFileDialogResult result;
        result.Files = {file};
        result.FilterIndex = 5;
        p.services.SaveAnswers.push_back(result);
    }
    void ClickFile(const char* name) {
        form().RzDirectoryListBox1->SetDirectory(dir.path());
        const int index = int(form().RzFileListBox1->Items().indexOf(QString::fromLatin1(name)));
        ASSERT_GE(index, 0) << name << " is not listed";
        form().RzFileListBox1->SetItemIndex(index);
    }
    // The data file is copied into the temporary folder, so the test's listing and writing stay
    // out of the data folder.
    void CopyData(const char* name) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZAPIC_TEST_DATA "/") + QString::fromLatin1(name), path(name)));
    }
    std::unique_ptr<TGIFImage> ReadGIF(const QString& file) {
        auto image = std::make_unique<TGIFImage>();
        image->LoadFromFile(QFile::encodeName(file).toStdString());
        return image;
    }

    QTemporaryDir dir;
    test::Program p;
};

TEST_F(GIFSaveTest, ThePreviewFollowsTheChoices) {
    // The dialog takes its texts through the form's language library, by number.
    TGIFSaveForm dialog([this](int n) { return form().GetLangText(n); }, nullptr);
    dialog.SetPicture(Ramp(64, 48), true, false);
    EXPECT_FALSE(dialog.OptimizeBox->isHidden()) << "a still is optimised too, lossy when asked";
    dialog.MethodBox->setCurrentIndex(rdOctree);
    ASSERT_TRUE(dialog.DepthBox->isEnabled());
    // At depth 8 the octree keeps more than 16 colours of the ramp, and at depth 1 at most 2.
    dialog.DepthBox->setValue(8);
    const QImage deep = dialog.ReducedPreviewImage();
    dialog.DepthBox->setValue(1);
    const QImage shallow = dialog.ReducedPreviewImage();
    ASSERT_FALSE(deep.isNull());
    EXPECT_GT(DistinctColours(deep), 16);
    EXPECT_LE(DistinctColours(shallow), 2);
    dialog.MethodBox->setCurrentIndex(rdMonochrome);
    EXPECT_FALSE(dialog.DepthBox->isEnabled()) << "the depth is the octree's alone";
    // Monochrome gives exactly two colours and disables the depth box.
    EXPECT_EQ(DistinctColours(dialog.ReducedPreviewImage()), 2);
    // The texts come from the language library.
    EXPECT_EQ(dialog.windowTitle(), form().GetLangText(370));
    EXPECT_EQ(dialog.MethodBox->itemText(rdOctree), form().GetLangText(385));
}

TEST_F(GIFSaveTest, TheDialogStartsFromTheLastChoicesAndTheOctreeTheFirstTime) {
    {
        TGIFSaveForm first([this](int n) { return form().GetLangText(n); }, nullptr);
        const TGIFWriteOptions o = first.Options();
        EXPECT_EQ(o.Reduction, rdOctree);
        EXPECT_EQ(o.Dither, dtFloydSteinberg);
        EXPECT_TRUE(o.Optimize);
        // findData picks the method by the item's data rather than by its position.
        first.MethodBox->setCurrentIndex(first.MethodBox->findData(int(rdImageQuant)));
        first.DitherBox->setCurrentIndex(dtStucki);
        first.DepthBox->setValue(5);
        first.LossySlider->setValue(40);
        // Accepting stores these choices for the next dialog. The rejected dialog below stores
        // none, so Burkes does not carry over and Stucki stays.
        first.accept();
    }
    {
        TGIFSaveForm cancelled([this](int n) { return form().GetLangText(n); }, nullptr);
        cancelled.DitherBox->setCurrentIndex(dtBurkes);
        cancelled.reject();
    }
    TGIFSaveForm next([this](int n) { return form().GetLangText(n); }, nullptr);
    const TGIFWriteOptions o = next.Options();
    EXPECT_EQ(o.Reduction, rdImageQuant);
    EXPECT_EQ(o.Dither, dtStucki) << "a cancelled dialog changes nothing";
    EXPECT_EQ(o.Depth, 5);
    EXPECT_EQ(o.Lossy, 40);
    EXPECT_EQ(next.MethodBox->currentText(), form().GetLangText(400));
}

TEST_F(GIFSaveTest, ThePreviewIsLargeAndZoomsToThePicturesOwnPixels) {
    TGIFSaveForm dialog([this](int n) { return form().GetLangText(n); }, nullptr);
    dialog.MethodBox->setCurrentIndex(dialog.MethodBox->findData(int(rdMonochrome)));
    dialog.DitherBox->setCurrentIndex(dtFloydSteinberg);
    dialog.SetPicture(Ramp(1200, 900), true, false);
    dialog.show();
    EXPECT_GE(dialog.ReducedPreview->width(), TGIFSaveForm::MinPreviewWidth);
    EXPECT_GE(dialog.OriginalPreview->width(), TGIFSaveForm::MinPreviewWidth);
    // Fitted, the reduced preview is no wider than the minimum preview width, though the picture
    // is 1200 wide.
    EXPECT_LE(dialog.ReducedPreviewImage().width(), TGIFSaveForm::MinPreviewWidth) << "fitted";

    dialog.ZoomBox->setCurrentIndex(dialog.ZoomBox->findData(200));
    // At 200 % the preview is made from the whole 1200 x 900 picture, and its widget is doubled to
    // 2400 x 1800.
    EXPECT_EQ(dialog.ReducedPreviewImage().size(), QSize(1200, 900)) << "zoomed: the picture itself, reduced";
    EXPECT_EQ(dialog.ReducedPreview->widget()->size(), QSize(2400, 1800));
    EXPECT_EQ(DistinctColours(dialog.ReducedPreviewImage()), 2);
    // Both views show the same place.
    dialog.ReducedPreview->horizontalScrollBar()->setValue(700);
    // Scrolling one view moves the other to the same value.
    EXPECT_EQ(dialog.OriginalPreview->horizontalScrollBar()->value(), 700);
}

TEST_F(GIFSaveTest, AStillIsSavedWithTheChosenReduction) {
    TBitmap ramp = Ramp(40, 30);
    // The picture is set straight into the image control, and the unsaved flag is raised by hand,
    // as a loaded file would be.
    form().Image1->Picture().Bitmap() = ramp;
    form().ImageUnsaved = true;
    const QString target = path("still.gif");
    // Cancelled: nothing written, still unsaved.
    AnswerSave(target);
    // A dialog that returns false cancels the save: no file is written, and the picture stays
    // unsaved.
    form().RunGIFSaveForm = [](TGIFSaveForm&) { return false; };
    form().SaveButton->click();
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(form().ImageUnsaved);

    AnswerSave(target);
    form().RunGIFSaveForm = [](TGIFSaveForm& f) {
        f.MethodBox->setCurrentIndex(rdOctree);
        f.DitherBox->setCurrentIndex(dtFloydSteinberg);
        f.DepthBox->setValue(4);
        return true;
    };
    form().SaveButton->click();
    EXPECT_TRUE(p.services.Exceptions.empty());
    EXPECT_FALSE(form().ImageUnsaved);
    auto saved = ReadGIF(target);
    ASSERT_EQ(saved->FrameCount(), 1);
    // The expected pixels come from the same reduction of the same ramp, so each saved pixel must
    // match its entry's colour.
    auto reduced = ReduceBitmap(ramp, rdOctree, dtFloydSteinberg, 4, nullptr);
    TGIFSubImage& frame = saved->Frame(0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const TRGBQuad q = reduced->ColorTable()[reduced->ScanLine(y)[x]];
            // The frame's effective colour map holds three bytes per entry, indexed by the pixel's
            // value.
            const uint8_t* e = frame.EffectiveColorMap().Entries() + 3 * frame.PixelAt(x, y);
            ASSERT_TRUE(e[0] == q.rgbRed && e[1] == q.rgbGreen && e[2] == q.rgbBlue) << x << "," << y;
        }
}

TEST_F(GIFSaveTest, AnAPNGChosenInTheListIsSavedWithAllItsFrames) {
    CopyData("anim_dispose_blend.png");
    ClickFile("anim_dispose_blend.png");
    ASSERT_TRUE(p.services.Messages.empty());
    bool optimiseOffered = false;
    AnswerSave(path("apng.gif"));
    form().RunGIFSaveForm = [&](TGIFSaveForm& f) {
        // Records whether the dialog offers optimising for an animation.
        optimiseOffered = !f.OptimizeBox->isHidden();
        f.MethodBox->setCurrentIndex(rdOctree);
        return true;
    };
    form().SaveButton->click();
    EXPECT_TRUE(p.services.Exceptions.empty());
    EXPECT_TRUE(optimiseOffered);
    auto saved = ReadGIF(path("apng.gif"));
    // The copied APNG must keep all four frames, a loop count of 3 and a delay of 10 on each
    // frame.
    ASSERT_EQ(saved->FrameCount(), 4);
    EXPECT_EQ(LoopOf(*saved), 3);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(saved->Frame(i).ControlExtension()->DelayTime(), 10) << i;
}

TEST_F(GIFSaveTest, AnAnimatedGIFKeepsItsFramesAndColours) {
    CopyData("anim_two_frames.gif");
    ClickFile("anim_two_frames.gif");
    bool coloursOffered = true;
    AnswerSave(path("copy.gif"));
    form().RunGIFSaveForm = [&](TGIFSaveForm& f) {
        // For an animated GIF the method box is disabled, so the frames keep their own colours.
        // Optimising is turned off so the pixels can be compared byte for byte below.
        coloursOffered = f.MethodBox->isEnabled();
        f.OptimizeBox->setChecked(false);
        return true;
    };
    form().SaveButton->click();
    EXPECT_TRUE(p.services.Exceptions.empty());
    EXPECT_FALSE(coloursOffered);
    auto original = ReadGIF(path("anim_two_frames.gif"));
    auto saved = ReadGIF(path("copy.gif"));
    ASSERT_EQ(saved->FrameCount(), original->FrameCount());
    EXPECT_EQ(LoopOf(*saved), LoopOf(*original));
    for (int i = 0; i < saved->FrameCount(); ++i) {
        TGIFSubImage& a = original->Frame(i);
        TGIFSubImage& b = saved->Frame(i);
        EXPECT_EQ(b.ControlExtension()->DelayTime(), a.ControlExtension()->DelayTime());
        // Equal sizes are asserted first, so the memcmp never reads past the shorter buffer.
        ASSERT_EQ(b.PixelBytes(), a.PixelBytes());
        EXPECT_EQ(std::memcmp(a.Pixels(), b.Pixels(), a.PixelBytes()), 0) << "frame " << i;
    }
}

} // namespace
} // namespace zapic
