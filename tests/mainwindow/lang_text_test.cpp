/*
 * Checks the language library in several ways. It covers texts read by number, the program's
 * windows, message boxes and scanner dialogs when a German library stands in for the English one,
 * and captions fitting their controls. It also covers the library's own cut of a text to a buffer
 * size and the absence of English text on the German windows. Each German case copies the library
 * as liblangres.so into a temporary folder and starts a test::Program from that folder, so the
 * folder alone decides the language. ShownTexts gathers every readable text of a window with its
 * place, so the two languages can be compared place by place.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QFile>
#include <QFontInfo>
#include <QTemporaryDir>
#include <QToolButton>

#include "config/setup_form.h"
#include "mainwindow/about_box.h"
#include "mainwindow/main_form.h"
#include "scan/source_dialog.h"
#include "slideshow/slide_show_form.h"
#include "config/seldir_form.h"
#include "ui/image_control.h"
#include "tests/mainwindow/app_fixtures.h"
#include "ui/lang_text.h"

namespace zapic {
namespace {

// The folder paths given to LoadLangText here all end in a slash; folder() adds one to a directory
// path that has none.
QString folder(const QString& path) { return path + QLatin1Char('/'); }

TEST(LangText, EnglishTextsByNumber) {
    const QString bin = folder(test::BinDir());
    // Text 24 is a filter list: captions and masks alternate, each separated from the next by a
    // bar.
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
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZAPIC_GERMAN_LANGRES), dir.filePath(QStringLiteral("liblangres.so"))));
    // Only the folder the program starts from differs between the two programs, so the same
    // controls come out German in one and English in the other.
    test::Program german(TStartup{dir.path(), QString()});
    EXPECT_EQ(german.form().ZoomFit->text(), "An Fenster anpassen");
    EXPECT_EQ(german.form().SlideButton->toolTip(), "Diaschau starten");
    EXPECT_EQ(german.form().GetLangText(26), QString::fromUtf8("Über Zapic"));

    // A program started without a folder in the same test still shows English, so the language
    // belongs to each program and is not left behind by the German one.
    test::Program english;
    EXPECT_EQ(english.form().ZoomFit->text(), "Zoom to Fit");
    EXPECT_EQ(english.form().SlideButton->toolTip(), "Start Slideshow");
}

TEST(LangText, TheProgramsOwnBoxesAndScannerDialogsSpeakItsLanguage) {
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZAPIC_GERMAN_LANGRES), dir.filePath(QStringLiteral("liblangres.so"))));
    const QString german = folder(dir.path()), english = folder(test::BinDir());
    // Texts 200 to 229 serve the program's own message boxes and scanner dialogs; none of them may
    // be empty in either library.
    for (int number = 200; number <= 229; ++number) {
        EXPECT_FALSE(LoadLangText(english, number).isEmpty()) << number;
        EXPECT_FALSE(LoadLangText(german, number).isEmpty()) << number;
    }
    EXPECT_EQ(LoadLangText(german, 200), "Warnung");

    test::Program p(TStartup{dir.path(), QString()});
    p.form().ContentsClick(nullptr); // no help set in this folder
    ASSERT_EQ(p.services.Messages.size(), 1u);
    // The German message builds its own sentence around the help file's path rather than appending
    // it to an English one.
    EXPECT_EQ(p.services.Messages[0].Text, "Die Hilfedatei " + p.form().HelpFile() + " kann nicht geöffnet werden.");

    // With the graphic cleared there is nothing to save, so SaveAsBitmap must throw; the
    // exception's text, read as UTF-8, is German text 206.
    p.form().Image1->Picture().SetGraphic(nullptr);
    try {
        p.form().SaveAsBitmap(dir.filePath("none.bmp"));
        ADD_FAILURE() << "an empty picture was saved";
    } catch (const std::exception& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), LoadLangText(german, 206));
    }

    const TScanTextSource texts = [&](int number) { return LoadLangText(german, number); };
    // The dialog is built with an empty list of sources, so its one label is the text saying no
    // scanner was found.
    TSourceDialog none({}, QString(), nullptr, texts);
    EXPECT_EQ(none.windowTitle(), QString::fromUtf8("Quelle auswählen"));
    EXPECT_EQ(none.findChild<QLabel*>()->text(), "Es wurde kein Scanner gefunden.");
    TSourceDialog englishDialog({}, QString(), nullptr, {});
    EXPECT_EQ(englishDialog.windowTitle(), "Select Source") << "without a library the texts are English";
}

// Captions of controls at fixed places are measured against the room the control gives them, in
// both languages: a translation that does not fit shows cut off.
TEST(LangText, EveryCaptionFitsItsControlInEveryLanguage) {
    QTemporaryDir germanFolder;
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZAPIC_GERMAN_LANGRES), germanFolder.filePath(QStringLiteral("liblangres.so"))));
    // The loop runs once with the English library beside the executable and once with the German
    // copy.
    for (const QString& folder : {test::BinDir(), germanFolder.path()}) {
        SCOPED_TRACE(folder.toStdString());
        test::Program p(TStartup{folder, QString()});
        TForms& forms = p.windows->Forms();
        // The fixed places were measured with the font the desktop gives the dialogs here; with
        // another family the pixels prove nothing either way.
        const QString family = QFontInfo(forms.SetupForm->font()).family();
        // GTEST_SKIP ends the whole test, so on another dialog font neither language is measured,
        // not only the current one.
        if (family != QLatin1String("DejaVu Sans")) GTEST_SKIP() << "dialog font is " << family.toStdString();
        for (QWidget* window : {static_cast<QWidget*>(forms.SetupForm), static_cast<QWidget*>(forms.AboutBox)}) {
            window->show();
            for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
                // Tool buttons and buttons with no caption are skipped; ampersands are removed
                // because they mark the mnemonic and are not drawn.
                if (button->text().isEmpty() || qobject_cast<QToolButton*>(button)) continue;
                QString shown = button->text();
                shown.remove(QLatin1Char('&'));
                // Check boxes need their indicator beside the text; push buttons a little frame.
                const int needed = qobject_cast<QCheckBox*>(button)
                                       ? button->sizeHint().width()
                                       : button->fontMetrics().horizontalAdvance(shown) + 8;
                // A push button whose caption measures 60 pixels thus needs a width of at least
                // 68.
                EXPECT_LE(needed, button->width()) << shown.toStdString();
            }
            for (QLabel* label : window->findChildren<QLabel*>()) {
                // Word-wrapped labels can take more lines and picture labels show no text, so only
                // single-line text labels are measured against their contents rectangle.
                if (label->text().isEmpty() || label->wordWrap() || !label->pixmap().isNull()) continue;
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
                    << label->text().toStdString();
            }
            window->hide();
        }
    }
}

TEST(LangText, ACutTextNeverSplitsACharacter) {
    // The German library is opened directly so its two exported functions can be called with
    // buffers of chosen sizes.
    void* library = dlopen(ZAPIC_GERMAN_LANGRES, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    auto start = reinterpret_cast<int32_t (*)()>(dlsym(library, "GetLangResStart"));
    auto load = reinterpret_cast<int32_t (*)(uint32_t, char*, int32_t)>(dlsym(library, "LangResLoadString"));
    ASSERT_TRUE(start && load);
    // Text numbers in the library are offsets from the value GetLangResStart returns; 26 is the
    // same number the program reads through GetLangText(26) above.
    const uint32_t about = uint32_t(start() + 26); // "Über Zapic": the Ü takes two bytes
    char buffer[8];
    struct Case {
        int32_t size;
        const char* text;
    } cases[] = {{1, ""}, {2, ""}, {3, "\xC3\x9C"}, {4, "\xC3\x9C" "b"}, {8, "\xC3\x9C" "ber Z"}};
    for (const auto& c : cases) {
        // Filling the buffer with 'x' first shows that the function writes its own terminator; a
        // zero left from the previous case could not pass the string check.
        std::memset(buffer, 'x', sizeof buffer);
        int32_t n = load(about, buffer, c.size);
        EXPECT_STREQ(buffer, c.text) << "buffer of " << c.size;
        // The returned count is the bytes of text written, the terminator not counted.
        EXPECT_EQ(n, int32_t(std::strlen(c.text)));
    }
    // Offset 3 has no text in this library: the call returns 0 and writes only the terminator.
    EXPECT_EQ(load(uint32_t(start() + 3), buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    dlclose(library);
}

} // namespace
} // namespace zapic

namespace zapic {
namespace {

// Every text a user can read on a window: captions, titles, hints, tab and list entries.
QStringList ShownTexts(QWidget* window) {
    QStringList texts;
    // Each entry is a place and a text joined by a tab, so two windows compare by place as well as
    // by wording; empty texts are left out.
    auto add = [&texts](const QString& where, const QString& text) {
        if (!text.isEmpty()) texts << where + QLatin1Char('\t') + text;
    };
    // A place is the class name and the object name, so two widgets or actions of one class are
    // told apart only by their object names.
    auto name = [](const QObject* o) { return QString::fromLatin1(o->metaObject()->className()) + QLatin1Char(':') + o->objectName(); };
    add(name(window) + QStringLiteral(" title"), window->windowTitle());
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        add(name(w) + QStringLiteral(" hint"), w->toolTip());
        if (auto* b = qobject_cast<QAbstractButton*>(w)) add(name(w), b->text());
        if (auto* l = qobject_cast<QLabel*>(w)) add(name(w), l->text());
        if (auto* g = qobject_cast<QGroupBox*>(w)) add(name(w), g->title());
        if (auto* t = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i) add(name(w) + QStringLiteral(" tab"), t->tabText(i));
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) add(name(w) + QStringLiteral(" entry"), c->itemText(i));
        if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) add(name(w) + QStringLiteral(" special"), s->specialValueText());
        for (QAction* a : w->actions()) {
            add(name(a), a->text());
            // An action's hint is kept only when it says more than its text with the ampersands
            // removed, so a hint that merely repeats the caption is not listed.
            add(name(a) + QStringLiteral(" hint"), a->toolTip() == QString(a->text()).remove(QLatin1Char('&')) ? QString() : a->toolTip());
        }
    }
    // Actions owned by the window but added to none of its widgets are found by this second pass;
    // texts found twice are dropped by removeDuplicates.
    for (QAction* a : window->findChildren<QAction*>()) add(name(a), a->text());
    texts.removeDuplicates();
    return texts;
}

// A German library leaves no English text on any window: each text either differs from the
// English program's or is a name that both languages share.
TEST(LangText, TheGermanWindowsShowNoEnglishText) {
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZAPIC_GERMAN_LANGRES), dir.filePath(QStringLiteral("liblangres.so"))));
    test::Program german(TStartup{dir.path(), QString()});
    test::Program english;
    // Names, addresses and words both languages write alike.
    const QSet<QString> shared = {"Zapic", "&OK", "TWAIN", "JPEG", "WebP", "Zoom", "CompuServe GIF (*.gif)",
                                  "Holmvarde Zapic", "Copyright \u00A9 Holmvarde", "https://www.holmvarde.example/",
                                  "Version:", "SlideShowForm"};
    TForms& de = german.windows->Forms();
    TForms& en = english.windows->Forms();
    const std::pair<QWidget*, QWidget*> windows[] = {
        {de.MainForm, en.MainForm}, {de.SetupForm, en.SetupForm}, {de.seldir, en.seldir},
        {de.AboutBox, en.AboutBox}, {de.SlideShowForm, en.SlideShowForm}};
    for (const auto& [d, e] : windows) {
        const QStringList englishTexts = ShownTexts(e);
        for (const QString& line : ShownTexts(d)) {
            // Only the text after the tab is matched against the shared words and the patterns
            // below, but the whole line, place included, is searched among the English lines.
            const QString text = line.section(QLatin1Char('\t'), 1);
            // A folder's path is no text.
            if (shared.contains(text) || text.startsWith(QLatin1Char('/')) ||
                !text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}"))))
                continue;
            // A German line equal to an English line at the same place means that text was not
            // translated.
            EXPECT_FALSE(englishTexts.contains(line)) << line.toStdString();
        }
    }
}

} // namespace
} // namespace zapic
