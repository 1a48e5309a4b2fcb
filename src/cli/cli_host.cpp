#include "cli_host.h"

#include "catalogue.h"

#include "cli_texts.h"
#include "file_helpers.h"
#include "messages.h"
#include "text_codec.h"

#include <cstdio>
#include <iostream>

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
    std::cerr << question << " [y/N] " << std::flush;
    std::string line;
    if (!readLine(line)) {
        std::cerr << '\n';
        return false;
    }
    return IsExplicitYes(line, SpokenLanguage());
}

bool CliHost::readLine(std::string &line) {
    // Polled in short steps rather than one blocking read: a Ctrl-C that lands
    // between the prompt and the read would otherwise leave the read waiting.
    line.clear();
    for (;;) {
        if (cancelled())
            return false;
        char c = 0;
        const int got = ReadTerminalByte(terminal_, c, 100);
        if (got < 0)
            return false;
        if (got == 0)
            continue;
        if (c == '\r')
            continue; // a console's line ends in CR LF
        if (c == '\n')
            return true;
        line += c;
    }
}

bool CliHost::confirmReplace(const std::string &target) {
    if (force)
        return true;
    // Nobody to ask: an existing file is never replaced unasked.
    if (!interactive())
        return false;
    return ask(voice_.line(Line::OverwriteQuestion, target));
}

WaitAnswer CliHost::partMissing(int, const std::string &path, int attempt) {
    // Nobody can insert another medium: the join ends, naming the part.
    if (!interactive())
        return WaitAnswer::GiveUp;
    if (attempt % 3 != 0) {
        endProgress();
        std::cerr << voice_.line(Line::InsertPart, path) << ' ' << std::flush;
        std::string line;
        readLine(line);
        return WaitAnswer::Retry;
    }
    // Only an explicit yes gives up; Ctrl-C ends the join through the cancel flag.
    return ask(voice_.line(Line::GiveUpQuestion, path)) || cancelled() ? WaitAnswer::GiveUp : WaitAnswer::Retry;
}

void CliHost::progress(std::int64_t done, std::int64_t total) {
    const auto now = std::chrono::steady_clock::now();
    if (start_ == std::chrono::steady_clock::time_point{})
        start_ = now;
    if (!showProgress_ || done <= 0 || total < 0)
        return;
    // About six refreshes a second at most, and always the last one (a
    // stream, whose total is 0, has no last one known).
    if (drawn_ && (total == 0 || done < total) && now - lastDraw_ < std::chrono::milliseconds(160))
        return;
    lastDraw_ = now;
    drawProgress(done, total, now);
}

namespace {

std::string Clock(double seconds) {
    const long long s = seconds < 0 ? 0 : static_cast<long long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

std::string Amount(double bytes) {
    static constexpr const char *kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
    return text;
}

// The first of the choices, longest first, that fits the width with its last
// column free, so the line never wraps; cut short when none does.
template <std::size_t N>
std::string Fitted(const std::string (&choices)[N], std::size_t width) {
    std::string line;
    for (const std::string &choice : choices) {
        line = choice;
        if (choice.size() < width)
            break;
    }
    if (line.size() >= width)
        line.resize(width > 1 ? width - 1 : 0);
    return line;
}

} // namespace

void CliHost::drawProgress(std::int64_t done, std::int64_t total, std::chrono::steady_clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    const std::string speed = Amount(rate) + "/s";
    const std::string elapsed = FillText(Tr("{T} elapsed"), {{'T', Clock(seconds)}});
    const std::size_t width = TerminalWidth();
    std::string line;
    if (total == 0) {
        // A stream: how much so far, how fast, how long.
        const std::string choices[] = {Amount(static_cast<double>(done)) + "  " + speed + "  " + elapsed,
                                       Amount(static_cast<double>(done)) + "  " + speed,
                                       Amount(static_cast<double>(done))};
        show(Fitted(choices, width));
        return;
    }
    const double left = rate > 0 ? static_cast<double>(total - done) / rate : 0;
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(done * 100 / total));
    const std::string amounts = FillText(Tr("{X} of {Y}"), {{'X', Amount(static_cast<double>(done))},
                                                            {'Y', Amount(static_cast<double>(total))}});
    const std::string remaining = FillText(Tr("{T} left"), {{'T', Clock(left)}});
    // The most that fits the width, so the line never wraps (the last column stays free).
    const std::string choices[] = {
        std::string(percent) + "  " + amounts + "  " + speed + "  " + elapsed + "  " + remaining,
        std::string(percent) + "  " + amounts + "  " + speed + "  " + remaining,
        std::string(percent) + "  " + speed + "  " + remaining,
        std::string(percent) + "  " + remaining,
        std::string(percent),
    };
    show(Fitted(choices, width));
}

void CliHost::show(const std::string &line) {
    if (TerminalTakesEscapes()) {
        std::fprintf(stderr, "\r%s\033[K", line.c_str());
    } else {
        // Blanks over what the last line had beyond this one.
        const std::size_t pad = drawnLength_ > line.size() ? drawnLength_ - line.size() : 0;
        std::fprintf(stderr, "\r%s%s", line.c_str(), std::string(pad, ' ').c_str());
    }
    std::fflush(stderr);
    drawn_ = true;
    drawnLength_ = line.size();
}

void CliHost::endProgress() {
    if (drawn_) {
        if (TerminalTakesEscapes())
            std::fputs("\r\033[K", stderr);
        else
            std::fprintf(stderr, "\r%s\r", std::string(drawnLength_, ' ').c_str());
        std::fflush(stderr);
        drawn_ = false;
    }
}

} // namespace brolo::cli
