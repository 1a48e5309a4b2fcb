#pragma once
// Qt's own words (box buttons, the file dialog) in the program's language.

#include <string>

namespace brolo::app {

// Loads Qt's translation for a LanguageId, replacing the one loaded before;
// English, and a language Qt has no translation for, leave Qt's English.
// Returns whether a translation is in use.
bool UseQtTranslations(const std::string &languageId);

} // namespace brolo::app
