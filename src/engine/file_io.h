#pragma once
// Thin file layer for the engines: files opened for one operation, new files
// that never write through a link, and block moves that let the kernel copy
// when no byte has to pass through our hands. Paths are UTF-8 on every system;
// descriptors are small integers on every system (on Windows, C runtime
// descriptors over handles the layer opened itself).

#include <cstddef>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <vector>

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
std::optional<FileId> IdOfFile(int fd);
// The file the name leads to, links followed.
std::optional<FileId> IdOfLinkedFile(const std::string &path);

// Reasons the system has no errno for; SystemReason words them.
inline constexpr int kErrNotRegularFile = 10001;
inline constexpr int kErrSymbolicLink = 10002;
// A Windows error code with no errno of its own is carried as this plus the code.
inline constexpr int kErrWindowsBase = 0x20000000;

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
    bool exists() const { return kind != Missing; }
    // A file that could be ours to go on writing or to remove: a regular
    // file of this user's with no other name, so nothing elsewhere changes with it.
    bool soleOwnRegular() const { return kind == Regular && links == 1 && ownedByUs; }
};
// The name itself: a link at it is reported as a link, not followed.
NameStatus StatusOfName(const std::string &path);
// Whatever the name leads to, links followed.
NameStatus StatusOfLinkedName(const std::string &path);
// The open file's.
NameStatus StatusOfFile(int fd);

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

// Reads until n bytes or the end of the file; returns the count, or -1 (errno set).
long long ReadFull(int fd, void *buffer, std::size_t n);
// The same from a position, leaving the file's own position alone.
long long ReadFullAt(int fd, void *buffer, std::size_t n, std::int64_t offset);
// Writes all n bytes; false on failure (errno set).
bool WriteAll(int fd, const void *buffer, std::size_t n);
bool WriteAllAt(int fd, const void *buffer, std::size_t n, std::int64_t offset);
// The CRC-32 of an open file's first `length` bytes (-1: all of it), read
// from its start without moving its position; 0 or the errno of a failed read
// (EIO when it ends before `length`).
int Crc32OfOpenFile(int fd, std::uint32_t &crc, std::int64_t length = -1);

// Flushes an open file, or a folder's entries, to stable storage; 0 or errno.
// (A folder's entries need no flush of their own on Windows.)
int SyncOpenFile(int fd, const std::string &path);
int SyncFolder(const std::string &folder);
// Flushes the file at a name; opened for writing where the system flushes
// only through such a handle (Windows), for reading elsewhere.
int SyncFileByName(const std::string &path);
// Starts writing a range of an open file to disk without waiting for it, so
// that a flush to come finds little left to do (nothing where the system has no such call).
void StartWriteback(int fd, std::int64_t offset, std::int64_t length);
// Moves an open file's position; 0 or errno.
int SeekTo(int fd, std::int64_t offset);
// Cuts or extends an open file to `length` bytes; 0 or errno.
int ResizeOpenFile(int fd, std::int64_t length);
// Removes the name of a file (or link); 0 or errno.
int RemoveName(const std::string &path);
// Creates one folder; 0 or errno.
int MakeFolder(const std::string &path);
// Whether this process may create files in the folder: 0, or the reason not.
int WriteAccessTo(const std::string &folder);
// The bytes this process may still write on the folder's file system; no value when it cannot be told.
std::optional<std::int64_t> FreeBytesIn(const std::string &folder);
// The names in a folder, "." and ".." left out; nullopt with `error` set when it cannot be read.
std::optional<std::vector<std::string>> NamesInFolder(const std::string &folder, int &error);
// This process's number, for names no other run picks.
int ProcessId();
// One-step renames. NoReplace fails with EEXIST when the new name is taken.
int RenameNoReplace(const std::string &from, const std::string &to);
int RenameReplacing(const std::string &from, const std::string &to);

// Creates `path` anew for writing and holds an exclusive lock on it for as long
// as the handle is open. A file left at the name by a run that died (unlocked)
// is removed first when `clearLeftover` (a name nobody else uses), else gives
// EEXIST; one that another run holds gives EWOULDBLOCK.
int CreateLocked(const std::string &path, FileHandle &out, bool clearLeftover = true);
// Opens the regular file at `path` for reading and writing, as it is, with the
// same lock; EWOULDBLOCK when another run holds it.
int OpenLocked(const std::string &path, FileHandle &out);

// A seam for tests: sees every flush and rename the engines make, in order,
// which a killed process could not show.
enum class FileEvent { Synced, Renamed };
using FileEventHook = void (*)(FileEvent event, const std::string &path);
void SetFileEventHook(FileEventHook hook);

struct MoveStatus {
    enum Kind { Ok, ReadFailed, WriteFailed, SourceEnded } kind = Ok;
    int error = 0;
};

// Reads a range of a file on a second thread, ahead of its consumer, so that
// reading overlaps with checksumming and writing on another core.
class ReadAhead {
public:
    ReadAhead();
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // Reads `length` bytes of `fd` from its current position; false when no
    // thread could be started.
    bool start(int fd, std::int64_t length);
    // Abandons what is left of the range and waits for the reader.
    void stop();

    struct Piece {
        const unsigned char *data = nullptr;
        std::size_t size = 0; // 0: see error / ended
        int error = 0;        // read failed with this errno
        bool ended = false;   // the file ended before the range did
    };
    // The next bytes of the range, at most `max` of them; consume() them before asking again.
    Piece next(std::size_t max);
    void consume(std::size_t n);

private:
    void run(int fd, std::int64_t length);

    static constexpr std::size_t kSlots = 4;
    static constexpr std::size_t kSlotBytes = 512 * 1024;
    struct Slot {
        bool filled = false; // the reader handed it over; under mutex_
        std::size_t size = 0;
        int error = 0;
        bool ended = false;
    };
    // A plain mutex and condition variable hand the slots over: atomic
    // wait/notify can lose a wake-up where the C++ library has no futex under
    // it (mingw's), and a hand-off per half megabyte costs nothing measurable.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<unsigned char> memory_;
    std::array<Slot, kSlots> slots_;
    std::size_t current_ = 0;
    std::size_t consumed_ = 0;
    bool stopping_ = false; // under mutex_
    std::thread worker_;
};

// Moves a range of one open file, block by block, to other files at their
// current positions. Without a CRC the kernel copies (copy_file_range); with
// one, the bytes come through a read-ahead buffer and update the CRC on the way.
// Asking for more than is left of the range gives SourceEnded in every mode,
// and nothing is moved; so does a file that ends before its range.
class ByteMover {
public:
    explicit ByteMover(bool withCrc) : withCrc_(withCrc) {}

    // The next `length` bytes of `in`, from its position, are what move() hands on.
    void begin(int in, std::int64_t length);
    // Moves the next n bytes to `out` (out < 0: only checksums them).
    MoveStatus move(int out, std::size_t n);
    // Shown every byte moved, in order, instead of the mover's own CRC (which
    // stays 0): the observer keeps what CRCs it needs. With a CRC only: the
    // kernel's copy shows no bytes.
    void observe(std::function<void(const unsigned char *, std::size_t)> observer) { observer_ = std::move(observer); }
    // For tests: the reader thread cannot be started, as when the system has none to give.
    void failThreadStartForTest() { failStartForTest_ = true; }
    // Stops reading ahead (after a failure or a cancel, or at the end of the range).
    void end();

    // Plain CRC-32 of everything moved so far.
    std::uint32_t crc() const { return crc_; }
    // Goes on from the CRC-32 of bytes that came before (kept from an earlier run).
    void continueCrc(std::uint32_t crc) { crc_ = crc; }

private:
    MoveStatus moveThroughBuffer(int out, std::size_t n);
    const bool withCrc_;
    int in_ = -1;
    std::int64_t left_ = 0;
    bool readingAhead_ = false;
    bool failStartForTest_ = false;
    std::uint32_t crc_ = 0;
    bool kernelCopy_ = true;
    ReadAhead readAhead_;
    std::vector<unsigned char> buffer_;
    std::function<void(const unsigned char *, std::size_t)> observer_;
};

} // namespace brolo
