#pragma once
// Facts about the product that more than one window shows.

namespace brolo::app {

// The product's web address; a placeholder under the reserved .example domain
// until the product has a real one.
inline constexpr const char *kWebAddress = "www.brolo.example";
inline constexpr const char *kProductName = "Brolo";
inline constexpr const char *kMaker = "Quorvell";
inline constexpr const char *kWindowTitle = "Brolo v3.7";

} // namespace brolo::app
