#pragma once
// One check or repair of a set with recovery files, in rooms:
// recovery_health.cpp runs it (the sizes, the lock, the order of the steps),
// recovery_judge.cpp reads the parts and pieces and judges them,
// recovery_rebuild.cpp solves what is lost (recovery_blocks.cpp block by
// block), recovery_mend.cpp writes what was solved where it belongs and gives
// the parts their names. The engine's own.

#include "recovery_pieces.h"

#include "file_handle.h"
#include "file_helpers.h"
#include "file_identity.h"
#include "file_names.h"
#include "part_format.h"
#include "read_write.h"
#include "scope_exit.h"
#include "stripes.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <cerrno>
#include <cstring>
#include <isa-l/erasure_code.h>

namespace brolo::health {

// Whether a list of recovery files names this one.
inline bool Lists(const std::vector<std::string> &paths, const std::string &path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// Block tables up to this many bytes are held in memory (a test lowers it).
inline std::int64_t g_tableInMemory = BlockTable::kInMemory;

// Sources that each match their CRCs gave a part's bytes that do not match
// theirs (or a matrix that does not invert): the recovery files cannot be
// believed, and nothing they gave is kept.
inline bool contradicts(RunResult &result, int part, const std::string &recoveryFile, std::int64_t from,
                        std::size_t n) {
    result.part = part;
    result.size = from;
    result.expectedSize = from + static_cast<std::int64_t>(n);
    return result.fail(RunError::RecoveryContradicts, recoveryFile);
}

// One check or repair: the sizes first, then the reading, group by group.
class HealthRun {
public:
    HealthRun(RunHost &host, const RecoveryFiles &files) : host_(host), files_(files), set_(files.set) {}

    SetHealth check();
    SetHealth repair();

private:
    RecoveryGeometry geometry() const { return set_.geometry(); }
    void measure();
    // Reads the parts given and checks their CRCs, two at a time.
    bool readParts(const std::vector<int> &parts);
    // What the parts that disagree with the family are, by how far the family
    // is tied to the set: damaged, or only unproven; or the family is another
    // cut's and the set is judged by its own CRC.
    void judge();
    // Whether part 0 differs from the family's only in its header; needs every part's CRCs.
    bool onlyHeaderDiffers() const;
    // Holds the set's repair lock and clears what a killed repair left.
    bool lock();
    // Whether the folder has room for every part to be rebuilt.
    bool roomFor();
    SetHealth finishRepair();
    // Reads the groups' pieces not read yet, each against its CRC, and each
    // file's copy of its group's table against the CRC its trailer records.
    bool checkPieces(const std::vector<int> &groups);
    struct PieceCheck;
    // Rebuilds the group's lost parts under temporary names; false when the run ends.
    bool rebuild(int group);
    struct GroupTry;
    // What is lost in the group and which trusted pieces stand in for it;
    // false when nothing is lost or too few pieces are left.
    bool planTry(int group, GroupTry &t) const;
    // By h - 1: the tables that rebuild the lost parts' blocks in a stripe of h rows.
    bool decodingTables(const GroupTry &t, std::vector<std::vector<unsigned char>> &tables);
    bool openSources(GroupTry &t);
    bool createOutputs(GroupTry &t);
    // Reads every source once, rebuilding the lost columns from them as it goes.
    bool decodeStripes(GroupTry &t, const std::vector<std::vector<unsigned char>> &tables);
    // Whether every source matched its CRC; those that did not are lost or untrusted from now on.
    bool sourcesHold(const GroupTry &t);
    // Checks what was rebuilt and holds it for commit().
    bool keepOutputs(GroupTry &t);
    // Gives every rebuilt part its name, once all are rebuilt and flushed.
    bool commit();
    // The set's folder, with the names given in it, on stable storage.
    bool syncFolder();
    // Once every part is the family's: the recovery files found damaged or
    // missing are made again from the parts, the very bytes the cut wrote.
    bool mendPieces();
    bool remakePieces(int group, const std::vector<int> &pieces);
    void count();
    // Parts of the group that are not there to be read at all.
    int lostWhole(int group) const;
    // Whether the group's pieces could still stand in for the parts it lost
    // whole; past that nothing sized by its recovery files is worth reading.
    bool withinPieces(int group) const { return lostWhole(group) <= usableFiles(group); }
    int usableFiles(int group) const {
        int usable = 0;
        for (int r = 0; r < set_.recovery; ++r)
            usable += pieceFile(geometry().fileNumber(group, r)).trusted ? 1 : 0;
        return usable;
    }
    void wholeCrc();
    // Fills SetHealth::protection when every piece there was read.
    void countProtection();
    // With block CRCs: the group's table, from the first of its recovery
    // files whose table reads; null when none does (its parts are then judged whole).
    const BlockTable *table(int group);
    // Which blocks of part n do not match the table, from the CRCs it was read with.
    void markBadBlocks(int n);
    bool partBlockLost(int n, std::int64_t b) const;
    // Whether block b of recovery file `number`'s piece may stand in for a lost one.
    bool pieceBlockGood(int number, std::int64_t b) const;
    void countBlocks(int group);
    // Rebuilds a group stripe by stripe: in each, any blocks lost or damaged
    // that the pieces good there can stand in for.
    bool rebuildBlocks(int group);
    struct BlockRebuild;
    struct Output;
    // A part whose rebuilt blocks are written into it, still to be flushed.
    struct Mending {
        FileHandle part;
        Output *output;
        int error;
        FileId judged;
    };
    // Writes a part's rebuilt blocks into it where they belong (flushed
    // later, with the others, by flushMended), or into a whole copy that
    // replaces it when the part is not only this user's.
    bool mend(Output &output, std::vector<Mending> &mending);
    bool mendInPlace(Output &output, FileHandle part, const FileId &judged, std::vector<Mending> &mending);
    bool mendByCopy(Output &output, const NameStatus &status);
    bool flushMended(std::vector<Mending> &mending);
    // Whether what stands at part n's name is the file judged there (device, inode, size).
    bool stillJudged(int n, const NameStatus &now) const;
    // Fails the run: part n's name no longer leads to the file judged; `keep`
    // leaves the rebuilt part under its temporary name.
    bool partChanged(Output &output, bool keep);
    // Gives a rebuilt part the name of the one judged, only while that is still the file there.
    bool replaceJudged(Output &output);
    // Block b of part n's file read from `fd` as its column holds it (zeros
    // past the file's end, to the pieces' length) and its CRC; gives the
    // bytes of the file in it (error set when the read failed).
    std::size_t readColumnBlock(int fd, int n, std::int64_t b, std::vector<unsigned char> &buffer, std::uint32_t &crc,
                                int &error) const;
    // Reads part n's mended blocks back through its name: true when they are what the table records.
    bool blocksHold(int n, const std::vector<std::int64_t> &blocks);
    void ranges();
    void report(std::int64_t n) {
        done_ += n;
        host_.progress(done_, total_);
    }

    RunHost &host_;
    const RecoveryFiles &files_;
    const RecoveryTrailer &set_;
    SetHealth health_;
    // What the run knows of each part beside what health_ reports of it, by part number.
    struct PartRecord {
        // Its CRCs as read when they are the family's (crc), and as read whatever they are (actual).
        std::optional<PartCrc> crc, actual;
        // What stood at its name when it was measured: only that file is replaced.
        NameStatus found;
        // With block CRCs, of a part that fails its CRC: its blocks' CRCs as
        // read (padded as in the pieces; none are kept of a part that
        // matches), and which do not match (empty: not known; a lost part is
        // then lost whole).
        std::vector<std::uint32_t> readBlocks;
        std::vector<char> badBlocks;
    };
    // The same of each recovery file, by file number - 1.
    struct PieceRecord {
        NameStatus found;
        bool trusted = false; // may be used (its CRC checked or not yet read)
        bool checked = false;
        bool dataKnown = false; // every block of its piece compared with the table by the rebuild
        std::vector<char> badBlocks; // blocks of its piece that do not match (empty: none known)
    };
    // With block CRCs, each group's table (tried once).
    struct GroupRecord {
        std::optional<BlockTable> table;
        bool tableTried = false;
    };
    PartRecord &record(int n) { return parts_[static_cast<std::size_t>(n)]; }
    const PartRecord &record(int n) const { return parts_[static_cast<std::size_t>(n)]; }
    PieceRecord &pieceFile(int number) { return pieces_[static_cast<std::size_t>(number - 1)]; }
    const PieceRecord &pieceFile(int number) const { return pieces_[static_cast<std::size_t>(number - 1)]; }
    PartState &stateOf(int n) { return health_.parts[static_cast<std::size_t>(n)]; }
    PartState stateOf(int n) const { return health_.parts[static_cast<std::size_t>(n)]; }
    const std::string &pathOf(int n) const { return health_.partPaths[static_cast<std::size_t>(n)]; }
    // Every part's CRCs, `which` of them (each must be known).
    std::vector<PartCrc> allCrcs(std::optional<PartCrc> PartRecord::*which) const;
    std::vector<PartRecord> parts_;
    std::vector<PieceRecord> pieces_;
    std::vector<GroupRecord> groups_;
    // What every file of the set allows (the parts', the recovery files'):
    // nothing rebuilt is readable by more than the least of them.
    std::uint32_t permissions_ = 0777;
    // Ends the run with a stripe's failure; false.
    bool failed(const RunResult &failure);
    // What stopped one of two readers: the file, and the system's reason.
    struct ReadFailure {
        std::string path;
        int error = 0;
    };
    // Runs work on two readers while this thread keeps the host told; false
    // (the run failed) when a reader failed or the host cancelled.
    bool onTwoReaders(const std::function<void(ReadFailure &)> &work, std::atomic<std::int64_t> &progress,
                      std::atomic<bool> &stop);
    // A new file of the repair's at `path`, narrowed to the set's permissions; false when it cannot be.
    bool create(TemporaryFile &file, const std::string &path);
    TemporaryFile lock_; // the set's repair lock
    std::int64_t done_ = 0;
    std::int64_t total_ = 0;
    struct Output {
        int part;
        // Under the repair's name for it until it has the part's; none for an
        // unproven part (rebuilt only to solve the others, never kept).
        TemporaryFile file;
        std::int64_t size;
        PartCrc crc;
        PartState was = PartState::Missing; // what the part was found to be
        // Rebuilt blocks only, at their offsets in `file`, mended into the part at the end.
        bool patch = false;
        std::vector<std::int64_t> patched;
        std::optional<FileId> made; // the rebuilt file, once flushed
    };
    std::vector<Output> pending_;
    struct Source {
        std::string path;
        FileHandle file;
        std::int64_t size;
        int part; // -1 for a piece
        int fileNumber;
        PartCrc crc;
    };
    // One try at a group: which of its columns are lost and kept, which
    // pieces (r) stand in for the lost ones, the files read and written.
    struct GroupTry {
        int group = 0, first = 0, k = 0;
        std::vector<int> lost, kept, pieces;
        std::vector<Source> sources; // in the decoding matrix's row order
        std::vector<Output> outputs; // what is not kept goes with them
    };
};

} // namespace brolo::health
