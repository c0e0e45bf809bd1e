// The receiver of rendered stereo audio.
#pragma once

#include <cstdint>

#include "platform/pcm24.h"

namespace kelvo {

// Every render target implements this. Failures are std::runtime_error with the user-facing text.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    // Called once before any audio; `totalFrames` is the length the render will deliver.
    virtual void open(uint32_t sampleRate, uint64_t totalFrames) = 0;
    // Called for every block in order; the offline render passes at most 256 frames in -1..1.
    virtual void write(const float* left, const float* right, uint32_t frames) = 0;
    // Called once after the last block: completes the file and puts it in place.
    virtual void finish() = 0;
};

}  // namespace kelvo
