// The track strips' ROOM.
#include "engine/room.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace kelvo::dsp {
namespace {

constexpr float kLengths[Room::kLines] = {907, 1013, 1151, 1297, 1459, 1657, 1867, 2099};
constexpr float kLn1000 = 6.9077554f;  // -60 dB
constexpr float kInjection[Room::kLines][2] = {{1, 0}, {0, -1}, {0, 1}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {-1, 0}};
constexpr float kNetLeft[Room::kLines] = {1, 1, -1, -1, 1, -1, 1, -1};
constexpr float kNetRight[Room::kLines] = {-1, 1, 1, -1, -1, 1, 1, 1};

// Spread of the six early taps of each side (times the span P).
constexpr float kLeftSpread[6] = {0.12f, 0.27f, 0.39f, 0.56f, 0.73f, 0.95f};
constexpr float kRightSpread[6] = {0.15f, 0.22f, 0.46f, 0.61f, 0.84f, 1.00f};

// One butterfly stage of the 8-point Walsh-Hadamard transform, span fixed so it unrolls.
template <int kSpan>
void butterflies(float* v) {
    for (int i = 0; i < Room::kLines; i += 2 * kSpan)
        for (int j = i; j < i + kSpan; ++j) {
            const float a = v[j], b = v[j + kSpan];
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
    room.zeroFrames = room.quietLength;
}

void roomDesign(Room& room, bool snap) {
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

void roomRun(Room& room, float* left, float* right, int n) {
    for (int k = 0; k < n; ++k) roomFrame(room, left[k], right[k]);
}

}  // namespace kelvo::dsp
