/*
 * Moves a range of an open file to other descriptors in one of three ways. When a CRC is wanted, a
 * worker thread fills a ring of slots while the calling thread checksums, writes and frees them in
 * the same order; if no thread starts, one buffer on the calling thread does it all. Without a CRC
 * the kernel copies, and that buffer takes over when it will not. The worker moves the source's
 * own position, so nothing else may read or seek there until it is joined.
 */
#include "read_ahead.h"

#include "crc_calculator.h"
#include "platform/system_files.h"
#include "read_write.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace brolo {

ReadAhead::ReadAhead() = default;

ReadAhead::~ReadAhead() { stop(); }

bool ReadAhead::start(int fd, std::int64_t length) {
    // Joins any earlier worker first, so the slots can be reset here without the lock.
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
        stopping_ = true;
    }
    changed_.notify_all();
    // A read already under way finishes first, so this can wait for up to one slot's worth.
    worker_.join();
}

void ReadAhead::run(int fd, std::int64_t length) {
    std::size_t index = 0;
    while (length > 0) {
        Slot &slot = slots_[index];
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !slot.filled; });
            if (stopping_)
                return;
        }
        // A range of 1,300,000 bytes is read as 524,288, 524,288 and 251,424.
        const std::size_t want = length < static_cast<std::int64_t>(kSlotBytes) ? static_cast<std::size_t>(length)
                                                                                : kSlotBytes;
        const long long got = ReadFull(fd, memory_.data() + index * kSlotBytes, want);
        // errno belongs to this thread, so the consumer can only learn it through the slot.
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

ReadAhead::Piece ReadAhead::next(std::size_t max) {
    Slot &slot = slots_[current_];
    {
        std::unique_lock lock(mutex_);
        // Waits forever once the whole range is consumed, as no further slot gets filled;
        // ByteMover's check against left_ prevents that.
        changed_.wait(lock, [&] { return slot.filled; });
    }
    Piece piece;
    if (consumed_ >= slot.size) {
        piece.error = slot.error;
        piece.ended = slot.error == 0;
        return piece;
    }
    // Read without the lock: the worker leaves a filled slot alone until consume() frees it.
    piece.data = memory_.data() + current_ * kSlotBytes + consumed_;
    piece.size = std::min(max, slot.size - consumed_);
    return piece;
}

void ReadAhead::consume(std::size_t n) {
    Slot &slot = slots_[current_];
    consumed_ += n;
    // A slot that ended early is kept, since the worker has returned: next() then reports the end
    // instead of waiting on a slot that never comes.
    if (consumed_ < slot.size || slot.ended)
        return;
    consumed_ = 0;
    {
        const std::lock_guard lock(mutex_);
        slot.filled = false;
    }
    changed_.notify_all();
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
    // Charged before anything moves, so after a failure left_ no longer tells how far the copy
    // got.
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
        const long long moved = sys::KernelCopy(in_, out, n);
        if (moved < 0) {
            if (errno == EINTR)
                continue;
            // Refused (another file system, an old kernel, no such call) or
            // failed: the plain path takes over and, on a real fault, names
            // the side that failed.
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
        // A short block is dropped whole, neither checksummed nor written.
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
