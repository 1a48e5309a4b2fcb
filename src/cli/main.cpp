// brolo-cli: the part-set engine from a terminal or a script.

#include "cli_host.h"
#include "cli_texts.h"
#include "size_argument.h"

#include "file_helpers.h"
#include "join_engine.h"
#include "messages.h"
#include "part_set.h"
#include "result_texts.h"
#include "split_engine.h"
#include "text_codec.h"
#include "text_tools.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <optional>
#include <filesystem>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace brolo::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

CliHost *g_host = nullptr;
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int) {
    g_interrupted = 1;
    if (g_host != nullptr)
        g_host->setCancelFlag(); // a lock-free atomic store: safe here
    // A second Ctrl-C ends the process at once.
    std::signal(SIGINT, SIG_DFL);
}

void InstallInterruptHandler(CliHost &host) {
    g_host = &host;
    struct sigaction action{};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a prompt waiting for input gives up
    sigaction(SIGINT, &action, nullptr);
}

void Say(const std::string &text) { std::cerr << WithLineFeeds(text) << '\n'; }

struct Common {
    std::string lang = "ingles";
    bool quiet = false;
};

// Questions are asked only when someone sits at a terminal; progress only goes to one.
bool Interactive() { return ::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO); }
bool ShowProgress(const Common &common) { return !common.quiet && ::isatty(STDERR_FILENO); }

int RunSplit(const Common &common, const std::string &source, std::int64_t size, std::string out, bool noCrc,
             bool deleteSource) {
    CliHost host(Interactive(), ShowProgress(common));
    host.language = common.lang;
    InstallInterruptHandler(host);
    if (out.empty())
        out = FolderOfPath(source);
    const std::string folder = WithTrailingSeparator(out);
    if (FileExists(source) && !FolderIsWritable(folder)) {
        Say(Text(Msg::SplitCannotWrite, common.lang, {{'X', out.empty() ? "." : out}}));
        return kExitFailed;
    }
    const SplitResult result = SplitFiles({source, size, folder, !noCrc}, host);
    host.endProgress();
    if (!result.good()) {
        Say(SplitFailureText(result, common.lang));
        return result.error == RunError::Cancelled && g_interrupted ? kExitInterrupted : kExitFailed;
    }
    if (deleteSource) {
        const RunResult removal = DeleteCutSource(source, result.firstPart, result.partCount, host);
        switch (removal.error) {
        case RunError::None:
            break;
        case RunError::Cancelled: // interrupted while the parts were flushed: the source stays
            Say(LineText(Line::Cancelled));
            return kExitInterrupted;
        case RunError::CannotWrite:
            Say(FileFailureText(removal, common.lang));
            return kExitFailed;
        default:
            Say(Text(Msg::SourceNotDeleted, common.lang, {{'X', source}, {'R', SystemReason(removal.systemError)}}));
            return kExitFailed;
        }
    }
    if (!common.quiet) {
        const std::string base = result.firstPart.substr(0, result.firstPart.size() - 2);
        Say(LineText(Line::SplitDone, {{'N', std::to_string(result.partCount)},
                                  {'X', base},
                                  {'S', std::to_string(result.partCount - 1)}}));
    }
    return kExitOk;
}

int RunJoin(const Common &common, const std::string &first, const std::string &out, bool noCrcCheck,
            bool deleteParts, bool force) {
    const bool interactive = Interactive();
    CliHost host(interactive, ShowProgress(common));
    host.language = common.lang;
    InstallInterruptHandler(host);
    host.checkCrc = !noCrcCheck;
    host.removeParts = deleteParts;
    host.force = force;
    if (!out.empty()) {
        if (!FolderIsWritable(out)) {
            Say(Text(Msg::JoinCannotWrite, common.lang));
            return kExitFailed;
        }
        host.targetFolder = out;
    }
    const JoinResult result = JoinSet({first}, host);
    host.endProgress();
    if (result.noCrcStored)
        Say(LineText(Line::NoCrcNote));
    // Ctrl-C, at a question or during the copy: nothing the run was about was changed.
    if (g_interrupted && !result.good()) {
        Say(result.error == RunError::Cancelled ? JoinFailureText(result, common.lang) : LineText(Line::Cancelled));
        return kExitInterrupted;
    }
    if (result.good()) {
        for (const auto &part : result.partsNotDeleted)
            Say(Text(Msg::PartsNotDeleted, common.lang, {{'X', part}}));
        if (!common.quiet)
            Say(LineText(Line::JoinDone, {{'X', result.target}, {'N', std::to_string(result.length)}}));
        return result.partsNotDeleted.empty() ? kExitOk : kExitFailed;
    }
    if (result.error == RunError::GaveUpWaiting && !interactive) {
        Say(LineText(Line::PartMissing, {{'X', result.path}}));
        if (const std::string aftermath = JoinAftermathText(result, common.lang); !aftermath.empty())
            Say(aftermath);
    } else if (result.error == RunError::ReplaceDeclined && !interactive && !force) {
        Say(LineText(Line::TargetExists, {{'X', result.target}}));
    } else {
        Say(JoinFailureText(result, common.lang));
    }
    return kExitFailed;
}

const char *StateName(PartState state) {
    switch (state) {
    case PartState::Present:
        return "present";
    case PartState::Missing:
        return "missing";
    case PartState::WrongSize:
        return "wrong size";
    case PartState::NotAFile:
        return "not a file";
    }
    return "";
}

std::optional<PartSet> OpenSet(const Common &common, const std::string &first) {
    PartSet::OpenError why;
    auto set = PartSet::Open(first, &why);
    if (!set) {
        if (why.kind == PartSet::OpenError::CannotOpen && why.error != ENOENT)
            Say(Text(Msg::IoCannotRead, common.lang, {{'X', first}, {'R', SystemReason(why.error)}}));
        else
            Say(LineText(Line::NotASet, {{'X', first}}));
    }
    return set;
}

int RunInfo(const Common &common, const std::string &first, bool json) {
    const auto set = OpenSet(common, first);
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
        auto &parts = out["parts"] = nlohmann::ordered_json::array();
        for (const auto &part : scan.parts) {
            nlohmann::ordered_json p;
            p["number"] = part.number;
            p["path"] = part.path;
            p["state"] = StateName(part.state);
            p["size"] = part.actualSize < 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(part.actualSize);
            p["expectedSize"] = part.expectedSize;
            parts.push_back(std::move(p));
        }
        out["extra"] = scan.extra;
        std::cout << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        return kExitOk;
    }
    std::printf("name:          %s\n", header.name.c_str());
    std::printf("length:        %lld\n", static_cast<long long>(header.length));
    std::printf("part size:     %lld\n", static_cast<long long>(header.partSize));
    if (crc)
        std::printf("crc:           %lld\n", static_cast<long long>(*crc));
    else
        std::printf("crc:           none\n");
    std::printf("header length: %lld\n", static_cast<long long>(header.headerLength));
    std::printf("parts:         %d\n", set->count());
    for (const auto &part : scan.parts) {
        std::printf("  %-10s %s", StateName(part.state), part.path.c_str());
        if (part.state == PartState::Present)
            std::printf("  %lld bytes", static_cast<long long>(part.actualSize));
        else if (part.state == PartState::WrongSize)
            std::printf("  %lld bytes, %lld expected", static_cast<long long>(part.actualSize),
                        static_cast<long long>(part.expectedSize));
        std::printf("\n");
    }
    for (const auto &path : scan.extra)
        std::printf("  %-10s %s  (not part of the set)\n", "extra", path.c_str());
    return kExitOk;
}

int RunVerify(const Common &common, const std::string &first) {
    const auto set = OpenSet(common, first);
    if (!set)
        return kExitFailed;
    const SetScan scan = set->scan();
    const std::string count = std::to_string(set->count());
    for (const auto &path : scan.extra)
        std::cout << LineText(Line::PartStateExtra, {{'X', path}}) << '\n';
    if (!scan.complete()) {
        int bad = 0;
        for (const auto &part : scan.parts) {
            if (part.state == PartState::Missing) {
                std::cout << LineText(Line::PartStateMissing, {{'X', part.path}}) << '\n';
                ++bad;
            } else if (part.state == PartState::WrongSize) {
                std::cout << LineText(Line::PartStateWrongSize,
                                  {{'X', part.path},
                                   {'N', std::to_string(part.actualSize)},
                                   {'S', std::to_string(part.expectedSize)}})
                          << '\n';
                ++bad;
            } else if (part.state == PartState::NotAFile) {
                std::cout << LineText(Line::PartStateNotAFile, {{'X', part.path}}) << '\n';
                ++bad;
            }
        }
        std::cout << LineText(Line::VerifyIncomplete, {{'N', std::to_string(bad)}}) << '\n';
        return kExitFailed;
    }
    CliHost host(Interactive(), ShowProgress(common));
    host.language = common.lang;
    InstallInterruptHandler(host);
    const VerifyReport report = VerifyPartSet(host, *set, scan);
    host.endProgress();
    switch (report.kind) {
    case VerifyReport::Good:
        if (!common.quiet)
            std::cout << LineText(Line::VerifyGood, {{'N', count}}) << '\n';
        return kExitOk;
    case VerifyReport::NoCrc:
        if (!common.quiet)
            std::cout << LineText(Line::VerifyNoCrc, {{'N', count}}) << '\n';
        return kExitOk;
    case VerifyReport::CrcMismatch:
        std::cout << LineText(Line::VerifyCrcMismatch) << '\n';
        return kExitFailed;
    case VerifyReport::Incomplete:
        std::cout << LineText(Line::VerifyIncomplete, {{'N', "1"}}) << '\n';
        return kExitFailed;
    case VerifyReport::ReadFailed:
        Say(Text(Msg::IoCannotRead, common.lang, {{'X', report.failedPath}, {'R', SystemReason(report.systemError)}}));
        return kExitFailed;
    case VerifyReport::Cancelled:
        Say(LineText(Line::Cancelled));
        return kExitInterrupted;
    }
    return kExitFailed;
}

} // namespace
} // namespace brolo::cli

int main(int argc, char **argv) {
    using namespace brolo::cli;
    CLI::App app{"Cut a file into a numbered part set, or join a set back into the file.", "brolo-cli"};
    app.require_subcommand(1);
    Common common;
    app.add_option("--lang", common.lang, "LanguageId for messages (aleman, castellano, catalan, ingles, ...)");

    std::string source, first, out, sizeText = "1M";
    bool noCrc = false, deleteSource = false, noCrcCheck = false, deleteParts = false, force = false, json = false;

    auto *split = app.add_subcommand("split", "Cut SOURCE into parts SOURCE.0, SOURCE.1, ...");
    split->add_option("SOURCE", source, "File to cut")->required();
    split->add_option("--size", sizeText, "Part size: bytes, or with K M G T (1024) or KB MB GB TB (1000)");
    split->add_option("--out", out, "Folder for the parts (default: beside the source)");
    split->add_flag("--no-crc", noCrc, "Store no CRC of the source");
    split->add_flag("--delete-source", deleteSource, "Delete the source after a good cut");
    split->add_flag("--quiet", common.quiet, "No progress and no summary");

    auto *join = app.add_subcommand("join", "Rebuild the file from its set, given its first part (.0)");
    join->add_option("FIRST", first, "First part, ending in .0")->required();
    join->add_option("--out", out, "Folder for the rebuilt file (default: beside the parts)");
    join->add_flag("--no-crc-check", noCrcCheck, "Skip the CRC check");
    join->add_flag("--delete-parts", deleteParts, "Delete the parts after a good join");
    join->add_flag("--force", force, "Replace an existing file without asking");
    join->add_flag("--quiet", common.quiet, "No progress");

    auto *info = app.add_subcommand("info", "Show a set's header and which parts are there");
    info->add_option("FIRST", first, "First part, ending in .0")->required();
    info->add_flag("--json", json, "Print one JSON object");

    auto *verify = app.add_subcommand("verify", "Check a whole set without writing anything");
    verify->add_option("FIRST", first, "First part, ending in .0")->required();
    verify->add_flag("--quiet", common.quiet, "No progress, and nothing printed for a good set");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        std::cerr << "brolo-cli: " << e.what() << '\n'
                  << "usage: brolo-cli {split SOURCE|join FIRST.0|info FIRST.0|verify FIRST.0} [options]; "
                     "brolo-cli --help for more\n";
        return kExitUsage;
    }

    const auto usageError = [](const std::string &what) {
        std::cerr << "brolo-cli: " << what << '\n'
                  << "usage: brolo-cli {split SOURCE|join FIRST.0|info FIRST.0|verify FIRST.0} [options]\n";
        return kExitUsage;
    };

    // The engine names parts after the text behind the last separator: give it whole paths.
    const auto whole = [](const std::string &path) {
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(path, ec);
        return ec ? path : absolute.string();
    };
    source = whole(source);
    first = whole(first);
    if (!out.empty())
        out = whole(out);

    if (*split) {
        const auto size = ParseSizeArgument(sizeText);
        if (!size)
            return usageError("not a part size: " + sizeText);
        return RunSplit(common, source, *size, out, noCrc, deleteSource);
    }
    if (!brolo::IsFirstPartPath(first))
        return usageError("the first part's name ends in .0: " + first);
    if (*join)
        return RunJoin(common, first, out, noCrcCheck, deleteParts, force);
    if (*info)
        return RunInfo(common, first, json);
    return RunVerify(common, first);
}
