// ORGAN oscillator.
#include "engine/oscillators_organ.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include <immintrin.h>

#include "engine/dsp.h"
#include "engine/oscillator_lanes.h"

namespace kelvo {

namespace {

using dsp::Four;
using dsp::FourInts;
using dsp::load4;
using dsp::select4;
using dsp::store4;
using osc::advance4;
using osc::sineOfPhase4;

using Two = double __attribute__((vector_size(16)));
using TwoFloats = float __attribute__((vector_size(8)));
using TwoInts = std::int32_t __attribute__((vector_size(8)));

constexpr float kMultiple[8] = {0.5f, 1, 1.5f, 2, 3, 4, 5, 6};

// The horn's sine for the tonewheels' vibrato, and the horn's and the drum's cosines for the
// rotor's pan, in three lanes of one read.
Four rotorSinesOf(const float* sine, Two hornDrum) {
    const TwoFloats phases = __builtin_convertvector(hornDrum, TwoFloats);
    return sineOfPhase4(sine, __builtin_shufflevector(phases, phases, 0, 0, 1, 1) + Four{0.0f, 0.25f, 0.25f, 0.25f});
}

// The values made for the inputs: each group again only where its own inputs moved, and the
// inputs kept for renderOrgan's one test.
[[gnu::noinline]] void makeOrgan(OrganState& state, const OscillatorInput& in, double rate) {
    const float P = in.increment;
    const float e1 = in.engine[0], e2 = in.engine[1], e3 = in.engine[2];
    if (!(osc::same(e1, state.levelsE1) && osc::same(e2, state.levelsE2))) {
        state.levelsE1 = e1;
        state.levelsE2 = e2;
        store4(state.levels.data(), Four{3.0f * e2 * (0.2f * e1 + 0.1f), (0.4f * e2 + 0.8f) * (1.0f - 0.3f * e1),
                                         0.42f * e1 + 0.08f, 0.58f * e1 + 0.22f});
        store4(state.levels.data() + 4, Four{0.46f, 0.48f, 0.26f, 0.28f} * e1 + Four{0.04f, 0.07f, 0.02f, 0.02f});
    }
    if (!(osc::same(e3, state.rotorFor) && rate == state.stepsRate)) {
        state.rotorFor = e3;
        state.stepsRate = rate;
        const double speed = organRotorHz(e3);
        state.rotorHz = speed;
        state.depth = std::min(4.0f * e3, 1.0f);
        state.rotorStep = {speed / rate, 0.83 * speed / rate};
        state.clickSlowKeep = 1.0f - std::min(float(4.0 / rate), 1.0f);
        state.clickFastKeep = 1.0f - std::min(float(250.0 / rate), 1.0f);
        state.wheelsFor = std::numeric_limits<float>::quiet_NaN();  // the vibrato's depths follow the rotor
    }
    if (!osc::same(P, state.wheelsFor)) {
        state.wheelsFor = P;
        const float swing = state.depth * 1.8e-4f * float(rate);
        for (int i = 0; i < 8; ++i) {
            state.wheelStep[i] = std::min(kMultiple[i] * P, 0.49f);
            state.wheelFade[i] = std::clamp((0.46f - state.wheelStep[i]) / 0.06f, 0.0f, 1.0f);
            state.wheelSwing[i] = i >= 3 ? swing * (kMultiple[i] * P) : 0.0f;
        }
    }
    const float Q = in.velocityBrightness;
    for (int i = 0; i < 8; ++i) {
        const float gain = state.levels[i] * state.wheelFade[i];
        state.gains[i] = i >= 2 ? gain * Q : gain;
    }
    state.madeFor = {e1, e2, e3, Q};
}

}  // namespace

double organRotorHz(float e3) { return e3 < 0.01f ? 0.0 : 0.55 + 6.3 * std::pow(double(e3), 1.7); }

// The horn's and the drum's phases, and the clicks with their decays, as pairs in memory.
static_assert(offsetof(OrganState, drum) == offsetof(OrganState, horn) + sizeof(double));
static_assert(offsetof(OrganState, clickFast) == offsetof(OrganState, clickSlow) + sizeof(float));
static_assert(offsetof(OrganState, clickFastKeep) == offsetof(OrganState, clickSlowKeep) + sizeof(float));

namespace {

// The wheels' eight lanes at once, for code built for the wider registers (see organFrameEncoded).
// Generic vectors only: they take the wide registers where the sample is inlined.
using Eight = float __attribute__((vector_size(32)));
using EightInts = std::int32_t __attribute__((vector_size(32)));

// The eight-lane steps. Only ever inlined into code built for the wider registers (see
// organFrameEncoded), so their vectors never cross a call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
[[gnu::target("avx2")]] inline Eight floor8(Eight x) { return Eight(_mm256_floor_ps(__m256(x))); }

[[gnu::target("avx2")]] inline bool allOf8(EightInts mask) { return _mm256_movemask_ps(__m256(mask)) == 0xff; }

// The lowest lane in all eight.
[[gnu::target("avx2")]] inline Eight spread8(Four x) { return Eight(_mm256_broadcastss_ps(__m128(x))); }

// Two halves in one register, with no zeroing of the upper half first.
[[gnu::target("avx2")]] inline Eight joined8(Four low, Four high) {
    return Eight(_mm256_insertf128_ps(_mm256_castps128_ps256(__m128(low)), __m128(high), 1));
}

// Four lanes' two table neighbours at their positions, two lanes to a register: {0's, 1's} and
// {2's, 3's}. Each position goes straight from its 32-bit lane to an address.
[[gnu::target("avx2")]] inline void pairsAt(const float* sine, __m128i at, __m128 (&pairs)[2]) {
    const std::uint32_t k[4] = {std::uint32_t(_mm_cvtsi128_si32(at)), std::uint32_t(_mm_extract_epi32(at, 1)),
                                std::uint32_t(_mm_extract_epi32(at, 2)), std::uint32_t(_mm_extract_epi32(at, 3))};
    for (int p = 0; p < 2; ++p) {
        double first;
        std::memcpy(&first, sine + k[2 * p], sizeof first);
        pairs[p] = _mm_loadh_pi(_mm_castpd_ps(_mm_set_sd(first)), reinterpret_cast<const __m64*>(sine + k[2 * p + 1]));
    }
}

// The eight wheels' two table neighbours at their positions `at`, parted into the lower (a) and the
// upper (b) ones by the in-lane sorts: the halves hold wheels 0, 1 | 4, 5 and 2, 3 | 6, 7.
[[gnu::target("avx2")]] inline void readPairs(const float* sine, EightInts at, Eight& a, Eight& b) {
    __m128 low[2], high[2];
    pairsAt(sine, _mm256_castsi256_si128(__m256i(at)), low);
    pairsAt(sine, _mm256_extracti128_si256(__m256i(at), 1), high);
    const __m256 lows = _mm256_insertf128_ps(_mm256_castps128_ps256(low[0]), high[0], 1);
    const __m256 highs = _mm256_insertf128_ps(_mm256_castps128_ps256(low[1]), high[1], 1);
    a = Eight(_mm256_shuffle_ps(lows, highs, 0x88));
    b = Eight(_mm256_shuffle_ps(lows, highs, 0xdd));
}

// lookup4 of the rotor's read positions, 0..1.25: the floor is the whole number to take off (1 or
// 0), and what is left is never -0.
[[gnu::target("avx2")]] inline Four wideRotorSines(const float* sine, Four at) {
    const Four x = (at - Four(_mm_floor_ps(__m128(at)))) * 2048.0f;
    const FourInts i = __builtin_convertvector(x, FourInts) & 2047;
    const Four f = x - __builtin_convertvector(i, Four);
    __m128 pairs[2];
    pairsAt(sine, __m128i(i), pairs);
    const Four a = Four(_mm_shuffle_ps(pairs[0], pairs[1], 0x88)), b = Four(_mm_shuffle_ps(pairs[0], pairs[1], 0xdd));
    return a + f * (b - a);
}

// The wheels' phases as read (the horn's vibrato added) and as stepped, eight lanes at once.
[[gnu::target("avx2")]] inline Eight wideAt(const OrganState& state, const float* phases, Four rotor) {
    Eight phase, swing;
    std::memcpy(&phase, phases, sizeof phase);
    std::memcpy(&swing, state.wheelSwing.data(), sizeof swing);
    return phase + swing * spread8(rotor);
}

[[gnu::target("avx2")]] inline Eight wideNext(const OrganState& state, const float* phases) {
    Eight phase, step;
    std::memcpy(&phase, phases, sizeof phase);
    std::memcpy(&step, state.wheelStep.data(), sizeof step);
    return phase + step;
}

// Whether the wide wheels' known whole numbers hold: wheel phases within -1..2 and steps that end
// below 2 (sineOfPhase4's and advance4's own first branches), and rotor phases stepped to 0..2.
[[gnu::target("avx2")]] inline bool wideInRange(const OrganState& state, const float* phases) {
    const Eight at = wideAt(state, phases, load4(state.rotorSines.data())), next = wideNext(state, phases);
    Two rotorPhases;
    std::memcpy(&rotorPhases, &state.horn, sizeof rotorPhases);
    const Two stepped = rotorPhases + Two{state.rotorStep[0], state.rotorStep[1]};
    const __m128d inside =
        _mm_and_pd(_mm_cmpge_pd(__m128d(stepped), _mm_setzero_pd()), _mm_cmplt_pd(__m128d(stepped), _mm_set1_pd(2.0)));
    return allOf8((at >= -1.0f) & (at < 2.0f) & (next < 2.0f)) && _mm_movemask_pd(inside) == 3;
}

// The eight wheels' values x gains in two groups of four, and their phases stepped, in wideInRange's
// range. lookup4 over eight lanes: in -1..2 the floor is the whole number the compares find, and
// the difference is never -0 (-0 less -0 is +0), so no sign to clear.
[[gnu::target("avx2")]] inline void wideWheels(const OrganState& state, const float* sine, float* phases, Four rotor,
                                               const Four (&gain)[2], Four (&x)[2]) {
    const Eight at = wideAt(state, phases, rotor), next = wideNext(state, phases);
    const Eight wrapped = at - floor8(at);
    const Eight scaled = wrapped * 2048.0f;
    const EightInts i = __builtin_convertvector(scaled, EightInts) & 2047;
    const Eight f = scaled - __builtin_convertvector(i, Eight);
    Eight a, b;
    readPairs(sine, i, a, b);
    const Eight wheels = joined8(gain[0], gain[1]) * (a + f * (b - a));
    x[0] = __builtin_shufflevector(wheels, wheels, 0, 1, 2, 3);
    x[1] = __builtin_shufflevector(wheels, wheels, 4, 5, 6, 7);
    const Eight stepped = (Eight)(((EightInts)(next - 1.0f) & (next >= 1.0f)) | ((EightInts)next & ~(next >= 1.0f)));
    std::memcpy(phases, &stepped, sizeof stepped);
}
#pragma GCC diagnostic pop

// The wheels' gains in the two groups of four the wheels take, and (returned) the 2 2/3' level
// the click adds to.
[[gnu::always_inline]] inline float wheelGains(const OrganState& state, const OrganSettings& settings, float Q,
                                               Four (&gain)[2]) {
    if (!settings.custom) {
        gain[0] = load4(state.gains.data());
        gain[1] = load4(state.gains.data() + 4);
        return state.levels[4];
    }
    const FourInts lanes = {0, 1, 2, 3};
    for (int g = 0; g < 2; ++g) {
        const Four level = 0.8f * load4(settings.drawbars.data() + 4 * g);
        const Four faded = level * load4(state.wheelFade.data() + 4 * g);
        gain[g] = select4(lanes + 4 * g >= 2, faded * Q, faded);
    }
    return 0.8f * settings.drawbars[4];
}

// A sample with the made values in place. Wide: the wheels' eight lanes in one set of steps, the
// four-lane ones lane by lane, so the same bits.
template <bool Wide>
[[gnu::always_inline]] inline float organSample(OrganState& state, const OrganSettings& settings, const float* sine,
                                                float* phases, std::uint32_t& noise, float& side, float c, float Q,
                                                double rate) {
    Four gain[2];
    const float clickedLevel = wheelGains(state, settings, Q, gain);
    const float depth = state.depth;
    Two rotorPhases;
    std::memcpy(&rotorPhases, &state.horn, sizeof rotorPhases);
    if (!Wide && !state.started) {  // the wide sample's frame sends a first sample to the plain one
        const double speed = state.rotorHz;
        const double t = double(settings.frames) / rate;
        rotorPhases = Two{t * speed - std::floor(t * speed), 0.83 * t * speed - std::floor(0.83 * t * speed)};
        std::memcpy(&state.horn, &rotorPhases, sizeof rotorPhases);
        store4(state.rotorSines.data(), rotorSinesOf(sine, rotorPhases));
        state.started = true;
    }
    const Four rotor = load4(state.rotorSines.data());
    const float hornSine = rotor[0];

    // The click goes to the 2 2/3' (a shuffle: a lane written through memory stalls the wide read).
    const float clicked = (clickedLevel + Q * c * 0.55f * state.clickSlow) * state.wheelFade[4] * Q;
    gain[1] = __builtin_shufflevector(gain[1], Four{clicked}, 4, 1, 2, 3);
    // The wheels four at a time, each lane one wheel's steps: 16' 8' 5 1/3' 4', then 2 2/3' 2'
    // 1 3/5' 1 1/3'. From 4' on the horn's vibrato moves the phase; below, its depth of 0 adds a
    // zero, which the sine's wrap reads as the phase itself.
    // One range test for all eight: phases within -1..2 and steps that end below 2 take the known
    // whole numbers (sineOfPhase4's and advance4's own first branches), the others their general steps.
    Four x[2];
    if constexpr (Wide) {
        wideWheels(state, sine, phases, rotor, gain, x);  // the frame sent samples outside its range on
    } else {
        const Four phase[2] = {load4(phases), load4(phases + 4)};
        const Four step[2] = {load4(state.wheelStep.data()), load4(state.wheelStep.data() + 4)};
        const Four at[2] = {phase[0] + load4(state.wheelSwing.data()) * hornSine,
                            phase[1] + load4(state.wheelSwing.data() + 4) * hornSine};
        const Four next[2] = {phase[0] + step[0], phase[1] + step[1]};
        const FourInts inRange =
            (at[0] >= -1.0f) & (at[0] < 2.0f) & (at[1] >= -1.0f) & (at[1] < 2.0f) & (next[0] < 2.0f) & (next[1] < 2.0f);
        if (__builtin_expect(_mm_movemask_ps(__m128(inRange)) == 0xf, 1)) {
            const Four one = {1.0f, 1.0f, 1.0f, 1.0f};
            for (int g = 0; g < 2; ++g) {
                const Four whole = (Four)(((FourInts)one & (at[g] >= 1.0f)) | ((FourInts)-one & (at[g] < 0.0f)));
                x[g] = gain[g] * osc::lookup4(sine, (Four)((FourInts)(at[g] - whole) & 0x7fffffff));
                store4(phases + 4 * g, select4(next[g] >= 1.0f, next[g] - 1.0f, next[g]));
            }
        } else {
            for (int g = 0; g < 2; ++g) {
                x[g] = gain[g] * sineOfPhase4(sine, at[g]);
                store4(phases + 4 * g, advance4(phase[g], step[g]));
            }
        }
    }
    // Summed wheel by wheel, in order, the high sum in lanes 0 and 1 and the low one in 2 and 3:
    // the low wheels' sum is never -0, so the two further zeros it takes leave it as it is.
    const Four zero = {};
    Four sums = zero + __builtin_shufflevector(x[0], x[0], 3, 3, 0, 0);
    sums += __builtin_shufflevector(x[0], x[1], 4, 4, 1, 1);
    sums += __builtin_shufflevector(x[0], x[1], 5, 5, 2, 2);
    sums += __builtin_shufflevector(x[1], zero, 2, 2, 4, 4);
    sums += __builtin_shufflevector(x[1], zero, 3, 3, 4, 4);
    // The rotor's pan in the lanes {high left, high right, low left, low right}: 0.5 less the half
    // cosine to the left, 0.5 plus it to the right.
    const Four cosines = __builtin_shufflevector(rotor, rotor, 1, 1, 2, 2);
    // (0.5 - h is 0.5 + -h to the bit, and -0.5 c is -(0.5 c): the signs need no select.)
    const Four swept = 0.5f + cosines * Four{-0.5f, 0.5f, -0.5f, 0.5f};
    const Four panned = sums * (1.0f - swept * Four{0.42f, 0.42f, 0.18f, 0.18f} * depth);

    float click = 0;
    if (state.clickFast > 1e-5f) click = Q * c * state.clickFast * 0.6f * osc::white(noise);
    // Low plus high, each side.
    const Four sides = 0.34f * (__builtin_shufflevector(panned, panned, 2, 3, 0, 1) + panned) + click;
    const float left = sides[0], right = sides[1];

    // Both clicks' decays as a pair.
    TwoFloats clicks, keeps;
    std::memcpy(&clicks, &state.clickSlow, sizeof clicks);
    std::memcpy(&keeps, &state.clickSlowKeep, sizeof keeps);
    clicks *= keeps;
    clicks = (TwoFloats)((TwoInts)clicks & ~(clicks < 1e-20f));
    std::memcpy(&state.clickSlow, &clicks, sizeof clicks);
    // osc::wrap of both phases: from 0 to 2 one add or one subtract, else lane by lane.
    // (SSE2's own compares: GCC takes a 64-bit lane compare through the integer registers.)
    const Two stepped = rotorPhases + Two{state.rotorStep[0], state.rotorStep[1]};
    const __m128d inside =
        _mm_and_pd(_mm_cmpge_pd(__m128d(stepped), _mm_setzero_pd()), _mm_cmplt_pd(__m128d(stepped), _mm_set1_pd(2.0)));
    Two wrapped;
    if (Wide || __builtin_expect(_mm_movemask_pd(inside) == 3, 1)) {  // the wide frame tested it
        const __m128d over = _mm_cmpge_pd(__m128d(stepped), _mm_set1_pd(1.0));
        // Below 1 the add of +0 the select took; from 1 on the add of -1, which is the subtract of 1.
        wrapped = Two(_mm_add_pd(__m128d(stepped), _mm_and_pd(over, _mm_set1_pd(-1.0))));
        // Phases in 0..1 (as floats, 0..1 with 1 itself) read at 0..1.25: the whole number to
        // take off is 1 or 0, and what is left is never -0.
        const Four near = Four(_mm_cvtpd_ps(__m128d(wrapped)));
        const Four at = __builtin_shufflevector(near, near, 0, 0, 1, 1) + Four{0.0f, 0.25f, 0.25f, 0.25f};
        if constexpr (Wide) {
            store4(state.rotorSines.data(), wideRotorSines(sine, at));
        } else {
            const Four whole = (Four)((FourInts)Four{1.0f, 1.0f, 1.0f, 1.0f} & (at >= 1.0f));
            store4(state.rotorSines.data(), osc::lookup4(sine, at - whole));
        }
    } else {
        wrapped = Two{osc::wrap(stepped[0]), osc::wrap(stepped[1])};
        store4(state.rotorSines.data(), rotorSinesOf(sine, wrapped));
    }
    std::memcpy(&state.horn, &wrapped, sizeof wrapped);

    side = (right - left) * 0.5f;
    return (left + right) * 0.5f;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// wideRotorSines' and wideWheels' read of the sine at eight phases, each lane the same steps.
[[gnu::target("avx2")]] inline Eight sines8(const float* sine, Eight at) {
    const Eight x = (at - floor8(at)) * 2048.0f;
    const EightInts i = __builtin_convertvector(x, EightInts) & 2047;
    const Eight f = x - __builtin_convertvector(i, Eight);
    Eight a, b;
    readPairs(sine, i, a, b);
    return a + f * (b - a);
}

[[gnu::target("avx2")]] inline Eight load8(const float* p) {
    Eight x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

[[gnu::target("avx2")]] inline void store8(float* p, Eight x) { std::memcpy(p, &x, sizeof x); }

// sines8 of eight frames' rotor phases, which step less than a table value a frame: where the
// eight positions lie within seven values of the first's, their neighbours come from one read of
// the eight values from there, moved to the lanes, in place of a read a lane. The same values,
// so the same bits.
[[gnu::target("avx2")]] inline Eight nearSines8(const float* sine, Eight at) {
    using EightUints = std::uint32_t __attribute__((vector_size(32)));
    const Eight x = (at - floor8(at)) * 2048.0f;
    const EightInts i = __builtin_convertvector(x, EightInts) & 2047;
    const Eight f = x - __builtin_convertvector(i, Eight);
    const std::int32_t first = i[0];
    const EightInts from = i - first;
    Eight a, b;
    // The eight values read end at the table's last, 2048, or before it.
    if (first <= 2048 - 7 && allOf8((EightInts)((EightUints)from <= 6u))) {
        const __m256 values = __m256(load8(sine + first));
        a = Eight(_mm256_permutevar8x32_ps(values, __m256i(from)));
        b = Eight(_mm256_permutevar8x32_ps(values, __m256i(from + 1)));
    } else {
        readPairs(sine, i, a, b);
    }
    return a + f * (b - a);
}

// Frame j's wheels read at their phases with the horn's sine, the phases before it kept, and
// stepped on to `next` wrapped.
[[gnu::target("avx2")]] inline Eight wheelsOf(OrganState& state, Eight& phase, Eight swing, float hornSine, int j,
                                              Eight next) {
    const Eight at = phase + swing * hornSine;
    store8(state.aheadPhases[std::size_t(j)].data(), phase);
    phase = (Eight)(((EightInts)(next - 1.0f) & (next >= 1.0f)) | ((EightInts)next & ~(next >= 1.0f)));
    return at;
}

// Lane w of x in all eight.
[[gnu::target("avx2")]] inline Eight spreadLane8(Eight x, int w) {
    const float v = x[w];
    return Eight{v, v, v, v, v, v, v, v};
}

// Rows of eight made columns: column w holds lane w of each row, row by row.
[[gnu::target("avx2")]] inline void transpose8(const Eight (&rows)[8], Eight (&columns)[8]) {
    __m256 t[8], u[8];
    for (int r = 0; r < 8; r += 2) {
        t[r] = _mm256_unpacklo_ps(__m256(rows[r]), __m256(rows[r + 1]));
        t[r + 1] = _mm256_unpackhi_ps(__m256(rows[r]), __m256(rows[r + 1]));
    }
    for (int r = 0; r < 8; r += 4) {
        u[r] = _mm256_shuffle_ps(t[r], t[r + 2], 0x44);
        u[r + 1] = _mm256_shuffle_ps(t[r], t[r + 2], 0xee);
        u[r + 2] = _mm256_shuffle_ps(t[r + 1], t[r + 3], 0x44);
        u[r + 3] = _mm256_shuffle_ps(t[r + 1], t[r + 3], 0xee);
    }
    for (int c = 0; c < 4; ++c) {
        columns[c] = Eight(_mm256_permute2f128_ps(u[c], u[c + 4], 0x20));
        columns[c + 4] = Eight(_mm256_permute2f128_ps(u[c], u[c + 4], 0x31));
    }
}

// The frames from this one on made ahead, organSample<true>'s steps for each: the rotor's and the
// clicks' recursions frame after frame, the wheels' phases eight wheels to the lanes, then the
// wheels' sines, sums and pans eight frames to the lanes, each lane one frame's steps in the
// frame's order. The batch ends before a frame outside the wide frame's range. Hands out this frame.
[[gnu::target("avx2"), gnu::noinline]] float makeAhead(OrganState& state, const OrganSettings& settings,
                                                      const OscillatorInput& in, const float* sine, float* phases,
                                                      float& side, float c, float Q) {
    constexpr int kMost = OrganState::kAhead;
    const int n = std::clamp(state.batch, 8, kMost) & ~7;
    // The wheels' gains as organSample takes them; the click's part of the 2 2/3' gain.
    Four gain[2];
    const float clickedLevel = wheelGains(state, settings, Q, gain);
    const float clickGain = Q * c * 0.55f, fade4 = state.wheelFade[4], depth = state.depth;

    // The rotor's phases and the clicks, frame after frame; a frame whose rotor steps outside
    // 0..2 ends the batch before it.
    alignas(32) float nearHorn[kMost], nearDrum[kMost], slowAt[kMost];
    Two rotorPhases;
    std::memcpy(&rotorPhases, &state.horn, sizeof rotorPhases);
    const Two rotorStep = {state.rotorStep[0], state.rotorStep[1]};
    TwoFloats clicks, keeps;
    std::memcpy(&clicks, &state.clickSlow, sizeof clicks);
    std::memcpy(&keeps, &state.clickSlowKeep, sizeof keeps);
    int count = n;
    // Phases and steps within 0..1 step to 0..2 and wrap to 0..1 again: no frame to test.
    const auto within = [](Two x) {
        return _mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(__m128d(x), _mm_setzero_pd()),
                                          _mm_cmplt_pd(__m128d(x), _mm_set1_pd(1.0)))) == 3;
    };
    const bool rotorWithin = within(rotorPhases) && within(rotorStep);
    // Frame j's rotor and clicks from the phases stepped to `stepped`.
    const auto rotorFrame = [&](int j, Two stepped) {
        const __m128d over = _mm_cmpge_pd(__m128d(stepped), _mm_set1_pd(1.0));
        rotorPhases = Two(_mm_add_pd(__m128d(stepped), _mm_and_pd(over, _mm_set1_pd(-1.0))));
        const Four near = Four(_mm_cvtpd_ps(__m128d(rotorPhases)));
        nearHorn[j] = near[0];
        nearDrum[j] = near[1];
        OrganAheadFrame& after = state.ahead[std::size_t(j)];
        after.horn = rotorPhases[0];
        after.drum = rotorPhases[1];
        slowAt[j] = clicks[0];
        clicks *= keeps;
        clicks = (TwoFloats)((TwoInts)clicks & ~(clicks < 1e-20f));
        after.clickSlow = clicks[0];
        after.clickFast = clicks[1];
    };
    if (rotorWithin) {
        // n is whole eights.
#pragma GCC unroll 8
        for (int j = 0; j < n; ++j) rotorFrame(j, rotorPhases + rotorStep);
    } else {
        for (int j = 0; j < n; ++j) {
            const Two stepped = rotorPhases + rotorStep;
            const __m128d inside = _mm_and_pd(_mm_cmpge_pd(__m128d(stepped), _mm_setzero_pd()),
                                              _mm_cmplt_pd(__m128d(stepped), _mm_set1_pd(2.0)));
            if (_mm_movemask_pd(inside) != 3) {
                count = j;
                break;
            }
            rotorFrame(j, stepped);
        }
    }
    const int groups = (count + 7) / 8;
    for (int j = count; j < 8 * groups; ++j) nearHorn[j] = nearDrum[j] = slowAt[j] = 0;

    // The rotor's sines at the start of each frame: the state's, then each frame's after it.
    alignas(32) float hornSine[kMost + 8], hornCos[kMost + 8], drumCos[kMost + 8];
    const Four rotor = load4(state.rotorSines.data());
    hornSine[0] = rotor[0];
    hornCos[0] = rotor[1];
    drumCos[0] = rotor[2];
    for (int g = 0; g < groups; ++g) {
        const Eight horn = load8(nearHorn + 8 * g), drum = load8(nearDrum + 8 * g);
        store8(hornSine + 8 * g + 1, nearSines8(sine, horn + 0.0f));
        store8(hornCos + 8 * g + 1, nearSines8(sine, horn + 0.25f));
        store8(drumCos + 8 * g + 1, nearSines8(sine, drum + 0.25f));
    }
    // Each frame's {horn sine, horn cosine, drum cosine, drum cosine}, eight frames at a time.
    for (int g = 0; g < groups; ++g) {
        const __m256 h = __m256(load8(hornSine + 8 * g + 1)), hc = __m256(load8(hornCos + 8 * g + 1));
        const __m256 d = __m256(load8(drumCos + 8 * g + 1));
        const __m256 low = _mm256_unpacklo_ps(h, hc), high = _mm256_unpackhi_ps(h, hc);
        const __m256 lowD = _mm256_unpacklo_ps(d, d), highD = _mm256_unpackhi_ps(d, d);
        // Frames {0, 4}, {1, 5}, {2, 6}, {3, 7} of the group, a register each.
        const __m256 quads[4] = {_mm256_shuffle_ps(low, lowD, 0x44), _mm256_shuffle_ps(low, lowD, 0xee),
                                 _mm256_shuffle_ps(high, highD, 0x44), _mm256_shuffle_ps(high, highD, 0xee)};
        for (int q = 0; q < 4; ++q) {
            _mm_storeu_ps(state.ahead[std::size_t(8 * g + q)].rotorSines.data(), _mm256_castps256_ps128(quads[q]));
            _mm_storeu_ps(state.ahead[std::size_t(8 * g + q + 4)].rotorSines.data(), _mm256_extractf128_ps(quads[q], 1));
        }
    }

    // The wheels' phases as read and as stepped, frame after frame; a frame outside the wide
    // frame's range ends the batch before it.
    Eight phase = load8(phases);
    const Eight swing = load8(state.wheelSwing.data()), step = load8(state.wheelStep.data());
    // Phases and steps within 0..1 and a vibrato below a cycle (the horn's sine, read between two
    // table values, is within -1..1, and so is the product) read within -1..2 and step below 2,
    // and wrap to 0..1 again: no frame to test, and the phases are stepped group by group below,
    // each frame's read straight into its row.
    const Eight swingSize = (Eight)((EightInts)swing & 0x7fffffff);
    const bool wheelsWithin =
        allOf8((phase >= 0.0f) & (phase < 1.0f) & (step >= 0.0f) & (step < 1.0f) & (swingSize < 1.0f));
    alignas(32) float readAt[kMost][8];
    if (!wheelsWithin) {
        for (int j = 0; j < count; ++j) {
            const Eight at = phase + swing * hornSine[j];
            const Eight next = phase + step;
            if (!allOf8((at >= -1.0f) & (at < 2.0f) & (next < 2.0f))) {
                count = j;
                break;
            }
            store8(readAt[j], wheelsOf(state, phase, swing, hornSine[j], j, next));
        }
        for (int j = count; j < 8 * groups; ++j) store8(readAt[j], Eight{});
    }

    // The wheels, sums and pans eight frames to the lanes: wheels 0..2 summed into the low
    // half and 3..7 into the high one, each sum in the wheels' order, each wheel's product taken
    // into its sum as it is made. The low sum, begun at +0, is never -0: the two adds of 0 the
    // frame by frame sum takes after it leave it as it is, so it takes none here.
    const Eight joined = joined8(gain[0], gain[1]);
    Eight gains[8];
    for (int w = 0; w < 8; ++w) gains[w] = spreadLane8(joined, w);
    for (int g = 0; g < 8 * groups && g < count; g += 8) {
        Eight rows[8], at[8];
        if (!wheelsWithin) {
            for (int r = 0; r < 8; ++r) rows[r] = load8(readAt[g + r]);
        } else if (g + 8 <= count) {
            for (int r = 0; r < 8; ++r) rows[r] = wheelsOf(state, phase, swing, hornSine[g + r], g + r, phase + step);
        } else {
            for (int r = 0; r < 8; ++r)
                rows[r] = g + r < count ? wheelsOf(state, phase, swing, hornSine[g + r], g + r, phase + step) : Eight{};
        }
        transpose8(rows, at);
        const Eight clicked = (clickedLevel + clickGain * load8(slowAt + g)) * fade4 * Q;
        const Eight zero = {};
        Eight low = zero, high = zero;
#pragma GCC unroll 8
        for (int w = 0; w < 8; ++w) {
            const Eight x = (w == 4 ? clicked : gains[w]) * sines8(sine, at[w]);
            if (w < 3) low += x;
            else high += x;
        }
        const Eight hc = load8(hornCos + g), dc = load8(drumCos + g);
        const Eight highLeft = high * (1.0f - (0.5f + hc * -0.5f) * 0.42f * depth);
        const Eight highRight = high * (1.0f - (0.5f + hc * 0.5f) * 0.42f * depth);
        const Eight lowLeft = low * (1.0f - (0.5f + dc * -0.5f) * 0.18f * depth);
        const Eight lowRight = low * (1.0f - (0.5f + dc * 0.5f) * 0.18f * depth);
        const Eight left = 0.34f * (lowLeft + highLeft) + 0.0f, right = 0.34f * (lowRight + highRight) + 0.0f;
        store8(state.aheadSides.data() + g, (right - left) * 0.5f);
        store8(state.aheadMids.data() + g, (left + right) * 0.5f);
    }

    store8(state.aheadPhases[std::size_t(count)].data(), phase);

    std::memcpy(state.aheadInputs.data(), &in, sizeof state.aheadInputs);
    state.aheadCustom = settings.custom;
    state.aheadDrawbars = settings.drawbars;
    state.count = count;
    // This frame handed out.
    std::memcpy(phases, state.aheadPhases[1].data(), 8 * sizeof(float));
    std::memcpy(&state.horn, &state.ahead[0], sizeof(OrganAheadFrame));
    state.next = 1;
    side = state.aheadSides[0];
    return state.aheadMids[0];
}
#pragma GCC diagnostic pop

// A sample whose inputs moved, out of line: with the call to make the values in it, every sample
// would save the registers the call may clobber.
[[gnu::noinline]] float madeSample(OrganState& state, const OrganSettings& settings, const OscillatorInput& in,
                                   const float* sine, float* phases, std::uint32_t& noise, float& side, float c,
                                   float Q, double rate) {
    makeOrgan(state, in, rate);
    return organSample<false>(state, settings, sine, phases, noise, side, c, Q, rate);
}

// A sample: one test for the common case, E1, E2, ROTOR (the frame writes the engine values as
// one), Q, the pitch and the rate all held. The wide sample takes only a started rotor and phases
// in wideInRange's range; the others go to the four-lane one (with its values made again, to the
// same bits), so the wide one holds no general steps and no calls.
template <bool Wide>
[[gnu::always_inline]] inline float organFrame(OrganState& state, const OrganSettings& settings,
                                               const OscillatorInput& in, const float* sine, float* phases,
                                               std::uint32_t& noise, float& side) {
    const float P = in.increment;
    const float c = std::clamp(in.engine[3], 0.0f, 1.0f);
    const float Q = in.velocityBrightness;
    const double rate = in.rate > 0 ? in.rate : 48000.0;
    const Four inputs = __builtin_shufflevector(load4(in.engine.data()), Four{Q}, 0, 1, 2, 4);
    const FourInts held = ((FourInts)inputs == (FourInts)load4(state.madeFor.data())) & (inputs == inputs);
    if (!(_mm_movemask_ps(__m128(held)) == 0xf && osc::same(P, state.wheelsFor) && rate == state.stepsRate &&
          (!Wide || (state.started && wideInRange(state, phases)))))
        return madeSample(state, settings, in, sine, phases, noise, side, c, Q, rate);
    if constexpr (Wide) {
        if (!(state.clickFast > 1e-5f)) {
            if (!osc::same(in.engine[3], state.clickFor)) {
                state.clickFor = in.engine[3];
                state.clickHeld = 0;
            } else if (++state.clickHeld >= OrganState::kClickHeld) {
                return makeAhead(state, settings, in, sine, phases, side, c, Q);
            }
        }
    }
    return organSample<Wide>(state, settings, sine, phases, noise, side, c, Q, rate);
}


// The held sample in the three-operand encoding with the wheels eight lanes wide: the same
// operations lane by lane (no fused multiply-adds: the target adds none), so the same bits. With
// the click faded the frames from here on are made ahead.
[[gnu::target("avx2")]] float organFrameEncoded(OrganState& state, const OrganSettings& settings,
                                                const OscillatorInput& in, const float* sine, float* phases,
                                                std::uint32_t& noise, float& side) {
    return organFrame<true>(state, settings, in, sine, phases, noise, side);
}

// A frame not taken from those made ahead: the frames made ahead are dropped, and the next batch
// is twice as long where this one was handed out whole, else as short as the first.
void dropAhead(OrganState& state) {
    if (state.count == 0) return;
    state.batch = state.next == state.count ? std::min(2 * state.batch, OrganState::kAhead) : OrganState::kFirstAhead;
    state.next = state.count = 0;
}

}  // namespace

float renderOrganUnmade(OrganState& state, const OrganSettings& settings, const OscillatorInput& in,
                        const float* sine, float* phases, std::uint32_t& noise, float& side, bool encoded) {
    dropAhead(state);
    if (encoded) return organFrameEncoded(state, settings, in, sine, phases, noise, side);
    return organFrame<false>(state, settings, in, sine, phases, noise, side);
}

float renderOrganUnmade(OrganState& state, const OrganSettings& settings, const OscillatorInput& in,
                        const float* sine, float* phases, std::uint32_t& noise, float& side) {
    return renderOrganUnmade(state, settings, in, sine, phases, noise, side, dsp::kAvx2);
}

}  // namespace kelvo
