// brolo-cli: the part-set engine from a terminal or a script. This file only
// parses the words and hands them to the command they name.

#include "command.h"
#include "console.h"
#include "json_output.h"
#include "language.h"
#include "usage_check.h"

#include "path_rules.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#ifndef BROLO_VERSION
#define BROLO_VERSION "unknown"
#endif

namespace {

using namespace brolo;
using namespace brolo::cli;

// With --json (and no call for help), the report is kept from the start, so
// that even a usage error ends in the one object; and a usage error is known
// to be that command's.
void BeginReport(const std::vector<std::string> &words) {
    std::string command;
    bool json = false, version = false;
    for (std::size_t i = 1; i < words.size() && words[i] != "--"; ++i) {
        const std::string &word = words[i];
        // -h is text for a reader, --json or not; help --json is an object.
        if (word == "-h" || word == "--help")
            return;
        version = version || word == "-V" || word == "--version";
        json = json || word == "--json";
        if (word == "--lang")
            ++i;
        else if (command.empty() && !word.empty() && word[0] != '-')
            command = word;
    }
    SetUsageCommand(command);
    if (json)
        Report().begin(version ? "version" : command);
}

// The help's text: printed, or with --json the object's `text`.
int ShowHelp(const std::string &text, const std::string &topic) {
    if (!Report().active()) {
        std::cout << text;
        return kExitOk;
    }
    JsonReport &out = Report();
    out.setResult("shown");
    out["topic"] = topic.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(topic);
    out["text"] = text;
    return kExitOk;
}

int Run(std::vector<std::string> words) {
    BeginReport(words);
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
    app.footer(WithThisSystemsStatuses("Exit status: 0 done, 1 failed, 2 usage error, 130 interrupted.\n"
                                       "brolo-cli help COMMAND, or brolo-cli COMMAND --help, says more of each."));
    std::string langText;
    app.add_option("--lang", langText,
                   "Language of the messages: " + LanguageList() +
#ifdef _WIN32
                       " (default: from LC_ALL, LC_MESSAGES or LANG when set, else Windows' display language)");
#else
                       " (default: from LC_ALL, LC_MESSAGES or LANG)");
#endif

    // -q, --silent and --json on either side of the command, as --lang.
    Quietness before, quietness;
    before.addTo(app);
    AddJsonFlag(app, "Print one JSON object on standard output, whatever the result (see the manual page)");
    const std::unique_ptr<Command> commands[] = {SplitCommand(), JoinCommand(), InfoCommand(), VerifyCommand(),
                                                 RepairCommand(), ProtectCommand()};
    std::vector<std::pair<CLI::App *, Command *>> parsers;
    for (const auto &command : commands)
        parsers.emplace_back(&command->add(app, quietness), command.get());

    std::string topic;
    auto *help = app.add_subcommand("help", "Show the help of a command");
    help->add_option("COMMAND", topic, "split, join, info, verify, repair, protect or help");

    const std::vector<std::string> given(words.begin() + 1, words.end());
    if (const std::string problem = UsageProblem(app, given); !problem.empty())
        return Usage(problem);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        if (Report().active()) {
            Report().setResult("shown");
            Report()["version"] = BROLO_VERSION;
            return kExitOk;
        }
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        return Usage(UsageOfParseError(e));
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
    common.quiet = std::min(2, quietness.level() + before.level());
    // With --json, the object is the result: no progress, no result lines; failures are still said.
    common.json = Report().active();
    if (common.json)
        common.quiet = 2;

    if (*help) {
        if (topic.empty())
            // The whole tool's help, not that of the help command that was parsed.
            return ShowHelp(app.get_formatter()->make_help(&app, "brolo-cli", CLI::AppFormatMode::Normal), topic);
        if (topic == "help")
            return ShowHelp(help->help("brolo-cli"), topic);
        for (const auto &[parser, command] : parsers)
            if (parser->get_name() == topic)
                return ShowHelp(parser->help("brolo-cli"), topic);
        return Usage(NotACommand(app, topic));
    }
    for (const auto &[parser, command] : parsers)
        if (*parser)
            return command->run(common);
    return Usage("a command is required");
}

} // namespace

int main(int rawCount, char **rawWords) {
    PrepareConsoleOutput();
    std::vector<std::string> words = brolo::cli::Utf8Arguments(rawCount, rawWords);
    // A lone "/?" is how Windows asks a console program for its help ("COMMAND /?" for a command's).
    if (brolo::kWindowsNames && (words.size() == 2 || words.size() == 3) && words.back() == "/?")
        words.back() = "--help";
    const int status = Run(std::move(words));
    brolo::cli::Report().finish(status);
    return status;
}
