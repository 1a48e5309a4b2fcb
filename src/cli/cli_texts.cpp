/*
 * Builds the sentences the tool says about a file, in the language spoken, and remembers what each
 * was about. A constant table gives every Line value a fixed kind and an English text; Voice::line
 * looks up the row, translates and fills the text, and puts the program's name and the path before
 * it. The finished sentence then becomes the key of a process-wide map, where FactsOfLine finds
 * the Line and the bare path again. That works only after Voice::line has made the sentence, and
 * only while the text stays exactly as it was returned. The small phrase builders keep no state
 * and pick singular or plural by a count.
 */
#include "cli_texts.h"

#include "catalogue.h"

#include "path_rules.h"
#include "typed_paths.h"

#include "messages.h"
#include "text_tools.h"

#include <map>

namespace brolo::cli {
namespace {

// A line's kind as JSON names it (its name, in words joined by "-") and its English.
struct Wording {
    // Repeats the row's own index. Lookups never read it; it is there so that the compiler can
    // compare each row with its position.
    Line line;
    // Not marked with N_, so it never passes through the catalogues: a program that reads the JSON
    // sees the same word whatever language the user has.
    const char *kind;
    // This exact text is the key under which a translation is found. A change of even one letter
    // here makes the line come out in English until the catalogues carry the new text. Two rows
    // with the same English, such as NoSuchFile and SourceMissing, also share one translation.
    const char *english;
};

// Rows stand in the order of the Line values, because lookups index the table directly instead of
// searching it. A new line needs its enumerator before Count and its row at the same position
// here. N_ leaves the English as it is, since the table is fixed at compile time and the language
// is known only at run time. Placeholders are single letters and case matters: LastPartSmall uses
// {n} and {N} for different values. Where a text is written in several pieces the compiler joins
// them, so the blank at a joint belongs to the text and to its catalogue key.
constexpr Wording kWordings[] = {
    {Line::NoSuchFile, "no-such-file", N_("No such file")},
    {Line::IsADirectory, "is-a-directory", N_("Is a directory")},
    {Line::NotRegularFile, "not-regular-file", N_("Not a regular file")},
    {Line::NotAFirstPart, "not-a-first-part", N_("not a first part; a set is joined from its part 0, {Y}")},
    {Line::NotASet, "not-a-set", N_("not the first part of a set, or damaged: its header cannot be read")},
    {Line::SourceNotLonger, "source-not-longer",
     N_("{n}, no longer than the part size of {s}: it already fits in one part, and a "
        "set has at least two; nothing "
        "was cut")},
    {Line::TooManyParts, "too-many-parts",
     N_("{n} in parts of {s} is more than a set holds (1000 parts, the last one short); "
        "use --size {H} or more, or --parts 1000")},
    {Line::NameNotStorable, "name-not-storable",
     N_("this name cannot be stored in the header of the first part: {W}")},
    {Line::ForeignFile, "foreign-file", N_("not a part of an earlier cut of this file; nothing was changed")},
    {Line::SourceIsPart, "source-is-part", N_("is the very file being cut; nothing was changed")},
    {Line::SourceChanged, "source-changed", N_("changed its length while it was being read")},
    {Line::CannotRead, "cannot-read", N_("cannot read")},
    {Line::CannotWrite, "cannot-write", N_("cannot write")},
    {Line::CannotCreate, "cannot-create", N_("cannot create")},
    {Line::FolderNotWritable, "folder-not-writable", N_("cannot write in this folder")},
    {Line::TargetIsPart, "target-is-part",
     N_("is a file of the set itself; join into another folder with --out")},
    {Line::TargetExists, "target-exists", N_("exists already; use --force to replace it")},
    {Line::ReplaceDeclined, "replace-declined", N_("left as it was; nothing was joined")},
    {Line::NoPartsFound, "no-parts-found", N_("only the first part is here; parts 1 to {N} are missing")},
    {Line::PartMissing, "part-missing", N_("missing; the join stopped before writing anything")},
    {Line::PartWrongSize, "part-wrong-size", N_("has {n}, {s} expected")},
    {Line::PartNotInserted, "part-not-inserted", N_("missing; the join stopped")},
    {Line::PartialBusy, "partial-busy", N_("another join is writing it; try again when it has finished")},
    {Line::LengthMismatch, "length-mismatch", N_("rebuilt {g}, {s} expected")},
    {Line::CrcMismatch, "crc-mismatch",
     N_("the rebuilt data does not match the set's CRC; some parts are damaged")},
    {Line::ResultKeptAs, "result-kept-as", N_("the result was left here, because {Y} appeared meanwhile")},
    {Line::ExistingKept, "existing-kept", N_("left unchanged")},
    {Line::SourceNotDeleted, "source-not-deleted",
     N_("the parts are complete, but this file could not be deleted")},
    {Line::PartNotDeleted, "part-not-deleted",
     N_("the file was rebuilt, but this part could not be deleted")},
    {Line::Interrupted, "interrupted", N_("interrupted")},
    {Line::JoinStopped, "join-stopped", N_("the join stopped")},
    {Line::NoCrcNote, "no-crc-note",
     N_("the set carries no CRC: the rebuilt file was checked by its length only")},
    {Line::SplitDone, "split-done", N_("cut into {N} parts, {X} to {Y}")},
    {Line::JoinDone, "join-done", N_("rebuilt, {n}")},
    {Line::VerifyGood, "verify-good",
     N_("all {N} parts are here and their data matches the set's CRC (CRC-32 {H})")},
    {Line::VerifyNoCrc, "verify-no-crc",
     N_("all {N} parts are here with the right sizes; the set carries no CRC to check")},
    {Line::VerifyIncomplete, "verify-incomplete", N_("incomplete: {N} of its parts must be sent again")},
    {Line::VerifyCrcMismatch, "verify-crc-mismatch",
     N_("all parts are here, but their data (CRC-32 {H}) does not match the set's CRC")},
    {Line::InputIsTerminal, "input-is-terminal",
     N_("is a terminal; pipe the data in, as in: tar c DIR | brolo-cli split - --name DIR.tar")},
    {Line::OutputIsTerminal, "output-is-terminal",
     N_("is a terminal; redirect it, or use --force to write the bytes there")},
    {Line::StreamNameTaken, "stream-name-taken",
     N_("exists; a cut of standard input replaces nothing, so remove the earlier set first")},
    {Line::StreamTooLong, "stream-too-long",
     N_("at least {n} in parts of {s}, more than a set holds (1000 parts, the last one short); "
        "use a larger --size")},
    {Line::StreamCrcMismatch, "stream-crc-mismatch",
     N_("the data written does not match the set's CRC; some parts are damaged, and "
        "the bytes have already been written")},
    {Line::OutputIsPart, "output-is-part", N_("is a file of the set itself")},
    {Line::OverwriteQuestion, "overwrite-question",
     N_("exists; replace it once the new file is complete and checked?")},
    {Line::InsertPart, "insert-part", N_("not here; insert the medium that holds it, then press Enter")},
    {Line::GiveUpQuestion, "give-up-question", N_("still not here; stop the join?")},
    {Line::RecoveryPlan, "recovery-plan", N_("recovery: {R} x {G} = {W}, {P} of the parts")},
    {Line::RecoveryWritten, "recovery-written", N_("and {N}: {R}")},
    {Line::VerifyByRecovery, "verify-by-recovery",
     N_("all {N} parts are here and each matches the CRC its recovery files give")},
    {Line::VerifyRepairable, "verify-repairable",
     N_("{N}, which the recovery files can rebuild: brolo-cli repair")},
    {Line::VerifyNotRepairable, "verify-not-repairable",
     N_("{N}, more than the recovery files can rebuild (group {G}: {L} lost, {U})")},
    {Line::RepairDone, "repair-done",
     N_("rebuilt {N}; all {M} parts are here and their data matches the set's CRC (CRC-32 {H})")},
    {Line::RepairDoneNoCrc, "repair-done-no-crc",
     N_("rebuilt {N}; all {M} parts match their CRCs (the set carries no CRC of its own)")},
    {Line::RepairNothing, "repair-nothing",
     N_("nothing to repair: all {M} parts are here and match their CRCs")},
    {Line::RepairImpossible, "repair-impossible",
     N_("cannot repair: {N}, more than the recovery files can rebuild (group {G}: {L} lost, {U})"
        "; nothing was written")},
    {Line::RepairPartly, "repair-partly",
     N_("rebuilt {R}, but {N} remain, more than the recovery files can rebuild (group {G}: {L} lost, "
        "{U})")},
    {Line::RepairNotAFile, "repair-not-a-file",
     N_("not a regular file, where a part belongs; move it away and repair again; nothing was written")},
    {Line::NoRecovery, "no-recovery", N_("no recovery files of this set are here; nothing can be rebuilt")},
    {Line::RepairHint, "repair-hint",
     N_("the set has recovery files: brolo-cli repair {X} can rebuild what is lost or damaged")},
    {Line::Resumed, "resumed", N_("resumed at byte {N}")},
    {Line::ResumeNeedsCrc, "resume-needs-crc",
     N_("--resume needs a set that carries a CRC, and the check: without it, bytes an "
        "earlier run left could not be "
        "trusted")},
    {Line::NotResumable, "not-resumable",
     N_("has {n}, more than the set's {s}: not an earlier join of this set")},
    {Line::ResumeUndone, "resume-undone",
     N_("the bytes an earlier run left may be the wrong ones: a join without --resume "
        "replaces this file and starts "
        "again")},
    {Line::ResumeKept, "resume-kept",
     N_("what was joined so far is kept here, not under the file's name; brolo-cli join --resume goes "
        "on from it")},
    {Line::PartialNotOurs, "partial-not-ours",
     N_("is there, and its beginning is not this set's: not an earlier join of it; "
        "nothing was changed (move it away to "
        "join here)")},
    {Line::PartialOfAnotherUser, "partial-of-another-user",
     N_("belongs to another user; nothing was changed (join into another folder with --out)")},
    {Line::NotOurFile, "not-our-file",
     N_("{W}: a resumed join goes on only in a file of the set's own; nothing was changed")},
    {Line::RepairBusy, "repair-busy",
     N_("another repair is working on this set; try again when it has finished")},
    {Line::RecoveryOtherCut, "recovery-other-cut",
     N_("the recovery files here are of another cut of this file, not of this set; "
        "they were used for nothing")},
    {Line::Unproven, "unproven",
     N_("{N} not what the recovery files record, and nothing proves the recovery files are "
        "this cut's (the set "
        "carries no CRC that ties them): damaged, or of a newer cut; left as they are")},
    {Line::HeaderDisagrees, "header-disagrees",
     N_("its header does not say what the set's recovery files say: it is damaged; "
        "nothing was joined: brolo-cli repair "
        "{X} rebuilds it")},
    {Line::Unprovable, "unprovable",
     N_("the first part is lost, and with it the CRC that would prove the recovery files "
        "are this cut's: nothing can "
        "be rebuilt, so that no part of another cut replaces one of this")},
    {Line::CutBusy, "cut-busy",
     N_("another cut of this file into the same folder is running; try again when it has finished")},
    {Line::NoRoom, "no-room", N_("{n} free, {s} needed for the parts to rebuild; nothing was written")},
    {Line::ProtectNeedsCrc, "protect-needs-crc",
     N_("the set carries no CRC, so nothing shows that its parts are right; recovery "
        "files made from wrong parts would "
        "rebuild them wrong: nothing was written")},
    {Line::ProtectDone, "protect-done", N_("{N} written{O}: {R} (the set's data checked, CRC-32 {H})")},
    {Line::SourceMissing, "source-missing", N_("No such file")},
    {Line::StoredNameUnusable, "stored-name-unusable",
     N_("the name it stores, {W}, is not one this system can give a file; join "
        "with --name NAME to name the file "
        "yourself")},
    {Line::MismatchKept, "mismatch-kept",
     N_("the rebuilt bytes were kept here, not under the file's name: they do not match the set, do not "
        "trust them; "
        "repair or replace the damaged parts and join again (that join replaces this file)")},
    {Line::NotFromStandardInput, "not-from-standard-input",
     N_("a set is read from its files, not from standard input: give its first part, NAME.0")},
    {Line::PartChanged, "part-changed",
     N_("changed while it was being repaired (another file took its name, or it was "
        "written meanwhile); it was left as "
        "it is, and the repair did not finish: run it again")},
    {Line::PartChangedKept, "part-changed-kept",
     N_("changed while it was being repaired (another file took its name, or it was "
        "written meanwhile); it was left as "
        "it is, and the rebuilt part is kept as {Y}: run the repair again")},
    {Line::RecoveryContradicts, "recovery-contradicts",
     N_("bytes {F}-{T} rebuilt from the recovery files do not match the CRC they "
        "record, though every piece used matches "
        "its own: the recovery files ({Y} among them) contradict the parts and "
        "cannot be believed; nothing was written")},
    {Line::UnprovableDamaged, "unprovable-damaged",
     N_("the first part's header is damaged, and with it the CRC that would prove "
        "the recovery files are this cut's; "
        "the parts disagree with them in more than that header: nothing can be "
        "rebuilt, so that no part of another cut "
        "replaces one of this")},
    {Line::ForeignRecoveryFile, "foreign-recovery-file",
     N_("not a recovery file of this set, and a new one would take its name; "
        "nothing was written (move it away to "
        "protect the set)")},
    {Line::ProtectionLeft, "protection-left",
     N_("{N} damaged or missing: the recovery files now rebuild {L} per group at most, "
        "where the cut made them rebuild "
        "{R}; brolo-cli repair makes them again")},
    {Line::ProtectionLeftOld, "protection-left-old",
     N_("{N} damaged or missing: the recovery files now rebuild {L} per group at "
        "most, where the cut made them rebuild "
        "{R}; brolo-cli protect makes them anew")},
    {Line::RepairRecoveryOnly, "repair-recovery-only",
     N_("rebuilt {N} from the parts; all {M} parts are here and match their CRCs")},
    {Line::RepairRecoveryToo, "repair-recovery-too",
     N_("and rebuilt {N} from the parts: the set is protected as it was cut")},
    {Line::NeedsMoreBlocks, "needs-more-blocks",
     N_("{B} of {Z} lost or damaged, in {S} that lost more than the recovery pieces "
        "there can rebuild; {K} in each group "
        "would have rebuilt them all")},
    {Line::NeedsMore, "needs-more", N_("{K} in each group would have rebuilt them all")},
    {Line::SplitNotRegular, "split-not-regular",
     N_("not a regular file; what a pipe or a device gives is cut from standard "
        "input: brolo-cli split - --name NAME < "
        "{X}")},
    {Line::ProtectCrcMismatch, "protect-crc-mismatch",
     N_("the parts' data (CRC-32 {H}) does not match the set's CRC: some parts are "
        "damaged, and recovery files made "
        "from them would rebuild the damage; nothing was written (brolo-cli "
        "verify, then repair or replace them)")},
    {Line::LastPartSmall, "last-part-small",
     // xgettext:no-c-format
     N_("the last part holds only {n}, under 1 % of {s}; --parts {N} cuts it into {N} parts of {z} instead")},
    {Line::EarlierRemoved, "earlier-removed",
     N_("removed what the earlier cut of this file left beyond this one: {X}")},
    {Line::PartsDeleted, "parts-deleted", N_("deleted its {X}")},
    {Line::NameTrimmed, "name-trimmed",
     N_("the set stores its name as {W}, without the blanks at its ends: a join gives the file "
        "that name (join --name NAME gives another)")},
    {Line::ProtectPartMissing, "protect-part-missing",
     N_("missing; recovery files are made from every part of the set, so nothing was written")},
};
// Catches a row that was forgotten or added twice. The order check alone would not notice missing
// rows at the end, since it looks only at those present, and a lookup of the last Line would then
// read past the table.
static_assert(std::size(kWordings) == static_cast<std::size_t>(Line::Count));
// True when each row's Line value equals its index. If the first two rows were swapped, index 0
// would hold IsADirectory, whose value is 1, and the result would be false. The size check alone
// would accept that table, and each of the two lines would then speak with the other's words.
constexpr bool InLineOrder() {
    for (std::size_t i = 0; i < std::size(kWordings); ++i)
        if (static_cast<std::size_t>(kWordings[i].line) != i)
            return false;
    return true;
}
// Evaluated while compiling, so a misplaced row stops the build and costs nothing at run time.
static_assert(InLineOrder(), "kWordings is indexed by Line");


// What each line worded so far was about, by its text: a line reaches
// standard error as text, and the JSON report names its kind and file.
std::map<std::string, LineFacts> &Worded() {
    // Created on the first call and kept until the program ends, so it exists whenever a line is
    // worded, however early. All Voice objects share this one map; that is how Voice::line can be
    // const and still record into it. No lock guards it, so wording a line and looking one up must
    // not happen at the same time on two threads.
    static std::map<std::string, LineFacts> worded;
    return worded;
}

} // namespace

// Expects a real line: Count is one past the last row. The pointer refers to a string literal, so
// it stays valid for the whole run and nobody has to free it.
const char *KindName(Line what) { return kWordings[static_cast<int>(what)].kind; }

// The text must be the whole sentence as Voice::line returned it, with the "brolo-cli: " at its
// start and no line end added. Any other text, such as a message put together elsewhere, gives
// nullopt.
std::optional<LineFacts> FactsOfLine(const std::string &text) {
    const auto found = Worded().find(text);
    // Looked up with find, because operator[] would add an empty entry for every unknown text and
    // a second question about it would then seem to succeed.
    if (found == Worded().end())
        return std::nullopt;
    // Handed out as a copy, so the caller's facts stay as they are when the same sentence is
    // worded again later.
    return found->second;
}

std::string Bytes(long long count) {
    // The bare count chooses the form, while the text shown for {n} comes from ponComa. TrCount is
    // not used here because it fills in {n} itself and leaves no place for that step. In English a
    // count of 1 takes "{n} byte" and 2 takes "{n} bytes".
    return FillText(TrN("{n} byte", "{n} bytes", count), {{'n', ponComa(count)}});
}

// Gives a phrase with its own plural, not a full sentence, so it can stand inside a longer text:
// with 2 parts, "{N}, which the recovery files can rebuild" can begin "2 parts lost or damaged,
// which…".
std::string LostOrDamaged(int parts) {
    return TrCount("{n} part lost or damaged", "{n} parts lost or damaged", parts);
}

std::string AnyCanBeRebuilt(int parts) {
    // Both forms keep {n}, since a language may use its first form for counts other than 1, as
    // French does for 0. In English 1 gives "any 1 lost or damaged part can be rebuilt".
    return TrCount("any {n} lost or damaged part can be rebuilt",
                   "any {n} lost or damaged parts can be rebuilt", parts);
}

std::string Voice::line(Line what, const std::string &pathAsGiven, Fill fill, int systemError) const {
    // Named as the user's system writes paths, whichever separators built it,
    // and quoted where a shell would need it (the report keeps it bare).
    const std::string bare = Shown(pathAsGiven);
    // Compared with the path as the caller gave it, before Shown has had a chance to rewrite it.
    const bool stream = pathAsGiven == kStandardInput || pathAsGiven == kStandardOutput;
    // The streams are named in the language spoken, never quoted.
    const std::string path = !stream                         ? Quoted(bare)
                             : pathAsGiven == kStandardInput ? Tr(N_("standard input"))
                                                             : Tr(N_("standard output"));
    // Indexed without a check, so the value must be below Line::Count; the asserts above the table
    // make the row the right one.
    const Wording &wording = kWordings[static_cast<int>(what)];
    std::string out = "brolo-cli: ";
    // Zero means that no system call failed, and the sentence then ends without a reason.
    const std::string reason = systemError != 0 ? SystemReason(systemError) : std::string();
    // When the path comes out empty its colon goes too, so Interrupted reads "brolo-cli:
    // interrupted". The path is added outside FillText, so a file whose name contains {X} keeps
    // that name and is not taken for a placeholder.
    if (!path.empty())
        out += path + ": ";
    // Translated first and filled afterwards: the catalogue knows the text only with its
    // placeholders, so a filled one would never be found. With n as "5 bytes" and s as "7 bytes",
    // PartWrongSize becomes "has 5 bytes, 7 bytes expected".
    out += FillText(Tr(wording.english), fill);
    if (!reason.empty())
        out += ": " + reason;
    // Must come after the last addition to the sentence, because the complete text is the key. The
    // path is stored bare, without the quotes or the translated stream name that the sentence
    // shows. When the same sentence is worded twice the later call replaces the facts: NoSuchFile
    // and SourceMissing read alike for the same path, and whichever came last decides the kind.
    Worded()[out] = {what, bare};
    return out;
}

} // namespace brolo::cli
