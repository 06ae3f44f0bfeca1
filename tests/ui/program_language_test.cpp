/*
 * Tests how the program picks its locale from the language library's language and the system
 * locale. It also tests that TProgramLanguage puts Qt's translations and the default QLocale in
 * place only for its own lifetime. The first test is a table of library language, system locale
 * and expected choice. The second copies a German library into a temporary folder and compares
 * Qt's texts and formats inside a scope and after it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QKeySequence>
#include <QLocale>
#include <QTemporaryDir>

#include "ui/program_language.h"

namespace zapic {
namespace {

TEST(ProgramLanguage, TheSystemsOwnLocaleWhenItSpeaksTheLibrarysLanguage) {
    struct Case {
        const char *library, *system, *chosen;
    } cases[] = {
        {"de", "de_CH", "de_CH"}, {"de", "de_DE", "de_DE"}, {"de", "en_GB", "de_DE"},
        {"en", "en_GB", "en_GB"}, {"en", "de_AT", "en_US"},
    };
    // The system locale is kept when its language matches the library's, as de_CH with de.
    // Otherwise the table expects de_DE for de and en_US for en, so en_GB under a German library
    // gives de_DE.
    for (const Case& c : cases)
        EXPECT_EQ(
            ProgramLocale(QString::fromLatin1(c.library), QLocale(QString::fromLatin1(c.system)))
                .name(),
            QString::fromLatin1(c.chosen))
            << c.library << " on " << c.system;
}

// With the German library, Qt's own texts (buttons, key names) and the numbers and dates are
// German while it is in place; English comes back after.
TEST(ProgramLanguage, QtsTextsAndTheFormatsFollowTheLibrary) {
    QTemporaryDir folder;
    // The copy gives the library a fixed file name in a folder of its own, and that folder is what
    // TProgramLanguage is given below.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZAPIC_GERMAN_LANGRES),
                            folder.filePath(QStringLiteral("liblangres.so"))));
    const QDate date(2026, 12, 14);
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    const auto keys = [] {
        return QKeySequence(Qt::CTRL | Qt::Key_Delete).toString(QKeySequence::NativeText);
    };
    // Read before the German scope, so the restored format can be compared without spelling out
    // the English form.
    const QString englishDate = QLocale().toString(date, QLocale::ShortFormat);
    {
        // Scoped so that its destructor runs before the checks below, which expect English again.
        TProgramLanguage language(folder.path() + QLatin1Char('/'));
        EXPECT_EQ(language.LocaleName(), "de");
        ASSERT_TRUE(language.QtTranslated()) << "Qt's German translations are not installed";
        EXPECT_EQ(cancel(), "Abbrechen");
        EXPECT_EQ(keys(), "Strg+Entf");
        EXPECT_EQ(QLocale().toString(981186), "981.186");
        EXPECT_EQ(QLocale().toString(date, QLocale::ShortFormat), "14.12.26");
        EXPECT_EQ(QLocale().formattedDataSize(981186), "958,19 KiB");
    }
    EXPECT_EQ(cancel(), "Cancel");
    EXPECT_EQ(keys(), "Ctrl+Del");
    EXPECT_EQ(QLocale().toString(date, QLocale::ShortFormat), englishDate);

    // A library that names no locale changes nothing.
    TProgramLanguage none(QStringLiteral("/nonexistent/"));
    // When no library is found the locale name is empty and nothing is installed.
    EXPECT_EQ(none.LocaleName(), "");
    EXPECT_FALSE(none.QtTranslated());
    EXPECT_EQ(cancel(), "Cancel");
}

} // namespace
} // namespace zapic
