/*
 * Checks the helpers that take paths apart, judge names, and probe or create files and folders.
 * The path tests run tables of strings and never touch the disk; kWindowsNames picks the expected
 * answer where Windows and other systems differ. The file tests use real folders and look at what
 * is left on the disk as well as at the returned value, because a probe must leave no trace.
 */
#include "file_helpers.h"
#include "path_rules.h"

#include "temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace brolo {
namespace {

namespace fs = std::filesystem;

TEST(Paths, NameAndFolderOfAPath) {
    // A null windowsName means that the row holds everywhere. Both expectations are switched on
    // windowsName alone, so a row that sets it must set windowsFolder too. The folder keeps its
    // trailing separator, and a path without any separator yields an empty name as well as an
    // empty folder.
    struct Case {
        const char *path, *name, *folder;
        const char *windowsName = nullptr, *windowsFolder = nullptr; // where Windows splits otherwise
    };
    const Case cases[] = {
        {"/home/ana/film.avi", "film.avi", "/home/ana/"},
        // A back-slash is part of a name on Linux, a separator on Windows.
        {"/data/a\\s.0", "a\\s.0", "/data/", "s.0", "/data/a\\"},
        {"D:\\data\\film.avi", "", "", "film.avi", "D:\\data\\"},
        {"mixed\\dir/x.0", "x.0", "mixed\\dir/"},
        {"mixed/dir\\x.0", "dir\\x.0", "mixed/", "x.0", "mixed/dir\\"},
        {"/home/ana/", "", "/home/ana/"},
        {"film.avi", "", ""},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        const bool windows = kWindowsNames && c.windowsName != nullptr;
        EXPECT_EQ(FileNameOfPath(c.path), windows ? c.windowsName : c.name) << c.path;
        EXPECT_EQ(FolderOfPath(c.path), windows ? c.windowsFolder : c.folder) << c.path;
    }
}

// Names Windows would turn into another file, a device or a stream. The rule
// is checked on every system; it is applied where names are Windows names.
TEST(Paths, NamesWindowsWouldAlias) {
    // Device numbers run from 1 to 9, so COM10 and LPT0 are ordinary names. An extension, or
    // blanks before it, does not free a device name. The bytes C2 B9 are a superscript one in
    // UTF-8, which Windows accepts as a device digit.
    const std::pair<const char *, bool> cases[] = {
        {"film.avi", false},   {"t.1", false},        {"icon.txt", false}, {"icon", false},
        {"COM10", false},      {"LPT0", false},       {".hidden", false},     {"a . b", false},
        {"x.bin.1.", true},    {"x.bin.1 ", true},    {"x.bin.1. .", true},   {"CON", true},
        {"con.txt", true},     {"Nul", true},         {"aux.tar.gz", true}, {"con.txt.bak", true},   {"PRN", true},
        {"COM1", true},        {"lpt9.log", true},    {"NUL .txt", true},     {"COM\xC2\xB9", true},
        {"x.bin:stream", true}, {"C:x", true},
    };
    for (const auto &[name, aliased] : cases)
        EXPECT_EQ(WindowsAliasesName(name), aliased) << name;
    EXPECT_EQ(SameNameHere("X.bin", "x.BIN"), kWindowsNames);
    EXPECT_TRUE(SameNameHere("x.bin", "x.bin"));
    EXPECT_EQ(NativePath("a/b\\c"), kWindowsNames ? "a\\b\\c" : "a/b\\c");
}

TEST(Files, FileExistsIsTrueForRegularFilesOnly) {
    test::TempDir dir;
    test::WriteFile(dir / "f", std::string("x"));
    EXPECT_TRUE(FileExists(dir / "f"));
    EXPECT_FALSE(FileExists(dir.str()));
    EXPECT_FALSE(FileExists(dir / "missing"));
    EXPECT_FALSE(FileExists(""));
    EXPECT_EQ(FileSize64(dir / "f"), 1);
    // A missing file measures 0, the same as an empty one, so a caller that must tell them apart
    // has to ask FileExists.
    EXPECT_EQ(FileSize64(dir / "missing"), 0);
}

TEST(Files, WriteTestLeavesNothingAndSparesTheUsersProbeNamedFile) {
    test::TempDir dir;
    EXPECT_TRUE(FolderIsWritable(dir.str()));
    EXPECT_TRUE(fs::is_empty(dir.path()));

    test::WriteFile(dir / "hola.bkr", std::string("the user's own data"));
    EXPECT_TRUE(FolderIsWritable(dir.str()));
    EXPECT_EQ(test::ReadFile(dir / "hola.bkr").size(), 19u);
    // One entry means that the probe neither removed the user's file nor left its own beside it,
    // even though that name was taken.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    EXPECT_FALSE(FolderIsWritable(dir / "no-such-folder"));
}

TEST(Files, WriteTestFailsOnAReadOnlyFileSystem) {
    test::SmallTmpfs ro(1 << 20, true);
    if (!ro.mounted())
        GTEST_SKIP() << "needs root to mount a read-only file system";
    EXPECT_FALSE(FolderIsWritable(ro.str()));
    EXPECT_TRUE(fs::is_empty(ro.str()));
}

TEST(Files, MakeFolderPathCreatesWhatIsMissing) {
    test::TempDir dir;
    fs::create_directory(dir / "x");
    const std::string path = dir / "x/y/z";
    EXPECT_TRUE(MakeFolderPath(path));
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_FALSE(MakeFolderPath(path)) << "the last folder exists already";
    EXPECT_FALSE(MakeFolderPath(""));
    // False does not mean that nothing was made: p/q exists afterwards. Callers must not take a
    // false result as proof that the disk is unchanged.
    EXPECT_FALSE(MakeFolderPath(dir / "p/q/")) << "a path ending in a separator";
    EXPECT_TRUE(fs::is_directory(dir / "p/q"));
    if (!kWindowsNames) {
        EXPECT_TRUE(MakeFolderPath(dir / "a:b/c")) << "no drive letters here: a colon is an ordinary character";
    }
    test::WriteFile(dir / "file", std::string("x"));
    EXPECT_FALSE(MakeFolderPath(dir / "file/sub"));
}

} // namespace
} // namespace brolo
