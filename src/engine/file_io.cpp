/*
 * Builds whole-block reads and writes, checksums and block moves on the platform layer's single
 * calls, which may transfer less than asked. ByteMover is the top: begin() sets the range, move()
 * hands on its next bytes, end() stops early. With a CRC it draws on ReadAhead, whose thread fills
 * a ring of slots that next() and consume() empty in the same order; without one it tries the
 * kernel's copy. Both fall back to a plain buffer on the calling thread. Slot ownership passes
 * through the filled flag under one mutex.
 */
#include "file_io.h"

#include "crc_calculator.h"
#include "path_rules.h"
#include "platform/system_files.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace brolo {

namespace {

std::atomic<FileEventHook> g_fileEventHook{nullptr};

} // namespace

void sys::ReportFileEvent(FileEvent event, const std::string &path) {
    // Loaded once into a local, so a hook cleared by another thread between the test and the call
    // cannot lead to a null call.
    if (const FileEventHook hook = g_fileEventHook.load(std::memory_order_relaxed))
        hook(event, path);
}

void SetFileEventHook(FileEventHook hook) { g_fileEventHook.store(hook, std::memory_order_relaxed); }

// The source is left with -1, so just one of the two handles closes the descriptor.
FileHandle::FileHandle(FileHandle &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(other.error_) {}

FileHandle &FileHandle::operator=(FileHandle &&other) noexcept {
    // Without this test a self-move would close the very descriptor it is meant to keep.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.error_;
    }
    return *this;
}

FileHandle::~FileHandle() { close(); }

FileHandle FileHandle::CreateFresh(const std::string &path) {
    // A new file instead of a truncated one: no link is followed, and on ext4
    // truncating a file with data costs a flush.
    if (const int error = RemoveName(path); error != 0 && error != ENOENT) {
        // A folder at the name: let the exclusive create report it.
        if (StatusOfName(path).kind != NameStatus::Folder)
            return FileHandle(-1, error);
    }
    // The creation is exclusive, so a name taken again since the removal makes it fail instead of
    // opening what now stands there.
    return CreateNew(path);
}

namespace {

// Reads through `get` until n bytes or the end of the file.
template <typename Get> long long ReadLoop(void *buffer, std::size_t n, Get get) {
    auto *p = static_cast<unsigned char *>(buffer);
    std::size_t done = 0;
    while (done < n) {
        // The count so far is passed along because the positioned callers must add it to their
        // offset; the others rely on the file's own position.
        const long long got = get(p + done, n - done, done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // A failure after some bytes were read still gives -1; the partial count is not
            // reported.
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
        // A write that takes nothing sets no errno and would loop forever, so it is reported as a
        // full disk.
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

int SyncFileByName(const std::string &path) {
    // Windows flushes only through a handle that may write; elsewhere reading
    // is enough, and a part on a read-only copy can still be flushed.
    FileHandle file = kWindowsNames ? FileHandle::OpenWriteExisting(path) : FileHandle::OpenRead(path);
    if (!file.valid())
        return file.error();
    // The close runs even after a failed flush, and the flush's error wins over the close's.
    const int error = SyncOpenFile(file.fd(), path);
    const int closed = file.close();
    return error != 0 ? error : closed;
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
        // A short read means the end of the file. With no length given that is the normal finish:
        // a file of exactly 1 MiB takes a second read of 0 bytes to get here. With a length it is
        // EIO, and crc then covers only what was read.
        if (static_cast<std::size_t>(got) < want)
            return length < 0 ? 0 : EIO;
    }
    return 0;
}

ReadAhead::ReadAhead() = default;

// The reader must be joined before the members go: it uses the slots and memory, and destroying a
// joinable std::thread ends the process.
ReadAhead::~ReadAhead() { stop(); }

bool ReadAhead::start(int fd, std::int64_t length) {
    // The old reader has to be gone first, since the resets below touch its shared state without
    // the lock.
    stop();
    if (memory_.empty())
        memory_.resize(kSlots * kSlotBytes);
    for (auto &slot : slots_)
        slot.filled = false;
    current_ = 0;
    consumed_ = 0;
    stopping_ = false;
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
    {
        const std::lock_guard lock(mutex_);
        // Set under the lock so that a reader between testing its condition and going to sleep
        // cannot miss the wake-up. A read already in progress is finished before the join returns.
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

// Runs on the reader thread. It uses the file's own position, so nobody else may read or seek fd
// until stop(), after which the position may be well past the bytes consumed.
void ReadAhead::run(int fd, std::int64_t length) {
    std::size_t index = 0;
    while (length > 0) {
        Slot &slot = slots_[index];
        {
            std::unique_lock lock(mutex_);
            // With all four slots full the reader sleeps here, at most 2 MiB ahead of the
            // consumer.
            changed_.wait(lock, [&] { return stopping_ || !slot.filled; });
            if (stopping_)
                return;
        }
        const std::size_t want = length < static_cast<std::int64_t>(kSlotBytes) ? static_cast<std::size_t>(length)
                                                                                : kSlotBytes;
        // Read outside the lock: an unfilled slot belongs to the reader, so the consumer can go on
        // with the others meanwhile.
        const long long got = ReadFull(fd, memory_.data() + index * kSlotBytes, want);
        // Saved at once, before the locking below can change errno.
        const int error = got < 0 ? errno : 0;
        const bool ended = got >= 0 && static_cast<std::size_t>(got) < want;
        {
            const std::lock_guard lock(mutex_);
            slot.error = error;
            slot.size = got < 0 ? 0 : static_cast<std::size_t>(got);
            slot.ended = ended;
            slot.filled = true;
        }
        changed_.notify_all();
        if (got < 0 || ended)
            return;
        length -= static_cast<std::int64_t>(want);
        index = (index + 1) % kSlots;
    }
}

// Must not be asked for bytes beyond the range: the reader has left by then and the wait would
// never end. ByteMover keeps to this by counting left_.
ReadAhead::Piece ReadAhead::next(std::size_t max) {
    Slot &slot = slots_[current_];
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return slot.filled; });
    }
    Piece piece;
    // A failed read has size 0 and comes here directly; a short last slot gets here once its bytes
    // are consumed.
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
    // A slot that ended the file stays filled, so the following next() reports the end instead of
    // waiting for a reader that has returned.
    if (consumed_ < slot.size || slot.ended)
        return;
    consumed_ = 0;
    {
        const std::lock_guard lock(mutex_);
        // From here the reader may overwrite the slot, so pointers from earlier pieces into it are
        // dead.
        slot.filled = false;
    }
    changed_.notify_all();
    current_ = (current_ + 1) % kSlots;
}

// The CRC is not reset, so it runs on across several ranges.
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
    // Counted off before the transfer, so after a failure left_ no longer matches what was moved;
    // begin() sets it anew.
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
            // The piece is checksummed before it is written, so after WriteFailed the CRC may
            // include bytes that never reached the file.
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
        const long long moved = sys::KernelCopy(in_, out, n);
        if (moved < 0) {
            if (errno == EINTR)
                continue;
            // Refused (another file system, an old kernel, no such call) or
            // failed: the plain path takes over and, on a real fault, names
            // the side that failed.
            kernelCopy_ = false;
            // n is now only what the kernel has not copied. The refusal is remembered for later
            // ranges too, so it is not tried again by this mover.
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
        // The bytes of a short block are neither checksummed nor written here, whereas reading
        // ahead hands them on before it reports the end.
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
