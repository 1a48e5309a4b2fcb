#pragma once
// What brolo-cli prints with --json: one object on standard output, whatever
// becomes of the run, in one schema for every command. Every object has
// "command", "status" (the exit status), "result" (a word), "error" (the
// failure, or null) and "messages" (every line said on standard error, with
// its kind and file), then the command's own fields, null until known.

#include "cli_texts.h"

#include "part_set.h"
#include "recovery.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace brolo::cli {

class JsonReport {
public:
    // From now on, lines said are kept, and finish() prints the object; the
    // command's fields start out null ("" when no command was named).
    void begin(const std::string &command);
    bool active() const { return active_; }
    // One of the command's fields.
    nlohmann::ordered_json &operator[](const char *field) { return out_[field]; }
    // The result's word, when the command has one of its own.
    void setResult(const std::string &word) { result_ = word; }
    // A line said on standard error.
    void said(const std::string &line);
    // A usage error's line (without "brolo-cli: ").
    void usage(const std::string &what);
    // Prints the object, once.
    void finish(int status);

private:
    bool active_ = false;
    bool printed_ = false;
    std::string result_;
    nlohmann::ordered_json out_ = nlohmann::ordered_json::object();
    nlohmann::ordered_json messages_ = nlohmann::ordered_json::array();
    nlohmann::ordered_json error_ = nullptr;
};

// The run's report; inactive unless --json was given.
JsonReport &Report();

// Paths as the user would name them, as a JSON list.
nlohmann::ordered_json PathsJson(const std::vector<std::string> &paths);
// The set's recovery files NAME.rec1 to NAME.recN, as a JSON list.
nlohmann::ordered_json RecoveryPathsJson(const std::string &base, int count);

// A part's condition as a word without blanks.
const char *ConditionName(PartState state);
// The parts a scan found, one object each.
nlohmann::ordered_json PartsJson(const SetScan &scan);
// The parts a check or a repair judged, one object each, as PartsJson.
nlohmann::ordered_json PartsJson(const SetHealth &health, const RecoveryTrailer &set);
// The set's recovery files, and (with a check's health) what they can rebuild; null when it has none.
nlohmann::ordered_json RecoveryJson(const std::optional<RecoveryFiles> &files, const SetHealth *health = nullptr);

} // namespace brolo::cli
