#pragma once
// The cut: one source file into a part set.

#include "run.h"

#include <cstdint>
#include <string>

namespace brolo {

struct SplitRequest {
    std::string source;
    std::int64_t partSize = 0;
    // Where the parts go; "" is the current folder.
    std::string folder;
    // Store the source's CRC-32 in the first part.
    bool storeCrc = true;
};

struct SplitResult : RunResult {
    // Where part 0 is, once the cut has begun writing.
    std::string firstPart;
};

// Cuts the source into NAME.0, NAME.1, ... in the request's folder. Replaces
// only the parts of an earlier cut of the same name; a failed cut leaves none
// of its own parts, a cancelled one keeps what it wrote.
SplitResult SplitFiles(const SplitRequest &request, RunHost &host);

// The largest copy blocks, tried in this order for what remains of a part;
// below the smallest, the remainder is one block.
inline constexpr std::int64_t kSplitBlocks[] = {1572864, 1048576, 262144, 65536};

// The copy block for what remains of a part.
std::int64_t SplitBlockSize(std::int64_t remainingInPart);

} // namespace brolo
