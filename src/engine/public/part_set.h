#pragma once
// A part set as it lies on disk, judged from its first part: what the header
// says, which files belong to the set, and which of them are there and right.
// The join, verify, info and a new cut's clean-up all ask this one model, so
// they never disagree about what the set is.

#include "file_identity.h"
#include "part_format.h"
#include "run.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brolo {

// A part's condition. A look at its name and size tells the first four; its
// bytes, read against a CRC of its own (the recovery files'), the rest.
enum class PartState {
    Present,   // a regular file of the expected size, its bytes not judged
    Missing,   // nothing at the name
    WrongSize, // a regular file of another size
    NotAFile,  // a link, a folder, a FIFO or a device: never read, never replaced
    Good,      // present, and its bytes match their CRC
    Damaged,   // the right size, but its bytes do not match their CRC
    Rebuilt,   // was lost, and is now rebuilt and checked
    // The right size, but not the bytes the recovery files record, and they
    // cannot be proven to be this cut's: named, never replaced.
    Unproven,
};

struct PartStatus {
    int number = 0;
    std::string path;
    std::int64_t expectedSize = 0; // file size, header included for part 0
    std::int64_t actualSize = -1;  // -1 unless a regular file is there
    PartState state = PartState::Missing;
    FileId id{};                   // with Present and WrongSize
    std::uint32_t permissions = 0; // with Present and WrongSize, as NameStatus gives them
};

// What is on disk now, part by part.
struct SetScan {
    std::vector<PartStatus> parts; // one per part of the set, from 0
    // Files that continue the numbering past the last part: leftovers of an
    // earlier, longer cut. Not part of the set; a join ignores them.
    std::vector<std::string> extra;

    bool complete() const;
    // The highest-numbered part that is not missing (0 when only part 0 is there).
    int lastPresent() const;
    // Whether the file is one of the set's parts.
    bool holds(const FileId &id) const;
};

class PartSet {
public:
    // Why a path gives no set.
    struct OpenError {
        enum Kind {
            CannotOpen, // error: the system's errno, or kErrNotRegularFile / kErrSymbolicLink
            NotASet,    // a file, but no header that describes a set we could rebuild
            NameUnusable, // a set, but its name is none this system can give a file (name: that name)
        } kind = NotASet;
        int error = 0;
        std::string name;
    };

    // Reads the header of part 0 (a path ending in ".0"). A header whose
    // numbers cannot describe a set (more than kMaxParts parts, sizes that
    // overflow) or whose name is no plain file name gives no set, unless
    // `anyName`: then the caller names the file itself, or makes none.
    static std::optional<PartSet> Open(const std::string &firstPartPath, OpenError *why = nullptr,
                                       bool anyName = false);

    const PartHeader &header() const { return header_; }
    // The first part's path without its ".0".
    const std::string &base() const { return base_; }
    // Folder of the parts ("./" when the path names none) and their common name.
    std::string folder() const;
    std::string baseName() const;

    int count() const { return count_; }
    std::string partPath(int n) const;
    // File size of part n, header included for part 0.
    std::int64_t expectedSize(int n) const;
    // Where the set's data starts in part n.
    std::int64_t dataOffset(int n) const { return n == 0 ? header_.headerLength : 0; }

    // Looks at every part's name (links are not followed, nothing is opened).
    SetScan scan() const;
    // Only the files named like parts past the set's last one (scan()'s extra).
    std::vector<std::string> extraFiles() const;

private:
    PartHeader header_;
    std::string base_;
    int count_ = 0;
};

// Whether `name` is what a set made of parts `baseName`.N would call one of
// its files (baseName + "." + digits).
bool IsPartNameOf(std::string_view name, std::string_view baseName);

// Deletes the source of a good cut, once every part of the cut is on stable
// storage: until then the source is the only whole copy. Gives CannotWrite
// (the part that could not be flushed), Cancelled (the host cancelled while
// the parts were flushed) or SourceNotDeleted, and the source stays.
RunResult DeleteCutSource(const std::string &source, const std::string &firstPart, int partCount, RunHost &host);

struct VerifyReport {
    enum Kind { Good, Incomplete, CrcMismatch, NoCrc, ReadFailed, Cancelled } kind = Good;
    std::string failedPath; // with ReadFailed
    int systemError = 0;    // with ReadFailed
    // The CRC-32 of the set's data as read, with Good and CrcMismatch.
    std::uint32_t crc32 = 0;
};

// Runs work(0) and work(1) on two threads (one after the other here, when
// none can be had) while this thread stays with the host: progress(base +
// done, total) every 20 ms and once more after both ended, and a cancel sets
// `stop` for the work to see. True when the host cancelled.
bool OnTwoReaders(RunHost &host, const std::function<void(int)> &work, const std::atomic<std::int64_t> &done,
                  std::int64_t base, std::int64_t total, std::atomic<bool> &stop);

// Checks a complete set's data against its CRC without writing anything.
// Reports progress to the host and stops when it cancels.
VerifyReport VerifyPartSet(RunHost &host, const PartSet &set, const SetScan &scan);

} // namespace brolo
