#include "language.h"

#include "console.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace brolo::cli {
namespace {

TEST(Language, WindowsPrimaryLanguagesOfTheNine) {
    const std::pair<unsigned, const char *> known[] = {
        {0x07, "aleman"},  {0x0a, "castellano"}, {0x03, "catalan"},  {0x09, "ingles"},   {0x2d, "euskera"},
        {0x0c, "frances"}, {0x56, "gallego"},    {0x10, "italiano"}, {0x16, "portugues"}};
    for (const auto &[primary, id] : known)
        EXPECT_EQ(LanguageOfWindowsPrimary(primary), id) << primary;
    // Dutch, Japanese, none: no language of the nine.
    for (const unsigned other : {0x13u, 0x11u, 0x00u})
        EXPECT_EQ(LanguageOfWindowsPrimary(other), "") << other;
}

void Unset(const char *variable) {
#ifdef _WIN32
    _putenv_s(variable, "");
#else
    unsetenv(variable);
#endif
}

TEST(Language, TheEnvironmentFirstThenTheSystemsOwn) {
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        Unset(variable);
    // Nothing set: what the user chose for the system, where it keeps one.
    const std::string_view system = LanguageOfWindowsPrimary(SystemUiLanguage());
    EXPECT_EQ(LanguageFromEnvironment(), system.empty() ? "ingles" : std::string(system));
#ifndef _WIN32
    EXPECT_EQ(SystemUiLanguage(), 0u);
#endif
#ifdef _WIN32
    _putenv_s("LANG", "de_DE.UTF-8");
#else
    setenv("LANG", "de_DE.UTF-8", 1);
#endif
    EXPECT_EQ(LanguageFromEnvironment(), "aleman");
    Unset("LANG");
}

void Set(const char *variable, const char *value) {
#ifdef _WIN32
    _putenv_s(variable, value);
#else
    setenv(variable, value, 1);
#endif
}

// LANGUAGE as gettext reads it: a list in order of choice, before the
// locale's own language, and nothing under the C locale.
TEST(Language, LanguageListBeforeTheLocaleExceptUnderC) {
    struct Case {
        const char *lcAll, *lang, *language, *expected;
    };
    const Case cases[] = {
        {"", "fr_FR.UTF-8", "de:es", "aleman"},
        {"", "fr_FR.UTF-8", "nl:pt_BR", "portugues"}, // the first of the nine, with its region
        {"", "fr_FR.UTF-8", "nl:ja", "frances"},      // none of the nine: the locale's
        {"", "fr_FR.UTF-8", "", "frances"},
        {"C", "fr_FR.UTF-8", "de", "ingles"}, // C speaks English whatever the list says
        {"POSIX", "", "de", "ingles"},
        {"C.UTF-8", "", "es", "ingles"},
        {"", "en_GB.UTF-8", "ca", "catalan"},
    };
    for (const Case &c : cases) {
        for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
            Unset(variable);
        if (*c.lcAll != '\0')
            Set("LC_ALL", c.lcAll);
        if (*c.lang != '\0')
            Set("LANG", c.lang);
        if (*c.language != '\0')
            Set("LANGUAGE", c.language);
        EXPECT_EQ(LanguageFromEnvironment(), c.expected) << c.lcAll << " " << c.lang << " " << c.language;
    }
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
        Unset(variable);
}

} // namespace
} // namespace brolo::cli
