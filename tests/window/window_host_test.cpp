// The engines' host of the window: the boxes a run asks, the progress it
// reports, the folder chooser's write test, and the close sequence's safe
// answers; real cuts and joins on real files.

#include "scripted_host.h"

#include "file_helpers.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <vector>

namespace brolo::window {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedHost;

// Drives a scripted host without a person at the screen: a test queues the box answers and folders
// it needs, calls the host, then checks the boxes, drawn figures and event counts the host
// recorded. Every test starts with a fresh host and a temporary folder of its own, which is
// removed afterwards. The cut and join tests write real data there, so the parts and the rebuilt
// file can be compared on disk.
class WindowHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number and the test name together keep runs going on at the same time out of
        // each other's folders.
        folder = fs::temp_directory_path() / ("brolo-host-" + std::to_string(std::random_device{}()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        host.language = "ingles";
    }
    void TearDown() override {
        std::error_code ignored;
        // Permissions come back before the removal, since a folder without them could not be
        // emptied. The error_code overloads keep teardown from throwing when there is no "locked"
        // entry.
        fs::permissions(folder / "locked", fs::perms::owner_all, ignored);
        fs::remove_all(folder, ignored);
    }
    std::string write(const std::string &name, std::size_t size) {
        std::string bytes(size, '\0');
        // Seeding with the size gives the same bytes for the same size, so a failure can be
        // repeated.
        std::mt19937 rng(static_cast<unsigned>(size));
        for (char &b : bytes)
            b = static_cast<char>(rng());
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // a caller gets the path.
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return (folder / name).string();
    }

    fs::path folder;
    ScriptedHost host;
};

TEST_F(WindowHostTest, APartNotThereTwoNoticesThenTheQuestion) {
    // No answers the question at attempt 3 and means another try; Yes comes at attempt 6 and gives
    // up. The round of two notices and a question therefore repeats every three attempts.
    host.answers = {BoxAnswer::No, BoxAnswer::Yes};
    std::vector<WaitAnswer> said;
    for (int attempt = 1; attempt <= 6; ++attempt)
        said.push_back(host.partMissing(2, "/media/x.2", attempt));
    EXPECT_EQ(said, (std::vector<WaitAnswer>{WaitAnswer::Retry, WaitAnswer::Retry, WaitAnswer::Retry,
                                             WaitAnswer::Retry, WaitAnswer::Retry, WaitAnswer::GiveUp}));
    ASSERT_EQ(host.boxes.size(), 6u);
    EXPECT_EQ(host.boxes[0].message, Msg::JoinInsertNextPart);
    EXPECT_EQ(host.boxes[2].message, Msg::JoinNextPartNotFound);
    EXPECT_EQ(host.boxes[2].defaultAnswer, BoxAnswer::Yes);
    EXPECT_EQ(host.boxes[2].subject, "/media/x.2");
}

TEST_F(WindowHostTest, ChooserGivesUpOnCancelAndReturnsAWritableFolder) {
    // With no folder queued the picker counts as cancelled, and the result is an empty path
    // without a box.
    EXPECT_EQ(host.chooseTargetFolder(), "");
    host.folders = {(folder / "no such folder").string(), folder.string()};
    // No to the warning brings the chooser back, so the second, writable folder is the one
    // returned. Yes, further down, ends the choice with an empty path.
    host.answers = {BoxAnswer::No};
    EXPECT_EQ(host.chooseTargetFolder(), folder.string());
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].message, Msg::FolderNotWritable);
    EXPECT_EQ(host.boxes[0].defaultAnswer, BoxAnswer::Yes);
    host.folders = {(folder / "no such folder").string()};
    host.answers = {BoxAnswer::Yes};
    EXPECT_EQ(host.chooseTargetFolder(), "");
}

TEST_F(WindowHostTest, TheChooserOpensAtTheFolderItIsGivenAndAJoinsAtItsParts) {
    // A cut's chooser opens at the source's folder, every time it is asked again.
    host.folders = {(folder / "no such folder").string(), folder.string()};
    host.answers = {BoxAnswer::No};
    EXPECT_EQ(host.chooseTargetFolder("/media/stick/"), folder.string());
    EXPECT_EQ(host.browsedFrom, (std::vector<std::string>{"/media/stick/", "/media/stick/"}));
    // A join's (the engine asks without a folder) opens at the parts' folder.
    host.browsedFrom.clear();
    (void)host.join((folder / "absent.bin.0").string());
    EXPECT_EQ(host.chooseTargetFolder(), "");
    ASSERT_FALSE(host.browsedFrom.empty());
    EXPECT_EQ(host.browsedFrom.back(), FolderOfPath((folder / "absent.bin.0").string()));
}

TEST_F(WindowHostTest, ReplacingAskedWithTheFileName) {
    host.answers = {BoxAnswer::No};
    EXPECT_FALSE(host.confirmReplace((folder / "film.mkv").string()));
    ASSERT_EQ(host.boxes.size(), 1u);
    // The X in the message is filled with the bare file name, not the full path passed in.
    EXPECT_EQ(host.boxes[0].text, Text(Msg::JoinOverwriteQuestion, "ingles", {{'X', "film.mkv"}}));
    EXPECT_EQ(host.boxes[0].title, Text(Msg::JoinOverwriteTitle, "ingles"));
    EXPECT_TRUE(host.boxes[0].hideWindow);
}

TEST_F(WindowHostTest, ClosingAnswersSafelyAndKeepsTheRunCancelled) {
    host.beginClosing();
    EXPECT_FALSE(host.confirmReplace("/x/film.mkv")); // never a file replaced unasked
    // Attempt 3 is the one that would normally put the question, so giving up here without a box
    // shows that closing bypasses it.
    EXPECT_EQ(host.partMissing(1, "/x.1", 3), WaitAnswer::GiveUp);
    EXPECT_TRUE(host.boxes.empty());
    // Clearing the flag must not revive a run once closing has begun.
    host.clearCancelFlag();
    EXPECT_TRUE(host.cancelled());
}

TEST_F(WindowHostTest, ProgressDrawsANewFigureOnlyAndAlwaysTheStart) {
    // A join's strip (the host's first): floor of the share.
    host.progress(0, 1000);
    // 19 of 1000 is 1.9 %, floored to 1; the 11 that follows is 1.1 %, the same figure.
    host.progress(19, 1000);  // 1 %
    host.progress(11, 1000);  // still 1 %: not drawn again
    host.progress(999, 1000); // 99 %
    host.progress(0, 1000);   // back at nothing done: drawn whatever it showed
    host.progress(0, 1000);
    host.progress(5, 0);      // no total known: 0 %, as shown already
    std::vector<int> figures;
    for (const auto &[percent, strip] : host.drawn)
        figures.push_back(percent);
    EXPECT_EQ(figures, (std::vector<int>{0, 1, 99, 0, 0}));
    // Seven calls, but only the four with work done (19, 11, 999 and 5) let events through; the
    // three at zero do not.
    EXPECT_EQ(host.pending, 4); // events let through after each block of work
}

TEST_F(WindowHostTest, CutAndJoinReportOnTheirStripsAndJoinBack) {
    const std::string source = write("clip.bin", 2500000);
    // 2,500,000 bytes in parts of 1,000,000 make two full parts and a remainder of 500,000, hence
    // three.
    const SplitResult cut = host.cut(source, 1000000, folder.string());
    ASSERT_TRUE(cut.good());
    EXPECT_EQ(cut.partCount, 3);
    ASSERT_FALSE(host.drawn.empty());
    for (const auto &[percent, strip] : host.drawn)
        EXPECT_EQ(strip, ProgressStrip::picProgress);
    EXPECT_EQ(host.drawn.back().first, 0); // back at nothing done at the end
    EXPECT_GT(host.pending, 0);

    std::string original;
    {
        std::ifstream in(source, std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The original now lives only in memory, so the join has to rebuild the file from its parts,
    // and no replace question gets in the way.
    fs::remove(source);
    // Without this, the first entry checked below would still be the cut's strip.
    host.drawn.clear();
    host.options[Option::CheckMacLeo] = true;
    const JoinResult joined = host.join(source + ".0");
    ASSERT_TRUE(joined.good());
    EXPECT_EQ(host.drawn.front().second, ProgressStrip::barra);
    std::ifstream in(source, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), original);
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(WindowHostTest, JoinSaysWhatTheRunItselfFound) {
    // A set cut without a CRC, joined with the check asked for: said, unchecked.
    host.options[Option::chkCrc] = false;
    const std::string source = write("nocrc.bin", 2500000);
    ASSERT_TRUE(host.cut(source, 1000000, folder.string()).good());
    fs::remove(source);
    // The missing CRC does not fail the join: the result stays good, and only noCrcStored and one
    // box tell of it.
    host.options[Option::CheckMacLeo] = true;
    const JoinResult joined = host.join(source + ".0");
    EXPECT_TRUE(joined.good());
    EXPECT_TRUE(joined.noCrcStored);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].message, Msg::JoinNoCrc);
    // Only the first part there: the warning, once.
    host.boxes.clear();
    // The joined file goes too, leaving just part .0, so the single box counted below can only be
    // the warning about parts.
    fs::remove(source);
    fs::remove(source + ".1");
    fs::remove(source + ".2");
    const JoinResult none = host.join(source + ".0");
    EXPECT_EQ(none.error, RunError::NoPartsFound);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].message, Msg::JoinNoPartsFound);
}

} // namespace
} // namespace brolo::window
