#include "cli_texts.h"

#include "path_rules.h"
#include "typed_paths.h"

#include "messages.h"
#include "text_tools.h"

#include <array>
#include <map>

namespace brolo::cli {
namespace {

// The languages whose catalogue text for a message is written in that very
// language, as bits by their place in kLanguageIds. Others fall back to the
// tool's own English, never to a cell that holds another language's words.
constexpr unsigned Bit(std::string_view languageId) {
    for (std::size_t i = 0; i < std::size(kLanguageIds); ++i)
        if (kLanguageIds[i] == languageId)
            return 1u << i;
    return 0;
}
constexpr unsigned kGerman = Bit("aleman"), kSpanish = Bit("castellano"), kCatalan = Bit("catalan"),
                   kFrench = Bit("frances"), kItalian = Bit("italiano");
constexpr unsigned kFive = kGerman | kSpanish | kCatalan | kFrench | kItalian;

struct Wording {
    Line line;
    const char *english;
    Msg catalogue = Msg::Count; // Count: none
    unsigned languages = 0;
};

constexpr Wording kWordings[] = {
    {Line::NoSuchFile, "No such file"},
    {Line::IsADirectory, "Is a directory"},
    {Line::NotRegularFile, "Not a regular file"},
    {Line::NotAFirstPart, "not a first part; a set is joined from its part 0, {Y}"},
    {Line::NotASet, "not the first part of a set, or damaged: its header cannot be read", Msg::JoinFirstPartDamaged,
     kGerman | kSpanish | kFrench | kItalian},
    {Line::SourceNotLonger,
     "{n}, no longer than the part size of {s}: it already fits in one part, and a set has at least two; nothing "
     "was cut",
     Msg::SplitSourceNotLonger,
     kFive},
    {Line::TooManyParts, "{n} in parts of {s} is more than a set holds (1000 parts, the last one short); "
                           "use --size {H} or more, or --parts 1000"},
    {Line::NameNotStorable, "this name cannot be stored in the header of the first part: {W}", Msg::SplitNameNotStorable,
     kFive},
    {Line::ForeignFile, "not a part of an earlier cut of this file; nothing was changed", Msg::SplitForeignFile, kFive},
    {Line::SourceIsPart, "is the very file being cut; nothing was changed", Msg::SplitSourceIsPart, kFive},
    {Line::SourceChanged, "changed its length while it was being read", Msg::IoLengthChanged, kFive},
    {Line::CannotRead, "cannot read", Msg::IoCannotRead, kFive},
    {Line::CannotWrite, "cannot write", Msg::IoCannotWrite, kFive},
    {Line::CannotCreate, "cannot create", Msg::IoCannotCreate, kFive},
    {Line::FolderNotWritable, "cannot write in this folder", Msg::JoinCannotWrite, kGerman | kSpanish | kCatalan | kFrench},
    {Line::TargetIsPart, "is a file of the set itself; join into another folder with --out"},
    {Line::TargetExists, "exists already; use --force to replace it"},
    {Line::ReplaceDeclined, "left as it was; nothing was joined", Msg::JoinUserCancelled, kFive},
    {Line::NoPartsFound, "only the first part is here; parts 1 to {N} are missing"},
    {Line::PartMissing, "missing; the join stopped before writing anything", Msg::JoinPartMissing, kFive},
    {Line::PartWrongSize, "has {n}, {s} expected", Msg::JoinPartWrongSize, kFive},
    {Line::PartNotInserted, "missing; the join stopped"},
    {Line::PartialBusy, "another join is writing it; try again when it has finished", Msg::JoinPartialBusy, kFive},
    {Line::LengthMismatch, "rebuilt {g}, {s} expected", Msg::JoinSizeMismatch, kFive},
    {Line::CrcMismatch, "the rebuilt data does not match the set's CRC; some parts are damaged", Msg::JoinCrcMismatch,
     kFive},
    {Line::ResultKeptAs, "the result was left here, because {Y} appeared meanwhile", Msg::JoinResultKeptAs, kFive},
    {Line::ExistingKept, "left unchanged", Msg::JoinExistingKept, kFive},
    {Line::SourceNotDeleted, "the parts are complete, but this file could not be deleted", Msg::SourceNotDeleted, kFive},
    {Line::PartNotDeleted, "the file was rebuilt, but this part could not be deleted", Msg::PartsNotDeleted, kFive},
    {Line::Interrupted, "interrupted", Msg::JoinCancelled, kFive},
    {Line::JoinStopped, "the join stopped", Msg::JoinCancelled, kFive},
    {Line::NoCrcNote, "the set carries no CRC: the rebuilt file was checked by its length only", Msg::JoinNoCrc, kFive},
    {Line::SplitDone, "cut into {N} parts, {X} to {Y}"},
    {Line::JoinDone, "rebuilt, {n}"},
    {Line::VerifyGood, "all {N} parts are here and their data matches the set's CRC (CRC-32 {H})"},
    {Line::VerifyNoCrc, "all {N} parts are here with the right sizes; the set carries no CRC to check"},
    {Line::VerifyIncomplete, "incomplete: {N} of its parts must be sent again"},
    {Line::VerifyCrcMismatch, "all parts are here, but their data (CRC-32 {H}) does not match the set's CRC",
     Msg::JoinCrcMismatch, kFive},
    {Line::InputIsTerminal, "is a terminal; pipe the data in, as in: tar c DIR | brolo-cli split - --name DIR.tar"},
    {Line::OutputIsTerminal, "is a terminal; redirect it, or use --force to write the bytes there"},
    {Line::StreamNameTaken, "exists; a cut of standard input replaces nothing, so remove the earlier set first"},
    {Line::StreamTooLong, "at least {n} in parts of {s}, more than a set holds (1000 parts, the last one short); "
                            "use a larger --size"},
    {Line::StreamCrcMismatch,
     "the data written does not match the set's CRC; some parts are damaged, and the bytes have already been written",
     Msg::JoinCrcMismatch, kFive},
    {Line::OutputIsPart, "is a file of the set itself"},
    {Line::OverwriteQuestion, "exists; replace it once the new file is complete and checked?",
     Msg::JoinOverwriteQuestion, kFive},
    {Line::InsertPart, "not here; insert the medium that holds it, then press Enter", Msg::JoinInsertNextPart, kFive},
    {Line::GiveUpQuestion, "still not here; stop the join?", Msg::JoinNextPartNotFound, kFive},
    {Line::RecoveryPlan, "recovery: {R} x {G} = {W}, {P} of the parts"},
    {Line::RecoveryWritten, "and {N}: any {R} can be rebuilt"},
    {Line::VerifyByRecovery, "all {N} parts are here and each matches the CRC its recovery files give"},
    {Line::VerifyRepairable, "{N} lost or damaged, which the recovery files can rebuild: brolo-cli repair"},
    {Line::VerifyNotRepairable,
     "{N} lost or damaged, more than the recovery files can rebuild (group {G}: {L} lost, {U} usable)"},
    {Line::RepairDone, "rebuilt {N}; all {M} parts are here and their data matches the set's CRC (CRC-32 {H})"},
    {Line::RepairDoneNoCrc, "rebuilt {N}; all {M} parts match their CRCs (the set carries no CRC of its own)"},
    {Line::RepairNothing, "nothing to repair: all {M} parts are here and match their CRCs"},
    {Line::RepairImpossible,
     "cannot repair: {N} lost or damaged, more than the recovery files can rebuild (group {G}: {L} lost, {U} "
     "usable); nothing was written"},
    {Line::RepairPartly,
     "rebuilt {R}, but {N} lost or damaged remain, more than the recovery files can rebuild (group {G}: {L} lost, "
     "{U} usable)"},
    {Line::RepairNotAFile, "not a regular file, where a part belongs; move it away and repair again; nothing was written"},
    {Line::NoRecovery, "no recovery files of this set are here; nothing can be rebuilt"},
    {Line::RepairHint, "the set has recovery files: brolo-cli repair {X} can rebuild what is lost or damaged"},
    {Line::Resumed, "resumed at byte {N}"},
    {Line::ResumeNeedsCrc,
     "--resume needs a set that carries a CRC, and the check: without it, bytes an earlier run left could not be "
     "trusted"},
    {Line::NotResumable, "has {n}, more than the set's {s}: not an earlier join of this set"},
    {Line::ResumeUndone,
     "the bytes an earlier run left may be the wrong ones: a join without --resume replaces this file and starts "
     "again"},
    {Line::ResumeKept, "what was joined so far is kept here, not under the file's name; brolo-cli join --resume goes "
                       "on from it"},
    {Line::PartialNotOurs,
     "is there, and its beginning is not this set's: not an earlier join of it; nothing was changed (move it away to "
     "join here)"},
    {Line::PartialOfAnotherUser, "belongs to another user; nothing was changed (join into another folder with --out)"},
    {Line::NotOurFile, "{W}: a resumed join goes on only in a file of the set's own; nothing was changed"},
    {Line::RepairBusy, "another repair is working on this set; try again when it has finished"},
    {Line::RecoveryOtherCut,
     "the recovery files here are of another cut of this file, not of this set; they were used for nothing"},
    {Line::Unproven,
     "{N} not what the recovery files record, and nothing proves the recovery files are this cut's (the set "
     "carries no CRC that ties them): damaged, or of a newer cut; left as they are"},
    {Line::HeaderDisagrees,
     "its header does not say what the set's recovery files say: it is damaged; nothing was joined: brolo-cli repair "
     "{X} rebuilds it"},
    {Line::Unprovable,
     "the first part is lost, and with it the CRC that would prove the recovery files are this cut's: nothing can "
     "be rebuilt, so that no part of another cut replaces one of this"},
    {Line::CutBusy, "another cut of this file into the same folder is running; try again when it has finished"},
    {Line::NoRoom, "{n} free, {s} needed for the parts to rebuild; nothing was written"},
    {Line::ProtectNeedsCrc,
     "the set carries no CRC, so nothing shows that its parts are right; recovery files made from wrong parts would "
     "rebuild them wrong: nothing was written"},
    {Line::ProtectDone, "{N} written{O}: any {R} can be rebuilt (the set's data checked, CRC-32 {H})"},
    {Line::SourceMissing, "No such file", Msg::SplitSourceMissing, kSpanish},
    {Line::StoredNameUnusable,
     "the name it stores, {W}, is not one this system can give a file; join with --name NAME to name the file "
     "yourself"},
    {Line::MismatchKept,
     "the rebuilt bytes were kept here, not under the file's name: they do not match the set, do not trust them; "
     "repair or replace the damaged parts and join again (that join replaces this file)"},
    {Line::NotFromStandardInput, "a set is read from its files, not from standard input: give its first part, NAME.0"},
    {Line::PartChanged,
     "changed while it was being repaired (another file took its name, or it was written meanwhile); it was left as "
     "it is, and the repair did not finish: run it again"},
    {Line::PartChangedKept,
     "changed while it was being repaired (another file took its name, or it was written meanwhile); it was left as "
     "it is, and the rebuilt part is kept as {Y}: run the repair again"},
    {Line::RecoveryContradicts,
     "bytes {F}-{T} rebuilt from the recovery files do not match the CRC they record, though every piece used matches "
     "its own: the recovery files ({Y} among them) contradict the parts and cannot be believed; nothing was written"},
    {Line::UnprovableDamaged,
     "the first part's header is damaged, and with it the CRC that would prove the recovery files are this cut's; "
     "the parts disagree with them in more than that header: nothing can be rebuilt, so that no part of another cut "
     "replaces one of this"},
    {Line::ForeignRecoveryFile,
     "not a recovery file of this set, and a new one would take its name; nothing was written (move it away to "
     "protect the set)"},
    {Line::ProtectionLeft,
     "{N} damaged or missing: the recovery files now rebuild {L} per group at most, where the cut made them rebuild "
     "{R}; brolo-cli repair makes them again"},
    {Line::ProtectionLeftOld,
     "{N} damaged or missing: the recovery files now rebuild {L} per group at most, where the cut made them rebuild "
     "{R}; brolo-cli protect makes them anew"},
    {Line::RepairRecoveryOnly, "rebuilt {N} from the parts; all {M} parts are here and match their CRCs"},
    {Line::RepairRecoveryToo, "and rebuilt {N} from the parts: the set is protected as it was cut"},
    {Line::NeedsMoreBlocks,
     "{B} of {Z} lost or damaged, in {S} that lost more than the recovery pieces there can rebuild; {K} in each group "
     "would have rebuilt them all"},
    {Line::NeedsMore, "{K} in each group would have rebuilt them all"},
    {Line::SplitNotRegular,
     "not a regular file; what a pipe or a device gives is cut from standard input: brolo-cli split - --name NAME < "
     "{X}"},
    {Line::ProtectCrcMismatch,
     "the parts' data (CRC-32 {H}) does not match the set's CRC: some parts are damaged, and recovery files made "
     "from them would rebuild the damage; nothing was written (brolo-cli verify, then repair or replace them)"},
    {Line::LastPartSmall,
     "the last part holds only {n}, under 1 % of {s}; --parts {N} cuts it into {N} parts of {z} instead"},
    {Line::EarlierRemoved, "removed what the earlier cut of this file left beyond this one: {X}"},
    {Line::PartsDeleted, "deleted its {X}"},
};
static_assert(std::size(kWordings) == static_cast<std::size_t>(Line::Count));
constexpr bool InLineOrder() {
    for (std::size_t i = 0; i < std::size(kWordings); ++i)
        if (static_cast<std::size_t>(kWordings[i].line) != i)
            return false;
    return true;
}
static_assert(InLineOrder(), "kWordings is indexed by Line");

// Each line's kind as JSON names it: the line's name, in words joined by "-".
constexpr const char *kKinds[] = {
    "no-such-file",
    "is-a-directory",
    "not-regular-file",
    "not-a-first-part",
    "not-a-set",
    "source-not-longer",
    "too-many-parts",
    "name-not-storable",
    "foreign-file",
    "source-is-part",
    "source-changed",
    "cannot-read",
    "cannot-write",
    "cannot-create",
    "folder-not-writable",
    "target-is-part",
    "target-exists",
    "replace-declined",
    "no-parts-found",
    "part-missing",
    "part-wrong-size",
    "part-not-inserted",
    "partial-busy",
    "length-mismatch",
    "crc-mismatch",
    "result-kept-as",
    "existing-kept",
    "source-not-deleted",
    "part-not-deleted",
    "interrupted",
    "join-stopped",
    "no-crc-note",
    "split-done",
    "join-done",
    "verify-good",
    "verify-no-crc",
    "verify-incomplete",
    "verify-crc-mismatch",
    "input-is-terminal",
    "output-is-terminal",
    "stream-name-taken",
    "stream-too-long",
    "stream-crc-mismatch",
    "output-is-part",
    "overwrite-question",
    "insert-part",
    "give-up-question",
    "recovery-plan",
    "recovery-written",
    "verify-by-recovery",
    "verify-repairable",
    "verify-not-repairable",
    "repair-done",
    "repair-done-no-crc",
    "repair-nothing",
    "repair-impossible",
    "repair-partly",
    "repair-not-a-file",
    "no-recovery",
    "repair-hint",
    "resumed",
    "resume-needs-crc",
    "not-resumable",
    "resume-undone",
    "resume-kept",
    "partial-not-ours",
    "partial-of-another-user",
    "not-our-file",
    "repair-busy",
    "recovery-other-cut",
    "unproven",
    "header-disagrees",
    "unprovable",
    "cut-busy",
    "no-room",
    "protect-needs-crc",
    "protect-done",
    "source-missing",
    "stored-name-unusable",
    "mismatch-kept",
    "not-from-standard-input",
    "part-changed",
    "part-changed-kept",
    "recovery-contradicts",
    "unprovable-damaged",
    "foreign-recovery-file",
    "protection-left",
    "protection-left-old",
    "repair-recovery-only",
    "repair-recovery-too",
    "needs-more-blocks",
    "needs-more",
    "split-not-regular",
    "protect-crc-mismatch",
    "last-part-small",
    "earlier-removed",
    "parts-deleted",
};
static_assert(std::size(kKinds) == static_cast<std::size_t>(Line::Count));

// A catalogue text on one line: its line breaks become blanks.
std::string OneLine(std::string text) {
    std::string out;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
            continue;
        }
        out += c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// What each line worded so far was about, by its text: a line reaches
// standard error as text, and the JSON report names its kind and file.
std::map<std::string, LineFacts> &Worded() {
    static std::map<std::string, LineFacts> worded;
    return worded;
}

} // namespace

const char *KindName(Line what) { return kKinds[static_cast<int>(what)]; }

std::optional<LineFacts> FactsOfLine(const std::string &text) {
    const auto found = Worded().find(text);
    if (found == Worded().end())
        return std::nullopt;
    return found->second;
}

std::string Bytes(long long count) { return ponComa(count) + (count == 1 ? " byte" : " bytes"); }

std::string Voice::line(Line what, const std::string &pathAsGiven, Fill fill, int systemError) const {
    // Named as the user's system writes paths, whichever separators built it,
    // and quoted where a shell would need it (the report keeps it bare).
    const std::string bare = Shown(pathAsGiven);
    const bool stream = pathAsGiven == kStandardInput || pathAsGiven == kStandardOutput;
    const std::string path = stream ? bare : Quoted(bare);
    const Wording &wording = kWordings[static_cast<int>(what)];
    const auto own = wording.catalogue != Msg::Count && (wording.languages & Bit(language_)) != 0
                         ? OwnText(wording.catalogue, language_)
                         : std::nullopt;
    std::string out = "brolo-cli: ";
    const std::string reason = systemError != 0 ? SystemReason(systemError) : std::string();
    if (own) {
        const std::string &pattern = *own;
        // The catalogue's sentence names the file and the reason itself where it has a place for them.
        const bool namesPath = pattern.find("{X}") != std::string::npos;
        const bool givesReason = pattern.find("{R}") != std::string::npos;
        if (!namesPath && !path.empty())
            out += path + ": ";
        std::string text = FillText(pattern, fill);
        text = FillText(text, {{'X', path}, {'R', reason}});
        out += OneLine(text);
        if (!givesReason && !reason.empty())
            out += ": " + reason;
        Worded()[out] = {what, bare};
        return out;
    }
    if (!path.empty())
        out += path + ": ";
    out += FillText(wording.english, fill);
    if (!reason.empty())
        out += ": " + reason;
    Worded()[out] = {what, bare};
    return out;
}

} // namespace brolo::cli
