/*
 * Groups a number's digits with commas, replaces a text inside another, and words an error number.
 * Each routine works on its arguments alone; Remplaza compares through SameAt, which folds ASCII
 * letters only and leaves other bytes as they are.
 */
#include "text_tools.h"

#include "file_identity.h"

#include <cstring>

namespace brolo {

// Pads to whole groups of three, joins them, then strips the padding: -1234567 becomes
// "001234567", "001,234,567", "1,234,567" and at last "-1,234,567".
std::string ponComa(std::int64_t number) {
    // Zero must leave here: stripping the leading zeros below would erase all of it.
    if (number == 0)
        return "0";
    const bool negative = number < 0;
    std::string digits = std::to_string(number);
    // The sign is cut from the text rather than the number negated, since the lowest 64-bit value
    // has no positive counterpart.
    if (negative)
        digits.erase(0, 1);
    if (digits.size() % 3 != 0)
        digits = std::string(3 - digits.size() % 3, '0') + digits;
    std::string out;
    for (std::size_t i = 0; i < digits.size(); i += 3) {
        if (!out.empty())
            out += ',';
        out += digits.substr(i, 3);
    }
    const std::size_t firstNonZero = out.find_first_not_of('0');
    out.erase(0, firstNonZero);
    if (negative)
        out.insert(out.begin(), '-');
    return out;
}

namespace {

bool SameAt(std::string_view text, std::size_t at, std::string_view find, bool ignoreCase) {
    if (at + find.size() > text.size())
        return false;
    for (std::size_t i = 0; i < find.size(); ++i) {
        char a = text[at + i];
        char b = find[i];
        if (ignoreCase) {
            if (a >= 'A' && a <= 'Z')
                a = static_cast<char>(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z')
                b = static_cast<char>(b - 'A' + 'a');
        }
        if (a != b)
            return false;
    }
    return true;
}

} // namespace

// One pass from left to right that never looks at replaced text again: "aa" in "aaa" is replaced
// once and the last "a" stays. The text before start is kept, but a start past the end gives "".
std::string Remplaza(std::string_view text, std::string_view find, std::string_view replacement,
                     std::int64_t start, std::int64_t count, int compareMode) {
    if (start < 1)
        start = 1;
    if (static_cast<std::uint64_t>(start) > text.size())
        return "";
    // An empty find would match everywhere without moving pos forward, so the loop would not end
    // for a negative count.
    if (find.empty())
        return std::string(text);
    const bool ignoreCase = compareMode == 1;
    std::string out(text.substr(0, static_cast<std::size_t>(start - 1)));
    std::size_t pos = static_cast<std::size_t>(start - 1);
    std::int64_t done = 0;
    while (pos < text.size()) {
        if ((count < 0 || done < count) && SameAt(text, pos, find, ignoreCase)) {
            out += replacement;
            pos += find.size();
            ++done;
        } else {
            out += text[pos++];
        }
    }
    return out;
}

// The two kinds tested first have fixed English wording; other values are left to the system.
std::string SystemReason(int error) {
    if (error == kErrNotRegularFile)
        return "not a regular file";
    if (error == kErrSymbolicLink)
        return "a symbolic link, which is not followed";
    return SystemErrorText(error);
}

} // namespace brolo
