#include "join_engine.h"

#include "crc_calculator.h"
#include "file_helpers.h"
#include "file_io.h"
#include "messages.h"
#include "part_format.h"
#include "part_set.h"
#include "progress_meter.h"
#include "text_codec.h"

#include <cerrno>
#include <cmath>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace brolo {

std::int64_t JoinBlockSize(std::int64_t r, std::int64_t maxBlock) {
    if (r >= kJoinFirstPartBlock)
        return maxBlock;
    static constexpr std::int64_t kSteps[] = {524288, 262144, 131072, 65536, 16384, 8192, 1024, 512, 256, 64, 32};
    for (std::int64_t step : kSteps)
        if (r >= step)
            return step;
    return 1;
}

namespace {

bool SameFolder(const std::string &a, const std::string &b) {
    struct stat sa{}, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The rebuilt file is written under this name beside the target and takes the
// target's name only once it is complete and checked. A user who finds it after
// a power cut can tell what it is; only a join ever makes a file of that name.
constexpr const char *kPartialSuffix = ".brolo-partial";

class JoinRun {
public:
    JoinRun(Host &host, const std::string &firstPart)
        : host_(host), lang_(host.languageId()), firstPart_(firstPart), progress_(host, ProgressStrip::barra) {}

    EngineResult run();

private:
    // The phases, in order; each gives a result only when the join ends there.
    std::optional<EngineResult> readSet();
    std::optional<EngineResult> resolveTarget();
    std::optional<EngineResult> checkParts();
    std::optional<EngineResult> copyParts();
    std::optional<EngineResult> checkResult();
    EngineResult finish();

    EngineResult failed(std::string text) { return {Outcome::Failed, std::move(text), {}}; }
    EngineResult failed(Msg id, const std::string &path, int error) {
        return failed(Text(id, lang_, {{'X', path}, {'R', SystemReason(error)}}));
    }
    // Every end after the part scan gives the pointer back and settles what
    // became of the new file.
    EngineResult end(EngineResult result) {
        stopReading();
        part_.close();
        result = settlePartial(std::move(result));
        host_.setBusyPointer(false);
        return result;
    }
    EngineResult settlePartial(EngineResult result);
    EngineResult cancelled() {
        progress_.reset();
        host_.clearCancelFlag();
        return end({Outcome::Cancelled, Text(Msg::JoinCancelled, lang_), {}});
    }
    void stopReading() {
        if (mover_)
            mover_->end();
    }
    BoxAnswer ask(Msg id, BoxButtons buttons, BoxIcon icon, std::string title, std::string text, bool hideWindow,
                  std::string subject = {}) {
        MessageBox box;
        box.buttons = buttons;
        box.icon = icon;
        box.title = std::move(title);
        box.text = std::move(text);
        box.defaultAnswer = buttons == BoxButtons::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
        box.hideWindow = hideWindow;
        box.subject = std::move(subject);
        box.message = id;
        return host_.showBox(box);
    }
    bool waitForMedium(int n);
    // Copies one part's data; gives a result when the join ends there.
    std::optional<EngineResult> copyPart(int n, std::int64_t maxBlock);

    Host &host_;
    const std::string lang_;
    const std::string &firstPart_;
    std::optional<PartSet> set_;
    SetScan scan_;
    std::string folder_;
    std::string targetPath_;
    std::string partialPath_;
    // The file the user agreed to replace (its name's identity when asked).
    std::optional<FileId> replacing_;
    FileHandle part_;
    // The new file, under its partial name and locked while it is open.
    FileHandle target_;
    bool renamed_ = false;
    // Each part as it was read, so that only those very files are deleted.
    std::vector<std::optional<FileId>> copiedIds_;
    // After the files: it stops reading before they close.
    std::optional<ByteMover> mover_;
    bool crcDuringCopy_ = false;
    std::int64_t written_ = 0;
    ProgressMeter progress_;
};

EngineResult JoinRun::settlePartial(EngineResult result) {
    if (renamed_ || result.good()) {
        target_.close();
        return result;
    }
    const bool ours = target_.valid() && IdOfFile(target_.fd()) == IdOfName(partialPath_);
    if (replacing_) {
        // The user's file stays exactly as it was; the failed new data goes.
        if (ours)
            ::unlink(partialPath_.c_str());
        target_.close();
        if (result.outcome != Outcome::AlreadyShown)
            result.text += "\r\n\r\n" + Text(Msg::JoinExistingKept, lang_, {{'X', targetPath_}});
        return result;
    }
    if (!target_.valid())
        return result;
    // Nothing was at the target name: what was rebuilt stays for the user
    // there, as far as it got, but never in place of a file that came meanwhile.
    const int error = ours ? RenameNoReplace(partialPath_, targetPath_) : ENOENT;
    target_.close();
    if (error != 0)
        result.text += "\r\n\r\n" + Text(Msg::JoinResultKeptAs, lang_, {{'X', partialPath_}, {'Y', targetPath_}});
    return result;
}

bool JoinRun::waitForMedium(int n) {
    int retries = 0;
    const std::string path = set_->partPath(n);
    while (!IdOfName(path)) {
        ++retries;
        if (retries < 3) {
            ask(Msg::JoinInsertNextPart, BoxButtons::Ok, BoxIcon::Information, kTitleMain,
                Text(Msg::JoinInsertNextPart, lang_), false, path);
        } else {
            const BoxAnswer answer = ask(Msg::JoinNextPartNotFound, BoxButtons::YesNo, BoxIcon::Question,
                                         kTitleMain, Text(Msg::JoinNextPartNotFound, lang_), false, path);
            if (answer == BoxAnswer::Yes)
                return false;
            retries = 0;
        }
        // Cancelled while the box was up: no more asking.
        if (host_.cancelFlag())
            return false;
    }
    return true;
}

std::optional<EngineResult> JoinRun::copyPart(int n, std::int64_t maxBlock) {
    const std::string path = set_->partPath(n);
    part_ = FileHandle::OpenRegular(path, false);
    if (!part_.valid())
        return end(failed(Msg::IoCannotRead, path, part_.error()));
    // A part that came on a medium during the copy was never size-checked.
    const std::int64_t fileLength = part_.length();
    if (fileLength != set_->expectedSize(n))
        return end(failed(Text(Msg::JoinPartWrongSize, lang_, {{'X', path}, {'N', std::to_string(fileLength)}})));
    const std::int64_t skip = set_->dataOffset(n);
    if (skip > 0 && ::lseek(part_.fd(), static_cast<off_t>(skip), SEEK_SET) < 0)
        return end(failed(Msg::IoCannotRead, path, errno));
    copiedIds_[static_cast<std::size_t>(n)] = IdOfFile(part_.fd());
    const std::int64_t dataLength = fileLength - skip;
    mover_->begin(part_.fd(), dataLength);
    std::int64_t copied = 0;
    while (copied < dataLength) {
        const std::int64_t block = JoinBlockSize(dataLength - copied, maxBlock);
        const MoveStatus status = mover_->move(target_.fd(), static_cast<std::size_t>(block));
        if (status.kind == MoveStatus::ReadFailed)
            return end(failed(Msg::IoCannotRead, path, status.error));
        if (status.kind == MoveStatus::WriteFailed)
            return end(failed(Msg::IoCannotWrite, targetPath_, status.error));
        if (status.kind == MoveStatus::SourceEnded)
            return end(failed(Text(Msg::IoLengthChanged, lang_, {{'X', path}})));
        copied += block;
        written_ += block;
        host_.copiedBlock(block);
        if (host_.cancelFlag())
            return cancelled();
        const double percent =
            std::floor(static_cast<double>(written_) / static_cast<double>(set_->header().length) * 100.0);
        progress_.draw(static_cast<std::int16_t>(percent > 100.0 ? 100.0 : percent));
        host_.processPendingEvents();
    }
    stopReading();
    part_.close();
    return std::nullopt;
}

std::optional<EngineResult> JoinRun::readSet() {
    // Anything that is not a well-formed header ends here, before a byte is written.
    PartSet::OpenError why;
    set_ = PartSet::Open(firstPart_.size() >= 2 ? firstPart_.substr(0, firstPart_.size() - 2) + ".0" : "", &why);
    if (set_)
        return std::nullopt;
    if (why.kind == PartSet::OpenError::CannotOpen && why.error != ENOENT)
        return failed(Msg::IoCannotRead, firstPart_, why.error);
    return failed(Text(Msg::JoinFirstPartDamaged, lang_));
}

std::optional<EngineResult> JoinRun::resolveTarget() {
    if (host_.option(Option::CheckDest)) {
        folder_ = FolderOfPath(firstPart_);
        if (!FolderIsWritable(folder_))
            return failed(Text(Msg::JoinCannotWrite, lang_));
    } else {
        folder_ = host_.chooseTargetFolder();
        if (TrimBlanks(folder_).empty())
            return failed(Text(Msg::JoinWrongPath, lang_));
    }
    folder_ = WithTrailingSeparator(folder_);
    const std::string &name = set_->header().name;
    targetPath_ = folder_ + name;
    partialPath_ = targetPath_ + kPartialSuffix;
    scan_ = set_->scan();

    // The rebuilt file must never land on a file of the set it is made from:
    // not on a part's name in the parts' folder (one may still be to come on
    // another medium), and not on any part by another name.
    if (IsPartNameOf(name, set_->baseName()) && SameFolder(folder_, set_->folder()))
        return failed(Text(Msg::JoinFirstPartDamaged, lang_));
    const auto existing = IdOfName(targetPath_);
    if (!existing)
        return std::nullopt;
    const auto followed = IdOfLinkedFile(targetPath_);
    if (scan_.holds(*existing) || (followed && scan_.holds(*followed)))
        return failed(Text(Msg::JoinFirstPartDamaged, lang_));
    if (!FileExists(targetPath_)) // a folder, a dangling link, a FIFO: nothing to ask about replacing
        return failed(Msg::IoCannotCreate, targetPath_, EEXIST);
    const BoxAnswer answer =
        ask(Msg::JoinOverwriteQuestion, BoxButtons::YesNo, BoxIcon::Question, Text(Msg::JoinOverwriteTitle, lang_),
            Text(Msg::JoinOverwriteQuestion, lang_, {{'X', name}}), true, targetPath_);
    if (answer != BoxAnswer::Yes)
        return failed(Text(Msg::JoinUserCancelled, lang_));
    replacing_ = existing;
    return std::nullopt;
}

std::optional<EngineResult> JoinRun::checkParts() {
    // The header says how many parts there are; files past the last are not
    // the set's. Parts after the last one present may come on another medium.
    const int last = scan_.lastPresent();
    if (set_->count() > 1 && last == 0) {
        ask(Msg::JoinNoPartsFound, BoxButtons::Ok, BoxIcon::Warning, kTitleBare, Text(Msg::JoinNoPartsFound, lang_),
            false);
        return end({Outcome::AlreadyShown, "", {}});
    }
    for (int n = 1; n <= last; ++n) {
        const PartStatus &part = scan_.parts[static_cast<std::size_t>(n)];
        if (part.state == PartState::Missing)
            return end(failed(Text(Msg::JoinPartMissing, lang_, {{'X', part.path}})));
        if (part.state == PartState::NotAFile) {
            struct stat st{};
            const bool link = ::lstat(part.path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
            return end(failed(Msg::IoCannotRead, part.path, link ? kErrSymbolicLink : kErrNotRegularFile));
        }
    }
    // Every part that is here has its size checked, the last one included,
    // before anything is created: a huge stray part must not fill the disk first.
    for (int n = 0; n <= last; ++n) {
        const PartStatus &part = scan_.parts[static_cast<std::size_t>(n)];
        if (part.state == PartState::WrongSize)
            return end(failed(
                Text(Msg::JoinPartWrongSize, lang_, {{'X', part.path}, {'N', std::to_string(part.actualSize)}})));
    }
    return std::nullopt;
}

std::optional<EngineResult> JoinRun::copyParts() {
    host_.processPendingEvents();
    if (const int error = CreateLocked(partialPath_, target_); error != 0) {
        if (error == EWOULDBLOCK)
            return end(failed(Text(Msg::JoinPartialBusy, lang_, {{'X', targetPath_}})));
        return end(failed(Msg::IoCannotCreate, partialPath_, error));
    }
    if (const auto id = IdOfFile(target_.fd()); !id || scan_.holds(*id))
        return end(failed(Text(Msg::JoinFirstPartDamaged, lang_)));
    crcDuringCopy_ = host_.option(Option::CheckMacLeo) && CrcMagnitude(set_->header().crcField).has_value();
    mover_.emplace(crcDuringCopy_);
    copiedIds_.assign(static_cast<std::size_t>(set_->count()), std::nullopt);

    if (auto result = copyPart(0, kJoinFirstPartBlock))
        return result;
    for (int n = 1; n < set_->count(); ++n) {
        host_.processPendingEvents();
        if (!waitForMedium(n))
            return cancelled();
        if (auto result = copyPart(n, kJoinPartBlock))
            return result;
    }
    return std::nullopt;
}

std::optional<EngineResult> JoinRun::checkResult() {
    const std::int64_t length = set_->header().length;
    const std::int64_t targetLength = target_.length();
    if (targetLength != length) {
        progress_.reset();
        const std::string s = ponComa(length);
        if (targetLength == 0)
            return end(failed(Text(Msg::JoinTargetEmpty, lang_, {{'S', s}})));
        return end(failed(Text(Msg::JoinSizeMismatch, lang_, {{'G', ponComa(targetLength)}, {'S', s}})));
    }
    if (!host_.option(Option::CheckMacLeo))
        return std::nullopt;
    const auto expected = CrcMagnitude(set_->header().crcField);
    if (!expected) {
        ask(Msg::JoinNoCrc, BoxButtons::Ok, BoxIcon::Stop, Text(Msg::JoinNoCrcTitle, lang_), Text(Msg::JoinNoCrc, lang_),
            true);
        return std::nullopt;
    }
    std::uint32_t actual = mover_->crc();
    if (!crcDuringCopy_) {
        // The option was switched on during the copy: read the result back.
        CrcCalculator calculator;
        calculator.setAlgorithm(1);
        const auto value = calculator.CalculateFile(partialPath_);
        if (!value)
            return end(failed(Text(Msg::IoCannotRead, lang_, {{'X', partialPath_}, {'R', calculator.error()}})));
        actual = static_cast<std::uint32_t>(*value);
    }
    const std::int32_t field = CrcFieldFor(actual);
    if (CrcMagnitude(field).value_or(field) != *expected) {
        progress_.reset();
        return end(failed(Text(Msg::JoinCrcMismatch, lang_)));
    }
    return std::nullopt;
}

EngineResult JoinRun::finish() {
    const bool deleteParts = host_.option(Option::chkDelete1);
    // The new file takes the name in one step. When that step replaces the
    // user's file, or the parts are to go, it must be on stable storage first:
    // otherwise a power cut could leave neither the old file nor the new one.
    const bool durable = replacing_.has_value() || deleteParts;
    if (durable) {
        if (const int error = SyncOpenFile(target_.fd(), partialPath_); error != 0)
            return end(failed(Msg::IoCannotWrite, partialPath_, error));
    }
    const auto now = IdOfName(targetPath_);
    int error = 0;
    if (replacing_ && now == replacing_)
        error = RenameReplacing(partialPath_, targetPath_);
    else if (now)
        error = EEXIST; // not the file the user agreed to replace
    else
        error = RenameNoReplace(partialPath_, targetPath_);
    if (error == EEXIST) {
        // Someone else's file took the name meanwhile: ours stays, complete, under its partial name.
        target_.close();
        renamed_ = true;
        return end(failed(Text(Msg::JoinResultKeptAs, lang_, {{'X', partialPath_}, {'Y', targetPath_}})));
    }
    if (error != 0)
        return end(failed(Msg::IoCannotWrite, targetPath_, error));
    renamed_ = true;
    if (durable) {
        if (const int syncError = SyncFolder(folder_); syncError != 0)
            return end(failed(Msg::IoCannotWrite, folder_, syncError));
    }
    const FileId result = IdOfFile(target_.fd()).value_or(FileId{});
    if (const int closeError = target_.close(); closeError != 0)
        return end(failed(Msg::IoCannotWrite, targetPath_, closeError));

    EngineResult good{Outcome::Good, kGood, {}};
    if (deleteParts) {
        // Interrupted while the file was being flushed: the parts stay.
        if (host_.cancelFlag())
            return cancelled();
        // Only the very files that were read go, and never the rebuilt one.
        for (int n = 0; n < set_->count(); ++n) {
            const std::string path = set_->partPath(n);
            const auto id = IdOfName(path);
            if (!id || id != copiedIds_[static_cast<std::size_t>(n)] || *id == result || ::unlink(path.c_str()) != 0)
                good.partsNotDeleted.push_back(path);
        }
    }
    progress_.reset();
    return end(std::move(good));
}

EngineResult JoinRun::run() {
    if (auto result = readSet())
        return *result;
    if (auto result = resolveTarget())
        return *result;
    host_.setBusyPointer(true);
    if (auto result = checkParts())
        return *result;
    if (auto result = copyParts())
        return *result;
    if (auto result = checkResult())
        return *result;
    return finish();
}

} // namespace

EngineResult pegabroloori(Host &host, const std::string &firstPartPath) {
    return JoinRun(host, firstPartPath).run();
}

} // namespace brolo
