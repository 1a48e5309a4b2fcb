#pragma once
// Whether a set that a join found short or damaged can be mended from its own
// recovery files, judged once for every front end: the window's offer to
// rebuild and the terminal tool's hint both ask this, so neither suggests a
// repair that would fail.

#include "recovery.h"
#include "run.h"

#include <optional>
#include <string>
#include <vector>

namespace brolo {

struct RescueOutlook {
    // Recovery files of the set are here, and how far they are tied to it.
    bool hasRecovery = false;
    bool proven = false; // part 0's stored CRC is the CRC of the data they record
    // Parts lost or damaged (missing, of the wrong size, or failing the
    // recovery files' CRCs), by number.
    std::vector<int> affected;
    // Where a group has lost most beyond its pieces (or lost most): how many
    // parts are lost in one stretch there, and how many sound recovery
    // pieces can stand in for them (a stretch gets back at most that many).
    int worstLost = 0;
    int usable = 0;
    // Every affected part can be rebuilt, and nothing stands in the way (a
    // link or folder at a part's name, recovery files of another cut).
    bool canRebuild = false;
    // The parts' folder takes new files: a repair can write there.
    bool folderWritable = false;
    // The judgement could not be made: a part could not be read, or the host cancelled.
    RunResult run;
};

// Reads the set's parts against its recovery files (every byte, once) and
// says what a repair could do. Writes nothing.
RescueOutlook JudgeRescue(RunHost &host, const std::string &firstPart);

// Rebuilds what JudgeRescue found lost or damaged, all or nothing, as the
// terminal tool's repair does. True when every part of the set is now good
// (health says which were rebuilt); false with the reason in health.run, or
// with parts still lost.
bool RescueSet(RunHost &host, const std::string &firstPart, SetHealth &health);

// Whether any part of the set is missing or of the wrong size, by its name
// alone (nothing is read): a join would stop, or wait for another medium.
bool SetLacksParts(const std::string &firstPart);

} // namespace brolo
