/*
 * Walks a command line's words before the CLI11 parser does and returns the first mistake as one
 * finished message, or an empty string. UsageProblem takes the words left to right, looking
 * options up on the chosen command and then on the app, and afterwards checks what was gathered
 * against what the command declares. Unknown options and commands go to helpers that suggest a
 * near name by edit distance or unique beginning. TakesWholeNumber fills a process-wide set that
 * UsageProblem reads, so options must be marked before the words are checked.
 */
#include "usage_check.h"

#include "catalogue.h"
#include "messages.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>

namespace brolo::cli {
namespace {

// Edits (insertions, deletions, changes) between two words.
std::size_t Distance(const std::string &a, const std::string &b) {
    // One row of the edit-distance table is enough: row[j] holds the cost of turning the part of a
    // read so far into the first j letters of b. It starts at j, the insertions needed from an
    // empty word.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Keeps the upper-left cell, which the next write to the row destroys; the inner loop
        // hands it on through above. For "sise" and "size" only the third letters differ, so the
        // result is 1.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The command's names come before the app's, so on equal distance the suggestion is the command's
// own option. command may be null, and then only the app's names are listed.
std::vector<std::string> LongNames(const CLI::App *command, const CLI::App &app) {
    std::vector<std::string> names;
    for (const CLI::App *where : {command, &app})
        if (where != nullptr)
            for (const CLI::Option *option : where->get_options())
                for (const std::string &name : option->get_lnames())
                    names.push_back("--" + name);
    return names;
}

// The command's option hides one of the same name on the app. Before a command word has been met,
// command is null and only the app is asked.
const CLI::Option *Find(const CLI::App *command, const CLI::App &app, const std::string &name) {
    if (command != nullptr)
        if (const CLI::Option *option = command->get_option_no_throw(name))
            return option;
    return app.get_option_no_throw(name);
}

// "unrecognized option '--sise'; did you mean '--size'?": the closest long
// name within two edits, or the only one the word begins.
std::string Unrecognized(const std::string &name, const CLI::App *command, const CLI::App &app) {
    const std::string line = FillText(Tr("unrecognized option '{X}'"), {{'X', name}});
    const auto meant = [&](const std::string &other) {
        return FillText(Tr("unrecognized option '{X}'; did you mean '{Y}'?"), {{'X', name}, {'Y', other}});
    };
    // A short option in the wrong case: "-v" for "-V".
    if (name.size() == 2 && name[1] != '-' && std::isalpha(static_cast<unsigned char>(name[1]))) {
        // The casts to unsigned char matter: the cctype functions are undefined for negative char
        // values.
        const char other = std::islower(static_cast<unsigned char>(name[1]))
                               ? static_cast<char>(std::toupper(static_cast<unsigned char>(name[1])))
                               : static_cast<char>(std::tolower(static_cast<unsigned char>(name[1])));
        const std::string swapped = std::string("-") + other;
        if (Find(command, app, swapped) != nullptr)
            return meant(swapped);
    }
    // Only names that begin with two dashes and hold something more go on. A bare "--" would be
    // the beginning of every long name.
    if (name.size() < 3 || name[1] != '-')
        return line;
    std::string best;
    // One more than the largest distance accepted. The comparison below is strict, so the first of
    // several equally near names stays.
    std::size_t bestDistance = 3;
    std::vector<std::string> begun;
    for (const std::string &known : LongNames(command, app)) {
        if (known.compare(0, name.size(), name) == 0)
            begun.push_back(known);
        const std::size_t distance = Distance(name, known);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = known;
        }
    }
    // A unique beginning wins over the nearest name, and can be further off than two edits:
    // "--verb" is three from "--verbose" and would not be found by distance.
    if (begun.size() == 1)
        best = begun.front();
    return best.empty() ? line : meant(best);
}

const CLI::App *CommandNamed(const CLI::App &app, const std::string &word) {
    // The empty filter asks CLI11 for every declared subcommand; without an argument it would give
    // those already parsed, and nothing has been parsed yet.
    for (const CLI::App *command : app.get_subcommands({}))
        if (command->get_name() == word)
            return command;
    return nullptr;
}

// The command a mistyped word most likely meant: the same letters in
// another case, the only command it begins, or the one within two edits.
std::string ClosestCommand(const CLI::App &app, const std::string &word) {
    std::string lower = word;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string best;
    std::size_t bestDistance = 3;
    std::vector<std::string> begun;
    for (const CLI::App *command : app.get_subcommands({})) {
        const std::string &name = command->get_name();
        if (name == lower)
            return name;
        // A single letter is too little to count as a beginning.
        if (lower.size() >= 2 && name.compare(0, lower.size(), lower) == 0)
            begun.push_back(name);
        const std::size_t distance = Distance(lower, name);
        // The second condition refuses a name that shares nothing with the word: an empty word is
        // two edits from a two-letter name, which is within the limit but means nothing.
        if (distance < bestDistance && distance < name.size()) {
            bestDistance = distance;
            best = name;
        }
    }
    return begun.size() == 1 ? begun.front() : best;
}

std::string CommandList(const CLI::App &app) {
    std::string list;
    const auto commands = app.get_subcommands({});
    // Three names come out as "a, b and c", two as "a and b", and a single one without any
    // separator.
    for (std::size_t i = 0; i < commands.size(); ++i)
        list += (i == 0 ? "" : i + 1 == commands.size() ? Tr(" and ") : ", ") + commands[i]->get_name();
    return list;
}

// "SOURCE, the file to cut": a positional's name and what it is.
std::string Described(const CLI::Option &option) {
    std::string what = option.get_description();
    // Keeps the description up to its first semicolon or bracket. "File to cut; read only" becomes
    // "file to cut", so the result reads "SOURCE (file to cut)".
    const std::size_t cut = what.find_first_of(";(");
    what = what.substr(0, cut);
    while (!what.empty() && what.back() == ' ')
        what.pop_back();
    if (!what.empty())
        what[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
    const std::string name = option.get_lnames().empty() ? option.get_name(true) : "--" + option.get_lnames().front();
    return name + (what.empty() ? "" : " (" + what + ")");
}

// Built on first use, so marking works however early it happens. Options are known by address, and
// entries are not removed.
std::set<const CLI::Option *> &WholeNumberOptions() {
    static std::set<const CLI::Option *> options;
    return options;
}

bool IsWholeNumber(const std::string &text) {
    if (text.empty())
        return false;
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an older error would otherwise
    // reject a good number.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    // The end test refuses trailing text such as "12k", and "08" too, because base 0 reads a
    // leading 0 as octal and stops at the 8. 3000000000 fits a long long but is refused by the int
    // range.
    return errno == 0 && end == text.c_str() + text.size() && value >= INT_MIN && value <= INT_MAX;
}

std::string LongName(const CLI::Option &option) {
    return option.get_lnames().empty() ? option.get_name() : "--" + option.get_lnames().front();
}

} // namespace

// Hands the same pointer back, so the call can wrap the one that declares the option.
CLI::Option *TakesWholeNumber(CLI::Option *option) {
    WholeNumberOptions().insert(option);
    return option;
}

std::string NotACommand(const CLI::App &app, const std::string &word) {
    const std::string meant = ClosestCommand(app, word);
    if (meant.empty())
        return FillText(Tr("'{X}' is not a command; the commands are {L}"),
                        {{'X', word}, {'L', CommandList(app)}});
    return FillText(Tr("'{X}' is not a command; did you mean '{Y}'? The commands are {L}"),
                    {{'X', word}, {'Y', meant}, {'L', CommandList(app)}});
}

std::string UsageProblem(const CLI::App &app, const std::vector<std::string> &words) {
#ifdef _WIN32
    // No Windows name holds a double quote: one in a word is a closing quote
    // that a backslash before it took in, with all that followed it
    // ("D:\restored\" -q gives the one word D:\restored" -q).
    for (const std::string &word : words)
        if (word.find('"') != std::string::npos)
            return FillText(
                Tr("'{X}': a backslash just before a closing quote makes the quote part of the name, "
                   "and the words after it too; leave out that backslash (\"D:\\restored\") or double "
                   "it (\"D:\\restored\\\\\")"),
                {{'X', word}});
#endif
    // Stays null until the first word that is neither an option nor an option's value.
    const CLI::App *command = nullptr;
    std::vector<std::string> positionals;
    std::set<const CLI::Option *> given;
    // Told only once nothing else is wrong, as the parser would have told it.
    std::string notWhole;
    bool optionsEnded = false, wantsHelp = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string &word = words[i];
        // Only the first "--" is dropped; a later one counts as an ordinary word.
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
            continue;
        }
        // A lone "-" is no option and falls through to the ordinary words.
        if (!optionsEnded && word.size() > 1 && word[0] == '-') {
            const bool isLong = word[1] == '-';
            const std::size_t equals = isLong ? word.find('=') : std::string::npos;
            // "--size=10" gives "--size" and "-s10" gives "-s". With no equals sign the position
            // is npos, and substr takes the whole word.
            const std::string name = isLong ? word.substr(0, equals) : word.substr(0, 2);
            const CLI::Option *option = Find(command, app, name);
            if (option == nullptr)
                return Unrecognized(name, command, app);
            if (name == "-h" || name == "--help" || name == "-V" || name == "--version")
                wantsHelp = true;
            given.insert(option);
            if (option->get_expected_min() == 0) {
                // A flag: "-qq" is -q twice; each letter after the first is a flag too.
                if (!isLong)
                    for (std::size_t k = 2; k < word.size(); ++k) {
                        const CLI::Option *next = Find(command, app, std::string("-") + word[k]);
                        if (next == nullptr)
                            return Unrecognized(std::string("-") + word[k], command, app);
                        if (next->get_expected_min() != 0)
                            return FillText(Tr("-{C} takes a value: give it on its own, as in -{C} VALUE"),
                                            {{'C', std::string(1, word[k])}});
                    }
                else if (equals != std::string::npos)
                    return FillText(Tr("{X} takes no value"), {{'X', name}});
                continue;
            }
            const bool attached = isLong ? equals != std::string::npos : word.size() > 2;
            if (!attached) {
                if (i + 1 >= words.size())
                    return FillText(Tr("{X} needs a value"), {{'X', name}});
                // Steps over the value so that it is not read as a word of its own, even when it
                // begins with a dash.
                ++i;
            }
            const std::string value = !attached ? words[i]
                                      : isLong  ? word.substr(equals + 1)
                                                : word.substr(2);
            // Reached by an attached but empty value such as "--size=". Options not marked as
            // whole numbers may have an empty one.
            if (WholeNumberOptions().count(option) != 0 && value.empty())
                return FillText(Tr("{X} needs a value"), {{'X', name}});
            if (notWhole.empty() && WholeNumberOptions().count(option) != 0 && !IsWholeNumber(value))
                notWhole =
                    FillText(Tr("{X} {Y}: not a whole number"), {{'X', LongName(*option)}, {'Y', value}});
            continue;
        }
        if (command == nullptr) {
            command = CommandNamed(app, word);
            if (command == nullptr)
                return NotACommand(app, word);
            continue;
        }
        positionals.push_back(word);
    }
    // A request for help or the version excuses a missing command, missing arguments and a bad
    // number, but not the mistakes returned from the loop above.
    if (wantsHelp)
        return "";
    if (command == nullptr)
        return FillText(Tr("a command is required; the commands are {L}"), {{'L', CommandList(app)}});
    const std::string name = command->get_name();
    std::vector<const CLI::Option *> slots;
    for (const CLI::Option *option : command->get_options())
        if (!option->nonpositional())
            slots.push_back(option);
    // Words fill the slots in declared order, so with two slots and three words the one at index 2
    // is the first too many.
    if (positionals.size() > slots.size())
        return slots.empty()
                   ? FillText(Tr("unexpected '{X}': {C} takes no more words"),
                              {{'X', positionals[slots.size()]}, {'C', name}})
                   : FillText(
                         Tr("unexpected '{X}': {C} takes one {Y}"),
                         {{'X', positionals[slots.size()]}, {'C', name}, {'Y', Described(*slots.back())}});
    // The slots from this index on got no word; an optional one among them is passed over.
    for (std::size_t k = positionals.size(); k < slots.size(); ++k)
        if (slots[k]->get_required())
            return FillText(Tr("{C} needs {Y}"), {{'C', name}, {'Y', Described(*slots[k])}});
    for (const CLI::Option *option : command->get_options()) {
        if (option->nonpositional() && option->get_required() && given.count(option) == 0)
            return FillText(Tr("{C} needs {Y}"), {{'C', name}, {'Y', Described(*option)}});
    }
    if (!notWhole.empty())
        return notWhole;
    // Options that exclude each other, in the order the command lists them.
    for (const CLI::Option *option : command->get_options())
        if (given.count(option) != 0)
            for (const CLI::Option *other : option->get_excludes())
                if (given.count(other) != 0)
                    return FillText(Tr("{X} and {Y} say the same thing two ways: give one of them"),
                                    {{'X', LongName(*option)}, {'Y', LongName(*other)}});
    return "";
}

std::string UsageOfParseError(const CLI::ParseError &error) {
    std::string line = error.what();
    if (!line.empty())
        line[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
    return line;
}

} // namespace brolo::cli
