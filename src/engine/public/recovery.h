#pragma once
// Recovery files beside a part set: what they say of it, which of its parts
// are lost or damaged, rebuilding them, and giving a set such files.

#include "part_format.h"
#include "part_set.h"
#include "run.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brolo {

// One code word of GF(2^8) holds at most 255 pieces: every group has at most
// 255 - R parts and R recovery pieces.
inline constexpr int kCodeWord = 255;
// More pieces per group than parts a medium is likely to lose buys nothing but size.
inline constexpr int kMaxRecovery = 64;
// Version 2 adds a CRC for every block of every part and piece; version 3
// makes a stripe several block rows tall (below). Files of versions 1 and 2
// stay readable.
inline constexpr int kRecoveryVersion = 3;
// How a set's parts fall into groups: parts g*K .. g*K+K-1 form group g, where
// K = 255 - R, so a stream is grouped before its end is known.
struct RecoveryGeometry {
    int recovery = 0;  // R: pieces per group
    int partCount = 0; // N: parts of the set

    int groupParts() const { return kCodeWord - recovery; }
    int groups() const { return (partCount + groupParts() - 1) / groupParts(); }
    int groupOf(int part) const { return part / groupParts(); }
    int columnOf(int part) const { return part % groupParts(); }
    int firstPartOf(int group) const { return group * groupParts(); }
    int partsIn(int group) const;
    // Recovery files in all: one per piece.
    int files() const { return groups() * recovery; }
    // NAME.recI carries piece `piece` of group `group`: I = group * R + piece + 1.
    int fileNumber(int group, int piece) const { return group * recovery + piece + 1; }
};

// How a column's blocks fall into stripes: `rows` consecutive blocks each,
// the last stripe of whole blocks possibly fewer; a last block shorter than
// the others is a stripe of its own, so the blocks of a stripe are all of one length.
struct StripeRows {
    std::int64_t blocks = 0; // of each column
    std::int64_t whole = 0;  // of them of the full block size
    int rows = 1;

    StripeRows(std::int64_t pieceSize, std::int64_t blockSize, int rows);
    std::int64_t wholeStripes() const { return (whole + rows - 1) / rows; }
    std::int64_t stripes() const { return wholeStripes() + (blocks > whole ? 1 : 0); }
    std::int64_t stripeOf(std::int64_t block) const { return block < whole ? block / rows : wholeStripes(); }
    std::int64_t firstBlockOf(std::int64_t stripe) const {
        return stripe < wholeStripes() ? stripe * rows : whole;
    }
    // A stretch of whole stripes, as RunStripes must keep them: rows x 65,536
    // bytes, a multiple of every block size.
    std::size_t unit() const { return static_cast<std::size_t>(rows) * 65536; }
    int rowsIn(std::int64_t stripe) const {
        return stripe < wholeStripes() ? static_cast<int>(std::min<std::int64_t>(rows, whole - stripe * rows))
                                       : 1;
    }
};

// "NAME.rec" + number, beside the parts; never NAME.<digits>.
std::string RecoveryPath(std::string_view base, int number);
// The number in a name that is baseName + ".rec" + digits (no leading zero), or 0.
int RecoveryNumberOf(std::string_view name, std::string_view baseName);

// What a recovery file says of itself and of the set, stored after its piece.
struct RecoveryTrailer {
    int recovery = 0;
    int group = 0;
    int piece = 0;
    int partCount = 0;
    std::int64_t length = 0;
    std::int64_t partSize = 0;
    // Every piece's length: that of part 0's file, the longest of the set.
    std::int64_t pieceSize = 0;
    std::uint32_t pieceCrc = 0;
    std::string nameBytes; // as part 0's header stores the name
    std::vector<std::uint32_t> partCrcs; // CRC-32 of every part file, header included for part 0
    int version = kRecoveryVersion;
    // Version 2: the block size of the table of block CRCs before the trailer, and its CRC.
    std::int64_t blockSize = 0;
    std::uint32_t tableCrc = 0;
    // Version 3: the block rows of each stripe of this file's group (1 before).
    int stripeRows = 1;

    RecoveryGeometry geometry() const { return {recovery, partCount}; }
    bool hasBlocks() const { return blockSize > 0; }
    // Blocks of every column; without a table, a column is one block.
    std::int64_t blocks() const;
    std::int64_t block() const { return hasBlocks() ? blockSize : pieceSize; }
    // Columns of this file's group: its parts, then its pieces.
    int columns() const { return geometry().partsIn(group) + recovery; }
    std::int64_t tableLength() const { return hasBlocks() ? columns() * blocks() * 4 : 0; }
    std::int64_t headerLength() const { return pieceSize - partSize; }
    // File size of part n.
    std::int64_t partFileSize(int n) const;
    // Whether two trailers describe the same set (all but which piece they
    // carry; the stripe rows are each group's own).
    bool sameSet(const RecoveryTrailer &other) const;
};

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
