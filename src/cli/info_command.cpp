// brolo-cli info: a set's header and which of its parts are there.

#include "command.h"
#include "console.h"
#include "typed_paths.h"
#include "json_output.h"

#include "file_helpers.h"
#include "part_format.h"
#include "part_set.h"
#include "path_rules.h"
#include "recovery.h"
#include "text_tools.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace brolo::cli {
namespace {

constexpr const char *kInfoFooter = R"(
Shows the header of the first part and which parts are there, with files
past the last part listed apart, and the set's recovery files: which are
there and what they can rebuild. Reads no data (of the recovery files, only
their trailers).

Exit status: 0 shown, 1 not a set, 2 usage error.

Examples:
  brolo-cli info film.mkv.0
  brolo-cli info film.mkv.0 --json
)";

// The CRC-32s a header's field may stand for: it keeps the CRC as a signed
// number without its sign, so a CRC and its negation share a field.
std::vector<std::uint32_t> CrcCandidates(std::int64_t magnitude) {
    const auto low = static_cast<std::uint32_t>(magnitude);
    const std::uint32_t high = 0u - low;
    if (low == high)
        return {low};
    return {std::min(low, high), std::max(low, high)};
}

void PrintRecovery(const std::optional<RecoveryFiles> &files) {
    if (!files)
        return; // a set without recovery files shows what it always showed
    if (files->pieces.empty()) {
        std::printf("recovery:      none of this set's\n");
    } else {
        const RecoveryTrailer &set = files->set;
        const int present = static_cast<int>(std::count_if(files->pieces.begin(), files->pieces.end(),
                                                           [](const auto &piece) { return piece.has_value(); }));
        // What the files there can rebuild: as much as the group with fewest of them.
        const RecoveryGeometry geometry = set.geometry();
        int left = set.recovery;
        for (int g = 0; g < geometry.groups(); ++g) {
            int there = 0;
            for (int r = 0; r < set.recovery; ++r)
                there += files->pieces[static_cast<std::size_t>(geometry.fileNumber(g, r) - 1)] ? 1 : 0;
            left = std::min(left, there);
        }
        const char *plural = left == 1 ? "" : "s";
        std::printf("recovery:      %d of %d files, %d per group of %d parts: any %d lost or damaged part%s of a group",
                    present, geometry.files(), set.recovery, geometry.groupParts(), left, plural);
        if (set.hasBlocks())
            std::printf(", and any %d damaged block%s of %s in each stripe,", left, plural, Bytes(set.blockSize).c_str());
        if (left < set.recovery)
            std::printf(" can be rebuilt (%d with every file there: brolo-cli repair makes the missing ones again)",
                        set.recovery);
        else
            std::printf(" can be rebuilt");
        std::printf("%s\n",
                    files->tie == FamilyTie::Proven ? ""
                    : files->tie == FamilyTie::Described
                        ? " (nothing proves them this cut's: the set carries no CRC that ties them)"
                        : " (the first part does not read: nothing proves them this set's)");
        for (std::size_t i = 0; i < files->pieces.size(); ++i)
            std::printf("  %-10s %s\n", files->pieces[i] ? "present" : "missing",
                        Named(files->path(static_cast<int>(i) + 1)).c_str());
    }
    for (const auto &path : files->untrusted)
            std::printf("  %-10s %s  (damaged, or of another set)\n", "not used", Named(path).c_str());
}

int RunInfo(const Common &common, const std::string &first) {
    const auto set = OpenSet(common.voice, first);
    if (!set)
        return kExitFailed;
    const SetScan scan = set->scan();
    const PartHeader &header = set->header();
    const auto crc = CrcMagnitude(header.crcField);
    const auto recovery = FindRecoveryFiles(set->base(), &header);
    if (common.json) {
        JsonReport &out = Report();
        out["first"] = Shown(first);
        out["name"] = header.name;
        out["length"] = header.length;
        out["partSize"] = header.partSize;
        auto candidates = nlohmann::ordered_json::array();
        if (crc)
            for (const std::uint32_t value : CrcCandidates(*crc))
                candidates.push_back(Hex(value));
        out["crc32Candidates"] = crc ? candidates : nlohmann::ordered_json(nullptr);
        out["crcField"] = crc ? nlohmann::ordered_json(header.crcField) : nlohmann::ordered_json(nullptr);
        out["headerLength"] = header.headerLength;
        out["partCount"] = set->count();
        out["complete"] = scan.complete();
        out["parts"] = PartsJson(scan);
        out["extra"] = PathsJson(scan.extra);
        out["recovery"] = RecoveryJson(recovery);
        out.setResult("shown");
        return kExitOk;
    }
    std::printf("name:          %s\n", header.name.c_str());
    std::printf("length:        %s\n", Bytes(header.length).c_str());
    std::printf("part size:     %s\n", Bytes(header.partSize).c_str());
    if (crc) {
        const auto candidates = CrcCandidates(*crc);
        std::printf("crc-32:        %s", Hex(candidates.front()).c_str());
        if (candidates.size() > 1)
            std::printf(" or %s (the header keeps it without its sign: verify reads the data and prints the one)",
                        Hex(candidates.back()).c_str());
        std::printf("\n");
    } else {
        std::printf("crc-32:        none stored (the set was cut without one)\n");
    }
    std::printf("header length: %s\n", Bytes(header.headerLength).c_str());
    std::printf("parts:         %d\n", set->count());
    for (const auto &part : scan.parts) {
        std::printf("  %-10s %s", ConditionName(part.state), Named(part.path).c_str());
        if (part.state == PartState::Present)
            std::printf("  %s", Bytes(part.actualSize).c_str());
        else if (part.state == PartState::WrongSize)
            std::printf("  %s, %s expected", Bytes(part.actualSize).c_str(), Bytes(part.expectedSize).c_str());
        std::printf("\n");
    }
    for (const auto &path : scan.extra)
        std::printf("  %-10s %s  (not part of the set)\n", "extra", Named(path).c_str());
    PrintRecovery(recovery);
    return kExitOk;
}

class Info : public SetCommand {
public:
    CLI::App &add(CLI::App &app, Quietness &) override {
        CLI::App &info = *app.add_subcommand("info", "Show a set's header and which parts are there");
        addFirst(info);
        AddJsonFlag(info, "Print one JSON object (see the manual page)");
        info.footer(WithThisSystemsStatuses(kInfoFooter));
        return info;
    }

private:
    int runOnSet(const Common &common, const std::string &first) override { return RunInfo(common, first); }
};

} // namespace

std::unique_ptr<Command> InfoCommand() { return std::make_unique<Info>(); }

} // namespace brolo::cli
