// The window's commands with a scripted front end and scripted runs: the
// panels, the captions and titles, the boxes, and what reaches the engines.

#include "scripted_front_end.h"

#include "file_helpers.h"
#include "result_texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

namespace brolo::window {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedFrontEnd;
using testing::ScriptedRuns;

// The whole text is compared, blanks and line ends included.
struct ElapsedCase {
    std::int64_t seconds;
    const char *language, *text;
};

class Elapsed : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(Elapsed, TextOfTheTimeTaken) {
    EXPECT_EQ(ElapsedTimeText(GetParam().seconds, GetParam().language), GetParam().text);
}

// Hours and minutes appear from the first one on, with two digits for what follows: 3725 is 3600 +
// 2 * 60 + 5, and 3605 keeps its 00m. One second takes the singular, also after minutes. Both 0
// and 60, with no odd seconds, give an empty text. The words before the figure follow the
// language, with the English ones for euskera; the unit does not.
INSTANTIATE_TEST_SUITE_P(
    Commands, Elapsed,
    ::testing::Values(ElapsedCase{0, "ingles", ""}, ElapsedCase{1, "ingles", "Done in only:  1 segundo !\r\n\r\n"},
                      ElapsedCase{5, "ingles", "Done in only:  5 segundos !\r\n\r\n"}, ElapsedCase{60, "ingles", ""},
                      ElapsedCase{61, "aleman", "Fertig in nur: 1m:01 segundo !\r\n\r\n"},
                      ElapsedCase{3725, "castellano", "Demore solo:  1h:02m:05 segundos !\r\n\r\n"},
                      ElapsedCase{3605, "frances", "Temps écoulé:  1h:00m:05 segundos !\r\n\r\n"},
                      ElapsedCase{360001, "ingles", "Done in only:  1 segundo !\r\n\r\n"},
                      ElapsedCase{5, "euskera", "Done in only:  5 segundos !\r\n\r\n"}),
    [](const ::testing::TestParamInfo<ElapsedCase> &row) {
        // The seconds alone would clash, since 1 and 5 occur twice or in two languages; 5_ingles
        // and 5_euskera do not.
        return std::to_string(row.param.seconds) + "_" + row.param.language;
    });

// Further decimals are cut off, not rounded: 1.4567 becomes 1.45, not 1.46. A part size counts in
// units of 1048576 bytes and drops the fraction, so 1.45 gives 1520435.2 and then 1520435. Text
// without a number gives 0, a leading blank is skipped, and a number too large stops at the
// largest int64.
TEST(PartSize, NormalisedToTwoDecimalsAndReadExactly) {
    EXPECT_EQ(NormalisedSizeText("1.4567"), "1.45");
    EXPECT_EQ(NormalisedSizeText("12"), "12");
    const struct {
        const char *text;
        std::int64_t bytes;
    } sizes[] = {{"1.45", 1520435}, {"1.44", 1509949}, {"2.5", 2621440}, {"", 0}, {"x", 0}, {" 3", 3145728},
                 {"99999999999999999999", std::numeric_limits<std::int64_t>::max()}};
    for (const auto &size : sizes)
        EXPECT_EQ(PartSizeBytes(size.text), size.bytes) << size.text;
}

TEST(Picker, FilterPairsAndWhatComesBack) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(FilterPairs("Brolo Files (*.0)|*.0"), (Pairs{{"Brolo Files (*.0)", "*.0"}}));
    EXPECT_EQ(FilterPairs("A|*.a|B|*.b"), (Pairs{{"A", "*.a"}, {"B", "*.b"}}));
    // Without a bar there is no pattern, and the pair is still returned with an empty one.
    EXPECT_EQ(FilterPairs("Alone"), (Pairs{{"Alone", ""}}));
    // The length is given because a string built from the literal alone would end at the NUL: 6
    // characters, the NUL and 4 more are 11.
    EXPECT_EQ(UpToNul(std::string("/a/b.0\0junk", 11)), "/a/b.0");
    EXPECT_EQ(UpToNul("/a/b.0"), "/a/b.0");
}

// Each test gets a folder of its own with a real source file in it, and runs that report a
// successful cut into three parts unless the test changes the result.
class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number keeps two runs of the same test at once out of each other's folder.
        folder = fs::temp_directory_path() /
                 ("brolo-commands-" + std::to_string(std::random_device{}()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        // The blank in the name matters: the proposed new name must have an underscore there.
        source = (folder / "my film.bin").string();
        std::ofstream(source) << "data";
        runs.cutResult.partCount = 3;
        runs.cutResult.firstPart = source + ".0";
    }
    void TearDown() override { fs::remove_all(folder); }

    // Empty when no box was shown, so a missing box fails the comparison instead of reading past
    // an empty list.
    std::string lastText() const { return front.boxes.empty() ? "" : front.boxes.back().text; }
    // Asks the commands and the front end both, so a panel left showing is noticed even if the
    // commands think they are home.
    bool atHome() const {
        return commands.atHome() && !front.shown("Fra_cortar") && !front.shown("Fra_pegar") &&
               !front.shown("Fra_destino");
    }

    // Commands is built from front, runs and this language, so all three must be declared before
    // it. Tests change the language later and expect the commands to follow.
    std::string language = "ingles";
    fs::path folder;
    std::string source;
    ScriptedFrontEnd front;
    ScriptedRuns runs;
    Commands commands{front, runs, language};
};

TEST_F(CommandsTest, CutBoxPicksAFileAndOpensThePanel) {
    // The file the scripted picker hands back; left empty, as in the next test, it stands for a
    // cancelled picker.
    front.chosen = {source};
    commands.cmd_cortar_Click();
    ASSERT_EQ(front.picks.size(), 1u);
    EXPECT_EQ(front.picks[0].filter, "All Files (*.*)|*.*");
    EXPECT_EQ(front.picks[0].flags, kPickMustExist | kPickHideReadOnly);
    EXPECT_TRUE(front.shown("Fra_cortar"));
    EXPECT_EQ(front["Fra_cortar"].left, Px(kPanelLeft));
    EXPECT_FALSE(front["caja1"].visible || front["caja2"].visible || front["caja3"].visible);
    EXPECT_EQ(front.text("txt_newname"), "my_film.bin"); // blanks become underscores
    EXPECT_EQ(front.title, Text(Msg::CutAsTitle, "ingles"));
    // While the panel is up, neither box command starts.
    commands.cmd_pegar_Click();
    commands.cmd_cortar_Click();
    EXPECT_EQ(front.picks.size(), 1u);
}

TEST_F(CommandsTest, CancelledPickerBringsTheBoxesBack) {
    commands.cmd_cortar_Click();
    commands.cmd_pegar_Click();
    // Two pickers also show that the first cancel brought the window back, because a command is
    // ignored while a panel is up.
    EXPECT_EQ(front.picks.size(), 2u);
    EXPECT_EQ(front.picks[1].filter, "Brolo Files (*.0)|*.0");
    EXPECT_TRUE(atHome());
    EXPECT_TRUE(runs.cuts.empty() && runs.joins.empty());
}

TEST_F(CommandsTest, CutBesideTheSourceAndReset) {
    front.chosen = {source};
    commands.cmd_cortar_Click();
    // The size is normalised before it is used: 1.45 gives 1520435 bytes, where 1.4567 would give
    // 1527460.
    front["txtSegSize"].text = "1.4567";
    commands.lblInitialize_Click();
    ASSERT_EQ(runs.cuts.size(), 1u);
    EXPECT_EQ(runs.cuts[0].source, source);
    EXPECT_EQ(runs.cuts[0].partSize, 1520435);
    // The folder as a path ends with a separator; compared as the folder of a name in it.
    EXPECT_EQ((fs::path(runs.cuts[0].folder) / "x").lexically_normal(),
              (fs::path(source).parent_path() / "x").lexically_normal());
    EXPECT_EQ(front.text("txtSegSize"), "1.45");
    EXPECT_EQ(front.flashes.front(), "lblInitialize");
    // The 3 is the part count SetUp put into the cut result.
    EXPECT_EQ(lastText(), Text(Msg::SplitDone, "ingles", {{'N', "3"}}));
    EXPECT_EQ(front.boxes.back().icon, BoxIcon::Information);
    EXPECT_TRUE(front.boxes.back().hideWindow);
    EXPECT_TRUE(atHome());
    EXPECT_FALSE(front.checked("chkCrc"));
    EXPECT_TRUE(front.text("txtSFName").empty() && front.text("txt_newname").empty());
    EXPECT_TRUE(front["lblInitialize"].enabled);
    EXPECT_FALSE(runs.busy);
    EXPECT_TRUE(fs::exists(source)); // not asked to delete it
}

TEST_F(CommandsTest, FailuresAreSaidAsFailures) {
    // A cut the engine refuses.
    front.chosen = {source};
    commands.cmd_cortar_Click();
    // Set after the panel is open; it counts when the run returns.
    runs.cutResult.error = RunError::SourceNotLonger;
    commands.lblInitialize_Click();
    EXPECT_EQ(front.boxes.back().icon, BoxIcon::Stop);
    EXPECT_EQ(lastText(), SplitFailureText(runs.cutResult, "ingles"));
    EXPECT_TRUE(atHome());
    // No file chosen: said, and nothing runs.
    commands.lblInitialize_Click();
    EXPECT_EQ(lastText(), Text(Msg::SplitNoSourceChosen, "ingles"));
    EXPECT_EQ(runs.cuts.size(), 1u);
    // A join that fails.
    front.chosen = {source + ".0"};
    commands.cmd_pegar_Click();
    runs.joinResult.error = RunError::CrcMismatch;
    commands.pegar_Click();
    EXPECT_EQ(lastText(), JoinFailureText(runs.joinResult, "ingles"));
    // No parts found: the run said so itself; no second box.
    const auto shown = front.boxes.size();
    front.chosen = {source + ".0"};
    commands.cmd_pegar_Click();
    runs.joinResult.error = RunError::NoPartsFound;
    commands.pegar_Click();
    // The count is compared because the last text would still be that of the earlier failure,
    // whether or not a box was added.
    EXPECT_EQ(front.boxes.size(), shown);
    EXPECT_TRUE(atHome());
}

TEST_F(CommandsTest, DestinationIntoANewFolder) {
    front.chosen = {source};
    commands.cmd_cortar_Click();
    front["chkOrigen"].checked = false;
    const fs::path target = folder / "target";
    fs::create_directory(target);
    runs.folders = {target.string()};
    commands.lblInitialize_Click();
    // The folder chooser opened at the source's folder.
    EXPECT_EQ(runs.startFolders, std::vector<std::string>{FolderOfPath(source)});
    // The destination panel lies over the cut panel, its choices shown, and Continue has the focus.
    EXPECT_EQ(front["Fra_destino"].top, front["Fra_cortar"].top);
    EXPECT_TRUE(front["des_sel"].visible && front["des_nue"].visible && front["cmdHecho"].visible);
    EXPECT_EQ(front.focused, "cmdHecho");
    commands.des_nue_Click();
    front["des_nue"].checked = true;
    EXPECT_TRUE(front["Txt_Folder"].enabled);
    EXPECT_EQ(front.focused, "Txt_Folder");
    front["Txt_Folder"].text = " MisFotos2 ";
    commands.cmdHecho_Click();
    EXPECT_TRUE(fs::is_directory(target / "misfotos2"));
    ASSERT_EQ(runs.cuts.size(), 1u);
    EXPECT_EQ(fs::path(runs.cuts[0].folder), target / "misfotos2");
    EXPECT_TRUE(atHome());
    EXPECT_FALSE(front["des_nue"].visible || front["des_sel"].visible || front["Txt_Folder"].enabled);
    EXPECT_TRUE(front.checked("des_sel"));
}

TEST_F(CommandsTest, DestinationWithoutAFolderNameWarnsAndUsesTheChosenFolder) {
    front.chosen = {source};
    commands.cmd_cortar_Click();
    front["chkOrigen"].checked = false;
    runs.folders = {folder.string()};
    commands.lblInitialize_Click();
    // The new folder is chosen but its name left empty.
    front["des_nue"].checked = true;
    commands.cmdHecho_Click();
    // The last box belongs to the finished cut, so the warning is the one before it.
    EXPECT_EQ(front.boxes[front.boxes.size() - 2].message, Msg::NewFolderNameMissing);
    ASSERT_EQ(runs.cuts.size(), 1u);
    EXPECT_EQ(fs::path(runs.cuts[0].folder), folder);
}

TEST_F(CommandsTest, GivingUpTheFolderAbandonsTheCut) {
    front.chosen = {source};
    commands.cmd_cortar_Click();
    front["chkOrigen"].checked = false;
    // No folder: asked whether to give up; No asks for a folder again, Yes gives up.
    front.answers = {BoxAnswer::No, BoxAnswer::Yes};
    // No folder is scripted, so each request comes back empty: the first question gets No and the
    // folder is asked for again, the second gets Yes. That makes the two boxes.
    commands.lblInitialize_Click();
    ASSERT_EQ(front.boxes.size(), 2u);
    EXPECT_EQ(front.boxes[0].message, Msg::DestinationCancelQuestion);
    // No is the default, so a hasty Enter does not throw the cut away.
    EXPECT_EQ(front.boxes[0].defaultAnswer, BoxAnswer::No);
    EXPECT_EQ(front.text("lbl_cor_cor"), Text(Msg::DestAbandonCaption, "ingles"));
    // The caption was changed, and the label has to be fitted to its new text.
    EXPECT_EQ(front.fitted.back(), "lbl_cor_cor");
    EXPECT_EQ(front["Fra_cortar"].top, Px(kParkedTop));
    EXPECT_EQ(front["Fra_destino"].top, Px(kParkedTop));
    EXPECT_TRUE(runs.cuts.empty());
    EXPECT_TRUE(atHome());
}

TEST_F(CommandsTest, LeavingTheDestinationPanelAbandonsTheCutWithoutAQuestion) {
    front.chosen = {source};
    commands.cmd_cortar_Click();
    front["chkOrigen"].checked = false;
    runs.folders = {folder.string()};
    commands.lblInitialize_Click();
    ASSERT_TRUE(front["cmdHecho"].visible);
    const auto asked = front.boxes.size();
    commands.leaveDestination();
    EXPECT_EQ(front.boxes.size(), asked);
    EXPECT_EQ(front.text("lbl_cor_cor"), Text(Msg::DestAbandonCaption, "ingles"));
    EXPECT_EQ(front["Fra_cortar"].top, Px(kParkedTop));
    EXPECT_EQ(front["Fra_destino"].top, Px(kParkedTop));
    EXPECT_TRUE(front.text("txtSFName").empty());
    EXPECT_TRUE(runs.cuts.empty());
    EXPECT_TRUE(atHome());
}

TEST_F(CommandsTest, JoinAndItsOptionsReset) {
    front.chosen = {source + ".0"};
    commands.cmd_pegar_Click();
    EXPECT_TRUE(front.shown("Fra_pegar"));
    EXPECT_EQ(front.picks[0].flags, kPickCreatePrompt | kPickMustExist | kPickHideReadOnly);
    ASSERT_FALSE(front.progress.empty());
    // Opening the panel sets the bar to 0, so a figure from an earlier join does not linger.
    EXPECT_EQ(front.progress.back(), (std::pair<std::string, int>{"barra", 0}));
    // Both are ticked so that the reset at the end has something to undo.
    front["CheckMacLeo"].checked = true;
    front["chkDelete(1)"].checked = true;
    // A join can succeed and still leave parts behind; that is told in a second box, after the
    // notice that it is done.
    runs.joinResult.partsNotDeleted = {source + ".1"};
    runs.joinResult.crcChecked = true;
    commands.pegar_Click();
    ASSERT_EQ(runs.joins.size(), 1u);
    EXPECT_EQ(runs.joins[0], source + ".0");
    ASSERT_EQ(front.boxes.size(), 2u);
    EXPECT_EQ(front.boxes[0].text, Text(Msg::JoinDoneNotice, "ingles"));
    EXPECT_EQ(front.boxes[1].text, Text(Msg::PartsNotDeleted, "ingles", {{'X', source + ".1"}}));
    EXPECT_TRUE(front.checked("CheckDest") && !front.checked("CheckMacLeo") && !front.checked("chkDelete(1)"));
    EXPECT_TRUE(front["pegar"].enabled);
    EXPECT_EQ(front.title, Text(Msg::JoinRunTitle, "ingles"));
    EXPECT_TRUE(atHome());
}

TEST_F(CommandsTest, CancelFacesStopTheRunAndPark) {
    front.chosen = {source};
    commands.cmd_cortar_Click();
    commands.b_Xcancelar_Click();
    EXPECT_TRUE(runs.cancel);
    EXPECT_TRUE(atHome());
    EXPECT_EQ(front.title, Text(Msg::VersionTitleCancel, "ingles"));
    front.chosen = {source + ".0"};
    commands.cmd_pegar_Click();
    // Cleared so that the second cancel face has to set it again itself.
    runs.cancel = false;
    commands.b_Xcancelar2_Click();
    EXPECT_TRUE(runs.cancel);
    EXPECT_TRUE(atHome());
    EXPECT_EQ(front.flashes, (std::vector<std::string>{"b_Xcancelar", "b_Xcancelar2"}));
}

TEST_F(CommandsTest, CaptionsAndTitlesFollowTheLanguage) {
    language = "aleman";
    front.chosen = {source};
    commands.cmd_cortar_Click();
    // OwnText gives an optional; reading it directly relies on German having this title.
    EXPECT_EQ(front.title, *OwnText(Msg::CutAsTitle, "aleman"));
    EXPECT_EQ(front.picks[0].title, *OwnText(Msg::OpenTitle, "aleman"));
    // A language without a title of its own leaves the one there.
    language = "euskera";
    // Cancelling would put up the version title, but there is none in this language, so the German
    // one from the cut stays.
    commands.b_Xcancelar_Click();
    EXPECT_EQ(front.title, *OwnText(Msg::CutAsTitle, "aleman"));
}

} // namespace
} // namespace brolo::window
