// Recovery pieces: any R lost or damaged parts of a group come back byte for
// byte, more than R are refused with nothing written, and a recovery file
// that is itself damaged is never trusted.

#include "block_crcs.h"
#include "crc_calculator.h"
#include "part_format.h"
#include "part_set.h"
#include "path_rules.h"
#include "recovery.h"
#include "recovery_format.h"
#include "split_engine.h"

#include "file_identity.h"
#include "file_names.h"
#include "scripted_host.h"
#include "temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <thread>
#include <tuple>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace brolo {
namespace {

using test::Listing;
using test::ReadFile;
using test::ScriptedHost;
using test::TempDir;
using test::WriteFile;

enum class Harm { Remove, FlipByte, Truncate };

struct Loss {
    int part;
    Harm harm;
};

// A set with recovery in `dir`: the part files as they were written, by number.
std::vector<std::vector<unsigned char>> CutWithRecovery(const TempDir &dir, const std::string &name,
                                                        std::size_t length, std::int64_t partSize, int recovery) {
    WriteFile(dir / name, test::PatternBytes(length, static_cast<std::uint32_t>(length + recovery)));
    ScriptedHost host;
    const SplitResult result = SplitFiles({dir / name, partSize, dir.str(), true, recovery}, host);
    EXPECT_TRUE(result.good()) << result.error;
    std::filesystem::remove(dir / name);
    std::vector<std::vector<unsigned char>> parts;
    for (int n = 0; n < result.partCount; ++n)
        parts.push_back(ReadFile(PartPath(dir / name, n)));
    return parts;
}

void Inflict(const std::string &path, Harm harm) {
    auto bytes = ReadFile(path);
    switch (harm) {
    case Harm::Remove:
        std::filesystem::remove(path);
        return;
    case Harm::FlipByte:
        bytes[bytes.size() / 2] ^= 0x40;
        break;
    case Harm::Truncate:
        bytes.pop_back();
        break;
    }
    WriteFile(path, bytes);
}

std::optional<RecoveryFiles> Recovery(const std::string &base) {
    const auto set = PartSet::Open(base + ".0");
    return FindRecoveryFiles(base, set ? &set->header() : nullptr);
}

struct RepairCase {
    const char *what;
    int recovery;
    std::size_t length;
    std::int64_t partSize;
    std::vector<Loss> losses;
};

// 600 parts of 100 bytes: three groups whatever R is, so losses can fall into each.
constexpr std::size_t kThreeGroups = 59950;

const RepairCase kRepairCases[] = {
    {"part 0 with its header, R=1", 1, 3000, 1000, {{0, Harm::Remove}}},
    {"the short last part, R=1", 1, 2500, 1000, {{2, Harm::Remove}}},
    {"a middle part flipped, R=1", 1, 5000, 1000, {{2, Harm::FlipByte}}},
    {"a part one byte short, R=1", 1, 5000, 1000, {{3, Harm::Truncate}}},
    {"part 0 and the last, R=2", 2, 4500, 1000, {{0, Harm::Remove}, {4, Harm::Remove}}},
    {"part 0 flipped in its header and a middle part, R=2", 2, 4500, 1000, {{0, Harm::FlipByte}, {2, Harm::Remove}}},
    {"first, middle and last, R=3", 3, 10000, 1000, {{0, Harm::Truncate}, {5, Harm::FlipByte}, {9, Harm::Remove}}},
    {"one in each of three groups, R=1", 1, kThreeGroups, 100, {{3, Harm::Remove}, {300, Harm::FlipByte}, {599, Harm::Remove}}},
    {"R in each of three groups, R=2",
     2,
     kThreeGroups,
     100,
     {{0, Harm::Truncate}, {252, Harm::Remove}, {253, Harm::FlipByte}, {260, Harm::Remove}, {598, Harm::Remove}, {599, Harm::Truncate}}},
    {"three at a group's edges, R=3", 3, kThreeGroups, 100, {{251, Harm::Remove}, {252, Harm::Remove}, {503, Harm::FlipByte}}},
    // Pieces of many stripes, rebuilt in two halves at once.
    {"parts longer than a stripe, R=2", 2, (5 << 20) + 11, (3 << 19) + 3, {{0, Harm::FlipByte}, {2, Harm::Remove}}},
};

// Test names say which case failed.
void PrintTo(const RepairCase &c, std::ostream *out) { *out << c.what; }

class RepairEachLoss : public ::testing::TestWithParam<RepairCase> {};

TEST_P(RepairEachLoss, RebuildsEveryLostPartByteForByte) {
    const RepairCase &c = GetParam();
    TempDir dir;
    const auto parts = CutWithRecovery(dir, "f.bin", c.length, c.partSize, c.recovery);
    for (const Loss &loss : c.losses)
        Inflict(PartPath(dir / "f.bin", loss.part), loss.harm);

    ScriptedHost host;
    const auto files = Recovery(dir / "f.bin");
    ASSERT_TRUE(files.has_value());
    const SetHealth before = CheckSetHealth(host, *files);
    ASSERT_TRUE(before.run.good()) << before.run.error;
    std::set<int> lost;
    for (std::size_t n = 0; n < before.parts.size(); ++n)
        if (before.parts[n] != PartState::Good)
            lost.insert(static_cast<int>(n));
    std::set<int> harmed;
    for (const Loss &loss : c.losses)
        harmed.insert(loss.part);
    EXPECT_EQ(lost, harmed) << "the check names exactly the harmed parts";
    EXPECT_TRUE(before.repairable());

    const SetHealth after = RepairSet(host, *files);
    ASSERT_TRUE(after.run.good()) << after.run.error << " " << after.run.path;
    EXPECT_TRUE(after.whole());
    for (std::size_t n = 0; n < parts.size(); ++n) {
        EXPECT_EQ(after.parts[n], harmed.count(static_cast<int>(n)) ? PartState::Rebuilt : PartState::Good) << n;
        EXPECT_EQ(ReadFile(PartPath(dir / "f.bin", static_cast<int>(n))), parts[n]) << "part " << n;
    }
    const auto set = PartSet::Open(dir / "f.bin.0");
    ASSERT_TRUE(set && after.dataCrc);
    EXPECT_TRUE(CrcMatchesField(*after.dataCrc, set->header().crcField));
    // No temporary file is left beside the set.
    for (const std::string &name : Listing(dir.path()))
        EXPECT_EQ(name.find("brolo-"), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(Losses, RepairEachLoss, ::testing::ValuesIn(kRepairCases),
                         [](const auto &param) { return "case" + std::to_string(param.index); });

// Every file's name, CRC and modification time: a repair that refuses touches none of them.
std::vector<std::string> Snapshot(const TempDir &dir) {
    std::vector<std::string> out;
    for (const std::string &name : Listing(dir.path())) {
        const auto bytes = ReadFile(dir / name);
        out.push_back(name + " " + std::to_string(Crc32Update(0, bytes.data(), bytes.size())) + " " +
                      std::to_string(std::filesystem::last_write_time(dir / name).time_since_epoch().count()));
    }
    return out;
}

TEST(Repair, MoreThanRInAGroupIsRefusedWithNothingWritten) {
    for (int recovery = 1; recovery <= 3; ++recovery) {
        SCOPED_TRACE(recovery);
        TempDir dir;
        CutWithRecovery(dir, "f.bin", kThreeGroups, 100, recovery);
        // R + 1 in the second group; the first group's one loss alone could be rebuilt.
        Inflict(dir / "f.bin.3", Harm::Remove);
        for (int n = 0; n <= recovery; ++n)
            Inflict(PartPath(dir / "f.bin", 300 + n), n % 2 == 0 ? Harm::Remove : Harm::FlipByte);
        const auto before = Snapshot(dir);
        ScriptedHost host;
        const SetHealth health = RepairSet(host, *Recovery(dir / "f.bin"));
        EXPECT_TRUE(health.run.good());
        EXPECT_FALSE(health.repairable());
        EXPECT_EQ(health.lost[1], recovery + 1);
        EXPECT_EQ(health.usable[1], recovery);
        EXPECT_EQ(Snapshot(dir), before);
    }
}

TEST(Repair, WithoutRoomForWhatTheMendWritesNothingIsWritten) {
    // Parts rebuilt whole, and damaged blocks mended in place (whose rebuilt
    // copies stand beside the parts until the end): the room is counted
    // before the first byte, whichever the mend is.
    struct Case {
        const char *what;
        std::function<void(const std::string &)> harm;
        std::int64_t needed;
    };
    const std::vector<Case> cases = {
        {"two parts cut short",
         [](const std::string &base) {
             Inflict(base + ".1", Harm::Truncate);
             Inflict(base + ".2", Harm::Truncate);
         },
         100000},
        {"ten blocks damaged in each of two parts",
         [](const std::string &base) {
             for (const int n : {1, 2}) {
                 auto bytes = ReadFile(base + "." + std::to_string(n));
                 for (std::size_t b = 0; b < 10; ++b)
                     bytes[b * 1024 + 3] ^= 0x10;
                 WriteFile(base + "." + std::to_string(n), bytes);
             }
         },
         20 * 1024},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::SmallTmpfs disk(360 * 1024);
        if (!disk.mounted())
            GTEST_SKIP() << "needs root to mount a small file system";
        TempDir source;
        WriteFile(source / "f.bin", test::PatternBytes(200000, 3));
        ScriptedHost host;
        ASSERT_TRUE(SplitFiles({source / "f.bin", 50000, disk.str(), true, 2}, host).good());
        c.harm(disk / "f.bin");
        // What is left free is less than the mend needs.
        const auto free = FreeBytesIn(disk.str() + "/");
        ASSERT_TRUE(free.has_value());
        if (*free > c.needed / 2)
            WriteFile(disk / "filler", std::vector<unsigned char>(static_cast<std::size_t>(*free - c.needed / 2), 1));
        const auto before = Listing(disk.str());
        const SetHealth health = RepairSet(host, *Recovery(disk / "f.bin"));
        EXPECT_EQ(health.run.error, RunError::NoRoom);
        EXPECT_EQ(health.run.expectedSize, c.needed);
        EXPECT_LT(health.run.size, c.needed);
        EXPECT_EQ(Listing(disk.str()), before);
    }
}

TEST(Repair, ALinkWhereAPartBelongsIsNeitherReadNorReplaced) {
    TempDir dir;
    CutWithRecovery(dir, "f.bin", 3000, 1000, 2);
    WriteFile(dir / "elsewhere", std::string(1000, 'x'));
    std::filesystem::remove(dir / "f.bin.1");
    if (!test::MakeLink(dir / "elsewhere", dir / "f.bin.1"))
        GTEST_SKIP() << "no symbolic links here";
    ScriptedHost host;
    const SetHealth health = RepairSet(host, *Recovery(dir / "f.bin"));
    EXPECT_EQ(health.parts[1], PartState::NotAFile);
    EXPECT_FALSE(health.repairable());
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "f.bin.1"));
    EXPECT_EQ(ReadFile(dir / "elsewhere"), std::vector<unsigned char>(1000, 'x'));
}

std::vector<std::pair<FileEvent, std::string>> g_events;
void Record(FileEvent event, const std::string &path) { g_events.emplace_back(event, path); }

// A repair of the set at `base`, with the flushes and renames it made in g_events.
SetHealth RepairRecordingEvents(const std::string &base) {
    ScriptedHost host;
    g_events.clear();
    SetFileEventHook(Record);
    const SetHealth health = RepairSet(host, *Recovery(base));
    SetFileEventHook(nullptr);
    return health;
}

TEST(Repair, ARebuiltPartIsFlushedBeforeItReplacesADamagedOne) {
    TempDir dir;
    const auto parts = CutWithRecovery(dir, "f.bin", 5000, 1000, 2);
    Inflict(dir / "f.bin.1", Harm::Remove);   // a free name: nothing to lose by a power cut
    Inflict(dir / "f.bin.3", Harm::Truncate); // replaced: the new part must be on the disk first
    const SetHealth health = RepairRecordingEvents(dir / "f.bin");
    ASSERT_TRUE(health.whole());
    ASSERT_EQ(g_events.size(), 4u);
    EXPECT_EQ(g_events[0].first, FileEvent::Synced);
    EXPECT_NE(g_events[0].second.find("f.bin.3.brolo-repair"), std::string::npos) << g_events[0].second;
    EXPECT_EQ(g_events[1], std::make_pair(FileEvent::Renamed, dir / "f.bin.1"));
    EXPECT_EQ(g_events[2], std::make_pair(FileEvent::Renamed, dir / "f.bin.3"));
    EXPECT_EQ(g_events[3], std::make_pair(FileEvent::Synced, dir.str() + NativeSeparator()));
    EXPECT_EQ(ReadFile(dir / "f.bin.3"), parts[3]);
}

TEST(Repair, APartMendedInPlaceIsFlushedBeforeTheRepairEnds) {
    TempDir dir;
    const auto parts = CutWithRecovery(dir, "f.bin", 5000, 1000, 2);
    Inflict(dir / "f.bin.3", Harm::FlipByte);
    const auto id = IdOfName(dir / "f.bin.3");
    const SetHealth health = RepairRecordingEvents(dir / "f.bin");
    ASSERT_TRUE(health.whole());
    EXPECT_EQ(health.mendedBlocks[3], 1);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0], std::make_pair(FileEvent::Synced, dir / "f.bin.3"));
    EXPECT_EQ(ReadFile(dir / "f.bin.3"), parts[3]);
    EXPECT_EQ(IdOfName(dir / "f.bin.3"), id) << "mended in place, not replaced";
    EXPECT_EQ(Listing(dir.str()).size(), 7u) << "no file of the repair's is left";
}

// Damage inside parts and pieces, block by block. Ten parts of 40,000 bytes
// have blocks of 1,024 bytes, 40 rows of them per column; a stripe is 8 rows
// with R = 1 (rows 0-7, 8-15, ...), 4 with R = 2, and absorbs R x rows
// damaged blocks, wherever they lie in it.
struct Hurt {
    std::string file; // "3" for part 3, "rec1" for a recovery file
    std::int64_t at;  // where the harm begins; -1: the file is removed
    std::size_t bytes = 1;
};

struct BlockCase {
    const char *what;
    int recovery;
    std::vector<Hurt> hurts;
    bool repaired;
    // Part number -> the stretches verify names in it.
    std::map<int, std::vector<ByteRange>> ranges;
};

constexpr std::int64_t kBlock = 1024;
constexpr std::size_t kBlockSetLength = 395000; // the last part 35,000 bytes

// Four parts flipped in block row 0 and four in row 1: eight blocks of one stripe of 8 rows, its whole share.
const std::vector<Hurt> kEightInOneStripe = {{"0", 100},   {"1", 0},         {"2", 500},           {"3", 1023},
                                             {"4", kBlock}, {"5", kBlock + 7}, {"6", 2 * kBlock - 1}, {"7", kBlock + 300}};

std::vector<Hurt> With(std::vector<Hurt> hurts, const Hurt &more) {
    hurts.push_back(more);
    return hurts;
}

const BlockCase kBlockCases[] = {
    {"nothing damaged, R=1", 1, {}, true, {}},
    {"scattered flips in three parts, in three stripes, R=1",
     1,
     {{"1", 2 * kBlock + 5}, {"4", 10 * kBlock}, {"8", 39 * kBlock + 63}},
     true,
     {{1, {{2 * kBlock, 3 * kBlock}}}, {4, {{10 * kBlock, 11 * kBlock}}}, {8, {{39 * kBlock, 40000}}}}},
    {"two flips in one block row, R=1", 1, {{"2", 7 * kBlock}, {"5", 7 * kBlock + 100}}, true, {}},
    {"eight flips in two rows of one stripe, R=1", 1, kEightInOneStripe, true,
     {{0, {{0, kBlock}}}, {5, {{kBlock, 2 * kBlock}}}}},
    {"nine flips in three rows of one stripe, R=1", 1, With(kEightInOneStripe, {"8", 7 * kBlock}), false, {}},
    {"a torn stretch over a stripe's eight rows, R=1",
     1,
     {{"2", 8 * kBlock, 8 * kBlock}},
     true,
     {{2, {{8 * kBlock, 16 * kBlock}}}}},
    {"a torn stretch over a stripe and one flip more there, R=1",
     1,
     {{"2", 8 * kBlock, 8 * kBlock}, {"5", 15 * kBlock}},
     false,
     {}},
    {"two flips in one block row, R=2", 2, {{"2", 7 * kBlock}, {"5", 7 * kBlock + 100}}, true, {}},
    {"a flipped piece and a flipped part, in two stripes, R=1",
     1,
     {{"rec1", 5 * kBlock}, {"6", 20 * kBlock}},
     true,
     {}},
    {"a flipped piece and a flipped part, in one block row, R=1",
     1,
     {{"rec1", 5 * kBlock}, {"6", 5 * kBlock + 9}},
     true,
     {}},
    {"a piece torn over a stripe and a flipped part there, R=1",
     1,
     {{"rec1", 0, 8 * kBlock}, {"6", 5 * kBlock + 9}},
     false,
     {}},
    {"a lost part and a flip elsewhere, R=2", 2, {{"3", -1}, {"7", 12 * kBlock}}, true, {}},
    {"a lost part and four flips in its stripe of four rows, R=2",
     2,
     {{"3", -1}, {"1", 4 * kBlock}, {"5", 5 * kBlock}, {"7", 6 * kBlock}, {"9", 7 * kBlock}},
     true,
     {}},
    {"a lost part and five flips in its stripe of four rows, R=2",
     2,
     {{"3", -1},
      {"1", 4 * kBlock},
      {"5", 5 * kBlock},
      {"7", 6 * kBlock},
      {"9", 7 * kBlock},
      {"0", 4 * kBlock + 600}},
     false,
     {}},
    {"a lost part and a flip elsewhere, R=1", 1, {{"3", -1}, {"7", 12 * kBlock}}, false, {}},
    {"a torn stretch over three blocks and a flip, R=1",
     1,
     {{"2", 3 * kBlock + 500, 2000}, {"9", 30 * kBlock}},
     true,
     {{2, {{3 * kBlock, 6 * kBlock}}}}},
    {"the last byte of the short last part and part 0's data, R=1",
     1,
     {{"9", 34999}, {"0", 5000}},
     true,
     {{9, {{34 * kBlock, 35000}}}, {0, {{4 * kBlock, 5 * kBlock}}}}},
};

void PrintTo(const BlockCase &c, std::ostream *out) { *out << c.what; }

// Each case twice: the table held in memory, as for sets of ordinary size,
// and read from its file a stretch at a time, as for very large ones.
class RepairEachBlock : public ::testing::TestWithParam<std::tuple<BlockCase, bool>> {
protected:
    void SetUp() override {
        if (std::get<1>(GetParam()))
            SetBlockTableMemoryForTests(0);
    }
    void TearDown() override { SetBlockTableMemoryForTests(BlockTable::kInMemory); }
};

TEST_P(RepairEachBlock, DamageInsidePartsIsFoundAndRepairedStripeByStripe) {
    const BlockCase &c = std::get<0>(GetParam());
    TempDir dir;
    const auto parts = CutWithRecovery(dir, "f.bin", kBlockSetLength, 40000, c.recovery);
    ASSERT_EQ(parts.size(), 10u);
    const std::string base = dir / "f.bin";
    for (const Hurt &hurt : c.hurts) {
        const std::string path = base + "." + hurt.file;
        if (hurt.at < 0) {
            std::filesystem::remove(path);
            continue;
        }
        auto bytes = ReadFile(path);
        for (std::size_t i = 0; i < hurt.bytes; ++i)
            bytes[static_cast<std::size_t>(hurt.at) + i] ^= static_cast<unsigned char>(hurt.bytes == 1 ? 0x10 : 0xFF);
        WriteFile(path, bytes);
    }
    std::map<int, std::optional<FileId>> ids;
    for (int n = 0; n < 10; ++n)
        ids[n] = IdOfName(PartPath(base, n));

    ScriptedHost host;
    const SetHealth check = CheckSetHealth(host, *Recovery(base));
    ASSERT_TRUE(check.run.good()) << check.run.error;
    EXPECT_EQ(check.repairable(), c.repaired);
    EXPECT_EQ(check.blockSize, kBlock);
    for (const auto &[n, ranges] : c.ranges)
        EXPECT_EQ(check.damagedRanges[static_cast<std::size_t>(n)], ranges) << "part " << n;

    const auto before = Snapshot(dir);
    const SetHealth repair = RepairSet(host, *Recovery(base));
    ASSERT_TRUE(repair.run.good()) << repair.run.error << " " << repair.run.path;
    EXPECT_EQ(repair.whole(), c.repaired);
    if (!c.repaired) {
        EXPECT_EQ(Snapshot(dir), before) << "nothing is written";
        return;
    }
    for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(ReadFile(PartPath(base, n)), parts[static_cast<std::size_t>(n)]) << "part " << n;
        // A part that was there is mended where it lies, not replaced.
        if (ids[n]) {
            EXPECT_EQ(IdOfName(PartPath(base, n)), ids[n]) << "part " << n;
        }
    }
    for (const std::string &name : Listing(dir.path()))
        EXPECT_EQ(name.find("brolo-"), std::string::npos) << name;
    EXPECT_TRUE(CheckSetHealth(host, *Recovery(base)).whole());
    // The data's CRC the repair gives is that of the set's bytes.
    std::uint32_t data = 0;
    for (std::size_t n = 0; n < parts.size(); ++n) {
        const std::size_t skip = n == 0 ? parts[0].size() - 40000 : 0;
        data = Crc32Update(data, parts[n].data() + skip, parts[n].size() - skip);
    }
    ASSERT_TRUE(repair.dataCrc.has_value());
    EXPECT_EQ(*repair.dataCrc, data);
}

INSTANTIATE_TEST_SUITE_P(Blocks, RepairEachBlock, ::testing::Combine(::testing::ValuesIn(kBlockCases), ::testing::Bool()),
                         [](const auto &param) {
                             return "case" + std::to_string(param.index / 2) +
                                    (std::get<1>(param.param) ? "_table_read_from_its_file" : "_table_in_memory");
                         });

TEST(Repair, APartWithAnotherNameIsMendedIntoACopyThatReplacesIt) {
    TempDir dir;
    const auto parts = CutWithRecovery(dir, "f.bin", kBlockSetLength, 40000, 1);
    const std::string part = dir / "f.bin.4";
    auto bytes = ReadFile(part);
    bytes[20000] ^= 1;
    WriteFile(part, bytes);
    std::filesystem::create_hard_link(part, dir / "elsewhere");
    ScriptedHost host;
    const SetHealth health = RepairSet(host, *Recovery(dir / "f.bin"));
    ASSERT_TRUE(health.whole());
    EXPECT_EQ(health.mendedBlocks[4], 0);
    EXPECT_EQ(ReadFile(part), parts[4]);
    // The other name keeps the file as it was: it is not this set's to change.
    EXPECT_EQ(ReadFile(dir / "elsewhere"), bytes);
}

TEST(Repair, APartChangedWhileTheRepairWorksIsNeverWrittenOverOrCalledMended) {
    // The part found damaged is changed at the repair's first report of
    // progress: replaced by another file, grown, or given a second name.
    // Only the last is still the file judged, and is mended through a copy.
    struct Case {
        const char *what;
        bool cutShort; // rebuilt whole (else mended block by block)
        std::function<void(const std::string &part, const std::string &other)> change;
        bool mended;
    };
    const auto replace = [](const std::string &part, const std::string &) {
        const auto bytes = ReadFile(part);
        WriteFile(part + ".mine", bytes);
        std::filesystem::rename(part + ".mine", part);
    };
    const std::vector<Case> cases = {
        {"replaced", false, replace, false},
        {"replaced, while a whole rebuilt copy waits", true, replace, false},
        {"grown", false,
         [](const std::string &part, const std::string &) {
             auto bytes = ReadFile(part);
             bytes.push_back(7);
             WriteFile(part, bytes);
         },
         false},
        {"given a second name", false,
         [](const std::string &part, const std::string &other) { std::filesystem::create_hard_link(part, other); },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto parts = CutWithRecovery(dir, "f.bin", kBlockSetLength, 40000, 1);
        const std::string part = dir / "f.bin.4", other = dir / "other-name";
        auto bytes = parts[4];
        if (c.cutShort)
            bytes.pop_back();
        else
            bytes[20000] ^= 1;
        WriteFile(part, bytes);
        ScriptedHost host;
        bool changed = false;
        std::vector<unsigned char> theirs;
        host.onProgress = [&] {
            if (!changed) {
                c.change(part, other);
                theirs = ReadFile(part);
            }
            changed = true;
        };
        const SetHealth health = RepairSet(host, *Recovery(dir / "f.bin"));
        ASSERT_TRUE(changed);
        if (c.mended) {
            EXPECT_TRUE(health.whole()) << health.run.error;
            EXPECT_EQ(ReadFile(part), parts[4]);
            EXPECT_EQ(ReadFile(other), theirs); // the other name keeps its file as it was
            continue;
        }
        EXPECT_EQ(health.run.error, RunError::PartChanged);
        EXPECT_EQ(health.run.path, part);
        EXPECT_FALSE(health.whole());
        EXPECT_NE(health.parts[4], PartState::Rebuilt);
        EXPECT_EQ(ReadFile(part), theirs);
        if (c.cutShort) { // the rebuilt part waits beside it, under its name of ours
            EXPECT_EQ(ReadFile(health.run.otherPath), parts[4]);
        }
    }
}

#ifndef _WIN32
// Peak resident memory of this process, in bytes.
std::int64_t PeakResident() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
}

TEST(RecoveryFile, TheLargestRealBlockTableIsReadFromItsFileInBoundedMemory) {
    // A group of 254 parts of 4 GiB and one piece: 255 columns of 65,537
    // blocks, 67 MB of table, in a sparse file (its CRCs all zero, which the
    // table's own CRC then says). Opened in a child of this process, whose
    // peak memory says what opening it cost.
    TempDir dir;
    RecoveryTrailer trailer;
    trailer.recovery = 1;
    trailer.partCount = 254;
    trailer.partSize = std::int64_t{4} << 30;
    trailer.pieceSize = trailer.partSize + 48;
    trailer.length = trailer.partSize * trailer.partCount;
    trailer.blockSize = BlockSizeFor(trailer.partSize);
    ASSERT_EQ(trailer.blockSize, 65536);
    ASSERT_EQ(trailer.columns(), 255);
    trailer.tableCrc = LongZerosCrc(trailer.tableLength());
    const std::string path = dir / "big.rec1";
    {
        std::ofstream(path, std::ios::binary).close();
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(trailer.pieceSize + trailer.tableLength()));
    }
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const std::int64_t before = PeakResident();
        const auto table = BlockTable::Open(FileHandle::OpenRegular(path, false), trailer,
                                            [](int) { return std::optional<std::uint32_t>(); });
        std::uint32_t some[4] = {1, 1, 1, 1};
        const bool read = table && !table->inMemory() && table->read(254, 65533, 4, some) &&
                          std::all_of(std::begin(some), std::end(some), [](std::uint32_t c) { return c == 0; });
        const std::int64_t grown = read ? PeakResident() - before : -1;
        (void)!::write(report[1], &grown, sizeof grown);
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    std::int64_t grown = -2;
    ASSERT_EQ(::read(report[0], &grown, sizeof grown), static_cast<ssize_t>(sizeof grown));
    ::waitpid(child, nullptr, 0);
    ::close(report[0]);
    ::close(report[1]);
    ASSERT_GE(grown, 0) << "opened, held in its file and read";
    EXPECT_LT(grown, 16 << 20) << "bytes of memory to open a 67 MB table";

    // A table of an ordinary set is held in memory.
    trailer.partCount = 10;
    trailer.partSize = 1 << 20;
    trailer.pieceSize = trailer.partSize + 48;
    trailer.length = trailer.partSize * trailer.partCount;
    trailer.blockSize = BlockSizeFor(trailer.partSize);
    trailer.tableCrc = LongZerosCrc(trailer.tableLength());
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(trailer.pieceSize + trailer.tableLength()));
    const auto small = BlockTable::Open(FileHandle::OpenRegular(path, false), trailer,
                                        [](int) { return std::optional<std::uint32_t>(); });
    ASSERT_TRUE(small.has_value());
    EXPECT_TRUE(small->inMemory());
}
#endif

TEST(RecoveryFile, ABlockTableThatDisagreesWithItsTrailerIsNotUsed) {
    TempDir dir;
    const auto parts = CutWithRecovery(dir, "f.bin", kBlockSetLength, 40000, 1);
    const std::string rec = dir / "f.bin.rec1";
    auto bytes = ReadFile(rec);
    const auto le32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                          static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    };
    const auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
    };
    // A forged table, its own CRC and the trailer's made to hold: part 2's block 5 claims other bytes.
    const std::size_t trailer = bytes.size() - le32(bytes.size() - 8);
    const std::size_t table = ReadFile(dir / "f.bin.0").size(), tableEnd = trailer; // the table follows the piece
    put32(table + (2 * 40 + 5) * 4, le32(table + (2 * 40 + 5) * 4) ^ 1);
    put32(bytes.size() - 12, Crc32Update(0, bytes.data() + table, tableEnd - table));
    put32(bytes.size() - 4, Crc32Update(0, bytes.data() + trailer, bytes.size() - 4 - trailer));
    WriteFile(rec, bytes);
    auto part = parts[2];
    part[30000] ^= 1;
    WriteFile(dir / "f.bin.2", part);

    ScriptedHost host;
    const auto files = Recovery(dir / "f.bin");
    ASSERT_TRUE(files.has_value());
    ASSERT_TRUE(files->pieces[0].has_value()) << "the trailer itself reads";
    const SetHealth check = CheckSetHealth(host, *files);
    EXPECT_EQ(check.parts[2], PartState::Damaged);
    EXPECT_TRUE(check.damagedRanges[2].empty()) << "nothing is located by a table that does not hold";
    const SetHealth repair = RepairSet(host, *files);
    ASSERT_TRUE(repair.run.good()) << repair.run.error;
    EXPECT_TRUE(repair.whole());
    EXPECT_EQ(ReadFile(dir / "f.bin.2"), parts[2]);
}

TEST(RecoveryFile, ADamagedOneIsNamedAndNeverTrusted) {
    TempDir dir;
    const auto parts = CutWithRecovery(dir, "f.bin", 5000, 1000, 2);
    const std::string base = dir / "f.bin";

    // A trailer that fails its own CRC, here in the piece's CRC it records
    // (which nothing else could catch): the file is not used at all.
    const auto soundRec2 = ReadFile(base + ".rec2");
    auto rec2 = soundRec2;
    const std::size_t trailer = rec2[rec2.size() - 8] | rec2[rec2.size() - 7] << 8;
    rec2[rec2.size() - trailer + 42] ^= 1;
    WriteFile(base + ".rec2", rec2);
    auto files = Recovery(base);
    ASSERT_TRUE(files.has_value());
    EXPECT_EQ(files->untrusted, std::vector<std::string>{base + ".rec2"});
    EXPECT_TRUE(files->pieces[0].has_value());
    EXPECT_FALSE(files->pieces[1].has_value());

    // Its piece damaged as well as the other's: a lost part cannot be rebuilt, and nothing takes its name.
    const auto soundRec1 = ReadFile(base + ".rec1");
    auto rec1 = soundRec1;
    rec1[100] ^= 1;
    WriteFile(base + ".rec1", rec1);
    Inflict(base + ".3", Harm::Remove);
    ScriptedHost host;
    SetHealth health = RepairSet(host, *Recovery(base));
    EXPECT_EQ(health.badPieces, std::vector<std::string>{base + ".rec1"});
    EXPECT_FALSE(health.whole());
    EXPECT_FALSE(std::filesystem::exists(base + ".3"));
    for (const std::string &name : Listing(dir.path()))
        EXPECT_EQ(name.find("brolo-"), std::string::npos) << name;

    // The other piece sound again: the repair passes over the damaged one and
    // uses it, then makes the damaged one again from the parts, as the cut wrote it.
    WriteFile(base + ".rec2", soundRec2);
    health = RepairSet(host, *Recovery(base));
    EXPECT_TRUE(health.run.good());
    EXPECT_TRUE(health.badPieces.empty());
    EXPECT_EQ(health.rebuiltPieces, std::vector<std::string>{base + ".rec1"});
    EXPECT_TRUE(health.whole());
    EXPECT_EQ(ReadFile(base + ".3"), parts[3]);
    EXPECT_EQ(ReadFile(base + ".rec1"), soundRec1);
    EXPECT_EQ(health.protection, std::vector<int>{2});
}

TEST(RecoveryFile, EveryOneIsReadWholeByACheckAndDamageAnywhereInItIsFound) {
    // Pieces of 5 MiB, read in stretches of 4 MiB by two readers: damage in
    // the second stretch, or in the table after the piece, is found as
    // surely as in the first; the set itself is intact throughout.
    TempDir dir;
    CutWithRecovery(dir, "f.bin", 11 << 20, 5 << 20, 1);
    const std::string base = dir / "f.bin";
    const auto sound = ReadFile(base + ".rec1");
    const std::size_t piece = ReadFile(base + ".0").size();
    ScriptedHost host;
    SetHealth health = CheckSetHealth(host, *Recovery(base));
    EXPECT_TRUE(health.whole());
    EXPECT_TRUE(health.badPieces.empty());
    EXPECT_EQ(health.protection, std::vector<int>{1});
    for (const std::size_t at : {std::size_t{100}, (std::size_t{9} << 19) + 3, piece + 5}) {
        SCOPED_TRACE(at);
        auto damaged = sound;
        damaged[at] ^= 1;
        WriteFile(base + ".rec1", damaged);
        health = CheckSetHealth(host, *Recovery(base));
        EXPECT_TRUE(health.whole());
        EXPECT_EQ(health.badPieces, std::vector<std::string>{base + ".rec1"});
        EXPECT_EQ(health.protection, std::vector<int>{0});
        health = RepairSet(host, *Recovery(base));
        EXPECT_TRUE(health.run.good());
        EXPECT_EQ(health.rebuiltPieces, std::vector<std::string>{base + ".rec1"});
        EXPECT_EQ(ReadFile(base + ".rec1"), sound);
    }
}

} // namespace
} // namespace brolo

namespace brolo {
namespace {

// The data through a real pipe, for the cut that reads a stream.
SplitResult CutStream(const std::vector<unsigned char> &data, const std::string &name, std::int64_t partSize,
                      const std::string &folder, int recovery) {
    test::IgnoreBrokenPipes();
    const test::PipeEnds ends = test::MakePipe();
    std::thread writer([&data, fd = ends.write] {
        for (std::size_t at = 0; at < data.size();) {
            const long long put = test::WriteSome(fd, data.data() + at, std::min<std::size_t>(data.size() - at, 50000));
            if (put <= 0)
                break;
            at += static_cast<std::size_t>(put);
        }
        test::CloseDescriptor(fd);
    });
    ScriptedHost host;
    const SplitResult result = SplitStream({ends.read, name, partSize, folder, true, recovery}, host);
    test::CloseDescriptor(ends.read);
    writer.join();
    return result;
}

// A stream's groups do not know how many parts they will hold, so their
// stripes are one block row each; a file's take as many rows as fit. Where
// both are one row, the files are the same byte for byte; elsewhere each set
// of files rebuilds what it protects.
TEST(RecoveryCut, AStreamGivesTheSameFilesAsTheFileWhereItsStripesAreAsTall) {
    struct Shape {
        const char *what;
        std::size_t length;
        std::int64_t partSize;
        int recovery;
        int files;
        int sameFiles;
    };
    const Shape shapes[] = {
        // Pieces held in memory while the parts are copied; three groups, the
        // last of 42 parts with stripes of 2 rows.
        {"small parts", 252 * 2 * 300 + 12345, 300, 3, 9, 6},
        // Pieces too large to hold: written stripe by stripe, two halves at once; stripes of 4 rows.
        {"large parts", (40 << 20) + 5, (33 << 19), 2, 2, 0},
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.what);
        const auto data = test::PatternBytes(shape.length, 7);
        TempDir fromFile, fromStream;
        WriteFile(fromFile / "s.bin", data);
        ScriptedHost host;
        const SplitResult cut = SplitFiles({fromFile / "s.bin", shape.partSize, fromFile.str(), true, shape.recovery}, host);
        ASSERT_TRUE(cut.good()) << cut.error;
        EXPECT_EQ(cut.recoveryFiles, shape.files);
        std::filesystem::remove(fromFile / "s.bin");
        // The stream arrives in pieces that do not fit the parts, and adds them into pieces on the disk.
        const SplitResult streamed = CutStream(data, "s.bin", shape.partSize, fromStream.str(), shape.recovery);
        ASSERT_TRUE(streamed.good()) << streamed.error;
        ASSERT_EQ(Listing(fromFile.path()), Listing(fromStream.path()));
        int same = 0;
        for (const std::string &name : Listing(fromFile.path())) {
            const int number = RecoveryNumberOf(name, "s.bin");
            if (number == 0) {
                EXPECT_EQ(ReadFile(fromFile / name), ReadFile(fromStream / name)) << name;
                continue;
            }
            const auto file = ReadRecoveryFile(fromFile / name, number);
            const auto stream = ReadRecoveryFile(fromStream / name, number);
            ASSERT_TRUE(file && stream) << name;
            EXPECT_EQ(stream->stripeRows, 1) << name;
            EXPECT_EQ(file->stripeRows, StripeRowsFor(file->geometry().partsIn(file->group), shape.recovery))
                << name;
            if (file->stripeRows == 1) {
                EXPECT_EQ(ReadFile(fromFile / name), ReadFile(fromStream / name)) << name;
                ++same;
            }
        }
        EXPECT_EQ(same, shape.sameFiles);
        for (const TempDir *dir : {&fromFile, &fromStream}) {
            const std::string lost = *dir / "s.bin.1";
            const auto part = ReadFile(lost);
            std::filesystem::remove(lost);
            const SetHealth repair = RepairSet(host, *Recovery(*dir / "s.bin"));
            ASSERT_TRUE(repair.run.good()) << repair.run.error;
            EXPECT_TRUE(repair.whole());
            EXPECT_EQ(ReadFile(lost), part);
        }
    }
}

TEST(RecoveryCut, ANewCutReplacesOnlyRecoveryFilesThatAreOurs) {
    TempDir dir;
    CutWithRecovery(dir, "f.bin", 5000, 1000, 3);
    WriteFile(dir / "f.bin", test::PatternBytes(3000, 9));
    ScriptedHost host;

    // A file that is not ours at a name the new cut writes: nothing is touched.
    WriteFile(dir / "f.bin.rec2", std::string("someone's notes"));
    const auto before = Snapshot(dir);
    SplitResult result = SplitFiles({dir / "f.bin", 1000, dir.str(), true, 2}, host);
    EXPECT_EQ(result.error, RunError::ForeignFile);
    EXPECT_EQ(result.path, dir / "f.bin.rec2");
    EXPECT_EQ(Snapshot(dir), before);

    // Without it, the earlier cut's parts and recovery files all go; the stranger past our numbers stays.
    std::filesystem::remove(dir / "f.bin.rec2");
    WriteFile(dir / "f.bin.rec7", std::string("not ours either"));
    result = SplitFiles({dir / "f.bin", 1000, dir.str(), true, 1}, host);
    ASSERT_TRUE(result.good()) << result.error;
    EXPECT_EQ(Listing(dir.path()),
              (std::vector<std::string>{"f.bin", "f.bin.0", "f.bin.1", "f.bin.2", "f.bin.rec1", "f.bin.rec7"}));
    const auto files = Recovery(dir / "f.bin");
    ASSERT_TRUE(files.has_value());
    EXPECT_EQ(files->set.recovery, 1);
    EXPECT_EQ(files->untrusted, std::vector<std::string>{dir / "f.bin.rec7"});

    // A cut of standard input replaces nothing: a recovery file of the name is refused too.
    const SplitResult streamed = CutStream(test::PatternBytes(3000, 9), "f.bin", 1000, dir.str(), 1);
    EXPECT_EQ(streamed.error, RunError::ForeignFile);
}

TEST(RecoveryCut, ACancelledCutWithRecoveryLeavesNothing) {
    TempDir dir;
    WriteFile(dir / "f.bin", test::PatternBytes(3 << 20, 3));
    ScriptedHost host;
    host.cancelAtBlock = 1; // after the first stripe of two
    const SplitResult result = SplitFiles({dir / "f.bin", 1 << 20, dir.str(), true, 1}, host);
    EXPECT_EQ(result.error, RunError::Cancelled);
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"f.bin"});
}

} // namespace
} // namespace brolo
