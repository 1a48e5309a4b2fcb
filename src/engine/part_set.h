#pragma once
// Reading a part set without rebuilding it: its header, which parts are there,
// and whether their data still gives the stored CRC.

#include "host.h"
#include "part_format.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brolo {

// The header of part 0, checked the way a join checks it: markers within the
// window, positive lengths, a plain file name, and part 0 at least as long as
// its header. No value for anything else.
std::optional<PartHeader> ReadFirstPart(const std::string &firstPartPath);

enum class PartState { Present, Missing, WrongSize };

struct PartStatus {
    int number = 0;
    std::string path;
    std::int64_t expectedSize = 0; // file size, header included for part 0
    std::int64_t actualSize = -1;  // -1 when missing
    PartState state = PartState::Missing;
};

struct PartSetInfo {
    PartHeader header;
    std::string partBase;
    std::vector<PartStatus> parts; // one per part the header implies
    bool complete() const;
};

std::optional<PartSetInfo> InspectPartSet(const std::string &firstPartPath);

struct VerifyReport {
    enum Kind { Good, Incomplete, CrcMismatch, NoCrc, ReadFailed, Cancelled } kind = Good;
    std::string failedPath; // with ReadFailed
    std::string reason;     // with ReadFailed
};

// Checks a complete set's data against its CRC without writing anything.
// Draws progress on the host's join strip and honours its cancel flag.
VerifyReport VerifyPartSet(Host &host, const PartSetInfo &info);

} // namespace brolo
