/*
 * Runs cuts and joins with nobody present: it answers the engine's questions from fields a test
 * fills in beforehand and keeps what the engine reports for the test to read afterwards. Replace
 * and wait answers are queues, used up one per question; the other answers are plain values that
 * hold until the test changes them. The records are not cleared between runs, so a host used twice
 * holds both runs. Cut and Join hand the caller's host to the engine, while MakeSet uses one of
 * its own.
 */
#pragma once
// A host for the engine tests: answers what a run asks from a script and
// records what it reported.

#include "join_engine.h"
#include "split_engine.h"
#include "temp_dir.h"

#include <deque>
#include <ostream>
#include <functional>
#include <string>
#include <vector>

namespace brolo {

// Error kinds by name in test failures.
inline std::ostream &operator<<(std::ostream &out, RunError error) {
    // Indexed by the error's numeric value, so the names must stand in the order of RunError.
    static constexpr const char *kNames[] = {
        "None",           "Cancelled",     "SourceMissing",  "BadPartSize",    "BadRecovery",
        "SourceNotLonger", "TooManyParts", "NameNotStorable", "ForeignFile",   "SourceIsPart",
        "NotASet",        "NameUnusable",  "HeaderDisagrees", "FolderNotWritable", "NoTargetFolder", "TargetIsPart", "ReplaceDeclined",
        "NoPartsFound",   "PartMissing",   "PartWrongSize",  "GaveUpWaiting",  "PartialBusy",
        "PartialNotOurs", "RepairBusy",    "NoRoom",        "CutBusy",       "NotOurFile",
        "ResumeNeedsCrc", "NotResumable",  "ProtectNeedsCrc", "SourceChanged",  "LengthMismatch", "CrcMismatch",
        "TargetTaken",    "SourceNotDeleted", "PartChanged", "RecoveryContradicts", "CannotCreate", "CannotRead",
        "CannotWrite"};
    // Stops the build when RunError grows or shrinks and the table does not follow. It compares
    // counts only: a changed order must be carried over by hand.
    static_assert(std::size(kNames) == static_cast<std::size_t>(RunError::CannotWrite) + 1);
    return out << kNames[static_cast<int>(error)];
}

} // namespace brolo

namespace brolo::test {

class ScriptedHost : public JoinHost {
public:
    struct Wait {
        int part;
        std::string path;
        int attempt;
    };

    void progress(std::int64_t done, std::int64_t total) override {
        progressCalls.push_back(done);
        lastTotal = total;
        // Zero marks a start, not a block. Calls with 0, 4096 and 6000 record blocks of 4096 and
        // 1904; without the reset, a second run's first block would be measured from the first
        // run's end.
        if (done == 0) {
            lastDone_ = 0;
            return;
        }
        blocks.push_back(done - lastDone_);
        lastDone_ = done;
        if (onProgress)
            onProgress();
        // The count goes on over every run of this host, and cancel stays set until the test
        // clears it.
        if (cancelAtBlock > 0 && static_cast<int>(blocks.size()) == cancelAtBlock)
            cancel = true;
    }
    bool cancelled() override { return cancel; }
    void working(bool on) override {
        isWorking = on;
        workingCalls.push_back(on);
    }
    bool joinIntoPartsFolder() override { return intoPartsFolder; }
    std::string chooseTargetFolder() override {
        ++folderRequests;
        return chosenFolder;
    }
    bool confirmReplace(const std::string &target) override {
        replaceQuestions.push_back(target);
        if (replaceAnswers.empty())
            return false; // an unscripted question gets the safe answer
        const bool answer = replaceAnswers.front();
        replaceAnswers.pop_front();
        return answer;
    }
    WaitAnswer partMissing(int part, const std::string &path, int attempt) override {
        // Recorded before the hook runs, so the hook gets this very question and can put the part
        // in place before the answer goes back.
        waits.push_back({part, path, attempt});
        if (onWait)
            onWait(waits.back());
        if (waitAnswers.empty())
            return WaitAnswer::GiveUp;
        const WaitAnswer answer = waitAnswers.front();
        waitAnswers.pop_front();
        return answer;
    }
    bool verifyCrc() override { return verify; }
    bool deleteParts() override { return removeParts; }
    bool continueFrom(const std::string &partial, std::int64_t kept) override {
        continueQuestions.emplace_back(partial, kept);
        return continueAnswer;
    }

    // What the run is told or asked.
    bool storeCrc = true;
    bool intoPartsFolder = true;
    std::string chosenFolder;
    bool verify = true;
    bool removeParts = false;
    bool cancel = false;
    // The cancel is asked for when this many blocks are done.
    int cancelAtBlock = 0;
    std::deque<bool> replaceAnswers;
    bool continueAnswer = false;
    std::deque<WaitAnswer> waitAnswers;
    std::function<void()> onProgress;
    std::function<void(const Wait &)> onWait;

    // What the run did.
    std::vector<std::int64_t> blocks;
    std::vector<std::int64_t> progressCalls;
    std::int64_t lastTotal = 0;
    std::vector<std::string> replaceQuestions;
    std::vector<std::pair<std::string, std::int64_t>> continueQuestions;
    std::vector<Wait> waits;
    int folderRequests = 0;
    bool isWorking = false;
    std::vector<bool> workingCalls;

private:
    std::int64_t lastDone_ = 0;
};

inline SplitResult Cut(ScriptedHost &host, const std::string &source, std::int64_t partSize,
                       const std::string &folder) {
    return SplitFiles({source, partSize, folder, host.storeCrc}, host);
}

inline JoinResult Join(ScriptedHost &host, const std::string &firstPart) { return JoinSet({firstPart}, host); }

// Cuts a pattern source into a set in `dir`, removes the source and returns its bytes.
inline std::vector<unsigned char> MakeSet(const TempDir &dir, const std::string &name, std::size_t length,
                                          std::int64_t partSize, bool crc = true) {
    // The length is also the seed, so two sets of equal length hold the same bytes.
    const auto bytes = PatternBytes(length, static_cast<std::uint32_t>(length));
    WriteFile(dir / name, bytes);
    ScriptedHost host;
    host.storeCrc = crc;
    // An empty result tells the caller that the cut failed; the source then stays in the folder.
    if (!Cut(host, dir / name, partSize, dir.str()).good())
        return {};
    // With the source gone, a later join can create that name afresh instead of asking to replace
    // it.
    std::filesystem::remove(dir / name);
    return bytes;
}

} // namespace brolo::test
