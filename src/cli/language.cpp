#include "language.h"

#include "messages.h"

#include <cstdlib>
#include <utility>

namespace brolo::cli {

std::optional<std::string> LanguageFromOption(std::string_view value) {
    for (const std::string_view id : kLanguageIds)
        if (id == value)
            return std::string(id);
    return std::nullopt;
}

std::string LanguageFromEnvironment() {
    static constexpr std::pair<std::string_view, std::string_view> kCodes[] = {
        {"es", "castellano"}, {"de", "aleman"},  {"ca", "catalan"}, {"fr", "frances"},
        {"it", "italiano"},   {"eu", "euskera"}, {"gl", "gallego"}, {"pt", "portugues"},
    };
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(variable);
        if (value == nullptr || *value == '\0')
            continue;
        // The first set variable decides, as for every other program.
        const std::string_view locale(value);
        for (const auto &[code, id] : kCodes)
            if (locale.substr(0, 2) == code && (locale.size() == 2 || locale[2] == '_' || locale[2] == '.' ||
                                                locale[2] == '@'))
                return std::string(id);
        return "ingles";
    }
    return "ingles";
}

std::string LanguageList() {
    std::string list;
    for (const std::string_view id : kLanguageIds) {
        if (!list.empty())
            list += ", ";
        list += id;
    }
    return list;
}

} // namespace brolo::cli
