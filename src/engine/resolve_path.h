#pragma once

#include <string>

namespace brolo {

// The path of an existing regular file with every component as the file system
// stores it: relative paths are made absolute against the working folder, and
// each component is matched exactly, or else by the one entry of its folder
// that equals it ignoring letter case. "" when the file cannot be found.
std::string ResolveLongPath(const std::string &path);

} // namespace brolo
