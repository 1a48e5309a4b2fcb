/*
 * Decides by spelling alone, without touching the disk, how file names are separated, compared,
 * measured and possibly redirected. kWindowsNames is fixed at compile time and picks the rules, so
 * a build follows one system's naming. WindowsAliasesName is the exception: it applies the Windows
 * rules everywhere, and NameAliasedHere puts the switch in front of it.
 */
#include "path_rules.h"

#include <algorithm>
#include <array>

namespace brolo {

namespace {

// Only A to Z change. Bytes of multi-byte UTF-8 characters pass untouched, and the locale has no
// say.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

} // namespace

bool IsPathSeparator(char c) { return c == '/' || (kWindowsNames && c == '\\'); }

char NativeSeparator() { return kWindowsNames ? '\\' : '/'; }

std::string NativePath(std::string_view path) {
    std::string out(path);
    if constexpr (kWindowsNames)
        std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

std::filesystem::path PathOfUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8OfPath(const std::filesystem::path &path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool WindowsAliasesName(std::string_view name) {
    if (name.empty())
        return false;
    if (name.back() == '.' || name.back() == ' ')
        return true;
    if (name.find(':') != std::string_view::npos)
        return true;
    // A device name stands for the device with any extension after it, and
    // with blanks before the dot ("NUL .txt").
    std::string_view stem = name.substr(0, name.find('.'));
    // The stem ends at the first dot, so "NUL .tar.gz" is first "NUL " and then "NUL".
    while (!stem.empty() && stem.back() == ' ')
        stem.remove_suffix(1);
    static constexpr std::array<std::string_view, 4> kDevices = {"con", "prn", "aux", "nul"};
    for (const std::string_view device : kDevices)
        if (EqualIgnoringAsciiCase(stem, device))
            return true;
    // COM1-9 and LPT1-9, and the superscript digits ¹ ² ³ Windows also takes.
    for (const std::string_view port : {std::string_view("com"), std::string_view("lpt")}) {
        // Four bytes at least, so something is left after the port's three letters. "com10" leaves
        // "10", which matches neither test below and stays an ordinary name.
        if (stem.size() < 4 || !EqualIgnoringAsciiCase(stem.substr(0, 3), port))
            continue;
        const std::string_view digit = stem.substr(3);
        if (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9')
            return true;
        if (digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3")
            return true;
    }
    return false;
}

bool NameAliasedHere(std::string_view name) { return kWindowsNames && WindowsAliasesName(name); }

bool IsDriveOnly(std::string_view path) { return kWindowsNames && path.size() == 2 && path[1] == ':'; }

bool SameNameHere(std::string_view a, std::string_view b) {
    if constexpr (kWindowsNames)
        return EqualIgnoringAsciiCase(a, b);
    return a == b;
}

bool NameTooLong(std::string_view name) {
    if (!kWindowsNames)
        return name.size() > kNameLimit;
    // Counts UTF-16 units without converting. Continuation bytes (10xxxxxx) add nothing, and a
    // lead byte from 0xF0 up starts a four-byte character, which takes a surrogate pair. A name of
    // one-, two- and four-byte characters has 7 bytes but 1 + 1 + 2 = 4 units.
    std::size_t units = 0;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1; // a character past the first plane takes two
    }
    return units > kNameLimit;
}

} // namespace brolo
