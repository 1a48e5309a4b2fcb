#pragma once
// The one reader of sizes typed as decimal numbers ("3", "1.45", ".5"), for
// the window's part size in MiB and the terminal tool's --size. Exact decimal
// arithmetic: 1.45 MiB is 1,520,435 bytes, not a floating-point neighbour.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brolo {

struct DecimalNumber {
    std::uint64_t whole = 0;
    bool wholeTooLarge = false; // the whole part passed 2^64; `whole` is then meaningless
    std::uint64_t fraction = 0; // the first kMaxFractionDigits digits after the point
    int fractionDigits = 0;
    bool fractionCut = false;   // more digits followed than were kept
    bool hasDigits = false;
    std::size_t end = 0;        // where the number ends in the text
};

inline constexpr int kMaxFractionDigits = 18;

// Reads ASCII digits, then optionally "." and more digits, from the start of the text.
DecimalNumber ReadDecimal(std::string_view text);

// number × unit (below 2^40 × 1024), rounded down to a whole byte; no value
// when it passes the largest file size (2^63 - 1) or the whole part was too
// large to read.
std::optional<std::int64_t> DecimalTimes(const DecimalNumber &number, std::uint64_t unit);

} // namespace brolo
