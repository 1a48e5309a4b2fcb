/*
 * Words the findings collected in a SetHealth: ListHealth prints them part by part and file by
 * file through Show, and the Say functions send summary lines through the Voice. SayWhatIsLost
 * rules out the causes that make a count meaningless first, and only then turns to
 * SayWhatMoreItNeeds and BeyondRepairLine. Some lists in SetHealth run by part number and others
 * by group number, and several may be shorter than the set or empty, so their length is tested
 * before they are indexed. RecoveryOf finds the recovery files that the other functions are
 * handed.
 */
#include "health_report.h"

#include "catalogue.h"
#include "messages.h"

#include "command.h"
#include "typed_paths.h"

#include "part_format.h"
#include "path_rules.h"
#include "text_tools.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace brolo::cli {

// When part 0 did not open there is no header, and a null pointer is passed so that the search
// still goes ahead without it. The pointer leads into `set`, which must outlive the call.
std::optional<RecoveryFiles> RecoveryOf(const std::string &first, const std::optional<PartSet> &set) {
    return FindRecoveryFiles(BaseOfFirstPart(first), set ? &set->header() : nullptr);
}

namespace {

// ", bytes 0-1023, 4096-5119": where a part's blocks do not match, as far as is known.
std::string Stretches(const SetHealth &health, std::size_t n) {
    // Not every check records ranges. The empty text makes {S} vanish from the caller's line, so
    // callers need no test of their own.
    if (n >= health.damagedRanges.size() || health.damagedRanges[n].empty())
        return {};
    constexpr std::size_t kShown = 8;
    const auto &ranges = health.damagedRanges[n];
    std::string list;
    // The end of a range is exclusive, so one from 0 to 1024 is shown as "0-1023". At most eight
    // are listed; with ten, the list ends in "and 2 more stretches".
    for (std::size_t i = 0; i < ranges.size() && i < kShown; ++i)
        list += (i > 0 ? ", " : "") + std::to_string(ranges[i].from) + "-" + std::to_string(ranges[i].to - 1);
    if (ranges.size() > kShown)
        list = FillText(Tr("{L} and {N} more stretches"),
                        {{'L', list}, {'N', std::to_string(ranges.size() - kShown)}});
    return FillText(Tr(", bytes {L}"), {{'L', list}});
}

} // namespace

void Show(const std::string &pattern, const std::string &path, const std::string &stretches, Fill more) {
    // The name goes in last, so that no brace in it is ever taken for a placeholder.
    const std::string counted = FillText(FillText(pattern, more), {{'S', stretches}});
    std::cout << FillText(counted, {{'X', Named(path)}}) << '\n';
}

void ListHealth(const SetHealth &health, const RecoveryFiles &files, const RecoveryTrailer &set) {
    for (std::size_t n = 0; n < health.parts.size(); ++n) {
        const std::string &path = health.partPaths[n];
        // A rebuilt part has two wordings. A block count above 0 means that only those blocks were
        // written into the existing file; otherwise the switch below reports the whole part as
        // rebuilt. The continue keeps the part from being listed twice.
        if (health.parts[n] == PartState::Rebuilt && n < health.mendedBlocks.size() &&
            health.mendedBlocks[n] > 0) {
            Show(Tr("mended: {X}{S} rewritten in place"), path, Stretches(health, n));
            continue;
        }
        switch (health.parts[n]) {
        case PartState::Missing:
            Show(Tr("missing: {X}"), path);
            break;
        case PartState::WrongSize:
            // The actual size is shown only when the check recorded one for this part. The
            // expected size comes from the recovery trailer, so it can be given even when the
            // first part's header does not read.
            if (n < health.sizes.size())
                Show(Tr("wrong size: {X} has {n}, {s} expected"), path, {},
                     {{'n', Bytes(health.sizes[n])}, {'s', Bytes(set.partFileSize(static_cast<int>(n)))}});
            else
                Show(Tr("wrong size: {X}, {s} expected"), path, {},
                     {{'s', Bytes(set.partFileSize(static_cast<int>(n)))}});
            break;
        case PartState::NotAFile:
            Show(Tr("not a regular file: {X} (a link, a folder or a device is never read)"), path);
            break;
        case PartState::Damaged:
            Show(Tr("damaged: {X}{S} (its data does not match its CRC)"), path, Stretches(health, n));
            break;
        case PartState::Rebuilt:
            Show(Tr("rebuilt: {X}"), path);
            break;
        case PartState::Unproven:
            Show(Tr("not as the recovery files record: {X}{S} (damaged, or of a newer cut; never replaced on "
                    "their "
                    "word)"),
                 path, Stretches(health, n));
            break;
        // Parts with nothing to tell are left out, so this loop prints nothing at all for a set
        // that is whole.
        case PartState::Present:
        case PartState::Good:
            break;
        }
    }
    for (const auto &path : health.nowOurs)
        Show(Tr("now yours: {X} (mended as a copy: it was another user's, and only an administrator can give "
                "it "
                "back)"),
             path);
    for (const auto &path : files.untrusted)
        Show(Tr("recovery file not used: {X} (damaged, or of another set)"), path);
    // These files are whole but belong to another cut, so they are not among the untrusted ones
    // above. Empty slots are files that are not there. Recovery files are numbered from 1 and the
    // list from 0, hence the + 1.
    if (health.otherCut)
        for (std::size_t i = 0; i < files.pieces.size(); ++i)
            if (files.pieces[i])
                Show(Tr("recovery file not used: {X} (of another cut of this file)"),
                     files.path(static_cast<int>(i) + 1));
    for (const auto &path : health.badPieces)
        Show(Tr("recovery file damaged: {X} (its data does not match its CRC)"), path);
    for (const auto &path : health.missingPieces)
        Show(Tr("recovery file missing: {X}"), path);
    for (const auto &path : health.rebuiltPieces)
        Show(Tr("rebuilt: {X}"), path);
}

void SayProtectionLeft(const Voice &voice, const std::string &first, const SetHealth &health,
                       const RecoveryFiles &files) {
    // No entries means that no group's protection is known, and min_element below needs at least
    // one.
    if (health.protection.empty())
        return;
    // The set is only as well protected as its weakest group, so the lowest entry decides whether
    // there is anything to say.
    const int least = *std::min_element(health.protection.begin(), health.protection.end());
    const int recovery = files.set.recovery;
    if (least >= recovery)
        return;
    // Adds up what each group is short of. With 3 recovery files per group and groups left with 3,
    // 1 and 2, gone is 0 + 2 + 1 = 3, while the line promises only the 1 of the weakest group.
    int gone = 0;
    for (const int left : health.protection)
        gone += recovery - left;
    const auto lost = [](int n) { return Counted(n, "lost or damaged part", "lost or damaged parts"); };
    Say(voice.line(files.set.hasBlocks() ? Line::ProtectionLeft : Line::ProtectionLeftOld, first,
                   {{'N', Counted(gone, "recovery file", "recovery files")}, {'L', lost(least)}, {'R', lost(recovery)}}));
}

// How far beyond its recovery files a set is: in all, and what more they would need.
void SayWhatMoreItNeeds(const Voice &voice, const std::string &first, const SetHealth &health) {
    // The neediest group sets the number, since the advice is for the whole set: needs of 0, 2 and
    // 1 give 2. Zero means that no group is short, and nothing is said.
    const int more = health.needed.empty() ? 0 : *std::max_element(health.needed.begin(), health.needed.end());
    if (more == 0)
        return;
    const std::string files = Counted(more, "more recovery file", "more recovery files");
    std::int64_t blocks = 0, stripes = 0;
    // Both lists are indexed by group, so beyondStripes must be at least as long as lostBlocks.
    for (std::size_t g = 0; g < health.lostBlocks.size(); ++g) {
        blocks += health.lostBlocks[g];
        stripes += health.beyondStripes[g];
    }
    // Blocks and stripes can be told only for a set whose recovery files work in blocks and where
    // some stripe is beyond them. Otherwise the number of files is all there is to give.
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
    // Stops at the first group that lost more than it can rebuild: with 1, 4 and 2 lost and 2, 1
    // and 2 usable, g is 1. The last group is taken without a test, so this line makes sense only
    // when some group is known to be beyond repair. With no groups g stays 0 and the tests below
    // supply zeros.
    while (g + 1 < health.lost.size() && health.lost[g] <= health.usable[g])
        ++g;
    const int rebuilt = health.count(PartState::Rebuilt);
    const int usable = health.usable.empty() ? 0 : health.usable[g];
    return voice.line(
        line, first,
        {{'R', PartsWord(rebuilt)},
         {'N', LostOrDamaged(health.lostCount())},
         // Counted from 0, as the parts are, and as JSON and the format page count them.
         {'G', std::to_string(g)},
         {'L', std::to_string(health.lost.empty() ? 0 : health.lost[g])},
         {'U', g < health.worstRows.size() && health.worstRows[g] > 1
                   ? TrCount("{n} recovery block usable", "{n} recovery blocks usable", usable)
                   : TrCount("{n} recovery piece usable", "{n} recovery pieces usable", usable)}});
}

// "recovery: 3 x 4 groups = 12 parts' worth, 1.2 % of the parts".
std::string RecoveryPlanLine(const Voice &voice, const std::string &subject, int recovery, int partCount) {
    const RecoveryGeometry geometry{recovery, partCount};
    char percent[32];
    // 12 files for 1000 parts give 1.2 %. The 100.0 makes the division a floating one; whole
    // numbers would lose the decimal. The part count must not be 0.
    std::snprintf(percent, sizeof percent, "%.1f %%", 100.0 * geometry.files() / partCount);
    return voice.line(Line::RecoveryPlan, subject,
                      {{'R', std::to_string(recovery)},
                       {'G', Counted(geometry.groups(), "group", "groups")},
                       {'W', Counted(geometry.files(), "part's worth", "parts' worth")},
                       {'P', percent}});
}

void SayWhatIsLost(const Voice &voice, const std::string &first, const SetHealth &health, Line beyond) {
    // Has to come first: measured against the recovery files of another cut, all the counts below
    // would mislead.
    if (health.otherCut) {
        Say(voice.line(Line::RecoveryOtherCut, first));
        return;
    }
    // No return here, because other parts may be lost beside the unproven ones and still need
    // their own line.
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
    // lostCount includes the unproven parts. When they are all there is, the line above has told
    // everything; otherwise they are subtracted, so 3 lost with 1 unproven are reported as 2.
    if (health.lostCount() == unproven)
        return;
    const auto notAFile = std::find(health.parts.begin(), health.parts.end(), PartState::NotAFile);
    if (health.repairable())
        Say(voice.line(Line::VerifyRepairable, first, {{'N', LostOrDamaged(health.lostCount() - unproven)}}));
    else if (health.withinPieces() && notAFile != health.parts.end())
        // Within what the pieces rebuild: only the link or folder at a part's name stands in the way.
        Say(voice.line(Line::RepairNotAFile, health.partPaths[static_cast<std::size_t>(notAFile - health.parts.begin())]));
    else {
        // What it would take is said first, then the line that names the group, so the verdict of
        // the command comes last.
        SayWhatMoreItNeeds(voice, first, health);
        Say(BeyondRepairLine(voice, beyond, first, health));
    }
}

} // namespace brolo::cli
