#pragma once
// The engines' host in the desktop program, and the state the window shares
// with the command-line job: the language, the cancel flag, the panels' check
// boxes. It turns what a run reports and asks into the window's boxes, its
// progress strips, the wait cursor and the folder chooser.

#include "commands.h"
#include "join_engine.h"
#include "message_box.h"
#include "split_engine.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace brolo::app {

class BoxPresenter;

// The folder browser behind the folder chooser.
class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    // The chosen folder, or "" when the user cancels.
    virtual QString browse(QWidget *owner, const QString &title) = 0;
};

class QtFolderPicker : public FolderPicker {
public:
    QString browse(QWidget *owner, const QString &title) override;
};

// The panel check boxes, read at the moment they matter.
enum class Option {
    chkCrc,      // cut panel: store a CRC in the first part
    CheckDest,   // join panel: join into the folder of the parts
    CheckMacLeo, // join panel: verify the CRC of the rebuilt file
    chkDelete1,  // join panel: delete the parts after a good join
};

enum class ProgressStrip { picProgress, barra };

class DesktopHost : public JoinHost, public window::Runs {
public:
    DesktopHost(BoxPresenter &boxes, FolderPicker &folders);
    ~DesktopHost() override;

    // A cut as the window starts one: the chkCrc box decides the CRC.
    SplitResult cut(const std::string &source, std::int64_t partSize, const std::string &folder) override;
    // A join from its first part. Shows the boxes that belong to the run
    // itself (no CRC to check, no parts found); the caller shows the result.
    JoinResult join(const std::string &firstPart) override;

    const std::string &languageId() const { return language; }
    // The language of everything the program shows, Qt's own words included.
    void setLanguage(const std::string &languageId);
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
    // A cut or a join of the window's is running (its busy pointer is on).
    bool isWorking() const { return busy_; }
    bool option(Option which) const;
    void setOption(Option which, bool on) { options_[static_cast<int>(which)] = on; }

    BoxAnswer showBox(const MessageBox &box);
    // A value above 100 is clamped, in the caller's variable too.
    void drawProgress(std::int16_t &percent, ProgressStrip strip);
    void processPendingEvents();
    void setBusyPointer(bool busy) override;
    RunHost &runHost() override { return *this; }

    // What a run asks and reports.
    void progress(std::int64_t done, std::int64_t total) override;
    bool cancelled() override { return cancelFlag(); }
    void working(bool on) override { setBusyPointer(on); }
    bool joinIntoPartsFolder() override { return option(Option::CheckDest); }
    // A folder the user picked and that passed the write test, or "" when the user gave up.
    std::string chooseTargetFolder() override;
    bool confirmReplace(const std::string &target) override;
    WaitAnswer partMissing(int part, const std::string &path, int attempt) override;
    bool verifyCrc() override { return option(Option::CheckMacLeo); }
    bool deleteParts() override { return option(Option::chkDelete1); }

    std::string language;
    // The main window, once there is one, with its check boxes and progress strips.
    QWidget *window = nullptr;
    std::function<bool(Option)> optionSource;
    std::function<void(std::int16_t &, ProgressStrip)> progressPainter;

private:
    BoxPresenter &boxes_;
    FolderPicker &folders_;
    bool closing_ = false;
    std::atomic<bool> cancel_{false};
    bool options_[4] = {true, true, false, false};
    bool busy_ = false;
    // The strip the running operation draws on, and what it drew last.
    ProgressStrip strip_ = ProgressStrip::barra;
    std::int16_t lastPercent_ = -1;
};

inline constexpr const char *kFolderChooserTitle = "Seleccione la carpeta DESTINO";

} // namespace brolo::app
