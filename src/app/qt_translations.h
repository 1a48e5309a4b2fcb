#pragma once
// Qt's own words (box buttons, the file dialog) in the program's language,
// and the language codes they and the help pages are found by.

#include <string>
#include <string_view>

namespace brolo::app {

// Loads Qt's translation for a LanguageId, replacing the one loaded before;
// English, and a language Qt has no translation for, leave Qt's English.
// Returns whether a translation is in use.
bool UseQtTranslations(const std::string &languageId);

// The language code of a LanguageId ("castellano" gives "es"), or nullptr for
// English and for a value naming no language.
const char *LanguageCode(std::string_view languageId);

} // namespace brolo::app
