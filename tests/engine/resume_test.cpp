// A join that goes on from where an earlier one stopped or was killed: the
// exact file at the end, the kept bytes neither copied nor written again, and
// a failed check that keeps the bytes under the partial name, never the real one.

#include "join_engine.h"
#include "part_format.h"
#include "part_set.h"

#include "scripted_host.h"
#include "temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <csignal>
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

constexpr std::int64_t kPart = (1 << 20) + 7;
constexpr std::size_t kLength = 5 * kPart + 123;

#ifndef _WIN32
// A join in a child process, killed outright once `killAt` bytes are reported done.
void JoinKilledAt(const std::string &first, std::int64_t killAt) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ScriptedHost host;
        host.onProgress = [&host, killAt] {
            if (host.progressCalls.back() >= killAt)
                ::raise(SIGKILL);
        };
        JoinSet({first}, host);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the join ended before " << killAt;
}

TEST(Resume, AfterAKillAtEveryStageGivesTheExactFileWithoutCopyingTheKeptBytes) {
    const std::int64_t kills[] = {600000, kPart, 3 * kPart + 5000, static_cast<std::int64_t>(kLength)};
    for (const std::int64_t killAt : kills) {
        SCOPED_TRACE(killAt);
        TempDir dir;
        const auto data = test::MakeSet(dir, "f.bin", kLength, kPart);
        ASSERT_FALSE(data.empty());
        JoinKilledAt(dir / "f.bin.0", killAt);
        const std::string partial = dir / ("f.bin" + std::string(kPartialSuffix));
        ASSERT_TRUE(std::filesystem::exists(partial));
        const std::int64_t kept = test::SizeOf(partial);
        ASSERT_GE(kept, std::min<std::int64_t>(killAt, static_cast<std::int64_t>(kLength)));

        // Parts wholly before the kept end are not needed: they go (the kept
        // bytes are checked against the parts that are here, part 0 at least).
        const auto set = PartSet::Open(dir / "f.bin.0");
        ASSERT_TRUE(set.has_value());
        for (int n = 1; n < set->count(); ++n)
            if ((n + 1) * kPart <= kept)
                std::filesystem::remove(set->partPath(n));

        ScriptedHost host;
        JoinRequest request{dir / "f.bin.0"};
        request.resume = true;
        const JoinResult result = JoinSet(request, host);
        ASSERT_TRUE(result.good()) << result.error << " " << result.path;
        EXPECT_EQ(result.resumedAt, kept);
        EXPECT_EQ(ReadFile(dir / "f.bin"), data);
        EXPECT_FALSE(std::filesystem::exists(partial));
        // Progress starts where the kept bytes end: nothing before them was copied.
        ASSERT_FALSE(host.progressCalls.empty());
        EXPECT_EQ(host.progressCalls.front(), kept);
        for (const std::int64_t done : host.progressCalls)
            EXPECT_TRUE(done == 0 || done >= kept) << done;
    }
}
#endif // a child process killed outright needs fork

TEST(Resume, GoesOnFromWhatAStoppedJoinKept) {
    TempDir dir;
    const auto data = test::MakeSet(dir, "f.bin", kLength, kPart);
    const std::string partial = dir / ("f.bin" + std::string(kPartialSuffix));
    // The last two parts are on a medium not yet here: the join stops,
    // keeping what it rebuilt under the partial name, never the real one.
    TempDir later;
    for (const int n : {4, 5})
        std::filesystem::rename(PartPath(dir / "f.bin", n), PartPath(later / "f.bin", n));
    ScriptedHost first;
    JoinResult result = JoinSet({dir / "f.bin.0"}, first);
    ASSERT_EQ(result.error, RunError::GaveUpWaiting);
    EXPECT_EQ(result.keptAs, partial);
    EXPECT_FALSE(std::filesystem::exists(dir / "f.bin"));
    ASSERT_EQ(test::SizeOf(partial), 4 * kPart);

    // Asked to, it goes on; part 4 alone comes, and it stops again with more kept.
    std::filesystem::rename(PartPath(later / "f.bin", 4), PartPath(dir / "f.bin", 4));
    JoinRequest request{dir / "f.bin.0"};
    request.resume = true;
    ScriptedHost second;
    result = JoinSet(request, second);
    EXPECT_EQ(result.error, RunError::GaveUpWaiting);
    EXPECT_EQ(result.resumedAt, 4 * kPart);
    EXPECT_FALSE(std::filesystem::exists(dir / "f.bin"));
    ASSERT_EQ(test::SizeOf(partial), 5 * kPart);

    // Earlier versions left a stopped join's bytes under the real name: a
    // resume still goes on from such a file.
    std::filesystem::rename(partial, dir / "f.bin");
    std::filesystem::rename(PartPath(later / "f.bin", 5), PartPath(dir / "f.bin", 5));
    for (int n = 1; n <= 3; ++n)
        std::filesystem::remove(PartPath(dir / "f.bin", n));
    ScriptedHost third;
    third.removeParts = true;
    result = JoinSet(request, third);
    ASSERT_TRUE(result.good()) << result.error;
    EXPECT_EQ(result.resumedAt, 5 * kPart);
    EXPECT_EQ(ReadFile(dir / "f.bin"), data);
    EXPECT_TRUE(third.replaceQuestions.empty()) << "going on replaces nothing";
    // Only the parts this run read are deleted; part 4, whose bytes it kept, is not, and that is no failure.
    EXPECT_TRUE(result.partsNotDeleted.empty());
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"f.bin", "f.bin.4"}));
}

TEST(Resume, AFailedCheckKeepsTheBytesUnderThePartialNameForTheNextJoinToReplace) {
    TempDir dir;
    const auto data = test::MakeSet(dir, "f.bin", kLength, kPart);
    JoinRequest request{dir / "f.bin.0"};
    request.resume = true;

    // A shorter file of the user's that is no beginning of this set: refused before a byte is added.
    const auto mine = test::PatternBytes(kPart + 99, 42);
    WriteFile(dir / "f.bin", mine);
    ScriptedHost host;
    JoinResult result = JoinSet(request, host);
    EXPECT_EQ(result.error, RunError::PartialNotOurs);
    EXPECT_EQ(result.resumedAt, -1);
    EXPECT_EQ(ReadFile(dir / "f.bin"), mine);
    EXPECT_EQ(Listing(dir.path()).size(), 7u) << "the set and the user's file, nothing more";

    // The same at the partial name: kept as it is.
    std::filesystem::remove(dir / "f.bin");
    const std::string partial = dir / ("f.bin" + std::string(kPartialSuffix));
    WriteFile(partial, mine);
    result = JoinSet(request, host);
    EXPECT_EQ(result.error, RunError::PartialNotOurs);
    EXPECT_EQ(ReadFile(partial), mine);
    EXPECT_FALSE(std::filesystem::exists(dir / "f.bin"));

    // The set's beginning whose kept bytes were spoiled since, where the
    // samples do not look: the final check shows it, and the whole result is
    // kept under the partial name, marked as failed, never under the real one.
    std::vector<unsigned char> beginning = test::ReadFile(dir / "f.bin.0");
    beginning.erase(beginning.begin(), beginning.begin() + (static_cast<std::ptrdiff_t>(beginning.size()) - kPart));
    const auto second = test::ReadFile(dir / "f.bin.1"), third = test::ReadFile(dir / "f.bin.2");
    beginning.insert(beginning.end(), second.begin(), second.end());
    beginning.insert(beginning.end(), third.begin(), third.begin() + 99);
    beginning[kPart + kPart / 2] ^= 1;
    for (const bool atTarget : {false, true}) {
        SCOPED_TRACE(atTarget);
        WriteFile(atTarget ? dir / "f.bin" : partial, beginning);
        if (atTarget) {
            // A file at the target's name may be the user's: compared whole
            // with the parts that are here, it is refused and left alone.
            std::filesystem::remove(partial);
            result = JoinSet(request, host);
            EXPECT_EQ(result.error, RunError::PartialNotOurs);
            EXPECT_EQ(ReadFile(dir / "f.bin"), beginning);
            // With the part its spoiled byte belongs to on another medium, only the check can tell.
            std::filesystem::rename(dir / "f.bin.1", dir / "away");
        }
        result = JoinSet(request, host);
        EXPECT_EQ(result.error, RunError::CrcMismatch);
        EXPECT_EQ(result.resumedAt, static_cast<std::int64_t>(beginning.size()));
        EXPECT_EQ(result.keptAs, partial);
        EXPECT_TRUE(result.keptFailedCheck);
        EXPECT_EQ(test::SizeOf(partial), static_cast<std::int64_t>(kLength));
        EXPECT_FALSE(std::filesystem::exists(dir / "f.bin"));
    }

    // A join from the start replaces what failed, though its bytes are not the set's.
    std::filesystem::rename(dir / "away", dir / "f.bin.1");
    ScriptedHost plain;
    result = JoinSet({dir / "f.bin.0"}, plain);
    ASSERT_TRUE(result.good()) << result.error;
    EXPECT_EQ(ReadFile(dir / "f.bin"), data);
    EXPECT_FALSE(std::filesystem::exists(partial));
    std::filesystem::remove(dir / "f.bin");

    // One longer than the set is no earlier join of it.
    WriteFile(partial, test::PatternBytes(kLength + 1, 1));
    result = JoinSet(request, host);
    EXPECT_EQ(result.error, RunError::NotResumable);
    EXPECT_EQ(test::SizeOf(partial), static_cast<std::int64_t>(kLength) + 1);
}

TEST(Resume, OnlyForASetWhoseCrcIsChecked) {
    TempDir dir;
    test::MakeSet(dir, "f.bin", 3000, 1000, false);
    WriteFile(dir / "f.bin", std::string(500, 'x'));
    JoinRequest request{dir / "f.bin.0"};
    request.resume = true;
    ScriptedHost host;
    EXPECT_EQ(JoinSet(request, host).error, RunError::ResumeNeedsCrc);

    TempDir withCrc;
    test::MakeSet(withCrc, "f.bin", 3000, 1000);
    request.firstPart = withCrc / "f.bin.0";
    host.verify = false;
    EXPECT_EQ(JoinSet(request, host).error, RunError::ResumeNeedsCrc);
    EXPECT_EQ(ReadFile(dir / "f.bin"), std::vector<unsigned char>(500, 'x'));
}

} // namespace
} // namespace brolo
