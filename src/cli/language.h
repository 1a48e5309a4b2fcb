#pragma once
// Which of the nine languages the terminal tool speaks.

#include <optional>
#include <string>
#include <string_view>

namespace brolo::cli {

// The LanguageId for a --lang value: one of the nine identifiers or their
// two-letter codes ("castellano" or "es") exactly, or no value.
std::optional<std::string> LanguageFromOption(std::string_view value);

// The LanguageId the environment asks for (LC_ALL, then LC_MESSAGES, then
// LANG, as every program reads them): es_ES.UTF-8 gives "castellano";
// anything unknown, "C" or nothing gives "ingles".
std::string LanguageFromEnvironment();

// The nine codes with their identifiers, "de (aleman), es (castellano), …", for a usage message.
std::string LanguageList();

} // namespace brolo::cli
