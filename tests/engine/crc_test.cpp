/*
 * Checks the CRC code against fixed values, against zlib and against itself. A calculator carries
 * a running register from one AddBytes to the next, so the tests cut the same data in different
 * ways, read the value midway and reload the register, expecting the result to depend on the bytes
 * alone. Joining two CRCs and reading from disk are held to the same standard: the CRC of the
 * whole data in one pass.
 */
#include "crc_calculator.h"

#include "temp_dir.h"

#include <gtest/gtest.h>
#include <random>
#include <zlib.h>

namespace brolo {
namespace {

// A view, not a copy: the text must outlive the span, as the string literals used here do. The
// closing NUL is not counted.
std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

// The results are signed, so a CRC with its top bit set is listed as negative: 0xCBF43926 is
// 3,421,780,262, less 2^32 gives -873187034. Algorithm 0 stays within 16 bits and is not
// sign-extended, so 40406 remains positive.
struct CatalogueCase {
    const char *text;
    std::int32_t algorithm;
    std::int32_t expected;
};

class CrcCatalogue : public ::testing::TestWithParam<CatalogueCase> {};

TEST_P(CrcCatalogue, GivesTheCatalogueValue) {
    const auto &c = GetParam();
    CrcCalculator calculator;
    calculator.setAlgorithm(c.algorithm);
    EXPECT_EQ(calculator.CalculateString(c.text), c.expected);
    // The same calculator again, with no reset between: a whole calculation must start afresh
    // instead of continuing from the string just done.
    EXPECT_EQ(calculator.CalculateBytes(Bytes(c.text)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Values, CrcCatalogue,
                         ::testing::Values(CatalogueCase{"123456789", 1, -873187034}, // 0xCBF43926
                                           CatalogueCase{"abc", 1, 891568578},        // 0x352441C2
                                           CatalogueCase{"123456789", 0, 0x31C3},
                                           CatalogueCase{"abc", 0, 40406}));

TEST(Crc, PiecesGiveTheSameValueAsTheWholeAndReadingValueDisturbsNothing) {
    for (std::int32_t algorithm : {1, 0}) {
        CrcCalculator whole;
        whole.setAlgorithm(algorithm);
        const std::int32_t expected = whole.CalculateString("123456789");

        CrcCalculator pieces;
        pieces.setAlgorithm(algorithm);
        pieces.AddBytes(Bytes("1234"));
        (void)pieces.Value();
        // Value has to complement a copy: were the register itself changed by the reading above,
        // the second piece would continue from a wrong state.
        EXPECT_EQ(pieces.AddBytes(Bytes("56789")), expected) << "algorithm " << algorithm;
    }
}

TEST(Crc, AlgorithmSelectorAndRegisters) {
    CrcCalculator calculator;
    EXPECT_EQ(calculator.Algorithm(), -1);
    calculator.setAlgorithm(1);
    // Selector 1 reads back as -1, the same as a new calculator, while 0 reads back as 0.
    EXPECT_EQ(calculator.Algorithm(), -1);
    calculator.AddBytes(Bytes("abc"));
    calculator.setAlgorithm(1); // selecting again clears
    // Value gives the complement of the register, so 0 here means that the register is back to all
    // ones and "abc" is forgotten.
    EXPECT_EQ(calculator.Value(), 0);
    calculator.setAlgorithm(0);
    EXPECT_EQ(calculator.Algorithm(), 0);

    // An empty array leaves the register alone and returns the current value.
    calculator.setAlgorithm(1);
    const std::int32_t before = calculator.AddBytes(Bytes("ab"));
    EXPECT_EQ(calculator.AddBytes(std::span<const std::uint8_t>{}), before);

    // Writing Value loads the register without the final complement.
    calculator.setValue(0x12345678);
    EXPECT_EQ(calculator.Value(), static_cast<std::int32_t>(~0x12345678u));
}

TEST(Crc, AgreesWithZlibOnRandomBuffersFedInRandomPieces) {
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        const auto data = test::PatternBytes(std::uniform_int_distribution<std::size_t>(0, 300000)(rng),
                                             static_cast<std::uint32_t>(round));
        const auto reference = static_cast<std::int32_t>(
            crc32(0, data.data(), static_cast<uInt>(data.size())));
        // No algorithm is selected, so this also holds the default to zlib's CRC. A length of 0
        // skips the loop and compares the untouched calculator with zlib's value for no bytes.
        CrcCalculator calculator;
        std::size_t at = 0;
        while (at < data.size()) {
            const std::size_t piece =
                std::min(data.size() - at, std::uniform_int_distribution<std::size_t>(1, 70000)(rng));
            calculator.AddBytes(std::span<const std::uint8_t>(data.data() + at, piece));
            at += piece;
        }
        ASSERT_EQ(calculator.Value(), reference) << "length " << data.size();
    }
}

// Joining two CRCs moves the first past the second's length: past 2 and 4 GiB
// a length cut to 32 bits gives a wrong CRC. The reference is the CRC of the
// bytes themselves, the zeros streamed through (ISA-L's) plain CRC update.
TEST(Crc, CombineAgreesWithTheWholeAtEveryLength) {
    const auto head = test::PatternBytes(1000, 3);
    const std::uint32_t headCrc = Crc32Update(0, head.data(), head.size());
    // One 16 MiB block is fed again and again, so 5 GiB of zeros never has to be in memory.
    const std::vector<unsigned char> zeros(1 << 24, 0);
    std::uint32_t whole = headCrc, zerosCrc = 0;
    std::int64_t length = 0;
    // The lengths must rise, because both CRCs and the length carry over and each step streams
    // only the difference. At 0 the join must give back the head's CRC. 3 GiB is past a signed
    // 32-bit length, and 5 GiB cut to 32 bits would pass for 1 GiB.
    for (const std::int64_t at : {std::int64_t{0}, std::int64_t{1}, std::int64_t{1} << 24, std::int64_t{3} << 30,
                                  std::int64_t{5} << 30}) {
        while (length < at) {
            const auto n = static_cast<std::size_t>(
                std::min<std::int64_t>(at - length, static_cast<std::int64_t>(zeros.size())));
            whole = Crc32Update(whole, zeros.data(), n);
            zerosCrc = Crc32Update(zerosCrc, zeros.data(), n);
            length += static_cast<std::int64_t>(n);
        }
        EXPECT_EQ(Crc32Combine(headCrc, zerosCrc, at), whole) << "after " << at << " bytes";
    }
}

TEST(Crc, CalculateFileReadsInBlocksAndReportsWhatItCannotRead) {
    test::TempDir dir;
    // The 17 bytes past 3 MiB leave a short last block when the blocks are a larger power of two.
    const auto data = test::PatternBytes(3 * 1048576 + 17);
    test::WriteFile(dir / "f", data);
    test::WriteFile(dir / "empty", std::string());

    CrcCalculator calculator;
    const auto value = calculator.CalculateFile(dir / "f");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, static_cast<std::int32_t>(crc32(0, data.data(), static_cast<uInt>(data.size()))));

    // A recognisable register value, so that a reset by the failed call would show.
    calculator.setValue(0x55);
    EXPECT_FALSE(calculator.CalculateFile(dir / "empty").has_value());
    EXPECT_EQ(calculator.Value(), static_cast<std::int32_t>(~0x55u)) << "an empty file leaves the registers alone";

    EXPECT_FALSE(calculator.CalculateFile(dir / "missing").has_value());
    EXPECT_EQ(calculator.error(), ENOENT);
    // On Linux a folder can be opened read-only and only the read fails, so a successful open is
    // not enough to report a value.
    EXPECT_FALSE(calculator.CalculateFile(dir.str()).has_value()) << "a folder cannot be read as a file";
}

} // namespace
} // namespace brolo
