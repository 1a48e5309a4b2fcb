#pragma once
// A file of a run's own under a name of its own until it is whole: made
// exclusively, written, flushed, and then given its final name by one rename,
// or taken away. The name is removed only while it still leads to the file
// made here (device and inode): whatever someone put there since stays.
// The join's partial file, the repair's rebuilt parts and remade recovery
// files, protect's recovery files and the cut's marker each live in one.

#include "file_handle.h"
#include "file_identity.h"

#include <cstdint>
#include <optional>
#include <string>

namespace brolo {

class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile() { drop(); }
    TemporaryFile(TemporaryFile &&other) noexcept;
    TemporaryFile &operator=(TemporaryFile &&other) noexcept;
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    // Makes the file at `path`, never opening what stood there (EEXIST
    // then): 0, or the reason not.
    int create(const std::string &path);
    // The same under the name's lock, held while the file is open
    // (EWOULDBLOCK: another run holds it). `clearLeftover`: a file at the
    // name that no run holds is a killed run's, and goes first.
    int createLocked(const std::string &path, bool clearLeftover);
    // Takes over a file already made at `path` and open as `file` (a
    // partial file a resumed run goes on with): it is ours from now on.
    void adopt(const std::string &path, FileHandle file);

    // Whether a name of ours stands (made, and neither committed, dropped nor released).
    bool made() const { return !path_.empty(); }
    const std::string &path() const { return path_; }
    bool open() const { return file_.valid(); }
    int fd() const { return file_.fd(); }
    std::int64_t length() const { return file_.length(); }
    // The file made, once made.
    const std::optional<FileId> &id() const { return id_; }
    // Whether the name still leads to the file made here.
    bool ours() const;

    // Flushes the file's data to stable storage: 0 or the reason not.
    int flush();
    // Closes the file, its name still ours (a system that keeps an open
    // file's name cannot rename it): 0 or the reason not.
    int close();
    // Gives the file `target`'s name: with `replace` whatever stands there is
    // replaced, without it EEXIST when anything does; ENOENT when the name
    // of ours no longer leads to the file made here. Done, nothing of ours is
    // left to remove; the file stays open until close() (whose error counts).
    int commit(const std::string &target, bool replace);
    // Closes the file and removes its name, only while that leads to the file made here.
    void drop();
    // Gives the name up as it stands, file and all (left for the user, or
    // for a run that resumes it); the object forgets it. Its path.
    std::string release();

    // What a killed run left at one of the names only such a run makes,
    // looked at while holding the lock that guards them (no run is at work
    // on them): removed when it is a regular file of this user's alone.
    static void RemoveLeftover(const std::string &path);

private:
    std::string path_;
    FileHandle file_;
    std::optional<FileId> id_;
};

} // namespace brolo
