// The sampler's waveform summary and the microphone take as the screen reads them, and the
// SAMPLER's waveform view drawn from them.
#pragma once

#include <array>
#include <cstdint>

#include "audio/sample_view.h"
#include "display/core/state.h"
#include "display/motion/line_frame.h"

namespace kelvo::display {

inline constexpr int kOutlineColumns = kSampleViewColumns;

// The live summary of the microphone take, filled by the sound controller every tick.
struct RecordView {
    bool active = false;  // the recording view replaces the sample view
    bool armed = false;   // waiting for the level to pass the threshold
    bool recording = false;
    bool clipping = false;
    float level = -120;                               // input level, dB (0 = full scale)
    float threshold = -90;                            // trigger threshold, dB; -90 or lower = none
    float secondsLeft = 60;                           // recording time left, s
    std::uint32_t frames = 0;                         // frames recorded so far, 48 kHz
    std::uint32_t span = 0;                           // length of the time ruler, s; 0 = chosen from frames
    std::array<std::int8_t, kOutlineColumns> low{};   // per column the lowest sample x 127
    std::array<std::int8_t, kOutlineColumns> high{};  // per column the highest sample x 127
};

}  // namespace kelvo::display

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals::line {

// A waveform box in picture units.
struct WaveBox {
    float left, right, top, bottom;
};

void drawSample(Canvas& canvas, const State& state, const LineFrame& frame);
// A min/max band of `count` columns spread over left..right, written as coverage spans.
void drawWaveBand(Canvas& canvas, const std::int8_t* low, const std::int8_t* high, int count, std::uint8_t ink,
                  float left, float right, float centreY, float halfHeight);
// The band in three passes: dim outside the played region, plain inside it.
void drawSampleWave(Canvas& canvas, const WaveBox& box, const std::int8_t* low, const std::int8_t* high, int count,
                    float left, float right, float regionLeft, float regionRight);
void drawSampleMarker(Canvas& canvas, const WaveBox& box, std::uint8_t ink, float x, float strength, float direction,
                      float dash, float gap, float phase);
void drawPlayhead(Canvas& canvas, const WaveBox& box, float x);

}  // namespace kelvo::display::visuals::line
