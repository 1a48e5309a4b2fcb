// libFuzzer target for recovery files, their checks and repairs. The input
// chooses a set (length, part size, recovery pieces per group), whether the
// recovery files beside it are another cut's, and what happens to its parts;
// then it asserts properties, not only that nothing crashes:
//  - every trailer read back is written again byte for byte;
//  - a cut of the file and a cut of the same bytes as a stream give the same
//    parts, and the same recovery files where the file's stripes are one row
//    (a stream's always are);
//  - a repair changes nothing but regular files at the parts' names and leaves
//    no file of its own behind;
//  - what the check calls repairable the repair makes whole, and the reverse;
//  - any R parts of a group lost, flipped or cut short, a header changed so
//    that it still reads among them, come back exactly (unless part 0 is
//    lost together with a part that is still there but wrong: then nothing
//    proves the recovery files, and nothing is written); so does any damage
//    that leaves every stripe (h block rows of every part of a group) within
//    its share, R x h damaged blocks, a part lost or cut short counting h;
//  - recovery files of another cut change nothing.
// Build and run: see docs/fuzzing.md.

#include "block_crcs.h"
#include "part_format.h"
#include "part_set.h"
#include "recovery.h"
#include "recovery_format.h"
#include "split_engine.h"

#include "fuzz_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace brolo;
using brolo::fuzz::Check;
using brolo::fuzz::Read;
using brolo::fuzz::Snapshot;

namespace {

fs::path g_root;

void Write(const fs::path &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Reads the input from the front, with zeros once it runs out.
struct Input {
    const std::uint8_t *data;
    std::size_t size;
    std::size_t at = 0;
    unsigned next() { return at < size ? data[at++] : 0u; }
};

std::string Bytes(std::size_t length, unsigned seed) {
    std::string out(length, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto &c : out) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

SplitResult CutFile(const fs::path &folder, const std::string &data, std::int64_t partSize, int recovery) {
    fs::create_directories(folder);
    const fs::path source = g_root / "source" / "d.bin";
    fs::create_directories(source.parent_path());
    Write(source, data);
    RunHost host;
    const SplitResult result = SplitFiles({source.string(), partSize, folder.string() + "/", true, recovery}, host);
    fs::remove(source);
    return result;
}

// Scatter flips a byte in a block of its own choosing: with other flips, it
// lands in stripes of its own or shares one.
enum Harm { Remove, Flip, Shorten, HeaderLetter, Scatter, Kinds };

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Every input cuts, repairs and flushes a few small sets: in memory,
    // where a flush costs nothing, thousands fit in the suite's 40 seconds;
    // on a busy disk a handful did.
    char shared[] = "/dev/shm/brolo-recovery-fuzz-XXXXXX";
    char pattern[] = "/tmp/brolo-recovery-fuzz-XXXXXX";
    const char *made = ::mkdtemp(shared);
    g_root = made != nullptr ? made : ::mkdtemp(pattern);
    std::atexit([] { fs::remove_all(g_root); });
    return 0;
}

// Where Scatter flips part n's file: a block chosen by the part's number, past part 0's header.
std::size_t ScatterAt(int n, std::size_t size, std::size_t header) {
    const auto block = static_cast<std::size_t>(kMinBlock);
    const std::size_t blocks = (size + block - 1) / block;
    return std::clamp<std::size_t>((static_cast<std::size_t>(n) * 5 % blocks) * block + 7, header, size - 1);
}

// Input: length (2 bytes), part size (1), R (1), seed (1), another cut's files (1),
// then harms of two bytes each: the part, and what happens to it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Input in{data, size};
    // Parts of up to 3.3 kB: up to seven blocks of 512 bytes.
    const std::int64_t partSize = 64 + (in.next() % 200) * 16;
    const std::size_t length = static_cast<std::size_t>(partSize) + 1 + (in.next() | (in.next() << 8)) % 4000;
    const int recovery = 1 + static_cast<int>(in.next() % 3);
    const unsigned seed = in.next();
    const bool otherCut = in.next() % 4 == 0;
    for (const auto &entry : fs::directory_iterator(g_root))
        fs::remove_all(entry.path());

    const std::string bytes = Bytes(length, seed);
    const fs::path set = g_root / "set";
    const SplitResult cut = CutFile(set, bytes, partSize, recovery);
    Check(cut.good(), "a cut with recovery succeeds");
    const int count = cut.partCount;
    std::vector<std::string> parts;
    for (int n = 0; n < count; ++n)
        parts.push_back(Read(set / ("d.bin." + std::to_string(n))));

    // The same bytes as a stream: the same files, byte for byte.
    {
        const fs::path streamed = g_root / "stream";
        fs::create_directories(streamed);
        const fs::path source = g_root / "stream-source";
        Write(source, bytes);
        const int fd = ::open(source.c_str(), O_RDONLY);
        RunHost host;
        const SplitResult result = SplitStream({fd, "d.bin", partSize, streamed.string() + "/", true, recovery}, host);
        ::close(fd);
        Check(result.good(), "a stream cut with recovery succeeds");
        const auto fromStream = Snapshot(streamed), fromFile = Snapshot(set);
        Check(fromStream.size() == fromFile.size(), "a file cut and a stream cut give the same names");
        for (const auto &[name, file] : fromFile) {
            const auto other = fromStream.find(name);
            Check(other != fromStream.end(), "a file cut and a stream cut give the same names");
            const int number = RecoveryNumberOf(name, "d.bin");
            const auto rows = [&](const std::string &bytes) {
                return ParseRecoveryTrailer(bytes, static_cast<std::int64_t>(bytes.size()))->stripeRows;
            };
            if (number > 0)
                Check(rows(other->second) == 1, "a stream's stripes are one row");
            if (number == 0 || rows(file) == 1)
                Check(other->second == file, "a file cut and a stream cut give the same files");
        }
    }

    // Every trailer, written again, is the very bytes it was read from.
    for (const auto &[name, file] : Snapshot(set)) {
        const int number = RecoveryNumberOf(name, "d.bin");
        if (number == 0)
            continue;
        const auto trailer = ParseRecoveryTrailer(file, static_cast<std::int64_t>(file.size()));
        Check(trailer.has_value(), "a recovery file's trailer reads");
        const std::string again = EncodeRecoveryTrailer(*trailer);
        Check(file.size() >= again.size() && file.compare(file.size() - again.size(), again.size(), again) == 0,
              "a trailer is written again byte for byte");
    }

    if (otherCut) {
        // An older cut of a file of the same name and length: its recovery files over this set's.
        const fs::path older = g_root / "older";
        Check(CutFile(older, Bytes(length, seed + 1), partSize, recovery).good(), "the older cut succeeds");
        for (const auto &entry : fs::directory_iterator(set))
            if (RecoveryNumberOf(entry.path().filename().string(), "d.bin") > 0)
                fs::remove(entry.path());
        for (const auto &entry : fs::directory_iterator(older))
            if (RecoveryNumberOf(entry.path().filename().string(), "d.bin") > 0)
                fs::copy_file(entry.path(), set / entry.path().filename());
    }

    // Harms, at most R per group and one per part; which count is decided below.
    const RecoveryGeometry geometry{recovery, count};
    std::map<int, Harm> harms;
    while (in.at + 1 < in.size && harms.size() < 8) {
        const int n = static_cast<int>(in.next() % static_cast<unsigned>(count));
        const auto kind = static_cast<Harm>(in.next() % Kinds);
        if (harms.count(n) || (kind == HeaderLetter && n != 0))
            continue;
        harms[n] = kind;
    }
    for (const auto &[n, kind] : harms) {
        const fs::path path = set / ("d.bin." + std::to_string(n));
        std::string file = parts[static_cast<std::size_t>(n)];
        const std::size_t header = n == 0 ? static_cast<std::size_t>(ParseHeader(file)->headerLength) : 0;
        switch (kind) {
        case Remove:
            fs::remove(path);
            continue;
        case Flip:
            file[header + (file.size() - header) / 2] ^= 0x20;
            break;
        case Shorten:
            file.pop_back();
            break;
        case HeaderLetter:
            file[14] = file[14] == 'e' ? 'f' : 'e'; // the name's first letter: the header still reads
            break;
        case Scatter:
            file[ScatterAt(n, file.size(), header)] ^= 0x04;
            break;
        case Kinds:
            break;
        }
        Write(path, file);
    }

    const auto before = Snapshot(set);
    RunHost host;
    const auto opened = PartSet::Open((set / "d.bin.0").string());
    const auto files = FindRecoveryFiles((set / "d.bin").string(), opened ? &opened->header() : nullptr);
    Check(files.has_value(), "the recovery files are found");
    // Without part 0's header, a family counts only where a part there has
    // the size it gives, or no part is there at all.
    bool borne = opened.has_value();
    bool anyThere = false;
    for (int n = 0; n < count; ++n) {
        const auto harm = harms.find(n);
        anyThere = anyThere || harm == harms.end() || harm->second != Remove;
        borne = borne || harm == harms.end() || harm->second == Flip || harm->second == Scatter;
    }
    borne = borne || !anyThere;
    if (files->pieces.empty()) {
        Check(otherCut || !borne, "the set's own recovery files are its family");
        return 0;
    }
    const SetHealth check = CheckSetHealth(host, *files);
    const SetHealth repair = RepairSet(host, *files);
    Check(check.run.good() && repair.run.good(), "check and repair read and write what they need");
    const auto after = Snapshot(set);

    // Nothing but the parts' names changes, and nothing is left beside them.
    for (const auto &[name, file] : after) {
        const auto was = before.find(name);
        const bool part = IsPartNameOf(name, "d.bin");
        Check(was != before.end() || part, "a repair leaves no file of its own");
        Check(part || was->second == file, "a repair changes nothing but parts");
    }
    Check(check.repairable() == repair.whole() || check.whole(), "check and repair agree");

    bool lostWithZero = harms.count(0) && harms.at(0) == Remove;
    bool wrongElsewhere = false;
    for (const auto &[n, kind] : harms)
        wrongElsewhere = wrongElsewhere || (n != 0 && (kind == Flip || kind == Scatter));
    // Harms by stripe: a part lost or cut short loses its h blocks in each of
    // its group's stripes; a flip or a changed letter one block, in the
    // stripe it falls in. A stripe rebuilds R x h.
    const std::int64_t block = BlockSizeFor(partSize);
    std::vector<StripeRows> layouts;
    std::vector<std::vector<int>> inStripe;
    for (int g = 0; g < geometry.groups(); ++g) {
        layouts.emplace_back(static_cast<std::int64_t>(parts[0].size()), block, files->stripeRowsOf(g));
        inStripe.emplace_back(static_cast<std::size_t>(layouts.back().stripes()), 0);
    }
    for (const auto &[n, kind] : harms) {
        const auto g = static_cast<std::size_t>(geometry.groupOf(n));
        const std::string &file = parts[static_cast<std::size_t>(n)];
        const std::size_t header = n == 0 ? static_cast<std::size_t>(ParseHeader(file)->headerLength) : 0;
        const std::size_t at = kind == Flip         ? header + (file.size() - header) / 2
                               : kind == Scatter    ? ScatterAt(n, file.size(), header)
                               : kind == HeaderLetter ? 14
                                                      : std::string::npos;
        if (at == std::string::npos)
            for (std::size_t s = 0; s < inStripe[g].size(); ++s)
                inStripe[g][s] += layouts[g].rowsIn(static_cast<std::int64_t>(s));
        else
            ++inStripe[g]
                      [static_cast<std::size_t>(layouts[g].stripeOf(static_cast<std::int64_t>(at) / block))];
    }
    bool withinR = true;
    for (std::size_t g = 0; g < inStripe.size(); ++g)
        for (std::size_t s = 0; s < inStripe[g].size(); ++s)
            withinR = withinR && inStripe[g][s] <= recovery * layouts[g].rowsIn(static_cast<std::int64_t>(s));

    if (otherCut) {
        // Parts may be made where nothing of the set is left to be wrong about; none that is there changes.
        for (const auto &[name, file] : before)
            Check(after.count(name) && after.at(name) == file, "recovery files of another cut change nothing");
    } else if (withinR && !(lostWithZero && wrongElsewhere)) {
        Check(repair.whole(), "damage within each stripe's share is repaired");
        for (int n = 0; n < count; ++n)
            Check(after.at("d.bin." + std::to_string(n)) == parts[static_cast<std::size_t>(n)],
                  "every part comes back exactly");
    } else {
        Check(after == before, "what cannot be repaired, or proven, is left as it was");
    }
    return 0;
}
