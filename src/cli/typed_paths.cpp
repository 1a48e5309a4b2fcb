#include "typed_paths.h"

#include "path_rules.h"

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

} // namespace brolo::cli
