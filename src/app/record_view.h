// The microphone take as the screen shows it: the record threshold as typed and stepped, and the
// record view folded from the growing take a few columns at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "display/pictures/sample_view.h"

namespace kelvo::app {

// OFF (−90 dB or below) stays OFF; any other level is kept to −60..0 dB.
float clampThreshold(float dB);
// "OFF", "−12 dB", "-12db", " -12 ": true with the level; false outside −90..0 or for no number.
bool parseThreshold(std::string_view text, float& dB);
// `base` moved by `steps` of 1 dB (10 when large); OFF counts as −61, and below −60 is OFF.
float steppedThreshold(float base, double steps, bool large);

// The view while no take runs.
display::RecordView resetRecordView();

// What the input shows of the take at one tick.
struct TakeReading {
    std::uint32_t state = 0;  // the input's: 1 armed, 2 recording, 3 full
    std::uint32_t frames = 0;
    std::size_t capacity = 0;
    double rate = 48000;
    const float* samples = nullptr;  // the first `frames` are written
    float level = -100;
    bool clipping = false;
    float threshold = -40;
};

// Brings the view up to the take; `folded` counts the frames already in its columns. Only the
// columns from the last partial one to the newest are redone.
void foldRecordView(display::RecordView& view, const TakeReading& take, std::uint32_t& folded);

}  // namespace kelvo::app
