/*
 * Turns typed decimal text into an integer whole part and an integer fraction, then scales both by
 * a unit into a byte count. ReadDecimal does not reject anything: "" and "." both come back as
 * zero, so a caller has to look at hasDigits and end.
 */
#include "decimal_size.h"

#include <limits>

namespace brolo {

namespace {
__extension__ typedef unsigned __int128 Wide;
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
} // namespace

DecimalNumber ReadDecimal(std::string_view text) {
    DecimalNumber number;
    std::size_t at = 0;
    Wide whole = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
        // Once past 64 bits the sum stops growing, so Wide cannot overflow, yet digits are still
        // consumed and end lands after the last one.
        if (!number.wholeTooLarge) {
            whole = whole * 10 + static_cast<unsigned>(text[at] - '0');
            number.wholeTooLarge = whole > std::numeric_limits<std::uint64_t>::max();
        }
        number.hasDigits = true;
    }
    number.whole = static_cast<std::uint64_t>(whole);
    if (at < text.size() && text[at] == '.') {
        for (++at; at < text.size() && IsDigit(text[at]); ++at) {
            number.hasDigits = true;
            if (number.fractionDigits == kMaxFractionDigits) {
                number.fractionCut = true;
                continue;
            }
            number.fraction = number.fraction * 10 + static_cast<unsigned>(text[at] - '0');
            ++number.fractionDigits;
        }
    }
    number.end = at;
    return number;
}

std::optional<std::int64_t> DecimalTimes(const DecimalNumber &number, std::uint64_t unit) {
    if (number.wholeTooLarge)
        return std::nullopt;
    // "1.45" with unit 1048576 has fraction 45 and scale 100: 1048576 + 47185920 / 100 = 1048576 +
    // 471859 = 1520435. Dividing last loses only the part below one byte.
    Wide scale = 1;
    for (int i = 0; i < number.fractionDigits; ++i)
        scale *= 10;
    // Neither product can pass 2^128: the whole part is below 2^64, the
    // fraction below 10^18, and no unit reaches 2^64 / 10^18.
    const Wide bytes = Wide{number.whole} * unit + Wide{number.fraction} * unit / scale;
    if (bytes > static_cast<Wide>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return static_cast<std::int64_t>(bytes);
}

} // namespace brolo
