// Solving a group's lost blocks and parts from what is good, stripe by stripe.

#include "recovery_health_run.h"

namespace brolo::health {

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
        const PartState h = stateOf(n);
        const bool there = h == PartState::Present || h == PartState::Good || h == PartState::Damaged ||
                           h == PartState::Unproven;
        columns.push_back({pathOf(n), {}, set_.partFileSize(n)});
        if (there)
            columns.back().file = FileHandle::OpenRegular(columns.back().path, false);
        if (there && !columns.back().file.valid())
            return health_.run.fail(RunError::CannotRead, columns.back().path, columns.back().file.error());
    }
    for (int r = 0; r < recovery; ++r) {
        const int number = shape.fileNumber(group, r);
        columns.push_back({files_.path(number), {}, set_.pieceSize, number});
        if (pieceFile(number).trusted) {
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
        const PartState h = stateOf(n);
        if (h == PartState::Unproven)
            continue;
        auto target = std::make_unique<Target>();
        target->output = {n, "", {}, set_.partFileSize(n), PartCrc{}, h, false, {}, {}};
        target->output.patch = columns[static_cast<std::size_t>(j)].file.valid();
        if (!target->output.patch) {
            target->output.temporary = RepairTemporaryPath(pathOf(n));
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
            const std::string path = RepairTemporaryPath(pathOf(target.output.part));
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
    const StripeRows layout = files_.stripesOf(group);
    std::vector<std::vector<unsigned char>> coefficients;
    for (int h = 1; h <= layout.rows; ++h)
        coefficients.push_back(RecoveryMatrix(h * recovery, h * k));
    std::atomic<std::int64_t> read{0};
    const std::size_t width = columns.size() + static_cast<std::size_t>(recovery);
    std::vector<std::uint32_t> recordedOf[2];
    bool judgedFirst = true;
    for (int n = first; n < first + k; ++n) {
        const PartState h = stateOf(n);
        judgedFirst = judgedFirst && (h == PartState::Good || h == PartState::Damaged || h == PartState::Unproven) &&
                      record(n).actual.has_value();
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
                                            RepairTemporaryPath(pathOf(first + j)), error);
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
        layout.unit());
    done_ = std::min(done_ + read.load(), total_);
    // What was found is kept whatever the end: it says what is damaged.
    for (const Found &half : found) {
        for (const auto &[n, b] : half.parts) {
            auto &bad = record(n).badBlocks;
            bad.resize(static_cast<std::size_t>(blocks), 0);
            bad[static_cast<std::size_t>(b)] = 1;
            PartState &h = stateOf(n);
            if (h == PartState::Present || h == PartState::Good)
                h = files_.tie == FamilyTie::Proven ? PartState::Damaged : PartState::Unproven;
        }
        for (const auto &[number, b] : half.pieces) {
            const auto i = static_cast<std::size_t>(number - 1);
            auto &bad = pieces_[i].badBlocks;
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
            pieceFile(shape.fileNumber(group, r)).dataKnown = true;
    for (const Found &half : found)
        for (const auto &[j, b] : half.rebuilt)
            if (Target *target = targets[static_cast<std::size_t>(j)].get(); target && target->output.patch)
                target->output.patched.push_back(b);
    // Every part of the group now holds, or will once its blocks are in, the
    // bytes the recovery files record.
    for (int j = 0; j < k; ++j) {
        const int n = first + j;
        PartState &h = stateOf(n);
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
        record(n).crc = crc;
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

bool HealthRun::planTry(int group, GroupTry &t) const {
    const RecoveryGeometry shape = geometry();
    t.group = group;
    t.first = shape.firstPartOf(group);
    t.k = shape.partsIn(group);
    for (int j = 0; j < t.k; ++j)
        (IsLost(stateOf(t.first + j)) ? t.lost : t.kept).push_back(j);
    for (int r = 0; r < set_.recovery && t.pieces.size() < t.lost.size(); ++r)
        if (pieceFile(shape.fileNumber(group, r)).trusted)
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
        t.sources.push_back({pathOf(n), {}, set_.partFileSize(n), n, 0,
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
        const std::string &path = pathOf(n);
        const PartState was = stateOf(n);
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
    const StripeRows layout = files_.stripesOf(t.group);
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
        [&] { host_.progress(done_ + read.load(), total_); }, layout.unit());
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
            stateOf(source.part) =
                files_.tie == FamilyTie::Proven ? PartState::Damaged : PartState::Unproven;
            hold = false;
        } else if (source.part >= 0) {
            stateOf(source.part) = PartState::Good;
            record(source.part).crc = source.crc;
        } else if (source.crc.file() != files_.pieces[static_cast<std::size_t>(source.fileNumber - 1)]->pieceCrc) {
            pieceFile(source.fileNumber).trusted = false;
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
        record(output.part).crc = output.crc;
        stateOf(output.part) = PartState::Rebuilt;
        pending_.push_back(std::move(output));
    }
    return true;
}

} // namespace brolo::health
