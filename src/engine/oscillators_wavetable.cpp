// WAVETABLE oscillator.
#include "engine/oscillators_wavetable.h"

#include <algorithm>
#include <cmath>

namespace kelvo {

namespace {

constexpr int kTables = 4, kFrames = 4, kLevels = 6, kLength = 257;

// One band-limited cycle read at u (0..1) with linear interpolation; the guard sample closes it.
float cycle(const float* bank, int table, int frame, int level, float u) {
    const float* data = bank + ((table * kFrames + frame) * kLevels + level) * kLength;
    const float x = u * 256.0f;
    const int i = std::min(int(x), 255);
    const float f = x - float(i);
    return data[i] + f * (data[i + 1] - data[i]);
}

// An index 0..3 with its fraction from a value 0..1 spread over four entries.
void spread(float value, int& i, float& f) {
    const float x = 3.0f * std::clamp(value, 0.0f, 1.0f);
    i = std::min(int(x), 2);  // x is 0..3 (or NaN), where the truncation is the floor
    f = x - float(i);
}

}  // namespace

float renderWavetable(const OscillatorInput& in, const float* sine, const float* bank, float* phases, float& side) {
    const float P = in.increment;
    const float e3 = in.engine[2], e4 = in.engine[3];
    const float ratio = 1.0f + 3.0f * e4 * e4;
    const float incM = std::min(P * ratio, 0.45f);
    const float warp = 0.14f * e3 * in.brightness;
    float u = phases[0] + warp * osc::sineOfPhase(sine, phases[1]);
    u = osc::wrap(u);
    if (u >= 1.0f) u = 0;

    // The warp widens the spectrum, so it pushes toward the smoother levels too.
    // Low notes all take the first level: the log of the 1 below them is 0, with no call to make.
    const float levels = std::max(P * (2.0f * float(M_PI) * warp * ratio + 1.0f) * 160.0f, 1.0f);
    const float levelValue = std::clamp(levels == 1.0f ? 0.0f : std::log2(levels), 0.0f, 5.0f);
    const int l0 = std::min(int(levelValue), 5);
    const int l1 = std::min(l0 + 1, 5);
    const float lf = levelValue - float(l0);
    int t0, f0;
    float tf, ff;
    spread(in.engine[0], t0, tf);
    spread(in.engine[1], f0, ff);

    auto atLevel = [&](int level) {
        auto atTable = [&](int table) {
            const float a = cycle(bank, table, f0, level, u);
            const float b = cycle(bank, table, f0 + 1, level, u);
            return a + ff * (b - a);
        };
        const float a = atTable(t0);
        return a + tf * (atTable(t0 + 1) - a);
    };
    const float a = atLevel(l0);
    const float m = lf > 0 ? a + lf * (atLevel(l1) - a) : a;
    side = 0;
    phases[0] = osc::advance(phases[0], P);
    phases[1] = osc::advance(phases[1], incM);
    return m;
}

}  // namespace kelvo
