// brolo-cli: the part-set engine from a terminal or a script.

#include "cli_host.h"
#include "cli_texts.h"
#include "console.h"
#include "language.h"
#include "size_argument.h"

#include "file_helpers.h"
#include "file_io.h"
#include "join_engine.h"
#include "part_format.h"
#include "part_set.h"
#include "path_rules.h"
#include "recovery.h"
#include "split_engine.h"
#include "text_tools.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>

#ifndef BROLO_VERSION
#define BROLO_VERSION "unknown"
#endif

namespace brolo::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
const int kExitInterrupted = InterruptedStatus();

constexpr const char *kStandardInput = "standard input";
constexpr const char *kStandardOutput = "standard output";

constexpr const char *kUsage =
    "usage: brolo-cli {split SOURCE|join FIRST.0|info FIRST.0|verify FIRST.0|repair FIRST.0|help [COMMAND]} "
    "[options]; "
    "brolo-cli --help for more";

std::atomic<CliHost *> g_host{nullptr};
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<CliHost *>::is_always_lock_free);

// Runs in a signal handler (or, on Windows, on the console's own thread): lock-free atomic stores only.
void OnInterrupt() {
    g_interrupted.store(true);
    if (CliHost *host = g_host.load())
        host->setCancelFlag();
}

void InstallInterruptHandler(CliHost &host) {
    g_host.store(&host);
    CatchInterrupt(OnInterrupt);
}

// Messages go to standard error, one line each.
void Say(const std::string &line) { std::cerr << line << '\n'; }

// Says a check's problem, if it found one; true when there is none.
bool Passes(const std::string &problem) {
    if (!problem.empty())
        Say(problem);
    return problem.empty();
}

struct Common {
    Voice voice;
    // 1: no progress; 2: no result lines either, only failures.
    int quiet = 0;
};

bool ShowProgress(const Common &common) { return common.quiet == 0 && IsTerminal(Stream::Err); }
void Result(const Common &common, const std::string &line) {
    if (common.quiet < 2)
        Say(line);
}

// What stands in the way of reading `path` as a regular file, as a line; "" when nothing does.
std::string NotAFileLine(const Voice &voice, const std::string &path, Line missing = Line::NoSuchFile) {
    const NameStatus status = StatusOfLinkedName(path);
    if (!status.exists())
        return status.error == ENOENT ? voice.line(missing, path)
                                      : voice.line(Line::CannotRead, path, {}, status.error);
    if (status.kind == NameStatus::Folder)
        return voice.line(Line::IsADirectory, path);
    if (status.kind != NameStatus::Regular)
        return voice.line(Line::NotRegularFile, path);
    return "";
}

// The system's reason a folder found unwritable is so; EACCES when it gives none.
int WhyNotWritable(const std::string &folder) {
    const int error = WriteAccessTo(folder);
    return error != 0 ? error : EACCES;
}

// A folder to write in: made when missing (as 7z -o does), then tried. A line when it cannot be.
std::string PrepareFolder(const Voice &voice, const std::string &folder) {
    NameStatus status = StatusOfLinkedName(folder);
    if (!status.exists()) {
        std::string path = folder;
        while (path.size() > 1 && IsPathSeparator(path.back()))
            path.pop_back();
        if (!MakeFolderPath(path))
            return voice.line(Line::CannotCreate, folder, {}, errno);
        status = StatusOfLinkedName(folder);
    }
    if (status.kind != NameStatus::Folder)
        return voice.line(Line::FolderNotWritable, folder, {}, ENOTDIR);
    if (!FolderIsWritable(folder))
        return voice.line(Line::FolderNotWritable, folder, {}, WhyNotWritable(folder));
    return "";
}

std::string FileFailure(const Voice &voice, const RunResult &result) {
    Line line = Line::CannotWrite;
    if (result.error == RunError::CannotRead)
        line = Line::CannotRead;
    else if (result.error == RunError::CannotCreate)
        line = Line::CannotCreate;
    return voice.line(line, result.path, {}, result.systemError);
}

std::string SplitFailure(const Voice &voice, const SplitResult &result, const SizeArgument &typed,
                         const std::string &source = {}) {
    const std::string n = Bytes(result.size), s = Bytes(result.expectedSize);
    // A stream has no path of its own: the engine gives its name.
    const std::string sourcePath = source.empty() ? result.path : source;
    switch (result.error) {
    case RunError::SourceMissing: {
        const std::string problem = NotAFileLine(voice, result.path, Line::SourceMissing);
        return problem.empty() ? voice.line(Line::SourceMissing, result.path) : problem;
    }
    case RunError::SourceNotLonger:
        return voice.line(Line::SourceNotLonger, sourcePath, {{'n', n}, {'s', s}});
    case RunError::TooManyParts:
        return voice.line(Line::TooManyParts, result.path,
                          {{'n', n}, {'s', s}, {'H', SmallestSizeText(result.size, typed)}});
    case RunError::NameNotStorable:
        return voice.line(Line::NameNotStorable, result.path);
    case RunError::ForeignFile:
        return voice.line(Line::ForeignFile, result.path);
    case RunError::SourceIsPart:
        return voice.line(Line::SourceIsPart, result.path);
    case RunError::CutBusy:
        return voice.line(Line::CutBusy, result.path);
    case RunError::SourceChanged:
        return voice.line(Line::SourceChanged, result.path);
    case RunError::Cancelled:
        return voice.line(Line::Interrupted, "");
    default:
        return FileFailure(voice, result);
    }
}

// "cut into N parts, NAME.0 to NAME.N-1".
std::string SplitDoneLine(const Voice &voice, const std::string &source, const SplitResult &result) {
    const std::string base = result.firstPart.substr(0, result.firstPart.size() - 2);
    return voice.line(Line::SplitDone, source,
                      {{'N', std::to_string(result.partCount)},
                       {'X', FileNameOfPath(result.firstPart)},
                       {'Y', FileNameOfPath(PartPath(base, result.partCount - 1))}});
}

// "1 group", "4 groups": a count and its noun.
std::string Counted(int n, const std::string &one, const std::string &many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "recovery: 3 x 4 groups = 12 parts' worth, 1.2 % of the parts".
std::string RecoveryPlanLine(const Voice &voice, int recovery, int partCount) {
    const RecoveryGeometry geometry{recovery, partCount};
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.1f %%", 100.0 * geometry.files() / partCount);
    return voice.line(Line::RecoveryPlan, "",
                      {{'R', std::to_string(recovery)},
                       {'G', Counted(geometry.groups(), "group", "groups")},
                       {'W', Counted(geometry.files(), "part's worth", "parts' worth")},
                       {'P', percent}});
}

// "and 12 recovery files, NAME.rec1 to NAME.rec12: any 3 lost or damaged parts can be rebuilt".
std::string RecoveryWrittenLine(const Voice &voice, const std::string &source, const SplitResult &result,
                                int recovery) {
    const std::string base = result.firstPart.substr(0, result.firstPart.size() - 2);
    std::string files = Counted(result.recoveryFiles, "recovery file", "recovery files") + ", " +
                        FileNameOfPath(RecoveryPath(base, 1));
    if (result.recoveryFiles > 1)
        files += " to " + FileNameOfPath(RecoveryPath(base, result.recoveryFiles));
    return voice.line(Line::RecoveryWritten, source,
                      {{'N', files}, {'R', Counted(recovery, "lost or damaged part", "lost or damaged parts")}});
}

// A cut of standard input: the parts are named after --name.
int RunSplitStream(const Common &common, const std::string &name, const SizeArgument &size, std::string out,
                   bool noCrc, int recovery) {
    const Voice &voice = common.voice;
    if (IsTerminal(Stream::In)) {
        Say(voice.line(Line::InputIsTerminal, kStandardInput));
        return kExitUsage;
    }
    const std::string folder = WithTrailingSeparator(out);
    if (!Passes(PrepareFolder(voice, folder)))
        return kExitFailed;
    CliHost host(voice, -1, ShowProgress(common));
    InstallInterruptHandler(host);
    const SplitResult result = SplitStream({DescriptorOf(Stream::In), name, size.bytes, folder, !noCrc, recovery}, host);
    host.endProgress();
    if (!result.good()) {
        switch (result.error) {
        case RunError::ForeignFile:
            Say(voice.line(Line::StreamNameTaken, result.path));
            break;
        case RunError::TooManyParts:
            Say(voice.line(Line::StreamTooLong, kStandardInput,
                           {{'n', Bytes(result.size)}, {'s', Bytes(result.expectedSize)}}));
            break;
        case RunError::CannotRead:
            Say(voice.line(Line::CannotRead, result.path.empty() ? kStandardInput : result.path, {},
                           result.systemError));
            break;
        case RunError::NameNotStorable:
            Say(voice.line(Line::NameNotStorable, name));
            return kExitUsage;
        default:
            Say(SplitFailure(voice, result, size, kStandardInput));
        }
        return result.error == RunError::Cancelled && g_interrupted ? kExitInterrupted : kExitFailed;
    }
    Result(common, SplitDoneLine(voice, kStandardInput, result));
    if (recovery > 0) {
        // The length, and so the cost, was known only at the end.
        Result(common, RecoveryPlanLine(voice, recovery, result.partCount));
        Result(common, RecoveryWrittenLine(voice, kStandardInput, result, recovery));
    }
    return kExitOk;
}

int RunSplit(const Common &common, const std::string &source, const SizeArgument &size, std::optional<int> parts,
             std::string out, bool noCrc, bool deleteSource, int recovery) {
    const Voice &voice = common.voice;
    if (!Passes(NotAFileLine(voice, source, Line::SourceMissing)))
        return kExitFailed;
    // A source that cannot be read ends the cut before anything of the folder is tried or made.
    if (const FileHandle readable = FileHandle::OpenRegular(source, true); !readable.valid()) {
        Say(voice.line(Line::CannotRead, source, {}, readable.error()));
        return kExitFailed;
    }
    if (out.empty())
        out = FolderOfPath(source);
    const std::string folder = WithTrailingSeparator(out);
    if (!Passes(PrepareFolder(voice, folder)))
        return kExitFailed;
    std::int64_t partSize = size.bytes;
    if (parts)
        partSize = PartSizeForCount(FileSize64(source), *parts);
    const std::int64_t length = FileSize64(source);
    if (recovery > 0 && partSize > 0 && length > partSize && !TooManyPartsFor(length, partSize))
        Result(common, RecoveryPlanLine(voice, recovery, static_cast<int>(PartCountFor(length, partSize))));
    CliHost host(voice, -1, ShowProgress(common));
    InstallInterruptHandler(host);
    const SplitResult result = SplitFiles({source, partSize, folder, !noCrc, recovery}, host);
    host.endProgress();
    if (!result.good()) {
        Say(SplitFailure(voice, result, size));
        return result.error == RunError::Cancelled && g_interrupted ? kExitInterrupted : kExitFailed;
    }
    if (deleteSource) {
        const RunResult removal = DeleteCutSource(source, result.firstPart, result.partCount, host);
        switch (removal.error) {
        case RunError::None:
            break;
        case RunError::Cancelled: // interrupted while the parts were flushed: the source stays
            Say(voice.line(Line::Interrupted, ""));
            return kExitInterrupted;
        case RunError::CannotWrite:
            Say(FileFailure(voice, removal));
            return kExitFailed;
        default:
            Say(voice.line(Line::SourceNotDeleted, source, {}, removal.systemError));
            return kExitFailed;
        }
    }
    Result(common, SplitDoneLine(voice, source, result));
    if (recovery > 0)
        Result(common, RecoveryWrittenLine(voice, source, result, recovery));
    return kExitOk;
}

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
    default:
        return FileFailure(voice, result);
    }
}

// A join that found the set short or damaged names the repair, when the set has recovery files.
void SayRepairHint(const Voice &voice, const std::string &first) {
    if (HasRecoveryFiles(first.substr(0, first.size() - 2)))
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
    default:
        return false;
    }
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
    const std::string base = first.substr(0, first.size() - 2);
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
    if (g_interrupted && !result.good()) {
        Say(voice.line(Line::Interrupted, ""));
        if (result.existingKept)
            Say(voice.line(Line::ExistingKept, result.target));
        if (resume && result.resumedAt >= 0)
            Say(voice.line(Line::ResumeKept, result.keptAs.empty() ? result.target : result.keptAs));
        return kExitInterrupted;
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
    if (g_interrupted) {
        Say(voice.line(Line::Interrupted, ""));
        return kExitInterrupted;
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
    default:
        Say(JoinFailure(voice, result, host.interactive(), force));
    }
    if (RepairCouldHelp(result.error))
        SayRepairHint(voice, first);
    return kExitFailed;
}

// Part states as words without blanks, for scripts.
const char *StateName(PartState state) {
    switch (state) {
    case PartState::Present:
        return "present";
    case PartState::Missing:
        return "missing";
    case PartState::WrongSize:
        return "wrong-size";
    case PartState::NotAFile:
        return "not-a-file";
    }
    return "";
}

std::optional<PartSet> OpenSet(const Voice &voice, const std::string &first) {
    if (!Passes(NotAFileLine(voice, first)))
        return std::nullopt;
    PartSet::OpenError why;
    auto set = PartSet::Open(first, &why);
    if (!set) {
        if (why.kind == PartSet::OpenError::CannotOpen)
            Say(voice.line(Line::CannotRead, first, {}, why.error));
        else
            Say(voice.line(Line::NotASet, first));
    }
    return set;
}

nlohmann::ordered_json PartsJson(const SetScan &scan) {
    auto parts = nlohmann::ordered_json::array();
    for (const auto &part : scan.parts) {
        nlohmann::ordered_json p;
        p["number"] = part.number;
        p["path"] = part.path;
        p["state"] = StateName(part.state);
        p["size"] = part.actualSize < 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(part.actualSize);
        p["expectedSize"] = part.expectedSize;
        parts.push_back(std::move(p));
    }
    return parts;
}

void PrintJson(const nlohmann::ordered_json &out) {
    std::cout << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

std::string Hex(std::uint32_t crc) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", crc);
    return text;
}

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
        std::printf("  %-10s %s", StateName(part.state), part.path.c_str());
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

const char *HealthName(PartHealth health) {
    switch (health) {
    case PartHealth::Good:
        return "good";
    case PartHealth::Missing:
        return "missing";
    case PartHealth::WrongSize:
        return "wrong-size";
    case PartHealth::NotAFile:
        return "not-a-file";
    case PartHealth::Damaged:
        return "damaged";
    case PartHealth::Rebuilt:
        return "rebuilt";
    case PartHealth::Unproven:
        return "unproven";
    }
    return "";
}

// The set's recovery files, judged by part 0's header when it reads.
std::optional<RecoveryFiles> RecoveryOf(const std::string &first, const std::optional<PartSet> &set) {
    return FindRecoveryFiles(first.substr(0, first.size() - 2), set ? &set->header() : nullptr);
}

// What a check or a repair found, part by part and file by file, on standard output.
void ListHealth(const SetHealth &health, const RecoveryFiles &files, const RecoveryTrailer &set) {
    for (std::size_t n = 0; n < health.parts.size(); ++n) {
        const std::string &path = health.partPaths[n];
        switch (health.parts[n]) {
        case PartHealth::Missing:
            std::cout << "missing: " << NativePath(path) << '\n';
            break;
        case PartHealth::WrongSize:
            std::cout << "wrong size: " << NativePath(path) << ", " << Bytes(set.partFileSize(static_cast<int>(n))) << " expected\n";
            break;
        case PartHealth::NotAFile:
            std::cout << "not a regular file: " << NativePath(path) << " (a link, a folder or a device is never read)\n";
            break;
        case PartHealth::Damaged:
            std::cout << "damaged: " << NativePath(path) << " (its data does not match its CRC)\n";
            break;
        case PartHealth::Rebuilt:
            std::cout << "rebuilt: " << NativePath(path) << '\n';
            break;
        case PartHealth::Unproven:
            std::cout << "not as the recovery files record: " << NativePath(path)
                      << " (damaged, or of a newer cut; never replaced on their word)\n";
            break;
        case PartHealth::Good:
            break;
        }
    }
    for (const auto &path : files.untrusted)
        std::cout << "recovery file not used: " << NativePath(path) << " (damaged, or of another set)\n";
    if (health.otherCut)
        for (std::size_t i = 0; i < files.pieces.size(); ++i)
            if (files.pieces[i])
                std::cout << "recovery file not used: " << NativePath(files.path(static_cast<int>(i) + 1))
                          << " (of another cut of this file)\n";
    for (const auto &path : health.badPieces)
        std::cout << "recovery file damaged: " << NativePath(path) << " (its data does not match its CRC)\n";
    for (const auto &path : health.missingPieces)
        std::cout << "recovery file missing: " << NativePath(path) << '\n';
}

int LostCount(const SetHealth &health);
std::string PartsWord(int n);

// A line that names the first group beyond its pieces: "group 2: 4 lost, 3 recovery pieces usable".
std::string BeyondRepairLine(const Voice &voice, Line line, const std::string &first, const SetHealth &health) {
    std::size_t g = 0;
    while (g + 1 < health.lost.size() && health.lost[g] <= health.usable[g])
        ++g;
    const int rebuilt = static_cast<int>(std::count(health.parts.begin(), health.parts.end(), PartHealth::Rebuilt));
    return voice.line(line, first,
                      {{'R', PartsWord(rebuilt)},
                       {'N', PartsWord(LostCount(health))},
                       {'G', std::to_string(g + 1)},
                       {'L', std::to_string(health.lost.empty() ? 0 : health.lost[g])},
                       {'U', std::to_string(health.usable.empty() ? 0 : health.usable[g])}});
}

int LostCount(const SetHealth &health) {
    return static_cast<int>(std::count_if(health.parts.begin(), health.parts.end(), [](PartHealth h) {
        return h != PartHealth::Good && h != PartHealth::Rebuilt;
    }));
}

std::string PartsWord(int n) { return Counted(n, "part", "parts"); }

int UnprovenCount(const SetHealth &health) {
    return static_cast<int>(std::count(health.parts.begin(), health.parts.end(), PartHealth::Unproven));
}

// What stands between the set and whole: recovery files of another cut,
// parts they cannot be proven against, and what they can or cannot rebuild.
void SayWhatIsLost(const Voice &voice, const std::string &first, const SetHealth &health, Line beyond) {
    if (health.otherCut) {
        Say(voice.line(Line::RecoveryOtherCut, first));
        return;
    }
    const int unproven = UnprovenCount(health);
    if (unproven > 0)
        Say(voice.line(Line::Unproven, first, {{'N', PartsWord(unproven)}}));
    if (health.unprovable) {
        Say(voice.line(Line::Unprovable, first));
        return;
    }
    if (LostCount(health) == unproven)
        return;
    if (health.repairable())
        Say(voice.line(Line::VerifyRepairable, first, {{'N', PartsWord(LostCount(health) - unproven)}}));
    else
        Say(BeyondRepairLine(voice, beyond, first, health));
}

// verify with recovery files: every part against its own CRC, and whether what is lost can be rebuilt.
int VerifyByRecovery(const Common &common, const std::string &first, const std::optional<PartSet> &header,
                     const RecoveryFiles &files, bool json) {
    const Voice &voice = common.voice;
    const RecoveryTrailer &set = files.set;
    CliHost host(voice, -1, ShowProgress(common) && !json);
    InstallInterruptHandler(host);
    const SetHealth health = CheckSetHealth(host, files);
    host.endProgress();
    if (health.run.error == RunError::Cancelled) {
        Say(voice.line(Line::Interrupted, ""));
        return kExitInterrupted;
    }
    if (!health.run.good()) {
        Say(FileFailure(voice, health.run));
        return kExitFailed;
    }
    const bool setCrcBad = health.dataCrc && header && CrcMagnitude(header->header().crcField) &&
                           !CrcMatchesField(*health.dataCrc, header->header().crcField);
    if (json) {
        nlohmann::ordered_json out;
        out["result"] = health.whole() ? (setCrcBad ? "crc-mismatch" : "good")
                        : health.otherCut ? "other-cut"
                        : UnprovenCount(health) > 0 ? "unproven"
                        : (health.repairable() ? "repairable" : "not-repairable");
        out["crc32"] = health.dataCrc ? nlohmann::ordered_json(Hex(*health.dataCrc)) : nlohmann::ordered_json(nullptr);
        out["partCount"] = set.partCount;
        auto parts = nlohmann::ordered_json::array();
        for (std::size_t n = 0; n < health.parts.size(); ++n)
            parts.push_back({{"number", n}, {"path", health.partPaths[n]}, {"state", HealthName(health.parts[n])}});
        out["parts"] = parts;
        nlohmann::ordered_json recovery;
        recovery["perGroup"] = set.recovery;
        recovery["groups"] = set.geometry().groups();
        recovery["lost"] = health.lost;
        recovery["usable"] = health.usable;
        recovery["untrusted"] = files.untrusted;
        recovery["damaged"] = health.badPieces;
        recovery["missing"] = health.missingPieces;
        recovery["otherCut"] = health.otherCut;
        out["recovery"] = recovery;
        PrintJson(out);
    } else {
        ListHealth(health, files, set);
    }
    const std::string count = std::to_string(set.partCount);
    if (health.whole() && setCrcBad) {
        if (!json)
            Say(voice.line(Line::VerifyCrcMismatch, first, {{'H', Hex(*health.dataCrc)}}));
        return kExitFailed;
    }
    if (health.whole()) {
        if (!json) {
            if (header && CrcMagnitude(header->header().crcField))
                Result(common, voice.line(Line::VerifyGood, first, {{'N', count}, {'H', Hex(*health.dataCrc)}}));
            else
                Result(common, voice.line(Line::VerifyByRecovery, first, {{'N', count}}));
        }
        return kExitOk;
    }
    if (!json)
        SayWhatIsLost(voice, first, health, Line::VerifyNotRepairable);
    return kExitFailed;
}

int RunRepair(const Common &common, const std::string &first) {
    const Voice &voice = common.voice;
    const auto files = RecoveryOf(first, PartSet::Open(first));
    if (!files || files->pieces.empty()) {
        if (files)
            for (const auto &path : files->untrusted)
                std::cout << "recovery file not used: " << NativePath(path) << " (damaged, or of another set)\n";
        Say(voice.line(Line::NoRecovery, first));
        return kExitFailed;
    }
    CliHost host(voice, -1, ShowProgress(common));
    InstallInterruptHandler(host);
    const SetHealth health = RepairSet(host, *files);
    host.endProgress();
    ListHealth(health, *files, files->set);
    if (health.run.error == RunError::Cancelled) {
        Say(voice.line(Line::Interrupted, ""));
        return kExitInterrupted;
    }
    if (health.run.error == RunError::RepairBusy) {
        Say(voice.line(Line::RepairBusy, health.run.path));
        return kExitFailed;
    }
    if (health.run.error == RunError::NoRoom) {
        Say(voice.line(Line::NoRoom, health.run.path,
                       {{'n', Bytes(health.run.size)}, {'s', Bytes(health.run.expectedSize)}}));
        return kExitFailed;
    }
    if (!health.run.good()) {
        Say(FileFailure(voice, health.run));
        return kExitFailed;
    }
    if (!health.whole() && (health.otherCut || UnprovenCount(health) > 0)) {
        SayWhatIsLost(voice, first, health, Line::RepairImpossible);
        return kExitFailed;
    }
    if (!health.whole()) {
        const auto notAFile = std::find(health.parts.begin(), health.parts.end(), PartHealth::NotAFile);
        if (notAFile != health.parts.end())
            Say(voice.line(Line::RepairNotAFile, health.partPaths[static_cast<std::size_t>(notAFile - health.parts.begin())]));
        else
            // A piece found damaged only on the way may stop a later group after earlier ones were rebuilt.
            Say(BeyondRepairLine(voice,
                                 std::count(health.parts.begin(), health.parts.end(), PartHealth::Rebuilt) > 0
                                     ? Line::RepairPartly
                                     : Line::RepairImpossible,
                                 first, health));
        return kExitFailed;
    }
    const int rebuilt = static_cast<int>(std::count(health.parts.begin(), health.parts.end(), PartHealth::Rebuilt));
    const std::string all = std::to_string(files->set.partCount);
    // The whole set, part 0's header included, checked as it now lies.
    const auto set = PartSet::Open(first);
    if (!set) {
        Say(voice.line(Line::NotASet, first));
        return kExitFailed;
    }
    const bool hasCrc = CrcMagnitude(set->header().crcField).has_value();
    if (hasCrc && !CrcMatchesField(*health.dataCrc, set->header().crcField)) {
        Say(voice.line(Line::VerifyCrcMismatch, first, {{'H', Hex(*health.dataCrc)}}));
        return kExitFailed;
    }
    if (rebuilt == 0)
        Result(common, voice.line(Line::RepairNothing, first, {{'M', all}}));
    else if (hasCrc)
        Result(common, voice.line(Line::RepairDone, first,
                                  {{'N', PartsWord(rebuilt)}, {'M', all}, {'H', Hex(*health.dataCrc)}}));
    else
        Result(common, voice.line(Line::RepairDoneNoCrc, first, {{'N', PartsWord(rebuilt)}, {'M', all}}));
    return kExitOk;
}

int RunVerify(const Common &common, const std::string &first, bool json) {
    const Voice &voice = common.voice;
    // With recovery files, every part is checked against its own CRC, part 0 lost or not.
    const auto opened = PartSet::Open(first);
    if (const auto files = RecoveryOf(first, opened); files && !files->pieces.empty())
        return VerifyByRecovery(common, first, opened, *files, json);
    // Opened again only to say why it does not open.
    const auto set = opened ? opened : OpenSet(voice, first);
    if (!set)
        return kExitFailed;
    const SetScan scan = set->scan();
    VerifyReport report;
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
    const bool crcKnown = report.kind == VerifyReport::Good || report.kind == VerifyReport::CrcMismatch;
    if (json) {
        static constexpr const char *kResults[] = {"good", "incomplete", "crc-mismatch", "no-crc", "read-failed",
                                                   "interrupted"};
        nlohmann::ordered_json out;
        out["result"] = kResults[report.kind];
        out["crc32"] = crcKnown ? nlohmann::ordered_json(Hex(report.crc32)) : nlohmann::ordered_json(nullptr);
        out["partCount"] = set->count();
        out["parts"] = PartsJson(scan);
        out["extra"] = scan.extra;
        PrintJson(out);
    } else {
        for (const auto &path : scan.extra)
            std::cout << "extra: " << NativePath(path) << " is past the set's last part and not part of it\n";
        for (const auto &part : scan.parts) {
            if (part.state == PartState::Missing)
                std::cout << "missing: " << NativePath(part.path) << '\n';
            else if (part.state == PartState::WrongSize)
                std::cout << "wrong size: " << NativePath(part.path) << " has " << Bytes(part.actualSize) << ", "
                          << Bytes(part.expectedSize) << " expected\n";
            else if (part.state == PartState::NotAFile)
                std::cout << "not a regular file: " << NativePath(part.path) << " (a link, a folder or a device is never read)\n";
        }
    }
    const std::string count = std::to_string(set->count());
    switch (report.kind) {
    case VerifyReport::Good:
        if (!json)
            Result(common, voice.line(Line::VerifyGood, first, {{'N', count}, {'H', Hex(report.crc32)}}));
        return kExitOk;
    case VerifyReport::NoCrc:
        if (!json)
            Result(common, voice.line(Line::VerifyNoCrc, first, {{'N', count}}));
        return kExitOk;
    case VerifyReport::CrcMismatch:
        if (!json)
            Say(voice.line(Line::VerifyCrcMismatch, first, {{'H', Hex(report.crc32)}}));
        return kExitFailed;
    case VerifyReport::Incomplete:
        if (!json)
            Say(voice.line(Line::VerifyIncomplete, first, {{'N', std::to_string(bad > 0 ? bad : 1)}}));
        return kExitFailed;
    case VerifyReport::ReadFailed:
        Say(voice.line(Line::CannotRead, report.failedPath, {}, report.systemError));
        return kExitFailed;
    case VerifyReport::Cancelled:
        Say(voice.line(Line::Interrupted, ""));
        return kExitInterrupted;
    }
    return kExitFailed;
}

// Where a set would start for a path that names no first part: "x.bin.3" and "x.bin" give "x.bin.0".
std::string ExpectedFirstPart(const std::string &path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash) && dot + 1 < path.size() &&
        path.find_first_not_of("0123456789", dot + 1) == std::string::npos)
        return path.substr(0, dot) + ".0";
    return path + ".0";
}

int Usage(const std::string &what) {
    std::cerr << "brolo-cli: " << what << '\n' << kUsage << '\n';
    return kExitUsage;
}

constexpr const char *kSplitFooter = R"(
SIZE is whole bytes, or a number with a unit (a decimal point only then):
K, M, G, T are powers of 1024 (KiB, MiB... too), KB, MB, GB, TB powers of
1000; the default is 1M. A set has at most 1000 parts, the last one shorter
than the rest: when SIZE gives more, the message names the smallest SIZE that
works. --parts N (1 to 1000) picks the smallest SIZE that gives at most N.

SOURCE - reads standard input, whose length is known only at its end; the
parts are named after --name, part 0 comes last, and the cut refuses when any
file named like a part of the set exists already.

--recovery R also writes recovery files SOURCE.rec1, SOURCE.rec2... beside
the parts: any R parts that are lost or damaged, whichever they are, can then
be rebuilt byte for byte with brolo-cli repair. The parts fall into groups of
at most 255 - R, and each group costs R parts' worth of recovery data; the
cost is said before the cut. The parts themselves stay exactly as without
recovery. A cut with --recovery interrupted by Ctrl-C keeps nothing.

Exit status: 0 done, 1 failed (nothing of this cut is left behind; a cut of a
file interrupted by Ctrl-C keeps what it wrote), 2 usage error, 130 interrupted.

Examples:
  brolo-cli split film.mkv -s 700M -o /media/usb
  brolo-cli split film.mkv -s 100M --recovery 2
  tar c photos | brolo-cli split - --name photos.tar -s 100M
)";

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

constexpr const char *kInfoFooter = R"(
Shows the header of the first part and which parts are there, with files
past the last part listed apart. Reads no data.

Exit status: 0 shown, 1 not a set, 2 usage error.

Examples:
  brolo-cli info film.mkv.0
  brolo-cli info film.mkv.0 --json
)";

constexpr const char *kVerifyFooter = R"(
Reads every part and checks the data against the CRC stored in the first
part, writing nothing. Names every missing or wrong-sized part and every file
past the set, and prints the data's CRC-32 in hexadecimal, as rhash --crc32
prints it.

When the set has recovery files, each part is checked against its own CRC
from them, so a damaged part is named, part 0 included, and the result says
whether brolo-cli repair can rebuild what is lost. Recovery files are read
only when something is lost; one whose data or header fails its CRC is named
and not used.

Exit status: 0 the set is whole (and its CRC matches, where it has one),
1 it is not, 2 usage error, 130 interrupted.

Examples:
  brolo-cli verify film.mkv.0
  brolo-cli verify film.mkv.0 --json
)";

constexpr const char *kRepairFooter = R"(
Rebuilds the set's missing and damaged parts from its recovery files
(FIRST.rec1, ...), part 0 included. Every part is read once; each rebuilt part
is written under a temporary name and takes its own name only once its CRC
checks, and the whole set is checked against its CRC at the end. When more
parts are lost in a group than it has sound recovery pieces, nothing is
written.

Exit status: 0 the set is whole (rebuilt or already), 1 it is not, 2 usage
error, 130 interrupted.

Examples:
  brolo-cli repair film.mkv.0
  brolo-cli repair film.mkv.0 && brolo-cli join film.mkv.0
)";

} // namespace
} // namespace brolo::cli

int main(int rawCount, char **rawWords) {
    using namespace brolo;
    using namespace brolo::cli;
    PrepareConsoleOutput();
    std::vector<std::string> words = Utf8Arguments(rawCount, rawWords);
    std::vector<char *> pointers;
    for (std::string &word : words)
        pointers.push_back(word.data());
    const int argc = static_cast<int>(pointers.size());
    char **const argv = pointers.data();
    CLI::App app{"Cut a file into a numbered part set, or join a set back into the file.", "brolo-cli"};
    // "/x" is a path on every system, never an option (subcommands take this from the app).
    app.allow_windows_style_options(false);
    app.set_version_flag("-V,--version", std::string("brolo-cli ") + BROLO_VERSION);
    app.fallthrough();
    app.require_subcommand(1);
    app.footer("Exit status: 0 done, 1 failed, 2 usage error, 130 interrupted.\n"
               "brolo-cli help COMMAND, or brolo-cli COMMAND --help, says more of each.");
    std::string langText;
    app.add_option("--lang", langText,
                   "Language of the messages: " + LanguageList() + " (default: from LANG or LC_MESSAGES)");

    std::string source, first, out, sizeText, topic, streamName;
    std::optional<int> parts;
    int recovery = 0;
    int quiet = 0;
    bool silent = false, noCrc = false, deleteSource = false, noCrcCheck = false, deleteParts = false, force = false,
         json = false, toStdout = false, resume = false;
    const auto addQuiet = [&](CLI::App *command) {
        command->add_flag("-q,--quiet", quiet,
                          "No progress line; results are still printed. -qq: no result lines either, only failures");
        command->add_flag("--silent", silent, "The same as -qq: only failures are printed");
    };

    auto *split = app.add_subcommand("split", "Cut SOURCE into parts SOURCE.0, SOURCE.1, ...");
    split->add_option("SOURCE", source, "File to cut; - reads standard input (needs --name)")->required();
    split->add_option("--name", streamName, "With SOURCE -: the name stored in the set, and the parts' name");
    auto *sizeOption = split->add_option("-s,--size", sizeText, "Part size (default 1M; see below)");
    split->add_option("-n,--parts", parts, "At most N parts (1 to 1000), as small as the rule allows")
        ->excludes(sizeOption);
    split->add_option("-o,--out", out, "Folder for the parts, made when missing (default: beside the source)");
    split->add_flag("--no-crc", noCrc, "Store no CRC of the source");
    split->add_flag("--delete-source", deleteSource, "Delete the source after a good cut, once the parts are flushed");
    split->add_option("-r,--recovery", recovery,
                      "Also write recovery files from which any R lost or damaged parts can be rebuilt (1 to 64)");
    addQuiet(split);
    split->footer(kSplitFooter);

    auto *join = app.add_subcommand("join", "Rebuild the file from its set, given its first part (.0)");
    join->add_option("FIRST", first, "First part, ending in .0")->required();
    join->add_option("-o,--out", out,
                     "Folder for the rebuilt file, made when missing (default: beside the parts); "
                     "- writes the bytes to standard output");
    join->add_flag("--stdout", toStdout, "The same as -o -");
    join->add_flag("--no-crc-check", noCrcCheck, "Skip the CRC check");
    join->add_flag("--delete-parts", deleteParts, "Delete the parts after a good join");
    join->add_flag("-f,--force", force,
                   "Replace an existing file without asking; with -o -, write even to a terminal");
    join->add_flag("--resume", resume, "Go on from where an earlier join stopped (see below)");
    addQuiet(join);
    join->footer(kJoinFooter);

    auto *info = app.add_subcommand("info", "Show a set's header and which parts are there");
    info->add_option("FIRST", first, "First part, ending in .0")->required();
    info->add_flag("--json", json, "Print one JSON object");
    info->footer(kInfoFooter);

    auto *verify = app.add_subcommand("verify", "Check a whole set without writing anything");
    verify->add_option("FIRST", first, "First part, ending in .0")->required();
    verify->add_flag("--json", json, "Print one JSON object (the result, the CRC-32, every part)");
    addQuiet(verify);
    verify->footer(kVerifyFooter);

    auto *repair = app.add_subcommand("repair", "Rebuild lost or damaged parts from the set's recovery files");
    repair->add_option("FIRST", first, "First part, ending in .0 (it may be the part that is lost)")->required();
    addQuiet(repair);
    repair->footer(kRepairFooter);

    auto *help = app.add_subcommand("help", "Show the help of a command");
    help->add_option("COMMAND", topic, "split, join, info, verify or repair");

    // A first word that is no command is named, not met with "a subcommand is required".
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--lang") {
            ++i;
            continue;
        }
        if (word.empty() || word[0] == '-')
            continue;
        if (word != "split" && word != "join" && word != "info" && word != "verify" && word != "repair" &&
            word != "help")
            return Usage("'" + word +
                         "' is not a command; the commands are split, join, info, verify, repair and help");
        break;
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        return Usage(e.what());
    }

    Common common;
    if (!langText.empty()) {
        const auto language = LanguageFromOption(langText);
        if (!language)
            return Usage("--lang " + langText + ": not a language; the languages are " + LanguageList());
        common.voice = Voice(*language);
    } else {
        common.voice = Voice(LanguageFromEnvironment());
    }
    common.quiet = silent ? 2 : quiet;

    if (*help) {
        if (topic.empty()) {
            // The whole tool's help, not that of the help command that was parsed.
            std::cout << app.get_formatter()->make_help(&app, "brolo-cli", CLI::AppFormatMode::Normal);
            return kExitOk;
        }
        for (CLI::App *command : {split, join, info, verify, repair})
            if (command->get_name() == topic) {
                std::cout << command->help("brolo-cli");
                return kExitOk;
            }
        return Usage("'" + topic + "' is not a command; the commands are split, join, info, verify and repair");
    }

    // The engine names parts after the text behind the last separator: give it
    // whole paths. Only "." steps are dropped: dropping "dir/.." would change
    // the file meant when dir is a link.
    const auto whole = [](const std::string &path) {
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(PathOfUtf8(path), ec);
        if (ec)
            return path;
        std::filesystem::path clean;
        for (const auto &step : absolute)
            if (step != ".")
                clean /= step;
        std::string text = Utf8OfPath(clean);
        // A folder named with a trailing separator keeps it.
        if (!path.empty() && IsPathSeparator(path.back()) && (text.empty() || !IsPathSeparator(text.back())))
            text += NativeSeparator();
        return text;
    };

    if (*split) {
        std::string problem;
        const std::string text = sizeText.empty() ? "1M" : sizeText;
        const auto size = ParseSizeArgument(text, &problem);
        if (!size)
            return Usage("--size " + text + ": " + problem);
        if (parts && (*parts < 1 || *parts > kMaxParts))
            return Usage("--parts " + std::to_string(*parts) + ": a set has 1 to 1000 parts");
        if (out == "-")
            return Usage("--out -: parts are files; give a folder");
        if (recovery < 0 || recovery > kMaxRecovery)
            return Usage("--recovery " + std::to_string(recovery) + ": give 1 to 64 recovery pieces per group");
        if (source == "-") {
            if (streamName.empty())
                return Usage("split -: give the set a name with --name NAME");
            if (parts)
                return Usage("--parts: the length of standard input is not known beforehand; use --size");
            if (deleteSource)
                return Usage("--delete-source: standard input is not a file to delete");
            return RunSplitStream(common, streamName, *size, whole(out.empty() ? "." : out), noCrc, recovery);
        }
        if (!streamName.empty())
            return Usage("--name: only with SOURCE - (a file's parts are named after it)");
        return RunSplit(common, whole(source), *size, parts, out.empty() ? out : whole(out), noCrc, deleteSource,
                        recovery);
    }
    if (!IsFirstPartPath(first))
        return Usage(common.voice.line(Line::NotAFirstPart, first, {{'Y', NativePath(ExpectedFirstPart(first))}})
                         .substr(std::string("brolo-cli: ").size()));
    first = whole(first);
    if (*join && (toStdout || out == "-")) {
        if (deleteParts)
            return Usage("--delete-parts with -o -: a pipe can fail after the bytes have left; delete the parts "
                         "yourself once the data is safe");
        if (resume)
            return Usage("--resume with -o -: what went down a pipe cannot be read back");
        return RunJoinStream(common, first, noCrcCheck, force);
    }
    if (*join)
        return RunJoin(common, first, out.empty() ? out : whole(out), noCrcCheck, deleteParts, force, resume);
    if (*info)
        return RunInfo(common, first, json);
    if (*repair)
        return RunRepair(common, first);
    return RunVerify(common, first, json);
}
