// brolo-cli join: a part set rebuilt into its file, or down standard output.

#include "command.h"
#include "console.h"

#include "file_identity.h"
#include "join_engine.h"
#include "part_format.h"
#include "part_set.h"
#include "recovery.h"
#include "text_tools.h"

#include <CLI/CLI.hpp>

#include <cerrno>

namespace brolo::cli {
namespace {

constexpr const char *kJoinFooter = R"(
The file is rebuilt beside the parts (or in --out DIR) under the name its
first part stores. It is written under NAME.brolo-partial and takes its name
only once its length and CRC check out; an existing file is replaced only
then, and only after a yes at the terminal or with --force. A part that is
not there is asked for at the terminal (another disc); without one the join
stops, naming it.

With -o - (or --stdout) the bytes go to standard output and nothing is
created; the CRC is checked as they pass, so when it does not match they have
already been written, and the status is 1. --delete-parts is refused then.

--resume goes on from where an earlier join stopped: from the
NAME.brolo-partial file a killed join left, or from a NAME shorter than the
set that a stopped join left. The bytes already there are read back into the
CRC and not written again, and parts wholly before them need not be present;
the join says at which byte it resumed. Only for a set that carries a CRC. If
the final check fails, the file is put back as it was.

When a part is missing or damaged and the set has recovery files, the join
says so: brolo-cli repair rebuilds the part first.

Exit status: 0 done, 1 failed (an existing file is left as it was), 2 usage
error, 130 interrupted.

Examples:
  brolo-cli join /media/usb/film.mkv.0 -o ~/Videos
  brolo-cli join photos.tar.0 -o - | tar x
  brolo-cli join film.mkv.0 --resume
)";

// Why a file is not one a resumed join may go on in.
std::string NotOursReason(int why) {
    switch (why) {
    case kErrSymbolicLink:
        return "a symbolic link";
    case kErrNotRegularFile:
        return "not a regular file";
    case EPERM:
        return "another user's file";
    default:
        return "it has another name too (a hard link), which would change with it";
    }
}

std::string JoinFailure(const Voice &voice, const JoinResult &result, bool interactive, bool force) {
    switch (result.error) {
    case RunError::Cancelled:
        return voice.line(Line::Interrupted, "");
    case RunError::GaveUpWaiting:
        return interactive ? voice.line(Line::JoinStopped, "") : voice.line(Line::PartNotInserted, result.path);
    case RunError::NotASet:
        return voice.line(Line::NotASet, result.path);
    case RunError::FolderNotWritable:
        return voice.line(Line::FolderNotWritable, result.path, {}, WhyNotWritable(result.path));
    case RunError::TargetIsPart:
        return voice.line(Line::TargetIsPart, result.path);
    case RunError::ReplaceDeclined:
        return !interactive && !force ? voice.line(Line::TargetExists, result.path)
                                      : voice.line(Line::ReplaceDeclined, result.path);
    case RunError::NoPartsFound:
        return voice.line(Line::NoPartsFound, result.path, {{'N', std::to_string(result.partCount - 1)}});
    case RunError::PartMissing:
        return voice.line(Line::PartMissing, result.path);
    case RunError::PartWrongSize:
        return voice.line(Line::PartWrongSize, result.path,
                          {{'n', Bytes(result.size)},
                           {'s', Bytes(result.expectedSize)},
                           {'N', std::to_string(result.size)},
                           {'S', std::to_string(result.expectedSize)}});
    case RunError::PartialBusy:
        return voice.line(Line::PartialBusy, result.path);
    case RunError::PartialNotOurs:
        return voice.line(result.systemError == EPERM ? Line::PartialOfAnotherUser : Line::PartialNotOurs, result.path);
    case RunError::NotOurFile:
        return voice.line(Line::NotOurFile, result.path, {{'W', NotOursReason(result.systemError)}});
    case RunError::SourceChanged:
        return voice.line(Line::SourceChanged, result.path);
    case RunError::LengthMismatch:
        return voice.line(Line::LengthMismatch, result.path,
                          {{'g', Bytes(result.size)},
                           {'s', Bytes(result.expectedSize)},
                           {'G', ponComa(result.size)},
                           {'S', ponComa(result.expectedSize)}});
    case RunError::CrcMismatch:
        return voice.line(Line::CrcMismatch, result.path);
    case RunError::TargetTaken:
        return voice.line(Line::ResultKeptAs, result.path, {{'Y', result.otherPath}});
    case RunError::ResumeNeedsCrc:
        return voice.line(Line::ResumeNeedsCrc, result.path);
    case RunError::NotResumable:
        return voice.line(Line::NotResumable, result.path,
                          {{'n', Bytes(result.size)}, {'s', Bytes(result.expectedSize)}});
    // A cut's and a repair's own kinds never come from a join; the rest are the file layer's.
    case RunError::None:
    case RunError::SourceMissing:
    case RunError::BadPartSize:
    case RunError::BadRecovery:
    case RunError::SourceNotLonger:
    case RunError::TooManyParts:
    case RunError::NameNotStorable:
    case RunError::ForeignFile:
    case RunError::SourceIsPart:
    case RunError::NoTargetFolder:
    case RunError::RepairBusy:
    case RunError::NoRoom:
    case RunError::CutBusy:
    case RunError::SourceNotDeleted:
    case RunError::CannotCreate:
    case RunError::CannotRead:
    case RunError::CannotWrite:
        break;
    }
    return FileFailure(voice, result);
}

// A join that found the set short or damaged names the repair, when the set has recovery files.
void SayRepairHint(const Voice &voice, const std::string &first) {
    if (HasRecoveryFiles(BaseOfFirstPart(first)))
        Say(voice.line(Line::RepairHint, first, {{'X', first}}));
}

bool RepairCouldHelp(RunError error) {
    switch (error) {
    case RunError::NotASet:
    case RunError::NoPartsFound:
    case RunError::PartMissing:
    case RunError::PartWrongSize:
    case RunError::GaveUpWaiting:
    case RunError::LengthMismatch:
    case RunError::CrcMismatch:
        return true;
    // Nothing a repair rebuilds changes these.
    case RunError::None:
    case RunError::Cancelled:
    case RunError::SourceMissing:
    case RunError::BadPartSize:
    case RunError::BadRecovery:
    case RunError::SourceNotLonger:
    case RunError::TooManyParts:
    case RunError::NameNotStorable:
    case RunError::ForeignFile:
    case RunError::SourceIsPart:
    case RunError::FolderNotWritable:
    case RunError::NoTargetFolder:
    case RunError::TargetIsPart:
    case RunError::ReplaceDeclined:
    case RunError::PartialBusy:
    case RunError::PartialNotOurs:
    case RunError::RepairBusy:
    case RunError::NoRoom:
    case RunError::CutBusy:
    case RunError::NotOurFile:
    case RunError::ResumeNeedsCrc:
    case RunError::NotResumable:
    case RunError::SourceChanged:
    case RunError::TargetTaken:
    case RunError::SourceNotDeleted:
    case RunError::CannotCreate:
    case RunError::CannotRead:
    case RunError::CannotWrite:
        break;
    }
    return false;
}

// The first part, or what stands in its way; with recovery files beside it, the repair is named.
bool FirstPartReadable(const Voice &voice, const std::string &first) {
    const std::string problem = NotAFileLine(voice, first);
    if (problem.empty())
        return true;
    Say(problem);
    SayRepairHint(voice, first);
    return false;
}

// A header that the set's own recovery files prove damaged (a name or a size
// changed, the stored CRC still theirs) would rebuild the wrong file: refused.
bool HeaderAgreesWithRecovery(const Voice &voice, const std::string &first) {
    if (!IsFirstPartPath(first))
        return true;
    const std::string base = BaseOfFirstPart(first);
    const auto set = PartSet::Open(first);
    if (!set)
        return true;
    const auto files = FindRecoveryFiles(base, &set->header());
    if (files && !files->pieces.empty() && files->tie == FamilyTie::Proven && !files->headerAgrees()) {
        Say(voice.line(Line::HeaderDisagrees, first, {{'X', first}}));
        return false;
    }
    return true;
}

int RunJoin(const Common &common, const std::string &first, const std::string &out, bool noCrcCheck,
            bool deleteParts, bool force, bool resume) {
    const Voice &voice = common.voice;
    if (!FirstPartReadable(voice, first) || !HeaderAgreesWithRecovery(voice, first))
        return kExitFailed;
    if (!out.empty()) {
        if (!Passes(PrepareFolder(voice, out)))
            return kExitFailed;
    }
    CliHost host(voice, OpenTerminal(), ShowProgress(common));
    InstallInterruptHandler(host);
    host.checkCrc = !noCrcCheck;
    host.removeParts = deleteParts;
    host.force = force;
    host.targetFolder = out;
    JoinRequest request{first};
    request.resume = resume;
    const JoinResult result = JoinSet(request, host);
    host.endProgress();
    if (result.noCrcStored)
        Say(voice.line(Line::NoCrcNote, result.target));
    if (result.resumedAt >= 0)
        Result(common, voice.line(Line::Resumed, result.target, {{'N', ponComa(result.resumedAt)}}));
    // Ctrl-C, at a question or during the copy: nothing the run was about was changed.
    if (Interrupted() && !result.good()) {
        Say(voice.line(Line::Interrupted, ""));
        if (result.existingKept)
            Say(voice.line(Line::ExistingKept, result.target));
        if (resume && result.resumedAt >= 0)
            Say(voice.line(Line::ResumeKept, result.keptAs.empty() ? result.target : result.keptAs));
        return ExitInterrupted();
    }
    if (result.good()) {
        for (const auto &part : result.partsNotDeleted)
            Say(voice.line(Line::PartNotDeleted, part));
        Result(common, voice.line(Line::JoinDone, result.target, {{'n', Bytes(result.length)}}));
        return result.partsNotDeleted.empty() ? kExitOk : kExitFailed;
    }
    Say(JoinFailure(voice, result, host.interactive(), force));
    if (result.existingKept && result.error != RunError::NoPartsFound)
        Say(voice.line(Line::ExistingKept, result.target));
    const bool checkFailed = result.error == RunError::CrcMismatch || result.error == RunError::LengthMismatch;
    if (result.resumedAt >= 0 && checkFailed)
        Say(voice.line(Line::ResumeUndone, result.keptAs.empty() ? result.target : result.keptAs));
    else if (resume && (!result.keptAs.empty() || result.error == RunError::GaveUpWaiting))
        Say(voice.line(Line::ResumeKept, result.keptAs.empty() ? result.target : result.keptAs));
    else if (!result.keptAs.empty())
        Say(voice.line(Line::ResultKeptAs, result.keptAs, {{'Y', result.target}}));
    if (RepairCouldHelp(result.error))
        SayRepairHint(voice, first);
    return kExitFailed;
}

// A join down standard output: nothing is created, replaced or deleted.
int RunJoinStream(const Common &common, const std::string &first, bool noCrcCheck, bool force) {
    const Voice &voice = common.voice;
    if (!FirstPartReadable(voice, first) || !HeaderAgreesWithRecovery(voice, first))
        return kExitFailed;
    if (IsTerminal(Stream::Out) && !force) {
        Say(voice.line(Line::OutputIsTerminal, kStandardOutput));
        return kExitUsage;
    }
    CliHost host(voice, OpenTerminal(), ShowProgress(common));
    InstallInterruptHandler(host);
    host.checkCrc = !noCrcCheck;
    JoinRequest request{first};
    request.output = DescriptorOf(Stream::Out);
    const JoinResult result = JoinSet(request, host);
    host.endProgress();
    if (result.noCrcStored)
        Say(voice.line(Line::NoCrcNote, kStandardOutput));
    if (result.good()) {
        Result(common, voice.line(Line::JoinDone, kStandardOutput, {{'n', Bytes(result.length)}}));
        return kExitOk;
    }
    if (Interrupted()) {
        Say(voice.line(Line::Interrupted, ""));
        return ExitInterrupted();
    }
    switch (result.error) {
    case RunError::CrcMismatch:
        Say(voice.line(Line::StreamCrcMismatch, kStandardOutput));
        break;
    case RunError::CannotWrite:
        Say(voice.line(Line::CannotWrite, kStandardOutput, {}, result.systemError));
        break;
    case RunError::TargetIsPart:
        Say(voice.line(Line::OutputIsPart, kStandardOutput));
        break;
    // Worded as for a join into a file.
    case RunError::None:
    case RunError::Cancelled:
    case RunError::SourceMissing:
    case RunError::BadPartSize:
    case RunError::BadRecovery:
    case RunError::SourceNotLonger:
    case RunError::TooManyParts:
    case RunError::NameNotStorable:
    case RunError::ForeignFile:
    case RunError::SourceIsPart:
    case RunError::NotASet:
    case RunError::FolderNotWritable:
    case RunError::NoTargetFolder:
    case RunError::ReplaceDeclined:
    case RunError::NoPartsFound:
    case RunError::PartMissing:
    case RunError::PartWrongSize:
    case RunError::GaveUpWaiting:
    case RunError::PartialBusy:
    case RunError::PartialNotOurs:
    case RunError::RepairBusy:
    case RunError::NoRoom:
    case RunError::CutBusy:
    case RunError::NotOurFile:
    case RunError::ResumeNeedsCrc:
    case RunError::NotResumable:
    case RunError::SourceChanged:
    case RunError::LengthMismatch:
    case RunError::TargetTaken:
    case RunError::SourceNotDeleted:
    case RunError::CannotCreate:
    case RunError::CannotRead:
        Say(JoinFailure(voice, result, host.interactive(), force));
    }
    if (RepairCouldHelp(result.error))
        SayRepairHint(voice, first);
    return kExitFailed;
}

class Join : public Command {
public:
    CLI::App &add(CLI::App &app, Quietness &quietness) override {
        CLI::App &join = *app.add_subcommand("join", "Rebuild the file from its set, given its first part (.0)");
        join.add_option("FIRST", first_, "First part, ending in .0")->required();
        join.add_option("-o,--out", out_,
                        "Folder for the rebuilt file, made when missing (default: beside the parts); "
                        "- writes the bytes to standard output");
        join.add_flag("--stdout", toStdout_, "The same as -o -");
        join.add_flag("--no-crc-check", noCrcCheck_, "Skip the CRC check");
        join.add_flag("--delete-parts", deleteParts_, "Delete the parts after a good join");
        join.add_flag("-f,--force", force_,
                      "Replace an existing file without asking; with -o -, write even to a terminal");
        join.add_flag("--resume", resume_, "Go on from where an earlier join stopped (see below)");
        quietness.addTo(join);
        join.footer(kJoinFooter);
        return join;
    }

    int run(const Common &common) override {
        if (const auto refused = TakeFirstPart(common, first_))
            return *refused;
        if (toStdout_ || out_ == "-") {
            if (deleteParts_)
                return Usage("--delete-parts with -o -: a pipe can fail after the bytes have left; delete the parts "
                             "yourself once the data is safe");
            if (resume_)
                return Usage("--resume with -o -: what went down a pipe cannot be read back");
            return RunJoinStream(common, first_, noCrcCheck_, force_);
        }
        return RunJoin(common, first_, out_.empty() ? out_ : WholePath(out_), noCrcCheck_, deleteParts_, force_,
                       resume_);
    }

private:
    std::string first_, out_;
    bool toStdout_ = false, noCrcCheck_ = false, deleteParts_ = false, force_ = false, resume_ = false;
};

} // namespace

std::unique_ptr<Command> JoinCommand() { return std::make_unique<Join>(); }

} // namespace brolo::cli
