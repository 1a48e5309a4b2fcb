/*
 * Spells part paths, writes and reads the header of part 0, and works out how many parts a set has
 * and how large each is. A writer turns its CRC-32 into a field with CrcFieldFor and passes it to
 * EncodeHeader; ParseHeader gives a reader the same values back. Parsing judges neither the name
 * nor the CRC, so those go separately through FaultOfName and CrcMatchesField.
 */
#include "part_format.h"

#include "file_helpers.h"
#include "path_rules.h"
#include "text_codec.h"

#include <cassert>
#include <charconv>
#include <limits>

namespace brolo {

std::string PartPath(std::string_view base, int n) {
    std::string path(base);
    path += '.';
    path += std::to_string(n);
    return path;
}

std::string PartName(std::string_view folder, std::string_view baseName, int n) {
    return PartPath(WithTrailingSeparator(folder) + std::string(baseName), n);
}

bool IsFirstPartPath(std::string_view path) { return path.size() > 2 && path.substr(path.size() - 2) == ".0"; }

std::string BaseOfFirstPart(std::string_view first) {
    // Callers must have checked the path already: the assert is gone under NDEBUG, and a path
    // shorter than two characters would wrap the count below.
    assert(IsFirstPartPath(first));
    return std::string(first.substr(0, first.size() - 2));
}

std::string FirstPartNear(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    // Find where the file name starts, so that a dot in a folder does not count: "a.5/x" gives
    // "a.5/x.0", not "a.0".
    std::size_t name = path.size();
    while (name > 0 && !IsPathSeparator(path[name - 1]))
        --name;
    if (dot != std::string_view::npos && dot >= name && dot + 1 < path.size() &&
        path.find_first_not_of("0123456789", dot + 1) == std::string_view::npos)
        return PartPath(path.substr(0, dot), 0);
    return PartPath(path, 0);
}

std::int32_t CrcFieldFor(std::uint32_t crc32) {
    const auto signedValue = static_cast<std::int32_t>(crc32);
    // Negating the minimum would overflow, which is undefined for a signed integer. Other
    // negatives just lose their sign: 0xFFFFFFFF is -1 and becomes 1.
    if (signedValue == std::numeric_limits<std::int32_t>::min())
        return signedValue;
    return signedValue < 0 ? -signedValue : signedValue;
}

// The result is 64 bits wide because 2^31 does not fit the field's own type. Any other negative
// field falls below the threshold and counts as no CRC, as 699 does; 700 is the first that counts.
std::optional<std::int64_t> CrcMagnitude(std::int32_t field) {
    if (field == std::numeric_limits<std::int32_t>::min())
        return std::int64_t{1} << 31;
    if (field < kCrcThreshold)
        return std::nullopt;
    return field;
}

bool CrcMatchesField(std::uint32_t crc32, std::int32_t field) {
    const std::int32_t own = CrcFieldFor(crc32);
    // The has_value() test must come first, as it guards the dereference. Data whose own field is
    // below the threshold has no magnitude, so the raw value is compared and cannot match.
    return CrcMagnitude(field).has_value() && CrcMagnitude(own).value_or(own) == *CrcMagnitude(field);
}

std::string CrcFieldBytes(std::int32_t field) {
    const auto bits = static_cast<std::uint32_t>(field);
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((bits >> (8 * i)) & 0xFFu);
    return bytes;
}

std::optional<std::string> EncodeHeader(std::int32_t crcField, std::string_view nameBytes, std::int64_t length,
                                        std::int64_t partSize) {
    std::string header;
    header += kFieldMarker;
    // The five-byte marker before this puts the CRC at kCrcFieldOffset and the next marker at 9;
    // ParseHeader relies on both positions.
    header += CrcFieldBytes(crcField);
    header += kFieldMarker;
    header += nameBytes;
    header += kFieldMarker;
    header += std::to_string(length);
    header += kFieldMarker;
    header += std::to_string(partSize);
    header += kFieldMarker;
    if (header.size() > kHeaderWindow)
        return std::nullopt;
    return header;
}

namespace {

std::optional<std::int64_t> PositiveDecimal(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    // Checked by hand because from_chars would accept a minus sign. Leading zeros pass: "007" is
    // 7.
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value <= 0)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<PartHeader> ParseHeader(std::string_view firstBytes) {
    const std::string_view window = firstBytes.substr(0, kHeaderWindow);
    if (window.size() < 9)
        return std::nullopt;
    PartHeader header;
    std::uint32_t crcBits = 0;
    for (int i = 0; i < 4; ++i)
        crcBits |= static_cast<std::uint32_t>(static_cast<unsigned char>(window[kCrcFieldOffset + i])) << (8 * i);
    header.crcField = static_cast<std::int32_t>(crcBits);

    // Five markers delimit everything: the one that opens the name, and one after each field.
    std::size_t fieldStart[3];
    std::size_t fieldEnd[3];
    // The search starts past the binary CRC bytes: a last byte equal to '?' would otherwise make
    // the marker match one byte early.
    std::size_t pos = window.find(kFieldMarker, 9);
    if (pos == std::string_view::npos)
        return std::nullopt;
    pos += kFieldMarker.size();
    for (int f = 0; f < 3; ++f) {
        const std::size_t next = window.find(kFieldMarker, pos);
        if (next == std::string_view::npos)
            return std::nullopt;
        fieldStart[f] = pos;
        fieldEnd[f] = next;
        pos = next + kFieldMarker.size();
    }
    header.nameBytes = std::string(window.substr(fieldStart[0], fieldEnd[0] - fieldStart[0]));
    header.name = DecodeNameField(header.nameBytes);
    const auto length = PositiveDecimal(window.substr(fieldStart[1], fieldEnd[1] - fieldStart[1]));
    const auto partSize = PositiveDecimal(window.substr(fieldStart[2], fieldEnd[2] - fieldStart[2]));
    if (!length || !partSize)
        return std::nullopt;
    header.length = *length;
    header.partSize = *partSize;
    // The end of the last marker is where part 0's data begins.
    header.headerLength = static_cast<std::int64_t>(pos);
    return header;
}

NameFault FaultOfName(std::string_view name) {
    if (TrimBlanks(name).empty() || name == "." || name == "..")
        return NameFault::NoName;
    // This comes before the byte loop, which can then take 0xC2 as a lead byte.
    if (!IsValidUtf8(name))
        return NameFault::NotUtf8;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (b == '/' || b == '\\')
            return NameFault::Separator;
        if (b < 0x20 || b == 0x7F)
            return NameFault::Control;
        // C1 controls arrive as the two-byte sequences C2 80 .. C2 9F.
        if (b == 0xC2 && i + 1 < name.size()) {
            const auto next = static_cast<unsigned char>(name[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return NameFault::Control;
        }
    }
    // Windows would open another file (or a device) than the one named.
    if (NameAliasedHere(name))
        return NameFault::Aliased;
    return NameFault::None;
}

bool IsPlainFileName(std::string_view name) { return FaultOfName(name) == NameFault::None; }

std::int64_t PartCountFor(std::int64_t length, std::int64_t partSize) {
    if (partSize <= 0 || length <= 0)
        return 0;
    // Adding partSize - 1 before dividing could overflow; this cannot. 10 bytes in parts of 4 give
    // 2 + 1 = 3.
    return length / partSize + (length % partSize != 0 ? 1 : 0);
}

bool TooManyPartsFor(std::int64_t length, std::int64_t partSize) { return length / partSize >= kMaxParts; }

// For 2500 bytes this gives 3, and 2500 / 3 = 833 passes TooManyPartsFor; a size of 2 gives 1250
// and is refused.
std::int64_t SmallestPartSizeFor(std::int64_t length) { return length / kMaxParts + 1; }

std::int64_t ExpectedPartFileSize(const PartHeader &header, std::int64_t n) {
    const std::int64_t count = PartCountFor(header.length, header.partSize);
    if (n < 0 || n >= count)
        return 0;
    std::int64_t data = header.partSize;
    // The last part takes the remainder: length 10 and partSize 4 with a 60-byte header give files
    // of 64, 4 and 2.
    if (n == count - 1)
        data = header.length - (count - 1) * header.partSize;
    return n == 0 ? data + header.headerLength : data;
}

} // namespace brolo
