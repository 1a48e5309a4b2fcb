#include "size_argument.h"

#include "decimal_size.h"

namespace brolo::cli {

std::optional<std::int64_t> ParseSizeArgument(std::string_view text) {
    const DecimalNumber number = ReadDecimal(text);
    if (!number.hasDigits || number.fractionCut || number.wholeTooLarge)
        return std::nullopt;
    const std::string_view suffix = text.substr(number.end);
    std::uint64_t multiplier = 1;
    if (!suffix.empty()) {
        static constexpr std::string_view kLetters = "KMGT";
        const char letter = static_cast<char>(suffix[0] >= 'a' ? suffix[0] - 'a' + 'A' : suffix[0]);
        const std::size_t power = kLetters.find(letter);
        if (power == std::string_view::npos)
            return std::nullopt;
        const std::string_view rest = suffix.substr(1);
        unsigned base;
        if (rest.empty() || rest == "iB")
            base = 1024;
        else if (rest == "B")
            base = 1000;
        else
            return std::nullopt;
        for (std::size_t i = 0; i <= power; ++i)
            multiplier *= base;
    }
    const auto bytes = DecimalTimes(number, multiplier);
    if (!bytes || *bytes == 0)
        return std::nullopt;
    return bytes;
}

} // namespace brolo::cli
