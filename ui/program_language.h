#pragma once
// The program's language beyond its own texts. The language library names its locale (UI text
// 460); Qt's own texts (standard buttons, the file and colour dialogs, key names, the command
// line's help) come from Qt's translations for that locale, and numbers and dates are written
// the way it writes them.
#include <QLocale>
#include <QString>
#include <memory>

class QTranslator;

namespace zapic {

// UI text number of the language library's locale name ("en", "de").
inline constexpr int kLocaleTextNumber = 460;

// The locale for the language library's locale name: the system's own when it speaks that
// language (so a Swiss or Austrian German keeps its formats), else the language's main locale.
QLocale ProgramLocale(const QString& localeName, const QLocale& system = QLocale::system());

// Installs what the language library in `folder` asks for while it lives, and puts back the
// default locale and removes Qt's translations when it goes. Needs the application object.
class TProgramLanguage {
public:
    explicit TProgramLanguage(const QString& folder);
    ~TProgramLanguage();
    TProgramLanguage(const TProgramLanguage&) = delete;
    TProgramLanguage& operator=(const TProgramLanguage&) = delete;

    // The library's locale name; empty when it names none (nothing is changed then).
    const QString& LocaleName() const { return localeName_; }
    // Whether Qt's translations for the locale were found and installed.
    bool QtTranslated() const { return translator_ != nullptr; }

private:
    QString localeName_;
    QLocale previous_;
    std::unique_ptr<QTranslator> translator_;
};

} // namespace zapic
