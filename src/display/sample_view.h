// The sampler's waveform summary and the recording in progress, as the screen reads them.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo::display {

inline constexpr int kOutlineColumns = 456;

// Waveform summary of the shown track's Sample, filled by the sample host.
struct SampleView {
    std::uint8_t status = 0;        // 0 none, 1 loading, 2 ready, 3 failed
    std::array<std::uint8_t, 3> reserved{};
    std::uint32_t frames = 0;
    std::array<float, kOutlineColumns> top{};     // per column, 0..1
    std::array<float, kOutlineColumns> bottom{};  // per column, -1..0
};

// The microphone recording on the shown track.
struct RecordView {
    bool active = false;
    bool armed = false;
    bool recording = false;
    bool clipping = false;
    float level = -120;       // dB
    float threshold = -90;    // dB; -90 = off
    float secondsLeft = 60;
    std::uint32_t frames = 0;
    std::array<float, kOutlineColumns> top{};
    std::array<float, kOutlineColumns> bottom{};
};

}  // namespace kelvo::display
