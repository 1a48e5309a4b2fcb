// What a join may and may not do to files that are not its result: the
// user's existing file, the parts, and files that only look like parts.

#include "file_helpers.h"
#include "file_identity.h"
#include "file_names.h"
#include "join_engine.h"
#include "part_format.h"
#include "part_set.h"
#include "path_rules.h"
#include "split_engine.h"

#include "scripted_host.h"
#include "temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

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

const std::vector<unsigned char> kPrecious = {'t', 'h', 'e', ' ', 'o', 'l', 'd', ' ', 'o', 'n', 'e'};

// The user's file stands whatever happens; the new bytes are kept under the
// partial name only where a join can go on from them (a run stopped early).
TEST(JoinReplacing, TheExistingFileIsUntouchedUntilTheNewOneIsProven) {
    struct Case {
        const char *what;
        std::function<void(const TempDir &, ScriptedHost &)> arrange;
        bool keepsPartial;
    };
    const Case cases[] = {
        {"last part missing, the wait given up",
         [](const TempDir &d, ScriptedHost &h) {
             fs::remove(d / "o.bin.2");
             h.waitAnswers = {WaitAnswer::Retry, WaitAnswer::Retry, WaitAnswer::GiveUp};
         },
         true},
        {"last part short", [](const TempDir &d, ScriptedHost &) { fs::resize_file(d / "o.bin.2", 10); }, false},
        {"a flipped byte",
         [](const TempDir &d, ScriptedHost &) {
             auto bytes = ReadFile(d / "o.bin.1");
             bytes[123] ^= 1;
             test::WriteFile(d / "o.bin.1", bytes);
         },
         false},
        {"cancelled during the copy", [](const TempDir &, ScriptedHost &h) { h.cancelAtBlock = 1; }, true},
    };
    for (const auto &c : cases) {
        TempDir dir;
        MakeSet(dir, "o.bin", 2500000, 1000000);
        test::WriteFile(dir / "o.bin", kPrecious);
        ScriptedHost host;
        host.removeParts = true;
        host.replaceAnswers = {true}; // replace it
        c.arrange(dir, host);
        auto expected = Listing(dir.path());
        if (c.keepsPartial)
            expected.push_back("o.bin.brolo-partial");
        const auto result = Join(host, dir / "o.bin.0");
        EXPECT_FALSE(result.good()) << c.what;
        EXPECT_EQ(ReadFile(dir / "o.bin"), kPrecious) << c.what;
        EXPECT_EQ(Listing(dir.path()), expected) << c.what << ": no part deleted";
        EXPECT_TRUE(result.existingKept) << c.what;
        EXPECT_EQ(result.keptAs, c.keepsPartial ? dir / "o.bin.brolo-partial" : "") << c.what;
    }
}

std::vector<std::pair<FileEvent, std::string>> g_events;
void Record(FileEvent event, const std::string &path) { g_events.emplace_back(event, path); }

TEST(JoinReplacing, TheNewFileIsFlushedBeforeItTakesTheNameOnlyWhenThatMatters) {
    struct Case {
        const char *what;
        bool existing, deleteParts, flushes;
    };
    const Case cases[] = {
        {"replaces a file", true, false, true},
        {"deletes the parts", false, true, true},
        {"neither", false, false, false},
    };
    for (const auto &c : cases) {
        TempDir dir;
        const auto source = MakeSet(dir, "f.bin", 25000, 10000);
        if (c.existing)
            test::WriteFile(dir / "f.bin", kPrecious);
        ScriptedHost host;
        host.removeParts = c.deleteParts;
        host.replaceAnswers = {true};
        g_events.clear();
        SetFileEventHook(Record);
        const auto result = Join(host, dir / "f.bin.0");
        SetFileEventHook(nullptr);
        ASSERT_TRUE(result.good()) << c.what << ": " << result.error;
        EXPECT_EQ(ReadFile(dir / "f.bin"), source) << c.what;
        std::vector<std::pair<FileEvent, std::string>> expected;
        if (c.flushes)
            expected.emplace_back(FileEvent::Synced, dir / "f.bin.brolo-partial");
        expected.emplace_back(FileEvent::Renamed, dir / "f.bin");
        if (c.flushes)
            expected.emplace_back(FileEvent::Synced, dir.str() + NativeSeparator());
        EXPECT_EQ(g_events, expected) << c.what;
    }
}

// The answer was about one file: another that took its name meanwhile is not the one the user agreed to lose.
TEST(JoinReplacing, AFileSwappedInAfterTheAnswerIsNeverReplaced) {
    TempDir dir;
    const auto source = MakeSet(dir, "t.bin", 2500, 1000);
    test::WriteFile(dir / "t.bin", std::string("the file the user agreed to replace"));
    ScriptedHost host;
    host.replaceAnswers = {true};
    host.onProgress = [&] {
        if (host.blocks.size() == 1) {
            // Moved aside, as an editor saving a new version does (a removed
            // file's inode could be given to the new one, and look the same).
            fs::rename(dir / "t.bin", dir / "t.bin~");
            test::WriteFile(dir / "t.bin", kPrecious);
        }
    };
    const auto result = Join(host, dir / "t.bin.0");
    EXPECT_EQ(result.error, RunError::TargetTaken);
    EXPECT_EQ(ReadFile(dir / "t.bin"), kPrecious);
    EXPECT_EQ(ReadFile(dir / "t.bin.brolo-partial"), source);
}

TEST(JoinTarget, AFileThatTakesTheNameMeanwhileIsNeverReplaced) {
    for (const bool damaged : {false, true}) {
        TempDir dir;
        MakeSet(dir, "t.bin", 2500, 1000);
        if (damaged) {
            auto bytes = ReadFile(dir / "t.bin.2");
            bytes[0] ^= 1;
            test::WriteFile(dir / "t.bin.2", bytes);
        }
        ScriptedHost host;
        host.onProgress = [&] {
            if (!Exists(dir / "t.bin"))
                test::WriteFile(dir / "t.bin", kPrecious);
        };
        const auto result = Join(host, dir / "t.bin.0");
        EXPECT_EQ(result.error, damaged ? RunError::CrcMismatch : RunError::TargetTaken);
        EXPECT_EQ(ReadFile(dir / "t.bin"), kPrecious) << damaged;
        EXPECT_EQ(SizeOf(dir / "t.bin.brolo-partial"), 2500) << damaged;
        if (damaged) {
            EXPECT_EQ(result.keptAs, dir / "t.bin.brolo-partial");
        } else {
            EXPECT_EQ(result.path, dir / "t.bin.brolo-partial");
            EXPECT_EQ(result.otherPath, dir / "t.bin");
        }
    }
}

TEST(JoinTarget, ASecondJoinIntoTheSameFileIsRefusedWhileTheFirstWrites) {
    TempDir dir;
    const auto source = MakeSet(dir, "s.bin", 2500, 1000);
    ScriptedHost first;
    JoinResult second;
    first.onProgress = [&] {
        if (first.blocks.size() == 1) {
            ScriptedHost other;
            second = Join(other, dir / "s.bin.0");
        }
    };
    ASSERT_TRUE(Join(first, dir / "s.bin.0").good());
    EXPECT_EQ(second.error, RunError::PartialBusy);
    EXPECT_EQ(second.path, dir / "s.bin");
    EXPECT_EQ(ReadFile(dir / "s.bin"), source);

    // A partial file that no run holds and that begins as the set does is a
    // killed join's leftover: it is replaced.
    fs::remove(dir / "s.bin");
    test::WriteFile(dir / "s.bin.brolo-partial", std::vector<unsigned char>(source.begin(), source.begin() + 1200));
    ScriptedHost again;
    ASSERT_TRUE(Join(again, dir / "s.bin.0").good());
    EXPECT_EQ(ReadFile(dir / "s.bin"), source);
    EXPECT_FALSE(Exists(dir / "s.bin.brolo-partial"));

    // One that does not is not provably ours: it stays, and nothing is joined.
    fs::remove(dir / "s.bin");
    test::WriteFile(dir / "s.bin.brolo-partial", std::string("a file of the user's"));
    ScriptedHost refused;
    EXPECT_EQ(Join(refused, dir / "s.bin.0").error, RunError::PartialNotOurs);
    const auto kept = ReadFile(dir / "s.bin.brolo-partial");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "a file of the user's");
    EXPECT_FALSE(Exists(dir / "s.bin"));
}

// A name that fits the file system fits as the partial file too, and a resume finds that file again.
TEST(JoinTarget, ANameNearTheLimitIsJoinedAndResumed) {
    TempDir dir, out;
    const std::string name(250, 'n');
    const auto source = MakeSet(dir, name, 2500, 1000);
    ScriptedHost host;
    host.intoPartsFolder = false;
    host.chosenFolder = out.str();
    const JoinResult joined = Join(host, dir / (name + ".0"));
    ASSERT_TRUE(joined.good()) << joined.error << " " << joined.path << " " << joined.systemError;
    EXPECT_EQ(ReadFile(out / name), source);

    fs::remove(out / name);
    const std::string partial = PartialPathFor(WithTrailingSeparator(out.str()), name);
    EXPECT_LE(fs::path(partial).filename().string().size(), 255u);
    test::WriteFile(partial, std::vector<unsigned char>(source.begin(), source.begin() + 1500));
    JoinRequest request{dir / (name + ".0")};
    request.resume = true;
    const JoinResult resumed = JoinSet(request, host);
    ASSERT_TRUE(resumed.good()) << resumed.error << " " << resumed.path;
    EXPECT_EQ(resumed.resumedAt, 1500);
    EXPECT_EQ(ReadFile(out / name), source);
    EXPECT_EQ(Listing(out.path()), std::vector<std::string>{name});
}

// Whatever the spelling of the paths, the result never lands on a part.
TEST(JoinTarget, APartOfTheSetIsNeverTheTarget) {
    struct Case {
        const char *what;
        const char *nameField;
        std::function<bool(const TempDir &)> arrange; // false: the system cannot make what it needs
        bool chooseAlias; // join into a linked spelling of the parts' folder
        bool relative;    // the engine gets "t.0", run from the parts' folder
        RunError refused = RunError::TargetIsPart;
        bool backslashes = false; // the first part typed with Windows' own separator throughout
    };
    const Case cases[] = {
        {"the name of part 1", "t.1", [](const TempDir &) { return true; }, false, false},
        {"the name of part 1, from a relative path", "t.1", [](const TempDir &) { return true; }, false, true},
        {"the name of part 1, through a linked folder", "t.1",
         [](const TempDir &d) { return test::MakeLink(d / "set", d / "alias"); }, true, false},
        {"the name of a part still to come", "t.2", [](const TempDir &d) { return fs::remove(d.path() / "set/t.2"); },
         false, false},
        {"the name of a part still to come, through a linked folder", "t.2",
         [](const TempDir &d) { return fs::remove(d.path() / "set/t.2") && test::MakeLink(d / "set", d / "alias"); },
         true, false},
        {"a hard link to part 1", "h.out",
         [](const TempDir &d) {
             fs::create_hard_link(d.path() / "set/t.1", d.path() / "set/h.out");
             return true;
         },
         false, false},
        {"a symbolic link to part 1", "h.out", [](const TempDir &d) { return test::MakeLink(d / "set/t.1", d / "set/h.out"); },
         false, false},
        // Names Windows takes for part 1 itself.
        {"part 1 in other letters", "T.1", [](const TempDir &) { return kWindowsNames; }, false, false},
        {"the name of part 1, the first part typed with back-slashes", "t.1",
         [](const TempDir &) { return kWindowsNames; }, false, false, RunError::TargetIsPart, true},
        // A name Windows would alias is refused as one it cannot give a file, before any target is looked at.
        {"part 1 with a trailing dot", "t.1.", [](const TempDir &) { return kWindowsNames; }, false, false,
         RunError::NameUnusable},
    };
    for (const auto &c : cases) {
        TempDir dir;
        fs::create_directory(dir / "set");
        const std::string header = *EncodeHeader(7, c.nameField, 25, 10);
        test::WriteFile(dir / "set/t.0", header + std::string(10, 'a'));
        test::WriteFile(dir / "set/t.1", std::string(10, 'b'));
        test::WriteFile(dir / "set/t.2", std::string(5, 'c'));
        if (!c.arrange(dir))
            continue; // links where the system makes none, Windows names elsewhere
        const auto before = Listing(dir.path() / "set");
        ScriptedHost host;
        host.replaceAnswers = {true};
        // Were the join to wait for a part, it would give up at once.
        host.removeParts = true;
        host.verify = false;
        if (c.chooseAlias) {
            host.intoPartsFolder = false;
            host.chosenFolder = dir / "alias";
        }
        const auto cwd = fs::current_path();
        if (c.relative)
            fs::current_path(dir.path() / "set");
        std::string first = c.relative ? "t.0" : dir / "set/t.0";
        if (c.backslashes)
            std::replace(first.begin(), first.end(), '/', '\\');
        const auto result = Join(host, first);
        fs::current_path(cwd);
        EXPECT_EQ(result.error, c.refused) << c.what;
        EXPECT_EQ(Listing(dir.path() / "set"), before) << c.what;
        EXPECT_EQ(ReadFile(dir / "set/t.1"), std::vector<unsigned char>(10, 'b')) << c.what;
    }
}

TEST(JoinParts, OnlyRegularFilesAreRead) {
    TempDir dir;
    MakeSet(dir, "p.bin", 2500, 1000);
    test::WriteFile(dir / "secret", std::string(1000, 's'));
    fs::rename(dir / "p.bin.1", dir / "real1");
    const auto expectRefused = [](const JoinResult &result, const std::string &path, int why) {
        EXPECT_EQ(result.error, RunError::CannotRead) << path;
        EXPECT_EQ(result.path, path);
        EXPECT_EQ(result.systemError, why) << path;
    };
    const bool links = test::MakeLink(dir / "secret", dir / "p.bin.1");
    if (links) {
        ScriptedHost host;
        expectRefused(Join(host, dir / "p.bin.0"), dir / "p.bin.1", kErrSymbolicLink);
        EXPECT_FALSE(Exists(dir / "p.bin"));
        fs::remove(dir / "p.bin.1");
    }
    ASSERT_TRUE(test::MakeSpecialFile(dir / "p.bin.1"));
    ScriptedHost fifo;
    expectRefused(Join(fifo, dir / "p.bin.0"), dir / "p.bin.1", kErrNotRegularFile);

    // The first part itself: never waited on, never read through a link.
    fs::remove_all(dir / "p.bin.1");
    fs::rename(dir / "real1", dir / "p.bin.1");
    fs::rename(dir / "p.bin.0", dir / "real0");
    ASSERT_TRUE(test::MakeSpecialFile(dir / "p.bin.0"));
    ScriptedHost fifo0;
    expectRefused(Join(fifo0, dir / "p.bin.0"), dir / "p.bin.0", kErrNotRegularFile);
    fs::remove_all(dir / "p.bin.0");
    if (links) {
        ASSERT_TRUE(test::MakeLink(dir / "real0", dir / "p.bin.0"));
        ScriptedHost link0;
        expectRefused(Join(link0, dir / "p.bin.0"), dir / "p.bin.0", kErrSymbolicLink);
    }
    EXPECT_FALSE(Exists(dir / "p.bin"));
}

// The header alone says how many parts the set has; the judgement of the
// scan, of verify and of the join is the same.
TEST(JoinParts, FilesPastTheLastPartAreNotTheSets) {
    TempDir dir;
    const auto source = MakeSet(dir, "d.bin", 4500, 1000);
    test::WriteFile(dir / "d.bin.5", std::string(1000, 'x'));
    test::WriteFile(dir / "d.bin.6", std::string(7, 'y'));
    const auto set = PartSet::Open(dir / "d.bin.0");
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(set->count(), 5);
    const SetScan scan = set->scan();
    EXPECT_TRUE(scan.complete());
    EXPECT_EQ(scan.extra, (std::vector<std::string>{dir / "d.bin.5", dir / "d.bin.6"}));
    ScriptedHost verifier;
    EXPECT_EQ(VerifyPartSet(verifier, *set, scan).kind, VerifyReport::Good);

    ScriptedHost host;
    host.removeParts = true;
    ASSERT_TRUE(Join(host, dir / "d.bin.0").good());
    EXPECT_EQ(ReadFile(dir / "d.bin"), source);
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"d.bin", "d.bin.5", "d.bin.6"}));
}

// A set spread over several discs: what is here is copied, then the rest is asked for.
TEST(JoinParts, PartsAfterTheLastOneHereAreTheNextMedium) {
    TempDir dir;
    TempDir disc2;
    const auto source = MakeSet(dir, "m.bin", 4500, 1000);
    for (const char *part : {"m.bin.3", "m.bin.4"})
        fs::rename(dir / part, disc2 / part);
    ScriptedHost host;
    host.waitAnswers = {WaitAnswer::Retry};
    host.onWait = [&](const ScriptedHost::Wait &wait) {
        EXPECT_EQ(wait.part, 3);
        EXPECT_EQ(wait.path, dir / "m.bin.3");
        EXPECT_EQ(std::accumulate(host.blocks.begin(), host.blocks.end(), std::int64_t{0}), 3000)
            << "parts 0 to 2 copied first";
        for (const char *part : {"m.bin.3", "m.bin.4"})
            fs::rename(disc2 / part, dir / part);
    };
    ASSERT_TRUE(Join(host, dir / "m.bin.0").good());
    EXPECT_EQ(host.waits.size(), 1u);
    EXPECT_EQ(ReadFile(dir / "m.bin"), source);
}

} // namespace
} // namespace brolo
