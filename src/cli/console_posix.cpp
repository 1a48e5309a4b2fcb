/*
 * Answers the console questions with POSIX calls. Prompts use a descriptor of their own, opened by
 * OpenTerminal and read by ReadTerminalByte, so standard input stays free for data. CatchInterrupt
 * stores the callback before installing the handler, which runs it and then restores the default
 * action.
 */
#include "console.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace brolo::cli {

namespace {

void (*g_onInterrupt)() = nullptr;

extern "C" void OnInterruptSignal(int) {
    if (g_onInterrupt != nullptr)
        g_onInterrupt();
    // A second Ctrl-C ends the process at once.
    std::signal(SIGINT, SIG_DFL);
}

} // namespace

int DescriptorOf(Stream stream) {
    return stream == Stream::In ? STDIN_FILENO : stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO;
}

bool IsTerminal(Stream stream) { return ::isatty(DescriptorOf(stream)) != 0; }

int OpenTerminal() {
    // With standard error redirected nobody would see the question, so no terminal is offered.
    if (!::isatty(STDERR_FILENO))
        return -1;
    return ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
}

int ReadTerminalByte(int terminal, char &c, int milliseconds) {
    pollfd input{terminal, POLLIN, 0};
    const int ready = ::poll(&input, 1, milliseconds);
    if (ready < 0)
        return errno == EINTR ? 0 : -1;
    if (ready == 0)
        return 0;
    const ssize_t got = ::read(terminal, &c, 1);
    if (got < 0 && errno == EINTR)
        return 0;
    // A read of 0 bytes is the end of input and gives -1, like a failure.
    return got == 1 ? 1 : -1;
}

std::size_t TerminalWidth() {
    winsize size{};
    // A terminal may report 0 columns when its size is unset; that counts as unknown.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

void CatchInterrupt(void (*onInterrupt)()) {
    g_onInterrupt = onInterrupt;
    struct sigaction action{};
    action.sa_handler = OnInterruptSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a prompt waiting for input gives up
    sigaction(SIGINT, &action, nullptr);
}

int InterruptedStatus() { return 128 + SIGINT; }

const char *InterruptedStatusWord() { return "130"; }

unsigned SystemUiLanguage() { return 0; }

std::vector<std::string> Utf8Arguments(int argc, char **argv) { return {argv, argv + argc}; }

bool TerminalTakesEscapes() { return true; }

std::string ProgramFolder() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink cuts a long path without saying so, so a result that fills the buffer is refused.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size())
        return {};
    path.resize(static_cast<std::size_t>(length));
    const auto slash = path.rfind('/');
    // "/usr/bin/x" gives "/usr/bin", and "/x" gives "/" rather than "".
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

void PrepareConsoleOutput() {}

} // namespace brolo::cli
