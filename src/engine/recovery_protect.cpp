// Recovery files added to a set cut without them, or made anew with another R.

#include "recovery_pieces.h"

#include "file_handle.h"
#include "file_helpers.h"
#include "file_identity.h"
#include "file_names.h"
#include "read_write.h"
#include "scope_exit.h"
#include "stripes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace brolo {

// New files are built under this name and renamed only when complete, so the set's earlier
// recovery files stay usable until then.
std::string ProtectTemporaryPath(const std::string &base, int number) {
    return PathWithSuffix(RecoveryPath(base, number), ".brolo-protect");
}

namespace {

class ProtectRun {
public:
    ProtectRun(RunHost &host, const PartSet &set, int recovery)
        : host_(host), set_(set), recovery_(recovery), base_(set.base()),
          geometry_{recovery, set.count()}, pieceSize_(set.expectedSize(0)) {}

    ProtectResult run();

private:
    bool checkSet();
    bool lock();
    // Which files stand at recovery names: the set's own (to be replaced or
    // removed) and, at a name the new files take, anything else (refused).
    bool judgeEarlier();
    bool encodeGroup(int group);
    bool checkCrc();
    bool finish();
    bool takeNames();

    RunHost &host_;
    const PartSet &set_;
    const int recovery_;
    const std::string base_;
    const RecoveryGeometry geometry_;
    const std::int64_t pieceSize_;
    ProtectResult result_;
    // The set's repair lock, and the new files under their names of ours
    // until they take theirs: whatever is left of either goes with the run.
    TemporaryFile lock_;
    std::uint32_t permissions_ = 0777; // what every part of the set allows
    std::vector<GroupPieces> groups_;
    // One entry per part in part order, which holds because groups and their parts are encoded in
    // order.
    std::vector<PartCrc> crcs_;
    std::string header_;
    std::vector<std::string> earlier_; // the set's own recovery files, to go
    // Bytes read in the groups already encoded; the current group's count is added to it for
    // progress.
    std::int64_t done_ = 0;
};

bool ProtectRun::checkSet() {
    const std::int32_t field = set_.header().crcField;
    if (!CrcMagnitude(field))
        return result_.run.fail(RunError::ProtectNeedsCrc, set_.partPath(0));
    if (recovery_ < 1 || recovery_ > kMaxRecovery) {
        result_.run.size = recovery_;
        return result_.run.fail(RunError::BadRecovery);
    }
    for (const PartStatus &part : set_.scan().parts) {
        result_.run.part = part.number;
        switch (part.state) {
        case PartState::Present:
            // A recovery piece of a one-part group is that part's bytes times
            // a constant: no easier to read than the least readable part.
            permissions_ &= part.permissions;
            break;
        case PartState::Missing:
            return result_.run.fail(RunError::PartMissing, part.path);
        case PartState::WrongSize:
            result_.run.size = part.actualSize;
            result_.run.expectedSize = part.expectedSize;
            return result_.run.fail(RunError::PartWrongSize, part.path);
        default:
            return result_.run.fail(RunError::CannotRead, part.path, kErrNotRegularFile);
        }
    }
    result_.run.part = -1;
    return true;
}

bool ProtectRun::lock() {
    // The repair's lock: the two never work on one set at once.
    const std::string path = RepairLockPath(base_);
    if (const int error = lock_.createLocked(path, true); error != 0)
        return result_.run.fail(error == EWOULDBLOCK ? RunError::RepairBusy : RunError::CannotCreate,
                                error == EWOULDBLOCK ? set_.partPath(0) : path, error);
    // A killed run's files, whatever R it had: names only this makes, no longer locked.
    for (int n = 1; n <= RecoveryGeometry{kMaxRecovery, set_.count()}.files(); ++n)
        TemporaryFile::RemoveLeftover(ProtectTemporaryPath(base_, n));
    return true;
}

// With 2 groups and 2 pieces each, the new files take numbers 1 to 4: a file of another set at 3
// stops the run, one at 5 is left alone. A file whose trailer cannot be read counts as not the
// set's.
bool ProtectRun::judgeEarlier() {
    const auto names = RecoveryNamesOf(base_);
    if (!names)
        return result_.run.fail(RunError::CannotRead, FolderOfPath(base_), errno);
    for (const auto &[number, path] : *names) {
        const auto trailer = ReadRecoveryFile(path, number);
        if (trailer && Describes(set_.header(), *trailer)) {
            earlier_.push_back(path);
            continue;
        }
        // Not the set's: left alone, unless a new file would take its name.
        if (number <= geometry_.files())
            return result_.run.fail(RunError::ForeignFile, path);
    }
    return true;
}

bool ProtectRun::encodeGroup(int group) {
    const int first = geometry_.firstPartOf(group), k = geometry_.partsIn(group);
    groups_.emplace_back(recovery_, group, k, set_.header().partSize, pieceSize_);
    GroupPieces &pieces = groups_.back();
    if (!pieces.create(base_, result_.run, ".brolo-protect", permissions_))
        return false;
    std::vector<std::string> paths;
    std::vector<std::int64_t> sizes;
    for (int j = 0; j < k; ++j) {
        paths.push_back(set_.partPath(first + j));
        sizes.push_back(set_.expectedSize(first + j));
    }
    std::atomic<std::int64_t> read{0};
    std::vector<PartCrc> crcs;
    const RunResult failure =
        pieces.encodeFrom(host_, paths, sizes, first == 0 ? set_.header().headerLength : 0, crcs,
                          first == 0 ? &header_ : nullptr, read,
                          [&] { host_.progress(done_ + read.load(), set_.header().length); });
    done_ += read.load();
    if (!failure.good())
        return result_.run.fail(failure.error, failure.path, failure.systemError);
    if (host_.cancelled())
        return result_.run.fail(RunError::Cancelled);
    crcs_.insert(crcs_.end(), crcs.begin(), crcs.end());
    pieces.release();
    return true;
}

// Needs the CRCs of all parts, so it runs after the last group, and before any trailer is written
// or any name is taken.
bool ProtectRun::checkCrc() {
    result_.dataCrc = DataCrcOf(crcs_);
    // Pieces made from wrong parts would rebuild them wrong.
    if (!CrcMatchesField(result_.dataCrc, set_.header().crcField))
        return result_.run.fail(RunError::CrcMismatch, set_.partPath(0));
    return true;
}

bool ProtectRun::finish() {
    // On stable storage before they replace anything.
    return FinishCutRecovery(groups_, recovery_, set_.header().length, set_.header().partSize, header_, crcs_,
                             result_.run, true) >= 0;
}

bool ProtectRun::takeNames() {
    for (int n = 1; n <= geometry_.files(); ++n) {
        const std::string path = RecoveryPath(base_, n);
        const bool replacing = std::find(earlier_.begin(), earlier_.end(), path) != earlier_.end();
        TemporaryFile &file =
            groups_[static_cast<std::size_t>((n - 1) / recovery_)].file((n - 1) % recovery_);
        if (const int error = file.commit(path, replacing); error != 0)
            return result_.run.fail(RunError::CannotWrite, path, error);
        result_.replaced += replacing ? 1 : 0;
    }
    // The set's earlier files past the new ones (it had more pieces) go, as a new cut's would.
    for (const std::string &path : earlier_)
        if (RecoveryNumberOf(FileNameOfPath(path), FileNameOfPath(base_)) > geometry_.files()) {
            RemoveName(path);
            ++result_.replaced;
        }
    result_.files = geometry_.files();
    if (const int error = SyncFolder(WithTrailingSeparator(FolderOfPath(base_))); error != 0)
        return result_.run.fail(RunError::CannotWrite, FolderOfPath(base_), error);
    return true;
}

ProtectResult ProtectRun::run() {
    result_.run.started = Clock::now();
    if (!checkSet() || !lock())
        return result_;
    {
        ScopeExit settle([this] {
            groups_.clear();
            lock_.drop();
        });
        host_.working(true);
        host_.progress(0, set_.header().length);
        bool good = judgeEarlier();
        for (int g = 0; good && g < geometry_.groups(); ++g)
            good = encodeGroup(g);
        (void)(good && checkCrc() && finish() && takeNames());
        host_.progress(0, set_.header().length);
        host_.working(false);
    }
    result_.run.ended = Clock::now();
    return result_;
}

} // namespace

ProtectResult ProtectSet(RunHost &host, const PartSet &set, int recovery) {
    return ProtectRun(host, set, recovery).run();
}

} // namespace brolo
