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
#include <cerrno>
#include <cstring>
#include <isa-l/erasure_code.h>

namespace brolo {

namespace {

bool IsLost(PartState h) { return h != PartState::Present && h != PartState::Good && h != PartState::Rebuilt; }

} // namespace

bool SetHealth::whole() const {
    return !parts.empty() && std::all_of(parts.begin(), parts.end(), [](PartState h) {
        return h == PartState::Good || h == PartState::Rebuilt;
    });
}

int SetHealth::lostCount() const { return static_cast<int>(std::count_if(parts.begin(), parts.end(), IsLost)); }

int SetHealth::count(PartState state) const {
    return static_cast<int>(std::count(parts.begin(), parts.end(), state));
}

bool SetHealth::repairable() const {
    if (otherCut || unprovable)
        return false;
    for (std::size_t g = 0; g < lost.size(); ++g)
        if (lost[g] > usable[g])
            return false;
    return std::none_of(parts.begin(), parts.end(), [](PartState h) { return h == PartState::NotAFile; });
}

bool SetHealth::doneButUnproven() const {
    return !parts.empty() && std::all_of(parts.begin(), parts.end(), [](PartState h) {
        return h == PartState::Good || h == PartState::Rebuilt || h == PartState::Unproven;
    });
}

std::string RepairTemporaryPath(const std::string &partPath) { return PathWithSuffix(partPath, ".brolo-repair"); }

std::string RepairLockPath(const std::string &base) { return PathWithSuffix(base, ".brolo-repair"); }

namespace {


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
    // Holds the set's repair lock and clears what a killed repair left.
    bool lock();
    // Whether the folder has room for every part to be rebuilt.
    bool roomFor();
    SetHealth finishRepair();
    // Reads the group's usable pieces and drops those whose CRC fails.
    bool checkPieces(int group);
    // Rebuilds the group's lost parts under temporary names; false when the run ends.
    bool rebuild(int group);
    struct GroupTry;
    // What is lost in the group and which trusted pieces stand in for it;
    // false when nothing is lost or too few pieces are left.
    bool planTry(int group, GroupTry &t) const;
    bool decodingTables(const GroupTry &t, std::vector<unsigned char> &tables);
    bool openSources(GroupTry &t);
    bool createOutputs(GroupTry &t);
    // Reads every source once, rebuilding the lost columns from them as it goes.
    bool decodeStripes(GroupTry &t, const std::vector<unsigned char> &tables);
    // Whether every source matched its CRC; those that did not are lost or untrusted from now on.
    bool sourcesHold(const GroupTry &t);
    // Checks what was rebuilt and holds it for commit().
    bool keepOutputs(GroupTry &t);
    // Gives every rebuilt part its name, once all are rebuilt and flushed.
    bool commit();
    void count();
    void wholeCrc();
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
    std::vector<std::optional<FileId>> ids_;
    FileHandle lock_;
    // Pieces that may be used, by file number - 1 (their CRC checked or not yet read).
    std::vector<bool> trusted_;
    std::vector<bool> pieceChecked_;
    std::int64_t done_ = 0;
    std::int64_t total_ = 0;
    struct Output {
        int part;
        std::string temporary; // "" once it has the part's name
        FileHandle file; // none for an unproven part: rebuilt only to solve the others, never kept
        std::int64_t size;
        PartCrc crc;
        PartState was = PartState::Missing; // what the part was found to be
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
        ids_.push_back(status.exists() ? std::optional(status.id) : std::nullopt);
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
    for (std::size_t i = 0; i < files_.pieces.size(); ++i) {
        trusted_[i] = files_.pieces[i].has_value();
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
    struct Failure {
        std::string path;
        int error = 0;
    };
    std::vector<Failure> failures(2);
    const auto work = [&](Failure &failure) {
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
            for (;;) {
                const long long got = ReadFull(file.fd(), buffer.data(), buffer.size());
                if (got < 0) {
                    failure = {path, errno};
                    stop = true;
                    return;
                }
                if (got == 0 || stop)
                    break;
                crc.add(buffer.data(), static_cast<std::size_t>(got));
                progress += got;
            }
            crcs_[static_cast<std::size_t>(n)] = crc;
        }
    };
    // Two readers, each taking the next part; this thread keeps the host told.
    const bool cancelled = OnTwoReaders(
        host_, [&](int reader) { work(failures[static_cast<std::size_t>(reader)]); }, progress, done_, total_, stop);
    done_ += progress.load();
    for (const Failure &failure : failures)
        if (!failure.path.empty())
            return health_.run.fail(RunError::CannotRead, failure.path, failure.error);
    if (cancelled)
        return health_.run.fail(RunError::Cancelled);
    for (const int n : parts) {
        const auto &crc = crcs_[static_cast<std::size_t>(n)];
        actual_[static_cast<std::size_t>(n)] = crc;
        if (!crc || crc->file() != set_.partCrcs[static_cast<std::size_t>(n)]) {
            health_.parts[static_cast<std::size_t>(n)] = PartState::Damaged;
            crcs_[static_cast<std::size_t>(n)].reset();
        } else {
            health_.parts[static_cast<std::size_t>(n)] = PartState::Good;
        }
    }
    return true;
}

bool HealthRun::checkPieces(int group) {
    std::vector<unsigned char> buffer(1 << 20);
    for (int r = 0; r < set_.recovery; ++r) {
        const auto i = static_cast<std::size_t>(geometry().fileNumber(group, r) - 1);
        if (!trusted_[i] || pieceChecked_[i])
            continue;
        const std::string path = files_.path(static_cast<int>(i) + 1);
        FileHandle file = FileHandle::OpenRegular(path, false);
        if (!file.valid())
            return health_.run.fail(RunError::CannotRead, path, file.error());
        std::uint32_t crc = 0;
        for (std::int64_t at = 0; at < set_.pieceSize;) {
            const auto n = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), set_.pieceSize - at));
            int error = 0;
            if (!ReadPaddedAt(file.fd(), buffer.data(), n, at, error))
                return health_.run.fail(RunError::CannotRead, path, error);
            crc = Crc32Update(crc, buffer.data(), n);
            at += static_cast<std::int64_t>(n);
            report(static_cast<std::int64_t>(n));
            if (host_.cancelled())
                return health_.run.fail(RunError::Cancelled);
        }
        pieceChecked_[i] = true;
        if (crc != files_.pieces[i]->pieceCrc) {
            trusted_[i] = false;
            health_.badPieces.push_back(path);
        }
    }
    return true;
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
        // Every other part is the family's: part 0's header (its CRC field, say) is what is damaged.
        if (disagree == std::vector<int>{0} && othersAgree)
            return;
        // The family cannot have made the CRC the header stores: another
        // cut's, whose parts would not give this set back even where its
        // names are free.
        health_.otherCut = true;
    }
    if (disagree.empty())
        return;
    for (const int n : disagree)
        health_.parts[static_cast<std::size_t>(n)] = PartState::Unproven;
    health_.unprovable = files_.tie == FamilyTie::Alone;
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
    return true;
}

void HealthRun::count() {
    const int groups = geometry().groups();
    health_.lost.assign(static_cast<std::size_t>(groups), 0);
    health_.usable.assign(static_cast<std::size_t>(groups), 0);
    for (int n = 0; n < set_.partCount; ++n)
        health_.lost[static_cast<std::size_t>(geometry().groupOf(n))] +=
            IsLost(health_.parts[static_cast<std::size_t>(n)]) ? 1 : 0;
    for (std::size_t i = 0; i < trusted_.size(); ++i)
        health_.usable[i / static_cast<std::size_t>(set_.recovery)] += trusted_[i] ? 1 : 0;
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
    host_.progress(0, total_);
    if (readParts(present)) {
        judge();
        count();
        for (int g = 0; g < geometry().groups(); ++g)
            if (health_.lost[static_cast<std::size_t>(g)] > 0 && !checkPieces(g))
                break;
        count();
        wholeCrc();
    }
    host_.progress(0, total_);
    return health_;
}

bool HealthRun::rebuild(int group) {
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
        std::vector<unsigned char> tables;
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
        (IsLost(health_.parts[static_cast<std::size_t>(t.first + j)]) ? t.lost : t.kept).push_back(j);
    for (int r = 0; r < set_.recovery && t.pieces.size() < t.lost.size(); ++r)
        if (trusted_[static_cast<std::size_t>(shape.fileNumber(group, r) - 1)])
            t.pieces.push_back(r);
    return !t.lost.empty() && t.pieces.size() == t.lost.size();
}

bool HealthRun::decodingTables(const GroupTry &t, std::vector<unsigned char> &tables) {
    // The matrix from the sources we have to the group's parts: kept parts
    // give their own row, pieces their coefficients. Inverted, its rows for
    // the lost columns rebuild them.
    const int k = t.k;
    const std::vector<unsigned char> coefficients = RecoveryMatrix(set_.recovery, k);
    std::vector<unsigned char> a(static_cast<std::size_t>(k * k), 0), inverse(a.size());
    int row = 0;
    for (const int j : t.kept)
        a[static_cast<std::size_t>(row++ * k + j)] = 1;
    for (const int r : t.pieces) {
        std::copy_n(coefficients.begin() + r * k, k, a.begin() + row * k);
        ++row;
    }
    if (gf_invert_matrix(a.data(), inverse.data(), k) != 0)
        return health_.run.fail(RunError::CannotRead, files_.path(geometry().fileNumber(t.group, t.pieces[0])), EINVAL);
    std::vector<unsigned char> decode;
    for (const int j : t.lost)
        decode.insert(decode.end(), inverse.begin() + j * k, inverse.begin() + (j + 1) * k);
    tables = CodingTables(k, static_cast<int>(t.lost.size()), decode);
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
        }
        t.outputs.push_back(
            {n, temporary, std::move(file), set_.partFileSize(n), PartCrc{n == 0 ? set_.headerLength() : 0}, was});
    }
    return true;
}

bool HealthRun::decodeStripes(GroupTry &t, const std::vector<unsigned char> &tables) {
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
        ec_encode_data(static_cast<int>(n), t.k, static_cast<int>(t.outputs.size()),
                       const_cast<unsigned char *>(tables.data()), blocks.pointers(), out);
        for (std::size_t o = 0; o < t.outputs.size(); ++o) {
            Output &output = t.outputs[o];
            const std::size_t valid = BytesWithin(output.size, at, n);
            (half == 0 ? output.crc : secondOut[o]).add(out[o], valid);
            if (valid > 0 && output.file.valid() && !WriteAllAt(output.file.fd(), out[o], valid, at))
                return failure.fail(RunError::CannotWrite, output.temporary, errno);
        }
        return true;
    };
    const RunResult failure = RunStripes(host_, t.sources.size() + t.outputs.size(), set_.pieceSize, step,
                                         [&] { host_.progress(done_ + read.load(), total_); });
    done_ += read.load();
    if (!failure.good())
        return health_.run.fail(failure.error, failure.path, failure.systemError);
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
            return health_.run.fail(RunError::CannotWrite, output.temporary, EIO);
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
        if (output.was != PartState::Missing) {
            replacing = true;
            if (const int error = SyncOpenFile(output.file.fd(), output.temporary); error != 0)
                return health_.run.fail(RunError::CannotWrite, output.temporary, error);
        }
        if (const int error = output.file.close(); error != 0)
            return health_.run.fail(RunError::CannotWrite, output.temporary, error);
    }
    for (Output &output : pending_) {
        const std::string &path = health_.partPaths[static_cast<std::size_t>(output.part)];
        const auto measured = ids_[static_cast<std::size_t>(output.part)];
        if (IdOfName(path) != measured) // changed since it was judged: not the file found damaged
            return health_.run.fail(RunError::CannotWrite, path, EEXIST);
        const int error = output.was != PartState::Missing ? RenameReplacing(output.temporary, path)
                                                            : RenameNoReplace(output.temporary, path);
        if (error != 0)
            return health_.run.fail(RunError::CannotWrite, path, error);
        output.temporary.clear();
    }
    if (const int error = replacing ? SyncFolder(WithTrailingSeparator(FolderOfPath(files_.base))) : 0; error != 0)
        return health_.run.fail(RunError::CannotWrite, FolderOfPath(files_.base), error);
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
        // With a family the header proves, a group with a lost part has its
        // other parts checked as they are read for the rebuild; otherwise
        // every part is read first, to judge the family before anything is written.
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
            if (health_.run.good() && health_.doneButUnproven())
                commit();
        }
        if (!health_.run.good() || !health_.doneButUnproven())
            for (const Output &output : pending_)
                if (!output.temporary.empty())
                    health_.parts[static_cast<std::size_t>(output.part)] = output.was;
    }
    return finishRepair();
}

SetHealth HealthRun::finishRepair() {
    count();
    wholeCrc();
    host_.progress(0, total_);
    return health_;
}

bool HealthRun::roomFor() {
    // Every part to be rebuilt stands beside the one it replaces until the
    // end: all of them must fit before a byte is written.
    std::int64_t needed = 0;
    for (int n = 0; n < set_.partCount; ++n) {
        const PartState h = health_.parts[static_cast<std::size_t>(n)];
        if (IsLost(h) && h != PartState::Unproven)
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

SetHealth CheckSetHealth(RunHost &host, const RecoveryFiles &files) { return HealthRun(host, files).check(); }

SetHealth RepairSet(RunHost &host, const RecoveryFiles &files) { return HealthRun(host, files).repair(); }

} // namespace brolo
