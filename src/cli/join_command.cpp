// brolo-cli join: a part set rebuilt into its file, or down standard output.

#include "catalogue.h"
#include "command.h"
#include "console.h"
#include "failure_line.h"
#include "help_text.h"
#include "messages.h"

#include "file_helpers.h"
#include "file_identity.h"
#include "json_output.h"
#include "typed_paths.h"
#include "join_engine.h"
#include "part_format.h"
#include "recovery.h"
#include "part_set.h"
#include "path_rules.h"
#include "rescue.h"
#include "scope_exit.h"
#include "text_tools.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace brolo::cli {
namespace {

// Handed to SetHelpPage in Join::add. Several sentences here describe rules enforced in runOnSet,
// such as the refusal of --delete-parts with -o - or with --no-crc-check, so a rule changed there
// needs its sentence changed here.
const HelpPage kJoinPage = {
    {H_("The file is rebuilt beside the parts (or in --out DIR) under the name its first part stores. It "
        "is written under NAME.brolo-partial and takes its name only once its length and CRC check out; "
        "an existing file is replaced only then, and only after a yes at the terminal or with --force. A "
        "part that is not there is asked for at the terminal (another disc); without one the join stops, "
        "naming it. A join that stops early keeps what it wrote as NAME.brolo-partial (--resume goes on "
        "from it); one whose check fails keeps its bytes there too, never under NAME, and the next join "
        "replaces them."),
     H_("With -o - (or --stdout) the bytes go to standard output and nothing is created; the CRC is "
        "checked as they pass, so when it does not match they have already been written, and the status "
        "is 1. --delete-parts is refused then."),
     H_("--resume goes on from where an earlier join stopped: from the NAME.brolo-partial file a killed "
        "join left, or from a NAME shorter than the set that a stopped join left. The bytes already there "
        "are read back into the CRC and not written again, and parts wholly before them need not be "
        "present; the join says at which byte it resumed. Only for a set that carries a CRC. If the final "
        "check fails, the file stays NAME.brolo-partial, and a join without --resume starts again."),
     H_("When a set that stores a CRC is joined with --delete-parts, the CRC is checked: parts go only "
        "once the data matched it (--no-crc-check with it is refused)."),
     H_("When a part is missing or damaged and the set's recovery files can rebuild it, the join says so: "
        "brolo-cli repair rebuilds the part first. A set whose stored name this system cannot give a file "
        "(CON or aux.txt on Windows) is joined with --name NAME.")},
    {"brolo-cli join /media/usb/film.mkv.0 -o ~/Videos", "brolo-cli join photos.tar.0 -o - | tar x",
     "brolo-cli join film.mkv.0 --resume"},
    H_("Exit status: 0 done, 1 failed (an existing file is left as it was), 2 usage error, 130 "
       "interrupted."),
};

// The join's fields of the JSON report.
void ReportJoin(const std::string &first, const JoinResult &result, bool toTarget, bool crcChecked) {
    // Only the fields of this command are filled in; the common ones, such as the status, are
    // written by finish().
    JsonReport &out = Report();
    out["first"] = Shown(first);
    out["target"] = toTarget && !result.target.empty() ? nlohmann::ordered_json(Shown(result.target))
                                                       : nlohmann::ordered_json(nullptr);
    // The length is given for a good join only, so a reader of the JSON cannot take the length of
    // a stopped join for that of a rebuilt file.
    out["length"] = result.good() ? nlohmann::ordered_json(result.length) : nlohmann::ordered_json(nullptr);
    // True needs all three: a good join, checking left on, and a CRC in the set. A good join of a
    // set without a CRC therefore reports false even though --no-crc-check was not given.
    out["crcChecked"] = result.good() && crcChecked && !result.noCrcStored;
    // A negative value means the join did not resume. Zero is a valid position and is printed as
    // 0, not as null.
    out["resumedAt"] = result.resumedAt >= 0 ? nlohmann::ordered_json(result.resumedAt) : nlohmann::ordered_json(nullptr);
    auto kept = nlohmann::ordered_json::array();
    for (const auto &part : result.partsNotDeleted)
        kept.push_back(Shown(part));
    // Starts as an array, so a join that left no part behind prints [] where a run that never got
    // this far keeps null.
    out["partsNotDeleted"] = kept;
}

// A join that found the set short or damaged names the repair, when the
// set's recovery files can in fact rebuild what is wrong.
void SayRepairHint(const Voice &voice, const std::string &first) {
    // The judging runs on a fresh RunHost, so the settings put on the join's own host, such as
    // force and removeParts, do not carry over into it.
    RunHost quiet;
    if (JudgeRescue(quiet, first).canRebuild)
        Say(voice.line(Line::RepairHint, first, {{'X', Named(first)}}));
}

// Kinds that tell of a lost or damaged part, which a repair can rebuild.
bool RepairCouldHelp(RunError error) {
    // A kind not listed here gets no hint at the end of a join. A new RunError that a lost or
    // damaged part can cause has to be added, or its failure line will stand without the repair
    // being named.
    constexpr RunError kLosses[] = {RunError::NotASet,       RunError::NoPartsFound,   RunError::PartMissing,
                                    RunError::PartWrongSize, RunError::GaveUpWaiting,  RunError::LengthMismatch,
                                    RunError::CrcMismatch};
    return std::find(std::begin(kLosses), std::end(kLosses), error) != std::end(kLosses);
}

// What a join deleted: "6 parts, NAME.0 to NAME.5, and NAME.rec1".
std::string DeletedNamed(const std::string &first, const std::vector<std::string> &deleted) {
    const std::string base = BaseOfFirstPart(first);
    std::vector<std::string> parts, others;
    // The order within each group is kept. NamedRange below is given the first and last part, so
    // the range reads rightly only when the deleted parts come in ascending order.
    for (const std::string &path : deleted)
        (RecoveryNumberOf(path, base) > 0 ? others : parts).push_back(path);
    std::string text;
    // front() and back() need at least one part; with recovery files alone the text starts with
    // the first of those.
    if (!parts.empty())
        text = Counted(static_cast<int>(parts.size()), "part", "parts") + ", " +
               NamedRange(parts.front(), parts.back());
    // The separator depends on what is already there. After "6 parts, ..." with rec1 and rec2, i =
    // 0 adds ", " and i = 1, the last, adds ", and ". With no parts before them, the first name
    // gets no separator.
    for (std::size_t i = 0; i < others.size(); ++i)
        text += (text.empty() ? "" : i + 1 == others.size() ? Tr(", and ") : ", ") + NamedFile(others[i]);
    return text;
}

// The first part, or what stands in its way; with recovery files beside it, the repair is named.
bool FirstPartReadable(const Voice &voice, const std::string &first) {
    // An empty line means nothing stands in the way. Otherwise the line is said here, so callers
    // only return kExitFailed and add no message of their own.
    const std::string problem = NotAFileLine(voice, first);
    if (problem.empty())
        return true;
    Say(problem);
    SayRepairHint(voice, first);
    return false;
}

// Joins into a file: checks the first part, prepares the folder, runs JoinSet, then sorts the
// outcome into interrupted, good or failed. The JSON fields are filled right after JoinSet, ahead
// of those three branches, so each outcome carries them; a return before JoinSet leaves them null.
int RunJoin(const Common &common, const std::string &first, const std::string &out, bool noCrcCheck,
            bool deleteParts, bool force, bool resume, const std::string &name) {
    const Voice &voice = common.voice;
    if (!FirstPartReadable(voice, first))
        return kExitFailed;
    // A refused join leaves no folder it made.
    MadeFolders made;
    // Set only once the result is good. The guard captures it by reference and reads it on the way
    // out, so each earlier or failing return takes the folders back. Both it and made are declared
    // before the guard because locals are destroyed in reverse order and the guard still uses
    // them.
    bool joined = false;
    ScopeExit takeBack([&] {
        if (!joined)
            made.takeBack();
    });
    if (!out.empty()) {
        // A failure here also passes through the guard, which takes back folders recorded in made
        // before the failure. An empty out skips this step, since the file then goes beside the
        // parts.
        if (!Passes(PrepareFolder(voice, out, &made)))
            return kExitFailed;
    }
    CliHost host(voice, OpenTerminal(), ShowProgress(common));
    // Installed before JoinSet starts, so that a Ctrl-C during the questions or the copy is
    // noticed and ends in the interrupted branch below.
    InstallInterruptHandler(host);
    host.checkCrc = !noCrcCheck;
    host.removeParts = deleteParts;
    host.force = force;
    host.targetFolder = out;
    JoinRequest request{first};
    request.resume = resume;
    request.name = name;
    const JoinResult result = JoinSet(request, host);
    // Comes before the first Say, so that no message is written into a progress display still in
    // use.
    host.endProgress();
    if (common.json)
        ReportJoin(first, result, true, !noCrcCheck);
    if (result.noCrcStored)
        Say(voice.line(Line::NoCrcNote, result.target));
    if (result.resumedAt >= 0)
        Result(common, voice.line(Line::Resumed, result.target, {{'N', ponComa(result.resumedAt)}}));
    // Ctrl-C, at a question or during the copy: nothing the run was about was changed.
    if (Interrupted() && !result.good()) {
        // A Ctrl-C that came too late to stop the join does not lead here: its result is good and
        // is reported as done.
        Say(voice.line(Line::Interrupted, first));
        if (result.existingKept)
            Say(voice.line(Line::ExistingKept, result.target));
        if (!result.keptAs.empty())
            Say(voice.line(Line::ResumeKept, result.keptAs));
        return InterruptedStatus();
    }
    if (result.good()) {
        // Set before anything is said about leftover parts: the file is rebuilt, so its folder
        // must stay even when the status below is kExitFailed.
        joined = true;
        for (const auto &part : result.partsNotDeleted)
            Say(voice.line(Line::PartNotDeleted, part));
        Result(common, voice.line(Line::JoinDone, result.target, {{'n', Bytes(result.length)}}));
        if (!result.deleted.empty())
            Result(common, voice.line(Line::PartsDeleted, first, {{'X', DeletedNamed(first, result.deleted)}}));
        // A good join can still exit with 1. If one of six parts could not be deleted, the user
        // sees PartNotDeleted for it and JoinDone for the file, and a script learns from the
        // status that the deletion was incomplete.
        return result.partsNotDeleted.empty() ? kExitOk : kExitFailed;
    }
    Say(FailureLine(voice, result, {FailureContext::Pipe::None, {}, nullptr, host.interactive(), force, first}));
    if (result.existingKept && result.error != RunError::NoPartsFound)
        Say(voice.line(Line::ExistingKept, result.target));
    // Bytes that failed the check are no base for --resume, so they get MismatchKept and not
    // ResumeKept. ResumeUndone is added only when this very run had resumed.
    if (!result.keptAs.empty() && result.keptFailedCheck) {
        Say(voice.line(Line::MismatchKept, result.keptAs));
        if (result.resumedAt >= 0)
            Say(voice.line(Line::ResumeUndone, result.keptAs));
    } else if (!result.keptAs.empty()) {
        Say(voice.line(Line::ResumeKept, result.keptAs));
    }
    if (RepairCouldHelp(result.error))
        SayRepairHint(voice, first);
    return kExitFailed;
}

// A join down standard output: nothing is created, replaced or deleted.
int RunJoinStream(const Common &common, const std::string &first, bool noCrcCheck, bool force) {
    const Voice &voice = common.voice;
    if (!FirstPartReadable(voice, first))
        return kExitFailed;
    // Tested before JoinSet, so a refusal writes no byte of the file to the terminal. Output that
    // goes to a file or pipe passes without --force.
    if (IsTerminal(Stream::Out) && !force) {
        Say(voice.line(Line::OutputIsTerminal, kStandardOutput));
        return kExitUsage;
    }
    CliHost host(voice, OpenTerminal(), ShowProgress(common));
    InstallInterruptHandler(host);
    // Only the CRC setting is passed on to the host; removeParts, force and targetFolder keep
    // their defaults, as there is no target file here.
    host.checkCrc = !noCrcCheck;
    JoinRequest request{first};
    // This descriptor is what sets the request apart from that of RunJoin and sends the bytes to
    // standard output.
    request.output = DescriptorOf(Stream::Out);
    const JoinResult result = JoinSet(request, host);
    host.endProgress();
    if (result.noCrcStored)
        Say(voice.line(Line::NoCrcNote, kStandardOutput));
    // Tested ahead of Interrupted(), so a stream that was completed counts as done even if Ctrl-C
    // came at its very end.
    if (result.good()) {
        Result(common, voice.line(Line::JoinDone, kStandardOutput, {{'n', Bytes(result.length)}}));
        return kExitOk;
    }
    if (Interrupted()) {
        Say(voice.line(Line::Interrupted, first));
        return InterruptedStatus();
    }
    Say(FailureLine(voice, result, {FailureContext::Pipe::Output, {}, nullptr, host.interactive(), force, first}));
    if (RepairCouldHelp(result.error))
        SayRepairHint(voice, first);
    return kExitFailed;
}

// The join subcommand. add() binds the options to the members below by reference, CLI11 writes
// them while parsing, and runOnSet reads them afterwards, so the object must outlive the parse.
class Join : public SetCommand {
public:
    CLI::App &add(CLI::App &app, Quietness &quietness) override {
        CLI::App &join =
            *app.add_subcommand("join", Help(H_("Rebuild the file from its set, given its first part (.0)")));
        addFirst(join);
        join.add_option("-o,--out", out_,
                        Help(H_("Folder for the rebuilt file, made when missing (default: beside the parts); "
                                "- writes the bytes to standard output")))
            ->type_name("DIR");
        join.add_flag("--stdout", toStdout_, Help(H_("The same as -o -")));
        join.add_flag("--no-crc-check", noCrcCheck_, Help(H_("Skip the CRC check")));
        join.add_flag(
            "--delete-parts", deleteParts_,
            Help(H_(
                "Delete the parts after a good join, and the recovery files its CRC proves the set's own")));
        join.add_flag(
            "-f,--force", force_,
            Help(H_("Replace an existing file without asking; with -o -, write even to a terminal")));
        join.add_flag("--resume", resume_, Help(H_("Go on from where an earlier join stopped (see below)")));
        // Kept so that runOnSet can ask whether the option was given: name_ is empty both without
        // --name and after --name "".
        nameOption_ =
            join.add_option("--name", name_,
                            Help(H_("Name the rebuilt file NAME, not as the set's first part does")))
                ->type_name("NAME");
        AddJsonFlag(join, Help(H_("Print one JSON object: the file rebuilt (see the manual page)")));
        quietness.addTo(join);
        SetHelpPage(join, kJoinPage);
        return join;
    }

private:
    int runOnSet(const Common &common, const std::string &first) override {
        // Given but empty is a mistake, not a wish for the stored name, which comes without --name.
        if (nameOption_ != nullptr && nameOption_->count() > 0 && name_.empty())
            return Usage(Tr("--name \"\": an empty name; leave --name out for the name the set stores"));
        // Both spellings lead here, and the refusals come before RunJoinStream, so a wrong
        // combination of options sends nothing down the pipe.
        if (toStdout_ || out_ == "-") {
            if (deleteParts_)
                return Usage(Tr(
                    "--delete-parts with -o -: a pipe can fail after the bytes have left; delete the parts "
                    "yourself once the data is safe"));
            if (resume_)
                return Usage(Tr("--resume with -o -: what went down a pipe cannot be read back"));
            if (!name_.empty())
                return Usage(Tr("--name with -o -: the bytes go to standard output, which has no name"));
            if (common.json)
                return Usage(Tr("--json with -o -: standard output carries the data"));
            return RunJoinStream(common, first, noCrcCheck_, force_);
        }
        // Separators are tested first, so that "sub/film.mkv" gets the message pointing to --out
        // and not the general one about names the system cannot store.
        if (!name_.empty()) {
            if (std::any_of(name_.begin(), name_.end(), IsPathSeparator))
                return Usage(FillText(Tr("--name {X}: a name without a folder; the folder is --out"),
                                      {{'X', Printable(name_)}}));
            if (!IsPlainFileName(name_))
                return Usage(FillText(Tr("--name {X}: not a name this system can give a file: {W}"),
                                      {{'X', Printable(name_)}, {'W', WhyNotStorable(name_, true)}}));
        }
        // Only a set that opens and stores a CRC is refused. One without a CRC goes on, as there
        // is no check to skip, and one that does not open goes on to RunJoin, which reports what
        // is wrong.
        if (deleteParts_ && noCrcCheck_) {
            // Deleting parts whose data was never checked could delete the only good copy of damaged bytes.
            if (const auto set = PartSet::Open(first, nullptr, true);
                set && CrcMagnitude(set->header().crcField))
                return Usage(
                    Tr("--delete-parts with --no-crc-check: the set stores a CRC, and its parts are deleted "
                       "only once the data matched it; drop --no-crc-check"));
        }
        // An empty out_ is passed on as it is, because RunJoin reads empty as "beside the parts";
        // only a folder really given goes through WholePath.
        return RunJoin(common, first, out_.empty() ? out_ : WholePath(out_), noCrcCheck_, deleteParts_, force_,
                       resume_, name_);
    }

    std::string out_, name_;
    CLI::Option *nameOption_ = nullptr;
    bool toStdout_ = false, noCrcCheck_ = false, deleteParts_ = false, force_ = false, resume_ = false;
};

} // namespace

// Join sits in the unnamed namespace, so other files can get one only through this function.
std::unique_ptr<Command> JoinCommand() { return std::make_unique<Join>(); }

} // namespace brolo::cli
