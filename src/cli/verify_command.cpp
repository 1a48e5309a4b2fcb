// brolo-cli verify: a whole set checked, nothing written.

#include "catalogue.h"
#include "command.h"
#include "typed_paths.h"
#include "console.h"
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

#include <iostream>

namespace brolo::cli {
namespace {

// The statuses promised here must agree with what VerifyByRecovery and RunVerify return. A set
// that stores no CRC still exits 0 when its parts are all in place and readable, hence "where it
// has one".
const HelpPage kVerifyPage = {
    {H_("Reads every part and checks the data against the CRC stored in the first part, writing nothing. "
        "Names every missing or wrong-sized part and every file past the set, and prints the data's "
        "CRC-32 in hexadecimal, as rhash --crc32 prints it."),
     H_("When the set has recovery files, each part is checked against its own CRC from them, so a "
        "damaged part is named, part 0 included, with the stretches of it that do not match (bytes "
        "FROM-TO, counted from the part file's start), and the result says whether brolo-cli repair can "
        "rebuild what is lost. Recovery files are read only when something is lost; one whose data or "
        "header fails its CRC is named and not used.")},
    {"brolo-cli verify film.mkv.0", "brolo-cli verify film.mkv.0 --json"},
    H_("Exit status: 0 the set is whole (and its CRC matches, where it has one), 1 it is not, 2 usage "
       "error, 130 interrupted."),
};

// verify with recovery files (failures are said with --json too; result lines are quiet then): every part against its own CRC, and whether what is lost can be rebuilt.
int VerifyByRecovery(const Common &common, const std::string &first, const std::optional<PartSet> &header,
                     const RecoveryFiles &files, bool json) {
    const Voice &voice = common.voice;
    const RecoveryTrailer &set = files.set;
    // Progress is off with JSON even where the settings would show it. The handler goes in before
    // the long read, so an interrupt during the check can be acted on, and progress is ended
    // before the first message is said.
    CliHost host(voice, -1, ShowProgress(common) && !json);
    InstallInterruptHandler(host);
    const SetHealth health = CheckSetHealth(host, files);
    host.endProgress();
    // A value here is the exit status of a run that could not finish, its message already said.
    // Leaving now keeps a half-done check from being reported as the health of the set.
    if (const auto failed = SayFailure(voice, health.run, first))
        return *failed;
    // True only when there are two CRCs to compare: the data's was worked out, part 0's header was
    // read, and its field is not zero in magnitude. Lacking any of these, the set is not called
    // mismatched.
    const bool setCrcBad = health.dataCrc && header && CrcMagnitude(header->header().crcField) &&
                           !CrcMatchesField(*health.dataCrc, header->header().crcField);
    if (json) {
        JsonReport &out = Report();
        // The order of the tests decides which word wins. A mismatch is considered only for a
        // whole set; for a damaged one, another cut outranks unproven parts, and those outrank the
        // repair verdict. One unproven part in a set that is also repairable therefore gives
        // "unproven".
        out.setResult(health.whole() ? (setCrcBad ? "crc-mismatch" : "good")
                      : health.otherCut ? "other-cut"
                      : health.count(PartState::Unproven) > 0 ? "unproven"
                      : (health.repairable() ? "repairable" : "not-repairable"));
        out["first"] = Shown(first);
        out["crc32"] = health.dataCrc ? nlohmann::ordered_json(Hex(*health.dataCrc)) : nlohmann::ordered_json(nullptr);
        out["partCount"] = set.partCount;
        out["parts"] = PartsJson(health, set);
        // Only past the set: the check has already looked at every part.
        out["extra"] = PathsJson(header ? header->extraFiles() : std::vector<std::string>{});
        out["recovery"] = RecoveryJson(files, &health);
    } else {
        ListHealth(health, files, set);
    }
    const std::string count = std::to_string(set.partCount);
    // Every part can agree with the recovery files while the data disagrees with the CRC in the
    // first part's header. That is still a failure. Reading dataCrc here is sound because
    // setCrcBad implies it has a value.
    if (health.whole() && setCrcBad) {
        Say(voice.line(Line::VerifyCrcMismatch, first, {{'H', Hex(*health.dataCrc)}}));
        return kExitFailed;
    }
    if (health.whole()) {
        // The line that quotes a CRC is kept for sets whose header stores one; otherwise the
        // result rests on the recovery files alone, and the message says so.
        if (header && CrcMagnitude(header->header().crcField))
            ReportResult(common, voice.line(Line::VerifyGood, first, {{'N', count}, {'H', Hex(*health.dataCrc)}}));
        else
            ReportResult(common, voice.line(Line::VerifyByRecovery, first, {{'N', count}}));
        // Said after a good result as well, since the state of the recovery files is a separate
        // matter from that of the data. It does not change the exit status.
        SayProtectionLeft(voice, first, health, files);
        return kExitOk;
    }
    // Even a repairable set ends with the failure status, because the set as it stands is not
    // whole and this command rebuilds nothing.
    SayWhatIsLost(voice, first, health, Line::VerifyNotRepairable);
    SayProtectionLeft(voice, first, health, files);
    return kExitFailed;
}

// Takes one of two routes. Recovery files with at least one piece send the set to
// VerifyByRecovery; otherwise the parts are scanned by presence and size, and the data is read
// against the set's one CRC only if that scan is complete.
int RunVerify(const Common &common, const std::string &first, bool json) {
    const Voice &voice = common.voice;
    // With recovery files, every part is checked against its own CRC, part 0 lost or not.
    const auto opened = PartSet::Open(first, nullptr, true);
    // The search runs even when the set did not open, so a lost part 0 does not rule out this
    // route. Recovery files that yield no piece fall through to the plain check.
    if (const auto files = RecoveryOf(first, opened); files && !files->pieces.empty())
        return VerifyByRecovery(common, first, opened, *files, json);
    // Opened again only to say why it does not open.
    const auto set = opened ? opened : OpenSet(voice, first);
    if (!set)
        return kExitFailed;
    const SetScan scan = set->scan();
    VerifyReport report;
    // Preset because VerifyPartSet is skipped for an incomplete scan. The report then keeps this
    // kind, and no data is read to learn what the scan already shows.
    report.kind = VerifyReport::Incomplete;
    int bad = 0;
    for (const auto &part : scan.parts)
        bad += part.state != PartState::Present ? 1 : 0;
    if (scan.complete()) {
        CliHost host(voice, -1, ShowProgress(common) && !json);
        InstallInterruptHandler(host);
        report = VerifyPartSet(host, *set, scan);
        host.endProgress();
    }
    // Only these two kinds carry a CRC worth printing. For the others, "no-crc" included, the JSON
    // value is null rather than a number that could be taken for a result.
    const bool crcKnown = report.kind == VerifyReport::Good || report.kind == VerifyReport::CrcMismatch;
    if (json) {
        // Indexed by report.kind, so the words must stay in the order of the VerifyReport kinds. A
        // kind added or moved there needs the same change here, or the JSON names the wrong
        // result.
        static constexpr const char *kResults[] = {"good", "incomplete", "crc-mismatch", "no-crc", "read-failed",
                                                   "interrupted"};
        JsonReport &out = Report();
        out.setResult(kResults[report.kind]);
        out["first"] = Shown(first);
        out["crc32"] = crcKnown ? nlohmann::ordered_json(Hex(report.crc32)) : nlohmann::ordered_json(nullptr);
        out["partCount"] = set->count();
        out["parts"] = PartsJson(scan);
        out["extra"] = PathsJson(scan.extra);
        // Looked up afresh, since this route is also taken when recovery files exist but hold no
        // usable piece. No health is passed, as the parts were not checked against them.
        out["recovery"] = RecoveryJson(FindRecoveryFiles(set->base(), &set->header()));
    } else {
        for (const auto &path : scan.extra)
            Show(Tr("extra: {X} is past the set's last part and not part of it"), path);
        // Parts that are present print nothing, so a set in good order goes straight to its result
        // line.
        for (const auto &part : scan.parts) {
            if (part.state == PartState::Missing)
                Show(Tr("missing: {X}"), part.path);
            else if (part.state == PartState::WrongSize)
                Show(Tr("wrong size: {X} has {n}, {s} expected"), part.path, {},
                     {{'n', Bytes(part.actualSize)}, {'s', Bytes(part.expectedSize)}});
            else if (part.state == PartState::NotAFile)
                Show(Tr("not a regular file: {X} (a link, a folder or a device is never read)"), part.path);
        }
    }
    const std::string count = std::to_string(set->count());
    // Runs with JSON too: the report has been filled by now, and this settles the exit status and
    // the closing message.
    switch (report.kind) {
    case VerifyReport::Good:
        ReportResult(common, voice.line(Line::VerifyGood, first, {{'N', count}, {'H', Hex(report.crc32)}}));
        return kExitOk;
    case VerifyReport::NoCrc:
        ReportResult(common, voice.line(Line::VerifyNoCrc, first, {{'N', count}}));
        return kExitOk;
    case VerifyReport::CrcMismatch:
        Say(voice.line(Line::VerifyCrcMismatch, first, {{'H', Hex(report.crc32)}}));
        return kExitFailed;
    case VerifyReport::Incomplete:
        // The scan can be incomplete with no listed part at fault; the count is then given as 1,
        // so the message never speaks of zero parts.
        Say(voice.line(Line::VerifyIncomplete, first, {{'N', std::to_string(bad > 0 ? bad : 1)}}));
        return kExitFailed;
    case VerifyReport::ReadFailed:
        // Names the file that failed, which may be any part, not the one the user typed.
        Say(voice.line(Line::CannotRead, report.failedPath, {}, report.systemError));
        return kExitFailed;
    case VerifyReport::Cancelled:
        Say(voice.line(Line::Interrupted, first));
        return InterruptedStatus();
    }
    // Reached only by a kind the switch does not name, which is then treated as a failure rather
    // than a pass.
    return kExitFailed;
}

// Ties the check to the command line: add() declares the subcommand with its options and help
// page, and runOnSet() hands the parsed set to RunVerify.
class Verify : public SetCommand {
public:
    CLI::App &add(CLI::App &app, Quietness &quietness) override {
        CLI::App &verify =
            *app.add_subcommand("verify", Help(H_("Check a whole set without writing anything")));
        addFirst(verify);
        AddJsonFlag(
            verify,
            Help(H_("Print one JSON object: the result, the CRC-32, every part (see the manual page)")));
        quietness.addTo(verify);
        SetHelpPage(verify, kVerifyPage);
        return verify;
    }

private:
    int runOnSet(const Common &common, const std::string &first) override {
        return RunVerify(common, first, common.json);
    }
};

} // namespace

// The class is local to this source, so this factory is the one way to obtain the command.
std::unique_ptr<Command> VerifyCommand() { return std::make_unique<Verify>(); }

} // namespace brolo::cli
