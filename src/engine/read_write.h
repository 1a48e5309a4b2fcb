#pragma once
// The file layer, reading and writing: whole counts or a failure, at the
// file's position or at an offset that leaves it alone.

#include <cstddef>
#include <cstdint>

namespace brolo {

// Reads until n bytes or the end of the file; returns the count, or -1 (errno set).
long long ReadFull(int fd, void *buffer, std::size_t n);
// The same from a position, leaving the file's own position alone.
long long ReadFullAt(int fd, void *buffer, std::size_t n, std::int64_t offset);
// Reads n bytes at `offset`, zeros where the file ends before them; false
// with `error` set when the read fails.
bool ReadPaddedAt(int fd, unsigned char *into, std::size_t n, std::int64_t offset, int &error);
// Writes all n bytes; false on failure (errno set).
bool WriteAll(int fd, const void *buffer, std::size_t n);
bool WriteAllAt(int fd, const void *buffer, std::size_t n, std::int64_t offset);
// The CRC-32 of an open file's first `length` bytes (-1: all of it), read
// from its start without moving its position; 0 or the errno of a failed read
// (EIO when it ends before `length`).
int Crc32OfOpenFile(int fd, std::uint32_t &crc, std::int64_t length = -1);
// Moves an open file's position; 0 or errno.
int SeekTo(int fd, std::int64_t offset);
// Cuts or extends an open file to `length` bytes; 0 or errno.
int ResizeOpenFile(int fd, std::int64_t length);
// Gives a fresh buffer its memory in one call, where the system can, rather
// than a page fault at each first touch (costly in a virtual machine).
void BackWithMemory(void *buffer, std::size_t n);

} // namespace brolo
