#pragma once
// What both fuzz targets need: a property that stops the run when broken, and
// a folder's files as they lie, to compare before and after a run.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace brolo::fuzz {

inline void Check(bool condition, const char *what) {
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

inline std::string Read(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file of the folder by name, with its bytes.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path &folder) {
    std::map<std::string, std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = Read(entry.path());
    return files;
}

} // namespace brolo::fuzz
