// The window meets a damaged set: the offer to rebuild it from its recovery
// files (a missing part, damaged blocks found by the CRC, the last part that
// may be on another disc), what stands in the way named with nothing
// touched, the offer to go on from an interrupted join, a stored CRC checked
// whatever the box says, and the cut panel's recovery option, kept between runs.

#include "scripted_host.h"

#include "commands.h"
#include "form.h"
#include "part_format.h"
#include "split_engine.h"
#include "startup.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>

namespace brolo {
// Error kinds by number in test failures.
static std::ostream &operator<<(std::ostream &out, RunError error) { return out << static_cast<int>(error); }
} // namespace brolo

namespace brolo::window {
namespace {

namespace fs = std::filesystem;
using brolo::test::Listing;
using brolo::test::ReadFile;
using brolo::test::TempDir;
using testing::ScriptedHost;

// f.bin of six parts of 1000 bytes (the last 700), cut with a CRC and
// `recovery` pieces; the source is gone, its bytes returned.
std::vector<unsigned char> CutSet(const std::string &folder, int recovery) {
    // 5700 bytes in parts of 1000 give f.bin.0 to f.bin.5, five full parts and a last one of 700.
    const auto data = brolo::test::PatternBytes(5700, 3);
    brolo::test::WriteFile(folder + "/f.bin", data);
    RunHost quiet;
    EXPECT_TRUE(SplitFiles({folder + "/f.bin", 1000, folder, true, recovery}, quiet).good());
    // With the source gone, an f.bin found later can only have come from a join.
    fs::remove(folder + "/f.bin");
    return data;
}

// Inverts one bit and keeps the file's length, so the damage shows in the content alone. A second
// call with the same offset restores the file. The offset must lie inside it.
void Flip(const std::string &path, std::size_t at) {
    auto bytes = ReadFile(path);
    bytes[at] ^= 0x08;
    brolo::test::WriteFile(path, bytes);
}

// The questions a run asked, by message.
std::vector<Msg> Questions(const ScriptedHost &host) {
    // Boxes with just an OK button are left out, so a test can compare the questions and their
    // order without listing every notice.
    std::vector<Msg> asked;
    for (const MessageBox &box : host.boxes)
        if (box.buttons == BoxButtons::YesNo)
            asked.push_back(box.message);
    return asked;
}

TEST(WindowRescue, EachFlowAsksWhatItMustAndLosesNothing) {
    enum class Ends { Joined, Failed };
    // One damaged set and what a join must make of it: harm is applied to the folder after the
    // cut, answers feed the host, and the remaining fields are compared with the outcome and the
    // folder.
    struct Flow {
        const char *what;
        int recovery;
        std::function<void(const std::string &)> harm;
        std::deque<BoxAnswer> answers; // the questions' answers; none: each box's default
        std::vector<Msg> asked;
        Ends ends;
        std::vector<std::string> rebuilt;
        bool noted; // the result says why the set could not be mended
        bool partialKept;
    };
    // In the row without its last part, the No declines the rebuild and the Yes that follows gives
    // up waiting for the disc, so the partial file stays. Rows without answers take the boxes'
    // defaults, which makes them depend on the rebuild question defaulting to Yes.
    const Flow flows[] = {
        {"damaged, no recovery files, the panel's defaults and delete ticked", 0,
         [](const std::string &d) { Flip(d + "/f.bin.1", 300); }, {}, {}, Ends::Failed, {}, false, true},
        {"a part missing: rebuilt at Enter, then joined", 1, [](const std::string &d) { fs::remove(d + "/f.bin.3"); },
         {}, {Msg::JoinRescueQuestion}, Ends::Joined, {"f.bin.3"}, false, false},
        {"damaged blocks found by the CRC: rebuilt, then joined again", 1,
         [](const std::string &d) { Flip(d + "/f.bin.2", 10); }, {}, {Msg::JoinRescueQuestion}, Ends::Joined,
         {"f.bin.2"}, false, false},
        {"a part missing, the rebuild declined", 1, [](const std::string &d) { fs::remove(d + "/f.bin.2"); },
         {BoxAnswer::No}, {Msg::JoinRescueQuestion}, Ends::Failed, {}, false, false},
        {"the last part missing: the offer first, the disc wait after a No", 1,
         [](const std::string &d) { fs::remove(d + "/f.bin.5"); }, {BoxAnswer::No, BoxAnswer::Yes},
         {Msg::JoinRescueQuestion, Msg::JoinNextPartNotFound}, Ends::Failed, {}, false, true},
        {"more lost than the recovery files can rebuild", 1,
         [](const std::string &d) {
             // Two parts are gone and there is one recovery piece, so no question is expected,
             // just a note that says why.
             fs::remove(d + "/f.bin.1");
             fs::remove(d + "/f.bin.2");
         },
         {}, {}, Ends::Failed, {}, true, false},
    };
    for (const Flow &flow : flows) {
        SCOPED_TRACE(flow.what);
        TempDir dir;
        const auto data = CutSet(dir.str(), flow.recovery);
        flow.harm(dir.str());
        // Taken after the harm and before the join, so a failed run is measured against the
        // damaged set as the join found it.
        const auto setBefore = Listing(dir.str());
        ScriptedHost host;
        host.language = "ingles";
        // The box is off, yet the joined flows below still expect crcChecked: the CRC stored in
        // the set is checked regardless.
        host.options[Option::CheckMacLeo] = false; // as the panel opens
        // Deleting is asked for in each flow, so the failing ones show that the parts survive even
        // then.
        host.options[Option::chkDelete1] = true;
        host.answers = flow.answers;
        const JoinOutcome outcome = host.join(dir / "f.bin.0");
        EXPECT_EQ(Questions(host), flow.asked);
        for (const MessageBox &box : host.boxes) {
            // Other boxes may have other defaults; the rebuild question must offer Yes.
            if (box.message == Msg::JoinRescueQuestion) {
                EXPECT_EQ(box.defaultAnswer, BoxAnswer::Yes);
            }
        }
        EXPECT_EQ(outcome.rebuilt, flow.rebuilt);
        EXPECT_EQ(!outcome.rescueNote.empty(), flow.noted) << outcome.rescueNote;
        EXPECT_EQ(fs::exists(dir / "f.bin.brolo-partial"), flow.partialKept);
        if (flow.ends == Ends::Joined) {
            // Stops here on failure, because the joined file read next might not exist. It ends
            // the whole test, so later flows are not run.
            ASSERT_TRUE(outcome.good()) << outcome.error;
            EXPECT_EQ(ReadFile(dir / "f.bin"), data);
            EXPECT_TRUE(outcome.crcChecked);
            EXPECT_FALSE(fs::exists(dir / "f.bin.0")) << "parts go once the data matched its CRC";
            EXPECT_FALSE(fs::exists(dir / "f.bin.rec1"));
        } else {
            EXPECT_FALSE(outcome.good());
            EXPECT_FALSE(fs::exists(dir / "f.bin")) << "nothing under the real name";
            auto now = Listing(dir.str());
            // Whether the partial file should be there was settled by partialKept above; it is
            // taken out so that the rest can be compared with the earlier listing.
            std::erase(now, "f.bin.brolo-partial");
            EXPECT_EQ(now, setBefore) << "no part deleted, nothing rebuilt";
        }
    }
}

TEST(WindowRescue, TheResultSaysWhatWasRebuiltAndWhyNothingCouldBe) {
    JoinOutcome rebuilt;
    // A checked CRC keeps the "no CRC" sentence out, leaving just the rebuilt parts to report.
    rebuilt.crcChecked = true;
    rebuilt.rebuilt = {"f.bin.3"};
    EXPECT_EQ(JoinOutcomeExtras(rebuilt, "ingles"), "\r\n\r\nRebuilt from the recovery files: f.bin.3");
    JoinOutcome unchecked;
    EXPECT_EQ(JoinOutcomeExtras(unchecked, "castellano"),
              "\r\n\r\nEl conjunto no guarda CRC: se ha comprobado la longitud del archivo, su contenido no se ha "
              "podido comprobar.");
    JoinOutcome beyond;
    // crcChecked is false here too, but a failed join gets the rescue note alone, without the
    // sentence about the missing CRC.
    beyond.error = RunError::PartMissing;
    beyond.rescueNote = "why";
    EXPECT_EQ(JoinOutcomeExtras(beyond, "ingles"), "\r\n\r\nwhy");
}

TEST(WindowRescue, AReadOnlyFolderIsNamedAndNothingIsTouched) {
    brolo::test::SmallTmpfs disc(1 << 20);
    if (!disc.mounted())
        GTEST_SKIP() << "needs root to mount a read-only file system";
    // The set is cut and harmed while the disc can still be written; the remount has to come after
    // both.
    CutSet(disc.str(), 1);
    fs::remove(disc / "f.bin.3");
    ASSERT_TRUE(disc.remountReadOnly());
    ScriptedHost host;
    host.language = "ingles";
    const JoinOutcome outcome = host.join(disc / "f.bin.0");
    EXPECT_FALSE(outcome.good());
    // One lost part and one recovery piece could be mended elsewhere, so what rules out the offer
    // here is the folder. The note names the part that would have had to be written.
    EXPECT_TRUE(Questions(host).empty());
    EXPECT_EQ(outcome.rescueNote, Text(Msg::JoinRescueReadOnly, "ingles", {{'X', "f.bin.3"}}));
}

TEST(WindowContinue, AnInterruptedJoinIsOfferedAtEnterAndDiscardedAtNo) {
    for (const BoxAnswer answer : {BoxAnswer::Yes, BoxAnswer::No}) {
        SCOPED_TRACE(answer == BoxAnswer::Yes ? "yes" : "no");
        TempDir dir;
        const auto data = CutSet(dir.str(), 0);
        // Moving the last part away makes the first join stop after five parts, which leaves 5 x
        // 1000 = 5000 bytes in the partial file.
        fs::rename(dir / "f.bin.5", dir / "away");
        ScriptedHost stopped;
        stopped.answers = {BoxAnswer::Yes}; // give up waiting for the disc
        ASSERT_EQ(stopped.join(dir / "f.bin.0").error, RunError::GaveUpWaiting);
        ASSERT_EQ(brolo::test::SizeOf(dir / "f.bin.brolo-partial"), 5000);
        // The part must be back before the second join, which is expected to finish under either
        // answer.
        fs::rename(dir / "away", dir / "f.bin.5");

        ScriptedHost host;
        host.language = "ingles";
        host.answers = {answer};
        const JoinOutcome outcome = host.join(dir / "f.bin.0");
        ASSERT_TRUE(outcome.good()) << outcome.error;
        EXPECT_EQ(Questions(host), std::vector<Msg>{Msg::JoinContinueQuestion});
        EXPECT_EQ(host.boxes[0].defaultAnswer, BoxAnswer::Yes);
        EXPECT_EQ(host.boxes[0].text, Text(Msg::JoinContinueQuestion, "ingles",
                                           {{'X', dir / "f.bin.brolo-partial"}, {'N', "5,000"}}));
        // Yes goes on from byte 5000; after a No the join starts over and resumedAt stays at -1.
        // The finished file must be the same both ways.
        EXPECT_EQ(outcome.resumedAt, answer == BoxAnswer::Yes ? 5000 : -1);
        EXPECT_EQ(ReadFile(dir / "f.bin"), data);
    }
}

TEST(WindowContinue, NeverOfferedForBytesThatFailedTheirCheck) {
    TempDir dir;
    const auto data = CutSet(dir.str(), 0);
    // The damaged part makes the first join fail its CRC with the partial file left on disk. The
    // same flip further down mends the part, so the second join meets a good set beside a bad
    // partial file, and must not offer to continue from it.
    Flip(dir / "f.bin.2", 5);
    ScriptedHost failed;
    ASSERT_EQ(failed.join(dir / "f.bin.0").error, RunError::CrcMismatch);
    ASSERT_TRUE(fs::exists(dir / "f.bin.brolo-partial"));
    Flip(dir / "f.bin.2", 5);
    ScriptedHost host;
    const JoinOutcome outcome = host.join(dir / "f.bin.0");
    ASSERT_TRUE(outcome.good()) << outcome.error;
    EXPECT_TRUE(Questions(host).empty());
    EXPECT_EQ(ReadFile(dir / "f.bin"), data);
}

TEST(WindowRecoveryOption, WritesOnePieceForEveryTenPartsWhenOnAndNoneWhenOff) {
    // The step comes at the half ten: 14 parts get one piece and 15 get two. By the same rule 1000
    // parts would get 100, but the count stops at 64.
    EXPECT_EQ(RecoveryPiecesFor(6), 1);
    EXPECT_EQ(RecoveryPiecesFor(14), 1);
    EXPECT_EQ(RecoveryPiecesFor(15), 2);
    EXPECT_EQ(RecoveryPiecesFor(1000), 64); // the most a cut can write per group
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        TempDir dir;
        // 15500 bytes in parts of 1000 make 16 parts, the last of 500, and 16 parts call for two
        // recovery pieces.
        brolo::test::WriteFile(dir / "f.bin", brolo::test::PatternBytes(15500, 1));
        ScriptedHost host;
        host.language = "ingles";
        host.options[Option::chkRecovery] = on;
        const SplitResult result = host.cut(dir / "f.bin", 1000, dir.str());
        ASSERT_TRUE(result.good()) << result.error;
        EXPECT_EQ(result.partCount, 16);
        EXPECT_EQ(result.recoveryFiles, on ? 2 : 0);
        // Recovery files are numbered from 1, so rec2 is the second and last of them.
        EXPECT_EQ(fs::exists(dir / "f.bin.rec2"), on);
        EXPECT_EQ(SplitOutcomeExtras(result, "ingles"),
                  on ? "\r\n\r\nRecovery files written: 2; lost or damaged parts they can rebuild: 2." : "");
    }
}

// The job a double-click starts follows the kept setting, not a box no window shows.
TEST(WindowRecoveryOption, TheCommandLineCutFollowsTheKeptSetting) {
    for (const bool kept : {true, false}) {
        TempDir dir;
        brolo::test::WriteFile(dir / "f.bin", brolo::test::PatternBytes(3 * 1048576 + 5, 2));
        ScriptedHost host;
        host.language = "ingles";
        // The panel's chkRecovery option is left unset in both rounds, so the recovery file can
        // follow nothing but this kept value.
        host.recoveryKept = kept;
        EXPECT_EQ(RunCommandLineJob(dir / "f.bin", host), 0);
        EXPECT_EQ(fs::exists(dir / "f.bin.rec1"), kept);
        // The flag must be down again when the job returns, so that it does not linger into a
        // later run on the same host.
        EXPECT_FALSE(host.commandLineJob);
    }
}

TEST(WindowForm, TheCutAsBoxIsReadOnlyAndTheRecoveryOptionAnOptionOfTheCutPanel) {
    const Control *name = FindControl("txt_newname");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->readOnly);
    EXPECT_GT(name->tab, 0) << "still reached by Tab and read";
    // No other control may be read-only, so a flag set on the wrong one shows up by name.
    for (const Control &control : MainFormControls()) {
        if (control.name != "txt_newname") {
            EXPECT_FALSE(control.readOnly) << control.name;
        }
    }
    const Control *option = FindControl("chkRecovery");
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->role, Role::Check);
    EXPECT_EQ(PanelOf("chkRecovery"), kCutPanel);
    EXPECT_FALSE(option->checked);
    // The caption is looked up through the option's own labelledBy, so a broken link between box
    // and label fails here as well.
    const Control *caption = FindControl(option->labelledBy);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->caption, Msg::CapLblRecovery);
}

} // namespace
} // namespace brolo::window
