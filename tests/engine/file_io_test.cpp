#include "crc_calculator.h"
#include "file_handle.h"
#include "read_ahead.h"
#include "read_write.h"

#include "temp_dir.h"

#include <gtest/gtest.h>
#include <random>
#include <zlib.h>

namespace brolo {
namespace {

// Every way the mover can run: the kernel's copy, the CRC with a reader
// thread, and the CRC on the calling thread when no thread can be had.
struct Mode {
    const char *name;
    bool crc;
    bool noThread;
};
constexpr Mode kModes[] = {{"kernel copy", false, false}, {"crc, read ahead", true, false}, {"crc, no thread", true, true}};

void Prepare(ByteMover &mover, const Mode &mode) {
    if (mode.noThread)
        mover.failThreadStartForTest();
}

TEST(ByteMover, MovesAndChecksumsInAnyBlockSizes) {
    test::TempDir dir;
    const auto data = test::PatternBytes(5 * 1048576 + 333, 9);
    test::WriteFile(dir / "in", data);
    std::mt19937 rng(3);
    for (const Mode &mode : kModes) {
        const bool crc = mode.crc;
        FileHandle in = FileHandle::OpenRead(dir / "in");
        FileHandle out = FileHandle::CreateFresh(dir / "out");
        ByteMover mover(mode.crc);
        Prepare(mover, mode);
        mover.begin(in.fd(), static_cast<std::int64_t>(data.size()));
        std::size_t left = data.size();
        while (left > 0) {
            const std::size_t n = std::min(left, std::uniform_int_distribution<std::size_t>(1, 2000000)(rng));
            ASSERT_EQ(mover.move(out.fd(), n).kind, MoveStatus::Ok);
            left -= n;
        }
        mover.end();
        out.close();
        EXPECT_EQ(test::ReadFile(dir / "out"), data) << mode.name;
        if (crc) {
            EXPECT_EQ(mover.crc(), crc32(0, data.data(), static_cast<uInt>(data.size())));
        }
    }
}

TEST(ByteMover, ASourceShorterThanPromisedEndsTheMoveAndStoppingNeverHangs) {
    test::TempDir dir;
    test::WriteFile(dir / "in", test::PatternBytes(100000));
    for (const Mode &mode : kModes) {
        FileHandle in = FileHandle::OpenRead(dir / "in");
        FileHandle out = FileHandle::CreateFresh(dir / "out");
        ByteMover mover(mode.crc);
        Prepare(mover, mode);
        mover.begin(in.fd(), 200000);
        EXPECT_EQ(mover.move(out.fd(), 60000).kind, MoveStatus::Ok);
        EXPECT_EQ(mover.move(out.fd(), 60000).kind, MoveStatus::SourceEnded) << mode.name;
    }
    // Abandoning a long range right after it starts (a cancel) returns at once.
    test::WriteFile(dir / "big", test::PatternBytes(8 * 1048576));
    FileHandle in = FileHandle::OpenRead(dir / "big");
    ByteMover mover(true);
    mover.begin(in.fd(), 8 * 1048576);
    EXPECT_EQ(mover.move(-1, 4096).kind, MoveStatus::Ok);
    mover.end();
}

// The reader thread and the consumer hand the slots to each other thousands
// of times: a lost wake-up on either side leaves both waiting for good, and
// the test runner's time limit catches it. Small ranges, started and stopped
// again and again, make every hand-off and every stop happen many times.
TEST(ReadAhead, EveryHandOverWakesTheOtherSide) {
    test::TempDir dir;
    const auto bytes = test::PatternBytes(3 * 512 * 1024 + 77, 9);
    test::WriteFile(dir / "f", bytes);
    FileHandle file = FileHandle::OpenRead(dir / "f");
    ASSERT_TRUE(file.valid());
    const std::uint32_t whole = Crc32Update(0, bytes.data(), bytes.size());
    for (int round = 0; round < 400; ++round) {
        ASSERT_EQ(SeekTo(file.fd(), 0), 0);
        ReadAhead reader;
        ASSERT_TRUE(reader.start(file.fd(), static_cast<std::int64_t>(bytes.size())));
        std::uint32_t crc = 0;
        std::size_t got = 0;
        // Half the rounds stop half way, with the reader likely waiting for a slot.
        const std::size_t until = round % 2 == 0 ? bytes.size() : bytes.size() / 2;
        while (got < until) {
            const ReadAhead::Piece piece = reader.next(static_cast<std::size_t>(round % 7 + 1) * 40000);
            ASSERT_GT(piece.size, 0u) << "round " << round << " at " << got;
            crc = Crc32Update(crc, piece.data, piece.size);
            reader.consume(piece.size);
            got += piece.size;
        }
        if (until == bytes.size()) {
            EXPECT_EQ(crc, whole) << "round " << round;
        }
        reader.stop();
    }
}

TEST(ByteMover, NothingPastTheBegunRangeIsHandedOnThoughTheFileGoesOn) {
    test::TempDir dir;
    const auto data = test::PatternBytes(3 * 1048576, 4);
    test::WriteFile(dir / "in", data);
    for (const Mode &mode : kModes) {
        FileHandle in = FileHandle::OpenRead(dir / "in");
        FileHandle out = FileHandle::CreateFresh(dir / "out");
        ByteMover mover(mode.crc);
        Prepare(mover, mode);
        mover.begin(in.fd(), 1048576);
        EXPECT_EQ(mover.move(out.fd(), 1048575).kind, MoveStatus::Ok) << mode.name;
        EXPECT_EQ(mover.move(out.fd(), 2).kind, MoveStatus::SourceEnded) << mode.name << ": one byte past the range";
        EXPECT_EQ(mover.move(out.fd(), 1).kind, MoveStatus::Ok) << mode.name << ": the range's last byte";
        EXPECT_EQ(mover.move(out.fd(), 1).kind, MoveStatus::SourceEnded) << mode.name;
        mover.end();
        out.close();
        const std::vector<unsigned char> range(data.begin(), data.begin() + 1048576);
        EXPECT_EQ(test::ReadFile(dir / "out"), range) << mode.name;
        if (mode.crc) {
            EXPECT_EQ(mover.crc(), crc32(0, range.data(), static_cast<uInt>(range.size()))) << mode.name;
        }
    }
}

} // namespace
} // namespace brolo
