#pragma once
// Small text routines of the desktop program's wording.

#include <cstdint>
#include <string>
#include <string_view>

namespace brolo {

// 1234567 -> "1,234,567"; 0 -> "0".
std::string ponComa(std::int64_t number);
// Replaces up to count occurrences of find (all when count < 0) from the
// 1-based position start; compareMode 1 ignores (ASCII) case.
std::string Remplaza(std::string_view text, std::string_view find, std::string_view replacement,
                     std::int64_t start, std::int64_t count, int compareMode);

// The system's reason for an errno value.
std::string SystemReason(int error);


} // namespace brolo
