#pragma once
// What the file layer asks of the system beneath it, one implementation per
// system (posix.cpp, windows.cpp), chosen when the engine is built. Everything
// above these calls is the same code everywhere.

#include "file_handle.h"
#include "file_names.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace brolo::sys {

// One read or write as the system does it: the count, or -1 with errno set.
long long ReadSome(int fd, void *buffer, std::size_t n);
long long ReadSomeAt(int fd, void *buffer, std::size_t n, std::int64_t offset);
long long WriteSome(int fd, const void *buffer, std::size_t n);
long long WriteSomeAt(int fd, const void *buffer, std::size_t n, std::int64_t offset);
// Lets the kernel move n bytes between two files' positions; -1 with errno
// set when it will not (ENOSYS where the system has no such call).
long long KernelCopy(int in, int out, std::size_t n);

// A file opened so that it can be flushed: for writing where the system
// flushes only through such a handle (Windows), for reading elsewhere, so that
// a part on a read-only copy can still be flushed.
FileHandle OpenForFlush(const std::string &path);

// Tells the test seam about a flush or a rename.
void ReportFileEvent(FileEvent event, const std::string &path);

} // namespace brolo::sys
