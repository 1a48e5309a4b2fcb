// The desktop program's words: the catalogue, its small text routines, and
// what it says about each way a run can end.

#include "messages.h"
#include "result_texts.h"
#include "text_tools.h"

#include "file_identity.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace brolo {
namespace {

// The cases sit on both sides of each new comma: 123 has none, 1000 has one, 1000000 has two. The
// last value does not fit in 32 bits, so a narrower integer on the way would show.
TEST(Text, PonComaGroupsDigitsByThree) {
    const std::pair<std::int64_t, const char *> cases[] = {
        {0, "0"},          {12, "12"},           {123, "123"},
        {1000, "1,000"},   {123456, "123,456"},  {1000000, "1,000,000"},
        {1234567, "1,234,567"}, {5000000000, "5,000,000,000"},
    };
    for (const auto &[n, text] : cases)
        EXPECT_EQ(ponComa(n), text) << n;
}

// Pins the whole contract of Remplaza: positions count from 1, a count of -1 means no limit, mode
// 0 compares letters exactly and mode 1 ignores their case.
TEST(Text, RemplazaReplacesFromStartUpToCount) {
    struct Case {
        const char *text, *find, *with;
        std::int64_t start, count;
        int mode;
        const char *expected;
    };
    // Start 3 in "a b c" is the letter b: the space at position 2 stays and the one at 4 is
    // replaced, giving "a b_c". A start of 10 lies past the five characters and gives an empty
    // result, not the unchanged text. An empty search text matches nothing, so "abc" comes back as
    // it was.
    const Case cases[] = {
        {"a b c", " ", "_", 1, -1, 0, "a_b_c"},
        {"a b c", " ", "_", 1, 1, 0, "a_b c"},
        {"a b c", " ", "_", 10, -1, 0, ""},
        {"a b c", " ", "_", 3, -1, 0, "a b_c"},   // text before start is kept as it is
        {"a b c", " ", "_", 0, -1, 0, "a_b_c"},   // a start below 1 counts as 1
        {"", " ", "_", 1, -1, 0, ""},
        {"abc", "", "_", 1, -1, 0, "abc"},
        {"aXbxc", "x", "-", 1, -1, 0, "aXb-c"},
        {"aXbxc", "x", "-", 1, -1, 1, "a-b-c"},
        {"aaa", "a", "aa", 1, -1, 0, "aaaaaa"},  // a replacement is never searched again
    };
    for (const auto &c : cases)
        EXPECT_EQ(Remplaza(c.text, c.find, c.with, c.start, c.count, c.mode), c.expected)
            << c.text << " / " << c.find << " / start " << c.start;
}

// The language is picked by its exact identifier. A message may have a text for one language and
// none for another, so falling back is decided message by message, not once per language.
TEST(Catalogue, ExactIdentifiersChooseAndEverythingElseFallsBackToEnglish) {
    EXPECT_EQ(Text(Msg::SplitWrongSize, "aleman"), "Falsche Größe");
    EXPECT_EQ(Text(Msg::SplitWrongSize, "Aleman"), "Wrong size") << "comparison is exact";
    EXPECT_EQ(Text(Msg::SplitWrongSize, "euskera"), "Wrong size") << "no text of its own: English, never empty";
    // The fallback is a text of its own, not always the one stored for "ingles": here the English
    // entry ends after the first sentence, while an unknown language gets a second paragraph as
    // well.
    EXPECT_EQ(Text(Msg::SplitTooManyParts, "ingles"),
              "If I use that split size, there will be more than 1,000 parts...");
    EXPECT_EQ(Text(Msg::SplitTooManyParts, "klingon"),
              "If I use that split size, there will be more than 1,000 parts...\r\n\r\nI can split up to 999 segments.");
    // This message's fallback is Spanish and begins with two spaces; both belong to the expected
    // text.
    EXPECT_EQ(Text(Msg::JoinOverwriteTitle, "klingon"), "  Confirme Operación");
    EXPECT_EQ(Text(Msg::JoinNoPartsFound, "frances"), Text(Msg::JoinNoPartsFound, "aleman"));
    // Placeholders are single letters, each paired with the text to put in its place. Numbers are
    // passed as text too, so any grouping of digits must be done before the call.
    EXPECT_EQ(Text(Msg::JoinPartMissing, "aleman", {{'X', "/d/a.3"}}),
              "Konnte leider das Dokument [/d/a.3] nicht finden, der Vorgang wird abgebrochen...");
    EXPECT_EQ(Text(Msg::JoinPartWrongSize, "aleman", {{'X', "/d/a.1"}, {'N', "7"}}), "Die Datei /d/a.1, ist 7 groß \r\n");
    // Walks the identifiers by number, which needs Msg to run from 0 without gaps and Count to
    // stay last. A message added without a fallback text fails here, with its number and the
    // language printed.
    for (int id = 0; id < static_cast<int>(Msg::Count); ++id)
        for (const char *lang : {"aleman", "castellano", "catalan", "ingles", "euskera", "frances", "gallego",
                                 "italiano", "portugues", "", "other"})
            EXPECT_FALSE(Text(static_cast<Msg>(id), lang).empty()) << id << " " << lang;
}

// Each way a join can end, as the desktop program words it.
TEST(ResultTexts, EveryJoinErrorWithItsDetails) {
    // Gives every result the same target, while path names the file the error is about. Where the
    // two differ, the expected text shows which of them the wording uses.
    const auto join = [](RunError error, std::string path = {}, int systemError = 0) {
        JoinResult r;
        r.error = error;
        r.path = std::move(path);
        r.systemError = systemError;
        r.target = "/d/o.bin";
        return r;
    };
    // Both sizes are set, but the message reports only the one found, 999.
    JoinResult wrongSize = join(RunError::PartWrongSize, "/d/s.bin.2");
    wrongSize.size = 999;
    wrongSize.expectedSize = 1000;
    // A size other than zero selects the mismatch text, with both numbers grouped by ponComa's
    // rule: 1234567 becomes "1,234,567".
    JoinResult lengthMismatch = join(RunError::LengthMismatch, "/d/o.bin");
    lengthMismatch.size = 1234567;
    lengthMismatch.expectedSize = 2000000;
    // The same error with no size set: a result of no bytes gets its own message, which gives only
    // the expected length.
    JoinResult empty = join(RunError::LengthMismatch, "/d/o.bin");
    empty.expectedSize = 2000000;
    // Here path is the partial file that was left and otherPath the name that was taken meanwhile;
    // the message needs both, the taken name first.
    JoinResult taken = join(RunError::TargetTaken, "/d/o.bin.brolo-partial");
    taken.otherPath = "/d/o.bin";
    // A rebuild before the join: the recovery files named, not the file layer's words.
    JoinResult contradicts = join(RunError::RecoveryContradicts, "/d/s.bin.rec1");
    // The part number is set to show that it stays out of the message, which names the recovery
    // file instead.
    contradicts.part = 3;
    struct Case {
        JoinResult result;
        const char *lang;
        std::string expected;
    };
    // Some errors share their words on purpose of the table: giving up a wait reads like a cancel,
    // and a target that is a part reads like a damaged first file. The systemError field carries
    // either an errno value, worded by the system, or one of the program's own kErr codes, which
    // have fixed words.
    const Case cases[] = {
        {join(RunError::Cancelled), "ingles", "User canceled the operation..."},
        {join(RunError::GaveUpWaiting, "/d/s.bin.3"), "ingles", "User canceled the operation..."},
        {join(RunError::NotASet, "/d/s.0"), "ingles", "File [*.0] damaged..."},
        {join(RunError::TargetIsPart, "/d/t.1"), "ingles", "File [*.0] damaged..."},
        {join(RunError::FolderNotWritable, "/media/"), "catalan", "No es pot escriure a la ruta indicada"},
        {join(RunError::NoTargetFolder), "frances", "Erreur concernant le chemin indiqué"},
        {join(RunError::ReplaceDeclined, "/d/o.bin"), "castellano", "Usuario cancelo la operación"},
        {join(RunError::PartMissing, "/d/s.bin.3"), "ingles",
         "Sorry, Can't found the file [/d/s.bin.3] \r\nOperation canceled..."},
        {wrongSize, "ingles", "File size of /d/s.bin.2, is 999\r\n"},
        {join(RunError::PartialBusy, "/d/s.bin"), "ingles",
         "Another join is writing [/d/s.bin]. Try again when it has finished."},
        {join(RunError::SourceChanged, "/d/s.bin.1"), "ingles",
         "The file [/d/s.bin.1] changed its length while it was being copied."},
        {lengthMismatch, "ingles", Text(Msg::JoinSizeMismatch, "ingles", {{'G', "1,234,567"}, {'S', "2,000,000"}})},
        {empty, "ingles", Text(Msg::JoinTargetEmpty, "ingles", {{'S', "2,000,000"}})},
        {join(RunError::CrcMismatch, "/d/w.bin"), "italiano",
         "Il CRC del file origine con il creato, non coincide!\r\n\r\n"
         "Alcune delle parti dovrebbero essere danneggiate o mancano le parti..."},
        {taken, "ingles",
         "[/d/o.bin] appeared meanwhile, so the result was left as [/d/o.bin.brolo-partial]."},
        {join(RunError::PartChanged, "/d/s.bin.4"), "aleman",
         "[/d/s.bin.4] hat sich während der Neuerstellung geändert (eine andere Datei hat seinen Namen eingenommen, "
         "oder es wurde inzwischen beschrieben). Es wurde so belassen; es wurde nichts zusammengefügt."},
        {contradicts, "ingles",
         "The recovery files contradict the parts: what they rebuild does not match the CRC they record "
         "([/d/s.bin.rec1] among them). They cannot be believed; nothing was changed and nothing was joined."},
        {join(RunError::CannotWrite, "/small/f.bin", ENOSPC), "ingles",
         // The system's own words for the reason.
         "Can't write to the file [/small/f.bin]: " + SystemErrorText(ENOSPC)},
        {join(RunError::CannotCreate, "/d/l.bin", EEXIST), "ingles",
         "Can't create the file [/d/l.bin]: " + SystemErrorText(EEXIST)},
        {join(RunError::CannotRead, "/d/p.bin.1", kErrSymbolicLink), "ingles",
         "Can't read the file [/d/p.bin.1]: a symbolic link, which is not followed"},
        {join(RunError::CannotRead, "/d/p.bin.1", kErrNotRegularFile), "ingles",
         "Can't read the file [/d/p.bin.1]: not a regular file"},
    };
    // The number printed is the error's place in RunError. LengthMismatch and CannotRead occur
    // twice in the table, so for these the text tells which case failed.
    for (const auto &c : cases)
        EXPECT_EQ(JoinFailureText(c.result, c.lang), c.expected) << static_cast<int>(c.result.error);
}

// Two functions share the work: JoinFailureText says why the join ended and what became of an
// existing file, JoinAftermathText what became of the newly joined bytes.
TEST(ResultTexts, WhatBecameOfTheExistingFileOrTheNewDataFollowsTheReason) {
    JoinResult kept;
    kept.error = RunError::CrcMismatch;
    kept.target = "/d/o.bin";
    kept.existingKept = true;
    EXPECT_EQ(JoinFailureText(kept, "ingles"), Text(Msg::JoinCrcMismatch, "ingles") + "\r\n\r\n" +
                                                  "The existing file [/d/o.bin] was left unchanged.");
    JoinResult keptAs;
    keptAs.error = RunError::Cancelled;
    keptAs.target = "/d/o.bin";
    keptAs.keptAs = "/d/o.bin.brolo-partial";
    EXPECT_EQ(JoinAftermathText(keptAs, "ingles"),
              "What was joined so far is kept as [/d/o.bin.brolo-partial]; open the first part again to continue.");
    // The same result is used again, so keptAs still names the partial file. Only the reason and
    // the failed check change, and the advice turns from continuing with the bytes to not using
    // them.
    keptAs.error = RunError::CrcMismatch;
    keptAs.keptFailedCheck = true;
    EXPECT_EQ(JoinAftermathText(keptAs, "castellano"),
              "Los bytes pegados no han superado la comprobación y se conservan como [/d/o.bin.brolo-partial], no "
              "con el nombre del archivo. No los use; la próxima unión los sustituirá.");
    // With no parts found, the box says only that.
    JoinResult none;
    // existingKept is set so that the sentence about the existing file would appear if this error
    // did not suppress it.
    none.error = RunError::NoPartsFound;
    none.existingKept = true;
    EXPECT_EQ(JoinFailureText(none, "ingles"), Text(Msg::JoinNoPartsFound, "ingles"));
}

// Cuts have their own wording function, and the same error may read differently than it does for a
// join.
TEST(ResultTexts, EveryCutErrorWithItsDetails) {
    const auto cut = [](RunError error, std::string path = {}, int systemError = 0) {
        SplitResult r;
        r.error = error;
        r.path = std::move(path);
        r.systemError = systemError;
        return r;
    };
    struct Case {
        SplitResult result;
        const char *lang;
        std::string expected;
    };
    // SourceMissing is worded by its systemError: ENOENT gives the plain missing-file text,
    // kErrNotRegularFile one that names the path and says what it is not. For NameNotStorable,
    // path holds the bare name that was refused.
    const Case cases[] = {
        {cut(RunError::SourceMissing, "/d/x", ENOENT), "ingles", "Archivo NO existe!"},
        {cut(RunError::SourceMissing, "/d/fifo", kErrNotRegularFile), "frances",
         "[/d/fifo] n'est pas un fichier ordinaire (un dossier, un périphérique ou un tube) ; rien n'a été fait."},
        {cut(RunError::BadPartSize), "aleman", "Falsche Größe"},
        {cut(RunError::SourceNotLonger, "/d/x"), "aleman", "Die Datei ist kleiner als die Größe der Teile!"},
        {cut(RunError::TooManyParts, "/d/x"), "ingles",
         "If I use that split size, there will be more than 1,000 parts..."},
        {cut(RunError::NameNotStorable, "what?.txt"), "ingles", "The name [what?.txt] can't be stored in the first part."},
        {cut(RunError::ForeignFile, "/d/app.log.1"), "castellano",
         "[/d/app.log.1] no es una parte de un corte anterior de este archivo. No se ha modificado nada."},
        {cut(RunError::SourceIsPart, "/d/x.2"), "ingles", "[/d/x.2] is the very file being cut. Nothing was changed."},
        {cut(RunError::SourceChanged, "/d/s.bin"), "ingles",
         "The file [/d/s.bin] changed its length while it was being copied."},
        {cut(RunError::Cancelled), "ingles", "User canceled the operation..."},
        {cut(RunError::CannotCreate, "/ro/f.bin.0", EROFS), "castellano",
         "No se puede crear el archivo [/ro/f.bin.0]: Read-only file system"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitFailureText(c.result, c.lang), c.expected) << static_cast<int>(c.result.error);
}

} // namespace
} // namespace brolo
