// A set's recovery files found and judged: which family is the set's, and how far that is proven.

#include "recovery_pieces.h"

#include "part_format.h"

#include <algorithm>
#include <map>

namespace brolo {

bool HasRecoveryFiles(const std::string &base) {
    const auto names = RecoveryNamesOf(base);
    return names && !names->empty();
}

std::optional<std::uint32_t> FamilyDataCrc(const RecoveryTrailer &family, std::int32_t crcField) {
    const auto header = EncodeHeader(crcField, family.nameBytes, family.length, family.partSize);
    if (!header || static_cast<std::int64_t>(header->size()) != family.headerLength() || family.partCrcs.empty())
        return std::nullopt;
    // Part 0's file CRC is its header's moved past the data, plus the data's:
    // taking the header's away leaves the CRC of part 0's data.
    const std::uint32_t headerCrc = Crc32Update(0, header->data(), header->size());
    std::uint32_t crc = family.partCrcs[0] ^ Crc32Combine(headerCrc, 0, family.partSize);
    for (int n = 1; n < family.partCount; ++n)
        crc = Crc32Combine(crc, family.partCrcs[static_cast<std::size_t>(n)], family.partFileSize(n));
    return crc;
}

bool Describes(const PartHeader &header, const RecoveryTrailer &family) {
    return header.nameBytes == family.nameBytes && header.length == family.length &&
           header.partSize == family.partSize && header.headerLength == family.headerLength();
}

namespace {

// Whether the part files there bear out a family's sizes: one of them has the
// size the family gives it, or none is there at all. A family claiming sizes
// no file there has is another set's, or forged, and is never read.
bool PartsBearOut(const std::string &base, const RecoveryTrailer &family) {
    bool any = false;
    for (int n = 0; n < family.partCount; ++n) {
        const NameStatus status = StatusOfName(PartPath(base, n));
        if (status.kind == NameStatus::Regular && status.size == family.partFileSize(n))
            return true;
        any = any || status.exists();
    }
    return !any;
}

} // namespace

int RecoveryFiles::stripeRowsOf(int group) const {
    for (const auto &piece : pieces)
        if (piece && piece->group == group)
            return piece->stripeRows;
    return 1;
}

std::optional<RecoveryFiles> FindRecoveryFiles(const std::string &base, const PartHeader *header) {
    const auto found = RecoveryNamesOf(base);
    if (!found || found->empty())
        return std::nullopt;
    RecoveryFiles files;
    files.base = base;
    if (header != nullptr)
        files.header = *header;
    std::vector<std::pair<int, RecoveryTrailer>> readable;
    for (const auto &[number, path] : *found) {
        if (auto trailer = ReadRecoveryFile(path, number))
            readable.emplace_back(number, std::move(*trailer));
        else
            files.untrusted.push_back(path);
    }
    // Files of other cuts may stand beside this one's: each family is judged
    // on its own. One that part 0's stored CRC proves wins, whatever its
    // size; then one the header describes; with no header, the largest one
    // the parts' sizes bear out.
    std::size_t best = readable.size();
    int bestRank = 0;
    std::size_t bestCount = 0;
    const auto countOf = [&](const RecoveryTrailer &t) {
        return static_cast<std::size_t>(std::count_if(readable.begin(), readable.end(),
                                                      [&](const auto &other) { return other.second.sameSet(t); }));
    };
    for (std::size_t i = 0; i < readable.size(); ++i) {
        const RecoveryTrailer &t = readable[i].second;
        int rank = 0;
        if (header != nullptr && CrcMagnitude(header->crcField)) {
            const auto crc = FamilyDataCrc(t, header->crcField);
            if (crc && CrcMatchesField(*crc, header->crcField))
                rank = 3;
        }
        if (rank == 0 && header != nullptr && Describes(*header, t))
            rank = 2;
        if (rank == 0 && header == nullptr && PartsBearOut(base, t))
            rank = 1;
        const std::size_t count = countOf(t);
        if (rank > bestRank || (rank == bestRank && rank > 0 && count > bestCount)) {
            best = i;
            bestRank = rank;
            bestCount = count;
        }
    }
    if (best == readable.size()) {
        for (const auto &[number, trailer] : readable)
            files.untrusted.push_back(RecoveryPath(base, number));
        std::sort(files.untrusted.begin(), files.untrusted.end());
        return files;
    }
    files.set = readable[best].second;
    files.tie = bestRank == 3 ? FamilyTie::Proven : bestRank == 2 ? FamilyTie::Described : FamilyTie::Alone;
    files.pieces.assign(static_cast<std::size_t>(files.set.geometry().files()), std::nullopt);
    // A group's files are one code word: one that claims other stripe rows
    // than the first of its group cannot be solved with it.
    std::map<int, int> rows;
    for (auto &[number, trailer] : readable) {
        if (trailer.sameSet(files.set) &&
            rows.emplace(trailer.group, trailer.stripeRows).first->second == trailer.stripeRows)
            files.pieces[static_cast<std::size_t>(number - 1)] = trailer;
        else
            files.untrusted.push_back(files.path(number));
    }
    std::sort(files.untrusted.begin(), files.untrusted.end());
    return files;
}

} // namespace brolo
