// The command line's words are checked before the parser takes them: what
// the parser would refuse is told in the tool's own words, without reading
// the parser's.
#include "usage_check.h"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

namespace brolo::cli {
namespace {

struct Cut {
    CLI::App app;
    std::string source, size;
    int parts = 0, recovery = 0;

    Cut() {
        CLI::App &split = *app.add_subcommand("split");
        split.add_option("SOURCE", source)->required();
        auto *sizeOption = split.add_option("-s,--size", size);
        TakesWholeNumber(split.add_option("-n,--parts", parts))->excludes(sizeOption);
        TakesWholeNumber(split.add_option("-r,--recovery", recovery));
    }
};

TEST(Usage, WholeNumbersAndOptionsThatExcludeEachOtherAreCheckedBeforeTheParser) {
    const struct {
        std::vector<std::string> words;
        std::string problem;
    } cases[] = {
        {{"split", "f", "-r", "2"}, ""},
        // As the parser reads a whole number: C's strtoll, any base it knows.
        {{"split", "f", "-r", "0x10", "-n", "010"}, ""},
        {{"split", "f", "-r", "x"}, "--recovery x: not a whole number"},
        {{"split", "f", "-rq"}, "--recovery q: not a whole number"},
        {{"split", "f", "--parts=2.5"}, "--parts 2.5: not a whole number"},
        {{"split", "f", "-r", "99999999999"}, "--recovery 99999999999: not a whole number"},
        {{"split", "f", "--recovery="}, "--recovery needs a value"},
        // The first that is wrong, and only once nothing else is.
        {{"split", "f", "-r", "x", "-n", "y"}, "--recovery x: not a whole number"},
        {{"split", "-r", "x"}, "split needs SOURCE"},
        {{"split", "f", "-n", "2", "-s", "3"},
         "--size and --parts say the same thing two ways: give one of them"},
        {{"split", "f", "-s", "3", "--parts=2"},
         "--size and --parts say the same thing two ways: give one of them"},
    };
    for (const auto &c : cases) {
        Cut cut;
        std::string words;
        for (const std::string &word : c.words)
            words += word + " ";
        EXPECT_EQ(UsageProblem(cut.app, c.words), c.problem) << words;
        if (!c.problem.empty())
            continue;
        // What it lets through, the parser takes.
        std::vector<std::string> reversed(c.words.rbegin(), c.words.rend());
        EXPECT_NO_THROW(cut.app.parse(reversed)) << words;
    }
}

} // namespace
} // namespace brolo::cli
