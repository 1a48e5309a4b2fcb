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

// Text as a shell reads it back, as coreutils' ls --quoting-style=shell-escape
// prints names: plain when nothing in it needs quoting, else in single
// quotes, a quote as '\'' and a control character or a byte that is not
// UTF-8 as $'\t' or $'\377' between quoted stretches. (On Windows the
// separator \ needs no quoting.)
std::string Quoted(const std::string &text);
// A path as a line names it: shown as typed, and quoted.
std::string Named(const std::string &path);
// The file name a path ends in, quoted.
std::string NamedFile(const std::string &path);
// "NAME.0 to NAME.5" (the two files' names, quoted), or the one name when they are the same.
std::string NamedRange(const std::string &first, const std::string &last);

} // namespace brolo::cli
