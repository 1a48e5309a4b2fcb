#pragma once
// What the terminal tool needs of the system's console, one implementation per
// system (console_posix.cpp, console_windows.cpp): whether a stream is a
// terminal, where questions are answered, how wide it is, and Ctrl-C.

#include <cstddef>
#include <string>
#include <vector>

namespace brolo::cli {

enum class Stream { In, Out, Err };
// The descriptor the engine reads or writes the stream through (binary once
// PrepareConsoleOutput has run).
int DescriptorOf(Stream stream);
bool IsTerminal(Stream stream);

// The terminal questions are read from, when someone sits at one: never
// standard input, which may be the data. -1 when there is none.
int OpenTerminal();
// One byte typed at the terminal, waiting at most `milliseconds`: 1 when one
// came, 0 when none did in time (or a signal broke the wait), -1 at the end
// of input or on a failure.
int ReadTerminalByte(int terminal, char &c, int milliseconds);
// Columns of the terminal standard error shows on (80 when unknown).
std::size_t TerminalWidth();
// Whether the terminal standard error shows on acts on escape sequences (a
// line cleared with ESC [ K); a Windows console is not counted on to.
bool TerminalTakesEscapes();

// Ctrl-C calls `onInterrupt` once (it may only store to lock-free atomics);
// a second one ends the process at once, as the system does.
void CatchInterrupt(void (*onInterrupt)());
// The status a program ends with when Ctrl-C stopped it (130 on POSIX,
// STATUS_CONTROL_C_EXIT on Windows).
int InterruptedStatus();
// The primary language of the user's interface language (Windows'
// GetUserDefaultUILanguage); 0 where the system has none apart from the
// environment.
unsigned SystemUiLanguage();
// The same as help says it: "130", or "0xC000013A" on Windows.
const char *InterruptedStatusWord();

// The command line as UTF-8 words (on Windows from the wide command line, so
// every name survives whatever the code page).
std::vector<std::string> Utf8Arguments(int argc, char **argv);
// The folder the running program's file is in, as UTF-8; "" when the system will not say.
std::string ProgramFolder();
// Lets UTF-8 text written to standard output and error show as such, and puts
// the standard streams in binary mode. Called first thing.
void PrepareConsoleOutput();

} // namespace brolo::cli
