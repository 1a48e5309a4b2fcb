#pragma once
// The window's start-up and close, described once: the file named on the
// command line and its job, what a later start hands the running window,
// the captions of a language, the start-up height and where help is.

#include "window_host.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brolo::window {

// The file named on the command line: the first argument whole, without
// surrounding double quotes; "" when there is none.
std::string CommandText(const std::vector<std::string> &arguments);

// Where the language is kept: one key level for the application, one for
// the section, then the value's name. It is written at close only when it changed.
inline constexpr const char *kSettingsApplication = "9kta";
inline constexpr const char *kSettingsSection = "qlng";
inline constexpr const char *kSettingsKey = "qcountry";
// Beside it, whether the cut panel's recovery option is on ("1") or off ("0").
inline constexpr const char *kRecoverySettingKey = "recovery";

// Part size of a cut started from the command line.
inline constexpr std::int64_t kCommandLinePartSize = 1048576;

// The job a file named on the command line starts: a first part is joined
// beside its parts, any other file is cut beside itself. Its result box is
// shown through the host. Returns the exit status: 0 when it succeeded.
int RunCommandLineJob(const std::string &name, WindowHost &host);

// What a later start sends the running window: a tag line, the file's
// absolute path (UTF-8; empty: only come to the front), a line end.
std::string HandoverMessage(const std::string &absolutePath);
// A path is far shorter; anything longer is not a later start of ours.
inline constexpr std::size_t kMaxHandover = 64 * 1024;
// The path a message hands over ("" to come to the front), or none when the
// message is not a later start's: the tag, one line, no NUL.
std::optional<std::string> ReadHandover(std::string_view message);

// What the system offers the start-up and the close, in a front end's own way.
class SystemServices {
public:
    virtual ~SystemServices() = default;
    // Whether this is the one running instance (for this user's session).
    virtual bool tryLockInstance() = 0;
    // Hands a file (its absolute path; "" to come to the front) to the
    // running window; false when none listens.
    virtual bool handOver(const std::string &command) = 0;
    // A value kept at the last close, by its key (the language's is
    // kSettingsKey); "" for none.
    virtual std::string readSetting(const char *key) = 0;
    virtual void writeSetting(const char *key, const std::string &value) = 0;
    // Makes this program the opener of first parts, rewritten at every interactive start.
    virtual void writeAssociation() = 0;
};

enum class StartMode {
    SecondInstance, // another instance runs and heard nothing: this one ends
    HandedOver,     // another instance runs and took the file: this one ends at once, without credits
    CommandLine,    // a file was named: its job ran here, its result box included
    Interactive,    // the window opens
};

// One run of the desktop program, from start-up to the close sequence.
class Session {
public:
    Session(SystemServices &system, WindowHost &host) : system_(system), host_(host) {}

    // The start-up: the instance check and hand-over, the kept language, the
    // command-line job, or an interactive start (`interactive` gets the kept
    // language and the association's writing, to run at its place in the
    // window's start-up; without a window it is written here).
    StartMode start(const std::vector<std::string> &arguments,
                    const std::function<void(const std::string &saved, const std::function<void()> &association)>
                        &interactive);
    // The close: a changed language is kept, and the run in progress is
    // cancelled with no box shown any more.
    void close();
    // What a later start handed the running window. `toFront` brings the
    // window forward; a file's job runs here, or a box says one is running.
    void received(std::string_view message, const std::function<void()> &toFront);

    // 0 when a command-line job succeeded (or nothing was asked), 1 otherwise.
    int exitCode() const { return exitCode_; }
    const std::string &savedLanguage() const { return savedLanguage_; }

private:
    SystemServices &system_;
    WindowHost &host_;
    std::string savedLanguage_;
    std::string savedRecovery_;
    bool interactive_ = false;
    int exitCode_ = 0;
    bool jobRunning_ = false;
};

// The captions a language gives the window's controls: (control, text) for
// every control with a caption of its own in that language; the others keep
// what they show.
std::vector<std::pair<std::string_view, std::string>> CaptionsFor(std::string_view languageId);

// The layout's logical size, in pixels.
inline constexpr int kClientWidth = 333;
inline constexpr int kClientHeight = 174;
inline constexpr int kStartUpOuterHeight = 206;
// Where the join panel lies as laid out, at the client's bottom until first used.
inline constexpr int kLaidOutJoinPanelTop = 195;
// The client's height at start-up for a frame (title bar and borders) of
// that height: 206 pixels in all, but no taller than the join panel's top
// (no window manager, none heard from yet, or a thin frame), so the parked
// panel never shows.
int StartUpClientHeight(int frame);

// The folder of the help pages for a program in `programFolder`: installed
// under share/doc/brolo/help beside its bin folder, or in a build tree beside
// the program; "" when there are none.
std::string FindHelpFolder(const std::string &programFolder);
// The help page for a language in that folder: the language's own, or the
// English one; "" when there is neither.
std::string HelpPage(const std::string &helpFolder, std::string_view languageId);
// The compiled help file of a language beside the program, where the system
// opens compiled help; "" for a language without one, or where it is missing.
std::string CompiledHelpFile(const std::string &programFolder, std::string_view languageId);
// The box that says where help can be had when there is none here.
MessageBox HelpMissingBox(std::string_view languageId);

// A language's captions on the window's controls, each fitted to its
// control, and its title where the language has one of its own.
void ShowCaptions(FrontEnd &front, std::string_view languageId);

// The options kept between runs, set on the window's controls as it starts.
void ShowKeptOptions(FrontEnd &front, const WindowHost &host);

} // namespace brolo::window
