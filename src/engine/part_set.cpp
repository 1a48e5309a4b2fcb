#include "part_set.h"

#include "crc_calculator.h"
#include "file_helpers.h"
#include "file_io.h"

#include <cerrno>

#include <cerrno>
#include <algorithm>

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

VerifyReport VerifyPartSet(Host &host, const PartSetInfo &info) {
    if (!info.complete())
        return {VerifyReport::Incomplete, {}, {}};
    const auto expected = CrcMagnitude(info.header.crcField);
    if (!expected)
        return {VerifyReport::NoCrc, {}, {}};
    constexpr std::int64_t kBlock = 1572864;
    // The mover is declared after the file, so its reader stops before the file closes.
    FileHandle file;
    ByteMover mover(true);
    std::int64_t done = 0;
    std::int16_t lastPercent = -1;
    for (const auto &part : info.parts) {
        mover.end();
        file = FileHandle::OpenRead(part.path);
        if (!file.valid())
            return {VerifyReport::ReadFailed, part.path, SystemReason(file.error())};
        const std::int64_t skip = part.number == 0 ? info.header.headerLength : 0;
        std::int64_t remaining = part.expectedSize - skip;
        if (skip > 0 && ::lseek(file.fd(), static_cast<off_t>(skip), SEEK_SET) < 0)
            return {VerifyReport::ReadFailed, part.path, SystemReason(errno)};
        mover.begin(file.fd(), remaining);
        while (remaining > 0) {
            const std::int64_t block = std::min(remaining, kBlock);
            const MoveStatus status = mover.move(-1, static_cast<std::size_t>(block));
            if (status.kind == MoveStatus::ReadFailed)
                return {VerifyReport::ReadFailed, part.path, SystemReason(status.error)};
            if (status.kind != MoveStatus::Ok)
                return {VerifyReport::Incomplete, {}, {}};
            remaining -= block;
            done += block;
            if (host.cancelFlag()) {
                host.clearCancelFlag();
                return {VerifyReport::Cancelled, {}, {}};
            }
            auto percent = static_cast<std::int16_t>(done * 100 / info.header.length);
            if (percent != lastPercent) {
                lastPercent = percent;
                host.drawProgress(percent, ProgressStrip::barra);
            }
            host.processPendingEvents();
        }
    }
    const std::int32_t field = CrcFieldFor(mover.crc());
    if (CrcMagnitude(field).value_or(field) != *expected)
        return {VerifyReport::CrcMismatch, {}, {}};
    return {};
}

} // namespace brolo
