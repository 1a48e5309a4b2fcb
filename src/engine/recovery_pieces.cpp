// Recovery pieces as a cut writes them, one group's R files at a time.

#include "recovery_pieces.h"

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
    // The last read takes only what is left: 2.5 MiB goes as 1, 1 and 0.5 MiB. Reads need not
    // match the block size, as crcs is fed whatever arrives, in order.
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

// Sets up one code for each stripe height and an empty CRC table. A rows value of zero or less
// means the height is worked out from columns and recovery; a positive one is used as given, as
// when a repair must match files already written.
GroupPieces::GroupPieces(int recovery, int group, int columns, std::int64_t partSize, std::int64_t pieceSize,
                         int rows)
    : recovery_(recovery), group_(group), columns_(columns), block_(BlockSizeFor(partSize)),
      blocks_(BlocksIn(pieceSize, block_)), pieceSize_(pieceSize),
      rows_(rows > 0 ? rows : StripeRowsFor(columns, recovery)), pieces_(static_cast<std::size_t>(recovery)) {
    // A stripe of fewer rows (the last of whole blocks, a short last block) is a code word of its own size.
    for (int h = 1; h <= rows_; ++h) {
        Code code;
        // Every block in a stripe is a source of its own, so with 3 columns, 2 pieces and h = 4
        // the matrix makes 8 outputs from 12 sources. The code for h lands at index h - 1.
        code.matrix = RecoveryMatrix(h * recovery, h * columns);
        code.tables = CodingTables(h * columns, h * recovery, code.matrix);
        codes_.push_back(std::move(code));
    }
    // One run of blocks_ CRCs per column: the parts' runs first, then the pieces'. Piece r is
    // therefore column columns_ + r wherever the table is indexed.
    table_.assign(static_cast<std::size_t>((columns + recovery) * blocks_), 0);
}

// Copies the start of each piece's blocks in the first stripe. amendColumnZero() changes these
// copies in memory and finish() writes them back, so the piece data need not be read again when
// part 0's header changes.
void GroupPieces::keepHeads(const std::function<const unsigned char *(int piece, int row)> &rowAt,
                            std::int64_t pieceSize) {
    const int rows = stripeRows(pieceSize).rowsIn(0);
    for (int r = 0; r < recovery_; ++r) {
        Piece &piece = pieces_[static_cast<std::size_t>(r)];
        piece.heads.assign(static_cast<std::size_t>(rows), {});
        for (int u = 0; u < rows; ++u) {
            // A piece that ends inside this block gives a shorter head, never bytes past its end.
            const auto length = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(kHeadBytes), pieceSize - u * block_));
            piece.heads[static_cast<std::size_t>(u)].assign(reinterpret_cast<const char *>(rowAt(r, u)),
                                                            length);
        }
    }
}

// Creates the group's files, numbered from 1 across all groups: with 3 pieces a group, group 2
// gets files 7, 8 and 9. On failure it stops at once, and the pieces made before that stay open in
// pieces_.
bool GroupPieces::create(const std::string &base, RunResult &result, const std::string &suffix,
                         std::uint32_t permissions) {
    for (int r = 0; r < recovery_; ++r) {
        Piece &piece = pieces_[static_cast<std::size_t>(r)];
        piece.path = RecoveryPath(base, group_ * recovery_ + r + 1) + suffix;
        if (const int error = piece.file.create(piece.path); error != 0)
            return result.fail(RunError::CannotCreate, piece.path, error);
        if (const int error = LimitPermissions(piece.file.fd(), permissions); error != 0)
            return result.fail(RunError::CannotWrite, piece.path, error);
    }
    return true;
}

bool GroupPieces::create(const std::string &base, std::vector<std::string> &created, RunResult &result) {
    const bool made = create(base, result, {}, 0777);
    // Gathered even when create() failed partway, so the caller learns of the files that were made
    // before the error.
    for (const Piece &piece : pieces_)
        if (piece.file.made())
            created.push_back(piece.path);
    return made;
}

// Lets go of the files' names, so that they are no longer removed along with this object. Meant
// for when the files are to stay.
void GroupPieces::keepNames() {
    for (Piece &piece : pieces_)
        piece.file.release();
}

// Encodes one stretch of all columns, records its block CRCs, and writes the pieces' share at the
// same offset. The offset has to be the start of a stripe. Stretches of different offsets touch
// different table entries and file ranges, and only the one at offset 0 sets the heads.
bool GroupPieces::write(std::int64_t offset, unsigned char *const *data, unsigned char *const *out, std::size_t n,
                        RunResult &result) {
    const auto block = static_cast<std::size_t>(block_);
    // With one row a stripe is a single block of each part, so byte i of each output depends only
    // on byte i of the sources, and the whole stretch can go through in one call.
    if (rows_ == 1) {
        ec_encode_data(static_cast<int>(n), columns_, recovery_,
                       const_cast<unsigned char *>(code(1).tables.data()), const_cast<unsigned char **>(data),
                       const_cast<unsigned char **>(out));
    } else {
        // Stripe by stripe: block t of part j is source j x h + t, block u of piece r output r x h + u.
        const StripeRows shape = stripeRows(pieceSize_);
        std::vector<unsigned char *> sources, outputs;
        for (std::int64_t s = shape.stripeOf(offset / block_); s < shape.stripes(); ++s) {
            const std::int64_t first = shape.firstBlockOf(s);
            // Where the stripe begins within this stretch. Were offset in the middle of a stripe,
            // this would wrap to a huge value and the loop would end at once with nothing encoded.
            const auto o = static_cast<std::size_t>(first * block_ - offset);
            if (o >= n)
                break;
            const int h = shape.rowsIn(s);
            // Shorter than a block only for the short block at the end of the pieces, which is a
            // stripe of its own.
            const std::size_t length = std::min(block, n - o);
            sources.clear();
            outputs.clear();
            // With h = 4, block 1 of part 2 becomes source 9. The order must be the one the matrix
            // was built for, which addHeld() and amendColumnZero() follow too.
            AddStripeBlocks(data, static_cast<std::size_t>(columns_), o, h, block, sources);
            AddStripeBlocks(out, static_cast<std::size_t>(recovery_), o, h, block, outputs);
            ec_encode_data(static_cast<int>(length), columns_ * h, recovery_ * h,
                           const_cast<unsigned char *>(code(h).tables.data()), sources.data(),
                           outputs.data());
        }
    }
    // Stretches begin on block boundaries: each column's blocks here are whole.
    const auto first = static_cast<std::size_t>(offset / block_);
    for (int j = 0; j < columns_; ++j)
        CrcEachBlock(data[j], n, block, row(j) + first);
    for (int r = 0; r < recovery_; ++r)
        CrcEachBlock(out[r], n, block, row(columns_ + r) + first);
    // The heads come from the output buffers, so the first stretch has to hold the start of every
    // row of the first stripe.
    if (offset == 0)
        keepHeads([&](int r, int u) { return out[r] + static_cast<std::size_t>(u) * block; }, pieceSize_);
    for (int r = 0; r < recovery_; ++r) {
        Piece &piece = pieces_[static_cast<std::size_t>(r)];
        if (!WriteAllAt(piece.file.fd(), out[r], n, offset))
            return result.fail(RunError::CannotWrite, piece.path, errno);
    }
    return true;
}

// Reads the parts, encodes them through write() and returns the parts' CRCs. There must be as many
// paths as columns_, since write() takes that many sources and finds its outputs right after them.
// On failure crcs is left as it was.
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
    // Only the first half reads the start of part 0, so only its CRC has a header to tell from the
    // data.
    halves[0][0].headerLength = headerLength;
    const auto step = [&](int half, std::int64_t at, std::size_t n, StripeBlocks &blocks, RunResult &failure) {
        for (std::size_t c = 0; c < k; ++c) {
            const std::size_t valid = BytesWithin(sizes[c], at, n);
            int error = 0;
            if (!ReadPaddedAt(parts[c].fd(), blocks[c], valid, at, error))
                return failure.fail(RunError::CannotRead, paths[c], error);
            // A part shorter than the pieces is encoded as if zeros followed it. The padding stays
            // out of the part's own CRC and out of the progress count, which both cover only the
            // bytes in the file.
            std::memset(blocks[c] + valid, 0, n - valid);
            halves[half][c].add(blocks[c], valid);
            read += static_cast<std::int64_t>(valid);
        }
        // The header is copied from the first stretch alone, so it has to fit within it.
        if (head != nullptr && headerLength > 0 && at == 0)
            head->assign(reinterpret_cast<const char *>(blocks[0]), static_cast<std::size_t>(headerLength));
        return write(at, blocks.pointers(), blocks.pointers() + k, n, failure);
    };
    // The stripe unit is handed on because write() needs its stretches to begin where a stripe
    // does.
    result =
        RunStripes(host, k + static_cast<std::size_t>(recovery_), pieceSize_, step, report, stripeUnit());
    if (!result.good())
        return result;
    crcs.clear();
    for (std::size_t c = 0; c < k; ++c) {
        PartCrc crc = halves[0][c];
        // Order matters here: the second half's bytes follow the first's in the file.
        crc.append(halves[1][c]);
        crcs.push_back(crc);
    }
    return result;
}

// Starts pieces that are built wholly in memory. The zeros are needed, as addHeld() adds into what
// the buffers hold. The order is hold(), addHeld() for the data, writeHeld(), then finish().
void GroupPieces::hold(std::int64_t pieceSize) {
    for (auto &buffer : buffers_)
        buffer = {};
    buffers_.assign(static_cast<std::size_t>(recovery_),
                       std::vector<unsigned char>(static_cast<std::size_t>(pieceSize), 0));
}

// Adds one part's bytes into the held pieces. Adding is XOR, so each byte must come once: a second
// time would cancel the first. A column's bytes must come in order for its running CRCs, but parts
// left short need no zeros, which would add nothing.
void GroupPieces::addHeld(int column, std::int64_t offset, const unsigned char *data, std::size_t n) {
    fed_.resize(static_cast<std::size_t>(columns_ + recovery_), BlockCrcs(block_));
    fed_[static_cast<std::size_t>(column)].add(data, n);
    std::vector<unsigned char *> out;
    if (rows_ == 1) {
        for (auto &buffer : buffers_)
            out.push_back(buffer.data() + offset);
        ec_encode_data_update(static_cast<int>(n), columns_, recovery_, column,
                              const_cast<unsigned char *>(code(1).tables.data()),
                              const_cast<unsigned char *>(data), out.data());
        return;
    }
    // A row at a time: each of its bytes goes into the pieces' rows of its stripe.
    const StripeRows shape = stripeRows(static_cast<std::int64_t>(buffers_[0].size()));
    // Cut at block boundaries, since the next block is another source and may lie in another
    // stripe.
    for (std::size_t done = 0; done < n;) {
        const std::int64_t at = offset + static_cast<std::int64_t>(done);
        const std::int64_t b = at / block_;
        const auto within = static_cast<std::size_t>(at - b * block_);
        const std::size_t take = std::min(n - done, static_cast<std::size_t>(block_) - within);
        const std::int64_t s = shape.stripeOf(b), first = shape.firstBlockOf(s);
        const int h = shape.rowsIn(s);
        out.clear();
        for (auto &buffer : buffers_)
            for (int u = 0; u < h; ++u)
                out.push_back(buffer.data() + (first + u) * block_ + static_cast<std::int64_t>(within));
        // If the stripe begins at block 4 with h = 4, block 6 of column 1 is source 1 x 4 + 2 = 6.
        // All the stripe's output rows change, at the same place within their blocks.
        ec_encode_data_update(static_cast<int>(take), columns_ * h, recovery_ * h,
                              column * h + static_cast<int>(b - first),
                              const_cast<unsigned char *>(code(h).tables.data()),
                              const_cast<unsigned char *>(data + done), out.data());
        done += take;
    }
}

bool GroupPieces::writeHeld(RunResult &result) {
    // Done before the loop below, which empties the buffers that give both the heads and the piece
    // size.
    keepHeads([&](int r, int u) { return buffers_[static_cast<std::size_t>(r)].data() + u * block_; },
              static_cast<std::int64_t>(buffers_[0].size()));
    for (int r = 0; r < recovery_; ++r) {
        Piece &piece = pieces_[static_cast<std::size_t>(r)];
        std::vector<unsigned char> &bytes = buffers_[static_cast<std::size_t>(r)];
        // The pieces' CRCs join the parts' in fed_, which addHeld() has already sized, so finish()
        // need not read these files back.
        fed_[static_cast<std::size_t>(columns_ + r)].add(bytes.data(), bytes.size());
        if (!WriteAllAt(piece.file.fd(), bytes.data(), bytes.size(), 0))
            return result.fail(RunError::CannotWrite, piece.path, errno);
        bytes = {};
    }
    return true;
}

// Adds a part's bytes into pieces kept on disk: read, XOR, write back. Pass first for a range no
// column has been added to yet; it then starts from zeros instead of a read. As in addHeld(), each
// byte may be added only once.
bool GroupPieces::add(int column, std::int64_t offset, const unsigned char *data, std::size_t n, bool first,
                      RunResult &result) {
    // Tells finish() that the pieces' bytes changed after they were first written, so their CRCs
    // must be taken from the files.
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
    // A stream's group does not know its parts' count: its stripes are one row each.
    ec_encode_data_update(static_cast<int>(n), columns_, recovery_, column,
                          const_cast<unsigned char *>(code(1).tables.data()),
                          const_cast<unsigned char *>(data), out.data());
    for (int r = 0; r < recovery_; ++r) {
        Piece &piece = pieces_[static_cast<std::size_t>(r)];
        if (!WriteAllAt(piece.file.fd(), out[static_cast<std::size_t>(r)], n, offset))
            return result.fail(RunError::CannotWrite, piece.path, errno);
        // The furthest byte written so far, by which finish() knows whether the file still has to
        // be lengthened.
        piece.written = std::max(piece.written, offset + static_cast<std::int64_t>(n));
    }
    return true;
}

// Carries a change of part 0's first bytes into the pieces without encoding again: the code is
// linear, so each output changes by its coefficient times the difference. was and now must be
// equally long. Only the heads in memory change; finish() writes them and corrects the CRCs. Call
// it once per group, as a second call would replace the record of the first.
void GroupPieces::amendColumnZero(std::size_t offset, const std::string &was, const std::string &now) {
    amendment_ = Amendment{offset, was, now, {}};
    // The heads as they were are kept, because amendTable() needs both old and new bytes.
    for (const Piece &piece : pieces_)
        amendment_->pieceHeads.push_back(piece.heads);
    // Part 0's first block is source 0 of the first stripe, which every row of every piece there takes in.
    const int h = stripeRows(pieceSize_).rowsIn(0);
    const std::vector<unsigned char> &matrix = code(h).matrix;
    for (int r = 0; r < recovery_; ++r) {
        Piece &piece = pieces_[static_cast<std::size_t>(r)];
        for (int u = 0; u < h && u < static_cast<int>(piece.heads.size()); ++u) {
            std::string &head = piece.heads[static_cast<std::size_t>(u)];
            // The entry for source 0 in output row r x h + u, each row being columns_ x h wide:
            // with 3 columns, h = 2, r = 1 and u = 0 it is entry 12.
            const unsigned char c = matrix[static_cast<std::size_t>((r * h + u) * columns_ * h)];
            // If a byte goes from 0x12 to 0x10, the difference is 0x02; with coefficient 3, 0x06
            // is XORed into the head.
            for (std::size_t i = 0; i < was.size() && offset + i < head.size(); ++i)
                head[offset + i] = static_cast<char>(static_cast<unsigned char>(head[offset + i]) ^
                                                     gf_mul(c, static_cast<unsigned char>(was[i] ^ now[i])));
        }
    }
}

void GroupPieces::amendTable(std::int64_t pieceSize, std::int64_t blocks) {
    // Part 0's block and the pieces' first blocks held the CRC field as it was.
    const auto at = [&](int column) { return table_.begin() + column * blocks; };
    // A CRC can only be amended knowing how many bytes it covers, and the piece's last block may
    // be short.
    const auto length = [&](int row) { return static_cast<std::size_t>(std::min(block_, pieceSize - row * block_)); };
    const Amendment &a = *amendment_;
    *at(0) = AmendedCrc(*at(0), length(0), a.offset, a.was, a.now);
    // For the pieces the whole head counts as the change, from offset 0. Bytes that stayed the
    // same make no difference to the result.
    for (int r = 0; r < recovery_; ++r) {
        const auto &heads = pieces_[static_cast<std::size_t>(r)].heads;
        for (std::size_t u = 0; u < heads.size(); ++u)
            *(at(columns_ + r) + static_cast<std::ptrdiff_t>(u)) =
                AmendedCrc(*(at(columns_ + r) + static_cast<std::ptrdiff_t>(u)), length(static_cast<int>(u)), 0,
                           a.pieceHeads[static_cast<std::size_t>(r)][u], heads[u]);
    }
}

// Completes each file as piece, block table, trailer, then closes it. The trailer is a copy, so
// the fields set here do not reach the next group. Once the files are closed this cannot be run
// again.
bool GroupPieces::finish(RecoveryTrailer trailer, RunResult &result, bool flush) {
    // A cut writes the newest version; a repair remakes files of their family's.
    trailer.version = std::max(trailer.version, 2);
    trailer.stripeRows = rows_;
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
            // Counts the missing tail of a short part as zeros, as the encoding did.
            column.padTo(trailer.pieceSize);
            const std::vector<std::uint32_t> crcs = column.crcs();
            std::copy(crcs.begin(), crcs.end(), at(c));
        }
    }
    // After the fed CRCs are copied in, which would overwrite the amendment, and before the
    // pieces' CRCs are worked out from the table.
    if (amendment_)
        amendTable(trailer.pieceSize, blocks);
    std::vector<std::uint32_t> pieceCrcs;
    for (int r = 0; r < recovery_; ++r) {
        Piece &piece = pieces_[static_cast<std::size_t>(r)];
        const int fd = piece.file.fd();
        // The read back below covers the full piece length, and the table is written right after
        // it.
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
            // Row u's head goes back to the start of block u, amended or not.
            for (std::size_t u = 0; u < piece.heads.size(); ++u)
                if (!WriteAllAt(fd, piece.heads[u].data(), piece.heads[u].size(),
                                static_cast<std::int64_t>(u) * block_))
                    return result.fail(RunError::CannotWrite, piece.path, errno);
            // The piece's CRC from its blocks' (amended above where the CRC field changed them).
            pieceCrcs.push_back(CrcOfBlocks(&*at(columns_ + r), trailer.pieceSize, block_));
        }
    }
    // The group's parts (a stream's last group has fewer than K), then its pieces.
    std::vector<std::uint32_t> table(at(0), at(parts));
    // With five columns, three parts and two pieces, the runs of columns 3 and 4 are left out and
    // the table has five runs.
    table.insert(table.end(), at(columns_), at(columns_ + recovery_));
    const std::string tableBytes = EncodeBlockTable(table);
    trailer.tableCrc = Crc32Update(0, tableBytes.data(), tableBytes.size());
    for (int r = 0; r < recovery_; ++r) {
        Piece &piece = pieces_[static_cast<std::size_t>(r)];
        const int fd = piece.file.fd();
        // Only this and the piece number differ between the group's files; the table and its CRC
        // are the same in each.
        trailer.pieceCrc = pieceCrcs[static_cast<std::size_t>(r)];
        trailer.piece = r;
        const std::string bytes = tableBytes + EncodeRecoveryTrailer(trailer);
        if (!WriteAllAt(fd, bytes.data(), bytes.size(), trailer.pieceSize))
            return result.fail(RunError::CannotWrite, piece.path, errno);
        if (const int error = flush ? piece.file.flush() : 0; error != 0)
            return result.fail(RunError::CannotWrite, piece.path, error);
        // A write error may show only on closing, so a failure here counts as one.
        if (const int error = piece.file.close(); error != 0)
            return result.fail(RunError::CannotWrite, piece.path, error);
    }
    return true;
}

// Fills in what all groups share and finishes each. Returns the number of recovery files, 6 for 3
// groups of 2, or -1 with the reason in result. If the header changed after part 0 was encoded,
// amendColumnZero() must have been called on its group first, or the pieces would match the old
// header.
int FinishCutRecovery(std::vector<GroupPieces> &groups, int recovery, std::int64_t length, std::int64_t partSize,
                      const std::string &header, const std::vector<PartCrc> &crcs, RunResult &result,
                      bool flush) {
    RecoveryTrailer trailer;
    trailer.recovery = recovery;
    trailer.partCount = static_cast<int>(crcs.size());
    trailer.length = length;
    trailer.partSize = partSize;
    // Part 0's file is the longest, having the header before its data, so the pieces are as long:
    // a part size of 1,000,000 and a header of 4,096 give 1,004,096.
    trailer.pieceSize = partSize + static_cast<std::int64_t>(header.size());
    // The header must be one that ParseHeader() accepts, as its result is used directly.
    trailer.nameBytes = ParseHeader(header)->nameBytes;
    // Part 0's file is its header as it stands now, then a whole part of data.
    trailer.partCrcs.push_back(Crc32Combine(Crc32Update(0, header.data(), header.size()), crcs[0].data, partSize));
    for (std::size_t n = 1; n < crcs.size(); ++n)
        trailer.partCrcs.push_back(crcs[n].file());
    for (GroupPieces &group : groups)
        if (!group.finish(trailer, result, flush))
            return -1;
    return static_cast<int>(groups.size()) * recovery;
}

} // namespace brolo
