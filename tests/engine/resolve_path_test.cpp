/*
 * Looks up a small tree of mixed-case names through ResolveLongPath and compares each answer with
 * the stored spelling, where an empty string means no single file was found. The twin files need a
 * file system that tells case apart, so the test is skipped on Windows.
 */
#include "file_helpers.h"

#include "temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace brolo {
namespace {

namespace fs = std::filesystem;

TEST(ResolveLongPath, GivesTheStoredNameOfAnExistingFile) {
#ifdef _WIN32
    GTEST_SKIP() << "the desktop program's; Windows itself finds a name in any case, and keeps no two that differ so";
#endif
    test::TempDir dir;
    fs::create_directories(dir / "My Docs/Sub");
    test::WriteFile(dir / "My Docs/Sub/Report.PDF", std::string("x"));
    test::WriteFile(dir / "My Docs/Café.txt", std::string("x"));
    test::WriteFile(dir / "My Docs/twin.txt", std::string("x"));
    test::WriteFile(dir / "My Docs/TWIN.txt", std::string("x"));
    const std::string stored = dir / "My Docs/Sub/Report.PDF";
    struct Case {
        std::string given, expected;
    };
    // The first row must come back unchanged. The next two differ from it only in case, folders
    // included, and the fourth needs "." and ".." folded away, since the answer is compared as
    // plain text.
    const Case cases[] = {
        {stored, stored},
        {dir / "my docs/sub/report.pdf", stored},
        {dir / "MY DOCS/SUB/REPORT.PDF", stored},
        {dir / "My Docs/./Sub/../Sub/Report.PDF", stored},
        {dir / "my docs/CAFÉ.TXT", dir / "My Docs/Café.txt"},
        {dir / "My Docs/twin.txt", dir / "My Docs/twin.txt"}, // the exact name wins
        {dir / "My Docs/Twin.txt", ""},                      // two names match ignoring case: none is right
        {dir / "My Docs/Sub", ""},                           // a folder is no file
        {dir / "My Docs/missing.pdf", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ResolveLongPath(c.given), c.expected) << c.given;

    // The working folder belongs to the whole process, so it is put back for later tests; EXPECT
    // rather than ASSERT lets that happen even after a mismatch.
    const auto previous = fs::current_path();
    fs::current_path(dir.path());
    EXPECT_EQ(ResolveLongPath("my docs/sub/report.pdf"), stored) << "relative to the working folder";
    fs::current_path(previous);
}

} // namespace
} // namespace brolo
