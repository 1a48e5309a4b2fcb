#pragma once
// The part-set format: part names, the header at the start of part 0 and where
// the data goes. docs/part-set-format.md describes it in words.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brolo {

inline constexpr int kMaxParts = 1000;
inline constexpr std::int32_t kNoCrc = 7;
// A stored CRC below this means the set carries none.
inline constexpr std::int32_t kCrcThreshold = 700;
// How far into part 0 a reader looks for the header; a writer never goes past it.
inline constexpr std::size_t kHeaderWindow = 512;
inline constexpr std::string_view kFieldMarker = "?????";

// The one spelling of a part's path: base + "." + n, where base is the
// source's path (its folder and name).
std::string PartPath(std::string_view base, int n);
// The same from a folder: folder + "/" (unless it ends in a separator) + baseName + "." + n.
std::string PartName(std::string_view folder, std::string_view baseName, int n);
// Whether a path names a first part: something, then ".0".
bool IsFirstPartPath(std::string_view path);
// The base of a first part's path: "x.bin.0" gives "x.bin".
std::string BaseOfFirstPart(std::string_view first);
// The first part of the set a path that names none would belong to: "x.bin.3" and "x.bin" give "x.bin.0".
std::string FirstPartNear(std::string_view path);

// The CRC field for a CRC-32: its absolute value as a signed 32-bit number.
// 0x80000000 has no positive counterpart and is stored as that same bit pattern.
std::int32_t CrcFieldFor(std::uint32_t crc32);
// Where the CRC field lies in part 0, and its four bytes (little-endian).
inline constexpr std::int64_t kCrcFieldOffset = 5;
std::string CrcFieldBytes(std::int32_t field);
// The magnitude a CRC field stands for, or no value when the set carries no CRC.
std::optional<std::int64_t> CrcMagnitude(std::int32_t field);
// Whether data with this CRC-32 is what a stored field (one that carries a CRC) stands for.
bool CrcMatchesField(std::uint32_t crc32, std::int32_t field);

struct PartHeader {
    std::int32_t crcField = kNoCrc;
    std::string nameBytes; // as stored
    std::string name;      // as UTF-8
    std::int64_t length = 0;
    std::int64_t partSize = 0;
    std::int64_t headerLength = 0;
};

// The header bytes, or no value when they would not fit the header window.
std::optional<std::string> EncodeHeader(std::int32_t crcField, std::string_view nameBytes, std::int64_t length,
                                        std::int64_t partSize);

// Reads a header from the first bytes of part 0 (at most kHeaderWindow are looked at).
// No value when the markers are not all there or a number is not a positive
// decimal that fits 64 bits.
std::optional<PartHeader> ParseHeader(std::string_view firstBytes);

// Why a name cannot safely become a file in the target folder.
enum class NameFault {
    None,
    NoName,    // blank, "." or ".."
    NotUtf8,
    Separator, // "/" or "\\"
    Control,   // a C0 or C1 control character, or DEL
    Aliased,   // this system would open another file (or a device) for it
};
NameFault FaultOfName(std::string_view name);
// A name that can safely become a file in the target folder: not blank, no
// separator, not "." or "..", no control characters.
bool IsPlainFileName(std::string_view name);

// Number of parts of a set: ceil(length / partSize).
std::int64_t PartCountFor(std::int64_t length, std::int64_t partSize);
// The cut's limit: a file that fills kMaxParts whole parts is refused, so a
// set has at most kMaxParts parts, the last one short.
bool TooManyPartsFor(std::int64_t length, std::int64_t partSize);
// The smallest part size that limit accepts for a file of `length` bytes.
std::int64_t SmallestPartSizeFor(std::int64_t length);
// File size part n should have (header included for part 0).
std::int64_t ExpectedPartFileSize(const PartHeader &header, std::int64_t n);

} // namespace brolo
