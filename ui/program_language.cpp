/*
 * Makes the language library's locale the default and installs Qt's translations for it while the
 * object lives. previous_ is default-constructed before the constructor body runs, so it holds the
 * default locale that the destructor puts back.
 */
#include "ui/program_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>

#include "ui/lang_text.h"

Q_LOGGING_CATEGORY(lcLanguage, "zapic.lang")

namespace zapic {

QLocale ProgramLocale(const QString& localeName, const QLocale& system) {
    const QLocale wanted(localeName);
    // Only the language counts: with system de_CH, "de" keeps de_CH, while "fr" gives
    // QLocale("fr").
    return system.language() == wanted.language() ? system : wanted;
}

TProgramLanguage::TProgramLanguage(const QString& folder) {
    localeName_ = LoadLangText(folder, kLocaleTextNumber).trimmed();
    if (localeName_.isEmpty()) return;
    const QLocale locale = ProgramLocale(localeName_);
    QLocale::setDefault(locale);
    auto translator = std::make_unique<QTranslator>();
    const QString where = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // English needs none: Qt's own texts are English.
    if (locale.language() != QLocale::English) {
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), where) &&
            QCoreApplication::installTranslator(translator.get())) {
            // Kept only when both load and install succeed; otherwise the translator is freed when
            // the constructor returns.
            translator_ = std::move(translator);
        } else {
            qCWarning(lcLanguage).noquote()
                << "no Qt translations for" << locale.name() << "in" << where;
        }
    }
}

TProgramLanguage::~TProgramLanguage() {
    if (translator_) QCoreApplication::removeTranslator(translator_.get());
    if (!localeName_.isEmpty()) QLocale::setDefault(previous_);
}

} // namespace zapic
