// What the audio engine publishes about its state for the rest of the program to read.
#pragma once

#include <cstdint>

namespace kelvo {

struct Telemetry {
    // Transport.
    bool playing = false;         // the transport runs
    bool paused = false;          // the transport is paused
    std::int32_t step = 0;        // current Song Step of the transport
    double stepPhase = 0;         // how far the transport is into that Step, 0..1
    std::int32_t countSteps = 0;  // count-in length in Steps; the playhead stands before the Song meanwhile
};

}  // namespace kelvo
