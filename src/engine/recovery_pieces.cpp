// Recovery pieces as a cut writes them, one group's R files at a time.

#include "recovery.h"

#include "file_handle.h"
#include "file_names.h"
#include "read_write.h"
#include "stripes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <isa-l/erasure_code.h>

namespace brolo {

namespace {

// Bytes of each piece kept in memory until the end: part 0's CRC field lies in them.
constexpr std::size_t kHeadBytes = kCrcFieldOffset + 4;

// The block CRCs of a file's first `length` bytes, in one read.
int ReadBlockCrcs(int fd, std::int64_t length, BlockCrcs &crcs) {
    std::vector<unsigned char> buffer(1 << 20);
    for (std::int64_t at = 0; at < length;) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), length - at));
        int error = 0;
        if (!ReadPaddedAt(fd, buffer.data(), n, at, error))
            return error;
        crcs.add(buffer.data(), n);
        at += static_cast<std::int64_t>(n);
    }
    return 0;
}

} // namespace

GroupPieces::GroupPieces(int recovery, int group, int columns, std::int64_t partSize, std::int64_t pieceSize)
    : recovery_(recovery), group_(group), columns_(columns), block_(BlockSizeFor(partSize)),
      blocks_(BlocksIn(pieceSize, block_)), pieceSize_(pieceSize), matrix_(RecoveryMatrix(recovery, columns)),
      tables_(CodingTables(columns, recovery, matrix_)), pieces_(static_cast<std::size_t>(recovery)) {
    table_.assign(static_cast<std::size_t>((columns + recovery) * blocks_), 0);
}

bool GroupPieces::create(const std::string &base, std::vector<std::string> &created, RunResult &result,
                         const std::string &suffix, std::uint32_t permissions) {
    for (int r = 0; r < recovery_; ++r) {
        Piece &piece = pieces_[static_cast<std::size_t>(r)];
        piece.path = RecoveryPath(base, group_ * recovery_ + r + 1) + suffix;
        piece.file = FileHandle::CreateNew(piece.path);
        if (!piece.file.valid())
            return result.fail(RunError::CannotCreate, piece.path, piece.file.error());
        created.push_back(piece.path);
        if (const int error = LimitPermissions(piece.file.fd(), permissions); error != 0)
            return result.fail(RunError::CannotWrite, piece.path, error);
    }
    return true;
}

bool GroupPieces::write(std::int64_t offset, unsigned char *const *data, unsigned char *const *out, std::size_t n,
                        RunResult &result) {
    ec_encode_data(static_cast<int>(n), columns_, recovery_, tables_.data(), const_cast<unsigned char **>(data),
                   const_cast<unsigned char **>(out));
    // Stripes begin on block boundaries: each column's blocks here are whole.
    const auto first = static_cast<std::size_t>(offset / block_);
    const auto block = static_cast<std::size_t>(block_);
    for (int j = 0; j < columns_; ++j)
        CrcEachBlock(data[j], n, block, row(j) + first);
    for (int r = 0; r < recovery_; ++r)
        CrcEachBlock(out[r], n, block, row(columns_ + r) + first);
    for (int r = 0; r < recovery_; ++r) {
        Piece &piece = pieces_[static_cast<std::size_t>(r)];
        const unsigned char *bytes = out[static_cast<std::size_t>(r)];
        if (offset == 0)
            piece.head.assign(reinterpret_cast<const char *>(bytes), std::min(n, kHeadBytes));
        if (!WriteAllAt(piece.file.fd(), bytes, n, offset))
            return result.fail(RunError::CannotWrite, piece.path, errno);
    }
    return true;
}

RunResult GroupPieces::encodeFrom(RunHost &host, const std::vector<std::string> &paths,
                                  const std::vector<std::int64_t> &sizes, std::int64_t headerLength,
                                  std::vector<PartCrc> &crcs, std::string *head, std::atomic<std::int64_t> &read,
                                  const std::function<void()> &report) {
    const auto k = paths.size();
    RunResult result;
    std::vector<FileHandle> parts;
    for (const std::string &path : paths) {
        parts.push_back(FileHandle::OpenRegular(path, false));
        if (!parts.back().valid())
            return (result.fail(RunError::CannotRead, path, parts.back().error()), result);
    }
    // Each half keeps CRCs of its own, joined at the end.
    std::vector<PartCrc> halves[2];
    for (auto &half : halves)
        half.assign(k, PartCrc{});
    halves[0][0].headerLength = headerLength;
    const auto step = [&](int half, std::int64_t at, std::size_t n, StripeBlocks &blocks, RunResult &failure) {
        for (std::size_t c = 0; c < k; ++c) {
            const std::size_t valid = BytesWithin(sizes[c], at, n);
            int error = 0;
            if (!ReadPaddedAt(parts[c].fd(), blocks[c], valid, at, error))
                return failure.fail(RunError::CannotRead, paths[c], error);
            std::memset(blocks[c] + valid, 0, n - valid);
            halves[half][c].add(blocks[c], valid);
            read += static_cast<std::int64_t>(valid);
        }
        if (head != nullptr && headerLength > 0 && at == 0)
            head->assign(reinterpret_cast<const char *>(blocks[0]), static_cast<std::size_t>(headerLength));
        return write(at, blocks.pointers(), blocks.pointers() + k, n, failure);
    };
    result = RunStripes(host, k + static_cast<std::size_t>(recovery_), pieceSize_, step, report);
    if (!result.good())
        return result;
    crcs.clear();
    for (std::size_t c = 0; c < k; ++c) {
        PartCrc crc = halves[0][c];
        crc.append(halves[1][c]);
        crcs.push_back(crc);
    }
    return result;
}

void GroupPieces::hold(std::int64_t pieceSize) {
    for (auto &buffer : buffers_)
        buffer = {};
    buffers_.assign(static_cast<std::size_t>(recovery_),
                       std::vector<unsigned char>(static_cast<std::size_t>(pieceSize), 0));
}

void GroupPieces::addHeld(int column, std::int64_t offset, const unsigned char *data, std::size_t n) {
    fed_.resize(static_cast<std::size_t>(columns_ + recovery_), BlockCrcs(block_));
    fed_[static_cast<std::size_t>(column)].add(data, n);
    std::vector<unsigned char *> out;
    for (auto &buffer : buffers_)
        out.push_back(buffer.data() + offset);
    ec_encode_data_update(static_cast<int>(n), columns_, recovery_, column, tables_.data(),
                          const_cast<unsigned char *>(data), out.data());
}

bool GroupPieces::writeHeld(RunResult &result) {
    for (int r = 0; r < recovery_; ++r) {
        Piece &piece = pieces_[static_cast<std::size_t>(r)];
        std::vector<unsigned char> &bytes = buffers_[static_cast<std::size_t>(r)];
        const std::size_t head = std::min(bytes.size(), kHeadBytes);
        piece.head.assign(reinterpret_cast<const char *>(bytes.data()), head);
        fed_[static_cast<std::size_t>(columns_ + r)].add(bytes.data(), bytes.size());
        if (!WriteAllAt(piece.file.fd(), bytes.data(), bytes.size(), 0))
            return result.fail(RunError::CannotWrite, piece.path, errno);
        bytes = {};
    }
    return true;
}

bool GroupPieces::add(int column, std::int64_t offset, const unsigned char *data, std::size_t n, bool first,
                      RunResult &result) {
    updated_ = true;
    fed_.resize(static_cast<std::size_t>(columns_ + recovery_), BlockCrcs(block_));
    fed_[static_cast<std::size_t>(column)].add(data, n);
    buffers_.resize(static_cast<std::size_t>(recovery_));
    std::vector<unsigned char *> out;
    for (int r = 0; r < recovery_; ++r) {
        auto &buffer = buffers_[static_cast<std::size_t>(r)];
        buffer.resize(n);
        Piece &piece = pieces_[static_cast<std::size_t>(r)];
        int error = 0;
        if (first)
            std::fill(buffer.begin(), buffer.end(), 0);
        else if (!ReadPaddedAt(piece.file.fd(), buffer.data(), n, offset, error))
            return result.fail(RunError::CannotRead, piece.path, error);
        out.push_back(buffer.data());
    }
    ec_encode_data_update(static_cast<int>(n), columns_, recovery_, column, tables_.data(),
                          const_cast<unsigned char *>(data), out.data());
    for (int r = 0; r < recovery_; ++r) {
        Piece &piece = pieces_[static_cast<std::size_t>(r)];
        if (!WriteAllAt(piece.file.fd(), out[static_cast<std::size_t>(r)], n, offset))
            return result.fail(RunError::CannotWrite, piece.path, errno);
        piece.written = std::max(piece.written, offset + static_cast<std::int64_t>(n));
    }
    return true;
}

void GroupPieces::amendColumnZero(std::size_t offset, const std::string &was, const std::string &now) {
    amendment_ = Amendment{offset, was, now, {}};
    for (const Piece &piece : pieces_)
        amendment_->pieceHeads.push_back(piece.head);
    for (int r = 0; r < recovery_; ++r) {
        Piece &piece = pieces_[static_cast<std::size_t>(r)];
        const unsigned char c = matrix_[static_cast<std::size_t>(r * columns_)];
        for (std::size_t i = 0; i < was.size() && offset + i < piece.head.size(); ++i)
            piece.head[offset + i] = static_cast<char>(
                static_cast<unsigned char>(piece.head[offset + i]) ^
                gf_mul(c, static_cast<unsigned char>(was[i] ^ now[i])));
    }
}

bool GroupPieces::finish(RecoveryTrailer trailer, RunResult &result) {
    trailer.version = kRecoveryVersion;
    trailer.blockSize = block_;
    trailer.group = group_;
    const int parts = trailer.geometry().partsIn(group_);
    const std::int64_t blocks = trailer.blocks();
    const auto at = [&](int column) { return table_.begin() + column * blocks; };
    if (!fed_.empty()) {
        // Columns fed in order come to the pieces' length, as write() saw them.
        table_.assign(static_cast<std::size_t>((columns_ + recovery_) * blocks), 0);
        for (int c = 0; c < columns_ + recovery_; ++c) {
            // A stream's last group has fewer parts than columns; pieces added
            // into many times are read back below.
            if ((c >= parts && c < columns_) || (updated_ && c >= columns_))
                continue;
            BlockCrcs &column = fed_[static_cast<std::size_t>(c)];
            column.padTo(trailer.pieceSize);
            const std::vector<std::uint32_t> crcs = column.crcs();
            std::copy(crcs.begin(), crcs.end(), at(c));
        }
    }
    if (amendment_) {
        // Part 0's block and the pieces' first blocks held the CRC field as it was.
        const auto length = static_cast<std::size_t>(std::min(block_, trailer.pieceSize));
        const Amendment &a = *amendment_;
        *at(0) = AmendedCrc(*at(0), length, a.offset, a.was, a.now);
        for (int r = 0; r < recovery_; ++r)
            *at(columns_ + r) = AmendedCrc(*at(columns_ + r), length, 0, a.pieceHeads[static_cast<std::size_t>(r)],
                                           pieces_[static_cast<std::size_t>(r)].head);
    }
    std::vector<std::uint32_t> pieceCrcs;
    for (int r = 0; r < recovery_; ++r) {
        Piece &piece = pieces_[static_cast<std::size_t>(r)];
        const int fd = piece.file.fd();
        if (updated_ && piece.written < trailer.pieceSize)
            if (const int error = ResizeOpenFile(fd, trailer.pieceSize); error != 0)
                return result.fail(RunError::CannotWrite, piece.path, error);
        if (updated_) {
            // Added into many times: the bytes as they now lie are read once for their CRCs.
            BlockCrcs crcs(block_);
            if (const int error = ReadBlockCrcs(fd, trailer.pieceSize, crcs); error != 0)
                return result.fail(RunError::CannotRead, piece.path, error);
            const std::vector<std::uint32_t> blockCrcs = crcs.crcs();
            std::copy(blockCrcs.begin(), blockCrcs.end(), at(columns_ + r));
            pieceCrcs.push_back(CrcOfBlocks(blockCrcs.data(), trailer.pieceSize, block_));
        } else {
            if (!WriteAllAt(fd, piece.head.data(), piece.head.size(), 0))
                return result.fail(RunError::CannotWrite, piece.path, errno);
            // The piece's CRC from its blocks' (amended above where the CRC field changed them).
            pieceCrcs.push_back(CrcOfBlocks(&*at(columns_ + r), trailer.pieceSize, block_));
        }
    }
    // The group's parts (a stream's last group has fewer than K), then its pieces.
    std::vector<std::uint32_t> table(at(0), at(parts));
    table.insert(table.end(), at(columns_), at(columns_ + recovery_));
    const std::string tableBytes = EncodeBlockTable(table);
    trailer.tableCrc = Crc32Update(0, tableBytes.data(), tableBytes.size());
    for (int r = 0; r < recovery_; ++r) {
        Piece &piece = pieces_[static_cast<std::size_t>(r)];
        const int fd = piece.file.fd();
        trailer.pieceCrc = pieceCrcs[static_cast<std::size_t>(r)];
        trailer.piece = r;
        const std::string bytes = tableBytes + EncodeRecoveryTrailer(trailer);
        if (!WriteAllAt(fd, bytes.data(), bytes.size(), trailer.pieceSize))
            return result.fail(RunError::CannotWrite, piece.path, errno);
        if (const int error = piece.file.close(); error != 0)
            return result.fail(RunError::CannotWrite, piece.path, error);
    }
    return true;
}

void GroupPieces::close() {
    for (Piece &piece : pieces_)
        piece.file.close();
}

int FinishCutRecovery(std::vector<GroupPieces> &groups, int recovery, std::int64_t length, std::int64_t partSize,
                      const std::string &header, const std::vector<PartCrc> &crcs, RunResult &result) {
    RecoveryTrailer trailer;
    trailer.recovery = recovery;
    trailer.partCount = static_cast<int>(crcs.size());
    trailer.length = length;
    trailer.partSize = partSize;
    trailer.pieceSize = partSize + static_cast<std::int64_t>(header.size());
    trailer.nameBytes = ParseHeader(header)->nameBytes;
    // Part 0's file is its header as it stands now, then a whole part of data.
    trailer.partCrcs.push_back(Crc32Combine(Crc32Update(0, header.data(), header.size()), crcs[0].data, partSize));
    for (std::size_t n = 1; n < crcs.size(); ++n)
        trailer.partCrcs.push_back(crcs[n].file());
    for (GroupPieces &group : groups)
        if (!group.finish(trailer, result))
            return -1;
    return static_cast<int>(groups.size()) * recovery;
}

} // namespace brolo
