#pragma once
// Recovery files: Reed-Solomon pieces beside a part set, from which lost or
// damaged parts are rebuilt byte for byte. The set's own files are untouched;
// a reader of the part-set format sees none of this. docs/recovery-format.md
// describes it in words.

#include "file_handle.h"
#include "recovery.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brolo {

inline constexpr std::string_view kRecoveryMagic = "BROLOREC";
// The most block rows a stripe spans. A taller stripe absorbs damage spread
// over the set better (with R = 1, 60 bytes flipped at random over a 256 MiB
// set of 10 parts sink stripes of one row in 98 patterns of 100, of 4 rows in
// 2, of 6 or 8 rows in none) but costs its encoding R x rows multiplications
// a byte; R x rows stays at 8 or under.
inline constexpr int kMostStripeRows = 8;
// The closing length-and-CRC fields, and the most a trailer can take up.
inline constexpr std::size_t kTrailerEnd = 8;
inline constexpr std::size_t kMaxTrailer = 64 * 1024;

// The coefficient piece r gives part column j: 1 / ((K + r) xor j) in GF(2^8),
// the rows K.. of ISA-L's Cauchy matrix for K = 255 - R columns. Any square
// part of a Cauchy matrix inverts, so any R lost parts of a group can be
// solved for. Rows: R; columns: `columns` (at most K); row-major. A stripe of
// h block rows is coded as RecoveryMatrix(h x R, h x k): its block of part j
// in row t is column j x h + t, its block of piece r in row u is row r x h + u.
std::vector<unsigned char> RecoveryMatrix(int recovery, int columns);
// The block rows of a stripe a cut gives a group of `parts` parts: as many as
// fit one code word (h x (k + R) <= 255), at most kMostStripeRows / R.
int StripeRowsFor(int parts, int recovery);

// The decoding rows for one code word of `columns` data columns whose
// coefficient rows are `matrix` (pieces x columns): `lost` columns solved
// from the `kept` ones and one piece each of `pieces`, in that source order
// (kept first). No value when they do not solve (only a forged file can make that so).
std::optional<std::vector<unsigned char>> DecodingRows(const std::vector<unsigned char> &matrix, int columns,
                                                       const std::vector<int> &kept,
                                                       const std::vector<int> &lost,
                                                       const std::vector<int> &pieces);
// A stripe of h rows in code-word order, column c's block in row t being
// c x h + t: the blocks at offset `o` of `count` column buffers appended to
// `into`, and the code-word columns of the parts or pieces `columns`.
void AddStripeBlocks(unsigned char *const *columns, std::size_t count, std::size_t o, int h, std::size_t block,
                     std::vector<unsigned char *> &into);
std::vector<int> StripeColumns(const std::vector<int> &columns, int h);
// ISA-L's tables for encoding with a rows x columns matrix (row-major).
std::vector<unsigned char> CodingTables(int columns, int rows, const std::vector<unsigned char> &matrix);

std::string EncodeRecoveryTrailer(const RecoveryTrailer &trailer);
// The table of block CRCs, column by column (the group's parts, then its
// pieces), as it lies in the file; and read back from a recovery file whose
// trailer is `trailer`, no value when it does not match its CRC.
std::string EncodeBlockTable(const std::vector<std::uint32_t> &table);

// A group's table of block CRCs as one of its recovery files holds it,
// checked once whole: its own CRC, and each column's blocks against the CRC
// the trailer records for that column. A small table is then held in
// memory; a large one (255 columns of 4 GiB parts hold 67 MB of it) stays in
// the file, held open, and is read a stretch at a time, so that memory stays
// bounded whatever the size of the set.
class BlockTable {
public:
    // Tables up to this many bytes are held in memory.
    static constexpr std::int64_t kInMemory = 8 << 20;
    // `columnCrc(c)`: the CRC column c's blocks must make up, or no value
    // where nothing is recorded; no table when the file's does not hold.
    static std::optional<BlockTable> Open(FileHandle file, const RecoveryTrailer &trailer,
                                          const std::function<std::optional<std::uint32_t>(int)> &columnCrc,
                                          std::int64_t inMemory = kInMemory);
    std::int64_t blocks() const { return blocks_; }
    bool inMemory() const { return !memory_.empty(); }
    // The CRCs of blocks [from, from + count) of a column into `out`; false
    // when the file cannot be read. Safe from several threads at once.
    bool read(int column, std::int64_t from, std::int64_t count, std::uint32_t *out) const;
    // One column whole.
    std::optional<std::vector<std::uint32_t>> column(int c) const;

private:
    FileHandle file_;
    std::int64_t at_ = 0; // where the table begins in the file
    std::int64_t blocks_ = 0;
    std::vector<std::uint32_t> memory_;
};
// Reads a trailer from the end of a recovery file `fileSize` bytes long; no
// value when it is not there whole, its own CRC fails or its numbers cannot
// describe a set.
std::optional<RecoveryTrailer> ParseRecoveryTrailer(std::string_view tail, std::int64_t fileSize);
std::optional<RecoveryTrailer> ReadRecoveryTrailer(int fd, std::int64_t fileSize);

// The files at recovery names of `base` (its folder and the parts' common
// name), by number; no value when the folder cannot be read (errno says why).
std::optional<std::map<int, std::string>> RecoveryNamesOf(const std::string &base);
// The trailer of the recovery file at `path`: a regular file, not a link,
// whose trailer reads and says it is file `number`.
std::optional<RecoveryTrailer> ReadRecoveryFile(const std::string &path, int number);

} // namespace brolo
