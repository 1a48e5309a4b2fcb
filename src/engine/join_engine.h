#pragma once

#include "engine_result.h"
#include "host.h"

#include <cstdint>
#include <string>

namespace brolo {

// Rebuilds the source of a part set from its first part (a path ending in ".0").
// Reads CheckDest, CheckMacLeo and chkDelete1 from the host when it needs them,
// and asks through the host's boxes before overwriting and when a part is missing.
EngineResult pegabroloori(Host &host, const std::string &firstPartPath);

// The largest copy blocks: part 0, and every other part.
inline constexpr std::int64_t kJoinFirstPartBlock = 1048576;
inline constexpr std::int64_t kJoinPartBlock = 524288;

// The copy block for what remains of a part; maxBlock is 1 MiB for part 0, 512 KiB for the others.
std::int64_t JoinBlockSize(std::int64_t remaining, std::int64_t maxBlock);

} // namespace brolo
