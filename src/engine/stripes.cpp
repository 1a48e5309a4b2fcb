#include "stripes.h"

#include "read_write.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace brolo {
namespace {

// The block, and where the second half begins (`length`: there is no second half).
struct StripePlan {
    std::size_t block;
    std::int64_t middle;
};

StripePlan PlanStripes(std::int64_t length, std::size_t width, std::size_t unit) {
    // Each half's blocks near 4 MiB in all and none over 256 KiB (or one
    // unit): a stripe then stays in the processor's cache from its read
    // through the CRC to the encoding, where 1 MiB blocks went out to memory
    // and back (a repair took half as long again).
    const std::size_t most = std::max(unit, (std::size_t{256} << 10) / unit * unit);
    const std::size_t block =
        std::clamp<std::size_t>((std::size_t{4} << 20) / width / unit * unit, unit, most);
    const auto stripes = (length + static_cast<std::int64_t>(block) - 1) / static_cast<std::int64_t>(block);
    return {block, stripes >= 2 ? stripes / 2 * static_cast<std::int64_t>(block) : length};
}

} // namespace

StripeBlocks::StripeBlocks(std::size_t count, std::size_t block)
    : bytes_(std::make_unique_for_overwrite<unsigned char[]>(count * block)) {
    BackWithMemory(bytes_.get(), count * block);
    for (std::size_t i = 0; i < count; ++i)
        pointers_.push_back(bytes_.get() + i * block);
}

RunResult RunStripes(RunHost &host, std::size_t width, std::int64_t length, const StripeStep &step,
                     const std::function<void()> &report, std::size_t unit) {
    const StripePlan plan = PlanStripes(length, width, unit);
    const auto block = static_cast<std::int64_t>(plan.block);
    std::atomic<bool> stop{false};
    RunResult failures[2];
    const auto work = [&](int half, std::int64_t from, std::int64_t to) {
        RunResult &failure = failures[half];
        StripeBlocks blocks(width, plan.block);
        for (std::int64_t at = from; at < to && !stop; at += block) {
            const auto n = static_cast<std::size_t>(std::min(block, to - at));
            if (!step(half, at, n, blocks, failure)) {
                stop = true;
                return;
            }
            if (half == 0 && !stop) {
                if (host.cancelled()) {
                    failure.fail(RunError::Cancelled);
                    stop = true;
                    return;
                }
                report();
            }
        }
    };
    std::thread helper;
    if (plan.middle < length) {
        try {
            helper = std::thread(work, 1, plan.middle, length);
        } catch (const std::system_error &) {
        }
    }
    work(0, 0, plan.middle);
    if (helper.joinable())
        helper.join();
    else if (plan.middle < length && !stop)
        work(1, plan.middle, length);
    for (const RunResult &failure : failures)
        if (!failure.good())
            return failure;
    return {};
}

} // namespace brolo
