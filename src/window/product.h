#pragma once
// Facts about the product that more than one window shows.

namespace brolo::window {

// The product's web address; a placeholder under the reserved .example domain
// until the product has a real one.
inline constexpr const char *kWebAddress = "www.brolo.example";
inline constexpr const char *kProductName = "Brolo";
inline constexpr const char *kMaker = "Quorvell";
inline constexpr const char *kWindowTitle = "Brolo v3.7";

} // namespace brolo::window

namespace brolo::app {
using window::kMaker;
using window::kProductName;
using window::kWebAddress;
using window::kWindowTitle;
} // namespace brolo::app
