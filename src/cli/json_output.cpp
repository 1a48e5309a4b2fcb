#include "json_output.h"

#include <iostream>

namespace brolo::cli {

const char *ConditionName(PartState state) {
    switch (state) {
    case PartState::Present:
        return "present";
    case PartState::Missing:
        return "missing";
    case PartState::WrongSize:
        return "wrong-size";
    case PartState::NotAFile:
        return "not-a-file";
    case PartState::Good:
        return "good";
    case PartState::Damaged:
        return "damaged";
    case PartState::Rebuilt:
        return "rebuilt";
    case PartState::Unproven:
        return "unproven";
    }
    return "";
}

nlohmann::ordered_json PartsJson(const SetScan &scan) {
    auto parts = nlohmann::ordered_json::array();
    for (const auto &part : scan.parts) {
        nlohmann::ordered_json p;
        p["number"] = part.number;
        p["path"] = part.path;
        p["state"] = ConditionName(part.state);
        p["size"] = part.actualSize < 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(part.actualSize);
        p["expectedSize"] = part.expectedSize;
        parts.push_back(std::move(p));
    }
    return parts;
}

void PrintJson(const nlohmann::ordered_json &out) {
    std::cout << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

} // namespace brolo::cli
