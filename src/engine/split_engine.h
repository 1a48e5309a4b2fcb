#pragma once

#include "engine_result.h"
#include "host.h"

#include <cstdint>
#include <string>

namespace brolo {

// Cuts the source into a part set in the destination folder. Stores a CRC
// when the host's chkCrc option is on. Never shows a box.
EngineResult SplitFiles(Host &host, const std::string &sourcePath, std::int64_t partSize,
                        const std::string &destinationFolder);

// The copy block for what remains of a part.
std::int64_t SplitBlockSize(std::int64_t remainingInPart);

} // namespace brolo
