// brolo-cli: the part-set engine from a terminal or a script. This file only
// parses the words and hands them to the command they name.

#include "catalogue.h"
#include "command.h"
#include "console.h"
#include "help_text.h"
#include "json_output.h"
#include "language.h"
#include "usage_check.h"

#include "messages.h"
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

// The language the words ask for with --lang, else the environment's: it
// is known before the parser is, whose help and errors speak it. A --lang
// that names no language is refused once the words are parsed.
std::string ChosenLanguage(const std::vector<std::string> &words) {
    for (std::size_t i = 1; i < words.size() && words[i] != "--"; ++i) {
        std::string value;
        if (words[i] == "--lang" && i + 1 < words.size())
            value = words[i + 1];
        else if (words[i].rfind("--lang=", 0) == 0)
            value = words[i].substr(7);
        else
            continue;
        if (const auto language = LanguageFromOption(value))
            return *language;
        break;
    }
    return LanguageFromEnvironment();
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
    SpeakLanguage(ChosenLanguage(words));
    CLI::App app{Help(H_("Cut a file into a numbered part set, or join a set back into the file.")),
                 "brolo-cli"};
    // "/x" is a path on every system, never an option (subcommands take this from the app).
    app.allow_windows_style_options(false);
    app.set_help_flag("-h,--help", Help(H_("Show this help")));
    app.set_version_flag("-V,--version", std::string("brolo-cli ") + BROLO_VERSION,
                         Help(H_("Show the version")));
    app.fallthrough();
    app.require_subcommand(1);
    SetHelpPage(app, {{},
                      {},
                      H_("Exit status: 0 done, 1 failed, 2 usage error, 130 interrupted. brolo-cli help "
                         "COMMAND, or brolo-cli COMMAND --help, says more of each.")});
    std::string langText;
    app.add_option(
           "--lang", langText,
           FillText(
#ifdef _WIN32
               Help(
                   H_("Language of the messages: {L} (default: the first of LANGUAGE's list that is one "
                      "of them, unless the locale is C, else from LC_ALL, LC_MESSAGES or LANG when set, else "
                      "Windows' display language)")),
#else
               Help(H_("Language of the messages: {L} (default: the first of LANGUAGE's list that is one "
                       "of them, unless the locale is C, else from LC_ALL, LC_MESSAGES or LANG)")),
#endif
               {{'L', LanguageList()}}))
        ->type_name("LANG");

    // -q, --silent and --json on either side of the command, as --lang.
    Quietness before, quietness;
    before.addTo(app);
    AddJsonFlag(
        app, Help(H_("Print one JSON object on standard output, whatever the result (see the manual page)")));
    const std::unique_ptr<Command> commands[] = {SplitCommand(),  JoinCommand(),   InfoCommand(),
                                                 VerifyCommand(), RepairCommand(), ProtectCommand()};
    std::vector<std::pair<CLI::App *, Command *>> parsers;
    for (const auto &command : commands) {
        CLI::App &parser = command->add(app, quietness);
        parser.set_help_flag("-h,--help", Help(H_("Show this help")));
        parsers.emplace_back(&parser, command.get());
    }

    std::string topic;
    auto *help = app.add_subcommand("help", Help(H_("Show the help of a command")));
    help->set_help_flag("-h,--help", Help(H_("Show this help")));
    help->add_option("COMMAND", topic, Help(H_("split, join, info, verify, repair, protect or help")));
    SetHelpPage(*help, {{}, {"brolo-cli help split"}, H_("Exit status: 0 done, 2 usage error.")});

    const std::vector<std::string> given(words.begin() + 1, words.end());
    if (const std::string problem = UsageProblem(app, given); !problem.empty())
        return Usage(problem);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        // The help of the command being parsed when -h came, else the tool's.
        const auto parsed = app.get_subcommands();
        return ShowHelp(HelpText(parsed.empty() ? app : *parsed.back()), "");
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
        if (!LanguageFromOption(langText))
            return Usage(FillText(Tr("--lang {X}: not a language; the languages are {Y}"),
                                  {{'X', langText}, {'Y', LanguageList()}}));
    }
    common.quiet = std::min(2, quietness.level() + before.level());
    // With --json, the object is the result: no progress, no result lines; failures are still said.
    common.json = Report().active();
    if (common.json)
        common.quiet = 2;

    if (*help) {
        if (topic.empty())
            // The whole tool's help, not that of the help command that was parsed.
            return ShowHelp(HelpText(app), topic);
        if (topic == "help")
            return ShowHelp(HelpText(*help), topic);
        for (const auto &[parser, command] : parsers)
            if (parser->get_name() == topic)
                return ShowHelp(HelpText(*parser), topic);
        return Usage(NotACommand(app, topic));
    }
    for (const auto &[parser, command] : parsers)
        if (*parser)
            return command->run(common);
    return Usage(Tr("a command is required"));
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
