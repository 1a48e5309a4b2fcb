#include "file_io.h"

#include "crc_calculator.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace brolo {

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

FileHandle FileHandle::CreateNew(const std::string &path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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

long long ReadFull(int fd, void *buffer, std::size_t n) {
    auto *p = static_cast<unsigned char *>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::read(fd, p + done, n - done);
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

bool WriteAll(int fd, const void *buffer, std::size_t n) {
    const auto *p = static_cast<const unsigned char *>(buffer);
    while (n > 0) {
        const ssize_t put = ::write(fd, p, n);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (put == 0) {
            errno = ENOSPC;
            return false;
        }
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

bool WriteAllAt(int fd, const void *buffer, std::size_t n, std::int64_t offset) {
    const auto *p = static_cast<const unsigned char *>(buffer);
    while (n > 0) {
        const ssize_t put = ::pwrite(fd, p, n, static_cast<off_t>(offset));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (put == 0) {
            errno = ENOSPC;
            return false;
        }
        p += put;
        offset += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

MoveStatus ByteMover::move(int in, int out, std::size_t n, std::uint32_t *crc) {
    if (crc != nullptr || !kernelCopy_)
        return moveThroughBuffer(in, out, n, crc);
    while (n > 0) {
        const ssize_t moved = ::copy_file_range(in, nullptr, out, nullptr, n, 0);
        if (moved < 0) {
            if (errno == EINTR)
                continue;
            // Refused (another file system, an old kernel) or failed: the plain
            // path takes over and, on a real fault, names the side that failed.
            kernelCopy_ = false;
            return moveThroughBuffer(in, out, n, nullptr);
        }
        if (moved == 0)
            return {MoveStatus::SourceEnded, 0};
        n -= static_cast<std::size_t>(moved);
    }
    return {};
}

MoveStatus ByteMover::moveThroughBuffer(int in, int out, std::size_t n, std::uint32_t *crc) {
    constexpr std::size_t kBuffer = 1572864;
    if (buffer_.empty())
        buffer_.resize(kBuffer);
    while (n > 0) {
        const std::size_t want = n < kBuffer ? n : kBuffer;
        const long long got = ReadFull(in, buffer_.data(), want);
        if (got < 0)
            return {MoveStatus::ReadFailed, errno};
        if (static_cast<std::size_t>(got) < want)
            return {MoveStatus::SourceEnded, 0};
        if (crc != nullptr)
            *crc = Crc32Update(*crc, buffer_.data(), want);
        if (!WriteAll(out, buffer_.data(), want))
            return {MoveStatus::WriteFailed, errno};
        n -= want;
    }
    return {};
}

} // namespace brolo
