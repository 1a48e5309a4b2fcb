/*
 * Checks VerifyPartSet on a set cut from a real file: intact, with single bytes damaged, watched
 * for progress, and cancelled.
 */
#include "part_set.h"
#include "split_engine.h"

#include "scripted_host.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace brolo {
namespace {

// Large enough that the data is read in two halves side by side.
TEST(Verify, WholeSetAgainstItsCrcAndEveryKindOfDamage) {
    test::TempDir dir;
    test::WriteFile(dir / "v.bin", test::PatternBytes(40 * 1048576 + 12345, 5));
    test::ScriptedHost cutter;
    ASSERT_TRUE(test::Cut(cutter, dir / "v.bin", 3 * 1048576, dir.str()).good());

    // Opens and scans the set anew on each call, so the verdict rests on the files as they now lie
    // on disk.
    const auto verify = [&] {
        test::ScriptedHost host;
        const auto set = PartSet::Open(dir / "v.bin.0");
        EXPECT_TRUE(set.has_value());
        return VerifyPartSet(host, *set, set->scan()).kind;
    };
    EXPECT_EQ(verify(), VerifyReport::Good);

    // One flipped byte in either half, and in the first part just behind its 49-byte header.
    for (const auto &[part, offset] : {std::pair<const char *, long>{"v.bin.11", 7}, {"v.bin.2", 3 * 1048576 - 1},
                                      {"v.bin.0", 60}}) {
        // The source has 41,955,385 bytes. Part 11 starts at 34,603,008, in the second half; the
        // offset in part 2 is its last byte, in the first half; offset 60 in part 0 is data byte
        // 11 behind the header.
        auto bytes = test::ReadFile(dir / part);
        bytes[static_cast<std::size_t>(offset)] ^= 0x10;
        test::WriteFile(dir / part, bytes);
        EXPECT_EQ(verify(), VerifyReport::CrcMismatch) << part;
        // The same XOR a second time restores the byte, so each round starts from a good set.
        bytes[static_cast<std::size_t>(offset)] ^= 0x10;
        test::WriteFile(dir / part, bytes);
        EXPECT_EQ(verify(), VerifyReport::Good) << part;
    }

    test::ScriptedHost watching;
    const auto set = PartSet::Open(dir / "v.bin.0");
    ASSERT_EQ(VerifyPartSet(watching, *set, set->scan()).kind, VerifyReport::Good);
    EXPECT_EQ(watching.lastTotal, 40 * 1048576 + 12345);
    EXPECT_EQ(watching.progressCalls.back(), 40 * 1048576 + 12345) << "progress ends at the whole set";

    test::ScriptedHost cancelling;
    cancelling.cancel = true;
    EXPECT_EQ(VerifyPartSet(cancelling, *set, set->scan()).kind, VerifyReport::Cancelled);
}

} // namespace
} // namespace brolo
