// Reads and presses the setup program's pages for its test, which cannot see
// into Wine's windows from Linux:
//   win32_setup_pages show TITLE        the texts of the window whose title
//                                       begins with TITLE (NSIS adds the
//                                       page's) and of all its controls, one a line
//                                       ("[x] " before a ticked box)
//   win32_setup_pages press TITLE ID    clicks its button with that control id
//   win32_setup_pages running           0 when a brolo.exe runs, 1 when none
// Status 3: no such window.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void Print(const std::wstring &text) {
    std::string line(static_cast<std::size_t>(text.size()) * 4 + 1, '\0');
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), line.data(),
                                           static_cast<int>(line.size()), nullptr, nullptr);
    line.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    std::printf("%s\n", line.c_str());
}

// Asked of the control itself (another process's controls keep their text
// where GetWindowText does not look), never waiting on a busy window.
std::wstring TextOf(HWND hwnd) {
    DWORD_PTR length = 0;
    if (SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length) == 0)
        return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    DWORD_PTR copied = 0;
    if (SendMessageTimeoutW(hwnd, WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data()),
                            SMTO_ABORTIFHUNG, 2000, &copied) == 0)
        return {};
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

std::wstring TitleOf(HWND hwnd) {
    wchar_t title[256] = {};
    GetWindowTextW(hwnd, title, 256);
    return title;
}

BOOL CALLBACK PrintControl(HWND hwnd, LPARAM) {
    if (!IsWindowVisible(hwnd))
        return TRUE;
    wchar_t kind[32] = {};
    GetClassNameW(hwnd, kind, 32);
    const bool box = _wcsicmp(kind, L"Button") == 0 &&
                     (GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX;
    const std::wstring text = TextOf(hwnd);
    if (!text.empty())
        Print((box && SendMessageTimeoutW(hwnd, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, nullptr) != 0 &&
                       IsDlgButtonChecked(GetParent(hwnd), GetDlgCtrlID(hwnd)) == BST_CHECKED
                   ? L"[x] "
                   : L"") +
              text);
    return TRUE;
}

struct Search {
    const wchar_t *title;
    HWND found = nullptr;
};

BOOL CALLBACK FindTitled(HWND hwnd, LPARAM data) {
    auto *search = reinterpret_cast<Search *>(data);
    const std::wstring title = TitleOf(hwnd);
    if (IsWindowVisible(hwnd) && title.rfind(search->title, 0) == 0) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc == 2 && std::wstring(argv[1]) == L"running") {
        const HANDLE running = OpenMutexW(SYNCHRONIZE, FALSE, L"Local\\Brolo.9kta.instance");
        if (running == nullptr)
            return 1;
        CloseHandle(running);
        return 0;
    }
    if (argc < 3)
        return 2;
    Search search{argv[2]};
    EnumWindows(FindTitled, reinterpret_cast<LPARAM>(&search));
    const HWND window = search.found;
    if (window == nullptr)
        return 3;
    const std::wstring command = argv[1];
    if (command == L"show" && argc == 3) {
        Print(TitleOf(window));
        EnumChildWindows(window, PrintControl, 0);
        return 0;
    }
    if (command == L"press" && argc == 4) {
        const HWND button = GetDlgItem(window, _wtoi(argv[3]));
        if (button == nullptr || !IsWindowEnabled(button))
            return 3;
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
        return 0;
    }
    return 2;
}
