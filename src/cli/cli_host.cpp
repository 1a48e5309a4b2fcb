#include "cli_host.h"

#include "messages.h"
#include "text_codec.h"

#include <cstdio>
#include <iostream>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace brolo::cli {

CliHost::CliHost(bool interactive, bool showProgress) : interactive_(interactive), showProgress_(showProgress) {}

bool IsExplicitYes(std::string_view answer, std::string_view languageId) {
    std::string word;
    for (char c : answer)
        word += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    const std::size_t first = word.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return false;
    word = word.substr(first, word.find_last_not_of(" \t\r") - first + 1);
    if (word == "y" || word == "yes")
        return true;
    // The whole word for yes in the language the questions are asked in.
    static constexpr std::pair<std::string_view, std::string_view> kYes[] = {
        {"aleman", "ja"},     {"castellano", "sí"}, {"castellano", "si"}, {"catalan", "sí"},
        {"catalan", "si"},    {"frances", "oui"},   {"italiano", "sì"},   {"italiano", "si"},
        {"euskera", "bai"},   {"gallego", "si"},    {"gallego", "sí"},    {"portugues", "sim"},
    };
    for (const auto &[language, yes] : kYes)
        if (language == languageId && yes == word)
            return true;
    return false;
}

bool CliHost::ask(const std::string &question) {
    endProgress();
    std::cerr << WithLineFeeds(question) << Text(Msg::CliProceedQuestion, languageId()) << std::flush;
    std::string line;
    if (!readLine(line)) {
        std::cerr << '\n';
        return false;
    }
    return IsExplicitYes(line, languageId());
}

bool CliHost::readLine(std::string &line) {
    // Polled in short steps rather than one blocking read: a Ctrl-C that lands
    // between the prompt and the read would otherwise leave the read waiting.
    line.clear();
    for (;;) {
        if (cancelFlag())
            return false;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, 100);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        char c = 0;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        if (c == '\n')
            return true;
        line += c;
    }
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
            readLine(line);
        }
        return BoxAnswer::Ok;
    case Msg::JoinNextPartNotFound:
        if (!interactive_) {
            missingPart = box.subject;
            return BoxAnswer::Yes;
        }
        // Only an explicit yes cancels; Ctrl-C ends the join through the cancel flag.
        return ask(box.text) || cancelFlag() ? BoxAnswer::Yes : BoxAnswer::No;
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
