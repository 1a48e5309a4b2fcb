// A set with recovery files checked part by part, and repaired.

#include "recovery_health_run.h"

namespace brolo {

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

namespace health {

void HealthRun::measure() {
    const int count = set_.partCount;
    health_.parts.assign(static_cast<std::size_t>(count), PartState::Missing);
    parts_.assign(static_cast<std::size_t>(count), {});
    for (int n = 0; n < count; ++n) {
        const std::string path = PartPath(files_.base, n);
        health_.partPaths.push_back(path);
        const NameStatus status = StatusOfName(path);
        record(n).found = status;
        health_.sizes.push_back(status.kind == NameStatus::Regular ? status.size : 0);
        if (status.kind == NameStatus::Regular)
            permissions_ &= status.permissions;
        PartState &h = stateOf(n);
        if (!status.exists())
            h = PartState::Missing;
        else if (status.kind != NameStatus::Regular)
            h = PartState::NotAFile;
        else if (status.size != set_.partFileSize(n))
            h = PartState::WrongSize;
        else
            h = PartState::Present;
    }
    pieces_.assign(files_.pieces.size(), {});
    groups_.clear();
    groups_.resize(static_cast<std::size_t>(geometry().groups()));
    health_.mendedBlocks.assign(static_cast<std::size_t>(count), 0);
    for (std::size_t i = 0; i < files_.pieces.size(); ++i) {
        pieces_[i].trusted = files_.pieces[i].has_value();
        pieces_[i].found = StatusOfName(files_.path(static_cast<int>(i) + 1));
        if (pieces_[i].trusted && pieces_[i].found.kind == NameStatus::Regular)
            permissions_ &= pieces_[i].found.permissions;
        if (!pieces_[i].trusted)
            health_.missingPieces.push_back(files_.path(static_cast<int>(i) + 1));
    }
    // Untrusted files stand at some numbers: those are not missing, but not there either.
    std::erase_if(health_.missingPieces, [&](const std::string &path) {
        return std::find(files_.untrusted.begin(), files_.untrusted.end(), path) != files_.untrusted.end();
    });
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

bool HealthRun::create(TemporaryFile &file, const std::string &path) {
    if (const int error = file.create(path); error != 0)
        return health_.run.fail(RunError::CannotCreate, path, error);
    if (const int error = LimitPermissions(file.fd(), permissions_); error != 0) {
        file.drop();
        return health_.run.fail(RunError::CannotWrite, path, error);
    }
    return true;
}

bool HealthRun::lock() {
    const std::string path = RepairLockPath(files_.base);
    if (const int error = lock_.createLocked(path, true); error != 0)
        return health_.run.fail(error == EWOULDBLOCK ? RunError::RepairBusy : RunError::CannotCreate,
                                error == EWOULDBLOCK ? PartPath(files_.base, 0) : path, error);
    // A killed repair's rebuilt parts: names only a repair makes, no longer locked.
    for (int n = 0; n < set_.partCount; ++n)
        TemporaryFile::RemoveLeftover(RepairTemporaryPath(PartPath(files_.base, n)));
    for (int n = 1; n <= geometry().files(); ++n)
        TemporaryFile::RemoveLeftover(RepairTemporaryPath(files_.path(n)));
    return true;
}

SetHealth HealthRun::check() {
    measure();
    std::vector<int> present;
    for (int n = 0; n < set_.partCount; ++n)
        if (stateOf(n) == PartState::Present) {
            present.push_back(n);
            total_ += set_.partFileSize(n);
        }
    for (std::size_t i = 0; i < files_.pieces.size(); ++i)
        if (pieces_[i].trusted)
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

SetHealth HealthRun::repair() {
    measure();
    if (!lock())
        return health_;
    ScopeExit unlock([this] { lock_.drop(); });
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
            if (stateOf(n) == PartState::Present &&
                (files_.tie != FamilyTie::Proven ||
                 health_.lost[static_cast<std::size_t>(geometry().groupOf(n))] == 0))
                unknown.push_back(n);
        for (int n = 0; n < set_.partCount; ++n)
            total_ += set_.partFileSize(n);
        host_.progress(0, total_);
        ScopeExit dropUncommitted([this] {
            for (Output &output : pending_)
                output.file.drop();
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
                if (output.file.made())
                    stateOf(output.part) = output.was;
    }
    return finishRepair();
}

SetHealth HealthRun::finishRepair() {
    count();
    wholeCrc();
    countProtection();
    ranges();
    host_.progress(0, total_);
    return health_;
}

} // namespace health

void SetBlockTableMemoryForTests(std::int64_t bytes) { health::g_tableInMemory = bytes; }

SetHealth CheckSetHealth(RunHost &host, const RecoveryFiles &files) { return health::HealthRun(host, files).check(); }

SetHealth RepairSet(RunHost &host, const RecoveryFiles &files) { return health::HealthRun(host, files).repair(); }

} // namespace brolo
