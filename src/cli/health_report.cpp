#include "health_report.h"

#include "command.h"
#include "typed_paths.h"

#include "part_format.h"
#include "path_rules.h"
#include "text_tools.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace brolo::cli {

std::optional<RecoveryFiles> RecoveryOf(const std::string &first, const std::optional<PartSet> &set) {
    return FindRecoveryFiles(BaseOfFirstPart(first), set ? &set->header() : nullptr);
}

namespace {

// ", bytes 0-1023, 4096-5119": where a part's blocks do not match, as far as is known.
std::string Stretches(const SetHealth &health, std::size_t n) {
    if (n >= health.damagedRanges.size() || health.damagedRanges[n].empty())
        return {};
    constexpr std::size_t kShown = 8;
    const auto &ranges = health.damagedRanges[n];
    std::string out = ", bytes ";
    for (std::size_t i = 0; i < ranges.size() && i < kShown; ++i)
        out += (i > 0 ? ", " : "") + std::to_string(ranges[i].from) + "-" + std::to_string(ranges[i].to - 1);
    if (ranges.size() > kShown)
        out += " and " + std::to_string(ranges.size() - kShown) + " more stretches";
    return out;
}

} // namespace

void ListHealth(const SetHealth &health, const RecoveryFiles &files, const RecoveryTrailer &set) {
    for (std::size_t n = 0; n < health.parts.size(); ++n) {
        const std::string &path = health.partPaths[n];
        if (health.parts[n] == PartState::Rebuilt && n < health.mendedBlocks.size() && health.mendedBlocks[n] > 0) {
            std::cout << "mended: " << Named(path) << Stretches(health, n) << " rewritten in place\n";
            continue;
        }
        switch (health.parts[n]) {
        case PartState::Missing:
            std::cout << "missing: " << Named(path) << '\n';
            break;
        case PartState::WrongSize:
            std::cout << "wrong size: " << Named(path)
                      << (n < health.sizes.size() ? " has " + Bytes(health.sizes[n]) : std::string()) << ", "
                      << Bytes(set.partFileSize(static_cast<int>(n))) << " expected\n";
            break;
        case PartState::NotAFile:
            std::cout << "not a regular file: " << Named(path) << " (a link, a folder or a device is never read)\n";
            break;
        case PartState::Damaged:
            std::cout << "damaged: " << Named(path) << Stretches(health, n) << " (its data does not match its CRC)\n";
            break;
        case PartState::Rebuilt:
            std::cout << "rebuilt: " << Named(path) << '\n';
            break;
        case PartState::Unproven:
            std::cout << "not as the recovery files record: " << Named(path) << Stretches(health, n)
                      << " (damaged, or of a newer cut; never replaced on their word)\n";
            break;
        case PartState::Present:
        case PartState::Good:
            break;
        }
    }
    for (const auto &path : health.nowOurs)
        std::cout << "now yours: " << Named(path)
                  << " (mended as a copy: it was another user's, and only an administrator can give it back)\n";
    for (const auto &path : files.untrusted)
        std::cout << "recovery file not used: " << Named(path) << " (damaged, or of another set)\n";
    if (health.otherCut)
        for (std::size_t i = 0; i < files.pieces.size(); ++i)
            if (files.pieces[i])
                std::cout << "recovery file not used: " << Named(files.path(static_cast<int>(i) + 1))
                          << " (of another cut of this file)\n";
    for (const auto &path : health.badPieces)
        std::cout << "recovery file damaged: " << Named(path) << " (its data does not match its CRC)\n";
    for (const auto &path : health.missingPieces)
        std::cout << "recovery file missing: " << Named(path) << '\n';
    for (const auto &path : health.rebuiltPieces)
        std::cout << "rebuilt: " << Named(path) << '\n';
}

void SayProtectionLeft(const Voice &voice, const std::string &first, const SetHealth &health,
                       const RecoveryFiles &files) {
    if (health.protection.empty())
        return;
    const int least = *std::min_element(health.protection.begin(), health.protection.end());
    const int recovery = files.set.recovery;
    if (least >= recovery)
        return;
    int gone = 0;
    for (const int left : health.protection)
        gone += recovery - left;
    const auto lost = [](int n) { return Counted(n, "lost or damaged part", "lost or damaged parts"); };
    Say(voice.line(files.set.hasBlocks() ? Line::ProtectionLeft : Line::ProtectionLeftOld, first,
                   {{'N', Counted(gone, "recovery file", "recovery files")}, {'L', lost(least)}, {'R', lost(recovery)}}));
}

// How far beyond its recovery files a set is: in all, and what more they would need.
void SayWhatMoreItNeeds(const Voice &voice, const std::string &first, const SetHealth &health) {
    const int more = health.needed.empty() ? 0 : *std::max_element(health.needed.begin(), health.needed.end());
    if (more == 0)
        return;
    const std::string files = Counted(more, "more recovery file", "more recovery files");
    std::int64_t blocks = 0, stripes = 0;
    for (std::size_t g = 0; g < health.lostBlocks.size(); ++g) {
        blocks += health.lostBlocks[g];
        stripes += health.beyondStripes[g];
    }
    if (health.blockSize > 0 && stripes > 0)
        Say(voice.line(Line::NeedsMoreBlocks, first,
                       {{'B', Counted(static_cast<int>(blocks), "block", "blocks")},
                        {'Z', Bytes(health.blockSize)},
                        {'S', Counted(static_cast<int>(stripes), "stripe", "stripes")},
                        {'K', files}}));
    else
        Say(voice.line(Line::NeedsMore, first, {{'K', files}}));
}

std::string BeyondRepairLine(const Voice &voice, Line line, const std::string &first, const SetHealth &health) {
    std::size_t g = 0;
    while (g + 1 < health.lost.size() && health.lost[g] <= health.usable[g])
        ++g;
    const int rebuilt = health.count(PartState::Rebuilt);
    return voice.line(line, first,
                      {{'R', PartsWord(rebuilt)},
                       {'N', PartsWord(health.lostCount())},
                       // Counted from 0, as the parts are, and as JSON and the format page count them.
                       {'G', std::to_string(g)},
                       {'L', std::to_string(health.lost.empty() ? 0 : health.lost[g])},
                       {'U', Counted(health.usable.empty() ? 0 : health.usable[g], "recovery piece",
                                     "recovery pieces")}});
}

// "recovery: 3 x 4 groups = 12 parts' worth, 1.2 % of the parts".
std::string RecoveryPlanLine(const Voice &voice, const std::string &subject, int recovery, int partCount) {
    const RecoveryGeometry geometry{recovery, partCount};
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.1f %%", 100.0 * geometry.files() / partCount);
    return voice.line(Line::RecoveryPlan, subject,
                      {{'R', std::to_string(recovery)},
                       {'G', Counted(geometry.groups(), "group", "groups")},
                       {'W', Counted(geometry.files(), "part's worth", "parts' worth")},
                       {'P', percent}});
}

void SayWhatIsLost(const Voice &voice, const std::string &first, const SetHealth &health, Line beyond) {
    if (health.otherCut) {
        Say(voice.line(Line::RecoveryOtherCut, first));
        return;
    }
    const int unproven = health.count(PartState::Unproven);
    if (unproven > 0)
        Say(voice.line(Line::Unproven, first, {{'N', PartsWord(unproven)}}));
    if (health.unprovable) {
        // Said of part 0 as it is: lost when it is not there, damaged when it is.
        Say(voice.line(!health.parts.empty() && health.parts[0] == PartState::Missing ? Line::Unprovable
                                                                                     : Line::UnprovableDamaged,
                       first));
        return;
    }
    if (health.lostCount() == unproven)
        return;
    const auto notAFile = std::find(health.parts.begin(), health.parts.end(), PartState::NotAFile);
    if (health.repairable())
        Say(voice.line(Line::VerifyRepairable, first, {{'N', PartsWord(health.lostCount() - unproven)}}));
    else if (health.withinPieces() && notAFile != health.parts.end())
        // Within what the pieces rebuild: only the link or folder at a part's name stands in the way.
        Say(voice.line(Line::RepairNotAFile, health.partPaths[static_cast<std::size_t>(notAFile - health.parts.begin())]));
    else {
        SayWhatMoreItNeeds(voice, first, health);
        Say(BeyondRepairLine(voice, beyond, first, health));
    }
}

} // namespace brolo::cli
