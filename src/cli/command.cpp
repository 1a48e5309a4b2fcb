/*
 * Gives the commands their shared steps: wording usage errors, printing results and failures,
 * recording an interrupt, and checking paths and folders before work starts. SetCommand::run
 * refuses a name that cannot start a set, then hands the whole path to runOnSet. Most checks
 * return their problem as a line, empty when there is none, and Passes prints it; OpenSet prints
 * its own. Usage takes its synopsis from the command last given to SetUsageCommand, so that call
 * has to come first. The interrupt flag and host pointer are shared with the handler through
 * atomics.
 */
#include "command.h"

#include "catalogue.h"
#include "console.h"
#include "help_text.h"
#include "json_output.h"
#include "typed_paths.h"

#include "file_helpers.h"
#include "file_identity.h"
#include "messages.h"
#include "part_format.h"
#include "path_rules.h"
#include "recovery.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>

namespace brolo::cli {
namespace {

// A usage error in a command gets that command's own line (the tool's, "",
// outside any command); the help opens with the same.
constexpr CommandSynopsis kSynopses[] = {
    {"",
     {"brolo-cli {split SOURCE|join FIRST.0|info FIRST.0|verify FIRST.0|repair FIRST.0|protect FIRST.0 -r R|"
      "help [COMMAND]} [options]"}},
    {"split",
     {"brolo-cli split SOURCE [-s SIZE | -n N] [-o DIR] [--no-crc] [--delete-source] [-r R]",
      "brolo-cli split - --name NAME [-s SIZE] [-o DIR] [-r R]"}},
    {"join",
     {"brolo-cli join FIRST.0 [-o DIR | -o -] [-f] [--no-crc-check] [--delete-parts] [--resume] "
      "[--name NAME]"}},
    {"info", {"brolo-cli info FIRST.0 [--json]"}},
    {"verify", {"brolo-cli verify FIRST.0 [--json]"}},
    {"repair", {"brolo-cli repair FIRST.0 [--json]"}},
    {"protect", {"brolo-cli protect FIRST.0 -r R [--json]"}},
    {"help", {"brolo-cli help [COMMAND]"}},
};

// May hold a word that is no command: UsageLine then falls back to the tool's own entry.
std::string g_usageCommand;

} // namespace

const CommandSynopsis *SynopsisOf(std::string_view command) {
    for (const CommandSynopsis &synopsis : kSynopses)
        if (synopsis.command == command)
            return &synopsis;
    return nullptr;
}

namespace {

// The "" entry of kSynopses has to stay, since the fallback is dereferenced unchecked. For "split"
// both forms are joined by "or" and the pointer is "brolo-cli help split"; for "info" the second
// form is empty and left out.
std::string UsageLine() {
    const CommandSynopsis *usage = SynopsisOf(g_usageCommand);
    if (usage == nullptr)
        usage = SynopsisOf("");
    std::string forms(usage->forms[0]);
    if (!usage->forms[1].empty())
        forms = FillText(Tr("{X}, or {Y}"), {{'X', forms}, {'Y', usage->forms[1]}});
    const std::string more = usage->command.empty() || usage->command == "help"
                                 ? "brolo-cli --help"
                                 : "brolo-cli help " + std::string(usage->command);
    return FillText(Tr("usage: {X}; {Y} for more"), {{'X', forms}, {'Y', more}});
}

std::atomic<CliHost *> g_host{nullptr};
std::atomic<bool> g_interrupted{false};
// An atomic that used a lock could deadlock when the handler interrupts the thread holding it.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<CliHost *>::is_always_lock_free);

// Runs in a signal handler (or, on Windows, on the console's own thread): lock-free atomic stores only.
void OnInterrupt() {
    // Stored before the host is told, so code that reacts to the cancel flag already finds
    // Interrupted() true.
    g_interrupted.store(true);
    if (CliHost *host = g_host.load())
        host->setCancelFlag();
}

} // namespace

void Quietness::addTo(CLI::App &command) {
    // Bound to an int, the flag counts its uses: -qq gives 2, the level at which Result and
    // ReportResult fall silent.
    command.add_flag(
        "-q,--quiet", quiet,
        Help(H_("No progress line; results are still printed. -qq: no result lines either, only failures")));
    command.add_flag("--silent", silent, Help(H_("The same as -qq: only failures are printed")));
}

void AddJsonFlag(CLI::App &command, const std::string &help) {
    // Static because the parser keeps a reference to it until parsing, long after this function
    // has returned.
    static bool given = false;
    command.add_flag("--json", given, help);
}

void Say(const std::string &line) {
    std::cerr << line << '\n';
    Report().said(line);
}

bool Passes(const std::string &problem) {
    if (!problem.empty())
        Say(problem);
    return problem.empty();
}

bool ShowProgress(const Common &common) { return common.quiet == 0 && IsTerminal(Stream::Err); }

// At level 2 the line is withheld from Report() as well as from the terminal.
void Result(const Common &common, const std::string &line) {
    if (common.quiet < 2)
        Say(line);
}

void ReportResult(const Common &common, const std::string &line) {
    if (common.quiet >= 2)
        return;
    std::cout << line << '\n';
    Report().said(line);
}

void InstallInterruptHandler(CliHost &host) {
    // The host goes in before the handler is installed, so even the first Ctrl-C finds it.
    g_host.store(&host);
    CatchInterrupt(OnInterrupt);
}

bool Interrupted() { return g_interrupted.load(); }

void SetUsageCommand(const std::string &command) { g_usageCommand = command; }

int Usage(const std::string &what) {
    Report().usage(what);
    std::cerr << "brolo-cli: " << what << '\n' << UsageLine() << '\n';
    return kExitUsage;
}

std::string WholePath(const std::string &path) {
    // Only "." steps are dropped: dropping "dir/.." would change the file
    // meant when dir is a link.
    std::error_code ec;
    // Works on the text alone, so the file need not exist. In /home/u, "./a/../b.0" becomes
    // "/home/u/a/../b.0". On failure the typed path goes back unchanged and is not remembered.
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
    RememberTyped(path, text);
    return text;
}

// Only the "x" is cut off, so the result keeps its trailing separator: "/home/u/x" gives
// "/home/u/".
std::string CurrentFolder() {
    std::string folder = WholePath("x");
    folder.pop_back();
    return folder;
}

int SetCommand::run(const Common &common) {
    // Voice::line puts "brolo-cli: " in front and Usage adds it again, so it is cut off here.
    const auto usage = [](const std::string &line) { return Usage(line.substr(std::string("brolo-cli: ").size())); };
    if (first_ == "-")
        return usage(common.voice.line(Line::NotFromStandardInput, first_));
    if (!IsFirstPartPath(first_)) {
        // A recovery file, NAME.rec1, belongs to the set NAME.0.
        std::string near = FirstPartNear(first_);
        // The last ".rec" is the one that counts: "a.rec.rec2" is tried with the stem "a.rec".
        // Unless RecoveryNumberOf gives a number above 0, the suggestion from FirstPartNear
        // stands.
        if (const auto rec = first_.rfind(".rec");
            rec != std::string::npos &&
            RecoveryNumberOf(first_, first_.substr(0, rec)) > 0)
            near = PartPath(first_.substr(0, rec), 0);
        return usage(common.voice.line(Line::NotAFirstPart, first_, {{'Y', Named(near)}}));
    }
    return runOnSet(common, WholePath(first_));
}

void SetCommand::addFirst(CLI::App &command, const std::string &help) {
    command.add_option("FIRST.0", first_, help.empty() ? Help(H_("First part, ending in .0")) : help)
        ->required();
}

// Only ENOENT counts as missing; another failure, such as a folder that may not be searched,
// becomes CannotRead with the system's reason.
std::string NotAFileLine(const Voice &voice, const std::string &path, Line missing, Line notRegular) {
    const NameStatus status = StatusOfLinkedName(path);
    if (!status.exists())
        return status.error == ENOENT ? voice.line(missing, path)
                                      : voice.line(Line::CannotRead, path, {}, status.error);
    if (status.kind == NameStatus::Folder)
        return voice.line(Line::IsADirectory, path);
    // {X} is filled for a caller's own kind of line, such as SplitNotRegular, which names the path
    // in its words.
    if (status.kind != NameStatus::Regular)
        return voice.line(notRegular, path, {{'X', Named(path)}});
    return "";
}

// The message spells out 64, so a change to kMaxRecovery has to change the text and its
// translations too.
std::string RecoveryCountProblem(int recovery) {
    if (recovery >= 1 && recovery <= kMaxRecovery)
        return "";
    return FillText(Tr("--recovery {N}: give 1 to 64 recovery pieces per group"),
                    {{'N', std::to_string(recovery)}});
}

// Voice::line leaves out the reason when the error is 0, so a second look that finds nothing wrong
// still has to give one.
int WhyNotWritable(const std::string &folder) {
    const int error = WriteAccessTo(folder);
    return error != 0 ? error : EACCES;
}

void MadeFolders::add(const std::string &path) {
    // A folder whose identity cannot be read is not noted, and so is never removed.
    if (const auto id = IdOfName(path))
        made_.emplace_back(path, *id);
}

void MadeFolders::takeBack() {
    // Newest first: with "a" and then "a/b" noted, "a/b" has to go before "a" can be empty. A name
    // that no longer exists has no identity, fails the comparison and is passed over.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
        if (IdOfName(it->first) == it->second)
            RemoveEmptyFolder(it->first);
    made_.clear();
}

std::string PrepareFolder(const Voice &voice, const std::string &folder, MadeFolders *made) {
    NameStatus status = StatusOfLinkedName(folder);
    if (!status.exists()) {
        std::string path = folder;
        // "out//" becomes "out", while a lone "/" is kept by the size test.
        while (path.size() > 1 && IsPathSeparator(path.back()))
            path.pop_back();
        std::vector<std::string> created;
        const bool madeAll = MakeFolderPath(path, &created);
        // Noted before success is tested: if "a" was made but "a/b" failed, the caller can still
        // take "a" back.
        if (made != nullptr)
            for (const std::string &one : created)
                made->add(one);
        if (!madeAll)
            // A file where a folder of the path belongs: the folder cannot be, whatever name the system gives it.
            return voice.line(Line::CannotCreate, folder, {}, errno == EEXIST ? ENOTDIR : errno);
        // The first status predates the making; asking again lets the checks below serve found and
        // new folders alike.
        status = StatusOfLinkedName(folder);
    }
    if (status.kind != NameStatus::Folder)
        return voice.line(Line::FolderNotWritable, folder, {}, ENOTDIR);
    if (!FolderIsWritable(folder))
        return voice.line(Line::FolderNotWritable, folder, {}, WhyNotWritable(folder));
    return "";
}

std::optional<PartSet> OpenSet(const Voice &voice, const std::string &first) {
    if (!Passes(NotAFileLine(voice, first)))
        return std::nullopt;
    PartSet::OpenError why;
    // A name this system cannot give a file is no reason not to read the set: none is made here.
    auto set = PartSet::Open(first, &why, true);
    if (!set) {
        // Only a failed open carries a system error worth showing; every other reason is said as
        // NotASet.
        if (why.kind == PartSet::OpenError::CannotOpen)
            Say(voice.line(Line::CannotRead, first, {}, why.error));
        else
            Say(voice.line(Line::NotASet, first));
    }
    return set;
}

// The count goes to TrN as well, which picks the noun's form: in English, 1 gives "1 part" and 3
// gives "3 parts".
std::string Counted(int n, const char *one, const char *many) {
    return std::to_string(n) + " " + TrN(one, many, n);
}

std::string PartsWord(int n) { return Counted(n, "part", "parts"); }

std::string Hex(std::uint32_t crc) {
    // Eight digits and the closing zero; 0xBEEF is padded to "0000BEEF".
    char text[9];
    std::snprintf(text, sizeof text, "%08X", crc);
    return text;
}

std::string WithThisSystemsStatuses(const std::string &help) {
    // The status is the one number 130 in the text, in whatever words surround it.
    std::string out = help;
    const std::string here = InterruptedStatusWord();
    // False past the end of the text, so a 130 that closes the text still counts as a whole
    // number.
    const auto digit = [&](std::size_t i) { return i < out.size() && out[i] >= '0' && out[i] <= '9'; };
    // Digits on either side rule a match out, so 1300 and 2130 stay. The search goes on one
    // character further, so replacing 130 by itself cannot loop.
    for (std::size_t at = out.find("130"); at != std::string::npos; at = out.find("130", at + 1))
        if ((at == 0 || !digit(at - 1)) && !digit(at + 3))
            out.replace(at, 3, here);
    return out;
}

} // namespace brolo::cli
