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
        std::vector<std::vector<unsigned char>> tables;
        if (!decodingTables(t, tables) || !openSources(t) || !createOutputs(t) || !decodeStripes(t, tables))
            return false;
        if (sourcesHold(t))
            return keepOutputs(t);
    }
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
        const std::vector<int> lost = StripeColumns(t.lost, h);
        const auto decode = DecodingRows(RecoveryMatrix(h * set_.recovery, h * t.k), h * t.k,
                                         StripeColumns(t.kept, h), lost, StripeColumns(t.pieces, h));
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
        t.sources.push_back(
            {pathOf(n), {}, set_.partFileSize(n), n, 0, PartCrc{n == 0 ? set_.headerLength() : 0}});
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
        t.outputs.push_back(
            {n, {}, set_.partFileSize(n), PartCrc{n == 0 ? set_.headerLength() : 0}, was, false, {}, {}});
        // A fixed name under the set's lock (lock() cleared a killed run's):
        // anything still there is not ours, and stays.
        if (was != PartState::Unproven && !create(t.outputs.back().file, RepairTemporaryPath(path)))
            return false;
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
                AddStripeBlocks(blocks.pointers(), t.sources.size(), o, h, static_cast<std::size_t>(block), in);
                AddStripeBlocks(out, t.outputs.size(), o, h, static_cast<std::size_t>(block), rebuilt);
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
            if (valid > 0 && output.file.open() && !WriteAllAt(output.file.fd(), out[o], valid, at))
                return failure.fail(RunError::CannotWrite, output.file.path(), errno);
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
            stateOf(source.part) = files_.tie == FamilyTie::Proven ? PartState::Damaged : PartState::Unproven;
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
        if (!output.file.made())
            continue;
        record(output.part).crc = output.crc;
        stateOf(output.part) = PartState::Rebuilt;
        pending_.push_back(std::move(output));
    }
    return true;
}

} // namespace brolo::health
