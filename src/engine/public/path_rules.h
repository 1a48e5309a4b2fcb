#pragma once
// How the system the program runs on spells and compares file names, in one
// place: which characters separate folders, which names it treats as the same
// file, and which it turns into something else (a device, a stream).

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace brolo {

#ifdef _WIN32
inline constexpr bool kWindowsNames = true;
#else
inline constexpr bool kWindowsNames = false;
#endif

// "/" everywhere; on Windows "\" too.
bool IsPathSeparator(char c);
// The separator this system writes paths with.
char NativeSeparator();
// The path as the user's system writes it (on Windows every "/" becomes "\").
std::string NativePath(std::string_view path);

// UTF-8 text to a path and back, whatever the system's own code page.
std::filesystem::path PathOfUtf8(std::string_view utf8);
std::string Utf8OfPath(const std::filesystem::path &path);

// True when Windows would not open a file of exactly this name: it drops
// trailing dots and blanks, reads a device name (CON, NUL, COM1…, with or
// without an extension) as the device, and ":" as a data stream of another file.
// Checked on every system; enforced where names are Windows names.
bool WindowsAliasesName(std::string_view name);
// The same where names are Windows names; never elsewhere.
bool NameAliasedHere(std::string_view name);
// Whether a path names a drive alone ("C:" on Windows): there already, never made.
bool IsDriveOnly(std::string_view path);

// The most a file name may take: 255 bytes on Linux, 255 UTF-16 units on
// Windows (a name within 255 bytes is within it everywhere).
inline constexpr std::size_t kNameLimit = 255;
// Whether a name (UTF-8) is longer than this system lets a file have.
bool NameTooLong(std::string_view name);

// Whether two names of the same folder lead to the same entry by spelling
// alone: exactly equal, or on Windows equal but for letter case.
bool SameNameHere(std::string_view a, std::string_view b);

} // namespace brolo
