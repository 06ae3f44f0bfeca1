#include "ui/help.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>

#include "mainwindow/main_form.h"
#include "tests/mainwindow/app_fixtures.h"
#include "ui/lang_text.h"

namespace zapic {
namespace {

// The help opens in the program's own window over the help set beside the executable, and
// needs nothing of the desktop: no program is started for it.
TEST(HelpTest, ContentsAndIndexOpenInTheProgramsOwnHelpWindow) {
    test::Program p;
    const QString contents = test::BinDir() + "/zapic-help.html";
    const QString index = test::BinDir() + "/zapic-help-index.html";
    EXPECT_EQ(HelpIndexFile(contents), index);
    ASSERT_TRUE(QFile::exists(contents) && QFile::exists(index)) << "the build copies the help set to bin/";

    p.form().Contents->trigger();
    auto* window = p.form().findChild<THelpWindow*>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    QTextBrowser& browser = *window->Browser;
    EXPECT_EQ(browser.source(), QUrl::fromLocalFile(contents));
    EXPECT_EQ(window->windowTitle(), "Zapic Help: Contents");
    EXPECT_TRUE(browser.toPlainText().contains("Keyboard and mouse"));

    // A link within the set opens in the window, at its anchor; Back and Forward walk the way.
    emit browser.anchorClicked(QUrl("zapic-help/zoom.html#steps"));
    EXPECT_EQ(browser.source(), QUrl::fromLocalFile(test::BinDir() + "/zapic-help/zoom.html").resolved(QUrl("#steps")));
    EXPECT_EQ(window->windowTitle(), "Zapic Help: Zooming");
    ASSERT_TRUE(window->BackButton->isEnabled());
    window->BackButton->click();
    EXPECT_EQ(browser.source(), QUrl::fromLocalFile(contents));
    EXPECT_TRUE(window->ForwardButton->isEnabled());
    window->IndexButton->click();
    EXPECT_EQ(browser.source(), QUrl::fromLocalFile(index));
    window->ContentsButton->click();
    EXPECT_EQ(browser.source(), QUrl::fromLocalFile(contents));

    p.form().KeywordSearch1->trigger();
    EXPECT_EQ(browser.source(), QUrl::fromLocalFile(index));
    EXPECT_EQ(p.form().findChildren<THelpWindow*>().size(), 1);
    EXPECT_TRUE(p.services.Opened.empty());
    EXPECT_TRUE(p.services.Messages.empty());

    // An address outside the help set goes to the desktop.
    emit browser.anchorClicked(QUrl("https://example.org/zapic"));
    EXPECT_EQ(p.services.Opened, std::vector<QString>{"https://example.org/zapic"});
    EXPECT_EQ(browser.source(), QUrl::fromLocalFile(index));
}

TEST(HelpTest, AMissingHelpFileIsReported) {
    QTemporaryDir folder;
    ASSERT_TRUE(QFile::copy(test::BinDir() + "/liblangres.so", folder.filePath("liblangres.so")));
    test::Program p(TStartup{folder.path(), QString()});
    p.form().ContentsClick(nullptr);
    p.form().KeywordSearch1Click(nullptr);
    EXPECT_TRUE(p.services.Opened.empty());
    ASSERT_EQ(p.services.Messages.size(), 2u);
    EXPECT_EQ(p.services.Messages[0].Type, TMsgDlgType::mtError);
    EXPECT_TRUE(p.services.Messages[0].Text.contains(p.form().HelpFile()));
    EXPECT_TRUE(p.services.Messages[1].Text.contains(HelpIndexFile(p.form().HelpFile())));
    auto* window = p.form().findChild<THelpWindow*>();
    EXPECT_TRUE(window == nullptr || !window->isVisible());
}

// Each language's help set: its contents page is the one UI text 6 of the language library
// names, beside the executable, with the keyword index and a folder of topic pages of the same
// name. Every page of a set can be reached from its contents, every link and anchor in it leads
// somewhere, and it stays within its own set (the shared stylesheet aside). The topic pages of a
// translated set carry the same anchors as the English ones.
TEST(HelpTest, TheHelpSetHasNoBrokenLinksAndCoversEveryTopic) {
    const QDir root(test::BinDir());
    const QString stylesheet = root.filePath("zapic-help/style.css");
    const QRegularExpression href(QStringLiteral("href=\"([^\"#]*)(#([^\"]*))?\""));
    const QRegularExpression id(QStringLiteral("id=\"([^\"]+)\""));
    auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    auto idsOf = [&](const QString& path) {
        QSet<QString> ids;
        for (auto m = id.globalMatch(read(path)); m.hasNext();) ids << m.next().captured(1);
        return ids;
    };
    const char* const topicNames[] = {"browsing", "formats",  "zoom",     "player",   "slideshow", "playlists",
                                      "saving",   "wallpaper", "scanning", "settings", "keyboard"};

    const struct {
        const char* language;
        const char* code;
        QString libraryFolder;
    } sets[] = {{"English", "en", root.path() + "/"},
                {"German", "de", QFileInfo(QStringLiteral(ZAPIC_GERMAN_LANGRES)).path() + "/"}};
    QString english;
    for (const auto& set : sets) {
        SCOPED_TRACE(set.language);
        const QString contents = LoadLangText(set.libraryFolder, 6);
        ASSERT_FALSE(contents.isEmpty()) << "the language library names no contents page";
        const QString name = QFileInfo(contents).completeBaseName();
        if (english.isEmpty()) english = name;
        SCOPED_TRACE(name.toStdString());

        QSet<QString> pages, reached;
        pages << root.filePath(contents) << HelpIndexFile(root.filePath(contents));
        QDirIterator topics(root.filePath(name), {"*.html"});
        while (topics.hasNext()) pages << QFileInfo(topics.next()).absoluteFilePath();
        for (const char* topic : topicNames) {
            const QString page = root.filePath(QStringLiteral("%1/%2.html").arg(name, topic));
            ASSERT_TRUE(pages.contains(page)) << topic;
            EXPECT_EQ(idsOf(page), idsOf(root.filePath(QStringLiteral("%1/%2.html").arg(english, topic)))) << topic;
        }

        for (const QString& page : pages) {
            const QString text = read(page);
            ASSERT_FALSE(text.isEmpty()) << page.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("<html lang=\"%1\">").arg(QLatin1String(set.code))))
                << page.toStdString();
            for (auto link = href.globalMatch(text); link.hasNext();) {
                auto match = link.next();
                const QString target =
                    match.captured(1).isEmpty()
                        ? page
                        : QFileInfo(QFileInfo(page).dir().filePath(match.captured(1))).absoluteFilePath();
                ASSERT_TRUE(QFile::exists(target)) << page.toStdString() << " links to " << target.toStdString();
                EXPECT_TRUE(pages.contains(target) || target == stylesheet)
                    << page.toStdString() << " leaves its help set for " << target.toStdString();
                reached << target;
                if (!match.captured(3).isEmpty()) {
                    EXPECT_TRUE(idsOf(target).contains(match.captured(3)))
                        << page.toStdString() << " links to a missing anchor #" << match.captured(3).toStdString();
                }
            }
        }
        for (const QString& page : pages) EXPECT_TRUE(reached.contains(page)) << page.toStdString() << " is not linked";
    }
}

} // namespace
} // namespace zapic
