#pragma once

#include <string>
#include <vector>

namespace brolo {

inline constexpr const char *kGood = "good";

enum class Outcome {
    Good,
    Failed,
    Cancelled,
    // The engine already showed its own box; the caller shows nothing more.
    AlreadyShown,
};

struct EngineResult {
    Outcome outcome = Outcome::Failed;
    // "good", or the message to show in the user's language ("" with AlreadyShown).
    std::string text;
    // Parts a good join was asked to delete but could not.
    std::vector<std::string> partsNotDeleted;

    bool good() const { return outcome == Outcome::Good; }
};

} // namespace brolo
