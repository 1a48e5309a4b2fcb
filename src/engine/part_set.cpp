#include "part_set.h"

#include "crc_calculator.h"
#include "file_helpers.h"
#include "file_io.h"
#include "progress_meter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace brolo {

std::optional<PartHeader> ReadFirstPart(const std::string &firstPartPath) {
    FileHandle first = FileHandle::OpenRead(firstPartPath);
    if (!first.valid())
        return std::nullopt;
    std::string window(kHeaderWindow, '\0');
    const long long got = ReadFull(first.fd(), window.data(), window.size());
    if (got < 0)
        return std::nullopt;
    window.resize(static_cast<std::size_t>(got));
    auto header = ParseHeader(window);
    if (!header || !IsPlainFileName(header->name) || first.length() < header->headerLength)
        return std::nullopt;
    return header;
}

bool PartSetInfo::complete() const {
    for (const auto &part : parts)
        if (part.state != PartState::Present)
            return false;
    return true;
}

std::optional<PartSetInfo> InspectPartSet(const std::string &firstPartPath) {
    auto header = ReadFirstPart(firstPartPath);
    if (!header)
        return std::nullopt;
    PartSetInfo info;
    info.header = *header;
    info.partBase = firstPartPath.substr(0, firstPartPath.size() - 2);
    const std::int64_t count = PartCountFor(header->length, header->partSize);
    for (std::int64_t n = 0; n < count && n < kMaxParts; ++n) {
        PartStatus part;
        part.number = static_cast<int>(n);
        part.path = info.partBase + "." + std::to_string(n);
        part.expectedSize = ExpectedPartFileSize(*header, n);
        if (FileExists(part.path)) {
            part.actualSize = FileSize64(part.path);
            part.state = part.actualSize == part.expectedSize ? PartState::Present : PartState::WrongSize;
        }
        info.parts.push_back(std::move(part));
    }
    return info;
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

    void run(const std::vector<Segment> &segments, std::atomic<std::int64_t> &done, const std::atomic<bool> &stop) {
        // Small reads into a buffer that stays in the core's cache, checksummed there.
        std::vector<unsigned char> buffer(256 * 1024);
        std::int64_t base = 0;
        for (const Segment &segment : segments) {
            const std::int64_t begin = std::max(from, base), end = std::min(to, base + segment.length);
            if (begin < end) {
                FileHandle file = FileHandle::OpenRead(segment.path);
                if (!file.valid()) {
                    failedPath = segment.path;
                    error = file.error();
                    return;
                }
                std::int64_t at = segment.offset + (begin - base);
                std::int64_t left = end - begin;
                while (left > 0 && !stop.load(std::memory_order_relaxed)) {
                    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left, buffer.size()));
                    const ssize_t got = ::pread(file.fd(), buffer.data(), want, static_cast<off_t>(at));
                    if (got < 0) {
                        if (errno == EINTR)
                            continue;
                        failedPath = segment.path;
                        error = errno;
                        return;
                    }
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

VerifyReport VerifyPartSet(Host &host, const PartSetInfo &info) {
    if (!info.complete())
        return {VerifyReport::Incomplete, {}, {}};
    const auto expected = CrcMagnitude(info.header.crcField);
    if (!expected)
        return {VerifyReport::NoCrc, {}, {}};
    std::vector<Segment> segments;
    for (const auto &part : info.parts) {
        const std::int64_t skip = part.number == 0 ? info.header.headerLength : 0;
        segments.push_back({part.path, skip, part.expectedSize - skip});
    }
    // Two halves read and checksummed side by side, then joined: reading, not
    // the CRC, is what takes the time, and two cores read faster than one.
    const std::int64_t total = info.header.length;
    const std::int64_t middle = total >= (std::int64_t{16} << 20) ? total / 2 : total;
    std::array<Worker, 2> workers;
    workers[0].from = 0;
    workers[0].to = middle;
    workers[1].from = middle;
    workers[1].to = total;
    std::atomic<std::int64_t> done{0};
    std::atomic<bool> stop{false};
    std::atomic<int> running{2};
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<std::thread> threads;
    for (Worker &worker : workers)
        threads.emplace_back([&, w = &worker] {
            w->run(segments, done, stop);
            std::lock_guard lock(mutex);
            running.fetch_sub(1);
            finished.notify_one();
        });
    // This thread stays with the host: progress, events and the cancel button.
    bool cancelled = false;
    ProgressMeter progress(host, ProgressStrip::barra);
    for (;;) {
        {
            std::unique_lock lock(mutex);
            finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return running.load() == 0; });
        }
        if (!cancelled && host.cancelFlag()) {
            cancelled = true;
            stop.store(true);
        }
        progress.draw(static_cast<std::int16_t>(done.load() * 100 / total));
        host.processPendingEvents();
        if (running.load() == 0)
            break;
    }
    for (auto &thread : threads)
        thread.join();
    if (cancelled) {
        host.clearCancelFlag();
        return {VerifyReport::Cancelled, {}, {}};
    }
    for (const Worker &worker : workers) {
        if (!worker.failedPath.empty())
            return {VerifyReport::ReadFailed, worker.failedPath, SystemReason(worker.error)};
        if (worker.shortRead)
            return {VerifyReport::Incomplete, {}, {}};
    }
    const auto crc = static_cast<std::uint32_t>(
        crc32_combine64(workers[0].crc, workers[1].crc, static_cast<z_off64_t>(total - middle)));
    const std::int32_t field = CrcFieldFor(crc);
    if (CrcMagnitude(field).value_or(field) != *expected)
        return {VerifyReport::CrcMismatch, {}, {}};
    return {};
}

} // namespace brolo
