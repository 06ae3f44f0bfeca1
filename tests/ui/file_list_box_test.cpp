#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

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

// What other programs do in the folder: each change shows in the list after a moment, the
// selected file stays selected without being picked again, and the view stays where it was.
TEST(FileListFollowsTheFolder, ChangesShowUpAndTheSelectionStays) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int i = 1; i <= 40; ++i) Touch(dir.filePath(QStringLiteral("p%1.jpg").arg(i)));
    TFileListBox list;
    list.resize(200, 120);
    list.SetMask(QStringLiteral("*.jpg"));
    list.SetDirectory(dir.path());
    list.show();
    const int selected = int(list.Items().indexOf(QStringLiteral("p30.jpg")));
    list.SetItemIndex(selected);
    // At the top of the view, where reading the list afresh and scrolling to the selected file
    // would not put it.
    list.scrollTo(list.model()->index(selected, 0), QAbstractItemView::PositionAtTop);
    const int scrolled = list.verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0) << "the list is long enough to scroll";
    QSignalSpy picked(&list, &TFileListBox::ItemPicked), listed(&list, &TFileListBox::Listed);

    struct Change {
        const char* name;
        std::function<void()> act;
        const char* appears;
        const char* goes;
    } changes[] = {
        {"added", [&] { Touch(dir.filePath(QStringLiteral("p99.jpg"))); }, "p99.jpg", nullptr},
        {"removed", [&] { QFile::remove(dir.filePath(QStringLiteral("p35.jpg"))); }, nullptr, "p35.jpg"},
        {"renamed", [&] { QFile::rename(dir.filePath(QStringLiteral("p36.jpg")), dir.filePath(QStringLiteral("p36b.jpg"))); },
         "p36b.jpg", "p36.jpg"},
        {"not listed", [&] { Touch(dir.filePath(QStringLiteral("notes.txt"))); }, nullptr, "notes.txt"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        listed.clear();
        change.act();
        ASSERT_TRUE(listed.wait(5000));
        if (change.appears) EXPECT_TRUE(list.Items().contains(QString::fromLatin1(change.appears)));
        if (change.goes) EXPECT_FALSE(list.Items().contains(QString::fromLatin1(change.goes)));
        EXPECT_EQ(list.FileName(), dir.filePath(QStringLiteral("p30.jpg")));
        EXPECT_EQ(list.verticalScrollBar()->value(), scrolled);
    }
    EXPECT_EQ(picked.count(), 0);

    // Reload reads at once, also without a watcher's help; a selected file that went is no
    // longer selected, and nothing else is picked instead.
    QFile::remove(dir.filePath(QStringLiteral("p30.jpg")));
    list.Reload();
    EXPECT_FALSE(list.Items().contains(QStringLiteral("p30.jpg")));
    EXPECT_EQ(list.ItemIndex(), -1);
    EXPECT_EQ(picked.count(), 0);
}

// A right click is for the file's menu: it leaves the selection, and nothing is picked.
TEST(FileListClicks, ARightClickPicksNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"a.jpg", "b.jpg"}) Touch(dir.filePath(QString::fromLatin1(name)));
    TFileListBox list;
    list.resize(200, 120);
    list.SetMask(QStringLiteral("*.jpg"));
    list.SetDirectory(dir.path());
    list.show();
    list.SetItemIndex(0);
    QSignalSpy picked(&list, &TFileListBox::ItemPicked);
    const QPoint onB = list.visualRect(list.model()->index(1, 0)).center();
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, onB);
    EXPECT_EQ(list.ItemIndex(), 0);
    EXPECT_EQ(picked.count(), 0);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, onB);
    EXPECT_EQ(list.ItemIndex(), 1);
    EXPECT_EQ(picked.count(), 1);
}

// A reload of a large folder keeps the old list on show while it reads, and a file picked
// meanwhile is the one selected when the new list comes.
TEST_F(LargeFolderTest, AReloadKeepsTheListShownAndWhatIsPickedMeanwhile) {
    TFileListBox list;
    list.SetMask(QStringLiteral("*.jpg"));
    list.SetDirectory(folder->path());
    list.FinishListing();
    list.SetItemIndex(100);
    QSignalSpy listed(&list, &TFileListBox::Listed);
    list.Reload();
    ASSERT_TRUE(list.Listing());
    EXPECT_EQ(list.Count(), kPictures);
    list.SetItemIndex(200);
    const QString picked = list.Items().at(200);
    ASSERT_TRUE(listed.wait(20000));
    EXPECT_EQ(list.Count(), kPictures);
    EXPECT_EQ(list.FileName(), QDir(folder->path()).filePath(picked));
}

} // namespace
} // namespace zapic
