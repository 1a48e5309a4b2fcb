#pragma once
// The file layer, identity and status: what stands at a name, and
// the system's reasons when it cannot be told. Compared by device and inode,
// never by spelling.

#include <cstdint>
#include <optional>
#include <string>

namespace brolo {

// What makes two paths the same file: no spelling of a path (relative, "..",
// a linked folder) can make two different files look alike, or the reverse.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileId &) const = default;
};
// The file the name itself stands for; a link is not followed.
std::optional<FileId> IdOfName(const std::string &path);
// The file the name leads to, links followed.
std::optional<FileId> IdOfLinkedFile(const std::string &path);

// Reasons the system has no errno for; SystemReason words them.
inline constexpr int kErrNotRegularFile = 10001;
inline constexpr int kErrSymbolicLink = 10002;

// The system's own words for an error the layer reported (an errno, or a
// Windows code); the layer's own reasons above are worded by the caller.
std::string SystemErrorText(int error);

// What stands at a name.
struct NameStatus {
    enum Kind { Missing, Regular, Link, Folder, Other } kind = Missing;
    std::int64_t size = 0; // a regular file's length
    FileId id;
    int error = 0; // why nothing could be looked at (ENOENT when nothing is there)
    std::uint32_t links = 1; // names the file has (hard links)
    bool ownedByUs = true;   // this process's user owns it (always, where files have no owner to compare)
    // Who may read and write it, as POSIX permission bits (on Windows 0666,
    // or 0444 for a read-only file), and its owner and group where files have them.
    std::uint32_t permissions = 0666;
    std::uint32_t owner = 0;
    std::uint32_t ownerGroup = 0;
    bool exists() const { return kind != Missing; }
    // A file that could be ours to go on writing or to remove: a regular
    // file of this user's with no other name, so nothing elsewhere changes with it.
    bool soleOwnRegular() const { return kind == Regular && links == 1 && ownedByUs; }
};
// The name itself: a link at it is reported as a link, not followed.
NameStatus StatusOfName(const std::string &path);
// Whatever the name leads to, links followed.
NameStatus StatusOfLinkedName(const std::string &path);

} // namespace brolo
