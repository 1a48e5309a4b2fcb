/*
 * Judges and repairs a set from the path of its first part. Each call looks up the set's recovery
 * files anew and keeps nothing between calls, so a repair goes by the disk as it then is, not by
 * an earlier judgement.
 */
#include "rescue.h"

#include "file_helpers.h"
#include "part_format.h"
#include "part_set.h"

#include <algorithm>

namespace brolo {
namespace {

// A first part that cannot be opened as a set does not end the search: the files are then looked
// for by base name alone, with no header to compare.
std::optional<RecoveryFiles> FamilyOf(const std::string &firstPart) {
    const auto set = PartSet::Open(firstPart, nullptr, true);
    return FindRecoveryFiles(BaseOfFirstPart(firstPart), set ? &set->header() : nullptr);
}

} // namespace

// A set that cannot be opened gives false, as no parts can be listed.
bool SetLacksParts(const std::string &firstPart) {
    const auto set = PartSet::Open(firstPart, nullptr, true);
    if (!set)
        return false;
    const SetScan scan = set->scan();
    return std::any_of(scan.parts.begin(), scan.parts.end(), [](const PartStatus &part) {
        return part.state == PartState::Missing || part.state == PartState::WrongSize;
    });
}

RescueOutlook JudgeRescue(RunHost &host, const std::string &firstPart) {
    RescueOutlook outlook;
    const auto files = FamilyOf(firstPart);
    if (!files || files->pieces.empty())
        return outlook;
    outlook.hasRecovery = true;
    outlook.proven = files->tie == FamilyTie::Proven;
    outlook.folderWritable = FolderIsWritable(FolderOfPath(firstPart));
    const SetHealth health = CheckSetHealth(host, *files);
    outlook.run = health.run;
    if (!health.run.good())
        return outlook;
    for (std::size_t n = 0; n < health.parts.size(); ++n)
        if (IsLost(health.parts[n]))
            outlook.affected.push_back(static_cast<int>(n));
    int worstBeyond = -1;
    // Lost parts less usable pieces decides: 3 lost with 1 usable (2 beyond) outranks 2 lost with
    // 2 usable (0 beyond). On a tie the earlier group stays.
    for (std::size_t g = 0; g < health.lost.size() && g < health.usable.size(); ++g)
        if (health.lost[g] > 0 && health.lost[g] - health.usable[g] > worstBeyond) {
            worstBeyond = health.lost[g] - health.usable[g];
            outlook.worstLost = health.lost[g];
            outlook.usable = health.usable[g];
        }
    // A repair never replaces an unproven part, though it counts as lost.
    outlook.canRebuild =
        !outlook.affected.empty() && health.repairable() && health.count(PartState::Unproven) == 0;
    return outlook;
}

bool RescueSet(RunHost &host, const std::string &firstPart, SetHealth &health) {
    const auto files = FamilyOf(firstPart);
    if (!files || files->pieces.empty()) {
        health = {};
        return false;
    }
    health = RepairSet(host, *files);
    // A repair that ran without error may still leave parts lost, so both are asked.
    return health.run.good() && health.whole();
}

} // namespace brolo
