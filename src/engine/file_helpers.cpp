/*
 * Answers small questions about paths and files for the engines by combining the lower file
 * layer's calls. Path splitting rests on one search for the last separator, and the folder and
 * name helpers build on it. Status checks follow links, so a link to a regular file counts as that
 * file. Where the lower layer returns an error number, the helpers that give only a bool either
 * drop it or put it in errno.
 */
#include "file_helpers.h"

#include "crc_calculator.h"
#include "file_handle.h"
#include "file_identity.h"
#include "file_names.h"
#include "path_rules.h"
#include "read_write.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

namespace brolo {

bool FileExists(const std::string &path) { return StatusOfLinkedName(path).kind == NameStatus::Regular; }

namespace {

// Where the last separator of the path stands (on Linux "\\" is an ordinary
// character of a file name; on Windows it separates as "/" does).
std::size_t LastSeparator(std::string_view path) {
    const auto at = std::find_if(path.rbegin(), path.rend(), IsPathSeparator);
    // A reverse iterator's distance from rend() is the index plus one: in "a/b" the separator
    // gives 2, less one is index 1.
    return at == path.rend() ? std::string_view::npos : static_cast<std::size_t>(path.rend() - at) - 1;
}

} // namespace

std::string FileNameOfPath(std::string_view path) {
    const std::size_t at = LastSeparator(path);
    if (at == std::string_view::npos)
        return "";
    return std::string(path.substr(at + 1));
}

std::string FolderOfPath(std::string_view path) {
    const std::size_t at = LastSeparator(path);
    if (at == std::string_view::npos)
        return "";
    return std::string(path.substr(0, at + 1));
}

std::int64_t FileSize64(const std::string &path) {
    const NameStatus status = StatusOfLinkedName(path);
    // An empty file, a missing one and a folder all give 0, so the result alone cannot tell them
    // apart.
    return status.kind == NameStatus::Regular ? status.size : 0;
}

std::string WithTrailingSeparator(std::string_view folder) {
    // An empty folder means the working folder, never the root.
    std::string out = folder.empty() ? std::string(".") : std::string(folder);
    // back() is valid here because an empty folder has already become ".".
    if (!IsPathSeparator(out.back()))
        out += NativeSeparator();
    return out;
}

bool FolderIsWritable(std::string_view folder) {
    // A file with no name, or one whose name goes at once: nothing of it can
    // stay in the user's folder, and no file of the user's is ever removed.
    FileHandle probe = FileHandle::CreateNameless(WithTrailingSeparator(folder) + ".brolo-probe-XXXXXX");
    return probe.valid();
}

std::string PathWithSuffix(const std::string &path, std::string_view suffix) {
    const std::string folder = FolderOfPath(path);
    // Cut by the folder's length rather than taken from FileNameOfPath, which gives "" for a bare
    // name with no separator.
    const std::string name = path.substr(folder.size());
    if (name.size() + suffix.size() <= kNameLimit)
        return path + std::string(suffix);
    char mark[10];
    std::snprintf(mark, sizeof mark, "~%08X", Crc32Update(0, name.data(), name.size()));
    // The 9 is the mark's length, "~" and eight digits. With a 260-byte name and a 4-byte suffix,
    // 242 bytes are kept, and 242 + 9 + 4 comes to exactly 255.
    std::size_t keep = std::min(name.size(), kNameLimit - suffix.size() - 9);
    // Steps back while the first byte to be dropped is a UTF-8 continuation byte, so the cut lands
    // between characters.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep; // never half a character
    return folder + name.substr(0, keep) + mark + std::string(suffix);
}

// A file that is already gone also gives false, as does an empty path.
bool DeleteFileQuiet(const std::string &path) { return !path.empty() && RemoveName(path) == 0; }

// Folders made before a failure are left in place and stay listed in `made`, so the caller can
// remove them.
bool MakeFolderPath(std::string_view path, std::vector<std::string> *made) {
    if (path.empty())
        return false;
    std::string prefix;
    std::size_t from = 0;
    for (;;) {
        const auto found = std::find_if(path.begin() + static_cast<std::ptrdiff_t>(from), path.end(), IsPathSeparator);
        if (found == path.end())
            break;
        const auto slash = static_cast<std::size_t>(found - path.begin());
        const std::string_view piece = path.substr(from, slash - from);
        prefix += piece;
        prefix += '/';
        from = slash + 1;
        if (piece.empty() || piece == "." || piece == "..")
            continue; // the root, a doubled separator, or a step that names an existing folder
        const std::string folder = prefix.substr(0, prefix.size() - 1);
        if (IsDriveOnly(folder))
            continue;
        // Existing folders are passed over and not listed in `made`, which must name only what
        // this call created.
        if (StatusOfLinkedName(folder).kind == NameStatus::Folder)
            continue;
        if (const int error = MakeFolder(folder); error != 0) {
            errno = error;
            return false;
        }
        if (made != nullptr)
            made->push_back(folder);
    }
    prefix += path.substr(from);
    // The last folder gets no existence check, so success means this call created it. For "/a/b",
    // the loop handles "/a" and this line makes "/a/b".
    if (const int error = MakeFolder(prefix); error != 0) {
        errno = error;
        return false;
    }
    if (made != nullptr)
        made->push_back(prefix);
    return true;
}

bool SyncFile(const std::string &path) {
    if (const int error = SyncFileByName(path); error != 0) {
        errno = error;
        return false;
    }
    return true;
}

int ReadAccessTo(const std::string &path) {
    const FileHandle file = FileHandle::OpenRegular(path, true);
    return file.valid() ? 0 : file.error();
}

std::optional<std::string> ReadSmallFile(const std::string &path, std::size_t most) {
    const FileHandle file = FileHandle::OpenRegular(path, true);
    if (!file.valid())
        return std::nullopt;
    const std::int64_t length = file.length();
    // Covers a failed length query (-1) and an empty file too: both give no value, never an empty
    // string.
    if (length <= 0 || length > static_cast<std::int64_t>(most))
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(length), '\0');
    // A file that shrank after its length was taken reads short and is refused rather than
    // returned with zero bytes at its end.
    if (ReadFull(file.fd(), bytes.data(), bytes.size()) != length)
        return std::nullopt;
    return bytes;
}

} // namespace brolo
