#pragma once
// The terminal tool's own lines.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace brolo::cli {

enum class Line {
    SplitDone,
    JoinDone,
    PartMissing,
    NoCrcNote,
    TargetExists,
    VerifyGood,
    VerifyNoCrc,
    VerifyIncomplete,
    VerifyCrcMismatch,
    PartStateMissing,
    PartStateWrongSize,
    PartStateNotAFile,
    PartStateExtra,
    Cancelled,
    NotASet,
    ProceedQuestion,
};

// The line with its placeholders ({X}, {N}, {S}) filled in.
std::string LineText(Line line, std::initializer_list<std::pair<char, std::string_view>> fill = {});

} // namespace brolo::cli
