#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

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

} // namespace
} // namespace zapic
