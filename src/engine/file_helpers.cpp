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

std::vector<std::string> borrar_partes(std::string_view partBase, int lastPart) {
    std::vector<std::string> remaining;
    for (int n = 0; n <= lastPart; ++n) {
        const std::string part = std::string(partBase) + "." + std::to_string(n);
        if (FileExists(part) && ::unlink(part.c_str()) != 0)
            remaining.push_back(part);
    }
    return remaining;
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

std::string ponComa(std::int64_t number) {
    if (number == 0)
        return "0";
    const bool negative = number < 0;
    std::string digits = std::to_string(number);
    if (negative)
        digits.erase(0, 1);
    while (digits.size() % 3 != 0)
        digits.insert(0, "0");
    std::string out;
    for (std::size_t i = 0; i < digits.size(); i += 3) {
        if (!out.empty())
            out += ',';
        out += digits.substr(i, 3);
    }
    const std::size_t firstNonZero = out.find_first_not_of('0');
    out.erase(0, firstNonZero);
    return negative ? "-" + out : out;
}

namespace {

bool SameAt(std::string_view text, std::size_t at, std::string_view find, bool ignoreCase) {
    if (at + find.size() > text.size())
        return false;
    for (std::size_t i = 0; i < find.size(); ++i) {
        char a = text[at + i];
        char b = find[i];
        if (ignoreCase) {
            if (a >= 'A' && a <= 'Z')
                a = static_cast<char>(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z')
                b = static_cast<char>(b - 'A' + 'a');
        }
        if (a != b)
            return false;
    }
    return true;
}

} // namespace

std::string Remplaza(std::string_view text, std::string_view find, std::string_view replacement,
                     std::int64_t start, std::int64_t count, int compareMode) {
    if (start < 1)
        start = 1;
    if (static_cast<std::uint64_t>(start) > text.size())
        return "";
    if (find.empty())
        return std::string(text);
    const bool ignoreCase = compareMode == 1;
    std::string out(text.substr(0, static_cast<std::size_t>(start - 1)));
    std::size_t pos = static_cast<std::size_t>(start - 1);
    std::int64_t done = 0;
    while (pos < text.size()) {
        if ((count < 0 || done < count) && SameAt(text, pos, find, ignoreCase)) {
            out += replacement;
            pos += find.size();
            ++done;
        } else {
            out += text[pos++];
        }
    }
    return out;
}

std::string SystemReason(int error) {
    if (error == kErrNotRegularFile)
        return "not a regular file";
    if (error == kErrSymbolicLink)
        return "a symbolic link, which is not followed";
    return std::strerror(error);
}

} // namespace brolo
