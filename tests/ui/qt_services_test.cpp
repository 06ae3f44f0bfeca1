#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <optional>
#include <utility>
#include <vector>

#include "ui/qt_services.h"

namespace zapic {
namespace {

// The caption of the box each kind of message shows, read while it is open.
QString CaptionOf(TQtServices& services, TMsgDlgType type) {
    QString caption;
    QTimer::singleShot(0, [&caption] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        caption = box->windowTitle();
        box->close();
    });
    services.MessageDlg(QStringLiteral("text"), type, mbOK);
    return caption;
}

TEST(QtServices, BoxCaptionsComeFromTheLanguageLibraryElseEnglish) {
    struct Case {
        TMsgDlgType type;
        const char *english, *german;
    } cases[] = {
        {TMsgDlgType::mtWarning, "Warning", "Warnung"},
        {TMsgDlgType::mtError, "Error", "Fehler"},
        {TMsgDlgType::mtInformation, "Information", "Hinweis"},
        {TMsgDlgType::mtConfirmation, "Confirm", "Bestätigen"},
    };
    TQtServices services;
    for (const Case& c : cases) EXPECT_EQ(CaptionOf(services, c.type), c.english);
    services.SetTexts([&cases](int number) {
        return number >= 200 && number <= 203 ? QString::fromUtf8(cases[number - 200].german) : QString();
    });
    for (const Case& c : cases) EXPECT_EQ(CaptionOf(services, c.type), QString::fromUtf8(c.german));
}

// Whether a folder can be shown is the desktop's own answer, from its default programs: none
// for folders where no file manager is installed, and then nothing is started.
TEST(QtServices, AFolderOpensOnlyWhereAProgramForFoldersIsNamed) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty()) GTEST_SKIP() << "xdg-mime is not installed";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const char* const names[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS",
                                 "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"};
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved;
    for (const char* name : names)
        saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    const auto restore = qScopeGuard([&] {
        for (const auto& [name, value] : saved) value ? qputenv(name, *value) : qunsetenv(name);
    });
    for (const char* name : names) qunsetenv(name);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home.filePath("etc")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(home.filePath("share")));

    EXPECT_FALSE(DesktopHandles(QStringLiteral("inode/directory")));
    TQtServices services;
    EXPECT_FALSE(services.OpenWithDesktop(QUrl::fromLocalFile(home.path()).toString()));

    // A file manager installed and named the default for folders.
    ASSERT_TRUE(QDir().mkpath(home.filePath("data/applications")));
    QFile entry(home.filePath("data/applications/folders.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Folders\nExec=true %U\nMimeType=inode/directory;\n");
    entry.close();
    ASSERT_TRUE(QDir().mkpath(home.filePath("config")));
    QFile defaults(home.filePath("config/mimeapps.list"));
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    defaults.write("[Default Applications]\ninode/directory=folders.desktop\n");
    defaults.close();
    EXPECT_TRUE(DesktopHandles(QStringLiteral("inode/directory")));
}

} // namespace
} // namespace zapic
