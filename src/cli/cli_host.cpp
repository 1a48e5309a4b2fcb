#include "cli_host.h"

#include "cli_texts.h"
#include "file_helpers.h"
#include "messages.h"
#include "text_codec.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <poll.h>
#include <unistd.h>

namespace brolo::cli {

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
    for (const auto &[lang, yes] : kYes)
        if (lang == languageId && yes == word)
            return true;
    return false;
}

bool CliHost::ask(const std::string &question) {
    endProgress();
    std::cerr << WithLineFeeds(question) << LineText(Line::ProceedQuestion) << std::flush;
    std::string line;
    if (!readLine(line)) {
        std::cerr << '\n';
        return false;
    }
    return IsExplicitYes(line, language);
}

bool CliHost::readLine(std::string &line) {
    // Polled in short steps rather than one blocking read: a Ctrl-C that lands
    // between the prompt and the read would otherwise leave the read waiting.
    line.clear();
    for (;;) {
        if (cancelled())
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

bool CliHost::confirmReplace(const std::string &target) {
    if (force)
        return true;
    // Nobody to ask: an existing file is never replaced unasked.
    if (!interactive_)
        return false;
    return ask(Text(Msg::JoinOverwriteQuestion, language, {{'X', FileNameOfPath(target)}}));
}

WaitAnswer CliHost::partMissing(int, const std::string &, int attempt) {
    // Nobody can insert another medium: the join ends, naming the part.
    if (!interactive_)
        return WaitAnswer::GiveUp;
    if (attempt % 3 != 0) {
        endProgress();
        std::cerr << WithLineFeeds(Text(Msg::JoinInsertNextPart, language)) << std::flush;
        std::string line;
        readLine(line);
        return WaitAnswer::Retry;
    }
    // Only an explicit yes gives up; Ctrl-C ends the join through the cancel flag.
    return ask(Text(Msg::JoinNextPartNotFound, language)) || cancelled() ? WaitAnswer::GiveUp : WaitAnswer::Retry;
}

void CliHost::progress(std::int64_t done, std::int64_t total) {
    const auto now = std::chrono::steady_clock::now();
    if (start_ == std::chrono::steady_clock::time_point{})
        start_ = now;
    if (!showProgress_ || done <= 0 || total <= 0)
        return;
    // About six refreshes a second at most.
    if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(160))
        return;
    lastDraw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    const double left = rate > 0 && total > done ? static_cast<double>(total - done) / rate : 0;
    const int percent = static_cast<int>(done * 100 / total);
    std::fprintf(stderr, "\r%3d%%  %8.1f MB/s  %5.0f s left ", percent, rate / 1e6, left);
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
