// The control step the reverb cores share: snap at once when asked, else refresh every 16th frame.
#pragma once

#include <cstdint>

namespace kelvo::dsp {

struct ControlTick {
    std::int32_t counter = 0;  // frames until the next refresh, 0..15
    bool snapPending = true;   // the next control step jumps to the targets instead of gliding

    // This frame's control step: `snap` when one is pending (it calls snapped()), else `refresh`
    // on every 16th frame; the smoothed values glide in between.
    template <class Snap, class Refresh>
    void frame(Snap&& snap, Refresh&& refresh) {
        if (snapPending) {
            snap();
        } else if (counter <= 0) {
            refresh();
            counter = 15;
        } else {
            --counter;
        }
    }
    void snapped() {
        snapPending = false;
        counter = 15;
    }
    void restart() {
        snapPending = true;
        counter = 0;
    }
};

}  // namespace kelvo::dsp
