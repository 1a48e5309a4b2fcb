#include "typed_paths.h"

#include "catalogue.h"
#include "messages.h"

#include "file_helpers.h"
#include "path_rules.h"
#include "text_codec.h"

#include <utility>
#include <vector>

namespace brolo::cli {
namespace {

// Whole prefix -> typed prefix, both with native separators.
std::vector<std::pair<std::string, std::string>> g_prefixes;
std::vector<std::pair<std::string, std::string>> g_exact;

// The folder part of a path, its last separator included ("" when it has none).
std::string FolderPart(const std::string &path) {
    for (std::size_t i = path.size(); i > 0; --i)
        if (IsPathSeparator(path[i - 1]))
            return path.substr(0, i);
    return {};
}

std::string NamePart(const std::string &path) { return path.substr(FolderPart(path).size()); }

} // namespace

void RememberTyped(const std::string &typedPath, const std::string &wholePath) {
    const std::string typed = NativePath(typedPath), whole = NativePath(wholePath);
    if (typed.empty() || whole.empty())
        return;
    g_exact.emplace_back(whole, typed);
    const std::string sep(1, NativeSeparator());
    // What lies under it, when it is a folder ("out" -> "out/film.0").
    if (!IsPathSeparator(whole.back()) && !IsPathSeparator(typed.back()))
        g_prefixes.emplace_back(whole + sep, typed + sep);
    // What lies beside it, only when both end in the same name: "." or a
    // ".." step name another folder than their text says.
    const std::string name = NamePart(typed);
    if (name == NamePart(whole) && name != "." && name != "..")
        g_prefixes.emplace_back(FolderPart(whole), FolderPart(typed));
}

std::string Shown(const std::string &path) {
    const std::string native = NativePath(path);
    for (const auto &[whole, typed] : g_exact)
        if (native == whole)
            return typed;
    const std::pair<std::string, std::string> *best = nullptr;
    for (const auto &prefix : g_prefixes)
        if (!prefix.first.empty() && native.compare(0, prefix.first.size(), prefix.first) == 0 &&
            (best == nullptr || prefix.first.size() > best->first.size()))
            best = &prefix;
    return best ? best->second + native.substr(best->first.size()) : native;
}

namespace {

bool SafeByte(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '%': case '+': case ',': case '-': case '.': case '/': case ':': case '=': case '@': case '_':
    case '#': case '~': // but not first: see Quoted
        return true;
    case '\\':
        return kWindowsNames;
    default:
        return false;
    }
}

// The length of the valid UTF-8 sequence of two or more bytes at `i`, or 0.
std::size_t MultiByteAt(const std::string &text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length == 0 || i + length > text.size() || c > 0xF4)
        return 0;
    return IsValidUtf8(text.substr(i, length)) ? length : 0;
}

std::string Escaped(unsigned char c) {
    switch (c) {
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\v': return "\\v";
    case '\f': return "\\f";
    case '\r': return "\\r";
    default: {
        const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                              static_cast<char>('0' + (c & 7)), '\0'};
        return octal;
    }
    }
}

} // namespace

std::string Quoted(const std::string &text) {
    bool plain = !text.empty() && text[0] != '~' && text[0] != '#';
    for (std::size_t i = 0; plain && i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = MultiByteAt(text, i);
            plain = length > 0;
            i += length > 0 ? length - 1 : 0;
        } else {
            plain = SafeByte(c);
        }
    }
    if (plain)
        return text;
    std::string out = "'";
    bool open = true; // inside single quotes
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c >= 0x80 ? MultiByteAt(text, i) : 1;
        if (c < 0x20 || c == 0x7F || length == 0) {
            out += open ? "'$'" : "$'";
            out += Escaped(c);
            out += "'";
            open = false;
            continue;
        }
        if (!open) {
            out += "'";
            open = true;
        }
        if (c == '\'')
            out += "'\\''";
        else
            out.append(text, i, length);
        i += length - 1;
    }
    if (open)
        out += "'";
    // A quoted stretch left empty by an escape at either end ('' before $'..' or after it) is dropped, as ls does.
    if (out.size() > 2 && out.compare(0, 3, "''$") == 0)
        out.erase(0, 2);
    return out;
}

std::string Named(const std::string &path) { return Quoted(Shown(path)); }

std::string NamedFile(const std::string &path) { return Quoted(FileNameOfPath(path)); }

std::string NamedRange(const std::string &first, const std::string &last) {
    return first == last ? NamedFile(first)
                         : FillText(Tr("{X} to {Y}"), {{'X', NamedFile(first)}, {'Y', NamedFile(last)}});
}

} // namespace brolo::cli
