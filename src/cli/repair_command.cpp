// brolo-cli repair: lost or damaged parts rebuilt from the set's recovery files.

#include "catalogue.h"
#include "command.h"
#include "console.h"
#include "typed_paths.h"
#include "failure_line.h"
#include "health_report.h"
#include "help_text.h"
#include "json_output.h"

#include "part_format.h"
#include "part_set.h"
#include "path_rules.h"
#include "recovery.h"
#include "text_tools.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>

namespace brolo::cli {
namespace {

const HelpPage kRepairPage = {
    {H_("Rebuilds the set's missing and damaged parts from its recovery files (NAME.rec1, ...), part 0 "
        "included. Damage is found and rebuilt block by block (recovery files of version 2 or 3): each "
        "stripe, a few block rows of every part and piece of a group, gets back as many damaged blocks as "
        "it has sound piece blocks, so scattered damage in many parts is repaired with one piece per group. "
        "A part "
        "that is missing or of the wrong size is rebuilt under a temporary name and takes its own name "
        "once checked; a damaged part that is a file of yours with no other name gets only its rebuilt "
        "blocks, each checked, written in place (\"mended\"). When any stripe has lost more than its sound "
        "piece blocks, nothing is written.")},
    {"brolo-cli repair film.mkv.0", "brolo-cli repair film.mkv.0 && brolo-cli join film.mkv.0"},
    H_("Exit status: 0 the set is whole (rebuilt or already), 1 it is not, 2 usage error, 130 "
       "interrupted."),
};

// Rebuilds first and judges afterwards: the run's own failure is answered before the state of the
// parts, and success is said only once the set has been opened again and its CRC compared. Each
// early return has already said its reason, so a new check belongs before the Result lines.
int RunRepair(const Common &common, const std::string &first) {
    const Voice &voice = common.voice;
    // What Open gives is handed on untested, because a lost part 0 must not end the repair here;
    // whether there is something to work with is decided by the recovery files alone.
    const auto files = RecoveryOf(first, PartSet::Open(first, nullptr, true));
    // Two cases end here: no recovery files found, or files of which none can be used. In the
    // second the rejected ones are named, so that the user sees why files that do lie there did
    // not count.
    if (!files || files->pieces.empty()) {
        if (common.json) {
            Report()["first"] = Shown(first);
            Report()["recovery"] = RecoveryJson(files);
        } else if (files)
            for (const auto &path : files->untrusted)
                Show(Tr("recovery file not used: {X} (damaged, or of another set)"), path);
        Say(voice.line(Line::NoRecovery, first));
        return kExitFailed;
    }
    CliHost host(voice, -1, ShowProgress(common));
    InstallInterruptHandler(host);
    const SetHealth health = RepairSet(host, *files);
    host.endProgress();
    if (common.json) {
        JsonReport &out = Report();
        out["first"] = Shown(first);
        // The CRC is null in the object when the run came to none, so the field is present in
        // either case.
        out["crc32"] = health.dataCrc ? nlohmann::ordered_json(Hex(*health.dataCrc)) : nlohmann::ordered_json(nullptr);
        out["partCount"] = files->set.partCount;
        out["parts"] = PartsJson(health, files->set);
        out["recovery"] = RecoveryJson(files, &health);
        // Recovery files made again count as a repair too: a set with every part sound and one
        // .rec file remade is "repaired", while a whole set where nothing was touched is
        // "nothing-to-repair".
        out.setResult(health.whole()
                          ? (health.count(PartState::Rebuilt) > 0 || !health.rebuiltPieces.empty() ? "repaired"
                                                                                                    : "nothing-to-repair")
                          : "not-repaired");
    } else {
        ListHealth(health, *files, files->set);
    }
    if (const auto failed = SayFailure(voice, health.run, first))
        return *failed;
    // Taken before the general case below, so that a set with parts of another cut or unproven
    // parts is told what is lost, and not how much more it needs.
    if (!health.whole() && (health.otherCut || health.count(PartState::Unproven) > 0)) {
        SayWhatIsLost(voice, first, health, Line::RepairImpossible);
        return kExitFailed;
    }
    if (!health.whole()) {
        // Only the first such part is named. The index found in `parts` is used in `partPaths`, so
        // the two lists must keep the same order and length.
        const auto notAFile = std::find(health.parts.begin(), health.parts.end(), PartState::NotAFile);
        if (notAFile != health.parts.end())
            Say(voice.line(Line::RepairNotAFile, health.partPaths[static_cast<std::size_t>(notAFile - health.parts.begin())]));
        else {
            SayWhatMoreItNeeds(voice, first, health);
            // A piece found damaged only on the way may stop a later group after earlier ones were rebuilt.
            Say(BeyondRepairLine(voice,
                                 health.count(PartState::Rebuilt) > 0
                                     ? Line::RepairPartly
                                     : Line::RepairImpossible,
                                 first, health));
        }
        return kExitFailed;
    }
    const int rebuilt = health.count(PartState::Rebuilt);
    // The count comes from what the recovery files say of the set, which is known even when part 0
    // was lost at the start.
    const std::string all = std::to_string(files->set.partCount);
    // The whole set, part 0's header included, checked as it now lies.
    const auto set = PartSet::Open(first, nullptr, true);
    // The set opened at the start, if there was one, dates from before the repair. This fresh one
    // supplies the header whose CRC is compared below, so without it the success lines could not
    // be reached honestly.
    if (!set) {
        Say(voice.line(Line::NotASet, first));
        return kExitFailed;
    }
    const bool hasCrc = CrcMagnitude(set->header().crcField).has_value();
    // A set whose header holds no CRC skips this comparison, and its success line is then the one
    // that makes no claim of a CRC.
    if (hasCrc && !CrcMatchesField(*health.dataCrc, set->header().crcField)) {
        Say(voice.line(Line::VerifyCrcMismatch, first, {{'H', Hex(*health.dataCrc)}}));
        return kExitFailed;
    }
    const int remade = static_cast<int>(health.rebuiltPieces.size());
    const std::string remadeWord = Counted(remade, "recovery file", "recovery files");
    // The line follows from two counts, parts rebuilt and recovery files remade. With 0 and 2 it
    // is RepairRecoveryOnly, with 0 and 0 RepairNothing, with 3 and 0 RepairDone or
    // RepairDoneNoCrc; with 3 and 2 one of those last two is followed by RepairRecoveryToo.
    if (rebuilt == 0 && remade > 0)
        Result(common, voice.line(Line::RepairRecoveryOnly, first, {{'N', remadeWord}, {'M', all}}));
    else if (rebuilt == 0)
        Result(common, voice.line(Line::RepairNothing, first, {{'M', all}}));
    else if (hasCrc)
        Result(common, voice.line(Line::RepairDone, first,
                                  {{'N', PartsWord(rebuilt)}, {'M', all}, {'H', Hex(*health.dataCrc)}}));
    else
        Result(common, voice.line(Line::RepairDoneNoCrc, first, {{'N', PartsWord(rebuilt)}, {'M', all}}));
    if (rebuilt > 0 && remade > 0)
        Result(common, voice.line(Line::RepairRecoveryToo, first, {{'N', remadeWord}}));
    // What could not be made again (another name or owner, a first-version
    // family, a failure of its own) is said; the parts stand as repaired.
    if (!health.piecesRun.good())
        (void)SayFailure(voice, health.piecesRun, first);
    // Said last, once it is settled which recovery files could be remade; it leaves the status at
    // 0, since the parts themselves are whole.
    SayProtectionLeft(voice, first, health, *files);
    return kExitOk;
}

class Repair : public SetCommand {
public:
    CLI::App &add(CLI::App &app, Quietness &quietness) override {
        CLI::App &repair = *app.add_subcommand(
            "repair", Help(H_("Rebuild lost or damaged parts from the set's recovery files")));
        // The help text is given here in place of the usual one because the path need not lead to
        // a file: it only has to name the set.
        addFirst(repair, Help(H_("First part, ending in .0 (it may be the part that is lost)")));
        quietness.addTo(repair);
        AddJsonFlag(
            repair,
            Help(H_("Print one JSON object: every part's state after the repair (see the manual page)")));
        SetHelpPage(repair, kRepairPage);
        return repair;
    }

private:
    int runOnSet(const Common &common, const std::string &first) override { return RunRepair(common, first); }
};

} // namespace

std::unique_ptr<Command> RepairCommand() { return std::make_unique<Repair>(); }

} // namespace brolo::cli
