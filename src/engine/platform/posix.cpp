// The file layer on POSIX systems (Linux): descriptors, lstat identities,
// flock locks and the kernel's own copy.
#include "file_handle.h"
#include "file_identity.h"
#include "file_names.h"
#include "platform/system_files.h"
#include "read_write.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace brolo {

namespace {

// Device and inode together name one file, so two hard links to it give equal ids.
FileId IdOf(const struct stat &st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Takes the result of a stat call just made, and on failure reads errno, so no other call may come
// between. Size is set for regular files only.
NameStatus StatusFrom(int rc, const struct stat &st) {
    NameStatus status;
    if (rc != 0) {
        status.error = errno;
        return status;
    }
    status.id = IdOf(st);
    status.links = static_cast<std::uint32_t>(st.st_nlink);
    status.ownedByUs = st.st_uid == ::geteuid();
    status.permissions = static_cast<std::uint32_t>(st.st_mode & 0777);
    status.owner = static_cast<std::uint32_t>(st.st_uid);
    status.ownerGroup = static_cast<std::uint32_t>(st.st_gid);
    if (S_ISREG(st.st_mode)) {
        status.kind = NameStatus::Regular;
        status.size = static_cast<std::int64_t>(st.st_size);
    } else if (S_ISLNK(st.st_mode)) {
        status.kind = NameStatus::Link;
    } else if (S_ISDIR(st.st_mode)) {
        status.kind = NameStatus::Folder;
    } else {
        status.kind = NameStatus::Other;
    }
    return status;
}

} // namespace

std::string SystemErrorText(int error) { return std::strerror(error); }

// Describes the name itself: a symbolic link is reported as Link, not as its target. An empty path
// is answered as missing without a system call.
NameStatus StatusOfName(const std::string &path) {
    struct stat st{};
    if (path.empty())
        return {NameStatus::Missing, 0, {}, ENOENT};
    return StatusFrom(::lstat(path.c_str(), &st), st);
}

// Follows symbolic links, so the status is the target's, and a dangling link counts as an error.
NameStatus StatusOfLinkedName(const std::string &path) {
    struct stat st{};
    if (path.empty())
        return {NameStatus::Missing, 0, {}, ENOENT};
    return StatusFrom(::stat(path.c_str(), &st), st);
}

NameStatus StatusOfFile(int fd) {
    struct stat st{};
    if (fd < 0) {
        NameStatus status;
        status.error = EBADF;
        return status;
    }
    return StatusFrom(::fstat(fd, &st), st);
}

std::optional<FileId> IdOfName(const std::string &path) {
    const NameStatus status = StatusOfName(path);
    return status.exists() ? std::optional(status.id) : std::nullopt;
}

std::optional<FileId> IdOfLinkedFile(const std::string &path) {
    const NameStatus status = StatusOfLinkedName(path);
    return status.exists() ? std::optional(status.id) : std::nullopt;
}

std::optional<FileId> IdOfFile(int fd) {
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return IdOf(st);
}

FileHandle FileHandle::OpenRead(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FileHandle(-1, errno);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return FileHandle(fd, 0);
}

// Opens for reading and accepts regular files only. The type is checked on the open descriptor
// rather than on the name, so the file checked is the file that gets read.
FileHandle FileHandle::OpenRegular(const std::string &path, bool followLink) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    const int fd = ::open(path.c_str(), flags);
    // With O_NOFOLLOW, ELOOP means the last name is a link, which gets its own code. When links
    // are followed it means too many of them, and stays as it is.
    if (fd < 0)
        return FileHandle(-1, !followLink && errno == ELOOP ? kErrSymbolicLink : errno);
    FileHandle file(fd, 0);
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        return FileHandle(-1, errno);
    if (!S_ISREG(st.st_mode))
        return FileHandle(-1, kErrNotRegularFile);
    ::fcntl(fd, F_SETFL, O_RDONLY);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return file;
}

// O_EXCL makes this fail with EEXIST when anything has the name, even a dangling link. The
// process's umask narrows the 0666.
FileHandle FileHandle::CreateNew(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    return fd < 0 ? FileHandle(-1, errno) : FileHandle(fd, 0);
}

// Neither creates nor truncates: a missing file is an error, and existing content stays until it
// is overwritten.
FileHandle FileHandle::OpenWriteExisting(const std::string &path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    return fd < 0 ? FileHandle(-1, errno) : FileHandle(fd, 0);
}

// The pattern must end in XXXXXX. mkostemp writes the chosen name into it, so on success the
// caller's string holds the real path.
FileHandle FileHandle::CreateTemporary(std::string &pattern) {
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    return fd < 0 ? FileHandle(-1, errno) : FileHandle(fd, 0);
}

FileHandle FileHandle::CreateNameless(std::string pattern) {
    // A file that never has a name, where the file system can make one.
    const std::size_t slash = pattern.rfind('/');
    // The file is made in the pattern's folder: "/data/x" gives "/data/", and a bare "x" gives the
    // current folder.
    const std::string folder = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
    if (const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); fd >= 0)
        return FileHandle(fd, 0);
    // Where O_TMPFILE fails, a named file is made and unlinked at once; its data lives on until
    // the descriptor is closed.
    FileHandle file = CreateTemporary(pattern);
    if (file.valid())
        ::unlink(pattern.c_str());
    return file;
}

std::int64_t FileHandle::length() const {
    struct stat st{};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

int FileHandle::close() {
    if (fd_ < 0)
        return 0;
    // The descriptor is forgotten before the result is known, so a second close returns 0 and
    // cannot hit a number that has since been reused.
    const int rc = ::close(std::exchange(fd_, -1));
    return rc == 0 ? 0 : errno;
}

// A read-only descriptor is enough, as fsync flushes the file's data whoever wrote it.
FileHandle sys::OpenForFlush(const std::string &path) { return FileHandle::OpenRead(path); }

// One system call: it may return fewer bytes than asked, 0 at the end, or -1 with errno set.
long long sys::ReadSome(int fd, void *buffer, std::size_t n) { return ::read(fd, buffer, n); }

// Reads at the given offset and leaves the descriptor's own position alone.
long long sys::ReadSomeAt(int fd, void *buffer, std::size_t n, std::int64_t offset) {
    return ::pread(fd, buffer, n, static_cast<off_t>(offset));
}

long long sys::WriteSome(int fd, const void *buffer, std::size_t n) { return ::write(fd, buffer, n); }

long long sys::WriteSomeAt(int fd, const void *buffer, std::size_t n, std::int64_t offset) {
    return ::pwrite(fd, buffer, n, static_cast<off_t>(offset));
}

// The null offsets make both descriptors' positions move on by the bytes copied. The count
// returned can be less than n, so a caller has to loop.
long long sys::KernelCopy(int in, int out, std::size_t n) {
    return ::copy_file_range(in, nullptr, out, nullptr, n, 0);
}

// The event is reported only after fsync succeeded; a failure returns its errno and reports
// nothing.
int SyncOpenFile(int fd, const std::string &path) {
    if (::fsync(fd) != 0)
        return errno;
    sys::ReportFileEvent(FileEvent::Synced, path);
    return 0;
}

// Only starts the writing and does not wait for it, so it is no substitute for SyncOpenFile.
void StartWriteback(int fd, std::int64_t offset, std::int64_t length) {
    ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

void BackWithMemory(void *buffer, std::size_t n) {
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(buffer);
    // Rounds inward to the whole pages inside the buffer. With 4096-byte pages, a start of 5000
    // and 10000 bytes, first is 8192 and end is 12288: one page. A small buffer may hold none.
    const std::uintptr_t first = (start + page - 1) / page * page, end = (start + n) / page * page;
    // Older kernels refuse the advice: the pages then come at first touch, as always.
    if (end > first)
        ::madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)buffer;
    (void)n;
#endif
}

// Syncing a folder makes its entries durable, such as a new or renamed file, which syncing the
// file alone does not promise. An empty folder means the current one.
int SyncFolder(const std::string &folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = SyncOpenFile(fd, folder);
    ::close(fd);
    return error;
}

int SeekTo(int fd, std::int64_t offset) {
    return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
}

// Cuts or extends the file; an extended stretch reads as zeros.
int ResizeOpenFile(int fd, std::int64_t length) {
    return ::ftruncate(fd, static_cast<off_t>(length)) != 0 ? errno : 0;
}

// Removes one name, and a symbolic link itself rather than its target. The data stays while
// another link or an open descriptor holds it.
int RemoveName(const std::string &path) { return ::unlink(path.c_str()) != 0 ? errno : 0; }

int MakeFolder(const std::string &path) { return ::mkdir(path.c_str(), 0777) != 0 ? errno : 0; }

int RemoveEmptyFolder(const std::string &path) { return ::rmdir(path.c_str()) != 0 ? errno : 0; }

int WriteAccessTo(const std::string &folder) {
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0 ? errno : 0;
}

std::optional<std::int64_t> FreeBytesIn(const std::string &folder) {
    struct statvfs fs{};
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &fs) != 0)
        return std::nullopt;
    // Counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of 4096
    // bytes give 4096000.
    return static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
}

// Gives bare names without the folder, in whatever order the file system returns them. The error
// is set only when the folder cannot be opened.
std::optional<std::vector<std::string>> NamesInFolder(const std::string &folder, int &error) {
    DIR *dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        error = errno;
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

int ProcessId() { return static_cast<int>(::getpid()); }

// Fails with EEXIST when the target name is taken, instead of replacing it.
int RenameNoReplace(const std::string &from, const std::string &to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        sys::ReportFileEvent(FileEvent::Renamed, to);
        return 0;
    }
    // These three codes say that the flag or the call is not supported; every other error, EEXIST
    // included, is final.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // A file system without the flag: a hard link is just as unable to replace.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    sys::ReportFileEvent(FileEvent::Renamed, to);
    return 0;
}

// Only ever takes permission bits away: a file at 0644 limited to 0600 becomes 0600, and one
// limited to 0755 stays at 0644 with no change made.
int LimitPermissions(int fd, std::uint32_t permissions) {
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        return errno;
    const mode_t narrowed = st.st_mode & 0777 & static_cast<mode_t>(permissions);
    if (narrowed == (st.st_mode & 0777))
        return 0;
    return ::fchmod(fd, narrowed) == 0 ? 0 : errno;
}

int GiveOwnerOf(int fd, const NameStatus &like) {
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        return errno;
    // Nothing to change, so a process without the right to give files away still succeeds here.
    if (st.st_uid == like.owner && st.st_gid == like.ownerGroup)
        return 0;
    // A change of owner clears the set-id bits; the permissions are put back as they were.
    if (::fchown(fd, static_cast<uid_t>(like.owner), static_cast<gid_t>(like.ownerGroup)) != 0)
        return errno;
    return ::fchmod(fd, st.st_mode & 0777) == 0 ? 0 : errno;
}

// Swaps two existing names in one step, so neither is missing in between. Unsupported cases are
// folded into ENOSYS, leaving callers one code to test before trying another way.
int ExchangeNames(const std::string &a, const std::string &b) {
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) {
        sys::ReportFileEvent(FileEvent::Renamed, b);
        return 0;
    }
    return errno == EINVAL || errno == ENOTSUP ? ENOSYS : errno;
}

// Replaces an existing target in one step: other processes see either the old file or the new one.
// Both names must be on the same file system.
int RenameReplacing(const std::string &from, const std::string &to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        return errno;
    sys::ReportFileEvent(FileEvent::Renamed, to);
    return 0;
}

// Opens an existing file and takes an exclusive lock without waiting. EWOULDBLOCK means another
// run has it, and out is set only on success. The lock belongs to the open descriptor and ends
// when that is closed.
int OpenLocked(const std::string &path, FileHandle &out) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP ? kErrSymbolicLink : errno;
    FileHandle file(fd, 0);
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return kErrNotRegularFile;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EINTR ? EWOULDBLOCK : errno;
    if (IdOfFile(fd) != IdOfName(path))
        return EWOULDBLOCK; // renamed or removed meanwhile by whoever held it
    out = std::move(file);
    return 0;
}

// Creates the file new and locked, or fails. With clearLeftover, an unlocked file already at the
// name is removed and the create tried again; without it, EEXIST is returned.
int CreateLocked(const std::string &path, FileHandle &out, bool clearLeftover) {
    // The lock is taken after the create, so whoever holds it checks that the
    // name still leads to the file it locked: a run that found the file
    // unlocked in between may have removed it.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            FileHandle file(fd, 0);
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && IdOfFile(fd) == IdOfName(path)) {
                out = std::move(file);
                return 0;
            }
            continue;
        }
        if (errno != EEXIST || !clearLeftover)
            return errno;
        // Something is at the name already: a run's leftover, or a run at work.
        FileHandle old = FileHandle::OpenRegular(path, false);
        if (!old.valid()) {
            // The file vanished between the failed create and this open, so the name may be free
            // now.
            if (old.error() == ENOENT)
                continue;
            return old.error();
        }
        // A held lock means a run is still using the file, so it is left alone.
        if (::flock(old.fd(), LOCK_EX | LOCK_NB) != 0)
            return errno == EINTR ? EWOULDBLOCK : errno;
        // Unlinks only while holding the lock on the very file the name leads to; otherwise
        // another run's new file could be removed. The next attempt then creates afresh.
        if (IdOfFile(old.fd()) == IdOfName(path))
            ::unlink(path.c_str());
    }
    // Sixteen attempts were lost to other runs, which is reported like a held lock.
    return EWOULDBLOCK;
}

} // namespace brolo
