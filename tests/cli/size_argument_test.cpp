#include "size_argument.h"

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
        {"7.", 7},
    };
    for (const auto &[text, bytes] : good)
        EXPECT_EQ(ParseSizeArgument(text), bytes) << text;

    for (const char *text : {"", "0", "0.1", "M", "-1", "1X", "1MBB", "1 M", "1,5M", "abc", "1.2.3",
                             "9223372036854775808", "9000000T", "99999999999999999999999"})
        EXPECT_FALSE(ParseSizeArgument(text).has_value()) << text;
}

} // namespace
} // namespace brolo::cli
