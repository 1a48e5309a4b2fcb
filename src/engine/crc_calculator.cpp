/*
 * Computes CRC-32 and CRC-16 piece by piece and joins CRC-32s of neighbouring stretches by
 * polynomial arithmetic. CrcCalculator keeps a register for each algorithm, and its bytes, text
 * and files end in AddBytes, so a result runs on until Clear. Crc32Update works on finished CRCs
 * and is the base of both the calculator and PartCrc. PartCrc keeps a header apart from the data,
 * which lets stretches read separately be joined into a part's or a set's CRC.
 */
#include "crc_calculator.h"

#include "text_codec.h"

#include <isa-l/crc.h>

#include "file_handle.h"
#include "file_helpers.h"
#include "read_write.h"

#include <algorithm>
#include <cerrno>
#include <array>
#include <vector>

namespace brolo {
namespace {

// CRC-32 runs through ISA-L's carry-less-multiply code; only CRC-16 keeps a table.
constexpr std::array<std::uint16_t, 256> MakeCrc16Table() {
    std::array<std::uint16_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t crc = 0;
        std::uint32_t c = i << 8;
        for (int step = 0; step < 8; ++step) {
            // Bits above the 16th are left to pile up and masked off at the end, since just bit 15
            // is tested. For i = 1 the eighth step alone applies the polynomial, and the entry is
            // 0x1021.
            crc = ((crc ^ c) & 0x8000u) ? (crc << 1) ^ 0x1021u : crc << 1;
            c <<= 1;
        }
        table[i] = static_cast<std::uint16_t>(crc & 0xFFFFu);
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kCrc16Table = MakeCrc16Table();

} // namespace

std::uint32_t Crc32Update(std::uint32_t crc, const void *data, std::size_t length) {
    // ISA-L takes a 64-bit length; feed it in pieces anyway so a huge span stays safe.
    const auto *p = static_cast<const unsigned char *>(data);
    while (length > 0) {
        const std::size_t piece = length > (std::size_t{1} << 30) ? (std::size_t{1} << 30) : length;
        crc = crc32_gzip_refl(crc, p, piece);
        p += piece;
        length -= piece;
    }
    return crc;
}

CrcCalculator::CrcCalculator() { Clear(); }

void CrcCalculator::setAlgorithm(std::int32_t value) {
    crc32Selected_ = value != 0;
    Clear();
}

void CrcCalculator::Clear() {
    crc16Register_ = 0;
    crc32Register_ = 0xFFFFFFFFu;
}

std::int32_t CrcCalculator::AddBytes(const void *data, std::size_t length) {
    if (crc32Selected_) {
        // The register holds the value before the final complement, while Crc32Update takes and
        // returns finished CRCs, hence both complements. A cleared register goes in as 0.
        crc32Register_ = ~Crc32Update(~crc32Register_, data, length);
    } else {
        const auto *p = static_cast<const std::uint8_t *>(data);
        std::uint32_t reg = crc16Register_;
        for (std::size_t i = 0; i < length; ++i)
            reg = ((reg << 8) & 0xFFFFu) ^ kCrc16Table[((reg >> 8) ^ p[i]) & 0xFFu];
        crc16Register_ = reg;
    }
    return Value();
}

std::int32_t CrcCalculator::AddBytes(std::span<const std::uint8_t> bytes) {
    return AddBytes(bytes.data(), bytes.size());
}

std::int32_t CrcCalculator::AddString(std::string_view text) {
    const std::string bytes = ToWindows1252OrKeep(text);
    return AddBytes(bytes.data(), bytes.size());
}

std::int32_t CrcCalculator::CalculateBytes(std::span<const std::uint8_t> bytes) {
    Clear();
    return AddBytes(bytes);
}

std::int32_t CrcCalculator::CalculateString(std::string_view text) {
    Clear();
    return AddString(text);
}

std::optional<std::int32_t> CrcCalculator::CalculateFile(const std::string &path) {
    error_ = 0;
    FileHandle file = FileHandle::OpenRead(path);
    if (!file.valid()) {
        error_ = file.error();
        return std::nullopt;
    }
    std::vector<std::uint8_t> buffer(1 << 20);
    const std::uint32_t saved32 = crc32Register_;
    const std::uint32_t saved16 = crc16Register_;
    bool any = false;
    for (;;) {
        const long long got = ReadFull(file.fd(), buffer.data(), buffer.size());
        if (got < 0) {
            error_ = errno;
            crc32Register_ = saved32;
            crc16Register_ = saved16;
            return std::nullopt;
        }
        if (got == 0)
            break;
        // Clearing waits for the first bytes. An empty file returns no value with error_ still 0,
        // which tells it from a failed read.
        if (!any) {
            Clear();
            any = true;
        }
        AddBytes(buffer.data(), static_cast<std::size_t>(got));
    }
    if (!any)
        return std::nullopt;
    return Value();
}

std::int32_t CrcCalculator::Value() const {
    if (crc32Selected_)
        return static_cast<std::int32_t>(~crc32Register_);
    return static_cast<std::int32_t>(crc16Register_ & 0xFFFFu);
}

void CrcCalculator::setValue(std::int32_t value) {
    // The CRC-32 register is complemented on the way out, so setValue(0) makes Value() return -1.
    if (crc32Selected_)
        crc32Register_ = static_cast<std::uint32_t>(value);
    else
        crc16Register_ = static_cast<std::uint32_t>(value);
}

namespace {

// Polynomial arithmetic modulo the CRC-32 polynomial, bits reflected as the
// CRC keeps them: x^0 is the top bit.
constexpr std::uint32_t kReflectedPoly = 0xEDB88320u;

std::uint32_t MultiplyModPoly(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    // Bits of `a` are taken from x^0 up while `b` is multiplied by x each time: a right shift,
    // with the polynomial folded in when x^31 falls off the low end.
    for (std::uint32_t bit = 1u << 31; bit != 0; bit >>= 1) {
        if (a & bit)
            product ^= b;
        b = (b & 1) ? (b >> 1) ^ kReflectedPoly : b >> 1;
    }
    return product;
}

// x^(2^k) modulo the polynomial, for k = 0..63.
const std::array<std::uint32_t, 64> &PowersOfTwoPowers() {
    static const std::array<std::uint32_t, 64> powers = [] {
        std::array<std::uint32_t, 64> p{};
        p[0] = 1u << 30; // x^1
        for (std::size_t k = 1; k < p.size(); ++k)
            p[k] = MultiplyModPoly(p[k - 1], p[k - 1]);
        return p;
    }();
    return powers;
}

} // namespace

// The CRC of A followed by B from the CRCs of both: A's CRC is moved past
// B's length (times x^(8·length)), then B's is added. Our own, with a 64-bit
// length everywhere: zlib's takes a long, 32 bits on Windows.
std::uint32_t Crc32Combine(std::uint32_t crcA, std::uint32_t crcB, std::int64_t lengthB) {
    std::uint32_t shift = 1u << 31; // x^0
    auto bits = static_cast<std::uint64_t>(std::max<std::int64_t>(lengthB, 0));
    // Length 5 is binary 101, so the factors are x^8 and x^32, together x^40 for 40 bits. A length
    // of 0 or less leaves the shift at 1.
    for (std::size_t k = 3; bits != 0; bits >>= 1, ++k) // 8·length = length·2^3
        if (bits & 1)
            shift = MultiplyModPoly(PowersOfTwoPowers()[k % 64], shift);
    return MultiplyModPoly(shift, crcA) ^ crcB;
}

void PartCrc::add(const unsigned char *bytes, std::size_t n) {
    // With a 100-byte header, a first call of 4096 bytes puts 100 into `header` and 3996 into
    // `data`; later calls go to `data` alone.
    if (at < headerLength) {
        const std::size_t head = static_cast<std::size_t>(std::min<std::int64_t>(headerLength - at, static_cast<std::int64_t>(n)));
        header = Crc32Update(header, bytes, head);
        bytes += head;
        n -= head;
        at += static_cast<std::int64_t>(head);
    }
    data = Crc32Update(data, bytes, n);
    at += static_cast<std::int64_t>(n);
}

void PartCrc::append(const PartCrc &later) {
    // `later` is taken as data alone: its whole length counts and its header CRC is not used, so
    // its headerLength must be 0 and this part must be past its own header.
    data = Crc32Combine(data, later.data, later.at);
    at += later.at;
}

std::uint32_t DataCrcOf(const std::vector<PartCrc> &parts) {
    std::uint32_t crc = 0;
    // `at` counts the header too, so its length is taken off to get the data's.
    for (const PartCrc &part : parts)
        crc = Crc32Combine(crc, part.data, part.at - part.headerLength);
    return crc;
}

std::uint32_t PartCrc::file() const {
    // Until data has arrived, the header's CRC is that of the whole file.
    return at <= headerLength ? header : Crc32Combine(header, data, at - headerLength);
}

} // namespace brolo
