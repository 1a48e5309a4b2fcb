// brolo.exe driven as a user drives it, under Wine on a virtual display: its
// child windows against the window's table, a cut and a join by keys alone
// with the file picker answered, the command-line job, the hand-over to a
// running window, the settings and the association it writes, and the close.
#include "main_window.h"
#include "system.h"

#include "form.h"
#include "messages.h"
#include "product.h"
#include "shadow_geometry.h"
#include "split_engine.h"
#include "startup.h"
#include "text_codec.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace brolo::win32 {
namespace {

// The limit for one wait, 30 seconds. WaitFor returns as soon as its condition holds, so the full
// time is spent only where the awaited thing does not come.
constexpr DWORD kWaitMs = 30000; // bounded waits; nothing is timed

// A program of the build (BROLO_EXE: the one under test), as Windows names it.
std::wstring BuiltProgram(const char *variable) {
    // An unset variable gives an empty path, which SetUp turns into a clear failure for BROLO_EXE.
    const char *given = std::getenv(variable);
    std::wstring path = WideOfUtf8(given != nullptr ? given : "");
    // A Unix path is rewritten for Wine, whose drive Z: is by default the root of the host's file
    // system: /build/brolo.exe becomes Z:\build\brolo.exe. A path that does not begin with a slash
    // is left as it is.
    if (!path.empty() && path[0] == L'/') {
        std::replace(path.begin(), path.end(), L'/', L'\\');
        path = L"Z:" + path;
    }
    return path;
}

std::wstring ProgramPath() { return BuiltProgram("BROLO_EXE"); }

std::string Utf8(const std::wstring &wide) { return Utf8OfWide(wide.c_str()); }

// What a control holds: asked of the control itself (another process's edit
// box keeps its text where GetWindowText does not look).
std::wstring TextOf(HWND hwnd) {
    // One character more than the reported length, because WM_GETTEXT counts the terminating null
    // in the buffer size but not in its result. A text of 4 characters is read into 5, and the
    // resize cuts it back to what was really copied.
    std::wstring text(static_cast<std::size_t>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[128] = {};
    GetClassNameW(hwnd, name, 128);
    return name;
}

// Polls about every 50 ms and returns true at the first success. The condition is asked once more
// after the deadline, so it runs at least once even with a limit of 0. Callers often let the
// condition store what it found in a variable of their own.
bool WaitFor(const std::function<bool()> &condition, DWORD ms = kWaitMs) {
    for (const ULONGLONG end = GetTickCount64() + ms; GetTickCount64() < end; Sleep(50))
        if (condition())
            return true;
    return condition();
}

// A top-level window of that process and class ("" for any class), a visible one unless told.
std::vector<HWND> WindowsOfProcess(DWORD process, const std::wstring &className, bool visible) {
    // The callback below is a plain function pointer and can capture nothing, so what it needs
    // travels in this struct through the LPARAM. Keeping className by reference works because
    // EnumWindows calls back before it returns.
    struct Search {
        DWORD process;
        const std::wstring &className;
        bool visible;
        std::vector<HWND> found;
    } search{process, className, visible, {}};
    EnumWindows(
        [](HWND hwnd, LPARAM data) -> BOOL {
            auto *s = reinterpret_cast<Search *>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner == s->process && (!s->visible || IsWindowVisible(hwnd)) &&
                (s->className.empty() || ClassOf(hwnd) == s->className))
                s->found.push_back(hwnd);
            // TRUE keeps the enumeration going, so the result holds each match and not just the
            // first.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The first window the enumeration reports, or null when none matches. Callers that may meet
// several of one class use WindowsOfProcess instead.
HWND WindowOfProcess(DWORD process, const std::wstring &className, bool visible) {
    const std::vector<HWND> found = WindowsOfProcess(process, className, visible);
    return found.empty() ? nullptr : found.front();
}

// Hidden windows do not count here, so a wait on this ends when the window is shown and not when
// it is merely created.
HWND TopWindow(DWORD process, const std::wstring &className) { return WindowOfProcess(process, className, true); }

// Children at any depth, as EnumChildWindows also walks the children of children. Controls that
// sit inside a panel are found this way.
std::vector<HWND> Descendants(HWND parent) {
    std::vector<HWND> found;
    EnumChildWindows(
        parent,
        [](HWND hwnd, LPARAM data) -> BOOL {
            reinterpret_cast<std::vector<HWND> *>(data)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// One run of the program, from its start to the end of the scope. The object owns the process and
// thread handles and ends the process when it goes, so helpers take it by reference. Its methods
// look at windows of this process only, which keeps two runs in one test apart.
class Brolo {
public:
    explicit Brolo(const std::wstring &arguments = L"", const std::wstring &program = ProgramPath()) {
        // The program's own path is quoted here so that a blank in it does not split it. The
        // arguments are added as given, so a caller passing a path with blanks puts the quotes
        // around it.
        std::wstring line = L"\"" + program + L"\"";
        if (!arguments.empty())
            line += L" " + arguments;
        // The child gets a copy of the environment as it stands at this call. Tests therefore set
        // their variables before they construct a Brolo and may change them right after, without
        // touching the run already started.
        STARTUPINFOW start{};
        start.cb = sizeof(start);
        // CreateProcessW may write into its command line, so it is given the string's own buffer
        // and not a constant. With no application name passed, Windows takes the program from the
        // quoted first part of the line.
        started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &info_) != 0;
    }
    // A start that failed has no handles to close. A process still running, as after a failed
    // assertion, is ended by force with code 99, so that it does not stay behind as the running
    // window a later start would hand its file to.
    ~Brolo() {
        if (!started_)
            return;
        if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(info_.hProcess, 99);
        // TerminateProcess returns before the process is gone, so the end is awaited here before
        // the handles are closed.
        WaitForSingleObject(info_.hProcess, kWaitMs);
        CloseHandle(info_.hThread);
        CloseHandle(info_.hProcess);
    }
    bool started() const { return started_; }
    DWORD id() const { return info_.dwProcessId; }
    // Null while no main window is shown; for a command-line job the tests expect it to stay null.
    HWND window() const { return TopWindow(id(), MainWindow::kClassName); }
    HWND waitForWindow() const {
        // The condition stores each answer in found, so after the wait it holds the window, or
        // null if the time ran out.
        HWND found = nullptr;
        WaitFor([&] { return (found = window()) != nullptr; });
        return found;
    }
    // A dialog of the program's: a message box or a file picker.
    HWND waitForDialog() const {
        HWND found = nullptr;
        // #32770 is the system's class for dialogs, shared by message boxes, file pickers and the
        // folder browser. The result says only that some dialog is up; DialogSaying also looks at
        // its words.
        WaitFor([&] { return (found = TopWindow(id(), L"#32770")) != nullptr; });
        return found;
    }
    // The exit code once the process has ended by itself, or none.
    std::optional<DWORD> waitForExit() const {
        // The code is read only after the process has ended, since GetExitCodeProcess on a running
        // one gives STILL_ACTIVE. No value means the wait ran out or failed.
        if (WaitForSingleObject(info_.hProcess, kWaitMs) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD code = 0;
        GetExitCodeProcess(info_.hProcess, &code);
        return code;
    }
    // Whether the control of that name gets the keyboard focus.
    bool waitForFocusOn(HWND main, std::string_view name) const;
    // GetFocus knows only the windows of the calling thread's queue, so the focus of the other
    // process is asked through its first thread, the one that CreateProcessW reported. Null means
    // that no window of that thread has the focus, for instance while another program is in front.
    HWND focused() const {
        GUITHREADINFO thread{};
        // The call refuses a structure whose size is not filled in.
        thread.cbSize = sizeof(thread);
        GetGUIThreadInfo(info_.dwThreadId, &thread);
        return thread.hwndFocus;
    }

private:
    // Zeroed at first; it is filled by the start and meaningful only while started_ is true.
    PROCESS_INFORMATION info_{};
    bool started_ = false;
};

// The child window of a control, found by the ID its place in the table gives it.
HWND ControlOf(HWND main, std::string_view name) {
    // A control's ID is kFirstControlId plus its index in the table, so the third entry has
    // kFirstControlId + 2. All descendants are searched, because GetDlgItem would look only among
    // the direct children. A name missing from the table, or a control without a window, gives
    // null.
    const auto controls = window::MainFormControls();
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (controls[i].name == name)
            for (HWND hwnd : Descendants(main))
                if (GetDlgCtrlID(hwnd) == kFirstControlId + static_cast<int>(i))
                    return hwnd;
    return nullptr;
}

// The reverse of ControlOf: the ID less kFirstControlId is the index into the table. A null handle
// or an ID outside the table gives an empty name.
std::string NameOf(HWND main, HWND hwnd) {
    const int id = GetDlgCtrlID(hwnd) - kFirstControlId;
    const auto controls = window::MainFormControls();
    // The name is looked up again and must lead back to the same window. This keeps a foreign
    // window that happens to carry a matching ID, say inside a dialog, from passing as a control
    // of the table.
    if (hwnd == nullptr || id < 0 || static_cast<std::size_t>(id) >= controls.size() || ControlOf(main, controls[id].name) != hwnd)
        return {};
    return std::string(controls[id].name);
}

// The focus is asked anew at each poll, because the keys before it were only posted and the
// program handles them in its own time.
bool Brolo::waitForFocusOn(HWND main, std::string_view name) const {
    return WaitFor([&] { return NameOf(main, focused()) == name; });
}

// A key as the keyboard gives it to the control with the focus.
void Key(HWND target, WPARAM key) {
    // Posted and not sent, so that the key goes through the program's message loop, where keyboard
    // handling such as Tab can see it. A sent message would go straight to the window procedure.
    // The 1 is the repeat count.
    PostMessageW(target, WM_KEYDOWN, key, 1);
    // The release carries a repeat count of 1 and the two top bits, which mean that the key was
    // down before and is now going up.
    PostMessageW(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

// Sends characters and not keys, one message for each UTF-16 unit. It returns before the box has
// taken them, so a caller that depends on the text waits for it.
void Type(HWND target, const std::wstring &text) {
    for (wchar_t c : text)
        PostMessageW(target, WM_CHAR, c, 1);
}

// The texts a message box shows, all of them.
std::string DialogText(HWND dialog) {
    // The texts are joined without a separator in the order of the child windows, so callers look
    // for a phrase within the result and do not compare the whole.
    std::string text;
    for (HWND child : Descendants(dialog))
        if (ClassOf(child) == L"Static")
            text += Utf8(TextOf(child));
    return text;
}

// Posts the notification a clicked button sends to its parent: the button's ID in the low word,
// BN_CLICKED in the high one. As it is posted, the test is not held up by what the program does in
// answer.
void Press(HWND dialog, int button) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

// The file picker answered as a user would: the name typed, then Open.
void AnswerPicker(HWND dialog, const std::wstring &path) {
    // The name box can be a combo box, and the text then belongs in the Edit inside it. If no box
    // is found under the first ID, the second one is tried.
    HWND name = GetDlgItem(dialog, 0x47C); // the name box of the Explorer-style picker
    if (name != nullptr && ClassOf(name) == L"ComboBox")
        name = FindWindowExW(name, nullptr, L"Edit", nullptr);
    if (name == nullptr)
        name = GetDlgItem(dialog, 0x480);
    ASSERT_NE(name, nullptr) << "the picker has no name box";
    // WM_SETTEXT is sent, and Windows carries the string into the other process. When the call
    // returns the name is in the box, so the button press posted next finds it there.
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    Press(dialog, IDOK);
}

// The tests hold their paths as UTF-8 and widen them just where Windows or a stream takes them, so
// that names outside the ANSI code page arrive whole.
std::wstring Windows(const std::string &path) { return WideOfUtf8(path); }

// The folder lies under the current directory and may exist from an earlier run; the failed
// creation is ignored then and its files stay. That is why tests remove leftovers before they
// check what a run has written.
std::string WorkFolder(const std::string &leaf) {
    wchar_t here[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, here);
    const std::wstring folder = std::wstring(here) + L"\\" + WideOfUtf8(leaf);
    CreateDirectoryW(folder.c_str(), nullptr);
    return Utf8(folder);
}

// One seed gives the same bytes on each run, because the standard fixes the sequence of mt19937.
// Each byte is the low end of one drawn number.
std::vector<char> RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<char> bytes(size);
    for (char &b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

// Binary mode keeps the runtime from turning each newline byte into two, which would change the
// size of random data. An existing file is emptied first.
void WriteFile(const std::string &path, const std::vector<char> &bytes) {
    std::ofstream out(std::filesystem::path(Windows(path)), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that is missing or cannot be opened gives an empty vector and no error. The waits on the
// help log rely on this while the log does not exist yet.
std::vector<char> ReadFile(const std::string &path) {
    std::ifstream in(std::filesystem::path(Windows(path)), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// True for a folder as well as for a file.
bool Exists(const std::string &path) { return GetFileAttributesW(Windows(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

void Remove(const std::string &path) { DeleteFileW(Windows(path).c_str()); }

// A null value name reads the key's default value. Nothing is returned when the key or value is
// missing, is not a plain string, or does not fit the 1024 characters.
std::optional<std::wstring> RegistryText(const std::wstring &key, const wchar_t *value) {
    wchar_t text[1024] = {};
    DWORD bytes = sizeof(text);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value, RRF_RT_REG_SZ, nullptr, text, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(text);
}

// Must run before the program starts to have an effect on that run. An assertion that fails in
// here leaves this function only, not the test that called it.
void SetLanguage(const std::wstring &languageId) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\9kta\\qlng", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size counts bytes with the terminating null: "aleman" is 6 characters, so (6 + 1) * 2 =
    // 14 bytes.
    RegSetValueExW(key, L"qcountry", 0, REG_SZ, reinterpret_cast<const BYTE *>(languageId.c_str()),
                   static_cast<DWORD>((languageId.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// From the boxes to the cut panel by keys: Tab to the cut box, `key` on it,
// the file typed into the picker; the panel opens with the focus in its name box.
void OpenCutPanelByKeys(const Brolo &brolo, HWND main, WPARAM key, const std::string &source) {
    // Each step waits for the focus before the next key goes out, because a key is posted to the
    // window that has the focus at that moment. Callers wrap the call in ASSERT_NO_FATAL_FAILURE,
    // since an assertion in here would otherwise not stop them.
    ASSERT_TRUE(brolo.waitForFocusOn(main, "caja2"));
    Key(brolo.focused(), VK_TAB);
    ASSERT_TRUE(brolo.waitForFocusOn(main, "caja1"));
    Key(brolo.focused(), key);
    AnswerPicker(brolo.waitForDialog(), Windows(source));
    ASSERT_TRUE(brolo.waitForFocusOn(main, "txt_newname"));
}

// Below the boxes, down to the last row of the client area: painted (the
// window's background or the end of its shading), never the black of a
// picture not cleared there.
void ExpectLastRowsPainted(HWND main) {
    // Brought to the front so that no other window covers the rows about to be read.
    SetForegroundWindow(main);
    RECT client{};
    GetClientRect(main, &client);
    // Keeps the sample points, which are counted back from the lower edge, inside the client area.
    ASSERT_GT(client.bottom, 10);
    std::vector<std::pair<LONG, LONG>> black;
    EXPECT_TRUE(WaitFor([&] {
        // Emptied at each poll, so that a pixel that was black before the painting was done does
        // not count against a later, painted state.
        black.clear();
        const HDC dc = GetDC(main);
        // Nine points: the last three rows, each at x = 2, in the middle and 3 pixels from the
        // right edge.
        for (LONG y = client.bottom - 3; y < client.bottom; ++y)
            for (const LONG x : {LONG{2}, client.right / 2, client.right - 3})
                if (GetPixel(dc, x, y) == RGB(0, 0, 0))
                    black.emplace_back(x, y);
        ReleaseDC(main, dc);
        // The message below is built only on failure. The last poll then found at least one black
        // pixel, so black.front() has something to give.
        return black.empty();
    })) << black.size() << " pixels of the last rows are black, the first at " << black.front().first << ","
        << black.front().second << " of a client area " << client.right << " x " << client.bottom;
}

class FrontEnd : public ::testing::Test {
protected:
    // Runs before each test, so none depends on what another left. A test that ends in Spanish has
    // stored that language, and without this the next one would not meet the English texts it
    // looks for.
    void SetUp() override {
        ASSERT_FALSE(ProgramPath().empty()) << "BROLO_EXE names the program";
        // As on a machine where the program never ran.
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\9kta");
        // The tests that look for the association, or for its absence after a command-line job,
        // need to start without one. A key that does not exist is no error here.
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\Brolo");
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\.0");
    }

    // Closes the window as its close box does; the credits end the process.
    static void CloseAndWait(const Brolo &brolo, HWND main) {
        // Posted, so the test does not wait inside the program's own close handling. Settings
        // written at the close are checked after this returns, when the process has ended.
        PostMessageW(main, WM_CLOSE, 0, 0);
        const auto code = brolo.waitForExit();
        ASSERT_TRUE(code.has_value()) << "the process did not end after the credits";
        EXPECT_EQ(*code, 0u);
    }
};

// What class and style a control of each role is made as.
void ExpectMadeAs(HWND hwnd, const window::Control &control) {
    // Checks how a control is made from its role alone; its text, place and state are compared by
    // the caller.
    const std::wstring className = ClassOf(hwnd);
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    switch (control.role) {
    case window::Role::Panel:
    case window::Role::Progress:
    case window::Role::Strip:
        EXPECT_EQ(className, L"Brolo.Surface") << control.name;
        break;
    case window::Role::Face:
        EXPECT_EQ(className, L"Button") << control.name;
        // The button kinds are numbers within BS_TYPEMASK and not single bits, so the masked value
        // is compared as a whole.
        EXPECT_EQ(style & BS_TYPEMASK, BS_OWNERDRAW) << control.name;
        break;
    case window::Role::Trigger:
        EXPECT_EQ(className, L"Button") << control.name;
        // BS_PUSHBUTTON is 0 and could not be found by testing a bit; a masked value of 0 is what
        // shows a plain push button.
        EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON) << control.name;
        break;
    case window::Role::Check:
        EXPECT_EQ(className, L"Button") << control.name;
        EXPECT_EQ(style & BS_TYPEMASK, BS_AUTOCHECKBOX) << control.name;
        break;
    case window::Role::Radio:
        EXPECT_EQ(className, L"Button") << control.name;
        EXPECT_EQ(style & BS_TYPEMASK, BS_AUTORADIOBUTTON) << control.name;
        break;
    case window::Role::Edit:
        EXPECT_EQ(className, L"Edit") << control.name;
        break;
    case window::Role::Picture:
    case window::Role::Label:
    case window::Role::Caption:
        EXPECT_TRUE(className == L"Static" || className == L"Brolo.Surface") << control.name;
        break;
    }
}

TEST_F(FrontEnd, ChildWindowsFollowTheTableInEnglishAndGerman) {
    for (const std::string language : {"ingles", "aleman"}) {
        SCOPED_TRACE(language);
        // English runs with nothing stored and so proves the default too. German is written before
        // the start, over the "ingles" that the first round kept at its close.
        if (language != "ingles")
            SetLanguage(WideOfUtf8(language));
        Brolo brolo;
        ASSERT_TRUE(brolo.started());
        const HWND main = brolo.waitForWindow();
        ASSERT_NE(main, nullptr);
        // LogicalRect gives sizes at 96 DPI, so pixels are compared with the table only when the
        // window is at that scale.
        const bool at96 = GetDpiForWindow(main) == 96;
        std::map<std::string_view, std::string> captions;
        // Captions that this language has, by control name. A control without an entry is expected
        // to show the design text from the table.
        for (const auto &[name, caption] : window::CaptionsFor(language))
            captions[name] = caption;
        for (const window::Control &control : window::MainFormControls()) {
            SCOPED_TRACE(control.name);
            const HWND hwnd = ControlOf(main, control.name);
            ASSERT_NE(hwnd, nullptr);
            ExpectMadeAs(hwnd, control);
            const HWND parent = control.parent.empty() ? main : ControlOf(main, control.parent);
            EXPECT_EQ(GetParent(hwnd), parent);
            if (at96) {
                RECT rect{};
                GetWindowRect(hwnd, &rect);
                // Turns the rectangle's two corners from screen coordinates into the parent's
                // client coordinates, the ones the table uses. A null source window stands for the
                // screen.
                MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&rect), 2);
                const window::Rect expected = window::LogicalRect(control);
                EXPECT_EQ((window::Rect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top}), expected);
            }
            const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
            // No panel is in view at the start: each is hidden below the window.
            const bool shown = control.role == window::Role::Panel ? false : control.visible;
            // The style bit is read and not IsWindowVisible, which is also false when a parent is
            // hidden. Controls inside a hidden panel still carry their own bit, and that bit is
            // what the table describes.
            EXPECT_EQ((style & WS_VISIBLE) != 0, shown);
            // The system keeps the tab stop on the checked one of a radio group only.
            if (control.role != window::Role::Radio) {
                EXPECT_EQ((style & WS_TABSTOP) != 0, control.tab > 0);
            }
            EXPECT_EQ((style & WS_DISABLED) == 0, control.enabled);
            if (control.role == window::Role::Check || control.role == window::Role::Radio) {
                EXPECT_EQ(SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED, control.checked);
            }
            const auto caption = captions.find(control.name);
            const std::string expected = caption != captions.end() ? caption->second : std::string(control.design);
            if (control.role == window::Role::Label || control.role == window::Role::Caption ||
                control.role == window::Role::Radio) {
                EXPECT_EQ(Utf8(TextOf(hwnd)), expected);
            }
            // A painted surface says its own name to a screen reader.
            if (const auto own = window::OwnAccessibleName(control, language);
                own && (control.role == window::Role::Picture || control.role == window::Role::Progress ||
                        control.role == window::Role::Panel)) {
                EXPECT_EQ(Utf8(TextOf(hwnd)), *own);
            }
            if ((control.role == window::Role::Face || control.role == window::Role::Check) &&
                !control.labelledBy.empty()) {
                // The control has no text of its own in the table's sense, so its window text must
                // be that of the label it points to, in this language or else from the design.
                const auto label = captions.find(control.labelledBy);
                const std::string said = label != captions.end()
                                             ? label->second
                                             : std::string(window::FindControl(control.labelledBy)->design);
                EXPECT_EQ(Utf8(TextOf(hwnd)), said) << "named by the caption beside it";
            }
        }
        // Every tip of the table is the tooltip control's.
        const auto tips = std::count_if(window::MainFormControls().begin(), window::MainFormControls().end(),
                                        [](const window::Control &c) { return !c.tooltip.empty(); });
        // The tooltip window is hidden while no tip is showing, so the search must take invisible
        // windows too.
        const HWND tooltips = WindowOfProcess(brolo.id(), L"tooltips_class32", false);
        ASSERT_NE(tooltips, nullptr);
        EXPECT_EQ(SendMessageW(tooltips, TTM_GETTOOLCOUNT, 0, 0), tips);
        // A language without a title of its own falls back to the fixed window title.
        const auto title = OwnText(Msg::CapTitle, language);
        EXPECT_EQ(Utf8(TextOf(main)), title ? *title : std::string(window::kWindowTitle));
        // On top, as tall as the start-up asks for its frame, centred on the work area.
        EXPECT_NE(GetWindowLongW(main, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
        RECT outer{}, client{}, work{};
        GetWindowRect(main, &outer);
        GetClientRect(main, &client);
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        if (at96) {
            // The argument is the height the frame adds, outer less client: an outer height of 400
            // around a client area of 370 passes 30.
            EXPECT_EQ(client.bottom, window::StartUpClientHeight((outer.bottom - outer.top) - client.bottom));
            EXPECT_EQ(client.right, window::kClientWidth);
        }
        // Centred to within one pixel, because an odd remainder cannot be halved: 701 free pixels
        // split into 350 and 351.
        EXPECT_LE(std::abs((outer.left - work.left) - (work.right - outer.right)), 1);
        EXPECT_LE(std::abs((outer.top - work.top) - (work.bottom - outer.bottom)), 1);
        // The home view: the boxes take the focus, the join box first.
        EXPECT_EQ(NameOf(main, brolo.focused()), "caja2");
        CloseAndWait(brolo, main);
        // The language is kept at the close (written because it changed from none).
        EXPECT_EQ(RegistryText(L"Software\\9kta\\qlng", L"qcountry"), WideOfUtf8(language));
    }
}

// The layout at another scale, against the table; the panels, which move as
// they are used, are left out.
void ExpectLaidOutAt(HWND main, double scale) {
    // Halves round away from zero, so a logical 5 at 1.5 becomes 7.5 and then 8.
    const auto scaled = [scale](int logical) { return static_cast<int>(std::lround(logical * scale)); };
    for (const window::Control &control : window::MainFormControls()) {
        if (control.role == window::Role::Panel)
            continue;
        SCOPED_TRACE(control.name);
        const HWND hwnd = ControlOf(main, control.name);
        // A control inside a panel is measured from that panel, so it can be checked wherever the
        // panel itself stands at the moment.
        const HWND parent = control.parent.empty() ? main : ControlOf(main, control.parent);
        RECT rect{};
        GetWindowRect(hwnd, &rect);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&rect), 2);
        const window::Rect logical = window::LogicalRect(control);
        // Position and size are scaled each on its own, not edge by edge. At 1.5 an x of 3 and a
        // width of 3 both become 5, which puts the right edge at 10, whereas scaling the edge 6
        // would give 9.
        EXPECT_EQ((window::Rect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top}),
                  (window::Rect{scaled(logical.x), scaled(logical.y), scaled(logical.width), scaled(logical.height)}));
    }
}

TEST_F(FrontEnd, FollowsAScreenOfAnotherDpi) {
    Brolo brolo;
    const HWND main = brolo.waitForWindow();
    ASSERT_NE(main, nullptr);
    RECT before{};
    GetClientRect(main, &before);
    // What the system sends when the window reaches a screen of 144 DPI (here
    // without its suggested frame: the window keeps its logical size).
    PostMessageW(main, WM_DPICHANGED, MAKEWPARAM(144, 144), 0);
    // The message is only posted, so the new width is the sign that the window has dealt with it.
    // The layout is measured after that.
    ASSERT_TRUE(WaitFor([&] {
        RECT client{};
        GetClientRect(main, &client);
        return client.right == 500;
    })) << "the window did not grow to 1.5 times its width";
    RECT after{};
    GetClientRect(main, &after);
    // The height is compared with the one measured before, since at the start it depends on the
    // frame of the system.
    EXPECT_EQ(after.bottom, static_cast<int>(std::lround(before.bottom * 1.5)));
    ExpectLaidOutAt(main, 1.5);
    ExpectLastRowsPainted(main);
    // And back: the same layout as at the start.
    PostMessageW(main, WM_DPICHANGED, MAKEWPARAM(96, 96), 0);
    ASSERT_TRUE(WaitFor([&] {
        RECT client{};
        GetClientRect(main, &client);
        return client.right == window::kClientWidth;
    }));
    ExpectLaidOutAt(main, 1.0);
    CloseAndWait(brolo, main);
}

TEST_F(FrontEnd, TheCreditsTakeTheWindowsScale) {
    // Closed on a screen of 144 DPI, the credits come 1.5 times as large as at 96.
    SetEnvironmentVariableW(L"BROLO_TEST_CREDITS_MS", L"4000");
    Brolo brolo;
    // The process already started keeps the 4000 it inherited; starts after this line get 100.
    SetEnvironmentVariableW(L"BROLO_TEST_CREDITS_MS", L"100");
    const HWND main = brolo.waitForWindow();
    ASSERT_NE(main, nullptr);
    PostMessageW(main, WM_DPICHANGED, MAKEWPARAM(144, 144), 0);
    ASSERT_TRUE(WaitFor([&] {
        RECT client{};
        GetClientRect(main, &client);
        return client.right == 500;
    }));
    PostMessageW(main, WM_CLOSE, 0, 0);
    HWND credits = nullptr;
    // The credits are a window of their own class that comes up after the close, while the process
    // is still running.
    ASSERT_TRUE(WaitFor([&] { return (credits = TopWindow(brolo.id(), L"Brolo.Splash")) != nullptr; }));
    RECT rect{};
    GetWindowRect(credits, &rect);
    // 390 is 260 times 1.5. The height of 218 corresponds to 145 at 96 DPI, as 217.5 rounds up.
    EXPECT_EQ(rect.right - rect.left, 390);
    EXPECT_EQ(rect.bottom - rect.top, 218);
    // A screen reader reads what the picture says.
    EXPECT_EQ(Utf8(TextOf(credits)), window::CreditsName("ingles"));
    const auto code = brolo.waitForExit();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0u);
}

TEST_F(FrontEnd, InteractiveStartWritesTheAssociationForThisUser) {
    Brolo brolo;
    const HWND main = brolo.waitForWindow();
    ASSERT_NE(main, nullptr);
    // The path expected in the registry is worked out with AssociationProgramPath from the path
    // the test started.
    const std::wstring program = AssociationProgramPath(ProgramPath());
    EXPECT_EQ(RegistryText(L"Software\\Classes\\.0", nullptr), L"Brolo");
    EXPECT_EQ(RegistryText(L"Software\\Classes\\Brolo", nullptr), L"Brolo");
    // Both parts are quoted, so that blanks in the program's folder or in the double-clicked file,
    // which the shell puts in place of %1, do not split the command.
    EXPECT_EQ(RegistryText(L"Software\\Classes\\Brolo\\shell\\open\\command", nullptr),
              L"\"" + program + L"\" \"%1\"");
    // The number after the comma is the index of the icon within the program, the first one.
    EXPECT_EQ(RegistryText(L"Software\\Classes\\Brolo\\defaulticon", nullptr), program + L",0");
    CloseAndWait(brolo, main);
}

TEST_F(FrontEnd, CutsAndJoinsByKeysAlone) {
    const std::string folder = WorkFolder("keys work");
    const std::string source = folder + "\\data file.bin";
    const std::vector<char> bytes = RandomBytes(250000, 7); // 0.1 MB parts: three of them
    WriteFile(source, bytes);
    // Parts from an earlier run would make the checks below pass without a cut.
    for (const char *leftover : {".0", ".1", ".2"})
        Remove(source + leftover);

    Brolo brolo;
    const HWND main = brolo.waitForWindow();
    ASSERT_NE(main, nullptr);
    const auto focusIs = [&](std::string_view name) { return brolo.waitForFocusOn(main, name); };
    ASSERT_NO_FATAL_FAILURE(OpenCutPanelByKeys(brolo, main, VK_RETURN, source));
    // The box shows the name with an underscore for the blank, while the parts checked below are
    // found under the source's name, blank included.
    EXPECT_EQ(Utf8(TextOf(ControlOf(main, "txt_newname"))), "data_file.bin");
    Key(brolo.focused(), VK_TAB);
    ASSERT_TRUE(focusIs("txtSegSize"));
    const HWND size = brolo.focused();
    // Selects the whole text, so that the first character typed replaces it.
    SendMessageW(size, EM_SETSEL, 0, -1);
    // Of these characters the x and the second point are dropped, which leaves 0.15.
    Type(size, L"0x.1.5"); // the box keeps digits and one point
    ASSERT_TRUE(WaitFor([&] { return TextOf(size) == L"0.15"; })) << Utf8(TextOf(size));
    SendMessageW(size, EM_SETSEL, 0, -1);
    Type(size, L"0.1");
    // Enter must not go out before the box holds the new size, or the cut could be read from a
    // half-typed number.
    ASSERT_TRUE(WaitFor([&] { return TextOf(size) == L"0.1"; }));
    Key(size, VK_RETURN);
    HWND box = brolo.waitForDialog();
    ASSERT_NE(box, nullptr);
    EXPECT_NE(DialogText(box).find(Text(Msg::SplitDone, "ingles", {{'N', "3"}})), std::string::npos) << DialogText(box);
    Press(box, IDOK);
    // 0.1 MB is 0.1 * 1048576 = 104857.6 bytes, cut down to 104857. The 250000 bytes therefore
    // need three parts, .0 to .2, and no .3 may exist.
    EXPECT_EQ(ReadFile(source + ".1").size(), 104857u);
    EXPECT_TRUE(Exists(source + ".2"));
    EXPECT_FALSE(Exists(source + ".3"));

    // Joined back beside the parts, the original moved away first.
    ASSERT_TRUE(MoveFileExW(Windows(source).c_str(), Windows(folder + "\\original.bin").c_str(), MOVEFILE_REPLACE_EXISTING));
    // The focus on the join box shows that the window is back at its boxes; only then does Enter
    // open the picker for the join.
    ASSERT_TRUE(focusIs("caja2"));
    Key(brolo.focused(), VK_RETURN);
    AnswerPicker(brolo.waitForDialog(), Windows(source + ".0"));
    ASSERT_TRUE(focusIs("CheckDest"));
    Key(brolo.focused(), VK_RETURN); // Enter on an option runs the panel
    box = brolo.waitForDialog();
    ASSERT_NE(box, nullptr);
    EXPECT_NE(DialogText(box).find(Text(Msg::JoinDoneNotice, "ingles")), std::string::npos) << DialogText(box);
    Press(box, IDOK);
    // With the original moved away, a file under this name can only come from the join, so equal
    // bytes prove the round trip.
    EXPECT_EQ(ReadFile(source), bytes);
    ASSERT_TRUE(focusIs("caja2"));
    CloseAndWait(brolo, main);
}

TEST_F(FrontEnd, CutsIntoAFolderTheChooserGives) {
    const std::string folder = WorkFolder("chooser work");
    const std::string target = WorkFolder("chooser target");
    const std::string source = folder + "\\small.bin";
    // At 104857 bytes to a part, 150000 bytes make two: one full and one with the remaining 45143.
    WriteFile(source, RandomBytes(150000, 3));
    Remove(target + "\\small.bin.0");
    Remove(target + "\\small.bin.1");
    const std::string startIn = folder + "\\startIn.txt";
    Remove(startIn);
    SetEnvironmentVariableW(L"BROLO_FOLDER_CHOICE_FOR_TESTS", Windows(target).c_str());
    SetEnvironmentVariableW(L"BROLO_FOLDER_NEAR_FOR_TESTS", Windows(startIn).c_str());
    Brolo brolo;
    // The run above keeps its copy of both variables. They are cleared at once, so that later
    // tests start the program without them, even if this one fails half-way.
    SetEnvironmentVariableW(L"BROLO_FOLDER_CHOICE_FOR_TESTS", nullptr);
    SetEnvironmentVariableW(L"BROLO_FOLDER_NEAR_FOR_TESTS", nullptr);
    const HWND main = brolo.waitForWindow();
    ASSERT_NE(main, nullptr);
    const auto focusIs = [&](std::string_view name) { return brolo.waitForFocusOn(main, name); };
    ASSERT_NO_FATAL_FAILURE(OpenCutPanelByKeys(brolo, main, VK_SPACE, source));
    Key(brolo.focused(), VK_TAB);
    ASSERT_TRUE(focusIs("txtSegSize"));
    SendMessageW(brolo.focused(), EM_SETSEL, 0, -1);
    Type(brolo.focused(), L"0.1");
    // No wait is needed between typing and Tab: messages posted by one thread to the same queue
    // keep their order, so the digits arrive first.
    Key(brolo.focused(), VK_TAB);
    ASSERT_TRUE(focusIs("chkOrigen"));
    Key(brolo.focused(), VK_SPACE); // the parts go elsewhere
    // Enter must find the box already unchecked, since the choice decides whether the destination
    // panel comes.
    ASSERT_TRUE(WaitFor([&] { return SendMessageW(ControlOf(main, "chkOrigen"), BM_GETCHECK, 0, 0) == BST_UNCHECKED; }));
    Key(brolo.focused(), VK_RETURN);
    // The destination panel: the chooser answered at once (it would have
    // opened at the source's folder), and Continue has the focus; Enter on it goes on.
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(ControlOf(main, "cmdHecho")) != FALSE; }));
    {
        // The program wrote the folder it would have opened at into this file. The braces close
        // the file again once it has been read.
        std::ifstream told(std::filesystem::path(Windows(startIn)), std::ios::binary);
        // The extra parentheses around the first iterator keep the line from being read as the
        // declaration of a function.
        const std::string opened((std::istreambuf_iterator<char>(told)), std::istreambuf_iterator<char>());
        EXPECT_EQ(opened, folder + "\\");
    }
    ASSERT_TRUE(focusIs("cmdHecho"));
    Key(brolo.focused(), VK_RETURN);
    const HWND box = brolo.waitForDialog();
    ASSERT_NE(box, nullptr);
    EXPECT_NE(DialogText(box).find(Text(Msg::SplitDone, "ingles", {{'N', "2"}})), std::string::npos) << DialogText(box);
    Press(box, IDOK);
    EXPECT_TRUE(Exists(target + "\\small.bin.1"));
    // Nothing may be written beside the source once another folder is chosen.
    EXPECT_FALSE(Exists(folder + "\\small.bin.0"));
    CloseAndWait(brolo, main);
}

TEST_F(FrontEnd, EscapeLeavesTheDestinationPanelWithoutAQuestion) {
    const std::string folder = WorkFolder("escape work");
    const std::string target = WorkFolder("escape target");
    const std::string source = folder + "\\small.bin";
    WriteFile(source, RandomBytes(150000, 4));
    Remove(target + "\\small.bin.0");
    SetEnvironmentVariableW(L"BROLO_FOLDER_CHOICE_FOR_TESTS", Windows(target).c_str());
    Brolo brolo;
    SetEnvironmentVariableW(L"BROLO_FOLDER_CHOICE_FOR_TESTS", nullptr);
    const HWND main = brolo.waitForWindow();
    ASSERT_NE(main, nullptr);
    const auto focusIs = [&](std::string_view name) { return brolo.waitForFocusOn(main, name); };
    ASSERT_NO_FATAL_FAILURE(OpenCutPanelByKeys(brolo, main, VK_RETURN, source));
    Key(brolo.focused(), VK_TAB);
    ASSERT_TRUE(focusIs("txtSegSize"));
    Key(brolo.focused(), VK_TAB);
    ASSERT_TRUE(focusIs("chkOrigen"));
    Key(brolo.focused(), VK_SPACE);
    ASSERT_TRUE(WaitFor([&] { return SendMessageW(ControlOf(main, "chkOrigen"), BM_GETCHECK, 0, 0) == BST_UNCHECKED; }));
    Key(brolo.focused(), VK_RETURN);
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(ControlOf(main, "cmdHecho")) != FALSE; }));
    ASSERT_TRUE(focusIs("cmdHecho"));
    // The folder was already given, so leaving here must drop a cut that was ready to run.
    Key(brolo.focused(), VK_ESCAPE);
    // Back at the boxes, nothing asked and nothing written.
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(ControlOf(main, "caja1")) != FALSE; }));
    // That nothing comes cannot be waited for with a condition, so a box gets a second in which to
    // appear before its absence is checked.
    Sleep(1000);
    EXPECT_EQ(TopWindow(brolo.id(), L"#32770"), nullptr) << "a box or the chooser came up";
    EXPECT_FALSE(Exists(target + "\\small.bin.0"));
    EXPECT_FALSE(Exists(folder + "\\small.bin.0"));
    CloseAndWait(brolo, main);
}

TEST_F(FrontEnd, TheShellsFolderBrowserAsksWithItsTitleAndCancels) {
    const std::string folder = WorkFolder("browser work");
    const std::string source = folder + "\\small.bin";
    WriteFile(source, RandomBytes(1000, 2));
    Brolo brolo;
    const HWND main = brolo.waitForWindow();
    ASSERT_NE(main, nullptr);
    const auto focusIs = [&](std::string_view name) { return brolo.waitForFocusOn(main, name); };
    ASSERT_NO_FATAL_FAILURE(OpenCutPanelByKeys(brolo, main, VK_RETURN, source));
    // Two Tabs lead from the name box past the size to the check box, each awaited before the
    // next.
    for (const char *next : {"txtSegSize", "chkOrigen"}) {
        Key(brolo.focused(), VK_TAB);
        ASSERT_TRUE(focusIs(next));
    }
    Key(brolo.focused(), VK_SPACE);
    Key(brolo.focused(), VK_RETURN);
    HWND browser = nullptr;
    // Any dialog of the process has this class, including a file picker that is still closing, so
    // the title text must be found as well. No folder is set in the environment here, so the
    // shell's own browser opens.
    ASSERT_TRUE(WaitFor([&] {
        browser = TopWindow(brolo.id(), L"#32770");
        return browser != nullptr && DialogText(browser).find(window::kFolderChooserTitle) != std::string::npos;
    })) << "no folder browser with the chooser's title";
    Press(browser, IDCANCEL);
    // Cancelled: the window asks whether to give up the cut; yes brings the boxes back.
    HWND question = nullptr;
    // The cancelled browser may still be on the screen for a moment; the question must be another
    // window and hold the question's words.
    ASSERT_TRUE(WaitFor([&] {
        question = TopWindow(brolo.id(), L"#32770");
        return question != nullptr && question != browser &&
               DialogText(question).find(Text(Msg::DestinationCancelQuestion, "ingles")) != std::string::npos;
    }));
    Press(question, IDYES);
    EXPECT_TRUE(focusIs("caja2"));
    EXPECT_FALSE(Exists(source + ".0"));
    CloseAndWait(brolo, main);
}

TEST_F(FrontEnd, CommandLineJobTakesAQuotedPathWithBlanks) {
    // Blanks, and a folder and a name outside the ANSI code page.
    const std::pair<const char *, const char *> places[] = {
        {"command line work", "two parts.bin"},
        {"\xd0\xa0\xd0\xb0\xd0\xb1\xd0\xbe\xd1\x82\xd0\xb0", "\xd0\xb4\xd0\xb2\xd0\xb5 \xd1\x87\xd0\xb0\xd1\x81\xd1\x82\xd0\xb8.bin"}};
    for (const auto &[leaf, name] : places) {
        SCOPED_TRACE(name);
        const std::string folder = WorkFolder(leaf);
        const std::string source = folder + "\\" + name;
        const std::vector<char> bytes = RandomBytes(1500000, 11);
        WriteFile(source, bytes);
        for (const char *leftover : {".0", ".1"})
            Remove(source + leftover);
        {
            // The braces end this run before the join starts, so the second job does not find a
            // process still at work.
            Brolo cut(L"\"" + Windows(source) + L"\"");
            const HWND box = cut.waitForDialog();
            ASSERT_NE(box, nullptr);
            EXPECT_NE(DialogText(box).find(Text(Msg::CmdSplitDone, "ingles", {{'N', "2"}})), std::string::npos)
                << DialogText(box);
            // The result box is up at this point, so a main window, had one been shown, would be
            // visible beside it.
            EXPECT_EQ(cut.window(), nullptr) << "a command-line job shows no window";
            Press(box, IDOK);
            const auto code = cut.waitForExit();
            ASSERT_TRUE(code.has_value());
            EXPECT_EQ(*code, 0u);
        }
        ASSERT_TRUE(Exists(source + ".1"));
        // Removed so that the comparison at the end can only succeed with a file the join wrote.
        Remove(source);
        {
            Brolo join(L"\"" + Windows(source + ".0") + L"\"");
            const HWND box = join.waitForDialog();
            ASSERT_NE(box, nullptr);
            EXPECT_NE(DialogText(box).find(Text(Msg::CmdJoinDone, "ingles")), std::string::npos) << DialogText(box);
            Press(box, IDOK);
            const auto code = join.waitForExit();
            ASSERT_TRUE(code.has_value());
            EXPECT_EQ(*code, 0u);
        }
        EXPECT_EQ(ReadFile(source), bytes);
    }
    // A job does not write the association; only an interactive start does.
    EXPECT_FALSE(RegistryText(L"Software\\Classes\\.0", nullptr).has_value());
}

// The box of that process whose text holds `words`, once it is up.
HWND DialogSaying(const Brolo &brolo, const std::string &words) {
    // Like waitForDialog, but it goes on past boxes with other words. That matters where one box
    // follows another and the first may still be closing.
    HWND found = nullptr;
    WaitFor([&] {
        found = TopWindow(brolo.id(), L"#32770");
        return found != nullptr && DialogText(found).find(words) != std::string::npos;
    });
    // After a wait that ran out, found may hold a box that says something else, so the words are
    // checked once more before it is returned.
    return found != nullptr && DialogText(found).find(words) != std::string::npos ? found : nullptr;
}

// As a double-click starts it, every box answered with Enter: a set short of
// a part that its recovery file can rebuild comes back whole; a damaged set
// without one leaves its bytes apart, never under the file's name.
TEST_F(FrontEnd, ADoubleClickedDamagedSetByEnterAlone) {
    const std::string folder = WorkFolder("rescue work");
    const std::string source = folder + "\\film.bin";
    const std::vector<char> bytes = RandomBytes(2500000, 21);
    // The empty ending is the source itself. A recovery file or a partial result from an earlier
    // run would change what the join finds, so these go too.
    for (const char *leftover : {"", ".0", ".1", ".2", ".rec1", ".brolo-partial"})
        Remove(source + leftover);
    WriteFile(source, bytes);
    RunHost quiet;
    // The set is made in the test's own process, without a window. 2500000 bytes at 1000000 a part
    // give .0 and .1 in full and .2 with the last 500000. The final 1 asks for a recovery file;
    // the second set below is made with 0.
    ASSERT_TRUE(SplitFiles({source, 1000000, folder, true, 1}, quiet).good());
    Remove(source);
    Remove(source + ".1");
    {
        Brolo join(L"\"" + Windows(source + ".0") + L"\"");
        const HWND question = DialogSaying(join, "Rebuild and join?");
        ASSERT_NE(question, nullptr);
        EXPECT_NE(DialogText(question).find("film.bin.1"), std::string::npos) << DialogText(question);
        // Enter goes to the dialog itself and so takes its default answer, as for a user who never
        // touches the mouse.
        Key(question, VK_RETURN);
        const HWND result = DialogSaying(join, "Rebuilt from the recovery files: film.bin.1");
        ASSERT_NE(result, nullptr);
        EXPECT_NE(DialogText(result).find("The file is joined"), std::string::npos) << DialogText(result);
        Key(result, VK_RETURN);
        const auto code = join.waitForExit();
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, 0u);
    }
    EXPECT_EQ(ReadFile(source), bytes);

    const std::string other = folder + "\\clip.bin";
    for (const char *leftover : {"", ".0", ".1", ".2", ".brolo-partial"})
        Remove(other + leftover);
    WriteFile(other, bytes);
    ASSERT_TRUE(SplitFiles({other, 1000000, folder, true, 0}, quiet).good());
    Remove(other);
    std::vector<char> damaged = ReadFile(other + ".1");
    // Flips a single bit. The part keeps its size, so only a check of its contents can tell that
    // it is damaged.
    damaged[100] ^= 1;
    WriteFile(other + ".1", damaged);
    {
        Brolo join(L"\"" + Windows(other + ".0") + L"\"");
        const HWND result = DialogSaying(join, "clip.bin.brolo-partial");
        ASSERT_NE(result, nullptr);
        Key(result, VK_RETURN);
        const auto code = join.waitForExit();
        ASSERT_TRUE(code.has_value());
        // Here the result is code 1, whereas the rebuilt set above ended with 0.
        EXPECT_EQ(*code, 1u);
    }
    EXPECT_FALSE(Exists(other));
    // The damage changed a bit and took no bytes away, so the file set apart is as long as the
    // original.
    EXPECT_EQ(ReadFile(other + ".brolo-partial").size(), bytes.size());
}

TEST_F(FrontEnd, ALaterStartHandsItsFileToTheRunningWindow) {
    const std::string folder = WorkFolder("hand over work");
    const std::string source = folder + "\\handed.bin";
    const std::vector<char> bytes = RandomBytes(1200000, 5);
    WriteFile(source, bytes);
    Remove(source + ".0");
    Remove(source + ".1");
    {
        // A command-line job makes the parts. It has to end before the window below is started,
        // and the source is then removed so that the join must write it again.
        Brolo cut(L"\"" + Windows(source) + L"\"");
        Press(cut.waitForDialog(), IDOK);
        ASSERT_TRUE(cut.waitForExit().has_value());
    }
    Remove(source);

    Brolo first;
    const HWND main = first.waitForWindow();
    ASSERT_NE(main, nullptr);
    {
        Brolo later(L"\"" + Windows(source + ".0") + L"\"");
        // The later process ends by itself with code 0 and without a window; its work shows up in
        // the first one.
        const auto code = later.waitForExit();
        ASSERT_TRUE(code.has_value()) << "the later start did not end";
        EXPECT_EQ(*code, 0u);
        EXPECT_EQ(later.window(), nullptr);
    }
    // Asked of the first process, which proves that the running window did the join.
    const HWND box = first.waitForDialog();
    ASSERT_NE(box, nullptr);
    EXPECT_NE(DialogText(box).find(Text(Msg::CmdJoinDone, "ingles")), std::string::npos) << DialogText(box);
    Press(box, IDOK);
    EXPECT_EQ(ReadFile(source), bytes);
    CloseAndWait(first, main);
}

// The shadow's strips of a process, right strip first, as rectangles on the screen.
std::vector<window::Rect> ShadowStrips(DWORD process) {
    std::vector<window::Rect> strips;
    for (HWND hwnd : WindowsOfProcess(process, L"Brolo.Shadow", true))
        if ((GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) != 0) {
            RECT rect{};
            GetWindowRect(hwnd, &rect);
            strips.push_back({rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top});
        }
    // The order in which windows are enumerated changes with their stacking, so the strips are
    // sorted by height. The one at the right runs down the window and is the taller, the one at
    // the bottom is low and wide.
    std::sort(strips.begin(), strips.end(),
              [](const window::Rect &a, const window::Rect &b) { return a.height > b.height; });
    return strips;
}

TEST_F(FrontEnd, TheShadowFollowsTheWindow) {
    Brolo brolo;
    const HWND main = brolo.waitForWindow();
    ASSERT_NE(main, nullptr);
    // Worked out anew at each call from where the window is now, right strip first to match the
    // order of ShadowStrips.
    const auto expected = [&] {
        RECT frame{};
        GetWindowRect(main, &frame);
        const window::Rect outer{frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top};
        return std::vector<window::Rect>{window::RightStripRect(outer, window::kShadowDepth),
                                         window::BottomStripRect(outer, window::kShadowDepth)};
    };
    EXPECT_TRUE(WaitFor([&] { return ShadowStrips(brolo.id()) == expected(); }));
    // Named for what they are, not unnamed windows beside the real one.
    for (HWND strip : WindowsOfProcess(brolo.id(), L"Brolo.Shadow", true))
        EXPECT_EQ(Utf8(TextOf(strip)), "The window's shadow");
    // The two zeros are a size that SWP_NOSIZE tells Windows to ignore; only the position changes.
    SetWindowPos(main, nullptr, 40, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(WaitFor([&] {
        RECT frame{};
        GetWindowRect(main, &frame);
        // The new position is part of the condition. Without it, strips still matching the old
        // place would satisfy the wait before the window had moved.
        return frame.left == 40 && ShadowStrips(brolo.id()) == expected();
    }));
    ShowWindow(main, SW_MINIMIZE);
    EXPECT_TRUE(WaitFor([&] { return ShadowStrips(brolo.id()).empty(); })) << "the strips hide with the window";
    ShowWindow(main, SW_RESTORE);
    EXPECT_TRUE(WaitFor([&] { return ShadowStrips(brolo.id()) == expected(); }));
    CloseAndWait(brolo, main);
}

// Compiled help opens in the help viewer's stand-in while this lives; the
// prefix's own association comes back afterwards.
class HelpOpener {
public:
    // Points the .chm ending at a class of the test's own, whose open command runs the logging
    // program. It has to be constructed before the Brolo it is meant for, because the log's path
    // reaches the processes through the inherited environment.
    explicit HelpOpener(const std::wstring &log) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, L".chm", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
            ERROR_SUCCESS) {
            wchar_t old[256] = {};
            DWORD bytes = sizeof(old);
            // If the key has no default value, old_ stays empty and the destructor takes that as
            // "there was none".
            if (RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE *>(old), &bytes) == ERROR_SUCCESS)
                old_ = old;
            SetDefault(key, L"Brolo.TestHelp");
            RegCloseKey(key);
        }
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, L"Brolo.TestHelp\\shell\\open\\command", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr) == ERROR_SUCCESS) {
            SetDefault(key, L"\"" + BuiltProgram("BROLO_HELP_LOGGER") + L"\" \"%1\"");
            RegCloseKey(key);
        }
        SetEnvironmentVariableW(L"BROLO_HELP_LOG", log.c_str());
    }
    // Undoes the constructor: the test's class is deleted, and the old default is put back, or the
    // value removed if there was none before.
    ~HelpOpener() {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Brolo.TestHelp");
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L".chm", 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
            if (old_.empty())
                RegDeleteValueW(key, nullptr);
            else
                SetDefault(key, old_);
            RegCloseKey(key);
        }
        SetEnvironmentVariableW(L"BROLO_HELP_LOG", nullptr);
    }

private:
    // A null value name means the key's default value. The size is in bytes and includes the
    // terminating null.
    static void SetDefault(HKEY key, const std::wstring &value) {
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    std::wstring old_;
};

// Without a separator, find_last_of gives npos, and npos + 1 wraps to 0, so the whole string comes
// back.
std::string FileNamePart(const std::string &path) { return path.substr(path.find_last_of("\\/") + 1); }

// Chooses a language from the logo's menu by keys: the Menu key, then down to its entry.
void ChooseLanguage(const Brolo &brolo, HWND main, std::string_view languageId) {
    // Counts the presses of Down that reach the entry: the first press lands on the first visible
    // entry, so the third visible one takes 3. Hidden entries are passed over, because the menu
    // does not show them. The language must be one that the menu offers.
    int downs = 0;
    for (const window::LanguageEntry &entry : window::LanguageMenu()) {
        if (entry.visible)
            ++downs;
        if (entry.languageId == languageId)
            break;
    }
    // While another program is in front no control has the focus, and the key then goes to the
    // main window.
    Key(brolo.focused() != nullptr ? brolo.focused() : main, VK_APPS);
    // #32768 is the system's class for popup menus. The arrows may only be posted once the menu is
    // up, or the window would get them as ordinary keys.
    ASSERT_TRUE(WaitFor([&] { return TopWindow(brolo.id(), L"#32768") != nullptr; })) << "no menu opened";
    // An open menu takes the keyboard messages of its thread whichever window they are addressed
    // to, so sending them to the main window is enough.
    for (int i = 0; i < downs; ++i)
        Key(main, VK_DOWN);
    Key(main, VK_RETURN);
    // The closed menu shows that the choice was taken. The new texts may follow a little later, so
    // callers wait for those themselves.
    ASSERT_TRUE(WaitFor([&] { return TopWindow(brolo.id(), L"#32768") == nullptr; }));
}

TEST_F(FrontEnd, TheFocusComesBackWithTheWindow) {
    // Another program in front, then brolo.exe again: the control that had
    // the focus has it again, so Enter and Space work without a Tab first.
    const auto Pump = [] {
        // The test owns a window here, and a window whose thread handles no messages cannot be
        // activated properly. The waits below therefore empty the queue at each poll.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    };
    Brolo brolo;
    const HWND main = brolo.waitForWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(brolo.waitForFocusOn(main, "caja2"));
    // Moved off the box that has the focus at the start, so that finding it on caja1 later shows a
    // focus brought back and not one set afresh.
    Key(brolo.focused(), VK_TAB);
    ASSERT_TRUE(brolo.waitForFocusOn(main, "caja1"));
    const HWND other = CreateWindowExW(0, L"STATIC", L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                       200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    ASSERT_TRUE(WaitFor([&] {
        Pump();
        return GetForegroundWindow() == other;
    }));
    // A thread has no focus window while another process is in front. This proves that the focus
    // was really lost before it is expected to return.
    ASSERT_TRUE(WaitFor([&] { return brolo.focused() == nullptr; })) << "brolo.exe kept the focus";
    SetForegroundWindow(main);
    ASSERT_TRUE(WaitFor([&] {
        Pump();
        return GetForegroundWindow() == main;
    }));
    EXPECT_TRUE(brolo.waitForFocusOn(main, "caja1"));
    DestroyWindow(other);
    CloseAndWait(brolo, main);
}

TEST_F(FrontEnd, TheWholeClientAreaIsPainted) {
    Brolo brolo;
    const HWND main = brolo.waitForWindow();
    ASSERT_NE(main, nullptr);
    // The focus on the first box is the sign that the window has finished starting, before its
    // pixels are judged.
    ASSERT_TRUE(brolo.waitForFocusOn(main, "caja2"));
    ExpectLastRowsPainted(main);
    CloseAndWait(brolo, main);
}

// The pixels of a control and a few around it, as the window shows them now.
std::vector<COLORREF> PixelsOf(HWND control) {
    // Read from the top-level window, not the control, because a focus mark may lie around the
    // control and so outside its own area.
    const HWND top = GetAncestor(control, GA_ROOT);
    RECT rect{};
    GetClientRect(control, &rect);
    MapWindowPoints(control, top, reinterpret_cast<POINT *>(&rect), 2);
    std::vector<COLORREF> pixels;
    const HDC dc = GetDC(top);
    // Three pixels more on each side: a control of 20 by 10 gives 26 * 16 = 416 pixels. The pixels
    // come row by row, so two pictures of the same control can be compared as vectors.
    for (LONG y = rect.top - 3; y < rect.bottom + 3; ++y)
        for (LONG x = rect.left - 3; x < rect.right + 3; ++x)
            pixels.push_back(GetPixel(dc, x, y));
    ReleaseDC(top, dc);
    return pixels;
}

TEST_F(FrontEnd, AFocusedCheckBoxShowsItsFocus) {
    // Reached by Tab, a check box shows a focus mark; left, it shows none.
    const std::string folder = WorkFolder("focus work");
    const std::string source = folder + "\\small.bin";
    WriteFile(source, RandomBytes(150000, 5));
    Brolo brolo;
    const HWND main = brolo.waitForWindow();
    ASSERT_NE(main, nullptr);
    const auto focusIs = [&](std::string_view name) { return brolo.waitForFocusOn(main, name); };
    ASSERT_NO_FATAL_FAILURE(OpenCutPanelByKeys(brolo, main, VK_RETURN, source));
    const HWND box = ControlOf(main, "chkOrigen");
    // Gives the newly opened panel time to finish painting, since the picture taken next is the
    // reference for "no mark" in the rest of the test.
    Sleep(300);
    const std::vector<COLORREF> unfocused = PixelsOf(box);
    Key(brolo.focused(), VK_TAB);
    ASSERT_TRUE(focusIs("txtSegSize"));
    Key(brolo.focused(), VK_TAB);
    ASSERT_TRUE(focusIs("chkOrigen"));
    EXPECT_TRUE(WaitFor([&] { return PixelsOf(box) != unfocused; })) << "no focus mark";
    // The second reference; after the cues are hidden and shown again the box must look exactly
    // like this.
    const std::vector<COLORREF> marked = PixelsOf(box);
    // The keyboard cues hide focus marks (as the system does for a user who
    // asked for that, until a key is pressed), and the next key shows them.
    SendMessageW(main, WM_CHANGEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
    EXPECT_TRUE(WaitFor([&] { return PixelsOf(box) == unfocused; })) << "the cues were not honoured";
    // Shift counts as a key press but neither moves the focus nor changes the check, so the only
    // thing that may change is the mark.
    Key(brolo.focused(), VK_SHIFT);
    EXPECT_TRUE(WaitFor([&] { return PixelsOf(box) == marked; })) << "a key did not bring the mark back";
    Key(brolo.focused(), VK_TAB);
    ASSERT_FALSE(focusIs("chkOrigen") && brolo.focused() == box);
    EXPECT_TRUE(WaitFor([&] { return PixelsOf(box) == unfocused; })) << "the mark stayed";
    CloseAndWait(brolo, main);
}

TEST_F(FrontEnd, TheMenuKeyOpensTheLanguageMenu) {
    Brolo brolo;
    const HWND main = brolo.waitForWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(brolo.waitForFocusOn(main, "caja2"));
    ChooseLanguage(brolo, main, "castellano");
    const auto spanish = OwnText(Msg::CapTitle, "castellano");
    ASSERT_TRUE(spanish.has_value());
    // The title is awaited because the language changes after the menu has closed; the caption is
    // read once the title has changed.
    EXPECT_TRUE(WaitFor([&] { return Utf8(TextOf(main)) == *spanish; })) << Utf8(TextOf(main));
    EXPECT_EQ(Utf8(TextOf(ControlOf(main, "lblCortar"))), Text(Msg::CapLblCortar, "castellano"));
    CloseAndWait(brolo, main);
    EXPECT_EQ(RegistryText(L"Software\\9kta\\qlng", L"qcountry"), L"castellano");
}

TEST_F(FrontEnd, RunsFromAFolderNamedInAnyScript) {
    // Installed under a name the ANSI code page has (José) and one it has
    // not (Cyrillic): the association names the program where it is, F1
    // opens the help beside it, and the language chosen is kept.
    const std::wstring built = ProgramPath();
    // Keeps the closing backslash, so file names can be added directly.
    const std::wstring builtFolder = built.substr(0, built.find_last_of(L'\\') + 1);
    const std::string log = WorkFolder("help") + "\\opened.txt";
    HelpOpener opener(Windows(log));
    for (const char *name : {"Jos\xc3\xa9", "\xd0\x90\xd0\xbd\xd0\xbd\xd0\xb0 \xd0\xae\xd0\xbb\xd0\xb8\xd1\x8f"}) {
        SCOPED_TRACE(name);
        const std::string folder = WorkFolder(name) + "\\";
        // The two help files are those expected for the languages used here, English and Spanish.
        // FALSE lets the copy replace files left by an earlier run.
        for (const wchar_t *file : {L"brolo.exe", L"pim.chm", L"brolo.chm"})
            ASSERT_TRUE(CopyFileW((builtFolder + file).c_str(), (Windows(folder) + file).c_str(), FALSE)) << Utf8(file);
        const std::wstring program = Windows(folder) + L"brolo.exe";
        // SetUp runs once for the whole test, and the first round leaves Spanish stored, so each
        // round sets English again.
        SetLanguage(L"ingles");
        Remove(log);
        {
            Brolo brolo(L"", program);
            const HWND main = brolo.waitForWindow();
            ASSERT_NE(main, nullptr);
            ASSERT_TRUE(brolo.waitForFocusOn(main, "caja2"));
            EXPECT_EQ(RegistryText(L"Software\\Classes\\Brolo\\shell\\open\\command", nullptr),
                      L"\"" + program + L"\" \"%1\"");
            EXPECT_EQ(RegistryText(L"Software\\Classes\\Brolo\\defaulticon", nullptr), program + L",0");
            Key(brolo.focused(), VK_F1);
            std::vector<char> opened;
            // The help is opened by a separate process, so the log may appear late; a missing or
            // empty log just means another poll.
            ASSERT_TRUE(WaitFor([&] { return !(opened = ReadFile(log)).empty(); })) << "no help file was opened";
            // The full path is compared, which shows that the help came from the folder of the
            // copy and not from that of the built program.
            EXPECT_EQ(std::string(opened.begin(), opened.end()), folder + "pim.chm\n");
            ChooseLanguage(brolo, main, "castellano");
            CloseAndWait(brolo, main);
        }
        EXPECT_EQ(RegistryText(L"Software\\9kta\\qlng", L"qcountry"), L"castellano");
        // A second start of the same copy shows that the language is read back from the registry
        // and not just written there.
        Brolo again(L"", program);
        const HWND main = again.waitForWindow();
        ASSERT_NE(main, nullptr);
        EXPECT_TRUE(WaitFor([&] { return Utf8(TextOf(main)) == OwnText(Msg::CapTitle, "castellano"); }))
            << "the language chosen was not kept";
        CloseAndWait(again, main);
    }
    // The association of the built program, as the other tests expect it.
    Brolo brolo;
    const HWND main = brolo.waitForWindow();
    ASSERT_NE(main, nullptr);
    CloseAndWait(brolo, main);
}

TEST_F(FrontEnd, F1OpensTheCompiledHelpOfTheLanguage) {
    const std::string log = WorkFolder("help") + "\\opened.txt";
    HelpOpener opener(Windows(log));
    const std::string programFolder = Utf8(ProgramPath().substr(0, ProgramPath().find_last_of(L'\\') + 1));
    Remove(log);
    Brolo brolo;
    const HWND main = brolo.waitForWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(brolo.waitForFocusOn(main, "caja2"));
    const std::pair<const char *, const char *> cases[] = {
        {"ingles", "pim.chm"}, {"aleman", "mert.chm"}, {"castellano", "brolo.chm"}, {"catalan", "catalan.chm"},
        {"frances", "trune.chm"}, {"italiano", "pim.chm"}};
    // How many help files were opened so far. The log is not emptied between the languages and
    // gains one line for each, so the next one is in when it has seen + 1 lines.
    std::size_t seen = 0;
    for (const auto &[language, chm] : cases) {
        SCOPED_TRACE(language);
        ChooseLanguage(brolo, main, language);
        // The help viewer may have taken the activation: the key goes to the window then.
        Key(brolo.focused() != nullptr ? brolo.focused() : main, VK_F1);
        std::string opened;
        ASSERT_TRUE(WaitFor([&] {
            const std::vector<char> text = ReadFile(log);
            opened.assign(text.begin(), text.end());
            return std::count(opened.begin(), opened.end(), '\n') == static_cast<long>(seen + 1);
        })) << "no help file was opened";
        ++seen;
        // Drops the last newline. FileNamePart then cuts after the last separator in the whole
        // log, so it gives the newest entry: two lines ending in pim.chm and mert.chm yield
        // mert.chm.
        opened.pop_back();
        EXPECT_EQ(FileNamePart(opened), chm);
        EXPECT_TRUE(Exists(programFolder + chm)) << "the help file lies beside the program";
    }
    CloseAndWait(brolo, main);
    // Basque, which the menu does not offer, has no help file: a box says
    // where to find one, and nothing opens.
    SetLanguage(L"euskera");
    // Removed after the first run has closed, so that a log found at the end could only come from
    // this start.
    Remove(log);
    Brolo basque;
    const HWND window = basque.waitForWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(basque.waitForFocusOn(window, "caja2"));
    Key(basque.focused(), VK_F1);
    const HWND box = basque.waitForDialog();
    ASSERT_NE(box, nullptr);
    // The box must name the web address, which shows that it is the notice about the help and not
    // some other message.
    EXPECT_NE(DialogText(box).find(window::kWebAddress), std::string::npos) << DialogText(box);
    Press(box, IDOK);
    EXPECT_FALSE(Exists(log));
    CloseAndWait(basque, window);
}

} // namespace
} // namespace brolo::win32
