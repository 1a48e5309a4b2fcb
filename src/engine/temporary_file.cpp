#include "temporary_file.h"

#include "file_names.h"

#include <cerrno>
#include <utility>

namespace brolo {

TemporaryFile::TemporaryFile(TemporaryFile &&other) noexcept
    : path_(std::exchange(other.path_, {})), file_(std::move(other.file_)), id_(std::exchange(other.id_, {})) {}

TemporaryFile &TemporaryFile::operator=(TemporaryFile &&other) noexcept {
    if (this != &other) {
        drop();
        path_ = std::exchange(other.path_, {});
        file_ = std::move(other.file_);
        id_ = std::exchange(other.id_, {});
    }
    return *this;
}

int TemporaryFile::create(const std::string &path) {
    drop();
    FileHandle file = FileHandle::CreateNew(path);
    if (!file.valid())
        return file.error();
    adopt(path, std::move(file));
    return 0;
}

int TemporaryFile::createLocked(const std::string &path, bool clearLeftover) {
    drop();
    FileHandle file;
    if (const int error = CreateLocked(path, file, clearLeftover); error != 0)
        return error;
    adopt(path, std::move(file));
    return 0;
}

void TemporaryFile::adopt(const std::string &path, FileHandle file) {
    drop();
    path_ = path;
    id_ = IdOfFile(file.fd());
    file_ = std::move(file);
}

bool TemporaryFile::ours() const { return made() && id_ && IdOfName(path_) == id_; }

int TemporaryFile::flush() { return SyncOpenFile(file_.fd(), path_); }

int TemporaryFile::close() { return file_.close(); }

int TemporaryFile::commit(const std::string &target, bool replace) {
    if (!ours())
        return ENOENT;
    if (const int error = replace ? RenameReplacing(path_, target) : RenameNoReplace(path_, target); error != 0)
        return error;
    path_.clear();
    return 0;
}

void TemporaryFile::drop() {
    // Looked at and removed before the file is closed, where it is still
    // open: its identity cannot pass to another file meanwhile, and a lock on
    // it is held until its name is gone, so no run can take the name's lock
    // over in between (Windows removes an open file's name once it is
    // closed, just below).
    if (ours())
        RemoveName(path_);
    file_.close();
    path_.clear();
    id_.reset();
}

void TemporaryFile::RemoveLeftover(const std::string &path) {
    if (StatusOfName(path).soleOwnRegular())
        RemoveName(path);
}

std::string TemporaryFile::release() {
    file_.close();
    id_.reset();
    return std::exchange(path_, {});
}

} // namespace brolo
