// Writing what a repair solved where it belongs: parts mended in place or
// replaced, recovery files made again, each taking its name only when checked.

#include "recovery_health_run.h"

namespace brolo::health {

bool HealthRun::partChanged(Output &output, bool keep) {
    // Whatever is at the name now is not the file judged: it is someone's,
    // and stays. A whole rebuilt part stays beside it, under its name of ours.
    health_.run.otherPath = keep ? output.file.release() : std::string();
    stateOf(output.part) = output.was;
    return health_.run.fail(RunError::PartChanged, pathOf(output.part));
}

bool HealthRun::stillJudged(int n, const NameStatus &now) const {
    const NameStatus &judged = record(n).found;
    return now.exists() && judged.exists() && now.id == judged.id && now.kind == judged.kind && now.size == judged.size;
}

bool HealthRun::replaceJudged(Output &output) {
    const std::string &path = pathOf(output.part);
    if (output.was == PartState::Missing) {
        const int error = output.file.commit(path, false);
        if (error == EEXIST)
            return partChanged(output, true);
        if (error != 0)
            return health_.run.fail(RunError::CannotWrite, path, error);
        return true;
    }
    // What is swapped in is the file rebuilt, still under its name of ours.
    if (!output.file.ours())
        return health_.run.fail(RunError::CannotWrite, path, ENOENT);
    const std::string temporary = output.file.path();
    // Swapped in one step, then what came out is looked at: a file put at the
    // name meanwhile goes straight back, so there is no moment in which it
    // could be replaced unseen.
    if (const int error = ExchangeNames(temporary, path); error == 0) {
        if (!stillJudged(output.part, StatusOfName(temporary))) {
            if (const int back = ExchangeNames(temporary, path); back != 0)
                return health_.run.fail(RunError::CannotWrite, path, back);
            return partChanged(output, true);
        }
        // The judged file's name of ours now (the rebuilt one has the part's);
        // any other name it has keeps it.
        output.file.release();
        RemoveName(temporary);
        return true;
    } else if (error != ENOSYS) {
        return health_.run.fail(RunError::CannotWrite, path, error);
    }
    // No such swap here: the name is looked at just before it is replaced.
    if (!stillJudged(output.part, StatusOfName(path)))
        return partChanged(output, true);
    if (const int error = output.file.commit(path, true); error != 0)
        return health_.run.fail(RunError::CannotWrite, path, error);
    return true;
}

bool HealthRun::mend(Output &output, std::vector<Mending> &mending) {
    const std::string &path = pathOf(output.part);
    const NameStatus status = StatusOfName(path);
    if (!stillJudged(output.part, status))
        return partChanged(output, false);
    if (status.soleOwnRegular() && status.size == output.size) {
        FileHandle part = FileHandle::OpenWriteExisting(path);
        // A part of the user's own that is read-only is mended through a copy, which keeps its mode.
        if (part.valid() && IdOfFile(part.fd()) != status.id)
            return partChanged(output, false);
        if (part.valid())
            return mendInPlace(output, std::move(part), status.id, mending);
        if (part.error() != EACCES && part.error() != EPERM)
            return health_.run.fail(RunError::CannotWrite, path, part.error());
    }
    return mendByCopy(output, status);
}

bool HealthRun::mendInPlace(Output &output, FileHandle part, const FileId &judged,
                            std::vector<Mending> &mending) {
    // Only bytes whose right value is known are written, each where it
    // belongs: stopped halfway, the part is no worse than damaged, and a
    // repair mends it again.
    const std::int64_t block = set_.blockSize;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(block));
    for (const std::int64_t b : output.patched) {
        const std::size_t valid = BytesWithin(output.size, b * block, static_cast<std::size_t>(block));
        int error = 0;
        if (!ReadPaddedAt(output.file.fd(), buffer.data(), valid, b * block, error))
            return health_.run.fail(RunError::CannotRead, output.file.path(), error);
        if (!WriteAllAt(part.fd(), buffer.data(), valid, b * block))
            return health_.run.fail(RunError::CannotWrite, pathOf(output.part), errno);
    }
    // Flushed with the others at once: one wait for the disk, not one each.
    mending.push_back({std::move(part), &output, 0, judged});
    return true;
}

bool HealthRun::mendByCopy(Output &output, const NameStatus &status) {
    // Another name, or another user, shares the file, or it is read-only: a
    // whole mended copy takes its name, its other blocks checked again as
    // they are copied.
    const std::string &path = pathOf(output.part);
    const std::int64_t block = set_.blockSize;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(block));
    FileHandle part = FileHandle::OpenRegular(path, false);
    if (!part.valid())
        return health_.run.fail(RunError::CannotRead, path, part.error());
    if (IdOfFile(part.fd()) != status.id)
        return partChanged(output, false);
    const auto crcs = table(geometry().groupOf(output.part))->column(geometry().columnOf(output.part));
    if (!crcs)
        return health_.run.fail(RunError::CannotRead, files_.path(geometry().fileNumber(geometry().groupOf(output.part), 0)), errno);
    for (std::int64_t b = 0; b * block < output.size; ++b) {
        if (std::binary_search(output.patched.begin(), output.patched.end(), b))
            continue;
        std::uint32_t crc = 0;
        int error = 0;
        const std::size_t valid = readColumnBlock(part.fd(), output.part, b, buffer, crc, error);
        if (error != 0)
            return health_.run.fail(RunError::CannotRead, path, error);
        // A block that matched when the part was judged and no longer does: it changed meanwhile.
        if (crc != (*crcs)[static_cast<std::size_t>(b)])
            return partChanged(output, false);
        if (!WriteAllAt(output.file.fd(), buffer.data(), valid, b * block))
            return health_.run.fail(RunError::CannotWrite, output.file.path(), errno);
    }
    // The copy is no easier to reach than the part was, and keeps its owner
    // where this user may give it away; where not, the part is now the user's, and the run says so.
    if (const int error = LimitPermissions(output.file.fd(), status.permissions); error != 0)
        return health_.run.fail(RunError::CannotWrite, output.file.path(), error);
    if (!status.ownedByUs && GiveOwnerOf(output.file.fd(), status) != 0)
        health_.nowOurs.push_back(path);
    // Closed before the rename: a system that keeps an open file's name cannot replace it.
    part.close();
    if (const int error = output.file.flush(); error != 0)
        return health_.run.fail(RunError::CannotWrite, output.file.path(), error);
    output.made = output.file.id();
    if (const int error = output.file.close(); error != 0)
        return health_.run.fail(RunError::CannotWrite, output.file.path(), error);
    return replaceJudged(output) && syncFolder();
}

bool HealthRun::syncFolder() {
    if (const int error = SyncFolder(WithTrailingSeparator(FolderOfPath(files_.base))); error != 0)
        return health_.run.fail(RunError::CannotWrite, FolderOfPath(files_.base), error);
    return true;
}

bool HealthRun::commit() {
    // A rebuilt part that replaces a damaged one is on stable storage before
    // it takes the name: otherwise a power cut could leave neither. One whose
    // name is free needs no flush: lost again, it is only missing again.
    bool replacing = false;
    for (Output &output : pending_) {
        if (output.patch)
            continue;
        if (output.was != PartState::Missing) {
            replacing = true;
            if (const int error = output.file.flush(); error != 0)
                return health_.run.fail(RunError::CannotWrite, output.file.path(), error);
        }
        output.made = output.file.id();
        if (const int error = output.file.close(); error != 0)
            return health_.run.fail(RunError::CannotWrite, output.file.path(), error);
    }
    for (Output &output : pending_) {
        if (output.patch)
            continue;
        if (!replaceJudged(output))
            return false;
    }
    if (replacing && !syncFolder())
        return false;
    std::vector<Mending> mending;
    for (Output &output : pending_)
        if (output.patch && !mend(output, mending))
            return false;
    if (!flushMended(mending))
        return false;
    // Success is said of the files as they now lie: each name leads to the
    // file rebuilt for it, and mended blocks read back as the table records.
    for (Output &output : pending_) {
        const std::string &path = pathOf(output.part);
        const NameStatus now = StatusOfName(path);
        if (!now.exists() || !output.made || now.id != *output.made || now.size != output.size ||
            (output.patch && !blocksHold(output.part, output.patched)))
            return health_.run.fail(RunError::PartChanged, path);
    }
    return true;
}

std::size_t HealthRun::readColumnBlock(int fd, int n, std::int64_t b, std::vector<unsigned char> &buffer,
                                       std::uint32_t &crc, int &error) const {
    const std::int64_t block = set_.blockSize;
    const std::size_t valid = BytesWithin(set_.partFileSize(n), b * block, static_cast<std::size_t>(block));
    const std::size_t padded = BytesWithin(set_.pieceSize, b * block, static_cast<std::size_t>(block));
    buffer.resize(static_cast<std::size_t>(block));
    if (!ReadPaddedAt(fd, buffer.data(), valid, b * block, error))
        return 0;
    std::memset(buffer.data() + valid, 0, padded - valid);
    crc = Crc32Update(0, buffer.data(), padded);
    return valid;
}

bool HealthRun::blocksHold(int n, const std::vector<std::int64_t> &blocks) {
    const BlockTable *crcs = table(geometry().groupOf(n));
    if (crcs == nullptr || blocks.empty())
        return true;
    FileHandle part = FileHandle::OpenRegular(pathOf(n), false);
    if (!part.valid())
        return false;
    std::vector<unsigned char> buffer;
    for (const std::int64_t b : blocks) {
        std::uint32_t recorded = 0, crc = 0;
        int error = 0;
        if (!crcs->read(geometry().columnOf(n), b, 1, &recorded))
            return false;
        readColumnBlock(part.fd(), n, b, buffer, crc, error);
        if (error != 0 || crc != recorded)
            return false;
    }
    return true;
}

bool HealthRun::flushMended(std::vector<Mending> &mending) {
    const auto flush = [this](Mending &m) { m.error = SyncOpenFile(m.part.fd(), pathOf(m.output->part)); };
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < mending.size(); ++i) {
        try {
            helpers.emplace_back(flush, std::ref(mending[i]));
        } catch (const std::system_error &) {
            flush(mending[i]);
        }
    }
    if (!mending.empty())
        flush(mending[0]);
    for (std::thread &helper : helpers)
        helper.join();
    for (Mending &m : mending) {
        Output &output = *m.output;
        const std::string &path = pathOf(output.part);
        if (m.error == 0)
            m.error = m.part.close();
        if (m.error != 0)
            return health_.run.fail(RunError::CannotWrite, path, m.error);
        // Written through the file opened: the name must still lead to it, which commit() checks.
        output.made = m.judged;
        output.file.drop();
        health_.mendedBlocks[static_cast<std::size_t>(output.part)] = static_cast<int>(output.patched.size());
    }
    return true;
}

bool HealthRun::mendPieces() {
    // Pieces made from parts the family does not vouch for would be another cut's.
    if (!health_.whole() || health_.otherCut || health_.unprovable)
        return true;
    std::vector<int> groups;
    for (int g = 0; g < geometry().groups(); ++g)
        groups.push_back(g);
    // A version 1 family's are read to say what is left; it has no tables to write them with.
    if (!checkPieces(groups) || !set_.hasBlocks())
        return health_.run.good();
    for (const int g : groups) {
        std::vector<int> remake;
        for (int r = 0; r < set_.recovery; ++r) {
            const int number = geometry().fileNumber(g, r);
            const std::string path = files_.path(number);
            const NameStatus &was = pieceFile(number).found;
            const bool damaged = Lists(health_.badPieces, path);
            const bool missing = Lists(health_.missingPieces, path);
            // Only a file of this user's with no other name is replaced: a
            // second name, or another owner, would be left with the damage.
            if ((damaged && was.soleOwnRegular()) || (missing && !was.exists()))
                remake.push_back(r);
        }
        if (!remake.empty() && !remakePieces(g, remake))
            return false;
    }
    return true;
}

bool HealthRun::remakePieces(int group, const std::vector<int> &remake) {
    const int first = geometry().firstPartOf(group), k = geometry().partsIn(group), recovery = set_.recovery;
    // Whatever of these is not given its name goes with them.
    GroupPieces pieces(recovery, group, k, set_.partSize, set_.pieceSize, files_.stripeRowsOf(group));
    if (!pieces.create(files_.base, health_.run, ".brolo-repair", permissions_))
        return false;
    std::vector<std::string> paths;
    std::vector<std::int64_t> sizes;
    for (int j = 0; j < k; ++j) {
        paths.push_back(pathOf(first + j));
        sizes.push_back(set_.partFileSize(first + j));
    }
    std::atomic<std::int64_t> read{0};
    std::vector<PartCrc> crcs;
    const RunResult failure =
        pieces.encodeFrom(host_, paths, sizes, first == 0 ? set_.headerLength() : 0, crcs, nullptr, read,
                          [&] { host_.progress(std::min(done_ + read.load(), total_), total_); });
    if (!failure.good())
        return failed(failure);
    if (host_.cancelled())
        return health_.run.fail(RunError::Cancelled);
    // The parts read now are the ones judged, or the pieces would be of other bytes.
    for (int j = 0; j < k; ++j)
        if (crcs[static_cast<std::size_t>(j)].file() != set_.partCrcs[static_cast<std::size_t>(first + j)])
            return health_.run.fail(RunError::PartChanged, paths[static_cast<std::size_t>(j)]);
    // Flushed as they are closed, before they take their names.
    if (!pieces.finish(set_, health_.run, true))
        return false;
    // Each remade file is what its trailer said it was, and what its group's
    // table records of its piece.
    std::optional<std::uint32_t> tableCrc;
    for (int r = 0; r < recovery; ++r)
        if (const auto &piece = files_.pieces[static_cast<std::size_t>(geometry().fileNumber(group, r) - 1)])
            tableCrc = piece->tableCrc;
    for (const int r : remake) {
        const int number = geometry().fileNumber(group, r);
        const auto made = ReadRecoveryFile(pieces.file(r).path(), number);
        const auto &old = files_.pieces[static_cast<std::size_t>(number - 1)];
        if (!made || (old && EncodeRecoveryTrailer(*made) != EncodeRecoveryTrailer(*old)) ||
            (tableCrc && made->tableCrc != *tableCrc))
            return contradicts(health_.run, first, files_.path(number), 0, static_cast<std::size_t>(set_.pieceSize));
    }
    for (const int r : remake) {
        const int number = geometry().fileNumber(group, r);
        const std::string path = files_.path(number);
        const NameStatus &was = pieceFile(number).found;
        const NameStatus now = StatusOfName(path);
        int error = 0;
        if (!was.exists())
            error = pieces.file(r).commit(path, false);
        else if (now.exists() && now.id == was.id && now.soleOwnRegular())
            error = pieces.file(r).commit(path, true);
        else
            error = EEXIST;
        // Something else took the name meanwhile: it stays, and so does the damage.
        if (error == EEXIST)
            continue;
        if (error != 0)
            return health_.run.fail(RunError::CannotWrite, path, error);
        std::erase(health_.badPieces, path);
        std::erase(health_.missingPieces, path);
        health_.rebuiltPieces.push_back(path);
    }
    return syncFolder();
}

} // namespace brolo::health
