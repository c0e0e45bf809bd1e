// The Drums SOUND picture: eight Pads on one baseline with hit rings, flashes, level meters and
// the output strip, and the records it shares with the PERC picture.
#pragma once

#include <array>
#include <cstdint>

#include "display/core/state.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals::line {

inline constexpr int kDrumModels = 13;  // KICK .. NOISE; higher numbers draw as NOISE

// One frame of the Drums picture, rebuilt from the State every frame.
struct DrumFrame {
    struct Pad {
        std::uint8_t model = 0;  // drum model 0..12
        float pitch = 0;         // semitones -24..24
        float decay = 0.5f;      // 0..1
        float tone = 0.5f;       // 0..1
        float level = 1;         // 0..1
        float age = 9;           // s since the last hit 0..9; 9 = idle
        float velocity = 0;      // of that hit 0..1
        float ring = 0;          // envelope now 0..1
        float peak = 0;          // output peak on a 36 dB scale 0..1
        bool active = true;      // the Pad can sound
        float drive = 0;         // 0..1, drive zigzags (PERC only)
    };
    std::array<Pad, 8> pads{};
    std::int32_t shownPad = 0;     // 0..7
    const float* trace = nullptr;  // 120 samples of the track's output, or null
};

// How one drum is inked: entries 0 body, 1 PITCH parts, 2 DECAY parts, 3 TONE parts,
// 4 PAD LEVEL parts, 5 drive zigzags.
struct DrumStyle {
    std::array<std::uint8_t, 6> inks{6, 6, 6, 6, 6, 6};
    float alpha = 1;        // body lines
    float glow = 1;         // tone parts
    float dotScale = 1;     // tip dot size factor at tone 0
    float standScale = 1;   // height factor of hat and cymbal stands
    bool selected = false;  // the shown Pad
};

// Half width of each drum model in the Pads' layout, in local units.
float drumHalfWidth(int model);
// A linear level on the 36 dB meter scale: 0 dB reads 1, -36 dB and silence 0.
float drumMeterLevel(float linear);
// 1 - smoothstep((age - 0.85) / 0.35) below 1.2 s, else 0: the end of a hit's animation.
float drumFade(float age);

DrumFrame drumFrame(const State& state);
void drawPads(Canvas& canvas, const DrumFrame& frame);
void drawHitRings(Canvas& canvas, const DrumFrame::Pad& pad, const DrumStyle& style, float x, float y, float size);
void drawPadMeter(Canvas& canvas, const DrumFrame::Pad& pad, const DrumStyle& style, float x);
// The output strip at the caller's place, as every SOUND picture draws it.
void drawDrumScope(Canvas& canvas, const DrumFrame& frame, float left, float right, float baseline, float gain,
                   float limit);

}  // namespace kelvo::display::visuals::line
