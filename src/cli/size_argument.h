#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brolo::cli {

// A size as `split -b` takes it: bytes, or a number (a decimal point allowed)
// followed by K, M, G, T (powers of 1024; KiB… too) or KB, MB, GB, TB (powers
// of 1000). The result is rounded down to whole bytes. No value when the text
// is not such a size, is 0, or does not fit 63 bits.
std::optional<std::int64_t> ParseSizeArgument(std::string_view text);

} // namespace brolo::cli
