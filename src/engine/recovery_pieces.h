#pragma once
// Writing a group's recovery pieces: during a cut, and when a set is protected.

#include "block_crcs.h"
#include "crc_calculator.h"
#include "file_handle.h"
#include "recovery_format.h"
#include "run.h"
#include "temporary_file.h"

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

    // Creates NAME.rec... + suffix exclusively, each a temporary file of
    // this object's until its name is given (file(), keepNames()): whatever
    // is left then goes with the object. Each is narrowed to `permissions`:
    // protecting a set makes nothing of it easier to read.
    bool create(const std::string &base, RunResult &result, const std::string &suffix, std::uint32_t permissions);
    // The cut's: its files have their final names at once; each path joins
    // `created` as it is made, and they stay once keepNames() is said.
    bool create(const std::string &base, std::vector<std::string> &created, RunResult &result);
    // Piece r's file, to be given its name.
    TemporaryFile &file(int r) { return pieces_[static_cast<std::size_t>(r)].file; }
    // The files stay where they are, whatever comes.
    void keepNames();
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
    // appends the group's block CRCs and its trailer, flushes it when asked
    // (a file that is to replace another), and closes it.
    bool finish(RecoveryTrailer trailer, RunResult &result, bool flush = false);

private:
    struct Piece {
        std::string path;
        TemporaryFile file;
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

    // Brings the table's CRCs of the amended blocks to what they now hold.
    void amendTable(std::int64_t pieceSize, std::int64_t blocks);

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
// `flush`: each is flushed before it is closed.
int FinishCutRecovery(std::vector<GroupPieces> &groups, int recovery, std::int64_t length, std::int64_t partSize,
                      const std::string &header, const std::vector<PartCrc> &crcs, RunResult &result,
                      bool flush = false);

} // namespace brolo
