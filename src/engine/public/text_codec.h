#pragma once
// Conversions between our UTF-8 strings and the Western code page that part
// sets made on Windows carry their names in.

#include <optional>
#include <string>
#include <string_view>

namespace brolo {

bool IsValidUtf8(std::string_view text);
// Characters a UTF-8 text holds, counted by the bytes that begin one: the
// terminal columns it takes in the scripts our languages write.
std::size_t CharacterCount(std::string_view text);

// Every character must have a Windows-1252 byte; otherwise no value.
std::optional<std::string> Utf8ToWindows1252(std::string_view text);
std::string Windows1252ToUtf8(std::string_view bytes);

// Windows-1252 where it can be, the text unchanged otherwise.
std::string ToWindows1252OrKeep(std::string_view text);

// The texts keep CR LF line breaks; terminals and Qt boxes want plain line feeds.
std::string WithLineFeeds(std::string_view text);

// Leading and trailing blanks (spaces only) removed.
std::string TrimBlanks(std::string_view text);

// The bytes of a name field for a file name: Windows-1252 where every
// character has a byte there and the bytes would not read back as UTF-8,
// otherwise UTF-8. No value when the name is not valid UTF-8.
std::optional<std::string> EncodeNameField(std::string_view name);
// Valid UTF-8 with a non-ASCII byte reads as UTF-8, anything else as Windows-1252.
std::string DecodeNameField(std::string_view bytes);

#ifdef _WIN32
// UTF-8, the engine's text and its callers', to UTF-16 for Windows' wide calls
// and back: for a front end that talks to Windows itself.
std::wstring WideOfUtf8(const std::string &utf8);
std::string Utf8OfWide(const wchar_t *wide);
#endif

} // namespace brolo
