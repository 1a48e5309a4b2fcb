#include "file_io.h"

#include "crc_calculator.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace brolo {

namespace {

std::atomic<FileEventHook> g_fileEventHook{nullptr};

void Report(FileEvent event, const std::string &path) {
    if (const FileEventHook hook = g_fileEventHook.load(std::memory_order_relaxed))
        hook(event, path);
}

} // namespace

FileId IdOf(const struct stat &st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

void SetFileEventHook(FileEventHook hook) { g_fileEventHook.store(hook, std::memory_order_relaxed); }

std::optional<FileId> IdOfName(const std::string &path) {
    struct stat st{};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return IdOf(st);
}

std::optional<FileId> IdOfLinkedFile(const std::string &path) {
    struct stat st{};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return IdOf(st);
}

std::optional<FileId> IdOfFile(int fd) {
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return IdOf(st);
}

FileHandle::~FileHandle() {
    if (fd_ >= 0)
        ::close(fd_);
}

FileHandle::FileHandle(FileHandle &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(other.error_) {}

FileHandle &FileHandle::operator=(FileHandle &&other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.error_;
    }
    return *this;
}

FileHandle FileHandle::OpenRead(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FileHandle(-1, errno);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return FileHandle(fd, 0);
}

FileHandle FileHandle::OpenRegular(const std::string &path, bool followLink) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    const int fd = ::open(path.c_str(), flags);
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

FileHandle FileHandle::CreateNew(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    return fd < 0 ? FileHandle(-1, errno) : FileHandle(fd, 0);
}

FileHandle FileHandle::CreateFresh(const std::string &path) {
    // A new inode instead of a truncated one: no link is followed, and on ext4
    // truncating a file with data costs a flush.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        const int error = errno;
        struct stat st{};
        // A folder at the name: let the exclusive create report it.
        if (!(::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
            return FileHandle(-1, error);
    }
    return CreateNew(path);
}

FileHandle FileHandle::OpenWriteExisting(const std::string &path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    return fd < 0 ? FileHandle(-1, errno) : FileHandle(fd, 0);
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
    const int rc = ::close(std::exchange(fd_, -1));
    return rc == 0 ? 0 : errno;
}

namespace {

// Reads through `get` (read or pread) until n bytes or the end of the file.
template <typename Get> long long ReadLoop(void *buffer, std::size_t n, Get get) {
    auto *p = static_cast<unsigned char *>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = get(p + done, n - done, done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(done);
}

} // namespace

long long ReadFull(int fd, void *buffer, std::size_t n) {
    return ReadLoop(buffer, n, [fd](unsigned char *to, std::size_t want, std::size_t) { return ::read(fd, to, want); });
}

long long ReadFullAt(int fd, void *buffer, std::size_t n, std::int64_t offset) {
    return ReadLoop(buffer, n, [fd, offset](unsigned char *to, std::size_t want, std::size_t done) {
        return ::pread(fd, to, want, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    });
}

int Crc32OfOpenFile(int fd, std::uint32_t &crc, std::int64_t length) {
    std::vector<unsigned char> buffer(1 << 20);
    crc = 0;
    for (std::int64_t at = 0; length < 0 || at < length;) {
        const auto want = length < 0 ? buffer.size()
                                     : static_cast<std::size_t>(std::min<std::int64_t>(
                                           static_cast<std::int64_t>(buffer.size()), length - at));
        const long long got = ReadFullAt(fd, buffer.data(), want, at);
        if (got < 0)
            return errno;
        crc = Crc32Update(crc, buffer.data(), static_cast<std::size_t>(got));
        at += got;
        if (static_cast<std::size_t>(got) < want)
            return length < 0 ? 0 : EIO;
    }
    return 0;
}

namespace {

// Writes all n bytes through `put` (write or pwrite), retrying short writes.
template <typename Put> bool WriteLoop(const void *buffer, std::size_t n, Put put) {
    const auto *p = static_cast<const unsigned char *>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t wrote = put(p + done, n - done, done);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (wrote == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

} // namespace

bool WriteAll(int fd, const void *buffer, std::size_t n) {
    return WriteLoop(buffer, n, [fd](const void *p, std::size_t count, std::size_t) { return ::write(fd, p, count); });
}

bool WriteAllAt(int fd, const void *buffer, std::size_t n, std::int64_t offset) {
    return WriteLoop(buffer, n, [fd, offset](const void *p, std::size_t count, std::size_t done) {
        return ::pwrite(fd, p, count, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    });
}

int SyncOpenFile(int fd, const std::string &path) {
    if (::fsync(fd) != 0)
        return errno;
    Report(FileEvent::Synced, path);
    return 0;
}

int SyncFolder(const std::string &folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = SyncOpenFile(fd, folder);
    ::close(fd);
    return error;
}

int RenameNoReplace(const std::string &from, const std::string &to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        Report(FileEvent::Renamed, to);
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // A file system without the flag: a hard link is just as unable to replace.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    Report(FileEvent::Renamed, to);
    return 0;
}

int RenameReplacing(const std::string &from, const std::string &to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        return errno;
    Report(FileEvent::Renamed, to);
    return 0;
}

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

int CreateLocked(const std::string &path, FileHandle &out) {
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
        if (errno != EEXIST)
            return errno;
        // Something is at the name already: a run's leftover, or a run at work.
        FileHandle old = FileHandle::OpenRegular(path, false);
        if (!old.valid()) {
            if (old.error() == ENOENT)
                continue;
            return old.error();
        }
        if (::flock(old.fd(), LOCK_EX | LOCK_NB) != 0)
            return errno == EINTR ? EWOULDBLOCK : errno;
        if (IdOfFile(old.fd()) == IdOfName(path))
            ::unlink(path.c_str());
    }
    return EWOULDBLOCK;
}

ReadAhead::ReadAhead() = default;

ReadAhead::~ReadAhead() { stop(); }

bool ReadAhead::start(int fd, std::int64_t length) {
    stop();
    if (memory_.empty())
        memory_.resize(kSlots * kSlotBytes);
    for (auto &slot : slots_)
        slot.filled.store(0, std::memory_order_relaxed);
    current_ = 0;
    consumed_ = 0;
    stopping_.store(false, std::memory_order_relaxed);
    try {
        worker_ = std::thread([this, fd, length] { run(fd, length); });
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

void ReadAhead::stop() {
    if (!worker_.joinable())
        return;
    stopping_.store(true, std::memory_order_release);
    // Free every slot so a reader waiting for one wakes up and sees the stop.
    for (auto &slot : slots_) {
        slot.filled.store(0, std::memory_order_release);
        slot.filled.notify_all();
    }
    worker_.join();
}

void ReadAhead::run(int fd, std::int64_t length) {
    std::size_t index = 0;
    while (length > 0 && !stopping_.load(std::memory_order_acquire)) {
        Slot &slot = slots_[index];
        slot.filled.wait(1, std::memory_order_acquire);
        if (stopping_.load(std::memory_order_acquire))
            return;
        const std::size_t want = length < static_cast<std::int64_t>(kSlotBytes) ? static_cast<std::size_t>(length)
                                                                                : kSlotBytes;
        const long long got = ReadFull(fd, memory_.data() + index * kSlotBytes, want);
        slot.error = got < 0 ? errno : 0;
        slot.size = got < 0 ? 0 : static_cast<std::size_t>(got);
        slot.ended = got >= 0 && static_cast<std::size_t>(got) < want;
        slot.filled.store(1, std::memory_order_release);
        slot.filled.notify_one();
        if (got < 0 || slot.ended)
            return;
        length -= static_cast<std::int64_t>(want);
        index = (index + 1) % kSlots;
    }
}

ReadAhead::Piece ReadAhead::next(std::size_t max) {
    Slot &slot = slots_[current_];
    slot.filled.wait(0, std::memory_order_acquire);
    Piece piece;
    if (consumed_ >= slot.size) {
        piece.error = slot.error;
        piece.ended = slot.error == 0;
        return piece;
    }
    piece.data = memory_.data() + current_ * kSlotBytes + consumed_;
    piece.size = std::min(max, slot.size - consumed_);
    return piece;
}

void ReadAhead::consume(std::size_t n) {
    Slot &slot = slots_[current_];
    consumed_ += n;
    if (consumed_ < slot.size || slot.ended)
        return;
    consumed_ = 0;
    slot.filled.store(0, std::memory_order_release);
    slot.filled.notify_one();
    current_ = (current_ + 1) % kSlots;
}

void ByteMover::begin(int in, std::int64_t length) {
    end();
    in_ = in;
    left_ = length;
    // Without a reader thread the bytes still come, through the buffer on this thread.
    readingAhead_ = withCrc_ && !failStartForTest_ && readAhead_.start(in, length);
}

void ByteMover::end() {
    readAhead_.stop();
    readingAhead_ = false;
    in_ = -1;
    left_ = 0;
}

MoveStatus ByteMover::move(int out, std::size_t n) {
    // Past the range begun there is nothing to hand on, whatever the file holds.
    if (in_ < 0 || static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(left_))
        return {MoveStatus::SourceEnded, 0};
    left_ -= static_cast<std::int64_t>(n);
    if (readingAhead_) {
        while (n > 0) {
            const ReadAhead::Piece piece = readAhead_.next(n);
            if (piece.size == 0)
                return piece.error != 0 ? MoveStatus{MoveStatus::ReadFailed, piece.error}
                                        : MoveStatus{MoveStatus::SourceEnded, 0};
            if (observer_)
                observer_(piece.data, piece.size);
            else
                crc_ = Crc32Update(crc_, piece.data, piece.size);
            if (out >= 0 && !WriteAll(out, piece.data, piece.size))
                return {MoveStatus::WriteFailed, errno};
            readAhead_.consume(piece.size);
            n -= piece.size;
        }
        return {};
    }
    if (withCrc_ || !kernelCopy_ || out < 0)
        return moveThroughBuffer(out, n);
    while (n > 0) {
        const ssize_t moved = ::copy_file_range(in_, nullptr, out, nullptr, n, 0);
        if (moved < 0) {
            if (errno == EINTR)
                continue;
            // Refused (another file system, an old kernel) or failed: the plain
            // path takes over and, on a real fault, names the side that failed.
            kernelCopy_ = false;
            return moveThroughBuffer(out, n);
        }
        if (moved == 0)
            return {MoveStatus::SourceEnded, 0};
        n -= static_cast<std::size_t>(moved);
    }
    return {};
}

MoveStatus ByteMover::moveThroughBuffer(int out, std::size_t n) {
    constexpr std::size_t kBuffer = 256 * 1024;
    if (buffer_.empty())
        buffer_.resize(kBuffer);
    while (n > 0) {
        const std::size_t want = n < kBuffer ? n : kBuffer;
        const long long got = ReadFull(in_, buffer_.data(), want);
        if (got < 0)
            return {MoveStatus::ReadFailed, errno};
        if (static_cast<std::size_t>(got) < want)
            return {MoveStatus::SourceEnded, 0};
        if (withCrc_ && observer_)
            observer_(buffer_.data(), want);
        else if (withCrc_)
            crc_ = Crc32Update(crc_, buffer_.data(), want);
        if (out >= 0 && !WriteAll(out, buffer_.data(), want))
            return {MoveStatus::WriteFailed, errno};
        n -= want;
    }
    return {};
}

} // namespace brolo
