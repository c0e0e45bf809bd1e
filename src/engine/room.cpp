// The track strips' ROOM.
#include "engine/room.h"

#include "engine/line_runs.h"
#include "engine/target_region.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace kelvo::dsp {
namespace {

constexpr float kLengths[Room::kLines] = {907, 1013, 1151, 1297, 1459, 1657, 1867, 2099};
constexpr float kLn1000 = 6.9077554f;  // -60 dB
constexpr float kInjection[Room::kLines][2] = {{1, 0}, {0, -1}, {0, 1}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {-1, 0}};
// Each line takes one sum, its other weight 0. The stretches leave out the product by 0: the sums
// are always finite (the inputs are clamped), so it is a zero, and adding a zero changes a feed
// only where the feed is a zero, in its sign, which the flush of every feed makes +0 in any case.
constexpr float kNetLeft[Room::kLines] = {1, 1, -1, -1, 1, -1, 1, -1};
constexpr float kNetRight[Room::kLines] = {-1, 1, 1, -1, -1, 1, 1, 1};

// Spread of the six early taps of each side (times the span P).
constexpr float kLeftSpread[6] = {0.12f, 0.27f, 0.39f, 0.56f, 0.73f, 0.95f};
constexpr float kRightSpread[6] = {0.15f, 0.22f, 0.46f, 0.61f, 0.84f, 1.00f};

// One butterfly stage of the 8-point Walsh-Hadamard transform, span fixed so it unrolls; T is a
// float, or four frames of one line.
template <int kSpan, class T>
void butterflies(T* v) {
    for (int i = 0; i < Room::kLines; i += 2 * kSpan)
        for (int j = i; j < i + kSpan; ++j) {
            const T a = v[j], b = v[j + kSpan];
            v[j] = a + b;
            v[j + kSpan] = a - b;
        }
}

// The early taps of both sides: lanes 0..5 the left side's (taps 0, 2, 4 read its own
// reflection line, 1, 3, 5 the other one), 6..11 the right side's. Positions and fractions four
// at a time, then the reads and the blends; the same arithmetic as readLinear tap by tap. Both
// reflection lines have one length, so one limit serves.
alignas(16) constexpr float kSpread[12] = {kLeftSpread[0],  kLeftSpread[1],  kLeftSpread[2],  kLeftSpread[3],
                                           kLeftSpread[4],  kLeftSpread[5],  kRightSpread[0], kRightSpread[1],
                                           kRightSpread[2], kRightSpread[3], kRightSpread[4], kRightSpread[5]};

// The reflection line each of those lanes reads.
constexpr int kTapLine[12] = {0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0};

void readEarlyTaps(const DelayLine (&lines)[2], float P, float (&taps)[2][6]) {
    const float top = lines[0].maxPosition();
    alignas(16) float t[12], y0[12], y1[12];
    alignas(16) std::int32_t index[12];
    for (int v = 0; v < 3; ++v) {
        Four spread;
        std::memcpy(&spread, kSpread + 4 * v, sizeof spread);
        const Four g = clamp4(spread * P, 0.0f, top);
        const FourInts i = __builtin_convertvector(g, FourInts);
        const Four fraction = g - __builtin_convertvector(i, Four);
        std::memcpy(index + 4 * v, &i, sizeof i);
        std::memcpy(t + 4 * v, &fraction, sizeof fraction);
    }
    for (int k = 0; k < 12; ++k) {
        const DelayLine& line = lines[(k / 6 + k % 2) % 2];
        const auto back = std::uint32_t(index[k]);
        y0[k] = line.at(back);
        y1[k] = line.at(back + 1);
        line.prefetch(back);
    }
    for (int k = 0; k < 12; ++k) taps[k / 6][k % 6] = y0[k] + t[k] * (y1[k] - y0[k]);
}

float approach(float now, float target, float w) {
    now += w * (target - now);
    return std::fabs(target - now) < 1e-5f ? target : now;
}

}  // namespace

void roomPrepare(Room& room, double rate, FloatArena* arena) {
    room.R = coreRate(rate);
    std::size_t lengths[Room::kLines + 2];
    for (int i = 0; i < Room::kLines; ++i)
        lengths[i] = static_cast<std::size_t>(std::ceil(room.R / 48000.0 * kLengths[i])) + 16;
    lengths[8] = lengths[9] = static_cast<std::size_t>(std::ceil(0.025 * room.R)) + 16;
    FloatArena own;
    if (!arena) {
        std::size_t total = 0;
        for (std::size_t n : lengths) total += nextPowerOfTwo(n);
        room.storage.allocate(total);
        own = room.storage.arena();
        arena = &own;
    }
    for (int i = 0; i < Room::kLines; ++i) {
        DelayLine& line = room.lines[i];
        line.carve(*arena, lengths[i]);
        room.lineData[i] = line.data;
        room.lineMask[i] = line.mask;
        room.lineTop[i] = line.maxPosition();
    }
    room.reflections[0].carve(*arena, lengths[8]);
    room.reflections[1].carve(*arena, lengths[9]);
    room.quietLength = 0;
    for (const DelayLine& line : room.lines) room.quietLength = std::max(room.quietLength, std::int32_t(line.size));
    for (const DelayLine& line : room.reflections)
        room.quietLength = std::max(room.quietLength, std::int32_t(line.size));
    room.smoothing = onePole(0.02f, room.R, 16.0f);
    room.highPassCoef = 1.0f - std::exp(-kTwoPi * 120.0f / room.R);
    roomClear(room);
    room.ready = true;
}

void roomClear(Room& room) {
    for (auto& l : room.lines) l.clear();
    std::fill(std::begin(room.lineWrite), std::end(room.lineWrite), 0u);
    for (auto& l : room.reflections) l.clear();
    std::fill(std::begin(room.damp), std::end(room.damp), 0.0f);
    room.inputState[0] = room.inputState[1] = 0;
    std::fill(std::begin(room.delayStep), std::end(room.delayStep), 0.0f);
    std::fill(std::begin(room.gainAStep), std::end(room.gainAStep), 0.0f);
    std::fill(std::begin(room.gainBStep), std::end(room.gainBStep), 0.0f);
    room.spanStep = 0;
    room.mixNow = 0;
    room.dry = room.dryTarget = 1;
    room.wet = room.wetTarget = 0;
    room.dryStep = room.wetStep = 0;
    room.snap = true;
    room.ringing = false;
    room.mixFor = -1;
    room.settled = false;
    room.zeroFrames = room.quietLength;
}

namespace {

// The inputs' bits, which a settled design holds for.
void inputBits(const Room& room, std::uint32_t (&bits)[4]) {
    const float inputs[4] = {room.size, room.decay, room.damping, room.mix};
    for (int i = 0; i < 4; ++i) bits[i] = std::bit_cast<std::uint32_t>(inputs[i]);
}

// Whether a design would change nothing: every glide landed on its input (to the bit, as a -0
// input would take the place of a +0), the lines designed for where they stand, the mix's gains
// made for it, reached and no longer stepping.
bool changesNothing(const Room& room) {
    return sameBits(room.sizeNow, bounded(room.size, 0.0f, 1.0f)) &&
           sameBits(room.decayNow, bounded(room.decay, 0.1f, 2.0f)) &&
           sameBits(room.dampingNow, bounded(room.damping, 0.0f, 1.0f)) &&
           sameBits(room.mixNow, bounded(room.mix, 0.0f, 1.0f)) && room.sizeNow == room.designedSize &&
           room.decayNow == room.designedDecay && room.dampingNow == room.designedDamping &&
           room.mixNow == room.mixFor && sameBits(room.dry, room.dryTarget) && sameBits(room.wet, room.wetTarget) &&
           sameBits(room.dryStep, 0.0f) && sameBits(room.wetStep, 0.0f);
}

// A design found to change nothing, for the inputs as they stand: nothing but a design (or a
// clear) moves what it looked at, and the frames' steps of the gains are 0 there.
[[gnu::always_inline]] inline bool designSettled(const Room& room) {
    if (!room.settled) return false;
    std::uint32_t bits[4];
    inputBits(room, bits);
    return bits[0] == room.settledFor[0] && bits[1] == room.settledFor[1] && bits[2] == room.settledFor[2] &&
           bits[3] == room.settledFor[3];
}

}  // namespace

void roomDesign(Room& room, bool snap) {
    if (!snap && designSettled(room)) return;
    const float w = snap ? 1.0f : room.smoothing;
    room.sizeNow = approach(room.sizeNow, bounded(room.size, 0.0f, 1.0f), w);
    room.decayNow = approach(room.decayNow, bounded(room.decay, 0.1f, 2.0f), w);
    room.dampingNow = approach(room.dampingNow, bounded(room.damping, 0.0f, 1.0f), w);
    room.mixNow = approach(room.mixNow, bounded(room.mix, 0.0f, 1.0f), room.smoothing);

    if (snap || room.sizeNow != room.designedSize || room.decayNow != room.designedDecay ||
        room.dampingNow != room.designedDamping) {
        room.designedSize = room.sizeNow;
        room.designedDecay = room.decayNow;
        room.designedDamping = room.dampingNow;
        const float R = room.R, s = room.sizeNow, p = room.dampingNow;
        const float t = 0.45f * std::pow(2.2222223f, std::min(s, 1.0f)) * R / 48000.0f;
        const float tLow = R * room.decayNow;
        const float tHigh = tLow * (0.95f - 0.75f * std::min(p, 1.0f));
        float delays[Room::kLines], a[Room::kLines], b[Room::kLines], sumSquares = 0;
        for (int i = 0; i < Room::kLines; ++i) {
            delays[i] = std::max(std::round(t * kLengths[i]), 2.0f);
            a[i] = std::exp(-kLn1000 * delays[i] / tLow);
            b[i] = std::exp(-kLn1000 * delays[i] / tHigh);
            sumSquares += a[i] * a[i];
        }
        room.dampCoef = 1.0f - std::exp(-kTwoPi * std::min(9000.0f * std::pow(0.2f, p), 0.45f * R) / R);
        room.normalisation = 0.62f * std::sqrt(std::max(1.0f - sumSquares / 8.0f, 0.02f));
        const float span = R * (0.003f + 0.022f * std::min(s, 1.0f));
        if (snap) {
            for (int i = 0; i < Room::kLines; ++i) {
                room.delay[i] = delays[i];
                room.gainA[i] = a[i];
                room.gainB[i] = b[i];
                room.delayStep[i] = room.gainAStep[i] = room.gainBStep[i] = 0;
            }
            room.span = span;
            room.spanStep = 0;
        } else {
            for (int i = 0; i < Room::kLines; ++i) {
                room.delayStep[i] = (delays[i] - room.delay[i]) / 16.0f;
                room.gainAStep[i] = (a[i] - room.gainA[i]) / 16.0f;
                room.gainBStep[i] = (b[i] - room.gainB[i]) / 16.0f;
            }
            room.spanStep = (span - room.span) / 16.0f;
        }
    }

    // Equal-power mix; a mix of exactly 0 is exactly dry.
    if (room.mixNow != room.mixFor) {
        room.mixFor = room.mixNow;
        room.dryTarget = room.mixNow == 0 ? 1.0f : std::cos(room.mixNow * kPi * 0.5f);
        room.wetTarget = room.mixNow == 0 ? 0.0f : std::sin(room.mixNow * kPi * 0.5f);
    }
    // A finished ramp lands exactly, so a room faded to dry can be seen to be dry and clear itself.
    if (std::fabs(room.dryTarget - room.dry) < 1e-6f) room.dry = room.dryTarget;
    if (std::fabs(room.wetTarget - room.wet) < 1e-6f) room.wet = room.wetTarget;
    room.dryStep = (room.dryTarget - room.dry) / 16.0f;
    room.wetStep = (room.wetTarget - room.wet) / 16.0f;
    room.settled = changesNothing(room);
    inputBits(room, room.settledFor);
}

namespace {

// The frame's gate and design schedule; false when the room passes the frame through untouched.
inline bool frameStart(Room& room, float dryLeft, float dryRight, float (&in)[2]) {
    if (!room.ready) return false;
    in[0] = dryLeft;
    in[1] = dryRight;
    if (!(room.mix > 0)) {
        if (!room.ringing) return false;
        in[0] = in[1] = 0;
    } else {
        room.ringing = true;
    }

    if (room.snap) {
        roomDesign(room, true);
        room.snap = false;
        room.countdown = 15;
    } else if (room.countdown-- < 1) {
        room.countdown = 15;
        roomDesign(room, false);
    }
    return true;
}

inline void frameEnd(Room& room) {
    if (!(room.mix > 0) && room.mixNow == 0 && room.wet <= 0 && room.dry >= 1) roomClear(room);
}

// A frame of a quiet room with input 0: the high-pass states, the reflection lines, the taps,
// the damping memories, the lines and the network sums would all come out +0 (every write is
// flushed, so even -0 input writes +0), so only what moves without input runs, and the output
// takes the full frame's expression with those zeros.
inline void quietFrame(Room& room, float dryLeft, float dryRight, float& left, float& right) {
    for (DelayLine& line : room.reflections) line.writeIndex = (line.writeIndex + 1) & line.mask;
    room.span += room.spanStep;
    constexpr int N = Room::kLines;
    for (int i = 0; i < N; ++i) {
        room.delay[i] += room.delayStep[i];
        room.gainA[i] += room.gainAStep[i];
        room.gainB[i] += room.gainBStep[i];
    }
    for (int i = 0; i < N; ++i) room.lineWrite[i] = (room.lineWrite[i] + 1) & room.lineMask[i];
    room.dry += room.dryStep;
    room.wet += room.wetStep;
    left = dryLeft * room.dry + (0.42f * 0.0f + room.normalisation * 0.0f) * room.wet;
    right = dryRight * room.dry + (0.42f * 0.0f + room.normalisation * 0.0f) * room.wet;
}

inline void networkFrame(Room& room, const float (&in)[2], float dryLeft, float dryRight, float& left,
                         float& right) {
    std::uint32_t written = 0;  // the bits of every value the frame leaves in the state
    for (int ch = 0; ch < 2; ++ch) {
        room.inputState[ch] = flush(room.inputState[ch] + room.highPassCoef * (in[ch] - room.inputState[ch]));
        const float x = flush(in[ch] - room.inputState[ch]);
        room.reflections[ch].write(x);
        written |= std::bit_cast<std::uint32_t>(x) | std::bit_cast<std::uint32_t>(room.inputState[ch]);
    }
    room.span += room.spanStep;
    const float P = room.span;
    // Taps 0, 2, 4 of each side read its own reflection line, 1, 3, 5 the other one.
    float taps[2][6];
    readEarlyTaps(room.reflections, P, taps);
    const float leftSum = 0.85f * taps[0][0] - 0.72f * taps[0][1] + 0.64f * taps[0][2] - 0.55f * taps[0][3] +
                          0.47f * taps[0][4] - 0.40f * taps[0][5];
    const float rightSum = 0.85f * taps[1][0] - 0.72f * taps[1][1] + 0.64f * taps[1][2] - 0.55f * taps[1][3] +
                           0.47f * taps[1][4] - 0.40f * taps[1][5];

    // The ramps, the read positions and the taps of all lines first (loops the compiler
    // vectorises), then the damping; the same arithmetic as readLinear line by line.
    constexpr int N = Room::kLines;
    float t[N];
    std::int32_t index[N];
    for (int i = 0; i < N; ++i) {
        room.delay[i] += room.delayStep[i];
        room.gainA[i] += room.gainAStep[i];
        room.gainB[i] += room.gainBStep[i];
    }
    for (int i = 0; i < N; ++i) {
        const float g = std::clamp(room.delay[i] - 1.0f, 0.0f, room.lineTop[i]);
        index[i] = std::int32_t(g);
        t[i] = g - float(index[i]);
    }
    // DelayLine::at(back) and at(back + 1), and its prefetch, for all lines at once.
    std::uint32_t at0[N], at1[N], ahead[N];
    for (int i = 0; i < N; ++i) {
        const auto back = std::uint32_t(index[i]);
        at0[i] = (room.lineWrite[i] - 1 - back) & room.lineMask[i];
        at1[i] = (room.lineWrite[i] - 2 - back) & room.lineMask[i];
        ahead[i] = (room.lineWrite[i] + 15 - back) & room.lineMask[i];
    }
    float y0[N], y1[N];
    for (int i = 0; i < N; ++i) {
        y0[i] = room.lineData[i][at0[i]];
        y1[i] = room.lineData[i][at1[i]];
        __builtin_prefetch(room.lineData[i] + ahead[i]);
    }
    float y[N];
    const float dampCoef = room.dampCoef;
    for (int i = 0; i < N; ++i) {
        const float x = y0[i] + t[i] * (y1[i] - y0[i]);
        const float d = flush(room.damp[i] + dampCoef * (x - room.damp[i]));
        room.damp[i] = d;
        y[i] = room.gainA[i] * d + room.gainB[i] * (x - d);
    }
    float h[N];
    std::copy(std::begin(y), std::end(y), h);
    butterflies<1>(h);
    butterflies<2>(h);
    butterflies<4>(h);
    const float E = 0.35f * (leftSum + rightSum), e = 0.35f * (leftSum - rightSum);
    float feed[N];
    for (int i = 0; i < N; ++i)
        feed[i] = std::clamp(0.35355338f * h[i] + kInjection[i][0] * E + kInjection[i][1] * e, -10000.0f, 10000.0f);
    float stored[N];
    for (int i = 0; i < N; ++i) stored[i] = flush(feed[i]);
    for (int i = 0; i < N; ++i) room.lineData[i][room.lineWrite[i]] = stored[i];
    std::uint32_t bits[N];
    for (int i = 0; i < N; ++i)
        bits[i] = std::bit_cast<std::uint32_t>(stored[i]) | std::bit_cast<std::uint32_t>(room.damp[i]);
    for (int i = 0; i < N; ++i) written |= bits[i];
    room.zeroFrames = written == 0 ? std::min(room.zeroFrames + 1, room.quietLength) : 0;
    for (int i = 0; i < N; ++i) room.lineWrite[i] = (room.lineWrite[i] + 1) & room.lineMask[i];

    float netLeft = 0, netRight = 0;
    for (int i = 0; i < N; ++i) {
        netLeft += kNetLeft[i] * y[i];
        netRight += kNetRight[i] * y[i];
    }
    room.dry += room.dryStep;
    room.wet += room.wetStep;
    left = dryLeft * room.dry + (0.42f * leftSum + room.normalisation * netLeft) * room.wet;
    right = dryRight * room.dry + (0.42f * rightSum + room.normalisation * netRight) * room.wet;
}

}  // namespace

void roomFrame(Room& room, float& left, float& right) {
    const float dryLeft = sample(left), dryRight = sample(right);
    float in[2];
    if (!frameStart(room, dryLeft, dryRight, in)) return;
    if (roomQuiet(room) && in[0] == 0 && in[1] == 0)
        quietFrame(room, dryLeft, dryRight, left, right);
    else
        networkFrame(room, in, dryLeft, dryRight, left, right);
    frameEnd(room);
}

namespace {

using FourUints = std::uint32_t __attribute__((vector_size(16)));

// The frames between two designs, which come every 16 frames.
constexpr int kDesignFrames = 16;
// The frames of a stretch, at most: a run's, as a stretch may go on through designs that change
// nothing.
constexpr int kStretch = 32;

using dsp::flush4;
using dsp::load4;
using dsp::store4;

inline Four splat4(float x) { return Four{x, x, x, x}; }
inline FourInts load4Ints(const std::int32_t* p) {
    FourInts v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
using linerun::FourAddresses;
using linerun::FourLongs;
using linerun::loadUints;
using linerun::copy4;
using linerun::between4;
using linerun::transpose4;
// std::clamp lane by lane from 0, with a bound per lane.
inline Four clampTop4(Four v, Four top) { return between4(v, Four{}, top); }
// One Walsh-Hadamard butterfly stage inside four lanes: span 1 pairs 0-1 and 2-3, span 2 pairs
// 0-2 and 1-3; each lane is exactly the a + b or a - b of butterflies().
inline Four butterfly1(Four v) {
    const Four a = __builtin_shufflevector(v, v, 0, 0, 2, 2), b = __builtin_shufflevector(v, v, 1, 1, 3, 3);
    return __builtin_shufflevector(a + b, a - b, 0, 5, 2, 7);
}
inline Four butterfly2(Four v) {
    const Four a = __builtin_shufflevector(v, v, 0, 1, 0, 1), b = __builtin_shufflevector(v, v, 2, 3, 2, 3);
    return __builtin_shufflevector(a + b, a - b, 0, 1, 6, 7);
}


// The rows of a stretch the lines' frames read besides the lines, side by side in one block: the
// wide frames then reach them all from one base, not a register (or its reload) each.
struct StretchRows {
    alignas(16) float dryLeft[kStretch], dryRight[kStretch], leftSum[kStretch], rightSum[kStretch], wideSum[kStretch],
        sideSum[kStretch], dryAt[kStretch], wetAt[kStretch];
    alignas(16) std::uint32_t written[kStretch];
};

// What the lines' frames of a stretch read and write: the reads and the rows of positions and
// gains made before them, the frames' other parts, and where the outputs and the feeds go.
struct LineFrames {
    int m, last;                                     // frames; the last row of t, gainA, gainB
    const float* const* newer;  // each line's at(back) for the frames
    const float* const* older;  // and at(back + 1)
    const float (*t)[Room::kLines], (*gainA)[Room::kLines], (*gainB)[Room::kLines];
    const float *dryAt, *wetAt, *dryLeft, *dryRight, *leftSum, *rightSum, *wideSum, *sideSum;
    const std::uint32_t* written;
    float *left, *right;
    float* const* feeds;  // each line's
};

// The forms below run eight frames at a time where the processor has the wider registers.
TARVEL_TARGET_BEGIN("avx2")

using Eight = float __attribute__((vector_size(32)));
using EightInts = std::int32_t __attribute__((vector_size(32)));
using EightUints = std::uint32_t __attribute__((vector_size(32)));

// Loads and stores typed as floats, not memcpy's bytes: then a store cannot alias the pointers
// and counts around it, which the frames need not read again after it.
using EightUnaligned = float __attribute__((vector_size(32), aligned(4)));
[[gnu::always_inline]] inline Eight load8(const float* p) { return *reinterpret_cast<const EightUnaligned*>(p); }
[[gnu::always_inline]] inline void store8(float* p, Eight v) { *reinterpret_cast<EightUnaligned*>(p) = v; }
[[gnu::always_inline]] inline Eight splat8(float x) { return Eight{x, x, x, x, x, x, x, x}; }
[[gnu::always_inline]] inline Eight flush8(Eight x) {
    const EightInts tiny = (Eight)((EightInts)x & 0x7fffffff) < 1e-20f;
    return (Eight)((EightInts)x & ~tiny);
}
[[gnu::always_inline]] inline Eight between8(Eight v, float lo, float hi) {
    return Eight(_mm256_max_ps(__m256(splat8(lo)), _mm256_min_ps(__m256(splat8(hi)), __m256(v))));
}
// Eight rows of eight to eight columns.
[[gnu::always_inline]] inline void transpose8(Eight* r) {
    __m256 t[8], s[8];
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = _mm256_unpacklo_ps(__m256(r[2 * i]), __m256(r[2 * i + 1]));
        t[2 * i + 1] = _mm256_unpackhi_ps(__m256(r[2 * i]), __m256(r[2 * i + 1]));
    }
    for (int i = 0; i < 2; ++i) {
        s[4 * i] = _mm256_shuffle_ps(t[4 * i], t[4 * i + 2], 0x44);
        s[4 * i + 1] = _mm256_shuffle_ps(t[4 * i], t[4 * i + 2], 0xee);
        s[4 * i + 2] = _mm256_shuffle_ps(t[4 * i + 1], t[4 * i + 3], 0x44);
        s[4 * i + 3] = _mm256_shuffle_ps(t[4 * i + 1], t[4 * i + 3], 0xee);
    }
    for (int i = 0; i < 4; ++i) {
        r[i] = Eight(_mm256_permute2f128_ps(s[i], s[4 + i], 0x20));
        r[4 + i] = Eight(_mm256_permute2f128_ps(s[i], s[4 + i], 0x31));
    }
}

// The lines' frames eight at a time (m a multiple of 8): all eight lines in one vector for the
// dampers, lane by lane the operations of the four-lane form, so the same bits. Returns the last
// frame that left a nonzero value in the state, or -1. kInPlace: every line reads in place, each
// older read the sample before its newer one, so the frames need no pointers to the older.
template <bool kHeld, bool kInPlace>
int wideLineFrames(const LineFrames& s, float* dampState, float dampCoefficient, float normalisation) {
    constexpr int N = Room::kLines;
    Eight damp = load8(dampState);
    const Eight dampCoef = splat8(dampCoefficient);
    Eight fraction[N];
    if constexpr (kHeld)
        for (int i = 0; i < N; ++i) fraction[i] = splat8(s.t[0][i]);
    alignas(32) float dampRows[kStretch][N];
    std::uint32_t feedsSet = 0;
    for (int k = 0; k < s.m; k += 8) {
        if constexpr (!kHeld) {
            for (int f = 0; f < 8; ++f) fraction[f] = load8(s.t[k + f]);
            transpose8(fraction);
        }
        Eight x[N];
        for (int i = 0; i < N; ++i) {
            const Eight y0 = load8(s.newer[i] + k), y1 = load8((kInPlace ? s.newer[i] - 1 : s.older[i]) + k);
            x[i] = y0 + fraction[i] * (y1 - y0);
        }
        transpose8(x);
        Eight lines[N];
        for (int f = 0; f < 8; ++f) {
            const int row = kHeld ? 0 : k + f;
            const Eight d = flush8(damp + dampCoef * (x[f] - damp));
            damp = d;
            store8(dampRows[k + f], d);
            lines[f] = load8(s.gainA[row]) * d + load8(s.gainB[row]) * (x[f] - d);
        }
        transpose8(lines);

        Eight sumLeft = {}, sumRight = {};
        for (int i = 0; i < N; ++i) {
            sumLeft += kNetLeft[i] * lines[i];
            sumRight += kNetRight[i] * lines[i];
        }
        const Eight wet = load8(s.wetAt + k), dry = load8(s.dryAt + k);
        store8(s.left + k, load8(s.dryLeft + k) * dry + (0.42f * load8(s.leftSum + k) + normalisation * sumLeft) * wet);
        store8(s.right + k,
               load8(s.dryRight + k) * dry + (0.42f * load8(s.rightSum + k) + normalisation * sumRight) * wet);

        butterflies<1>(lines);
        butterflies<2>(lines);
        butterflies<4>(lines);
        const Eight E = load8(s.wideSum + k), e = load8(s.sideSum + k);
        EightUints bits;
        std::memcpy(&bits, s.written + k, sizeof bits);
        for (int i = 0; i < N; ++i) {
            const Eight feed =
                0.35355338f * lines[i] + (kInjection[i][0] != 0 ? kInjection[i][0] * E : kInjection[i][1] * e);
            const Eight value = flush8(between8(feed, -10000.0f, 10000.0f));
            store8(s.feeds[i] + k, value);
            bits |= (EightUints)value;
        }
        const int feedsZero = _mm256_movemask_ps(__m256((EightInts)bits == 0));
        feedsSet |= std::uint32_t(~feedsZero & 0xff) << k;
    }
    store8(dampState, damp);
    // Only frames after the last feed or write that set a bit need their damping memories seen.
    int lastSet = feedsSet == 0 ? -1 : 31 - std::countl_zero(feedsSet);
    for (int f = s.m - 1; f > lastSet; --f) {
        const __m256i row = __m256i(load8(dampRows[f]));
        if (!_mm256_testz_si256(row, row)) return f;
    }
    return lastSet;
}

// The early taps' blends and the sums of both sides for m frames (a multiple of 8), eight at a
// time: a tap read in place (at, its at(index) for the first frame) is blended here, any other
// was blended into taps. The four-lane form's operations lane by lane.
// kAllAt: every tap is read in place.
template <bool kSpanHeld, bool kAllAt>
void wideEarlyTaps(const float* const* at, const float* heldFraction, const float (*fraction)[kStretch],
                   const float (*taps)[kStretch], int m, float* leftSum, float* rightSum, float* wideSum,
                   float* sideSum) {
    // A held fraction splatted once a run, not again every eight frames.
    alignas(32) Eight held[12];
    if (kSpanHeld)
        for (int j = 0; j < 12; ++j) held[j] = splat8(heldFraction[j]);
    for (int k = 0; k < m; k += 8) {
        Eight t[12];
        for (int j = 0; j < 12; ++j) {
            if (!kAllAt && !at[j]) {
                t[j] = load8(taps[j] + k);
                continue;
            }
            const Eight y0 = load8(at[j] + k), y1 = load8(at[j] - 1 + k);
            t[j] = y0 + (kSpanHeld ? held[j] : load8(fraction[j] + k)) * (y1 - y0);
        }
        const Eight l = 0.85f * t[0] - 0.72f * t[1] + 0.64f * t[2] - 0.55f * t[3] + 0.47f * t[4] - 0.40f * t[5];
        const Eight r = 0.85f * t[6] - 0.72f * t[7] + 0.64f * t[8] - 0.55f * t[9] + 0.47f * t[10] - 0.40f * t[11];
        store8(leftSum + k, l);
        store8(rightSum + k, r);
        store8(wideSum + k, 0.35f * (l + r));
        store8(sideSum + k, 0.35f * (l - r));
    }
}

TARVEL_TARGET_END

// The eight lines over a stretch whose every read lies behind the writes of the frames before
// it: the positions and gains of all frames first, then each line's reads as one span of it,
// the frames' recursion, and each line's writes as one span. The samples of the frame-by-frame
// loop below; false, having changed nothing, when a read comes too near.
bool linesReadFirst(Room& room, float* left, float* right, int m, const float* dryLeft, const float* dryRight,
                    const float* leftSum, const float* rightSum, const float* wideSum, const float* sideSum,
                    const std::uint32_t* written, float* dryAt, float* wetAt) {
    constexpr int N = Room::kLines;
    alignas(16) float t[kStretch][N], gainA[kStretch][N], gainB[kStretch][N];
    alignas(16) std::int32_t back[kStretch][N];
    Four delay[2];
    // Steps that no longer move their values (each frame adds the same step to the same value)
    // leave every frame the first one's position and gains: one row serves them all.
    bool held = true;
    for (int h = 0; h < 2; ++h) {
        const Four d = load4(room.delay + 4 * h), a = load4(room.gainA + 4 * h), b = load4(room.gainB + 4 * h);
        const auto same = (d + load4(room.delayStep + 4 * h) == d) & (a + load4(room.gainAStep + 4 * h) == a) &
                          (b + load4(room.gainBStep + 4 * h) == b);
        held = held && _mm_movemask_ps(__m128(same)) == 0xf;
    }
    const int rows = held ? 1 : m, last = rows - 1;
    for (int h = 0; h < 2; ++h) {
        Four d = load4(room.delay + 4 * h), a = load4(room.gainA + 4 * h), b = load4(room.gainB + 4 * h);
        const Four dStep = load4(room.delayStep + 4 * h), aStep = load4(room.gainAStep + 4 * h),
                   bStep = load4(room.gainBStep + 4 * h), top = load4(room.lineTop + 4 * h);
        for (int k = 0; k < rows; ++k) {
            d += dStep;
            a += aStep;
            b += bStep;
            const Four g = clampTop4(d - 1.0f, top);
            const FourInts i = __builtin_convertvector(g, FourInts);
            store4(t[k] + 4 * h, g - __builtin_convertvector(i, Four));
            std::memcpy(back[k] + 4 * h, &i, sizeof i);
            store4(gainA[k] + 4 * h, a);
            store4(gainB[k] + 4 * h, b);
        }
        delay[h] = held ? load4(room.delay + 4 * h) : d;
    }
    // A position moves one way over a stretch, so its first or last frame reads nearest: frame k
    // must read at least k back, behind the writes of the frames before it.
    const int frames = 4 * ((m + 3) / 4);
    // Where each line's reads start, and which lines hold their whole part and so read in place,
    // four lines a vector.
    alignas(16) std::uint32_t from[N], ahead[N];
    unsigned inPlace = 0;
    for (int h = 0; h < 2; ++h) {
        const FourInts first = load4Ints(back[0] + 4 * h), end = load4Ints(back[last] + 4 * h);
        if (_mm_movemask_ps(__m128((first < m - 1) | (end < m - 1))) != 0) return false;
        const FourUints mask = loadUints(room.lineMask + 4 * h), w = loadUints(room.lineWrite + 4 * h);
        const FourUints p = (w - 2u - (FourUints)first) & mask;
        const FourUints next = (p + std::uint32_t(2 * kStretch)) & mask;
        std::memcpy(from + 4 * h, &p, sizeof p);
        std::memcpy(ahead + 4 * h, &next, sizeof next);
        // p is at most the mask, far under 2^31, so its reach compares as a signed number.
        const FourInts fits = (end == first) & ((FourInts)(p + std::uint32_t(frames)) <= (FourInts)mask);
        inPlace |= unsigned(_mm_movemask_ps(__m128(fits))) << (4 * h);
    }

    // The reads, line by line: a line whose whole part holds reads consecutive samples, in place
    // (no write of the stretch reaches them); the others are gathered first.
    alignas(16) float newer[N][kStretch], older[N][kStretch];
    const float* newerAt[N];  // each line's at(back) for the frames
    const float* olderAt[N];  // and at(back + 1)
    // Every line's addresses as if it read in place, and its prefetch's, four lines a vector.
    {
        alignas(32) const float* aheadAt[N];
        for (int h = 0; h < 2; ++h) {
            FourAddresses data;
            std::memcpy(&data, room.lineData + 4 * h, sizeof data);
            const FourAddresses at = data + (__builtin_convertvector(loadUints(from + 4 * h), FourAddresses) << 2);
            const FourAddresses next = data + (__builtin_convertvector(loadUints(ahead + 4 * h), FourAddresses) << 2);
            const FourAddresses after = at + sizeof(float);
            std::memcpy(olderAt + 4 * h, &at, sizeof at);
            std::memcpy(newerAt + 4 * h, &after, sizeof after);
            std::memcpy(aheadAt + 4 * h, &next, sizeof next);
        }
        for (int i = 0; i < N; ++i) __builtin_prefetch(aheadAt[i]);
    }
    for (unsigned gathered = ~inPlace & 0xffu; gathered != 0; gathered &= gathered - 1) {
        const int i = std::countr_zero(gathered);
        const float* data = room.lineData[i];
        const std::uint32_t mask = room.lineMask[i], w = room.lineWrite[i];
        newerAt[i] = newer[i];
        olderAt[i] = older[i];
        for (int k = 0; k < frames; ++k) {
            const auto b = std::uint32_t(back[std::min(k, last)][i]);
            newer[i][k] = data[(w + std::uint32_t(k) - 1 - b) & mask];
            older[i][k] = data[(w + std::uint32_t(k) - 2 - b) & mask];
        }
    }
    {
        const float dryStep = room.dryStep, wetStep = room.wetStep;
        float dry = room.dry, wet = room.wet;
        // Gains their steps no longer move stand as they are.
        if (sameBits(dry + dryStep, dry) && sameBits(wet + wetStep, wet))
            for (int k = 0; k < m; k += 4) {
                store4(dryAt + k, splat4(dry));
                store4(wetAt + k, splat4(wet));
            }
        else
            for (int k = 0; k < frames; ++k) {
                // Frames past the stretch stay 0.
                dryAt[k] = k < m ? dry += dryStep : 0.0f;
                wetAt[k] = k < m ? wet += wetStep : 0.0f;
            }
        room.dry = dry;
        room.wet = wet;
    }

    // Four frames at a time: the taps blended as vectors of frames, one to a line, turned to
    // frames for the dampers, which alone run from frame to frame, and the lines' values turned
    // back to lines for the sums, the transform and the feeds.
    alignas(16) float feeds[N][kStretch];
    float* writeTo[N];  // where each line's feeds go, in the wide form
    unsigned writtenInPlace = 0;  // the lines whose feeds went there straight
    const float normalisation = room.normalisation;
    // Returns the last frame that left a nonzero value in the state, or -1.
    const auto fourFrames = [&]<bool kHeld>() {
        Four damp[2] = {load4(room.damp), load4(room.damp + 4)};
        const Four dampCoef = splat4(room.dampCoef);
        int lastSet = -1;  // the last frame that left a nonzero value in the state
        Four fraction[N];  // each line's over the frames
        if constexpr (kHeld)
            for (int i = 0; i < N; ++i) fraction[i] = splat4(t[0][i]);
        for (int k = 0; k < m; k += 4) {
            if constexpr (!kHeld) {
                for (int f = 0; f < 4; ++f)
                    for (int h = 0; h < 2; ++h) fraction[4 * h + f] = load4(t[std::min(k + f, last)] + 4 * h);
                for (int h = 0; h < 2; ++h)
                    transpose4(fraction[4 * h], fraction[4 * h + 1], fraction[4 * h + 2], fraction[4 * h + 3]);
            }
            Four x[N];
            for (int i = 0; i < N; ++i) {
                const Four y0 = load4(newerAt[i] + k), y1 = load4(olderAt[i] + k);
                x[i] = y0 + fraction[i] * (y1 - y0);
            }
            for (int h = 0; h < 2; ++h) transpose4(x[4 * h], x[4 * h + 1], x[4 * h + 2], x[4 * h + 3]);
            // Frames past the stretch stay 0.
            Four lines[N];
            FourInts dampRows[4];
            for (int f = 0; f < 4; ++f) {
                if (k + f >= m) {
                    lines[f] = lines[4 + f] = Four{};
                    dampRows[f] = FourInts{};
                    continue;
                }
                const int row = kHeld ? 0 : k + f;
                for (int h = 0; h < 2; ++h) {
                    const Four v = x[4 * h + f];
                    const Four d = flush4(damp[h] + dampCoef * (v - damp[h]));
                    damp[h] = d;
                    lines[4 * h + f] = load4(gainA[row] + 4 * h) * d + load4(gainB[row] + 4 * h) * (v - d);
                }
                dampRows[f] = (FourInts)damp[0] | (FourInts)damp[1];
            }
            for (int h = 0; h < 2; ++h)
                transpose4(lines[4 * h], lines[4 * h + 1], lines[4 * h + 2], lines[4 * h + 3]);
            // Packing with saturation keeps a nonzero value nonzero: byte 4f + lane is frame f's.
            const __m128i rows01 = _mm_packs_epi32(__m128i(dampRows[0]), __m128i(dampRows[1]));
            const __m128i rows23 = _mm_packs_epi32(__m128i(dampRows[2]), __m128i(dampRows[3]));
            const int dampsZero =
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_packs_epi16(rows01, rows23), _mm_setzero_si128()));
            if ((dampsZero & 0xffff) != 0xffff)
                lastSet = std::max(lastSet, k + (31 - std::countl_zero(unsigned(~dampsZero & 0xffff))) / 4);

            // Each sum line after line, in the frame path's order.
            Four sumLeft = {}, sumRight = {};
            for (int i = 0; i < N; ++i) {
                sumLeft += kNetLeft[i] * lines[i];
                sumRight += kNetRight[i] * lines[i];
            }
            const Four wet = load4(wetAt + k), dry = load4(dryAt + k);
            const Four l = load4(dryLeft + k) * dry + (0.42f * load4(leftSum + k) + normalisation * sumLeft) * wet;
            const Four r = load4(dryRight + k) * dry + (0.42f * load4(rightSum + k) + normalisation * sumRight) * wet;
            for (int f = 0; f < 4 && k + f < m; ++f) {
                left[k + f] = l[f];
                right[k + f] = r[f];
            }

            butterflies<1>(lines);
            butterflies<2>(lines);
            butterflies<4>(lines);
            const Four E = load4(wideSum + k), e = load4(sideSum + k);
            FourUints bits;
            std::memcpy(&bits, written + k, sizeof bits);
            for (int i = 0; i < N; ++i) {
                const Four feed =
                0.35355338f * lines[i] + (kInjection[i][0] != 0 ? kInjection[i][0] * E : kInjection[i][1] * e);
                const Four value = flush4(between4(feed, -10000.0f, 10000.0f));
                store4(feeds[i] + k, value);
                bits |= (FourUints)value;
            }
            const int feedsZero = _mm_movemask_ps(__m128((FourInts)bits == 0));
            // Frames past the stretch do not count.
            const unsigned feedsSet = ~feedsZero & 0xf & ((1u << std::min(m - k, 4)) - 1);
            if (feedsSet != 0) lastSet = std::max(lastSet, k + 31 - std::countl_zero(feedsSet));
        }
        for (int h = 0; h < 2; ++h) store4(room.damp + 4 * h, damp[h]);
        return lastSet;
    };
    int lastSet;
    if (kAvx2 && !room.fourLanes && m % 8 == 0) {
        // A line that does not wrap inside the stretch takes its feeds in place, four lines a
        // vector.
        for (int h = 0; h < 2; ++h) {
            const FourUints w = loadUints(room.lineWrite + 4 * h), mask = loadUints(room.lineMask + 4 * h);
            // w + m stays far under 2^31, so it compares as a signed number.
            const FourInts fits = (FourInts)(w + std::uint32_t(m)) <= (FourInts)mask + 1;
            writtenInPlace |= unsigned(_mm_movemask_ps(__m128(fits))) << (4 * h);
            FourAddresses data;
            std::memcpy(&data, room.lineData + 4 * h, sizeof data);
            const FourAddresses own = reinterpret_cast<std::uintptr_t>(feeds[4 * h]) +
                                      FourAddresses{0, 1, 2, 3} * (kStretch * sizeof(float));
            const FourAddresses at = data + (__builtin_convertvector(w, FourAddresses) << 2);
            const FourAddresses pick = (FourAddresses)__builtin_convertvector(fits, FourLongs);
            const FourAddresses to = (at & pick) | (own & ~pick);
            std::memcpy(writeTo + 4 * h, &to, sizeof to);
        }
        const LineFrames frames{m,     last,    newerAt, olderAt,  t,       gainA,    gainB,   dryAt,
                                wetAt, dryLeft, dryRight, leftSum, rightSum, wideSum, sideSum, written,
                                left,  right,   writeTo};
        if (inPlace == 0xff)
            lastSet = held ? wideLineFrames<true, true>(frames, room.damp, room.dampCoef, normalisation)
                           : wideLineFrames<false, true>(frames, room.damp, room.dampCoef, normalisation);
        else
            lastSet = held ? wideLineFrames<true, false>(frames, room.damp, room.dampCoef, normalisation)
                           : wideLineFrames<false, false>(frames, room.damp, room.dampCoef, normalisation);
    } else {
        lastSet = held ? fourFrames.template operator()<true>() : fourFrames.template operator()<false>();
    }
    // The count of quiet frames starts again after the last frame that set a bit.
    room.zeroFrames = lastSet < 0 ? std::min(room.zeroFrames + m, room.quietLength)
                                  : std::min(m - 1 - lastSet, room.quietLength);

    // The writes of the lines whose feeds did not go there straight, line by line; then every
    // line's write index, four lines a vector.
    for (unsigned copied = ~writtenInPlace & 0xffu; copied != 0; copied &= copied - 1) {
        const int i = std::countr_zero(copied);
        float* data = room.lineData[i];
        const std::uint32_t mask = room.lineMask[i], w = room.lineWrite[i];
        int k = 0;
        if (w + std::uint32_t(m) <= mask + 1)
            for (; k + 4 <= m; k += 4) copy4(data + w + k, feeds[i] + k);
        for (; k < m; ++k) data[(w + std::uint32_t(k)) & mask] = feeds[i][k];
    }
    for (int h = 0; h < 2; ++h) {
        const FourUints w = loadUints(room.lineWrite + 4 * h), mask = loadUints(room.lineMask + 4 * h);
        const FourUints next = (w + std::uint32_t(m)) & mask;
        std::memcpy(room.lineWrite + 4 * h, &next, sizeof next);
    }
    for (int h = 0; h < 2; ++h) {
        store4(room.delay + 4 * h, delay[h]);
        store4(room.gainA + 4 * h, load4(gainA[last] + 4 * h));
        store4(room.gainB + 4 * h, load4(gainB[last] + 4 * h));
    }
    return true;
}

// m frames (1..kStretch) of a room that runs the network on every one of them, with no design
// among them that changes anything: the reflection writes of all frames first (they hear only the
// input), then the early taps of all frames, then the eight lines. Each sample takes the frame
// path's arithmetic. False, having changed nothing, when a tap reaches back so far that a later
// frame's reflection write would wrap into it.
[[gnu::always_inline]] inline bool networkStretchBody(Room& room, float* left, float* right, int m) {
    float span = room.span;
    const int groups = (m + 3) / 4;
    const float top = room.reflections[0].maxPosition();
    // A span the step no longer moves (adding it gives the span back) puts every frame's taps
    // where the first frame's are: one position and fraction to a tap serves the stretch.
    const bool spanHeld = span + room.spanStep == span;
    alignas(16) std::int32_t index[12][kStretch], heldIndex[12];
    alignas(16) float fraction[12][kStretch], heldFraction[12];
    if (spanHeld) {
        for (int v = 0; v < 3; ++v) {
            const Four g = between4(load4(kSpread + 4 * v) * span, 0.0f, top);
            const FourInts i = __builtin_convertvector(g, FourInts);
            const Four f = g - __builtin_convertvector(i, Four);
            std::memcpy(heldIndex + 4 * v, &i, sizeof i);
            std::memcpy(heldFraction + 4 * v, &f, sizeof f);
        }
    } else {
        alignas(16) float P[kStretch] = {};
        for (int k = 0; k < m; ++k) {
            span += room.spanStep;
            P[k] = span;
        }
        for (int j = 0; j < 12; ++j)
            for (int v = 0; v < groups; ++v) {
                const Four g = between4(splat4(kSpread[j]) * load4(P + 4 * v), 0.0f, top);
                const FourInts i = __builtin_convertvector(g, FourInts);
                const Four f = g - __builtin_convertvector(i, Four);
                std::memcpy(index[j] + 4 * v, &i, sizeof i);
                std::memcpy(fraction[j] + 4 * v, &f, sizeof f);
            }
    }
    // The furthest tap of all: the widest spread (the right side's last, 1) at the stretch's first
    // or last span, as the span moves one way and a tap's index rises with its spread.
    static_assert(*std::max_element(std::begin(kSpread), std::end(kSpread)) == kSpread[11]);
    const std::int32_t most = spanHeld ? std::max(0, heldIndex[11]) : std::max({0, index[11][0], index[11][m - 1]});
    if (most > std::int32_t(room.reflections[0].size) - m - 1) return false;

    // The input high-pass and the reflection writes. Frames past m up to a whole group of four
    // stay 0.
    StretchRows rows;
    float(&dryLeft)[kStretch] = rows.dryLeft;
    float(&dryRight)[kStretch] = rows.dryRight;
    std::uint32_t(&written)[kStretch] = rows.written;
    DelayLine(&reflections)[2] = room.reflections;
    const std::uint32_t start[2] = {reflections[0].writeIndex, reflections[1].writeIndex};
    {
        alignas(16) float sides[kStretch][2];  // both inputs of each frame side by side
        int k = 0;
        for (; k + 4 <= m; k += 4) {
            const Four l = linerun::sample4(load4(left + k)), r = linerun::sample4(load4(right + k));
            store4(dryLeft + k, l);
            store4(dryRight + k, r);
            store4(sides[k], __builtin_shufflevector(l, r, 0, 4, 1, 5));
            store4(sides[k + 2], __builtin_shufflevector(l, r, 2, 6, 3, 7));
        }
        // Each tail from its own first frame, so a stretch whose length is known drops it whole.
        for (k = m / 4 * 4; k < m; ++k) {
            sides[k][0] = dryLeft[k] = sample(left[k]);
            sides[k][1] = dryRight[k] = sample(right[k]);
        }
        for (k = m; k < 4 * groups; ++k) {
            dryLeft[k] = dryRight[k] = 0;
            written[k] = 0;
        }
        // Both sides' high-pass in lanes 0 and 1, so the two recursions run as one chain; the
        // chain keeps only the states, and what they give the lines is made after it.
        const Four c = splat4(room.highPassCoef);
        Four state = {room.inputState[0], room.inputState[1], 0, 0};
        alignas(16) float states[kStretch][2];
#pragma GCC unroll 4
        for (k = 0; k < m; ++k) {
            const Four in = Four(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sides[k]))));
            state = flush4(state + c * (in - state));
            _mm_storel_pi(reinterpret_cast<__m64*>(states[k]), __m128(state));
        }
        // Four frames at a time, lanes 0 and 1 of four rows turned to a left and a right column:
        // in place where neither line wraps.
        alignas(16) float toLines[2][kStretch];
        const bool inPlace =
            start[0] + std::uint32_t(m) <= reflections[0].size && start[1] + std::uint32_t(m) <= reflections[1].size;
        float* const to[2] = {inPlace ? reflections[0].data + start[0] : toLines[0],
                              inPlace ? reflections[1].data + start[1] : toLines[1]};
        for (k = 0; k + 4 <= m; k += 4) {
            const Four s01 = load4(states[k]), s23 = load4(states[k + 2]);
            const Four l = __builtin_shufflevector(s01, s23, 0, 2, 4, 6), r = __builtin_shufflevector(s01, s23, 1, 3, 5, 7);
            const Four xl = flush4(load4(dryLeft + k) - l), xr = flush4(load4(dryRight + k) - r);
            store4(to[0] + k, xl);
            store4(to[1] + k, xr);
            const FourUints bits = (FourUints)xl | (FourUints)l | (FourUints)xr | (FourUints)r;
            std::memcpy(written + k, &bits, sizeof bits);
        }
        for (k = m / 4 * 4; k < m; ++k) {
            const float xl = flush(dryLeft[k] - states[k][0]), xr = flush(dryRight[k] - states[k][1]);
            to[0][k] = xl;
            to[1][k] = xr;
            written[k] = std::bit_cast<std::uint32_t>(xl) | std::bit_cast<std::uint32_t>(states[k][0]) |
                         std::bit_cast<std::uint32_t>(xr) | std::bit_cast<std::uint32_t>(states[k][1]);
        }
        if (!inPlace)
            for (k = 0; k < m; ++k)
                for (int side = 0; side < 2; ++side) {
                    DelayLine& line = reflections[side];
                    line.data[(start[side] + std::uint32_t(k)) & line.mask] = toLines[side][k];
                }
        for (int side = 0; side < 2; ++side)
            reflections[side].writeIndex = (start[side] + std::uint32_t(m)) & reflections[side].mask;
        room.inputState[0] = state[0];
        room.inputState[1] = state[1];
    }

    // The early taps: frame k reads as if its own write were the newest. A tap whose index holds
    // over the stretch reads consecutive samples, four frames at a time where they do not wrap.
    alignas(16) float taps[12][kStretch];
    // Eight frames at a time in the wider registers where the processor has them.
    const bool wide = kAvx2 && !room.fourLanes && m % 8 == 0;
    // A tap read in place, at its first frame; else null.
    const float* tapAt[12];
    alignas(16) float wrapped[12][kStretch + 4];  // the copied reads of taps that wrap
    const auto earlyTaps = [&]<bool kSpanHeld>() {
        // Where each tap's reads start, and which taps read in place, four taps a vector. Both
        // reflection lines have one length and step their write indices together, so one write
        // index and one mask serve every tap.
        alignas(16) std::uint32_t firsts[12], ahead[12];
        unsigned inPlace = 0, heldWhole = 0;  // the taps whose index holds over the stretch
        const FourUints w = FourUints{} + start[0], mask = FourUints{} + reflections[0].mask;
        const FourAddresses data0 = FourAddresses{} + std::uintptr_t(reflections[0].data),
                            data1 = FourAddresses{} + std::uintptr_t(reflections[1].data);
#pragma GCC unroll 3
        for (int v = 0; v < 3; ++v) {
            FourInts at, end;
            FourLongs second;  // the lanes that read line 1
            for (int l = 0; l < 4; ++l) {
                const int j = 4 * v + l;
                second[l] = -std::int64_t(kTapLine[j]);
                if (!kSpanHeld) {
                    at[l] = index[j][0];
                    end[l] = index[j][m - 1];
                }
            }
            if (kSpanHeld) at = end = load4Ints(heldIndex + 4 * v);
            const FourUints first = (w - (FourUints)at) & mask;
            // The next stretches read on from here, and the line is long out of cache by then.
            const FourUints next = (first + std::uint32_t(2 * kStretch)) & mask;
            std::memcpy(firsts + 4 * v, &first, sizeof first);
            std::memcpy(ahead + 4 * v, &next, sizeof next);
            // The index moves one way with the span, so it holds when its ends agree. first is at
            // most the mask, far under 2^31, so it and its reach compare as signed numbers.
            const FourInts fits = (end == at) & ((FourInts)first >= 1) &
                                  ((FourInts)(first + 4 * std::uint32_t(groups)) <= (FourInts)mask + 1);
            inPlace |= unsigned(_mm_movemask_ps(__m128(fits))) << (4 * v);
            heldWhole |= unsigned(_mm_movemask_ps(__m128(end == at))) << (4 * v);
            // The wide form reads the taps that read in place where they stand.
            const FourAddresses data = (data0 & ~(FourAddresses)second) | (data1 & (FourAddresses)second);
            const FourAddresses taken = (FourAddresses)__builtin_convertvector(fits, FourLongs);
            const FourAddresses where = (data + (__builtin_convertvector(first, FourAddresses) << 2)) & taken;
            std::memcpy(tapAt + 4 * v, &where, sizeof where);
        }
        const float* const lineData[2] = {reflections[0].data, reflections[1].data};
#pragma GCC unroll 12
        for (int j = 0; j < 12; ++j) __builtin_prefetch(lineData[kTapLine[j]] + ahead[j]);
        // A tap whose index holds but whose reads wrap round the line's end reads a copy of them
        // (the sample before its first frame's too), in place: the same samples, all written.
        for (unsigned wraps = heldWhole & ~inPlace & 0xfffu; wraps != 0; wraps &= wraps - 1) {
            const int j = std::countr_zero(wraps);
            const std::uint32_t ring = reflections[0].mask;
            linerun::copyRound(lineData[kTapLine[j]], ring, (firsts[j] - 1) & ring, 4 * groups + 1, wrapped[j]);
            tapAt[j] = wrapped[j] + 1;
        }
        inPlace |= heldWhole;
        for (unsigned left = wide ? ~inPlace & 0xfffu : 0xfffu; left != 0; left &= left - 1) {
            const int j = std::countr_zero(left), which = kTapLine[j];
            const float* data = lineData[which];
            const std::uint32_t mask = reflections[which].mask, w = start[which];
            if (inPlace >> j & 1) {
                const Four heldAt = kSpanHeld ? splat4(heldFraction[j]) : Four{};
                const float* at = tapAt[j];
                for (int v = 0; v < groups; ++v) {
                    const Four y0 = load4(at + 4 * v), y1 = load4(at - 1 + 4 * v);
                    const Four tap = y0 + (kSpanHeld ? heldAt : load4(fraction[j] + 4 * v)) * (y1 - y0);
                    std::memcpy(taps[j] + 4 * v, &tap, sizeof tap);
                }
                continue;
            }
            for (int k = 0; k < m; ++k) {
                const auto back = std::uint32_t(kSpanHeld ? heldIndex[j] : index[j][k]);
                const float y0 = data[(w + std::uint32_t(k) - back) & mask];
                const float y1 = data[(w + std::uint32_t(k) - back - 1) & mask];
                taps[j][k] = y0 + (kSpanHeld ? heldFraction[j] : fraction[j][k]) * (y1 - y0);
            }
        }
        return inPlace;
    };
    // The taps that read in place, a bit each.
    const unsigned tapsInPlace =
        spanHeld ? earlyTaps.template operator()<true>() : earlyTaps.template operator()<false>();
    float(&leftSum)[kStretch] = rows.leftSum;
    float(&rightSum)[kStretch] = rows.rightSum;
    float(&wideSum)[kStretch] = rows.wideSum;
    float(&sideSum)[kStretch] = rows.sideSum;
    if (wide) {
        const bool allAt = tapsInPlace == 0xfffu;
        if (spanHeld && allAt)
            wideEarlyTaps<true, true>(tapAt, heldFraction, fraction, taps, m, leftSum, rightSum, wideSum, sideSum);
        else if (spanHeld)
            wideEarlyTaps<true, false>(tapAt, heldFraction, fraction, taps, m, leftSum, rightSum, wideSum, sideSum);
        else
            wideEarlyTaps<false, false>(tapAt, heldFraction, fraction, taps, m, leftSum, rightSum, wideSum, sideSum);
    }
    for (int v = 0; v < (wide ? 0 : groups); ++v) {
        Four t[12];
        for (int j = 0; j < 12; ++j) t[j] = load4(taps[j] + 4 * v);
        const Four l = 0.85f * t[0] - 0.72f * t[1] + 0.64f * t[2] - 0.55f * t[3] + 0.47f * t[4] - 0.40f * t[5];
        const Four r = 0.85f * t[6] - 0.72f * t[7] + 0.64f * t[8] - 0.55f * t[9] + 0.47f * t[10] - 0.40f * t[11];
        const Four E = 0.35f * (l + r), e = 0.35f * (l - r);
        std::memcpy(leftSum + 4 * v, &l, sizeof l);
        std::memcpy(rightSum + 4 * v, &r, sizeof r);
        std::memcpy(wideSum + 4 * v, &E, sizeof E);
        std::memcpy(sideSum + 4 * v, &e, sizeof e);
    }

    if (linesReadFirst(room, left, right, m, dryLeft, dryRight, leftSum, rightSum, wideSum, sideSum, written, rows.dryAt,
                       rows.wetAt)) {
        room.span = span;
        return true;
    }

    // The eight lines, lanes 0..3 and 4..7, their state in registers across the frames.
    Four delay[2], delayStep[2], gainA[2], gainAStep[2], gainB[2], gainBStep[2], damp[2], lineTop[2];
    FourUints lineWrite[2], lineMask[2];
    for (int h = 0; h < 2; ++h) {
        delay[h] = load4(room.delay + 4 * h);
        delayStep[h] = load4(room.delayStep + 4 * h);
        gainA[h] = load4(room.gainA + 4 * h);
        gainAStep[h] = load4(room.gainAStep + 4 * h);
        gainB[h] = load4(room.gainB + 4 * h);
        gainBStep[h] = load4(room.gainBStep + 4 * h);
        damp[h] = load4(room.damp + 4 * h);
        lineTop[h] = load4(room.lineTop + 4 * h);
        std::memcpy(&lineWrite[h], room.lineWrite + 4 * h, sizeof lineWrite[h]);
        std::memcpy(&lineMask[h], room.lineMask + 4 * h, sizeof lineMask[h]);
    }
    float* const data[Room::kLines] = {room.lineData[0], room.lineData[1], room.lineData[2], room.lineData[3],
                                       room.lineData[4], room.lineData[5], room.lineData[6], room.lineData[7]};
    const Four dampCoef = splat4(room.dampCoef);
    const Four injectionWide[2] = {{kInjection[0][0], kInjection[1][0], kInjection[2][0], kInjection[3][0]},
                                   {kInjection[4][0], kInjection[5][0], kInjection[6][0], kInjection[7][0]}};
    const Four injectionSide[2] = {{kInjection[0][1], kInjection[1][1], kInjection[2][1], kInjection[3][1]},
                                   {kInjection[4][1], kInjection[5][1], kInjection[6][1], kInjection[7][1]}};
    const Four netLeft[2] = {load4(kNetLeft), load4(kNetLeft + 4)};
    const Four netRight[2] = {load4(kNetRight), load4(kNetRight + 4)};
    const float normalisation = room.normalisation, dryStep = room.dryStep, wetStep = room.wetStep;
    const std::int32_t quietLength = room.quietLength;
    float dry = room.dry, wet = room.wet;
    std::int32_t zeroFrames = room.zeroFrames;
    for (int k = 0; k < m; ++k) {
        Four y[2];
        for (int h = 0; h < 2; ++h) {
            delay[h] += delayStep[h];
            gainA[h] += gainAStep[h];
            gainB[h] += gainBStep[h];
            const Four g = clampTop4(delay[h] - 1.0f, lineTop[h]);
            const FourInts i = __builtin_convertvector(g, FourInts);
            const Four t = g - __builtin_convertvector(i, Four);
            const FourUints back = (FourUints)i;
            const FourUints at0 = (lineWrite[h] - 1u - back) & lineMask[h];
            const FourUints at1 = (at0 - 1u) & lineMask[h];
            const Four y0 = {data[4 * h][at0[0]], data[4 * h + 1][at0[1]], data[4 * h + 2][at0[2]],
                             data[4 * h + 3][at0[3]]};
            const Four y1 = {data[4 * h][at1[0]], data[4 * h + 1][at1[1]], data[4 * h + 2][at1[2]],
                             data[4 * h + 3][at1[3]]};
            const Four x = y0 + t * (y1 - y0);
            const Four d = flush4(damp[h] + dampCoef * (x - damp[h]));
            damp[h] = d;
            y[h] = gainA[h] * d + gainB[h] * (x - d);
        }
        const Four a = butterfly2(butterfly1(y[0])), b = butterfly2(butterfly1(y[1]));
        const Four hd[2] = {a + b, a - b};
        const Four E = splat4(wideSum[k]), e = splat4(sideSum[k]);
        std::uint32_t bits = written[k];
        for (int h = 0; h < 2; ++h) {
            const Four feed = 0.35355338f * hd[h] + injectionWide[h] * E + injectionSide[h] * e;
            const Four stored = flush4(between4(feed, -10000.0f, 10000.0f));
            for (int lane = 0; lane < 4; ++lane) data[4 * h + lane][lineWrite[h][lane]] = stored[lane];
            const FourUints both = (FourUints)stored | (FourUints)damp[h];
            bits |= both[0] | both[1] | both[2] | both[3];
            lineWrite[h] = (lineWrite[h] + 1u) & lineMask[h];
        }
        zeroFrames = bits == 0 ? std::min(zeroFrames + 1, quietLength) : 0;

        // Both output sums in lanes 0 and 1 of one vector, line after line in the frame path's order.
        const Four pl0 = netLeft[0] * y[0], pl1 = netLeft[1] * y[1];
        const Four pr0 = netRight[0] * y[0], pr1 = netRight[1] * y[1];
        Four sums = {};
        sums += __builtin_shufflevector(pl0, pr0, 0, 4, 0, 4);
        sums += __builtin_shufflevector(pl0, pr0, 1, 5, 1, 5);
        sums += __builtin_shufflevector(pl0, pr0, 2, 6, 2, 6);
        sums += __builtin_shufflevector(pl0, pr0, 3, 7, 3, 7);
        sums += __builtin_shufflevector(pl1, pr1, 0, 4, 0, 4);
        sums += __builtin_shufflevector(pl1, pr1, 1, 5, 1, 5);
        sums += __builtin_shufflevector(pl1, pr1, 2, 6, 2, 6);
        sums += __builtin_shufflevector(pl1, pr1, 3, 7, 3, 7);
        dry += dryStep;
        wet += wetStep;
        left[k] = dryLeft[k] * dry + (0.42f * leftSum[k] + normalisation * sums[0]) * wet;
        right[k] = dryRight[k] * dry + (0.42f * rightSum[k] + normalisation * sums[1]) * wet;
    }
    for (int h = 0; h < 2; ++h) {
        std::memcpy(room.delay + 4 * h, &delay[h], sizeof delay[h]);
        std::memcpy(room.gainA + 4 * h, &gainA[h], sizeof gainA[h]);
        std::memcpy(room.gainB + 4 * h, &gainB[h], sizeof gainB[h]);
        std::memcpy(room.damp + 4 * h, &damp[h], sizeof damp[h]);
        std::memcpy(room.lineWrite + 4 * h, &lineWrite[h], sizeof lineWrite[h]);
    }
    room.span = span;
    room.dry = dry;
    room.wet = wet;
    room.zeroFrames = zeroFrames;
    return true;
}

// How many of the n frames from the first have input 0 on both sides (after sample).
int silentFrames(const float* left, const float* right, int n) {
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const Four l = linerun::sample4(load4(left + k)), r = linerun::sample4(load4(right + k));
        const int silent = _mm_movemask_ps(__m128((l == 0.0f) & (r == 0.0f)));
        if (silent != 0xf) return k + std::countr_one(unsigned(silent));
    }
    while (k < n && sample(left[k]) == 0 && sample(right[k]) == 0) ++k;
    return k;
}

// The m frames of a quiet room whose every input is 0 (after sample), with a sounding mix and no
// snap: quietFrame's glides and outputs frame by frame, the state in registers, designs where
// the countdown falls; the write indices step once for all the frames.
void quietFrames(Room& room, float* left, float* right, int m) {
    constexpr int N = Room::kLines;
    room.ringing = true;
    // Only a design moves what designSettled looks at, and a settled design returns at once: the
    // frames test it once, and again only after a design that ran.
    bool settled = designSettled(room);
    for (int k = 0; k < m;) {
        if (room.countdown-- < 1) {
            room.countdown = 15;
            if (!settled) {
                roomDesign(room, false);
                settled = designSettled(room);
            }
        }
        // A settled design changes nothing, so the frames may go on through the designs due in them.
        const int end = settled ? std::min(m, k + kStretch) : std::min(m, k + 1 + room.countdown);
        room.countdown = ((room.countdown - (end - k - 1)) % kDesignFrames + kDesignFrames) % kDesignFrames;
        // Glides the steps no longer move (adding them gives the values back) stay as they are.
        bool held = room.span + room.spanStep == room.span;
        for (int h = 0; h < 2; ++h) {
            const Four d = load4(room.delay + 4 * h), a = load4(room.gainA + 4 * h), b = load4(room.gainB + 4 * h);
            const auto same = (d + load4(room.delayStep + 4 * h) == d) & (a + load4(room.gainAStep + 4 * h) == a) &
                              (b + load4(room.gainBStep + 4 * h) == b);
            held = held && _mm_movemask_ps(__m128(same)) == 0xf;
        }
        if (!held) {
            Four delay[2], gainA[2], gainB[2];
            const Four delayStep[2] = {load4(room.delayStep), load4(room.delayStep + 4)};
            const Four gainAStep[2] = {load4(room.gainAStep), load4(room.gainAStep + 4)};
            const Four gainBStep[2] = {load4(room.gainBStep), load4(room.gainBStep + 4)};
            for (int h = 0; h < 2; ++h) {
                delay[h] = load4(room.delay + 4 * h);
                gainA[h] = load4(room.gainA + 4 * h);
                gainB[h] = load4(room.gainB + 4 * h);
            }
            float span = room.span;
            const float spanStep = room.spanStep;
            for (int f = k; f < end; ++f) {
                span += spanStep;
                for (int h = 0; h < 2; ++h) {
                    delay[h] += delayStep[h];
                    gainA[h] += gainAStep[h];
                    gainB[h] += gainBStep[h];
                }
            }
            for (int h = 0; h < 2; ++h) {
                store4(room.delay + 4 * h, delay[h]);
                store4(room.gainA + 4 * h, gainA[h]);
                store4(room.gainB + 4 * h, gainB[h]);
            }
            room.span = span;
        }
        // The dry and wet gains frame by frame (unless their steps no longer move them), then the
        // outputs four frames at a time.
        alignas(16) float dryAt[kStretch], wetAt[kStretch];
        float dry = room.dry, wet = room.wet;
        const float dryStep = room.dryStep, wetStep = room.wetStep;
        const bool gainsHeld = sameBits(dry + dryStep, dry) && sameBits(wet + wetStep, wet);
        if (!gainsHeld)
            for (int f = 0; f < end - k; ++f) {
                dryAt[f] = dry += dryStep;
                wetAt[f] = wet += wetStep;
            }
        const float silent = 0.42f * 0.0f + room.normalisation * 0.0f;  // quietFrame's wet sum
        int f = 0;
        for (; f + 4 <= end - k; f += 4) {
            const Four d = gainsHeld ? splat4(dry) : load4(dryAt + f);
            const Four w = silent * (gainsHeld ? splat4(wet) : load4(wetAt + f));
            store4(left + k + f, linerun::sample4(load4(left + k + f)) * d + w);
            store4(right + k + f, linerun::sample4(load4(right + k + f)) * d + w);
        }
        for (; f < end - k; ++f) {
            const float d = gainsHeld ? dry : dryAt[f], w = silent * (gainsHeld ? wet : wetAt[f]);
            left[k + f] = sample(left[k + f]) * d + w;
            right[k + f] = sample(right[k + f]) * d + w;
        }
        room.dry = dry;
        room.wet = wet;
        k = end;
    }
    for (DelayLine& line : room.reflections) line.writeIndex = (line.writeIndex + std::uint32_t(m)) & line.mask;
    for (int i = 0; i < N; ++i) room.lineWrite[i] = (room.lineWrite[i] + std::uint32_t(m)) & room.lineMask[i];
}

bool networkStretchPlain(Room& room, float* left, float* right, int m) {
    return networkStretchBody(room, left, right, m);
}

// The same operations in the three-operand encoding (no fused multiply-adds: the target adds
// none), so the same bits with fewer register copies.
[[gnu::target("avx2"), gnu::flatten]] bool networkStretchEncoded(Room& room, float* left, float* right, int m) {
    // Nearly every stretch is a whole one or a design's: each its own copy, with the frame count
    // known, so its loops unroll.
    if (m == kStretch) return networkStretchBody(room, left, right, kStretch);
    if (m == kDesignFrames) return networkStretchBody(room, left, right, kDesignFrames);
    return networkStretchBody(room, left, right, m);
}

// The encoded stretch where the processor has it, unless a test asks for the four lanes.
bool networkStretch(Room& room, float* left, float* right, int m) {
    return kAvx2 && !room.fourLanes ? networkStretchEncoded(room, left, right, m)
                                    : networkStretchPlain(room, left, right, m);
}

}  // namespace

void roomRun(Room& room, float* left, float* right, int n) {
    // A room not ready, or silent and no longer ringing, passes every frame through untouched.
    if (!room.ready || (!(room.mix > 0) && !room.ringing)) return;
    // The stretches need every frame to run the network: a sounding mix (so nothing gates or
    // clears), no snap, and no frame that could be quiet.
    if (!room.ready || !(room.mix > 0) || room.snap || roomQuietWithin(room, n)) {
        // A quiet room's frames of silence go together; any other frame goes alone.
        const bool sounding = room.ready && room.mix > 0;
        for (int k = 0; k < n;) {
            int m = 0;
            if (sounding && !room.snap && roomQuiet(room)) m = silentFrames(left + k, right + k, n - k);
            if (m > 0) {
                quietFrames(room, left + k, right + k, m);
                k += m;
            } else {
                roomFrame(room, left[k], right[k]);
                ++k;
            }
        }
        return;
    }
    room.ringing = true;
    // As in quietFrames: the stretches test for a settled design once, and again only after a
    // design that ran.
    bool settled = designSettled(room);
    for (int k = 0; k < n;) {
        if (room.countdown-- < 1) {
            room.countdown = 15;
            if (!settled) {
                roomDesign(room, false);
                settled = designSettled(room);
            }
        }
        // A settled design changes nothing, so a stretch may go on through the designs due in it;
        // the countdown then steps as the frames would have stepped it.
        const int m = settled ? std::min(n - k, kStretch) : std::min({n - k, 1 + room.countdown, kDesignFrames});
        room.countdown = ((room.countdown - (m - 1)) % kDesignFrames + kDesignFrames) % kDesignFrames;
        if (!networkStretch(room, left + k, right + k, m))
            for (int f = k; f < k + m; ++f) {
                const float in[2] = {sample(left[f]), sample(right[f])};
                networkFrame(room, in, in[0], in[1], left[f], right[f]);
            }
        k += m;
    }
}

}  // namespace kelvo::dsp
