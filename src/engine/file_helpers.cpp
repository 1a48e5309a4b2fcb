#include "file_helpers.h"

#include "file_io.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brolo {

bool FileExists(const std::string &path) {
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// On this system "\\" is an ordinary character of a file name: a path splits at "/" only.
std::string FileNameOfPath(std::string_view path) {
    const std::size_t at = path.find_last_of('/');
    if (at == std::string_view::npos)
        return "";
    return std::string(path.substr(at + 1));
}

std::string FolderOfPath(std::string_view path) {
    const std::size_t at = path.find_last_of('/');
    if (at == std::string_view::npos)
        return "";
    return std::string(path.substr(0, at + 1));
}

std::int64_t FileSize64(const std::string &path) {
    struct stat st{};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return 0;
    return static_cast<std::int64_t>(st.st_size);
}

std::string WithTrailingSeparator(std::string_view folder) {
    // An empty folder means the working folder, never the root.
    if (folder.empty())
        return "./";
    std::string out(folder);
    if (out.back() != '/')
        out += '/';
    return out;
}

namespace {

bool Exists(const std::string &path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

bool ProbeCreate(const std::string &path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(path.c_str());
    return true;
}

} // namespace

bool FolderIsWritable(std::string_view folder) {
    const std::string base = WithTrailingSeparator(folder);
    const std::string probe = base + "hola.bkr";
    if (!Exists(probe))
        return ProbeCreate(probe);
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string other = probe + "." + std::to_string(::getpid()) + "." + std::to_string(counter++);
        if (Exists(other))
            continue;
        return ProbeCreate(other);
    }
    return false;
}

bool DeleteFileQuiet(const std::string &path) { return !path.empty() && ::unlink(path.c_str()) == 0; }

bool MakeFolderPath(std::string_view path) {
    if (path.empty())
        return false;
    std::string prefix;
    std::size_t from = 0;
    for (;;) {
        const std::size_t slash = path.find('/', from);
        if (slash == std::string_view::npos)
            break;
        const std::string_view piece = path.substr(from, slash - from);
        prefix += piece;
        prefix += '/';
        from = slash + 1;
        if (piece.empty() || piece == "." || piece == "..")
            continue; // the root, a doubled separator, or a step that names an existing folder
        const std::string folder = prefix.substr(0, prefix.size() - 1);
        struct stat st{};
        if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        if (::mkdir(folder.c_str(), 0777) != 0)
            return false;
    }
    prefix += path.substr(from);
    return ::mkdir(prefix.c_str(), 0777) == 0;
}

bool SyncFile(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const int error = SyncOpenFile(fd, path);
    const bool closed = ::close(fd) == 0;
    if (error != 0) {
        errno = error;
        return false;
    }
    return closed;
}

} // namespace brolo
