#pragma once
// Small file-system and text routines shared by the engines and the panels.
// None of them shows anything; each reports through its result.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brolo {

// True for a regular file whose length can be read (a folder is not a file).
bool FileExists(const std::string &path);
// Text after the last "/"; "" when there is none or the path ends in one.
std::string FileNameOfPath(std::string_view path);
// Text up to and including the last "/"; "" when there is none.
std::string FolderOfPath(std::string_view path);
// 64-bit length of a file; 0 when it cannot be found.
std::int64_t FileSize64(const std::string &path);

// The folder with the system's separator appended when it ends in none; "./"
// (".\\" on Windows) for "".
std::string WithTrailingSeparator(std::string_view folder);

// Whether a file can be created in the folder: one is, with no name (or a
// unique one removed at once), so a killed run leaves none behind.
bool FolderIsWritable(std::string_view folder);
bool DeleteFileQuiet(const std::string &path);
// `path` with `suffix` added to its file name, the name kept within the 255
// bytes a name may have: where the whole would not fit, the name's start, a
// mark of the whole name ("~" and eight hex digits of its CRC-32), then the suffix.
std::string PathWithSuffix(const std::string &path, std::string_view suffix);
// Creates every missing folder of the path from the left; false on any error
// (the last folder already existing included), with errno set.
// `made`: the folders it created, outermost first.
bool MakeFolderPath(std::string_view path, std::vector<std::string> *made = nullptr);
// Flushes a file's data to stable storage.
bool SyncFile(const std::string &path);

} // namespace brolo
