#pragma once
// Part sizes as the terminal tool takes them, and what to suggest when one
// gives too many parts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brolo::cli {

struct SizeArgument {
    std::int64_t bytes = 0;
    std::uint64_t unit = 1;  // what the number was multiplied by
    std::string unitText;    // the unit as typed: "", "M", "MB", "KiB"...
};

// A size as `split -b` takes it: whole bytes, or a number (a decimal point
// allowed only then) followed by K, M, G, T (powers of 1024; KiB… too) or KB,
// MB, GB, TB (powers of 1000). Rounded down to whole bytes. No value, and the
// reason in `problem`, when the text is not such a size, is 0, or does not
// fit 63 bits.
std::optional<SizeArgument> ParseSizeArgument(std::string_view text, std::string *problem = nullptr);

// That size written in the unit the user typed, rounded up to two decimals
// (e.g. "2.48M"); plain bytes when no unit was typed.
std::string SmallestSizeText(std::int64_t length, const SizeArgument &typed);

// The smallest part size that gives at most `parts` parts and that the
// 1000-part rule accepts.
std::int64_t PartSizeForCount(std::int64_t length, int parts);

} // namespace brolo::cli
