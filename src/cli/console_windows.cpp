#include "console.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

#include "text_codec.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <shellapi.h>

namespace brolo::cli {

namespace {

std::atomic<void (*)()> g_onInterrupt{nullptr};
std::atomic<bool> g_interruptedOnce{false};

// Runs on a thread the console starts for the event, not in a signal context.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    // A second Ctrl-C ends the process at once, with the status Windows gives it.
    if (g_interruptedOnce.exchange(true))
        ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    if (auto *onInterrupt = g_onInterrupt.load())
        onInterrupt();
    return TRUE;
}

DWORD StdHandleOf(Stream stream) {
    return stream == Stream::In ? STD_INPUT_HANDLE : stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
}

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode) != 0;
}

} // namespace

int DescriptorOf(Stream stream) {
    return stream == Stream::In ? 0 : stream == Stream::Out ? 1 : 2;
}

bool IsTerminal(Stream stream) { return IsConsole(::GetStdHandle(StdHandleOf(stream))); }

int OpenTerminal() {
    if (!IsTerminal(Stream::Err))
        return -1;
    HANDLE input = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE)
        return -1;
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(input), _O_RDONLY | _O_BINARY);
    if (fd < 0)
        ::CloseHandle(input);
    return fd;
}

int ReadTerminalByte(int terminal, char &c, int milliseconds) {
    HANDLE input = reinterpret_cast<HANDLE>(::_get_osfhandle(terminal));
    // The console's input is signalled by mouse and focus events too: only a
    // typed character counts, the others are taken off the queue.
    for (;;) {
        const DWORD ready = ::WaitForSingleObject(input, static_cast<DWORD>(milliseconds));
        if (ready == WAIT_TIMEOUT)
            return 0;
        if (ready != WAIT_OBJECT_0)
            return -1;
        INPUT_RECORD record{};
        DWORD count = 0;
        if (!::PeekConsoleInputW(input, &record, 1, &count) || count == 0)
            return 0;
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
            record.Event.KeyEvent.uChar.UnicodeChar != 0)
            break;
        ::ReadConsoleInputW(input, &record, 1, &count);
    }
    // Line input: the console echoes the line and hands it over once Enter is pressed.
    static std::string pending;
    static std::size_t next = 0;
    if (next >= pending.size()) {
        wchar_t line[512];
        DWORD got = 0;
        if (!::ReadConsoleW(input, line, 511, &got, nullptr) || got == 0)
            return -1;
        line[got] = L'\0';
        pending = Utf8OfWide(line);
        next = 0;
        if (pending.empty())
            return 0;
    }
    c = pending[next++];
    return 1;
}

std::size_t TerminalWidth() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info))
        return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
    return 80;
}

void CatchInterrupt(void (*onInterrupt)()) {
    g_onInterrupt.store(onInterrupt);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

int InterruptedStatus() { return static_cast<int>(STATUS_CONTROL_C_EXIT); }

const char *InterruptedStatusWord() { return "0xC000013A"; }

unsigned SystemUiLanguage() { return PRIMARYLANGID(::GetUserDefaultUILanguage()); }

std::vector<std::string> Utf8Arguments(int argc, char **argv) {
    int count = 0;
    wchar_t **words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (words == nullptr)
        return {argv, argv + argc};
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(Utf8OfWide(words[i]));
    ::LocalFree(words);
    return out;
}

// A console acts on ESC [ K only with virtual-terminal processing, which
// older consoles lack and some accept without acting on it (Wine's shows the
// sequence as text): the line is cleared with blanks on every console.
bool TerminalTakesEscapes() { return false; }

std::string ProgramFolder() {
    std::wstring path(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size())
        return {};
    path.resize(length);
    const auto separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::string() : Utf8OfWide(path.substr(0, separator).c_str());
}

void PrepareConsoleOutput() {
    // Our texts are UTF-8; a console shows them as such only when told so.
    ::SetConsoleOutputCP(CP_UTF8);
    // Data and text cross the standard streams as bytes: no CR LF, no ^Z end.
    for (const int fd : {0, 1, 2})
        ::_setmode(fd, _O_BINARY);
}

} // namespace brolo::cli
