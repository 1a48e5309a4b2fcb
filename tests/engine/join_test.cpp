#include "join_engine.h"
#include "messages.h"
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
using test::Listing;
using test::MakeSet;
using test::ReadFile;
using test::ScriptedHost;
using test::SizeOf;
using test::TempDir;

// A set written by hand: the header bytes, then the data of each part.
void WriteRawSet(const TempDir &dir, const std::string &base, const std::string &header,
                 const std::vector<std::string> &data) {
    for (std::size_t n = 0; n < data.size(); ++n)
        test::WriteFile(dir / (base + "." + std::to_string(n)), (n == 0 ? header : "") + data[n]);
}

TEST(Join, DocumentedSetComesBackWithTheDocumentedBlocks) {
    TempDir dir;
    const auto source = MakeSet(dir, "a.txt", 3000000, 1048576);
    ScriptedHost host;
    const auto result = pegabroloori(host, dir / "a.txt.0");
    ASSERT_TRUE(result.good()) << result.text;
    EXPECT_EQ(result.text, "good");
    EXPECT_EQ(ReadFile(dir / "a.txt"), source);
    const std::vector<std::int64_t> expected = {
        1048576,                                                            // part 0
        524288,  524288,                                                    // part 1
        524288,  262144, 65536, 16384, 16384, 16384, 1024, 512, 64, 64, 64, // part 2: 902,848 bytes
    };
    EXPECT_EQ(host.blocks, expected);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_FALSE(host.busyPointer);
    EXPECT_EQ(host.progress.back(), 0);
    EXPECT_TRUE(Exists(dir / "a.txt.2")) << "parts stay unless deletion is asked for";
}

TEST(Join, BlockLadderOfFiftyThousandBytes) {
    std::int64_t remaining = 50000;
    std::vector<std::int64_t> blocks;
    while (remaining > 0) {
        blocks.push_back(JoinBlockSize(remaining, 524288));
        remaining -= blocks.back();
    }
    std::vector<std::int64_t> expected = {16384, 16384, 16384, 512, 256, 64};
    expected.insert(expected.end(), 16, 1);
    EXPECT_EQ(blocks, expected);
    EXPECT_EQ(JoinBlockSize(1048576, 1048576), 1048576);
    EXPECT_EQ(JoinBlockSize(1048576, 524288), 524288);
    EXPECT_EQ(JoinBlockSize(32768, 524288), 16384);
}

TEST(Join, PartScanFindsGapsAndWrongSizes) {
    struct Case {
        const char *what;
        std::function<void(const TempDir &)> damage;
        std::string expected; // "" for the JoinNoPartsFound box
    };
    const Case cases[] = {
        {"part 3 missing behind parts 1, 2, 4", [](const TempDir &d) { fs::remove(d / "s.bin.3"); },
         "Sorry, Can't found the file [{dir}/s.bin.3] \r\nOperation canceled..."},
        {"middle part one byte short", [](const TempDir &d) { fs::resize_file(d / "s.bin.2", 999); },
         "File size of {dir}/s.bin.2, is 999\r\n"},
        {"only the first part", [](const TempDir &d) {
             for (int n = 1; n <= 4; ++n)
                 fs::remove(d / ("s.bin." + std::to_string(n)));
         },
         ""},
    };
    for (const auto &c : cases) {
        TempDir dir;
        MakeSet(dir, "s.bin", 4500, 1000);
        c.damage(dir);
        const auto before = Listing(dir.path());
        ScriptedHost host;
        const auto result = pegabroloori(host, dir / "s.bin.0");
        EXPECT_FALSE(result.good()) << c.what;
        EXPECT_EQ(Listing(dir.path()), before) << c.what << ": nothing written";
        EXPECT_FALSE(host.busyPointer) << c.what;
        if (c.expected.empty()) {
            EXPECT_EQ(result.outcome, Outcome::AlreadyShown);
            EXPECT_EQ(result.text, "");
            ASSERT_EQ(host.boxes.size(), 1u);
            EXPECT_EQ(host.boxes[0].title, "Quorvell");
            EXPECT_EQ(host.boxes[0].icon, BoxIcon::Warning);
            EXPECT_EQ(host.boxes[0].text.rfind("Error grave...\r\n\r\nNo encuentro los cortes", 0), 0u);
        } else {
            std::string expected = c.expected;
            expected.replace(expected.find("{dir}"), 5, dir.str());
            EXPECT_EQ(result.text, expected) << c.what;
            EXPECT_TRUE(host.boxes.empty()) << c.what;
        }
    }
}

TEST(Join, MediumWaitAsksTwiceThenQuestionsNoRepeatsYesCancels) {
    TempDir dir;
    MakeSet(dir, "m.bin", 3500, 1000);
    ScriptedHost host;
    // The disc is taken out after the scan, before the copy starts.
    host.onEvents = [&] {
        if (host.eventRounds == 1)
            fs::rename(dir / "m.bin.2", dir / "away");
    };
    host.answers = {BoxAnswer::Ok, BoxAnswer::Ok, BoxAnswer::No, BoxAnswer::Ok, BoxAnswer::Ok, BoxAnswer::Yes};
    const auto result = pegabroloori(host, dir / "m.bin.0");
    EXPECT_EQ(result.outcome, Outcome::Cancelled);
    EXPECT_EQ(result.text, "User canceled the operation...");
    ASSERT_EQ(host.boxes.size(), 6u);
    for (int i : {0, 1, 3, 4}) {
        EXPECT_EQ(host.boxes[i].buttons, BoxButtons::Ok);
        EXPECT_EQ(host.boxes[i].icon, BoxIcon::Information);
        EXPECT_EQ(host.boxes[i].title, "  Quorvell");
        EXPECT_EQ(host.boxes[i].text, "Insert the CD o Diskette with the next part...\r\n\r\n [Enter] to continue.");
    }
    for (int i : {2, 5}) {
        EXPECT_EQ(host.boxes[i].buttons, BoxButtons::YesNo);
        EXPECT_EQ(host.boxes[i].icon, BoxIcon::Question);
        EXPECT_EQ(host.boxes[i].text, "Sorry, can't find the next part...\r\n\r\nCancel the operation?");
    }
    EXPECT_EQ(SizeOf(dir / "m.bin"), 2000) << "the partial target stays";
    EXPECT_FALSE(host.cancelFlag());
}

TEST(Join, MediumWaitGoesOnWhenThePartComesBack) {
    TempDir dir;
    const auto source = MakeSet(dir, "m.bin", 3500, 1000);
    ScriptedHost host;
    host.onEvents = [&] {
        if (host.eventRounds == 1)
            fs::rename(dir / "m.bin.3", dir / "away");
    };
    host.onBox = [&](const MessageBox &) {
        if (host.boxes.size() == 2)
            fs::rename(dir / "away", dir / "m.bin.3");
    };
    const auto result = pegabroloori(host, dir / "m.bin.0");
    ASSERT_TRUE(result.good()) << result.text;
    EXPECT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(ReadFile(dir / "m.bin"), source);
}

TEST(Join, WrongCrcKeepsTheResultAndTheParts) {
    TempDir dir2;
    MakeSet(dir2, "w.bin", 3000, 1000);
    auto part1 = ReadFile(dir2 / "w.bin.1");
    part1[500] ^= 0x40;
    test::WriteFile(dir2 / "w.bin.1", part1);
    ScriptedHost host2;
    host2.language = "italiano";
    host2.setOption(Option::chkDelete1, true);
    const auto result = pegabroloori(host2, dir2 / "w.bin.0");
    EXPECT_EQ(result.text, "Il CRC del file origine con il creato, non coincide!\r\n\r\n"
                           "Alcune delle parti dovrebbero essere danneggiate o mancano le parti...");
    EXPECT_EQ(SizeOf(dir2 / "w.bin"), 3000);
    EXPECT_EQ(host2.progress.back(), 0);
    EXPECT_EQ(Listing(dir2.path()), (std::vector<std::string>{"w.bin", "w.bin.0", "w.bin.1", "w.bin.2"}));
}

// The header's length and part size say how many parts there are and how long
// each one is, the last included; every part that is there is measured before
// anything is created.
TEST(Join, EveryPartIsMeasuredAgainstTheHeaderBeforeAnythingIsWritten) {
    struct Case {
        const char *what;
        const char *claimedLength; // replaces "3000" in the header
        std::function<void(const TempDir &)> damage;
        std::string expected;
    };
    const Case cases[] = {
        {"header one byte short of the data: the last part is too long", "2999", [](const TempDir &) {},
         "File size of {dir}/w.bin.2, is 1000\r\n"},
        {"last part far too long", "3000", [](const TempDir &d) { fs::resize_file(d / "w.bin.2", 1 << 20); },
         "File size of {dir}/w.bin.2, is 1048576\r\n"},
        {"last part short", "3000", [](const TempDir &d) { fs::resize_file(d / "w.bin.2", 999); },
         "File size of {dir}/w.bin.2, is 999\r\n"},
        {"first part longer than its header and data", "3000",
         [](const TempDir &d) { fs::resize_file(d / "w.bin.0", test::SizeOf(d / "w.bin.0") + 1); },
         "File size of {dir}/w.bin.0, is 1043\r\n"},
    };
    for (const auto &c : cases) {
        TempDir dir;
        MakeSet(dir, "w.bin", 3000, 1000);
        auto part0 = ReadFile(dir / "w.bin.0");
        std::string bytes(part0.begin(), part0.end());
        bytes.replace(bytes.find("3000"), 4, c.claimedLength);
        test::WriteFile(dir / "w.bin.0", bytes);
        c.damage(dir);
        const auto before = Listing(dir.path());
        ScriptedHost host;
        host.setOption(Option::chkDelete1, true);
        const auto result = pegabroloori(host, dir / "w.bin.0");
        std::string expected = c.expected;
        expected.replace(expected.find("{dir}"), 5, dir.str());
        EXPECT_EQ(result.text, expected) << c.what;
        EXPECT_TRUE(host.blocks.empty()) << c.what;
        EXPECT_EQ(Listing(dir.path()), before) << c.what;
    }
}

TEST(Join, HeadersWhoseNumbersCannotDescribeASetAreDamaged) {
    // More than 1000 parts, and sizes whose sums overflow 64 bits.
    const std::string big = "9223372036854775807";
    const std::pair<std::string, std::string> cases[] = {
        {"1234567", "1000"}, {"1001", "1"}, {big, big}, {big, "1"}, {big, "9223372036854775800"}};
    for (const auto &[length, partSize] : cases) {
        TempDir dir;
        const std::string header = "?????" + std::string("\x07\0\0\0", 4) + "?????e.out?????" + length + "?????" +
                                   partSize + "?????";
        WriteRawSet(dir, "e", header, {"x", "y"});
        EXPECT_FALSE(PartSet::Open(dir / "e.0").has_value()) << length << "/" << partSize;
        ScriptedHost host;
        EXPECT_EQ(pegabroloori(host, dir / "e.0").text, "File [*.0] damaged...") << length << "/" << partSize;
        EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"e.0", "e.1"}));
    }
}

TEST(Join, SetWithoutCrcSaysSoThenSucceedsAndDeletesTheParts) {
    TempDir dir;
    const auto source = MakeSet(dir, "n.bin", 2500, 1000, false);
    ScriptedHost host;
    host.setOption(Option::chkDelete1, true);
    const auto result = pegabroloori(host, dir / "n.bin.0");
    ASSERT_TRUE(result.good()) << result.text;
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "File was splitted without CRC option !");
    EXPECT_EQ(host.boxes[0].title, "  Skipping the check");
    EXPECT_EQ(host.boxes[0].icon, BoxIcon::Stop);
    EXPECT_TRUE(host.boxes[0].hideWindow);
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"n.bin"});
    EXPECT_EQ(ReadFile(dir / "n.bin"), source);
    EXPECT_TRUE(result.partsNotDeleted.empty());
}

TEST(Join, ExistingTargetIsAskedAboutAndSparedUntilTheSetChecksOut) {
    TempDir dir;
    const auto source = MakeSet(dir, "o.bin", 2500, 1000);
    test::WriteFile(dir / "o.bin", std::string("precious"));

    ScriptedHost no;
    no.language = "castellano";
    no.answers = {BoxAnswer::No};
    auto result = pegabroloori(no, dir / "o.bin.0");
    EXPECT_EQ(result.text, "Usuario cancelo la operación");
    ASSERT_EQ(no.boxes.size(), 1u);
    EXPECT_EQ(no.boxes[0].text, "El archivo [o.bin] ya existe!\r\n¿Desea sobre-escribirlo?");
    EXPECT_EQ(no.boxes[0].title, "  Confirme Operación");
    EXPECT_EQ(no.boxes[0].buttons, BoxButtons::YesNo);
    EXPECT_TRUE(no.boxes[0].hideWindow);
    EXPECT_EQ(ReadFile(dir / "o.bin").size(), 8u);

    // Yes, but the set turns out incomplete: the user's file is still there.
    fs::rename(dir / "o.bin.1", dir / "hidden");
    fs::rename(dir / "o.bin.2", dir / "hidden2");
    ScriptedHost yesThenFail;
    yesThenFail.answers = {BoxAnswer::Yes};
    result = pegabroloori(yesThenFail, dir / "o.bin.0");
    EXPECT_EQ(result.outcome, Outcome::AlreadyShown);
    EXPECT_EQ(ReadFile(dir / "o.bin").size(), 8u);

    fs::rename(dir / "hidden", dir / "o.bin.1");
    fs::rename(dir / "hidden2", dir / "o.bin.2");
    ScriptedHost yes;
    yes.answers = {BoxAnswer::Yes};
    result = pegabroloori(yes, dir / "o.bin.0");
    ASSERT_TRUE(result.good()) << result.text;
    EXPECT_EQ(ReadFile(dir / "o.bin"), source);
}

TEST(Join, NameFieldsThatAreNoPlainFileNameAreRefusedWithNothingWritten) {
    for (const std::string name : {"../escaped", "sub/inner", "..", ".", "  ", "back\\slash", "ctl\x01", "t.5",
                                   "t.0", "t.12"}) {
        TempDir outer;
        fs::create_directory(outer / "set");
        fs::create_directory(outer / "set/sub");
        const TempDir &dir = outer;
        const std::string header = *EncodeHeader(7, name, 20, 10);
        test::WriteFile(dir / "set/t.0", header + std::string(10, 'a'));
        test::WriteFile(dir / "set/t.1", std::string(10, 'b'));
        ScriptedHost host;
        const auto result = pegabroloori(host, dir / "set/t.0");
        EXPECT_EQ(result.text, "File [*.0] damaged...") << name;
        EXPECT_EQ(Listing(outer.path()), std::vector<std::string>{"set"}) << name;
        EXPECT_EQ(Listing(outer.path() / "set"), (std::vector<std::string>{"sub", "t.0", "t.1"})) << name;
        EXPECT_TRUE(fs::is_empty(outer.path() / "set/sub")) << name;
        EXPECT_EQ(ReadFile(dir / "set/t.1"), std::vector<unsigned char>(10, 'b')) << name;
    }
}

TEST(Join, DamagedFirstPartsEndAtOnce) {
    const std::string m = "?????";
    const std::string crc("\x07\x00\x00\x00", 4);
    const std::string cases[] = {
        "",                                                 // empty
        std::string(600, 'x'),                              // no markers
        m + crc + m + "z.out" + m + "0" + m + "10" + m,      // length 0
        m + crc + m + "z.out" + m + "20" + m + "10" + m,     // fine, but cut short below
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        TempDir dir;
        std::string first = cases[i];
        if (i == 3)
            first.resize(first.size() - 2); // shorter than its own header
        test::WriteFile(dir / "z.0", first);
        test::WriteFile(dir / "z.1", std::string(10, 'q'));
        ScriptedHost host;
        const auto result = pegabroloori(host, dir / "z.0");
        EXPECT_EQ(result.text, "File [*.0] damaged...") << i;
        EXPECT_TRUE(host.boxes.empty()) << i;
        EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"z.0", "z.1"})) << i;
    }
}

TEST(Join, WindowsSetWithAWesternNameGetsItsRightName) {
    TempDir dir;
    WriteRawSet(dir, "cafe", *EncodeHeader(7, "caf\xE9.txt", 15, 10), {"0123456789", "abcde"});
    ScriptedHost host;
    host.setOption(Option::CheckMacLeo, false);
    ASSERT_TRUE(pegabroloori(host, dir / "cafe.0").good());
    EXPECT_EQ(ReadFile(dir / "café.txt").size(), 15u);
}

TEST(Join, CancelDuringPartZeroStopsAfterOneMoreBlock) {
    TempDir dir;
    MakeSet(dir, "c.bin", 7 * 1048576, 3 * 1048576);
    ScriptedHost host;
    host.cancelAtBlock = 1;
    const auto result = pegabroloori(host, dir / "c.bin.0");
    EXPECT_EQ(result.outcome, Outcome::Cancelled);
    EXPECT_EQ(result.text, "User canceled the operation...");
    EXPECT_EQ(host.blocks.size(), 2u);
    EXPECT_FALSE(host.cancelFlag());
    EXPECT_EQ(host.progress.back(), 0);
    EXPECT_FALSE(host.busyPointer);
    EXPECT_EQ(SizeOf(dir / "c.bin"), 2 * 1048576) << "the partial target stays";
    EXPECT_TRUE(Exists(dir / "c.bin.2"));
}

TEST(Join, DestinationChoices) {
    TempDir dir;
    TempDir elsewhere;
    const auto source = MakeSet(dir, "d.bin", 2500, 1000);

    ScriptedHost gaveUp;
    gaveUp.language = "frances";
    gaveUp.setOption(Option::CheckDest, false);
    gaveUp.chosenFolder = "   ";
    EXPECT_EQ(pegabroloori(gaveUp, dir / "d.bin.0").text, "Erreur concernant le chemin indiqué");
    EXPECT_EQ(gaveUp.folderRequests, 1);

    ScriptedHost chose;
    chose.setOption(Option::CheckDest, false);
    chose.chosenFolder = elsewhere.str();
    ASSERT_TRUE(pegabroloori(chose, dir / "d.bin.0").good());
    EXPECT_EQ(ReadFile(elsewhere / "d.bin"), source);
    EXPECT_FALSE(Exists(dir / "d.bin"));
}

TEST(Join, ReadOnlyPartsFolderIsRefusedBeforeWriting) {
    test::SmallTmpfs media(1 << 20);
    if (!media.mounted())
        GTEST_SKIP() << "needs root to mount a file system";
    TempDir dir;
    MakeSet(dir, "r.bin", 2500, 1000);
    for (const auto &entry : fs::directory_iterator(dir.path()))
        fs::copy_file(entry.path(), media / entry.path().filename().string());
    ASSERT_TRUE(media.remountReadOnly());
    ScriptedHost host;
    host.language = "catalan";
    EXPECT_EQ(pegabroloori(host, media / "r.bin.0").text, "No es pot escriure a la ruta indicada");
}

TEST(Join, FullDiskStopsWithTheReasonAndNamesTheTarget) {
    test::SmallTmpfs small(256 * 1024);
    if (!small.mounted())
        GTEST_SKIP() << "needs root to mount a small file system";
    TempDir dir;
    MakeSet(dir, "f.bin", 1000000, 300000);
    for (bool crc : {true, false}) {
        ScriptedHost host;
        host.setOption(Option::CheckDest, false);
        host.setOption(Option::CheckMacLeo, crc);
        host.setOption(Option::chkDelete1, true);
        host.chosenFolder = small.str();
        host.answers = {BoxAnswer::Yes};
        const auto result = pegabroloori(host, dir / "f.bin.0");
        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_EQ(result.text.rfind("Can't write to the file [" + small.str() + "/f.bin]: No space left on device", 0),
                  0u)
            << result.text;
        EXPECT_TRUE(Exists(dir / "f.bin.3")) << "no part is deleted after a failed join";
    }
}

TEST(Join, NeverWritesThroughALinkAtTheTargetName) {
    TempDir dir;
    TempDir other;
    MakeSet(dir, "l.bin", 2500, 1000);
    fs::create_symlink(other / "created-through-link", dir / "l.bin");
    ScriptedHost host;
    const auto result = pegabroloori(host, dir / "l.bin.0");
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_NE(result.text.find("Can't create the file [" + dir.str() + "/l.bin]"), std::string::npos) << result.text;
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
    host.setOption(Option::CheckMacLeo, false);
    host.onEvents = [&] { host.setOption(Option::CheckMacLeo, true); };
    const auto result = pegabroloori(host, dir / "t.bin.0");
    EXPECT_EQ(result.text, "New file CRC is not the same as the original!\r\n\r\nsome of the parts are missing or damaged...");
}

} // namespace
} // namespace brolo
