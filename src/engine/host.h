#pragma once
// The engines reach the outside world only through this interface, so the
// desktop program, the terminal tool and the tests all drive the same code.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "messages.h"

namespace brolo {

enum class BoxIcon { Information, Warning, Question, Stop };
enum class BoxButtons { Ok, YesNo };
enum class BoxAnswer { Ok, Yes, No };

struct MessageBox {
    BoxButtons buttons = BoxButtons::Ok;
    BoxIcon icon = BoxIcon::Information;
    std::string title;
    std::string text;
    BoxAnswer defaultAnswer = BoxAnswer::Ok;
    // The main window is hidden while this box is up, and shown and repainted afterwards.
    bool hideWindow = false;
    // The file the box is about, where there is one (the part waited for).
    std::string subject;
    // Which message this is, for front ends that answer without a window.
    Msg message = Msg::Count;
};

// The panel check boxes the engines read at the moment they need them.
enum class Option {
    chkCrc,      // cut panel: store a CRC in the first part
    CheckDest,   // join panel: join into the folder of the parts
    CheckMacLeo, // join panel: verify the CRC of the rebuilt file
    chkDelete1,  // join panel: delete the parts after a good join
};

enum class ProgressStrip { picProgress, barra };

using Clock = std::chrono::system_clock;

class Host {
public:
    virtual ~Host() = default;

    virtual std::string languageId() const = 0;

    virtual bool cancelFlag() const = 0;
    virtual void clearCancelFlag() = 0;

    virtual bool option(Option which) const = 0;

    // A value above 100 is clamped, in the caller's variable too.
    virtual void drawProgress(std::int16_t &percent, ProgressStrip strip) = 0;
    virtual void processPendingEvents() = 0;
    virtual BoxAnswer showBox(const MessageBox &box) = 0;
    virtual void setBusyPointer(bool busy) = 0;

    // A folder the user picked and that passed the write test, or "" when the user gave up.
    virtual std::string chooseTargetFolder() = 0;

    // What a completed cut leaves behind for the caller to report.
    virtual void setPartCount(int count) = 0;
    virtual void setSplitStartTime(Clock::time_point when) = 0;
    virtual void setSplitEndTime(Clock::time_point when) = 0;

    // Called once per copy block with its size; lets tests see the block sequence.
    virtual void copiedBlock(std::int64_t bytes) { (void)bytes; }
};

// Holds the plain state every front end needs; the front end adds the UI.
class BasicHost : public Host {
public:
    std::string languageId() const override { return language; }
    bool cancelFlag() const override { return cancel.load(std::memory_order_relaxed); }
    void clearCancelFlag() override { cancel.store(false, std::memory_order_relaxed); }
    void setCancelFlag() { cancel.store(true, std::memory_order_relaxed); }

    bool option(Option which) const override { return options[static_cast<int>(which)]; }
    void setOption(Option which, bool on) { options[static_cast<int>(which)] = on; }

    void drawProgress(std::int16_t &percent, ProgressStrip) override {
        if (percent > 100)
            percent = 100;
    }
    void processPendingEvents() override {}
    void setBusyPointer(bool) override {}

    void setPartCount(int count) override { partCount = count; }
    void setSplitStartTime(Clock::time_point when) override { splitStart = when; }
    void setSplitEndTime(Clock::time_point when) override { splitEnd = when; }

    std::string language = "ingles";
    bool options[4] = {false, false, false, false};
    int partCount = 0;
    Clock::time_point splitStart{};
    Clock::time_point splitEnd{};

private:
    std::atomic<bool> cancel{false};
};

} // namespace brolo
