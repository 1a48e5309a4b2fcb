#pragma once
// Which of the nine languages the terminal tool speaks.

#include <optional>
#include <string>
#include <string_view>

namespace brolo::cli {

// The LanguageId for a --lang value: one of the nine identifiers or their
// two-letter codes ("castellano" or "es") exactly, or no value.
std::optional<std::string> LanguageFromOption(std::string_view value);

// The LanguageId the environment asks for, as gettext reads it: the first
// of LANGUAGE's list ("de:es") that is one of the nine, unless the locale is
// C or POSIX; else the locale's language, the locale being the first set of
// LC_ALL, LC_MESSAGES and LANG (es_ES.UTF-8 gives "castellano"; anything
// unknown or "C" gives "ingles"). With none of them set, the language the
// user chose for the system where it has one (Windows), else "ingles".
std::string LanguageFromEnvironment();

// The LanguageId of a Windows primary language identifier (the low ten bits
// of a LANGID: 0x07 German, 0x0a Spanish, …); "" for one of none of the nine.
std::string_view LanguageOfWindowsPrimary(unsigned primary);

// The nine codes with their identifiers, "de (aleman), es (castellano), …", for a usage message.
std::string LanguageList();

} // namespace brolo::cli
