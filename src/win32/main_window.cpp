/*
 * Builds the main window from native controls laid out by the portable layer's table, and answers
 * that layer's requests for boxes, folders and progress. A Made entry, found by name or by handle,
 * stands for each control; panels, faces and strips also own a Dib, which canvases paint and the
 * paint messages copy out. Clicks come through WM_COMMAND and keys through PreTranslate, and lead
 * to Commands, the menu or the help. The constructor makes the controls hidden with their window,
 * startUp then paints, words and shows them, and changeDpi lays them out again from the same
 * table.
 */
#include "main_window.h"

#include "keyboard.h"
#include "pictures.h"
#include "messages.h"
#include "product.h"
#include "startup.h"
#include "text_codec.h"

#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace brolo::win32 {
namespace {

constexpr const wchar_t *kSurfaceClass = L"Brolo.Surface";
// A language's item id is this plus its index in LanguageMenu(), so up to 100 entries fit before
// the ids reach the help item's.
constexpr UINT kMenuLanguage = 1000;
constexpr UINT kMenuHelp = 1100;
constexpr UINT_PTR kPaintTimer = 1;
constexpr UINT kPaintTimerMs = 300;
constexpr UINT_PTR kFaceSubclass = 1;
constexpr UINT_PTR kEditSubclass = 2;
constexpr UINT_PTR kOptionSubclass = 3;
// A later start's message is handled after its sender has been answered.
constexpr UINT kHandedOver = WM_APP + 1;

// Set by the constructor and cleared by the destructor. The free procedures and PreTranslate have
// no object of their own and reach the window through it, so they test it for null.
MainWindow *TheWindow = nullptr;

std::wstring W(std::string_view utf8) { return WideOfUtf8(std::string(utf8)); }

// One brush for each colour, kept for the run. Windows does not free the brush a WM_CTLCOLOR
// message returns, so a new one at every painting would use up GDI handles.
HBRUSH SolidBrush(window::Colour colour) {
    static std::map<COLORREF, HBRUSH> brushes;
    const COLORREF ref = Ref(colour);
    auto [at, added] = brushes.try_emplace(ref, nullptr);
    if (added)
        at->second = CreateSolidBrush(ref);
    return at->second;
}

// A window's rectangle in its parent's (or another window's) client coordinates.
RECT RectIn(HWND hwnd, HWND parent) {
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    // A RECT is two points in memory, so mapping 2 points converts both corners; the null source
    // means screen coordinates.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

window::Colour ColourOf(COLORREF ref) {
    return {GetRValue(ref), GetGValue(ref), GetBValue(ref)};
}

// Dispatches what is waiting, the window's keys first; false once the program quits.
bool DispatchPending() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam)); // for the loop that ends the program
            return false;
        }
        if (!PreTranslate(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

// Waits in the message loop, so the window stays as responsive.
void WaitMilliseconds(DWORD milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
        // Sleeps until a message comes or the time left has passed. The time left shrinks at each
        // turn: of 170 ms, a message after 50 leaves a wait of 120. Clicks and timers are
        // dispatched meanwhile, so callers must expect to be entered again.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        if (!DispatchPending())
            return;
    }
}

// The characters a box takes, typed or pasted, by the layer's rules.
bool Allowed(std::string_view control, wchar_t c, const std::wstring &kept) {
    if (control == window::controls::txtSegSize)
        return window::SizeCharacter(c, kept.find(L'.') != std::wstring::npos);
    if (control == window::controls::Txt_Folder)
        return window::FolderNameCharacter(c);
    return true;
}

std::wstring WindowText(HWND hwnd) {
    // Room for the terminator is added for the call, then the text is cut to the count really
    // copied, which leaves the terminator out and may be less than the length first announced.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The user's choice to see keyboard cues at all times.
bool KeyboardCuesAlwaysShown() {
    BOOL shown = FALSE;
    // A failed call counts as cues not always shown.
    return SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &shown, 0) && shown;
}

// Whether focus marks show now: the keyboard cues hide them until the
// keyboard is used, where the user has asked for that. The window keeps the
// state itself as well as the system does (Wine's keeps none).
bool FocusMarksShow(HWND hwnd) {
    // A set UISF_HIDEFOCUS bit means hidden. The marks show when neither the system's state nor
    // the window's own says hidden.
    return (SendMessageW(hwnd, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) == 0 &&
           (TheWindow == nullptr || !TheWindow->focusMarksHidden());
}

// Check boxes and radio buttons here are their square or circle alone, with
// no caption of their own around which the system would draw its focus
// mark: the focused one gets a clear frame of its own (visible focus), in
// the text colour, drawn over what the system painted.
LRESULT CALLBACK OptionProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS || message == WM_UPDATEUISTATE) {
        // The system handles the change first; the redraw then makes the frame below appear or go
        // away with the focus or the cue state.
        const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return result;
    }
    if (message != WM_PAINT || GetFocus() != hwnd || !FocusMarksShow(hwnd))
        return DefSubclassProc(hwnd, message, wParam, lParam);
    // The system's painting must be finished before the frame goes on, or it would cover it. The
    // frame uses a DC from GetDC because the paint DC has been given back by then.
    const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
    RECT client{};
    GetClientRect(hwnd, &client);
    const HDC dc = GetDC(hwnd);
    const HBRUSH mark = CreateSolidBrush(RGB(255, 255, 255));
    // FrameRect draws a line one pixel wide, so two frames, the second one pixel further in, make
    // a mark two pixels thick: on a 16 by 16 box, 0 to 16 and then 1 to 15.
    for (int inset = 0; inset < 2; ++inset) {
        RECT frame{client.left + inset, client.top + inset, client.right - inset, client.bottom - inset};
        FrameRect(dc, &frame, mark);
    }
    DeleteObject(mark);
    ReleaseDC(hwnd, dc);
    return result;
}

// Refuses characters before the edit control sees them. data is the control's entry in the layout
// table, passed by build, so the table must live as long as the box. Codes below 0x20, such as
// Backspace and the Ctrl letters, pass through unfiltered.
LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    const std::string_view name = reinterpret_cast<const window::Control *>(data)->name;
    if (message == WM_CHAR && wParam >= 0x20) {
        // What is selected goes away with the key, so it does not count.
        std::wstring kept = WindowText(hwnd);
        DWORD from = 0, to = 0;
        SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        // With the point of "1.5" selected, from is 1 and to is 2, so kept becomes "15" and a new
        // point is judged as the first one.
        if (to > from && to <= kept.size())
            kept.erase(from, to - from);
        if (!Allowed(name, static_cast<wchar_t>(wParam), kept))
            return 0;
    }
    if (message == WM_PASTE) {
        std::wstring pasted;
        if (OpenClipboard(hwnd)) {
            if (HANDLE clip = GetClipboardData(CF_UNICODETEXT)) {
                // The memory belongs to the clipboard, so the text is copied before it is unlocked
                // and the clipboard closed.
                if (const auto *text = static_cast<const wchar_t *>(GlobalLock(clip))) {
                    pasted = text;
                    GlobalUnlock(clip);
                }
            }
            CloseClipboard();
        }
        std::wstring kept = WindowText(hwnd), taken;
        // Characters are judged one by one against the text plus those already taken, so a second
        // point within the pasted text is judged with the first one counted. Refused characters
        // drop out and the rest go in.
        for (wchar_t c : pasted)
            if (Allowed(name, c, kept + taken))
                taken += c;
        // TRUE lets the user undo the paste. The message is answered here, since the control's own
        // handling would insert the unfiltered text as well.
        SendMessageW(hwnd, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(taken.c_str()));
        return 0;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

// The faces' labels send their colours to the face; the window answers them.
LRESULT CALLBACK FaceProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == WM_CTLCOLORSTATIC && TheWindow != nullptr)
        return SendMessageW(GetParent(hwnd), WM_CTLCOLORSTATIC, wParam, lParam);
    // Nothing is erased, because drawFace copies a full picture over the face; erasing first would
    // flicker.
    if (message == WM_ERASEBKGND)
        return 1;
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

// True for the controls whose window text copies their label's. build sets that text and setText
// keeps it in step, and both must choose the same controls.
bool NamedByItsLabel(const window::Control &control) {
    return (control.role == window::Role::Face || control.role == window::Role::Check) && !control.labelledBy.empty();
}

// GetKeyState is negative while a key is down. Enter and Space count only without Shift, Ctrl or
// Alt, so Ctrl+Enter becomes Other, while Escape, F1 and the menu key count with any of them.
window::Key KeyOf(const MSG &message) {
    const bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0,
               alt = GetKeyState(VK_MENU) < 0;
    const bool plain = !shift && !control && !alt;
    switch (message.wParam) {
    case VK_RETURN:
        return plain ? window::Key::Enter : window::Key::Other;
    case VK_SPACE:
        return plain ? window::Key::Space : window::Key::Other;
    case VK_ESCAPE:
        return window::Key::Escape;
    case VK_APPS:
        return window::Key::Menu;
    case VK_F10:
        return shift && !control && !alt ? window::Key::ShiftF10 : window::Key::Other;
    case VK_F1:
        return window::Key::F1;
    default:
        return window::Key::Other;
    }
}

} // namespace

// Both message loops, Run's and DispatchPending's, call this before they translate a message; true
// means the key has been used up.
bool PreTranslate(MSG &message) { return TheWindow != nullptr && TheWindow->onKey(message); }

// ---- The engines' host ----

void Win32Host::setBusyPointer(bool busy) {
    busy_ = busy;
    // Changes the pointer at once, without waiting for the mouse to move; on later moves the
    // window's WM_SETCURSOR answer decides.
    SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

window::BoxAnswer Win32Host::presentBox(const window::MessageBox &box) {
    // A window that is not visible is no use as owner, so the box then stands alone and gets the
    // foreground flags below.
    HWND owner = window != nullptr && IsWindowVisible(window->handle()) ? window->handle() : nullptr;
    const bool hide = box.hideWindow && owner != nullptr;
    if (hide) {
        ShowWindow(owner, SW_HIDE);
        // The box must not be owned by the window just hidden. A null owner also brings it to the
        // front through the flags below.
        owner = nullptr;
    }
    UINT flags = box.buttons == window::BoxButtons::YesNo ? MB_YESNO : MB_OK;
    switch (box.icon) {
    case window::BoxIcon::Information:
        flags |= MB_ICONINFORMATION;
        break;
    case window::BoxIcon::Warning:
        flags |= MB_ICONWARNING;
        break;
    case window::BoxIcon::Question:
        flags |= MB_ICONQUESTION;
        break;
    case window::BoxIcon::Stop:
        flags |= MB_ICONERROR;
        break;
    }
    // The second button is No, so Enter pressed at once answers No where that is the default asked
    // for.
    if (box.buttons == window::BoxButtons::YesNo && box.defaultAnswer == window::BoxAnswer::No)
        flags |= MB_DEFBUTTON2;
    // Without a window of its own (the command-line job) the box comes to the front.
    if (owner == nullptr)
        flags |= MB_SETFOREGROUND | MB_TOPMOST;
    const int answer = MessageBoxW(owner, W(box.text).c_str(), W(box.title).c_str(), flags);
    if (hide) {
        // Shown again without being activated, then painted with its controls before this returns,
        // since the caller may go on working without a message loop.
        ShowWindow(window->handle(), SW_SHOWNA);
        RedrawWindow(window->handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    // A box with OK alone answers Ok however it was closed. In a Yes/No box anything but IDYES, a
    // failed call included, counts as No.
    if (box.buttons != window::BoxButtons::YesNo)
        return window::BoxAnswer::Ok;
    return answer == IDYES ? window::BoxAnswer::Yes : window::BoxAnswer::No;
}

std::string Win32Host::browseFolder(const std::string &title, const std::string &startIn) {
    // The tests answer here: the shell's browser has no box to type a path
    // into. Where it would have opened is told to them through the variable's twin.
    if (const char *given = std::getenv("BROLO_FOLDER_CHOICE_FOR_TESTS"); given != nullptr && *given != '\0') {
        if (const char *told = std::getenv("BROLO_FOLDER_NEAR_FOR_TESTS"); told != nullptr && *told != '\0')
            if (FILE *file = _wfopen(W(told).c_str(), L"wb")) {
                std::fwrite(startIn.data(), 1, startIn.size(), file);
                std::fclose(file);
            }
        return given;
    }
    const std::wstring wideTitle = W(title);
    const std::wstring wideStart = W(startIn);
    BROWSEINFOW browse{};
    browse.hwndOwner = window != nullptr ? window->handle() : nullptr;
    browse.lpszTitle = wideTitle.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    // The root stays the computer's; the source's folder is the one selected.
    browse.lParam = reinterpret_cast<LPARAM>(wideStart.c_str());
    browse.lpfn = [](HWND dialog, UINT message, LPARAM, LPARAM data) -> int {
        // The folder can be selected once the dialog is initialized. TRUE says that data is a path
        // and not an item list; an empty path leaves the dialog's own choice.
        if (message == BFFM_INITIALIZED && data != 0 && *reinterpret_cast<const wchar_t *>(data) != L'\0')
            SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
        return 0;
    };
    std::string chosen;
    if (PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&browse)) {
        std::wstring path(32768, L'\0');
        // On success the buffer is cut at its first NUL. A cancelled dialog, or an item without a
        // path, leaves chosen empty, which is how the caller learns that nothing was picked.
        if (SHGetPathFromIDListEx(list, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT)) {
            path.resize(wcslen(path.c_str()));
            chosen = Utf8OfWide(path.c_str());
        }
        // The shell hands the item list over to its caller, who frees it whether or not it had a
        // path.
        CoTaskMemFree(list);
    }
    return chosen;
}

bool Win32Host::option(window::Option which) const {
    const std::string_view control = window::OptionControl(which);
    // Without a window (the command-line job) the box as laid out.
    return window != nullptr ? window->checked(control) : window::FindControl(control)->checked;
}

void Win32Host::drawProgress(std::int16_t &percent, window::ProgressStrip strip) {
    // percent is the caller's own variable and may be changed here: without a window, 130 comes
    // back as 100 and nothing is drawn.
    if (window != nullptr)
        window->drawProgress(window::StripControl(strip), percent);
    else if (percent > 100)
        percent = 100;
}

void Win32Host::processPendingEvents() { DispatchPending(); }

// ---- The window ----

void MainWindow::RegisterClasses(HINSTANCE instance) {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW main{};
    main.cbSize = sizeof(main);
    main.lpfnWndProc = MainProc;
    main.hInstance = instance;
    main.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    main.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    main.lpszClassName = kClassName;
    RegisterClassExW(&main);
    WNDCLASSEXW surface = main;
    surface.lpfnWndProc = SurfaceProc;
    surface.hIcon = nullptr;
    surface.lpszClassName = kSurfaceClass;
    RegisterClassExW(&surface);
}

MainWindow::MainWindow(Win32Host &host, std::string programFolder)
    : host_(host), programFolder_(std::move(programFolder)) {
    // Set before build, since the procedures receive messages while the controls are still being
    // made. host_.window comes last, so the host answers as if it had no window until the controls
    // and commands exist.
    TheWindow = this;
    build();
    commands_ = std::make_unique<window::Commands>(*this, host_, host_.language);
    host_.window = this;
}

MainWindow::~MainWindow() {
    // The shadow goes while its window still exists. Both outside pointers are cleared before
    // DestroyWindow, whose messages still reach handle; the control maps are alive then, as
    // members are destroyed after this body.
    shadow_.reset();
    host_.window = nullptr;
    TheWindow = nullptr;
    if (window_ != nullptr)
        DestroyWindow(window_);
    // The menu is a popup that belongs to no window, so destroying the window does not free it.
    if (menu_ != nullptr)
        DestroyMenu(menu_);
}

// Logical to device pixels, rounded to the nearest: at 120 DPI the scale is 1.25 and 13 becomes 16
// (16.25).
int MainWindow::scaled(int logical) const { return static_cast<int>(std::lround(logical * scale_)); }

void MainWindow::build() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // The system's DPI serves for the first layout; a monitor with another one brings
    // WM_DPICHANGED, and changeDpi does the layout again.
    dpi_ = static_cast<int>(GetDpiForSystem());
    scale_ = dpi_ / 96.0;
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    RECT outer{0, 0, scaled(window::kClientWidth), scaled(window::kClientHeight)};
    // Grows the wanted client area by the frame. left and top turn negative, so the outer size is
    // taken as differences.
    AdjustWindowRectExForDpi(&outer, style, FALSE, 0, static_cast<UINT>(dpi_));
    window_ = CreateWindowExW(0, kClassName, W(window::kWindowTitle).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                              outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance, this);
    // The window has an entry of its own, but no row in the table: its control stays null, which
    // is why users of an entry test control first.
    Made &form = controls_["MainForm"];
    form.hwnd = window_;
    form.background = window::kWindowBackground;
    makeFormPicture(form);
    byWindow_[window_] = &form;

    int id = kFirstControlId;
    for (const window::Control &control : window::MainFormControls()) {
        // A parent is looked up among the controls already made, so the table must list it before
        // its children.
        const HWND parent = control.parent.empty() ? window_ : made(control.parent)->hwnd;
        const window::Rect rect = window::LogicalRect(control);
        const DWORD shown = control.visible ? WS_VISIBLE : 0;
        DWORD childStyle = WS_CHILD | WS_CLIPSIBLINGS | shown | (control.tab > 0 ? WS_TABSTOP : 0);
        DWORD exStyle = 0;
        const wchar_t *className = L"STATIC";
        std::wstring caption = W(control.design);
        const window::Control *owner = window::FindControl(control.parent);
        switch (control.role) {
        case window::Role::Panel:
            className = kSurfaceClass;
            childStyle |= WS_CLIPCHILDREN;
            exStyle |= WS_EX_CONTROLPARENT;
            break;
        case window::Role::Progress:
        case window::Role::Strip:
            className = kSurfaceClass;
            break;
        case window::Role::Face:
            className = L"BUTTON";
            childStyle |= BS_OWNERDRAW;
            break;
        case window::Role::Trigger:
            className = L"BUTTON";
            childStyle |= BS_PUSHBUTTON;
            break;
        case window::Role::Picture:
            className = kSurfaceClass;
            break;
        case window::Role::Label:
        case window::Role::Caption:
            // A label on a face is centred on it; other labels start at the left.
            childStyle |= owner != nullptr && owner->role == window::Role::Face ? SS_CENTER : SS_LEFT;
            break;
        case window::Role::Check:
            className = L"BUTTON";
            childStyle |= BS_AUTOCHECKBOX;
            break;
        case window::Role::Edit:
            className = L"EDIT";
            childStyle |= ES_AUTOHSCROLL |
                          (control.name == window::controls::txtSegSize ? ES_CENTER : ES_LEFT) |
                          (control.readOnly ? ES_READONLY : 0);
            exStyle |= WS_EX_CLIENTEDGE;
            break;
        case window::Role::Radio:
            className = L"BUTTON";
            childStyle |= BS_AUTORADIOBUTTON;
            break;
        }
        // this travels as the creation parameter, which SurfaceProc stores at WM_NCCREATE. The ids
        // count up in table order, and addTooltips reads them back for labels and pictures.
        const HWND hwnd = CreateWindowExW(exStyle, className, caption.c_str(), childStyle, scaled(rect.x),
                                          scaled(rect.y), scaled(rect.width), scaled(rect.height), parent,
                                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)), instance, this);
        Made &entry = controls_[std::string(control.name)];
        // The entry points into the layout table and byWindow_ points at the entry, so neither may
        // move or go while the window lives.
        entry.control = &control;
        entry.hwnd = hwnd;
        byWindow_[hwnd] = &entry;
        entry.background = control.background ? *control.background : window::kWindowBackground;
        entry.artwork = std::string(control.artwork);
        // These kinds, when the table gives them no background, show their parent's picture behind
        // them; colours copies it there.
        entry.transparent = !control.background &&
                            (control.role == window::Role::Label || control.role == window::Role::Caption ||
                             control.role == window::Role::Picture || control.role == window::Role::Check);
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(window::FontOf(control.font), dpi_)), FALSE);
        switch (control.role) {
        case window::Role::Panel:
        case window::Role::Face:
        case window::Role::Progress:
        case window::Role::Strip: {
            // The kinds that are painted by canvas get a bitmap of their own, cleared at once to
            // their background. A Picture gets none, and this sends its painting to the artwork
            // branch of WM_PAINT.
            entry.dib = std::make_unique<Dib>(scaled(rect.width), scaled(rect.height));
            GdiCanvas canvas = canvasOf(entry);
            window::Clear(canvas, entry.background);
            if (control.role == window::Role::Face)
                SetWindowSubclass(hwnd, FaceProc, kFaceSubclass, 0);
            break;
        }
        case window::Role::Check:
        case window::Role::Radio:
            SendMessageW(hwnd, BM_SETCHECK, control.checked ? BST_CHECKED : BST_UNCHECKED, 0);
            SetWindowSubclass(hwnd, OptionProc, kOptionSubclass, 0);
            break;
        case window::Role::Edit:
            SetWindowSubclass(hwnd, EditProc, kEditSubclass, reinterpret_cast<DWORD_PTR>(&control));
            break;
        default:
            break;
        }
        if (!control.enabled)
            EnableWindow(hwnd, FALSE);
    }
    // A face or a check box says the caption beside it to a screen reader:
    // its window text, which a check box too narrow to show it never draws.
    for (const window::Control &control : window::MainFormControls())
        if (NamedByItsLabel(control))
            SetWindowTextW(made(control.name)->hwnd, W(text(control.labelledBy)).c_str());
    // The panels are placed by now, so those outside the client area can be hidden.
    showPanelsInView();

    menu_ = CreatePopupMenu();
    // item counts hidden languages too. With entry 1 hidden, entry 2 still gets 1002, and
    // WM_COMMAND finds LanguageMenu()[2] by subtracting 1000.
    UINT item = kMenuLanguage;
    for (const window::LanguageEntry &entry : window::LanguageMenu()) {
        if (entry.visible)
            AppendMenuW(menu_, MF_STRING, item, W(entry.caption).c_str());
        ++item;
    }
    AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu_, MF_STRING, kMenuHelp, L"Help");
}

void MainWindow::addTooltips() {
    // TTS_ALWAYSTIP shows tips while the window is inactive, and TTS_NOPREFIX keeps an ampersand
    // in the text as it is.
    tooltips_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    for (const window::Control &control : window::MainFormControls()) {
        if (control.tooltip.empty())
            continue;
        const HWND hwnd = made(control.name)->hwnd;
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tooltipTexts_.push_back(W(control.tooltip));
        tool.lpszText = tooltipTexts_.back().data();
        const bool passesTheMouse = control.role == window::Role::Label || control.role == window::Role::Caption ||
                                    control.role == window::Role::Picture;
        if (passesTheMouse) {
            // The mouse goes through it to its parent: the tip is the parent's, over its place.
            tool.uFlags = TTF_SUBCLASS;
            tool.hwnd = GetParent(hwnd);
            tool.uId = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
            tool.rect = RectIn(hwnd, tool.hwnd);
        } else {
            // TTF_IDISHWND makes uId a window handle, so the tip covers that control and needs no
            // rectangle.
            tool.uFlags = TTF_SUBCLASS | TTF_IDISHWND;
            tool.hwnd = window_;
            tool.uId = reinterpret_cast<UINT_PTR>(hwnd);
        }
        SendMessageW(tooltips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

const MainWindow::Made *MainWindow::made(HWND hwnd) const {
    const auto found = byWindow_.find(hwnd);
    return found == byWindow_.end() ? nullptr : found->second;
}

MainWindow::Made *MainWindow::made(HWND hwnd) {
    const auto found = byWindow_.find(hwnd);
    return found == byWindow_.end() ? nullptr : found->second;
}

// Empty for a null handle or one this window did not make, such as a dialog's; "MainForm" for the
// window itself.
std::string_view MainWindow::nameOf(HWND hwnd) const {
    const Made *entry = made(hwnd);
    if (entry == nullptr)
        return {};
    return entry->control != nullptr ? entry->control->name : std::string_view("MainForm");
}

// Null for an unknown name. Callers that use the result without a test rely on the name being in
// the layout table.
MainWindow::Made *MainWindow::made(std::string_view name) {
    const auto found = controls_.find(name);
    return found == controls_.end() ? nullptr : &found->second;
}

const MainWindow::Made *MainWindow::made(std::string_view name) const {
    const auto found = controls_.find(name);
    return found == controls_.end() ? nullptr : &found->second;
}

// The surface must have a Dib, which the canvas only borrows. A canvas must therefore not be kept
// across anything that can run changeDpi, which replaces the Dib.
GdiCanvas MainWindow::canvasOf(Made &surface) {
    RECT client{};
    GetClientRect(surface.hwnd, &client);
    int width = static_cast<int>(std::lround(client.right / scale_));
    int height = static_cast<int>(std::lround(client.bottom / scale_));
    // A control's logical size comes from the table; the size worked back from device pixels
    // serves the window itself, which has no row there.
    if (surface.control != nullptr) {
        const window::Rect rect = window::LogicalRect(*surface.control);
        width = rect.width;
        height = rect.height;
    }
    return GdiCanvas(*surface.dib, width, height, scale_);
}

void MainWindow::repaint(Made &surface) {
    // Paints before it returns, so a pressed look is on the screen when the wait after it begins.
    RedrawWindow(surface.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

LRESULT CALLBACK MainWindow::MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE brings the object given to CreateWindowExW, and it is stored with the window.
    // Messages that come before it find null and get the system's default handling.
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams));
    auto *self = reinterpret_cast<MainWindow *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return self != nullptr ? self->handle(hwnd, message, wParam, lParam, true)
                           : DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::SurfaceProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams));
    auto *self = reinterpret_cast<MainWindow *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // false keeps the surfaces out of the part of handle that moves, closes and activates the
    // window.
    return self != nullptr ? self->handle(hwnd, message, wParam, lParam, false)
                           : DefWindowProcW(hwnd, message, wParam, lParam);
}

// The first switch serves the window and its surfaces alike, since controls on a panel send their
// messages to the panel. The second serves the window alone.
LRESULT MainWindow::handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool isMain) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(hwnd, &paint);
        if (const Made *surface = made(hwnd); surface != nullptr && surface->dib) {
            // Painting is a plain copy: what is to be seen has been drawn into the Dib earlier, so
            // a change there needs an invalidation to show.
            BitBlt(dc, 0, 0, surface->dib->width(), surface->dib->height(), surface->dib->dc(), 0, 0, SRCCOPY);
        } else if (surface != nullptr && !surface->artwork.empty()) {
            // A picture over what its parent shows there.
            colours(dc, hwnd);
            RECT client{};
            GetClientRect(hwnd, &client);
            if (const Dib *art = picture(surface->artwork))
                DrawPicture(dc, *art, 0, 0, client.right, client.bottom);
        }
        // BeginPaint and EndPaint run even with nothing to draw; without them the area stays
        // invalid and WM_PAINT keeps coming.
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        // Says the background is done. WM_PAINT copies a full picture, and erasing before it would
        // flicker.
        return 1;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
        return colours(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_DRAWITEM:
        drawFace(*reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
        return TRUE;
    case WM_NCHITTEST:
        // A picture lets the mouse through: to its box, or to the window for the logo's menu.
        if (const Made *surface = made(hwnd); surface != nullptr && !surface->artwork.empty())
            return HTTRANSPARENT;
        break;
    case WM_COMMAND:
        // lParam holds the control's handle for a notification and is zero for a menu choice.
        if (lParam != 0) {
            command(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
            return 0;
        }
        if (LOWORD(wParam) == kMenuHelp) {
            help();
        } else if (LOWORD(wParam) >= kMenuLanguage && LOWORD(wParam) < kMenuLanguage + window::LanguageMenu().size()) {
            applyLanguage(std::string(window::LanguageMenu()[LOWORD(wParam) - kMenuLanguage].languageId));
        }
        return 0;
    default:
        break;
    }
    if (!isMain)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCHITTEST: {
        const LRESULT hit = DefWindowProcW(hwnd, message, wParam, lParam);
        if (hit != HTCLIENT)
            return hit;
        // The window moves when dragged by its background, as by its title bar;
        // the logo keeps its clicks for its menu.
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        RECT logo{};
        GetWindowRect(made(window::controls::Image1)->hwnd, &logo);
        // HTCAPTION has the system drag the window. It also means that right clicks on the
        // background are not client clicks, so WM_RBUTTONUP comes from the logo.
        return PtInRect(&logo, at) ? HTCLIENT : HTCAPTION;
    }
    case WM_CHANGEUISTATE:
    case WM_UPDATEUISTATE:
        // The high word says which cues change and the low word how: UIS_SET hides, UIS_CLEAR
        // shows, and UIS_INITIALIZE follows the user's setting. A redraw is needed only when the
        // kept state really changes.
        if ((HIWORD(wParam) & UISF_HIDEFOCUS) != 0) {
            const bool hidden = LOWORD(wParam) == UIS_SET ||
                                (LOWORD(wParam) == UIS_INITIALIZE && !KeyboardCuesAlwaysShown());
            if (hidden != focusMarksHidden_) {
                focusMarksHidden_ = hidden;
                RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
            }
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_RBUTTONUP: {
        // The casts to short keep the sign, as positions can be negative. The menu wants screen
        // coordinates, hence the conversion.
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ClientToScreen(hwnd, &at);
        openMenu(at);
        return 0;
    }
    case WM_SETCURSOR:
        // Child controls offer this message to their parent first, so TRUE here keeps the wait
        // pointer over them too.
        if (host_.isWorking()) {
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            return TRUE;
        }
        break;
    case WM_TIMER:
        if (wParam == kPaintTimer) {
            // Windows timers repeat; this one is meant to paint the raised frames once,
            // kPaintTimerMs after startUp.
            KillTimer(hwnd, kPaintTimer);
            paintRaisedFaces();
            return 0;
        }
        break;
    case WM_DPICHANGED:
        // The screen's DPI changed (another monitor): everything is laid out
        // and painted again at the new scale, in the place the system suggests.
        changeDpi(LOWORD(wParam), reinterpret_cast<const RECT *>(lParam));
        return 0;
    case WM_COPYDATA: {
        const auto *data = reinterpret_cast<const COPYDATASTRUCT *>(lParam);
        // Refused until Run has set onHandover, and for a foreign tag or a message above the size
        // limit; FALSE tells the sender so.
        if (data == nullptr || data->dwData != kCopyDataTag || data->cbData > window::kMaxHandover || !onHandover)
            return FALSE;
        // The sender's memory is valid only during this message, so the bytes are copied before
        // the work is posted for later.
        pending_.emplace_back(static_cast<const char *>(data->lpData), data->cbData);
        PostMessageW(hwnd, kHandedOver, 0, 0);
        return TRUE;
    }
    case kHandedOver:
        if (!pending_.empty()) {
            // Taken off the list before it is handled, because the handler may run a message loop
            // and bring the next kHandedOver here. The oldest message goes first.
            std::string handed = std::move(pending_.front());
            pending_.erase(pending_.begin());
            onHandover(handed);
        }
        return 0;
    case WM_ACTIVATE:
        // As a dialog does: the control that had the focus when the window
        // was left has it again when the window comes back (else the first
        // of the view's chain, if the view changed meanwhile), so Enter and
        // Space work without a Tab first.
        if (LOWORD(wParam) == WA_INACTIVE) {
            // Kept only when the focus is on a control of this window; otherwise the earlier one
            // stays remembered.
            if (const HWND focus = GetFocus(); focus != nullptr && IsChild(hwnd, focus))
                focusOnLeaving_ = focus;
            return 0;
        }
        // A non-zero high word means the window is minimized, when there is no control to give the
        // focus to.
        if (HIWORD(wParam) == 0) {
            const auto chain = window::TabChain(shownPanel(), [this](std::string_view n) { return usable(n); });
            // The remembered handle is checked to be a window still and one of ours before its
            // name is looked up in the chain.
            const Made *left =
                focusOnLeaving_ != nullptr && IsWindow(focusOnLeaving_) ? made(focusOnLeaving_) : nullptr;
            const bool stillThere = left != nullptr && left->control != nullptr &&
                                    std::find(chain.begin(), chain.end(), left->control->name) != chain.end();
            if (stillThere)
                SetFocus(focusOnLeaving_);
            else if (left != nullptr && !chain.empty())
                SetFocus(made(chain.front())->hwnd);
            else
                break; // the first activation: the focus set at the start stands
            return 0;
        }
        break;
    case WM_WINDOWPOSCHANGED:
        // The break matters: the default handling of this message is what sends WM_SIZE and
        // WM_MOVE.
        if (shadow_)
            shadow_->follow();
        break;
    case WM_CLOSE:
        // The window goes; its controls stay for a run still unwinding, until the process ends.
        ShowWindow(hwnd, SW_HIDE);
        // onClose is empty until Run has set it after an interactive start. Returning here keeps
        // the default handling from destroying the window, which is the destructor's work.
        if (onClose)
            onClose();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Sets the DC's colours and returns the brush for the background, as the WM_CTLCOLOR messages
// expect. WM_PAINT also calls it for a picture, to get the parent's part behind it.
LRESULT MainWindow::colours(HDC dc, HWND child) {
    const Made *control = made(child);
    if (control == nullptr || control->control == nullptr)
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    const window::Control &table = *control->control;
    // The table's colour comes first; without one, an edit box writes in black and the others in
    // white.
    SetTextColor(dc, Ref(table.foreground ? *table.foreground
                                          : table.role == window::Role::Edit ? window::kBlack : window::kWhite));
    if (!control->transparent) {
        // An edit box without a colour in the table is white here, although build gave its entry
        // the window's background.
        const window::Colour background = table.role == window::Role::Edit && !table.background
                                              ? window::kWhite
                                              : control->background;
        SetBkColor(dc, Ref(background));
        return reinterpret_cast<LRESULT>(SolidBrush(background));
    }
    // Over its parent's picture: that part of it first, then the text with no background.
    const HWND parentHwnd = GetParent(child);
    if (const Made *parent = made(parentHwnd); parent != nullptr && parent->dib) {
        // The child's place in the parent is also its place in the parent's bitmap: a label at 40,
        // 10 copies from there to its own 0, 0.
        const RECT rect = RectIn(child, parentHwnd);
        BitBlt(dc, 0, 0, rect.right - rect.left, rect.bottom - rect.top, parent->dib->dc(), rect.left, rect.top,
               SRCCOPY);
    }
    SetBkMode(dc, TRANSPARENT);
    // The empty brush keeps the system from filling over the part just copied.
    return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

void MainWindow::drawFace(const DRAWITEMSTRUCT &item) {
    Made *face = made(item.hwndItem);
    if (face == nullptr || !face->dib)
        return;
    // Faces outside the Tab chain get no focus mark. For the others it is painted into the Dib at
    // each drawing, with the current state, before the copy below.
    if (face->control != nullptr && face->control->tab > 0) {
        GdiCanvas canvas = canvasOf(*face);
        window::FocusMark(canvas,
                          (item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0 &&
                              !focusMarksHidden_,
                          face->background);
    }
    BitBlt(item.hDC, 0, 0, face->dib->width(), face->dib->height(), face->dib->dc(), 0, 0, SRCCOPY);
    // The labels on the face are drawn over it again.
    for (HWND child = GetWindow(item.hwndItem, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        InvalidateRect(child, nullptr, TRUE);
}

// Notifications other than a click, such as an edit box's changes, end here. A face goes through
// activate, which shows the press; other controls go straight to their command.
void MainWindow::command(HWND control, int code) {
    const Made *entry = made(control);
    if (entry == nullptr || entry->control == nullptr || code != BN_CLICKED)
        return;
    if (entry->control->role == window::Role::Face)
        activate(entry->control->name);
    else
        commands_->click(entry->control->name);
}

void MainWindow::activate(std::string_view name) {
    // WaitMilliseconds dispatches messages, so a second click can arrive while the first is being
    // shown; it is dropped.
    if (clicking_)
        return;
    clicking_ = true;
    Made &face = *made(name);
    if (const window::BoxPress *press = window::BoxPressOf(name)) {
        // The box shows itself pressed, then lets go, then opens its panel.
        showArtwork(press->picture, press->pressed);
        {
            // The canvas lives in this block alone: a DPI change during the wait below replaces
            // the Dib, so a new canvas is made afterwards.
            GdiCanvas canvas = canvasOf(face);
            window::PressedFrame(canvas);
        }
        repaint(face);
        WaitMilliseconds(window::kBoxPressMilliseconds);
        showArtwork(press->picture, press->resting);
        {
            GdiCanvas canvas = canvasOf(face);
            window::NormalFrame(canvas);
        }
        repaint(face);
        // Cleared before the command runs, because a command that dispatches messages must still
        // be able to receive clicks.
        clicking_ = false;
        commands_->click(press->trigger);
        return;
    }
    clicking_ = false;
    // This face has no command: it opens the help, after a flash that shows the click.
    if (name == window::controls::caja3) {
        flash(name);
        help();
    } else {
        commands_->click(name);
    }
}

const Dib *MainWindow::picture(std::string_view artwork) {
    // A failed load is kept as null too, so a missing picture is not looked for again at every
    // painting. changeDpi empties the cache, since the pictures are loaded for one scale.
    auto [at, added] = pictures_.try_emplace(std::string(artwork), nullptr);
    if (added)
        at->second = LoadPicture(artwork, scale_);
    return at->second.get();
}

void MainWindow::showArtwork(std::string_view control, std::string_view store) {
    Made &target = *made(control);
    // store names another control, and its picture is read from the table and not from its entry,
    // so what that control shows at the moment does not matter.
    target.artwork = std::string(made(store)->control->artwork);
    InvalidateRect(target.hwnd, nullptr, FALSE);
}


// ---- The keyboard ----

bool MainWindow::onKey(MSG &message) {
    // Returns true when the key is used up. WM_SYSKEYDOWN is needed as well, because F10 and keys
    // pressed with Alt arrive that way.
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN)
        return false;
    // Keys meant for other windows, such as the file dialog's, go on unchanged.
    if (message.hwnd != window_ && !IsChild(window_, message.hwnd))
        return false;
    const std::string_view focused = nameOf(message.hwnd);
    // The keyboard is in use: the focus marks the cues hid show again, as a
    // dialog shows them (its keys are handled here, not by IsDialogMessage).
    if (!FocusMarksShow(window_))
        SendMessageW(window_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    // Tab with Ctrl or Alt is left alone. Plain Tab and Shift+Tab are used up even when there is
    // no control to go to.
    if (message.wParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0) {
        const auto chain = window::TabChain(shownPanel(), [this](std::string_view n) { return usable(n); });
        if (const Made *target = made(window::NextInChain(chain, focused, GetKeyState(VK_SHIFT) < 0)))
            SetFocus(target->hwnd);
        return true;
    }
    const window::KeyOutcome outcome = window::OnKey(KeyOf(message), focused, shownPanel(),
                                                     [this](std::string_view n) { return usable(n); });
    switch (outcome.action) {
    // Bit 30 of lParam is set when the key was already down, as for automatic repeats. Those
    // repeats are used up too, so they do not reach the control.
    case window::KeyAction::Click:
        // A held key clicks once.
        if ((message.lParam & (1 << 30)) == 0)
            activate(outcome.target);
        return true;
    case window::KeyAction::OpenMenu: {
        RECT logo{};
        GetWindowRect(made(window::controls::Image1)->hwnd, &logo);
        // Opened from the keyboard, the menu starts at the logo's centre: edges at 100 and 164
        // give 132.
        openMenu({(logo.left + logo.right) / 2, (logo.top + logo.bottom) / 2});
        return true;
    }
    case window::KeyAction::Help:
        help();
        return true;
    case window::KeyAction::LeaveDestination:
        commands_->leaveDestination();
        return true;
    case window::KeyAction::None:
        break;
    }
    // An unused key goes back to the loop, which translates and dispatches it; this is how typing
    // reaches the edit boxes.
    return false;
}

// True when any part of the panel overlaps the client area. Touching edges do not count: in a
// client 600 wide, a panel starting at 600 is out of view.
bool MainWindow::inView(std::string_view panel) const {
    RECT client{}, common{};
    GetClientRect(window_, &client);
    const RECT rect = RectIn(made(panel)->hwnd, window_);
    return IntersectRect(&common, &rect, &client) != FALSE;
}

std::string_view MainWindow::shownPanel() const {
    return window::ShownPanel([this](std::string_view panel) { return visible(panel); },
                              [this](std::string_view panel) { return inView(panel); });
}

bool MainWindow::usable(std::string_view name) const {
    const Made *entry = made(name);
    // IsWindowVisible looks at the parents as well, so a control on a hidden panel is not usable
    // even if it is itself shown.
    return entry != nullptr && IsWindowVisible(entry->hwnd) != FALSE && IsWindowEnabled(entry->hwnd) != FALSE;
}

std::string_view MainWindow::focusedName() const { return nameOf(GetFocus()); }

// Hides panels that lie outside the client area and shows those the layer wants shown. It acts on
// a difference only, and SW_SHOWNA leaves the activation alone.
void MainWindow::showPanelsInView() {
    for (const auto &[panel, shown] : window::PanelsShown([this](std::string_view p) { return inView(p); }))
        if (visible(panel) != shown)
            ShowWindow(made(panel)->hwnd, shown ? SW_SHOWNA : SW_HIDE);
}

void MainWindow::keepFocusInView() {
    const auto chain = window::TabChain(shownPanel(), [this](std::string_view n) { return usable(n); });
    // An empty answer means the focus stays where it is.
    if (const std::string_view target = window::FocusKeptIn(chain, focusedName()); !target.empty())
        SetFocus(made(target)->hwnd);
}

void MainWindow::openMenu(POINT at) {
    // The window must be in the foreground, and the empty message must follow, for the menu to
    // close when the user clicks elsewhere. The choice comes back as WM_COMMAND.
    SetForegroundWindow(window_);
    TrackPopupMenu(menu_, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, window_, nullptr);
    PostMessageW(window_, WM_NULL, 0, 0);
}

void MainWindow::help() {
    const std::string path = window::CompiledHelpFile(programFolder_, host_.language);
    // An empty path means there is no help file to open, and a box says so instead.
    if (!path.empty()) {
        // A viewer that fails is not reported.
        ShellExecuteW(window_, L"open", W(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        RECT rect{};
        GetWindowRect(window_, &rect);
        // Two moves make way for the viewer: up to the screen's top edge at the same left, then to
        // its left edge; size and order stay.
        SetWindowPos(window_, nullptr, rect.left, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(window_, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    host_.showBox(window::HelpMissingBox(host_.language));
}

// ---- Start-up and language ----

void MainWindow::paintStartUpSurfaces() {
    for (const window::Gradient &gradient : window::StartUpGradients()) {
        Made &surface = *made(gradient.surface);
        GdiCanvas canvas = canvasOf(surface);
        window::Fade(canvas, gradient.top, gradient.bottom);
    }
    GdiCanvas canvas = canvasOf(*made(window::controls::PIC_PIC));
    window::AddressStrip(canvas);
}

void MainWindow::clearStrips() {
    for (const window::ProgressStrip strip : {window::ProgressStrip::picProgress, window::ProgressStrip::barra}) {
        // A fresh variable for each strip, since drawProgress takes it by reference and may change
        // it.
        std::int16_t zero = 0;
        drawProgress(window::StripControl(strip), zero);
    }
}

void MainWindow::paintRaisedFaces() {
    // Remembered so that changeDpi draws the frames again only if the timer has already drawn them
    // once.
    raisedFacesPainted_ = true;
    const window::Colour foreground = ColourOf(GetSysColor(COLOR_BTNTEXT));
    for (const window::RaisedFace &face : window::RaisedFaces()) {
        Made &surface = *made(face.surface);
        GdiCanvas canvas = canvasOf(surface);
        window::RaisedFrame(canvas, face.corner1, face.corner2, foreground);
        InvalidateRect(surface.hwnd, nullptr, FALSE);
    }
}

void MainWindow::makeFormPicture(Made &form) {
    form.dib = std::make_unique<Dib>(scaled(window::kClientWidth), scaled(window::kStartUpOuterHeight * 2));
    // The whole picture, not the client area as it is now: the window grows
    // taller than its first client area, and what is not cleared shows black there.
    GdiCanvas canvas(*form.dib, window::kClientWidth, window::kStartUpOuterHeight * 2, scale_);
    window::Clear(canvas, form.background);
}

// The order counts: logical places are read at the old scale, then the scale changes, then
// windows, fonts and bitmaps are made anew, and the painting comes last because the new bitmaps
// are blank.
void MainWindow::changeDpi(int dpi, const RECT *suggested) {
    if (dpi <= 0 || dpi == dpi_)
        return;
    // The panels keep their logical places, wherever their commands put them.
    std::map<std::string_view, POINT> panels;
    // Must happen before scale_ changes. A panel at 300 device pixels and scale 1.5 is kept as
    // 200, and goes to 400 at scale 2.
    for (const std::string_view panel : {window::kDestinationPanel, window::kJoinPanel, window::kCutPanel})
        panels[panel] = {panelLeft(panel), panelTop(panel)};
    RECT client{};
    GetClientRect(window_, &client);
    const int logicalHeight = static_cast<int>(std::lround(client.bottom / scale_));
    dpi_ = dpi;
    scale_ = dpi / 96.0;
    // The cached pictures were loaded for the old scale; the next painting loads them again.
    pictures_.clear();
    Made &form = *made("MainForm");
    makeFormPicture(form);
    for (const window::Control &control : window::MainFormControls()) {
        Made &entry = *made(control.name);
        window::Rect rect = window::LogicalRect(control);
        // Other controls stay where the table puts them; the three panels may have been moved by
        // commands, so their kept places win.
        if (const auto panel = panels.find(control.name); panel != panels.end()) {
            rect.x = panel->second.x;
            rect.y = panel->second.y;
        }
        SetWindowPos(entry.hwnd, nullptr, scaled(rect.x), scaled(rect.y), scaled(rect.width), scaled(rect.height),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(entry.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(window::FontOf(control.font), dpi_)),
                     FALSE);
        if (entry.dib) {
            entry.dib = std::make_unique<Dib>(scaled(rect.width), scaled(rect.height));
            GdiCanvas canvas = canvasOf(entry);
            window::Clear(canvas, entry.background);
        }
    }
    if (suggested != nullptr) {
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        // The client grows by what the scale adds; the frame stays as the system draws it.
        RECT outer{}, inner{};
        GetWindowRect(window_, &outer);
        GetClientRect(window_, &inner);
        // outer minus inner is the frame, added to the new client size: 616 outside, 600 inside
        // and a new client of 900 give 916.
        SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left + scaled(window::kClientWidth) - inner.right,
                     outer.bottom - outer.top + scaled(logicalHeight) - inner.bottom,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Everything painted is painted again at the new device pixels, over the
    // window's new size; a running operation's strip shows its next percentage.
    if (startedUp_) {
        paintStartUpSurfaces();
        clearStrips();
    }
    if (raisedFacesPainted_)
        paintRaisedFaces();
    // The loop above gave the controls their normal font back, so the captions have to be narrowed
    // again for the new sizes.
    for (const window::Control &control : window::MainFormControls())
        if (control.caption)
            fitCaption(control.name);
    showPanelsInView();
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// The window is shown near the end, once its surfaces are painted, its captions set and its size
// final, so it does not change before the user's eyes.
void MainWindow::startUp(const std::string &savedLanguage, const std::function<void()> &writeAssociation) {
    startedUp_ = true;
    paintStartUpSurfaces();
    SetTimer(window_, kPaintTimer, kPaintTimerMs, nullptr);
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Made after the window went on top: a tooltip made before it kept it
    // from staying there under Wine.
    addTooltips();
    if (writeAssociation)
        writeAssociation();
    clearStrips();
    // With no saved language the window starts in "ingles".
    applyLanguage(savedLanguage.empty() ? "ingles" : savedLanguage);
    window::ShowKeptOptions(*this, host_);
    applyStartUpHeight();
    // applyLanguage ran before the shadow existed and could not name it, so its name is set here.
    shadow_ = std::make_unique<Shadow>(window_);
    shadow_->name(W(window::ShadowName(host_.language)));
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    // Has to follow ShowWindow: usable asks whether a control is visible on the screen, which none
    // is while the window is hidden.
    keepFocusInView();
}

void MainWindow::applyStartUpHeight() {
    RECT outer{}, client{};
    GetWindowRect(window_, &outer);
    GetClientRect(window_, &client);
    // The frame's height in logical pixels, as the layer wants it: 58 device pixels at scale 1.5
    // give 39 (38.67).
    const int frame = static_cast<int>(
        std::lround(((outer.bottom - outer.top) - (client.bottom - client.top)) / scale_));
    const int height = scaled(window::StartUpClientHeight(frame));
    const int outerWidth = outer.right - outer.left;
    // The frame is added in device pixels as measured, not from the rounded logical value.
    const int outerHeight = height + (outer.bottom - outer.top) - (client.bottom - client.top);
    // Centred as a whole, frame included, on the screen's work area.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // On a work area from 0 to 1920, a window 900 wide starts at 510.
    const int left = work.left + (work.right - work.left - outerWidth) / 2;
    const int top = work.top + (work.bottom - work.top - outerHeight) / 2;
    SetWindowPos(window_, nullptr, left, top, outerWidth, outerHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    // The new height can bring panels into the client area or leave them out of it.
    showPanelsInView();
}

// Serves both the start and the language menu. The controls and the menu change first, and the
// host's language is set last.
void MainWindow::applyLanguage(const std::string &languageId) {
    window::ShowCaptions(*this, languageId);
    nameSurfaces(languageId);
    // The id is given twice: to find the item and to keep it afterwards. If the language has no
    // text, the item stays as it is.
    if (const auto help = OwnText(Msg::CapMnuAyuda, languageId))
        ModifyMenuW(menu_, kMenuHelp, MF_BYCOMMAND | MF_STRING, kMenuHelp, W(*help).c_str());
    host_.setLanguage(languageId);
}

void MainWindow::nameSurfaces(const std::string &languageId) {
    // A surface of ours draws no text of its own: its window text is what a
    // screen reader says of it (the logo, the panels, the progress strips, the address).
    for (const window::Control &control : window::MainFormControls()) {
        const Made &entry = *made(control.name);
        // A surface without a name of its own keeps its present text. The address strip gets the
        // same text in every language.
        if (const auto own = window::OwnAccessibleName(control, languageId);
            own && (control.role == window::Role::Picture || control.role == window::Role::Progress ||
                    control.role == window::Role::Panel))
            SetWindowTextW(entry.hwnd, W(*own).c_str());
        else if (control.role == window::Role::Strip)
            SetWindowTextW(entry.hwnd, W(window::AddressText()).c_str());
    }
    if (shadow_)
        shadow_->name(W(window::ShadowName(languageId)));
}

void MainWindow::toFront() {
    // SW_SHOWNORMAL also restores the window if it is minimized, which bringing it to the
    // foreground alone would not do.
    ShowWindow(window_, SW_SHOWNORMAL);
    SetForegroundWindow(window_);
}

// ---- The front-end interface ----

std::string MainWindow::text(std::string_view name) const {
    const Made *entry = made(name);
    return entry == nullptr ? std::string() : Utf8OfWide(WindowText(entry->hwnd).c_str());
}

void MainWindow::setText(std::string_view name, const std::string &value) {
    const Made *entry = made(name);
    if (entry == nullptr)
        return;
    SetWindowTextW(entry->hwnd, W(value).c_str());
    // Faces and check boxes labelled by this control carry its words as their window text for
    // screen readers, so they change with it.
    for (const window::Control &control : window::MainFormControls())
        if (NamedByItsLabel(control) && control.labelledBy == name)
            SetWindowTextW(made(control.name)->hwnd, W(value).c_str());
    // A transparent control has to be drawn again from its parent's picture, or the old words
    // would remain under the new.
    if (entry->transparent)
        InvalidateRect(entry->hwnd, nullptr, TRUE);
}

void MainWindow::fitCaption(std::string_view name) {
    // A caption wider than its control is drawn in the same face narrowed
    // just enough, down to 80 %.
    const Made *entry = made(name);
    if (entry == nullptr || entry->control == nullptr)
        return;
    // Starts from the normal font at each call, so a shorter caption gets its full width back
    // after a longer one was narrowed.
    const HFONT normal = FontFor(window::FontOf(entry->control->font), dpi_);
    const std::wstring caption = WindowText(entry->hwnd);
    RECT client{};
    GetClientRect(entry->hwnd, &client);
    int room = client.right;
    // A radio button's text shares the width with its mark: at 96 DPI, a control 120 wide with a
    // mark of 15 leaves 120 - 15 - 4 = 101.
    if (entry->control->role == window::Role::Radio)
        room -= GetSystemMetricsForDpi(SM_CXMENUCHECK, static_cast<UINT>(dpi_)) + scaled(4);
    const HDC dc = GetDC(entry->hwnd);
    const auto widest = [&](HFONT font) {
        // The width depends on the selected font; the DC's former one goes back after measuring.
        const HGDIOBJ old = SelectObject(dc, font);
        SIZE size{};
        GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
        SelectObject(dc, old);
        return static_cast<int>(size.cx);
    };
    HFONT chosen = normal;
    if (widest(normal) > room) {
        LOGFONTW face{};
        GetObjectW(normal, sizeof(face), &face);
        TEXTMETRICW metrics{};
        const HGDIOBJ old = SelectObject(dc, normal);
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        // Keyed by font and percentage and kept for the run. The font handle can serve as a key
        // because FontFor keeps its fonts for the run too.
        static std::map<std::pair<HFONT, int>, HFONT> narrowed;
        // Tries 98, 96 and so on down to 80 per cent and stops at the first that fits. If none
        // does, the 80 per cent font stays chosen.
        for (int stretch = 98; stretch >= 80; stretch -= 2) {
            auto [at, added] = narrowed.try_emplace({normal, stretch}, nullptr);
            if (added) {
                // An average width of 10 at 90 per cent asks for 9. The division drops the
                // fraction, so 7 at 98 per cent asks for 6.
                face.lfWidth = metrics.tmAveCharWidth * stretch / 100;
                at->second = CreateFontIndirectW(&face);
            }
            chosen = at->second;
            if (widest(chosen) <= room)
                break;
        }
    }
    ReleaseDC(entry->hwnd, dc);
    SendMessageW(entry->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(chosen), TRUE);
}

bool MainWindow::checked(std::string_view name) const {
    const Made *entry = made(name);
    return entry != nullptr && SendMessageW(entry->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void MainWindow::setChecked(std::string_view name, bool on) {
    if (const Made *entry = made(name))
        SendMessageW(entry->hwnd, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool MainWindow::visible(std::string_view name) const {
    const Made *entry = made(name);
    // Reads the control's own style bit. IsWindowVisible would say no for everything while the
    // main window is still hidden, and the panels are arranged before it is shown.
    return entry != nullptr && (GetWindowLongW(entry->hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

void MainWindow::setVisible(std::string_view name, bool shown) {
    // SW_SHOWNA shows the control without activating it; an unknown name is passed over.
    if (const Made *entry = made(name))
        ShowWindow(entry->hwnd, shown ? SW_SHOWNA : SW_HIDE);
}

void MainWindow::setEnabled(std::string_view name, bool enabled) {
    if (const Made *entry = made(name))
        EnableWindow(entry->hwnd, enabled ? TRUE : FALSE);
}

void MainWindow::focus(std::string_view name) {
    if (const Made *entry = made(name))
        SetFocus(entry->hwnd);
}

int MainWindow::panelLeft(std::string_view panel) const {
    // The reverse of placePanel: device pixels in the window's client area go back to logical
    // ones, so 300 at scale 1.5 gives 200.
    return static_cast<int>(std::lround(RectIn(made(panel)->hwnd, window_).left / scale_));
}

int MainWindow::panelTop(std::string_view panel) const {
    return static_cast<int>(std::lround(RectIn(made(panel)->hwnd, window_).top / scale_));
}

void MainWindow::placePanel(std::string_view panel, int left, int top) {
    SetWindowPos(made(panel)->hwnd, nullptr, scaled(left), scaled(top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The panels come first, because the focus is kept among usable controls and those on a panel
    // just hidden no longer are.
    showPanelsInView();
    keepFocusInView();
}

void MainWindow::viewChanged() { keepFocusInView(); }

void MainWindow::setTitle(const std::string &title) { SetWindowTextW(window_, W(title).c_str()); }

void MainWindow::flash(std::string_view name) {
    Made *face = made(name);
    if (face == nullptr || !face->dib)
        return;
    {
        // The block ends the canvas before the wait, during which a DPI change can replace the
        // face's Dib; the last frame is drawn through a new one.
        GdiCanvas canvas = canvasOf(*face);
        window::PressedFrame(canvas);
    }
    repaint(*face);
    WaitMilliseconds(170);
    GdiCanvas canvas = canvasOf(*face);
    window::ClickedFrame(canvas);
    // This last look is only marked for painting and appears when messages are next handled, while
    // the pressed one above is forced out before the wait.
    InvalidateRect(face->hwnd, nullptr, FALSE);
}

void MainWindow::drawProgress(std::string_view name, std::int16_t &percent) {
    // The name must be that of a control with a Dib, as the two strips are; there is no test for
    // it.
    Made *strip = made(name);
    GdiCanvas canvas = canvasOf(*strip);
    window::Progress(canvas, percent, strip->background);
    // Painted at once, since a running operation may not return to the message loop before its
    // next percentage.
    RedrawWindow(strip->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

window::BoxAnswer MainWindow::showBox(const window::MessageBox &box) { return host_.showBox(box); }

std::optional<std::string> MainWindow::pickFile(const window::FilePick &pick) {
    // "description\0pattern\0...\0\0"
    std::wstring filter;
    // Each string ends with a NUL and the list with one more: one pair gives "Text files", NUL,
    // "*.txt", NUL, NUL.
    for (const auto &[description, pattern] : window::FilterPairs(pick.filter)) {
        filter += W(description);
        filter += L'\0';
        filter += W(pattern);
        filter += L'\0';
    }
    filter += L'\0';
    // The buffer is all NULs, so the dialog opens with no file name filled in, and it has room for
    // a long path.
    std::wstring chosen(32768, L'\0');
    const std::wstring title = W(pick.title);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = window_;
    // With no pairs the filter holds just its closing NUL, and the dialog gets null, meaning no
    // filter.
    dialog.lpstrFilter = filter.size() > 1 ? filter.c_str() : nullptr;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = chosen.data();
    dialog.nMaxFile = static_cast<DWORD>(chosen.size());
    dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
    dialog.Flags = pick.flags | OFN_EXPLORER;
    // A cancelled dialog and a failed one both come back as no file.
    if (!GetOpenFileNameW(&dialog))
        return std::nullopt;
    return Utf8OfWide(chosen.c_str()); // up to the NUL the picker ends it with
}

} // namespace brolo::win32
