#pragma once
// What the desktop program says about a run that did not end well, in the
// user's language: the engines give an error kind and its facts, this gives
// the words.

#include "join_engine.h"
#include "split_engine.h"

#include <string>
#include <string_view>

namespace brolo {

std::string SplitFailureText(const SplitResult &result, std::string_view languageId);

// With a line on what became of the user's existing file or of the new data.
std::string JoinFailureText(const JoinResult &result, std::string_view languageId);

// Only that line: what became of the existing file or of the new data ("" when nothing is to be said).
std::string JoinAftermathText(const JoinResult &result, std::string_view languageId);

// The failure of a system call on a file: what was being done, the path and the system's reason.
std::string FileFailureText(const RunResult &result, std::string_view languageId);

} // namespace brolo
