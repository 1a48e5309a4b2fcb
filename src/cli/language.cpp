#include "language.h"

#include "console.h"
#include "messages.h"

#include <cstdlib>
#include <utility>

namespace brolo::cli {

std::optional<std::string> LanguageFromOption(std::string_view value) {
    for (const std::string_view id : kLanguageIds)
        if (id == value)
            return std::string(id);
    // The two-letter code, as LANG names it.
    if (const std::string_view id = LanguageIdOfCode(value); !id.empty())
        return std::string(id);
    return std::nullopt;
}

namespace {

// The language of a locale name or a LANGUAGE entry: what comes before "_",
// "." or "@" ("es_ES.UTF-8" gives "castellano"); "" for none of the nine.
std::string_view LanguageOfLocale(std::string_view locale) {
    return LanguageIdOfCode(locale.substr(0, locale.find_first_of("_.@")));
}

} // namespace

std::string LanguageFromEnvironment() {
    // The first set of these decides, as for every other program.
    std::string_view locale;
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            locale = value;
            break;
        }
    }
    std::string_view fromLocale;
    if (!locale.empty())
        fromLocale = LanguageOfLocale(locale);
    else
        fromLocale = LanguageOfWindowsPrimary(SystemUiLanguage());
    // LANGUAGE, gettext's list of languages in order of choice ("de:es"),
    // comes first; and, as gettext has it, not at all under the C locale,
    // where a program speaks English whatever the list says.
    const bool plainC = locale.empty() ? SystemUiLanguage() == 0
                                       : locale == "C" || locale == "POSIX" || locale.substr(0, 2) == "C.";
    if (const char *list = std::getenv("LANGUAGE"); list != nullptr && !plainC) {
        std::string_view rest(list);
        while (!rest.empty()) {
            const std::string_view entry = rest.substr(0, rest.find(':'));
            if (const std::string_view id = LanguageOfLocale(entry); !id.empty())
                return std::string(id);
            rest = entry.size() == rest.size() ? std::string_view() : rest.substr(entry.size() + 1);
        }
    }
    return fromLocale.empty() ? "ingles" : std::string(fromLocale);
}

std::string_view LanguageOfWindowsPrimary(unsigned primary) {
    // The primary language identifiers Windows gives the nine languages.
    static constexpr std::pair<unsigned, std::string_view> kPrimaries[] = {
        {0x07, "aleman"},  {0x0a, "castellano"}, {0x03, "catalan"}, {0x09, "ingles"},   {0x2d, "euskera"},
        {0x0c, "frances"}, {0x56, "gallego"},    {0x10, "italiano"}, {0x16, "portugues"}};
    for (const auto &[code, id] : kPrimaries)
        if (code == primary)
            return id;
    return {};
}

std::string LanguageList() {
    std::string list;
    for (std::size_t i = 0; i < std::size(kLanguageIds); ++i) {
        if (!list.empty())
            list += ", ";
        list += std::string(kLanguageCodes[i]) + " (" + std::string(kLanguageIds[i]) + ")";
    }
    return list;
}

} // namespace brolo::cli
