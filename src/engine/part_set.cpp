/*
 * Opens a set of numbered part files from its first part, takes stock of which parts are on disk,
 * and checks their data against the stored CRC without rebuilding the source. PartSet::Open turns
 * part 0's header into a PartSet, scan compares the expected sizes with the files found, and
 * VerifyPartSet needs that scan to be complete before it reads. Reading is split between two
 * workers that share one progress counter and one stop flag, while the calling thread alone talks
 * to the host. DeleteCutSource stands apart: it removes a source once its parts have been synced.
 */
#include "part_set.h"

#include "crc_calculator.h"
#include "file_handle.h"
#include "file_helpers.h"
#include "file_identity.h"
#include "path_rules.h"
#include "read_write.h"
#include "text_codec.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace brolo {

namespace {

std::optional<PartSet> Refuse(PartSet::OpenError *why, PartSet::OpenError::Kind kind, int error = 0,
                              std::string name = {}) {
    // The caller may pass null when it only needs to know that the open was refused.
    if (why != nullptr)
        *why = {kind, error, std::move(name)};
    return std::nullopt;
}

} // namespace

// Rejects in a fixed order: the path's form, the file, the header, the computed sizes, then the
// name. NotASet means the content or path is no set, while CannotOpen carries the system error.
// With anyName the stored name is not judged at all.
std::optional<PartSet> PartSet::Open(const std::string &firstPartPath, OpenError *why, bool anyName) {
    if (!IsFirstPartPath(firstPartPath))
        return Refuse(why, OpenError::NotASet);
    FileHandle first = FileHandle::OpenRegular(firstPartPath, false);
    if (!first.valid())
        return Refuse(why, OpenError::CannotOpen, first.error());
    std::string window(kHeaderWindow, '\0');
    const long long got = ReadFull(first.fd(), window.data(), window.size());
    if (got < 0)
        return Refuse(why, OpenError::CannotOpen, errno);
    // A short part 0 can be smaller than the window, so the padding zeros are cut off before
    // parsing.
    window.resize(static_cast<std::size_t>(got));
    const auto header = ParseHeader(window);
    // A header that parses but claims more bytes than the file holds is refused too.
    if (!header || first.length() < header->headerLength)
        return Refuse(why, OpenError::NotASet);
    // Numbers that no cut could have written: every size below must be computable.
    const std::int64_t count = PartCountFor(header->length, header->partSize);
    const std::int64_t firstData = std::min(header->length, header->partSize);
    // Part 0 holds the header plus its data, so that sum must fit in 64 bits. The test subtracts
    // from the maximum because adding first could itself overflow.
    if (count < 1 || count > kMaxParts || firstData > std::numeric_limits<std::int64_t>::max() - header->headerLength)
        return Refuse(why, OpenError::NotASet);
    if (const NameFault fault = anyName ? NameFault::None : FaultOfName(header->name); fault != NameFault::None) {
        // Text that is no name at all is damage; a name this system cannot give a file is not.
        if (fault == NameFault::NotUtf8 || TrimBlanks(header->name).empty())
            return Refuse(why, OpenError::NotASet);
        return Refuse(why, OpenError::NameUnusable, 0, header->name);
    }
    PartSet set;
    set.header_ = *header;
    set.base_ = BaseOfFirstPart(firstPartPath);
    set.count_ = static_cast<int>(count);
    return set;
}

std::string PartSet::folder() const { return WithTrailingSeparator(FolderOfPath(base_)); }

std::string PartSet::baseName() const {
    // After the last separator of the system's own, "\\" on Windows as much as "/".
    const std::string name = FileNameOfPath(base_);
    // When the path splits into neither a name nor a folder, the whole base is returned rather
    // than an empty name.
    return name.empty() && FolderOfPath(base_).empty() ? base_ : name;
}

std::string PartSet::partPath(int n) const { return PartPath(base_, n); }

std::int64_t PartSet::expectedSize(int n) const { return ExpectedPartFileSize(header_, n); }

// Looks at names only and opens no part, so a Present part has the right size but its data is
// still unchecked. The result is a snapshot, and files can change before they are read.
SetScan PartSet::scan() const {
    SetScan scan;
    for (int n = 0; n < count_; ++n) {
        PartStatus part;
        part.number = n;
        part.path = partPath(n);
        part.expectedSize = expectedSize(n);
        const NameStatus status = StatusOfName(part.path);
        if (status.exists()) {
            // Identity, size and permissions are filled in for regular files only; anything else
            // at the name is NotAFile and keeps the defaults.
            if (status.kind == NameStatus::Regular) {
                part.actualSize = status.size;
                part.id = status.id;
                part.permissions = status.permissions;
                part.state = part.actualSize == part.expectedSize ? PartState::Present : PartState::WrongSize;
            } else {
                part.state = PartState::NotAFile;
            }
        }
        scan.parts.push_back(std::move(part));
    }
    scan.extra = extraFiles();
    return scan;
}

// Finds files numbered on from the set's last part and stops at the first gap. For a set of 3 with
// .3, .4 and .6 on disk, it lists .3 and .4. The upper bound keeps the loop finite.
std::vector<std::string> PartSet::extraFiles() const {
    std::vector<std::string> extra;
    for (int n = count_; n < count_ + kMaxParts; ++n) {
        const std::string path = partPath(n);
        if (!StatusOfName(path).exists())
            break;
        extra.push_back(path);
    }
    return extra;
}

bool SetScan::complete() const {
    return std::all_of(parts.begin(), parts.end(), [](const PartStatus &p) { return p.state == PartState::Present; });
}

// Counts a part of the wrong size, or a non-file at its name, as present. Part 0 is not tested, so
// 0 also comes back when no later part is there.
int SetScan::lastPresent() const {
    for (int n = static_cast<int>(parts.size()) - 1; n > 0; --n)
        if (parts[static_cast<std::size_t>(n)].state != PartState::Missing)
            return n;
    return 0;
}

bool SetScan::holds(const FileId &id) const {
    return std::any_of(parts.begin(), parts.end(), [&](const PartStatus &p) {
        // Only these two states have an identity filled in by scan, so the others must not be
        // compared.
        return (p.state == PartState::Present || p.state == PartState::WrongSize) && p.id == id;
    });
}

// Syncs every part before the source goes, so the data is on disk in the parts before its only
// other copy is removed. Each failure returns with the source still in place, naming the file
// concerned.
RunResult DeleteCutSource(const std::string &source, const std::string &firstPart, int partCount, RunHost &host) {
    RunResult result;
    const auto failed = [&result](RunError error, const std::string &path, int systemError) {
        result.fail(error, path, systemError);
        return result;
    };
    if (!IsFirstPartPath(firstPart))
        return failed(RunError::SourceNotDeleted, source, EINVAL);
    const std::string base = BaseOfFirstPart(firstPart);
    for (int n = 0; n < partCount; ++n) {
        const std::string part = PartPath(base, n);
        if (!SyncFile(part))
            return failed(RunError::CannotWrite, part, errno);
    }
    // The last point at which a cancel can keep the source; the syncs before it may have taken
    // long.
    if (host.cancelled())
        return failed(RunError::Cancelled, source, 0);
    if (!DeleteFileQuiet(source))
        return failed(RunError::SourceNotDeleted, source, errno);
    return result;
}

// True for the base name, a dot and at least one digit: with base "a.bin", "a.bin.12" passes and
// "a.bin." fails on length. Leading zeros pass, and the number is not checked against a part
// count.
bool IsPartNameOf(std::string_view name, std::string_view baseName) {
    if (name.size() <= baseName.size() + 1 || !SameNameHere(name.substr(0, baseName.size()), baseName) ||
        name[baseName.size()] != '.')
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(baseName.size()) + 1, name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

struct Segment {
    std::string path;
    std::int64_t offset; // where the set's data starts in the file
    std::int64_t length;
};

// Reads one stretch of the set's data and checksums it; each worker reads its own stretch.
struct Worker {
    std::int64_t from = 0, to = 0; // positions in the set's data
    std::uint32_t crc = 0;
    std::string failedPath;
    int error = 0;
    bool shortRead = false;

    // Walks the segments as one continuous stretch, with base as the current segment's start in
    // it. Results stay in the worker's own fields, to be read after it has ended.
    void run(const std::vector<Segment> &segments, std::atomic<std::int64_t> &done, const std::atomic<bool> &stop) {
        // Small reads into a buffer that stays in the core's cache, checksummed there.
        std::vector<unsigned char> buffer(256 * 1024);
        std::int64_t base = 0;
        for (const Segment &segment : segments) {
            // The overlap of this worker's range with the segment. With two segments of 100 bytes
            // and a range of 150 to 200, the first gives nothing and the second gives 150 to 200,
            // read from 50 bytes into its data.
            const std::int64_t begin = std::max(from, base), end = std::min(to, base + segment.length);
            if (begin < end) {
                FileHandle file = FileHandle::OpenRegular(segment.path, false);
                if (!file.valid()) {
                    failedPath = segment.path;
                    error = file.error();
                    return;
                }
                std::int64_t at = segment.offset + (begin - base);
                std::int64_t left = end - begin;
                while (left > 0 && !stop.load(std::memory_order_relaxed)) {
                    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left, buffer.size()));
                    const long long got = ReadFullAt(file.fd(), buffer.data(), want, at);
                    if (got < 0) {
                        failedPath = segment.path;
                        error = errno;
                        return;
                    }
                    // The file ended before the expected length, so it has shrunk since the scan.
                    if (got == 0) {
                        shortRead = true;
                        return;
                    }
                    crc = Crc32Update(crc, buffer.data(), static_cast<std::size_t>(got));
                    at += got;
                    left -= got;
                    done.fetch_add(got, std::memory_order_relaxed);
                }
            }
            base += segment.length;
        }
    }
};

} // namespace

// Runs work(0) and work(1) side by side and returns whether the host cancelled. The work has to
// watch stop itself, since nothing here interrupts it. Only the calling thread uses the host here,
// about every 20 ms.
bool OnTwoReaders(RunHost &host, const std::function<void(int)> &work, const std::atomic<std::int64_t> &done,
                  std::int64_t base, std::int64_t total, std::atomic<bool> &stop) {
    int running = 0;
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<std::thread> threads;
    for (int reader = 0; reader < 2; ++reader) {
        const auto run = [&, reader] {
            work(reader);
            std::lock_guard lock(mutex);
            --running;
            finished.notify_one();
        };
        {
            // Counted before the thread starts, so its decrement cannot come first.
            std::lock_guard lock(mutex);
            ++running;
        }
        try {
            threads.emplace_back(run);
        } catch (const std::system_error &) {
            run(); // no thread to be had: this one reads instead
        }
    }
    bool cancelled = false;
    for (bool ended = false; !ended;) {
        {
            std::unique_lock lock(mutex);
            ended = finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return running == 0; });
        }
        if (!cancelled && host.cancelled()) {
            cancelled = true;
            stop.store(true);
        }
        // Read after the readers were seen to end, the count is their last:
        // the final report is the whole, not what it was a moment before.
        host.progress(base + done.load(), total);
    }
    // A zero count only says the work is done; the threads must also have left this function's
    // locals before it returns.
    for (auto &thread : threads)
        thread.join();
    return cancelled;
}

VerifyReport VerifyPartSet(RunHost &host, const PartSet &set, const SetScan &scan) {
    // Worker lengths come from expected sizes, which hold only when each part is present at that
    // size.
    if (!scan.complete())
        return {VerifyReport::Incomplete, {}, 0};
    if (!CrcMagnitude(set.header().crcField))
        return {VerifyReport::NoCrc, {}, 0};
    std::vector<Segment> segments;
    for (const auto &part : scan.parts) {
        // Skips what comes before the part's data, so the segments join into the source's bytes.
        const std::int64_t skip = set.dataOffset(part.number);
        segments.push_back({part.path, skip, part.expectedSize - skip});
    }
    // Two halves read and checksummed side by side, then joined: reading, not
    // the CRC, is what takes the time, and two cores read faster than one.
    const std::int64_t total = set.header().length;
    // Below 16 MiB the first worker takes everything and the second gets an empty range, leaving
    // its CRC at 0.
    const std::int64_t middle = total >= (std::int64_t{16} << 20) ? total / 2 : total;
    std::array<Worker, 2> workers;
    workers[0].from = 0;
    workers[0].to = middle;
    workers[1].from = middle;
    workers[1].to = total;
    std::atomic<std::int64_t> done{0};
    std::atomic<bool> stop{false};
    host.progress(0, total);
    const bool cancelled = OnTwoReaders(
        host, [&](int w) { workers[static_cast<std::size_t>(w)].run(segments, done, stop); }, done, 0, total, stop);
    // Tested before the workers' results, because a stopped worker holds the CRC of only part of
    // its range.
    if (cancelled)
        return {VerifyReport::Cancelled, {}, 0};
    for (const Worker &worker : workers) {
        if (!worker.failedPath.empty())
            return {VerifyReport::ReadFailed, worker.failedPath, worker.error};
        if (worker.shortRead)
            return {VerifyReport::Incomplete, {}, 0};
    }
    // Joining two CRCs needs the length of the second stretch, here total - middle.
    const std::uint32_t crc = Crc32Combine(workers[0].crc, workers[1].crc, total - middle);
    if (!CrcMatchesField(crc, set.header().crcField))
        return {VerifyReport::CrcMismatch, {}, 0, crc};
    return {VerifyReport::Good, {}, 0, crc};
}

} // namespace brolo
