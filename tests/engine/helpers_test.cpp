#include "file_helpers.h"
#include "messages.h"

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

TEST(Text, PonComaGroupsDigitsByThree) {
    const std::pair<std::int64_t, const char *> cases[] = {
        {0, "0"},          {12, "12"},           {123, "123"},
        {1000, "1,000"},   {123456, "123,456"},  {1000000, "1,000,000"},
        {1234567, "1,234,567"}, {5000000000, "5,000,000,000"},
    };
    for (const auto &[n, text] : cases)
        EXPECT_EQ(ponComa(n), text) << n;
}

TEST(Text, RemplazaReplacesFromStartUpToCount) {
    struct Case {
        const char *text, *find, *with;
        std::int64_t start, count;
        int mode;
        const char *expected;
    };
    const Case cases[] = {
        {"a b c", " ", "_", 1, -1, 0, "a_b_c"},
        {"a b c", " ", "_", 1, 1, 0, "a_b c"},
        {"a b c", " ", "_", 10, -1, 0, ""},
        {"a b c", " ", "_", 3, -1, 0, "a b_c"},   // text before start is kept as it is
        {"a b c", " ", "_", 0, -1, 0, "a_b_c"},   // a start below 1 counts as 1
        {"", " ", "_", 1, -1, 0, ""},
        {"abc", "", "_", 1, -1, 0, "abc"},
        {"aXbxc", "x", "-", 1, -1, 0, "aXb-c"},
        {"aXbxc", "x", "-", 1, -1, 1, "a-b-c"},
        {"aaa", "a", "aa", 1, -1, 0, "aaaaaa"},  // a replacement is never searched again
    };
    for (const auto &c : cases)
        EXPECT_EQ(Remplaza(c.text, c.find, c.with, c.start, c.count, c.mode), c.expected)
            << c.text << " / " << c.find << " / start " << c.start;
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

TEST(Files, BorrarPartesDeletesWhatExistsAndReportsWhatStays) {
    test::TempDir dir;
    for (int n : {0, 1, 3})
        test::WriteFile(dir / ("s.bin." + std::to_string(n)), std::string("p"));
    EXPECT_TRUE(borrar_partes(dir / "s.bin", 3).empty());
    EXPECT_TRUE(fs::is_empty(dir.path()));

    if (::geteuid() == 0) {
        test::SmallTmpfs fsys(1 << 20);
        ASSERT_TRUE(fsys.mounted());
        for (int n : {0, 1})
            test::WriteFile(fsys / ("s.bin." + std::to_string(n)), std::string("p"));
        ASSERT_TRUE(fsys.remountReadOnly());
        const auto remaining = borrar_partes(fsys / "s.bin", 1);
        EXPECT_EQ(remaining.size(), 2u) << "parts on a read-only medium stay and are reported";
    }
}

TEST(Catalogue, ExactIdentifiersChooseAndEverythingElseFallsBackToEnglish) {
    EXPECT_EQ(Text(Msg::SplitWrongSize, "aleman"), "Falsche Größe");
    EXPECT_EQ(Text(Msg::SplitWrongSize, "Aleman"), "Wrong size") << "comparison is exact";
    EXPECT_EQ(Text(Msg::SplitWrongSize, "euskera"), "Wrong size") << "no text of its own: English, never empty";
    EXPECT_EQ(Text(Msg::SplitTooManyParts, "ingles"),
              "If I use that split size, there will be more than 1,000 parts...");
    EXPECT_EQ(Text(Msg::SplitTooManyParts, "klingon"),
              "If I use that split size, there will be more than 1,000 parts...\r\n\r\nI can split up to 999 segments.");
    EXPECT_EQ(Text(Msg::JoinOverwriteTitle, "klingon"), "  Confirme Operación");
    EXPECT_EQ(Text(Msg::JoinNoPartsFound, "frances"), Text(Msg::JoinNoPartsFound, "aleman"));
    EXPECT_EQ(Text(Msg::JoinPartMissing, "aleman", {{'X', "/d/a.3"}}),
              "Konnte leider das Dokument [/d/a.3] nicht finden, der Vorgang wird abgebrochen...");
    EXPECT_EQ(Text(Msg::JoinPartWrongSize, "aleman", {{'X', "/d/a.1"}, {'N', "7"}}), "Die Datei /d/a.1, ist 7 groß \r\n");
    for (int id = 0; id < static_cast<int>(Msg::Count); ++id)
        for (const char *lang : {"aleman", "castellano", "catalan", "ingles", "euskera", "frances", "gallego",
                                 "italiano", "portugues", "", "other"})
            EXPECT_FALSE(Text(static_cast<Msg>(id), lang).empty()) << id << " " << lang;
}

} // namespace
} // namespace brolo
