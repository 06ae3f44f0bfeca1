#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include "ui/file_list_box.h"

namespace zapic {
namespace {

void Touch(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << path.toStdString();
    ::close(fd);
}

// A folder far larger than what is read at once: img1.jpg … img20000.jpg, made in an order the
// list must not keep, with a few entries the list leaves out and some BMPs between them.
class LargeFolderTest : public ::testing::Test {
protected:
    static constexpr int kPictures = 20000;
    static void SetUpTestSuite() {
        folder = new QTemporaryDir;
        ASSERT_TRUE(folder->isValid());
        for (int i = kPictures; i >= 1; --i) Touch(folder->filePath(QStringLiteral("img%1.jpg").arg(i)));
        for (const char* name : {"notes.txt", ".hidden.jpg", "b2.bmp", "b10.bmp", "b1.bmp"})
            Touch(folder->filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(QDir(folder->path()).mkdir(QStringLiteral("folder.jpg")));
    }
    static void TearDownTestSuite() { delete folder; }
    static QStringList Pictures() {
        QStringList names;
        for (int i = 1; i <= kPictures; ++i) names << QStringLiteral("img%1.jpg").arg(i);
        return names;
    }
    static QTemporaryDir* folder;
};

QTemporaryDir* LargeFolderTest::folder = nullptr;

TEST_F(LargeFolderTest, IsListedWhileTheEventLoopRunsAndSelectsTheShownFileWhenDone) {
    ASSERT_GT(kPictures, TFileListBox::kEntriesReadAtOnce);
    TFileListBox list;
    list.SetMask(QStringLiteral("*.jpg"));
    QSignalSpy picked(&list, &TFileListBox::ItemPicked), listed(&list, &TFileListBox::Listed);
    list.SetDirectory(folder->path());
    ASSERT_TRUE(list.Listing());
    EXPECT_EQ(list.Count(), 0);
    list.SelectQuietly(QStringLiteral("img12345.jpg"));

    int ticksWhileListing = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ticksWhileListing += list.Listing() ? 1 : 0; });
    timer.start(0);
    ASSERT_TRUE(listed.wait(20000));
    EXPECT_GT(ticksWhileListing, 0);
    EXPECT_FALSE(list.Listing());
    EXPECT_EQ(list.Items(), Pictures());
    EXPECT_EQ(list.FileName(), QDir(folder->path()).filePath(QStringLiteral("img12345.jpg")));
    EXPECT_EQ(picked.count(), 0);
}

TEST_F(LargeFolderTest, ANewListingReplacesOneUnderWayAndAListCanGoWhileItReads) {
    TFileListBox list;
    list.SetMask(QStringLiteral("*.jpg"));
    QSignalSpy listed(&list, &TFileListBox::Listed);
    list.SetDirectory(folder->path());
    list.SetMask(QStringLiteral("*.bmp"));
    ASSERT_TRUE(listed.wait(20000));
    // The first listing, stopped, never comes back to overwrite the second.
    EXPECT_FALSE(listed.wait(300));
    EXPECT_EQ(listed.count(), 1);
    EXPECT_EQ(list.Items(), QStringList({"b1.bmp", "b2.bmp", "b10.bmp"}));

    // Waited for on demand, for a slide show of the folder.
    list.SetMask(QStringLiteral("*.jpg"));
    ASSERT_TRUE(list.Listing());
    list.FinishListing();
    EXPECT_FALSE(list.Listing());
    EXPECT_EQ(list.Count(), kPictures);

    auto going = std::make_unique<TFileListBox>();
    going->SetDirectory(folder->path());
    EXPECT_TRUE(going->Listing());
    going.reset(); // waits for its reader, which calls back into it
}

} // namespace
} // namespace zapic
