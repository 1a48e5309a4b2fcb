// The cut of a stream: the length is known only at its end, and part 0's
// header needs it. Parts 1, 2... are written as the data comes; part 0's data
// waits in a nameless file in the same folder and becomes part 0 last.

#include "crc_calculator.h"
#include "file_handle.h"
#include "file_helpers.h"
#include "file_names.h"
#include "part_format.h"
#include "part_set.h"
#include "read_ahead.h"
#include "read_write.h"
#include "recovery_pieces.h"
#include "scope_exit.h"
#include "split_engine.h"
#include "text_codec.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace brolo {
namespace {

// 1 MiB per read. It need not match the part size, since place() cuts each block at the part
// boundaries.
constexpr std::size_t kStreamBlock = 1 << 20;

// One object serves one cut: the counters start at zero and nothing resets them. A step returns
// false once result_ holds a failure, and run() chains the steps, so each can count on what the
// ones before it set up.
class StreamSplitRun {
public:
    StreamSplitRun(const StreamSplitRequest &request, RunHost &host) : request_(request), host_(host) {}

    SplitResult run();

private:
    bool checkRequest();
    bool namesAreFree();
    bool openHoldingFile();
    bool copy();
    bool writeFirstPart();
    bool finishRecovery(const std::string &header);
    void settle();

    // Sends `n` bytes at `data` where they belong: part 0's data into the
    // holding file, the rest into parts 1, 2...
    bool place(const unsigned char *data, std::size_t n);


    const StreamSplitRequest &request_;
    RunHost &host_;
    SplitResult result_;
    std::string folder_;
    // Bytes placed so far, and so the stream offset of the next one: divided by the part size it
    // gives the part number, and the remainder is the offset within that part.
    std::int64_t length_ = 0;
    std::uint32_t crc_ = 0;
    // Indexed by part number; filled only when recovery pieces are asked for.
    std::vector<PartCrc> partCrcs_;
    // Indexed by group number. place() appends a group when the first part after part 0 that
    // belongs to it arrives.
    std::vector<GroupPieces> pieces_;
    // What settle() deletes after a failure. A part's path is added only once its exclusive
    // creation has succeeded, so a file found in the way is not deleted with them.
    std::vector<std::string> created_;
    // Set once the host has been told that work began; a request refused earlier sends it neither
    // progress nor an end of work.
    bool working_ = false;
    // Part 0's data until the length is known: unlinked at once, so a crash leaves nothing.
    FileHandle holding_;
    FileHandle part_;
    // The number of the part open in part_; 0 while the data still goes to the holding file.
    int partNumber_ = 0;
};

bool StreamSplitRun::checkRequest() {
    // Comes first because the part size is a divisor in place().
    if (request_.partSize <= 0) {
        result_.size = request_.partSize;
        return result_.fail(RunError::BadPartSize);
    }
    folder_ = WithTrailingSeparator(request_.folder);
    if (request_.recovery < 0 || request_.recovery > kMaxRecovery) {
        result_.size = request_.recovery;
        return result_.fail(RunError::BadRecovery);
    }
    // Any length will do to learn whether the name can be stored.
    if (request_.name != TrimBlanks(request_.name) ||
        !FirstPartHeader(request_.name, kNoCrc, request_.partSize + 1, request_.partSize))
        return result_.fail(RunError::NameNotStorable, request_.name);
    result_.expectedSize = request_.partSize;
    return true;
}

bool StreamSplitRun::namesAreFree() {
    const std::string folder = folder_.empty() ? WithTrailingSeparator("") : folder_;
    int error = 0;
    const auto names = NamesInFolder(folder, error);
    if (!names)
        return result_.fail(RunError::CannotRead, folder, error);
    // Recovery names count even when this cut writes no pieces: pieces of another set must not end
    // up beside these parts.
    for (const std::string &entry : *names)
        if (IsPartNameOf(entry, request_.name) || RecoveryNumberOf(entry, request_.name) > 0)
            return result_.fail(RunError::ForeignFile, folder_ + entry);
    return true;
}

// A failure here is reported under part 0's path, since the holding file has no name that would
// mean anything to the user.
bool StreamSplitRun::openHoldingFile() {
    std::string pattern = folder_ + "." + request_.name + ".brolo-XXXXXX";
    holding_ = FileHandle::CreateNameless(pattern);
    if (!holding_.valid())
        return result_.fail(RunError::CannotCreate, folder_ + request_.name + ".0", holding_.error());
    return true;
}

// One block may span several parts. With parts of 300 bytes, length_ at 250 and n = 400, the loop
// sends 50 bytes to the holding file, 300 to part 1 and 50 to part 2, and leaves length_ at 650.
bool StreamSplitRun::place(const unsigned char *data, std::size_t n) {
    const std::int64_t partSize = request_.partSize;
    while (n > 0) {
        // More bytes are to come: once the whole parts are at the limit, the cut is refused.
        if (TooManyPartsFor(length_, partSize))
            return result_.fail(RunError::TooManyParts, request_.name);
        const int number = static_cast<int>(length_ / partSize);
        // A part is opened when its first byte arrives, so data ending exactly on a boundary
        // leaves no empty part behind. No piece crosses a boundary, so the numbers rise by one.
        if (number > partNumber_) {
            if (part_.valid()) {
                if (const int error = part_.close(); error != 0)
                    return result_.fail(RunError::CannotWrite, created_.back(), error);
            }
            const std::string path = PartName(folder_, request_.name, number);
            // Exclusive: a file that took the name since the check is never replaced.
            part_ = FileHandle::CreateNew(path);
            if (!part_.valid())
                return result_.fail(RunError::CannotCreate, path, part_.error());
            created_.push_back(path);
            partNumber_ = number;
        }
        // Between 1 and partSize: on a boundary the remainder is 0 and the whole part is free.
        const std::int64_t room = partSize - length_ % partSize;
        const std::size_t take = static_cast<std::size_t>(std::min<std::int64_t>(room, static_cast<std::int64_t>(n)));
        const int out = number == 0 ? holding_.fd() : part_.fd();
        if (!WriteAll(out, data, take))
            return result_.fail(RunError::CannotWrite, number == 0 ? PartName(folder_, request_.name, 0) : created_.back(),
                        errno);
        if (request_.recovery > 0) {
            if (partCrcs_.size() <= static_cast<std::size_t>(number))
                partCrcs_.resize(static_cast<std::size_t>(number) + 1);
            // Part 0's entry covers its data without the header, which finishRecovery() hands over
            // separately.
            partCrcs_[static_cast<std::size_t>(number)].add(data, take);
            // Part 0 comes last, with its header: its bytes are added then.
            if (number > 0) {
                // The final part count is unknown here, so the geometry is built as if this part
                // were the last.
                const RecoveryGeometry geometry{request_.recovery, number + 1};
                const int group = geometry.groupOf(number);
                if (static_cast<int>(pieces_.size()) <= group) {
                    pieces_.emplace_back(request_.recovery, group, geometry.groupParts(), partSize, 0);
                    if (!pieces_.back().create(folder_ + request_.name, created_, result_))
                        return false;
                }
                // The group's first part finds nothing to add to.
                const bool first = number == geometry.firstPartOf(group) || number == 1;
                // Part 1 counts as first in group 0 because part 0 is added after all the others.
                // The flag holds for every piece of that part, not just for its opening bytes.
                if (!pieces_[static_cast<std::size_t>(group)].add(geometry.columnOf(number), length_ % partSize, data,
                                                                  take, first, result_))
                    return false;
            }
        }
        data += take;
        n -= take;
        // Moved last: the part number and offsets above are taken from the value before this
        // piece.
        length_ += static_cast<std::int64_t>(take);
    }
    return true;
}

bool StreamSplitRun::copy() {
    host_.working(true);
    working_ = true;
    std::vector<unsigned char> buffer(kStreamBlock);
    for (;;) {
        const long long got = ReadFull(request_.input, buffer.data(), buffer.size());
        if (got < 0)
            return result_.fail(RunError::CannotRead, {}, errno);
        if (got == 0)
            break;
        const auto n = static_cast<std::size_t>(got);
        if (request_.storeCrc)
            crc_ = Crc32Update(crc_, buffer.data(), n);
        if (!place(buffer.data(), n)) {
            if (result_.error == RunError::TooManyParts)
                result_.size = length_;
            return false;
        }
        // Asked once per block, after the block has been placed.
        if (host_.cancelled())
            return result_.fail(RunError::Cancelled);
        // The whole is not known until the end.
        host_.progress(length_, 0);
    }
    result_.size = length_;
    // Data of one part or less would need no cut, and this refuses an empty stream too. Past this
    // test part 1 has received at least a byte, so part_ is open for the close below and, with
    // recovery, pieces_[0] exists.
    if (length_ <= request_.partSize)
        return result_.fail(RunError::SourceNotLonger, request_.name);
    // place() tests the limit only while it has bytes left to place, so data whose last bytes
    // reach it is caught here.
    if (TooManyPartsFor(length_, request_.partSize))
        return result_.fail(RunError::TooManyParts, request_.name);
    if (const int error = part_.close(); error != 0)
        return result_.fail(RunError::CannotWrite, created_.back(), error);
    return true;
}

bool StreamSplitRun::writeFirstPart() {
    const auto header =
        FirstPartHeader(request_.name, request_.storeCrc ? CrcFieldFor(crc_) : kNoCrc, length_, request_.partSize);
    const std::string path = PartName(folder_, request_.name, 0);
    if (!header)
        return result_.fail(RunError::NameNotStorable, request_.name);
    FileHandle first = FileHandle::CreateNew(path);
    if (!first.valid())
        return result_.fail(RunError::CannotCreate, path, first.error());
    created_.push_back(path);
    if (!WriteAll(first.fd(), header->data(), header->size()))
        return result_.fail(RunError::CannotWrite, path, errno);
    // Part 0's data comes back from the holding file, the one part read twice.
    if (const int error = SeekTo(holding_.fd(), 0); error != 0)
        return result_.fail(RunError::CannotRead, path, error);
    // With recovery, part 0's bytes, its header first, are added into group 0's pieces as they pass.
    const bool recovery = request_.recovery > 0;
    // The observer has no way to stop the mover, so it leaves its failure here for the loop to
    // find after each move; later blocks are then no longer added.
    RunResult piecesFailed;
    // Offsets in part 0 count its header, so the data begins right behind it.
    std::int64_t at = static_cast<std::int64_t>(header->size());
    ByteMover mover(recovery);
    if (recovery) {
        // Not a first part, although its column is 0: part 1 has already gone into these pieces.
        if (!pieces_[0].add(0, 0, reinterpret_cast<const unsigned char *>(header->data()), header->size(), false,
                            result_))
            return false;
        mover.observe([&](const unsigned char *data, std::size_t n) {
            if (piecesFailed.good())
                pieces_[0].add(0, at, data, n, false, piecesFailed);
            at += static_cast<std::int64_t>(n);
        });
    }
    mover.begin(holding_.fd(), request_.partSize);
    // A part of 2000000 bytes goes over in blocks of 1572864, 262144, 65536, 65536 and 33920.
    for (std::int64_t left = request_.partSize; left > 0;) {
        const std::int64_t block = SplitBlockSize(left);
        const MoveStatus status = mover.move(first.fd(), static_cast<std::size_t>(block));
        if (!piecesFailed.good())
            return result_.fail(piecesFailed.error, piecesFailed.path, piecesFailed.systemError);
        if (status.kind == MoveStatus::WriteFailed)
            return result_.fail(RunError::CannotWrite, path, status.error);
        // The holding file should still have these bytes; when the mover gives no system error,
        // EIO stands in for it.
        if (status.kind != MoveStatus::Ok)
            return result_.fail(RunError::CannotRead, path, status.error != 0 ? status.error : EIO);
        left -= block;
    }
    mover.end();
    if (recovery && !finishRecovery(*header))
        return false;
    if (const int error = first.close(); error != 0)
        return result_.fail(RunError::CannotWrite, path, error);
    result_.firstPart = path;
    result_.partCount = static_cast<int>(PartCountFor(length_, request_.partSize));
    return true;
}

bool StreamSplitRun::finishRecovery(const std::string &header) {
    result_.recoveryFiles =
        FinishCutRecovery(pieces_, request_.recovery, length_, request_.partSize, header, partCrcs_, result_);
    return result_.recoveryFiles >= 0;
}

void StreamSplitRun::settle() {
    // The cut's files are its own to keep or remove, as its parts are.
    for (GroupPieces &group : pieces_)
        group.keepNames();
    part_.close();
    holding_.close();
    if (!result_.good()) {
        // Without part 0 nothing written is of use: nothing of it stays.
        for (const std::string &path : created_)
            DeleteFileQuiet(path);
        result_.partCount = 0;
        result_.firstPart.clear();
    }
    if (working_) {
        host_.progress(0, 0);
        host_.working(false);
    }
    result_.ended = Clock::now();
}

SplitResult StreamSplitRun::run() {
    result_.started = Clock::now();
    {
        // The inner block makes settle() run before result_ is copied for the return; in the outer
        // scope the caller would get a result without the cleanup and the end time.
        ScopeExit settleAtTheEnd([this] { settle(); });
        (void)(checkRequest() && namesAreFree() && openHoldingFile() && copy() && writeFirstPart());
    }
    return result_;
}

} // namespace

SplitResult SplitStream(const StreamSplitRequest &request, RunHost &host) { return StreamSplitRun(request, host).run(); }

} // namespace brolo
