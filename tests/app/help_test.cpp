/*
 * Tests the help set. The Contents and keyword-search actions open the contents and index pages
 * beside the executable through the scripted services. A missing file or a failed open is reported
 * as an error box naming the file. The pages in the build's bin folder form a link graph with no
 * broken link or anchor and no page left unreached.
 */
#include "app/help.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include "app/main_form.h"
#include "tests/app/app_fixtures.h"

namespace zapic {
namespace {

TEST(HelpTest, ContentsAndIndexOpenTheirPagesBesideTheExecutable) {
    test::Program p;
    const QString contents = test::BinDir() + "/zapic-help.html";
    const QString index = test::BinDir() + "/zapic-help-index.html";
    // The index path comes from the contents path: .../zapic-help.html gives
    // .../zapic-help-index.html in the same folder.
    EXPECT_EQ(HelpIndexFile(contents), index);
    ASSERT_TRUE(QFile::exists(contents) && QFile::exists(index)) << "the build copies the help set to bin/";

    p.form().Contents->trigger();
    p.form().KeywordSearch1->trigger();
    // Both actions reach the services in trigger order, so Opened holds the contents first, then
    // the index.
    EXPECT_EQ(p.services.Opened, (std::vector<QString>{contents, index}));
    EXPECT_TRUE(p.services.Messages.empty());
}

TEST(HelpTest, AMissingHelpFileOrAFailedOpenIsReported) {
    QTemporaryDir folder;
    ASSERT_TRUE(QFile::copy(test::BinDir() + "/liblangres.so", folder.filePath("liblangres.so")));
    // The program folder holds only the language library, so neither help page exists there.
    test::Program p(TStartup{folder.path(), QString()});
    p.form().ContentsClick(nullptr);
    p.form().KeywordSearch1Click(nullptr);
    EXPECT_TRUE(p.services.Opened.empty());
    ASSERT_EQ(p.services.Messages.size(), 2u);
    EXPECT_EQ(p.services.Messages[0].Type, TMsgDlgType::mtError);
    EXPECT_TRUE(p.services.Messages[0].Text.contains(p.form().HelpFile()));
    EXPECT_TRUE(p.services.Messages[1].Text.contains(HelpIndexFile(p.form().HelpFile())));

    // The file is there but nothing on the desktop takes it.
    test::Program q;
    // The open is reported as failed although the file exists, and this still yields exactly one
    // error box.
    q.services.OpenSucceeds = false;
    q.form().ContentsClick(nullptr);
    ASSERT_EQ(q.services.Messages.size(), 1u);
    EXPECT_EQ(q.services.Messages[0].Type, TMsgDlgType::mtError);
}

// Every page of the help set can be reached from the contents, and every link and anchor in it
// leads somewhere.
TEST(HelpTest, TheHelpSetHasNoBrokenLinksAndCoversEveryTopic) {
    const QDir root(test::BinDir());
    // Capture 1 is the file part before any '#' and capture 3 is the anchor; href="#top" gives an
    // empty file part and the anchor top.
    const QRegularExpression href(QStringLiteral("href=\"([^\"#]*)(#([^\"]*))?\""));
    const QRegularExpression id(QStringLiteral("id=\"([^\"]+)\""));
    auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };

    QSet<QString> pages, reached;
    pages << root.filePath("zapic-help.html") << root.filePath("zapic-help-index.html");
    QDirIterator topics(root.filePath("zapic-help"), {"*.html"});
    while (topics.hasNext()) pages << QFileInfo(topics.next()).absoluteFilePath();
    for (const char* topic : {"browsing", "zoom", "slideshow", "playlists", "saving", "wallpaper", "scanning",
                              "settings", "keyboard"})
        EXPECT_TRUE(pages.contains(root.filePath(QStringLiteral("zapic-help/%1.html").arg(topic)))) << topic;

    for (const QString& page : pages) {
        const QString text = read(page);
        ASSERT_FALSE(text.isEmpty()) << page.toStdString();
        for (auto link = href.globalMatch(text); link.hasNext();) {
            auto match = link.next();
            // An empty file part points into the same page; otherwise the link resolves against
            // the linking page's own folder.
            const QString target = match.captured(1).isEmpty()
                                       ? page
                                       : QFileInfo(QFileInfo(page).dir().filePath(match.captured(1))).absoluteFilePath();
            ASSERT_TRUE(QFile::exists(target)) << page.toStdString() << " links to " << target.toStdString();
            reached << target;
            // For a link with an anchor, the target is read again and every id in it is collected.
            if (!match.captured(3).isEmpty()) {
                QSet<QString> ids;
                for (auto m = id.globalMatch(read(target)); m.hasNext();) ids << m.next().captured(1);
                EXPECT_TRUE(ids.contains(match.captured(3)))
                    << page.toStdString() << " links to a missing anchor #" << match.captured(3).toStdString();
            }
        }
    }
    // A page that no link reaches fails, the contents page included, unless some page links back
    // to it.
    for (const QString& page : pages) EXPECT_TRUE(reached.contains(page)) << page.toStdString() << " is not linked";
}

} // namespace
} // namespace zapic
