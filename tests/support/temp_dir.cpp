/*
 * Makes, inspects and clears away what the engine tests need on disk: scratch folders, repeatable
 * file contents, links, pipes and small file systems. Paths go in and out as UTF-8 text and are
 * converted at each standard library call that needs it. TempDir owns its folder from constructor
 * to destructor, and SmallTmpfs mounts over one, so the mount has to go before the folder does.
 */
#include "temp_dir.h"

#include "path_rules.h"

#include <algorithm>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace brolo::test {

TempDir::TempDir() {
    std::random_device seed;
    std::mt19937_64 pick(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate =
            std::filesystem::temp_directory_path() / ("brolo-test-" + std::to_string(pick() % 1000000000000ULL));
        std::error_code ec;
        // False without an error when the folder already exists, so a folder of another run is not
        // taken over; the next attempt draws a new number.
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no scratch folder could be made");
}

std::string TempDir::str() const { return Utf8OfPath(path_); }

std::string TempDir::operator/(const std::string &name) const { return Utf8OfPath(path_ / PathOfUtf8(name)); }

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken write permission from the folder, and without it the entries inside
    // can't be deleted. Errors go to ec because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::vector<unsigned char> PatternBytes(std::size_t length, std::uint32_t seed) {
    std::vector<unsigned char> bytes(length);
    // The shifts below turn a zero state into zero for good. The added constant keeps seed 0 away
    // from that: it starts at 12345.
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (auto &b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<unsigned char>(x);
    }
    return bytes;
}

void WriteFile(const std::string &path, const std::vector<unsigned char> &bytes) {
    std::ofstream out(PathOfUtf8(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void WriteFile(const std::string &path, const std::string &bytes) {
    WriteFile(path, std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

std::vector<unsigned char> ReadFile(const std::string &path) {
    std::ifstream in(PathOfUtf8(path), std::ios::binary);
    // A file that can't be opened gives an empty vector, the same as an empty file.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::int64_t SizeOf(const std::string &path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(PathOfUtf8(path), ec);
    return ec ? -1 : static_cast<std::int64_t>(size);
}

bool Exists(const std::string &path) {
    std::error_code ec;
    // Looks at the name itself and not through a link, so a link whose target is gone still exists
    // here.
    return std::filesystem::exists(std::filesystem::symlink_status(PathOfUtf8(path), ec));
}

bool MakeLink(const std::string &target, const std::string &at) {
    std::error_code ec;
    // Windows keeps links to folders and links to files apart, so the target's kind decides the
    // call. A missing target gets a file link.
    if (std::filesystem::is_directory(PathOfUtf8(target), ec))
        std::filesystem::create_directory_symlink(PathOfUtf8(target), PathOfUtf8(at), ec);
    else
        std::filesystem::create_symlink(PathOfUtf8(target), PathOfUtf8(at), ec);
    return !ec;
}

bool MakeSpecialFile(const std::string &path) {
#ifdef _WIN32
    std::error_code ec;
    return std::filesystem::create_directory(path, ec);
#else
    return ::mkfifo(path.c_str(), 0600) == 0;
#endif
}

PipeEnds MakePipe() {
    int ends[2] = {-1, -1};
#ifdef _WIN32
    // Binary mode, or the Windows runtime would translate line ends in the bytes passing through.
    const int rc = ::_pipe(ends, 1 << 16, _O_BINARY);
#else
    const int rc = ::pipe(ends);
#endif
    if (rc != 0)
        throw std::runtime_error("no pipe");
    return {ends[0], ends[1]};
}

long long WriteSome(int fd, const void *data, std::size_t n) {
#ifdef _WIN32
    // The count is capped at 1048576 bytes because _write takes an unsigned int. A larger request
    // is written in part, and the caller goes on from the returned count.
    return ::_write(fd, data, static_cast<unsigned>(std::min<std::size_t>(n, 1 << 20)));
#else
    return ::write(fd, data, n);
#endif
}

long long ReadSome(int fd, void *data, std::size_t n) {
#ifdef _WIN32
    return ::_read(fd, data, static_cast<unsigned>(std::min<std::size_t>(n, 1 << 20)));
#else
    return ::read(fd, data, n);
#endif
}

void CloseDescriptor(int fd) {
#ifdef _WIN32
    ::_close(fd);
#else
    ::close(fd);
#endif
}

void IgnoreBrokenPipes() {
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

std::vector<std::string> Listing(const std::filesystem::path &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(Utf8OfPath(entry.path().filename()));
    // The iterator gives names in no fixed order; sorted, two listings can be compared directly.
    std::sort(names.begin(), names.end());
    return names;
}

#ifdef _WIN32
// Windows has no small file systems to mount: the tests that need one skip.
SmallTmpfs::SmallTmpfs(std::size_t, bool) {}
bool SmallTmpfs::remountReadOnly() { return false; }
SmallTmpfs::~SmallTmpfs() = default;
#else
SmallTmpfs::SmallTmpfs(std::size_t bytes, bool readOnly) {
    // Mounting needs root. Otherwise mounted() stays false, and the test has to ask it before
    // relying on the size limit.
    if (::geteuid() != 0)
        return;
    const std::string options = "size=" + std::to_string(bytes);
    mounted_ = ::mount("tmpfs", dir_.str().c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) == 0;
}

bool SmallTmpfs::remountReadOnly() {
    return ::mount("tmpfs", dir_.str().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

SmallTmpfs::~SmallTmpfs() {
    // Runs before dir_ is destroyed, so that the folder is no longer a mount point when it is
    // removed. MNT_DETACH lets go of the mount even while a file on it is still open.
    if (mounted_)
        ::umount2(dir_.str().c_str(), MNT_DETACH);
}
#endif

} // namespace brolo::test
