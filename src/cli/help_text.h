#pragma once
// brolo-cli's help, in the language spoken and in a layout of its own: the
// command's forms, a sentence of what it does, its arguments and options
// with what they take, notes, examples and exit statuses.

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace brolo::cli {

// What a command's help says beyond its options. Notes and the exit
// statuses are English marked with H_, translated when printed; examples
// stand as typed.
struct HelpPage {
    std::vector<const char *> notes;
    std::vector<const char *> examples;
    const char *exitStatus = nullptr;
};

// A text of the help, translated where it is written (option help).
std::string Help(const char *english);

// Keeps a command's page for its help.
void SetHelpPage(const CLI::App &command, HelpPage page);
// The help of a command, or of the whole tool for the top-level parser.
std::string HelpText(const CLI::App &command);

// `text` wrapped at `width` columns, each line after `indent` blanks, the
// first line's indent already written by the caller when `hanging`.
std::string Wrapped(const std::string &text, std::size_t width, std::size_t indent, bool hanging = false);

} // namespace brolo::cli
