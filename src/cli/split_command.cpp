// brolo-cli split: a file, or standard input, cut into a part set.

#include "catalogue.h"
#include "command.h"
#include "console.h"
#include "failure_line.h"
#include "health_report.h"
#include "help_text.h"
#include "size_argument.h"
#include "usage_check.h"

#include "file_helpers.h"
#include "json_output.h"
#include "messages.h"
#include "part_format.h"
#include "typed_paths.h"
#include "recovery.h"
#include "split_engine.h"
#include "text_codec.h"
#include "text_tools.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>

namespace brolo::cli {
namespace {

// The default of 1M and the limits 2 to 1000 are written out in this text by hand, so a change to
// Split::run() or to kMaxParts has to be carried over here.
const HelpPage kSplitPage = {
    {H_("SIZE is whole bytes, or a number with a unit (a decimal point only then): K, M, G, T are powers of "
        "1024 "
        "(KiB, MiB... too), KB, MB, GB, TB powers of 1000; the default is 1M. A set has at most 1000 parts, "
        "the last "
        "one shorter than the rest: when SIZE gives more, the message names the smallest SIZE that works. "
        "--parts N "
        "(2 to 1000) picks the smallest SIZE that gives at most N."),
     H_("SOURCE - reads standard input, whose length is known only at its end; the parts are named after "
        "--name, "
        "part 0 comes last, and the cut refuses when any file named like a part of the set exists already."),
     H_("--recovery R also writes recovery files SOURCE.rec1, SOURCE.rec2... beside the parts: any R parts "
        "that are "
        "lost or damaged, whichever they are, can then be rebuilt byte for byte with brolo-cli repair. The "
        "parts fall "
        "into groups of at most 255 - R, and each group costs R parts' worth of recovery data; the cost is "
        "said "
        "before the cut. The parts themselves stay exactly as without recovery. A cut with --recovery "
        "interrupted by "
        "Ctrl-C keeps nothing.")},
    {"brolo-cli split film.mkv -s 700M -o /media/usb", "brolo-cli split film.mkv -s 100M --recovery 2",
     "tar c photos | brolo-cli split - --name photos.tar -s 100M"},
    H_("Exit status: 0 done, 1 failed (nothing of this cut is left behind; a cut of a file interrupted by "
       "Ctrl-C "
       "keeps what it wrote; a file no longer than the part size fails too: it fits in one part already, and "
       "a set "
       "has at least two), 2 usage error, 130 interrupted."),
};

// "cut into N parts, NAME.0 to NAME.N-1".
std::string SplitDoneLine(const Voice &voice, const std::string &source, const SplitResult &result) {
    // The base is the first part's path without its number. Parts count from 0, so a cut into 3
    // parts that begins with film.mkv.0 ends with film.mkv.2.
    const std::string base = BaseOfFirstPart(result.firstPart);
    return voice.line(Line::SplitDone, source,
                      {{'N', std::to_string(result.partCount)},
                       {'X', NamedFile(result.firstPart)},
                       {'Y', NamedFile(PartPath(base, result.partCount - 1))}});
}

// "and 12 recovery files, NAME.rec1 to NAME.rec12: any 3 lost or damaged parts can be rebuilt".
std::string RecoveryWrittenLine(const Voice &voice, const std::string &source, const SplitResult &result,
                                int recovery) {
    const std::string base = BaseOfFirstPart(result.firstPart);
    // Unlike the parts, recovery files count from 1, and the range therefore ends at recoveryFiles
    // itself, with nothing subtracted.
    const std::string files = Counted(result.recoveryFiles, "recovery file", "recovery files") + ", " +
                              NamedRange(RecoveryPath(base, 1), RecoveryPath(base, result.recoveryFiles));
    return voice.line(Line::RecoveryWritten, source, {{'N', files}, {'R', AnyCanBeRebuilt(recovery)}});
}

// What an earlier cut left beyond this one, and so removed: "NAME.6 to NAME.10, NAME.rec2".
std::string EarlierRemovedLine(const Voice &voice, const std::string &source, const SplitResult &result) {
    const std::string base = BaseOfFirstPart(result.firstPart);
    std::string list;
    // The removed parts are taken to follow directly on this cut's last one. With 6 parts now and
    // 5 removed, the range is NAME.6 to NAME.10.
    if (result.earlierPartsRemoved > 0)
        list = NamedRange(PartPath(base, result.partCount),
                          PartPath(base, result.partCount + result.earlierPartsRemoved - 1));
    // Recovery files are listed one by one, and the comma is left out when no part was removed and
    // the list is still empty.
    for (const std::string &path : result.earlierRecoveryRemoved)
        list += (list.empty() ? "" : ", ") + NamedFile(path);
    return voice.line(Line::EarlierRemoved, source, {{'X', list}});
}

// A last part under 1 % of the others: --parts one fewer gives parts of about
// one size (each a little larger than the size asked for, which is said).
std::string LastPartNote(const Voice &voice, const std::string &source, std::int64_t length, std::int64_t partSize,
                         int partCount) {
    // All parts but the last are full, so the last holds the remainder: 1004 bytes in parts of 500
    // make 3 parts, the last of 4 bytes. As 4 x 100 is below 500, the note is considered, and 2
    // parts of 502 are what it would offer.
    const std::int64_t last = length - static_cast<std::int64_t>(partCount - 1) * partSize;
    // With two parts there is nothing to offer, since one fewer would be a single part and a set
    // has at least two.
    if (partCount < 3 || last * 100 >= partSize)
        return "";
    const int fewer = partCount - 1;
    const std::int64_t even = PartSizeForCount(length, fewer);
    // A size rounded up can give even fewer parts than were asked for: 10 bytes for 7 parts give a
    // size of 2, and so 5 parts. The note would then promise a wrong count, and is left out.
    if (PartCountFor(length, even) != fewer)
        return "";
    return voice.line(Line::LastPartSmall, source,
                      {{'n', Bytes(last)}, {'s', Bytes(partSize)}, {'N', std::to_string(fewer)}, {'z', Bytes(even)}});
}

// The cut's fields of the JSON report.
void ReportSplit(const std::string &source, const SplitResult &result, std::int64_t partSize) {
    JsonReport &out = Report();
    // Standard input has no path, so the source is null there and not the "-" of the command line.
    out["source"] = source == kStandardInput ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(Shown(source));
    // A failed cut reports its source and nothing more from here, since the fields below describe
    // a finished set.
    if (!result.good())
        return;
    out["firstPart"] = Shown(result.firstPart);
    out["partCount"] = result.partCount;
    // The size is passed in by the caller because with --parts it is worked out there and differs
    // from the one parsed.
    out["partSize"] = partSize;
    out["length"] = result.size; // the source's length, a stream's once read
    out["recoveryFiles"] = RecoveryPathsJson(BaseOfFirstPart(result.firstPart), result.recoveryFiles);
}

// A cut of standard input: the parts are named after --name.
int RunSplitStream(const Common &common, const std::string &name, const SizeArgument &size, std::string out,
                   bool noCrc, int recovery) {
    const Voice &voice = common.voice;
    // Without this check the command would sit waiting for someone to type the file. It counts as
    // a usage error, because the command was given without a pipe or a redirection.
    if (IsTerminal(Stream::In)) {
        Say(voice.line(Line::InputIsTerminal, kStandardInput));
        return kExitUsage;
    }
    const std::string folder = WithTrailingSeparator(out);
    // The folder is made ready before the first byte of the stream is read, since a stream that
    // has been partly consumed cannot simply be cut again.
    if (!Passes(PrepareFolder(voice, folder)))
        return kExitFailed;
    CliHost host(voice, -1, ShowProgress(common));
    InstallInterruptHandler(host);
    // The request is filled by position, so its order matters. The option says "no CRC" while the
    // request asks whether to store one, hence the negation.
    const SplitResult result = SplitStream({DescriptorOf(Stream::In), name, size.bytes, folder, !noCrc, recovery}, host);
    host.endProgress();
    // The report is filled before the failure check, so that the JSON object names its source
    // after a failed cut as well.
    if (common.json)
        ReportSplit(kStandardInput, result, size.bytes);
    if (!result.good()) {
        FailureContext context{FailureContext::Pipe::Input, name, &size, false, false, kStandardInput};
        Say(FailureLine(voice, result, context));
        // The name was typed with --name, so one that cannot be stored is a mistake in the command
        // and gives the usage status, not that of a failed cut.
        if (result.error == RunError::NameNotStorable)
            return kExitUsage;
        // Both conditions are needed for the interrupted status: a cut that was cancelled without
        // an interrupt having come counts as an ordinary failure.
        return result.error == RunError::Cancelled && Interrupted() ? InterruptedStatus() : kExitFailed;
    }
    Result(common, SplitDoneLine(voice, kStandardInput, result));
    if (recovery > 0) {
        // The length, and so the cost, was known only at the end.
        Result(common, RecoveryPlanLine(voice, kStandardInput, recovery, result.partCount));
        Result(common, RecoveryWrittenLine(voice, kStandardInput, result, recovery));
    }
    return kExitOk;
}

// Cuts a file in a fixed order: the source is checked, the folder prepared, the cost of recovery
// said, the parts written, the source deleted if asked, and only then is success said. A source
// that could not be deleted therefore ends with a failure and no "done" line, although the parts
// are there.
int RunSplit(const Common &common, const std::string &source, const SizeArgument &size, std::optional<int> parts,
             std::string out, bool noCrc, bool deleteSource, int recovery) {
    const Voice &voice = common.voice;
    if (!Passes(NotAFileLine(voice, source, Line::SourceMissing, Line::SplitNotRegular)))
        return kExitFailed;
    // A source that cannot be read ends the cut before anything of the folder is tried or made.
    if (const int error = ReadAccessTo(source); error != 0) {
        Say(voice.line(Line::CannotRead, source, {}, error));
        return kExitFailed;
    }
    if (out.empty())
        out = FolderOfPath(source);
    const std::string folder = WithTrailingSeparator(out);
    if (!Passes(PrepareFolder(voice, folder)))
        return kExitFailed;
    std::int64_t partSize = size.bytes;
    // With --parts, `size` holds just the default, as the parser refuses both options together;
    // the real size follows from the file's length.
    if (parts)
        partSize = PartSizeForCount(FileSize64(source), *parts);
    const std::int64_t length = FileSize64(source);
    // The cost is said only for a cut that can go ahead: a file that fits in one part, or a size
    // that gives too many parts, would get a plan for files that are never made. The test for a
    // positive size has to come before the part count is worked out, because PartSizeForCount
    // gives 0 for an empty file.
    if (recovery > 0 && partSize > 0 && length > partSize && !TooManyPartsFor(length, partSize))
        Result(common, RecoveryPlanLine(voice, source, recovery, static_cast<int>(PartCountFor(length, partSize))));
    CliHost host(voice, -1, ShowProgress(common));
    InstallInterruptHandler(host);
    const SplitResult result = SplitFiles({source, partSize, folder, !noCrc, recovery}, host);
    host.endProgress();
    if (common.json)
        ReportSplit(source, result, partSize);
    if (!result.good()) {
        Say(FailureLine(voice, result, {FailureContext::Pipe::None, {}, &size, false, false, source}));
        return result.error == RunError::Cancelled && Interrupted() ? InterruptedStatus() : kExitFailed;
    }
    if (deleteSource) {
        // Reached only after a good cut, and handed the first part and the count so that it knows
        // which parts the deletion depends on. Its outcomes are told apart below: an interrupt, a
        // write failure, and a source that would not go each have their own line.
        const RunResult removal = DeleteCutSource(source, result.firstPart, result.partCount, host);
        if (removal.error == RunError::Cancelled) { // interrupted while the parts were flushed: the source stays
            Say(voice.line(Line::Interrupted, source));
            return InterruptedStatus();
        }
        // This error is worded as a failure to write, since blaming the deletion of the source
        // would send the user looking in the wrong place.
        if (removal.error == RunError::CannotWrite) {
            Say(FailureLine(voice, removal));
            return kExitFailed;
        }
        // The parts are good at this point, but the deletion that was asked for did not happen, so
        // the status is still that of a failure.
        if (!removal.good()) {
            Say(voice.line(Line::SourceNotDeleted, source, {}, removal.systemError));
            return kExitFailed;
        }
    }
    Result(common, SplitDoneLine(voice, source, result));
    if (recovery > 0)
        Result(common, RecoveryWrittenLine(voice, source, result, recovery));
    // Both are looked at, because an earlier cut may have left recovery files behind without any
    // surplus parts.
    if (result.earlierPartsRemoved > 0 || !result.earlierRecoveryRemoved.empty())
        Result(common, EarlierRemovedLine(voice, source, result));
    // The header keeps a name without blanks at its ends; the join will name the file so.
    if (const std::string name = FileNameOfPath(source); name != TrimBlanks(name))
        Result(common, voice.line(Line::NameTrimmed, source, {{'W', Quoted(TrimBlanks(name))}}));
    // The note recommends --parts, so it is kept from a user who has already chosen the number of
    // parts.
    if (!parts)
        if (const std::string note = LastPartNote(voice, source, length, partSize, result.partCount); !note.empty())
            Result(common, note);
    return kExitOk;
}

// Derives from Command directly, not from SetCommand as protect and repair do, because its operand
// is a source to cut and not the first part of a set. The parser fills the members bound in add(),
// and run() reads them after the parse.
class Split : public Command {
public:
    CLI::App &add(CLI::App &app, Quietness &quietness) override {
        CLI::App &split =
            *app.add_subcommand("split", Help(H_("Cut SOURCE into parts SOURCE.0, SOURCE.1, ...")));
        split.add_option("SOURCE", source_, Help(H_("File to cut; - reads standard input (needs --name)")))
            ->required();
        split
            .add_option("--name", streamName_,
                        Help(H_("With SOURCE -: the name stored in the set, and the parts' name")))
            ->type_name("NAME");
        auto *sizeOption =
            split.add_option("-s,--size", sizeText_, Help(H_("Part size (default 1M; see below)")))
                ->type_name("SIZE");
        // The exclusion works in both directions, so -s and -n never reach run() together and it
        // needs no rule for which of them wins.
        TakesWholeNumber(
            split.add_option("-n,--parts", parts_,
                             Help(H_("At most N parts (2 to 1000), as small as the rule allows"))))
            ->type_name("N")
            ->excludes(sizeOption);
        split
            .add_option("-o,--out", out_,
                        Help(H_("Folder for the parts, made when missing (default: beside the source)")))
            ->type_name("DIR");
        split.add_flag("--no-crc", noCrc_, Help(H_("Store no CRC of the source")));
        split.add_flag("--delete-source", deleteSource_,
                       Help(H_("Delete the source after a good cut, once the parts are flushed")));
        TakesWholeNumber(
            split.add_option(
                "-r,--recovery", recovery_,
                Help(H_("Also write recovery files from which any R lost or damaged parts can be "
                        "rebuilt (1 to 64)"))))
            ->type_name("R");
        quietness.addTo(split);
        AddJsonFlag(split, Help(H_("Print one JSON object: the parts written (see the manual page)")));
        SetHelpPage(split, kSplitPage);
        return split;
    }

    // Everything typed is checked before a file or folder is touched, and the first problem found
    // is the one reported. What is left then goes one of two ways, by whether the source is "-".
    int run(const Common &common) override {
        std::string problem;
        // The default goes through the same parser as a typed size, so 1M means 1048576 bytes here
        // too.
        const std::string text = sizeText_.empty() ? "1M" : sizeText_;
        const auto size = ParseSizeArgument(text, &problem);
        if (!size)
            return Usage("--size " + text + ": " + problem);
        if (parts_ && (*parts_ < 2 || *parts_ > kMaxParts))
            return Usage(
                FillText(Tr("--parts {N}: a set has 2 to 1000 parts"), {{'N', std::to_string(*parts_)}}));
        // Refused by name, since it would otherwise be taken for a folder called "-".
        if (out_ == "-")
            return Usage(Tr("--out -: parts are files; give a folder"));
        // -r 0 would be a cut without recovery that looks like one with it.
        if (recovery_ && !RecoveryCountProblem(*recovery_).empty())
            return Usage(RecoveryCountProblem(*recovery_));
        // From here on 0 means a cut without recovery files; a typed 0 can no longer be confused
        // with it, having been refused above.
        const int recovery = recovery_.value_or(0);
        // Just the bare "-" means standard input, so a file of that name can still be cut as
        // "./-".
        if (source_ == "-") {
            if (streamName_.empty())
                return Usage(Tr("split -: give the set a name with --name NAME"));
            if (parts_)
                return Usage(Tr("--parts: the length of standard input is not known beforehand; use --size"));
            if (deleteSource_)
                return Usage(Tr("--delete-source: standard input is not a file to delete"));
            // Without --out the parts land in the current folder, and are named there by their bare names.
            return RunSplitStream(common, streamName_, *size, out_.empty() ? CurrentFolder() : WholePath(out_), noCrc_,
                                  recovery);
        }
        // Refused and not ignored, so that nobody expects the parts under a name that was never
        // used.
        if (!streamName_.empty())
            return Usage(Tr("--name: only with SOURCE - (a file's parts are named after it)"));
        // An empty `out_` is passed on as it is, because RunSplit reads it as "beside the source".
        // For standard input, which has no folder of its own, the current folder is filled in
        // above instead.
        return RunSplit(common, WholePath(source_), *size, parts_, out_.empty() ? out_ : WholePath(out_),
                        noCrc_, deleteSource_, recovery);
    }

private:
    // An empty string stands for an option that was not given, which is how run() tests for
    // --size, --name and --out.
    std::string source_, streamName_, sizeText_, out_;
    // Optional, so that a typed 0 can be told from an option left out and be refused; the same
    // holds for `recovery_`.
    std::optional<int> parts_;
    bool noCrc_ = false, deleteSource_ = false;
    std::optional<int> recovery_;
};

} // namespace

std::unique_ptr<Command> SplitCommand() { return std::make_unique<Split>(); }

} // namespace brolo::cli
