#pragma once
// Every text the desktop program shows, in every language. One table, a row per
// message and a column per language, in the order the program compares them.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace brolo {

enum class Msg {
    SplitSourceMissing,
    SplitWrongSize,
    SplitSourceNotLonger,
    SplitTooManyParts,
    SplitCancelled,
    SplitNameNotStorable,
    JoinFirstPartDamaged,
    JoinCannotWrite,
    JoinWrongPath,
    JoinUserCancelled,
    JoinOverwriteQuestion,
    JoinOverwriteTitle,
    JoinNoPartsFound,
    JoinPartMissing,
    JoinPartWrongSize,
    JoinInsertNextPart,
    JoinNextPartNotFound,
    JoinCancelled,
    JoinTargetEmpty,
    JoinSizeMismatch,
    JoinNoCrc,
    JoinNoCrcTitle,
    JoinCrcMismatch,
    FolderNotWritable,
    IoCannotCreate,
    IoCannotWrite,
    IoCannotRead,
    IoLengthChanged,
    SplitCannotWrite,
    SourceNotDeleted,
    PartsNotDeleted,
    JoinPartialBusy,
    JoinExistingKept,
    JoinResultKeptAs,
    SplitForeignFile,
    SplitSourceIsPart,
    // Result boxes of a job named on the desktop program's command line.
    CmdJoinDone,
    CmdJoinFailed,
    CmdSplitDone,
    NeedsDisplay,
    // A second start handed the running window a file while it was cutting or joining.
    HandedWhileWorking,
    // Captions of the main window, in the order a caption procedure sets them.
    CapLblPegar,
    CapLblCortar,
    CapLblOriDes1,
    CapLblOriDes2,
    CapLblBorrar,
    CapLblCrc1,
    CapLblBorrar2,
    CapLblCrc2,
    CapLblPegPeg,
    CapLblPegCan,
    CapLblCorCor,
    CapLblCorCan,
    CapLblSize,
    CapLblSelect,
    CapDesSel,
    CapDesNue,
    CapLblHecho,
    CapMnuAyuda,
    CapTitle,
    HelpFile,
    HelpMissing,
    // The window's cut, join and destination panels.
    CutAsTitle,
    SplitDone,
    SplitElapsedLabel,
    ActionLabelText,
    VersionTitleFirst,
    VersionTitleCancel,
    VersionTitleSecond,
    JoinRunTitle,
    SplitNoSourceChosen,
    SplitNoDestination,
    JoinDoneNotice,
    JoinNoFileChosen,
    DestinationCancelQuestion,
    NewFolderNameMissing,
    DestAbandonCaption,
    OpenTitle,
    // A damaged set mended from its recovery files, an interrupted join gone
    // on from, and what a failed join kept.
    JoinRescueQuestion,
    JoinRescueDone,
    JoinRescueBeyond,
    JoinRescueReadOnly,
    JoinRescueFailed,
    JoinContinueQuestion,
    JoinKeptPartial,
    JoinKeptFailed,
    JoinUnchecked,
    // A repair that found a part changed under it (its name taken, or its bytes written), or recovery files that contradict the parts.
    RepairPartChanged,
    RepairContradicts,
    // What is named to be cut is there, but no regular file (a FIFO, a device, a folder).
    SplitSourceNotAFile,
    // The cut panel's recovery option.
    CapLblRecovery,
    SplitRecoveryDone,
    // What a screen reader calls the window's controls that show no caption of their own.
    AccLogo,
    AccProgress,
    AccNewName,
    AccFolderName,
    // What a screen reader calls the three panels.
    AccCutPanel,
    AccJoinPanel,
    AccDestinationPanel,
    // What it reads as a control's description, where the window's tips are
    // in the design's own words.
    DescLogo,
    DescJoinOption,
    DescCutOption,
    DescPartSize,
    DescHelp,
    DescSelectFolder,
    DescDone,
    // The window's shadow strips and the credits, to a screen reader.
    AccShadow,
    AccCredits,
    Count
};

// The language identifiers, in the order texts are chosen by.
inline constexpr std::string_view kLanguageIds[] = {"aleman",  "castellano", "catalan",
                                                    "ingles",  "euskera",    "frances",
                                                    "gallego", "italiano",   "portugues"};

// The language code of each identifier, in the same order, as locales and
// translations name languages.
inline constexpr std::string_view kLanguageCodes[] = {"de", "es", "ca", "en", "eu", "fr", "gl", "it", "pt"};
// "castellano" gives "es"; a value naming no language gives "".
std::string_view LanguageCodeOf(std::string_view languageId);
// "es" gives "castellano"; a code of no language of ours gives "".
std::string_view LanguageIdOfCode(std::string_view code);

// Box titles that do not depend on the language.
inline constexpr const char *kTitleMain = "  Quorvell";
inline constexpr const char *kTitleOneBlank = " Quorvell";
inline constexpr const char *kTitleBare = "Quorvell";

// Column of the table for a LanguageId: 0..8 for the nine identifiers, 9 for anything else.
int LanguageColumn(std::string_view languageId);

// The text of a message for a LanguageId. Cells without a text of their own
// take the English one, so no box is ever empty.
std::string Text(Msg id, std::string_view languageId);

// The same, with placeholders ({X}, {Y}, {N} and the like: a letter in braces) filled in.
std::string Text(Msg id, std::string_view languageId,
                 std::initializer_list<std::pair<char, std::string_view>> fill);

// A pattern with its placeholders ({X} and the like) filled in; a
// placeholder without a value stays as it is.
std::string FillText(std::string_view pattern, std::initializer_list<std::pair<char, std::string_view>> fill);

// The text a language has of its own for a message, without falling back to
// English: no value where the language leaves a caption as it was, or has no
// help file.
std::optional<std::string> OwnText(Msg id, std::string_view languageId);

} // namespace brolo
