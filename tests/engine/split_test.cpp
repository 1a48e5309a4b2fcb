/*
 * Cuts real files in temporary folders and compares the outcome with what the rules for part sets
 * demand. Pattern bytes go to disk as the source, Cut runs the splitter with a ScriptedHost, and
 * the checks then read three things: the returned result, the calls the host recorded, and the
 * files left in the folder. The host also steers a run, since storeCrc, cancelAtBlock and
 * onProgress have to be set before Cut is called. Refusals are checked for their side effects too,
 * because a refused cut must leave existing files as they were.
 */
#include "part_format.h"
#include "path_rules.h"
#include "split_engine.h"

#include "scripted_host.h"
#include "temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <zlib.h>

namespace brolo {
namespace {

namespace fs = std::filesystem;
using test::Cut;
using test::Listing;
using test::ReadFile;
using test::ScriptedHost;
using test::SizeOf;

// Joins the parts in the order given and drops skipFirst bytes from the first one only, since the
// header stands in part 0 and later parts are bare data. The first part must hold at least
// skipFirst bytes, or the iterator passes its end.
std::vector<unsigned char> Concat(const std::vector<std::string> &parts, std::size_t skipFirst) {
    std::vector<unsigned char> all;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto bytes = ReadFile(parts[i]);
        all.insert(all.end(), bytes.begin() + static_cast<long>(i == 0 ? skipFirst : 0), bytes.end());
    }
    return all;
}

TEST(Split, ThreeMillionBytesAtOneMebibyteGiveTheDocumentedSet) {
    test::TempDir dir;
    const auto source = test::PatternBytes(3000000);
    test::WriteFile(dir / "a.txt", source);
    ScriptedHost host;
    host.storeCrc = false;

    const auto result = Cut(host, dir / "a.txt", 1048576, dir.str());
    ASSERT_TRUE(result.good()) << result.error;
    EXPECT_EQ(result.partCount, 3);
    EXPECT_EQ(result.firstPart, dir / "a.txt.0");
    EXPECT_LE(result.started, result.ended);

    // Part 0 is longer by its 48-byte header: 48 + 1,048,576 = 1,048,624. The header does not
    // count towards the part size, so the last part holds 3,000,000 - 2 * 1,048,576 = 902,848
    // bytes.
    EXPECT_EQ(SizeOf(dir / "a.txt.0"), 1048624);
    EXPECT_EQ(SizeOf(dir / "a.txt.1"), 1048576);
    EXPECT_EQ(SizeOf(dir / "a.txt.2"), 902848);
    EXPECT_FALSE(test::Exists(dir / "a.txt.3"));
    const auto part0 = ReadFile(dir / "a.txt.0");
    const std::string header(part0.begin(), part0.begin() + 48);
    EXPECT_EQ(header, *EncodeHeader(7, "a.txt", 3000000, 1048576)) << "no CRC asked: the field holds 7";
    EXPECT_EQ(Concat({dir / "a.txt.0", dir / "a.txt.1", dir / "a.txt.2"}, 48), source);

    // Copy blocks of the 1,048,576-byte parts and of the 902,848-byte last one.
    const std::vector<std::int64_t> expected = {1048576, 1048576, 262144, 262144, 262144, 65536, 50880};
    // The first two parts take one block each. The last one is stepped down: three blocks of
    // 262,144 leave 116,416, one of 65,536 leaves 50,880, and that rest goes as a single block.
    EXPECT_EQ(host.blocks, expected);
    EXPECT_EQ(host.lastTotal, 3000000);
    EXPECT_EQ(host.progressCalls.front(), 0);
    EXPECT_EQ(host.progressCalls.back(), 0);
    // Seven blocks give nine reports: a 0 at the start, one report per block, and a 0 at the end
    // that resets the display.
    EXPECT_EQ(host.progressCalls.size(), expected.size() + 2);
    EXPECT_EQ(host.workingCalls, (std::vector<bool>{true, false}));
}

TEST(Split, BlockLadder) {
    // A part of 1,457,664 bytes goes as 1 MiB, 256 KiB, 64 KiB, 64 KiB and the last 15,872 bytes.
    std::int64_t remaining = 1457664;
    std::vector<std::int64_t> blocks;
    // Ends only if SplitBlockSize returns more than 0 for what remains. The remainders here are
    // 409,088, then 146,944, 81,408, 15,872 and 0.
    while (remaining > 0) {
        blocks.push_back(SplitBlockSize(remaining));
        remaining -= blocks.back();
    }
    EXPECT_EQ(blocks, (std::vector<std::int64_t>{1048576, 262144, 65536, 65536, 15872}));
    // The edge of the top step is 1.5 MiB: exactly 1,572,864 remaining bytes go as one block,
    // while one byte less falls back to 1 MiB. Under 64 KiB the whole rest is taken at once.
    EXPECT_EQ(SplitBlockSize(1572864), 1572864);
    EXPECT_EQ(SplitBlockSize(1572863), 1048576);
    EXPECT_EQ(SplitBlockSize(65535), 65535);
}

TEST(Split, StoresTheCrcOfTheWholeSourceAsItsMagnitude) {
    test::TempDir dir;
    const auto source = test::PatternBytes(2500000, 3);
    test::WriteFile(dir / "c.bin", source);
    ScriptedHost host;
    ASSERT_TRUE(Cut(host, dir / "c.bin", 1000000, dir.str()).good());
    // The vector from ReadFile lives only until the end of this statement, so nothing used later
    // may point into it; the checks below read just a number. Part 0 carries 1,000,000 data bytes,
    // so 100 bytes are there to view.
    const auto parsed = ParseHeader(std::string_view(reinterpret_cast<const char *>(ReadFile(dir / "c.bin.0").data()), 100));
    ASSERT_TRUE(parsed.has_value());
    // Computed here with zlib over the entire source, not over one part, so the header of part 0
    // has to vouch for the bytes of the whole set.
    const auto crc = static_cast<std::uint32_t>(crc32(0, source.data(), static_cast<uInt>(source.size())));
    EXPECT_EQ(parsed->crcField, CrcFieldFor(crc));
    // A CRC with its top bit set is negative when read as a signed 32-bit number; the stored field
    // must not be.
    EXPECT_GE(parsed->crcField, 0);
}

// Pins both ends of the accepted range: the source must be longer than one part size and shorter
// than 1000 part sizes. With part size 7, 6,999 bytes give 999 full parts and one of 6 bytes,
// while 7,000 bytes are refused although they would fill exactly 1000 parts.
TEST(Split, ExactMultipleAndTheLimits) {
    struct Case {
        const char *what;
        std::int64_t length, partSize;
        int parts; // 0: refused
        RunError refusal;
        // What the two numbers mean depends on the refusal. SourceNotLonger and TooManyParts give
        // the source length and the part size; BadPartSize gives the rejected part size and 0.
        std::int64_t size, expectedSize; // the details of a refusal
    };
    const Case cases[] = {
        {"exact multiple ends with a full part", 3000, 1000, 3, {}, 0, 0},
        {"one byte over the part size", 1001, 1000, 2, {}, 0, 0},
        {"as long as the part size", 1000, 1000, 0, RunError::SourceNotLonger, 1000, 1000},
        {"shorter than the part size", 10, 1000, 0, RunError::SourceNotLonger, 10, 1000},
        {"part size 0", 10, 0, 0, RunError::BadPartSize, 0, 0},
        {"part size below 0", 10, -5, 0, RunError::BadPartSize, -5, 0},
        {"exactly 1000 part sizes", 1000 * 7, 7, 0, RunError::TooManyParts, 7000, 7},
        {"one byte below 1000 part sizes", 1000 * 7 - 1, 7, 1000, {}, 0, 0},
    };
    for (const auto &c : cases) {
        test::TempDir dir;
        test::WriteFile(dir / "s", test::PatternBytes(static_cast<std::size_t>(c.length)));
        ScriptedHost host;
        const auto result = Cut(host, dir / "s", c.partSize, dir.str());
        if (c.parts == 0) {
            EXPECT_EQ(result.error, c.refusal) << c.what;
            EXPECT_EQ(result.size, c.size) << c.what;
            EXPECT_EQ(result.expectedSize, c.expectedSize) << c.what;
            if (c.refusal == RunError::TooManyParts) {
                // Besides the error, this refusal tells how many parts it counted: 7000 / 7 =
                // 1000.
                EXPECT_EQ(result.partCount, 1000) << c.what;
            }
            EXPECT_FALSE(test::Exists(dir / "s.0")) << c.what << ": nothing written";
            // A refusal comes before the host is told that work has begun, so there is no working
            // state to take back.
            EXPECT_TRUE(host.workingCalls.empty()) << c.what;
            continue;
        }
        ASSERT_TRUE(result.good()) << c.what << ": " << result.error;
        EXPECT_EQ(result.partCount, c.parts) << c.what;
        // Numbering starts at 0, so c.parts parts end at the name c.parts - 1, and the next name
        // must stay free.
        EXPECT_TRUE(test::Exists(dir / ("s." + std::to_string(c.parts - 1)))) << c.what;
        EXPECT_FALSE(test::Exists(dir / ("s." + std::to_string(c.parts)))) << c.what;
        // An accepted cut has at least two parts, so the last is never part 0 and its size needs
        // no allowance for a header. For 1001 bytes at 1000 this gives 1001 - 1 * 1000 = 1.
        const std::int64_t last = c.length - (c.parts - 1) * c.partSize;
        EXPECT_EQ(SizeOf(dir / ("s." + std::to_string(c.parts - 1))), last) << c.what;
    }
}

TEST(Split, MissingSourceIsCheckedFirst) {
    test::TempDir dir;
    ScriptedHost host;
    // The part size 0 is wrong as well; the missing source has to win over BadPartSize.
    auto result = Cut(host, dir / "nothing", 0, dir.str());
    EXPECT_EQ(result.error, RunError::SourceMissing);
    EXPECT_EQ(result.path, dir / "nothing");
    EXPECT_EQ(Cut(host, dir.str(), 10, dir.str()).error, RunError::SourceMissing) << "a folder is no source";
}

// A new cut may delete just the parts that the old first part's header accounts for. The old set
// is 5500 / 1000, so v.bin.0 to v.bin.5; the new one is 5000 / 2000, so v.bin.0 to v.bin.2. That
// leaves v.bin.3 to v.bin.5 to be removed, and the files numbered 6 and 9 to be kept.
TEST(Split, AnEarlierCutsPartsGoAndNothingElse) {
    test::TempDir dir;
    // The earlier cut had six parts; the new one has three.
    test::WriteFile(dir / "v.bin", test::PatternBytes(5500, 9));
    ScriptedHost first;
    ASSERT_TRUE(Cut(first, dir / "v.bin", 1000, dir.str()).good());
    // The name right after the earlier cut's last part is the user's as much as any other.
    test::WriteFile(dir / "v.bin.6", std::string("someone else's"));
    test::WriteFile(dir / "v.bin.9", std::string("someone else's"));
    // The source is shorter now than when the old set was made. A count taken from its present
    // length, 5000 / 1000 = 5, would miss v.bin.5, so the old header has to supply the length.
    test::WriteFile(dir / "v.bin", test::PatternBytes(5000));
    ScriptedHost host;
    ASSERT_TRUE(Cut(host, dir / "v.bin", 2000, dir.str()).good());
    EXPECT_EQ(Listing(dir.path()),
              (std::vector<std::string>{"v.bin", "v.bin.0", "v.bin.1", "v.bin.2", "v.bin.6", "v.bin.9"}));
    EXPECT_EQ(SizeOf(dir / "v.bin.2"), 1000);
    EXPECT_EQ(ReadFile(dir / "v.bin.6").size(), 14u);
    EXPECT_EQ(ReadFile(dir / "v.bin.9").size(), 14u);
}

// Files at the names the cut would write that no first part claims are not
// ours: the cut refuses before it touches anything.
TEST(Split, NamesThatAreNotAnEarlierCutsPartsAreRefused) {
    struct Case {
        const char *what;
        std::function<bool(const test::TempDir &)> arrange; // false: needs what the system cannot make
        const char *named; // the file the message names
    };
    // The source of 3000 bytes at part size 1000 needs app.log.0 to app.log.2, so each arrangement
    // puts something unclaimed at one of these names.
    const Case cases[] = {
        {"rotated logs beside the source",
         [](const test::TempDir &d) {
             for (int n = 1; n <= 9; ++n)
                 test::WriteFile(d / ("app.log." + std::to_string(n)), "log " + std::to_string(n));
             return true;
         },
         "app.log.1"},
        {"a .0 that is no first part", [](const test::TempDir &d) {
             test::WriteFile(d / "app.log.0", "plain");
             return true;
         },
         "app.log.0"},
        {"an earlier set of two parts, and a third file beside it",
         [](const test::TempDir &d) {
             // This header claims 1500 bytes at 1000 a part, which makes two parts. It covers
             // app.log.0 and app.log.1 but not app.log.2, which the new cut would need.
             test::WriteFile(d / "app.log.0", *EncodeHeader(7, "app.log", 1500, 1000) + std::string(1000, 'a'));
             test::WriteFile(d / "app.log.1", std::string(500, 'b'));
             test::WriteFile(d / "app.log.2", std::string("not ours"));
             return true;
         },
         "app.log.2"},
        {"a link at a part's name",
         [](const test::TempDir &d) {
             test::WriteFile(d / "elsewhere", "x");
             return test::MakeLink(d / "elsewhere", d / "app.log.1");
         },
         "app.log.1"},
    };
    for (const auto &c : cases) {
        test::TempDir dir;
        test::WriteFile(dir / "app.log", test::PatternBytes(3000));
        if (!c.arrange(dir))
            continue; // no symbolic links here
        // Names and bytes are recorded before the cut. A link is entered with no bytes, so only
        // its presence is compared; its target lies in the same folder, and a write through the
        // link would show up there.
        std::map<std::string, std::vector<unsigned char>> before;
        for (const auto &name : Listing(dir.path()))
            before[name] = fs::is_symlink(dir / name) ? std::vector<unsigned char>{} : ReadFile(dir / name);
        ScriptedHost host;
        const auto result = Cut(host, dir / "app.log", 1000, dir.str());
        EXPECT_EQ(result.error, RunError::ForeignFile) << c.what;
        EXPECT_EQ(result.path, dir / c.named) << c.what;
        std::map<std::string, std::vector<unsigned char>> after;
        for (const auto &name : Listing(dir.path()))
            after[name] = fs::is_symlink(dir / name) ? std::vector<unsigned char>{} : ReadFile(dir / name);
        EXPECT_EQ(after, before) << c.what;
    }
}

// The source can be reached under a second name that the cut would delete or overwrite. Comparing
// paths cannot reveal this, least of all for a hard link, where both names are equally the file;
// the check has to ask whether they are the same file.
TEST(Split, NoNameItWritesOrDeletesIsTheSourceItself) {
    for (const bool hardLink : {false, true}) {
        test::TempDir dir;
        // An earlier cut of x claims x.0 to x.2; the source now is x.2 under another name.
        test::WriteFile(dir / "x", test::PatternBytes(2500));
        ScriptedHost first;
        ASSERT_TRUE(Cut(first, dir / "x", 1000, dir.str()).good());
        // The name x must be free before it can be made a link to x.2. The old x.0 stays, and its
        // header still claims three parts for 2500 bytes.
        fs::remove(dir / "x");
        test::WriteFile(dir / "x.2", test::PatternBytes(2500, 4));
        if (hardLink)
            fs::create_hard_link(dir.path() / "x.2", dir.path() / "x");
        else if (!test::MakeLink(dir / "x.2", dir / "x"))
            continue; // no symbolic links here
        ScriptedHost host;
        const auto result = Cut(host, dir / "x", 1000, dir.str());
        EXPECT_EQ(result.error, RunError::SourceIsPart) << hardLink;
        EXPECT_EQ(result.path, dir / "x.2") << hardLink;
        EXPECT_EQ(ReadFile(dir / "x.2"), test::PatternBytes(2500, 4)) << hardLink;
        // The refusal has to come before the clearing of the earlier set, or x.0 would already be
        // gone.
        EXPECT_TRUE(test::Exists(dir / "x.0")) << hardLink;
    }
}

TEST(Split, CancelAfterABlockLeavesWhatWasWritten) {
    test::TempDir dir;
    test::WriteFile(dir / "big", test::PatternBytes(3 * 1048576));
    ScriptedHost host;
    // Parts of 1 MiB are one block each: the click lands while part 2 is written.
    host.cancelAtBlock = 2;
    const auto result = Cut(host, dir / "big", 1048576, dir.str());
    EXPECT_EQ(result.error, RunError::Cancelled);
    EXPECT_EQ(host.progressCalls.back(), 0);
    EXPECT_EQ(host.blocks.size(), 2u) << "the block after the click is the last";
    EXPECT_FALSE(host.isWorking);
    EXPECT_TRUE(test::Exists(dir / "big.0"));
    EXPECT_TRUE(test::Exists(dir / "big.1"));
    // No block of big.2 was copied, yet the file is there: a cancelled cut of a file can leave a
    // part without its data. A cancelled cut from a pipe, by contrast, leaves no parts.
    EXPECT_TRUE(test::Exists(dir / "big.2"));
}

TEST(Split, NamesTheHeaderCannotCarryAreRefusedBeforeAnythingIsWritten) {
    // A back-slash is an ordinary character here, but another system's reader would take it for a folder.
    for (const std::string &name : {std::string("what?.txt"), std::string("bad\xFF.bin"), std::string("new\nline"),
                                    std::string("x\\b.txt")}) {
        test::TempDir dir;
        try {
            test::WriteFile(dir / name, test::PatternBytes(3000));
        } catch (const std::runtime_error &) {
            // Only a system with Windows naming rules may fail to create the file; a failure
            // anywhere else is a real one and must not pass as a skip.
            ASSERT_TRUE(kWindowsNames) << name;
            continue; // Windows has no such file to cut
        }
        ScriptedHost host;
        const auto result = Cut(host, dir / name, 1000, dir.str());
        EXPECT_EQ(result.error, RunError::NameNotStorable) << name;
        // Here the path holds the bare name, not the full path that other refusals give.
        EXPECT_EQ(result.path, name);
        EXPECT_FALSE(test::Exists(dir / (name + ".0")));
    }
}

TEST(Split, FullDiskStopsWithAMessageAndRemovesThePartsOfThisCut) {
    test::SmallTmpfs small(256 * 1024);
    if (!small.mounted())
        GTEST_SKIP() << "needs root to mount a small file system";
    test::TempDir dir;
    test::WriteFile(dir / "f.bin", test::PatternBytes(1000000));
    // Both passes use the same small file system, so the second one depends on the first having
    // removed its parts.
    for (bool crc : {true, false}) {
        ScriptedHost host;
        host.storeCrc = crc;
        const auto result = Cut(host, dir / "f.bin", 100000, small.str());
        EXPECT_EQ(result.error, RunError::CannotWrite);
        // A prefix test, since rfind at position 0 matches only at the start. It leaves open which
        // part met the full disk.
        EXPECT_EQ(result.path.rfind(small / "f.bin.", 0), 0u) << result.path;
        EXPECT_EQ(result.systemError, ENOSPC);
        EXPECT_EQ(result.partCount, 0);
        EXPECT_TRUE(fs::is_empty(small.str())) << "crc " << crc;
    }
}

TEST(Split, ASourceThatChangesItsLengthDuringTheCutFailsAndLeavesNoParts) {
    struct Case {
        const char *what;
        std::uint64_t newLength;
    };
    // Growth is caught only once the last block is read: the parts would hold the old length's bytes.
    const Case cases[] = {{"shrinks", 2 * 1048576}, {"grows", 7 * 1048576}};
    for (const auto &c : cases) {
        for (bool crc : {true, false}) {
            test::TempDir dir;
            test::WriteFile(dir / "s.bin", test::PatternBytes(6 * 1048576));
            ScriptedHost host;
            host.storeCrc = crc;
            host.onProgress = [&] {
                // Tied to the number of blocks copied, so the length changes while the cut is
                // under way. Should it fire more than once, it sets the same length again.
                if (host.blocks.size() == 1)
                    fs::resize_file(dir / "s.bin", c.newLength);
            };
            const auto result = Cut(host, dir / "s.bin", 1048576, dir.str());
            EXPECT_EQ(result.error, RunError::SourceChanged) << c.what << ", crc " << crc;
            EXPECT_EQ(result.path, dir / "s.bin");
            EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"s.bin"}) << c.what << ", crc " << crc;
        }
    }
}

TEST(Split, ReadOnlyDestinationIsReportedNotCrashed) {
    test::SmallTmpfs ro(1 << 20, true);
    if (!ro.mounted())
        GTEST_SKIP() << "needs root to mount a read-only file system";
    test::TempDir dir;
    test::WriteFile(dir / "f.bin", test::PatternBytes(3000));
    ScriptedHost host;
    const auto result = Cut(host, dir / "f.bin", 1000, ro.str());
    // On a read-only file system the very first part cannot be created, so the error is
    // CannotCreate with EROFS, not the CannotWrite of a disk that fills up.
    EXPECT_EQ(result.error, RunError::CannotCreate);
    EXPECT_EQ(result.path, ro / "f.bin.0");
    EXPECT_EQ(result.systemError, EROFS);
}

} // namespace
} // namespace brolo
