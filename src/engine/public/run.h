#pragma once
// What a cut or a join tells its caller, and what it asks while it runs.
// Results are values: an error kind and the facts a front end needs to word
// it. Nothing here is text to show; the front ends own every word.

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brolo {

using Clock = std::chrono::system_clock;

enum class RunError {
    None,
    Cancelled,         // the host said the run is cancelled
    // Refusals before anything is written.
    SourceMissing,     // path: the source (no regular file there); systemError: ENOENT, or kErrNotRegularFile for something else there
    BadPartSize,       // size: the part size asked for
    BadRecovery,       // size: the recovery pieces per group asked for
    SourceNotLonger,   // path; size: the source's length; expectedSize: the part size
    TooManyParts,      // path; size: the source's length; expectedSize: the part size; partCount: parts it would take
    NameNotStorable,   // path: the source's name as the header would carry it
    ForeignFile,       // path: a file at a part's name that is not a part of an earlier cut of that name
    SourceIsPart,      // path: a part's name that leads to the source itself
    NotASet,           // path: the first part, whose header describes no set
    NameUnusable,      // path: the first part, whose header stores a name this system cannot give a file; otherPath: that name
    HeaderDisagrees,   // path: the first part, whose header the set's own recovery files prove changed
    FolderNotWritable, // path: the parts' folder the join was to write into
    NoTargetFolder,    // the host chose no folder
    TargetIsPart,      // path: the target, which is a name or a file of the set itself
    ReplaceDeclined,   // path: the existing file the host would not have replaced
    NoPartsFound,      // path: the first part, the only file there of a longer set
    PartMissing,       // path, part: a gap before the last part that is there
    PartWrongSize,     // path, part; size: the file's; expectedSize: the header's
    GaveUpWaiting,     // path, part: the part the host stopped waiting for
    PartialBusy,       // path: the target, whose partial file another join holds
    PartialNotOurs,    // path: a partial file whose beginning is not the set's, or not this user's own (otherPath: why, below)
    RepairBusy,        // path: the first part of a set another repair is working on
    NoRoom,            // path: the folder; size: the bytes free there; expectedSize: the bytes needed
    CutBusy,           // path: the source, which another cut of the same name into the same folder is cutting
    NotOurFile,        // path: a file to go on from that is not this user's own, has another name too, or is no regular file
    ResumeNeedsCrc,    // path: the first part of a set that carries no CRC (or a join told not to check it)
    NotResumable,      // path: the file to go on from; size: its length; expectedSize: the set's
    ProtectNeedsCrc,   // path: the first part of a set that stores no CRC to check it by before it is protected
    // Failures on the way.
    SourceChanged,     // path: a file whose length changed while it was read
    LengthMismatch,    // path: the result; size: its length; expectedSize: the header's
    CrcMismatch,       // path: the result
    TargetTaken,       // path: the complete result, under its partial name; otherPath: the target that was taken meanwhile
    SourceNotDeleted,  // path: the source of a good cut; systemError
    PartChanged,       // path: a part whose name no longer leads to the file judged there; otherPath: where its rebuilt copy is kept ("" for none)
    RecoveryContradicts, // path: a recovery file whose pieces, each matching its CRC, rebuild part `part` wrong; size, expectedSize: the bytes [from, to) of that part
    CannotCreate,      // path, systemError
    CannotRead,        // path, systemError
    CannotWrite,       // path, systemError
};

// What every run gives back.
struct RunResult {
    RunError error = RunError::None;
    std::string path;
    std::string otherPath;
    int systemError = 0; // an errno value, or one of the file layer's own reasons
    int part = -1;
    std::int64_t size = 0;
    std::int64_t expectedSize = 0;
    int partCount = 0;
    Clock::time_point started{};
    Clock::time_point ended{};

    bool good() const { return error == RunError::None; }
    // Records how the run ended; false, so a step can end with `return result.fail(...)`.
    bool fail(RunError kind, std::string where = {}, int reason = 0) {
        error = kind;
        path = std::move(where);
        systemError = reason;
        return false;
    }
};

// What the host answers when a part the join needs next is not there.
enum class WaitAnswer { Retry, GiveUp };

// Everything a run reports or asks while it works. The defaults suit a caller
// that watches nothing and never cancels.
class RunHost {
public:
    virtual ~RunHost() = default;
    // Bytes done of the total, after every block; 0 when the run starts and
    // whenever it goes back to nothing done (a cancel, a failed check, the end).
    // A total of 0: the whole is not known (a stream, until it ends).
    virtual void progress(std::int64_t done, std::int64_t total) {
        (void)done;
        (void)total;
    }
    virtual bool cancelled() { return false; }
    // The run works on its own from working(true) until working(false); it
    // asks nothing meanwhile but for a part that is not there.
    virtual void working(bool on) { (void)on; }
};

// What a join asks, each at the moment it needs the answer.
class JoinHost : public RunHost {
public:
    // Rebuild beside the parts rather than in a folder the host chooses.
    virtual bool joinIntoPartsFolder() = 0;
    // A folder to rebuild in; "" when the host gives up.
    virtual std::string chooseTargetFolder() = 0;
    // Whether the file at `target` may be replaced once the new one is complete and checked.
    virtual bool confirmReplace(const std::string &target) = 0;
    // Part `part` is not at `path`; attempt counts the times it was looked for (from 1).
    virtual WaitAnswer partMissing(int part, const std::string &path, int attempt) = 0;
    // Whether to check the result against the set's CRC.
    virtual bool verifyCrc() = 0;
    // Whether to delete the parts after a good join.
    virtual bool deleteParts() = 0;
    // A plain join found `partial`, an earlier join's file that stopped after
    // `kept` bytes and begins as the set does: whether to go on from it
    // (else it is replaced from the start). Asked only of a set with a CRC.
    virtual bool continueFrom(const std::string &partial, std::int64_t kept) {
        (void)partial;
        (void)kept;
        return false;
    }
};

} // namespace brolo
