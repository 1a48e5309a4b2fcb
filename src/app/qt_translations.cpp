/*
 * Keeps at most one Qt translator installed for the whole application and swaps it when the
 * language id changes.
 */
#include "qt_translations.h"

#include "messages.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace brolo::app {
bool UseQtTranslations(const std::string &languageId) {
    static std::unique_ptr<QTranslator> current;
    // Starts as English with no translator, so a first call with "ingles" returns false without
    // loading anything.
    static std::string loadedFor = "ingles";
    if (languageId == loadedFor)
        return current != nullptr;
    // Noted before the load is tried, so a language whose load fails is not tried again until
    // another one has been asked for.
    loadedFor = languageId;
    if (current) {
        QCoreApplication::removeTranslator(current.get());
        current.reset();
    }
    const std::string_view code = LanguageCodeOf(languageId);
    if (code.empty() || code == "en")
        return false;
    auto translator = std::make_unique<QTranslator>();
    // "pt" finds Qt's Brazilian Portuguese, the one Debian ships.
    if (!translator->load(QLocale(QString::fromLatin1(code.data(), static_cast<qsizetype>(code.size()))), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    current = std::move(translator);
    return true;
}

} // namespace brolo::app
