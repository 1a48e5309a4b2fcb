// brolo-cli info: a set's header and which of its parts are there.

#include "command.h"
#include "json_output.h"

#include "part_format.h"
#include "part_set.h"
#include "text_tools.h"

#include <CLI/CLI.hpp>

#include <cstdio>

namespace brolo::cli {
namespace {

constexpr const char *kInfoFooter = R"(
Shows the header of the first part and which parts are there, with files
past the last part listed apart. Reads no data.

Exit status: 0 shown, 1 not a set, 2 usage error.

Examples:
  brolo-cli info film.mkv.0
  brolo-cli info film.mkv.0 --json
)";

int RunInfo(const Common &common, const std::string &first, bool json) {
    const auto set = OpenSet(common.voice, first);
    if (!set)
        return kExitFailed;
    const SetScan scan = set->scan();
    const PartHeader &header = set->header();
    const auto crc = CrcMagnitude(header.crcField);
    if (json) {
        nlohmann::ordered_json out;
        out["name"] = header.name;
        out["length"] = header.length;
        out["partSize"] = header.partSize;
        out["crc"] = crc ? nlohmann::ordered_json(*crc) : nlohmann::ordered_json(nullptr);
        out["headerLength"] = header.headerLength;
        out["partCount"] = set->count();
        out["complete"] = scan.complete();
        out["parts"] = PartsJson(scan);
        out["extra"] = scan.extra;
        PrintJson(out);
        return kExitOk;
    }
    std::printf("name:          %s\n", header.name.c_str());
    std::printf("length:        %s\n", Bytes(header.length).c_str());
    std::printf("part size:     %s\n", Bytes(header.partSize).c_str());
    if (crc)
        std::printf("crc field:     %lld (the CRC-32 of the data as a signed number, without its sign; "
                    "verify prints the CRC-32 itself)\n",
                    static_cast<long long>(*crc));
    else
        std::printf("crc field:     %d (none stored)\n", header.crcField);
    std::printf("header length: %s\n", Bytes(header.headerLength).c_str());
    std::printf("parts:         %d\n", set->count());
    for (const auto &part : scan.parts) {
        std::printf("  %-10s %s", ConditionName(part.state), part.path.c_str());
        if (part.state == PartState::Present)
            std::printf("  %s", Bytes(part.actualSize).c_str());
        else if (part.state == PartState::WrongSize)
            std::printf("  %s, %s expected", Bytes(part.actualSize).c_str(), Bytes(part.expectedSize).c_str());
        std::printf("\n");
    }
    for (const auto &path : scan.extra)
        std::printf("  %-10s %s  (not part of the set)\n", "extra", path.c_str());
    return kExitOk;
}

class Info : public SetCommand {
public:
    CLI::App &add(CLI::App &app, Quietness &) override {
        CLI::App &info = *app.add_subcommand("info", "Show a set's header and which parts are there");
        addFirst(info);
        info.add_flag("--json", json_, "Print one JSON object");
        info.footer(kInfoFooter);
        return info;
    }

private:
    int runOnSet(const Common &common, const std::string &first) override { return RunInfo(common, first, json_); }

    bool json_ = false;
};

} // namespace

std::unique_ptr<Command> InfoCommand() { return std::make_unique<Info>(); }

} // namespace brolo::cli
