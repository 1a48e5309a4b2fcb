/*
 * Holds the byte format and the arithmetic of recovery files: the trailer at a file's end, the
 * table of block CRCs before it, the names the files go by, and the GF(2^8) matrices that code and
 * decode pieces. Reading runs from a path to ReadRecoveryFile, which takes the file's last bytes
 * and has ParseRecoveryTrailer check them before any field is used. BlockTable::Open then needs
 * such a trailer to find the table and to check it. For decoding, StripeColumns turns parts into
 * code-word columns, DecodingRows solves for the lost ones, and CodingTables prepares the result
 * for ISA-L. Encoder and parser share one fixed field order, so a change to either must be made in
 * both.
 */
#include "recovery_format.h"

#include "block_crcs.h"
#include "crc_calculator.h"
#include "file_handle.h"
#include "file_helpers.h"
#include "file_names.h"
#include "part_format.h"
#include "read_write.h"

#include <algorithm>
#include <cerrno>
#include <isa-l/erasure_code.h>

namespace brolo {

namespace {

// 8 bytes of magic, five 2-byte numbers, three 8-byte sizes, the 4-byte piece CRC and the 2-byte
// name length: 8 + 10 + 24 + 4 + 2 = 48.
constexpr std::size_t kFixedFields = 48; // magic to the name's length, inclusive

// Low byte first whatever the machine's own order: 0x0102 in two bytes is written 02 01. Bits
// above `bytes` are dropped silently, so a value must fit its field.
void Put(std::string &out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFFu);
}

// The reverse of Put, building the value from the highest byte down. It checks no bounds: the
// caller must know that `at + bytes` lies within `in`.
std::uint64_t Get(std::string_view in, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
    return value;
}

} // namespace

// The last group may be short: with 10 parts, groups of 4 and a first part of 8, it holds min(4,
// 10 - 8) = 2.
int RecoveryGeometry::partsIn(int group) const {
    return std::min(groupParts(), partCount - firstPartOf(group));
}

// The full matrix is always built for the widest code word and then trimmed, so a coefficient
// depends on R and j but not on `columns`: a short group uses the start of the same rows.
// `columns` above k would run into the next row.
std::vector<unsigned char> RecoveryMatrix(int recovery, int columns) {
    const int k = kCodeWord - recovery;
    // ISA-L writes the identity over the Cauchy rows; only the latter are ours.
    std::vector<unsigned char> full(static_cast<std::size_t>(kCodeWord * k));
    gf_gen_cauchy1_matrix(full.data(), kCodeWord, k);
    std::vector<unsigned char> rows(static_cast<std::size_t>(recovery * columns));
    for (int r = 0; r < recovery; ++r)
        for (int j = 0; j < columns; ++j)
            rows[static_cast<std::size_t>(r * columns + j)] = full[static_cast<std::size_t>((k + r) * k + j)];
    return rows;
}

// Ten parts with two pieces get min(255 / 12, 8 / 2) = min(21, 4) = 4 rows; a hundred parts get
// min(2, 4) = 2. The floor of 1 matters when R exceeds kMostStripeRows and the division gives 0.
int StripeRowsFor(int parts, int recovery) {
    return std::max(1, std::min(kCodeWord / (parts + recovery), kMostStripeRows / recovery));
}

// `blocks` rounds up and `whole` rounds down, so they differ by one exactly when the last block is
// short: a piece of 10 bytes in blocks of 4 has 3 blocks, 2 of them whole.
StripeRows::StripeRows(std::int64_t pieceSize, std::int64_t blockSize, int rows_)
    : blocks((pieceSize + blockSize - 1) / blockSize), whole(pieceSize / blockSize),
      rows(std::max(1, rows_)) {}

// `pieces` must name at least as many pieces as there are lost columns; the first e of them do the
// solving. With one lost column l and one piece p, the row is C[p][j] / C[p][l] for each kept j,
// then 1 / C[p][l] for the piece. Addition and subtraction are both xor here, which is why the
// kept terms enter with no change of sign.
std::optional<std::vector<unsigned char>> DecodingRows(const std::vector<unsigned char> &matrix, int columns,
                                                       const std::vector<int> &kept,
                                                       const std::vector<int> &lost,
                                                       const std::vector<int> &pieces) {
    // Piece q holds the sum of C[q][j] x column j. Taking the kept columns'
    // terms away leaves, for the chosen pieces P, C[P][lost] x lost; that
    // small square inverted gives the lost columns. Only it is inverted, not
    // the whole code word: a stripe of 8 rows has up to 248 columns.
    const auto e = static_cast<int>(lost.size());
    const auto at = [&](int q, int j) { return matrix[static_cast<std::size_t>(q * columns + j)]; };
    std::vector<unsigned char> square(static_cast<std::size_t>(e * e)), inverse(square.size());
    for (int p = 0; p < e; ++p)
        for (int l = 0; l < e; ++l)
            square[static_cast<std::size_t>(p * e + l)] =
                at(pieces[static_cast<std::size_t>(p)], lost[static_cast<std::size_t>(l)]);
    // The inversion overwrites `square`, which is not read again. With nothing lost it is skipped
    // and the result is an empty matrix, not a failure.
    if (e > 0 && gf_invert_matrix(square.data(), inverse.data(), e) != 0)
        return std::nullopt;
    const std::size_t sources = kept.size() + pieces.size();
    // The zeros matter when more pieces are given than columns are lost: the surplus sources keep
    // coefficient 0 and add nothing.
    std::vector<unsigned char> rows(static_cast<std::size_t>(e) * sources, 0);
    for (int l = 0; l < e; ++l) {
        unsigned char *row = rows.data() + static_cast<std::size_t>(l) * sources;
        for (std::size_t s = 0; s < kept.size(); ++s) {
            // Lost l = sum over p of inverse[l][p] x (piece p + sum over kept of C[p][kept] x kept).
            unsigned char sum = 0;
            for (int p = 0; p < e; ++p)
                sum ^= gf_mul(inverse[static_cast<std::size_t>(l * e + p)],
                              at(pieces[static_cast<std::size_t>(p)], kept[s]));
            row[s] = sum;
        }
        for (int p = 0; p < e; ++p)
            row[kept.size() + static_cast<std::size_t>(p)] = inverse[static_cast<std::size_t>(l * e + p)];
    }
    return rows;
}

// Two columns A and B with h = 2 append A+o, A+o+block, B+o, B+o+block. That is the order
// StripeColumns numbers them in, and the two must stay in step or coefficients would meet the
// wrong blocks. `into` is not cleared, so kept columns and then pieces can be gathered by
// successive calls.
void AddStripeBlocks(unsigned char *const *columns, std::size_t count, std::size_t o, int h, std::size_t block,
                     std::vector<unsigned char *> &into) {
    for (std::size_t c = 0; c < count; ++c)
        for (int t = 0; t < h; ++t)
            into.push_back(columns[c] + o + static_cast<std::size_t>(t) * block);
}

// Columns {0, 2} with h = 2 become {0, 1, 4, 5}.
std::vector<int> StripeColumns(const std::vector<int> &columns, int h) {
    std::vector<int> out;
    for (const int c : columns)
        for (int t = 0; t < h; ++t)
            out.push_back(c * h + t);
    return out;
}

// ISA-L expands each coefficient to 32 bytes of lookup table. It only reads the matrix, though its
// signature lacks the const, hence the cast.
std::vector<unsigned char> CodingTables(int columns, int rows, const std::vector<unsigned char> &matrix) {
    std::vector<unsigned char> tables(static_cast<std::size_t>(32 * columns * rows));
    ec_init_tables(columns, rows, const_cast<unsigned char *>(matrix.data()), tables.data());
    return tables;
}

std::string RecoveryPath(std::string_view base, int number) {
    std::string path(base);
    path += ".rec";
    path += std::to_string(number);
    return path;
}

// Undoes RecoveryPath for a bare file name, with 0 for a name that is not one: for base "X",
// "X.rec12" gives 12, while "X.rec" and "X.rec01" give 0. Refusing a leading zero leaves each
// number a single spelling.
int RecoveryNumberOf(std::string_view name, std::string_view baseName) {
    constexpr std::string_view kTag = ".rec";
    if (name.size() <= baseName.size() + kTag.size() || name.substr(0, baseName.size()) != baseName ||
        name.substr(baseName.size(), kTag.size()) != kTag)
        return 0;
    const std::string_view digits = name.substr(baseName.size() + kTag.size());
    // The length test above guarantees at least one digit, so digits[0] exists. Six digits at most
    // keep std::stoi within an int.
    if (digits.size() > 6 || digits[0] == '0' || !std::all_of(digits.begin(), digits.end(), [](char c) {
            return c >= '0' && c <= '9';
        }))
        return 0;
    return std::stoi(std::string(digits));
}

std::int64_t RecoveryTrailer::partFileSize(int n) const {
    PartHeader header;
    header.length = length;
    header.partSize = partSize;
    header.headerLength = headerLength();
    return ExpectedPartFileSize(header, n);
}

// Without a block table the whole piece counts as one block.
std::int64_t RecoveryTrailer::blocks() const { return hasBlocks() ? BlocksIn(pieceSize, blockSize) : 1; }

// Group, piece, their CRCs and the stripe rows are left out because they may differ between files
// of one set: a short last group, for one, can have taller stripes.
bool RecoveryTrailer::sameSet(const RecoveryTrailer &other) const {
    return version == other.version && blockSize == other.blockSize && recovery == other.recovery && partCount == other.partCount && length == other.length &&
           partSize == other.partSize && pieceSize == other.pieceSize && nameBytes == other.nameBytes &&
           partCrcs == other.partCrcs;
}

// The fields added by later versions come after the part CRCs, so the offsets of everything before
// them are the same in every version.
std::string EncodeRecoveryTrailer(const RecoveryTrailer &t) {
    std::string out(kRecoveryMagic);
    Put(out, static_cast<std::uint64_t>(t.version), 2);
    Put(out, static_cast<std::uint64_t>(t.recovery), 2);
    Put(out, static_cast<std::uint64_t>(t.group), 2);
    Put(out, static_cast<std::uint64_t>(t.piece), 2);
    Put(out, static_cast<std::uint64_t>(t.partCount), 2);
    Put(out, static_cast<std::uint64_t>(t.length), 8);
    Put(out, static_cast<std::uint64_t>(t.partSize), 8);
    Put(out, static_cast<std::uint64_t>(t.pieceSize), 8);
    Put(out, t.pieceCrc, 4);
    Put(out, t.nameBytes.size(), 2);
    out += t.nameBytes;
    for (const std::uint32_t crc : t.partCrcs)
        Put(out, crc, 4);
    if (t.version >= 2)
        Put(out, static_cast<std::uint64_t>(t.blockSize), 4);
    if (t.version >= 3)
        Put(out, static_cast<std::uint64_t>(t.stripeRows), 2);
    if (t.version >= 2)
        Put(out, t.tableCrc, 4);
    // The length counts itself and the CRC after it: version 1 with a 3-byte name and 2 parts
    // gives 48 + 3 + 8 + 8 = 67. It must be written before the CRC, which covers it.
    Put(out, out.size() + kTrailerEnd, 4);
    Put(out, Crc32Update(0, out.data(), out.size()), 4);
    return out;
}

std::optional<RecoveryTrailer> ParseRecoveryTrailer(std::string_view tail, std::int64_t fileSize) {
    if (tail.size() < kFixedFields + kTrailerEnd)
        return std::nullopt;
    // The length sits eight bytes from the end, so the trailer's start is found from behind,
    // whatever else `tail` holds before it. It is bounded before use, which also keeps the fixed
    // fields readable.
    const std::size_t size = static_cast<std::size_t>(Get(tail, tail.size() - 8, 4));
    if (size < kFixedFields + kTrailerEnd || size > tail.size())
        return std::nullopt;
    const std::string_view t = tail.substr(tail.size() - size);
    const auto version = static_cast<int>(Get(t, 8, 2));
    if (Crc32Update(0, t.data(), size - 4) != Get(t, size - 4, 4) || t.substr(0, 8) != kRecoveryMagic ||
        version < 1 || version > kRecoveryVersion)
        return std::nullopt;
    RecoveryTrailer r;
    r.version = version;
    r.recovery = static_cast<int>(Get(t, 10, 2));
    r.group = static_cast<int>(Get(t, 12, 2));
    r.piece = static_cast<int>(Get(t, 14, 2));
    r.partCount = static_cast<int>(Get(t, 16, 2));
    const std::uint64_t length = Get(t, 18, 8), partSize = Get(t, 26, 8), pieceSize = Get(t, 34, 8);
    r.pieceCrc = static_cast<std::uint32_t>(Get(t, 42, 4));
    const std::size_t nameLength = static_cast<std::size_t>(Get(t, 46, 2));
    // Numbers that no cut could have written.
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 62;
    // Compared while still unsigned, so a huge value cannot turn negative in the casts below.
    // Under 2^62, two of these sizes also add up without overflowing. A length above the part size
    // means at least two parts.
    if (length >= kLimit || partSize == 0 || partSize >= kLimit || pieceSize <= partSize ||
        pieceSize - partSize > kHeaderWindow || length <= partSize)
        return std::nullopt;
    r.length = static_cast<std::int64_t>(length);
    r.partSize = static_cast<std::int64_t>(partSize);
    r.pieceSize = static_cast<std::int64_t>(pieceSize);
    // The order counts: recovery and part count are proved before geometry() relies on them. The
    // exact size then guarantees that the name, the CRCs and the block fields lie inside the
    // trailer. The 10 bytes of version 3 are block size 4, stripe rows 2 and table CRC 4; version
    // 2 lacks the rows.
    if (r.recovery < 1 || r.recovery > kMaxRecovery || r.partCount != PartCountFor(r.length, r.partSize) ||
        r.partCount > kMaxParts || r.group >= r.geometry().groups() || r.piece >= r.recovery ||
        size != kFixedFields + nameLength + 4 * static_cast<std::size_t>(r.partCount) +
                    (version >= 3   ? 10
                     : version == 2 ? 8
                                    : 0) +
                    kTrailerEnd)
        return std::nullopt;
    if (version >= 2) {
        const std::size_t at = kFixedFields + nameLength + 4 * static_cast<std::size_t>(r.partCount);
        r.blockSize = static_cast<std::int64_t>(Get(t, at, 4));
        r.stripeRows = version >= 3 ? static_cast<int>(Get(t, at + 4, 2)) : 1;
        r.tableCrc = static_cast<std::uint32_t>(Get(t, at + (version >= 3 ? 6 : 4), 4));
        // A stripe is one code word: its blocks, h x (k + R), fit GF(2^8)'s 255.
        if (r.stripeRows < 1 || r.stripeRows * r.columns() > kCodeWord)
            return std::nullopt;
        // The block size follows from the part size, as every cut derives it:
        // a smaller one claimed by a forged file would make its table many
        // times larger than a real one.
        if (r.blockSize != BlockSizeFor(r.partSize))
            return std::nullopt;
    }
    // Piece, table and trailer must fill the file exactly, so a truncated or lengthened file
    // fails. The test waits until here because the table's length needs the block fields.
    if (fileSize != r.pieceSize + r.tableLength() + static_cast<std::int64_t>(size))
        return std::nullopt;
    r.nameBytes = std::string(t.substr(kFixedFields, nameLength));
    for (int n = 0; n < r.partCount; ++n)
        r.partCrcs.push_back(
            static_cast<std::uint32_t>(Get(t, kFixedFields + nameLength + 4 * static_cast<std::size_t>(n), 4)));
    return r;
}

std::string EncodeBlockTable(const std::vector<std::uint32_t> &table) {
    std::string out;
    out.reserve(table.size() * 4);
    for (const std::uint32_t crc : table)
        Put(out, crc, 4);
    return out;
}

std::optional<BlockTable> BlockTable::Open(FileHandle file, const RecoveryTrailer &trailer,
                                           const std::function<std::optional<std::uint32_t>(int)> &columnCrc,
                                           std::int64_t inMemory) {
    if (!trailer.hasBlocks() || !file.valid())
        return std::nullopt;
    BlockTable table;
    table.at_ = trailer.pieceSize;
    table.blocks_ = trailer.blocks();
    const auto length = static_cast<std::size_t>(trailer.tableLength());
    const bool held = trailer.tableLength() <= inMemory;
    if (held)
        table.memory_.resize(length / 4);
    // One pass a stretch at a time: the table's CRC, and each column's CRC
    // from its blocks', which must be the one its trailer records.
    std::string bytes(std::min<std::size_t>(length, std::size_t{1} << 20), '\0');
    // `column` and `entry` live outside the loop because a column's blocks may continue in the
    // next stretch.
    std::uint32_t crc = 0, column = 0;
    std::int64_t entry = 0;
    for (std::size_t at = 0; at < length; at += bytes.size()) {
        const std::size_t n = std::min(bytes.size(), length - at);
        if (ReadFullAt(file.fd(), bytes.data(), n, table.at_ + static_cast<std::int64_t>(at)) != static_cast<long long>(n))
            return std::nullopt;
        crc = Crc32Update(crc, bytes.data(), n);
        for (std::size_t i = 0; i < n / 4; ++i, ++entry) {
            const auto value = static_cast<std::uint32_t>(Get(std::string_view(bytes.data(), n), 4 * i, 4));
            if (held)
                table.memory_[static_cast<std::size_t>(entry)] = value;
            const std::int64_t b = entry % table.blocks_;
            // Joins the CRC so far with the next block's, without the data, and so needs that
            // block's true length: a piece of 10 bytes in blocks of 4 joins lengths 4, 4 and 2.
            // Each column restarts from 0, the CRC of no bytes.
            column = Crc32Combine(b == 0 ? 0 : column, value,
                                  std::min(trailer.blockSize, trailer.pieceSize - b * trailer.blockSize));
            if (b + 1 == table.blocks_) {
                const auto wanted = columnCrc(static_cast<int>(entry / table.blocks_));
                if (wanted && *wanted != column)
                    return std::nullopt;
            }
        }
    }
    if (crc != trailer.tableCrc)
        return std::nullopt;
    // read() tells the two kinds of table apart by whether `memory_` is empty, so the file is kept
    // only when the entries are not.
    if (!held)
        table.file_ = std::move(file);
    return table;
}

// Entries lie column after column: with 100 blocks a column, block 5 of column 2 is entry 205, at
// byte 820 of the table. The range is not checked here; the caller keeps from + count within
// blocks().
bool BlockTable::read(int column, std::int64_t from, std::int64_t count, std::uint32_t *out) const {
    if (count <= 0)
        return true;
    const auto first = static_cast<std::size_t>(column * blocks_ + from);
    if (!memory_.empty()) {
        std::copy_n(memory_.begin() + static_cast<std::ptrdiff_t>(first), count, out);
        return true;
    }
    std::string bytes(static_cast<std::size_t>(count) * 4, '\0');
    if (ReadFullAt(file_.fd(), bytes.data(), bytes.size(), at_ + static_cast<std::int64_t>(first) * 4) !=
        static_cast<long long>(bytes.size()))
        return false;
    for (std::int64_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint32_t>(Get(bytes, 4 * static_cast<std::size_t>(i), 4));
    return true;
}

std::optional<std::vector<std::uint32_t>> BlockTable::column(int c) const {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(blocks_));
    if (!read(c, 0, blocks_, out.data()))
        return std::nullopt;
    return out;
}

// One read suffices, since the trailer's length is found in the tail itself. A trailer claiming
// more than kMaxTrailer exceeds what was read and is refused.
std::optional<RecoveryTrailer> ReadRecoveryTrailer(int fd, std::int64_t fileSize) {
    const std::int64_t take = std::min<std::int64_t>(fileSize, kMaxTrailer);
    if (take <= 0)
        return std::nullopt;
    std::string tail(static_cast<std::size_t>(take), '\0');
    if (ReadFullAt(fd, tail.data(), tail.size(), fileSize - take) != static_cast<long long>(tail.size()))
        return std::nullopt;
    return ParseRecoveryTrailer(tail, fileSize);
}

// Goes by names alone and opens nothing, so a number found here may still belong to a damaged
// file. An empty map means the folder was read and held none.
std::optional<std::map<int, std::string>> RecoveryNamesOf(const std::string &base) {
    const std::string folder = WithTrailingSeparator(FolderOfPath(base));
    const std::string name = FileNameOfPath(base);
    int error = 0;
    const auto names = NamesInFolder(folder, error);
    if (!names)
        return std::nullopt;
    std::map<int, std::string> found;
    for (const std::string &entry : *names)
        if (const int number = RecoveryNumberOf(entry, name); number > 0)
            found[number] = RecoveryPath(base, number);
    return found;
}

std::optional<RecoveryTrailer> ReadRecoveryFile(const std::string &path, int number) {
    FileHandle file = FileHandle::OpenRegular(path, false);
    if (!file.valid())
        return std::nullopt;
    auto trailer = ReadRecoveryTrailer(file.fd(), file.length());
    // An intact trailer is not enough: a file renamed or copied to another number would otherwise
    // pass for a different piece.
    if (!trailer || trailer->geometry().fileNumber(trailer->group, trailer->piece) != number)
        return std::nullopt;
    return trailer;
}

} // namespace brolo
