#pragma once
// The engines' host in the desktop program, described once: the language,
// the cancel flag, the panels' options read at the moment they matter, the
// progress a run reports turned into a strip's percentage, and the boxes a
// run asks (a folder that cannot be written, a file to replace, a part not
// there). A front end supplies the box, the folder browser, the strip's
// drawing, the pending events and the busy pointer.

#include "commands.h"
#include "message_box.h"

#include "join_engine.h"
#include "split_engine.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace brolo::window {

// The panel check boxes, read at the moment they matter.
enum class Option {
    chkCrc,      // cut panel: store a CRC in the first part
    chkRecovery, // cut panel: write recovery files beside the parts
    CheckDest,   // join panel: join into the folder of the parts
    CheckMacLeo, // join panel: verify the CRC of the rebuilt file
    chkDelete1,  // join panel: delete the parts after a good join
};

enum class ProgressStrip { picProgress, barra };

// The check box an option is read from, and the control a strip is drawn on.
std::string_view OptionControl(Option which);
std::string_view StripControl(ProgressStrip strip);

inline constexpr const char *kFolderChooserTitle = "Seleccione la carpeta DESTINO";

// The recovery pieces per group the cut panel's option writes for a set of that many parts.
int RecoveryPiecesFor(int parts);

class WindowHost : public JoinHost, public Runs {
public:
    // A cut as the window starts one: the chkCrc box decides the CRC.
    SplitResult cut(const std::string &source, std::int64_t partSize, const std::string &folder) override;
    // A join from its first part. Shows the boxes that belong to the run
    // itself (no CRC to check, no parts found, the offers to rebuild a set
    // from its recovery files and to go on from an interrupted join); the
    // caller shows the result. A CRC the set stores is always checked.
    JoinOutcome join(const std::string &firstPart) override;

    const std::string &languageId() const { return language; }
    // The language of everything the program shows; a front end may follow
    // it with words of its own toolkit.
    virtual void setLanguage(const std::string &languageId) { language = languageId; }
    // A cut or a join of the window's is running (its busy pointer is on).
    virtual bool isWorking() const = 0;
    bool cancelFlag() const { return cancel_.load(std::memory_order_relaxed); }
    void setCancelFlag() override { cancel_.store(true, std::memory_order_relaxed); }
    // Once the program is closing the flag stays set.
    void clearCancelFlag() override {
        if (!closing_)
            cancel_.store(false, std::memory_order_relaxed);
    }
    // The close sequence has begun: the run in progress is cancelled, and no
    // box is shown any more (each gets its safe answer), so nothing keeps the
    // process waiting for an answer after the credits.
    void beginClosing() {
        closing_ = true;
        setCancelFlag();
    }
    bool isClosing() const { return closing_; }
    RunHost &runHost() override { return *this; }

    // What a box answers when nobody can be asked: never a file overwritten unasked.
    static BoxAnswer SafeAnswer(const MessageBox &box);
    // A box, or its safe answer once the program is closing.
    BoxAnswer showBox(const MessageBox &box);

    // What a run asks and reports.
    void progress(std::int64_t done, std::int64_t total) override;
    bool cancelled() override { return cancelFlag(); }
    void working(bool on) override { setBusyPointer(on); }
    bool joinIntoPartsFolder() override { return option(Option::CheckDest); }
    // A folder the user picked and that passed the write test, or "" when
    // the user gave up: for a join, the chooser opens at the parts' folder.
    std::string chooseTargetFolder() override { return chooseTargetFolder(joinFolder_); }
    std::string chooseTargetFolder(const std::string &startIn) override;
    bool confirmReplace(const std::string &target) override;
    WaitAnswer partMissing(int part, const std::string &path, int attempt) override;
    bool verifyCrc() override { return option(Option::CheckMacLeo); }
    bool deleteParts() override { return option(Option::chkDelete1); }
    bool continueFrom(const std::string &partial, std::int64_t kept) override;

    std::string language;
    // The cut panel's recovery option as kept between runs: the command-line
    // job's cut follows it, and the window's check box starts from it.
    bool recoveryKept = false;
    // The recovery option as the window now shows it.
    bool recoveryChecked() const { return option(Option::chkRecovery); }
    // A job named on the command line (or handed over) is running: it follows
    // the kept options, not the window's boxes.
    bool commandLineJob = false;

protected:
    // What the front end supplies.
    virtual BoxAnswer presentBox(const MessageBox &box) = 0;
    // The folder the user picks in the system's browser, or "" when the user cancels.
    // The folder chooser, opened at `startIn` ("": the chooser's own start) with
    // the computer's drives as its root.
    virtual std::string browseFolder(const std::string &title, const std::string &startIn) = 0;
    virtual bool option(Option which) const = 0;
    // A value above 100 is clamped, in the caller's variable too.
    virtual void drawProgress(std::int16_t &percent, ProgressStrip strip) = 0;
    virtual void processPendingEvents() = 0;

private:
    // The folder of the set being joined: where its folder chooser opens.
    std::string joinFolder_;
    enum class Rescue { NotDone, Rebuilt, Failed };
    // Judges the set against its recovery files and, where they can mend it,
    // asks whether to; what stands in the way is noted in the outcome.
    Rescue offerRescue(const std::string &firstPart, JoinOutcome &outcome);

    bool closing_ = false;
    std::atomic<bool> cancel_{false};
    // The strip the running operation draws on, and what it drew last.
    ProgressStrip strip_ = ProgressStrip::barra;
    std::int16_t lastPercent_ = -1;
};

} // namespace brolo::window
