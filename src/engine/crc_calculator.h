#pragma once
// CRC-32 (as in zlib) and CRC-16/XMODEM over bytes, text or a whole file.
// The running value survives between calls, so data may be fed in pieces.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brolo {

class CrcCalculator {
public:
    CrcCalculator();

    // Any value but 0 selects CRC-32, 0 selects CRC-16; either way the registers are cleared.
    void setAlgorithm(std::int32_t value);
    // -1 with CRC-32 selected, 0 with CRC-16.
    std::int32_t Algorithm() const { return crc32Selected_ ? -1 : 0; }

    void Clear();
    std::int32_t AddBytes(std::span<const std::uint8_t> bytes);
    std::int32_t AddBytes(const void *data, std::size_t length);
    // Text is UTF-8; it is fed as Windows-1252 bytes where every character has one.
    std::int32_t AddString(std::string_view text);
    std::int32_t CalculateBytes(std::span<const std::uint8_t> bytes);
    std::int32_t CalculateString(std::string_view text);

    // Reads the file in blocks. No value for an empty file (the registers are left
    // alone) and none when the file cannot be read; then error() says why.
    std::optional<std::int32_t> CalculateFile(const std::string &path);
    // The errno of the last failed read, 0 after a good one.
    int error() const { return error_; }

    std::int32_t Value() const;
    // Loads the selected register directly, without the final complement.
    void setValue(std::int32_t value);

private:
    bool crc32Selected_ = true;
    std::uint32_t crc32Register_ = 0xFFFFFFFFu;
    std::uint32_t crc16Register_ = 0;
    int error_ = 0;
};

// Plain CRC-32 of a buffer, continuing from a previous result (0 to start).
std::uint32_t Crc32Update(std::uint32_t crc, const void *data, std::size_t length);
// The CRC-32 of A then B, from the CRC-32 of each and B's length.
std::uint32_t Crc32Combine(std::uint32_t crcA, std::uint32_t crcB, std::int64_t lengthB);

// The CRC-32 of a part file from its two stretches, fed in order: part 0's
// header (the first `headerLength` bytes) apart from the set's data after it.
struct PartCrc {
    std::int64_t headerLength = 0;
    std::int64_t at = 0;
    std::uint32_t header = 0;
    std::uint32_t data = 0;

    void add(const unsigned char *bytes, std::size_t n);
    // Goes on with the stretch that follows this one (read elsewhere: by a second thread, say).
    void append(const PartCrc &later);
    std::uint32_t file() const;
};

// The CRC-32 of a set's data from its parts' CRCs, in order.
std::uint32_t DataCrcOf(const std::vector<PartCrc> &parts);

} // namespace brolo
