// The file layer on Windows: wide-character calls throughout (paths arrive as
// UTF-8 and cross to UTF-16 here only), handles opened without following
// reparse points where a name must be the file itself, identities from the
// volume serial and file index, and sharing modes as the lock between runs.
// The descriptors the engine sees are the C runtime's, in binary mode, over
// the handles opened here; every read and write goes to the handle itself.
#include "file_handle.h"
#include "file_identity.h"
#include "file_names.h"
#include "platform/system_files.h"
#include "read_write.h"
#include "text_codec.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <random>
#include <utility>

#include "platform/windows_text.h"

namespace brolo {

namespace {

using windows::Utf8;
using windows::Wide;

// The errno the engine decides by, for the codes it decides on; any other
// code travels as itself so that its own text can be shown.
int ErrorOf(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EWOULDBLOCK;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    default:
        return kErrWindowsBase + static_cast<int>(code);
    }
}

// The last error as the layer reports it, left in errno too.
int LastError() {
    const int error = ErrorOf(::GetLastError());
    errno = error;
    return error;
}

// The Windows code whose text stands for an errno the layer mapped.
DWORD CodeOf(int error) {
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EWOULDBLOCK:
        return ERROR_SHARING_VIOLATION;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case EACCES:
        return ERROR_ACCESS_DENIED;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    default:
        return 0;
    }
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE Open(const std::string &path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    if (path.empty()) {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return ::CreateFileW(Wide(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
}

// A descriptor over the handle, or -1 (the handle then closed).
int DescriptorOver(HANDLE handle, int flags) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        ::CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

NameStatus StatusOfHandle(HANDLE handle) {
    NameStatus status;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info)) {
        status.kind = NameStatus::Other; // a device (NUL, CON…), a pipe
        return status;
    }
    status.id = {info.dwVolumeSerialNumber,
                 (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    status.links = info.nNumberOfLinks;
    status.permissions = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        status.kind = NameStatus::Link;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        status.kind = NameStatus::Folder;
    else {
        status.kind = NameStatus::Regular;
        status.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                                info.nFileSizeLow);
    }
    return status;
}

NameStatus StatusAt(const std::string &path, bool followLink) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = Open(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, flags);
    if (handle == INVALID_HANDLE_VALUE) {
        NameStatus status;
        status.error = LastError();
        return status;
    }
    const NameStatus status = StatusOfHandle(handle);
    ::CloseHandle(handle);
    return status;
}

// Why a handle just opened is no regular file (then closed), or 0.
int RefuseUnlessRegular(HANDLE handle) {
    const NameStatus::Kind kind = StatusOfHandle(handle).kind;
    if (kind == NameStatus::Regular)
        return 0;
    ::CloseHandle(handle);
    return kind == NameStatus::Link ? kErrSymbolicLink : kErrNotRegularFile;
}

// A descriptor over a handle just opened, or -1 and why: what a FileHandle is made of.
struct Opened {
    int fd = -1;
    int error = 0;
};

Opened Over(HANDLE handle, int flags) {
    if (handle == INVALID_HANDLE_VALUE)
        return {-1, LastError()};
    const int fd = DescriptorOver(handle, flags);
    return {fd, fd < 0 ? errno : 0};
}

// A handle that positioned I/O can be done on without losing the position
// sequential I/O goes on from: Windows moves it with every read or write.
template <typename Io> long long AtOffset(int fd, std::int64_t offset, Io io) {
    HANDLE handle = HandleOf(fd);
    LARGE_INTEGER zero{}, position{};
    if (!::SetFilePointerEx(handle, zero, &position, FILE_CURRENT)) {
        LastError();
        return -1;
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    const long long done = io(handle, &at);
    const int error = errno;
    ::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
    errno = error;
    return done;
}

DWORD Chunk(std::size_t n) { return static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30)); }

long long Read(HANDLE handle, void *buffer, std::size_t n, OVERLAPPED *at) {
    DWORD got = 0;
    if (::ReadFile(handle, buffer, Chunk(n), &got, at))
        return got;
    const DWORD code = ::GetLastError();
    // The end of a file read at an offset, and of a pipe whose writer is gone.
    if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE)
        return 0;
    errno = ErrorOf(code);
    return -1;
}

long long Write(HANDLE handle, const void *buffer, std::size_t n, OVERLAPPED *at) {
    DWORD wrote = 0;
    if (::WriteFile(handle, buffer, Chunk(n), &wrote, at))
        return wrote;
    LastError();
    return -1;
}

// Removes the file the open handle stands for, whatever name it has now.
bool DeleteOpenFile(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Creates a fresh file at `pattern` with its trailing XXXXXX made unique: a
// descriptor over it, or -1 with the error in `error`.
Opened CreateUnique(std::string &pattern, DWORD extraFlags) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    if (pattern.size() < 6 || pattern.compare(pattern.size() - 6, 6, "XXXXXX") != 0)
        return {-1, EINVAL};
    std::random_device seed;
    std::mt19937 pick(seed());
    std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = pattern.size() - 6; i < pattern.size(); ++i)
            pattern[i] = kLetters[letter(pick)];
        HANDLE handle = Open(pattern, GENERIC_READ | GENERIC_WRITE | DELETE, kShareAll, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | extraFlags);
        if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS)
            continue;
        return Over(handle, _O_RDWR);
    }
    return {-1, EEXIST};
}

} // namespace

std::string SystemErrorText(int error) {
    const DWORD code = error >= kErrWindowsBase ? static_cast<DWORD>(error - kErrWindowsBase) : CodeOf(error);
    if (code == 0)
        return std::strerror(error);
    wchar_t *text = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    if (n == 0 || text == nullptr)
        return "Windows error " + std::to_string(code);
    std::string out = Utf8(text);
    ::LocalFree(text);
    // As a reason after "path: ", without the sentence's own ending.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out;
}

NameStatus StatusOfName(const std::string &path) { return StatusAt(path, false); }

NameStatus StatusOfFile(int fd) {
    NameStatus status = StatusOfHandle(HandleOf(fd));
    if (status.kind == NameStatus::Other && fd < 0)
        status.kind = NameStatus::Missing;
    return status;
}

NameStatus StatusOfLinkedName(const std::string &path) { return StatusAt(path, true); }

std::optional<FileId> IdOfName(const std::string &path) {
    const NameStatus status = StatusOfName(path);
    return status.exists() && status.kind != NameStatus::Other ? std::optional(status.id) : std::nullopt;
}

std::optional<FileId> IdOfLinkedFile(const std::string &path) {
    const NameStatus status = StatusOfLinkedName(path);
    return status.exists() && status.kind != NameStatus::Other ? std::optional(status.id) : std::nullopt;
}

std::optional<FileId> IdOfFile(int fd) {
    if (fd < 0)
        return std::nullopt;
    const NameStatus status = StatusOfHandle(HandleOf(fd));
    return status.kind == NameStatus::Other ? std::nullopt : std::optional(status.id);
}

FileHandle FileHandle::OpenRead(const std::string &path) {
    const Opened opened = Over(Open(path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN), _O_RDONLY);
    return FileHandle(opened.fd, opened.error);
}

FileHandle FileHandle::OpenRegular(const std::string &path, bool followLink) {
    // Folders open too (backup semantics), so that they are named as what they are.
    const DWORD flags =
        FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = Open(path, GENERIC_READ, kShareAll, OPEN_EXISTING, flags);
    if (handle == INVALID_HANDLE_VALUE)
        return FileHandle(-1, LastError());
    if (const int error = RefuseUnlessRegular(handle); error != 0)
        return FileHandle(-1, error);
    const Opened opened = Over(handle, _O_RDONLY);
    return FileHandle(opened.fd, opened.error);
}

FileHandle FileHandle::CreateNew(const std::string &path) {
    const Opened opened =
        Over(Open(path, GENERIC_READ | GENERIC_WRITE, kShareAll, CREATE_NEW, FILE_ATTRIBUTE_NORMAL), _O_RDWR);
    return FileHandle(opened.fd, opened.error);
}

FileHandle FileHandle::OpenWriteExisting(const std::string &path) {
    const Opened opened =
        Over(Open(path, GENERIC_WRITE, kShareAll, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT), _O_WRONLY);
    return FileHandle(opened.fd, opened.error);
}

std::int64_t FileHandle::length() const {
    LARGE_INTEGER size{};
    if (fd_ < 0 || !::GetFileSizeEx(HandleOf(fd_), &size))
        return -1;
    return size.QuadPart;
}

int FileHandle::close() {
    if (fd_ < 0)
        return 0;
    const int rc = ::_close(std::exchange(fd_, -1));
    return rc == 0 ? 0 : errno;
}

std::wstring WideOfUtf8(const std::string &utf8) { return windows::Wide(utf8); }

std::string Utf8OfWide(const wchar_t *wide) { return windows::Utf8(wide); }

FileHandle sys::OpenForFlush(const std::string &path) { return FileHandle::OpenWriteExisting(path); }

long long sys::ReadSome(int fd, void *buffer, std::size_t n) { return Read(HandleOf(fd), buffer, n, nullptr); }

long long sys::ReadSomeAt(int fd, void *buffer, std::size_t n, std::int64_t offset) {
    return AtOffset(fd, offset, [&](HANDLE handle, OVERLAPPED *at) { return Read(handle, buffer, n, at); });
}

long long sys::WriteSome(int fd, const void *buffer, std::size_t n) {
    return Write(HandleOf(fd), buffer, n, nullptr);
}

long long sys::WriteSomeAt(int fd, const void *buffer, std::size_t n, std::int64_t offset) {
    return AtOffset(fd, offset, [&](HANDLE handle, OVERLAPPED *at) { return Write(handle, buffer, n, at); });
}

long long sys::KernelCopy(int, int, std::size_t) {
    errno = ENOSYS;
    return -1;
}

int SyncOpenFile(int fd, const std::string &path) {
    if (!::FlushFileBuffers(HandleOf(fd)))
        return LastError();
    sys::ReportFileEvent(FileEvent::Synced, path);
    return 0;
}

void StartWriteback(int, std::int64_t, std::int64_t) {}

void BackWithMemory(void *, std::size_t) {}

int SyncFolder(const std::string &folder) {
    // Where the system flushes a folder through a handle of its own, it is
    // flushed, and only then is the flush told; where it cannot (NTFS journals
    // a folder's entries itself), nothing is flushed and nothing is told.
    HANDLE handle = Open(folder.empty() ? "." : folder, GENERIC_READ | GENERIC_WRITE, kShareAll, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE)
        return 0;
    const bool flushed = ::FlushFileBuffers(handle) != 0;
    ::CloseHandle(handle);
    if (flushed)
        sys::ReportFileEvent(FileEvent::Synced, folder);
    return 0;
}

int SeekTo(int fd, std::int64_t offset) {
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    return ::SetFilePointerEx(HandleOf(fd), to, nullptr, FILE_BEGIN) ? 0 : LastError();
}

int ResizeOpenFile(int fd, std::int64_t length) {
    HANDLE handle = HandleOf(fd);
    LARGE_INTEGER zero{}, position{}, to{};
    to.QuadPart = length;
    if (!::SetFilePointerEx(handle, zero, &position, FILE_CURRENT) || !::SetFilePointerEx(handle, to, nullptr, FILE_BEGIN))
        return LastError();
    const int error = ::SetEndOfFile(handle) ? 0 : LastError();
    ::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
    return error;
}

int RemoveName(const std::string &path) {
    if (path.empty())
        return ENOENT;
    return ::DeleteFileW(Wide(path).c_str()) ? 0 : LastError();
}

std::optional<std::int64_t> FreeBytesIn(const std::string &folder) {
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(Wide(folder.empty() ? "." : folder).c_str(), &available, nullptr, nullptr))
        return std::nullopt;
    return static_cast<std::int64_t>(available.QuadPart);
}

int MakeFolder(const std::string &path) {
    return ::CreateDirectoryW(Wide(path).c_str(), nullptr) ? 0 : LastError();
}

int RemoveEmptyFolder(const std::string &path) { return ::RemoveDirectoryW(Wide(path).c_str()) ? 0 : LastError(); }

int WriteAccessTo(const std::string &folder) {
    const NameStatus status = StatusOfLinkedName(folder.empty() ? "." : folder);
    if (!status.exists())
        return status.error;
    return status.kind == NameStatus::Folder ? 0 : ENOTDIR;
}

std::optional<std::vector<std::string>> NamesInFolder(const std::string &folder, int &error) {
    std::string pattern = folder.empty() ? "." : folder;
    if (pattern.back() != '/' && pattern.back() != '\\')
        pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAW entry{};
    HANDLE find = ::FindFirstFileW(Wide(pattern).c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        error = LastError();
        return std::nullopt;
    }
    std::vector<std::string> names;
    do {
        const std::string name = Utf8(entry.cFileName);
        if (name != "." && name != "..")
            names.push_back(name);
    } while (::FindNextFileW(find, &entry));
    const DWORD code = ::GetLastError();
    ::FindClose(find);
    if (code != ERROR_NO_MORE_FILES) {
        error = ErrorOf(code);
        return std::nullopt;
    }
    return names;
}

int ProcessId() { return static_cast<int>(::GetCurrentProcessId()); }

int RenameNoReplace(const std::string &from, const std::string &to) {
    if (!::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return LastError();
    sys::ReportFileEvent(FileEvent::Renamed, to);
    return 0;
}

// Access on Windows is the folder's and the user's, not bits a file carries:
// a new file already has what its neighbours have.
int LimitPermissions(int, std::uint32_t) { return 0; }
int GiveOwnerOf(int, const NameStatus &) { return 0; }
// No one-step exchange of two names: the caller checks just before it replaces.
int ExchangeNames(const std::string &, const std::string &) { return ENOSYS; }

int RenameReplacing(const std::string &from, const std::string &to) {
    if (!::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return LastError();
    sys::ReportFileEvent(FileEvent::Renamed, to);
    return 0;
}

// Between runs the lock is the sharing mode: a run holds its file open for
// reading and writing and lets no one else write it; it may still be renamed
// or removed (by this run) while open.
namespace {

constexpr DWORD kShareLocked = FILE_SHARE_READ | FILE_SHARE_DELETE;

// A handle just opened with the lock, as a FileHandle once it is known to be
// a regular file still at the name; or why not.
Opened Locked(HANDLE handle, const std::string &path) {
    if (handle == INVALID_HANDLE_VALUE)
        return {-1, LastError()};
    if (const int error = RefuseUnlessRegular(handle); error != 0)
        return {-1, error};
    const Opened opened = Over(handle, _O_RDWR);
    if (opened.fd >= 0 && IdOfFile(opened.fd) != IdOfName(path)) {
        ::_close(opened.fd);
        return {-1, EWOULDBLOCK};
    }
    return opened;
}

} // namespace

int OpenLocked(const std::string &path, FileHandle &out) {
    const Opened opened = Locked(Open(path, GENERIC_READ | GENERIC_WRITE | DELETE, kShareLocked, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS),
                                 path);
    if (opened.fd >= 0)
        out = FileHandle(opened.fd, 0);
    return opened.error;
}

int CreateLocked(const std::string &path, FileHandle &out, bool clearLeftover) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        HANDLE handle = Open(path, GENERIC_READ | GENERIC_WRITE | DELETE, kShareLocked, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL);
        if (handle != INVALID_HANDLE_VALUE) {
            const Opened opened = Locked(handle, path);
            if (opened.fd >= 0)
                out = FileHandle(opened.fd, 0);
            return opened.error;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS || !clearLeftover)
            return LastError();
        // Something is at the name already: a run's leftover (nobody holds
        // it), or a run at work (its sharing mode refuses us).
        HANDLE old = Open(path, GENERIC_READ | GENERIC_WRITE | DELETE, kShareLocked, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
        if (old == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_NOT_FOUND)
                continue;
            return LastError();
        }
        if (const int error = RefuseUnlessRegular(old); error != 0)
            return error;
        DeleteOpenFile(old);
        ::CloseHandle(old);
    }
    return EWOULDBLOCK;
}

FileHandle FileHandle::CreateTemporary(std::string &pattern) {
    const Opened opened = CreateUnique(pattern, 0);
    return FileHandle(opened.fd, opened.error);
}

FileHandle FileHandle::CreateNameless(std::string pattern) {
    const Opened opened = CreateUnique(pattern, FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_TEMPORARY);
    return FileHandle(opened.fd, opened.error);
}

} // namespace brolo
