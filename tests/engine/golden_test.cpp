// The golden sets were written by an independent implementation of the format
// (tests/tools/partset.py); ours must write the same bytes and read them back.

#include "join_engine.h"
#include "split_engine.h"

#include "scripted_host.h"
#include "path_rules.h"
#include "temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace brolo {
namespace {

namespace fs = std::filesystem;

struct GoldenSet {
    fs::path folder;
    std::string name;
    std::int64_t partSize = 0;
    bool crc = false;
};

// A set is one folder under the golden directory. Its options file holds the file name on the
// first line, then the part size and the CRC flag as numbers. The name is read as a whole line, so
// it may contain blanks. Directory order is unspecified, so no test may rely on which set comes
// first.
std::vector<GoldenSet> GoldenSets() {
    std::vector<GoldenSet> sets;
    for (const auto &entry : fs::directory_iterator(BROLO_TEST_DATA "/golden")) {
        GoldenSet set;
        set.folder = entry.path();
        std::ifstream options(entry.path() / "options");
        int crc = 0;
        std::getline(options, set.name);
        options >> set.partSize >> crc;
        set.crc = crc != 0;
        sets.push_back(set);
    }
    return sets;
}

TEST(Golden, OurCutWritesTheGoldenBytes) {
    const auto sets = GoldenSets();
    // Without the fixed count, an empty or partly copied data folder would pass with nothing
    // compared. A set added to the folder needs this number raised.
    ASSERT_EQ(sets.size(), 4u);
    for (const auto &set : sets) {
        test::TempDir dir;
        fs::copy_file(set.folder / PathOfUtf8(set.name), PathOfUtf8(dir / set.name));
        test::ScriptedHost host;
        host.storeCrc = set.crc;
        const auto result = test::Cut(host, dir / set.name, set.partSize, dir.str());
        ASSERT_TRUE(result.good()) << set.name << ": " << result.error;
        int parts = 0;
        // Counts up to the first golden part that is not there, so parts ends as their number. The
        // check against partCount then catches one part too many, which comparing bytes alone
        // would not see.
        for (; fs::exists(set.folder / PathOfUtf8(set.name + "." + std::to_string(parts))); ++parts) {
            const std::string part = set.name + "." + std::to_string(parts);
            EXPECT_EQ(test::ReadFile(dir / part), test::ReadFile(Utf8OfPath(set.folder / PathOfUtf8(part)))) << part;
        }
        EXPECT_EQ(result.partCount, parts) << set.name;
    }
}

TEST(Golden, GoldenSetsJoinBack) {
    for (const auto &set : GoldenSets()) {
        test::TempDir dir;
        // The parts are copied without the whole file, so what is read under the set's name below
        // can only come from the join.
        for (int n = 0; fs::exists(set.folder / PathOfUtf8(set.name + "." + std::to_string(n))); ++n)
            fs::copy_file(set.folder / PathOfUtf8(set.name + "." + std::to_string(n)), PathOfUtf8(dir / (set.name + "." + std::to_string(n))));
        test::ScriptedHost host;
        const auto result = test::Join(host, dir / (set.name + ".0"));
        ASSERT_TRUE(result.good()) << set.name << ": " << result.error;
        EXPECT_EQ(test::ReadFile(dir / set.name), test::ReadFile(Utf8OfPath(set.folder / PathOfUtf8(set.name)))) << set.name;
        EXPECT_EQ(result.noCrcStored, !set.crc) << "only a set without CRC says so";
    }
}

} // namespace
} // namespace brolo
