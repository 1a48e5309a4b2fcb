/*
 * Connects the program to the Windows session and the user's registry. A named mutex tells the
 * first instance from later ones, and a later one can pass its file to the running window with
 * WM_COPYDATA and wait for the answer. Settings and the file association are both written through
 * SetUserText under HKEY_CURRENT_USER. The mutex handle lives as long as the Win32System object,
 * which therefore has to outlast the time the instance counts as running.
 */
#include "system.h"

#include "main_window.h"
#include "text_codec.h"

#include <shlobj.h>

namespace brolo::win32 {
namespace {

// Per logon session: another user's Brolo is another instance.
constexpr const wchar_t *kInstanceMutex = L"Local\\Brolo.9kta.instance";
constexpr UINT kHandoverWaitMs = 5000;

std::wstring SettingsKey() {
    return L"Software\\" + WideOfUtf8(window::kSettingsApplication) + L"\\" + WideOfUtf8(window::kSettingsSection);
}

// Sets a text value of the user's key (its default value for no name),
// making the key where it is missing; failures are not reported.
void SetUserText(const std::wstring &key, const wchar_t *name, const std::wstring &value) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS)
        return;
    // The size is in bytes and includes the closing null: "Brolo" is stored as 12 bytes.
    RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
}

void SetClassValue(const std::wstring &key, const std::wstring &value) {
    SetUserText(L"Software\\Classes\\" + key, nullptr, value);
}

// Carries the own process id into EnumWindows and the window found back out.
struct Listener {
    DWORD self;
    HWND found = nullptr;
};

BOOL CALLBACK FindListener(HWND hwnd, LPARAM data) {
    auto *search = reinterpret_cast<Listener *>(data);
    wchar_t className[64] = {};
    GetClassNameW(hwnd, className, 64);
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    // A window of the right class is still passed over while it lacks the listening property.
    // Returning FALSE ends the enumeration at the first match.
    if (process != search->self && wcscmp(className, MainWindow::kClassName) == 0 &&
        GetPropW(hwnd, kListeningProperty) != nullptr) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

} // namespace

// A dot counts as an extension only after the last separator: C:\Apps\brolo.bin gives
// C:\Apps\brolo.exe, and C:\v1.2\brolo gives C:\v1.2\brolo.exe.
std::wstring AssociationProgramPath(const std::wstring &modulePath) {
    const std::size_t slash = modulePath.find_last_of(L"\\/");
    const std::size_t dot = modulePath.find_last_of(L'.');
    const bool hasExtension = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
    return (hasExtension ? modulePath.substr(0, dot) : modulePath) + L".exe";
}

std::wstring OpenCommand(const std::wstring &programPath) { return L"\"" + programPath + L"\" \"%1\""; }

Win32System::~Win32System() {
    if (lock_ != nullptr)
        CloseHandle(lock_);
}

bool Win32System::tryLockInstance() {
    if (lock_ == nullptr) {
        lock_ = CreateMutexW(nullptr, FALSE, kInstanceMutex);
        // ERROR_ALREADY_EXISTS comes with a valid handle, so the error has to be read before
        // another call replaces it. If creation fails, lock_ stays null and the next call tries
        // again.
        first_ = lock_ != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
    }
    return first_;
}

bool Win32System::handOver(const std::string &command) {
    Listener search{GetCurrentProcessId()};
    EnumWindows(FindListener, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr)
        return false;
    // The running window has a working folder of its own.
    std::string path;
    // A relative path is resolved here, against this process's folder; an empty command sends an
    // empty path.
    if (!command.empty()) {
        const std::wstring given = WideOfUtf8(command);
        std::wstring full(32768, L'\0');
        const DWORD length = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        // Zero means failure; a result not below the buffer size is the size that would be needed,
        // not a length.
        if (length == 0 || length >= full.size())
            return false;
        full.resize(length);
        path = Utf8OfWide(full.c_str());
    }
    const std::string message = window::HandoverMessage(path);
    COPYDATASTRUCT data{kCopyDataTag, static_cast<DWORD>(message.size()), const_cast<char *>(message.data())};
    DWORD process = 0;
    GetWindowThreadProcessId(search.found, &process);
    // Granted before the send, so the receiver may come to the front while it handles the message.
    AllowSetForegroundWindow(process);
    DWORD_PTR taken = FALSE;
    return SendMessageTimeoutW(search.found, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                               kHandoverWaitMs, &taken) != 0 &&
           taken == TRUE;
}

// A missing value, one of another type and one that does not fit 256 characters with its null give
// an empty string.
std::string Win32System::readSetting(const char *key) {
    std::wstring value(256, L'\0');
    DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, SettingsKey().c_str(), WideOfUtf8(key).c_str(), RRF_RT_REG_SZ, nullptr,
                     value.data(), &bytes) != ERROR_SUCCESS)
        return {};
    return Utf8OfWide(value.c_str());
}

void Win32System::writeSetting(const char *key, const std::string &value) {
    // A failure is not reported, as at every close.
    SetUserText(SettingsKey(), WideOfUtf8(key).c_str(), WideOfUtf8(value));
}

void Win32System::writeAssociation() {
    // The user's own classes, which the shell merges into the classes it
    // shows that user; a normal user may not write the machine's.
    SetClassValue(L"Brolo", L"Brolo");
    SetClassValue(L".0", L"Brolo");
    SetClassValue(L"Brolo\\shell\\open\\command", OpenCommand(programPath_));
    SetClassValue(L"Brolo\\defaulticon", programPath_ + L",0");
    // Comes last, so that the shell rereads the associations once the values above are written.
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

} // namespace brolo::win32
