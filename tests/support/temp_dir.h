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
    // Paths as the engine takes them: UTF-8 text, in the system's spelling.
    std::string str() const;
    std::string operator/(const std::string &name) const;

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
// A symbolic link at `at` to `target`; false where the system cannot make one
// (Wine), so that a test skips what needs it.
bool MakeLink(const std::string &target, const std::string &at);
// Something at the name that is no regular file and must never be waited on:
// a FIFO (on Windows, which has none to place at a name, a folder).
bool MakeSpecialFile(const std::string &path);
// An anonymous pipe, both ends as descriptors the engine reads and writes.
struct PipeEnds {
    int read = -1;
    int write = -1;
};
PipeEnds MakePipe();
// One write or read as the system does it: the count, or -1.
long long WriteSome(int fd, const void *data, std::size_t n);
long long ReadSome(int fd, void *data, std::size_t n);
void CloseDescriptor(int fd);
// A writer that meets a closed pipe gets an error, not a signal.
void IgnoreBrokenPipes();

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
