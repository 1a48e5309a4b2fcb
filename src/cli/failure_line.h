#pragma once
// How brolo-cli words a run that failed: every error kind the engine knows,
// each worded once, so that a new kind is a build failure here and nowhere else.

#include "cli_texts.h"
#include "size_argument.h"

#include "run.h"

#include <optional>
#include <string>

namespace brolo::cli {

// What the words depend on beyond the result itself.
struct FailureContext {
    // A cut of standard input, a join down standard output, or neither.
    enum class Pipe { None, Input, Output } pipe = Pipe::None;
    std::string streamName;           // a cut of standard input: the name given with --name
    const SizeArgument *typed = nullptr; // a cut: the part size as typed
    bool interactive = false;         // a join: someone answers at the terminal
    bool force = false;               // a join: --force
    std::string subject;              // the file the command is about, named when it is interrupted
    bool makingRecovery = false;      // protect: recovery files are being made from every part
};

// Text from outside (a header's name) with its control characters shown as "?", so it cannot steer the terminal.
std::string Printable(const std::string &text);
// Why a name cannot be stored in the header of a first part, in a few words;
// `typed`: given with --name (else a file's own name).
std::string WhyNotStorable(const std::string &name, bool typed = false);

std::string FailureLine(const Voice &voice, const RunResult &result, const FailureContext &context = {});
// A run that failed: its line said, and the exit status (130 for a cancel);
// no value when it did not fail.
std::optional<int> SayFailure(const Voice &voice, const RunResult &result, const std::string &subject,
                              bool makingRecovery = false);

} // namespace brolo::cli
