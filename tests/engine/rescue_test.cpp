// A damaged set as the window meets it: whether its own recovery files can
// mend it, the rebuild itself, a stored CRC that is checked whatever the
// check box says, parts that go only after it matched, and the offer to go
// on from what a stopped join kept.

#include "join_engine.h"
#include "part_format.h"
#include "part_set.h"
#include "rescue.h"
#include "split_engine.h"

#include "scripted_host.h"
#include "temp_dir.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace brolo {
namespace {

namespace fs = std::filesystem;
using test::Exists;
using test::Listing;
using test::ReadFile;
using test::ScriptedHost;
using test::SizeOf;
using test::TempDir;
using test::WriteFile;

// f.bin cut into `parts` parts of 1000 bytes (the last shorter), with a CRC and
// `recovery` pieces per group; the source is gone, its bytes returned.
std::vector<unsigned char> Cut(const TempDir &dir, int parts, int recovery) {
    // Six parts give 6 * 1000 - 300 = 5700 bytes, so f.bin.0 to f.bin.4 carry 1000 each and
    // f.bin.5 carries 700. The short tail keeps the last part from looking like the others.
    const auto data = test::PatternBytes(static_cast<std::size_t>(parts) * 1000 - 300, 7);
    WriteFile(dir / "f.bin", data);
    ScriptedHost host;
    const SplitResult result = SplitFiles({dir / "f.bin", 1000, dir.str(), true, recovery}, host);
    EXPECT_TRUE(result.good()) << result.error;
    // With the source gone, a later join finds the name f.bin free, and the file it writes there
    // can only have come from the parts.
    fs::remove(dir / "f.bin");
    return data;
}

// Changes one bit and leaves the length alone, so only a look at the contents can reveal the
// damage. A second call with the same offset restores the byte, which the JoinContinue test relies
// on. The offset must lie inside the file.
void Flip(const std::string &path, std::size_t at) {
    auto bytes = ReadFile(path);
    bytes[at] ^= 0x10;
    WriteFile(path, bytes);
}

TEST(Rescue, JudgesWhatTheRecoveryFilesCanRebuildAndRebuildsItByteForByte) {
    struct Case {
        const char *what;
        int recovery;
        std::function<void(const TempDir &)> harm;
        std::vector<int> affected;
        int worstLost, usable;
        bool canRebuild;
    };
    // Parts of 1,000 bytes have blocks of 512: a stripe is their first two
    // block rows, and the short third a stripe of its own. The counts are
    // the worst stripe's blocks, lost and of the pieces usable, or, when
    // more parts are lost whole than there are pieces, parts and pieces.
    const Case cases[] = {
        {"one part missing", 1, [](const TempDir &d) { fs::remove(d / "f.bin.3"); }, {3}, 2, 2, true},
        {"a part cut short",
         1,
         [](const TempDir &d) { fs::resize_file(d / "f.bin.2", 10); },
         {2},
         2,
         2,
         true},
        {"flipped bytes in two parts, in different stripes",
         1,
         [](const TempDir &d) {
             Flip(d / "f.bin.0", 1030);
             Flip(d / "f.bin.1", 10);
         },
         {0, 1},
         1,
         1,
         true},
        {"flipped bytes in two parts, in one stripe",
         1,
         [](const TempDir &d) {
             Flip(d / "f.bin.1", 10);
             Flip(d / "f.bin.3", 600);
         },
         {1, 3},
         2,
         2,
         true},
        {"flipped bytes in three parts, in one stripe",
         1,
         [](const TempDir &d) {
             Flip(d / "f.bin.1", 10);
             Flip(d / "f.bin.2", 20);
             Flip(d / "f.bin.3", 600);
         },
         {1, 2, 3},
         3,
         2,
         false},
        {"two parts missing, one piece",
         1,
         [](const TempDir &d) {
             fs::remove(d / "f.bin.1");
             fs::remove(d / "f.bin.2");
         },
         {1, 2},
         2,
         1,
         false},
        {"two parts missing, two pieces",
         2,
         [](const TempDir &d) {
             fs::remove(d / "f.bin.1");
             fs::remove(d / "f.bin.2");
         },
         {1, 2},
         4,
         4,
         true},
        {"nothing wrong", 1, [](const TempDir &) {}, {}, 0, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto data = Cut(dir, 6, c.recovery);
        c.harm(dir);
        const auto before = Listing(dir.path());
        ScriptedHost host;
        const RescueOutlook outlook = JudgeRescue(host, dir / "f.bin.0");
        ASSERT_TRUE(outlook.run.good()) << outlook.run.error;
        EXPECT_TRUE(outlook.hasRecovery);
        EXPECT_TRUE(outlook.proven);
        EXPECT_TRUE(outlook.folderWritable);
        EXPECT_EQ(outlook.affected, c.affected);
        EXPECT_EQ(outlook.worstLost, c.worstLost);
        EXPECT_EQ(outlook.usable, c.usable);
        EXPECT_EQ(outlook.canRebuild, c.canRebuild);
        EXPECT_EQ(Listing(dir.path()), before) << "judging writes nothing";
        if (!c.canRebuild)
            continue;
        SetHealth health;
        ASSERT_TRUE(RescueSet(host, dir / "f.bin.0", health));
        EXPECT_EQ(health.count(PartState::Rebuilt), static_cast<int>(c.affected.size()));
        ScriptedHost join;
        ASSERT_TRUE(JoinSet({dir / "f.bin.0"}, join).good());
        EXPECT_EQ(ReadFile(dir / "f.bin"), data);
    }
}

TEST(Rescue, ASetWithoutRecoveryFilesHasNothingToOffer) {
    TempDir dir;
    Cut(dir, 4, 0);
    fs::remove(dir / "f.bin.2");
    EXPECT_TRUE(SetLacksParts(dir / "f.bin.0"));
    ScriptedHost host;
    const RescueOutlook outlook = JudgeRescue(host, dir / "f.bin.0");
    EXPECT_FALSE(outlook.hasRecovery);
    EXPECT_FALSE(outlook.canRebuild);
    SetHealth health;
    // Called in spite of the outlook: the rescue itself must also report failure, not rely on its
    // caller having judged first.
    EXPECT_FALSE(RescueSet(host, dir / "f.bin.0", health));
}

// The window checks a stored CRC whatever its box says: damaged data never
// takes the file's name, and the parts, the only good copy of those bytes, stay.
TEST(JoinStoredCrc, IsCheckedWhenAskedToBeAlwaysAndPartsGoOnlyAfterAMatch) {
    struct Case {
        const char *what;
        // storeCrc and damage shape the set on disk, verify is the host's check box, and always is
        // the flag on the request. A stored CRC is checked when either of the last two is set.
        bool storeCrc, damage, verify, always;
        RunError error;
        // crcChecked means checked and matched, so it stays false for the damaged set. noCrcStored
        // is reported only when the box asked for a check: the last two rows differ in nothing
        // else.
        bool partsDeleted, crcChecked, noCrcStored;
    };
    const Case cases[] = {
        {"damaged, box off, always", true, true, false, true, RunError::CrcMismatch, false, false, false},
        {"whole, box off, always", true, false, false, true, RunError::None, true, true, false},
        {"whole, box off, not always: parts kept", true, false, false, false, RunError::None, false, false, false},
        {"no CRC, box off, always", false, false, false, true, RunError::None, true, false, false},
        {"no CRC, box on", false, false, true, true, RunError::None, true, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto data = test::MakeSet(dir, "w.bin", 3000, 1000, c.storeCrc);
        if (c.damage)
            Flip(dir / "w.bin.1", 500);
        ScriptedHost host;
        host.verify = c.verify;
        // Deletion is requested in every case, so parts that remain were held back by the join.
        // That happens after a mismatch, and also when a CRC is stored but was not checked; a set
        // without one has nothing to wait for.
        host.removeParts = true;
        JoinRequest request{dir / "w.bin.0"};
        request.alwaysCheckStoredCrc = c.always;
        const JoinResult result = JoinSet(request, host);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.crcChecked, c.crcChecked);
        EXPECT_EQ(result.noCrcStored, c.noCrcStored);
        // Existence and deletion must be opposites, hence the NE. The 3000 bytes in parts of 1000
        // give the numbers 0 to 2.
        for (int n = 0; n < 3; ++n)
            EXPECT_NE(Exists(dir / ("w.bin." + std::to_string(n))), c.partsDeleted) << n;
        if (c.error == RunError::None) {
            EXPECT_EQ(ReadFile(dir / "w.bin"), data);
            // Parts kept for want of a check are still listed, all three of them, so a successful
            // join can tell that the requested deletion did not happen.
            EXPECT_EQ(result.partsNotDeleted.size(), c.partsDeleted ? 0u : 3u);
        } else {
            EXPECT_FALSE(Exists(dir / "w.bin"));
            EXPECT_TRUE(result.keptFailedCheck);
        }
    }
}

TEST(JoinContinue, IsOfferedForWhatAStoppedJoinKeptAndNeverForWhatFailed) {
    constexpr std::int64_t kPart = 300000;
    TempDir dir;
    const auto data = test::MakeSet(dir, "c.bin", 5 * kPart - 7, kPart);
    const std::string partial = dir / "c.bin.brolo-partial";
    TempDir away;
    // Without its last part the join copies parts 0 to 3 and then gives up waiting, which leaves 4
    // * 300000 = 1200000 bytes under the partial name.
    fs::rename(dir / "c.bin.4", away / "c.bin.4");
    ScriptedHost stopped;
    ASSERT_EQ(JoinSet({dir / "c.bin.0"}, stopped).error, RunError::GaveUpWaiting);
    const std::int64_t kept = SizeOf(partial);
    ASSERT_EQ(kept, 4 * kPart);
    fs::rename(away / "c.bin.4", dir / "c.bin.4");

    // No: the partial is replaced from the start.
    ScriptedHost no;
    JoinResult result = JoinSet({dir / "c.bin.0"}, no);
    ASSERT_TRUE(result.good()) << result.error;
    ASSERT_EQ(no.continueQuestions.size(), 1u);
    EXPECT_EQ(no.continueQuestions[0], std::make_pair(partial, kept));
    // -1 stands for a join that started at the beginning; 0 or more would be the offset it went on
    // from.
    EXPECT_EQ(result.resumedAt, -1);
    EXPECT_EQ(ReadFile(dir / "c.bin"), data);
    // The finished file has to go before the next round, so that the target name is free again.
    fs::remove(dir / "c.bin");

    // Yes: it goes on from the kept bytes, which are not copied again.
    fs::rename(dir / "c.bin.4", away / "c.bin.4");
    ASSERT_EQ(JoinSet({dir / "c.bin.0"}, stopped).error, RunError::GaveUpWaiting);
    fs::rename(away / "c.bin.4", dir / "c.bin.4");
    ScriptedHost yes;
    yes.continueAnswer = true;
    result = JoinSet({dir / "c.bin.0"}, yes);
    ASSERT_TRUE(result.good()) << result.error;
    EXPECT_EQ(result.resumedAt, kept);
    // The first progress report is already 1200000, which shows that the kept bytes were not
    // counted through again.
    EXPECT_EQ(yes.progressCalls.front(), kept);
    EXPECT_EQ(ReadFile(dir / "c.bin"), data);
    fs::remove(dir / "c.bin");

    // What failed its check is as long as the set: never offered, and replaced.
    Flip(dir / "c.bin.2", 77);
    ScriptedHost failed;
    ASSERT_EQ(JoinSet({dir / "c.bin.0"}, failed).error, RunError::CrcMismatch);
    // Flipping the same bit again makes the part whole, so the next join can succeed and only the
    // failed partial is left over.
    Flip(dir / "c.bin.2", 77);
    ScriptedHost after;
    // The host would say yes, so an empty question list means the offer was never made, not that
    // it was declined.
    after.continueAnswer = true;
    result = JoinSet({dir / "c.bin.0"}, after);
    ASSERT_TRUE(result.good()) << result.error;
    EXPECT_TRUE(after.continueQuestions.empty());
    EXPECT_EQ(ReadFile(dir / "c.bin"), data);

    // A file at the partial name that does not begin as the set does is never offered.
    fs::remove(dir / "c.bin");
    // At 1000 bytes it is shorter than the set, so its length does not rule it out; its contents
    // must.
    WriteFile(partial, test::PatternBytes(1000, 99));
    ScriptedHost foreign;
    foreign.continueAnswer = true;
    EXPECT_EQ(JoinSet({dir / "c.bin.0"}, foreign).error, RunError::PartialNotOurs);
    EXPECT_TRUE(foreign.continueQuestions.empty());
    // The refusal leaves the foreign file at its full length, neither replaced nor extended.
    EXPECT_EQ(SizeOf(partial), 1000);
}

} // namespace
} // namespace brolo
