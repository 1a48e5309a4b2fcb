#pragma once
// CRC-32s of a column's blocks: every stretch of `block` bytes from its
// start, the last one shorter when the column ends there. A recovery file
// records them for every part and piece of its group, so that damage is
// found, and rebuilt, a block at a time.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace brolo {

// The block size for parts `partSize` bytes long: a power of two from 512
// bytes to 64 KiB, at least 64 blocks to a part where the part allows (a
// stream's header, and so its pieces' length, is known only at its end).
// 64 KiB divides every stripe the cut and the repair go through, so a
// stripe never splits a block.
std::int64_t BlockSizeFor(std::int64_t partSize);
inline constexpr std::int64_t kMinBlock = 512;
inline constexpr std::int64_t kMaxBlock = 65536;
inline std::int64_t BlocksIn(std::int64_t length, std::int64_t block) { return (length + block - 1) / block; }

// Writes the CRC of each block of the `n` bytes at `data`, which begin on a
// block boundary, into out[0], out[1], ...
void CrcEachBlock(const unsigned char *data, std::size_t n, std::size_t block, std::uint32_t *out);

// The CRC-32 of `length` bytes, from the CRCs of their blocks.
std::uint32_t CrcOfBlocks(const std::uint32_t *crcs, std::int64_t length, std::int64_t block);

// The CRC-32 of `n` zero bytes (at most kMaxBlock), and of any number of them.
std::uint32_t ZerosCrc(std::size_t n);
std::uint32_t LongZerosCrc(std::int64_t n);

// A file's block CRCs (`fileBlocks`, its last block as short as the file)
// as the column it stands in sees them: zeros to `columnLength`.
std::vector<std::uint32_t> PaddedBlockCrcs(std::vector<std::uint32_t> fileBlocks, std::int64_t fileSize,
                                           std::int64_t columnLength, std::int64_t block);

// A column's block CRCs, fed in order from its start in stretches of any length.
class BlockCrcs {
public:
    explicit BlockCrcs(std::int64_t block = kMaxBlock) : block_(block) {}
    void add(const unsigned char *data, std::size_t n);
    // Zeros up to `length` bytes in all (a part shorter than the pieces).
    void padTo(std::int64_t length);
    std::int64_t length() const { return length_; }
    // One CRC for every block begun.
    std::vector<std::uint32_t> crcs() const;

private:
    std::int64_t block_;
    std::int64_t length_ = 0;
    std::vector<std::uint32_t> done_;
    std::uint32_t open_ = 0; // the block being filled
};

// The CRC of `length` bytes whose bytes at `offset` were `was` and are now
// `now`, from the CRC before: a CRC of equal-length data is linear in it.
std::uint32_t AmendedCrc(std::uint32_t crc, std::size_t length, std::size_t offset, std::string_view was,
                         std::string_view now);

} // namespace brolo
