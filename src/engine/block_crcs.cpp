/*
 * Makes lists of block CRC-32s and derives other CRCs from them without the data. A list comes
 * from a buffer at once or from BlockCrcs as data streams past; combining its entries gives the
 * CRC of the whole, and CRCs of zeros extend it to a longer column. Blocks are counted from the
 * column's start and must be at most kMaxBlock long, which is the length of the zero buffers.
 */
#include "block_crcs.h"

#include "crc_calculator.h"

#include <algorithm>
#include <bit>

namespace brolo {

std::int64_t BlockSizeFor(std::int64_t partSize) {
    // A part of 1,000,000 bytes gives 15625, rounded up to 16384; one of 10,000 gives 156, then
    // 256, and is raised to 512.
    const auto wanted = static_cast<std::uint64_t>(std::max<std::int64_t>(partSize / 64, 1));
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::bit_ceil(wanted)), kMinBlock, kMaxBlock);
}

void CrcEachBlock(const unsigned char *data, std::size_t n, std::size_t block, std::uint32_t *out) {
    for (std::size_t at = 0; at < n; at += block)
        *out++ = Crc32Update(0, data + at, std::min(block, n - at));
}

std::uint32_t CrcOfBlocks(const std::uint32_t *crcs, std::int64_t length, std::int64_t block) {
    std::uint32_t crc = 0;
    for (std::int64_t at = 0; at < length; at += block)
        crc = Crc32Combine(crc, *crcs++, std::min(block, length - at));
    return crc;
}

std::uint32_t ZerosCrc(std::size_t n) {
    static const std::vector<unsigned char> zeros(static_cast<std::size_t>(kMaxBlock), 0);
    return Crc32Update(0, zeros.data(), std::min(n, zeros.size()));
}

std::uint32_t LongZerosCrc(std::int64_t n) {
    std::uint32_t crc = 0;
    const std::uint32_t whole = ZerosCrc(static_cast<std::size_t>(kMaxBlock));
    for (; n > 0; n -= kMaxBlock)
        crc = n >= kMaxBlock ? Crc32Combine(crc, whole, kMaxBlock)
                             : Crc32Combine(crc, ZerosCrc(static_cast<std::size_t>(n)), n);
    return crc;
}

// With 512-byte blocks, a 1300-byte file in a 3000-byte column has three CRCs: the third gets 236
// zeros, then two whole zero blocks and one of 440 bytes follow, six in all.
std::vector<std::uint32_t> PaddedBlockCrcs(std::vector<std::uint32_t> fileBlocks, std::int64_t fileSize,
                                           std::int64_t columnLength, std::int64_t block) {
    const std::int64_t blocks = BlocksIn(columnLength, block);
    fileBlocks.resize(static_cast<std::size_t>(BlocksIn(fileSize, block)));
    if (fileSize % block != 0 && fileSize < columnLength) {
        // The file's last block goes on in zeros to the block's end, or the column's.
        const std::int64_t end = std::min(columnLength, (fileSize / block + 1) * block);
        fileBlocks.back() = Crc32Combine(fileBlocks.back(), ZerosCrc(static_cast<std::size_t>(end - fileSize)),
                                         end - fileSize);
    }
    for (auto b = static_cast<std::int64_t>(fileBlocks.size()); b < blocks; ++b)
        fileBlocks.push_back(ZerosCrc(static_cast<std::size_t>(std::min(block, columnLength - b * block))));
    return fileBlocks;
}

void BlockCrcs::add(const unsigned char *data, std::size_t n) {
    while (n > 0) {
        const std::int64_t into = length_ % block_;
        const auto take = static_cast<std::size_t>(std::min<std::int64_t>(block_ - into, static_cast<std::int64_t>(n)));
        // A new block starts from 0; without that the finished block's CRC would run on into it.
        open_ = Crc32Update(into == 0 ? 0 : open_, data, take);
        length_ += static_cast<std::int64_t>(take);
        if (length_ % block_ == 0)
            done_.push_back(open_);
        data += take;
        n -= take;
    }
}

void BlockCrcs::padTo(std::int64_t length) {
    static const std::vector<unsigned char> zeros(static_cast<std::size_t>(kMaxBlock), 0);
    if (length_ % block_ != 0 && length > length_) // the open block first
        add(zeros.data(), static_cast<std::size_t>(std::min(block_ - length_ % block_, length - length_)));
    // Every whole block of zeros has one CRC.
    const std::uint32_t whole = ZerosCrc(static_cast<std::size_t>(block_));
    // Whole blocks take the ready CRC instead of going through add(), which would give the same
    // entries more slowly.
    for (; length - length_ >= block_; length_ += block_)
        done_.push_back(whole);
    if (length > length_)
        add(zeros.data(), static_cast<std::size_t>(length - length_));
}

std::vector<std::uint32_t> BlockCrcs::crcs() const {
    std::vector<std::uint32_t> all = done_;
    // On a block boundary open_ holds no unfinished block, so it is left out.
    if (length_ % block_ != 0)
        all.push_back(open_);
    return all;
}

std::uint32_t AmendedCrc(std::uint32_t crc, std::size_t length, std::size_t offset, std::string_view was,
                         std::string_view now) {
    // For data of one length, crc(a ^ b ^ c) = crc(a) ^ crc(b) ^ crc(c): the
    // new data is the old, the change and zeros.
    std::vector<unsigned char> change(length, 0);
    const std::vector<unsigned char> zeros(length, 0);
    // `now` must be at least as long as `was`; bytes that fall past `length` are ignored.
    for (std::size_t i = 0; i < was.size() && offset + i < length; ++i)
        change[offset + i] = static_cast<unsigned char>(was[i] ^ now[i]);
    // The CRC of zeros cancels the constant that CRC-32's complements add; with nothing changed
    // the two terms cancel and `crc` comes back.
    return crc ^ Crc32Update(0, change.data(), length) ^ Crc32Update(0, zeros.data(), length);
}

} // namespace brolo
