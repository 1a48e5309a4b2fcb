#include "file_helpers.h"

#include "temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brolo {
namespace {

namespace fs = std::filesystem;

TEST(Paths, NameAndFolderOfAPath) {
    struct Case {
        const char *path, *name, *folder;
    };
    const Case cases[] = {
        {"/home/ana/film.avi", "film.avi", "/home/ana/"},
        // A back-slash is part of a name here, never a separator.
        {"/data/a\\s.0", "a\\s.0", "/data/"},
        {"D:\\data\\film.avi", "", ""},
        {"mixed\\dir/x.0", "x.0", "mixed\\dir/"},
        {"/home/ana/", "", "/home/ana/"},
        {"film.avi", "", ""},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FileNameOfPath(c.path), c.name) << c.path;
        EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
    }
}

TEST(Files, FileExistsIsTrueForRegularFilesOnly) {
    test::TempDir dir;
    test::WriteFile(dir / "f", std::string("x"));
    EXPECT_TRUE(FileExists(dir / "f"));
    EXPECT_FALSE(FileExists(dir.str()));
    EXPECT_FALSE(FileExists(dir / "missing"));
    EXPECT_FALSE(FileExists(""));
    EXPECT_EQ(FileSize64(dir / "f"), 1);
    EXPECT_EQ(FileSize64(dir / "missing"), 0);
}

TEST(Files, WriteTestLeavesNothingAndSparesTheUsersProbeNamedFile) {
    test::TempDir dir;
    EXPECT_TRUE(FolderIsWritable(dir.str()));
    EXPECT_TRUE(fs::is_empty(dir.path()));

    test::WriteFile(dir / "hola.bkr", std::string("the user's own data"));
    EXPECT_TRUE(FolderIsWritable(dir.str()));
    EXPECT_EQ(test::ReadFile(dir / "hola.bkr").size(), 19u);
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
    EXPECT_FALSE(MakeFolderPath(dir / "p/q/")) << "a path ending in a separator";
    EXPECT_TRUE(fs::is_directory(dir / "p/q"));
    EXPECT_TRUE(MakeFolderPath(dir / "a:b/c")) << "no drive letters here: a colon is an ordinary character";
    test::WriteFile(dir / "file", std::string("x"));
    EXPECT_FALSE(MakeFolderPath(dir / "file/sub"));
}

} // namespace
} // namespace brolo
