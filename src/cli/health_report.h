#pragma once
// What verify and repair say of a set with recovery files: part by part on
// standard output, and what is lost or beyond repair on standard error.

#include "cli_texts.h"

#include "part_set.h"
#include "recovery.h"

#include <optional>
#include <string>

namespace brolo::cli {

// The set's recovery files, judged by part 0's header when it reads.
std::optional<RecoveryFiles> RecoveryOf(const std::string &first, const std::optional<PartSet> &set);
// One line of a listing on standard output: `pattern` (translated) with {X}
// the file, {S} the stretches of it that are damaged, and `more` filled in.
void Show(const std::string &pattern, const std::string &path, const std::string &stretches = {},
          Fill more = {});
// What a check or a repair found, part by part and file by file, on standard output.
void ListHealth(const SetHealth &health, const RecoveryFiles &files, const RecoveryTrailer &set);
// Before that line: the blocks lost in all, the stripes beyond their pieces,
// and how many more recovery files each group would have needed.
void SayWhatMoreItNeeds(const Voice &voice, const std::string &first, const SetHealth &health);
// A line that names the first group beyond its pieces: "group 1: 4 lost, 1 recovery piece usable".
std::string BeyondRepairLine(const Voice &voice, Line line, const std::string &first, const SetHealth &health);
// What stands between the set and whole: recovery files of another cut,
// parts they cannot be proven against, and what they can or cannot rebuild.
void SayWhatIsLost(const Voice &voice, const std::string &first, const SetHealth &health, Line beyond);

// When recovery files are damaged or missing: how much of the set's
// protection is left, and what brings it back.
void SayProtectionLeft(const Voice &voice, const std::string &first, const SetHealth &health,
                       const RecoveryFiles &files);

// "recovery: 3 x 4 groups = 12 parts' worth, 1.2 % of the parts".
std::string RecoveryPlanLine(const Voice &voice, const std::string &subject, int recovery, int partCount);

} // namespace brolo::cli
