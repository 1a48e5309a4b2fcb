// brolo-cli info: a set's header and which of its parts are there.

#include "catalogue.h"
#include "command.h"
#include "console.h"
#include "help_text.h"
#include "json_output.h"
#include "messages.h"
#include "typed_paths.h"

#include "file_helpers.h"
#include "part_format.h"
#include "part_set.h"
#include "path_rules.h"
#include "recovery.h"
#include "text_codec.h"
#include "text_tools.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <vector>

namespace brolo::cli {
namespace {

const HelpPage kInfoPage = {
    {H_("Shows the header of the first part and which parts are there, with files past the last part "
        "listed apart, and the set's recovery files: which are there and what they can rebuild. Reads no "
        "data (of the recovery files, only their trailers).")},
    {"brolo-cli info film.mkv.0", "brolo-cli info film.mkv.0 --json"},
    H_("Exit status: 0 shown, 1 not a set, 2 usage error."),
};

// The CRC-32s a header's field may stand for: it keeps the CRC as a signed
// number without its sign, so a CRC and its negation share a field.
std::vector<std::uint32_t> CrcCandidates(std::int64_t magnitude) {
    // Subtracting from an unsigned 0 negates modulo 2^32, so a magnitude of 1 gives 00000001 and
    // FFFFFFFF. The two are equal only for 0 and 80000000, and then a single value is returned.
    // The smaller always comes first, so the output does not depend on the sign that was lost.
    const auto low = static_cast<std::uint32_t>(magnitude);
    const std::uint32_t high = 0u - low;
    if (low == high)
        return {low};
    return {std::min(low, high), std::max(low, high)};
}

// Width is counted in characters, since a translated label may take more bytes than columns. A
// text that is already too wide is returned whole and never cut.
std::string Padded(const std::string &text, std::size_t width) {
    const std::size_t columns = CharacterCount(text);
    return columns >= width ? text : text + std::string(width - columns, ' ');
}

// The report's labels, in one column as wide as the widest in the language spoken.
const char *const kLabels[] = {N_("name:"),          N_("length:"), N_("part size:"), N_("crc-32:"),
                               N_("header length:"), N_("parts:"),  N_("recovery:")};
// The label must be one of kLabels, as only those are measured; a wider one would run into its
// value.
void Field(const char *label, const std::string &value) {
    // Worked out on the first call and kept, so the language must be chosen before any field is
    // printed. The 1 added is the gap after the widest label: 15 columns in English, from "header
    // length:".
    static const std::size_t width = [] {
        std::size_t widest = 0;
        for (const char *one : kLabels)
            widest = std::max(widest, CharacterCount(Tr(one)));
        return widest + 1;
    }();
    std::cout << Padded(Tr(label), width) << value << '\n';
}

// "  present    film.0  1,024 bytes": a file's state word, then the file.
void Entry(const char *state, const std::string &path, const std::string &rest = {}) {
    std::cout << "  " << Padded(Tr(state), 10) << ' ' << Named(path) << rest << '\n';
}

void PrintRecovery(const std::optional<RecoveryFiles> &files) {
    if (!files)
        return; // a set without recovery files shows what it always showed
    // Files were found, but none that belongs to this set. The loop at the end still lists them as
    // not used.
    if (files->pieces.empty()) {
        Field(N_("recovery:"), Tr("none of this set's"));
    } else {
        const RecoveryTrailer &set = files->set;
        const int present = static_cast<int>(std::count_if(files->pieces.begin(), files->pieces.end(),
                                                           [](const auto &piece) { return piece.has_value(); }));
        // What the files there can rebuild: as much as the group with fewest of them.
        const RecoveryGeometry geometry = set.geometry();
        // A stripe of h rows rebuilds h blocks for each file of its group that is there.
        int left = set.recovery, blocksLeft = -1;
        // With 3 files per group, 4 rows in a stripe, and two groups that have 3 and 1 files
        // there, left ends at 1 and blocksLeft at min(12, 4) = 4.
        for (int g = 0; g < geometry.groups(); ++g) {
            int there = 0;
            for (int r = 0; r < set.recovery; ++r)
                there += files->pieces[static_cast<std::size_t>(geometry.fileNumber(g, r) - 1)] ? 1 : 0;
            left = std::min(left, there);
            const int rows = files->stripesOf(g).rowsIn(0);
            blocksLeft = blocksLeft < 0 ? there * rows : std::min(blocksLeft, there * rows);
        }
        // One sentence is built from several translated pieces. Each later piece brings its own
        // leading comma or blank, so their order and spacing matter. The number in left picks the
        // singular or plural form.
        std::string text = FillText(
            TrN("{P} of {F} files, {R} per group of {G} parts: any {L} lost or damaged part of a group",
                "{P} of {F} files, {R} per group of {G} parts: any {L} lost or damaged parts of a group",
                left),
            {{'P', std::to_string(present)},
             {'F', std::to_string(geometry.files())},
             {'R', std::to_string(set.recovery)},
             {'G', std::to_string(geometry.groupParts())},
             {'L', std::to_string(left)}});
        // Without blocks a recovery file can stand in only for a whole part, so this piece is left
        // out.
        if (set.hasBlocks())
            text += FillText(TrN(", and any {L} damaged block of {Z} in each stripe,",
                                 ", and any {L} damaged blocks of {Z} in each stripe,", blocksLeft),
                             {{'L', std::to_string(blocksLeft)}, {'Z', Bytes(set.blockSize)}});
        // Some group is short of files, so the full strength is named as well, with the command
        // that restores it.
        if (left < set.recovery)
            text += FillText(
                Tr(" can be rebuilt ({R} with every file there: brolo-cli repair makes the missing ones "
                   "again)"),
                {{'R', std::to_string(set.recovery)}});
        else
            text += Tr(" can be rebuilt");
        // Says how sure the link between the files and this cut is. A proven tie needs no remark;
        // a described one is a match that no CRC backs; for the rest the first part could not be
        // used to judge.
        if (files->tie == FamilyTie::Described)
            text += Tr(" (nothing proves them this cut's: the set carries no CRC that ties them)");
        else if (files->tie != FamilyTie::Proven)
            text += Tr(" (the first part does not read: nothing proves them this set's)");
        Field(N_("recovery:"), text);
        // Slot i holds file number i + 1. Empty slots are listed too, so the user sees the names
        // of the files to look for.
        for (std::size_t i = 0; i < files->pieces.size(); ++i)
            Entry(files->pieces[i] ? N_("present") : N_("missing"), files->path(static_cast<int>(i) + 1));
    }
    for (const auto &path : files->untrusted)
        Entry(N_("not used"), path, "  " + Tr("(damaged, or of another set)"));
}

int RunInfo(const Common &common, const std::string &first) {
    const auto set = OpenSet(common.voice, first);
    // OpenSet is handed the voice, so nothing more is said here when it gives no set.
    if (!set)
        return kExitFailed;
    // All the facts are gathered before either form of output starts, so the JSON and the text
    // describe the same findings.
    const SetScan scan = set->scan();
    const PartHeader &header = set->header();
    const auto crc = CrcMagnitude(header.crcField);
    const auto recovery = FindRecoveryFiles(set->base(), &header);
    // Fills the shared report and returns before any text line is written, because standard output
    // must then hold nothing but the object. Missing parts do not change the status: the set was
    // shown, which is all this command promises.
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
        // Null, and not an empty list, stands for a set that stores no CRC. Otherwise there are
        // one or two candidates.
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
    Field(N_("name:"), header.name);
    Field(N_("length:"), Bytes(header.length));
    Field(N_("part size:"), Bytes(header.partSize));
    // An empty value means that the set was cut without a CRC. This is not the same as a stored 0,
    // which is a real CRC and is shown as one.
    if (crc) {
        const auto candidates = CrcCandidates(*crc);
        // Info reads no data and so cannot tell which of the two values is right. Both are shown,
        // unless the value is its own negation.
        if (candidates.size() > 1)
            Field(N_("crc-32:"), FillText(Tr("{X} or {Y} (the header keeps it without its sign: verify reads "
                                             "the data and prints the "
                                             "one)"),
                                          {{'X', Hex(candidates.front())}, {'Y', Hex(candidates.back())}}));
        else
            Field(N_("crc-32:"), Hex(candidates.front()));
    } else {
        Field(N_("crc-32:"), Tr("none stored (the set was cut without one)"));
    }
    Field(N_("header length:"), Bytes(header.headerLength));
    Field(N_("parts:"), std::to_string(set->count()));
    // A part that is there shows its size, and one of the wrong size also shows what was expected.
    // In the other states the scan has no size worth showing, only the state and the name.
    for (const auto &part : scan.parts) {
        if (part.state == PartState::Present)
            Entry(ConditionName(part.state), part.path, "  " + Bytes(part.actualSize));
        else if (part.state == PartState::WrongSize)
            Entry(ConditionName(part.state), part.path,
                  "  " + FillText(Tr("{n}, {s} expected"),
                                  {{'n', Bytes(part.actualSize)}, {'s', Bytes(part.expectedSize)}}));
        else
            Entry(ConditionName(part.state), part.path);
    }
    for (const auto &path : scan.extra)
        Entry(N_("extra"), path, "  " + Tr("(not part of the set)"));
    PrintRecovery(recovery);
    return kExitOk;
}

// Supplies only what is particular to this command: its options, its help page and what to do with
// the set. The first part's path and the common settings reach runOnSet through SetCommand.
class Info : public SetCommand {
public:
    // The Quietness parameter has no name because this command adds no quiet options: its output
    // is all it does.
    CLI::App &add(CLI::App &app, Quietness &) override {
        CLI::App &info =
            *app.add_subcommand("info", Help(H_("Show a set's header and which parts are there")));
        addFirst(info);
        AddJsonFlag(info, Help(H_("Print one JSON object (see the manual page)")));
        // The page is stored under the address of `info`. The parent parser owns that object, so
        // the address holds for as long as the parser lives.
        SetHelpPage(info, kInfoPage);
        return info;
    }

private:
    int runOnSet(const Common &common, const std::string &first) override { return RunInfo(common, first); }
};

} // namespace

// The class is local to this source, so other code can get the command only from here, as a plain
// Command that the caller owns.
std::unique_ptr<Command> InfoCommand() { return std::make_unique<Info>(); }

} // namespace brolo::cli
