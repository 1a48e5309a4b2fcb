// Rebuilding a group block by block: in each stripe, whatever blocks are
// lost or damaged that the pieces good there can stand in for.

#include "recovery_health_run.h"

namespace brolo::health {

// One group's rebuild by its table of block CRCs: the files it reads, the
// files it writes, and what each of the two readers found.
struct HealthRun::BlockRebuild {
    // Columns: the group's parts, then its pieces; those not read are lost in every stripe.
    struct Column {
        std::string path;
        FileHandle file;
        std::int64_t size;
        int fileNumber = 0; // of a piece
    };
    // Where each part's rebuilt blocks go: a whole new file for a part that
    // is not there as it should be; for one that is, its rebuilt blocks only,
    // in a file made when the first is found. An unproven part's stay unwritten.
    struct Target {
        Output output;
        std::mutex made;
    };
    // What each half found: blocks that do not match, by part or by recovery
    // file number, and the first stripe beyond its pieces.
    struct Found {
        std::vector<std::pair<int, std::int64_t>> parts, pieces, rebuilt;
        std::map<std::vector<int>, std::vector<unsigned char>> decoders;
        std::optional<std::pair<int, int>> beyond; // lost, usable
        // Kept from stretch to stretch and stripe to stripe: the table's CRCs
        // of the stretch at hand (every column's), which of its parts' blocks
        // match them (by row x k + column), and the stripe at hand's code
        // word columns lost and kept, the piece rows standing in, and the blocks
        // read and written by the decode.
        std::vector<std::uint32_t> recorded;
        std::vector<char> good;
        std::vector<int> lost, kept, standIns;
        std::vector<unsigned char *> sources, out;
    };
    // The stretch one step has in its buffers: blocks [firstBlock, firstBlock + blocks).
    struct Stretch {
        std::int64_t at;
        std::size_t n;
        std::int64_t firstBlock, blocks;
        const std::vector<std::uint32_t> &recorded;
        std::uint32_t expected(int column, std::int64_t b) const {
            return recorded[static_cast<std::size_t>(column * blocks + b - firstBlock)];
        }
    };

    BlockRebuild(HealthRun &owner, int g);
    BlockRebuild(const BlockRebuild &) = delete;
    BlockRebuild &operator=(const BlockRebuild &) = delete;

    bool openColumns();
    bool createTargets();
    // Makes the file of a part's rebuilt blocks when the first is found: 0 or the reason not.
    int createPatch(Target &target);
    std::size_t width() const { return columns.size() + static_cast<std::size_t>(recovery); }
    // One stretch of whole stripes, on one of two readers.
    bool step(int half, std::int64_t at, std::size_t n, StripeBlocks &buffers, RunResult &failure);
    bool readColumn(std::size_t c, std::int64_t at, std::size_t n, unsigned char *into,
                    RunResult &failure) const;
    // Every part judged before and none lost a block here: nothing to rebuild.
    bool nothingLostIn(std::int64_t at, std::size_t n) const;
    // Part 0's header as it lies, for a first stretch that is not read.
    bool readHead(RunResult &failure);
    bool readRecorded(Found &mine, std::int64_t firstBlock, std::int64_t count, RunResult &failure) const;
    // Which blocks of the parts match the table (into mine.good); false when a read failed.
    bool checkParts(Found &mine, const Stretch &here, unsigned char *scratch, bool &anyLost, RunResult &failure);
    // Solves stripe s from what is good in it and writes what it rebuilt.
    bool solveStripe(Found &mine, const Stretch &here, std::int64_t s, StripeBlocks &buffers, RunResult &failure);
    // The tables that solve mine.lost from mine.kept and mine.standIns in a stripe of h rows.
    std::vector<unsigned char> *decoderFor(Found &mine, int h);
    // Checks the blocks mine.out holds and writes them where they belong.
    bool keepRebuilt(Found &mine, const Stretch &here, std::size_t length, std::int64_t fb, int h,
                     RunResult &failure);
    // Marks what both readers found damaged, whatever the end of the run.
    void keepFindings();
    // Every part of the group now holds, or will once its blocks are in, the
    // bytes the recovery files record.
    void settle();

    HealthRun &run;
    const BlockTable &crcs;
    const int group, first, k, recovery;
    const std::int64_t block, blocks;
    // A stripe of h rows is a code word of h x k columns and h x R pieces.
    const StripeRows layout;
    std::vector<std::vector<unsigned char>> coefficients;
    std::vector<Column> columns;
    std::vector<std::unique_ptr<Target>> targets;
    Found found[2];
    std::string head; // part 0's header as it stands in the end
    bool judgedFirst = true;
    std::atomic<std::int64_t> read{0};
};

HealthRun::BlockRebuild::BlockRebuild(HealthRun &owner, int g)
    : run(owner), crcs(*owner.table(g)), group(g), first(owner.geometry().firstPartOf(g)),
      k(owner.geometry().partsIn(g)), recovery(owner.set_.recovery), block(owner.set_.blockSize),
      blocks(owner.set_.blocks()), layout(owner.files_.stripesOf(g)) {
    for (int h = 1; h <= layout.rows; ++h)
        coefficients.push_back(RecoveryMatrix(h * recovery, h * k));
    for (int n = first; n < first + k; ++n) {
        const PartState h = run.stateOf(n);
        judgedFirst = judgedFirst &&
                      (h == PartState::Good || h == PartState::Damaged || h == PartState::Unproven) &&
                      run.record(n).actual.has_value();
    }
}

bool HealthRun::BlockRebuild::openColumns() {
    for (int j = 0; j < k; ++j) {
        const int n = first + j;
        const PartState h = run.stateOf(n);
        const bool there = h == PartState::Present || h == PartState::Good || h == PartState::Damaged ||
                           h == PartState::Unproven;
        columns.push_back({run.pathOf(n), {}, run.set_.partFileSize(n)});
        if (there)
            columns.back().file = FileHandle::OpenRegular(columns.back().path, false);
        if (there && !columns.back().file.valid())
            return run.health_.run.fail(RunError::CannotRead, columns.back().path,
                                        columns.back().file.error());
    }
    for (int r = 0; r < recovery; ++r) {
        const int number = run.geometry().fileNumber(group, r);
        columns.push_back({run.files_.path(number), {}, run.set_.pieceSize, number});
        if (run.pieceFile(number).trusted) {
            columns.back().file = FileHandle::OpenRegular(columns.back().path, false);
            if (!columns.back().file.valid())
                return run.health_.run.fail(RunError::CannotRead, columns.back().path,
                                            columns.back().file.error());
        }
    }
    return true;
}

bool HealthRun::BlockRebuild::createTargets() {
    targets.resize(static_cast<std::size_t>(k));
    for (int j = 0; j < k; ++j) {
        const int n = first + j;
        const PartState h = run.stateOf(n);
        if (h == PartState::Unproven)
            continue;
        auto target = std::make_unique<Target>();
        target->output = {n, {}, run.set_.partFileSize(n), PartCrc{}, h, false, {}, {}};
        target->output.patch = columns[static_cast<std::size_t>(j)].file.valid();
        if (!target->output.patch && !run.create(target->output.file, RepairTemporaryPath(run.pathOf(n))))
            return false;
        targets[static_cast<std::size_t>(j)] = std::move(target);
    }
    return true;
}

int HealthRun::BlockRebuild::createPatch(Target &target) {
    std::lock_guard lock(target.made);
    if (!target.output.file.made()) {
        if (const int error = target.output.file.create(RepairTemporaryPath(run.pathOf(target.output.part)));
            error != 0)
            return error;
        if (const int error = LimitPermissions(target.output.file.fd(), run.permissions_); error != 0)
            return error;
    }
    return 0;
}

bool HealthRun::BlockRebuild::readColumn(std::size_t c, std::int64_t at, std::size_t n, unsigned char *into,
                                         RunResult &failure) const {
    const Column &column = columns[c];
    if (!column.file.valid())
        return true;
    const std::size_t valid = BytesWithin(column.size, at, n);
    int error = 0;
    if (!ReadPaddedAt(column.file.fd(), into, valid, at, error))
        return failure.fail(RunError::CannotRead, column.path, error);
    std::memset(into + valid, 0, n - valid);
    return true;
}

bool HealthRun::BlockRebuild::nothingLostIn(std::int64_t at, std::size_t n) const {
    if (!judgedFirst)
        return false;
    for (int j = 0; j < k; ++j)
        for (std::int64_t b = at / block; b * block < at + static_cast<std::int64_t>(n); ++b)
            if (run.partBlockLost(first + j, b))
                return false;
    return true;
}

bool HealthRun::BlockRebuild::readHead(RunResult &failure) {
    head.assign(static_cast<std::size_t>(run.set_.headerLength()), '\0');
    int error = 0;
    if (!ReadPaddedAt(columns[0].file.fd(), reinterpret_cast<unsigned char *>(head.data()), head.size(), 0, error))
        return failure.fail(RunError::CannotRead, columns[0].path, error);
    return true;
}

bool HealthRun::BlockRebuild::readRecorded(Found &mine, std::int64_t firstBlock, std::int64_t count,
                                           RunResult &failure) const {
    mine.recorded.resize(columns.size() * static_cast<std::size_t>(count));
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (!crcs.read(static_cast<int>(c), firstBlock, std::min(count, blocks - firstBlock),
                       mine.recorded.data() + c * static_cast<std::size_t>(count)))
            return failure.fail(RunError::CannotRead, run.files_.path(run.geometry().fileNumber(group, 0)),
                                errno);
    return true;
}

bool HealthRun::BlockRebuild::checkParts(Found &mine, const Stretch &here, unsigned char *scratch, bool &anyLost,
                                         RunResult &failure) {
    const auto rows = static_cast<std::size_t>(here.blocks);
    std::vector<char> &good = mine.good;
    good.assign(rows * static_cast<std::size_t>(k), 0);
    anyLost = false;
    for (int j = 0; j < k; ++j) {
        if (!readColumn(static_cast<std::size_t>(j), here.at, here.n, scratch, failure))
            return false;
        read += static_cast<std::int64_t>(
            BytesWithin(columns[static_cast<std::size_t>(j)].size, here.at, here.n));
        for (std::size_t i = 0; i < rows; ++i) {
            const std::size_t o = i * static_cast<std::size_t>(block);
            const std::size_t length = std::min(static_cast<std::size_t>(block), here.n - o);
            const std::int64_t b = (here.at + static_cast<std::int64_t>(o)) / block;
            const bool ok = columns[static_cast<std::size_t>(j)].file.valid() &&
                            Crc32Update(0, scratch + o, length) == here.expected(j, b);
            good[i * static_cast<std::size_t>(k) + static_cast<std::size_t>(j)] = ok ? 1 : 0;
            anyLost = anyLost || !ok;
        }
        // Part 0's header as read; replaced below if its block is rebuilt.
        if (first + j == 0 && here.at == 0 && columns[0].file.valid())
            head.assign(reinterpret_cast<const char *>(scratch),
                        static_cast<std::size_t>(run.set_.headerLength()));
    }
    return true;
}

bool HealthRun::BlockRebuild::step(int half, std::int64_t at, std::size_t n, StripeBlocks &buffers,
                                   RunResult &failure) {
    Found &mine = found[half];
    if (nothingLostIn(at, n))
        return (first != 0 || at != 0) || readHead(failure);
    // The parts are checked first, each through one buffer that stays in
    // the cache; only a stripe that lost something has them all read side
    // by side again (from the page cache), with its pieces.
    const std::int64_t firstBlock = at / block, count = BlocksIn(static_cast<std::int64_t>(n), block);
    if (!readRecorded(mine, firstBlock, count, failure))
        return false;
    const Stretch here{at, n, firstBlock, count, mine.recorded};
    bool anyLost = false;
    if (!checkParts(mine, here, buffers[columns.size()], anyLost, failure))
        return false;
    if (!anyLost)
        return true;
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (!readColumn(c, at, n, buffers[c], failure))
            return false;
    for (std::int64_t s = layout.stripeOf(firstBlock); s < layout.stripes(); ++s) {
        if (static_cast<std::size_t>(layout.firstBlockOf(s) * block - at) >= n)
            break;
        if (!solveStripe(mine, here, s, buffers, failure))
            return false;
    }
    return true;
}

std::vector<unsigned char> *HealthRun::BlockRebuild::decoderFor(Found &mine, int h) {
    const std::vector<int> &kept = mine.kept, &lost = mine.lost, &pieces = mine.standIns;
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
            return nullptr;
        decoder = mine.decoders.emplace(key, CodingTables(k * h, static_cast<int>(lost.size()), *rows)).first;
    }
    return &decoder->second;
}

bool HealthRun::BlockRebuild::solveStripe(Found &mine, const Stretch &here, std::int64_t s, StripeBlocks &buffers,
                                          RunResult &failure) {
    const std::int64_t fb = layout.firstBlockOf(s);
    const auto o = static_cast<std::size_t>(fb * block - here.at);
    const auto blockAt = [&](std::size_t c, std::size_t offset, int row) {
        return buffers[c] + offset + static_cast<std::size_t>(row) * static_cast<std::size_t>(block);
    };
    // Block t of part j is column j x h + t of the stripe's code word, block
    // u of piece r its piece r x h + u.
    const int h = layout.rowsIn(s);
    const std::size_t length = std::min(static_cast<std::size_t>(block), here.n - o);
    std::vector<int> &lost = mine.lost, &kept = mine.kept, &pieces = mine.standIns;
    lost.clear();
    kept.clear();
    pieces.clear();
    for (int j = 0; j < k; ++j)
        for (int t = 0; t < h; ++t) {
            const auto row = static_cast<std::size_t>(fb + t - here.firstBlock);
            const bool ok = mine.good[row * static_cast<std::size_t>(k) + static_cast<std::size_t>(j)] != 0;
            (ok ? kept : lost).push_back(j * h + t);
            if (!ok && columns[static_cast<std::size_t>(j)].file.valid())
                mine.parts.emplace_back(first + j, fb + t);
        }
    if (lost.empty())
        return true;
    int usable = 0;
    for (int r = 0; r < recovery; ++r)
        for (int u = 0; u < h; ++u) {
            const auto c = static_cast<std::size_t>(k + r);
            const bool ok = columns[c].file.valid() &&
                            Crc32Update(0, blockAt(c, o, u), length) == here.expected(k + r, fb + u);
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
    std::vector<unsigned char> *decoder = decoderFor(mine, h);
    if (decoder == nullptr)
        return contradicts(failure, first + lost[0] / h,
                           columns[static_cast<std::size_t>(k + pieces[0] / h)].path,
                           (fb + lost[0] % h) * block, length);
    std::vector<unsigned char *> &sources = mine.sources, &out = mine.out;
    sources.clear();
    out.clear();
    for (const int i : kept)
        sources.push_back(blockAt(static_cast<std::size_t>(i / h), o, i % h));
    for (const int i : pieces)
        sources.push_back(blockAt(static_cast<std::size_t>(k + i / h), o, i % h));
    // Into the buffers past the columns': R of them, each a stripe of h rows.
    for (std::size_t i = 0; i < lost.size(); ++i)
        out.push_back(blockAt(columns.size() + i / static_cast<std::size_t>(h), 0,
                              static_cast<int>(i % static_cast<std::size_t>(h))));
    ec_encode_data(static_cast<int>(length), k * h, static_cast<int>(lost.size()), decoder->data(),
                   sources.data(), out.data());
    return keepRebuilt(mine, here, length, fb, h, failure);
}

bool HealthRun::BlockRebuild::keepRebuilt(Found &mine, const Stretch &here, std::size_t length, std::int64_t fb,
                                          int h, RunResult &failure) {
    const std::vector<int> &lost = mine.lost, &pieces = mine.standIns;
    const std::vector<unsigned char *> &out = mine.out;
    for (std::size_t i = 0; i < lost.size(); ++i) {
        const int j = lost[i] / h;
        const std::int64_t b = fb + lost[i] % h, offset = b * block;
        // Each rebuilt block is checked before it is kept: sources that match
        // their CRCs and still give a wrong block mean the recovery files
        // cannot be believed.
        if (Crc32Update(0, out[i], length) != here.expected(j, b))
            return contradicts(failure, first + j, columns[static_cast<std::size_t>(k + pieces[0] / h)].path,
                               offset, length);
        if (first + j == 0 && b == 0)
            head.assign(reinterpret_cast<const char *>(out[i]),
                        static_cast<std::size_t>(run.set_.headerLength()));
        Target *target = targets[static_cast<std::size_t>(j)].get();
        if (target == nullptr)
            continue;
        if (target->output.patch)
            if (const int error = createPatch(*target); error != 0)
                return failure.fail(RunError::CannotCreate, RepairTemporaryPath(run.pathOf(first + j)),
                                    error);
        const std::size_t valid = BytesWithin(target->output.size, offset, length);
        if (valid > 0 && !WriteAllAt(target->output.file.fd(), out[i], valid, offset))
            return failure.fail(RunError::CannotWrite, target->output.file.path(), errno);
        mine.rebuilt.emplace_back(j, b);
    }
    return true;
}

void HealthRun::BlockRebuild::keepFindings() {
    for (const Found &half : found) {
        for (const auto &[n, b] : half.parts) {
            auto &bad = run.record(n).badBlocks;
            bad.resize(static_cast<std::size_t>(blocks), 0);
            bad[static_cast<std::size_t>(b)] = 1;
            PartState &h = run.stateOf(n);
            if (h == PartState::Present || h == PartState::Good)
                h = run.files_.tie == FamilyTie::Proven ? PartState::Damaged : PartState::Unproven;
        }
        for (const auto &[number, b] : half.pieces) {
            auto &bad = run.pieceFile(number).badBlocks;
            bad.resize(static_cast<std::size_t>(blocks), 0);
            bad[static_cast<std::size_t>(b)] = 1;
            if (!Lists(run.health_.badPieces, run.files_.path(number)))
                run.health_.badPieces.push_back(run.files_.path(number));
        }
    }
}

void HealthRun::BlockRebuild::settle() {
    for (const Found &half : found)
        for (const auto &[j, b] : half.rebuilt)
            if (Target *target = targets[static_cast<std::size_t>(j)].get(); target && target->output.patch)
                target->output.patched.push_back(b);
    for (int j = 0; j < k; ++j) {
        const int n = first + j;
        PartState &h = run.stateOf(n);
        if (h == PartState::Unproven)
            continue;
        Target *target = targets[static_cast<std::size_t>(j)].get();
        const bool rebuilt = target->output.file.made();
        PartCrc crc{n == 0 ? run.set_.headerLength() : 0};
        crc.at = run.set_.partFileSize(n);
        crc.data = run.set_.partCrcs[static_cast<std::size_t>(n)];
        if (n == 0) {
            crc.header = Crc32Update(0, head.data(), head.size());
            crc.data ^= Crc32Combine(crc.header, 0, crc.at - crc.headerLength);
        }
        run.record(n).crc = crc;
        if (!rebuilt) {
            h = PartState::Good;
            continue;
        }
        target->output.crc = crc;
        target->output.was = h == PartState::Present || h == PartState::Good ? PartState::Damaged : h;
        std::sort(target->output.patched.begin(), target->output.patched.end());
        h = PartState::Rebuilt;
        run.pending_.push_back(std::move(target->output));
    }
}

bool HealthRun::rebuildBlocks(int group) {
    BlockRebuild rebuild(*this, group);
    if (!rebuild.openColumns() || !rebuild.createTargets())
        return false;
    const RunResult failure = RunStripes(
        host_, rebuild.width(), set_.pieceSize,
        [&rebuild](int half, std::int64_t at, std::size_t n, StripeBlocks &buffers, RunResult &stop) {
            return rebuild.step(half, at, n, buffers, stop);
        },
        [&] { host_.progress(std::min(done_ + rebuild.read.load(), total_), total_); },
        rebuild.layout.unit());
    done_ = std::min(done_ + rebuild.read.load(), total_);
    // What was found is kept whatever the end: it says what is damaged.
    rebuild.keepFindings();
    if (rebuild.found[0].beyond || rebuild.found[1].beyond)
        return true; // counted as beyond its pieces: nothing is kept
    if (!failure.good())
        return failed(failure);
    // A part lost whole put every stripe through the rebuild, which checked
    // every block of every piece there against the table: only each file's
    // copy of the table is left to read.
    if (lostWhole(group) > 0)
        for (int r = 0; r < set_.recovery; ++r)
            pieceFile(geometry().fileNumber(group, r)).dataKnown = true;
    rebuild.settle();
    return true;
}

} // namespace brolo::health
