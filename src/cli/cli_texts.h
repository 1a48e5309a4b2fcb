#pragma once
// The terminal tool's voice: "brolo-cli: PATH: what happened[: the system's
// reason]", in words of its own, translated by the tool's catalogues (see
// catalogue.h).

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace brolo::cli {

// What a line names in place of a file for the streams (never quoted).
inline constexpr const char *kStandardInput = "standard input";
inline constexpr const char *kStandardOutput = "standard output";

enum class Line {
    NoSuchFile,
    IsADirectory,
    NotRegularFile,
    NotAFirstPart,     // {Y}: the part 0 the set would start at
    NotASet,
    // Byte counts: {n} as "1,234 bytes"; likewise {s} and {g}.
    SourceNotLonger,   // {n}: the source's bytes, {s}: the part size
    TooManyParts,      // {n}, {s} as above; {H}: the smallest size in the user's unit
    NameNotStorable,   // {W}: why
    ForeignFile,
    SourceIsPart,
    SourceChanged,
    CannotRead,
    CannotWrite,
    CannotCreate,
    FolderNotWritable,
    TargetIsPart,
    TargetExists,
    ReplaceDeclined,
    NoPartsFound,      // {N}: the last part's number
    PartMissing,
    PartWrongSize,     // {n}/{N}: its bytes, {s}/{S}: the expected bytes
    PartNotInserted,
    PartialBusy,
    LengthMismatch,    // {g}/{G}: the result's bytes, {s}/{S}: the expected bytes
    CrcMismatch,
    ResultKeptAs,      // path: where the result is; {Y}: the target that was taken
    ExistingKept,
    SourceNotDeleted,
    PartNotDeleted,
    Interrupted,
    JoinStopped,
    NoCrcNote,
    SplitDone,         // {N}: parts; {X}: the first part; {Y}: the last part
    JoinDone,          // {n}: bytes
    VerifyGood,        // {N}: parts; {H}: the CRC-32 in hexadecimal
    VerifyNoCrc,       // {N}: parts
    VerifyIncomplete,  // {N}: parts that must be sent again
    VerifyCrcMismatch, // {H}: the CRC-32 of the data in hexadecimal
    InputIsTerminal,
    OutputIsTerminal,
    StreamNameTaken,
    StreamTooLong,     // {n}: the bytes read by then (at least); {s}: the part size
    StreamCrcMismatch,
    OutputIsPart,
    OverwriteQuestion,
    InsertPart,
    GiveUpQuestion,
    RecoveryPlan,      // {R}: pieces per group; {G}: "4 groups"; {W}: "12 parts' worth"; {P}: percent of the parts
    RecoveryWritten,   // {N}: "12 recovery files, X.rec1 to X.rec12"; {R}: AnyCanBeRebuilt
    VerifyByRecovery,  // {N}: parts
    VerifyRepairable,  // {N}: LostOrDamaged
    VerifyNotRepairable, // {N}: LostOrDamaged; {G}: a group, counted from 0; {L}: its parts lost; {U}: "2 recovery pieces usable"
    RepairDone,        // {N}: parts rebuilt; {M}: parts in all; {H}: the CRC-32
    RepairDoneNoCrc,   // {N}, {M} as above
    RepairNothing,     // {M}: parts in all
    RepairImpossible,  // as VerifyNotRepairable
    RepairPartly,      // as VerifyNotRepairable; {R}: the parts rebuilt
    RepairNotAFile,
    NoRecovery,
    RepairHint,        // {X}: the first part
    Resumed,           // {N}: the byte
    ResumeNeedsCrc,
    NotResumable,      // {n}: its bytes; {s}: the set's
    ResumeUndone,      // path: the partial file a failed resumed join kept
    ResumeKept,
    PartialNotOurs,    // path: the partial file
    PartialOfAnotherUser, // path: the partial file
    NotOurFile,        // path: the file a resume would go on from; {W}: why
    RepairBusy,
    RecoveryOtherCut,  // path: the first part
    Unproven,          // {N}: "2 parts"
    HeaderDisagrees,   // {X}: the first part
    Unprovable,
    CutBusy,
    NoRoom,            // {n}: bytes free; {s}: bytes needed
    ProtectNeedsCrc,   // a set with no CRC to check before recovery files are made from it
    ProtectDone,       // {N}: "12 recovery files, NAME.rec1 to NAME.rec12"; {R}: AnyCanBeRebuilt; {H}: the data's CRC; {O}: what became of earlier ones
    SourceMissing,     // a cut's source that is not there
    StoredNameUnusable, // {W}: the name part 0 stores, quoted
    MismatchKept,      // path: the partial file holding bytes that failed their checks
    NotFromStandardInput, // "-" where a set's first part belongs
    PartChanged,       // path: a part whose name led to another file by the time it was to be replaced or mended
    PartChangedKept,   // as PartChanged; {Y}: where the rebuilt part is kept
    RecoveryContradicts, // path: the part; {F}-{T}: its bytes; {Y}: a recovery file used
    UnprovableDamaged, // as Unprovable, part 0 there but its header unreadable
    ForeignRecoveryFile, // path: a file at a recovery name that is not the set's, where protect would write
    ProtectionLeft,    // {N}: "1 recovery file"; {L}: "1 lost or damaged part" (the worst group's); {R}: as {L}, as the cut made them
    ProtectionLeftOld, // as ProtectionLeft, for recovery files of the first version (repair cannot make them again)
    RepairRecoveryOnly, // {N}: "1 recovery file"; {M}: parts in all
    RepairRecoveryToo, // {N}: "1 recovery file"
    NeedsMoreBlocks,   // {B}: "6 blocks"; {Z}: "4,096 bytes", their size; {S}: "2 stripes"; {K}: "1 more recovery file"
    NeedsMore,         // {K}: "1 more recovery file"
    SplitNotRegular,   // a cut's source that is a pipe or a device; {X}: it, as typed
    ProtectCrcMismatch, // protect: the parts' data fails the set's CRC; {H}: the data's CRC
    LastPartSmall,     // {n}: the last part's bytes; {s}: the part size; {N}: a part count; {z}: its part size
    EarlierRemoved,    // {X}: the earlier cut's files this cut does not write again
    PartsDeleted,      // {X}: "6 parts, NAME.0 to NAME.5"
    NameTrimmed,       // {W}: the name the set stores, without the source's blanks at its ends, quoted
    ProtectPartMissing, // path: a part protect found missing
    Count
};

using Fill = std::initializer_list<std::pair<char, std::string_view>>;

// In the language spoken (SpeakLanguage).
class Voice {
public:
    // The whole line: "brolo-cli: " + path + ": " + words + ": " + the system's
    // reason (no path when path is "", no reason when systemError is 0).
    std::string line(Line what, const std::string &path, Fill fill = {}, int systemError = 0) const;
};

// What a line was about: its kind and the file it names ("" when none).
struct LineFacts {
    Line what = Line::Count;
    std::string path;
};
// The facts of a line a Voice worded; none for any other text.
std::optional<LineFacts> FactsOfLine(const std::string &text);
// A line's kind as one word, "not-a-set", for scripts.
const char *KindName(Line what);

// "2 parts lost or damaged", said as a whole so that each language makes its words agree with the count.
std::string LostOrDamaged(int parts);
// "any 2 lost or damaged parts can be rebuilt", the same way.
std::string AnyCanBeRebuilt(int parts);

// 1234567 -> "1,234,567"; "1 byte", "2 bytes".
std::string Bytes(long long count);

} // namespace brolo::cli
