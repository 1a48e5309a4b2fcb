/*
 * Turns the error kind and facts held in a run's result into one text in the language asked for.
 * The cut and join entry points share a single switch over the error kinds, which picks a message
 * and fills its placeholders from the result's paths and sizes. Kinds without words of their own
 * end in the file wording, which adds the system's reason. A join's text may then gain paragraphs
 * on which files were kept. Nothing here holds state, so the calls can come in any order.
 */
#include "result_texts.h"

#include "messages.h"
#include "text_tools.h"

#include "file_identity.h"

namespace brolo {

std::string FileFailureText(const RunResult &result, std::string_view lang) {
    // Writing is the default: a kind that is neither CannotCreate nor CannotRead gets the write
    // wording, whatever it is.
    Msg id = Msg::IoCannotWrite;
    if (result.error == RunError::CannotCreate)
        id = Msg::IoCannotCreate;
    else if (result.error == RunError::CannotRead)
        id = Msg::IoCannotRead;
    return Text(id, lang, {{'X', result.path}, {'R', SystemReason(result.systemError)}});
}

namespace {

// Needed because Cancelled is one kind for both operations but has a text for each; the other
// cases ignore it.
enum class Operation { Cut, Join };

// Every error kind once: those only one operation gives in its own words,
// the file layer's for the rest.
std::string ErrorText(const RunResult &result, std::string_view lang, Operation operation) {
    // There is no default label, so compilers that check switches over enums can warn when a new
    // RunError has no case. At run time such a kind would drop out of the switch to the file
    // wording.
    switch (result.error) {
    case RunError::Cancelled:
        return Text(operation == Operation::Cut ? Msg::SplitCancelled : Msg::JoinCancelled, lang);
    case RunError::SourceChanged:
        return Text(Msg::IoLengthChanged, lang, {{'X', result.path}});
    // A cut's.
    case RunError::SourceMissing:
        // Here systemError selects the message instead of being shown: a source that exists but is
        // no regular file is named by its path, while the plain missing text takes no path.
        if (result.systemError == kErrNotRegularFile)
            return Text(Msg::SplitSourceNotAFile, lang, {{'X', result.path}});
        return Text(Msg::SplitSourceMissing, lang);
    case RunError::BadPartSize:
        return Text(Msg::SplitWrongSize, lang);
    case RunError::SourceNotLonger:
        return Text(Msg::SplitSourceNotLonger, lang);
    case RunError::TooManyParts:
        return Text(Msg::SplitTooManyParts, lang);
    case RunError::NameNotStorable:
        return Text(Msg::SplitNameNotStorable, lang, {{'X', result.path}});
    case RunError::ForeignFile:
        return Text(Msg::SplitForeignFile, lang, {{'X', result.path}});
    case RunError::SourceIsPart:
        return Text(Msg::SplitSourceIsPart, lang, {{'X', result.path}});
    // A join's.
    case RunError::GaveUpWaiting:
        return Text(Msg::JoinCancelled, lang);
    case RunError::NotASet:
    case RunError::NameUnusable:
    case RunError::HeaderDisagrees:
    case RunError::TargetIsPart:
        return Text(Msg::JoinFirstPartDamaged, lang);
    case RunError::FolderNotWritable:
        return Text(Msg::JoinCannotWrite, lang);
    case RunError::NoTargetFolder:
        return Text(Msg::JoinWrongPath, lang);
    case RunError::ReplaceDeclined:
        return Text(Msg::JoinUserCancelled, lang);
    case RunError::NoPartsFound:
        return Text(Msg::JoinNoPartsFound, lang);
    case RunError::PartMissing:
        return Text(Msg::JoinPartMissing, lang, {{'X', result.path}});
    case RunError::PartWrongSize:
        return Text(Msg::JoinPartWrongSize, lang, {{'X', result.path}, {'N', std::to_string(result.size)}});
    case RunError::PartialBusy:
        return Text(Msg::JoinPartialBusy, lang, {{'X', result.path}});
    case RunError::LengthMismatch:
        // Size 0 has its own message, which gives only the expected size. With expectedSize 5000,
        // a size of 0 picks JoinTargetEmpty, while 4000 picks JoinSizeMismatch with {G} from 4000
        // and {S} from 5000.
        if (result.size == 0)
            return Text(Msg::JoinTargetEmpty, lang, {{'S', ponComa(result.expectedSize)}});
        return Text(Msg::JoinSizeMismatch, lang, {{'G', ponComa(result.size)}, {'S', ponComa(result.expectedSize)}});
    case RunError::CrcMismatch:
        return Text(Msg::JoinCrcMismatch, lang);
    case RunError::TargetTaken:
        return Text(Msg::JoinResultKeptAs, lang, {{'X', result.path}, {'Y', result.otherPath}});
    // A rebuild's, before a join.
    case RunError::PartChanged:
        return Text(Msg::RepairPartChanged, lang, {{'X', result.path}});
    case RunError::RecoveryContradicts:
        return Text(Msg::RepairContradicts, lang, {{'X', result.path}});
    // The file layer's, and kinds the window's runs never give (the terminal tool's own).
    case RunError::None:
    case RunError::BadRecovery:
    case RunError::PartialNotOurs:
    case RunError::RepairBusy:
    case RunError::NoRoom:
    case RunError::CutBusy:
    case RunError::NotOurFile:
    case RunError::ResumeNeedsCrc:
    case RunError::NotResumable:
    case RunError::ProtectNeedsCrc:
    case RunError::SourceNotDeleted:
    case RunError::CannotCreate:
    case RunError::CannotRead:
    case RunError::CannotWrite:
        break;
    }
    return FileFailureText(result, lang);
}

} // namespace

std::string SplitFailureText(const SplitResult &result, std::string_view lang) {
    return ErrorText(result, lang, Operation::Cut);
}

std::string JoinAftermathText(const JoinResult &result, std::string_view lang) {
    std::string text;
    // This comes before the other checks, so existingKept and keptAs add nothing for this kind.
    if (result.error == RunError::NoPartsFound)
        return text; // its box stands alone
    if (result.existingKept)
        text = Text(Msg::JoinExistingKept, lang, {{'X', result.target}});
    // Both facts can hold at once. The blank line goes in only when the first paragraph is there,
    // so the text never starts with one.
    if (!result.keptAs.empty())
        text += (text.empty() ? "" : "\r\n\r\n") +
                Text(result.keptFailedCheck ? Msg::JoinKeptFailed : Msg::JoinKeptPartial, lang, {{'X', result.keptAs}});
    return text;
}

std::string JoinFailureText(const JoinResult &result, std::string_view lang) {
    std::string text = ErrorText(result, lang, Operation::Join);
    // The empty test keeps the error text from ending in blank lines. With both facts set, the
    // result is three paragraphs: the error, the existing file, the kept data.
    if (const std::string aftermath = JoinAftermathText(result, lang); !aftermath.empty())
        text += "\r\n\r\n" + aftermath;
    return text;
}

} // namespace brolo
