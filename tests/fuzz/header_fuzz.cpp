// libFuzzer target for the part-set header reader and the judgement of a set.
// The input becomes a first part and a few more part files on disk; then:
//  - a header that reads, written again and read back, gives the same fields;
//  - what the set model says of the set (complete, CRC good) is exactly what
//    the join then does, and the join touches no file of the set.
// Build and run: see docs/fuzzing.md.

#include "join_engine.h"
#include "part_format.h"
#include "part_set.h"

#include "fuzz_support.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace brolo;
using brolo::fuzz::Check;
using brolo::fuzz::Snapshot;

namespace {

fs::path g_dir;

// A join that nobody can answer: never replaces, gives up instead of waiting for a medium.
class SilentHost : public JoinHost {
public:
    bool joinIntoPartsFolder() override { return true; }
    std::string chooseTargetFolder() override { return {}; }
    bool confirmReplace(const std::string &) override { return false; }
    WaitAnswer partMissing(int, const std::string &, int) override { return WaitAnswer::GiveUp; }
    bool verifyCrc() override { return true; }
    bool deleteParts() override { return false; }
};

void RoundTrip(const std::string &bytes) {
    const auto header = ParseHeader(bytes);
    if (!header)
        return;
    const auto encoded = EncodeHeader(header->crcField, header->nameBytes, header->length, header->partSize);
    if (!encoded)
        return;
    const auto again = ParseHeader(*encoded);
    Check(again.has_value(), "a written header reads back");
    Check(again->crcField == header->crcField && again->nameBytes == header->nameBytes &&
              again->name == header->name && again->length == header->length && again->partSize == header->partSize,
          "a written header reads back with the same fields");
    Check(again->headerLength == static_cast<std::int64_t>(encoded->size()), "the header ends where it was written");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    char pattern[] = "/tmp/brolo-fuzz-XXXXXX";
    g_dir = ::mkdtemp(pattern);
    std::atexit([] { fs::remove_all(g_dir); });
    return 0;
}

// Input: one byte n (the number of further parts, 0..7), n sizes of two bytes,
// then part 0's bytes. Part k's data is the byte k repeated.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::size_t parts = data[0] % 8;
    if (size < 1 + 2 * parts)
        return 0;
    const std::string first(reinterpret_cast<const char *>(data) + 1 + 2 * parts, size - 1 - 2 * parts);
    RoundTrip(first);

    for (const auto &entry : fs::directory_iterator(g_dir))
        fs::remove_all(entry.path());
    std::ofstream(g_dir / "s.0", std::ios::binary) << first;
    for (std::size_t k = 1; k <= parts; ++k) {
        const std::size_t length = data[2 * k - 1] | (data[2 * k] << 8);
        std::ofstream(g_dir / ("s." + std::to_string(k)), std::ios::binary)
            << std::string(length % 4096, static_cast<char>(k));
    }
    const std::string firstPath = (g_dir / "s.0").string();
    const auto set = PartSet::Open(firstPath);
    bool joinable = false;
    if (set) {
        const SetScan scan = set->scan();
        SilentHost verifier;
        const VerifyReport report = VerifyPartSet(verifier, *set, scan);
        joinable = report.kind == VerifyReport::Good || report.kind == VerifyReport::NoCrc;
        Check(scan.complete() == (report.kind != VerifyReport::Incomplete), "verify reads what the scan found");
    }
    const auto before = Snapshot(g_dir);
    SilentHost host;
    const JoinResult result = JoinSet({firstPath}, host);
    // A name longer than the file system holds is its limit, not the set's: the
    // join then fails, saying so, where the model found nothing wrong.
    const bool nameTooLong = result.error == RunError::CannotCreate && result.systemError == ENAMETOOLONG;
    // A stored name that is one of the set's own part names ("s.7" beside
    // s.0 to s.2: part 7 may still be on another medium) is never written
    // over, however whole the set is.
    if (joinable && IsPartNameOf(set->header().name, "s"))
        Check(result.error == RunError::TargetIsPart, "a part's name is never the join's target");
    else
        Check(result.good() == joinable || (joinable && nameTooLong),
              "the join succeeds exactly when the set model says it can");
    const auto after = Snapshot(g_dir);
    for (const auto &[name, bytes] : before) {
        const auto now = after.find(name);
        Check(now != after.end() && now->second == bytes, "the join changes no file it found");
    }
    if (result.good()) {
        const std::string &name = set->header().name;
        Check(after.size() == before.size() + 1 && after.count(name) == 1, "a good join adds its result only");
        Check(static_cast<std::int64_t>(after.at(name).size()) == set->header().length, "the result has the length");
    }
    return 0;
}
