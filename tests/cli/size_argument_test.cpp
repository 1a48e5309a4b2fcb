/*
 * Tables of typed sizes and expected results check how text becomes a part size and how a size is
 * proposed for a given length. Proposals, whether as text or as a byte count, keep one rule: the
 * integer quotient length / size stays below 1000. The proposed text goes back through the parser,
 * so the two must agree on units and rounding.
 */
#include "size_argument.h"

#include "part_format.h"

#include <gtest/gtest.h>

namespace brolo::cli {
namespace {

TEST(SizeArgument, FollowsSplitDashB) {
    const std::pair<const char *, std::int64_t> good[] = {
        {"1", 1},
        {"1000", 1000},
        {"1K", 1024},
        {"1k", 1024},
        {"1KiB", 1024},
        {"1KB", 1000},
        {"1M", 1048576},
        {"2.5M", 2621440},
        {"1.44M", 1509949}, // floor(1.44 x 1,048,576)
        {"1.4567M", 1527460},
        {"1.45M", 1520435},
        {"100MB", 100000000},
        {"1G", 1073741824},
        {"1GB", 1000000000},
        {"2T", 2199023255552},
        {"0.5K", 512},
        {".5K", 512},
    };
    for (const auto &[text, bytes] : good) {
        const auto size = ParseSizeArgument(text);
        ASSERT_TRUE(size.has_value()) << text;
        EXPECT_EQ(size->bytes, bytes) << text;
    }

    // A decimal point without a unit is a forgotten unit, never a byte count to round.
    for (const char *text : {"", "0", "0.1", "M", "-1", "1X", "1MBB", "1 M", "1,5M", "abc", "1.2.3",
                             "9223372036854775808", "9000000T", "99999999999999999999999", "1.5", "7.", ".5"}) {
        // A fresh string for each text, so that a message left by an earlier refusal cannot pass
        // for this one's. 9000000T is well formed but comes to about 9.9e18 bytes, past the signed
        // 64-bit limit of about 9.2e18.
        std::string problem;
        EXPECT_FALSE(ParseSizeArgument(text, &problem).has_value()) << text;
        EXPECT_FALSE(problem.empty()) << text;
    }
}

TEST(SizeArgument, TheSmallestSizeThatWorksInTheUnitTyped) {
    const auto typed = [](const char *text) { return *ParseSizeArgument(text); };
    struct Case {
        std::int64_t length;
        const char *typed;
        const char *hint;
    };
    // A quotient of exactly 1000 is already too many: 3,145,728,000 / 3072K gives just that, so
    // the hint goes a hundredth up, to 3072.01K. In the last row 1M gives 999 and stands as typed.
    const Case cases[] = {
        {2600000000, "1M", "2.48M"},   // 2,600,001 bytes at least: 2.48 MiB is 2,600,468
        {2600000000, "2.6M", "2.48M"},
        {2600000000, "1MB", "2.61MB"}, // 2,610,000 > 2,600,001
        {2600000000, "1000", "2600001"},
        {3 * 1048576 * 1000LL, "1K", "3072.01K"},
        {7000, "1", "8"},
        {1000 * 1048576LL - 1, "1M", "1M"},
    };
    for (const auto &c : cases) {
        const std::string hint = SmallestSizeText(c.length, typed(c.typed));
        EXPECT_EQ(hint, c.hint) << c.length << " " << c.typed;
        // The hint read back is accepted by the 1000-part rule, and a hundredth less would not be.
        const auto back = ParseSizeArgument(hint);
        ASSERT_TRUE(back.has_value()) << hint;
        EXPECT_LT(c.length / back->bytes, 1000) << hint;
        EXPECT_GE(back->bytes, SmallestPartSizeFor(c.length)) << hint;
    }
}

TEST(SizeArgument, PartsGiveTheSmallestSizeTheRuleAccepts) {
    struct Case {
        std::int64_t length;
        int parts;
        std::int64_t size;
    };
    // 7000 divides evenly into 1000 parts of 7, but the quotient 1000 breaks the rule, hence 8 and
    // only 875 parts.
    const Case cases[] = {
        {10000, 4, 2500}, {10001, 4, 2501}, {7000, 1000, 8}, {7001, 1000, 8}, {999, 1000, 1}, {5, 2, 3},
    };
    for (const auto &c : cases) {
        const std::int64_t size = PartSizeForCount(c.length, c.parts);
        EXPECT_EQ(size, c.size) << c.length << "/" << c.parts;
        EXPECT_LE((c.length + size - 1) / size, c.parts) << c.length << "/" << c.parts;
        EXPECT_LT(c.length / size, 1000) << c.length << "/" << c.parts;
    }
}

} // namespace
} // namespace brolo::cli
