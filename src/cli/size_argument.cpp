/*
 * Turns a typed part size into bytes, and works out sizes to suggest. ParseSizeArgument keeps the
 * unit's factor and spelling beside the byte count, so that SmallestSizeText can answer in the
 * unit the user typed. PartSizeForCount starts from a number of parts instead. Both of these take
 * SmallestPartSizeFor as their lower bound.
 */
#include "size_argument.h"

#include "catalogue.h"
#include "decimal_size.h"
#include "part_format.h"

namespace brolo::cli {

std::optional<SizeArgument> ParseSizeArgument(std::string_view text, std::string *problem) {
    const auto refuse = [&](const char *why) -> std::optional<SizeArgument> {
        if (problem != nullptr)
            *problem = Tr(why);
        return std::nullopt;
    };
    const DecimalNumber number = ReadDecimal(text);
    if (!number.hasDigits)
        return refuse(N_("not a size"));
    if (number.fractionCut || number.wholeTooLarge)
        return refuse(N_("too large, or too many decimals"));
    SizeArgument size;
    size.unitText = std::string(text.substr(number.end));
    const std::string_view suffix = size.unitText;
    if (!suffix.empty()) {
        static constexpr std::string_view kLetters = "KMGT";
        // Only the first letter may be in either case: "10mB" passes, "10Mb" does not.
        const char letter = static_cast<char>(suffix[0] >= 'a' ? suffix[0] - 'a' + 'A' : suffix[0]);
        const std::size_t power = kLetters.find(letter);
        if (power == std::string_view::npos)
            return refuse(N_("not a size"));
        const std::string_view rest = suffix.substr(1);
        unsigned base;
        if (rest.empty() || rest == "iB")
            base = 1024;
        else if (rest == "B")
            base = 1000;
        else
            return refuse(N_("not a size"));
        // K stands at index 0 and still needs one multiplication, hence <=: "M" gives 1024 x 1024,
        // "MB" 1000 x 1000.
        for (std::size_t i = 0; i <= power; ++i)
            size.unit *= base;
    } else if (number.end > 0 && text.substr(0, number.end).find('.') != std::string_view::npos) {
        // A part is whole bytes: "1.5" alone is most likely a unit forgotten.
        return refuse(N_("a size with a decimal point needs a unit (K, M, G or T)"));
    }
    const auto bytes = DecimalTimes(number, size.unit);
    if (!bytes)
        return refuse(N_("too large"));
    // Also catches a fraction of a byte that was rounded down to nothing.
    if (*bytes == 0)
        return refuse(N_("a part must be at least one byte"));
    size.bytes = *bytes;
    return size;
}

std::string SmallestSizeText(std::int64_t length, const SizeArgument &typed) {
    const std::int64_t smallest = SmallestPartSizeFor(length);
    if (typed.unit <= 1)
        return std::to_string(smallest);
    // Hundredths of the unit, rounded up: read back, they give at least `smallest` bytes.
    __extension__ typedef unsigned __int128 Wide;
    // 2600000 bytes in M give 248 hundredths, "2.48M", which reads back as 2600468. The product
    // with 100 may pass 64 bits.
    const Wide hundredths = (Wide(smallest) * 100 + typed.unit - 1) / typed.unit;
    std::string text = std::to_string(static_cast<std::uint64_t>(hundredths / 100));
    if (const auto fraction = static_cast<unsigned>(hundredths % 100); fraction != 0) {
        text += '.';
        text += static_cast<char>('0' + fraction / 10);
        // 250 hundredths become "2.5", 205 become "2.05".
        if (fraction % 10 != 0)
            text += static_cast<char>('0' + fraction % 10);
    }
    return text + typed.unitText;
}

std::int64_t PartSizeForCount(std::int64_t length, int parts) {
    if (length <= 0 || parts <= 0)
        return 0;
    // 10 bytes in 3 parts give 4, cut as 4, 4 and 2.
    const std::int64_t even = length / parts + (length % parts != 0 ? 1 : 0);
    return even > SmallestPartSizeFor(length) ? even : SmallestPartSizeFor(length);
}

} // namespace brolo::cli
