/*
 * Turns reads and writes that may stop partway into whole transfers or a reported failure.
 * ReadLoop and WriteLoop hold the retry rules, and the four plain functions hand them a lambda
 * that either follows the file's position or adds the bytes done so far to a fixed offset. Padded
 * reads and the CRC of a file are built on ReadFullAt, so they share its meaning of a short count:
 * the file ended.
 */
#include "read_write.h"

#include "crc_calculator.h"
#include "platform/system_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace brolo {

namespace {

// Reads through `get` until n bytes or the end of the file.
template <typename Get> long long ReadLoop(void *buffer, std::size_t n, Get get) {
    auto *p = static_cast<unsigned char *>(buffer);
    std::size_t done = 0;
    while (done < n) {
        // `done` goes along so that the offset variants can move on after a short read; the others
        // ignore it.
        const long long got = get(p + done, n - done, done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Bytes read before the failure are not reported, though they are already in the
            // buffer.
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(done);
}

// Writes all n bytes through `put`, retrying short writes.
template <typename Put> bool WriteLoop(const void *buffer, std::size_t n, Put put) {
    const auto *p = static_cast<const unsigned char *>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const long long wrote = put(p + done, n - done, done);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A zero count would repeat this loop forever, and it brings no errno of its own, so one
        // is set for the caller.
        if (wrote == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

} // namespace

long long ReadFull(int fd, void *buffer, std::size_t n) {
    return ReadLoop(buffer, n,
                    [fd](unsigned char *to, std::size_t want, std::size_t) { return sys::ReadSome(fd, to, want); });
}

long long ReadFullAt(int fd, void *buffer, std::size_t n, std::int64_t offset) {
    return ReadLoop(buffer, n, [fd, offset](unsigned char *to, std::size_t want, std::size_t done) {
        return sys::ReadSomeAt(fd, to, want, offset + static_cast<std::int64_t>(done));
    });
}

bool WriteAll(int fd, const void *buffer, std::size_t n) {
    return WriteLoop(buffer, n,
                     [fd](const void *p, std::size_t count, std::size_t) { return sys::WriteSome(fd, p, count); });
}

bool WriteAllAt(int fd, const void *buffer, std::size_t n, std::int64_t offset) {
    return WriteLoop(buffer, n, [fd, offset](const void *p, std::size_t count, std::size_t done) {
        return sys::WriteSomeAt(fd, p, count, offset + static_cast<std::int64_t>(done));
    });
}

bool ReadPaddedAt(int fd, unsigned char *into, std::size_t n, std::int64_t offset, int &error) {
    const long long got = ReadFullAt(fd, into, n, offset);
    if (got < 0) {
        error = errno;
        return false;
    }
    // With n = 100 and 30 bytes left in the file, 70 zeros follow; an offset at or past the end
    // gives all zeros. `error` is set only on failure.
    std::memset(into + got, 0, n - static_cast<std::size_t>(got));
    return true;
}

int Crc32OfOpenFile(int fd, std::uint32_t &crc, std::int64_t length) {
    std::vector<unsigned char> buffer(1 << 20);
    crc = 0;
    for (std::int64_t at = 0; length < 0 || at < length;) {
        // A length of 1.5 MiB is read as 1 MiB, then 512 KiB; a length of 0 skips the loop and
        // leaves the CRC at 0.
        const auto want = length < 0 ? buffer.size()
                                     : static_cast<std::size_t>(std::min<std::int64_t>(
                                           static_cast<std::int64_t>(buffer.size()), length - at));
        const long long got = ReadFullAt(fd, buffer.data(), want, at);
        if (got < 0)
            return errno;
        crc = Crc32Update(crc, buffer.data(), static_cast<std::size_t>(got));
        at += got;
        // Less than `want` means the end of the file: expected when reading all of it, an error
        // when a length was promised. A file of exactly 1 MiB read whole takes a second pass that
        // gets 0 bytes and ends here.
        if (static_cast<std::size_t>(got) < want)
            return length < 0 ? 0 : EIO;
    }
    return 0;
}

} // namespace brolo
