#pragma once
// Going through a group of equal-length columns (a group's parts and its
// recovery pieces) stripe by stripe: the same offset of every column at
// once, in two halves side by side. The cut with recovery data and the
// repair share this worker; what a stripe does is theirs.

#include "run.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace brolo {

// A stripe's blocks side by side in one allocation, left unfilled: the reads
// fill them, and filling them first would only touch every page twice.
class StripeBlocks {
public:
    StripeBlocks(std::size_t count, std::size_t block);
    unsigned char *operator[](std::size_t i) const { return pointers_[i]; }
    unsigned char **pointers() { return pointers_.data(); }

private:
    std::unique_ptr<unsigned char[]> bytes_;
    std::vector<unsigned char *> pointers_;
};

// The bytes of a column `size` bytes long in the `n` at `at` (zeros stand for the rest).
inline std::size_t BytesWithin(std::int64_t size, std::int64_t at, std::size_t n) {
    return static_cast<std::size_t>(std::clamp<std::int64_t>(size - at, 0, static_cast<std::int64_t>(n)));
}

// One stripe of one half: the `n` bytes at `at` of every column, in `blocks`
// (one per column). A failure goes into `failure`, with false: both halves stop.
using StripeStep =
    std::function<bool(int half, std::int64_t at, std::size_t n, StripeBlocks &blocks, RunResult &failure)>;

// Columns `length` bytes long, `width` of them, stretch by stretch, each a
// multiple of `unit` bytes (65,536, or a code word of several block rows
// that must not be cut in two) but the last: the first
// half of the stripes on this thread, the second on one more (or after the
// first here when no thread can be had), each with blocks of its own and in
// order from its start. Only this thread talks to the host: between its
// stripes it asks whether the run is cancelled and calls `report`. Gives the
// first failure, or a good result.
RunResult RunStripes(RunHost &host, std::size_t width, std::int64_t length, const StripeStep &step,
                     const std::function<void()> &report, std::size_t unit = 65536);

} // namespace brolo
