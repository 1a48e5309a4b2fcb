// brolo-cli protect: recovery files for a set cut without them, or anew with another R.

#include "catalogue.h"
#include "command.h"
#include "console.h"
#include "failure_line.h"
#include "health_report.h"
#include "help_text.h"
#include "json_output.h"
#include "messages.h"
#include "typed_paths.h"
#include "usage_check.h"

#include "file_helpers.h"
#include "part_set.h"
#include "path_rules.h"
#include "recovery.h"
#include "text_tools.h"

#include <CLI/CLI.hpp>

namespace brolo::cli {
namespace {

// The page has its paragraphs first, then the example commands, then the exit statuses. What it
// says of the statuses has to stay true of the values RunProtect returns.
const HelpPage kProtectPage = {
    {H_("Writes recovery files NAME.rec1, NAME.rec2... beside a set cut without --recovery, as a cut with "
        "--recovery R would have: any R lost or damaged parts of each group of 255 - R parts, and damaged "
        "blocks scattered over the parts, R x h in each stripe of h block rows, can then be rebuilt with "
        "brolo-cli repair. The set is read once: "
        "every part must be there, and its data must match the CRC the set stores (a set cut with "
        "--no-crc is refused: recovery files made from wrong parts would rebuild them wrong). Run on a "
        "set that has recovery files, it makes them anew with the R given, and the earlier ones go once "
        "the new ones are written and flushed. A file at a recovery name that is not this set's makes it "
        "refuse.")},
    {"brolo-cli protect film.mkv.0 -r 1", "brolo-cli protect film.mkv.0 --recovery 3"},
    H_("Exit status: 0 the recovery files are written, 1 they are not (nothing of them is left), 2 usage "
       "error, 130 interrupted."),
};

// Opens the set, says what the recovery files will cost, has ProtectSet write them, and only then
// turns the outcome into lines and a status. The set must open from its first part here, unlike in
// repair, where that part may be the lost one.
int RunProtect(const Common &common, const std::string &first, int recovery) {
    const Voice &voice = common.voice;
    const auto set = OpenSet(voice, first);
    if (!set)
        return kExitFailed;
    Result(common, RecoveryPlanLine(voice, first, recovery, set->count()));
    CliHost host(voice, -1, ShowProgress(common));
    InstallInterruptHandler(host);
    const ProtectResult result = ProtectSet(host, *set, recovery);
    // The progress display is ended before anything else is said, so that no result or failure
    // line lands in the middle of it.
    host.endProgress();
    if (common.json) {
        JsonReport &out = Report();
        out["first"] = Shown(first);
        // After a failed run only `first` is set here, so a script has to look at the outcome
        // before it reads crc32, recoveryFiles or replaced.
        if (result.run.good()) {
            out["crc32"] = Hex(result.dataCrc);
            out["recoveryFiles"] = RecoveryPathsJson(set->base(), result.files);
            out["replaced"] = result.replaced;
        }
    }
    // Nothing was rebuilt: what failed is the parts' own data.
    if (result.run.error == RunError::CrcMismatch) {
        Say(voice.line(Line::ProtectCrcMismatch, first, {{'H', Hex(result.dataCrc)}}));
        return kExitFailed;
    }
    // A value means that the run failed, its line has been said and the value is the exit status;
    // no value lets the success line follow.
    if (const auto failed = SayFailure(voice, result.run, first, true))
        return *failed;
    // Recovery files count from 1, so the last number is the count itself: 3 files run from
    // NAME.rec1 to NAME.rec3.
    const std::string files = Counted(result.files, "recovery file", "recovery files") + ", " +
                              NamedRange(RecoveryPath(set->base(), 1), RecoveryPath(set->base(), result.files));
    // The blank before "in place of" belongs to the inserted text, so that {O} leaves no double
    // blank in the sentence when nothing was replaced.
    const std::string earlier =
        result.replaced > 0 ? FillText(Tr(" in place of {N}"),
                                       {{'N', Counted(result.replaced, "earlier one", "earlier ones")}})
                            : "";
    Result(common,
           voice.line(
               Line::ProtectDone, first,
               {{'N', files}, {'O', earlier}, {'R', AnyCanBeRebuilt(recovery)}, {'H', Hex(result.dataCrc)}}));
    return kExitOk;
}

class Protect : public SetCommand {
public:
    CLI::App &add(CLI::App &app, Quietness &quietness) override {
        CLI::App &protect = *app.add_subcommand(
            "protect", Help(H_("Add recovery files to a set that has none, or make them anew")));
        addFirst(protect);
        TakesWholeNumber(
            protect.add_option(
                "-r,--recovery", recovery_,
                Help(H_("Recovery pieces per group: any R lost or damaged parts can be rebuilt (1 to 64)"))))
            ->type_name("R")
            ->required();
        quietness.addTo(protect);
        AddJsonFlag(protect,
                    Help(H_("Print one JSON object: the recovery files written (see the manual page)")));
        SetHelpPage(protect, kProtectPage);
        return protect;
    }

private:
    int runOnSet(const Common &common, const std::string &first) override {
        // The range of R is checked before the set is opened, so a bad number ends as a usage
        // error whatever state the set is in.
        if (const std::string problem = RecoveryCountProblem(recovery_); !problem.empty())
            return Usage(problem);
        return RunProtect(common, first, recovery_);
    }

    // A plain int is enough, where split has an optional: the option is required, so "not given"
    // never has to be told from 0.
    int recovery_ = 0;
};

} // namespace

std::unique_ptr<Command> ProtectCommand() { return std::make_unique<Protect>(); }

} // namespace brolo::cli
