#pragma once
// What brolo-cli's commands share: the shape of a command, exit codes, the
// options every command has, and how lines reach the terminal.

#include "cli_host.h"
#include "cli_texts.h"
#include "file_identity.h"

#include "part_set.h"
#include "run.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace CLI {
class App;
}

namespace brolo::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct Common {
    Voice voice;
    // 1: no progress; 2: no result lines either, only failures.
    int quiet = 0;
    // --json: one object on standard output (see json_output.h).
    bool json = false;
};

// -q, -qq and --silent, one set of values whichever command took them.
struct Quietness {
    int quiet = 0;
    bool silent = false;
    void addTo(CLI::App &command);
    int level() const { return silent ? 2 : quiet; }
};

// --json, which every command takes; main reads it from the words before any parser does.
void AddJsonFlag(CLI::App &command, const std::string &help);

class Command {
public:
    virtual ~Command() = default;
    // Adds the command, its options and its help to the parser.
    virtual CLI::App &add(CLI::App &app, Quietness &quietness) = 0;
    // Runs what was parsed, after the checks no parser can make; gives the exit status.
    virtual int run(const Common &common) = 0;
};

// A command on a set, named by its first part: FIRST is checked and made
// whole before the command runs on it.
class SetCommand : public Command {
public:
    int run(const Common &common) final;

  protected:
    // FIRST, with `help` or the words every set command has.
    void addFirst(CLI::App &command, const std::string &help = {});
    virtual int runOnSet(const Common &common, const std::string &first) = 0;

private:
    std::string first_;
};

std::unique_ptr<Command> SplitCommand();
std::unique_ptr<Command> JoinCommand();
std::unique_ptr<Command> InfoCommand();
std::unique_ptr<Command> VerifyCommand();
std::unique_ptr<Command> RepairCommand();
std::unique_ptr<Command> ProtectCommand();

// Messages go to standard error, one line each.
void Say(const std::string &line);
// Says a check's problem, if it found one; true when there is none.
bool Passes(const std::string &problem);
bool ShowProgress(const Common &common);
// A result line, unless -qq.
void Result(const Common &common, const std::string &line);
// A report's verdict, on standard output with the report (verify's, as info's).
void ReportResult(const Common &common, const std::string &line);
// Ctrl-C cancels the run `host` serves from now on.
void InstallInterruptHandler(CliHost &host);
// Whether Ctrl-C was pressed.
bool Interrupted();
// A usage error: the line, the short usage, status 2.
int Usage(const std::string &what);
// The command a usage error is in (its own usage line is printed then); ""
// for none, or a word that is no command.
void SetUsageCommand(const std::string &command);

// The engine names parts after the text behind the last separator: commands
// give it whole paths. Lines still name them as typed.
std::string WholePath(const std::string &path);
// The current folder, whole; files in it are named by their bare names.
std::string CurrentFolder();

// What stands in the way of reading `path` as a regular file, as a line; "" when nothing does.
std::string NotAFileLine(const Voice &voice, const std::string &path, Line missing = Line::NoSuchFile,
                        Line notRegular = Line::NotRegularFile);
// The system's reason a folder found unwritable is so; EACCES when it gives none.
int WhyNotWritable(const std::string &folder);
// What is wrong with R recovery pieces per group (1 to 64), as a usage line; "" when nothing is.
std::string RecoveryCountProblem(int recovery);
// The folders a command made for what it writes: taken back when it fails,
// so that a refused run leaves none behind. Only a folder that is still the
// one made (by device and inode) and is empty goes.
class MadeFolders {
public:
    void add(const std::string &path);
    void takeBack();

private:
    std::vector<std::pair<std::string, FileId>> made_;
};

// A folder to write in: made when missing (as 7z -o does), then tried. A line
// when it cannot be. The folders it made are noted in `made`, when given.
std::string PrepareFolder(const Voice &voice, const std::string &folder, MadeFolders *made = nullptr);
// The set FIRST starts, or no value once the reason is said.
std::optional<PartSet> OpenSet(const Voice &voice, const std::string &first);

// "1 group", "4 groups": a count and its noun, in the language spoken.
std::string Counted(int n, const char *one, const char *many);
// A command's forms, as its usage line and its help give them.
struct CommandSynopsis {
    std::string_view command;
    std::string_view forms[2];
};
const CommandSynopsis *SynopsisOf(std::string_view command);
// A help text with its exit statuses as this system gives them: the status
// 130 becomes 0xC000013A on Windows, where Ctrl-C ends every program with it.
std::string WithThisSystemsStatuses(const std::string &help);
std::string PartsWord(int n);
// A CRC-32 as rhash --crc32 prints it.
std::string Hex(std::uint32_t crc);

} // namespace brolo::cli
