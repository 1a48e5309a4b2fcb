/*
 * Translates the command line's texts by looking up their English wording in a gettext .mo
 * catalogue. SpeakLanguage() sets the language, and Tr(), TrN() and TrCount() go through
 * CatalogueOf(), which reads and parses a catalogue at its first use and keeps it. Parse() takes
 * nothing from a malformed file and leaves out entries whose placeholders differ from the English
 * ones. Whatever isn't found comes out in English.
 */
#include "catalogue.h"

#include "console.h"

#include "file_helpers.h"
#include "messages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace brolo::cli {
namespace {

// No catalogue of ours comes near this; a larger file is no catalogue.
constexpr std::size_t kLargestCatalogue = 4u << 20;

// A function-local static is set up at its first use, so this also works when called while other
// statics are being initialised.
std::string &Spoken() {
    static std::string spoken = "ingles";
    return spoken;
}

// A catalogue's bytes; none when it is not a regular file of a catalogue's size.
// A FIFO or device at the name is never waited on.
std::string ReadCatalogue(const std::string &path) {
    return ReadSmallFile(path, kLargestCatalogue).value_or(std::string{});
}

// The order is the order of search. For a program in /opt/x/bin this gives /opt/x/bin/locale, then
// /opt/x/share/locale by way of "..". With no program folder known the list is empty and texts
// stay English.
std::vector<std::string> CatalogueFolders() {
    std::vector<std::string> folders;
    if (const std::string program = ProgramFolder(); !program.empty()) {
        folders.push_back(program + "/locale");
        folders.push_back(program + "/../share/locale");
    }
    return folders;
}

// An empty result is kept as well, so a missing catalogue is searched for once per language and
// one added later isn't noticed by this process. The returned reference stays valid because a
// std::map doesn't move its elements.
const Catalogue &CatalogueOf(std::string_view languageId) {
    static std::map<std::string, Catalogue, std::less<>> loaded;
    if (const auto found = loaded.find(languageId); found != loaded.end())
        return found->second;
    Catalogue catalogue;
    // English is the texts' own language: it has no catalogue to read.
    if (const std::string_view code = LanguageCodeOf(languageId); !code.empty() && code != "en") {
        for (const std::string &folder : CatalogueFolders()) {
            const std::string bytes = ReadCatalogue(folder + "/" + std::string(code) + "/LC_MESSAGES/brolo-cli.mo");
            if (bytes.empty())
                continue;
            catalogue = Catalogue::Parse(bytes);
            // A file that yields no entries doesn't end the search; the next folder still gets its
            // turn.
            if (catalogue.size() > 0)
                break;
        }
    }
    return loaded.emplace(std::string(languageId), std::move(catalogue)).first->second;
}

} // namespace

// Gives each letter once, in order of first appearance: "{n} of {t}, {n}" gives "nt". Only a
// single ASCII letter between braces counts, so "{12}" is passed over.
std::string Placeholders(std::string_view text) {
    std::string letters;
    for (std::size_t i = 0; i + 2 < text.size(); ++i)
        if (text[i] == '{' && text[i + 2] == '}' &&
            ((text[i + 1] >= 'A' && text[i + 1] <= 'Z') || (text[i + 1] >= 'a' && text[i + 1] <= 'z')) &&
            letters.find(text[i + 1]) == std::string::npos)
            letters += text[i + 1];
    return letters;
}

// Entries are collected aside and moved into the result at the very end, so each early return
// hands back a catalogue without entries.
Catalogue Catalogue::Parse(std::string_view bytes) {
    Catalogue out;
    const auto word = [&](std::size_t at, bool swapped, std::uint32_t &value) {
        // Written as a subtraction so that a huge offset can't overflow the sum at + 4.
        if (at > bytes.size() || bytes.size() - at < 4)
            return false;
        unsigned char b[4];
        std::memcpy(b, bytes.data() + at, 4);
        value = swapped ? (std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3])
                        : (std::uint32_t{b[3]} << 24 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[1]} << 8 | b[0]);
        return true;
    };
    std::uint32_t magic = 0;
    if (!word(0, false, magic))
        return out;
    bool swapped = false;
    // The first word is read as little-endian. A big-endian file then shows its magic number
    // reversed, and all later words are read the other way round.
    if (magic == 0xde120495u)
        swapped = true;
    else if (magic != 0x950412deu)
        return out;
    std::uint32_t revision = 0, count = 0, originals = 0, translations = 0;
    // The upper half of the revision is the major number: 0 and 1 are accepted, so 0x00020000 is
    // refused.
    if (!word(4, swapped, revision) || !word(8, swapped, count) || !word(12, swapped, originals) ||
        !word(16, swapped, translations) || revision >> 16 > 1)
        return out;
    // A string is a length and an offset, the bytes NUL-terminated inside the file.
    const auto text = [&](std::uint32_t table, std::uint32_t i, std::string_view &value) {
        std::uint32_t length = 0, offset = 0;
        const std::size_t at = static_cast<std::size_t>(table) + std::size_t{i} * 8;
        if (!word(at, swapped, length) || !word(at + 4, swapped, offset))
            return false;
        // "<=" keeps room for the closing NUL. In a 100-byte file, offset 90 leaves 10 bytes, so
        // length 9 fits with its NUL at 99 and length 10 is refused.
        if (offset > bytes.size() || bytes.size() - offset <= length || bytes[offset + length] != '\0')
            return false;
        value = bytes.substr(offset, length);
        return true;
    };
    // Each text takes eight bytes in a table, so a larger count can't be true; this also bounds
    // the loop.
    if (count > bytes.size() / 8)
        return out;
    std::unordered_map<std::string, std::string> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view english, translated;
        if (!text(originals, i, english) || !text(translations, i, translated))
            return out;
        if (english.empty()) {
            // The header: only its plural rule matters here.
            const auto rule = translated.find("plural=");
            if (rule != std::string_view::npos) {
                std::string expression;
                // Drops spaces and brackets before comparing: "plural=(n > 1);" becomes "n>1",
                // which makes zero singular. Any other rule leaves only 1 singular. Without a ";"
                // the rule runs to the end of the header.
                for (const char c : translated.substr(rule + 7, translated.find(';', rule) - rule - 7))
                    if (c != ' ' && c != '(' && c != ')')
                        expression += c;
                out.zeroIsOne_ = expression == "n>1";
            }
            continue;
        }
        if (translated.empty())
            continue;
        // A plural's forms ("form0\0form1", against "one\0many") may each name
        // what either English form names; any other text what its English names.
        const std::size_t nul = english.find('\0');
        const std::string one = Placeholders(english.substr(0, nul));
        const std::string many = nul == std::string_view::npos ? one : Placeholders(english.substr(nul + 1));
        bool sound = true;
        // "<=" lets an empty last form be checked too. One form that doesn't match drops the whole
        // entry, and the English text is used instead.
        for (std::size_t start = 0; start <= translated.size();) {
            const std::size_t end = std::min(translated.find('\0', start), translated.size());
            const std::string forms = Placeholders(translated.substr(start, end - start));
            sound = sound && (forms == one || forms == many);
            start = end + 1;
        }
        if (sound)
            entries.emplace(std::string(english), std::string(translated));
    }
    out.entries_ = std::move(entries);
    return out;
}

const std::string *Catalogue::find(std::string_view english) const {
    const auto found = entries_.find(std::string(english));
    return found == entries_.end() ? nullptr : &found->second;
}

// A catalogue stores a plural under both English forms joined by a NUL, so the key is built the
// same way. For n = 0 the first form is chosen if zeroIsOne_ is set, otherwise the second.
std::optional<std::string> Catalogue::findPlural(std::string_view one, std::string_view many, long long n) const {
    std::string key(one);
    key += '\0';
    key += many;
    const auto found = entries_.find(key);
    if (found == entries_.end())
        return std::nullopt;
    // Two forms in each of our languages: the one for one, and the rest.
    const std::string &forms = found->second;
    const bool singular = zeroIsOne_ ? (n == 0 || n == 1) : n == 1;
    const std::size_t split = forms.find('\0');
    if (singular || split == std::string::npos)
        return forms.substr(0, split);
    // Ends at the next NUL, so a third form isn't dragged along; without one, substr stops at the
    // end of the string.
    return forms.substr(split + 1, forms.find('\0', split + 1) - split - 1);
}

std::size_t Catalogue::size() const { return entries_.size(); }

void SpeakLanguage(std::string_view languageId) { Spoken() = std::string(languageId); }
const std::string &SpokenLanguage() { return Spoken(); }

std::string Tr(const char *english) {
    const std::string *translated = CatalogueOf(Spoken()).find(english);
    return translated != nullptr ? *translated : std::string(english);
}

std::string TrN(const char *one, const char *many, long long n) {
    if (auto translated = CatalogueOf(Spoken()).findPlural(one, many, n))
        return *std::move(translated);
    // English treats only 1 as singular, so 0 takes the plural here.
    return n == 1 ? one : many;
}

std::string TrCount(const char *one, const char *many, long long n) {
    return FillText(TrN(one, many, n), {{'n', std::to_string(n)}});
}

} // namespace brolo::cli
