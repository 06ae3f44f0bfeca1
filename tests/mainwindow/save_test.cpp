#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

#include <array>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include "config/setup_form.h"
#include "mainwindow/main_form.h"
#include "platform/bitmap.h"
#include "platform/raster_image.h"
#include "platform/graphic.h"
#include "platform/jpeg_image.h"
#include "platform/png_image.h"
#include "platform/webp_image.h"
#include "ui/scroll_box.h"
#include "tests/mainwindow/app_fixtures.h"
#include "ui/directory_list_box.h"
#include "ui/file_dialogs.h"
#include "ui/file_drag.h"
#include "ui/file_list_box.h"
#include "ui/image_control.h"
#include "mainwindow/gif_save_form.h"

namespace zapic {
namespace {

std::string local(const QString& path) { return QFile::encodeName(path).toStdString(); }

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A smooth colour picture, so that JPEG losses stay small.
void PaintRamp(TBitmap& bitmap, int w, int h) {
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(w, h);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = uint8_t(40 + x * 150 / w);     // blue
            row[3 * x + 1] = uint8_t(30 + y * 180 / h); // green
            row[3 * x + 2] = uint8_t(200 - x * 100 / w);  // red
        }
    }
    bitmap.NotifyChanged();
}

class SaveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    TMainForm& form() { return p.form(); }

    // What a scanner delivers: a bitmap in the control, marked unsaved.
    void Acquire(int w = 64, int h = 48) {
        PaintRamp(form().Image1->Picture().Bitmap(), w, h);
        form().ImageUnsaved = true;
    }
    void AnswerSave(const QString& file, int filterIndex) {
        TFileDialogResult result;
        result.Files = {file};
        result.FilterIndex = filterIndex;
        p.services.SaveAnswers.push_back(result);
    }
    void ClickSave() { form().SaveButton->click(); }
    void WriteOld(const QString& file) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old bytes");
    }

    QTemporaryDir dir;
    test::Program p;
};

TEST_F(SaveTest, AnExistingFileIsReplacedOnlyAfterOK) {
    struct Case {
        const char* name;
        TModalResult answer;
        bool replaced;
    } cases[] = {{"cancel", mrCancel, false}, {"box closed", mrNone, false}, {"ok", mrOk, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.services.ClearRecords();
        Acquire();
        const QString target = path("existing.bmp");
        WriteOld(target);
        AnswerSave(target, 1);
        p.services.MessageAnswers.push_back(c.answer);
        ClickSave();
        ASSERT_EQ(p.services.Messages.size(), 1u);
        EXPECT_EQ(p.services.Messages[0].Text, form().GetLangText(27));
        EXPECT_EQ(p.services.Messages[0].Type, TMsgDlgType::mtConfirmation);
        EXPECT_EQ(p.services.Messages[0].Buttons, TMsgDlgButtons(mbOK | mbCancel));
        EXPECT_TRUE(p.services.Exceptions.empty());
        EXPECT_EQ(form().ImageUnsaved, !c.replaced);
        if (c.replaced) {
            TBitmap written;
            written.LoadFromFile(local(target));
            EXPECT_EQ(written.Width(), 64);
            EXPECT_EQ(written.Height(), 48);
        } else {
            EXPECT_EQ(readAll(target), QByteArray("old bytes"));
        }
    }
}

TEST_F(SaveTest, TheUnsavedFlagClearsOnlyAfterACompletedSave) {
    Acquire();
    // Cancelled dialog.
    ClickSave();
    EXPECT_TRUE(form().ImageUnsaved);
    // The question before a new file replaces the picture: "Yes" runs the save dialog, which
    // the user may still cancel; the file is loaded either way.
    TBitmap other(10, 10);
    other.SaveToFile(local(path("other.bmp")));
    form().RzDirectoryListBox1->SetDirectory(dir.path());
    p.services.ClearRecords();
    p.services.MessageAnswers.push_back(mrYes);
    form().RzFileListBox1->SetItemIndex(int(form().RzFileListBox1->Items().indexOf("other.bmp")));
    ASSERT_EQ(p.services.Messages.size(), 1u);
    EXPECT_EQ(p.services.Messages[0].Text, form().GetLangText(2));
    EXPECT_EQ(p.services.Messages[0].Buttons, TMsgDlgButtons(mbYes | mbNo));
    EXPECT_EQ(p.services.SaveRequests.size(), 1u);
    EXPECT_FALSE(form().ImageUnsaved); // a loaded file replaced it
    EXPECT_EQ(form().NaturalWidth, 10);

    // A new acquisition, then "No": nothing is saved and no second question follows.
    Acquire();
    p.services.ClearRecords();
    p.services.MessageAnswers.push_back(mrNo);
    form().LoadFile();
    EXPECT_EQ(p.services.Messages.size(), 1u);
    EXPECT_TRUE(p.services.SaveRequests.empty());
    EXPECT_FALSE(form().ImageUnsaved);

    // A completed save clears it; a later save of a saved picture keeps it clear.
    Acquire();
    AnswerSave(path("saved.bmp"), 1);
    ClickSave();
    EXPECT_FALSE(form().ImageUnsaved);
    EXPECT_TRUE(QFile::exists(path("saved.bmp")));
}

TEST_F(SaveTest, AJPEGSaveUsesTheDialogControlsAndTheNextDialogSuggestsJpg) {
    Acquire(96, 64);
    TSetupForm& setup = *p.windows->Forms().SetupForm;
    setup.JPEGquality->setValue(85);
    setup.JPEGProEnc->setChecked(true);
    setup.JPEGGray->setChecked(true);
    EXPECT_EQ(form().SaveDialog1->Options.DefaultExt, "bmp");
    AnswerSave(path("gray.jpg"), 2);
    ClickSave();
    ASSERT_TRUE(p.services.Exceptions.empty()) << p.services.Exceptions[0].toStdString();
    EXPECT_FALSE(form().ImageUnsaved);

    const QByteArray bytes = readAll(path("gray.jpg"));
    ASSERT_TRUE(bytes.startsWith("\xFF\xD8"));
    // Markers cannot occur inside entropy-coded data, so SOF2 present and SOF0 absent means
    // progressive coding.
    EXPECT_TRUE(bytes.contains(QByteArray("\xFF\xC2", 2)));
    EXPECT_FALSE(bytes.contains(QByteArray("\xFF\xC0", 2)));
    TJPEGImage jpeg;
    jpeg.LoadFromFile(local(path("gray.jpg")));
    EXPECT_EQ(jpeg.DataComponents(), 1);
    const TBitmap& decoded = jpeg.Bitmap();
    ASSERT_EQ(decoded.Width(), 96);
    ASSERT_EQ(decoded.Height(), 64);
    const TBitmap& shown = form().Image1->Picture().Bitmap();
    int worst = 0;
    for (int y = 0; y < 64; ++y) {
        const uint8_t* s = shown.ScanLine(y);
        const uint8_t* d = decoded.ScanLine(y);
        for (int x = 0; x < 96; ++x) {
            const int luma = (114 * s[3 * x] + 587 * s[3 * x + 1] + 299 * s[3 * x + 2] + 500) / 1000;
            worst = std::max(worst, std::abs(luma - int(d[3 * x])));
        }
    }
    EXPECT_LE(worst, 8);

    // The next dialog starts from the last name, type and format.
    ClickSave();
    ASSERT_EQ(p.services.SaveRequests.size(), 2u);
    EXPECT_EQ(p.services.SaveRequests[1].DefaultExt, "jpg");
    EXPECT_EQ(p.services.SaveRequests[1].FileName, path("gray.jpg"));
    EXPECT_EQ(p.services.SaveRequests[1].FilterIndex, 2);

    // The controls are read again at each save.
    setup.JPEGGray->setChecked(false);
    setup.JPEGProEnc->setChecked(false);
    setup.JPEGquality->setValue(10);
    AnswerSave(path("colour.jpg"), 2);
    ClickSave();
    TJPEGImage colour;
    colour.LoadFromFile(local(path("colour.jpg")));
    EXPECT_EQ(colour.DataComponents(), 3);
    const QByteArray small = readAll(path("colour.jpg"));
    EXPECT_TRUE(small.contains(QByteArray("\xFF\xC0", 2)));
    setup.JPEGquality->setValue(100);
    AnswerSave(path("colour.jpg"), 2);
    p.services.MessageAnswers.push_back(mrOk);
    ClickSave();
    EXPECT_GT(readAll(path("colour.jpg")).size(), small.size());
}

TEST_F(SaveTest, ANameTypedWithoutExtensionTakesThatOfTheChosenType) {
    Acquire(40, 30);
    // The first save ever: the default extension is still "bmp", but the type chosen is JPEG.
    AnswerSave(path("plain"), 2);
    ClickSave();
    EXPECT_FALSE(QFile::exists(path("plain.bmp")));
    EXPECT_TRUE(readAll(path("plain.jpg")).startsWith("\xFF\xD8"));
    AnswerSave(path("other"), 1);
    ClickSave();
    EXPECT_TRUE(readAll(path("other.bmp")).startsWith("BM"));
    // Types without a single extension fall back on the default one; a dialog without a default
    // extension appends nothing, whatever the type.
    TFileDialogRequest request;
    request.Filter = QStringLiteral("All|*.bmp;*.jpg|Any|*.*|Playlist|*.zpl");
    request.DefaultExt = QStringLiteral("bmp");
    EXPECT_EQ(ExtensionToAppend(request, 1), "bmp");
    EXPECT_EQ(ExtensionToAppend(request, 2), "bmp");
    EXPECT_EQ(ExtensionToAppend(request, 3), "zpl");
    EXPECT_EQ(ExtensionToAppend(request, 4), "bmp");
    request.DefaultExt.clear();
    EXPECT_EQ(ExtensionToAppend(request, 3), "");
}

TEST_F(SaveTest, ADroppedPictureSavesAsABitmapAndStaysAsShown) {
    struct Case {
        const char* name;
        QString file;
    } cases[] = {
        {"jpeg", path("dropped.jpg")},
        {"icon", QStringLiteral(ZAPIC_TEST_DATA "/two_entries.ico")},
    };
    test::WriteJPEG(path("dropped.jpg"), 50, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.services.ClearRecords();
        form().FileDrag1->HandleDrop({c.file});
        const TGraphic* shown = form().Image1->Picture().Graphic();
        ASSERT_NE(shown, nullptr);
        // The name's extension chooses the format, whatever type the list shows.
        const QString target = path((std::string(c.name) + "-copy.bmp").c_str());
        AnswerSave(target, 2);
        ClickSave();
        ASSERT_TRUE(p.services.Exceptions.empty()) << p.services.Exceptions[0].toStdString();
        EXPECT_TRUE(readAll(target).startsWith("BM"));
        TBitmap written;
        written.LoadFromFile(local(target));
        EXPECT_EQ(written.PixelFormat(), TPixelFormat::pf24bit);
        EXPECT_EQ(written.Width(), shown->Width());
        EXPECT_EQ(written.Height(), shown->Height());
        // What the pane shows: a picture with alpha over the pane's colour.
        TBitmap expected = CompositeOverColor(*shown->AsBitmap(), form().Image1->BackgroundColor());
        for (int y = 0; y < written.Height(); ++y)
            ASSERT_EQ(0, std::memcmp(written.ScanLine(y), expected.ScanLine(y), size_t(3 * written.Width())))
                << "row " << y;
        EXPECT_EQ(form().Image1->Picture().Graphic(), shown);
        EXPECT_EQ(form().SaveDialog1->Options.DefaultExt, "bmp");
    }
}

// Failed writes: the error box shows the failure's own message, the old file stays whole, no
// temporary file is left behind, and the picture stays unsaved.
class FailedSaveTest : public SaveTest {
protected:
    // One error box that names the file and says why.
    void ExpectFailedSave(const QString& target) {
        EXPECT_TRUE(p.services.Exceptions.empty());
        ASSERT_FALSE(p.services.Messages.empty());
        const auto& box = p.services.Messages.back();
        EXPECT_EQ(box.Type, TMsgDlgType::mtError);
        const QString heading = form().GetLangText(463).section(QStringLiteral("%1"), 0, 0);
        EXPECT_TRUE(box.Text.startsWith(heading + target + QStringLiteral(".\n"))) << box.Text.toStdString();
        EXPECT_GT(box.Text.size(), heading.size() + target.size() + 3) << "and why: " << box.Text.toStdString();
        EXPECT_TRUE(form().ImageUnsaved);
        EXPECT_EQ(readAll(target), QByteArray("old bytes"));
        for (const QString& left : QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden))
            EXPECT_FALSE(left.contains(QLatin1String(".zapic-"))) << "a temporary file was left: " << left.toStdString();
    }
};

TEST_F(FailedSaveTest, AReadOnlyFolderShowsTheErrorAndKeepsTheOldFile) {
    if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind root";
    QDir(dir.path()).mkdir("locked");
    const char* names[] = {"locked/picture.bmp", "locked/picture.jpg"};
    for (const char* name : names) WriteOld(path(name));
    QFile::setPermissions(path("locked"), QFile::ReadOwner | QFile::ExeOwner);
    Acquire();
    for (const char* name : names) {
        const QString file = path(name);
        p.services.ClearRecords();
        AnswerSave(file, 1);
        p.services.MessageAnswers.push_back(mrOk); // replace the existing file
        ClickSave();
        ExpectFailedSave(file);
    }
    QFile::setPermissions(path("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(FailedSaveTest, AWriteCutShortKeepsTheOldFileAndStopsTheClosing) {
    // A file-size limit makes the write fail halfway, for root as well.
    const QString target = path("picture.bmp");
    WriteOld(target);
    Acquire(400, 300);
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = saved;
    tight.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    for (const char* name : {"picture.bmp", "picture.jpg"}) {
        SCOPED_TRACE(name);
        const QString file = path(name);
        WriteOld(file);
        p.services.ClearRecords();
        AnswerSave(file, 1);
        p.services.MessageAnswers.push_back(mrOk); // replace the existing file
        ClickSave();
        ExpectFailedSave(file);
    }
    // The question at closing: "Yes", the save fails, and the window stays open.
    p.services.ClearRecords();
    p.services.MessageAnswers = {mrYes, mrOk};
    AnswerSave(target, 1);
    const bool closed = form().FormClose();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(closed);
    ExpectFailedSave(target);
}

TEST_F(FailedSaveTest, NoPictureIsAnErrorNotAnEmptyFile) {
    const QString target = path("picture.bmp");
    WriteOld(target);
    form().Image1->Picture().SetGraphic(nullptr);
    form().ImageUnsaved = true;
    AnswerSave(target, 1);
    p.services.MessageAnswers.push_back(mrOk);
    ClickSave();
    ExpectFailedSave(target);
}

} // namespace
} // namespace zapic

namespace zapic {
namespace {

// A picture with alpha in the control: its left column clear, the rest opaque.
void ShowAlphaPicture(TMainForm& form) {
    TBitmap b(8, 6, TPixelFormat::pf32bit);
    b.SetAlphaFormat(TAlphaFormat::afDefined);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t* p = b.ScanLine(y) + 4 * x;
            p[0] = 20, p[1] = 120, p[2] = 220, p[3] = x == 0 ? 0 : 255;
        }
    form.Image1->Picture().SetGraphic(std::make_unique<TBitmap>(std::move(b)));
}

TEST_F(SaveTest, PNGKeepsAlphaWebPTakesItsOwnQualityAndBMPGetsThePictureAsShown) {
    ShowAlphaPicture(form());
    form().ScrollBox1->SetColor(RGB(0, 255, 0));
    AnswerSave(path("kept"), 3);
    ClickSave();
    ASSERT_TRUE(p.services.Exceptions.empty()) << p.services.Exceptions[0].toStdString();
    TPNGImage png;
    png.LoadFromFile(local(path("kept.png")));
    ASSERT_TRUE(png.Transparent());
    EXPECT_EQ(png.Bitmap().ScanLine(2)[3], 0);
    EXPECT_EQ(png.Bitmap().ScanLine(2)[4 + 3], 255);

    TSetupForm& setup = *p.windows->Forms().SetupForm;
    std::vector<qint64> sizes;
    setup.JPEGquality->setValue(50); // not WebP's
    for (int quality : {5, 100}) {
        setup.WebPquality->setValue(quality);
        const QString name = path(quality == 5 ? "low.webp" : "high.webp");
        AnswerSave(name, 4);
        ClickSave();
        ASSERT_TRUE(p.services.Exceptions.empty());
        TWebPImage webp;
        webp.LoadFromFile(local(name));
        EXPECT_TRUE(webp.Transparent());
        sizes.push_back(QFileInfo(name).size());
    }
    EXPECT_LT(sizes[0], sizes[1]);

    // A bitmap has no alpha: the clear column is saved over the pane's colour.
    AnswerSave(path("flat.bmp"), 1);
    ClickSave();
    TBitmap flat;
    flat.LoadFromFile(local(path("flat.bmp")));
    EXPECT_EQ(flat.PixelColor(0, 3), RGB(0, 255, 0));
    EXPECT_EQ(flat.PixelColor(5, 3), RGB(220, 120, 20));
}

} // namespace
} // namespace zapic

namespace zapic {
namespace {

// The kind of picture file by its first bytes.
std::string KindOf(const QByteArray& bytes) {
    if (bytes.startsWith("BM")) return "BMP";
    if (bytes.startsWith("\xFF\xD8")) return "JPEG";
    if (bytes.startsWith("\x89PNG")) return "PNG";
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") return "WebP";
    if (bytes.startsWith("GIF8")) return "GIF";
    return bytes.isEmpty() ? "nothing" : "other";
}

// A typed extension of a type the program writes chooses the format, whatever type the list
// shows, and the next dialog shows that type; an unknown one asks whether to add the chosen
// type's extension (Yes), keep the name (No) or not save (Cancel).
TEST_F(SaveTest, TheTypedExtensionChoosesTheFormatAndAnUnknownOneAsks) {
    struct Case {
        const char* typed;
        int chosenType; // 1 BMP, 2 JPEG, 3 PNG, 4 WebP, 5 GIF
        TModalResult answer; // to the question about an unknown extension
        const char* written; // file name written
        const char* kind;
        int nextType;
    } cases[] = {
        {"a.png", 1, mrNone, "a.png", "PNG", 3},
        {"b.webp", 3, mrNone, "b.webp", "WebP", 4},
        {"c.JPG", 1, mrNone, "c.JPG", "JPEG", 2},
        {"d.jpeg", 4, mrNone, "d.jpeg", "JPEG", 2},
        {"e.bmp", 2, mrNone, "e.bmp", "BMP", 1},
        {"f.gif", 3, mrNone, "f.gif", "GIF", 5},
        {"g.png", 3, mrNone, "g.png", "PNG", 3},
        {"h", 2, mrNone, "h.jpg", "JPEG", 2},
        {"i.xyz", 3, mrYes, "i.xyz.png", "PNG", 3},
        {"j.xyz", 4, mrNo, "j.xyz", "WebP", 4},
        {"k.xyz", 1, mrCancel, nullptr, nullptr, 0},
    };
    form().RunGIFSaveForm = [](TGIFSaveForm&) { return true; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Acquire(40, 30);
        p.services.ClearRecords();
        AnswerSave(path(c.typed), c.chosenType);
        if (c.answer != mrNone) p.services.MessageAnswers.push_back(c.answer);
        ClickSave();
        ASSERT_TRUE(p.services.Exceptions.empty()) << p.services.Exceptions[0].toStdString();
        const bool unknown = c.answer != mrNone;
        ASSERT_EQ(p.services.Messages.size(), unknown ? 1u : 0u);
        if (unknown) {
            EXPECT_EQ(p.services.Messages[0].Buttons, TMsgDlgButtons(mbYes | mbNo | mbCancel));
            EXPECT_TRUE(p.services.Messages[0].Text.contains(QString::fromLatin1(c.typed)));
        }
        if (!c.written) {
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral("k.")), QStringList{});
            EXPECT_TRUE(form().ImageUnsaved);
            continue;
        }
        EXPECT_EQ(KindOf(readAll(path(c.written))), c.kind);
        EXPECT_FALSE(form().ImageUnsaved);
        // The next dialog starts from the file written, with its type shown.
        ClickSave();
        EXPECT_EQ(p.services.SaveRequests.back().FileName, path(c.written));
        EXPECT_EQ(p.services.SaveRequests.back().FilterIndex, c.nextType);
    }
}

// Save As starts in the shown picture's folder with its name, its own format chosen: PNG for a
// format it does not write, and the right extension for a file named as another format.
TEST_F(SaveTest, SaveAsStartsFromThePicturesFolderNameAndOwnFormat) {
    TBitmap picture;
    PaintRamp(picture, 12, 8);
    picture.SaveToFile(local(path("e.bmp")));
    test::WriteJPEG(path("a.jpg"), 12, 8);
    {
        TPNGImage png;
        png.Assign(picture);
        png.SaveToFile(local(path("b.png")));
        png.SaveToFile(local(path("named.jpg"))); // a PNG named as a JPEG
        TWebPImage webp;
        webp.Assign(picture);
        webp.SaveToFile(local(path("c.webp")));
    }
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZAPIC_TEST_DATA "/anim_two_frames.gif"), path("d.gif")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZAPIC_TEST_DATA "/two_pages.tiff"), path("t.tiff")));
    struct Case {
        const char* file;
        const char* offered;
        int type;
    } cases[] = {
        {"a.jpg", "a.jpg", 2}, {"b.png", "b.png", 3}, {"c.webp", "c.webp", 4}, {"d.gif", "d.gif", 5},
        {"e.bmp", "e.bmp", 1}, {"t.tiff", "t.png", 3}, {"named.jpg", "named.png", 3},
    };
    // A picture of no file is offered as PNG.
    Acquire();
    ClickSave();
    ASSERT_EQ(p.services.SaveRequests.size(), 1u);
    EXPECT_EQ(p.services.SaveRequests[0].FilterIndex, 3);
    form().ImageUnsaved = false;

    form().RzDirectoryListBox1->SetDirectory(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        p.services.ClearRecords();
        form().RzFileListBox1->SetItemIndex(int(form().RzFileListBox1->Items().indexOf(QString::fromLatin1(c.file))));
        ASSERT_EQ(form().CurrentFile, path(c.file));
        ClickSave();
        ASSERT_EQ(p.services.SaveRequests.size(), 1u);
        EXPECT_EQ(p.services.SaveRequests[0].FileName, path(c.offered));
        EXPECT_EQ(p.services.SaveRequests[0].FilterIndex, c.type);
    }
}

TEST_F(SaveTest, ALosslessWebPKeepsEveryPixel) {
    Acquire(48, 32);
    TSetupForm& setup = *p.windows->Forms().SetupForm;
    setup.WebPquality->setValue(1);
    setup.WebPLosslessBox->setChecked(true);
    AnswerSave(path("exact.webp"), 4);
    ClickSave();
    ASSERT_TRUE(p.services.Exceptions.empty());
    TWebPImage webp;
    webp.LoadFromFile(local(path("exact.webp")));
    const TBitmap& shown = form().Image1->Picture().Bitmap();
    TBitmap read = webp.Bitmap();
    read.SetPixelFormat(TPixelFormat::pf24bit);
    ASSERT_EQ(read.Width(), 48);
    ASSERT_EQ(read.Height(), 32);
    for (int y = 0; y < 32; ++y)
        ASSERT_EQ(0, std::memcmp(read.ScanLine(y), shown.ScanLine(y), 3 * 48)) << "row " << y;
}

} // namespace
} // namespace zapic
