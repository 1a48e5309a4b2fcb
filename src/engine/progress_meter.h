#pragma once

#include "host.h"

#include <cstdint>

namespace brolo {

// Draws an engine's progress on its strip, but only when the percentage
// changes: the same percentage draws the same picture again.
class ProgressMeter {
public:
    ProgressMeter(Host &host, ProgressStrip strip) : host_(host), strip_(strip) {}

    void draw(std::int16_t percent) {
        if (percent == last_)
            return;
        last_ = percent;
        host_.drawProgress(percent, strip_);
    }
    // The strip back at 0, whatever was drawn last.
    void reset() {
        last_ = -1;
        draw(0);
    }

private:
    Host &host_;
    const ProgressStrip strip_;
    std::int16_t last_ = -1;
};

} // namespace brolo
