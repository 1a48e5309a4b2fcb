#pragma once
// UTF-8, the engine's text and its callers', to UTF-16 for Windows' wide calls
// and back: for a front end that talks to Windows itself. Windows builds alone.

#include <string>

namespace brolo {

std::wstring WideOfUtf8(const std::string &utf8);
std::string Utf8OfWide(const wchar_t *wide);

} // namespace brolo
