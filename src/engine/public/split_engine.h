#pragma once
// The cut: one source file into a part set.

#include "run.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brolo {

struct SplitRequest {
    std::string source;
    std::int64_t partSize = 0;
    // Where the parts go; "" is the current folder.
    std::string folder;
    // Store the source's CRC-32 in the first part.
    bool storeCrc = true;
    // Recovery pieces per group (0: none), written as NAME.rec1, ... beside
    // the parts. A cut with them reads the parts of a group side by side, and
    // one that is cancelled keeps nothing: its parts would all be unfinished.
    int recovery = 0;
};

struct SplitResult : RunResult {
    // Where part 0 is, once the cut has begun writing.
    std::string firstPart;
    // Recovery files written.
    int recoveryFiles = 0;
    // What an earlier cut of the same name left that this one does not write
    // again, and so removed: its parts past this cut's last (how many), and its
    // recovery files past this cut's.
    int earlierPartsRemoved = 0;
    std::vector<std::string> earlierRecoveryRemoved;
};

// Cuts the source into NAME.0, NAME.1, ... in the request's folder. Replaces
// only the parts of an earlier cut of the same name; a failed cut leaves none
// of its own parts, a cancelled one keeps what it wrote.
SplitResult SplitFiles(const SplitRequest &request, RunHost &host);

// The marker a cut holds beside its parts while it writes them; a cut that
// finds it unheld clears what the killed cut noted in it.
std::string CutMarkerPath(std::string_view folder, std::string_view baseName);

struct StreamSplitRequest {
    // Read to its end: a pipe, say, whose length is known only then.
    int input = -1;
    // The name stored in the header, and the parts' common name.
    std::string name;
    std::int64_t partSize = 0;
    // Where the parts go; "" is the current folder.
    std::string folder;
    bool storeCrc = true;
    // As for a file; the pieces are added to part by part as the data comes.
    int recovery = 0;
};

// Cuts a stream into NAME.0, NAME.1, ... in one pass. Part 0, whose header
// needs the length, is written last, from a nameless copy of its data. Since
// an earlier set cannot be told from this one before the data has ended, it
// replaces nothing: any file named like a part of NAME is refused
// (ForeignFile) before a byte is read. Every rule of a cut holds at the end;
// a cut that fails, is refused or is cancelled leaves none of its parts.
// TooManyParts comes as soon as the data reaches 1000 parts, with `size` the
// bytes read by then.
SplitResult SplitStream(const StreamSplitRequest &request, RunHost &host);

// Part 0's header for a file of that name, or no value when the name cannot be
// stored so that it reads back as the very same name.
std::optional<std::string> FirstPartHeader(std::string_view baseName, std::int32_t crcField, std::int64_t length,
                                           std::int64_t partSize);

// The largest copy blocks, tried in this order for what remains of a part;
// below the smallest, the remainder is one block.
inline constexpr std::int64_t kSplitBlocks[] = {1572864, 1048576, 262144, 65536};

// The copy block for what remains of a part.
std::int64_t SplitBlockSize(std::int64_t remainingInPart);

} // namespace brolo
