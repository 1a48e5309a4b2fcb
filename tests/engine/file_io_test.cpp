#include "file_io.h"

#include "temp_dir.h"

#include <gtest/gtest.h>
#include <random>
#include <zlib.h>

namespace brolo {
namespace {

TEST(ByteMover, MovesAndChecksumsInAnyBlockSizes) {
    test::TempDir dir;
    const auto data = test::PatternBytes(5 * 1048576 + 333, 9);
    test::WriteFile(dir / "in", data);
    std::mt19937 rng(3);
    for (bool crc : {true, false}) {
        FileHandle in = FileHandle::OpenRead(dir / "in");
        FileHandle out = FileHandle::CreateFresh(dir / "out");
        ByteMover mover(crc);
        mover.begin(in.fd(), static_cast<std::int64_t>(data.size()));
        std::size_t left = data.size();
        while (left > 0) {
            const std::size_t n = std::min(left, std::uniform_int_distribution<std::size_t>(1, 2000000)(rng));
            ASSERT_EQ(mover.move(out.fd(), n).kind, MoveStatus::Ok);
            left -= n;
        }
        mover.end();
        out.close();
        EXPECT_EQ(test::ReadFile(dir / "out"), data) << "crc " << crc;
        if (crc) {
            EXPECT_EQ(mover.crc(), crc32(0, data.data(), static_cast<uInt>(data.size())));
        }
    }
}

TEST(ByteMover, ASourceShorterThanPromisedEndsTheMoveAndStoppingNeverHangs) {
    test::TempDir dir;
    test::WriteFile(dir / "in", test::PatternBytes(100000));
    for (bool crc : {true, false}) {
        FileHandle in = FileHandle::OpenRead(dir / "in");
        FileHandle out = FileHandle::CreateFresh(dir / "out");
        ByteMover mover(crc);
        mover.begin(in.fd(), 200000);
        EXPECT_EQ(mover.move(out.fd(), 60000).kind, MoveStatus::Ok);
        EXPECT_EQ(mover.move(out.fd(), 60000).kind, MoveStatus::SourceEnded) << "crc " << crc;
    }
    // Abandoning a long range right after it starts (a cancel) returns at once.
    test::WriteFile(dir / "big", test::PatternBytes(8 * 1048576));
    FileHandle in = FileHandle::OpenRead(dir / "big");
    ByteMover mover(true);
    mover.begin(in.fd(), 8 * 1048576);
    EXPECT_EQ(mover.move(-1, 4096).kind, MoveStatus::Ok);
    mover.end();
}

} // namespace
} // namespace brolo
