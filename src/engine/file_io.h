#pragma once
// Thin POSIX layer for the engines: files opened for one operation, new files
// that never write through a link, and block moves that let the kernel copy
// when no byte has to pass through our hands.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
    // Removes whatever file or link stands at the name, then creates the file
    // anew and exclusively, so an existing link is never written through.
    static FileHandle CreateFresh(const std::string &path);
    // Creates the file exclusively; fails when the name is taken.
    static FileHandle CreateNew(const std::string &path);
    static FileHandle OpenWriteExisting(const std::string &path);

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int error() const { return error_; }
    // Length of the open file, or -1.
    std::int64_t length() const;
    // Closes and returns 0 or the errno of a failed close.
    int close();

private:
    explicit FileHandle(int fd, int error) : fd_(fd), error_(error) {}
    int fd_ = -1;
    int error_ = 0;
};

// Reads until n bytes or the end of the file; returns the count, or -1 (errno set).
long long ReadFull(int fd, void *buffer, std::size_t n);
// Writes all n bytes; false on failure (errno set).
bool WriteAll(int fd, const void *buffer, std::size_t n);
bool WriteAllAt(int fd, const void *buffer, std::size_t n, std::int64_t offset);

struct MoveStatus {
    enum Kind { Ok, ReadFailed, WriteFailed, SourceEnded } kind = Ok;
    int error = 0;
};

// Moves blocks from one open file to another at their current positions.
class ByteMover {
public:
    // crc != nullptr: the bytes pass through a buffer and update *crc (plain CRC-32).
    MoveStatus move(int in, int out, std::size_t n, std::uint32_t *crc);

private:
    MoveStatus moveThroughBuffer(int in, int out, std::size_t n, std::uint32_t *crc);
    std::vector<unsigned char> buffer_;
    bool kernelCopy_ = true;
};

} // namespace brolo
