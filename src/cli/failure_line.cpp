/*
 * Turns the error kind of a finished run into one worded line and, through SayFailure, into an
 * exit status. SayFailure fills a FailureContext and passes it with the result to FailureLine,
 * whose switch picks the message and fills its placeholders from the result's paths, sizes and
 * system error. What those fields mean depends on the error kind, so each case reads them in its
 * own way. The helpers word the reason that goes inside a line, and nothing is kept between calls.
 */
#include "failure_line.h"

#include "catalogue.h"
#include "command.h"
#include "console.h"
#include "typed_paths.h"

#include "file_helpers.h"
#include "file_identity.h"
#include "part_format.h"
#include "recovery.h"
#include "text_codec.h"
#include "text_tools.h"

#include <cerrno>

namespace brolo::cli {
namespace {

// Why a file is not one a resumed join may go on in.
std::string NotOursReason(int why) {
    // The value comes from RunResult::systemError and may be one of the two kErr codes or an errno
    // value, so both kinds share this switch. Whatever is not listed gets the hard link wording,
    // so a new reason needs a case of its own or it would be reported as a hard link.
    switch (why) {
    case kErrSymbolicLink:
        return Tr("a symbolic link");
    case kErrNotRegularFile:
        return Tr("not a regular file");
    case EPERM:
        return Tr("another user's file");
    default:
        return Tr("it has another name too (a hard link), which would change with it");
    }
}

} // namespace

std::string Printable(const std::string &text) {
    std::string out = text;
    // Works byte by byte and keeps the length. The cast matters: where char is signed, bytes from
    // 0x80 up would compare as negative and every accented letter of a UTF-8 name would turn into
    // question marks. A name such as "a", ESC, "[2J" comes out as "a?[2J"; newlines and tabs are
    // replaced too.
    for (char &c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return out;
}

std::string WhyNotStorable(const std::string &name, bool typed) {
    // A name can have several faults but gets one reason, the first that matches below. The order
    // of the tests therefore decides the wording, and the fault found here is only one of the
    // things tested.
    const NameFault fault = FaultOfName(name);
    if (fault == NameFault::NotUtf8)
        return typed
                   ? Tr("it is not valid UTF-8, and the header keeps names as text: give --name a name in "
                        "UTF-8")
                   : Tr("it is not valid UTF-8, and the header keeps names as text (rename the file, or cut "
                        "it "
                        "from standard input with a name of your own: brolo-cli split - --name NAME < FILE)");
    // Comes before the NoName test, so a name made only of blanks is told about its blanks. An
    // empty name equals its trimmed copy and goes on to the next test.
    if (name != TrimBlanks(name))
        return Tr("it begins or ends with a blank, which the header does not keep: give the name without it");
    if (fault == NameFault::NoName)
        return Tr("it names no file");
    // The name itself is searched here, whatever fault was reported, so "a\b/c" is told about the
    // backslash and not about the slash.
    if (name.find('\\') != std::string::npos)
        return Tr("it holds a \\, which Windows reads as a folder separator");
    // Refused by the header alone, whatever the name's other faults.
    if (name.find('?') != std::string::npos)
        return Tr("it holds a ?, which no Windows name may hold");
    // NoName and NotUtf8 have returned above, and None means that FaultOfName found nothing wrong,
    // which leaves only the length. Call this function only for a name already refused: one that
    // can be stored would be called too long.
    switch (fault) {
    case NameFault::Separator:
        return Tr("it holds a /, a folder separator");
    case NameFault::Control:
        return Tr("it holds a control character");
    case NameFault::Aliased:
        return Tr("Windows would open another file for it (a device, a stream, or the name without its "
                  "trailing dots "
                  "and blanks)");
    case NameFault::None:
    case NameFault::NoName:
    case NameFault::NotUtf8:
        break;
    }
    return Tr("it is too long for the header");
}

std::string FailureLine(const Voice &voice, const RunResult &result, const FailureContext &context) {
    using Pipe = FailureContext::Pipe;
    // Worded once for the many cases that show them. For a kind that carries no sizes the two
    // strings are simply not used.
    const std::string n = Bytes(result.size), s = Bytes(result.expectedSize);
    switch (result.error) {
    case RunError::Cancelled:
        return voice.line(Line::Interrupted, context.subject);
    case RunError::SourceChanged:
        return voice.line(Line::SourceChanged, result.path);
    // A cut's refusals.
    case RunError::SourceMissing: {
        // An empty answer means there is nothing more exact to say about the path, and the plain
        // line for a missing source is used.
        const std::string problem = NotAFileLine(voice, result.path, Line::SourceMissing, Line::SplitNotRegular);
        return problem.empty() ? voice.line(Line::SourceMissing, result.path) : problem;
    }
    case RunError::SourceNotLonger:
        // A stream has no path of its own: the engine gives its name.
        return voice.line(Line::SourceNotLonger, context.pipe == Pipe::Input ? kStandardInput : result.path,
                          {{'n', n}, {'s', s}});
    case RunError::TooManyParts:
        if (context.pipe == Pipe::Input)
            return voice.line(Line::StreamTooLong, kStandardInput, {{'n', n}, {'s', s}});
        // The text for {H} follows the size the user typed when the context has it. The pointer is
        // null for callers that took no size, so it must be tested before it is followed.
        return voice.line(Line::TooManyParts, result.path,
                          {{'n', n},
                           {'s', s},
                           {'H', context.typed ? SmallestSizeText(result.size, *context.typed) : Bytes(result.size)}});
    case RunError::NameNotStorable:
        return voice.line(Line::NameNotStorable, context.pipe == Pipe::Input ? context.streamName : result.path,
                          {{'W', WhyNotStorable(result.path, context.pipe == Pipe::Input)}});
    case RunError::ForeignFile:
        // One error kind stands for three situations. The pipe alone tells a cut of standard
        // input; the other two are told apart by names: a number above 0 means that the taken path
        // is named like a recovery file of the subject's own set.
        if (context.pipe == Pipe::Input)
            return voice.line(Line::StreamNameTaken, result.path);
        // A cut meets a part's name taken; protect, a recovery file's.
        if (IsFirstPartPath(context.subject) &&
            RecoveryNumberOf(FileNameOfPath(result.path), FileNameOfPath(BaseOfFirstPart(context.subject))) > 0)
            return voice.line(Line::ForeignRecoveryFile, result.path);
        return voice.line(Line::ForeignFile, result.path);
    case RunError::SourceIsPart:
        return voice.line(Line::SourceIsPart, result.path);
    case RunError::CutBusy:
        return voice.line(Line::CutBusy, result.path);
    // A join's.
    case RunError::GaveUpWaiting:
        // With nobody at the terminal there was no one to stop the wait, so the line speaks of the
        // part that never came.
        return voice.line(context.interactive ? Line::JoinStopped : Line::PartNotInserted, result.path);
    case RunError::NotASet:
        return voice.line(Line::NotASet, result.path);
    case RunError::NameUnusable:
    {
        // For this kind otherPath is not a path on disk but the name stored in the header. It
        // comes from outside, so it goes through Printable before it is put between quotes.
        std::string quoted(1, '"');
        quoted.append(Printable(result.otherPath)).push_back('"');
        return voice.line(Line::StoredNameUnusable, result.path, {{'W', quoted}});
    }
    case RunError::HeaderDisagrees:
        return voice.line(Line::HeaderDisagrees, result.path, {{'X', Named(result.path)}});
    case RunError::FolderNotWritable:
        // The reason is asked of the folder now, by WhyNotWritable, and not taken from
        // result.systemError as in the cases for the file layer.
        return voice.line(Line::FolderNotWritable, result.path, {}, WhyNotWritable(result.path));
    case RunError::TargetIsPart:
        if (context.pipe == Pipe::Output)
            return voice.line(Line::OutputIsPart, kStandardOutput);
        return voice.line(Line::TargetIsPart, result.path);
    case RunError::ReplaceDeclined:
        // Without a terminal and without force nobody was asked, so the line says that the target
        // exists. In the other cases it says that the replacement was declined.
        return !context.interactive && !context.force ? voice.line(Line::TargetExists, result.path)
                                                      : voice.line(Line::ReplaceDeclined, result.path);
    case RunError::NoPartsFound:
        // Parts count from 0, so the last number is one less than the count: with 5 parts, {N} is
        // 4.
        return voice.line(Line::NoPartsFound, result.path, {{'N', std::to_string(result.partCount - 1)}});
    case RunError::PartMissing:
        return voice.line(context.makingRecovery ? Line::ProtectPartMissing : Line::PartMissing, result.path);
    case RunError::PartWrongSize:
        // Both numbers go in twice, worded by Bytes under the small letters and as bare digits
        // under the capitals. The placeholders are case sensitive, so {n} and {N} are different
        // texts.
        return voice.line(Line::PartWrongSize, result.path,
                          {{'n', n},
                           {'s', s},
                           {'N', std::to_string(result.size)},
                           {'S', std::to_string(result.expectedSize)}});
    case RunError::PartialBusy:
        return voice.line(Line::PartialBusy, result.path);
    case RunError::PartialNotOurs:
        return voice.line(result.systemError == EPERM ? Line::PartialOfAnotherUser : Line::PartialNotOurs, result.path);
    case RunError::NotOurFile:
        return voice.line(Line::NotOurFile, result.path, {{'W', NotOursReason(result.systemError)}});
    case RunError::LengthMismatch:
        return voice.line(Line::LengthMismatch, result.path,
                          {{'g', n}, {'s', s}, {'G', ponComa(result.size)}, {'S', ponComa(result.expectedSize)}});
    case RunError::CrcMismatch:
        if (context.pipe == Pipe::Output)
            return voice.line(Line::StreamCrcMismatch, kStandardOutput);
        return voice.line(Line::CrcMismatch, result.path);
    case RunError::TargetTaken:
        return voice.line(Line::ResultKeptAs, result.path, {{'Y', Named(result.otherPath)}});
    case RunError::ResumeNeedsCrc:
        return voice.line(Line::ResumeNeedsCrc, result.path);
    case RunError::NotResumable:
        return voice.line(Line::NotResumable, result.path, {{'n', n}, {'s', s}});
    // A repair's.
    case RunError::RepairBusy:
        return voice.line(Line::RepairBusy, result.path);
    case RunError::NoRoom:
        return voice.line(Line::NoRoom, result.path, {{'n', n}, {'s', s}});
    case RunError::ProtectNeedsCrc:
        return voice.line(Line::ProtectNeedsCrc, result.path);
    case RunError::PartChanged:
        // otherPath is filled in only when something was kept under another name, and then the
        // line must tell the user where.
        if (result.otherPath.empty())
            return voice.line(Line::PartChanged, result.path);
        return voice.line(Line::PartChangedKept, result.path, {{'Y', Named(result.otherPath)}});
    case RunError::RecoveryContradicts:
        // Here size and expectedSize are not sizes but the start and the exclusive end of a byte
        // range. A range from 4096 to 5120 is shown as 4096 to 5119, and std::max keeps an empty
        // range from ending before it starts. A negative part number means that no part is known,
        // and the recovery file's own path is named instead.
        return voice.line(Line::RecoveryContradicts,
                          result.part >= 0 ? PartPath(BaseOfFirstPart(context.subject), result.part) : result.path,
                          {{'F', std::to_string(result.size)},
                           {'T', std::to_string(std::max<std::int64_t>(result.expectedSize - 1, result.size))},
                           {'Y', Named(result.path)}});
    // The file layer's, with the system's reason.
    case RunError::CannotRead:
        // A cut of standard input can also fail on a file that has a path, so standard input is
        // named only when the path is empty.
        return voice.line(Line::CannotRead,
                          context.pipe == Pipe::Input && result.path.empty() ? kStandardInput : result.path, {},
                          result.systemError);
    case RunError::CannotWrite:
        return voice.line(Line::CannotWrite, context.pipe == Pipe::Output ? kStandardOutput : result.path, {},
                          result.systemError);
    case RunError::CannotCreate:
        return voice.line(Line::CannotCreate, result.path, {}, result.systemError);
    // Kinds no command of this tool gives (the window's own, or none at all):
    // the file layer's words, as for any failure on a path.
    case RunError::None:
    case RunError::BadPartSize:
    case RunError::BadRecovery:
    case RunError::NoTargetFolder:
    case RunError::SourceNotDeleted:
        break;
    }
    return voice.line(Line::CannotWrite, result.path, {}, result.systemError);
}

std::optional<int> SayFailure(const Voice &voice, const RunResult &result, const std::string &subject,
                              bool makingRecovery) {
    // No value tells the caller to carry on, so it can test the result and return the status in
    // one step.
    if (result.good())
        return std::nullopt;
    // The fields not set here keep their defaults: no pipe, no typed size, not interactive, not
    // forced. A command for which those matter has to build its own context and call FailureLine,
    // or a declined replacement would be worded as a target that exists.
    FailureContext context;
    context.subject = subject;
    context.makingRecovery = makingRecovery;
    Say(FailureLine(voice, result, context));
    return result.error == RunError::Cancelled ? InterruptedStatus() : kExitFailed;
}

} // namespace brolo::cli
