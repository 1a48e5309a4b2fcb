#include "join_engine.h"
#include "part_format.h"
#include "split_engine.h"

#include "scripted_host.h"
#include "temp_dir.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace brolo {
namespace {

namespace fs = std::filesystem;

// Marks a few bytes of a sparse file, past every 32-bit boundary.
constexpr std::int64_t kMarks[] = {0, 2147483647, 2147483648, 4294967295, 4294967296, 5368709119};

void Mark(int fd) {
    for (std::int64_t at : kMarks) {
        const unsigned char b = static_cast<unsigned char>(0x41 + (at % 26));
        ASSERT_EQ(::pwrite(fd, &b, 1, at), 1);
    }
}

TEST(Large, FiveGibibyteSourceCutsAndJoinsBack) {
    test::TempDir dir;
    const std::string source = dir / "huge.img";
    const std::int64_t length = std::int64_t{5} << 30;
    {
        const int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, length), 0);
        Mark(fd);
        ::close(fd);
    }
    test::ScriptedHost host;
    const std::int64_t partSize = std::int64_t{2} << 30;
    const auto cut = test::Cut(host, source, partSize, dir.str());
    ASSERT_TRUE(cut.good());
    EXPECT_EQ(cut.partCount, 3);
    EXPECT_EQ(test::SizeOf(dir / "huge.img.2"), std::int64_t{1} << 30);
    std::string head(512, '\0');
    {
        const int fd = ::open((dir / "huge.img.0").c_str(), O_RDONLY);
        ASSERT_EQ(::read(fd, head.data(), head.size()), 512);
        ::close(fd);
    }
    const auto header = ParseHeader(head);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->length, length);
    EXPECT_EQ(header->partSize, partSize);
    EXPECT_TRUE(CrcMagnitude(header->crcField).has_value());

    fs::remove(source);
    test::ScriptedHost joiner;
    joiner.removeParts = true;
    const auto result = test::Join(joiner, dir / "huge.img.0");
    ASSERT_TRUE(result.good()) << result.error;
    EXPECT_EQ(test::SizeOf(source), length);
    const int fd = ::open(source.c_str(), O_RDONLY);
    for (std::int64_t at : kMarks) {
        unsigned char b = 0;
        ASSERT_EQ(::pread(fd, &b, 1, at), 1);
        EXPECT_EQ(b, 0x41 + (at % 26)) << at;
    }
    ::close(fd);
    EXPECT_FALSE(test::Exists(dir / "huge.img.0"));
}

} // namespace
} // namespace brolo
