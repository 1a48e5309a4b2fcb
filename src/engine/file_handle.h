#pragma once
// The file layer, opening: files opened for one operation, new files that
// never write through a link, and files held locked while a run uses them.
// Paths are UTF-8 on every system; descriptors are small integers on every
// system (on Windows, C runtime descriptors over handles the layer opened itself).

#include "file_identity.h"

#include <cstdint>
#include <optional>
#include <string>

namespace brolo {

class FileHandle {
public:
    FileHandle() = default;
    ~FileHandle();
    FileHandle(FileHandle &&other) noexcept;
    FileHandle &operator=(FileHandle &&other) noexcept;
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;

    // On failure the handle is invalid and error() holds errno.
    static FileHandle OpenRead(const std::string &path);
    // Opens a regular file for reading and nothing else: a FIFO or a device is
    // never waited on, and with followLink false a link at the name is refused
    // (kErrSymbolicLink) rather than read through.
    static FileHandle OpenRegular(const std::string &path, bool followLink);
    // Removes whatever file or link stands at the name, then creates the file
    // anew and exclusively, so an existing link is never written through.
    static FileHandle CreateFresh(const std::string &path);
    // Creates the file exclusively, for writing and reading back; fails when the name is taken.
    static FileHandle CreateNew(const std::string &path);
    static FileHandle OpenWriteExisting(const std::string &path);
    // Creates a new file named `pattern` with its last six characters (XXXXXX)
    // made unique, for writing and reading back; `pattern` becomes its name.
    static FileHandle CreateTemporary(std::string &pattern);
    // The same, for a file that never keeps a name: it goes when the handle closes.
    static FileHandle CreateNameless(std::string pattern);

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int error() const { return error_; }
    // Length of the open file, or -1.
    std::int64_t length() const;
    // Closes and returns 0 or the errno of a failed close.
    int close();

private:
    friend int CreateLocked(const std::string &path, FileHandle &out, bool clearLeftover);
    friend int OpenLocked(const std::string &path, FileHandle &out);
    explicit FileHandle(int fd, int error) : fd_(fd), error_(error) {}
    int fd_ = -1;
    int error_ = 0;
};

// Creates `path` anew for writing and holds an exclusive lock on it for as long
// as the handle is open. A file left at the name by a run that died (unlocked)
// is removed first when `clearLeftover` (a name nobody else uses), else gives
// EEXIST; one that another run holds gives EWOULDBLOCK.
int CreateLocked(const std::string &path, FileHandle &out, bool clearLeftover = true);
// Opens the regular file at `path` for reading and writing, as it is, with the
// same lock; EWOULDBLOCK when another run holds it.
int OpenLocked(const std::string &path, FileHandle &out);

// What an open file is: its identity and status, as of its name.
std::optional<FileId> IdOfFile(int fd);
NameStatus StatusOfFile(int fd);
// A Windows error code with no errno of its own is carried as this plus the code.
inline constexpr int kErrWindowsBase = 0x20000000;

} // namespace brolo
