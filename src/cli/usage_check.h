#pragma once
// The words of a command line checked before the parser sees them, so that a
// mistake is told in the tool's own words: which option is unknown and what
// was probably meant, which word is one too many, what a command still needs.

#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
class ParseError;
} // namespace CLI

namespace brolo::cli {

// What is wrong with `words` (the arguments, without the program's name) for
// `app`; "" when the parser may take them.
std::string UsageProblem(const CLI::App &app, const std::vector<std::string> &words);
// "'splt' is not a command; did you mean 'split'? The commands are ...".
std::string NotACommand(const CLI::App &app, const std::string &word);
// Marks an option whose value is a whole number: UsageProblem checks it as
// the parser reads one (C's strtoll, so 0x10 and 010 too), within an int.
CLI::Option *TakesWholeNumber(CLI::Option *option);
// A complaint of the parser's own, for what UsageProblem let through (it
// should let nothing through): its words, only begun in lower case.
std::string UsageOfParseError(const CLI::ParseError &error);

} // namespace brolo::cli
