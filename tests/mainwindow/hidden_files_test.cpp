// Dot-files and dot-folders are hidden ones: the file-finder and a slide show over a folder
// leave them out.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "mainwindow/main_form.h"
#include "slideshow/slide_show_form.h"
#include "tests/mainwindow/app_fixtures.h"
#include "ui/directory_list_box.h"
#include "ui/file_list_box.h"
#include "ui/folder_tree_model.h"

namespace zapic {
namespace {

// Two of the four names start with a dot, ".gif" included, which is nothing but an extension;
// every file gets JPEG contents whatever its name, so only the leading dot can keep an entry out
// of the list.
TEST(HiddenFilesTest, TheFileListTheFolderTreeAndASlideShowLeaveOutDotEntries) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"a.jpg", ".b.jpg", "c.bmp", ".gif"}) test::WriteJPEG(dir.filePath(name), 4, 4);
    for (const char* folder : {"shown", ".hidden"}) ASSERT_TRUE(QDir(dir.path()).mkdir(folder));

    test::Program p;
    p.form().show();
    p.form().RzDirectoryListBox1->SetDirectory(dir.path());
    EXPECT_EQ(p.form().RzFileListBox1->Items(), QStringList({"a.jpg", "c.bmp"}));

    const auto* model = static_cast<const TFolderTreeModel*>(p.form().RzDirectoryListBox1->model());
    const QModelIndex folder = model->index(dir.path());
    // The folder tree lists in the background: the wait ends once the folder has rows and nothing
    // more to fetch, and fails after five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(folder) > 0 && !model->canFetchMore(folder); }, 5000));
    QTest::qWait(50); // a listing may still be sorting in
    QStringList folders;
    for (int row = 0; row < model->rowCount(folder); ++row) folders << model->index(row, 0, folder).data().toString();
    EXPECT_EQ(folders, QStringList({"shown"}));

    TSlideShowForm& show = *p.windows->Forms().SlideShowForm;
    p.form().SlideShow1Click(nullptr);
    // The slide list must equal the file list, order included, so a slide show over the folder
    // leaves out the same dot-files.
    EXPECT_EQ(show.SlideList, QStringList({"a.jpg", "c.bmp"}));
    show.close();
    p.form().hide();
}

} // namespace
} // namespace zapic
