#include "file_handle.h"

#include "file_identity.h"
#include "file_names.h"

#include <cerrno>
#include <utility>

namespace brolo {

FileHandle::FileHandle(FileHandle &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(other.error_) {}

FileHandle &FileHandle::operator=(FileHandle &&other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.error_;
    }
    return *this;
}

FileHandle::~FileHandle() { close(); }

FileHandle FileHandle::CreateFresh(const std::string &path) {
    // A new file instead of a truncated one: no link is followed, and on ext4
    // truncating a file with data costs a flush.
    if (const int error = RemoveName(path); error != 0 && error != ENOENT) {
        // A folder at the name: let the exclusive create report it.
        if (StatusOfName(path).kind != NameStatus::Folder)
            return FileHandle(-1, error);
    }
    return CreateNew(path);
}

} // namespace brolo
