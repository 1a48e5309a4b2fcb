#pragma once
// Writing recovery pieces during a cut, and using them: which parts of a set
// are lost or damaged, and rebuilding them.

#include "block_crcs.h"
#include "crc_calculator.h"
#include "file_handle.h"
#include "part_format.h"
#include "part_set.h"
#include "recovery_format.h"
#include "run.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brolo {

// The R recovery files of one group, as a cut writes them. Either every piece
// is written in order from its start (write: the cut of a file, which reads
// the group's parts side by side), or each part's bytes are added into them
// as they come (add: the cut of a stream, which holds R blocks, not R pieces).
class GroupPieces {
public:
    // columns: the parts the group will hold, or K when that is not known yet;
    // the block size follows the part size; pieceSize: the length of every
    // piece (part 0's file), 0 while a stream's header is not known (then
    // write() is not used).
    // rows: the block rows of each stripe (0: as a cut chooses for `columns`
    // parts; a stream's K columns give 1).
    GroupPieces(int recovery, int group, int columns, std::int64_t partSize, std::int64_t pieceSize,
                int rows = 0);
    // What RunStripes must keep whole: a stripe of every row.
    std::size_t stripeUnit() const { return stripeRows(pieceSize_).unit(); }

    // Creates NAME.rec... (+ suffix) exclusively; each path joins `created` as it is made.
    // Each is narrowed to `permissions`: protecting a set makes nothing of it easier to read.
    bool create(const std::string &base, std::vector<std::string> &created, RunResult &result,
                const std::string &suffix = {}, std::uint32_t permissions = 0777);
    // Encodes whole stripes: `data` holds a block of each column at `offset`
    // (a multiple of stripeUnit()), `n` bytes each (zero beyond a part's
    // end); the pieces' bytes there go into `out` (a block for each) and are
    // written. Two threads may write at once, one for each half of the
    // pieces, each in order from the start of its half.
    bool write(std::int64_t offset, unsigned char *const *data, unsigned char *const *out, std::size_t n,
               RunResult &result);
    // Adds column j's bytes at `offset` into the pieces; `first`: nothing was
    // added at those offsets yet, so nothing is read back.
    bool add(int column, std::int64_t offset, const unsigned char *data, std::size_t n, bool first,
             RunResult &result);
    // Holds the pieces in memory while the group's parts are added to them in
    // order (a cut whose pieces are small: they stay in the cache); writeHeld()
    // writes them out in one go, as write() would have.
    void hold(std::int64_t pieceSize);
    void addHeld(int column, std::int64_t offset, const unsigned char *data, std::size_t n);
    bool writeHeld(RunResult &result);
    // The pieces are all written: their buffers go.
    void release() { buffers_ = {}; }
    // Part 0's bytes at `offset` changed from `was` to `now` after they were
    // written into the pieces (the CRC field): the pieces, and the block CRCs, change with them.
    void amendColumnZero(std::size_t offset, const std::string &was, const std::string &now);
    // Writes the pieces from the group's parts as they lie (`paths`, with
    // their file sizes), read side by side in stripes on two threads, each
    // byte once; `headerLength`: part 0's header when the group holds part 0,
    // else 0. Gives each part's CRCs as read (to compare with what the parts
    // should be), part 0's header bytes into `head` when asked, and the count
    // of bytes read to `read` as it goes (for the host's progress, which
    // `report` gives between stripes).
    RunResult encodeFrom(RunHost &host, const std::vector<std::string> &paths,
                         const std::vector<std::int64_t> &sizes, std::int64_t headerLength,
                         std::vector<PartCrc> &crcs, std::string *head, std::atomic<std::int64_t> &read,
                         const std::function<void()> &report);
    // Brings every piece to `trailer.pieceSize` (zeros past what was added),
    // appends the group's block CRCs and its trailer, and closes it.
    bool finish(RecoveryTrailer trailer, RunResult &result);
    void close();

private:
    struct Piece {
        std::string path;
        FileHandle file;
        // The first bytes of each row of the first stripe stay in memory
        // until the end, where part 0's CRC field may change them.
        std::vector<std::string> heads;
        std::int64_t written = 0; // with add()
    };
    // The coefficients and ISA-L's tables of a stripe of h rows, by h - 1.
    struct Code {
        std::vector<unsigned char> matrix, tables;
    };
    const Code &code(int rows) const { return codes_[static_cast<std::size_t>(rows - 1)]; }
    StripeRows stripeRows(std::int64_t pieceSize) const { return {pieceSize, block_, rows_}; }
    // Keeps the first bytes of piece rows 0 .. h-1 (of the first stripe), from `rowAt(u)`.
    void keepHeads(const std::function<const unsigned char *(int piece, int row)> &rowAt,
                   std::int64_t pieceSize);
    // Block CRCs of column c (parts, then pieces at columns_ + r) are row c of table_.
    std::uint32_t *row(int column) { return table_.data() + static_cast<std::size_t>(column) * static_cast<std::size_t>(blocks_); }
    // Part 0's CRC field, changed after its bytes went into the block CRCs.
    struct Amendment {
        std::size_t offset;
        std::string was, now;
        std::vector<std::vector<std::string>> pieceHeads; // each piece's row heads before
    };

    const int recovery_;
    const int group_;
    const int columns_;
    const std::int64_t block_;
    const std::int64_t blocks_; // of write()'s table
    const std::int64_t pieceSize_;
    const int rows_;

    std::vector<std::uint32_t> table_;
    // Columns fed in order (held pieces, a stream): their block CRCs as they come.
    std::vector<BlockCrcs> fed_;
    std::optional<Amendment> amendment_;
    std::vector<Code> codes_;
    std::vector<Piece> pieces_;
    std::vector<std::vector<unsigned char>> buffers_; // held pieces, or add()'s blocks
    bool updated_ = false; // add() was used: the CRC is read back at the end
};

// Closes a cut's recovery files, each with its trailer. `header` is part 0's
// header as it finally stands; crcs[n].data is the CRC-32 of part n's data.
// Gives the number of files written, or -1 with the failure in `result`.
int FinishCutRecovery(std::vector<GroupPieces> &groups, int recovery, std::int64_t length, std::int64_t partSize,
                      const std::string &header, const std::vector<PartCrc> &crcs, RunResult &result);

// How far a family of recovery files is known to be the set's own.
enum class FamilyTie {
    // Part 0's stored CRC is the CRC of the data the family records: the same
    // cut. Whatever disagrees with the family is damaged.
    Proven,
    // Part 0's header describes the same set (name, length, part size) but
    // cannot tie it to the family's data: a newer cut of the same name and
    // length looks exactly like this. Nothing that is there is replaced on its word.
    Described,
    // Part 0's header does not read: the family is all there is to go by.
    Alone,
};

// Whether a header names the set a trailer describes: name, length, part size, header length.
bool Describes(const PartHeader &header, const RecoveryTrailer &family);

// The recovery files beside a set, and the one set description they agree on.
struct RecoveryFiles {
    std::string base; // the parts' path without ".N"
    RecoveryTrailer set;
    FamilyTie tie = FamilyTie::Alone;
    // Part 0's header as it reads, when it does.
    std::optional<PartHeader> header;
    // By file number - 1: a trailer that reads and belongs to the set, or no value.
    std::vector<std::optional<RecoveryTrailer>> pieces;
    // Recovery files that are not used: a trailer that does not read, or one of another set.
    std::vector<std::string> untrusted;

    std::string path(int fileNumber) const { return RecoveryPath(base, fileNumber); }
    // The block rows of a group's stripes, as its files say (1 when none is there),
    // and how its columns fall into stripes.
    int stripeRowsOf(int group) const;
    StripeRows stripesOf(int group) const { return {set.pieceSize, set.block(), stripeRowsOf(group)}; }
    // Whether part 0's header says what the family says of the set.
    bool headerAgrees() const { return header && Describes(*header, set); }
};

// The CRC-32 of the data of the cut a family records, had that cut stored
// `crcField` in part 0's header; no value when such a header cannot be made.
std::optional<std::uint32_t> FamilyDataCrc(const RecoveryTrailer &family, std::int32_t crcField);

// Looks for base.rec* files and picks the family of the set whose part 0
// header is `header` (null: part 0 lost or unreadable): one its stored CRC
// proves, else one its header describes, else (no header) the largest whose
// sizes the parts there bear out. No value when no recovery file is there.
std::optional<RecoveryFiles> FindRecoveryFiles(const std::string &base, const PartHeader *header);
// Whether any file at a recovery name of `base` is there (a join's hint).
bool HasRecoveryFiles(const std::string &base);

// Bytes [from, to) of a file.
struct ByteRange {
    std::int64_t from = 0;
    std::int64_t to = 0;
    bool operator==(const ByteRange &) const = default;
};

// Whether a part in that state is lost or damaged: neither good, rebuilt nor merely not yet read.
bool IsLost(PartState state);

struct SetHealth {
    RunResult run; // CannotRead, CannotWrite, CannotCreate, Cancelled, PartChanged, RecoveryContradicts, NoRoom, RepairBusy
    std::vector<std::string> partPaths;
    std::vector<PartState> parts;
    // The length of the file at each part's name when it was judged (0 when none is there).
    std::vector<std::int64_t> sizes;
    // Recovery files found untrusted now (besides RecoveryFiles::untrusted): a piece that fails its CRC.
    std::vector<std::string> badPieces;
    // Recovery files that should be there and are not.
    std::vector<std::string> missingPieces;
    // Recovery files a repair made again (they were damaged or missing),
    // and why it could not make one again: that leaves the parts as whole
    // as the repair made them, and the run good.
    std::vector<std::string> rebuiltPieces;
    RunResult piecesRun;
    // Per group, once every piece was read: the lost or damaged parts it
    // can still rebuild, counting only recovery files that are whole (none
    // when the recovery files are another cut's). Empty when not all were read.
    std::vector<int> protection;
    // Per group: pieces that can be used, and parts lost; with block CRCs,
    // at the group's stripe (block offset) that is furthest beyond its pieces, or has most lost.
    std::vector<int> usable;
    std::vector<int> lost;
    // Per group: the block rows of the stripe those two count; over 1, they
    // count its blocks (of parts lost, of pieces usable), not whole files.
    std::vector<int> worstRows;
    // Per group, with block CRCs: blocks lost or damaged in all, and the
    // stripes among them that lost more than their usable pieces; and, with
    // or without, the recovery files the group would need beside its usable
    // ones for its worst stripe (0: none).
    std::vector<std::int64_t> lostBlocks;
    std::vector<std::int64_t> beyondStripes;
    std::vector<int> needed;
    // With block CRCs: each damaged part's stretches that do not match (empty
    // when the part is lost whole, or nothing is known of its blocks), and
    // the blocks a repair rewrote in place (0: none, or rebuilt whole).
    std::int64_t blockSize = 0;
    std::vector<std::vector<ByteRange>> damagedRanges;
    std::vector<int> mendedBlocks;
    // Parts of another user's that were mended through a copy this user
    // could not give back to them: they now belong to this user.
    std::vector<std::string> nowOurs;
    // The CRC-32 of the set's data when every part is good (or rebuilt).
    std::optional<std::uint32_t> dataCrc;
    // The recovery files record another cut of this name: the set was judged
    // by its own CRC, and they are used for nothing.
    bool otherCut = false;
    // Part 0 is lost, and parts there disagree with the recovery files: with
    // no stored CRC to prove them this cut's, nothing is rebuilt (a part 0
    // rebuilt from another cut's would make its parts look proven).
    bool unprovable = false;

    bool whole() const;
    // Parts neither good, rebuilt nor merely not yet read.
    int lostCount() const;
    int count(PartState state) const;
    // Every group has as many usable pieces as it lost (at its worst stripe).
    bool withinPieces() const;
    bool repairable() const;
    // Nothing is left to rebuild but what is never replaced (Unproven parts).
    bool doneButUnproven() const;
};

// Reads every part that is there, checking each against its CRC, and the
// pieces of any group that lost a part. Writes nothing.
SetHealth CheckSetHealth(RunHost &host, const RecoveryFiles &files);
// Where a repair rebuilds part `partPath` before it takes the name; and the
// name that a repair of the set at `base` holds locked while it works.
std::string RepairTemporaryPath(const std::string &partPath);
std::string RepairLockPath(const std::string &base);

// Block tables up to this many bytes are held in memory, larger ones read
// from their file as needed (BlockTable::kInMemory unless a test sets it).
void SetBlockTableMemoryForTests(std::int64_t bytes);

// Rebuilds every lost or damaged part that the pieces allow: each into a new
// file that takes the part's name only once its CRC checks. When some group
// has lost more than it has pieces, nothing is written. Unproven parts and
// sets whose recovery files are of another cut are never written.
SetHealth RepairSet(RunHost &host, const RecoveryFiles &files);

struct ProtectResult {
    RunResult run; // PartMissing, PartWrongSize, ProtectNeedsCrc, CrcMismatch, ForeignFile, RepairBusy, CannotRead/Write/Create, Cancelled
    int files = 0;   // recovery files written
    int replaced = 0; // earlier recovery files of the set that the new ones replaced or that were removed
    std::uint32_t dataCrc = 0;
};

// Gives a whole set (every part there, of its size) recovery files with
// `recovery` pieces per group, made in one read of its parts, which must
// match the CRC the set stores. They take their names once all are written,
// checked and flushed, replacing the set's earlier recovery files (those
// whose trailer names this set); a file at one of their names that is not
// the set's makes it refuse before anything is written.
ProtectResult ProtectSet(RunHost &host, const PartSet &set, int recovery);
// Where ProtectSet writes recovery file `number` before it takes its name.
std::string ProtectTemporaryPath(const std::string &base, int number);

} // namespace brolo
