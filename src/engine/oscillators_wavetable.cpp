// WAVETABLE oscillator.
#include "engine/oscillators_wavetable.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/dsp.h"

namespace kelvo {

namespace {

constexpr int kTables = 4, kFrames = 4, kLevels = 6, kLength = 257;

constexpr int kFrameStride = kLevels * kLength, kTableStride = kFrames * kFrameStride;

// Where the cycle of a table, position and level starts in the bank.
constexpr std::int32_t cycleAt(int table, int frame, int level) {
    return ((table * kFrames + frame) * kLevels + level) * kLength;
}

// An index 0..3 with its fraction from a value 0..1 spread over four entries.
void spread(float value, int& i, float& f) {
    const float x = 3.0f * std::clamp(value, 0.0f, 1.0f);
    i = std::min(int(x), 2);  // x is 0..3 (or NaN), where the truncation is the floor
    f = x - float(i);
}

// The plan of a frame's inputs.
[[gnu::always_inline]] inline WavetablePlan planOf(const OscillatorInput& in) {
    const float P = in.increment;
    const float e3 = in.engine[2], e4 = in.engine[3];
    const float ratio = 1.0f + 3.0f * e4 * e4;
    WavetablePlan plan;
    plan.incrementM = std::min(P * ratio, 0.45f);
    plan.warp = 0.14f * e3 * in.brightness;
    // The warp widens the spectrum, so it pushes toward the smoother levels too.
    // Low notes all take the first level: the log of the 1 below them is 0, with no call to make.
    const float levels = std::max(P * (2.0f * float(M_PI) * plan.warp * ratio + 1.0f) * 160.0f, 1.0f);
    const float levelValue = std::clamp(levels == 1.0f ? 0.0f : std::log2(levels), 0.0f, 5.0f);
    const int level = std::min(int(levelValue), 5);
    plan.levelBlend = levelValue - float(level);
    int table = 0, frame = 0;
    spread(in.engine[0], table, plan.tableBlend);
    spread(in.engine[1], frame, plan.frameBlend);
    plan.at = cycleAt(table, frame, level);
    plan.nextAt = cycleAt(table, frame, std::min(level + 1, 5));
    return plan;
}

// The frame read with its plan.
[[gnu::always_inline]] inline float frameOf(const WavetablePlan& plan, const OscillatorInput& in, const float* sine,
                                            const float* bank, float* phases, float& side) {
    const float P = in.increment;
    float u = phases[0] + plan.warp * osc::sineOfPhase(sine, phases[1]);
    u = osc::wrap(u);
    if (u >= 1.0f) u = 0;
    // Each band-limited cycle read at u (0..1) with linear interpolation; the guard sample closes it.
    const float x = u * 256.0f;
    const int i = std::min(int(x), 255);
    const float f = x - float(i);
    const float tf = plan.tableBlend, ff = plan.frameBlend, lf = plan.levelBlend;
    // The four cycles of a level in lanes: the position's and the next position's of the table,
    // then of the next table; each lane a cycle's read, so the same bits.
    auto atLevel = [&](const float* first) {
        using TwoFloats = float __attribute__((vector_size(8)));
        constexpr std::int32_t kAt[4] = {0, kFrameStride, kTableStride, kTableStride + kFrameStride};
        TwoFloats pair[4];
        for (int k = 0; k < 4; ++k) std::memcpy(&pair[k], first + kAt[k] + i, sizeof(TwoFloats));
        const dsp::Four low = __builtin_shufflevector(pair[0], pair[1], 0, 1, 2, 3);
        const dsp::Four high = __builtin_shufflevector(pair[2], pair[3], 0, 1, 2, 3);
        const dsp::Four from = __builtin_shufflevector(low, high, 0, 2, 4, 6);
        const dsp::Four to = __builtin_shufflevector(low, high, 1, 3, 5, 7);
        const dsp::Four cycles = from + f * (to - from);
        // Each table's position blend in lanes 0 and 1, then the table blend.
        const dsp::Four at = __builtin_shufflevector(cycles, cycles, 0, 2, 0, 2);
        const dsp::Four next = __builtin_shufflevector(cycles, cycles, 1, 3, 1, 3);
        const dsp::Four tables = at + ff * (next - at);
        return tables[0] + tf * (tables[1] - tables[0]);
    };
    const float a = atLevel(bank + plan.at);
    const float m = lf > 0 ? a + lf * (atLevel(bank + plan.nextAt) - a) : a;
    side = 0;
    phases[0] = osc::advance(phases[0], P);
    phases[1] = osc::advance(phases[1], plan.incrementM);
    return m;
}

// The inputs' bits against the kept ones.
[[gnu::always_inline]] inline bool keptFor(const WavetableState& st, const OscillatorInput& in) {
    static_assert(offsetof(OscillatorInput, increment) == 16 && offsetof(OscillatorInput, brightness) == 20);
    static_assert(offsetof(WavetableState, increment) == 16 && offsetof(WavetableState, brightness) == 20);
    // Word by word: read as arrays, GCC takes the words through the stack.
    const auto word = [](const void* p, int k) {
        std::uint64_t w;
        std::memcpy(&w, static_cast<const char*>(p) + 8 * k, sizeof w);
        return w;
    };
    return ((word(&in, 0) ^ word(&st, 0)) | (word(&in, 1) ^ word(&st, 1)) | (word(&in, 2) ^ word(&st, 2))) == 0;
}

// A frame whose inputs moved, out of line: its plan is made again and kept.
[[gnu::noinline]] float keepFrame(WavetableState& st, const OscillatorInput& in, const float* sine,
                                  const float* bank, float* phases, float& side) {
    st.engine = in.engine;
    st.increment = in.increment;
    st.brightness = in.brightness;
    st.plan = planOf(in);
    return frameOf(st.plan, in, sine, bank, phases, side);
}

// A frame with its plan kept, inlined into each encoding's own function below.
[[gnu::always_inline]] inline float keptFrame(WavetableState& st, const OscillatorInput& in, const float* sine,
                                              const float* bank, float* phases, float& side) {
    if (!keptFor(st, in)) return keepFrame(st, in, sine, bank, phases, side);
    return frameOf(st.plan, in, sine, bank, phases, side);
}

float keptPlain(WavetableState& st, const OscillatorInput& in, const float* sine, const float* bank, float* phases,
                float& side) {
    return keptFrame(st, in, sine, bank, phases, side);
}

// The held frames in the three-operand encoding: the same operations (no fused multiply-adds:
// the target adds none), so the same bits. A new plan's frames stay in the plain one.
[[gnu::target("avx2")]] float keptEncoded(WavetableState& st, const OscillatorInput& in, const float* sine,
                                          const float* bank, float* phases, float& side) {
    return keptFrame(st, in, sine, bank, phases, side);
}

}  // namespace

float renderWavetable(const OscillatorInput& in, const float* sine, const float* bank, float* phases, float& side) {
    return frameOf(planOf(in), in, sine, bank, phases, side);
}

float renderWavetable(WavetableState& st, const OscillatorInput& in, const float* sine, const float* bank,
                      float* phases, float& side, bool encoded) {
    return encoded ? keptEncoded(st, in, sine, bank, phases, side) : keptPlain(st, in, sine, bank, phases, side);
}

float renderWavetable(WavetableState& st, const OscillatorInput& in, const float* sine, const float* bank,
                      float* phases, float& side) {
    return renderWavetable(st, in, sine, bank, phases, side, dsp::kAvx2);
}

}  // namespace kelvo
