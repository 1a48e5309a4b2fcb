// A set with recovery files checked part by part, and repaired.

#include "recovery.h"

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

namespace brolo {

namespace {

// Whether a list of recovery files names this one.
bool Lists(const std::vector<std::string> &paths, const std::string &path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

} // namespace

bool IsLost(PartState h) { return h != PartState::Present && h != PartState::Good && h != PartState::Rebuilt; }

bool SetHealth::whole() const {
    return !parts.empty() && std::all_of(parts.begin(), parts.end(), [](PartState h) {
        return h == PartState::Good || h == PartState::Rebuilt;
    });
}

int SetHealth::lostCount() const { return static_cast<int>(std::count_if(parts.begin(), parts.end(), IsLost)); }

int SetHealth::count(PartState state) const {
    return static_cast<int>(std::count(parts.begin(), parts.end(), state));
}

bool SetHealth::withinPieces() const {
    for (std::size_t g = 0; g < lost.size(); ++g)
        if (lost[g] > usable[g])
            return false;
    return true;
}

bool SetHealth::repairable() const {
    if (otherCut || unprovable || !withinPieces())
        return false;
    return std::none_of(parts.begin(), parts.end(), [](PartState h) { return h == PartState::NotAFile; });
}

bool SetHealth::doneButUnproven() const {
    return !parts.empty() && std::all_of(parts.begin(), parts.end(), [](PartState h) {
        return h == PartState::Good || h == PartState::Rebuilt || h == PartState::Unproven;
    });
}

std::string RepairTemporaryPath(const std::string &partPath) { return PathWithSuffix(partPath, ".brolo-repair"); }

// Not ".brolo-repair": the lock of a set based at "X.0" would then be the
// temporary name of part 0 of set "X", which taking the lock clears.
std::string RepairLockPath(const std::string &base) { return PathWithSuffix(base, ".brolo-lock"); }

namespace {

std::int64_t g_tableInMemory = BlockTable::kInMemory;

// Sources that each match their CRCs gave a part's bytes that do not match
// theirs (or a matrix that does not invert): the recovery files cannot be
// believed, and nothing they gave is kept.
bool contradicts(RunResult &result, int part, const std::string &recoveryFile, std::int64_t from, std::size_t n) {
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
    // Reads the group's usable pieces and drops those whose CRC fails.
    // Reads the groups' pieces not read yet, each against its CRC, and each
    // file's copy of its group's table against the CRC its trailer records.
    bool checkPieces(const std::vector<int> &groups);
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
            usable += trusted_[static_cast<std::size_t>(geometry().fileNumber(group, r) - 1)] ? 1 : 0;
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
    bool pieceBlockGood(std::size_t i, std::int64_t b) const;
    void countBlocks(int group);
    // Rebuilds a group stripe by stripe: in each, any blocks lost or damaged
    // that the pieces good there can stand in for.
    bool rebuildBlocks(int group);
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
    std::vector<std::optional<PartCrc>> crcs_;
    // Every part's CRCs as read, whether or not they match the family's.
    std::vector<std::optional<PartCrc>> actual_;
    // What stood at each part's name when it was measured: only that file is replaced.
    std::vector<NameStatus> found_;
    // The same for each recovery file's name, by file number - 1.
    std::vector<NameStatus> pieceFound_;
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
    // A new file of the repair's, narrowed to the set's permissions; false when it cannot be.
    bool created(FileHandle &file, const std::string &path);
    FileHandle lock_;
    // Pieces that may be used, by file number - 1 (their CRC checked or not yet read).
    std::vector<bool> trusted_;
    std::vector<bool> pieceChecked_;
    // Pieces whose every block the rebuild compared with the table.
    std::vector<bool> pieceDataKnown_;
    std::vector<std::optional<BlockTable>> tables_;
    std::vector<bool> tableTried_;
    // With block CRCs: per part that fails its CRC, the CRCs of its blocks
    // as read (padded as in the pieces; none are kept of a part that
    // matches), and which do not match (empty: not known; a lost part is
    // then lost whole).
    std::vector<std::vector<std::uint32_t>> readBlocks_;
    std::vector<std::vector<char>> badBlocks_;
    // Per recovery file: the blocks of its piece that do not match (empty: none known).
    std::vector<std::vector<char>> pieceBadBlocks_;
    std::int64_t done_ = 0;
    std::int64_t total_ = 0;
    struct Output {
        int part;
        std::string temporary; // "" once it has the part's name
        FileHandle file; // none for an unproven part: rebuilt only to solve the others, never kept
        std::int64_t size;
        PartCrc crc;
        PartState was = PartState::Missing; // what the part was found to be
        // Rebuilt blocks only, at their offsets in `temporary`, mended into the part at the end.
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
        std::vector<Output> outputs;
        std::vector<std::string> temporaries; // removed unless kept
    };
};

void HealthRun::measure() {
    const int count = set_.partCount;
    health_.parts.assign(static_cast<std::size_t>(count), PartState::Missing);
    crcs_.assign(static_cast<std::size_t>(count), std::nullopt);
    actual_.assign(static_cast<std::size_t>(count), std::nullopt);
    for (int n = 0; n < count; ++n) {
        const std::string path = PartPath(files_.base, n);
        health_.partPaths.push_back(path);
        const NameStatus status = StatusOfName(path);
        found_.push_back(status);
        health_.sizes.push_back(status.kind == NameStatus::Regular ? status.size : 0);
        if (status.kind == NameStatus::Regular)
            permissions_ &= status.permissions;
        PartState &h = health_.parts[static_cast<std::size_t>(n)];
        if (!status.exists())
            h = PartState::Missing;
        else if (status.kind != NameStatus::Regular)
            h = PartState::NotAFile;
        else if (status.size != set_.partFileSize(n))
            h = PartState::WrongSize;
        else
            h = PartState::Present;
    }
    trusted_.assign(files_.pieces.size(), false);
    pieceChecked_.assign(files_.pieces.size(), false);
    pieceDataKnown_.assign(files_.pieces.size(), false);
    tables_.clear();
    tables_.resize(static_cast<std::size_t>(geometry().groups()));
    tableTried_.assign(tables_.size(), false);
    readBlocks_.assign(static_cast<std::size_t>(count), {});
    badBlocks_.assign(static_cast<std::size_t>(count), {});
    pieceBadBlocks_.assign(files_.pieces.size(), {});
    health_.mendedBlocks.assign(static_cast<std::size_t>(count), 0);
    for (std::size_t i = 0; i < files_.pieces.size(); ++i) {
        trusted_[i] = files_.pieces[i].has_value();
        pieceFound_.push_back(StatusOfName(files_.path(static_cast<int>(i) + 1)));
        if (trusted_[i] && pieceFound_.back().kind == NameStatus::Regular)
            permissions_ &= pieceFound_.back().permissions;
        if (!trusted_[i])
            health_.missingPieces.push_back(files_.path(static_cast<int>(i) + 1));
    }
    // Untrusted files stand at some numbers: those are not missing, but not there either.
    std::erase_if(health_.missingPieces, [&](const std::string &path) {
        return std::find(files_.untrusted.begin(), files_.untrusted.end(), path) != files_.untrusted.end();
    });
}

bool HealthRun::readParts(const std::vector<int> &parts) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> progress{0};
    const auto work = [&](ReadFailure &failure) {
        std::vector<unsigned char> buffer(256 * 1024);
        for (std::size_t i = next++; i < parts.size() && !stop; i = next++) {
            const int n = parts[i];
            const std::string &path = health_.partPaths[static_cast<std::size_t>(n)];
            FileHandle file = FileHandle::OpenRegular(path, false);
            if (!file.valid()) {
                failure = {path, file.error()};
                stop = true;
                return;
            }
            PartCrc crc{n == 0 ? set_.headerLength() : 0};
            // With block CRCs, the part's CRC comes from its blocks' (part 0's
            // apart: its header is counted on its own); without, from its bytes.
            const bool byBlocks = set_.hasBlocks() && n > 0;
            std::vector<std::uint32_t> blocks;
            for (std::int64_t at = 0;;) {
                const long long got = ReadFull(file.fd(), buffer.data(), buffer.size());
                if (got < 0) {
                    failure = {path, errno};
                    stop = true;
                    return;
                }
                if (got == 0 || stop)
                    break;
                if (set_.hasBlocks()) {
                    blocks.resize(static_cast<std::size_t>(BlocksIn(at + got, set_.blockSize)));
                    CrcEachBlock(buffer.data(), static_cast<std::size_t>(got), static_cast<std::size_t>(set_.blockSize),
                                 blocks.data() + at / set_.blockSize);
                }
                if (!byBlocks)
                    crc.add(buffer.data(), static_cast<std::size_t>(got));
                at += got;
                progress += got;
            }
            const std::int64_t size = set_.partFileSize(n);
            if (byBlocks && !stop) {
                crc.at = size;
                crc.data = CrcOfBlocks(blocks.data(), size, set_.blockSize);
            }
            // Only a part that fails its CRC needs its blocks' to say where.
            if (set_.hasBlocks() && crc.file() != set_.partCrcs[static_cast<std::size_t>(n)])
                readBlocks_[static_cast<std::size_t>(n)] =
                    PaddedBlockCrcs(std::move(blocks), size, set_.pieceSize, set_.blockSize);
            crcs_[static_cast<std::size_t>(n)] = crc;
        }
    };
    // Two readers, each taking the next part; this thread keeps the host told.
    if (!onTwoReaders(work, progress, stop))
        return false;
    for (const int n : parts) {
        const auto &crc = crcs_[static_cast<std::size_t>(n)];
        actual_[static_cast<std::size_t>(n)] = crc;
        if (!crc || crc->file() != set_.partCrcs[static_cast<std::size_t>(n)]) {
            health_.parts[static_cast<std::size_t>(n)] = PartState::Damaged;
            crcs_[static_cast<std::size_t>(n)].reset();
            markBadBlocks(n);
        } else {
            health_.parts[static_cast<std::size_t>(n)] = PartState::Good;
        }
    }
    return true;
}

bool HealthRun::checkPieces(const std::vector<int> &groups) {
    // Tables are opened here, before the readers start: opening one changes the run.
    std::vector<std::size_t> todo;
    for (const int group : groups) {
        if (set_.hasBlocks())
            (void)table(group);
        for (int r = 0; r < set_.recovery; ++r) {
            const auto i = static_cast<std::size_t>(geometry().fileNumber(group, r) - 1);
            if (trusted_[i] && !pieceChecked_[i])
                todo.push_back(i);
        }
    }
    if (todo.empty())
        return true;
    // Each file's piece, then its copy of the group's table, read once, in
    // stretches that both readers take from one queue (a group of one piece
    // would otherwise keep one of them idle); what they find is kept by file
    // and put together once both are done.
    struct Found {
        std::vector<std::uint32_t> blocks; // by block, with block CRCs
        std::vector<std::uint32_t> stretches; // by stretch, without: the piece's, then the table's
    };
    struct Stretch {
        std::size_t t;
        std::int64_t from, to;
        std::size_t slot; // in Found::stretches
    };
    // A multiple of every block size, so that a stretch holds whole blocks.
    constexpr std::int64_t kStretch = 4 << 20;
    std::vector<Found> found(todo.size());
    std::vector<Stretch> stretches;
    const auto byBlocks = [&](std::size_t t) {
        return set_.hasBlocks() && tables_[static_cast<std::size_t>(files_.pieces[todo[t]]->group)].has_value();
    };
    for (std::size_t t = 0; t < todo.size(); ++t) {
        const std::int64_t end = set_.pieceSize + files_.pieces[todo[t]]->tableLength();
        if (byBlocks(t) && !pieceDataKnown_[todo[t]])
            found[t].blocks.resize(static_cast<std::size_t>(BlocksIn(set_.pieceSize, set_.blockSize)));
        std::size_t slot = 0;
        for (std::int64_t at = pieceDataKnown_[todo[t]] ? set_.pieceSize : 0; at < end; ++slot) {
            // A stretch never spans the piece's end and its table's start.
            const std::int64_t to = std::min(at + kStretch, at < set_.pieceSize ? set_.pieceSize : end);
            stretches.push_back({t, at, to, slot});
            at = to;
        }
        found[t].stretches.assign(slot, 0);
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> progress{0};
    const auto work = [&](ReadFailure &failure) {
        std::vector<unsigned char> buffer(1 << 20);
        std::size_t open = todo.size();
        FileHandle file;
        for (std::size_t w = next++; w < stretches.size() && !stop; w = next++) {
            const Stretch &stretch = stretches[w];
            const std::string path = files_.path(static_cast<int>(todo[stretch.t]) + 1);
            if (open != stretch.t) {
                file = FileHandle::OpenRegular(path, false);
                open = stretch.t;
            }
            if (!file.valid()) {
                failure = {path, file.error()};
                stop = true;
                return;
            }
            Found &mine = found[stretch.t];
            const bool blocks = byBlocks(stretch.t) && stretch.from < set_.pieceSize;
            std::uint32_t crc = 0;
            for (std::int64_t at = stretch.from; at < stretch.to && !stop;) {
                const auto n = static_cast<std::size_t>(
                    std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), stretch.to - at));
                int error = 0;
                if (!ReadPaddedAt(file.fd(), buffer.data(), n, at, error)) {
                    failure = {path, error};
                    stop = true;
                    return;
                }
                if (blocks)
                    CrcEachBlock(buffer.data(), n, static_cast<std::size_t>(set_.blockSize),
                                 mine.blocks.data() + at / set_.blockSize);
                else
                    crc = Crc32Update(crc, buffer.data(), n);
                at += static_cast<std::int64_t>(n);
                progress += static_cast<std::int64_t>(n);
            }
            mine.stretches[stretch.slot] = crc;
        }
    };
    if (!onTwoReaders(work, progress, stop))
        return false;
    // Each file's stretches, in order, make up its piece's CRC and its table's.
    std::vector<std::uint32_t> pieceCrcs(todo.size(), 0), tableCrcs(todo.size(), 0);
    for (const Stretch &stretch : stretches) {
        std::uint32_t &into = stretch.from < set_.pieceSize ? pieceCrcs[stretch.t] : tableCrcs[stretch.t];
        into = Crc32Combine(into, found[stretch.t].stretches[stretch.slot], stretch.to - stretch.from);
    }
    for (std::size_t t = 0; t < todo.size(); ++t) {
        const std::size_t i = todo[t];
        const RecoveryTrailer &trailer = *files_.pieces[i];
        const Found &mine = found[t];
        const std::string path = files_.path(static_cast<int>(i) + 1);
        pieceChecked_[i] = true;
        // A piece the rebuild checked block by block is judged by what it found there.
        const std::uint32_t crc = pieceDataKnown_[i] ? trailer.pieceCrc
                                  : byBlocks(t)      ? CrcOfBlocks(mine.blocks.data(), set_.pieceSize, set_.blockSize)
                                                     : pieceCrcs[t];
        const bool tableHolds = !set_.hasBlocks() || tableCrcs[t] == trailer.tableCrc;
        const bool pieceHolds = crc == trailer.pieceCrc;
        // A file whose own copy of the table is damaged loses nothing while
        // another holds, but is no longer the whole file the cut made.
        if ((!pieceHolds || !tableHolds) && !Lists(health_.badPieces, path))
            health_.badPieces.push_back(path);
        if (pieceHolds)
            continue;
        const int group = files_.pieces[i]->group;
        const BlockTable *groupTable = set_.hasBlocks() ? table(group) : nullptr;
        if (groupTable == nullptr || mine.blocks.empty()) {
            trusted_[i] = false;
            continue;
        }
        // Its blocks that match the table still stand in for what is lost beside them.
        const int r = files_.pieces[i]->piece;
        const auto recorded = groupTable->column(geometry().partsIn(group) + r);
        if (!recorded)
            return health_.run.fail(RunError::CannotRead, files_.path(geometry().fileNumber(group, 0)), errno);
        const std::int64_t nb = set_.blocks();
        auto &bad = pieceBadBlocks_[i];
        bad.assign(static_cast<std::size_t>(nb), 0);
        for (std::int64_t b = 0; b < nb; ++b)
            bad[static_cast<std::size_t>(b)] =
                mine.blocks[static_cast<std::size_t>(b)] != (*recorded)[static_cast<std::size_t>(b)];
    }
    return true;
}

bool HealthRun::onlyHeaderDiffers() const {
    // With every other part the family's, part 0's data as it lies gives the
    // set's CRC; the family's cut wrote that CRC (or none) in its header.
    // Part 0 is the family's but for its header exactly when that header
    // and this data make up the part the family records.
    std::vector<PartCrc> parts;
    for (const auto &crc : actual_)
        parts.push_back(*crc);
    const PartCrc &zero = parts[0];
    const std::int64_t dataLength = zero.at - zero.headerLength;
    for (const std::int32_t field : {CrcFieldFor(DataCrcOf(parts)), kNoCrc}) {
        const auto header = EncodeHeader(field, set_.nameBytes, set_.length, set_.partSize);
        if (!header || static_cast<std::int64_t>(header->size()) != zero.headerLength)
            continue;
        const std::uint32_t headerCrc = Crc32Update(0, header->data(), header->size());
        if (Crc32Combine(headerCrc, zero.data, dataLength) == set_.partCrcs[0])
            return true;
    }
    return false;
}

void HealthRun::judge() {
    if (files_.tie == FamilyTie::Proven)
        return;
    std::vector<int> disagree;
    bool othersAgree = true;
    bool complete = true;
    for (int n = 0; n < set_.partCount; ++n) {
        const PartState h = health_.parts[static_cast<std::size_t>(n)];
        if (h == PartState::Damaged && actual_[static_cast<std::size_t>(n)])
            disagree.push_back(n);
        othersAgree = othersAgree && (n == 0 || h == PartState::Good);
        complete = complete && actual_[static_cast<std::size_t>(n)].has_value();
    }
    const std::int32_t field = files_.header ? files_.header->crcField : kNoCrc;
    if (files_.tie == FamilyTie::Described && CrcMagnitude(field)) {
        // The set as it lies checks out by its own CRC: it is whole, and the
        // recovery files are another cut's (an older one copied over, say).
        if (complete && !disagree.empty()) {
            std::vector<PartCrc> parts;
            for (const auto &crc : actual_)
                parts.push_back(*crc);
            if (CrcMatchesField(DataCrcOf(parts), field)) {
                health_.otherCut = true;
                for (int n = 0; n < set_.partCount; ++n) {
                    health_.parts[static_cast<std::size_t>(n)] = PartState::Good;
                    crcs_[static_cast<std::size_t>(n)] = actual_[static_cast<std::size_t>(n)];
                }
                return;
            }
        }
        // Every other part is the family's, and so is part 0's data: what is
        // damaged is its header (its CRC field, say). A newer cut that changed
        // only part 0's data, its last parts alike, is not.
        if (disagree == std::vector<int>{0} && othersAgree && complete && onlyHeaderDiffers())
            return;
        // The family cannot have made the CRC the header stores: another
        // cut's, whose parts would not give this set back even where its
        // names are free.
        health_.otherCut = true;
    }
    if (disagree.empty())
        return;
    // Part 0 is there but its header does not read, and every other part is
    // the family's to the byte: the family is this set's, and what disagrees
    // is part 0 (its header, a marker or a digit). It is damaged like any other part.
    if (files_.tie == FamilyTie::Alone && disagree == std::vector<int>{0} && othersAgree && complete &&
        onlyHeaderDiffers())
        return;
    for (const int n : disagree)
        health_.parts[static_cast<std::size_t>(n)] = PartState::Unproven;
    health_.unprovable = files_.tie == FamilyTie::Alone;
}

bool HealthRun::failed(const RunResult &failure) {
    // What a stripe found, whole: the part, the bytes and the other file it names.
    health_.run.part = failure.part;
    health_.run.otherPath = failure.otherPath;
    health_.run.size = failure.size;
    health_.run.expectedSize = failure.expectedSize;
    return health_.run.fail(failure.error, failure.path, failure.systemError);
}

bool HealthRun::onTwoReaders(const std::function<void(ReadFailure &)> &work, std::atomic<std::int64_t> &progress,
                             std::atomic<bool> &stop) {
    std::vector<ReadFailure> failures(2);
    const bool cancelled = OnTwoReaders(
        host_, [&](int reader) { work(failures[static_cast<std::size_t>(reader)]); }, progress, done_, total_, stop);
    done_ += progress.load();
    for (const ReadFailure &failure : failures)
        if (!failure.path.empty())
            return health_.run.fail(RunError::CannotRead, failure.path, failure.error);
    if (cancelled)
        return health_.run.fail(RunError::Cancelled);
    return true;
}

bool HealthRun::created(FileHandle &file, const std::string &path) {
    if (const int error = LimitPermissions(file.fd(), permissions_); error != 0) {
        file.close();
        RemoveName(path);
        return health_.run.fail(RunError::CannotWrite, path, error);
    }
    return true;
}

bool HealthRun::lock() {
    const std::string path = RepairLockPath(files_.base);
    if (const int error = CreateLocked(path, lock_); error != 0)
        return health_.run.fail(error == EWOULDBLOCK ? RunError::RepairBusy : RunError::CannotCreate,
                                error == EWOULDBLOCK ? PartPath(files_.base, 0) : path, error);
    // A killed repair's rebuilt parts: names only a repair makes, no longer locked.
    for (int n = 0; n < set_.partCount; ++n) {
        const std::string leftover = RepairTemporaryPath(PartPath(files_.base, n));
        if (StatusOfName(leftover).soleOwnRegular())
            RemoveName(leftover);
    }
    for (int n = 1; n <= geometry().files(); ++n) {
        const std::string leftover = RepairTemporaryPath(files_.path(n));
        if (StatusOfName(leftover).soleOwnRegular())
            RemoveName(leftover);
    }
    return true;
}

void HealthRun::count() {
    const int groups = geometry().groups();
    health_.lost.assign(static_cast<std::size_t>(groups), 0);
    health_.usable.assign(static_cast<std::size_t>(groups), 0);
    health_.lostBlocks.assign(static_cast<std::size_t>(groups), 0);
    health_.beyondStripes.assign(static_cast<std::size_t>(groups), 0);
    for (int n = 0; n < set_.partCount; ++n)
        health_.lost[static_cast<std::size_t>(geometry().groupOf(n))] +=
            IsLost(health_.parts[static_cast<std::size_t>(n)]) ? 1 : 0;
    for (std::size_t i = 0; i < trusted_.size(); ++i)
        health_.usable[i / static_cast<std::size_t>(set_.recovery)] += trusted_[i] ? 1 : 0;
    // Parts lost whole are lost in every stripe: a group with more of them
    // than pieces is beyond repair, whatever its table could say.
    health_.needed.assign(static_cast<std::size_t>(groups), 0);
    health_.worstRows.assign(static_cast<std::size_t>(groups), 1);
    for (int g = 0; g < groups; ++g) {
        const auto i = static_cast<std::size_t>(g);
        health_.needed[i] = std::max(0, health_.lost[i] - health_.usable[i]);
    }
    for (int g = 0; g < groups; ++g) {
        const auto i = static_cast<std::size_t>(g);
        if (health_.lost[i] > 0 && withinPieces(g) && set_.hasBlocks() && table(g) != nullptr) {
            countBlocks(g);
        }
    }
}

int HealthRun::lostWhole(int group) const {
    int lost = 0;
    const int first = geometry().firstPartOf(group);
    for (int n = first; n < first + geometry().partsIn(group); ++n) {
        const PartState h = health_.parts[static_cast<std::size_t>(n)];
        lost += h == PartState::Missing || h == PartState::WrongSize || h == PartState::NotAFile ? 1 : 0;
    }
    return lost;
}

const BlockTable *HealthRun::table(int group) {
    const auto g = static_cast<std::size_t>(group);
    // A group none of whose parts is there to read has nothing its table
    // could judge: its sizes are the recovery files' word alone, and a forged
    // file could claim a table of any size. Its pieces are then judged whole.
    if (lostWhole(group) == geometry().partsIn(group))
        return nullptr;
    if (!tableTried_[g]) {
        tableTried_[g] = true;
        // The blocks of each column must make up the column the trailers
        // record (a part padded with zeros to the pieces' length): a table
        // that says otherwise could call a wrong part good, and is not used.
        const int first = geometry().firstPartOf(group), k = geometry().partsIn(group);
        const std::int64_t length = set_.pieceSize;
        const auto columnCrc = [&](int c) -> std::optional<std::uint32_t> {
            if (c < k) {
                const std::int64_t size = set_.partFileSize(first + c);
                return Crc32Combine(set_.partCrcs[static_cast<std::size_t>(first + c)], LongZerosCrc(length - size),
                                    length - size);
            }
            const auto &piece = files_.pieces[static_cast<std::size_t>(geometry().fileNumber(group, c - k) - 1)];
            return piece ? std::optional(piece->pieceCrc) : std::nullopt;
        };
        for (int r = 0; r < set_.recovery && !tables_[g]; ++r) {
            const auto i = static_cast<std::size_t>(geometry().fileNumber(group, r) - 1);
            if (files_.pieces[i])
                tables_[g] = BlockTable::Open(FileHandle::OpenRegular(files_.path(static_cast<int>(i) + 1), false),
                                              *files_.pieces[i], columnCrc, g_tableInMemory);
        }
    }
    return tables_[g] ? &*tables_[g] : nullptr;
}

void HealthRun::markBadBlocks(int n) {
    const auto &read = readBlocks_[static_cast<std::size_t>(n)];
    const BlockTable *groupTable = set_.hasBlocks() && !read.empty() ? table(geometry().groupOf(n)) : nullptr;
    const auto recorded = groupTable != nullptr ? groupTable->column(geometry().columnOf(n)) : std::nullopt;
    if (!recorded) {
        readBlocks_[static_cast<std::size_t>(n)] = {};
        return;
    }
    auto &bad = badBlocks_[static_cast<std::size_t>(n)];
    bad.assign(recorded->size(), 0);
    bool any = false;
    for (std::size_t b = 0; b < bad.size(); ++b) {
        bad[b] = read[b] != (*recorded)[b];
        any = any || bad[b];
    }
    // Judged: the blocks as read are not needed any more.
    readBlocks_[static_cast<std::size_t>(n)] = {};
    // A part whose CRC fails while each block matches: the table cannot say where; all of it is lost.
    if (!any)
        bad.clear();
}

bool HealthRun::partBlockLost(int n, std::int64_t b) const {
    if (!IsLost(health_.parts[static_cast<std::size_t>(n)]))
        return false;
    const auto &bad = badBlocks_[static_cast<std::size_t>(n)];
    return bad.empty() || bad[static_cast<std::size_t>(b)] != 0;
}

bool HealthRun::pieceBlockGood(std::size_t i, std::int64_t b) const {
    const auto &bad = pieceBadBlocks_[i];
    return trusted_[i] && (bad.empty() || bad[static_cast<std::size_t>(b)] == 0);
}

void HealthRun::countBlocks(int group) {
    // Every stripe is a code word of its own: the group is as far beyond its
    // pieces as its worst stripe, and would need a recovery file more for
    // each h blocks that stripe lacks (each file gives a stripe of h rows h blocks).
    const int first = geometry().firstPartOf(group), k = geometry().partsIn(group);
    const auto g = static_cast<std::size_t>(group);
    const StripeRows shape(set_.pieceSize, set_.blockSize, files_.stripeRowsOf(group));
    int worstLost = 0, worstUsable = 0, worstRows = 1, needed = 0;
    bool found = false;
    for (std::int64_t s = 0; s < shape.stripes(); ++s) {
        const std::int64_t from = shape.firstBlockOf(s), to = from + shape.rowsIn(s);
        int lost = 0, usable = 0;
        for (int j = 0; j < k; ++j)
            for (std::int64_t b = from; b < to; ++b)
                lost += partBlockLost(first + j, b) ? 1 : 0;
        if (lost == 0)
            continue;
        for (int r = 0; r < set_.recovery; ++r)
            for (std::int64_t b = from; b < to; ++b)
                usable +=
                    pieceBlockGood(static_cast<std::size_t>(geometry().fileNumber(group, r) - 1), b) ? 1 : 0;
        health_.lostBlocks[g] += lost;
        health_.beyondStripes[g] += lost > usable ? 1 : 0;
        needed = std::max(needed, (lost - usable + shape.rowsIn(s) - 1) / shape.rowsIn(s));
        if (!found || lost - usable > worstLost - worstUsable ||
            (lost - usable == worstLost - worstUsable && lost > worstLost)) {
            worstLost = lost;
            worstUsable = usable;
            worstRows = shape.rowsIn(s);
            found = true;
        }
    }
    health_.lost[g] = worstLost;
    health_.worstRows[g] = worstRows;
    if (found)
        health_.usable[g] = worstUsable;
    health_.needed[g] = needed;
}

void HealthRun::ranges() {
    health_.blockSize = set_.hasBlocks() ? set_.blockSize : 0;
    health_.damagedRanges.assign(static_cast<std::size_t>(set_.partCount), {});
    for (int n = 0; n < set_.partCount; ++n) {
        const auto &bad = badBlocks_[static_cast<std::size_t>(n)];
        auto &out = health_.damagedRanges[static_cast<std::size_t>(n)];
        const std::int64_t size = set_.partFileSize(n);
        for (std::size_t b = 0; b < bad.size(); ++b) {
            if (bad[b] == 0)
                continue;
            const std::int64_t from = static_cast<std::int64_t>(b) * set_.blockSize;
            const std::int64_t to = std::min(size, from + set_.blockSize);
            if (from >= to)
                continue;
            if (!out.empty() && out.back().to == from)
                out.back().to = to;
            else
                out.push_back({from, to});
        }
    }
}

void HealthRun::countProtection() {
    health_.protection.clear();
    if (health_.otherCut)
        return;
    std::vector<int> left(static_cast<std::size_t>(geometry().groups()), 0);
    for (std::size_t i = 0; i < files_.pieces.size(); ++i) {
        const std::string path = files_.path(static_cast<int>(i) + 1);
        const bool remade = Lists(health_.rebuiltPieces, path);
        if (!files_.pieces[i] || remade) {
            left[i / static_cast<std::size_t>(set_.recovery)] += remade ? 1 : 0;
            continue;
        }
        if (!pieceChecked_[i])
            return;
        const bool bad = Lists(health_.badPieces, path);
        left[i / static_cast<std::size_t>(set_.recovery)] += bad ? 0 : 1;
    }
    health_.protection = std::move(left);
}

void HealthRun::wholeCrc() {
    if (!health_.whole())
        return;
    std::vector<PartCrc> parts;
    for (const auto &crc : crcs_)
        parts.push_back(*crc);
    health_.dataCrc = DataCrcOf(parts);
}

SetHealth HealthRun::check() {
    measure();
    std::vector<int> present;
    for (int n = 0; n < set_.partCount; ++n)
        if (health_.parts[static_cast<std::size_t>(n)] == PartState::Present) {
            present.push_back(n);
            total_ += set_.partFileSize(n);
        }
    for (std::size_t i = 0; i < files_.pieces.size(); ++i)
        if (trusted_[i])
            total_ += set_.pieceSize + files_.pieces[i]->tableLength();
    host_.progress(0, total_);
    if (readParts(present)) {
        judge();
        count();
        // Every group's pieces are read, not only those that must stand in
        // for a part: a damaged recovery file is protection lost, and is said.
        std::vector<int> groups;
        for (int g = 0; g < geometry().groups(); ++g)
            if (!health_.otherCut && withinPieces(g))
                groups.push_back(g);
        checkPieces(groups);
        count();
        wholeCrc();
        countProtection();
    }
    ranges();
    host_.progress(0, total_);
    return health_;
}

bool HealthRun::rebuild(int group) {
    if (set_.hasBlocks() && table(group) != nullptr)
        return rebuildBlocks(group);
    // A source found damaged on the way spoils a try: the group is tried
    // again without it, until it is rebuilt or beyond its pieces.
    for (;;) {
        GroupTry t;
        if (!planTry(group, t))
            return true; // nothing lost, or counted as not repairable
        ScopeExit dropTemporaries([&t] {
            for (const std::string &path : t.temporaries)
                RemoveName(path);
        });
        std::vector<std::vector<unsigned char>> tables;
        if (!decodingTables(t, tables) || !openSources(t) || !createOutputs(t) || !decodeStripes(t, tables))
            return false;
        if (sourcesHold(t))
            return keepOutputs(t);
    }
}

bool HealthRun::rebuildBlocks(int group) {
    const BlockTable &crcs = *table(group);
    const RecoveryGeometry shape = geometry();
    const int first = shape.firstPartOf(group), k = shape.partsIn(group), recovery = set_.recovery;
    const std::int64_t block = set_.blockSize, blocks = set_.blocks();
    // Columns: the group's parts, then its pieces; those not read are lost in every stripe.
    struct Column {
        std::string path;
        FileHandle file;
        std::int64_t size;
        int fileNumber = 0; // of a piece
    };
    std::vector<Column> columns;
    for (int j = 0; j < k; ++j) {
        const int n = first + j;
        const PartState h = health_.parts[static_cast<std::size_t>(n)];
        const bool there = h == PartState::Present || h == PartState::Good || h == PartState::Damaged ||
                           h == PartState::Unproven;
        columns.push_back({health_.partPaths[static_cast<std::size_t>(n)], {}, set_.partFileSize(n)});
        if (there)
            columns.back().file = FileHandle::OpenRegular(columns.back().path, false);
        if (there && !columns.back().file.valid())
            return health_.run.fail(RunError::CannotRead, columns.back().path, columns.back().file.error());
    }
    for (int r = 0; r < recovery; ++r) {
        const int number = shape.fileNumber(group, r);
        columns.push_back({files_.path(number), {}, set_.pieceSize, number});
        if (trusted_[static_cast<std::size_t>(number - 1)]) {
            columns.back().file = FileHandle::OpenRegular(columns.back().path, false);
            if (!columns.back().file.valid())
                return health_.run.fail(RunError::CannotRead, columns.back().path, columns.back().file.error());
        }
    }
    // Where each part's rebuilt blocks go: a whole new file for a part that
    // is not there as it should be; for one that is, its rebuilt blocks only,
    // in a file made when the first is found. An unproven part's stay unwritten.
    struct Target {
        Output output;
        std::mutex made;
    };
    std::vector<std::unique_ptr<Target>> targets(static_cast<std::size_t>(k));
    ScopeExit dropTargets([&targets] {
        for (const auto &target : targets)
            if (target && !target->output.temporary.empty())
                RemoveName(target->output.temporary);
    });
    for (int j = 0; j < k; ++j) {
        const int n = first + j;
        const PartState h = health_.parts[static_cast<std::size_t>(n)];
        if (h == PartState::Unproven)
            continue;
        auto target = std::make_unique<Target>();
        target->output = {n, "", {}, set_.partFileSize(n), PartCrc{}, h, false, {}, {}};
        target->output.patch = columns[static_cast<std::size_t>(j)].file.valid();
        if (!target->output.patch) {
            target->output.temporary = RepairTemporaryPath(health_.partPaths[static_cast<std::size_t>(n)]);
            target->output.file = FileHandle::CreateNew(target->output.temporary);
            if (target->output.file.valid() && !created(target->output.file, target->output.temporary))
                return false;
            if (!target->output.file.valid()) {
                const std::string path = target->output.temporary;
                target->output.temporary.clear();
                return health_.run.fail(RunError::CannotCreate, path, target->output.file.error());
            }
        }
        targets[static_cast<std::size_t>(j)] = std::move(target);
    }
    const auto createPatch = [&](Target &target) {
        std::lock_guard lock(target.made);
        if (!target.output.file.valid() && target.output.temporary.empty()) {
            const std::string path = RepairTemporaryPath(health_.partPaths[static_cast<std::size_t>(target.output.part)]);
            target.output.file = FileHandle::CreateNew(path);
            if (!target.output.file.valid())
                return target.output.file.error();
            target.output.temporary = path;
            if (const int error = LimitPermissions(target.output.file.fd(), permissions_); error != 0)
                return error;
        }
        return 0;
    };
    // What each half found: blocks that do not match, by part or by recovery
    // file number, and the first stripe beyond its pieces.
    struct Found {
        std::vector<std::pair<int, std::int64_t>> parts, pieces, rebuilt;
        std::map<std::vector<int>, std::vector<unsigned char>> decoders;
        std::optional<std::pair<int, int>> beyond; // lost, usable
    };
    Found found[2];
    std::string head; // part 0's header as it stands in the end
    // A stripe of h rows is a code word of h x k columns and h x R pieces.
    const StripeRows layout(set_.pieceSize, block, files_.stripeRowsOf(group));
    std::vector<std::vector<unsigned char>> coefficients;
    for (int h = 1; h <= layout.rows; ++h)
        coefficients.push_back(RecoveryMatrix(h * recovery, h * k));
    std::atomic<std::int64_t> read{0};
    const std::size_t width = columns.size() + static_cast<std::size_t>(recovery);
    std::vector<std::uint32_t> recordedOf[2];
    bool judgedFirst = true;
    for (int n = first; n < first + k; ++n) {
        const PartState h = health_.parts[static_cast<std::size_t>(n)];
        judgedFirst = judgedFirst && (h == PartState::Good || h == PartState::Damaged || h == PartState::Unproven) &&
                      actual_[static_cast<std::size_t>(n)].has_value();
    }
    const auto step = [&](int half, std::int64_t at, std::size_t n, StripeBlocks &buffers, RunResult &failure) {
        Found &mine = found[half];
        const auto readColumn = [&](std::size_t c, unsigned char *into) {
            const Column &column = columns[c];
            if (!column.file.valid())
                return true;
            const std::size_t valid = BytesWithin(column.size, at, n);
            int error = 0;
            if (!ReadPaddedAt(column.file.fd(), into, valid, at, error))
                return failure.fail(RunError::CannotRead, column.path, error);
            std::memset(into + valid, 0, n - valid);
            return true;
        };
        // Every part read and judged before: a stretch where none lost a
        // block has nothing to rebuild, and is not read again.
        if (judgedFirst) {
            bool lostHere = false;
            for (int j = 0; j < k && !lostHere; ++j)
                for (std::int64_t b = at / block; b * block < at + static_cast<std::int64_t>(n) && !lostHere; ++b)
                    lostHere = partBlockLost(first + j, b);
            if (!lostHere) {
                if (first == 0 && at == 0) {
                    head.assign(static_cast<std::size_t>(set_.headerLength()), '\0');
                    int error = 0;
                    if (!ReadPaddedAt(columns[0].file.fd(), reinterpret_cast<unsigned char *>(head.data()), head.size(), 0, error))
                        return failure.fail(RunError::CannotRead, columns[0].path, error);
                }
                return true;
            }
        }
        // The parts are checked first, each through one buffer that stays in
        // the cache; only a stripe that lost something has them all read side
        // by side again (from the page cache), with its pieces.
        unsigned char *scratch = buffers[columns.size()];
        // The table's CRCs of this stretch's blocks, every column's, read once
        // for it into the half's own buffer (kept from stretch to stretch).
        const std::int64_t firstBlock = at / block, stretch = BlocksIn(static_cast<std::int64_t>(n), block);
        std::vector<std::uint32_t> &recorded = recordedOf[half];
        recorded.resize(columns.size() * static_cast<std::size_t>(stretch));
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (!crcs.read(static_cast<int>(c), firstBlock, std::min(stretch, blocks - firstBlock),
                           recorded.data() + c * static_cast<std::size_t>(stretch)))
                return failure.fail(RunError::CannotRead, files_.path(shape.fileNumber(group, 0)), errno);
        const auto expected = [&](int column, std::int64_t b) {
            return recorded[static_cast<std::size_t>(column * stretch + b - firstBlock)];
        };
        const auto rowsHere = static_cast<std::size_t>(BlocksIn(static_cast<std::int64_t>(n), block));
        std::vector<char> good(rowsHere * static_cast<std::size_t>(k));
        bool anyLost = false;
        for (int j = 0; j < k; ++j) {
            if (!readColumn(static_cast<std::size_t>(j), scratch))
                return false;
            read += static_cast<std::int64_t>(BytesWithin(columns[static_cast<std::size_t>(j)].size, at, n));
            for (std::size_t i = 0; i < rowsHere; ++i) {
                const std::size_t o = i * static_cast<std::size_t>(block);
                const std::size_t length = std::min(static_cast<std::size_t>(block), n - o);
                const std::int64_t b = (at + static_cast<std::int64_t>(o)) / block;
                const bool ok = columns[static_cast<std::size_t>(j)].file.valid() &&
                                Crc32Update(0, scratch + o, length) == expected(j, b);
                good[i * static_cast<std::size_t>(k) + static_cast<std::size_t>(j)] = ok ? 1 : 0;
                anyLost = anyLost || !ok;
            }
            // Part 0's header as read; replaced below if its block is rebuilt.
            if (first + j == 0 && at == 0 && columns[0].file.valid())
                head.assign(reinterpret_cast<const char *>(scratch), static_cast<std::size_t>(set_.headerLength()));
        }
        if (!anyLost)
            return true;
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (!readColumn(c, buffers[c]))
                return false;
        std::vector<int> lost, kept, pieces;
        std::vector<unsigned char *> sources, out;
        const auto blockAt = [&](std::size_t c, std::size_t o, int row) {
            return buffers[c] + o + static_cast<std::size_t>(row) * static_cast<std::size_t>(block);
        };
        for (std::int64_t s = layout.stripeOf(firstBlock); s < layout.stripes(); ++s) {
            const std::int64_t fb = layout.firstBlockOf(s);
            const auto o = static_cast<std::size_t>(fb * block - at);
            if (o >= n)
                break;
            // Block t of part j is column j x h + t of the stripe's code word, block u of piece r its piece r
            // x h + u.
            const int h = layout.rowsIn(s);
            const std::size_t length = std::min(static_cast<std::size_t>(block), n - o);
            lost.clear();
            kept.clear();
            pieces.clear();
            for (int j = 0; j < k; ++j)
                for (int t = 0; t < h; ++t) {
                    const auto row = static_cast<std::size_t>(fb + t - firstBlock);
                    const bool ok =
                        good[row * static_cast<std::size_t>(k) + static_cast<std::size_t>(j)] != 0;
                    (ok ? kept : lost).push_back(j * h + t);
                    if (!ok && columns[static_cast<std::size_t>(j)].file.valid())
                        mine.parts.emplace_back(first + j, fb + t);
                }
            if (lost.empty())
                continue;
            int usable = 0;
            for (int r = 0; r < recovery; ++r)
                for (int u = 0; u < h; ++u) {
                    const auto c = static_cast<std::size_t>(k + r);
                    const bool ok = columns[c].file.valid() &&
                                    Crc32Update(0, blockAt(c, o, u), length) == expected(k + r, fb + u);
                    usable += ok ? 1 : 0;
                    if (ok && pieces.size() < lost.size())
                        pieces.push_back(r * h + u);
                    if (!ok && columns[c].file.valid())
                        mine.pieces.emplace_back(columns[c].fileNumber, fb + u);
                }
            if (pieces.size() < lost.size()) {
                // Nothing is written: what was found says how far beyond.
                mine.beyond = std::pair(static_cast<int>(lost.size()), usable);
                return false;
            }
            // The rows that rebuild the lost blocks from what is good here; one per pattern of loss.
            std::vector<int> key = {h};
            key.insert(key.end(), lost.begin(), lost.end());
            key.push_back(-1);
            key.insert(key.end(), pieces.begin(), pieces.end());
            auto decoder = mine.decoders.find(key);
            if (decoder == mine.decoders.end()) {
                const auto rows =
                    DecodingRows(coefficients[static_cast<std::size_t>(h - 1)], k * h, kept, lost, pieces);
                if (!rows)
                    return contradicts(failure, first + lost[0] / h,
                                       columns[static_cast<std::size_t>(k + pieces[0] / h)].path,
                                       (fb + lost[0] % h) * block, length);
                decoder =
                    mine.decoders.emplace(key, CodingTables(k * h, static_cast<int>(lost.size()), *rows))
                        .first;
            }
            sources.clear();
            for (const int i : kept)
                sources.push_back(blockAt(static_cast<std::size_t>(i / h), o, i % h));
            for (const int i : pieces)
                sources.push_back(blockAt(static_cast<std::size_t>(k + i / h), o, i % h));
            // Into the buffers past the columns': R of them, each a stripe of h rows.
            out.clear();
            for (std::size_t i = 0; i < lost.size(); ++i)
                out.push_back(blockAt(columns.size() + i / static_cast<std::size_t>(h), 0,
                                      static_cast<int>(i % static_cast<std::size_t>(h))));
            ec_encode_data(static_cast<int>(length), k * h, static_cast<int>(lost.size()),
                           decoder->second.data(), sources.data(), out.data());
            for (std::size_t i = 0; i < lost.size(); ++i) {
                const int j = lost[i] / h;
                const std::int64_t b = fb + lost[i] % h, offset = b * block;
                // Each rebuilt block is checked before it is kept: sources
                // that match their CRCs and still give a wrong block mean the
                // recovery files cannot be believed.
                if (Crc32Update(0, out[i], length) != expected(j, b))
                    return contradicts(failure, first + j,
                                       columns[static_cast<std::size_t>(k + pieces[0] / h)].path, offset,
                                       length);
                if (first + j == 0 && b == 0)
                    head.assign(reinterpret_cast<const char *>(out[i]), static_cast<std::size_t>(set_.headerLength()));
                Target *target = targets[static_cast<std::size_t>(j)].get();
                if (target == nullptr)
                    continue;
                if (target->output.patch)
                    if (const int error = createPatch(*target); error != 0)
                        return failure.fail(RunError::CannotCreate,
                                            RepairTemporaryPath(health_.partPaths[static_cast<std::size_t>(first + j)]), error);
                const std::size_t valid = BytesWithin(target->output.size, offset, length);
                if (valid > 0 && !WriteAllAt(target->output.file.fd(), out[i], valid, offset))
                    return failure.fail(RunError::CannotWrite, target->output.temporary, errno);
                mine.rebuilt.emplace_back(j, b);
            }
        }
        return true;
    };
    const RunResult failure = RunStripes(
        host_, width, set_.pieceSize, step,
        [&] { host_.progress(std::min(done_ + read.load(), total_), total_); },
        static_cast<std::size_t>(layout.rows) * 65536);
    done_ = std::min(done_ + read.load(), total_);
    // What was found is kept whatever the end: it says what is damaged.
    for (const Found &half : found) {
        for (const auto &[n, b] : half.parts) {
            auto &bad = badBlocks_[static_cast<std::size_t>(n)];
            bad.resize(static_cast<std::size_t>(blocks), 0);
            bad[static_cast<std::size_t>(b)] = 1;
            PartState &h = health_.parts[static_cast<std::size_t>(n)];
            if (h == PartState::Present || h == PartState::Good)
                h = files_.tie == FamilyTie::Proven ? PartState::Damaged : PartState::Unproven;
        }
        for (const auto &[number, b] : half.pieces) {
            const auto i = static_cast<std::size_t>(number - 1);
            auto &bad = pieceBadBlocks_[i];
            bad.resize(static_cast<std::size_t>(blocks), 0);
            bad[static_cast<std::size_t>(b)] = 1;
            if (!Lists(health_.badPieces, files_.path(number)))
                health_.badPieces.push_back(files_.path(number));
        }
    }
    if (found[0].beyond || found[1].beyond)
        return true; // counted as beyond its pieces: nothing is kept
    if (!failure.good())
        return failed(failure);
    // A part lost whole put every stripe through the rebuild, which checked
    // every block of every piece there against the table: only each file's
    // copy of the table is left to read.
    if (lostWhole(group) > 0)
        for (int r = 0; r < recovery; ++r)
            pieceDataKnown_[static_cast<std::size_t>(shape.fileNumber(group, r) - 1)] = true;
    for (const Found &half : found)
        for (const auto &[j, b] : half.rebuilt)
            if (Target *target = targets[static_cast<std::size_t>(j)].get(); target && target->output.patch)
                target->output.patched.push_back(b);
    // Every part of the group now holds, or will once its blocks are in, the
    // bytes the recovery files record.
    for (int j = 0; j < k; ++j) {
        const int n = first + j;
        PartState &h = health_.parts[static_cast<std::size_t>(n)];
        if (h == PartState::Unproven)
            continue;
        Target *target = targets[static_cast<std::size_t>(j)].get();
        const bool rebuilt = !target->output.temporary.empty();
        PartCrc crc{n == 0 ? set_.headerLength() : 0};
        crc.at = set_.partFileSize(n);
        crc.data = set_.partCrcs[static_cast<std::size_t>(n)];
        if (n == 0) {
            crc.header = Crc32Update(0, head.data(), head.size());
            crc.data ^= Crc32Combine(crc.header, 0, crc.at - crc.headerLength);
        }
        crcs_[static_cast<std::size_t>(n)] = crc;
        if (!rebuilt) {
            h = PartState::Good;
            continue;
        }
        target->output.crc = crc;
        target->output.was = h == PartState::Present || h == PartState::Good ? PartState::Damaged : h;
        std::sort(target->output.patched.begin(), target->output.patched.end());
        h = PartState::Rebuilt;
        pending_.push_back(std::move(target->output));
        target->output.temporary.clear();
    }
    return true;
}

bool HealthRun::partChanged(Output &output, bool keep) {
    // Whatever is at the name now is not the file judged: it is someone's,
    // and stays. A whole rebuilt part stays beside it, under its name of ours.
    health_.run.otherPath = keep ? output.temporary : std::string();
    if (keep)
        output.temporary.clear();
    health_.parts[static_cast<std::size_t>(output.part)] = output.was;
    return health_.run.fail(RunError::PartChanged, health_.partPaths[static_cast<std::size_t>(output.part)]);
}

bool HealthRun::stillJudged(int n, const NameStatus &now) const {
    const NameStatus &judged = found_[static_cast<std::size_t>(n)];
    return now.exists() && judged.exists() && now.id == judged.id && now.kind == judged.kind && now.size == judged.size;
}

bool HealthRun::replaceJudged(Output &output) {
    const std::string &path = health_.partPaths[static_cast<std::size_t>(output.part)];
    if (output.was == PartState::Missing) {
        const int error = RenameNoReplace(output.temporary, path);
        if (error == EEXIST)
            return partChanged(output, true);
        if (error != 0)
            return health_.run.fail(RunError::CannotWrite, path, error);
        output.temporary.clear();
        return true;
    }
    // Swapped in one step, then what came out is looked at: a file put at the
    // name meanwhile goes straight back, so there is no moment in which it
    // could be replaced unseen.
    if (const int error = ExchangeNames(output.temporary, path); error == 0) {
        if (!stillJudged(output.part, StatusOfName(output.temporary))) {
            if (const int back = ExchangeNames(output.temporary, path); back != 0)
                return health_.run.fail(RunError::CannotWrite, path, back);
            return partChanged(output, true);
        }
        // The judged file's name of ours; any other name it has keeps it.
        RemoveName(output.temporary);
        output.temporary.clear();
        return true;
    } else if (error != ENOSYS) {
        return health_.run.fail(RunError::CannotWrite, path, error);
    }
    // No such swap here: the name is looked at just before it is replaced.
    if (!stillJudged(output.part, StatusOfName(path)))
        return partChanged(output, true);
    if (const int error = RenameReplacing(output.temporary, path); error != 0)
        return health_.run.fail(RunError::CannotWrite, path, error);
    output.temporary.clear();
    return true;
}

bool HealthRun::mend(Output &output, std::vector<Mending> &mending) {
    const std::string &path = health_.partPaths[static_cast<std::size_t>(output.part)];
    const NameStatus status = StatusOfName(path);
    if (!stillJudged(output.part, status))
        return partChanged(output, false);
    const FileId judged = status.id;
    const std::int64_t block = set_.blockSize;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(block));
    bool inPlace = status.soleOwnRegular() && status.size == output.size;
    FileHandle part;
    if (inPlace) {
        part = FileHandle::OpenWriteExisting(path);
        // A part of the user's own that is read-only is mended through a copy, which keeps its mode.
        if (!part.valid() && (part.error() == EACCES || part.error() == EPERM))
            inPlace = false;
        else if (!part.valid())
            return health_.run.fail(RunError::CannotWrite, path, part.error());
        else if (IdOfFile(part.fd()) != judged)
            return partChanged(output, false);
    }
    if (inPlace) {
        // Only bytes whose right value is known are written, each where it
        // belongs: stopped halfway, the part is no worse than damaged, and a
        // repair mends it again.
        for (const std::int64_t b : output.patched) {
            const std::size_t valid = BytesWithin(output.size, b * block, static_cast<std::size_t>(block));
            int error = 0;
            if (!ReadPaddedAt(output.file.fd(), buffer.data(), valid, b * block, error))
                return health_.run.fail(RunError::CannotRead, output.temporary, error);
            if (!WriteAllAt(part.fd(), buffer.data(), valid, b * block))
                return health_.run.fail(RunError::CannotWrite, path, errno);
        }
        // Flushed with the others at once: one wait for the disk, not one each.
        mending.push_back({std::move(part), &output, 0, judged});
        return true;
    }
    // Another name, or another user, shares the file, or it is read-only: a
    // whole mended copy takes its name, its other blocks checked again as
    // they are copied.
    part = FileHandle::OpenRegular(path, false);
    if (!part.valid())
        return health_.run.fail(RunError::CannotRead, path, part.error());
    if (IdOfFile(part.fd()) != judged)
        return partChanged(output, false);
    const auto crcs = table(geometry().groupOf(output.part))->column(geometry().columnOf(output.part));
    if (!crcs)
        return health_.run.fail(RunError::CannotRead, files_.path(geometry().fileNumber(geometry().groupOf(output.part), 0)), errno);
    for (std::int64_t b = 0; b * block < output.size; ++b) {
        if (std::binary_search(output.patched.begin(), output.patched.end(), b))
            continue;
        std::uint32_t crc = 0;
        int error = 0;
        const std::size_t valid = readColumnBlock(part.fd(), output.part, b, buffer, crc, error);
        if (error != 0)
            return health_.run.fail(RunError::CannotRead, path, error);
        // A block that matched when the part was judged and no longer does: it changed meanwhile.
        if (crc != (*crcs)[static_cast<std::size_t>(b)])
            return partChanged(output, false);
        if (!WriteAllAt(output.file.fd(), buffer.data(), valid, b * block))
            return health_.run.fail(RunError::CannotWrite, output.temporary, errno);
    }
    // The copy is no easier to reach than the part was, and keeps its owner
    // where this user may give it away; where not, the part is now the user's, and the run says so.
    if (const int error = LimitPermissions(output.file.fd(), status.permissions); error != 0)
        return health_.run.fail(RunError::CannotWrite, output.temporary, error);
    if (!status.ownedByUs && GiveOwnerOf(output.file.fd(), status) != 0)
        health_.nowOurs.push_back(path);
    // Closed before the rename: a system that keeps an open file's name cannot replace it.
    part.close();
    if (const int error = SyncOpenFile(output.file.fd(), output.temporary); error != 0)
        return health_.run.fail(RunError::CannotWrite, output.temporary, error);
    output.made = IdOfFile(output.file.fd());
    if (const int error = output.file.close(); error != 0)
        return health_.run.fail(RunError::CannotWrite, output.temporary, error);
    if (!replaceJudged(output))
        return false;
    return SyncFolder(WithTrailingSeparator(FolderOfPath(files_.base))) == 0 ||
           health_.run.fail(RunError::CannotWrite, FolderOfPath(files_.base), errno);
}

bool HealthRun::planTry(int group, GroupTry &t) const {
    const RecoveryGeometry shape = geometry();
    t.group = group;
    t.first = shape.firstPartOf(group);
    t.k = shape.partsIn(group);
    for (int j = 0; j < t.k; ++j)
        (IsLost(health_.parts[static_cast<std::size_t>(t.first + j)]) ? t.lost : t.kept).push_back(j);
    for (int r = 0; r < set_.recovery && t.pieces.size() < t.lost.size(); ++r)
        if (trusted_[static_cast<std::size_t>(shape.fileNumber(group, r) - 1)])
            t.pieces.push_back(r);
    return !t.lost.empty() && t.pieces.size() == t.lost.size();
}

bool HealthRun::decodingTables(const GroupTry &t, std::vector<std::vector<unsigned char>> &tables) {
    // In a stripe of h rows, every block of a lost part is lost: its
    // columns j x h + t are solved from the kept parts' and the pieces'
    // blocks there, in the sources' order.
    const int rows = files_.stripeRowsOf(t.group);
    for (int h = 1; h <= rows; ++h) {
        std::vector<int> kept, lost, pieces;
        for (const int j : t.kept)
            for (int row = 0; row < h; ++row)
                kept.push_back(j * h + row);
        for (const int j : t.lost)
            for (int row = 0; row < h; ++row)
                lost.push_back(j * h + row);
        for (const int r : t.pieces)
            for (int row = 0; row < h; ++row)
                pieces.push_back(r * h + row);
        const auto decode =
            DecodingRows(RecoveryMatrix(h * set_.recovery, h * t.k), h * t.k, kept, lost, pieces);
        if (!decode)
            return contradicts(health_.run, t.first + t.lost[0],
                               files_.path(geometry().fileNumber(t.group, t.pieces[0])), 0,
                               static_cast<std::size_t>(set_.partFileSize(t.first + t.lost[0])));
        tables.push_back(CodingTables(h * t.k, static_cast<int>(lost.size()), *decode));
    }
    return true;
}

bool HealthRun::openSources(GroupTry &t) {
    // In the matrix's row order.
    for (const int j : t.kept) {
        const int n = t.first + j;
        t.sources.push_back({health_.partPaths[static_cast<std::size_t>(n)], {}, set_.partFileSize(n), n, 0,
                             PartCrc{n == 0 ? set_.headerLength() : 0}});
    }
    for (const int r : t.pieces) {
        const int number = geometry().fileNumber(t.group, r);
        t.sources.push_back({files_.path(number), {}, set_.pieceSize, -1, number, PartCrc{}});
    }
    for (Source &source : t.sources) {
        source.file = FileHandle::OpenRegular(source.path, false);
        if (!source.file.valid())
            return health_.run.fail(RunError::CannotRead, source.path, source.file.error());
    }
    return true;
}

bool HealthRun::createOutputs(GroupTry &t) {
    for (const int j : t.lost) {
        const int n = t.first + j;
        const std::string &path = health_.partPaths[static_cast<std::size_t>(n)];
        const PartState was = health_.parts[static_cast<std::size_t>(n)];
        FileHandle file;
        std::string temporary;
        if (was != PartState::Unproven) {
            // A fixed name under the set's lock (lock() cleared a killed run's):
            // anything still there is not ours, and stays.
            temporary = RepairTemporaryPath(path);
            file = FileHandle::CreateNew(temporary);
            if (!file.valid())
                return health_.run.fail(RunError::CannotCreate, temporary, file.error());
            t.temporaries.push_back(temporary);
            if (!created(file, temporary))
                return false;
        }
        t.outputs.push_back(
            {n, temporary, std::move(file), set_.partFileSize(n), PartCrc{n == 0 ? set_.headerLength() : 0}, was, false, {}, {}});
    }
    return true;
}

bool HealthRun::decodeStripes(GroupTry &t, const std::vector<std::vector<unsigned char>> &tables) {
    const StripeRows layout(set_.pieceSize, set_.block(), files_.stripeRowsOf(t.group));
    // Each half keeps CRCs of its own, joined at the end.
    std::vector<PartCrc> secondIn(t.sources.size()), secondOut(t.outputs.size());
    std::atomic<std::int64_t> read{0};
    const auto step = [&](int half, std::int64_t at, std::size_t n, StripeBlocks &blocks, RunResult &failure) {
        for (std::size_t i = 0; i < t.sources.size(); ++i) {
            Source &source = t.sources[i];
            const std::size_t valid = BytesWithin(source.size, at, n);
            int error = 0;
            if (!ReadPaddedAt(source.file.fd(), blocks[i], valid, at, error))
                return failure.fail(RunError::CannotRead, source.path, error);
            std::memset(blocks[i] + valid, 0, n - valid);
            (half == 0 ? source.crc : secondIn[i]).add(blocks[i], valid);
            read += static_cast<std::int64_t>(valid);
        }
        unsigned char **out = blocks.pointers() + t.sources.size();
        if (layout.rows == 1) {
            ec_encode_data(static_cast<int>(n), t.k, static_cast<int>(t.outputs.size()),
                           const_cast<unsigned char *>(tables[0].data()), blocks.pointers(), out);
        } else {
            // Stripe by stripe, each source's and output's h blocks in row order.
            const std::int64_t block = set_.blockSize;
            std::vector<unsigned char *> in, rebuilt;
            for (std::int64_t s = layout.stripeOf(at / block); s < layout.stripes(); ++s) {
                const auto o = static_cast<std::size_t>(layout.firstBlockOf(s) * block - at);
                if (o >= n)
                    break;
                const int h = layout.rowsIn(s);
                in.clear();
                rebuilt.clear();
                for (std::size_t i = 0; i < t.sources.size(); ++i)
                    for (int row = 0; row < h; ++row)
                        in.push_back(blocks[i] + o + static_cast<std::size_t>(row * block));
                for (std::size_t i = 0; i < t.outputs.size(); ++i)
                    for (int row = 0; row < h; ++row)
                        rebuilt.push_back(out[i] + o + static_cast<std::size_t>(row * block));
                ec_encode_data(static_cast<int>(std::min(static_cast<std::size_t>(block), n - o)), h * t.k,
                               static_cast<int>(rebuilt.size()),
                               const_cast<unsigned char *>(tables[static_cast<std::size_t>(h - 1)].data()),
                               in.data(), rebuilt.data());
            }
        }
        for (std::size_t o = 0; o < t.outputs.size(); ++o) {
            Output &output = t.outputs[o];
            const std::size_t valid = BytesWithin(output.size, at, n);
            (half == 0 ? output.crc : secondOut[o]).add(out[o], valid);
            if (valid > 0 && output.file.valid() && !WriteAllAt(output.file.fd(), out[o], valid, at))
                return failure.fail(RunError::CannotWrite, output.temporary, errno);
        }
        return true;
    };
    const RunResult failure = RunStripes(
        host_, t.sources.size() + t.outputs.size(), set_.pieceSize, step,
        [&] { host_.progress(done_ + read.load(), total_); }, static_cast<std::size_t>(layout.rows) * 65536);
    done_ += read.load();
    if (!failure.good())
        return failed(failure);
    for (std::size_t i = 0; i < t.sources.size(); ++i)
        t.sources[i].crc.append(secondIn[i]);
    for (std::size_t o = 0; o < t.outputs.size(); ++o)
        t.outputs[o].crc.append(secondOut[o]);
    return true;
}

bool HealthRun::sourcesHold(const GroupTry &t) {
    // A source that fails its CRC spoiled what was rebuilt: it is lost or
    // untrusted from now on.
    bool hold = true;
    for (const Source &source : t.sources) {
        if (source.part >= 0 && source.crc.file() != set_.partCrcs[static_cast<std::size_t>(source.part)]) {
            health_.parts[static_cast<std::size_t>(source.part)] =
                files_.tie == FamilyTie::Proven ? PartState::Damaged : PartState::Unproven;
            hold = false;
        } else if (source.part >= 0) {
            health_.parts[static_cast<std::size_t>(source.part)] = PartState::Good;
            crcs_[static_cast<std::size_t>(source.part)] = source.crc;
        } else if (source.crc.file() != files_.pieces[static_cast<std::size_t>(source.fileNumber - 1)]->pieceCrc) {
            trusted_[static_cast<std::size_t>(source.fileNumber - 1)] = false;
            health_.badPieces.push_back(source.path);
            hold = false;
        }
    }
    return hold;
}

bool HealthRun::keepOutputs(GroupTry &t) {
    for (Output &output : t.outputs)
        if (output.crc.file() != set_.partCrcs[static_cast<std::size_t>(output.part)])
            return contradicts(health_.run, output.part, files_.path(geometry().fileNumber(t.group, t.pieces[0])), 0,
                               static_cast<std::size_t>(output.size));
    // Checked; they take their names once every group is done. An unproven
    // part's bytes stay as they are.
    for (Output &output : t.outputs) {
        if (!output.file.valid())
            continue;
        std::erase(t.temporaries, output.temporary);
        crcs_[static_cast<std::size_t>(output.part)] = output.crc;
        health_.parts[static_cast<std::size_t>(output.part)] = PartState::Rebuilt;
        pending_.push_back(std::move(output));
    }
    return true;
}

bool HealthRun::commit() {
    // A rebuilt part that replaces a damaged one is on stable storage before
    // it takes the name: otherwise a power cut could leave neither. One whose
    // name is free needs no flush: lost again, it is only missing again.
    bool replacing = false;
    for (Output &output : pending_) {
        if (output.patch)
            continue;
        if (output.was != PartState::Missing) {
            replacing = true;
            if (const int error = SyncOpenFile(output.file.fd(), output.temporary); error != 0)
                return health_.run.fail(RunError::CannotWrite, output.temporary, error);
        }
        output.made = IdOfFile(output.file.fd());
        if (const int error = output.file.close(); error != 0)
            return health_.run.fail(RunError::CannotWrite, output.temporary, error);
    }
    for (Output &output : pending_) {
        if (output.patch)
            continue;
        if (!replaceJudged(output))
            return false;
    }
    if (const int error = replacing ? SyncFolder(WithTrailingSeparator(FolderOfPath(files_.base))) : 0; error != 0)
        return health_.run.fail(RunError::CannotWrite, FolderOfPath(files_.base), error);
    std::vector<Mending> mending;
    for (Output &output : pending_)
        if (output.patch && !mend(output, mending))
            return false;
    if (!flushMended(mending))
        return false;
    // Success is said of the files as they now lie: each name leads to the
    // file rebuilt for it, and mended blocks read back as the table records.
    for (Output &output : pending_) {
        const std::string &path = health_.partPaths[static_cast<std::size_t>(output.part)];
        const NameStatus now = StatusOfName(path);
        if (!now.exists() || !output.made || now.id != *output.made || now.size != output.size ||
            (output.patch && !blocksHold(output.part, output.patched)))
            return health_.run.fail(RunError::PartChanged, path);
    }
    return true;
}

std::size_t HealthRun::readColumnBlock(int fd, int n, std::int64_t b, std::vector<unsigned char> &buffer,
                                       std::uint32_t &crc, int &error) const {
    const std::int64_t block = set_.blockSize;
    const std::size_t valid = BytesWithin(set_.partFileSize(n), b * block, static_cast<std::size_t>(block));
    const std::size_t padded = BytesWithin(set_.pieceSize, b * block, static_cast<std::size_t>(block));
    buffer.resize(static_cast<std::size_t>(block));
    if (!ReadPaddedAt(fd, buffer.data(), valid, b * block, error))
        return 0;
    std::memset(buffer.data() + valid, 0, padded - valid);
    crc = Crc32Update(0, buffer.data(), padded);
    return valid;
}

bool HealthRun::blocksHold(int n, const std::vector<std::int64_t> &blocks) {
    const BlockTable *crcs = table(geometry().groupOf(n));
    if (crcs == nullptr || blocks.empty())
        return true;
    FileHandle part = FileHandle::OpenRegular(health_.partPaths[static_cast<std::size_t>(n)], false);
    if (!part.valid())
        return false;
    std::vector<unsigned char> buffer;
    for (const std::int64_t b : blocks) {
        std::uint32_t recorded = 0, crc = 0;
        int error = 0;
        if (!crcs->read(geometry().columnOf(n), b, 1, &recorded))
            return false;
        readColumnBlock(part.fd(), n, b, buffer, crc, error);
        if (error != 0 || crc != recorded)
            return false;
    }
    return true;
}

bool HealthRun::flushMended(std::vector<Mending> &mending) {
    const auto flush = [this](Mending &m) {
        m.error = SyncOpenFile(m.part.fd(), health_.partPaths[static_cast<std::size_t>(m.output->part)]);
    };
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < mending.size(); ++i) {
        try {
            helpers.emplace_back(flush, std::ref(mending[i]));
        } catch (const std::system_error &) {
            flush(mending[i]);
        }
    }
    if (!mending.empty())
        flush(mending[0]);
    for (std::thread &helper : helpers)
        helper.join();
    for (Mending &m : mending) {
        Output &output = *m.output;
        const std::string &path = health_.partPaths[static_cast<std::size_t>(output.part)];
        if (m.error == 0)
            m.error = m.part.close();
        if (m.error != 0)
            return health_.run.fail(RunError::CannotWrite, path, m.error);
        // Written through the file opened: the name must still lead to it, which commit() checks.
        output.made = m.judged;
        output.file.close();
        RemoveName(output.temporary);
        output.temporary.clear();
        health_.mendedBlocks[static_cast<std::size_t>(output.part)] = static_cast<int>(output.patched.size());
    }
    return true;
}

SetHealth HealthRun::repair() {
    measure();
    if (!lock())
        return health_;
    ScopeExit unlock([this] {
        RemoveName(RepairLockPath(files_.base));
        lock_.close();
    });
    count();
    // Nothing is written when some group is beyond its pieces, or a part's
    // name is not ours to replace: first by the sizes, then by the bytes of
    // the groups whose sizes are right.
    if (health_.repairable()) {
        // With a family the header proves, a group that lost a part (before
        // any is read, only a part lost whole counts) has its other parts
        // checked as they are read for the rebuild: it reads every stripe of
        // them anyway. Every other part is read first, to judge the family,
        // and to know every damaged block (and so the room the mend needs)
        // before anything is written; the rebuild then reads again only the
        // stripes that lost something.
        std::vector<int> unknown;
        for (int n = 0; n < set_.partCount; ++n)
            if (health_.parts[static_cast<std::size_t>(n)] == PartState::Present &&
                (files_.tie != FamilyTie::Proven || health_.lost[static_cast<std::size_t>(geometry().groupOf(n))] == 0))
                unknown.push_back(n);
        for (int n = 0; n < set_.partCount; ++n)
            total_ += set_.partFileSize(n);
        host_.progress(0, total_);
        ScopeExit dropUncommitted([this] {
            for (const Output &output : pending_)
                if (!output.temporary.empty())
                    RemoveName(output.temporary);
        });
        if (readParts(unknown)) {
            judge();
            count();
            if (health_.repairable() && !roomFor())
                return finishRepair();
            for (int g = 0; g < geometry().groups() && health_.repairable(); ++g) {
                if (health_.lost[static_cast<std::size_t>(g)] > 0 && !rebuild(g))
                    break;
                count();
            }
            // All or nothing: a group found beyond its pieces on the way leaves every part as it was.
            if (health_.run.good() && health_.doneButUnproven() && commit()) {
                RunResult parts = health_.run;
                health_.run = {};
                mendPieces();
                health_.piecesRun = health_.run;
                health_.run = parts;
            }
        }
        if (!health_.run.good() || !health_.doneButUnproven())
            for (const Output &output : pending_)
                if (!output.temporary.empty())
                    health_.parts[static_cast<std::size_t>(output.part)] = output.was;
    }
    return finishRepair();
}

bool HealthRun::mendPieces() {
    // Pieces made from parts the family does not vouch for would be another cut's.
    if (!health_.whole() || health_.otherCut || health_.unprovable)
        return true;
    std::vector<int> groups;
    for (int g = 0; g < geometry().groups(); ++g)
        groups.push_back(g);
    // A version 1 family's are read to say what is left; it has no tables to write them with.
    if (!checkPieces(groups) || !set_.hasBlocks())
        return health_.run.good();
    for (const int g : groups) {
        std::vector<int> remake;
        for (int r = 0; r < set_.recovery; ++r) {
            const int number = geometry().fileNumber(g, r);
            const std::string path = files_.path(number);
            const NameStatus &was = pieceFound_[static_cast<std::size_t>(number - 1)];
            const bool damaged = Lists(health_.badPieces, path);
            const bool missing = Lists(health_.missingPieces, path);
            // Only a file of this user's with no other name is replaced: a
            // second name, or another owner, would be left with the damage.
            if ((damaged && was.soleOwnRegular()) || (missing && !was.exists()))
                remake.push_back(r);
        }
        if (!remake.empty() && !remakePieces(g, remake))
            return false;
    }
    return true;
}

bool HealthRun::remakePieces(int group, const std::vector<int> &remake) {
    const int first = geometry().firstPartOf(group), k = geometry().partsIn(group), recovery = set_.recovery;
    GroupPieces pieces(recovery, group, k, set_.partSize, set_.pieceSize, files_.stripeRowsOf(group));
    std::vector<std::string> created;
    ScopeExit drop([&] {
        pieces.close();
        for (const std::string &path : created)
            RemoveName(path);
    });
    if (!pieces.create(files_.base, created, health_.run, ".brolo-repair", permissions_))
        return false;
    std::vector<std::string> paths;
    std::vector<std::int64_t> sizes;
    for (int j = 0; j < k; ++j) {
        paths.push_back(health_.partPaths[static_cast<std::size_t>(first + j)]);
        sizes.push_back(set_.partFileSize(first + j));
    }
    std::atomic<std::int64_t> read{0};
    std::vector<PartCrc> crcs;
    const RunResult failure =
        pieces.encodeFrom(host_, paths, sizes, first == 0 ? set_.headerLength() : 0, crcs, nullptr, read,
                          [&] { host_.progress(std::min(done_ + read.load(), total_), total_); });
    if (!failure.good())
        return failed(failure);
    if (host_.cancelled())
        return health_.run.fail(RunError::Cancelled);
    // The parts read now are the ones judged, or the pieces would be of other bytes.
    for (int j = 0; j < k; ++j)
        if (crcs[static_cast<std::size_t>(j)].file() != set_.partCrcs[static_cast<std::size_t>(first + j)])
            return health_.run.fail(RunError::PartChanged, paths[static_cast<std::size_t>(j)]);
    if (!pieces.finish(set_, health_.run))
        return false;
    // Each remade file is what its trailer said it was, and what its group's
    // table records of its piece; then it is flushed before it takes its name.
    std::optional<std::uint32_t> tableCrc;
    for (int r = 0; r < recovery; ++r)
        if (const auto &piece = files_.pieces[static_cast<std::size_t>(geometry().fileNumber(group, r) - 1)])
            tableCrc = piece->tableCrc;
    for (const int r : remake) {
        const int number = geometry().fileNumber(group, r);
        const std::string temporary = RepairTemporaryPath(files_.path(number));
        const auto made = ReadRecoveryFile(temporary, number);
        const auto &old = files_.pieces[static_cast<std::size_t>(number - 1)];
        if (!made || (old && EncodeRecoveryTrailer(*made) != EncodeRecoveryTrailer(*old)) ||
            (tableCrc && made->tableCrc != *tableCrc))
            return contradicts(health_.run, first, files_.path(number), 0, static_cast<std::size_t>(set_.pieceSize));
        FileHandle file = FileHandle::OpenWriteExisting(temporary);
        if (!file.valid())
            return health_.run.fail(RunError::CannotWrite, temporary, file.error());
        if (const int error = SyncOpenFile(file.fd(), temporary); error != 0)
            return health_.run.fail(RunError::CannotWrite, temporary, error);
    }
    for (const int r : remake) {
        const int number = geometry().fileNumber(group, r);
        const std::string path = files_.path(number), temporary = RepairTemporaryPath(path);
        const NameStatus &was = pieceFound_[static_cast<std::size_t>(number - 1)];
        const NameStatus now = StatusOfName(path);
        int error = 0;
        if (!was.exists())
            error = RenameNoReplace(temporary, path);
        else if (now.exists() && now.id == was.id && now.soleOwnRegular())
            error = RenameReplacing(temporary, path);
        else
            error = EEXIST;
        // Something else took the name meanwhile: it stays, and so does the damage.
        if (error == EEXIST)
            continue;
        if (error != 0)
            return health_.run.fail(RunError::CannotWrite, path, error);
        std::erase(created, temporary);
        std::erase(health_.badPieces, path);
        std::erase(health_.missingPieces, path);
        health_.rebuiltPieces.push_back(path);
    }
    if (const int error = SyncFolder(WithTrailingSeparator(FolderOfPath(files_.base))); error != 0)
        return health_.run.fail(RunError::CannotWrite, FolderOfPath(files_.base), error);
    return true;
}

SetHealth HealthRun::finishRepair() {
    count();
    wholeCrc();
    countProtection();
    ranges();
    host_.progress(0, total_);
    return health_;
}

bool HealthRun::roomFor() {
    // Every part to be rebuilt stands beside the one it replaces until the
    // end: all of them must fit before a byte is written.
    std::int64_t needed = 0;
    for (int n = 0; n < set_.partCount; ++n) {
        const PartState h = health_.parts[static_cast<std::size_t>(n)];
        const auto &bad = badBlocks_[static_cast<std::size_t>(n)];
        if (!IsLost(h) || h == PartState::Unproven)
            continue;
        needed += bad.empty() ? set_.partFileSize(n) : std::count(bad.begin(), bad.end(), 1) * set_.blockSize;
        // A part mended through a whole copy (another name or owner shares
        // it, or it is read-only) needs that copy beside it until the end.
        const NameStatus &status = found_[static_cast<std::size_t>(n)];
        if (!bad.empty() && (!status.soleOwnRegular() || (status.permissions & 0200) == 0))
            needed += set_.partFileSize(n);
    }
    const std::string folder = WithTrailingSeparator(FolderOfPath(files_.base));
    const auto free = FreeBytesIn(folder);
    if (!free || *free >= needed)
        return true;
    health_.run.size = *free;
    health_.run.expectedSize = needed;
    return health_.run.fail(RunError::NoRoom, folder);
}

} // namespace

void SetBlockTableMemoryForTests(std::int64_t bytes) { g_tableInMemory = bytes; }

SetHealth CheckSetHealth(RunHost &host, const RecoveryFiles &files) { return HealthRun(host, files).check(); }

SetHealth RepairSet(RunHost &host, const RecoveryFiles &files) { return HealthRun(host, files).repair(); }

} // namespace brolo
