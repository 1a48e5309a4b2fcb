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

namespace brolo {

std::int64_t JoinBlockSize(std::int64_t r, std::int64_t maxBlock) {
    if (r >= 1048576)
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

// Whether the name is that of a file of the set itself (base + "." + digits).
bool NamesAPartOfTheSet(const std::string &name, const std::string &baseName) {
    if (name.size() <= baseName.size() + 1 || name.compare(0, baseName.size(), baseName) != 0 ||
        name[baseName.size()] != '.')
        return false;
    for (std::size_t i = baseName.size() + 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

class JoinRun {
public:
    JoinRun(Host &host, const std::string &firstPart)
        : host_(host), lang_(host.languageId()), firstPart_(firstPart), progress_(host, ProgressStrip::barra) {}

    EngineResult run();

private:
    EngineResult failed(std::string text) { return {Outcome::Failed, std::move(text), {}}; }
    // Every return from the part scan on gives the pointer back.
    EngineResult endBusy(EngineResult result) {
        host_.setBusyPointer(false);
        return result;
    }
    EngineResult ioFailure(Msg id, const std::string &path, int error) {
        stopReading();
        part_.close();
        target_.close();
        return endBusy(failed(Text(id, lang_, {{'X', path}, {'R', SystemReason(error)}})));
    }
    EngineResult cancelled() {
        stopReading();
        part_.close();
        target_.close();
        progress_.reset();
        host_.clearCancelFlag();
        return endBusy({Outcome::Cancelled, Text(Msg::JoinCancelled, lang_), {}});
    }
    void stopReading() {
        if (mover_)
            mover_->end();
    }
    std::string partPath(int n) const { return partBase_ + "." + std::to_string(n); }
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
    // Copies one part's data; returns false with result_ set when the join ends.
    bool copyPart(int n, std::int64_t skip, std::int64_t maxBlock);

    Host &host_;
    const std::string lang_;
    const std::string &firstPart_;
    std::string partBase_;
    PartHeader header_;
    FileHandle part_;
    FileHandle target_;
    std::string targetPath_;
    // After the files: it stops reading before they close.
    std::optional<ByteMover> mover_;
    bool crcDuringCopy_ = false;
    std::int64_t written_ = 0;
    ProgressMeter progress_;
    EngineResult result_;
};

bool JoinRun::waitForMedium(int n) {
    int retries = 0;
    while (!FileExists(partPath(n))) {
        ++retries;
        if (retries < 3) {
            ask(Msg::JoinInsertNextPart, BoxButtons::Ok, BoxIcon::Information, kTitleMain,
                Text(Msg::JoinInsertNextPart, lang_), false, partPath(n));
            continue;
        }
        const BoxAnswer answer = ask(Msg::JoinNextPartNotFound, BoxButtons::YesNo, BoxIcon::Question, kTitleMain,
                                     Text(Msg::JoinNextPartNotFound, lang_), false, partPath(n));
        if (answer == BoxAnswer::Yes)
            return false;
        retries = 0;
    }
    return true;
}

bool JoinRun::copyPart(int n, std::int64_t skip, std::int64_t maxBlock) {
    const std::string path = partPath(n);
    part_ = FileHandle::OpenRead(path);
    if (!part_.valid()) {
        result_ = ioFailure(Msg::IoCannotRead, path, part_.error());
        return false;
    }
    const std::int64_t fileLength = part_.length();
    if (skip > 0 && ::lseek(part_.fd(), static_cast<off_t>(skip), SEEK_SET) < 0) {
        result_ = ioFailure(Msg::IoCannotRead, path, errno);
        return false;
    }
    const std::int64_t dataLength = fileLength - skip;
    mover_->begin(part_.fd(), dataLength);
    std::int64_t copied = 0;
    while (copied < dataLength) {
        const std::int64_t block = JoinBlockSize(dataLength - copied, maxBlock);
        const MoveStatus status = mover_->move(target_.fd(), static_cast<std::size_t>(block));
        if (status.kind == MoveStatus::ReadFailed) {
            result_ = ioFailure(Msg::IoCannotRead, path, status.error);
            return false;
        }
        if (status.kind == MoveStatus::WriteFailed) {
            result_ = ioFailure(Msg::IoCannotWrite, targetPath_, status.error);
            return false;
        }
        if (status.kind == MoveStatus::SourceEnded) {
            stopReading();
            part_.close();
            target_.close();
            result_ = endBusy(failed(Text(Msg::IoLengthChanged, lang_, {{'X', path}})));
            return false;
        }
        copied += block;
        written_ += block;
        host_.copiedBlock(block);
        if (host_.cancelFlag()) {
            result_ = cancelled();
            return false;
        }
        const double percent = std::floor(static_cast<double>(written_) / static_cast<double>(header_.length) * 100.0);
        progress_.draw(static_cast<std::int16_t>(percent > 100.0 ? 100.0 : percent));
        host_.processPendingEvents();
    }
    stopReading();
    part_.close();
    return true;
}

EngineResult JoinRun::run() {
    partBase_ = firstPart_.size() >= 2 ? firstPart_.substr(0, firstPart_.size() - 2) : std::string();

    // The header: anything that is not a well-formed one ends here, before a byte is written.
    const auto header = ReadFirstPart(partBase_ + ".0");
    if (!header)
        return failed(Text(Msg::JoinFirstPartDamaged, lang_));
    header_ = *header;

    // Destination.
    std::string folder;
    if (host_.option(Option::CheckDest)) {
        folder = FolderOfPath(firstPart_);
        if (!FolderIsWritable(folder))
            return failed(Text(Msg::JoinCannotWrite, lang_));
    } else {
        folder = host_.chooseTargetFolder();
        if (TrimBlanks(folder).empty())
            return failed(Text(Msg::JoinWrongPath, lang_));
    }
    folder = WithTrailingSeparator(folder);
    targetPath_ = folder + header_.name;
    // The rebuilt file must never land on a file of the set it is made from.
    if (NamesAPartOfTheSet(header_.name, FileNameOfPath(partBase_)) &&
        SameFolder(folder, WithTrailingSeparator(FolderOfPath(partBase_))))
        return failed(Text(Msg::JoinFirstPartDamaged, lang_));

    bool replaceExisting = false;
    if (FileExists(targetPath_)) {
        const BoxAnswer answer =
            ask(Msg::JoinOverwriteQuestion, BoxButtons::YesNo, BoxIcon::Question, Text(Msg::JoinOverwriteTitle, lang_),
                Text(Msg::JoinOverwriteQuestion, lang_, {{'X', header_.name}}), true, targetPath_);
        if (answer != BoxAnswer::Yes)
            return failed(Text(Msg::JoinUserCancelled, lang_));
        replaceExisting = true;
    }

    host_.setBusyPointer(true);

    // Part scan: five missing numbers end it.
    int found = 0;
    int missing = 0;
    for (int n = 1; n < kMaxParts; ++n) {
        if (FileExists(partPath(n)))
            ++found;
        else if (++missing >= 5)
            break;
    }
    if (found == 0) {
        ask(Msg::JoinNoPartsFound, BoxButtons::Ok, BoxIcon::Warning, kTitleBare, Text(Msg::JoinNoPartsFound, lang_),
            false);
        return endBusy({Outcome::AlreadyShown, "", {}});
    }
    for (int n = 1; n <= found; ++n)
        if (!FileExists(partPath(n)))
            return endBusy(failed(Text(Msg::JoinPartMissing, lang_, {{'X', partPath(n)}})));
    for (int n = 1; n < found; ++n) {
        const std::int64_t size = FileSize64(partPath(n));
        if (size != header_.partSize)
            return endBusy(
                failed(Text(Msg::JoinPartWrongSize, lang_, {{'X', partPath(n)}, {'N', std::to_string(size)}})));
    }

    // Only now, with the set checked, does the user's old file go.
    if (replaceExisting)
        DeleteFileQuiet(targetPath_);

    host_.processPendingEvents();
    target_ = FileHandle::CreateNew(targetPath_);
    if (!target_.valid())
        return ioFailure(Msg::IoCannotCreate, targetPath_, target_.error());
    crcDuringCopy_ = host_.option(Option::CheckMacLeo) && CrcMagnitude(header_.crcField).has_value();
    mover_.emplace(crcDuringCopy_);

    if (!copyPart(0, header_.headerLength, 1048576))
        return result_;
    for (int n = 1; n <= found; ++n) {
        host_.processPendingEvents();
        if (!waitForMedium(n))
            return cancelled();
        if (!copyPart(n, 0, 524288))
            return result_;
    }

    const std::int64_t targetLength = target_.length();
    if (targetLength != header_.length) {
        target_.close();
        progress_.reset();
        const std::string s = ponComa(header_.length);
        if (targetLength == 0)
            return endBusy(failed(Text(Msg::JoinTargetEmpty, lang_, {{'S', s}})));
        return endBusy(failed(Text(Msg::JoinSizeMismatch, lang_, {{'G', ponComa(targetLength)}, {'S', s}})));
    }

    if (host_.option(Option::CheckMacLeo)) {
        const auto expected = CrcMagnitude(header_.crcField);
        if (!expected) {
            ask(Msg::JoinNoCrc, BoxButtons::Ok, BoxIcon::Stop, Text(Msg::JoinNoCrcTitle, lang_),
                Text(Msg::JoinNoCrc, lang_), true);
        } else {
            std::uint32_t actual = mover_->crc();
            if (!crcDuringCopy_) {
                // The option was switched on during the copy: read the result back.
                CrcCalculator calculator;
                calculator.setAlgorithm(1);
                const auto value = calculator.CalculateFile(targetPath_);
                if (!value) {
                    target_.close();
                    return endBusy(failed(Text(Msg::IoCannotRead, lang_,
                                               {{'X', targetPath_}, {'R', calculator.error()}})));
                }
                actual = static_cast<std::uint32_t>(*value);
            }
            const std::int32_t field = CrcFieldFor(actual);
            if (CrcMagnitude(field).value_or(field) != *expected) {
                target_.close();
                progress_.reset();
                return endBusy(failed(Text(Msg::JoinCrcMismatch, lang_)));
            }
        }
    }

    const bool deleteParts = host_.option(Option::chkDelete1);
    // The parts are the only other copy: they go only once the rebuilt file is on stable storage.
    if (deleteParts && ::fsync(target_.fd()) != 0)
        return ioFailure(Msg::IoCannotWrite, targetPath_, errno);
    if (const int error = target_.close(); error != 0)
        return ioFailure(Msg::IoCannotWrite, targetPath_, error);

    EngineResult result{Outcome::Good, kGood, {}};
    if (deleteParts)
        result.partsNotDeleted = borrar_partes(partBase_, found);
    progress_.reset();
    return endBusy(std::move(result));
}

} // namespace

EngineResult pegabroloori(Host &host, const std::string &firstPartPath) {
    return JoinRun(host, firstPartPath).run();
}

} // namespace brolo
