#include "startup.h"

#include "form.h"
#include "product.h"

#include "file_helpers.h"
#include "messages.h"
#include "part_format.h"
#include "path_rules.h"
#include "result_texts.h"
#include "scope_exit.h"
#include "text_codec.h"

#include <algorithm>
#include <filesystem>

namespace brolo::window {
namespace {

// The tag's own line break is one of the two a valid message holds; the other ends the path.
constexpr std::string_view kHandoverTag = "brolo-open\n";

void ResultBox(WindowHost &host, BoxIcon icon, std::string text) {
    MessageBox box;
    box.icon = icon;
    box.title = kTitleMain;
    box.text = std::move(text);
    host.showBox(box);
}

// With the error code passed in, a path that cannot be queried counts as no file instead of
// throwing.
bool IsFile(const std::filesystem::path &path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

// Only the first argument counts, and one pair of enclosing quotes is removed. The size test
// leaves a lone quote mark as it is, since it would otherwise pass as both ends of a pair.
std::string CommandText(const std::vector<std::string> &arguments) {
    if (arguments.empty())
        return {};
    std::string text = arguments.front();
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return text;
}

int RunCommandLineJob(const std::string &name, WindowHost &host) {
    host.commandLineJob = true;
    const ScopeExit done([&host] { host.commandLineJob = false; });
    const std::string resolved = ResolveLongPath(name);
    const std::string &lang = host.language;
    if (IsFirstPartPath(resolved)) {
        const JoinOutcome result = host.join(resolved);
        if (result.good())
            ResultBox(host, BoxIcon::Information, Text(Msg::CmdJoinDone, lang) + JoinOutcomeExtras(result, lang));
        else if (result.error != RunError::NoPartsFound) // that one has shown its own box
            ResultBox(host, BoxIcon::Stop, Text(Msg::CmdJoinFailed, lang, {{'R', JoinFailureText(result, lang)}}) +
                                               JoinOutcomeExtras(result, lang));
        return result.good() ? 0 : 1;
    }
    // Nothing resolves to a regular file: the cut says what is there (nothing,
    // or a FIFO, a device, a folder) without ever opening it.
    const std::string &source = resolved.empty() ? name : resolved;
    const SplitResult result = host.cut(source, kCommandLinePartSize, FolderOfPath(source));
    if (result.good())
        ResultBox(host, BoxIcon::Information, Text(Msg::CmdSplitDone, lang, {{'N', std::to_string(result.partCount)}}) +
                                                  SplitOutcomeExtras(result, lang));
    else
        ResultBox(host, BoxIcon::Stop, SplitFailureText(result, lang));
    return result.good() ? 0 : 1;
}

std::string HandoverMessage(const std::string &absolutePath) {
    return std::string(kHandoverTag) + absolutePath + '\n';
}

std::optional<std::string> ReadHandover(std::string_view message) {
    // Whatever arrives is checked before it names a file: the tag, one line, no NUL.
    if (message.size() > kMaxHandover || message.substr(0, kHandoverTag.size()) != kHandoverTag ||
        message.back() != '\n' || std::count(message.begin(), message.end(), '\n') != 2 ||
        message.find('\0') != std::string_view::npos)
        return std::nullopt;
    return std::string(message.substr(kHandoverTag.size(), message.size() - kHandoverTag.size() - 1));
}

StartMode Session::start(
    const std::vector<std::string> &arguments,
    const std::function<void(const std::string &saved, const std::function<void()> &association)> &interactive) {
    const std::string command = CommandText(arguments);
    // Without the lock no setting is read and the host is left untouched.
    if (!system_.tryLockInstance()) {
        // The running window takes the file, or comes to the front.
        if (system_.handOver(command)) {
            exitCode_ = 0;
            return StartMode::HandedOver;
        }
        // No window listens (a command-line job runs): the file is not processed.
        exitCode_ = command.empty() ? 0 : 1;
        return StartMode::SecondInstance;
    }
    savedLanguage_ = system_.readSetting(kSettingsKey);
    savedRecovery_ = system_.readSetting(kRecoverySettingKey);
    // Set before either branch below, so that a command-line cut and the window's check box start
    // from the same stored choice.
    host_.recoveryKept = savedRecovery_ == "1";
    // The fallback is not put into savedLanguage_, which stays empty on a first run; close() then
    // sees a difference and stores the language in use.
    const std::string language = savedLanguage_.empty() ? "ingles" : savedLanguage_;
    if (!command.empty()) {
        // The job's boxes take their texts from the host's language, so it must be set first.
        host_.setLanguage(language);
        jobRunning_ = true;
        exitCode_ = RunCommandLineJob(command, host_);
        jobRunning_ = false;
        return StartMode::CommandLine;
    }
    // A failure to write the association leaves it as it was.
    const auto association = [this] { system_.writeAssociation(); };
    interactive_ = true;
    // A front end with its own start-up sequence decides when to set the language and write the
    // association; it gets the saved language as stored, possibly empty. The association call
    // holds this session's pointer and must not outlive it.
    if (interactive) {
        interactive(savedLanguage_, association);
    } else {
        association();
        host_.setLanguage(language);
    }
    return StartMode::Interactive;
}

// Each setting is written only when it differs from what start() read. With no recovery setting
// stored, an unticked box still differs from the empty text and is saved as "0".
void Session::close() {
    if (host_.language != savedLanguage_)
        system_.writeSetting(kSettingsKey, host_.language);
    // Only a window's check box says what the user chose.
    if (const std::string recovery = host_.recoveryChecked() ? "1" : "0"; interactive_ && recovery != savedRecovery_)
        system_.writeSetting(kRecoverySettingKey, recovery);
    host_.beginClosing();
}

// A malformed message, a path that is not UTF-8 or a closing window ends this before anything
// shows. The window comes forward before the path is looked at, so a second start without a file
// still raises it.
void Session::received(std::string_view message, const std::function<void()> &toFront) {
    const auto path = ReadHandover(message);
    if (!path || !IsValidUtf8(*path) || host_.isClosing())
        return;
    if (toFront)
        toFront();
    if (path->empty())
        return;
    // A message can arrive while an earlier job is still under way. The new file is then named in
    // a box and dropped, not queued, so two jobs never overlap here.
    if (jobRunning_ || host_.isWorking()) {
        MessageBox box;
        box.icon = BoxIcon::Information;
        box.title = kTitleMain;
        box.text = Text(Msg::HandedWhileWorking, host_.language, {{'X', *path}});
        box.message = Msg::HandedWhileWorking;
        host_.showBox(box);
        return;
    }
    // A file handed to the open window is cut with the recovery option as its box now shows it.
    if (interactive_)
        host_.recoveryKept = host_.recoveryChecked();
    jobRunning_ = true;
    // The exit code becomes that of the latest handed-over job, replacing the one before.
    exitCode_ = RunCommandLineJob(*path, host_);
    jobRunning_ = false;
}

std::vector<std::pair<std::string_view, std::string>> CaptionsFor(std::string_view languageId) {
    std::vector<std::pair<std::string_view, std::string>> captions;
    for (const Control &control : MainFormControls())
        if (control.caption)
            // Languages without captions of their own leave the earlier ones.
            if (auto text = OwnText(*control.caption, languageId))
                captions.emplace_back(control.name, std::move(*text));
    return captions;
}

// A thicker frame leaves less client height; a negative one counts as none, since subtracting it
// would add height.
int StartUpClientHeight(int frame) {
    // 3090 twips from the top of the frame to the bottom of the window, but
    // never so tall that the parked join panel shows (no frame, or a thin one).
    return std::min(kStartUpOuterHeight - std::max(frame, 0), kLaidOutJoinPanelTop);
}

std::string FindHelpFolder(const std::string &programFolder) {
    namespace fs = std::filesystem;
    // Names are UTF-8 here; Windows' narrow paths would read them in the ANSI code page.
    const fs::path program = PathOfUtf8(programFolder);
    const fs::path candidates[] = {
        program / ".." / "share" / "doc" / "brolo" / "help", // installed
        program / "help",                                 // a build tree
    };
    for (const fs::path &folder : candidates)
        if (IsFile(folder / "en" / "index.html"))
            return Utf8OfPath(folder.lexically_normal());
    return {};
}

std::string HelpPage(const std::string &helpFolder, std::string_view languageId) {
    if (helpFolder.empty())
        return {};
    const std::string_view code = LanguageCodeOf(languageId);
    const std::string own = code.empty() ? "en" : std::string(code);
    for (const std::string &language : {own, std::string("en")}) {
        const std::filesystem::path page = PathOfUtf8(helpFolder) / language / "index.html";
        if (IsFile(page))
            return Utf8OfPath(page);
    }
    return {};
}

std::string CompiledHelpFile(const std::string &programFolder, std::string_view languageId) {
    const auto file = OwnText(Msg::HelpFile, languageId);
    if (!file)
        return {};
    const std::filesystem::path path = PathOfUtf8(programFolder) / PathOfUtf8(*file);
    return IsFile(path) ? Utf8OfPath(path) : std::string();
}

MessageBox HelpMissingBox(std::string_view languageId) {
    MessageBox box;
    box.icon = BoxIcon::Information;
    box.title = kTitleOneBlank;
    box.text = Text(Msg::HelpMissing, languageId, {{'X', kWebAddress}});
    box.message = Msg::HelpMissing;
    return box;
}

void ShowKeptOptions(FrontEnd &front, const WindowHost &host) {
    front.setChecked(controls::chkRecovery, host.recoveryKept);
}

void ShowCaptions(FrontEnd &front, std::string_view languageId) {
    for (const auto &[name, caption] : CaptionsFor(languageId))
        front.setText(name, caption);
    // Fitting waits until the new texts are in place, and covers captions this language left
    // unchanged as well.
    for (const Control &control : MainFormControls())
        if (control.caption)
            front.fitCaption(control.name);
    if (const auto title = OwnText(Msg::CapTitle, languageId))
        front.setTitle(*title);
}

} // namespace brolo::window
