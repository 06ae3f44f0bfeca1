/*
 * Tests the playlist side of the configuration dialog and the helpers beneath it. The helpers are
 * the playlist text parser and formatter, the user's playlist path derived from the environment,
 * and the picture-extension check used when folders are walked. The dialog tests click buttons on
 * the fixture's form. Any file dialog or message box such a click raises takes the answer queued
 * beforehand in services (OpenAnswers, SaveAnswers, MessageAnswers). The fixture records requests,
 * messages and reported errors for the checks. Files are made under a scratch folder, and names()
 * strips that folder so that expected lists stay relative.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

#include <unistd.h>

#include "config/folder_walk.h"
#include "config/play_list_box.h"
#include "config/playlist_file.h"
#include "config/playlist_text.h"
#include "config/seldir_form.h"
#include "config/setup_form.h"
#include "gif/gif_register.h"
#include "mainwindow/main_form.h"
#include "platform/register_formats.h"
#include "tests/config/config_fixtures.h"
#include "ui/directory_list_box.h"
#include "ui/folder_tree_model.h"

namespace zapic {
namespace {

// The length comes from size(), so a NUL inside the string reaches the parser instead of cutting
// the text short.
std::vector<std::string> parse(const std::string& bytes) {
    return ParsePlaylistText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The case "a\n\rb" gives three entries: LF ends "a", and the CR after it ends an empty line. CR
// LF, by contrast, counts as one line end.
TEST(PlaylistText, LinesEndAtCrLfLoneCrOrLoneLfAndANulEndsTheText) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string bytes;
        Lines entries;
    } cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"lone LF", "a\nb\n", {"a", "b"}},
        {"lone CR", "a\rb\r", {"a", "b"}},
        {"LF then CR is two ends", "a\n\rb", {"a", "", "b"}},
        {"empty lines kept", "a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"no final line end", "a\r\nb", {"a", "b"}},
        {"NUL ends the text", std::string("a\r\nb\0c\r\n", 9), {"a", "b"}},
        {"only a line end", "\r\n", {""}},
        {"empty file", "", {}},
    };
    // The case name is streamed into the failure message, so a failing row can be told apart from
    // the others in the loop.
    for (const Case& c : cases) EXPECT_EQ(parse(c.bytes), c.entries) << c.name;
    // Every entry, the last included, gets its own CR LF, so an empty entry becomes a bare CR LF.
    // Parsing this output gives {"b", "", "a"} back.
    EXPECT_EQ(FormatPlaylistText({"b", "", "a"}), "b\r\n\r\na\r\n");
    EXPECT_EQ(FormatPlaylistText({}), "");
}

// An absolute XDG_DATA_HOME is used as given. An empty or relative one falls back to HOME plus
// .local/share. With both variables empty the result is an empty string.
TEST(PlaylistFile, TheUsersCopyLiesUnderTheDataHome) {
    // Both variables are kept so that they can be restored after the loop overwrites them, leaving
    // the environment as later tests expect it.
    const QByteArray data = qgetenv("XDG_DATA_HOME"), home = qgetenv("HOME");
    struct Case {
        const char *dataHome, *home, *expected;
    } cases[] = {
        {"/d/", "/h", "/d/Holmvarde/playlist.zpl"},
        {"", "/h", "/h/.local/share/Holmvarde/playlist.zpl"},
        {"relative", "/h", "/h/.local/share/Holmvarde/playlist.zpl"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        qputenv("XDG_DATA_HOME", c.dataHome);
        qputenv("HOME", c.home);
        EXPECT_EQ(UserPlaylistFile(), QString::fromLatin1(c.expected)) << c.dataHome << " " << c.home;
    }
    qputenv("XDG_DATA_HOME", data);
    qputenv("HOME", home);
}

TEST(FolderWalk, TakesEveryPictureExtensionOfTheRegistry) {
    // The registry must be filled before the check, because the check takes its extensions from
    // it.
    RegisterPlatformFormats();
    RegisterGIFImage();
    // The match is on the last extension and ignores case. A name that is only ".jpg" still counts
    // as having an extension.
    for (const char* yes : {"a.JPG", "d.bmp", "x.Bmp", ".jpg", "b.jpeg", "c.gif", "p.PNG", "w.webp", "t.tif", "t.tiff", "j.jxl"})
        EXPECT_TRUE(IsPlaylistPicture(yes)) << yes;
    // Refused: a bare "jpg" without a dot, a trailing space, and extensions that are not
    // registered.
    for (const char* no : {"e.jpe", "f.wmf", "g.emf", "jpg", "a.jpg ", "\xC3\xA9.JP", "notes.txt"})
        EXPECT_FALSE(IsPlaylistPicture(no)) << no;
}

class PlaylistEditorTest : public test::ConfigTest {
protected:
    // The file's content is a single byte; only its existence and name matter to these tests.
    void touch(const QString& relative) { WriteBytes(scratch(relative), "x"); }
    QStringList names(const QStringList& paths) {
        QStringList out;
        // mid() drops the scratch path and the separator after it, turning "<scratch>/sub/e.jpg"
        // into "sub/e.jpg". Every path passed in must begin with the scratch path.
        for (const QString& p : paths) out << p.mid(scratchDir.path().size() + 1);
        return out;
    }
};

// Loading sorts without regard to case (alpha, Beta, Zeta). It keeps the duplicate and the empty
// line, and the empty line sorts first.
TEST_F(PlaylistEditorTest, LoadSortsSaveWritesSortedAndFailuresLeaveTheList) {
    TSetupForm& s = setup();
    // The last line has no line end and is still an entry, so the five lines give five entries.
    WriteBytes(scratch("list.zpl"), "/p/Zeta.jpg\n/p/alpha.jpg\n\n/p/Beta.bmp\n/p/alpha.jpg");
    services.OpenAnswers.push_back(TFileDialogResult{{scratch("list.zpl")}, 1});
    s.PLload->click();
    EXPECT_EQ(s.PlayList->Items(), QStringList({"", "/p/alpha.jpg", "/p/alpha.jpg", "/p/Beta.bmp", "/p/Zeta.jpg"}));
    EXPECT_EQ(s.PlaylistFileName, scratch("list.zpl"));
    EXPECT_EQ(s.entries->text(), "5 entries");
    ASSERT_FALSE(services.OpenRequests.empty());
    EXPECT_EQ(services.OpenRequests.back().Filter, "Zapic Playlist (*.zpl)|*.zpl");

    // The answer is a name without an extension. The file lands as saved.zpl, and the remembered
    // file name follows it.
    services.SaveAnswers.push_back(TFileDialogResult{{scratch("saved")}, 1});
    s.PLsave->click();
    EXPECT_FALSE(QFile::exists(scratch("saved")));
    EXPECT_EQ(ReadBytes(scratch("saved.zpl")), "\r\n/p/alpha.jpg\r\n/p/alpha.jpg\r\n/p/Beta.bmp\r\n/p/Zeta.jpg\r\n")
        << "written sorted, a name typed without extension gets the playlist's";
    EXPECT_EQ(s.PlaylistFileName, scratch("saved.zpl"));
    // A name with an extension of its own keeps it.
    services.SaveAnswers.push_back(TFileDialogResult{{scratch("kept.list")}, 1});
    s.PLsave->click();
    EXPECT_EQ(ReadBytes(scratch("kept.list")), ReadBytes(scratch("saved.zpl")));
    // Saving as "saved" again switches the remembered name back from kept.list to saved.zpl.
    services.SaveAnswers.push_back(TFileDialogResult{{scratch("saved")}, 1});
    s.PLsave->click();
    EXPECT_EQ(s.PlaylistFileName, scratch("saved.zpl"));

    // The label is marked by hand so the test can see that a failed load leaves it untouched.
    s.entries->setText("untouched");
    services.OpenAnswers.push_back(TFileDialogResult{{scratch("missing.zpl")}, 1});
    s.PLload->click();
    ASSERT_EQ(services.Exceptions.size(), 1u);
    EXPECT_EQ(services.Exceptions[0], "Cannot open file " + scratch("missing.zpl"));
    // After the failed load, the list, the file name and the label are all as they were; the
    // failure shows only as the recorded error.
    EXPECT_EQ(s.PlayList->Count(), 5);
    EXPECT_EQ(s.PlaylistFileName, scratch("saved.zpl"));
    EXPECT_EQ(s.entries->text(), "untouched");

    // Saving into a folder that does not exist fails. The error is recorded and the remembered
    // name stays saved.zpl.
    services.SaveAnswers.push_back(TFileDialogResult{{scratch("no/such/folder/x.zpl")}, 1});
    s.PLsave->click();
    ASSERT_EQ(services.Exceptions.size(), 2u);
    EXPECT_EQ(services.Exceptions[1], "Cannot create file " + scratch("no/such/folder/x.zpl"));
    EXPECT_EQ(s.PlaylistFileName, scratch("saved.zpl"));
}

TEST_F(PlaylistEditorTest, AddFilesKeepsDuplicatesAndRemoveTakesTheSelection) {
    TSetupForm& s = setup();
    services.OpenAnswers.push_back(TFileDialogResult{{"/p/c.jpg", "/p/a.jpg", "/p/e.jpg", "/p/b.jpg", "/p/d.jpg"}, 1});
    // The five picked files arrive unsorted and are listed sorted.
    s.PLaddfile->click();
    EXPECT_EQ(s.PlayList->Items(), QStringList({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg", "/p/d.jpg", "/p/e.jpg"}));
    EXPECT_TRUE(services.OpenRequests.back().AllowMultiSelect);
    // The filter is the all-pictures filter built from one language text, a '|', and a second
    // language text.
    EXPECT_EQ(services.OpenRequests.back().Filter,
              AllPicturesFilter(main().GetLangText(250)) + QLatin1Char('|') + main().GetLangText(24));
    EXPECT_TRUE(services.OpenRequests.back().Filter.startsWith(main().GetLangText(250)));
    // No answer is queued for this click, so it counts as cancelled and the list keeps five
    // entries.
    s.PLaddfile->click(); // cancelled
    EXPECT_EQ(s.entries->text(), "5 entries");

    // Rows 1 and 3 hold b.jpg and d.jpg in the sorted list.
    s.PlayList->item(1)->setSelected(true);
    s.PlayList->item(3)->setSelected(true);
    s.Pldelfile->click();
    EXPECT_EQ(s.PlayList->Items(), QStringList({"/p/a.jpg", "/p/c.jpg", "/p/e.jpg"}));
    EXPECT_EQ(s.entries->text(), "3 entries");

    // Add places the duplicate in sorted position next to the existing c.jpg.
    s.PlayList->Add("/p/c.jpg");
    EXPECT_EQ(s.PlayList->Items(), QStringList({"/p/a.jpg", "/p/c.jpg", "/p/c.jpg", "/p/e.jpg"}));
    s.PlayList->selectAll();
    // Shift+Delete with everything selected empties the list and updates the label.
    QTest::keyClick(s.PlayList, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(s.PlayList->Count(), 0);
    EXPECT_EQ(s.entries->text(), "0 entries");

    services.OpenAnswers.push_back(TFileDialogResult{{"/p/x.jpg"}, 1});
    s.PLaddfile->click();
    // A count of one takes the singular "1 entry".
    EXPECT_EQ(s.entries->text(), "1 entry");
}

TEST_F(PlaylistEditorTest, ClearEmptiesTheListOnlyAfterYes) {
    TSetupForm& s = setup();
    s.PlayList->AddItems({"/p/a.jpg", "/p/b.jpg"});
    // The two entries were added directly, so the label is set by hand and the first case starts
    // from "2 entries".
    s.ShowEntryCount();
    struct Case {
        TModalResult answer;
        int left;
        const char* line;
    } cases[] = {{mrNo, 2, "2 entries"}, {mrNone, 2, "2 entries"}, {mrYes, 0, "No Entries"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The records are cleared so that Messages holds only this click's question.
        services.ClearRecords();
        services.MessageAnswers.push_back(c.answer);
        s.PLclear->click();
        ASSERT_EQ(services.Messages.size(), 1u);
        EXPECT_EQ(services.Messages[0].Text, main().GetLangText(471));
        EXPECT_EQ(services.Messages[0].Type, TMsgDlgType::mtConfirmation);
        EXPECT_EQ(services.Messages[0].Buttons, TMsgDlgButtons(mbYes | mbNo));
        EXPECT_EQ(s.PlayList->Count(), c.left);
        EXPECT_EQ(s.entries->text(), c.line);
    }
    // Nothing to lose: no question.
    services.ClearRecords();
    s.PLclear->click();
    EXPECT_TRUE(services.Messages.empty());
    EXPECT_EQ(s.entries->text(), "No Entries");
}

TEST_F(PlaylistEditorTest, AddDirectoryTakesEveryPictureAndWalksRealSubfoldersOnly) {
    // Dot-files and dot-folders are hidden: none of them shows up below.
    for (const char* f : {"a.JPG", "b.jpeg", "c.gif", "d.bmp", "n.txt", "sub/e.jpg", "sub/deeper/f.BMP", "elsewhere/g.jpg",
                          ".hidden.jpg", "sub/.h.bmp", ".dot/h.jpg", "sub/.dot/i.jpg"})
        touch(QString::fromLatin1(f));
    // A real folder with a picture's name is absent from both results below, so a folder is never
    // taken for a picture.
    ASSERT_TRUE(QDir(scratchDir.path()).mkdir("folder.jpg"));
    // A link back up (a loop) and a link to a folder outside: neither is entered.
    ASSERT_EQ(symlink("..", QFile::encodeName(scratch("sub/loop")).constData()), 0);
    // The link points at elsewhere, and its name ends in .jpg. It is listed as an entry, but g.jpg
    // appears once, reached only through the real folder.
    ASSERT_EQ(symlink(QFile::encodeName(scratch("elsewhere")).constData(), QFile::encodeName(scratch("sub/link.jpg")).constData()), 0);

    TSetupForm& s = setup();
    // With the last argument false, only the top folder is read. n.txt is left out.
    s.AddFolderToPlaylist(scratchDir.path(), QString(), false);
    EXPECT_EQ(names(s.PlayList->Items()), QStringList({"a.JPG", "b.jpeg", "c.gif", "d.bmp"}));
    EXPECT_EQ(s.entries->text(), "4 entries");

    s.PlayList->clear();
    s.AddFolderToPlaylist(scratchDir.path(), QString(), true);
    EXPECT_EQ(names(s.PlayList->Items()),
              QStringList({"a.JPG", "b.jpeg", "c.gif", "d.bmp", "elsewhere/g.jpg", "sub/deeper/f.BMP", "sub/e.jpg",
                           "sub/link.jpg"}))
        << "a link is tested by its name; real folders are entered, links never";

    s.PlayList->clear();
    // With ".." as the name argument, nothing is added.
    s.AddFolderToPlaylist(scratch("sub"), QStringLiteral(".."), true);
    EXPECT_EQ(s.PlayList->Count(), 0) << "'.' and '..' are never walked";
    // A missing folder adds nothing and records no error, yet the label is still refreshed.
    s.AddFolderToPlaylist(scratch("missing"), QString(), true);
    EXPECT_EQ(s.entries->text(), "0 entries");
}

TEST_F(PlaylistEditorTest, ThePickerAddsTheChosenFolderOnOkAndNothingOnCancel) {
    touch("one.jpg");
    touch("inner/two.bmp");
    TSetupForm& s = setup();
    Tseldir& p = picker();
    EXPECT_EQ(p.windowTitle(), "Select Directory");
    EXPECT_EQ(p.incsubdir->text(), "Include Subdirectories");
    // The form is shown so that PLaddDir can bring up the picker over it.
    s.show();
    s.PLaddDir->click();
    EXPECT_TRUE(p.isVisible());
    p.dirtoadd->SetDirectory(scratchDir.path());
    // Button1 hides the picker and adds nothing, even with a folder set.
    p.Button1->click();
    EXPECT_FALSE(p.isVisible());
    EXPECT_EQ(s.PlayList->Count(), 0);
    EXPECT_EQ(s.entries->text(), "0 entries");

    s.PLaddDir->click();
    p.incsubdir->setChecked(true);
    // The other button adds the folder. With incsubdir ticked, inner/two.bmp comes too, and the
    // list is sorted.
    p.button->click();
    EXPECT_FALSE(p.isVisible());
    EXPECT_EQ(names(s.PlayList->Items()), QStringList({"inner/two.bmp", "one.jpg"}));
    EXPECT_EQ(s.entries->text(), "2 entries");
    s.close();
}

// OK takes the folder the user highlighted, not the one the picker was showing.
TEST_F(PlaylistEditorTest, ThePickersOkTakesTheHighlightedFolder) {
    touch("one.jpg");
    touch("pics/two.jpg");
    touch("pics/deep/three.bmp");
    TSetupForm& s = setup();
    Tseldir& p = picker();
    s.show();
    struct Case {
        bool subfolders;
        QStringList added;
    } cases[] = {{false, {"pics/two.jpg"}}, {true, {"pics/deep/three.bmp", "pics/two.jpg"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subfolders);
        s.PlayList->clear();
        s.PLaddDir->click();
        p.dirtoadd->SetDirectory(scratchDir.path());
        auto* model = qobject_cast<TFolderTreeModel*>(p.dirtoadd->model());
        ASSERT_NE(model, nullptr);
        QModelIndex pics;
        // The folder model fills in rows while the test runs, so the test polls for the pics row
        // for up to five seconds.
        QTRY_VERIFY_WITH_TIMEOUT((pics = model->index(QDir::cleanPath(scratch("pics")))).isValid(), 5000);
        p.dirtoadd->setCurrentIndex(pics); // highlighted, as by a single click or the arrow keys
        // Highlighting leaves Directory() on the scratch folder, yet OK below adds pics.
        ASSERT_EQ(p.dirtoadd->Directory(), QDir::cleanPath(scratchDir.path()));
        p.incsubdir->setChecked(c.subfolders);
        p.button->click();
        EXPECT_EQ(names(s.PlayList->Items()), c.added);
    }
    s.close();
}

TEST_F(PlaylistEditorTest, ThePickersSingleClickSelectsAndADoubleClickOpens) {
    touch("inner/two.bmp");
    Tseldir& p = picker();
    p.show();
    p.dirtoadd->SetDirectory(scratchDir.path());
    auto* model = qobject_cast<TFolderTreeModel*>(p.dirtoadd->model());
    ASSERT_NE(model, nullptr);
    const QString inner = QDir::cleanPath(scratch("inner"));
    QModelIndex row;
    // The row must exist and also have an on-screen rectangle before it can be clicked.
    QTRY_VERIFY_WITH_TIMEOUT((row = model->index(inner)).isValid() && p.dirtoadd->visualRect(row).isValid(), 5000);
    // The folders around the way down are still being read: rows come above it until they are in.
    auto settled = [&] {
        // Walks from the row's parent up to the invalid root. The lambda gives false while any of
        // these ancestors can still fetch rows, because rows fetched later push the target row
        // down.
        for (QModelIndex up = row.parent();; up = up.parent()) {
            if (model->canFetchMore(up)) return false;
            if (!up.isValid()) return true;
        }
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 5000);
    QTest::qWait(50); // the tree brings the folder back into view
    // The index is looked up again after the wait, so that the click lands on the row's current
    // place.
    row = model->index(inner);
    const QPoint at = p.dirtoadd->visualRect(row).center();

    QTest::mouseClick(p.dirtoadd->viewport(), Qt::LeftButton, {}, at);
    // A single click only sets the current index; Directory() stays put.
    EXPECT_EQ(p.dirtoadd->currentIndex(), row); // highlighted
    EXPECT_EQ(p.dirtoadd->Directory(), QDir::cleanPath(scratchDir.path()));
    QTest::mouseDClick(p.dirtoadd->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(p.dirtoadd->Directory(), inner);

    // Enter opens the highlighted folder as well.
    p.dirtoadd->SetDirectory(scratchDir.path());
    p.dirtoadd->setCurrentIndex(model->index(inner));
    EXPECT_EQ(p.dirtoadd->Directory(), QDir::cleanPath(scratchDir.path()));
    // Return opens the current index just as a double click does.
    QTest::keyClick(p.dirtoadd, Qt::Key_Return);
    EXPECT_EQ(p.dirtoadd->Directory(), inner);
    p.close();
}

} // namespace
} // namespace zapic
