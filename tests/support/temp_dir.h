#pragma once
// Scratch folders and files for tests, removed afterwards.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace brolo::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::string operator/(const std::string &name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Bytes that differ from position to position, reproducible from the seed.
std::vector<unsigned char> PatternBytes(std::size_t length, std::uint32_t seed = 1);
void WriteFile(const std::string &path, const std::vector<unsigned char> &bytes);
void WriteFile(const std::string &path, const std::string &bytes);
std::vector<unsigned char> ReadFile(const std::string &path);
std::int64_t SizeOf(const std::string &path);
bool Exists(const std::string &path);
// The names in a folder, sorted.
std::vector<std::string> Listing(const std::filesystem::path &folder);

// A small tmpfs, mounted for the test's life (root only; otherwise not mounted).
class SmallTmpfs {
public:
    SmallTmpfs(std::size_t bytes, bool readOnly = false);
    ~SmallTmpfs();
    bool mounted() const { return mounted_; }
    std::string str() const { return dir_.str(); }
    std::string operator/(const std::string &name) const { return dir_ / name; }
    bool remountReadOnly();

private:
    TempDir dir_;
    bool mounted_ = false;
};

} // namespace brolo::test
