#pragma once
// What brolo-cli prints with --json: one object on standard output, with the
// words scripts match on.

#include "part_set.h"

#include <nlohmann/json.hpp>

namespace brolo::cli {

// A part's condition as a word without blanks.
const char *ConditionName(PartState state);
// The parts a scan found, one object each.
nlohmann::ordered_json PartsJson(const SetScan &scan);
void PrintJson(const nlohmann::ordered_json &out);

} // namespace brolo::cli
