#include "join_engine.h"

#include "crc_calculator.h"
#include "file_handle.h"
#include "file_helpers.h"
#include "file_identity.h"
#include "file_names.h"
#include "part_format.h"
#include "part_set.h"
#include "path_rules.h"
#include "read_ahead.h"
#include "read_write.h"
#include "recovery.h"
#include "scope_exit.h"
#include "temporary_file.h"
#include "text_codec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace brolo {

std::int64_t JoinBlockSize(std::int64_t r, std::int64_t maxBlock) {
    if (r >= kJoinFirstPartBlock)
        return maxBlock;
    for (const std::int64_t step : kJoinBlocks)
        if (r >= step)
            return step;
    return 1;
}

std::string PartialPathFor(const std::string &folder, const std::string &name) {
    return PathWithSuffix(folder + name, kPartialSuffix);
}

namespace {

// Folders compared as files: any two spellings of one folder are the same.
bool SameFolder(const std::string &a, const std::string &b) {
    const auto idA = IdOfLinkedFile(a);
    return idA && idA == IdOfLinkedFile(b);
}

// One join, in the order its steps must come: the header read, the target
// resolved and the user asked before anything is created, every part there
// measured before a byte is written, the result checked before it takes the
// target's name. Each step returns false when the join ends there, with the
// reason in the result.
class JoinRun {
public:
    JoinRun(const JoinRequest &request, JoinHost &host) : request_(request), host_(host) {}

    JoinResult run();

private:
    bool readSet();
    bool resolveTarget();
    bool resolveStream();
    bool streaming() const { return request_.output >= 0; }
    int out() const { return streaming() ? request_.output : partial_.fd(); }
    bool checkParts();
    bool createPartial();
    // Opens the file to go on from and reads its bytes back into the CRC.
    bool openResumed();
    // Whether the first `length` bytes of our own partial file begin as the
    // set does: each part's stretch there is compared with that part at both
    // of its ends (part 0 must be here). Sampled, not read whole: what this
    // cannot see, the CRC check at the end of the join catches.
    bool beginsAsSet(int fd, std::int64_t length);
    // The same, false with the result set when it does not.
    bool provesSetBeginning(int fd, std::int64_t length, const std::string &path);
    // The CRC-32 of the first `length` bytes, in one read of them.
    bool keptCrc(int fd, std::int64_t length, std::uint32_t &crc, const std::string &path);
    // For a file at the target's name, which may be the user's own: whether
    // its first `length` bytes are the set's, compared whole with the parts
    // that are here (part 0's at least) in the one read that gives their CRC.
    bool provesWholeBeginning(int fd, std::int64_t length, std::uint32_t &crc, const std::string &path);
    // A plain join's offer to go on from what an earlier one left.
    void offerToContinue();
    bool crcStored() const { return CrcMagnitude(set_->header().crcField).has_value(); }
    // Whether a CRC the set stores is checked.
    bool checksCrc() const { return request_.alwaysCheckStoredCrc || host_.verifyCrc(); }
    // A file at the partial name before a plain join: reused when it is an
    // earlier join's of this set, refused otherwise, never removed unproven.
    bool takeOverLeftover();
    // Refuses a file to go on from that is not the user's own regular file with one name.
    bool refuseUnlessOwn(const NameStatus &status, const std::string &path);
    void settleResumed();
    // Where part n's data lies in the set's data.
    std::int64_t startOf(int n) const { return static_cast<std::int64_t>(n) * set_->header().partSize; }
    // Whether part n lies wholly in the bytes a resumed join keeps.
    bool kept(int n) const { return n > 0 && startOf(n) + set_->expectedSize(n) <= resumeAt_; }
    bool copyParts();
    bool checkResult();
    // The new file takes its name, and the parts go when asked, in the one
    // order that never leaves the user with neither the old file nor the new.
    bool finish();
    bool flushNewFile();
    bool takeName();
    bool flushFolder();
    bool closeNewFile();
    bool deleteReadParts();
    // What every end undoes: the reader stops, files close, the pointer comes
    // back, and what became of the new file is settled.
    void settle();
    void settleNewFile();
    // A made file that failed: dropped when it was to replace the user's file, else left for the user.
    void settleMade();
    // A failed run's new file stays under its partial name (see JoinResult::keptAs).
    void keepPartial();
    bool checkFailed() const;

    bool waitForMedium(int n);
    bool copyPart(int n, std::int64_t maxBlock);

    bool failPart(RunError error, const PartStatus &part) {
        result_.part = part.number;
        result_.size = part.actualSize;
        result_.expectedSize = part.expectedSize;
        return result_.fail(error, part.path);
    }

    const JoinRequest &request_;
    JoinHost &host_;
    JoinResult result_;
    std::optional<PartSet> set_;
    SetScan scan_;
    std::string folder_;
    std::string partialPath_;
    // The file the user agreed to replace (its name's identity when asked).
    std::optional<FileId> replacing_;
    bool working_ = false;
    FileHandle part_;
    // The new file, under its partial name and locked while it is open;
    // every end of the run says whether it is kept or goes.
    TemporaryFile partial_;
    // Each part as it was read, so that only those very files are deleted.
    std::vector<std::optional<FileId>> copiedIds_;
    // After the files: it stops reading before they close.
    std::optional<ByteMover> mover_;
    bool crcDuringCopy_ = false;
    std::int64_t written_ = 0;
    std::int64_t writtenBack_ = 0; // where the writeback started behind the copy has reached
    static constexpr std::int64_t kWritebackStep = 16 << 20;
    // Where the new file's first bytes come from.
    enum class Origin {
        Made,        // created by this join (a proven leftover of an earlier one counts: it starts empty)
        FromPartial, // an earlier join's partial file, gone on from
        FromTarget,  // a shorter file at the target's name that a stopped join left, gone on from
    };
    // What has become of the new file. Each change is made in one place:
    // Moved in openResumed (the shorter target under the partial name), Open
    // where the file is made, taken over or opened, Named in takeName.
    enum class NewFile {
        Absent, // nothing made, taken over or moved yet
        Moved,  // FromTarget only: the target renamed to the partial name, not yet open
        Open,   // open and locked under the partial name, being written
        Named,  // its name is settled: the target's, or the partial one when a file took the target's meanwhile
    };
    Origin origin_ = Origin::Made;
    NewFile newFile_ = NewFile::Absent;
    bool resuming() const { return origin_ != Origin::Made; }
    // A file of the user's that was moved to the partial name and must go back on any failure.
    bool targetMovedAside() const { return origin_ == Origin::FromTarget && newFile_ != NewFile::Absent; }
    std::int64_t resumeAt_ = 0;
    FileId rebuilt_{}; // the new file's identity, once it has its name
};

bool JoinRun::readSet() {
    // Anything that is not a well-formed header ends here, before a byte is written.
    PartSet::OpenError why;
    set_ = PartSet::Open(request_.firstPart, &why, !request_.name.empty());
    if (set_) {
        // A header the set's own recovery files prove changed (a name or a
        // size, the stored CRC still theirs) would rebuild the wrong file.
        if (const auto files = FindRecoveryFiles(set_->base(), &set_->header());
            files && !files->pieces.empty() && files->tie == FamilyTie::Proven && !files->headerAgrees())
            return result_.fail(RunError::HeaderDisagrees, request_.firstPart);
        result_.partCount = set_->count();
        result_.length = set_->header().length;
        if (request_.resume && (!crcStored() || !checksCrc()))
            return result_.fail(RunError::ResumeNeedsCrc, request_.firstPart);
        return true;
    }
    if (why.kind == PartSet::OpenError::CannotOpen && why.error != ENOENT)
        return result_.fail(RunError::CannotRead, request_.firstPart, why.error);
    if (why.kind == PartSet::OpenError::NameUnusable) {
        result_.otherPath = why.name;
        return result_.fail(RunError::NameUnusable, request_.firstPart);
    }
    return result_.fail(RunError::NotASet, request_.firstPart);
}

bool JoinRun::resolveTarget() {
    if (host_.joinIntoPartsFolder()) {
        folder_ = FolderOfPath(request_.firstPart);
        if (!FolderIsWritable(folder_))
            return result_.fail(RunError::FolderNotWritable, WithTrailingSeparator(folder_));
    } else {
        folder_ = host_.chooseTargetFolder();
        if (TrimBlanks(folder_).empty())
            return result_.fail(RunError::NoTargetFolder);
    }
    folder_ = WithTrailingSeparator(folder_);
    const std::string &name = request_.name.empty() ? set_->header().name : request_.name;
    const std::string &target = result_.target = folder_ + name;
    partialPath_ = PartialPathFor(folder_, name);
    // A name longer than the file system takes cannot be the result's: said
    // before anything is created, not found at the final rename.
    if (NameTooLong(name))
        return result_.fail(RunError::CannotCreate, target, ENAMETOOLONG);
    scan_ = set_->scan();

    // The rebuilt file must never land on a file of the set it is made from:
    // not on a part's name in the parts' folder (one may still be to come on
    // another medium), and not on any part by another name.
    if (IsPartNameOf(name, set_->baseName()) && SameFolder(folder_, set_->folder()))
        return result_.fail(RunError::TargetIsPart, target);
    const auto existing = IdOfName(target);
    if (request_.resume) {
        // What an earlier run left: its partial file, or else a target shorter than the set.
        const NameStatus partial = StatusOfName(partialPath_);
        const NameStatus shorter = StatusOfName(target);
        if (partial.exists()) {
            origin_ = Origin::FromPartial;
            if (!refuseUnlessOwn(partial, partialPath_))
                return false;
            resumeAt_ = partial.size;
        } else if (existing && shorter.kind == NameStatus::Regular && shorter.size < set_->header().length &&
                   !scan_.holds(*existing)) {
            origin_ = Origin::FromTarget;
            if (!refuseUnlessOwn(shorter, target))
                return false;
            resumeAt_ = shorter.size;
            return true;
        }
        // Else nothing to go on from: a join from the start.
    } else {
        offerToContinue();
    }
    if (!existing)
        return true;
    const auto followed = IdOfLinkedFile(target);
    if (scan_.holds(*existing) || (followed && scan_.holds(*followed)))
        return result_.fail(RunError::TargetIsPart, target);
    if (!FileExists(target)) // a folder, a dangling link, a FIFO: nothing to ask about replacing
        return result_.fail(RunError::CannotCreate, target, EEXIST);
    if (!host_.confirmReplace(target))
        return result_.fail(RunError::ReplaceDeclined, target);
    replacing_ = existing;
    return true;
}

bool JoinRun::checkParts() {
    host_.working(true);
    working_ = true;
    // The header says how many parts there are; files past the last are not
    // the set's. Parts after the last one present may come on another medium.
    const int last = scan_.lastPresent();
    // A resumed join waits for the part it needs next, like any part to come on another medium.
    if (!resuming() && set_->count() > 1 && last == 0)
        return result_.fail(RunError::NoPartsFound, request_.firstPart);
    for (int n = 1; n <= last; ++n) {
        if (kept(n))
            continue;
        const PartStatus &part = scan_.parts[static_cast<std::size_t>(n)];
        if (part.state == PartState::Missing)
            return failPart(RunError::PartMissing, part);
        if (part.state == PartState::NotAFile) {
            const bool link = StatusOfName(part.path).kind == NameStatus::Link;
            result_.part = n;
            return result_.fail(RunError::CannotRead, part.path, link ? kErrSymbolicLink : kErrNotRegularFile);
        }
    }
    // Every part that is here has its size checked, the last one included,
    // before anything is created: a huge stray part must not fill the disk first.
    for (int n = 0; n <= last; ++n) {
        const PartStatus &part = scan_.parts[static_cast<std::size_t>(n)];
        if (kept(n))
            continue;
        if (part.state == PartState::WrongSize)
            return failPart(RunError::PartWrongSize, part);
    }
    return true;
}

bool JoinRun::waitForMedium(int n) {
    const std::string path = set_->partPath(n);
    for (int attempt = 1; !IdOfName(path); ++attempt) {
        if (host_.partMissing(n, path, attempt) == WaitAnswer::GiveUp) {
            result_.part = n;
            return result_.fail(RunError::GaveUpWaiting, path);
        }
        // Cancelled while the host was asking: no more asking.
        if (host_.cancelled())
            return result_.fail(RunError::Cancelled);
    }
    return true;
}

bool JoinRun::copyPart(int n, std::int64_t maxBlock) {
    const std::string path = set_->partPath(n);
    part_ = FileHandle::OpenRegular(path, false);
    if (!part_.valid()) {
        result_.part = n;
        return result_.fail(RunError::CannotRead, path, part_.error());
    }
    // A part that came on a medium during the copy was never size-checked.
    const std::int64_t fileLength = part_.length();
    if (fileLength != set_->expectedSize(n))
        return failPart(RunError::PartWrongSize, {n, path, set_->expectedSize(n), fileLength, PartState::WrongSize, {}});
    // A resumed join starts in the part that holds its first missing byte.
    const std::int64_t already = std::clamp<std::int64_t>(resumeAt_ - startOf(n), 0, fileLength - set_->dataOffset(n));
    const std::int64_t skip = set_->dataOffset(n) + already;
    if (const int error = skip > 0 ? SeekTo(part_.fd(), skip) : 0; error != 0)
        return result_.fail(RunError::CannotRead, path, error);
    copiedIds_[static_cast<std::size_t>(n)] = IdOfFile(part_.fd());
    const std::int64_t dataLength = fileLength - skip;
    const std::int64_t total = set_->header().length;
    mover_->begin(part_.fd(), dataLength);
    for (std::int64_t copied = 0; copied < dataLength;) {
        const std::int64_t block = JoinBlockSize(dataLength - copied, maxBlock);
        const MoveStatus status = mover_->move(out(), static_cast<std::size_t>(block));
        if (status.kind == MoveStatus::ReadFailed)
            return result_.fail(RunError::CannotRead, path, status.error);
        if (status.kind == MoveStatus::WriteFailed)
            return result_.fail(RunError::CannotWrite, result_.target, status.error);
        if (status.kind == MoveStatus::SourceEnded)
            return result_.fail(RunError::SourceChanged, path);
        copied += block;
        written_ += block;
        // A file that will replace the user's is flushed before it takes the
        // name: its writing to disk starts behind the copy, so the flush finds
        // it done and the copy is never held back by a pile of unwritten pages.
        if (replacing_ && written_ - writtenBack_ >= kWritebackStep) {
            StartWriteback(out(), writtenBack_, written_ - writtenBack_);
            writtenBack_ = written_;
        }
        if (host_.cancelled())
            return result_.fail(RunError::Cancelled);
        host_.progress(written_, total);
    }
    mover_->end();
    part_.close();
    return true;
}

bool JoinRun::resolveStream() {
    // A pipe has no name to collide with, no file to replace and no folder to
    // choose; but an output that is a file may still be one of the set's parts.
    scan_ = set_->scan();
    if (const auto id = IdOfFile(request_.output); id && scan_.holds(*id))
        return result_.fail(RunError::TargetIsPart, set_->header().name);
    return true;
}

bool JoinRun::refuseUnlessOwn(const NameStatus &status, const std::string &path) {
    if (status.soleOwnRegular())
        return true;
    // Whose it is, or what else it is, decides the words.
    const int why = status.kind != NameStatus::Regular ? (status.kind == NameStatus::Link ? kErrSymbolicLink
                                                                                          : kErrNotRegularFile)
                    : !status.ownedByUs                 ? EPERM
                                                        : EMLINK;
    return result_.fail(RunError::NotOurFile, path, why);
}

bool JoinRun::beginsAsSet(int fd, std::int64_t length) {
    constexpr std::int64_t kSample = 65536;
    std::vector<unsigned char> kept(kSample), part(kSample);
    const auto same = [&](int source, std::int64_t at, std::int64_t sourceAt, std::int64_t n) {
        const auto want = static_cast<std::size_t>(n);
        return ReadFullAt(fd, kept.data(), want, at) == static_cast<long long>(want) &&
               ReadFullAt(source, part.data(), want, sourceAt) == static_cast<long long>(want) &&
               std::memcmp(kept.data(), part.data(), want) == 0;
    };
    for (int n = 0; n < set_->count() && startOf(n) < length; ++n) {
        const std::int64_t end = std::min(length, startOf(n) + set_->expectedSize(n) - set_->dataOffset(n));
        // A part on another medium is not compared; part 0 always is.
        FileHandle source;
        if (scan_.parts[static_cast<std::size_t>(n)].state == PartState::Present)
            source = FileHandle::OpenRegular(set_->partPath(n), false);
        if (!source.valid()) {
            if (n == 0)
                return false;
            continue;
        }
        const std::int64_t offset = set_->dataOffset(n) - startOf(n);
        const std::int64_t head = std::min(kSample, end - startOf(n));
        const std::int64_t tail = std::min(kSample, end - startOf(n) - head);
        if (!same(source.fd(), startOf(n), startOf(n) + offset, head) ||
            (tail > 0 && !same(source.fd(), end - tail, end - tail + offset, tail)))
            return false;
    }
    return true;
}

bool JoinRun::provesSetBeginning(int fd, std::int64_t length, const std::string &path) {
    if (beginsAsSet(fd, length))
        return true;
    result_.size = length;
    result_.expectedSize = set_->header().length;
    return result_.fail(RunError::PartialNotOurs, path, EEXIST);
}

bool JoinRun::provesWholeBeginning(int fd, std::int64_t length, std::uint32_t &crc, const std::string &path) {
    crc = 0;
    std::vector<unsigned char> kept(1 << 20), part(1 << 20);
    const auto notTheSets = [&] {
        result_.size = length;
        result_.expectedSize = set_->header().length;
        return result_.fail(RunError::PartialNotOurs, path, EEXIST);
    };
    for (int n = 0; n < set_->count() && startOf(n) < length; ++n) {
        const std::int64_t end = std::min(length, startOf(n) + set_->expectedSize(n) - set_->dataOffset(n));
        // A part on another medium is not compared; part 0 always is, and the final CRC checks the rest.
        FileHandle source;
        if (scan_.parts[static_cast<std::size_t>(n)].state == PartState::Present)
            source = FileHandle::OpenRegular(set_->partPath(n), false);
        if (n == 0 && !source.valid())
            return notTheSets();
        for (std::int64_t at = startOf(n); at < end;) {
            const auto want = static_cast<std::size_t>(std::min<std::int64_t>(end - at, static_cast<std::int64_t>(kept.size())));
            const long long got = ReadFullAt(fd, kept.data(), want, at);
            if (got != static_cast<long long>(want))
                return result_.fail(RunError::CannotRead, path, got < 0 ? errno : EIO);
            crc = Crc32Update(crc, kept.data(), want);
            if (source.valid() &&
                (ReadFullAt(source.fd(), part.data(), want, at - startOf(n) + set_->dataOffset(n)) !=
                     static_cast<long long>(want) ||
                 std::memcmp(kept.data(), part.data(), want) != 0))
                return notTheSets();
            at += static_cast<std::int64_t>(want);
        }
    }
    return true;
}

bool JoinRun::keptCrc(int fd, std::int64_t length, std::uint32_t &crc, const std::string &path) {
    crc = 0;
    if (const int error = SeekTo(fd, 0); error != 0)
        return result_.fail(RunError::CannotRead, path, error);
    ByteMover reader(true);
    reader.begin(fd, length);
    for (std::int64_t at = 0; at < length;) {
        const std::int64_t block = std::min<std::int64_t>(length - at, kJoinFirstPartBlock);
        const MoveStatus status = reader.move(-1, static_cast<std::size_t>(block));
        if (status.kind != MoveStatus::Ok)
            return result_.fail(RunError::CannotRead, path, status.kind == MoveStatus::ReadFailed ? status.error : EIO);
        at += block;
        if (host_.cancelled())
            return result_.fail(RunError::Cancelled);
    }
    reader.end();
    crc = reader.crc();
    return true;
}

void JoinRun::offerToContinue() {
    if (!crcStored() || !checksCrc())
        return;
    const NameStatus status = StatusOfName(partialPath_);
    if (!status.soleOwnRegular() || status.size <= 0 || status.size >= set_->header().length)
        return;
    FileHandle partial = FileHandle::OpenRegular(partialPath_, false);
    if (!partial.valid() || IdOfFile(partial.fd()) != status.id || !beginsAsSet(partial.fd(), status.size))
        return;
    if (host_.continueFrom(partialPath_, status.size)) {
        origin_ = Origin::FromPartial;
        resumeAt_ = status.size;
    }
}

bool JoinRun::openResumed() {
    std::uint32_t crc = 0;
    if (origin_ == Origin::FromTarget) {
        // The target becomes the partial file until it is whole and checked,
        // but only once its bytes are shown to be the set's beginning: a
        // user's file that merely has the name is never appended to or moved.
        FileHandle target = FileHandle::OpenRegular(result_.target, false);
        if (!target.valid())
            return result_.fail(RunError::CannotRead, result_.target, target.error());
        const NameStatus status = StatusOfFile(target.fd());
        if (!refuseUnlessOwn(status, result_.target))
            return false;
        if (!provesWholeBeginning(target.fd(), status.size, crc, result_.target))
            return false;
        if (const int error = RenameNoReplace(result_.target, partialPath_); error != 0)
            return result_.fail(error == EEXIST ? RunError::PartialBusy : RunError::CannotWrite,
                                error == EEXIST ? result_.target : partialPath_, error);
        newFile_ = NewFile::Moved;
        if (IdOfName(partialPath_) != status.id)
            return result_.fail(RunError::PartialBusy, result_.target);
    }
    FileHandle resumed;
    if (const int error = OpenLocked(partialPath_, resumed); error != 0) {
        if (error == EWOULDBLOCK)
            return result_.fail(RunError::PartialBusy, result_.target);
        // Not ours to write (another user's, a read-only file): the system says why.
        return result_.fail(RunError::CannotWrite, partialPath_, error);
    }
    partial_.adopt(partialPath_, std::move(resumed));
    newFile_ = NewFile::Open;
    if (const auto &id = partial_.id(); !id || scan_.holds(*id))
        return result_.fail(RunError::TargetIsPart, result_.target);
    const NameStatus status = StatusOfFile(partial_.fd());
    if (origin_ == Origin::FromPartial && !refuseUnlessOwn(status, partialPath_))
        return false;
    resumeAt_ = status.size;
    if (resumeAt_ > set_->header().length) {
        result_.size = resumeAt_;
        result_.expectedSize = set_->header().length;
        return result_.fail(RunError::NotResumable, partialPath_);
    }
    // The kept bytes go into the CRC as they are on the disk now: a tail that
    // never reached it before a power cut is caught by the final check.
    if (origin_ == Origin::FromPartial && !(provesSetBeginning(partial_.fd(), resumeAt_, partialPath_) &&
                                            keptCrc(partial_.fd(), resumeAt_, crc, partialPath_)))
        return false;
    if (const int error = SeekTo(partial_.fd(), resumeAt_); error != 0)
        return result_.fail(RunError::CannotRead, partialPath_, error);
    mover_->continueCrc(crc);
    written_ = resumeAt_;
    result_.resumedAt = resumeAt_;
    host_.progress(written_, set_->header().length);
    return true;
}

bool JoinRun::takeOverLeftover() {
    const NameStatus status = StatusOfName(partialPath_);
    if (!status.exists())
        return true;
    if (!status.soleOwnRegular())
        return result_.fail(RunError::PartialNotOurs, partialPath_, status.ownedByUs ? EEXIST : EPERM);
    // Held locked in a handle of its own: it becomes the new file only once it
    // is shown to be ours, so no other end of the join can move or keep it.
    FileHandle leftover;
    if (const int error = OpenLocked(partialPath_, leftover); error != 0) {
        if (error == EWOULDBLOCK)
            return result_.fail(RunError::PartialBusy, result_.target);
        return result_.fail(RunError::CannotWrite, partialPath_, error);
    }
    // An earlier join's of this set (killed, say): it begins as the set does,
    // or is as long as the set, left by a join whose checks failed (its
    // bytes then need not be the parts' as they are now: they may have been
    // repaired since). Its bytes are replaced from the start; anything else
    // stays as it is.
    const std::int64_t length = leftover.length();
    if (length > set_->header().length)
        return result_.fail(RunError::PartialNotOurs, partialPath_, EEXIST);
    if (length < set_->header().length && !provesSetBeginning(leftover.fd(), length, partialPath_))
        return false;
    if (const int error = ResizeOpenFile(leftover.fd(), 0); error != 0)
        return result_.fail(RunError::CannotWrite, partialPath_, error);
    partial_.adopt(partialPath_, std::move(leftover));
    return true;
}

bool JoinRun::createPartial() {
    if (resuming())
        return openResumed();
    if (!takeOverLeftover())
        return false;
    // Nothing was taken over: the file is made new.
    if (const int error = partial_.made() ? 0 : partial_.createLocked(partialPath_, false); error != 0) {
        if (error == EWOULDBLOCK)
            return result_.fail(RunError::PartialBusy, result_.target);
        return result_.fail(RunError::CannotCreate, partialPath_, error);
    }
    newFile_ = NewFile::Open;
    if (const auto &id = partial_.id(); !id || scan_.holds(*id))
        return result_.fail(RunError::TargetIsPart, result_.target);
    return true;
}

bool JoinRun::copyParts() {
    crcDuringCopy_ = checksCrc() && crcStored();
    mover_.emplace(crcDuringCopy_);
    if (!streaming() && !createPartial())
        return false;
    copiedIds_.assign(static_cast<std::size_t>(set_->count()), std::nullopt);

    for (int n = 0; n < set_->count(); ++n) {
        if (kept(n))
            continue;
        if ((n > 0 && !waitForMedium(n)) || !copyPart(n, n == 0 ? kJoinFirstPartBlock : kJoinPartBlock))
            return false;
    }
    return true;
}

bool JoinRun::checkResult() {
    const std::int64_t length = set_->header().length;
    const std::int64_t targetLength = streaming() ? written_ : partial_.length();
    if (targetLength != length) {
        result_.size = targetLength;
        result_.expectedSize = length;
        return result_.fail(RunError::LengthMismatch, result_.target);
    }
    if (!crcStored()) {
        result_.noCrcStored = host_.verifyCrc();
        return true;
    }
    if (!checksCrc())
        return true;
    std::uint32_t actual = mover_->crc();
    // The check was switched on during the copy: the result is read back
    // (what went down a pipe cannot be read back).
    if (!crcDuringCopy_ && streaming())
        return true;
    if (!crcDuringCopy_) {
        if (const int error = Crc32OfOpenFile(partial_.fd(), actual); error != 0)
            return result_.fail(RunError::CannotRead, partialPath_, error);
    }
    if (!CrcMatchesField(actual, set_->header().crcField))
        return result_.fail(RunError::CrcMismatch, result_.target);
    result_.crcChecked = true;
    return true;
}

bool JoinRun::finish() {
    // The new file is on stable storage before it takes the name when that
    // replaces the user's file or the parts are to go (otherwise a power cut
    // could leave neither), and the name's change is, before a part goes.
    const bool deleteParts = host_.deleteParts();
    const bool durable = replacing_.has_value() || deleteParts;
    return (!durable || flushNewFile()) && takeName() && (!durable || flushFolder()) && closeNewFile() &&
           (!deleteParts || deleteReadParts());
}

bool JoinRun::flushNewFile() {
    if (const int error = partial_.flush(); error != 0)
        return result_.fail(RunError::CannotWrite, partialPath_, error);
    return true;
}

bool JoinRun::takeName() {
    const std::string &target = result_.target;
    const auto now = IdOfName(target);
    int error = 0;
    if (replacing_ && now == replacing_)
        error = partial_.commit(target, true);
    else if (now)
        error = EEXIST; // not the file the user agreed to replace
    else
        error = partial_.commit(target, false);
    if (error == EEXIST) {
        // Someone else's file took the name meanwhile: ours stays, complete, under its partial name.
        newFile_ = NewFile::Named;
        result_.otherPath = target;
        return result_.fail(RunError::TargetTaken, partialPath_);
    }
    if (error != 0)
        return result_.fail(RunError::CannotWrite, target, error);
    newFile_ = NewFile::Named;
    return true;
}

bool JoinRun::flushFolder() {
    if (const int error = SyncFolder(folder_); error != 0)
        return result_.fail(RunError::CannotWrite, folder_, error);
    return true;
}

bool JoinRun::closeNewFile() {
    rebuilt_ = partial_.id().value_or(FileId{});
    if (const int error = partial_.close(); error != 0)
        return result_.fail(RunError::CannotWrite, result_.target, error);
    return true;
}

bool JoinRun::deleteReadParts() {
    // Interrupted while the file was being flushed: the parts stay.
    if (host_.cancelled())
        return result_.fail(RunError::Cancelled);
    // Data that could have been checked and was not may be all that is left
    // of bytes the parts still hold: they stay.
    if (crcStored() && !result_.crcChecked) {
        for (int n = 0; n < set_->count(); ++n)
            if (!kept(n))
                result_.partsNotDeleted.push_back(set_->partPath(n));
        return true;
    }
    // Only the very files that were read go, and never the rebuilt one. Parts
    // a resumed join kept the bytes of were not read by it: they stay.
    for (int n = 0; n < set_->count(); ++n) {
        if (kept(n))
            continue;
        const std::string path = set_->partPath(n);
        const auto id = IdOfName(path);
        if (!id || id != copiedIds_[static_cast<std::size_t>(n)] || *id == rebuilt_ || RemoveName(path) != 0)
            result_.partsNotDeleted.push_back(path);
        else
            result_.deleted.push_back(path);
    }
    // The set's recovery files go with it, once its data has matched its CRC:
    // those that CRC proves the set's own, and no others.
    if (!result_.crcChecked)
        return true;
    if (const auto files = FindRecoveryFiles(set_->base(), &set_->header()); files && files->tie == FamilyTie::Proven)
        for (std::size_t i = 0; i < files->pieces.size(); ++i) {
            const std::string path = files->path(static_cast<int>(i) + 1);
            if (!files->pieces[i])
                continue;
            if (RemoveName(path) != 0)
                result_.partsNotDeleted.push_back(path);
            else
                result_.deleted.push_back(path);
        }
    return true;
}

bool JoinRun::checkFailed() const {
    return result_.error == RunError::LengthMismatch || result_.error == RunError::CrcMismatch;
}

void JoinRun::keepPartial() {
    // A replacing run whose new bytes failed their check: the user's file
    // stands, and bytes known bad are not worth a name of their own.
    if (replacing_) {
        result_.existingKept = true;
        if (checkFailed()) {
            partial_.drop();
            return;
        }
    }
    partial_.release();
    result_.keptAs = partialPath_;
    result_.keptFailedCheck = checkFailed();
}

void JoinRun::settleResumed() {
    // Refused before a byte was added: the file is not the set's, nothing of it is ours to settle.
    if (result_.error == RunError::PartialNotOurs || result_.error == RunError::NotOurFile) {
        partial_.release();
        return;
    }
    if (partial_.open() && partial_.ours()) {
        keepPartial();
        return;
    }
    partial_.release();
    // Moved from the target's name but never opened: back where it was found,
    // unless a file came there meanwhile.
    if (targetMovedAside() && RenameNoReplace(partialPath_, result_.target) != 0)
        result_.keptAs = partialPath_;
}

void JoinRun::settleNewFile() {
    if (newFile_ == NewFile::Named || result_.good()) {
        partial_.release(); // named, or complete under the partial name with the target taken
        return;
    }
    switch (origin_) {
    case Origin::Made:
        settleMade();
        return;
    case Origin::FromPartial:
    case Origin::FromTarget:
        settleResumed();
        return;
    }
}

void JoinRun::settleMade() {
    if (replacing_)
        result_.existingKept = true;
    if (!partial_.open() || !partial_.ours()) {
        partial_.release();
        return;
    }
    // Nothing written: nothing worth keeping.
    if (partial_.length() == 0) {
        partial_.drop();
        return;
    }
    keepPartial();
}

void JoinRun::settle() {
    if (mover_)
        mover_->end();
    part_.close();
    settleNewFile();
    switch (result_.error) {
    case RunError::None:
    case RunError::Cancelled:
    case RunError::GaveUpWaiting:
    case RunError::LengthMismatch:
    case RunError::CrcMismatch:
        if (set_)
            host_.progress(0, set_->header().length);
        break;
    default:
        break;
    }
    if (working_)
        host_.working(false);
    result_.ended = Clock::now();
}

JoinResult JoinRun::run() {
    result_.started = Clock::now();
    {
        ScopeExit settleAtTheEnd([this] { settle(); });
        if (streaming())
            (void)(readSet() && resolveStream() && checkParts() && copyParts() && checkResult());
        else
            (void)(readSet() && resolveTarget() && checkParts() && copyParts() && checkResult() && finish());
    }
    return result_;
}

} // namespace

JoinResult JoinSet(const JoinRequest &request, JoinHost &host) { return JoinRun(request, host).run(); }

} // namespace brolo
