/*
 * Builds the help of a CLI11 command as one string: its forms, description, subcommands, arguments
 * and options, then the notes, examples and exit statuses kept for it. HelpText puts the sections
 * in order and Wrapped breaks their lines, counting characters and not bytes. SetHelpPage must run
 * before HelpText for the extra sections to appear. The two share a map keyed by the command's
 * address, so the command must stay where it is in memory.
 */
#include "help_text.h"

#include "catalogue.h"
#include "command.h"

#include "text_codec.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <map>

namespace brolo::cli {
namespace {

// Help is read in a terminal of any width, and in files and mails: lines
// fit 80 columns wherever it goes.
constexpr std::size_t kWidth = 79;
// Where an option's meaning starts.
constexpr std::size_t kMeaningColumn = 24;

// Made on first use, so a page can be stored at any time without regard to the order in which
// statics are built.
std::map<const CLI::App *, HelpPage> &Pages() {
    static std::map<const CLI::App *, HelpPage> pages;
    return pages;
}

// "  -s, --size SIZE       Part size …", the meaning wrapped under itself.
std::string Entry(const std::string &names, const std::string &meaning) {
    std::string out = "  " + names;
    // At least two blanks must part the names from their meaning. With the margin counted, names
    // of 22 columns still fit before column 24; at 23 the meaning moves to a line of its own.
    if (CharacterCount(out) + 2 > kMeaningColumn) {
        out += "\n" + std::string(kMeaningColumn, ' ');
    } else {
        out += std::string(kMeaningColumn - CharacterCount(out), ' ');
    }
    return out + Wrapped(meaning, kWidth, kMeaningColumn, true);
}

std::string NamesOf(const CLI::Option &option) {
    std::string names;
    for (const std::string &name : option.get_snames())
        names += (names.empty() ? "-" : ", -") + name;
    for (const std::string &name : option.get_lnames())
        names += (names.empty() ? "--" : ", --") + name;
    // CLI11 gives a flag a type size of 0: it takes no value, so no value name is shown.
    if (option.get_type_size() != 0) {
        const std::string value = option.get_type_name();
        if (!value.empty())
            names += " " + value;
    }
    return names;
}

std::string Section(const char *title) {
    return "\n" + Help(title) + "\n";
}

std::string Forms(std::string_view command) {
    const CommandSynopsis *synopsis = SynopsisOf(command);
    if (synopsis == nullptr)
        return {};
    const std::string label = Help(H_("usage:"));
    // A long form goes on under itself, a little further in.
    const std::size_t indent = CharacterCount(label) + 1;
    std::string out = label + " " + Wrapped(std::string(synopsis->forms[0]), kWidth, indent + 4, true) + "\n";
    if (!synopsis->forms[1].empty())
        out += std::string(indent, ' ') + Wrapped(std::string(synopsis->forms[1]), kWidth, indent + 4, true) +
               "\n";
    return out;
}

} // namespace

std::string Help(const char *english) {
    return Tr(english);
}

void SetHelpPage(const CLI::App &command, HelpPage page) {
    // A second call for the same command replaces its page.
    Pages()[&command] = std::move(page);
}

std::string Wrapped(const std::string &text, std::size_t width, std::size_t indent, bool hanging) {
    const std::string margin(indent, ' ');
    std::string out = hanging ? std::string() : margin;
    std::size_t column = indent;
    bool lineEmpty = true;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\n') {
            // A break the text itself makes stays.
            out += "\n" + margin;
            column = indent;
            lineEmpty = true;
            ++i;
            continue;
        }
        // Blanks are dropped here and a single one is put back before a word that follows another,
        // so runs of blanks shrink to one and no line ends in one.
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        const std::size_t end = std::min(text.find_first_of(" \n", i), text.size());
        const std::string word = text.substr(i, end - i);
        // The 1 is the blank before the word: at column 75 of 79, a word of 3 fits and a word of 4
        // goes to the next line. A word wider than the whole line is written as it is, because
        // breaking an empty line would gain nothing.
        if (!lineEmpty && column + 1 + CharacterCount(word) > width) {
            out += "\n" + margin;
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += CharacterCount(word);
        lineEmpty = false;
        i = end;
    }
    return out;
}

std::string HelpText(const CLI::App &command) {
    const bool whole = command.get_parent() == nullptr;
    const std::string name = whole ? std::string() : command.get_name();
    std::string out = Forms(name) + "\n" + Wrapped(command.get_description(), kWidth, 0) + "\n";

    if (whole) {
        out += Section(H_("Commands:"));
        // The empty filter makes CLI11 return all subcommands; without an argument it would return
        // only those that were parsed.
        for (const CLI::App *sub : command.get_subcommands({}))
            out += Entry(sub->get_name(), sub->get_description()) + "\n";
    }
    // Collected apart so that arguments come before options however they were declared, and so
    // that an empty section gets no heading.
    std::string arguments, options;
    for (const CLI::Option *option : command.get_options()) {
        // In CLI11 an empty group marks an option that is hidden from the help.
        if (option->get_group().empty())
            continue;
        if (option->get_positional() && !option->nonpositional())
            arguments += Entry(option->get_name(true), option->get_description()) + "\n";
        else
            options += Entry(NamesOf(*option), option->get_description()) + "\n";
    }
    if (!arguments.empty())
        out += Section(H_("Arguments:")) + arguments;
    if (!options.empty())
        out += Section(H_("Options:")) + options;

    const auto page = Pages().find(&command);
    if (page != Pages().end()) {
        for (const char *note : page->second.notes)
            out += "\n" + Wrapped(Help(note), kWidth, 0) + "\n";
        if (!page->second.examples.empty()) {
            out += Section(H_("Examples:"));
            // Not wrapped, because a break inside a command would spoil it for copying.
            for (const char *example : page->second.examples)
                out += std::string("  ") + example + "\n";
        }
        // The order counts: the statuses are adapted in the translated text, and wrapping comes
        // last because the text may have changed length.
        if (page->second.exitStatus != nullptr)
            out += "\n" + Wrapped(WithThisSystemsStatuses(Help(page->second.exitStatus)), kWidth, 0) + "\n";
    }
    return out;
}

} // namespace brolo::cli
