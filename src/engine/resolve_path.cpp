#include "file_helpers.h"

#include "path_rules.h"
#include "text_codec.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace brolo {
namespace {

namespace fs = std::filesystem;

// Case folding for ASCII and the Latin-1 letters, which is what file names
// typed in another case usually differ by.
std::u32string Folded(const std::string &utf8) {
    std::u32string out;
    const std::string latin = ToWindows1252OrKeep(utf8);
    // An equal length means that no character shrank from several bytes to one, so the bytes are
    // folded singly.
    if (latin.size() == utf8.size() || !IsValidUtf8(utf8)) {
        for (unsigned char c : utf8)
            out += static_cast<char32_t>(std::tolower(c));
        return out;
    }
    for (unsigned char c : latin) {
        char32_t cp = c;
        // 0xC9 (É) becomes 0xE9 (é). 0xD7 is the multiplication sign, which has no other case.
        if ((cp >= 'A' && cp <= 'Z') || (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7))
            cp += 0x20;
        out += cp;
    }
    return out;
}

} // namespace

std::string ResolveLongPath(const std::string &path) {
    if (path.empty())
        return "";
    std::error_code ec;
    const fs::path absolute = fs::absolute(PathOfUtf8(path), ec);
    if (ec)
        return "";
    fs::path resolved = absolute.root_path();
    for (const fs::path &component : absolute.relative_path()) {
        const std::string name = Utf8OfPath(component);
        if (name.empty() || name == ".") {
            continue;
        }
        if (name == "..") {
            resolved = resolved.parent_path();
            continue;
        }
        const fs::path exact = resolved / component;
        if (fs::exists(fs::symlink_status(exact, ec))) {
            resolved = exact;
            continue;
        }
        const std::u32string wanted = Folded(name);
        std::string match;
        int matches = 0;
        // Stepped with an error code: the range-for's increment throws when a read of the folder fails.
        fs::directory_iterator entry(resolved, ec);
        for (; !ec && entry != fs::directory_iterator(); entry.increment(ec)) {
            const std::string candidate = Utf8OfPath(entry->path().filename());
            if (Folded(candidate) == wanted) {
                match = candidate;
                ++matches;
            }
        }
        if (ec || matches != 1)
            return "";
        resolved /= PathOfUtf8(match);
    }
    if (!fs::is_regular_file(resolved, ec))
        return "";
    return Utf8OfPath(resolved);
}

} // namespace brolo
