/*
 * Tests TQtServices, which shows message boxes and file dialogs, opens things with the desktop and
 * translates failure texts. A modal box blocks in its own event loop, so each test queues a
 * zero-delay timer before the call. The timer fires inside that loop, finds the open box or dialog
 * through activeModalWidget, reads it and closes it, and the test checks the captured values once
 * the call returns. Translations come from a function given to SetTexts that maps numbers to
 * texts, where an empty string means no translation.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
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
    // The timer fires only once the box's modal loop runs, which is after MessageDlg has shown it.
    // If no box is modal, the caption stays empty and the comparison fails.
    QTimer::singleShot(0, [&caption] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        caption = box->windowTitle();
        box->close();
    });
    // Returns only after the timer has closed the box.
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
    // Numbers 200 to 203 index the cases in order, so 200 gives the warning caption and 203 the
    // confirmation caption. Any other number gets an empty string.
    services.SetTexts([&cases](int number) {
        return number >= 200 && number <= 203 ? QString::fromUtf8(cases[number - 200].german) : QString();
    });
    for (const Case& c : cases) EXPECT_EQ(CaptionOf(services, c.type), QString::fromUtf8(c.german));
}

// Whether a folder can be shown is the desktop's own answer, from its default programs: none
// for folders where no file manager is installed, and then nothing is started.
TEST(QtServices, AFolderOpensOnlyWhereAProgramForFoldersIsNamed) {
    // Skipped rather than failed where the desktop's lookup tool cannot be run.
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty()) GTEST_SKIP() << "xdg-mime is not installed";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const char* const names[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS",
                                 "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"};
    // Unset variables are saved as nullopt, so the guard unsets them again instead of setting them
    // to an empty value.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved;
    for (const char* name : names)
        saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    const auto restore = qScopeGuard([&] {
        for (const auto& [name, value] : saved) value ? qputenv(name, *value) : qunsetenv(name);
    });
    // Clearing the desktop session variables and the search paths keeps the machine's own desktop
    // settings from answering.
    for (const char* name : names) qunsetenv(name);
    // Every configuration and data search path now points into the empty temporary folder, so no
    // default program for folders can be found.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home.filePath("etc")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(home.filePath("share")));

    EXPECT_FALSE(DesktopHandles(QStringLiteral("inode/directory")));
    TQtServices services;
    // With no handler for folders, the open call reports failure instead of starting anything.
    EXPECT_FALSE(services.OpenWithDesktop(QUrl::fromLocalFile(home.path()).toString()));

    // A file manager installed and named the default for folders.
    ASSERT_TRUE(QDir().mkpath(home.filePath("data/applications")));
    QFile entry(home.filePath("data/applications/folders.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // Exec=true runs a command that does nothing, so nothing visible would start even if this
    // entry were used.
    entry.write("[Desktop Entry]\nType=Application\nName=Folders\nExec=true %U\nMimeType=inode/directory;\n");
    entry.close();
    ASSERT_TRUE(QDir().mkpath(home.filePath("config")));
    QFile defaults(home.filePath("config/mimeapps.list"));
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    // mimeapps.list in the user's configuration folder names the entry above as the default for
    // folders.
    defaults.write("[Default Applications]\ninode/directory=folders.desktop\n");
    defaults.close();
    EXPECT_TRUE(DesktopHandles(QStringLiteral("inode/directory")));
}

// The platform's fixed failure texts in the program's language, with what follows them kept.
TEST(QtServices, FailuresOfThePlatformSpeakTheProgramsLanguage) {
    const auto german = [](int number) {
        switch (number) {
        case 473: return QStringLiteral("Datei kann nicht angelegt werden: %1");
        case 474: return QStringLiteral("Datei kann nicht geöffnet werden: %1");
        default: return QString();
        }
    };
    struct Case {
        const char *message, *shown;
    } cases[] = {
        {"Cannot create file /p/a.png", "Datei kann nicht angelegt werden: /p/a.png"},
        {"Cannot create file /p/a%1.png: No space left on device",
         "Datei kann nicht angelegt werden: /p/a%1.png: No space left on device"},
        {"Cannot open file /p/list.zpl", "Datei kann nicht geöffnet werden: /p/list.zpl"},
        {"Stream read error", "Stream read error"},
        {"Note: Cannot create file x", "Note: Cannot create file x"},
    };
    // Only a message that begins with a known platform text is replaced, and whatever follows it
    // is kept as it is, including a literal %1 in a path. A message that only contains the phrase
    // further in, as in the Note case, and a message with no known text are left as they came.
    for (const Case& c : cases)
        EXPECT_EQ(LocalizedFailure(QString::fromUtf8(c.message), german), QString::fromUtf8(c.shown)) << c.message;
    // A language without the text keeps the platform's.
    EXPECT_EQ(LocalizedFailure(QStringLiteral("Cannot open file /p"), [](int) { return QString(); }), "Cannot open file /p");

    TQtServices services;
    services.SetTexts(german);
    QString shown;
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        shown = box->text();
        box->close();
    });
    // ShowException applies the same translation before the box shows the message.
    services.ShowException(QStringLiteral("Cannot create file /p/a.png"));
    EXPECT_EQ(shown, "Datei kann nicht angelegt werden: /p/a.png");
}

// A box belongs to the window the user works in, not always to the main window: the window
// manager keeps it, and that window after it, above the windows behind.
TEST(QtServices, ABoxBelongsToTheActiveWindow) {
    QWidget owner, other;
    owner.show();
    other.show();
    // other is made active while owner is passed to the services, so the box's parent shows which
    // of the two was chosen.
    QApplication::setActiveWindow(&other);
    TQtServices services(&owner);
    QWidget* parent = nullptr;
    QTimer::singleShot(0, [&parent] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        parent = box->parentWidget();
        box->close();
    });
    services.MessageDlg(QStringLiteral("text"), TMsgDlgType::mtInformation, mbOK);
    EXPECT_EQ(parent, &other);
}

// In a save dialog the type list follows a known extension while it is typed, and the name
// typed stays as it is.
TEST(QtServices, TheTypeListFollowsATypedExtension) {
    QTemporaryDir dir;
    TFileDialogRequest request;
    // Description and pattern alternate, separated by pipes, and FilterIndex counts from 1.
    request.Filter = QStringLiteral("BMP (*.bmp)|*.bmp|PNG (*.png)|*.png|WebP (*.webp)|*.webp");
    request.FilterIndex = 1;
    request.DefaultExt = QStringLiteral("bmp");
    request.FileName = dir.filePath(QStringLiteral("pic.bmp"));
    // Returns the 1-based type for a known extension and 0 for any other, because indexOf gives -1
    // when nothing matches.
    request.TypeOfExtension = [](const QString& extension) {
        const QStringList known = {QStringLiteral("bmp"), QStringLiteral("png"), QStringLiteral("webp")};
        return int(known.indexOf(extension.toLower())) + 1;
    };
    struct Step {
        const char* typed;
        const char* type;
    } steps[] = {{"pic.webp", "WebP (*.webp)"}, {"pic.we", "WebP (*.webp)"}, {"pic.PNG", "PNG (*.png)"}, {"pic.webp", "WebP (*.webp)"}};
    QStringList seen, names;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        // If either widget cannot be found by its object name, the dialog is rejected, and the
        // has_value check below fails.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        if (!name || !types) return dialog->reject();
        for (const Step& step : steps) {
            // The type list is read right after setText, so it must follow the typed text without
            // waiting for the event loop.
            name->setText(QString::fromLatin1(step.typed));
            seen << types->currentText();
            names << name->text();
        }
        // The dialog is accepted with the last name typed, pic.webp.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    TQtServices services;
    const auto result = services.SaveFileDialog(request);
    ASSERT_TRUE(result.has_value());
    QStringList expected, typed;
    for (const Step& step : steps) expected << QString::fromLatin1(step.type), typed << QString::fromLatin1(step.typed);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(names, typed) << "choosing the type never rewrites the name";
    // WebP is the third type in the filter.
    EXPECT_EQ(result->FilterIndex, 3);
    ASSERT_EQ(result->Files.size(), 1);
    EXPECT_EQ(result->Files[0], dir.filePath(QStringLiteral("pic.webp")));
}

} // namespace
} // namespace zapic
