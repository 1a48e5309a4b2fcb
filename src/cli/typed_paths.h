#pragma once
// Paths as the user typed them. Commands work on whole paths, but a line
// names a file the way it was typed (relative stays relative, a device name
// stays a name), as coreutils, xz and zstd do.

#include <string>

namespace brolo::cli {

// A path the user typed and the whole path it stands for: files under it, or
// beside it, are named from then on as the typed path names them.
void RememberTyped(const std::string &typed, const std::string &whole);
// `path` as the user would name it, with this system's separators.
std::string Shown(const std::string &path);

} // namespace brolo::cli
