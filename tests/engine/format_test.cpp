#include "part_format.h"
#include "path_rules.h"
#include "text_codec.h"

#include <gtest/gtest.h>
#include <limits>

namespace brolo {
namespace {

TEST(Header, ThreeMillionByteExampleIsFortyEightBytesExactly) {
    const auto header = EncodeHeader(kNoCrc, "a.txt", 3000000, 1048576);
    ASSERT_TRUE(header.has_value());
    const std::string expected = std::string("?????") + std::string("\x07\x00\x00\x00", 4) + "?????" + "a.txt" +
                                 "?????" + "3000000" + "?????" + "1048576" + "?????";
    EXPECT_EQ(*header, expected);
    EXPECT_EQ(header->size(), 48u);

    const auto parsed = ParseHeader(*header + "data follows");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->name, "a.txt");
    EXPECT_EQ(parsed->length, 3000000);
    EXPECT_EQ(parsed->partSize, 1048576);
    EXPECT_EQ(parsed->headerLength, 48);
    EXPECT_EQ(parsed->crcField, 7);
    EXPECT_FALSE(CrcMagnitude(parsed->crcField).has_value());
}

TEST(Header, LongestClassicHeaderAndTheWindowLimit) {
    // 231 characters with two 10-digit numbers: 280 bytes, the old readers' limit.
    const std::string name(231, 'n');
    const auto header = EncodeHeader(kNoCrc, name, 5000000000, 2000000000);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->size(), 280u);
    const auto parsed = ParseHeader(*header);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->length, 5000000000);
    EXPECT_EQ(parsed->headerLength, 280);

    // The writer stops at the window; the reader still reads a header that ends exactly there.
    const std::string longest(512 - 29 - 20, 'n');
    const auto atLimit = EncodeHeader(kNoCrc, longest, 5000000000, 2000000000);
    ASSERT_TRUE(atLimit.has_value());
    EXPECT_EQ(atLimit->size(), 512u);
    EXPECT_TRUE(ParseHeader(*atLimit).has_value());
    EXPECT_FALSE(EncodeHeader(kNoCrc, longest + "n", 5000000000, 2000000000).has_value());
}

TEST(Header, DamagedHeadersAreRefused) {
    const std::string crc("\x07\x00\x00\x00", 4);
    const std::string m = "?????";
    struct Case {
        const char *what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"too short for the CRC", "?????\x07"},
        {"no markers", std::string(300, 'x')},
        {"closing marker missing", m + crc + m + "a" + m + "10" + m + "5"},
        {"length not decimal", m + crc + m + "a" + m + "1e3" + m + "5" + m},
        {"negative length", m + crc + m + "a" + m + "-10" + m + "5" + m},
        {"zero part size", m + crc + m + "a" + m + "10" + m + "0" + m},
        {"empty length", m + crc + m + "a" + m + m + "5" + m},
        {"length past 64 bits", m + crc + m + "a" + m + "99999999999999999999" + m + "5" + m},
        {"closing marker past the window", m + crc + m + std::string(490, 'a') + m + "10" + m + "5" + m},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(ParseHeader(c.bytes).has_value()) << c.what;
}

TEST(Header, MarkersAreFoundFromOffsetNineWhateverTheCrcBytesHold) {
    // CRC bytes that look like marker characters must not confuse the reader.
    const std::string header = "?????" + std::string("????") + "?????" + "b.bin" + "?????" + "2000" + "?????" +
                               "1000" + "?????";
    const auto parsed = ParseHeader(header);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->name, "b.bin");
    EXPECT_EQ(parsed->crcField, 0x3F3F3F3F);
}

TEST(CrcField, StoredAsMagnitudeAndSmallValuesMeanNone) {
    struct Case {
        std::uint32_t crc;
        std::int32_t field;
        std::optional<std::int64_t> magnitude;
    };
    const Case cases[] = {
        {0xCBF43926u, 873187034, 873187034}, // negative as signed: stored as its absolute value
        {0x352441C2u, 891568578, 891568578},
        {699u, 699, std::nullopt}, // a real CRC below 700 reads back as "no CRC"
        {700u, 700, 700},
        {0xFFFFFFFFu, 1, std::nullopt},
        {0x80000000u, std::numeric_limits<std::int32_t>::min(), std::int64_t{1} << 31},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CrcFieldFor(c.crc), c.field) << std::hex << c.crc;
        EXPECT_EQ(CrcMagnitude(CrcFieldFor(c.crc)), c.magnitude) << std::hex << c.crc;
    }
    // The field is little-endian on disk, and the reader gives back what the writer stored.
    const auto header = EncodeHeader(CrcFieldFor(0x80000000u), "x", 10, 5);
    EXPECT_EQ(header->substr(5, 4), std::string("\x00\x00\x00\x80", 4));
    EXPECT_EQ(ParseHeader(*header)->crcField, std::numeric_limits<std::int32_t>::min());
}

TEST(NameField, WesternNamesAreStoredInTheWesternCodePageOthersInUtf8) {
    struct Case {
        const char *name;
        std::string stored;
    };
    const Case cases[] = {
        {"café.txt", "caf\xE9" ".txt"},
        {"plain.bin", "plain.bin"},
        {"€uro.doc", "\x80" "uro.doc"},
        {"日本.txt", "日本.txt"},          // no Western byte for these: UTF-8
        {"Ã©.txt", "Ã©.txt"},              // its Western bytes C3 A9 would read back as "é"
        {"ñandú ÿ.txt", "\xF1" "and\xFA" " \xFF" ".txt"},
    };
    for (const auto &c : cases) {
        const auto stored = EncodeNameField(c.name);
        ASSERT_TRUE(stored.has_value()) << c.name;
        EXPECT_EQ(*stored, c.stored) << c.name;
        EXPECT_EQ(DecodeNameField(*stored), c.name) << "round trip of " << c.name;
    }
    EXPECT_FALSE(EncodeNameField("bad\xFF\xFEname").has_value());
    // A Windows name the program never wrote itself: Western bytes, read as such.
    EXPECT_EQ(DecodeNameField("Gr\xFC\xDF" "e.txt"), "Grüße.txt");
}

TEST(NameField, OnlyPlainFileNamesMayBecomeATarget) {
    const char *refused[] = {"", "   ", ".", "..", "../x", "a/b", "/etc/passwd", "a\\b", "..\\x",
                             "tab\there", "bell\x07", "del\x7F", "c1\xC2\x85", "bad\xFF"};
    for (const char *name : refused)
        EXPECT_FALSE(IsPlainFileName(name)) << name;
    const char *accepted[] = {"a.txt", " lead.txt", "..x", "with space.bin", "café.txt", "日本"};
    for (const char *name : accepted)
        EXPECT_TRUE(IsPlainFileName(name)) << name;
    // Names Windows would open another file, a device or a stream for: as a
    // target there they would not be the file the header names.
    const char *windowsAliases[] = {"...", "x.bin.1.", "trailing ", "CON", "nul.txt", "a:b", "COM1.log"};
    for (const char *name : windowsAliases)
        EXPECT_EQ(IsPlainFileName(name), !kWindowsNames) << name;
}

TEST(Layout, PartSizesFollowFromLengthAndPartSize) {
    PartHeader h;
    h.length = 3000000;
    h.partSize = 1048576;
    h.headerLength = 48;
    EXPECT_EQ(PartCountFor(h.length, h.partSize), 3);
    EXPECT_EQ(ExpectedPartFileSize(h, 0), 1048624);
    EXPECT_EQ(ExpectedPartFileSize(h, 1), 1048576);
    EXPECT_EQ(ExpectedPartFileSize(h, 2), 902848);
    EXPECT_EQ(ExpectedPartFileSize(h, 3), 0);
    h.length = 3 * h.partSize; // an exact multiple ends with a full part, never an empty one
    EXPECT_EQ(PartCountFor(h.length, h.partSize), 3);
    EXPECT_EQ(ExpectedPartFileSize(h, 2), h.partSize);
    EXPECT_EQ(PartName("/d", "movie.avi", 12), std::string("/d") + NativeSeparator() + "movie.avi.12");
    EXPECT_EQ(PartName("/d/", "movie.avi", 0), "/d/movie.avi.0");
}

} // namespace
} // namespace brolo
