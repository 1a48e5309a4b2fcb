/*
 * Takes a marked sparse file through a full round trip: cut, header check, verify, join, then a
 * read of the same marks. Each step works on what the one before left on disk, so the order
 * matters. The offsets in kMarks are shared by the writer and the final check, which both skip
 * those past the file's end.
 */
#include "file_handle.h"
#include "join_engine.h"
#include "part_format.h"
#include "part_set.h"
#include "read_write.h"
#include "split_engine.h"

#include "scripted_host.h"
#include "temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace brolo {
namespace {

namespace fs = std::filesystem;

// Marks a few bytes of a sparse file, past every 32-bit boundary.
constexpr std::int64_t kMarks[] = {0, 2147483647, 2147483648, 4294967295, 4294967296, 5368709119};

// Returns void because gtest's ASSERT macros need it; a failure here ends only this helper, so the
// caller has to check for it.
void MakeMarkedFile(const std::string &path, std::int64_t length) {
    FileHandle file = FileHandle::CreateNew(path);
    ASSERT_TRUE(file.valid());
    ASSERT_EQ(ResizeOpenFile(file.fd(), length), 0);
    for (std::int64_t at : kMarks) {
        if (at >= length)
            continue;
        // The letter depends on the offset, so a misplaced byte shows: 2147483647 gives X,
        // 2147483648 gives Y, and 4294967296 gives W where an offset cut to 32 bits would land on
        // the A at 0.
        const unsigned char b = static_cast<unsigned char>(0x41 + (at % 26));
        ASSERT_TRUE(WriteAllAt(file.fd(), &b, 1, at));
    }
}

// Sets past 2 and 4 GiB: cut, verified (the CRC joined from two halves read
// side by side, each past 2 GiB) and joined back, on every system.
class Large : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(Large, SourceCutsVerifiesAndJoinsBack) {
    test::TempDir dir;
    const std::string source = dir / "huge.img";
    const std::int64_t length = GetParam();
    ASSERT_NO_FATAL_FAILURE(MakeMarkedFile(source, length));
    test::ScriptedHost host;
    // Widened before the shift, as 2 << 30 does not fit a 32-bit int.
    const std::int64_t partSize = std::int64_t{2} << 30;
    const auto cut = test::Cut(host, source, partSize, dir.str());
    ASSERT_TRUE(cut.good());
    EXPECT_EQ(cut.partCount, PartCountFor(length, partSize));
    std::string head(512, '\0');
    {
        FileHandle first = FileHandle::OpenRead(dir / "huge.img.0");
        ASSERT_EQ(ReadFull(first.fd(), head.data(), head.size()), 512);
    }
    const auto header = ParseHeader(head);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->length, length);
    EXPECT_EQ(header->partSize, partSize);
    EXPECT_TRUE(CrcMagnitude(header->crcField).has_value());

    const auto set = PartSet::Open(dir / "huge.img.0");
    ASSERT_TRUE(set.has_value());
    test::ScriptedHost verifier;
    EXPECT_EQ(VerifyPartSet(verifier, *set, set->scan()).kind, VerifyReport::Good);

    // With the source gone, the size and marks read below can only come from the joined file.
    fs::remove(source);
    test::ScriptedHost joiner;
    joiner.removeParts = true;
    const auto result = test::Join(joiner, dir / "huge.img.0");
    ASSERT_TRUE(result.good()) << result.error;
    EXPECT_EQ(test::SizeOf(source), length);
    FileHandle joined = FileHandle::OpenRead(source);
    for (std::int64_t at : kMarks) {
        if (at >= length)
            continue;
        unsigned char b = 0;
        ASSERT_EQ(ReadFullAt(joined.fd(), &b, 1, at), 1);
        EXPECT_EQ(b, 0x41 + (at % 26)) << at;
    }
    EXPECT_FALSE(test::Exists(dir / "huge.img.0"));
}

INSTANTIATE_TEST_SUITE_P(PastThirtyTwoBits, Large,
                         ::testing::Values(std::int64_t{3} << 30, std::int64_t{5} << 30),
                         [](const ::testing::TestParamInfo<std::int64_t> &length) {
                             // Shifting by 30 turns bytes into GiB, giving 3GiB and 5GiB; gtest
                             // allows only letters, digits and underscores here.
                             return std::to_string(length.param >> 30) + "GiB";
                         });

} // namespace
} // namespace brolo
