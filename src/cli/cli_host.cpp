#include "cli_host.h"

#include "messages.h"
#include "text_codec.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace brolo::cli {

CliHost::CliHost(bool interactive, bool showProgress) : interactive_(interactive), showProgress_(showProgress) {}

bool CliHost::ask(const std::string &question) {
    endProgress();
    std::cerr << WithLineFeeds(question) << Text(Msg::CliProceedQuestion, languageId()) << std::flush;
    std::string line;
    if (!std::getline(std::cin, line) || cancelFlag()) {
        std::cin.clear();
        std::cerr << '\n';
        return false;
    }
    return !line.empty() && (line[0] == 'y' || line[0] == 'Y' || line[0] == 's' || line[0] == 'S' ||
                             line[0] == 'j' || line[0] == 'J' || line[0] == 'o' || line[0] == 'O');
}

BoxAnswer CliHost::showBox(const MessageBox &box) {
    switch (box.message) {
    case Msg::JoinOverwriteQuestion:
        if (force)
            return BoxAnswer::Yes;
        if (interactive_)
            return ask(box.text) ? BoxAnswer::Yes : BoxAnswer::No;
        refusedOverwrite = true;
        return BoxAnswer::No;
    case Msg::JoinInsertNextPart:
        if (!interactive_) {
            missingPart = box.subject;
            return BoxAnswer::Ok;
        }
        endProgress();
        std::cerr << WithLineFeeds(box.text) << std::flush;
        {
            std::string line;
            if (!std::getline(std::cin, line))
                std::cin.clear();
        }
        return BoxAnswer::Ok;
    case Msg::JoinNextPartNotFound:
        if (!interactive_) {
            missingPart = box.subject;
            return BoxAnswer::Yes;
        }
        // Yes cancels, so a failed prompt (end of input, Ctrl-C) cancels too.
        return ask(box.text) || cancelFlag() || !std::cin ? BoxAnswer::Yes : BoxAnswer::No;
    case Msg::JoinNoCrc:
        endProgress();
        std::cerr << Text(Msg::CliNoCrcNote, languageId()) << '\n';
        return BoxAnswer::Ok;
    default:
        endProgress();
        std::cerr << WithLineFeeds(box.text) << '\n';
        return box.buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok;
    }
}

void CliHost::startProgress(std::int64_t totalBytes) {
    total_ = totalBytes;
    done_ = 0;
    percent_ = 0;
    start_ = std::chrono::steady_clock::now();
    lastDraw_ = {};
}

void CliHost::copiedBlock(std::int64_t bytes) { done_ += bytes; }

void CliHost::drawProgress(std::int16_t &percent, ProgressStrip strip) {
    BasicHost::drawProgress(percent, strip);
    percent_ = percent;
    if (!showProgress_ || percent == 0)
        return;
    // About six refreshes a second at most.
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(160))
        return;
    lastDraw_ = now;
    drawLine();
}

void CliHost::drawLine() {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0;
    const double left = rate > 0 && total_ > done_ ? static_cast<double>(total_ - done_) / rate : 0;
    std::fprintf(stderr, "\r%3d%%  %8.1f MB/s  %5.0f s left ", static_cast<int>(percent_), rate / 1e6, left);
    std::fflush(stderr);
    drawn_ = true;
}

void CliHost::endProgress() {
    if (drawn_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        drawn_ = false;
    }
}

} // namespace brolo::cli
