#pragma once
// Small file-system and text routines shared by the engines and the panels.
// None of them shows anything; each reports through its result.

#include <cstddef>
#include <cstdint>
#include <optional>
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
// Removes a folder that is empty; 0 or errno (a folder with anything in it stays).
int RemoveEmptyFolder(const std::string &path);
// Whether this process may create files in the folder: 0, or the reason not.
int WriteAccessTo(const std::string &folder);
// Whether the file at `path`, links followed, is a regular file this process
// may read: 0, or the reason not (kErrNotRegularFile for anything else).
int ReadAccessTo(const std::string &path);
// The bytes of a small regular file (links followed): none when it cannot be
// read whole, is empty or is longer than `most`. A FIFO or device at the name
// is never waited on.
std::optional<std::string> ReadSmallFile(const std::string &path, std::size_t most);
// The path of an existing regular file with every component as the file system
// stores it: relative paths are made absolute against the working folder, and
// each component is matched exactly, or else by the one entry of its folder
// that equals it ignoring letter case. "" when the file cannot be found.
std::string ResolveLongPath(const std::string &path);

} // namespace brolo
