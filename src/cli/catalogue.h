#pragma once
// brolo-cli's words in the user's language: gettext catalogues (.mo files)
// read by a reader of our own, so that the tool speaks the same way on every
// system, with or without generated locales or a libintl. A text a catalogue
// lacks stays English, as gettext leaves it.
//
// Where the catalogues are looked for, in this order, each as
// CODE/LC_MESSAGES/brolo-cli.mo ("de", "es" and the like): PROGRAM_FOLDER/locale
// (beside brolo-cli.exe on Windows, and in the build tree), then
// PROGRAM_FOLDER/../share/locale (an installed prefix, wherever it was moved).

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

// Marks a text for the catalogues where it is written down, to be translated
// where it is used (tables, option help).
#define N_(text) text
// Marks a text of the help, which three languages may leave English.
#define H_(text) text

namespace brolo::cli {

// The language Tr speaks from now on (a LanguageId: "aleman", "ingles", …).
void SpeakLanguage(std::string_view languageId);
const std::string &SpokenLanguage();

// `english` in the language spoken, or as it is when its catalogue lacks it.
std::string Tr(const char *english);
// The form for `n` of a text with a singular and a plural, by the
// catalogue's own plural rule (English's without one).
std::string TrN(const char *one, const char *many, long long n);
// The same with {n} filled in by the count: "2 parts lost or damaged".
std::string TrCount(const char *one, const char *many, long long n);

// The catalogue file for a language, read from `text` (a .mo file's bytes):
// exposed for the tests. A file that does not read as a catalogue gives an
// empty one, and an entry whose translation names other placeholders ({X}
// and the like) than its English is left out, so a bad file never changes
// what a line says beyond its words.
class Catalogue {
public:
    static Catalogue Parse(std::string_view bytes);
    // The translation, or nullptr.
    const std::string *find(std::string_view english) const;
    std::optional<std::string> findPlural(std::string_view one, std::string_view many, long long n) const;
    std::size_t size() const;

private:
    std::unordered_map<std::string, std::string> entries_;
    // French counts 0 as one, as 1; the other eight languages only 1.
    bool zeroIsOne_ = false;
};

// The placeholders of a text, in order of first appearance: "{n} of {s}" gives "ns".
std::string Placeholders(std::string_view text);

} // namespace brolo::cli
