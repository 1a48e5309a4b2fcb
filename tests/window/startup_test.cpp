// Start-up and close in the portable layer: the file named on the command
// line and its job, what a later start hands over, captions by language,
// the start-up height, and where help is found.

#include "scripted_host.h"
#include "startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace brolo::window {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedHost;

TEST(Startup, CommandTextIsTheFirstArgumentUnquoted) {
    EXPECT_EQ(CommandText({}), "");
    EXPECT_EQ(CommandText({"a b.bin", "second"}), "a b.bin");
    EXPECT_EQ(CommandText({"\"C:\\My Files\\a.0\""}), "C:\\My Files\\a.0");
    EXPECT_EQ(CommandText({"\""}), "\"");
    EXPECT_EQ(CommandText({"\"half"}), "\"half");
}

TEST(Startup, OnlyALaterStartsMessageNamesAFile) {
    EXPECT_EQ(ReadHandover(HandoverMessage("/home/u/film.0")), "/home/u/film.0");
    EXPECT_EQ(ReadHandover(HandoverMessage("")), ""); // come to the front
    const std::string refused[] = {
        "", "brolo-open\n", "brolo-open\n/a", "brolo-open\n/a\nb", "other\n/a\n", "brolo-open\n/a\n/b\n",
        std::string("brolo-open\n/a\0b\n", 15), "brolo-open\n" + std::string(kMaxHandover, 'x') + "\n",
    };
    for (const std::string &message : refused)
        EXPECT_EQ(ReadHandover(message), std::nullopt) << message;
}

TEST(Startup, CaptionsOfALanguageAndNoneWhereItHasNone) {
    const auto german = CaptionsFor("aleman");
    const auto has = [&german](std::string_view control, const std::string &text) {
        return std::find(german.begin(), german.end(), std::make_pair(control, text)) != german.end();
    };
    EXPECT_TRUE(has("lblCortar", "Teilen"));
    EXPECT_TRUE(has("lbl_crc2", "CRC erzeugen"));
    EXPECT_EQ(german.size(), 18u); // every captioned control
    EXPECT_TRUE(CaptionsFor("euskera").empty()); // keeps what the window shows
}

TEST(Startup, HeightFollowsTheFrameButNeverShowsTheParkedPanel) {
    EXPECT_EQ(StartUpClientHeight(30), 176);
    EXPECT_EQ(StartUpClientHeight(11), 195);
    EXPECT_EQ(StartUpClientHeight(0), 195);
    EXPECT_EQ(StartUpClientHeight(-5), 195);
}

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("brolo-startup-" + std::to_string(std::random_device{}()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    void touch(const fs::path &path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }
    fs::path root;
};

TEST_F(Files, HelpPagesInstalledOrInABuildTreeInTheLanguageOrEnglish) {
    fs::create_directories(root / "bin");
    EXPECT_EQ(FindHelpFolder((root / "bin").string()), "");
    touch(root / "share" / "doc" / "brolo" / "help" / "en" / "index.html");
    touch(root / "share" / "doc" / "brolo" / "help" / "de" / "index.html");
    const std::string installed = FindHelpFolder((root / "bin").string());
    EXPECT_TRUE(fs::equivalent(installed, root / "share" / "doc" / "brolo" / "help"));
    EXPECT_TRUE(fs::equivalent(HelpPage(installed, "aleman"), root / "share/doc/brolo/help/de/index.html"));
    // Italian has no page of its own here; Basque no help at all: English.
    EXPECT_TRUE(fs::equivalent(HelpPage(installed, "italiano"), root / "share/doc/brolo/help/en/index.html"));
    EXPECT_TRUE(fs::equivalent(HelpPage(installed, "euskera"), root / "share/doc/brolo/help/en/index.html"));
    EXPECT_EQ(HelpPage("", "ingles"), "");
    // A build tree: the pages beside the program.
    touch(root / "tree" / "src" / "app" / "help" / "en" / "index.html");
    EXPECT_TRUE(fs::equivalent(FindHelpFolder((root / "tree" / "src" / "app").string()),
                               root / "tree" / "src" / "app" / "help"));
}

TEST_F(Files, CompiledHelpBesideTheProgramWhereTheLanguageHasOne) {
    touch(root / "brolo.chm");
    EXPECT_TRUE(fs::equivalent(CompiledHelpFile(root.string(), "castellano"), root / "brolo.chm"));
    EXPECT_EQ(CompiledHelpFile(root.string(), "aleman"), ""); // mert.chm is not there
    EXPECT_EQ(CompiledHelpFile(root.string(), "euskera"), ""); // no help file in its table
}

TEST_F(Files, CommandLineJobCutsThenJoinsAndSaysSo) {
    const fs::path source = root / "clip.bin";
    {
        std::ofstream out(source, std::ios::binary);
        for (int i = 0; i < 2500000; ++i)
            out.put(static_cast<char>(i * 7));
    }
    ScriptedHost host;
    host.language = "ingles";
    EXPECT_EQ(RunCommandLineJob(source.string(), host), 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, Text(Msg::CmdSplitDone, "ingles", {{'N', "3"}}));
    EXPECT_TRUE(fs::exists(root / "clip.bin.2"));
    fs::remove(source);
    EXPECT_EQ(RunCommandLineJob((root / "clip.bin.0").string(), host), 0);
    EXPECT_EQ(host.boxes.back().text, Text(Msg::CmdJoinDone, "ingles"));
    EXPECT_EQ(fs::file_size(source), 2500000u);
    // A file that is not there: a failure, said as one.
    EXPECT_EQ(RunCommandLineJob((root / "absent.bin").string(), host), 1);
    EXPECT_EQ(host.boxes.back().icon, BoxIcon::Stop);
}

} // namespace
} // namespace brolo::window

namespace brolo::window {
namespace {

class ScriptedSystem : public SystemServices {
public:
    bool tryLockInstance() override { return !othersRun; }
    bool handOver(const std::string &command) override {
        handed.push_back(command);
        return othersListen;
    }
    // The language apart (kept, written), the other settings by key.
    std::string readSetting(const char *key) override {
        return std::string_view(key) == kSettingsKey ? kept : settings[key];
    }
    void writeSetting(const char *key, const std::string &value) override {
        if (std::string_view(key) == kSettingsKey) {
            written.push_back(value);
            return;
        }
        settings[key] = value;
        settingsWritten.emplace_back(key, value);
    }
    void writeAssociation() override { ++associations; }

    bool othersRun = false, othersListen = false;
    std::string kept;
    std::vector<std::string> handed, written;
    std::map<std::string, std::string> settings;
    std::vector<std::pair<std::string, std::string>> settingsWritten;
    int associations = 0;
};

TEST(Session, ASecondStartHandsOverOrEnds) {
    ScriptedSystem system;
    ScriptedHost host;
    system.othersRun = true;
    system.othersListen = true;
    Session handed(system, host);
    EXPECT_EQ(handed.start({"\"/x/film.0\""}, nullptr), StartMode::HandedOver);
    EXPECT_EQ(handed.exitCode(), 0);
    EXPECT_EQ(system.handed, (std::vector<std::string>{"/x/film.0"}));
    system.othersListen = false;
    Session alone(system, host);
    EXPECT_EQ(alone.start({"/x/film.0"}, nullptr), StartMode::SecondInstance);
    EXPECT_EQ(alone.exitCode(), 1); // the file was not processed
    Session bare(system, host);
    EXPECT_EQ(bare.start({}, nullptr), StartMode::SecondInstance);
    EXPECT_EQ(bare.exitCode(), 0);
    EXPECT_EQ(system.associations, 0);
    EXPECT_TRUE(host.boxes.empty());
}

// The recovery option is kept beside the language: read at every start,
// written at the close of a window whose box changed it, never by a job
// without a window (whose box nobody saw).
TEST(Session, TheRecoveryOptionIsKeptBetweenRuns) {
    struct Case {
        const char *what, *kept;
        bool interactive, checkedAtClose;
        bool readAs;
        std::vector<std::pair<std::string, std::string>> written;
    };
    const Case cases[] = {
        {"nothing kept, ticked in the window", "", true, true, false, {{"recovery", "1"}}},
        {"kept on, unticked in the window", "1", true, false, true, {{"recovery", "0"}}},
        {"kept on, left on", "1", true, true, true, {}},
        {"kept on, a job without a window", "1", false, false, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedSystem system;
        if (*c.kept)
            system.settings["recovery"] = c.kept;
        ScriptedHost host;
        Session session(system, host);
        if (c.interactive)
            session.start({}, [](const std::string &, const std::function<void()> &) {});
        else
            session.start({"/no/such/file.bin"}, nullptr);
        EXPECT_EQ(host.recoveryKept, c.readAs);
        host.options[Option::chkRecovery] = c.checkedAtClose;
        session.close();
        EXPECT_EQ(system.settingsWritten, c.written);
    }
}

TEST(Session, InteractiveStartKeepsTheLanguageAndWritesTheAssociationInItsPlace) {
    ScriptedSystem system;
    system.kept = "aleman";
    ScriptedHost host;
    Session session(system, host);
    std::string given;
    EXPECT_EQ(session.start({}, [&](const std::string &saved, const std::function<void()> &association) {
        given = saved;
        EXPECT_EQ(system.associations, 0); // the window's start-up writes it at its place
        association();
        host.setLanguage("frances"); // the user picks another language
    }), StartMode::Interactive);
    EXPECT_EQ(given, "aleman");
    EXPECT_EQ(system.associations, 1);
    session.close();
    EXPECT_EQ(system.written, (std::vector<std::string>{"frances"}));
    EXPECT_TRUE(host.isClosing() && host.cancelled());
    // Without a window: written at once, the language English when none was kept.
    ScriptedSystem quiet;
    ScriptedHost other;
    Session headless(quiet, other);
    EXPECT_EQ(headless.start({}, nullptr), StartMode::Interactive);
    EXPECT_EQ(quiet.associations, 1);
    EXPECT_EQ(other.language, "ingles");
    other.setLanguage("");
    headless.close();
    EXPECT_TRUE(quiet.written.empty()); // unchanged: nothing written
}

class Received : public Files {};

TEST_F(Received, AHandedFileRunsItsJobUnlessOneRuns) {
    ScriptedSystem system;
    system.kept = "castellano";
    ScriptedHost host;
    Session session(system, host);
    ASSERT_EQ(session.start({}, nullptr), StartMode::Interactive);
    int fronted = 0;
    const auto toFront = [&fronted] { ++fronted; };
    // Not a later start's message: nothing at all.
    session.received("hello\n/x\n", toFront);
    session.received(HandoverMessage("/x/\xff.0"), toFront); // not UTF-8
    EXPECT_EQ(fronted, 0);
    // Only to the front.
    session.received(HandoverMessage(""), toFront);
    EXPECT_EQ(fronted, 1);
    EXPECT_TRUE(host.boxes.empty());
    // While a cut runs: said, not run.
    host.busy = true;
    session.received(HandoverMessage((root / "a.bin").string()), toFront);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].message, Msg::HandedWhileWorking);
    host.busy = false;
    // A file: its job, in the kept language, with the recovery option as the window's box shows it.
    const fs::path source = root / "a.bin";
    std::ofstream(source, std::ios::binary) << std::string(1500000, 'a');
    host.options[Option::chkRecovery] = true;
    session.received(HandoverMessage(source.string()), toFront);
    EXPECT_TRUE(fs::exists(root / "a.bin.1"));
    EXPECT_TRUE(fs::exists(root / "a.bin.rec1"));
    EXPECT_EQ(host.boxes.back().text, Text(Msg::CmdSplitDone, "castellano", {{'N', "2"}}) +
                                          "\r\n\r\nArchivos de recuperación escritos: 1; partes perdidas o dañadas "
                                          "que pueden reconstruir: 1.");
    EXPECT_EQ(session.exitCode(), 0);
    // Once closing, nothing more is taken.
    session.close();
    session.received(HandoverMessage(""), toFront);
    EXPECT_EQ(fronted, 3);
}

} // namespace
} // namespace brolo::window
