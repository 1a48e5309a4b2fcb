/*
 * Checks the catalogue reader against .mo images built in memory, so no file or msgfmt run is
 * needed. MoFile lays out the bytes, kFrench supplies the entries, and the tests pass the result
 * to Catalogue::Parse and ask for single texts, plural forms or the size. The broken-file test
 * damages that same image at fixed byte positions, so it depends on the layout MoFile writes.
 * Placeholders is tested alone, on plain strings.
 */
#include "catalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brolo::cli {
namespace {

// A .mo file as msgfmt writes it (no hash table), little- or big-endian.
std::string MoFile(const std::vector<std::pair<std::string, std::string>> &entries, bool bigEndian = false) {
    const auto word = [&](std::string &out, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            const int shift = bigEndian ? 24 - 8 * i : 8 * i;
            // For the value 28 the shifts 24, 16, 8, 0 give the bytes 0, 0, 0, 28 in big-endian;
            // little-endian runs the other way.
            out += static_cast<char>((value >> shift) & 0xff);
        }
    };
    const auto count = static_cast<std::uint32_t>(entries.size());
    // The header is seven words of 4 bytes, hence 28. Each table entry takes 8, a length and an
    // offset, so five entries put the translations at 68 and the first string at 108.
    const std::uint32_t originals = 28, translations = originals + 8 * count;
    std::uint32_t at = translations + 8 * count;
    std::string head, tables, strings;
    word(head, 0x950412de);
    word(head, 0);
    word(head, count);
    word(head, originals);
    word(head, translations);
    word(head, 0);
    word(head, 0);
    std::string originalTable, translatedTable;
    // All originals come before all translations, and strings must grow in step with the offset in
    // at.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto &[english, translated] : entries) {
            const std::string &text = pass == 0 ? english : translated;
            // The stored length leaves out the closing NUL, though at moves past it.
            word(pass == 0 ? originalTable : translatedTable, static_cast<std::uint32_t>(text.size()));
            word(pass == 0 ? originalTable : translatedTable, at);
            strings += text;
            strings += '\0';
            at += static_cast<std::uint32_t>(text.size()) + 1;
        }
    return head + originalTable + translatedTable + strings;
}

// Tests change entries 0 and 2 by index, so keep their places. The plural pair needs explicit
// lengths, or the string would end at its inner NUL.
const std::vector<std::pair<std::string, std::string>> kFrench = {
    {"", "Content-Type: text/plain; charset=UTF-8\nPlural-Forms: nplurals=2; plural=(n > 1);\n"},
    {"cut into {N} parts, {X} to {Y}", "découpé en {N} parties, {X} à {Y}"},
    {std::string("part\0parts", 10), std::string("partie\0parties", 14)},
    // A translation that names other placeholders than its English: never used.
    {"has {n}, {s} expected", "a {n}, {x} attendus"},
    {"left unchanged", ""},
};

TEST(Catalogue, FindsTranslationsAndLeavesOutThoseThatNameOtherPlaceholders) {
    for (const bool bigEndian : {false, true}) {
        // Parse gets no hint of the byte order and must tell it from the bytes.
        const Catalogue catalogue = Catalogue::Parse(MoFile(kFrench, bigEndian));
        ASSERT_NE(catalogue.find("cut into {N} parts, {X} to {Y}"), nullptr) << bigEndian;
        EXPECT_EQ(*catalogue.find("cut into {N} parts, {X} to {Y}"), "découpé en {N} parties, {X} à {Y}");
        EXPECT_EQ(catalogue.find("has {n}, {s} expected"), nullptr);
        EXPECT_EQ(catalogue.find("left unchanged"), nullptr); // untranslated: English stays
        EXPECT_EQ(catalogue.find("no such text"), nullptr);
    }
}

// The rule's result picks the form: for 0, n > 1 gives form 0, "partie", while n != 1 gives form
// 1, "Teile".
TEST(Catalogue, PluralsFollowTheCataloguesOwnRule) {
    const Catalogue french = Catalogue::Parse(MoFile(kFrench));
    // French counts 0 with 1.
    const std::pair<long long, const char *> frenchForms[] = {{0, "partie"}, {1, "partie"}, {2, "parties"}};
    for (const auto &[n, form] : frenchForms)
        EXPECT_EQ(french.findPlural("part", "parts", n), form) << n;
    auto german = kFrench;
    german[0].second = "Plural-Forms: nplurals=2; plural=(n != 1);\n";
    german[2].second = std::string("Teil\0Teile", 10);
    const Catalogue catalogue = Catalogue::Parse(MoFile(german));
    const std::pair<long long, const char *> germanForms[] = {{0, "Teile"}, {1, "Teil"}, {7, "Teile"}};
    for (const auto &[n, form] : germanForms)
        EXPECT_EQ(catalogue.findPlural("part", "parts", n), form) << n;
    EXPECT_FALSE(catalogue.findPlural("block", "blocks", 2));
}

// A catalogue is a file anyone can put beside the program: cut short or with
// offsets past its end, it gives no translation and never reads out of bounds.
TEST(Catalogue, ABrokenFileGivesAnEmptyCatalogue) {
    const std::string whole = MoFile(kFrench);
    // Without this, a Parse that refused everything would pass the checks below.
    ASSERT_GT(Catalogue::Parse(whole).size(), 0u);
    // The longest prefix lacks just the final NUL and must still be refused whole.
    for (std::size_t length = 0; length < whole.size(); ++length)
        EXPECT_EQ(Catalogue::Parse(whole.substr(0, length)).size(), 0u) << length;
    std::string pastEnd = whole;
    pastEnd[28 + 8 + 4] = '\x7f'; // the second original's offset
    EXPECT_EQ(Catalogue::Parse(pastEnd).size(), 0u);
    std::string huge = whole;
    huge[8] = huge[9] = huge[10] = huge[11] = '\xff'; // a count no file could hold
    EXPECT_EQ(Catalogue::Parse(huge).size(), 0u);
    EXPECT_EQ(Catalogue::Parse("not a catalogue at all").size(), 0u);
}

// A repeated letter counts once, and an unclosed brace, a digit or an empty pair gives nothing.
TEST(Catalogue, PlaceholdersInOrderOfFirstAppearance) {
    EXPECT_EQ(Placeholders("{n} of {s}, {n} again, {x"), "ns");
    EXPECT_EQ(Placeholders("-{C} takes a value, as in -{C} VALUE"), "C");
    EXPECT_EQ(Placeholders("{1} and {} are none"), "");
}

} // namespace
} // namespace brolo::cli
