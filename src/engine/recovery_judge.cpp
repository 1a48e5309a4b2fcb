// Reading a set's parts and recovery files, and judging what is lost, damaged or whole.

#include "recovery_health_run.h"

namespace brolo::health {

bool HealthRun::readParts(const std::vector<int> &parts) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> progress{0};
    const auto work = [&](ReadFailure &failure) {
        std::vector<unsigned char> buffer(256 * 1024);
        for (std::size_t i = next++; i < parts.size() && !stop; i = next++) {
            const int n = parts[i];
            const std::string &path = pathOf(n);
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
                record(n).readBlocks =
                    PaddedBlockCrcs(std::move(blocks), size, set_.pieceSize, set_.blockSize);
            record(n).crc = crc;
        }
    };
    // Two readers, each taking the next part; this thread keeps the host told.
    if (!onTwoReaders(work, progress, stop))
        return false;
    for (const int n : parts) {
        const auto &crc = record(n).crc;
        record(n).actual = crc;
        if (!crc || crc->file() != set_.partCrcs[static_cast<std::size_t>(n)]) {
            stateOf(n) = PartState::Damaged;
            record(n).crc.reset();
            markBadBlocks(n);
        } else {
            stateOf(n) = PartState::Good;
        }
    }
    return true;
}

// Each file's piece, then its copy of the group's table, read once, in
// stretches that both readers take from one queue (a group of one piece
// would otherwise keep one of them idle); what they find is kept by file
// and put together once both are done.
struct HealthRun::PieceCheck {
    struct Found {
        std::vector<std::uint32_t> blocks;    // by block, with block CRCs
        std::vector<std::uint32_t> stretches; // by stretch, without: the piece's, then the table's
    };
    struct Stretch {
        std::size_t t;
        std::int64_t from, to;
        std::size_t slot; // in Found::stretches
    };
    // A multiple of every block size, so that a stretch holds whole blocks.
    static constexpr std::int64_t kStretch = 4 << 20;

    explicit PieceCheck(HealthRun &owner) : run(owner), set(owner.set_) {}
    // The groups' pieces still to be read; their tables are opened here,
    // before the readers start: opening one changes the run.
    void select(const std::vector<int> &groups);
    bool byBlocks(std::size_t t) const {
        return set.hasBlocks() &&
               run.groups_[static_cast<std::size_t>(run.files_.pieces[todo[t]]->group)].table.has_value();
    }
    void plan();
    // One reader's share of the queue.
    void work(ReadFailure &failure);
    bool readStretch(const Stretch &stretch, int fd, std::vector<unsigned char> &buffer, ReadFailure &failure,
                     const std::string &path);
    // Judges every file read by what its stretches make up; false when the run failed.
    bool judge();
    // Marks the blocks of file todo[t]'s piece that do not match its group's table.
    bool markBlocks(std::size_t t);

    HealthRun &run;
    const RecoveryTrailer &set;
    std::vector<std::size_t> todo; // recovery files by number - 1
    std::vector<Found> found;
    std::vector<Stretch> stretches;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> progress{0};
};

void HealthRun::PieceCheck::select(const std::vector<int> &groups) {
    for (const int group : groups) {
        if (set.hasBlocks())
            (void)run.table(group);
        for (int r = 0; r < set.recovery; ++r) {
            const auto i = static_cast<std::size_t>(run.geometry().fileNumber(group, r) - 1);
            if (run.pieces_[i].trusted && !run.pieces_[i].checked)
                todo.push_back(i);
        }
    }
}

void HealthRun::PieceCheck::plan() {
    found.resize(todo.size());
    for (std::size_t t = 0; t < todo.size(); ++t) {
        const std::int64_t end = set.pieceSize + run.files_.pieces[todo[t]]->tableLength();
        const bool known = run.pieces_[todo[t]].dataKnown;
        if (byBlocks(t) && !known)
            found[t].blocks.resize(static_cast<std::size_t>(BlocksIn(set.pieceSize, set.blockSize)));
        std::size_t slot = 0;
        for (std::int64_t at = known ? set.pieceSize : 0; at < end; ++slot) {
            // A stretch never spans the piece's end and its table's start.
            const std::int64_t to = std::min(at + kStretch, at < set.pieceSize ? set.pieceSize : end);
            stretches.push_back({t, at, to, slot});
            at = to;
        }
        found[t].stretches.assign(slot, 0);
    }
}

void HealthRun::PieceCheck::work(ReadFailure &failure) {
    std::vector<unsigned char> buffer(1 << 20);
    std::size_t open = todo.size();
    FileHandle file;
    for (std::size_t w = next++; w < stretches.size() && !stop; w = next++) {
        const Stretch &stretch = stretches[w];
        const std::string path = run.files_.path(static_cast<int>(todo[stretch.t]) + 1);
        if (open != stretch.t) {
            file = FileHandle::OpenRegular(path, false);
            open = stretch.t;
        }
        if (!file.valid()) {
            failure = {path, file.error()};
            stop = true;
            return;
        }
        if (!readStretch(stretch, file.fd(), buffer, failure, path)) {
            stop = true;
            return;
        }
    }
}

bool HealthRun::PieceCheck::readStretch(const Stretch &stretch, int fd, std::vector<unsigned char> &buffer,
                                        ReadFailure &failure, const std::string &path) {
    Found &mine = found[stretch.t];
    const bool blocks = byBlocks(stretch.t) && stretch.from < set.pieceSize;
    std::uint32_t crc = 0;
    for (std::int64_t at = stretch.from; at < stretch.to && !stop;) {
        const auto n = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), stretch.to - at));
        int error = 0;
        if (!ReadPaddedAt(fd, buffer.data(), n, at, error)) {
            failure = {path, error};
            return false;
        }
        if (blocks)
            CrcEachBlock(buffer.data(), n, static_cast<std::size_t>(set.blockSize),
                         mine.blocks.data() + at / set.blockSize);
        else
            crc = Crc32Update(crc, buffer.data(), n);
        at += static_cast<std::int64_t>(n);
        progress += static_cast<std::int64_t>(n);
    }
    mine.stretches[stretch.slot] = crc;
    return true;
}

bool HealthRun::PieceCheck::judge() {
    // Each file's stretches, in order, make up its piece's CRC and its table's.
    std::vector<std::uint32_t> pieceCrcs(todo.size(), 0), tableCrcs(todo.size(), 0);
    for (const Stretch &stretch : stretches) {
        std::uint32_t &into = stretch.from < set.pieceSize ? pieceCrcs[stretch.t] : tableCrcs[stretch.t];
        into = Crc32Combine(into, found[stretch.t].stretches[stretch.slot], stretch.to - stretch.from);
    }
    for (std::size_t t = 0; t < todo.size(); ++t) {
        const std::size_t i = todo[t];
        const RecoveryTrailer &trailer = *run.files_.pieces[i];
        const std::string path = run.files_.path(static_cast<int>(i) + 1);
        run.pieces_[i].checked = true;
        // A piece the rebuild checked block by block is judged by what it found there.
        const std::uint32_t crc = run.pieces_[i].dataKnown ? trailer.pieceCrc
                                  : byBlocks(t)
                                      ? CrcOfBlocks(found[t].blocks.data(), set.pieceSize, set.blockSize)
                                      : pieceCrcs[t];
        const bool tableHolds = !set.hasBlocks() || tableCrcs[t] == trailer.tableCrc;
        const bool pieceHolds = crc == trailer.pieceCrc;
        // A file whose own copy of the table is damaged loses nothing while
        // another holds, but is no longer the whole file the cut made.
        if ((!pieceHolds || !tableHolds) && !Lists(run.health_.badPieces, path))
            run.health_.badPieces.push_back(path);
        if (!pieceHolds && !markBlocks(t))
            return false;
    }
    return true;
}

bool HealthRun::PieceCheck::markBlocks(std::size_t t) {
    const std::size_t i = todo[t];
    const int group = run.files_.pieces[i]->group;
    const BlockTable *groupTable = set.hasBlocks() ? run.table(group) : nullptr;
    if (groupTable == nullptr || found[t].blocks.empty()) {
        run.pieces_[i].trusted = false;
        return true;
    }
    // Its blocks that match the table still stand in for what is lost beside them.
    const int r = run.files_.pieces[i]->piece;
    const auto recorded = groupTable->column(run.geometry().partsIn(group) + r);
    if (!recorded)
        return run.health_.run.fail(RunError::CannotRead,
                                    run.files_.path(run.geometry().fileNumber(group, 0)), errno);
    const std::int64_t nb = set.blocks();
    auto &bad = run.pieces_[i].badBlocks;
    bad.assign(static_cast<std::size_t>(nb), 0);
    for (std::int64_t b = 0; b < nb; ++b)
        bad[static_cast<std::size_t>(b)] =
            found[t].blocks[static_cast<std::size_t>(b)] != (*recorded)[static_cast<std::size_t>(b)];
    return true;
}

bool HealthRun::checkPieces(const std::vector<int> &groups) {
    PieceCheck check(*this);
    check.select(groups);
    if (check.todo.empty())
        return true;
    check.plan();
    if (!onTwoReaders([&check](ReadFailure &failure) { check.work(failure); }, check.progress, check.stop))
        return false;
    return check.judge();
}

std::vector<PartCrc> HealthRun::allCrcs(std::optional<PartCrc> PartRecord::*which) const {
    std::vector<PartCrc> crcs;
    for (const PartRecord &part : parts_)
        crcs.push_back(*(part.*which));
    return crcs;
}

bool HealthRun::onlyHeaderDiffers() const {
    // With every other part the family's, part 0's data as it lies gives the
    // set's CRC; the family's cut wrote that CRC (or none) in its header.
    // Part 0 is the family's but for its header exactly when that header
    // and this data make up the part the family records.
    const std::vector<PartCrc> parts = allCrcs(&PartRecord::actual);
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
        const PartState h = stateOf(n);
        if (h == PartState::Damaged && record(n).actual)
            disagree.push_back(n);
        othersAgree = othersAgree && (n == 0 || h == PartState::Good);
        complete = complete && record(n).actual.has_value();
    }
    const std::int32_t field = files_.header ? files_.header->crcField : kNoCrc;
    if (files_.tie == FamilyTie::Described && CrcMagnitude(field)) {
        // The set as it lies checks out by its own CRC: it is whole, and the
        // recovery files are another cut's (an older one copied over, say).
        if (complete && !disagree.empty()) {
            if (CrcMatchesField(DataCrcOf(allCrcs(&PartRecord::actual)), field)) {
                health_.otherCut = true;
                for (int n = 0; n < set_.partCount; ++n) {
                    stateOf(n) = PartState::Good;
                    record(n).crc = record(n).actual;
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
        stateOf(n) = PartState::Unproven;
    health_.unprovable = files_.tie == FamilyTie::Alone;
}

void HealthRun::count() {
    const int groups = geometry().groups();
    health_.lost.assign(static_cast<std::size_t>(groups), 0);
    health_.usable.clear();
    health_.lostBlocks.assign(static_cast<std::size_t>(groups), 0);
    health_.beyondStripes.assign(static_cast<std::size_t>(groups), 0);
    for (int n = 0; n < set_.partCount; ++n)
        health_.lost[static_cast<std::size_t>(geometry().groupOf(n))] += IsLost(stateOf(n)) ? 1 : 0;
    for (int g = 0; g < groups; ++g)
        health_.usable.push_back(usableFiles(g));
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
        const PartState h = stateOf(n);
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
    if (!groups_[g].tableTried) {
        groups_[g].tableTried = true;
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
        for (int r = 0; r < set_.recovery && !groups_[g].table; ++r) {
            const auto i = static_cast<std::size_t>(geometry().fileNumber(group, r) - 1);
            if (files_.pieces[i])
                groups_[g].table =
                    BlockTable::Open(FileHandle::OpenRegular(files_.path(static_cast<int>(i) + 1), false),
                                     *files_.pieces[i], columnCrc, g_tableInMemory);
        }
    }
    return groups_[g].table ? &*groups_[g].table : nullptr;
}

void HealthRun::markBadBlocks(int n) {
    const auto &read = record(n).readBlocks;
    const BlockTable *groupTable = set_.hasBlocks() && !read.empty() ? table(geometry().groupOf(n)) : nullptr;
    const auto recorded = groupTable != nullptr ? groupTable->column(geometry().columnOf(n)) : std::nullopt;
    if (!recorded) {
        record(n).readBlocks = {};
        return;
    }
    auto &bad = record(n).badBlocks;
    bad.assign(recorded->size(), 0);
    bool any = false;
    for (std::size_t b = 0; b < bad.size(); ++b) {
        bad[b] = read[b] != (*recorded)[b];
        any = any || bad[b];
    }
    // Judged: the blocks as read are not needed any more.
    record(n).readBlocks = {};
    // A part whose CRC fails while each block matches: the table cannot say where; all of it is lost.
    if (!any)
        bad.clear();
}

bool HealthRun::partBlockLost(int n, std::int64_t b) const {
    if (!IsLost(stateOf(n)))
        return false;
    const auto &bad = record(n).badBlocks;
    return bad.empty() || bad[static_cast<std::size_t>(b)] != 0;
}

bool HealthRun::pieceBlockGood(int number, std::int64_t b) const {
    const PieceRecord &piece = pieceFile(number);
    return piece.trusted && (piece.badBlocks.empty() || piece.badBlocks[static_cast<std::size_t>(b)] == 0);
}

void HealthRun::countBlocks(int group) {
    // Every stripe is a code word of its own: the group is as far beyond its
    // pieces as its worst stripe, and would need a recovery file more for
    // each h blocks that stripe lacks (each file gives a stripe of h rows h blocks).
    const int first = geometry().firstPartOf(group), k = geometry().partsIn(group);
    const auto g = static_cast<std::size_t>(group);
    const StripeRows shape = files_.stripesOf(group);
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
                usable += pieceBlockGood(geometry().fileNumber(group, r), b) ? 1 : 0;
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
        const auto &bad = record(n).badBlocks;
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
        if (!pieces_[i].checked)
            return;
        const bool bad = Lists(health_.badPieces, path);
        left[i / static_cast<std::size_t>(set_.recovery)] += bad ? 0 : 1;
    }
    health_.protection = std::move(left);
}

void HealthRun::wholeCrc() {
    if (!health_.whole())
        return;
    health_.dataCrc = DataCrcOf(allCrcs(&PartRecord::crc));
}

bool HealthRun::roomFor() {
    // Every part to be rebuilt stands beside the one it replaces until the
    // end: all of them must fit before a byte is written.
    std::int64_t needed = 0;
    for (int n = 0; n < set_.partCount; ++n) {
        const PartState h = stateOf(n);
        const auto &bad = record(n).badBlocks;
        if (!IsLost(h) || h == PartState::Unproven)
            continue;
        needed += bad.empty() ? set_.partFileSize(n) : std::count(bad.begin(), bad.end(), 1) * set_.blockSize;
        // A part mended through a whole copy (another name or owner shares
        // it, or it is read-only) needs that copy beside it until the end.
        const NameStatus &status = record(n).found;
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

} // namespace brolo::health
