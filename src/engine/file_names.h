#pragma once
// The file layer, names in folders: made, renamed, removed and listed, and
// flushed to stable storage so that what a rename promises survives a power cut.

#include "file_identity.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brolo {

// Flushes an open file, or a folder's entries, to stable storage; 0 or errno.
// (A folder's entries need no flush of their own on Windows.)
int SyncOpenFile(int fd, const std::string &path);
int SyncFolder(const std::string &folder);
// Flushes the file at a name; opened for writing where the system flushes
// only through such a handle (Windows), for reading elsewhere.
int SyncFileByName(const std::string &path);
// Starts writing a range of an open file to disk without waiting for it, so
// that a flush to come finds little left to do (nothing where the system has no such call).
void StartWriteback(int fd, std::int64_t offset, std::int64_t length);
// Removes the name of a file (or link); 0 or errno.
int RemoveName(const std::string &path);
// Creates one folder; 0 or errno.
int MakeFolder(const std::string &path);
// The bytes this process may still write on the folder's file system; no value when it cannot be told.
std::optional<std::int64_t> FreeBytesIn(const std::string &folder);
// The names in a folder, "." and ".." left out; nullopt with `error` set when it cannot be read.
std::optional<std::vector<std::string>> NamesInFolder(const std::string &folder, int &error);
// This process's number, for names no other run picks.
int ProcessId();
// Narrows an open file's permissions to those in `permissions` (never widens
// them): a file made to stand among others is no easier to read than they
// are. 0 or errno; nothing to do where files have no such bits.
int LimitPermissions(int fd, std::uint32_t permissions);
// Gives an open file the owner and group of `like`; 0 or errno (EPERM for a
// user who may not give files away; 0 where files have no owner).
int GiveOwnerOf(int fd, const NameStatus &like);
// Swaps what two names stand for in one step: ENOSYS where the system or the
// file system cannot, and the caller then replaces with a check just before.
int ExchangeNames(const std::string &a, const std::string &b);
// One-step renames. NoReplace fails with EEXIST when the new name is taken.
int RenameNoReplace(const std::string &from, const std::string &to);
int RenameReplacing(const std::string &from, const std::string &to);

// A seam for tests: sees every flush and rename the engines make, in order,
// which a killed process could not show.
enum class FileEvent { Synced, Renamed };
using FileEventHook = void (*)(FileEvent event, const std::string &path);
void SetFileEventHook(FileEventHook hook);

} // namespace brolo
