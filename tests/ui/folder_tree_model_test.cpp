/*
 * Tests TFolderTreeModel against a temporary tree of folders, one hidden folder and a few plain
 * files. The fixture builds the tree and sets the root in SetUp. Listings arrive asynchronously,
 * so tests call WaitListed before reading rows. Reach builds rows for a path without waiting for
 * any listing, and the tests check that later listings merge with those rows instead of doubling
 * them. The expected orders show that only folders are listed, sorted naturally without regard to
 * case, and that hidden ones are left out unless reached.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "ui/folder_tree_model.h"

namespace zapic {
namespace {

// Collects the display texts of the direct children of parent in row order, reading column 0 only.
QStringList Names(const TFolderTreeModel& model, const QModelIndex& parent) {
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row) names << model.index(row, 0, parent).data().toString();
    return names;
}

// Starts a listing of parent if one can still be fetched, then runs the event loop for up to 5000
// ms until canFetchMore turns false. It returns false on timeout so that callers can ASSERT on it.
// A parent that is already listed returns at once.
bool WaitListed(TFolderTreeModel& model, const QModelIndex& parent) {
    if (model.canFetchMore(parent)) model.fetchMore(parent);
    return QTest::qWaitFor([&] { return !model.canFetchMore(parent); }, 5000);
}

class FolderTreeModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Mixed case and multi-digit names (b10, b2, B1) make the natural order visible. mkpath
        // also makes the intermediate folders a, a/deep and .hidden.
        for (const char* folder : {"b10", "b2", "B1", ".hidden/inner", "a/deep/deeper", "c"})
            ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromLatin1(folder)));
        for (const char* file : {"file.jpg", "a.txt", "zz"}) {
            QFile f(dir.filePath(QString::fromLatin1(file)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // Set only after the tree exists on disk, so the first listing sees every folder.
        model.SetRootPath(dir.path());
    }
    QString path(const char* name) const { return QDir::cleanPath(dir.filePath(QString::fromLatin1(name))); }

    QTemporaryDir dir;
    TFolderTreeModel model;
};

TEST_F(FolderTreeModelTest, ListsOnlyVisibleFoldersInNaturalOrder) {
    ASSERT_TRUE(WaitListed(model, {}));
    EXPECT_EQ(Names(model, {}), QStringList({"a", "B1", "b2", "b10", "c"}));
    const QModelIndex c = model.index(path("c"));
    ASSERT_TRUE(c.isValid());
    EXPECT_EQ(model.filePath(c), path("c"));
    EXPECT_TRUE(model.hasChildren(c)); // unknown until read, as an expandable row
    ASSERT_TRUE(WaitListed(model, c));
    EXPECT_FALSE(model.hasChildren(c));
    EXPECT_EQ(model.rowCount(c), 0);
}

TEST_F(FolderTreeModelTest, AFolderReachedBeforeTheListingsKeepsItsPlaceAndIsNotDoubled) {
    // Called before any listing has run, so Reach must build the rows for a, deep and deeper
    // itself.
    const QModelIndex deeper = model.Reach(path("a/deep/deeper"));
    ASSERT_TRUE(deeper.isValid());
    EXPECT_EQ(model.filePath(deeper), path("a/deep/deeper"));
    EXPECT_EQ(model.filePath(deeper.parent().parent()), path("a"));
    // A persistent index follows its row through later inserts, so it shows that the reached row
    // is kept, not replaced, when the listings arrive.
    const QPersistentModelIndex kept(deeper);
    ASSERT_TRUE(WaitListed(model, {}));
    const QModelIndex a = model.index(path("a"));
    ASSERT_TRUE(WaitListed(model, a));
    // Lists a's first child, deep, so that deeper is also read from disk.
    ASSERT_TRUE(WaitListed(model, a.model()->index(0, 0, a)));
    EXPECT_EQ(Names(model, {}), QStringList({"a", "B1", "b2", "b10", "c"}));
    EXPECT_EQ(Names(model, a), QStringList({"deep"}));
    EXPECT_EQ(model.filePath(kept), path("a/deep/deeper"));
    EXPECT_EQ(QModelIndex(kept), model.index(path("a/deep/deeper")));

    // A hidden folder can be entered by its path; it stays in the tree once reached.
    const QModelIndex inner = model.Reach(path(".hidden/inner"));
    ASSERT_TRUE(inner.isValid());
    // The hidden folder now stays among the root's rows, although the first listing left it out.
    EXPECT_EQ(Names(model, {}), QStringList({".hidden", "a", "B1", "b2", "b10", "c"}));
}

TEST_F(FolderTreeModelTest, PathsThatAreNoFolderBelowTheRootHaveNoRow) {
    EXPECT_FALSE(model.index(path("a")).isValid()); // not read and not reached yet
    for (const char* name : {"file.jpg", "missing", "a/missing"}) EXPECT_FALSE(model.Reach(path(name)).isValid()) << name;
    EXPECT_FALSE(model.Reach(dir.path()).isValid()); // the root is the tree's top, no row
    EXPECT_FALSE(model.Reach(QDir::tempPath() + QStringLiteral("/elsewhere")).isValid());
}

TEST_F(FolderTreeModelTest, FoldersMadeOrRemovedLaterComeAndGo) {
    ASSERT_TRUE(WaitListed(model, {}));
    // These changes come after the first listing, so the model must notice them on its own: b3
    // appears, c goes, and the hidden .dot stays out.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("b3")));
    ASSERT_TRUE(QDir(dir.path()).rmdir(QStringLiteral("c")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral(".dot")));
    // qWaitFor retries the comparison for up to 5000 ms, and the streamed names show what was
    // listed if it never matches.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Names(model, {}) == QStringList({"a", "B1", "b2", "b3", "b10"}); }, 5000))
        << Names(model, {}).join(u' ').toStdString();
}

TEST_F(FolderTreeModelTest, ANewRootDropsTheListingsOfTheOldOne) {
    // Records every Listed signal, so the test can check that none of them carried the old root.
    QSignalSpy listed(&model, &TFolderTreeModel::Listed);
    model.SetRootPath(path("a"));
    ASSERT_TRUE(WaitListed(model, {}));
    QTest::qWait(50); // the first root's listing, if it ends now, is dropped
    EXPECT_EQ(Names(model, {}), QStringList({"deep"}));
    // The first argument of each Listed call is the listed path, and only the new root may appear
    // there.
    for (const auto& call : listed) EXPECT_EQ(call.at(0).toString(), path("a"));
}

} // namespace
} // namespace zapic
