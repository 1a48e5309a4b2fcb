/*
 * Runs whole joins against real files in temporary folders. A test builds a set, damages it or
 * scripts the host's answers, runs the join, and then checks the result, the calls the host
 * recorded and what lies in the folder. The host's hooks change files in the middle of a run, so
 * they must be set before the join starts. Two outcomes recur: a set refused by its header or its
 * measured sizes leaves the folder as it was, while a run stopped during the copy leaves its bytes
 * under the .brolo-partial name and nothing under the real one.
 */
#include "join_engine.h"
#include "path_rules.h"
#include "part_format.h"
#include "part_set.h"
#include "split_engine.h"

#include "scripted_host.h"
#include "temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace brolo {
namespace {

namespace fs = std::filesystem;
using test::Exists;
using test::Join;
using test::Listing;
using test::MakeSet;
using test::ReadFile;
using test::ScriptedHost;
using test::SizeOf;
using test::TempDir;

// A set written by hand: the header bytes, then the data of each part.
void WriteRawSet(const TempDir &dir, const std::string &base, const std::string &header,
                 const std::vector<std::string> &data) {
    // The header goes in front of the data of part 0 alone, so that file is longer than its share
    // of the data. Nothing here compares the data with the lengths the header claims; the caller
    // has to keep them in step, or break them on purpose.
    for (std::size_t n = 0; n < data.size(); ++n)
        test::WriteFile(dir / (base + "." + std::to_string(n)), (n == 0 ? header : "") + data[n]);
}

TEST(Join, DocumentedSetComesBackWithTheDocumentedBlocks) {
    TempDir dir;
    const auto source = MakeSet(dir, "a.txt", 3000000, 1048576);
    ScriptedHost host;
    const auto result = Join(host, dir / "a.txt.0");
    ASSERT_TRUE(result.good()) << result.error;
    EXPECT_EQ(result.target, dir / "a.txt");
    EXPECT_EQ(result.length, 3000000);
    EXPECT_EQ(result.partCount, 3);
    EXPECT_LE(result.started, result.ended);
    EXPECT_EQ(ReadFile(dir / "a.txt"), source);
    // Blocks are chosen part by part and never span two parts. Part 0 may go in one block of
    // 1,048,576 bytes, while later parts are held to 524,288. In part 2, 378,560 bytes remain
    // after the first block, then 116,416, then 50,880, and each time the largest step that fits
    // is taken.
    const std::vector<std::int64_t> expected = {
        1048576,                                                            // part 0
        524288,  524288,                                                    // part 1
        524288,  262144, 65536, 16384, 16384, 16384, 1024, 512, 64, 64, 64, // part 2: 902,848 bytes
    };
    EXPECT_EQ(host.blocks, expected);
    EXPECT_EQ(host.lastTotal, 3000000);
    EXPECT_TRUE(host.replaceQuestions.empty() && host.waits.empty());
    EXPECT_EQ(host.workingCalls, (std::vector<bool>{true, false}));
    EXPECT_EQ(host.progressCalls.back(), 0) << "the progress goes back to nothing at the end";
    EXPECT_TRUE(Exists(dir / "a.txt.2")) << "parts stay unless deletion is asked for";
}

TEST(Join, BlockLadderOfFiftyThousandBytes) {
    std::int64_t remaining = 50000;
    std::vector<std::int64_t> blocks;
    while (remaining > 0) {
        blocks.push_back(JoinBlockSize(remaining, 524288));
        remaining -= blocks.back();
    }
    // The steps are not every power of two. 50,000 less three blocks of 16,384 leaves 848; 512
    // leaves 336, 256 leaves 80, 64 leaves 16, and below 64 the bytes go one at a time. The 32,768
    // check below shows one of the skipped steps.
    std::vector<std::int64_t> expected = {16384, 16384, 16384, 512, 256, 64};
    expected.insert(expected.end(), 16, 1);
    EXPECT_EQ(blocks, expected);
    EXPECT_EQ(JoinBlockSize(1048576, 1048576), 1048576);
    EXPECT_EQ(JoinBlockSize(1048576, 524288), 524288);
    EXPECT_EQ(JoinBlockSize(32768, 524288), 16384);
}

TEST(Join, PartScanFindsGapsAndWrongSizes) {
    // A size of -1 stands for a file that is not there. A part of -1 means that no single part is
    // to blame; the path then names the first part and both sizes stay 0.
    struct Case {
        const char *what;
        std::function<void(const TempDir &)> damage;
        RunError error;
        std::string path; // in the set's folder
        int part;
        std::int64_t size, expectedSize;
    };
    // The set has parts 0 to 4, the last with 500 bytes. A gap with a later part behind it cannot
    // be a matter of the next disc, so it is an error at once and the host is never asked to wait.
    // Missing parts at the end are treated differently, unless nothing but part 0 is there.
    const Case cases[] = {
        {"part 3 missing behind parts 1, 2, 4", [](const TempDir &d) { fs::remove(d / "s.bin.3"); },
         RunError::PartMissing, "s.bin.3", 3, -1, 1000},
        {"middle part one byte short", [](const TempDir &d) { fs::resize_file(d / "s.bin.2", 999); },
         RunError::PartWrongSize, "s.bin.2", 2, 999, 1000},
        {"only the first part", [](const TempDir &d) {
             for (int n = 1; n <= 4; ++n)
                 fs::remove(d / ("s.bin." + std::to_string(n)));
         },
         RunError::NoPartsFound, "s.bin.0", -1, 0, 0},
    };
    for (const auto &c : cases) {
        TempDir dir;
        MakeSet(dir, "s.bin", 4500, 1000);
        c.damage(dir);
        const auto before = Listing(dir.path());
        ScriptedHost host;
        const auto result = Join(host, dir / "s.bin.0");
        EXPECT_EQ(result.error, c.error) << c.what;
        EXPECT_EQ(result.path, dir / c.path) << c.what;
        EXPECT_EQ(result.part, c.part) << c.what;
        EXPECT_EQ(result.size, c.size) << c.what;
        EXPECT_EQ(result.expectedSize, c.expectedSize) << c.what;
        EXPECT_EQ(Listing(dir.path()), before) << c.what << ": nothing written";
        EXPECT_FALSE(host.isWorking) << c.what;
        EXPECT_TRUE(host.waits.empty()) << c.what;
    }
}

TEST(Join, AMissingPartIsAskedForUntilTheHostGivesUp) {
    TempDir dir;
    MakeSet(dir, "m.bin", 3500, 1000);
    ScriptedHost host;
    // The disc is taken out after the scan, while the copy runs.
    host.onProgress = [&] {
        // The block count makes this happen once, while part 0 is being copied. A second rename
        // would throw, because the part is no longer there.
        if (host.blocks.size() == 1)
            fs::rename(dir / "m.bin.2", dir / "away");
    };
    using enum WaitAnswer;
    // One answer is used up per question. Five retries and a final give-up make the six waits
    // checked below, with attempts numbered from 1.
    host.waitAnswers = {Retry, Retry, Retry, Retry, Retry, GiveUp};
    const auto result = Join(host, dir / "m.bin.0");
    EXPECT_EQ(result.error, RunError::GaveUpWaiting);
    EXPECT_EQ(result.path, dir / "m.bin.2");
    EXPECT_EQ(result.part, 2);
    ASSERT_EQ(host.waits.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(host.waits[i].part, 2);
        EXPECT_EQ(host.waits[i].path, dir / "m.bin.2");
        EXPECT_EQ(host.waits[i].attempt, i + 1);
    }
    EXPECT_EQ(host.progressCalls.back(), 0);
    EXPECT_FALSE(Exists(dir / "m.bin")) << "nothing under the real name";
    // 2,000 bytes are parts 0 and 1 in full; part 3 is still in the folder but is not copied out
    // of order.
    EXPECT_EQ(SizeOf(dir / "m.bin.brolo-partial"), 2000) << "what was joined stays, to go on from";
    EXPECT_EQ(result.keptAs, dir / "m.bin.brolo-partial");
    // The kept file is merely incomplete. This flag is for a file whose bytes failed the CRC, as
    // in the wrong-CRC test further down.
    EXPECT_FALSE(result.keptFailedCheck);
}

TEST(Join, ACancelWhileAPartIsAskedForEndsTheWait) {
    TempDir dir;
    MakeSet(dir, "m.bin", 3500, 1000);
    // The last part is gone before the join even starts. With no later part behind it, this is no
    // gap: the parts at hand are copied and the host is then asked for the rest.
    fs::rename(dir / "m.bin.3", dir / "away");
    ScriptedHost host;
    // The second answer stays unused. The cancel is raised during the first question and wins over
    // the Retry that answers it, which is why just one wait is recorded.
    host.waitAnswers = {WaitAnswer::Retry, WaitAnswer::Retry};
    host.onWait = [&](const ScriptedHost::Wait &) { host.cancel = true; };
    const auto result = Join(host, dir / "m.bin.0");
    EXPECT_EQ(result.error, RunError::Cancelled);
    EXPECT_EQ(host.waits.size(), 1u);
}

TEST(Join, MediumWaitGoesOnWhenThePartComesBack) {
    TempDir dir;
    const auto source = MakeSet(dir, "m.bin", 3500, 1000);
    ScriptedHost host;
    host.onProgress = [&] {
        if (host.blocks.size() == 1)
            fs::rename(dir / "m.bin.3", dir / "away");
    };
    host.waitAnswers = {WaitAnswer::Retry, WaitAnswer::Retry};
    host.onWait = [&](const ScriptedHost::Wait &) {
        // The wait is recorded before this hook runs, so a count of 2 means the second question.
        // The first retry therefore still finds nothing, and the second finds the part back in
        // place.
        if (host.waits.size() == 2)
            fs::rename(dir / "away", dir / "m.bin.3");
    };
    const auto result = Join(host, dir / "m.bin.0");
    ASSERT_TRUE(result.good()) << result.error;
    EXPECT_EQ(host.waits.size(), 2u);
    EXPECT_EQ(ReadFile(dir / "m.bin"), source);
}

// A part that comes on a medium during the wait was never measured with the
// others: it is measured as it is opened, to the byte.
TEST(Join, APartThatComesDuringTheWaitMustHaveItsExactSize) {
    for (const int off : {-1, +1}) {
        SCOPED_TRACE(off);
        TempDir dir;
        MakeSet(dir, "m.bin", 3500, 1000);
        // Read before the join, because the hook below deletes the file in the middle of the run.
        auto third = ReadFile(dir / "m.bin.2");
        ScriptedHost host;
        host.onProgress = [&] {
            if (host.blocks.size() == 1)
                fs::remove(dir / "m.bin.2");
        };
        host.waitAnswers = {WaitAnswer::Retry};
        host.onWait = [&](const ScriptedHost::Wait &) {
            // Adding -1 as a std::size_t wraps around, so 1000 becomes 999, while +1 gives 1001
            // with an x at the end. The vector is captured by reference, so a second wait would
            // change its size again.
            third.resize(third.size() + static_cast<std::size_t>(off), 'x');
            test::WriteFile(dir / "m.bin.2", third);
        };
        const auto result = Join(host, dir / "m.bin.0");
        EXPECT_EQ(result.error, RunError::PartWrongSize);
        EXPECT_EQ(result.part, 2);
        EXPECT_EQ(result.size, 1000 + off);
        EXPECT_EQ(result.expectedSize, 1000);
    }
}

TEST(Join, WrongCrcKeepsTheResultAndTheParts) {
    TempDir dir2;
    MakeSet(dir2, "w.bin", 3000, 1000);
    auto part1 = ReadFile(dir2 / "w.bin.1");
    // Flipping a bit leaves the size at 1,000 bytes, so the measuring of the parts passes and the
    // CRC is left to find the damage.
    part1[500] ^= 0x40;
    test::WriteFile(dir2 / "w.bin.1", part1);
    ScriptedHost host2;
    host2.removeParts = true;
    const auto result = Join(host2, dir2 / "w.bin.0");
    EXPECT_EQ(result.error, RunError::CrcMismatch);
    // The path names the file the user asked for, although the bytes lie under the partial name;
    // keptAs is what says where they are. The listing below shows that the parts stay too, in
    // spite of removeParts.
    EXPECT_EQ(result.path, dir2 / "w.bin");
    EXPECT_EQ(SizeOf(dir2 / "w.bin.brolo-partial"), 3000);
    EXPECT_EQ(result.keptAs, dir2 / "w.bin.brolo-partial");
    EXPECT_TRUE(result.keptFailedCheck);
    EXPECT_EQ(host2.progressCalls.back(), 0);
    EXPECT_EQ(Listing(dir2.path()),
              (std::vector<std::string>{"w.bin.0", "w.bin.1", "w.bin.2", "w.bin.brolo-partial"}));
}

// The header's length and part size say how many parts there are and how long
// each one is, the last included; every part that is there is measured before
// anything is created.
TEST(Join, EveryPartIsMeasuredAgainstTheHeaderBeforeAnythingIsWritten) {
    struct Case {
        const char *what;
        const char *claimedLength; // replaces "3000" in the header
        std::function<void(const TempDir &)> damage;
        const char *part;
        std::int64_t size, expectedSize;
    };
    // A claimed length of 2999 with parts of 1000 leaves 999 for part 2. Part 0 is expected to
    // have 1042 bytes: 1000 of data and 42 of header, made of five markers of 5 bytes, the 4-byte
    // CRC, the 5 letters of w.bin and two numbers of 4 digits.
    const Case cases[] = {
        {"header one byte short of the data: the last part is too long", "2999", [](const TempDir &) {},
         "w.bin.2", 1000, 999},
        {"last part one byte too long", "3000", [](const TempDir &d) { fs::resize_file(d / "w.bin.2", 1001); },
         "w.bin.2", 1001, 1000},
        {"last part far too long", "3000", [](const TempDir &d) { fs::resize_file(d / "w.bin.2", 1 << 20); },
         "w.bin.2", 1048576, 1000},
        {"last part one byte short", "3000", [](const TempDir &d) { fs::resize_file(d / "w.bin.2", 999); },
         "w.bin.2", 999, 1000},
        {"first part one byte longer than its header and data", "3000",
         [](const TempDir &d) { fs::resize_file(d / "w.bin.0", test::SizeOf(d / "w.bin.0") + 1); },
         "w.bin.0", 1043, 1042},
        {"first part one byte short", "3000",
         [](const TempDir &d) { fs::resize_file(d / "w.bin.0", test::SizeOf(d / "w.bin.0") - 1); },
         "w.bin.0", 1041, 1042},
    };
    for (const auto &c : cases) {
        TempDir dir;
        MakeSet(dir, "w.bin", 3000, 1000);
        auto part0 = ReadFile(dir / "w.bin.0");
        std::string bytes(part0.begin(), part0.end());
        // The replacement must also have four digits, or the header would change its length and
        // the expected 1042 for part 0 would no longer hold. Were the text not found, replace
        // would throw.
        bytes.replace(bytes.find("3000"), 4, c.claimedLength);
        test::WriteFile(dir / "w.bin.0", bytes);
        c.damage(dir);
        const auto before = Listing(dir.path());
        ScriptedHost host;
        host.removeParts = true;
        const auto result = Join(host, dir / "w.bin.0");
        EXPECT_EQ(result.error, RunError::PartWrongSize) << c.what;
        EXPECT_EQ(result.path, dir / c.part) << c.what;
        EXPECT_EQ(result.size, c.size) << c.what;
        EXPECT_EQ(result.expectedSize, c.expectedSize) << c.what;
        EXPECT_TRUE(host.blocks.empty()) << c.what;
        EXPECT_EQ(Listing(dir.path()), before) << c.what;
    }
}

TEST(Join, HeadersWhoseNumbersCannotDescribeASetAreDamaged) {
    // More than 1000 parts, and sizes whose sums overflow 64 bits.
    const std::string big = "9223372036854775807";
    // 1234567 bytes in parts of 1000 make 1235 parts, and 1001 in parts of 1 go just one over the
    // limit. With both numbers at the signed 64-bit maximum there is a single part, so the count
    // looks fine, but adding the header's length to the part size overflows.
    const std::pair<std::string, std::string> cases[] = {
        {"1234567", "1000"}, {"1001", "1"}, {big, big}, {big, "1"}, {big, "9223372036854775800"}};
    for (const auto &[length, partSize] : cases) {
        TempDir dir;
        const std::string header = "?????" + std::string("\x07\0\0\0", 4) + "?????e.out?????" + length + "?????" +
                                   partSize + "?????";
        WriteRawSet(dir, "e", header, {"x", "y"});
        EXPECT_FALSE(PartSet::Open(dir / "e.0").has_value()) << length << "/" << partSize;
        ScriptedHost host;
        const auto result = Join(host, dir / "e.0");
        EXPECT_EQ(result.error, RunError::NotASet) << length << "/" << partSize;
        EXPECT_EQ(result.path, dir / "e.0");
        EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"e.0", "e.1"}));
    }
}

TEST(Join, SetWithoutCrcSaysSoThenSucceedsAndDeletesTheParts) {
    TempDir dir;
    // The last argument leaves the CRC out of the set. Verifying is on in a fresh ScriptedHost, so
    // this shows that a set with nothing to check against counts as a success, and that its parts
    // may then be deleted.
    const auto source = MakeSet(dir, "n.bin", 2500, 1000, false);
    ScriptedHost host;
    host.removeParts = true;
    const auto result = Join(host, dir / "n.bin.0");
    ASSERT_TRUE(result.good()) << result.error;
    EXPECT_TRUE(result.noCrcStored);
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"n.bin"});
    EXPECT_EQ(ReadFile(dir / "n.bin"), source);
    EXPECT_TRUE(result.partsNotDeleted.empty());
}

TEST(Join, ExistingTargetIsAskedAboutAndSparedUntilTheSetChecksOut) {
    TempDir dir;
    const auto source = MakeSet(dir, "o.bin", 2500, 1000);
    test::WriteFile(dir / "o.bin", std::string("precious"));

    ScriptedHost no;
    no.replaceAnswers = {false};
    auto result = Join(no, dir / "o.bin.0");
    EXPECT_EQ(result.error, RunError::ReplaceDeclined);
    EXPECT_EQ(result.path, dir / "o.bin");
    // The flag tells a failure after the user agreed to replace the file from a plain refusal,
    // where it stays false although the file is just as untouched.
    EXPECT_FALSE(result.existingKept) << "nothing was begun";
    EXPECT_EQ(no.replaceQuestions, std::vector<std::string>{dir / "o.bin"});
    EXPECT_TRUE(no.workingCalls.empty()) << "the question comes before the work";
    EXPECT_EQ(ReadFile(dir / "o.bin").size(), 8u);

    // Yes, but the set turns out incomplete: the user's file is still there.
    fs::rename(dir / "o.bin.1", dir / "hidden");
    // Both parts have to go. With part 2 still there, the missing part 1 would be a gap and the
    // error would be PartMissing instead.
    fs::rename(dir / "o.bin.2", dir / "hidden2");
    ScriptedHost yesThenFail;
    yesThenFail.replaceAnswers = {true};
    result = Join(yesThenFail, dir / "o.bin.0");
    EXPECT_EQ(result.error, RunError::NoPartsFound);
    EXPECT_TRUE(result.existingKept);
    EXPECT_EQ(ReadFile(dir / "o.bin").size(), 8u);

    fs::rename(dir / "hidden", dir / "o.bin.1");
    fs::rename(dir / "hidden2", dir / "o.bin.2");
    ScriptedHost yes;
    yes.replaceAnswers = {true};
    result = Join(yes, dir / "o.bin.0");
    ASSERT_TRUE(result.good()) << result.error;
    EXPECT_EQ(ReadFile(dir / "o.bin"), source);
}

TEST(Join, NameFieldsThatAreNoPlainFileNameAreRefusedWithNothingWritten) {
    for (const std::string name : {"../escaped", "sub/inner", "..", ".", "  ", "back\\slash", "ctl\x01", "t.5",
                                   "t.0", "t.12"}) {
        // The set sits one level down, beside a real sub folder, so that a join that followed
        // ../escaped or sub/inner would have somewhere to write. The listings of all three folders
        // then show any stray file.
        TempDir outer;
        fs::create_directory(outer / "set");
        fs::create_directory(outer / "set/sub");
        const TempDir &dir = outer;
        const std::string header = *EncodeHeader(7, name, 20, 10);
        test::WriteFile(dir / "set/t.0", header + std::string(10, 'a'));
        test::WriteFile(dir / "set/t.1", std::string(10, 'b'));
        ScriptedHost host;
        const auto result = Join(host, dir / "set/t.0");
        // A part's own name in the parts' folder is a name of the set: it would land on a part.
        const bool partName = name == "t.5" || name == "t.0" || name == "t.12";
        // A blank is no name at all; other text is a name this system cannot give the file (--name can).
        EXPECT_EQ(result.error, partName        ? RunError::TargetIsPart
                                : name == "  " ? RunError::NotASet
                                                : RunError::NameUnusable)
            << name;
        EXPECT_EQ(Listing(outer.path()), std::vector<std::string>{"set"}) << name;
        EXPECT_EQ(Listing(outer.path() / "set"), (std::vector<std::string>{"sub", "t.0", "t.1"})) << name;
        EXPECT_TRUE(fs::is_empty(outer.path() / "set/sub")) << name;
        EXPECT_EQ(ReadFile(dir / "set/t.1"), std::vector<unsigned char>(10, 'b')) << name;
    }
}

TEST(Join, AGivenNameTakesThePlaceOfOneThisSystemCannotUse) {
    TempDir dir;
    test::WriteFile(dir / "t.0", *EncodeHeader(7, "sub/inner", 20, 10) + std::string(10, 'a'));
    test::WriteFile(dir / "t.1", std::string(10, 'b'));
    ScriptedHost host;
    JoinRequest request{dir / "t.0"};
    // The name in the header would be refused on its own, as the test above shows. The given name
    // is used in its place, and the result still lands in the parts' folder.
    request.name = "given.bin";
    const auto result = JoinSet(request, host);
    ASSERT_TRUE(result.good()) << result.error;
    EXPECT_EQ(result.target, dir / "given.bin");
    const std::string whole = std::string(10, 'a') + std::string(10, 'b');
    EXPECT_EQ(ReadFile(dir / "given.bin"), std::vector<unsigned char>(whole.begin(), whole.end()));
}

TEST(Join, DamagedFirstPartsEndAtOnce) {
    const std::string m = "?????";
    const std::string crc("\x07\x00\x00\x00", 4);
    // The explicit length is needed because the text contains zero bytes; without it the string
    // would end after the first byte.
    const std::string cases[] = {
        "",                                                 // empty
        std::string(600, 'x'),                              // no markers
        m + crc + m + "z.out" + m + "0" + m + "10" + m,      // length 0
        m + crc + m + "z.out" + m + "20" + m + "10" + m,     // fine, but cut short below
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        TempDir dir;
        std::string first = cases[i];
        // Tied to the position in the table: a row inserted earlier would shift which header is
        // cut. Two bytes come off the closing marker, so the fields are readable but the header
        // has no proper end.
        if (i == 3)
            first.resize(first.size() - 2); // shorter than its own header
        test::WriteFile(dir / "z.0", first);
        test::WriteFile(dir / "z.1", std::string(10, 'q'));
        ScriptedHost host;
        const auto result = Join(host, dir / "z.0");
        EXPECT_EQ(result.error, RunError::NotASet) << i;
        // The header is judged before the user is asked anything, so a damaged first part costs no
        // pointless question about a folder or a replacement.
        EXPECT_TRUE(host.replaceQuestions.empty() && host.folderRequests == 0) << i;
        EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"z.0", "z.1"})) << i;
    }
}

TEST(Join, WindowsSetWithAWesternNameGetsItsRightName) {
    TempDir dir;
    // E9 is the é of the Western Windows code page and is not valid UTF-8 by itself. The join has
    // to convert it, since the file is looked up below under its UTF-8 name.
    WriteRawSet(dir, "cafe", *EncodeHeader(7, "caf\xE9.txt", 15, 10), {"0123456789", "abcde"});
    ScriptedHost host;
    host.verify = false;
    ASSERT_TRUE(Join(host, dir / "cafe.0").good());
    EXPECT_EQ(ReadFile(dir / "café.txt").size(), 15u);
}

TEST(Join, CancelDuringPartZeroStopsAtTheNextBlock) {
    TempDir dir;
    MakeSet(dir, "c.bin", 7 * 1048576, 3 * 1048576);
    ScriptedHost host;
    host.cancelAtBlock = 1;
    const auto result = Join(host, dir / "c.bin.0");
    EXPECT_EQ(result.error, RunError::Cancelled);
    EXPECT_EQ(host.blocks.size(), 1u);
    EXPECT_EQ(host.progressCalls.back(), 0);
    EXPECT_FALSE(host.isWorking);
    EXPECT_FALSE(Exists(dir / "c.bin"));
    // One block was reported, yet the file holds two of 1,048,576 bytes: the block under way when
    // the cancel came was still written, but not counted.
    EXPECT_EQ(SizeOf(dir / "c.bin.brolo-partial"), 2 * 1048576) << "what was joined stays";
    EXPECT_TRUE(Exists(dir / "c.bin.2"));
}

TEST(Join, DestinationChoices) {
    TempDir dir;
    TempDir elsewhere;
    const auto source = MakeSet(dir, "d.bin", 2500, 1000);

    ScriptedHost gaveUp;
    gaveUp.intoPartsFolder = false;
    // A folder of nothing but blanks counts as no choice. The join ends there rather than asking
    // again, so one request is recorded.
    gaveUp.chosenFolder = "   ";
    EXPECT_EQ(Join(gaveUp, dir / "d.bin.0").error, RunError::NoTargetFolder);
    EXPECT_EQ(gaveUp.folderRequests, 1);

    ScriptedHost chose;
    chose.intoPartsFolder = false;
    chose.chosenFolder = elsewhere.str();
    const auto result = Join(chose, dir / "d.bin.0");
    ASSERT_TRUE(result.good());
    EXPECT_EQ(result.target, elsewhere / "d.bin");
    EXPECT_EQ(ReadFile(elsewhere / "d.bin"), source);
    EXPECT_FALSE(Exists(dir / "d.bin"));
}

TEST(Join, ReadOnlyPartsFolderIsRefusedBeforeWriting) {
    test::SmallTmpfs media(1 << 20);
    if (!media.mounted())
        GTEST_SKIP() << "needs root to mount a file system";
    TempDir dir;
    // The set is cut in an ordinary folder and then copied over, because the small file system
    // must be writable until the parts are on it and read-only before the join starts.
    MakeSet(dir, "r.bin", 2500, 1000);
    for (const auto &entry : fs::directory_iterator(dir.path()))
        fs::copy_file(entry.path(), media / entry.path().filename().string());
    ASSERT_TRUE(media.remountReadOnly());
    ScriptedHost host;
    const auto result = Join(host, media / "r.bin.0");
    EXPECT_EQ(result.error, RunError::FolderNotWritable);
    EXPECT_EQ(result.path, media.str() + NativeSeparator());
}

TEST(Join, FullDiskStopsWithTheReasonAndNamesTheTarget) {
    // 262,144 bytes are less than the 300,000 of part 0, so the disk fills up during the first
    // part. The parts themselves lie on another file system and take none of this space.
    test::SmallTmpfs small(256 * 1024);
    if (!small.mounted())
        GTEST_SKIP() << "needs root to mount a small file system";
    TempDir dir;
    MakeSet(dir, "f.bin", 1000000, 300000);
    for (bool crc : {true, false}) {
        ScriptedHost host;
        host.intoPartsFolder = false;
        host.verify = crc;
        host.removeParts = true;
        host.chosenFolder = small.str();
        host.replaceAnswers = {true}; // the first round's partial result
        const auto result = Join(host, dir / "f.bin.0");
        EXPECT_EQ(result.error, RunError::CannotWrite);
        // The error names the file the user asked for, not the partial file that was being written
        // when the space ran out.
        EXPECT_EQ(result.path, small / "f.bin");
        EXPECT_EQ(result.systemError, ENOSPC);
        EXPECT_TRUE(Exists(dir / "f.bin.3")) << "no part is deleted after a failed join";
    }
}

TEST(Join, NeverWritesThroughALinkAtTheTargetName) {
    TempDir dir;
    TempDir other;
    MakeSet(dir, "l.bin", 2500, 1000);
    // The link points at a file that does not exist, so a plain existence check that follows links
    // would see a free name. Opening it for writing could create the file in the other folder,
    // which must stay empty.
    if (!test::MakeLink(other / "created-through-link", dir / "l.bin"))
        GTEST_SKIP() << "no symbolic links here";
    ScriptedHost host;
    const auto result = Join(host, dir / "l.bin.0");
    EXPECT_EQ(result.error, RunError::CannotCreate);
    EXPECT_EQ(result.path, dir / "l.bin");
    EXPECT_TRUE(fs::is_empty(other.path()));
}

TEST(Join, OptionsAreReadWhenTheyAreUsed) {
    // The CRC check switched on while the copy runs still checks the result.
    TempDir dir;
    MakeSet(dir, "t.bin", 2500, 1000);
    auto part2 = ReadFile(dir / "t.bin.2");
    part2[0] ^= 1;
    test::WriteFile(dir / "t.bin.2", part2);
    ScriptedHost host;
    host.verify = false;
    // Set after the copy has begun, with the damaged byte in the last part. A join that noted the
    // option once at the start would miss the damage and report success.
    host.onProgress = [&] { host.verify = true; };
    const auto result = Join(host, dir / "t.bin.0");
    EXPECT_EQ(result.error, RunError::CrcMismatch);
}

} // namespace
} // namespace brolo
