#include "qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>
#include <string_view>

namespace brolo::app {
const char *LanguageCode(std::string_view languageId) {
    static constexpr std::pair<std::string_view, const char *> kLocales[] = {
        {"castellano", "es"}, {"aleman", "de"},    {"frances", "fr"},   {"italiano", "it"},
        {"catalan", "ca"},    {"portugues", "pt"}, {"gallego", "gl"},   {"euskera", "eu"},
    };
    for (const auto &[id, locale] : kLocales)
        if (id == languageId)
            return locale;
    return nullptr;
}

bool UseQtTranslations(const std::string &languageId) {
    static std::unique_ptr<QTranslator> current;
    if (current) {
        QCoreApplication::removeTranslator(current.get());
        current.reset();
    }
    const char *locale = LanguageCode(languageId);
    if (locale == nullptr)
        return false;
    auto translator = std::make_unique<QTranslator>();
    // "pt" finds Qt's Brazilian Portuguese, the one Debian ships.
    if (!translator->load(QLocale(QString::fromLatin1(locale)), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    current = std::move(translator);
    return true;
}

} // namespace brolo::app
