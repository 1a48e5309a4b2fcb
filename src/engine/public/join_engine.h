#pragma once
// The join: a part set back into the file it was cut from.

#include "run.h"

#include <cstdint>
#include <string>
#include <vector>

namespace brolo {

struct JoinRequest {
    // Part 0 of the set: a path ending in ".0".
    std::string firstPart;
    // Where the data goes instead of a file (a pipe, say), or -1. Then no
    // target is asked for, created or replaced, no part is deleted, and the
    // CRC can only be checked as the data passes: bytes that fail it have
    // already left, and the result says so.
    int output = -1;
    // Go on from where an earlier join stopped: from the partial file a killed
    // run left, or from a target shorter than the set that a stopped run left.
    // The bytes there are read back into the CRC, not written again; parts
    // wholly before them need not be present. Only for a set with a CRC,
    // checked: nothing else could catch bytes of the earlier run that never
    // reached the disk. A resumed join that fails its checks leaves the file
    // as it found it.
    bool resume = false;
    // The rebuilt file's name, in place of the one part 0 stores (which this
    // system may be unable to give a file); "" for the stored one.
    std::string name{};
    // Check a CRC the set stores whatever the host's verifyCrc() says: parts
    // are deleted only after a match, and nobody is told "done" about bytes
    // that were never checked. The host's answer still decides whether a set
    // without a CRC is reported as unchecked (noCrcStored).
    bool alwaysCheckStoredCrc = false;
};

struct JoinResult : RunResult {
    // The rebuilt file's path, once the folder is known, and its length, once the header is read.
    std::string target;
    std::int64_t length = 0;
    // A CRC check was asked for, but the set carries no CRC: the result is unchecked.
    bool noCrcStored = false;
    // The run ended early while a file stood at the target that the host agreed
    // to replace: that file is exactly as it was, and the new data is gone.
    bool existingKept = false;
    // A failed run left what it wrote under this name, the partial one,
    // never under the target's: "" when nothing was kept.
    std::string keptAs;
    // What was kept failed the length or CRC check: it is never gone on
    // from, and the next join of the set replaces it. Otherwise the run
    // stopped early and what was kept is the set's beginning, to resume from.
    bool keptFailedCheck = false;
    // The rebuilt data matched the CRC the set stores.
    bool crcChecked = false;
    // Where a resumed join went on from (bytes kept), or -1.
    std::int64_t resumedAt = -1;
    // Parts a good join was asked to delete but could not.
    std::vector<std::string> partsNotDeleted;
    // What it deleted: parts in order, then the set's recovery files.
    std::vector<std::string> deleted;
};

// Rebuilds the file a set was cut from (or streams it, with an output). Writes into TARGET.brolo-partial and
// gives it the target's name only once its length and CRC check out; asks the
// host for the folder, before replacing a file, and when a part is missing.
// A run that fails keeps what it wrote under the partial name (see keptAs),
// except the new bytes of a replacing run whose check failed.
JoinResult JoinSet(const JoinRequest &request, JoinHost &host);

// The largest copy blocks: part 0, and every other part.
inline constexpr std::int64_t kJoinFirstPartBlock = 1048576;
inline constexpr std::int64_t kJoinPartBlock = 524288;
// Below the largest block, the largest of these that fits what remains; then single bytes.
inline constexpr std::int64_t kJoinBlocks[] = {524288, 262144, 131072, 65536, 16384, 8192, 1024, 512, 256, 64, 32};
// The name the rebuilt file has until it is complete and checked.
inline constexpr const char *kPartialSuffix = ".brolo-partial";
// The partial file's path for a target `name` in `folder` (see PathWithSuffix).
std::string PartialPathFor(const std::string &folder, const std::string &name);

// The copy block for what remains of a part; maxBlock is kJoinFirstPartBlock for part 0, kJoinPartBlock for the others.
std::int64_t JoinBlockSize(std::int64_t remaining, std::int64_t maxBlock);

} // namespace brolo
