/*
 * Passes file events to one process-wide hook, and flushes a file known only by name through a
 * short-lived handle.
 */
#include "file_names.h"

#include "file_handle.h"
#include "platform/system_files.h"

#include <atomic>

namespace brolo {

namespace {

std::atomic<FileEventHook> g_fileEventHook{nullptr};

} // namespace

void sys::ReportFileEvent(FileEvent event, const std::string &path) {
    // One load serves both test and call, so a concurrent reset cannot null it in between.
    if (const FileEventHook hook = g_fileEventHook.load(std::memory_order_relaxed))
        hook(event, path);
}

void SetFileEventHook(FileEventHook hook) { g_fileEventHook.store(hook, std::memory_order_relaxed); }

int SyncFileByName(const std::string &path) {
    FileHandle file = sys::OpenForFlush(path);
    if (!file.valid())
        return file.error();
    const int error = SyncOpenFile(file.fd(), path);
    const int closed = file.close();
    // The file is closed even after a failed flush, whose error then outranks the close's.
    return error != 0 ? error : closed;
}

} // namespace brolo
