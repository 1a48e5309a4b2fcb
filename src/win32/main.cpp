// brolo.exe: the window on Windows. The start-up, the command-line job and
// the close are the portable layer's; this file wires them to the Win32
// front end and shows the credits before the process ends.

#include "main_window.h"
#include "pictures.h"
#include "system.h"

#include "product.h"
#include "shadow_geometry.h"
#include "startup.h"
#include "text_codec.h"

#include <objbase.h>
#include <shellapi.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace brolo::win32 {
namespace {

constexpr const wchar_t *kSplashClass = L"Brolo.Splash";
constexpr int kSplashWidth = 260;
constexpr int kSplashHeight = 145;
constexpr UINT_PTR kSplashTimer = 1;

// ShowSplash fills this and the scale below before it makes the window; SplashProc reads both from
// here.
int SplashExitCode = 0;
// The credits' scale: the main window's DPI when it closed, over 96.
double SplashScale = 1.0;

// At 144 DPI the scale is 1.5, so the 260 by 145 credits become 390 by 218 (217.5 rounded away
// from zero).
int Scaled(int logical) { return static_cast<int>(std::lround(logical * SplashScale)); }
RECT Scaled(RECT logical) {
    return {Scaled(logical.left), Scaled(logical.top), Scaled(logical.right), Scaled(logical.bottom)};
}

// pixels is already scaled; its minus sign asks for character height. The font lives for this one
// call and is taken out of the DC before it is deleted, since a selected font must not be deleted.
void Text(HDC dc, const char *utf8, RECT rect, int pixels, bool bold, UINT alignment) {
    const HFONT font = CreateFontW(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                   0, 0, ANTIALIASED_QUALITY, 0, L"Arial");
    const HGDIOBJ old = SelectObject(dc, font);
    const std::wstring text = WideOfUtf8(utf8);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, alignment | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, old);
    DeleteObject(font);
}

LRESULT CALLBACK SplashProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(hwnd, &paint);
        const RECT all = Scaled(RECT{0, 0, kSplashWidth, kSplashHeight});
        const HBRUSH blue = CreateSolidBrush(RGB(0, 64, 160));
        FillRect(dc, &all, blue);
        DeleteObject(blue);
        // The blue stays as the background when there is no picture to draw; the frame and the
        // words go over either.
        if (const auto art = LoadPicture("credits", SplashScale))
            DrawPicture(dc, *art, 0, 0, all.right, all.bottom);
        FrameRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        Text(dc, window::kProductName, Scaled(RECT{96, 14, 256, 54}), Scaled(30), true, DT_LEFT);
        Text(dc, (std::string("by ") + window::kMaker).c_str(), Scaled(RECT{96, 56, 256, 76}), Scaled(13), false,
             DT_LEFT);
        Text(dc, window::kWebAddress, Scaled(RECT{8, 118, 252, 136}), Scaled(11), false, DT_CENTER);
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_TIMER:
        // A timer repeats until it is killed, so it is stopped at its first tick. The quit message
        // carries the exit code to Run's loop, which returns it as the process's result.
        KillTimer(hwnd, kSplashTimer);
        DestroyWindow(hwnd);
        PostQuitMessage(SplashExitCode);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// The credits, on top and centred, at the main window's scale (`dpi`); when
// their time is up the process ends with `exitCode`. Their window text is
// what a screen reader says of them, in `languageId`.
void ShowSplash(HINSTANCE instance, int exitCode, int dpi, const std::string &languageId) {
    SplashExitCode = exitCode;
    SplashScale = dpi / 96.0;
    WNDCLASSEXW splash{};
    splash.cbSize = sizeof(splash);
    splash.lpfnWndProc = SplashProc;
    splash.hInstance = instance;
    splash.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    splash.lpszClassName = kSplashClass;
    RegisterClassExW(&splash);
    const int width = Scaled(kSplashWidth), height = Scaled(kSplashHeight);
    const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    const std::wstring name = WideOfUtf8(window::CreditsName(languageId));
    const HWND hwnd =
        CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kSplashClass, name.c_str(), WS_POPUP | WS_VISIBLE,
                        left, top, width, height, nullptr, nullptr, instance, nullptr);
    // The timer message has to be dispatched by a running loop, so the credits close while the
    // caller pumps messages, as Run does after the close.
    SetTimer(hwnd, kSplashTimer, static_cast<UINT>(window::CreditsMilliseconds(std::getenv(window::kCreditsVariable))),
             nullptr);
}

std::vector<std::string> Arguments() {
    int count = 0;
    wchar_t **words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    // Word 0 is the program's own name. The words share one block, which a single LocalFree gives
    // back.
    for (int i = 1; i < count; ++i)
        arguments.push_back(Utf8OfWide(words[i]));
    LocalFree(words);
    return arguments;
}

std::wstring ModulePath() {
    std::wstring path(32768, L'\0');
    // The call returns the length without the terminator, so the buffer is cut to the path itself;
    // a failure returns 0 and leaves an empty path.
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

int Run(HINSTANCE instance) {
    // Comes before the first window is made, since a window takes its DPI awareness when it is
    // created.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    // The pictures are decoded by the system's imaging component; the shell's browser wants the same.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    MainWindow::RegisterClasses(instance);
    const std::wstring module = ModulePath();
    // The last separator stays in: C:\App\brolo.exe gives C:\App\. With no separator, npos + 1
    // wraps to 0 and the folder is empty.
    const std::wstring folder = module.substr(0, module.find_last_of(L"\\/") + 1);
    Win32System system(AssociationProgramPath(module));
    // Locals go in reverse order, so the session ends before the window, and the window before the
    // host, whose window pointer the window's destructor clears.
    Win32Host host;
    MainWindow form(host, Utf8OfWide(folder.c_str()));
    window::Session session(system, host);
    bool closing = false;
    const auto closeSequence = [&] {
        // A second close while the credits are up must not close the session again or show a
        // second splash.
        if (closing)
            return;
        closing = true;
        session.close();
        ShowSplash(instance, session.exitCode(), form.dpi(), host.language);
    };
    const window::StartMode mode =
        session.start(Arguments(), [&](const std::string &saved, const std::function<void()> &association) {
            form.startUp(saved, association);
        });
    if (mode == window::StartMode::HandedOver)
        return session.exitCode(); // no credits: the running window goes on
    if (mode == window::StartMode::Interactive) {
        // Until these handlers are set, handle turns handed-over messages away. The property is
        // set after them, so whoever finds it finds a window that takes messages.
        form.onClose = closeSequence;
        form.onHandover = [&](const std::string &message) {
            session.received(message, [&] { form.toFront(); });
        };
        SetPropW(form.handle(), kListeningProperty, reinterpret_cast<HANDLE>(1));
    } else {
        closeSequence();
    }
    MSG message;
    // Ends on WM_QUIT (0) and on an error (-1). A key that PreTranslate has handled must not be
    // dispatched as well.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (PreTranslate(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    RemovePropW(form.handle(), kListeningProperty);
    return static_cast<int>(message.wParam);
}

} // namespace
} // namespace brolo::win32

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) { return brolo::win32::Run(instance); }
