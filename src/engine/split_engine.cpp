#include "split_engine.h"

#include "crc_calculator.h"
#include "file_helpers.h"
#include "file_io.h"
#include "messages.h"
#include "part_format.h"
#include "part_set.h"
#include "progress_meter.h"
#include "text_codec.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace brolo {

std::int64_t SplitBlockSize(std::int64_t remaining) {
    if (remaining >= 1572864)
        return 1572864;
    if (remaining >= 1048576)
        return 1048576;
    if (remaining >= 262144)
        return 262144;
    if (remaining >= 65536)
        return 65536;
    return remaining;
}

namespace {

class SplitRun {
public:
    SplitRun(Host &host, const std::string &source, std::int64_t partSize, const std::string &folder)
        : host_(host), lang_(host.languageId()), source_(source), partSize_(partSize), folder_(folder),
          progress_(host, ProgressStrip::picProgress) {}

    EngineResult run();

private:
    static EngineResult Refused(std::string text) { return {Outcome::Failed, std::move(text), {}}; }
    EngineResult fail(std::string text) {
        // A cut that failed leaves nothing half-made behind; only a cancelled
        // one keeps its parts.
        part_.close();
        firstPart_.close();
        for (const std::string &path : created_)
            DeleteFileQuiet(path);
        return {Outcome::Failed, std::move(text), {}};
    }
    EngineResult ioFailure(Msg id, const std::string &path, int error) {
        return fail(Text(id, lang_, {{'X', path}, {'R', SystemReason(error)}}));
    }
    std::optional<EngineResult> clearEarlierCut(const std::string &folder, const std::string &baseName,
                                                std::int64_t newCount, const FileId &sourceId);

    Host &host_;
    const std::string lang_;
    const std::string &source_;
    const std::int64_t partSize_;
    const std::string &folder_;
    std::vector<std::string> created_;
    FileHandle part_;
    FileHandle firstPart_;
    ProgressMeter progress_;
};

// Removes the parts of an earlier cut of the same name, and nothing else. What
// is ours is what a first part that reads claims: exactly its parts, by the
// count its header gives. Every name this cut will write must be free or one
// of those; otherwise nothing at all is touched.
std::optional<EngineResult> SplitRun::clearEarlierCut(const std::string &folder, const std::string &baseName,
                                                      std::int64_t newCount, const FileId &sourceId) {
    const std::string firstName = PartName(folder, baseName, 0);
    int earlier = 0; // parts 0 .. earlier-1 are the earlier cut's
    if (IdOfName(firstName)) {
        const auto set = PartSet::Open(firstName);
        if (!set)
            return Refused(Text(Msg::SplitForeignFile, lang_, {{'X', firstName}}));
        earlier = set->count();
    }
    // Every name this cut writes or deletes: free, or a regular file of the
    // earlier cut. The source itself may stand at one, as a link or under a second name.
    for (std::int64_t n = 0; n < std::max<std::int64_t>(newCount, earlier); ++n) {
        const std::string path = PartName(folder, baseName, static_cast<int>(n));
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (IdOf(st) == sourceId || IdOfLinkedFile(path) == sourceId)
            return Refused(Text(Msg::SplitSourceIsPart, lang_, {{'X', path}}));
        if (!S_ISREG(st.st_mode) || n >= earlier)
            return Refused(Text(Msg::SplitForeignFile, lang_, {{'X', path}}));
    }
    for (int n = 0; n < earlier; ++n) {
        const std::string path = PartName(folder, baseName, n);
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return ioFailure(Msg::IoCannotWrite, path, errno);
    }
    return std::nullopt;
}

EngineResult SplitRun::run() {
    if (!FileExists(source_))
        return {Outcome::Failed, Text(Msg::SplitSourceMissing, lang_), {}};
    if (partSize_ <= 0)
        return {Outcome::Failed, Text(Msg::SplitWrongSize, lang_), {}};
    host_.setPartCount(0);
    const std::int64_t length = FileSize64(source_);
    if (length <= partSize_)
        return {Outcome::Failed, Text(Msg::SplitSourceNotLonger, lang_), {}};
    host_.setSplitStartTime(Clock::now());

    const std::string baseName = FileNameOfPath(source_);
    const std::string folder = WithTrailingSeparator(folder_);
    if (length / partSize_ >= kMaxParts)
        return {Outcome::Failed, Text(Msg::SplitTooManyParts, lang_), {}};

    // The header must read back as exactly this name: refuse what it cannot carry
    // before anything is touched.
    const std::string storedName = TrimBlanks(baseName);
    const auto nameBytes = EncodeNameField(storedName);
    // The CRC is known only after the last byte; its field is filled in then.
    const auto header = nameBytes && IsPlainFileName(storedName) && storedName.find('?') == std::string::npos
                            ? EncodeHeader(kNoCrc, *nameBytes, length, partSize_)
                            : std::nullopt;
    if (!header)
        return {Outcome::Failed, Text(Msg::SplitNameNotStorable, lang_, {{'X', baseName}}), {}};

    // The source is opened and read before anything is deleted: a source that
    // cannot be read must not cost the user an earlier set.
    FileHandle source = FileHandle::OpenRegular(source_, true);
    if (!source.valid())
        return ioFailure(Msg::IoCannotRead, source_, source.error());
    {
        unsigned char probe[1];
        if (::pread(source.fd(), probe, sizeof probe, 0) < 0)
            return ioFailure(Msg::IoCannotRead, source_, errno);
    }
    const auto sourceId = IdOfFile(source.fd());
    if (!sourceId)
        return ioFailure(Msg::IoCannotRead, source_, errno);
    if (auto refusal = clearEarlierCut(folder, baseName, PartCountFor(length, partSize_), *sourceId))
        return *refusal;

    const bool storeCrc = host_.option(Option::chkCrc);
    progress_.draw(0);

    // Declared after the source, so its reader stops before the source closes.
    ByteMover mover(storeCrc);
    mover.begin(source.fd(), length);
    std::int64_t copied = 0;
    int partNumber = 0;
    while (copied < length) {
        const std::string partPath = PartName(folder, baseName, partNumber);
        // Exclusive: a file that took one of the names since the check is never replaced.
        part_ = FileHandle::CreateNew(partPath);
        if (!part_.valid())
            return ioFailure(Msg::IoCannotCreate, partPath, part_.error());
        created_.push_back(partPath);
        if (partNumber == 0) {
            if (!WriteAll(part_.fd(), header->data(), header->size()))
                return ioFailure(Msg::IoCannotWrite, partPath, errno);
        }
        std::int64_t remaining = std::min(length - copied, partSize_);
        while (remaining > 0) {
            const std::int64_t block = SplitBlockSize(remaining);
            const MoveStatus status = mover.move(part_.fd(), static_cast<std::size_t>(block));
            if (status.kind == MoveStatus::ReadFailed)
                return ioFailure(Msg::IoCannotRead, source_, status.error);
            if (status.kind == MoveStatus::WriteFailed)
                return ioFailure(Msg::IoCannotWrite, partPath, status.error);
            if (status.kind == MoveStatus::SourceEnded)
                return fail(Text(Msg::IoLengthChanged, lang_, {{'X', source_}}));
            copied += block;
            remaining -= block;
            host_.copiedBlock(block);
            if (host_.cancelFlag()) {
                mover.end();
                part_.close();
                firstPart_.close();
                source.close();
                progress_.reset();
                host_.clearCancelFlag();
                return {Outcome::Cancelled, Text(Msg::SplitCancelled, lang_), {}};
            }
            progress_.draw(static_cast<std::int16_t>(copied * 100 / length));
            host_.processPendingEvents();
        }
        if (partNumber == 0)
            firstPart_ = std::move(part_);
        else if (const int error = part_.close(); error != 0)
            return ioFailure(Msg::IoCannotWrite, partPath, error);
        ++partNumber;
    }

    mover.end();
    if (source.length() != length)
        return fail(Text(Msg::IoLengthChanged, lang_, {{'X', source_}}));
    const std::string firstPath = PartName(folder, baseName, 0);
    if (storeCrc) {
        const std::string field = CrcFieldBytes(CrcFieldFor(mover.crc()));
        if (!WriteAllAt(firstPart_.fd(), field.data(), field.size(), kCrcFieldOffset))
            return ioFailure(Msg::IoCannotWrite, firstPath, errno);
    }
    if (const int error = firstPart_.close(); error != 0)
        return ioFailure(Msg::IoCannotWrite, firstPath, error);

    host_.setPartCount(partNumber);
    source.close();
    progress_.reset();
    host_.setBusyPointer(false);
    host_.setSplitEndTime(Clock::now());
    return {Outcome::Good, kGood, {}};
}

} // namespace

EngineResult SplitFiles(Host &host, const std::string &sourcePath, std::int64_t partSize,
                        const std::string &destinationFolder) {
    return SplitRun(host, sourcePath, partSize, destinationFolder).run();
}

} // namespace brolo
