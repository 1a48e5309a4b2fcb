#include "size_argument.h"

#include <string>

namespace brolo::cli {

namespace {
__extension__ typedef unsigned __int128 Wide;
} // namespace

std::optional<std::int64_t> ParseSizeArgument(std::string_view text) {
    std::size_t at = 0;
    Wide whole = 0;
    std::string fraction;
    bool digits = false;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        whole = whole * 10 + static_cast<unsigned>(text[at] - '0');
        if (whole > (Wide{1} << 64))
            return std::nullopt;
        digits = true;
        ++at;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            fraction += text[at++];
        digits = digits || !fraction.empty();
    }
    if (!digits || fraction.size() > 18)
        return std::nullopt;

    const std::string_view suffix = text.substr(at);
    Wide multiplier = 1;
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
    // Exact decimal arithmetic: 2.5M is 2,621,440 bytes, not a floating-point neighbour.
    Wide scale = 1;
    Wide fractionValue = 0;
    for (char c : fraction) {
        scale *= 10;
        fractionValue = fractionValue * 10 + static_cast<unsigned>(c - '0');
    }
    const Wide bytes = whole * multiplier + fractionValue * multiplier / scale;
    if (bytes == 0 || bytes > static_cast<Wide>(INT64_MAX))
        return std::nullopt;
    return static_cast<std::int64_t>(bytes);
}

} // namespace brolo::cli
