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

std::string LanguageFromEnvironment() {
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(variable);
        if (value == nullptr || *value == '\0')
            continue;
        // The first set variable decides, as for every other program: its
        // language is what comes before "_", "." or "@" ("es_ES.UTF-8").
        const std::string_view locale(value);
        const std::string_view id = LanguageIdOfCode(locale.substr(0, locale.find_first_of("_.@")));
        return id.empty() ? "ingles" : std::string(id);
    }
    const std::string_view id = LanguageOfWindowsPrimary(SystemUiLanguage());
    return id.empty() ? "ingles" : std::string(id);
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
