#include "split_engine.h"

#include "file_handle.h"
#include "file_helpers.h"
#include "file_identity.h"
#include "file_names.h"
#include "part_format.h"
#include "part_set.h"
#include "read_ahead.h"
#include "read_write.h"
#include "recovery_pieces.h"
#include "scope_exit.h"
#include "stripes.h"
#include "temporary_file.h"
#include "text_codec.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace brolo {

std::int64_t SplitBlockSize(std::int64_t remaining) {
    for (const std::int64_t step : kSplitBlocks)
        if (remaining >= step)
            return step;
    return remaining;
}

namespace {

// Recovery pieces up to this size, all of a group's, are held in memory while
// the parts are copied in order; larger ones are written stripe by stripe.
// So are those of stripes taller than a row: held pieces take each byte on
// its own, R x h multiply-adds, where the stripes go through the parts side
// by side on two threads (64 MiB in 10 parts: 32 ms held, 22 ms by stripes).
constexpr std::int64_t kHeldPieces = 32 << 20;

// One cut, in the order its steps must come: every refusal before anything is
// touched, the source opened and read before an earlier cut is deleted, the
// CRC written into part 0 only after the last byte. Each step returns false
// when the cut ends there, with the reason in the result.
class SplitRun {
public:
    SplitRun(const SplitRequest &request, RunHost &host) : request_(request), host_(host) {}

    SplitResult run();

private:
    bool checkRequest();
    bool openSource();
    bool clearEarlierCut();
    bool copy();
    // The cut with recovery pieces: a group's parts side by side, stripe by stripe.
    bool copyStriped();
    struct StripedGroup {
        int first, k; // its first part, and how many it has
        std::vector<FileHandle> parts;
        std::vector<std::string> paths;
    };
    // Creates the group's parts and recovery files, each noted as made.
    bool createGroup(int g, StripedGroup &group);
    // Reads the group's stretch of the source once into its parts and pieces.
    bool copyGroup(StripedGroup &group, std::int64_t &copied);
    bool closeGroup(StripedGroup &group);
    // With pieces held in memory: part n begins, and maybe a group with it.
    bool startHeldPart(int n);
    bool finishRecovery();
    bool finishFirstPart();
    // Recovery files of an earlier cut of this name (ours by their trailer),
    // or false when a file not ours stands at a name this cut writes.
    bool findEarlierRecovery(std::vector<std::string> &ours);
    // How many parts and recovery files this cut writes.
    int partsOfThisCut() const { return static_cast<int>(PartCountFor(length_, request_.partSize)); }
    int recoveryFilesOfThisCut() const {
        return request_.recovery > 0 ? RecoveryGeometry{request_.recovery, partsOfThisCut()}.files() : 0;
    }
    // What every end undoes: the reader stops, files close, and a failed cut
    // leaves none of its own parts behind (a cancelled one keeps them).
    void settle();
    // A cut of this name that was killed left its marker: the files it made
    // (each named in the marker as it was made) go, and nothing else.
    bool clearKilledCut();
    // This cut's marker, held locked until the cut ends; every file the cut
    // makes is noted in it, so that a kill leaves nothing a later cut cannot
    // recognise as ours.
    bool placeMarker();
    bool noteCreated();


    const SplitRequest &request_;
    RunHost &host_;
    SplitResult result_;
    std::string folder_;
    std::string baseName_;
    std::int64_t length_ = 0;
    std::string header_;
    std::vector<std::string> created_;
    std::string markerPath_;
    TemporaryFile marker_;
    std::size_t noted_ = 0; // created_ entries already in the marker
    bool copying_ = false;
    std::uint32_t crc_ = 0;
    std::vector<PartCrc> partCrcs_;
    std::vector<GroupPieces> pieces_;
    // Where the bytes the mover shows go, with pieces held in memory.
    int heldPart_ = 0;
    int heldColumn_ = 0;
    std::int64_t heldAt_ = 0;
    FileHandle source_;
    FileHandle part_;
    FileHandle firstPart_;
    // After the source: its reader stops before the source closes.
    std::optional<ByteMover> mover_;
};

bool SplitRun::checkRequest() {
    const std::string &source = request_.source;
    // Something there that is not a regular file (a FIFO, a device, a
    // folder) is named as such, not as missing.
    if (!FileExists(source))
        return result_.fail(RunError::SourceMissing, source,
                            StatusOfLinkedName(source).exists() ? kErrNotRegularFile : ENOENT);
    if (request_.partSize <= 0) {
        result_.size = request_.partSize;
        return result_.fail(RunError::BadPartSize);
    }
    if (request_.recovery < 0 || request_.recovery > kMaxRecovery) {
        result_.size = request_.recovery;
        return result_.fail(RunError::BadRecovery);
    }
    length_ = FileSize64(source);
    result_.size = length_;
    result_.expectedSize = request_.partSize;
    if (length_ <= request_.partSize)
        return result_.fail(RunError::SourceNotLonger, source);
    if (TooManyPartsFor(length_, request_.partSize)) {
        result_.partCount = static_cast<int>(std::min<std::int64_t>(PartCountFor(length_, request_.partSize), INT32_MAX));
        return result_.fail(RunError::TooManyParts, source);
    }
    baseName_ = FileNameOfPath(source);
    folder_ = WithTrailingSeparator(request_.folder);
    // The header must read back as exactly this name: what it cannot carry is
    // refused before anything is touched. The CRC is known only after the
    // last byte; its field is filled in then.
    const auto header = FirstPartHeader(baseName_, kNoCrc, length_, request_.partSize);
    if (!header)
        return result_.fail(RunError::NameNotStorable, baseName_);
    header_ = *header;
    return true;
}

bool SplitRun::openSource() {
    // Opened and read before anything is deleted: a source that cannot be
    // read must not cost the user an earlier set.
    source_ = FileHandle::OpenRegular(request_.source, true);
    if (!source_.valid())
        return result_.fail(RunError::CannotRead, request_.source, source_.error());
    unsigned char probe[1];
    if (ReadFullAt(source_.fd(), probe, sizeof probe, 0) < 0)
        return result_.fail(RunError::CannotRead, request_.source, errno);
    return true;
}

// Removes the parts of an earlier cut of the same name, and nothing else. What
// is ours is what a first part that reads claims: exactly its parts, by the
// count its header gives. Every name this cut will write must be free or one
// of those; otherwise nothing at all is touched.
bool SplitRun::clearEarlierCut() {
    const auto sourceId = IdOfFile(source_.fd());
    if (!sourceId)
        return result_.fail(RunError::CannotRead, request_.source, errno);
    const std::string firstName = PartName(folder_, baseName_, 0);
    int earlier = 0; // parts 0 .. earlier-1 are the earlier cut's
    if (IdOfName(firstName)) {
        const auto set = PartSet::Open(firstName);
        if (!set)
            return result_.fail(RunError::ForeignFile, firstName);
        earlier = set->count();
    }
    const std::int64_t newCount = PartCountFor(length_, request_.partSize);
    // The source itself may stand at one of the names, as a link or under a second name.
    for (std::int64_t n = 0; n < std::max<std::int64_t>(newCount, earlier); ++n) {
        const std::string path = PartName(folder_, baseName_, static_cast<int>(n));
        const NameStatus status = StatusOfName(path);
        if (!status.exists())
            continue;
        if (status.id == *sourceId || IdOfLinkedFile(path) == *sourceId)
            return result_.fail(RunError::SourceIsPart, path);
        if (status.kind != NameStatus::Regular || n >= earlier)
            return result_.fail(RunError::ForeignFile, path);
    }
    std::vector<std::string> earlierRecovery;
    if (!findEarlierRecovery(earlierRecovery))
        return false;
    for (int n = 0; n < earlier; ++n) {
        const std::string path = PartName(folder_, baseName_, n);
        if (const int error = RemoveName(path); error != 0 && error != ENOENT)
            return result_.fail(RunError::CannotWrite, path, error);
        if (n >= newCount)
            ++result_.earlierPartsRemoved;
    }
    const int newRecovery = recoveryFilesOfThisCut();
    for (const std::string &path : earlierRecovery) {
        if (const int error = RemoveName(path); error != 0 && error != ENOENT)
            return result_.fail(RunError::CannotWrite, path, error);
        if (RecoveryNumberOf(path, folder_ + baseName_) > newRecovery)
            result_.earlierRecoveryRemoved.push_back(path);
    }
    return true;
}

bool SplitRun::findEarlierRecovery(std::vector<std::string> &ours) {
    const std::string nameBytes = ParseHeader(header_)->nameBytes;
    const int needed = recoveryFilesOfThisCut();
    const auto names = RecoveryNamesOf(folder_ + baseName_);
    if (!names)
        return result_.fail(RunError::CannotRead, folder_.empty() ? WithTrailingSeparator("") : folder_, errno);
    for (const auto &[number, path] : *names) {
        // Ours: a regular file whose trailer reads, names this set and this number.
        const auto trailer = ReadRecoveryFile(path, number);
        if (trailer && trailer->nameBytes == nameBytes)
            ours.push_back(path);
        else if (number <= needed)
            return result_.fail(RunError::ForeignFile, path);
    }
    return true;
}

namespace {

constexpr std::string_view kMarkerTitle = "brolo cut 1";

// What a marker says: the files the cut was to make, and those it made.
struct Marker {
    int parts = 0;
    int recoveryFiles = 0;
    struct Made {
        FileId id;
        std::string name;
    };
    std::vector<Made> made;
};

// "brolo cut 1", "plan PARTS RECOVERY", then "made DEVICE INODE NAME" per file; no value when it does not read.
std::optional<Marker> ReadMarker(int fd) {
    std::string text(64 * 1024, '\0');
    const long long got = ReadFullAt(fd, text.data(), text.size(), 0);
    if (got < 0)
        return std::nullopt;
    text.resize(static_cast<std::size_t>(got));
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            break; // a last line the kill cut short
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    Marker marker;
    if (lines.size() < 2 || lines[0] != kMarkerTitle ||
        std::sscanf(lines[1].c_str(), "plan %d %d", &marker.parts, &marker.recoveryFiles) != 2)
        return std::nullopt;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        unsigned long long device = 0, inode = 0;
        int used = 0;
        if (std::sscanf(lines[i].c_str(), "made %llu %llu %n", &device, &inode, &used) != 2 || used <= 0)
            return std::nullopt;
        marker.made.push_back({{device, inode}, lines[i].substr(static_cast<std::size_t>(used))});
    }
    return marker;
}

} // namespace

std::string CutMarkerPath(std::string_view folder, std::string_view baseName) {
    return PathWithSuffix(std::string(folder) + std::string(baseName), ".brolo-cut");
}

bool SplitRun::clearKilledCut() {
    const std::string &path = markerPath_ = CutMarkerPath(folder_, baseName_);
    const NameStatus status = StatusOfName(path);
    if (!status.exists())
        return true;
    FileHandle marker;
    if (const int error = OpenLocked(path, marker); error != 0)
        return result_.fail(error == EWOULDBLOCK ? RunError::CutBusy : RunError::CannotRead,
                            error == EWOULDBLOCK ? request_.source : path, error);
    if (!StatusOfFile(marker.fd()).soleOwnRegular())
        return result_.fail(RunError::ForeignFile, path);
    if (const auto read = ReadMarker(marker.fd())) {
        const auto &records = read->made;
        std::vector<std::string> names;
        for (int n = 0; n < std::min(read->parts, kMaxParts); ++n)
            names.push_back(PartName(folder_, baseName_, n));
        for (int n = 1; n <= std::min(read->recoveryFiles, kMaxParts * kMaxRecovery); ++n)
            names.push_back(RecoveryPath(folder_ + baseName_, n));
        for (const std::string &name : names) {
            const NameStatus file = StatusOfName(name);
            if (!file.soleOwnRegular())
                continue;
            const bool noted = std::any_of(records.begin(), records.end(), [&](const Marker::Made &r) {
                return r.id == file.id && folder_ + r.name == name;
            });
            // Made, and killed before it could be noted: nothing written into it yet.
            if (noted || file.size == 0)
                RemoveName(name);
        }
    }
    // The marker itself is a name only a cut makes, and no run holds it.
    if (const int error = RemoveName(path); error != 0 && error != ENOENT)
        return result_.fail(RunError::CannotWrite, path, error);
    return true;
}

bool SplitRun::placeMarker() {
    const std::string &path = markerPath_;
    // A folder that takes no file is said of the first part, the file the user asked for.
    if (const int error = marker_.createLocked(path, false); error != 0)
        return result_.fail(error == EWOULDBLOCK || error == EEXIST ? RunError::CutBusy : RunError::CannotCreate,
                            error == EWOULDBLOCK || error == EEXIST ? request_.source
                                                                    : PartName(folder_, baseName_, 0),
                            error);
    const int parts = partsOfThisCut();
    const int files = recoveryFilesOfThisCut();
    const std::string head = std::string(kMarkerTitle) + "\nplan " + std::to_string(parts) + " " +
                             std::to_string(files) + "\n";
    if (!WriteAll(marker_.fd(), head.data(), head.size()))
        return result_.fail(RunError::CannotWrite, path, errno);
    return true;
}

bool SplitRun::noteCreated() {
    std::string lines;
    for (; noted_ < created_.size(); ++noted_) {
        const std::string &path = created_[noted_];
        const auto id = IdOfName(path);
        if (!id)
            continue;
        lines += "made " + std::to_string(id->device) + " " + std::to_string(id->inode) + " " +
                 path.substr(folder_.size()) + "\n";
    }
    if (!lines.empty() && !WriteAll(marker_.fd(), lines.data(), lines.size()))
        return result_.fail(RunError::CannotWrite, markerPath_, errno);
    return true;
}

bool SplitRun::startHeldPart(int n) {
    const RecoveryGeometry geometry{request_.recovery, static_cast<int>(partCrcs_.size())};
    const int group = geometry.groupOf(n);
    if (static_cast<int>(pieces_.size()) <= group) {
        if (!pieces_.empty() && !pieces_.back().writeHeld(result_))
            return false;
        pieces_.emplace_back(request_.recovery, group, geometry.partsIn(group), request_.partSize,
                             request_.partSize + static_cast<std::int64_t>(header_.size()));
        if (!pieces_.back().create(folder_ + baseName_, created_, result_) || !noteCreated())
            return false;
        pieces_.back().hold(request_.partSize + static_cast<std::int64_t>(header_.size()));
    }
    heldPart_ = n;
    heldColumn_ = geometry.columnOf(n);
    heldAt_ = 0;
    return true;
}

bool SplitRun::copy() {
    const bool held = request_.recovery > 0;
    const RecoveryGeometry geometry{request_.recovery, static_cast<int>(PartCountFor(length_, request_.partSize))};
    if (held && (request_.recovery * (request_.partSize + static_cast<std::int64_t>(header_.size())) > kHeldPieces ||
                 StripeRowsFor(geometry.partsIn(0), request_.recovery) > 1))
        return copyStriped();
    host_.working(true);
    copying_ = true;
    host_.progress(0, length_);
    // The pieces see every byte as it passes, so they need the bytes through the buffer, as the CRC does.
    mover_.emplace(request_.storeCrc || held);
    if (held) {
        partCrcs_.assign(static_cast<std::size_t>(PartCountFor(length_, request_.partSize)), PartCrc{});
        mover_->observe([this](const unsigned char *data, std::size_t n) {
            partCrcs_[static_cast<std::size_t>(heldPart_)].add(data, n);
            pieces_.back().addHeld(heldColumn_, heldAt_, data, n);
            heldAt_ += static_cast<std::int64_t>(n);
        });
    }
    mover_->begin(source_.fd(), length_);
    std::int64_t copied = 0;
    for (int n = 0; copied < length_; ++n) {
        const std::string partPath = PartName(folder_, baseName_, n);
        // Exclusive: a file that took one of the names since the check is never replaced.
        part_ = FileHandle::CreateNew(partPath);
        if (!part_.valid())
            return result_.fail(RunError::CannotCreate, partPath, part_.error());
        created_.push_back(partPath);
        if (!noteCreated())
            return false;
        if (held && !startHeldPart(n))
            return false;
        if (n == 0) {
            result_.firstPart = partPath;
            if (!WriteAll(part_.fd(), header_.data(), header_.size()))
                return result_.fail(RunError::CannotWrite, partPath, errno);
            if (held) {
                pieces_.back().addHeld(0, 0, reinterpret_cast<const unsigned char *>(header_.data()), header_.size());
                heldAt_ = static_cast<std::int64_t>(header_.size());
            }
        }
        for (std::int64_t remaining = std::min(length_ - copied, request_.partSize); remaining > 0;) {
            const std::int64_t block = SplitBlockSize(remaining);
            const MoveStatus status = mover_->move(part_.fd(), static_cast<std::size_t>(block));
            if (status.kind == MoveStatus::ReadFailed)
                return result_.fail(RunError::CannotRead, request_.source, status.error);
            if (status.kind == MoveStatus::WriteFailed)
                return result_.fail(RunError::CannotWrite, partPath, status.error);
            if (status.kind == MoveStatus::SourceEnded)
                return result_.fail(RunError::SourceChanged, request_.source);
            copied += block;
            remaining -= block;
            if (host_.cancelled())
                return result_.fail(RunError::Cancelled);
            host_.progress(copied, length_);
        }
        if (n == 0)
            firstPart_ = std::move(part_);
        else if (const int error = part_.close(); error != 0)
            return result_.fail(RunError::CannotWrite, partPath, error);
        result_.partCount = n + 1;
    }
    mover_->end();
    // With pieces held, the mover keeps no CRC: each part's gives the whole one.
    crc_ = held ? DataCrcOf(partCrcs_) : mover_->crc();
    if (held && !pieces_.back().writeHeld(result_))
        return false;
    // A source that grew while it was read would otherwise lose its new end unnoticed.
    if (source_.length() != length_)
        return result_.fail(RunError::SourceChanged, request_.source);
    return true;
}

bool SplitRun::copyStriped() {
    host_.working(true);
    copying_ = true;
    host_.progress(0, length_);
    const RecoveryGeometry geometry{request_.recovery, static_cast<int>(PartCountFor(length_, request_.partSize))};
    partCrcs_.assign(static_cast<std::size_t>(geometry.partCount), PartCrc{});
    std::int64_t copied = 0;
    for (int g = 0; g < geometry.groups(); ++g) {
        StripedGroup group{geometry.firstPartOf(g), geometry.partsIn(g), {}, {}};
        if (!createGroup(g, group) || !copyGroup(group, copied) || !closeGroup(group))
            return false;
    }
    crc_ = DataCrcOf(partCrcs_);
    // A source that changed its length while it was read would otherwise go unnoticed.
    if (source_.length() != length_)
        return result_.fail(RunError::SourceChanged, request_.source);
    return true;
}

bool SplitRun::createGroup(int g, StripedGroup &group) {
    for (int j = 0; j < group.k; ++j) {
        const std::string &path = group.paths.emplace_back(PartName(folder_, baseName_, group.first + j));
        // Exclusive: a file that took one of the names since the check is never replaced.
        group.parts.push_back(FileHandle::CreateNew(path));
        if (!group.parts.back().valid())
            return result_.fail(RunError::CannotCreate, path, group.parts.back().error());
        created_.push_back(path);
        if (!noteCreated())
            return false;
        if (group.first + j == 0)
            result_.firstPart = path;
    }
    pieces_.emplace_back(request_.recovery, g, group.k, request_.partSize,
                         request_.partSize + static_cast<std::int64_t>(header_.size()));
    return pieces_.back().create(folder_ + baseName_, created_, result_) && noteCreated();
}

bool SplitRun::copyGroup(StripedGroup &group, std::int64_t &copied) {
    const std::int64_t partSize = request_.partSize;
    const auto headerLength = static_cast<std::int64_t>(header_.size());
    const auto fileSize = [&](int n) {
        const std::int64_t data = std::min(partSize, length_ - n * partSize);
        return n == 0 ? data + headerLength : data;
    };
    const auto k = static_cast<std::size_t>(group.k);
    // Each half keeps CRCs of its own, joined at the end.
    std::vector<PartCrc> halves[2] = {std::vector<PartCrc>(k), std::vector<PartCrc>(k)};
    if (group.first == 0)
        halves[0][0].headerLength = headerLength;
    std::atomic<std::int64_t> done{0};
    // A stripe: the group's parts read from the source side by side (part 0
    // begins with its header), checksummed and written, then the pieces encoded.
    const auto step = [&](int half, std::int64_t at, std::size_t n, StripeBlocks &blocks, RunResult &failure) {
        for (std::size_t j = 0; j < k; ++j) {
            const int part = group.first + static_cast<int>(j);
            unsigned char *buffer = blocks[j];
            const std::size_t valid = BytesWithin(fileSize(part), at, n);
            std::size_t from0 = 0;
            std::int64_t sourceAt = part * partSize + at;
            if (part == 0) {
                if (at < headerLength) {
                    from0 = static_cast<std::size_t>(
                        std::min<std::int64_t>(headerLength - at, static_cast<std::int64_t>(valid)));
                    std::memcpy(buffer, header_.data() + at, from0);
                }
                sourceAt = at + static_cast<std::int64_t>(from0) - headerLength;
            }
            const std::size_t want = valid - from0;
            const long long got = ReadFullAt(source_.fd(), buffer + from0, want, sourceAt);
            if (got < 0)
                return failure.fail(RunError::CannotRead, request_.source, errno);
            if (static_cast<std::size_t>(got) != want)
                return failure.fail(RunError::SourceChanged, request_.source, 0);
            std::memset(buffer + valid, 0, n - valid);
            halves[half][j].add(buffer, valid);
            if (valid > 0 && !WriteAllAt(group.parts[j].fd(), buffer, valid, at))
                return failure.fail(RunError::CannotWrite, group.paths[j], errno);
            done += static_cast<std::int64_t>(want);
        }
        return pieces_.back().write(at, blocks.pointers(), blocks.pointers() + k, n, failure);
    };
    const RunResult failure = RunStripes(
        host_, k + static_cast<std::size_t>(request_.recovery), partSize + headerLength, step,
        [&] { host_.progress(copied + done.load(), length_); }, pieces_.back().stripeUnit());
    copied += done.load();
    if (!failure.good())
        return result_.fail(failure.error, failure.path, failure.systemError);
    // A cancel while the other half finished still stops the cut.
    if (host_.cancelled())
        return result_.fail(RunError::Cancelled);
    for (std::size_t j = 0; j < k; ++j) {
        PartCrc &crc = partCrcs_[static_cast<std::size_t>(group.first) + j] = halves[0][j];
        crc.append(halves[1][j]);
    }
    return true;
}

bool SplitRun::closeGroup(StripedGroup &group) {
    pieces_.back().release();
    for (int j = 0; j < group.k; ++j) {
        FileHandle &part = group.parts[static_cast<std::size_t>(j)];
        if (group.first + j == 0) {
            firstPart_ = std::move(part); // its CRC field is written at the end
        } else if (const int error = part.close(); error != 0) {
            return result_.fail(RunError::CannotWrite, group.paths[static_cast<std::size_t>(j)], error);
        }
    }
    result_.partCount = group.first + group.k;
    return true;
}

bool SplitRun::finishRecovery() {
    if (request_.recovery == 0)
        return true;
    // Part 0's CRC field is known only now: its file CRC and the pieces follow it.
    const std::string was = CrcFieldBytes(kNoCrc);
    const std::string now = CrcFieldBytes(request_.storeCrc ? CrcFieldFor(crc_) : kNoCrc);
    std::string header = header_;
    header.replace(static_cast<std::size_t>(kCrcFieldOffset), now.size(), now);
    pieces_[0].amendColumnZero(static_cast<std::size_t>(kCrcFieldOffset), was, now);
    result_.recoveryFiles =
        FinishCutRecovery(pieces_, request_.recovery, length_, request_.partSize, header, partCrcs_, result_);
    return result_.recoveryFiles >= 0;
}

bool SplitRun::finishFirstPart() {
    if (request_.storeCrc) {
        const std::string field = CrcFieldBytes(CrcFieldFor(crc_));
        if (!WriteAllAt(firstPart_.fd(), field.data(), field.size(), kCrcFieldOffset))
            return result_.fail(RunError::CannotWrite, result_.firstPart, errno);
    }
    if (const int error = firstPart_.close(); error != 0)
        return result_.fail(RunError::CannotWrite, result_.firstPart, error);
    return true;
}

void SplitRun::settle() {
    if (mover_)
        mover_->end();
    part_.close();
    firstPart_.close();
    source_.close();
    const bool keepParts = result_.good() || (result_.error == RunError::Cancelled && request_.recovery == 0);
    // The cut's files are its own to keep or remove, as its parts are.
    for (GroupPieces &group : pieces_)
        group.keepNames();
    if (!keepParts) {
        for (const std::string &path : created_)
            DeleteFileQuiet(path);
        // None of this cut's parts is left (a refusal for too many parts says how many it would take).
        if (result_.error != RunError::TooManyParts)
            result_.partCount = 0;
    }
    // Whatever this cut leaves now is a set or nothing: the marker goes.
    marker_.drop();
    if (keepParts && copying_)
        host_.progress(0, length_);
    if (copying_)
        host_.working(false);
    result_.ended = Clock::now();
}

SplitResult SplitRun::run() {
    result_.started = Clock::now();
    {
        ScopeExit settleAtTheEnd([this] { settle(); });
        (void)(checkRequest() && openSource() && clearKilledCut() && clearEarlierCut() && placeMarker() && copy() &&
               finishRecovery() && finishFirstPart());
    }
    return result_;
}

} // namespace

std::optional<std::string> FirstPartHeader(std::string_view baseName, std::int32_t crcField, std::int64_t length,
                                           std::int64_t partSize) {
    const std::string storedName = TrimBlanks(baseName);
    const auto nameBytes = EncodeNameField(storedName);
    if (!nameBytes || !IsPlainFileName(storedName) || storedName.find('?') != std::string::npos)
        return std::nullopt;
    return EncodeHeader(crcField, *nameBytes, length, partSize);
}

SplitResult SplitFiles(const SplitRequest &request, RunHost &host) { return SplitRun(request, host).run(); }

} // namespace brolo
