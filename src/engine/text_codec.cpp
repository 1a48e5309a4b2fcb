/*
 * Converts text between UTF-8 and Windows-1252 and picks the stored form of a name from the two.
 * One strict UTF-8 decoder underlies both validation and the conversion to Windows-1252, so they
 * agree on what is malformed. The name functions work as a pair: EncodeNameField chooses bytes by
 * the same test with which DecodeNameField later tells the two encodings apart, so a change to one
 * needs the other. Nothing is shared between calls but a constant table.
 */
#include "text_codec.h"

#include <cstdint>

namespace brolo {
namespace {

// Code points of the bytes 0x80..0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr char32_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Decodes one UTF-8 sequence at text[i]; returns its length, 0 when malformed.
std::size_t DecodeOne(std::string_view text, std::size_t i, char32_t &cp) {
    // The caller keeps `i` below the text's size. On a 0 return `cp` may hold a half-built value.
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t len;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is malformed; this also keeps the loop below
    // within the text.
    if (i + len > text.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past Unicode's end. C1 81, for example,
    // decodes to 0x41, below the two-byte minimum of 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

void AppendUtf8(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool HasHighByte(std::string_view bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

} // namespace

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        const std::size_t len = DecodeOne(text, i, cp);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

std::optional<std::string> Utf8ToWindows1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        const std::size_t len = DecodeOne(text, i, cp);
        if (len == 0)
            return std::nullopt;
        i += len;
        // In these ranges the Windows-1252 byte equals the code point. U+0080 to U+009F go on to
        // the table, which holds none of them, and so give nullopt.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        bool found = false;
        for (int k = 0; k < 32; ++k) {
            if (kHigh[k] != 0 && kHigh[k] == cp) {
                // The index is the byte's distance from 0x80: U+20AC stands at index 0 and becomes
                // byte 0x80.
                out += static_cast<char>(0x80 + k);
                found = true;
                break;
            }
        }
        if (!found)
            return std::nullopt;
    }
    return out;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 && b <= 0x9F)
            AppendUtf8(out, kHigh[b - 0x80] != 0 ? kHigh[b - 0x80] : char32_t{b});
        else
            AppendUtf8(out, b);
    }
    return out;
}

// Malformed text and text with a character outside the code page both come back unchanged, and the
// caller is not told which happened.
std::string ToWindows1252OrKeep(std::string_view text) {
    if (auto converted = Utf8ToWindows1252(text))
        return *converted;
    return std::string(text);
}

// Drops a carriage return only directly before a line feed: a lone one stays, and CR CR LF becomes
// CR LF.
std::string WithLineFeeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

// Counts the bytes that are not UTF-8 continuation bytes, without validating the text.
std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

std::string TrimBlanks(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && text[first] == ' ')
        ++first;
    while (last > first && text[last - 1] == ' ')
        --last;
    return std::string(text.substr(first, last - first));
}

std::optional<std::string> EncodeNameField(std::string_view name) {
    if (!IsValidUtf8(name))
        return std::nullopt;
    // The name "Ã©" would become C3 A9, which reads back as "é", so it is stored as UTF-8 instead.
    if (auto western = Utf8ToWindows1252(name)) {
        // Bytes that happen to form UTF-8 would be read back as UTF-8: keep UTF-8 then.
        if (!(HasHighByte(*western) && IsValidUtf8(*western)))
            return western;
    }
    return std::string(name);
}

std::string DecodeNameField(std::string_view bytes) {
    // Plain ASCII takes the other path, with the same outcome.
    if (HasHighByte(bytes) && IsValidUtf8(bytes))
        return std::string(bytes);
    return Windows1252ToUtf8(bytes);
}

} // namespace brolo
