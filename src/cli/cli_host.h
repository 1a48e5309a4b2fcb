#pragma once
// The engine's host for a terminal: questions typed at a prompt when someone
// sits at one and their safe answers otherwise; progress as one refreshed line.

#include "cli_texts.h"
#include "console.h"
#include "join_engine.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace brolo::cli {

// Only y, yes or the language's own whole word for yes; anything else is no.
bool IsExplicitYes(std::string_view answer, std::string_view languageId);

class CliHost : public JoinHost {
public:
    // terminal: where answers are read (-1: nobody can be asked).
    CliHost(const Voice &voice, int terminal, bool showProgress)
        : voice_(voice), terminal_(terminal), showProgress_(showProgress) {}
    bool interactive() const { return terminal_ >= 0; }

    void progress(std::int64_t done, std::int64_t total) override;
    bool cancelled() override { return cancel_.load(std::memory_order_relaxed); }
    bool joinIntoPartsFolder() override { return targetFolder.empty(); }
    std::string chooseTargetFolder() override { return targetFolder; }
    bool confirmReplace(const std::string &target) override;
    WaitAnswer partMissing(int part, const std::string &path, int attempt) override;
    bool verifyCrc() override { return checkCrc; }
    bool deleteParts() override { return removeParts; }

    // Called from a signal handler: a lock-free atomic store.
    void setCancelFlag() { cancel_.store(true, std::memory_order_relaxed); }
    // Clears the progress line, if one is drawn.
    void endProgress();

    // Where a join writes when --out is given; "" beside the parts.
    std::string targetFolder;
    bool checkCrc = true;
    bool removeParts = false;
    // Replace an existing target without asking.
    bool force = false;

private:
    bool ask(const std::string &question);
    // One line typed at the terminal; false at end of input or on Ctrl-C.
    bool readLine(std::string &line);

    void show(const std::string &line);
    void drawProgress(std::int64_t done, std::int64_t total, std::chrono::steady_clock::time_point now);

    const Voice &voice_;
    const int terminal_;
    const bool showProgress_;
    std::atomic<bool> cancel_{false};
    bool drawn_ = false;
    // The length of the line drawn last, cleared with blanks where escapes are not taken.
    std::size_t drawnLength_ = 0;
    std::chrono::steady_clock::time_point start_{};
    std::chrono::steady_clock::time_point lastDraw_{};
};

} // namespace brolo::cli
