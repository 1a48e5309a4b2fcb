#pragma once
// The file layer, moving bytes: a range of a file read on a second thread
// ahead of its consumer, and moved to other files with the CRC on the way, or
// by the kernel when no byte has to pass through our hands.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace brolo {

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
