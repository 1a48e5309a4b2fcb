#pragma once
// The engine's host for a terminal: boxes become lines on standard error and,
// on a terminal, questions typed at a prompt; progress is one refreshed line.

#include "host.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace brolo::cli {

// Only y, yes or the language's own whole word for yes; anything else is no.
bool IsExplicitYes(std::string_view answer, std::string_view languageId);

class CliHost : public BasicHost {
public:
    CliHost(bool interactive, bool showProgress);

    BoxAnswer showBox(const MessageBox &box) override;
    void drawProgress(std::int16_t &percent, ProgressStrip strip) override;
    void copiedBlock(std::int64_t bytes) override;
    std::string chooseTargetFolder() override { return targetFolder; }

    void startProgress(std::int64_t totalBytes);
    void endProgress();

    // Where a join writes when --out is given.
    std::string targetFolder;
    // Replace an existing target without asking.
    bool force = false;
    // Filled in when a question got its safe answer because nobody could be asked.
    bool refusedOverwrite = false;
    std::string missingPart;

private:
    bool ask(const std::string &question);
    // One line typed at the terminal; false at end of input or on Ctrl-C.
    bool readLine(std::string &line);
    void drawLine();

    bool interactive_;
    bool showProgress_;
    bool drawn_ = false;
    std::int64_t total_ = 0;
    std::int64_t done_ = 0;
    std::int16_t percent_ = 0;
    std::chrono::steady_clock::time_point start_{};
    std::chrono::steady_clock::time_point lastDraw_{};
};

} // namespace brolo::cli
