/*
 * Tests the language texts read by number from liblangres.so. English texts come from the build
 * folder, and unknown numbers or a folder without the library give empty texts. A German copy
 * changes the program's captions, and the library's string loader cuts a text to a buffer size
 * without splitting a UTF-8 character.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

#include "app/lang_text.h"
#include "app/main_form.h"
#include "tests/app/app_fixtures.h"

namespace zapic {
namespace {

// LoadLangText is given the folder with a trailing slash.
QString folder(const QString& path) { return path + QLatin1Char('/'); }

TEST(LangText, EnglishTextsByNumber) {
    const QString bin = folder(test::BinDir());
    EXPECT_EQ(LoadLangText(bin, 24),
              "All Bitmaps (*.bmp;*.jpg;*.jpeg;*.jpe)|*.bmp;*.gif;*.jpg;*.jpeg|CompuServe GIF (*.gif)|*.gif|"
              "JPEG-Image (*.jpg *.jpeg *.jpe)|*.jpg;*.jpeg|Windows Bitmap (*.bmp)|*.bmp");
    EXPECT_EQ(LoadLangText(bin, 66), "Zoom to Fit");
    EXPECT_EQ(LoadLangText(bin, 98), "&OK");
    // Numbers the table lacks, and a folder without a library, read as empty texts.
    EXPECT_EQ(LoadLangText(bin, 3), "");
    EXPECT_EQ(LoadLangText(bin, 5000), "");
    EXPECT_EQ(LoadLangText(bin, -1), "");
    EXPECT_EQ(LoadLangText(QStringLiteral("/nonexistent/"), 66), "");
}

TEST(LangText, ExchangingTheLibraryChangesTheLanguage) {
    QTemporaryDir dir;
    // Copied into the program folder under the name liblangres.so, the German library changes the
    // language with no other setting.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZAPIC_GERMAN_LANGRES), dir.filePath(QStringLiteral("liblangres.so"))));
    test::Program german(TStartup{dir.path(), QString()});
    EXPECT_EQ(german.form().ZoomFit->text(), "An Fenster anpassen");
    EXPECT_EQ(german.form().SlideButton->toolTip(), "Diaschau starten");
    EXPECT_EQ(german.form().GetLangText(26), QString::fromUtf8("Über Zapic"));

    test::Program english;
    EXPECT_EQ(english.form().ZoomFit->text(), "Zoom to Fit");
    EXPECT_EQ(english.form().SlideButton->toolTip(), "Start Slideshow");
}

TEST(LangText, ACutTextNeverSplitsACharacter) {
    void* library = dlopen(ZAPIC_GERMAN_LANGRES, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    // GetLangResStart gives the base added to a text's number before LangResLoadString is called.
    auto start = reinterpret_cast<int32_t (*)()>(dlsym(library, "GetLangResStart"));
    auto load = reinterpret_cast<int32_t (*)(uint32_t, char*, int32_t)>(dlsym(library, "LangResLoadString"));
    ASSERT_TRUE(start && load);
    const uint32_t about = uint32_t(start() + 26); // "Über Zapic": the Ü takes two bytes
    char buffer[8];
    // The size counts the terminating zero: size 3 holds the two bytes of Ü, while size 2 holds
    // only the zero, because one byte of Ü would split it.
    struct Case {
        int32_t size;
        const char* text;
    } cases[] = {{1, ""}, {2, ""}, {3, "\xC3\x9C"}, {4, "\xC3\x9C" "b"}, {8, "\xC3\x9C" "ber Z"}};
    for (const auto& c : cases) {
        std::memset(buffer, 'x', sizeof buffer);
        int32_t n = load(about, buffer, c.size);
        EXPECT_STREQ(buffer, c.text) << "buffer of " << c.size;
        // The return value is the number of bytes written, not counting the zero.
        EXPECT_EQ(n, int32_t(std::strlen(c.text)));
    }
    EXPECT_EQ(load(uint32_t(start() + 3), buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    dlclose(library);
}

} // namespace
} // namespace zapic
