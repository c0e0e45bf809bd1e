// The Track filter and output stage of up to sixteen voices at once: first the filters, the voices
// side by side in lanes, then each voice's output stage four (or eight) frames at a time. Each lane
// takes the steps one voice's frame takes, in its order, with selects where a frame branches, so
// every value has the bits the voice's frames one by one would give.
#include "engine/target_region.h"
#include "engine/voice_filter.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

#include "engine/dsp.h"
#include "engine/voice_render.h"
#include "model/project.h"

namespace kelvo {

// Its own namespace: the unity build puts other files' helpers beside these.
namespace voicefilter {
namespace {

using dsp::Four;
using dsp::FourInts;
using dsp::select4;

// Whether the processor has AVX2 and FMA, which the wide ladders take, made once at load as
// dsp::kAvx2 is.
const bool kFma = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
}();

// --- One voice, frame by frame ---

using dsp::flush;

// The Track filter on the mid (with drive) or the side (without).
[[gnu::always_inline]] inline float svf(const FilterCoefs& v, std::array<float, 2>& state, FilterType type, float x) {
    const float z3 = x - state[1];
    const float z1 = v.A1 * state[0] + v.A2 * z3;
    const float z2 = state[1] + v.A2 * state[0] + v.A3 * z3;
    state[0] = flush(2.0f * z1 - state[0]);
    state[1] = flush(2.0f * z2 - state[1]);
    switch (type) {
        case FilterType::LOWPASS: return z2;
        case FilterType::HIGHPASS: return x - v.svfK * z1 - z2;
        case FilterType::BANDPASS: return v.svfK * z1;
        default: return x - v.svfK * z1;  // NOTCH, and any stored value above it
    }
}

[[gnu::always_inline]] inline float ladder(const FilterCoefs& v, std::array<float, 4>& st, float x, float drive) {
    const float G = v.G, K = v.K;
    const float S = v.W[0] * st[0] + v.W[1] * st[1] + v.W[2] * st[2] + v.W[3] * st[3];
    float u = (x * (3.0f * drive + 1.0f) - K * S) * v.norm;
    u = voiceSat(std::clamp(u, -4.5f, 4.5f));
    float y = u;
    for (float& s : st) {
        const float out = s + G * (y - s);
        s = flush(2.0f * out - s);
        y = out;
    }
    return v.out * y / (1.5f * drive + 1.0f);
}

// The Track filter's memory, in locals over a voice's frames.
struct FilterMemory {
    std::array<float, 2> svfMid, svfSide;
    std::array<float, 4> ladderMid, ladderSide;
    float ladderSideOut;
};

FilterMemory filterMemoryOf(const Voice& v) {
    return {.svfMid = v.svfMid,
            .svfSide = v.svfSide,
            .ladderMid = v.ladderMid,
            .ladderSide = v.ladderSide,
            .ladderSideOut = v.ladderSideOut};
}

void keepFilterMemory(Voice& v, const FilterMemory& f) {
    v.svfMid = f.svfMid;
    v.svfSide = f.svfSide;
    v.ladderMid = f.ladderMid;
    v.ladderSide = f.ladderSide;
    v.ladderSideOut = f.ladderSideOut;
}

// The memory of the filter a run moves: the other kind's stays in the voice as it was.
void keepRunMemory(Voice& v, const FilterMemory& f, bool ladder) {
    if (ladder) {
        v.ladderMid = f.ladderMid;
        v.ladderSide = f.ladderSide;
        v.ladderSideOut = f.ladderSideOut;
    } else {
        v.svfMid = f.svfMid;
        v.svfSide = f.svfSide;
    }
}

// The frame's filter on the memory: the oscillators' sums in, the filtered mid and side out.
[[gnu::always_inline]] inline void filterStep(const FilterCoefs& k, FilterType filter, float drive, FilterMemory& fm,
                                              float& m, float& sd) {
    if (filter == FilterType::LADDER) {
        m = ladder(k, fm.ladderMid, m, drive);
        if (sd != 0 || fm.ladderSideOut != 0) {
            fm.ladderSideOut = ladder(k, fm.ladderSide, sd, 0);
            sd = fm.ladderSideOut;
        }
    } else {
        if (drive > 0) m = voiceSat(std::clamp(m * (4.0f * drive + 1.0f), -4.5f, 4.5f)) / (1.5f * drive + 1.0f);
        m = svf(k, fm.svfMid, filter, m);
        sd = svf(k, fm.svfSide, filter, sd);
    }
}

// The frame's filter and output stage, from its feed. Reads of the voice only what no frame moves.
[[gnu::always_inline]] inline void frameThrough(const Voice& v, const FilterCoefs& k, FilterType filter, float drive,
                                                bool velocityAmp, FilterMemory& fm, const FrameFeed& in, float& mid,
                                                float& side) {
    float m = in.mid, sd = in.side;
    filterStep(k, filter, drive, fm, m, sd);

    m *= in.amp;
    sd *= in.amp;
    if (velocityAmp) {
        m *= in.scale;
        sd *= in.scale;
    }
    if (in.clicks) m += in.click;
    if (in.gain != 1) {
        m *= in.gain;
        sd *= in.gain;
    }
    if (v.unisonGain != 1) {
        m *= v.unisonGain;
        sd *= v.unisonGain;
    }
    if (in.pan != 0) sd += m * std::clamp(in.pan, -1.0f, 1.0f) * -0.85f;

    if (in.fade > 0) {
        const float cf = in.fade;
        m = (1.0f - cf) * m + cf * v.midResidual;
        sd = (1.0f - cf) * sd + cf * v.sideResidual;
    }

    if (!std::isfinite(m) || !std::isfinite(sd)) {
        // A kernel that blew up starts its filters afresh instead of poisoning the track.
        fm = {};
        m = sd = 0;
    }
    mid = m;
    side = sd;
}

// --- A run in two passes: the filters frame by frame, then the output stage four frames at a time ---

Four abs4(Four x) { return (Four)((FourInts)x & 0x7fffffff); }
using dsp::flush4;
using dsp::load4;
using dsp::store4;
Four sat4(Four x) { return x * (x * x + 27.0f) / (9.0f * x * x + 27.0f); }
FourInts finite4(Four x) { return abs4(x) <= std::numeric_limits<float>::max(); }
int laneBits(FourInts mask) { return _mm_movemask_ps(__m128(mask)); }
bool anyLane(FourInts mask) { return laneBits(mask) != 0; }
bool everyLane(FourInts mask) { return laneBits(mask) == 15; }
Four splat(float x) { return Four{x, x, x, x}; }
// std::clamp lane by lane in two steps: minps takes its second operand unless the first is below
// it, maxps unless the first is above, so NaN passes and every other value clamps as std::clamp does.
Four clamp4(Four v, float lo, float hi) {
    return Four(_mm_max_ps(__m128(splat(lo)), _mm_min_ps(__m128(splat(hi)), __m128(v))));
}
FourInts framesFrom(int b) { return FourInts{b, b + 1, b + 2, b + 3}; }

// A lane's filter outputs by frame, whole four-frame blocks around its frames.
struct Filtered {
    alignas(16) std::array<float, kFilterRunFrames> mid, side;
};

// filterOne's frames for a ladder: its mid and its side side by side, in a vector's first two lanes
// (the others hold 0 and are never read). Each lane takes the ladder's steps in their order, and
// the side's drive gains of 1 leave every value as it is (x * 1 and x / 1 are x), so each gets the
// bits of its own ladder; the side moves on only where `filterStep`'s does.
void ladderOne(const FilterRun& run, FilterMemory& fm, int from, Filtered& f) {
    const Four driveIn{3.0f * run.drive + 1.0f, 1, 1, 1}, driveOut{1.5f * run.drive + 1.0f, 1, 1, 1};
    const FourInts both{-1, -1, 0, 0}, midOnly{-1, 0, 0, 0};
    std::array<Four, 4> st;
    for (std::size_t i = 0; i < 4; ++i) st[i] = Four{fm.ladderMid[i], fm.ladderSide[i], 0, 0};
    float sideOut = fm.ladderSideOut;
    int taken = -1;  // the set the coefficients below hold
    Four G{}, K{}, norm{}, out{};
    std::array<Four, 4> W{};
    for (int k = from; k < run.fed; ++k) {
        const std::size_t i = std::size_t(k);
        if (run.set[i] != taken) {
            taken = run.set[i];
            const FilterCoefs& c = run.coefs[std::size_t(taken)];
            G = splat(c.G);
            K = splat(c.K);
            norm = splat(c.norm);
            out = splat(c.out);
            for (std::size_t j = 0; j < 4; ++j) W[j] = splat(c.W[j]);
        }
        const float sd = run.feedSide[i];
        const bool sideMoves = sd != 0 || sideOut != 0;
        const FourInts moving = sideMoves ? both : midOnly;
        const Four S = W[0] * st[0] + W[1] * st[1] + W[2] * st[2] + W[3] * st[3];
        Four y = sat4(clamp4((Four{run.feedMid[i], sd, 0, 0} * driveIn - K * S) * norm, -4.5f, 4.5f));
        for (Four& s : st) {
            const Four o = s + G * (y - s);
            s = select4(moving, flush4(2.0f * o - s), s);
            y = o;
        }
        const Four r = out * y / driveOut;
        f.mid[i] = r[0];
        if (sideMoves) sideOut = r[1];
        f.side[i] = sideMoves ? r[1] : sd;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        fm.ladderMid[i] = st[i][0];
        fm.ladderSide[i] = st[i][1];
    }
    fm.ladderSideOut = sideOut;
}

// Frames from .. fed - 1 of a lane through its filter on `fm`; the rest of their blocks read 0.
void filterOne(const FilterRun& run, FilterMemory& fm, int from, Filtered& out) {
    const FilterType filter = FilterType(run.filter);
    for (int k = from & ~3; k < from; ++k) out.mid[std::size_t(k)] = out.side[std::size_t(k)] = 0;
    if (filter == FilterType::LADDER) {
        ladderOne(run, fm, from, out);
    } else {
        for (int k = from; k < run.fed; ++k) {
            const std::size_t i = std::size_t(k);
            float m = run.feedMid[i], sd = run.feedSide[i];
            filterStep(run.coefs[run.set[i]], filter, run.drive, fm, m, sd);
            out.mid[i] = m;
            out.side[i] = sd;
        }
    }
    for (int k = run.fed; k < ((run.fed + 3) & ~3); ++k) out.mid[std::size_t(k)] = out.side[std::size_t(k)] = 0;
}

// The output stage of frames from .. fed - 1 from their filter outputs, four frames at a time, each
// frame with its frame-by-frame steps. Returns the first frame that blows up (its outputs 0, none
// after it written), or -1.
int outputStage(const FilterRun& run, int from, const Filtered& f) {
    const Voice& v = *run.voice;
    // In locals: the vector stores may alias the run, so its fields would be read again each block.
    float* const mid = run.mid;
    float* const side = run.side;
    const int fed = run.fed;
    const bool velocityAmp = run.velocityAmp;
    const bool unison = v.unisonGain != 1;
    const Four gainU = splat(v.unisonGain), resMid = splat(v.midResidual), resSide = splat(v.sideResidual);
    FourInts frames = framesFrom(from & ~3);
    for (int b = from & ~3; b < fed; b += 4, frames += 4) {
        const std::size_t i = std::size_t(b);
        Four m = load4(&f.mid[i]), sd = load4(&f.side[i]);
        const Four a = load4(&run.amp[i]);
        m *= a;
        sd *= a;
        if (velocityAmp) {
            const Four sc = load4(&run.scale[i]);
            m *= sc;
            sd *= sc;
        }
        FourInts clicks;
        __builtin_memcpy(&clicks, &run.clicks[i], 16);
        if (anyLane(clicks)) m = select4(clicks, m + load4(&run.click[i]), m);
        const Four g = load4(&run.gain[i]);
        const FourInts gained = g != 1.0f;
        if (anyLane(gained)) {
            m = select4(gained, m * g, m);
            sd = select4(gained, sd * g, sd);
        }
        if (unison) {
            m *= gainU;
            sd *= gainU;
        }
        const Four p = load4(&run.pan[i]);
        const FourInts panned = p != 0.0f;
        if (anyLane(panned)) sd = select4(panned, sd + m * clamp4(p, -1.0f, 1.0f) * -0.85f, sd);
        const Four cf = load4(&run.fade[i]);
        const FourInts fading = cf > 0.0f;
        if (anyLane(fading)) {
            m = select4(fading, (1.0f - cf) * m + cf * resMid, m);
            sd = select4(fading, (1.0f - cf) * sd + cf * resSide, sd);
        }

        const bool whole = b >= from && b + 4 <= fed;
        FourInts mine = whole ? FourInts{-1, -1, -1, -1} : (frames >= from) & (frames < fed);
        const FourInts blown = mine & ~(finite4(m) & finite4(sd));
        int at = -1;
        if (anyLane(blown)) {
            at = b + std::countr_zero(unsigned(laneBits(blown)));
            mine &= frames <= at;
            m = select4(frames == at, Four{}, m);
            sd = select4(frames == at, Four{}, sd);
        }
        if (whole && at < 0) {
            store4(mid + b, m);
            store4(side + b, sd);
        } else {
            for (int j = 0; j < 4; ++j) {
                if (mine[j] == 0) continue;
                mid[b + j] = m[j];
                side[b + j] = sd[j];
            }
        }
        if (at >= 0) return at;
    }
    return -1;
}

// --- The output stage eight frames at a time, where the processor has the wider registers ---

TARVEL_TARGET_BEGIN("avx2")

using Eight = float __attribute__((vector_size(32)));
using EightInts = std::int32_t __attribute__((vector_size(32)));

// The steps outputStage takes, on N frames' lanes (four or eight) in AVX encodings.
template <int N>
struct FrameLanes;

template <>
struct FrameLanes<4> {
    using V = Four;
    using M = FourInts;
    [[gnu::always_inline]] static V load(const float* p) { return V(_mm_loadu_ps(p)); }
    [[gnu::always_inline]] static M loadMask(const std::int32_t* p) { return M(_mm_loadu_si128((const __m128i*)p)); }
    [[gnu::always_inline]] static void store(float* p, V x) { _mm_storeu_ps(p, __m128(x)); }
    [[gnu::always_inline]] static V splat(float x) { return V(_mm_set1_ps(x)); }
    [[gnu::always_inline]] static bool any(M m) { return !_mm_testz_ps(__m128(m), __m128(m)); }
    [[gnu::always_inline]] static V select(M m, V a, V b) { return V(_mm_blendv_ps(__m128(b), __m128(a), __m128(m))); }
    [[gnu::always_inline]] static V clamp(V v, float lo, float hi) {
        return V(_mm_max_ps(_mm_set1_ps(lo), _mm_min_ps(_mm_set1_ps(hi), __m128(v))));
    }
    // Lanes where a or b is not finite: x - x is 0 for every finite x and NaN for the rest.
    [[gnu::always_inline]] static M unfinite(V a, V b) {
        return M(_mm_cmp_ps(__m128(a - a), __m128(b - b), _CMP_UNORD_Q));
    }
    [[gnu::always_inline]] static int bits(M m) { return _mm_movemask_ps(__m128(m)); }
};

template <>
struct FrameLanes<8> {
    using V = Eight;
    using M = EightInts;
    [[gnu::always_inline]] static V load(const float* p) { return V(_mm256_loadu_ps(p)); }
    [[gnu::always_inline]] static M loadMask(const std::int32_t* p) {
        return M(_mm256_loadu_si256((const __m256i*)p));
    }
    [[gnu::always_inline]] static void store(float* p, V x) { _mm256_storeu_ps(p, __m256(x)); }
    [[gnu::always_inline]] static V splat(float x) { return V(_mm256_set1_ps(x)); }
    [[gnu::always_inline]] static bool any(M m) { return !_mm256_testz_ps(__m256(m), __m256(m)); }
    [[gnu::always_inline]] static V select(M m, V a, V b) {
        return V(_mm256_blendv_ps(__m256(b), __m256(a), __m256(m)));
    }
    [[gnu::always_inline]] static V clamp(V v, float lo, float hi) {
        return V(_mm256_max_ps(_mm256_set1_ps(lo), _mm256_min_ps(_mm256_set1_ps(hi), __m256(v))));
    }
    [[gnu::always_inline]] static M unfinite(V a, V b) {
        return M(_mm256_cmp_ps(__m256(a - a), __m256(b - b), _CMP_UNORD_Q));
    }
    [[gnu::always_inline]] static int bits(M m) { return _mm256_movemask_ps(__m256(m)); }
};

// The outputs of frames b .. b + N - 1 by outputStage's steps, in its order, before any blows up.
// `Plain`: none of the frames has a click, a gain other than 1 or a fade, so those steps would
// leave every value as it is.
template <int N, bool VelocityAmp, bool Unison, bool Plain = false>
[[gnu::always_inline]] inline void outputValues(const FilterRun& run, int b, const Filtered& f, float gainU,
                                                float resMid, float resSide, typename FrameLanes<N>::V& mOut,
                                                typename FrameLanes<N>::V& sdOut) {
    using L = FrameLanes<N>;
    using V = typename L::V;
    const std::size_t i = std::size_t(b);
    const V a = L::load(&run.amp[i]);
    V m = L::load(&f.mid[i]) * a, sd = L::load(&f.side[i]) * a;
    if constexpr (VelocityAmp) {
        const V sc = L::load(&run.scale[i]);
        m *= sc;
        sd *= sc;
    }
    if constexpr (!Plain) {
        const auto clicks = L::loadMask(&run.clicks[i]);
        if (L::any(clicks)) m = L::select(clicks, m + L::load(&run.click[i]), m);
        const V g = L::load(&run.gain[i]);
        const auto gained = g != 1.0f;
        if (L::any(gained)) {
            m = L::select(gained, m * g, m);
            sd = L::select(gained, sd * g, sd);
        }
    }
    if constexpr (Unison) {
        m *= L::splat(gainU);
        sd *= L::splat(gainU);
    }
    const V p = L::load(&run.pan[i]);
    const auto panned = p != 0.0f;
    if (L::any(panned)) sd = L::select(panned, sd + m * L::clamp(p, -1.0f, 1.0f) * -0.85f, sd);
    if constexpr (!Plain) {
        const V cf = L::load(&run.fade[i]);
        const auto fading = cf > 0.0f;
        if (L::any(fading)) {
            m = L::select(fading, (1.0f - cf) * m + cf * L::splat(resMid), m);
            sd = L::select(fading, (1.0f - cf) * sd + cf * L::splat(resSide), sd);
        }
    }
    mOut = m;
    sdOut = sd;
}

// Frames b .. b + N - 1 of outputStage, its steps in its order. Returns the first frame of them
// that blows up, or -1. `Whole`: every frame of them is one of from .. fed - 1.
template <int N, bool VelocityAmp, bool Unison, bool Whole = false>
[[gnu::always_inline]] inline int outputFrames(const FilterRun& run, int from, int fed, int b, const Filtered& f,
                                               float gainU, float resMid, float resSide, float* mid, float* side) {
    using L = FrameLanes<N>;
    typename L::V m, sd;
    outputValues<N, VelocityAmp, Unison>(run, b, f, gainU, resMid, resSide, m, sd);
    const bool whole = Whole || (b >= from && b + N <= fed);
    const auto unfinite = L::unfinite(m, sd);
    if (whole && !L::any(unfinite)) {
        L::store(mid + b, m);
        L::store(side + b, sd);
        return -1;
    }
    // The block's frames from .. fed - 1, by bit.
    constexpr unsigned every = (1u << N) - 1;
    const unsigned mine = whole ? every : (every << std::max(from - b, 0)) & (every >> std::max(b + N - fed, 0));
    const unsigned blown = unsigned(L::bits(unfinite)) & mine;
    const int at = blown != 0 ? std::countr_zero(blown) : N;
    for (int j = 0; j < N && j <= at; ++j) {
        if (((mine >> j) & 1) == 0) continue;
        mid[b + j] = j == at ? 0.0f : m[j];
        side[b + j] = j == at ? 0.0f : sd[j];
    }
    return at < N ? b + at : -1;
}

// Whether a run of every frame has no click, no gain other than 1 and no fade at any frame, by the
// tests outputValues takes block by block.
[[gnu::always_inline]] inline bool plainRun(const FilterRun& run) {
    using L = FrameLanes<8>;
    L::M some{};
#pragma GCC unroll 4
    for (std::size_t b = 0; b < kFilterRunFrames; b += 8)
        some |= L::loadMask(&run.clicks[b]) | (L::load(&run.gain[b]) != 1.0f) | (L::load(&run.fade[b]) > 0.0f);
    return !L::any(some);
}

// A run of every frame: its blocks in line, with no bounds to work out, each stored as it is and
// only then checked, all at once.
template <bool VelocityAmp, bool Unison, bool Plain>
[[gnu::always_inline]] inline int wholeOutputStage(const FilterRun& run, const Filtered& f, float gainU, float resMid,
                                                   float resSide, float* mid, float* side) {
    using L = FrameLanes<8>;
    L::M blown{};
#pragma GCC unroll 4
    for (int b = 0; b < kFilterRunFrames; b += 8) {
        L::V m, sd;
        outputValues<8, VelocityAmp, Unison, Plain>(run, b, f, gainU, resMid, resSide, m, sd);
        L::store(mid + b, m);
        L::store(side + b, sd);
        blown |= L::unfinite(m, sd);
    }
    if (!L::any(blown)) return -1;
    // A frame blew up: the blocks again, up to the first such frame, which reads 0.
    for (int b = 0; b < kFilterRunFrames; b += 8) {
        const int at = outputFrames<8, VelocityAmp, Unison, true>(run, 0, kFilterRunFrames, b, f, gainU, resMid,
                                                                  resSide, mid, side);
        if (at >= 0) return at;
    }
    return -1;
}

template <bool VelocityAmp, bool Unison>
[[gnu::always_inline]] inline int wideOutputStage(const FilterRun& run, int from, const Filtered& f) {
    const Voice& v = *run.voice;
    float* const mid = run.mid;
    float* const side = run.side;
    const int fed = run.fed;
    const float gainU = v.unisonGain, resMid = v.midResidual, resSide = v.sideResidual;
    if (from == 0 && fed == kFilterRunFrames) {
        // Most runs have none of the rarer steps at any frame: one test of them all, and each
        // block then tests only its pan.
        if (plainRun(run))
            return wholeOutputStage<VelocityAmp, Unison, true>(run, f, gainU, resMid, resSide, mid, side);
        return wholeOutputStage<VelocityAmp, Unison, false>(run, f, gainU, resMid, resSide, mid, side);
    }
    // The filter outputs hold whole four-frame blocks only.
    const int stop = (fed + 3) & ~3;
    int b = from & ~3;
    if (b == from) {
        // From `from` up to the four-frame block that `fed` cuts, every frame is the run's: none to mask.
        for (const int whole = fed & ~3; b + 8 <= whole; b += 8) {
            const int at =
                outputFrames<8, VelocityAmp, Unison, true>(run, from, fed, b, f, gainU, resMid, resSide, mid, side);
            if (at >= 0) return at;
        }
    }
    for (; b + 8 <= stop; b += 8) {
        const int at =
            outputFrames<8, VelocityAmp, Unison>(run, from, fed, b, f, gainU, resMid, resSide, mid, side);
        if (at >= 0) return at;
    }
    if (b < stop) return outputFrames<4, VelocityAmp, Unison>(run, from, fed, b, f, gainU, resMid, resSide, mid, side);
    return -1;
}

// outputStage eight frames at a time: the same steps in the same order, so the same bits.
int wideOutputStage(const FilterRun& run, int from, const Filtered& f) {
    const bool unison = run.voice->unisonGain != 1;
    if (run.velocityAmp)
        return unison ? wideOutputStage<true, true>(run, from, f) : wideOutputStage<true, false>(run, from, f);
    return unison ? wideOutputStage<false, true>(run, from, f) : wideOutputStage<false, false>(run, from, f);
}

TARVEL_TARGET_END

// After a lane's output stage, with the voice already holding the memory its run's filter left: its
// filter again from 0 after each frame that blows up, with the output stage `stage` from there, and
// then that filter memory; then the voice's last outputs.
template <typename Stage>
[[gnu::always_inline]] inline void finishLaneWith(const FilterRun& run, Filtered& f, int blown, Stage&& stage) {
    Voice& v = *run.voice;
    if (blown >= 0) {
        FilterMemory fm;
        while (blown >= 0) {
            // A kernel that blew up starts its filters afresh instead of poisoning the track.
            fm = {};
            const int from = blown + 1;
            if (from >= run.fed) break;
            filterOne(run, fm, from, f);
            blown = stage(from);
        }
        keepFilterMemory(v, fm);
    }
    // An ended voice's last outputs stay the 0 its end left.
    if (v.active && run.fed > run.first) {
        v.mid = run.mid[run.fed - 1];
        v.side = run.side[run.fed - 1];
    }
}

// A lane's output stage, and its filter again from 0 after each frame that blows up; then the
// voice's filter memory and last outputs. The voice holds the memory its run's filter left.
void finishLane(const FilterRun& run, Filtered& f, bool wide) {
    const auto stage = [&](int from) {
        return from >= run.fed ? -1 : wide ? wideOutputStage(run, from, f) : outputStage(run, from, f);
    };
    finishLaneWith(run, f, stage(run.first), stage);
}

TARVEL_TARGET_BEGIN("avx2")

// finishLane with the wide output stages for each of `count` lanes, in one pass: each lane's
// stage in line, with no call of its own.
void wideFinishLanes(FilterRun* const* runs, int count, Filtered* f) {
    for (int l = 0; l < count; ++l) {
        const FilterRun& run = *runs[l];
        const auto lane = [&]<bool VelocityAmp, bool Unison>() {
            const int blown = run.first < run.fed ? wideOutputStage<VelocityAmp, Unison>(run, run.first, f[l]) : -1;
            // A frame that blows up is rare: the later stages go through the call.
            finishLaneWith(run, f[l], blown, [&](int from) { return wideOutputStage(run, from, f[l]); });
        };
        const bool unison = run.voice->unisonGain != 1;
        if (run.velocityAmp) {
            if (unison) lane.template operator()<true, true>();
            else lane.template operator()<true, false>();
        } else {
            if (unison) lane.template operator()<false, true>();
            else lane.template operator()<false, false>();
        }
    }
}

TARVEL_TARGET_END

// A lone run: lanes would take as long for its one voice.
void filterAlone(const FilterRun& run, bool wide) {
    FilterMemory fm = filterMemoryOf(*run.voice);
    Filtered f;
    filterOne(run, fm, run.first, f);
    keepRunMemory(*run.voice, fm, run.ladder);
    finishLane(run, f, wide);
}

// --- The filters of up to sixteen voices side by side, in groups of four lanes ---

// Four rows in, four columns out.
void transpose(Four& a, Four& b, Four& c, Four& d) {
    const Four t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Four t1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Four t2 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Four t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    b = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    c = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// Frames b .. b + 3 of one field of four runs, as four frames of four lanes.
std::array<Four, 4> columns(const FilterRun* const* r, int b, const std::array<float, kFilterRunFrames> FilterRun::*field) {
    std::array<Four, 4> v;
    for (int l = 0; l < 4; ++l) v[std::size_t(l)] = load4(((*r[l]).*field).data() + b);
    transpose(v[0], v[1], v[2], v[3]);
    return v;
}

// Four lanes' coefficients (the ladder's or the state-variable filter's), gathered again where a
// lane's frame takes another set. Lanes that take none hold 0.
template <bool Ladder>
struct LaneCoefs {
    static constexpr int kFields = Ladder ? 8 : 4;
    // By field, then lane; read from memory where used, as registers run short.
    alignas(16) std::array<std::array<float, 4>, kFields> f{};

    void take(int l, const FilterCoefs& c) {
        if constexpr (Ladder) {
            const float x[kFields] = {c.G, c.K, c.norm, c.out, c.W[0], c.W[1], c.W[2], c.W[3]};
            for (int i = 0; i < kFields; ++i) f[std::size_t(i)][std::size_t(l)] = x[i];
        } else {
            const float x[kFields] = {c.A1, c.A2, c.A3, c.svfK};
            for (int i = 0; i < kFields; ++i) f[std::size_t(i)][std::size_t(l)] = x[i];
        }
    }
    Four operator[](int i) const { return load4(f[std::size_t(i)].data()); }
};

// What four lanes' runs hold for every frame, and their frame ranges. Not cleared: filterGroups
// sets every field for each group (a run of every frame would otherwise clear them all first), the
// frame ranges only where the runs' frames differ, as only then does a step read them.
struct LaneConsts {
    Four driveIn, driveOut;  // the drive's gains before and after the filter
    FourInts driven, low, high, band;
    FourInts first, fed;
    FourInts real, idle;  // the lanes that hold a run, and the others
};

// Calls f(0) .. f(N - 1), each index a constant.
template <int N, typename F>
[[gnu::always_inline]] inline void each(F&& f) {
    [&]<int... I>(std::integer_sequence<int, I...>) __attribute__((always_inline)) {
        (f(std::integral_constant<int, I>{}), ...);
    }(std::make_integer_sequence<int, N>{});
}

// The filter memory of V groups of four lanes: chain 2g is group g's mid, chain 2g + 1 its side.
template <int V>
struct LaneMemory {
    std::array<std::array<Four, 4>, 2 * V> ladder;
    std::array<Four, V> sideOut;  // the side ladders' last outputs
    std::array<std::array<Four, 2>, 2 * V> svf;
};

// The chains C one ladder frame on, statement by statement across the chains so their latencies
// overlap: x in, the filtered out. Unless `Masked`, every lane moves on; else the mask's lanes.
// A chain's group is C / 2; only the mids take the drive.
template <bool Masked, bool Driven, int V, int... C>
[[gnu::always_inline]] inline void ladders(std::integer_sequence<int, C...>, LaneMemory<V>& mem,
                                           const std::array<LaneCoefs<true>, V>& coefs,
                                           const std::array<LaneConsts, V>& lc, std::array<Four, 2 * V>& x,
                                           const std::array<FourInts, 2 * V>& mask) {
    constexpr int n = sizeof...(C);
    constexpr std::array<int, n> chain{C...};
    std::array<Four, n> y;
    each<n>([&](auto i) {
        constexpr int ch = chain[i];
        const auto& c = coefs[ch / 2];
        const auto& st = mem.ladder[ch];
        const Four S = c[4] * st[0] + c[5] * st[1] + c[6] * st[2] + c[7] * st[3];
        // Without drive the gains are 1 and leave every value as it is.
        const Four in = Driven && ch % 2 == 0 ? x[ch] * lc[ch / 2].driveIn : x[ch];
        y[i] = (in - c[1] * S) * c[2];
    });
    each<n>([&](auto i) { y[i] = sat4(clamp4(y[i], -4.5f, 4.5f)); });
    each<4>([&](auto stage) {
        each<n>([&](auto i) {
            constexpr int ch = chain[i];
            Four& s = mem.ladder[ch][stage];
            const Four out = s + coefs[ch / 2][0] * (y[i] - s);
            s = Masked ? select4(mask[ch], flush4(2.0f * out - s), s) : flush4(2.0f * out - s);
            y[i] = out;
        });
    });
    each<n>([&](auto i) {
        constexpr int ch = chain[i];
        const Four scaled = coefs[ch / 2][3] * y[i];
        x[ch] = Driven && ch % 2 == 0 ? scaled / lc[ch / 2].driveOut : scaled;
    });
}

// The chains C one state-variable frame on, as `ladders` goes.
template <bool Masked, int V, int... C>
[[gnu::always_inline]] inline void svfs(std::integer_sequence<int, C...>, LaneMemory<V>& mem,
                                        const std::array<LaneCoefs<false>, V>& coefs,
                                        const std::array<LaneConsts, V>& lc, std::array<Four, 2 * V>& x,
                                        const std::array<FourInts, 2 * V>& mask) {
    constexpr int n = sizeof...(C);
    constexpr std::array<int, n> chain{C...};
    each<n>([&](auto i) {
        constexpr int ch = chain[i];
        const auto& c = coefs[ch / 2];
        auto& st = mem.svf[ch];
        const Four in = x[ch];
        const Four z3 = in - st[1];
        const Four z1 = c[0] * st[0] + c[1] * z3;
        const Four z2 = st[1] + c[1] * st[0] + c[2] * z3;
        st[0] = Masked ? select4(mask[ch], flush4(2.0f * z1 - st[0]), st[0]) : flush4(2.0f * z1 - st[0]);
        st[1] = Masked ? select4(mask[ch], flush4(2.0f * z2 - st[1]), st[1]) : flush4(2.0f * z2 - st[1]);
        const Four notch = in - c[3] * z1;
        const LaneConsts& g = lc[ch / 2];
        x[ch] = select4(g.low, z2, select4(g.high, in - c[3] * z1 - z2, select4(g.band, c[3] * z1, notch)));
    });
}

// Frame k of V groups' filters: x[2g] and x[2g + 1] are group g's mid and side, in and out. Unless
// `AllLive` (every lane that holds a run has its frames from the groups' first to their last), a lane
// moves on only within its own frames.
template <int V, bool AllLive, bool Driven>
[[gnu::always_inline]] inline void step(LaneMemory<V>& mem, const std::array<LaneCoefs<true>, V>& coefs,
                                        const std::array<LaneConsts, V>& lc, int k, std::array<Four, 2 * V>& x) {
    std::array<FourInts, 2 * V> mask;
    int full = 0, some = 0;  // groups whose every lane with a run, or some lane, takes the side ladder
    each<V>([&](auto g) {
        const FourInts live = AllLive ? lc[g].real : (lc[g].first <= k) & (k < lc[g].fed);
        const FourInts sides = live & ((x[2 * g + 1] != 0.0f) | (mem.sideOut[g] != 0.0f));
        mask[2 * g] = live;
        mask[2 * g + 1] = sides;
        // The lanes without a run hold 0 in the side ladder as well: they may move on with the others.
        full += everyLane(sides | ~live) ? 1 : 0;
        some += anyLane(sides) ? 1 : 0;
    });
    constexpr auto mids = []<int... G>(std::integer_sequence<int, G...>) {
        return std::integer_sequence<int, 2 * G...>{};
    }(std::make_integer_sequence<int, V>{});
    if (AllLive && full == V) {
        ladders<false, Driven, V>(std::make_integer_sequence<int, 2 * V>{}, mem, coefs, lc, x, mask);
        each<V>([&](auto g) { mem.sideOut[g] = x[2 * g + 1]; });
    } else if (some == 0) {
        ladders<!AllLive, Driven, V>(mids, mem, coefs, lc, x, mask);
    } else {
        const std::array<Four, 2 * V> in = x;
        ladders<true, Driven, V>(std::make_integer_sequence<int, 2 * V>{}, mem, coefs, lc, x, mask);
        each<V>([&](auto g) {
            const FourInts sides = mask[2 * g + 1];
            mem.sideOut[g] = select4(sides, x[2 * g + 1], mem.sideOut[g]);
            x[2 * g + 1] = select4(sides, x[2 * g + 1], in[2 * g + 1]);
        });
    }
}

template <int V, bool AllLive, bool Driven>
[[gnu::always_inline]] inline void step(LaneMemory<V>& mem, const std::array<LaneCoefs<false>, V>& coefs,
                                        const std::array<LaneConsts, V>& lc, int k, std::array<Four, 2 * V>& x) {
    std::array<FourInts, 2 * V> mask;
    each<V>([&](auto g) {
        const FourInts live = AllLive ? lc[g].real : (lc[g].first <= k) & (k < lc[g].fed);
        mask[2 * g] = mask[2 * g + 1] = live;
        if (Driven) {
            const Four d = clamp4(x[2 * g] * lc[g].driveIn, -4.5f, 4.5f);
            x[2 * g] = select4(lc[g].driven, sat4(d) / lc[g].driveOut, x[2 * g]);
        }
    });
    svfs<!AllLive, V>(std::make_integer_sequence<int, 2 * V>{}, mem, coefs, lc, x, mask);
}

// Frames begin .. end - 1 of 4 * V lanes' filters on `memory`, the lanes' coefficient sets taken
// where `takers` says (frame k's lanes by bit, at the frames that `changes` marks); the outputs,
// lane by lane, to `out` in whole blocks of four frames.
template <int V, bool Ladder, bool AllLive, bool Driven>
void filterLanes(const FilterRun* const* r, int begin, int end, const std::array<LaneConsts, V>& lc,
                 LaneMemory<V>& memory, const std::uint32_t* takers, std::uint32_t changes, Filtered* out) {
    LaneMemory<V> mem = memory;  // in registers as far as they go
    std::array<LaneCoefs<Ladder>, V> coefs;
    for (int b = begin & ~3; b < end; b += 4) {
        std::array<std::array<Four, 4>, 2 * V> feed;
        each<V>([&](auto g) {
            feed[2 * g] = columns(r + 4 * g, b, &FilterRun::feedMid);
            feed[2 * g + 1] = columns(r + 4 * g, b, &FilterRun::feedSide);
        });
        for (int j = 0; j < 4; ++j) {
            const int k = b + j;
            const std::size_t jj = std::size_t(j);
            if (AllLive && (k < begin || k >= end)) {
                for (auto& f : feed) f[jj] = Four{};
                continue;
            }
            if ((changes >> k) & 1) {
                for (std::uint32_t m = takers[k]; m != 0; m &= m - 1) {
                    const int l = std::countr_zero(m);
                    coefs[std::size_t(l / 4)].take(l % 4, r[l]->coefs[r[l]->set[std::size_t(k)]]);
                }
            }
            std::array<Four, 2 * V> x;
            each<2 * V>([&](auto ch) { x[ch] = feed[ch][jj]; });
            step<V, AllLive, Driven>(mem, coefs, lc, k, x);
            each<2 * V>([&](auto ch) { feed[ch][jj] = x[ch]; });
        }
        each<V>([&](auto g) {
            auto& m = feed[2 * g];
            auto& sd = feed[2 * g + 1];
            transpose(m[0], m[1], m[2], m[3]);
            transpose(sd[0], sd[1], sd[2], sd[3]);
            for (int l = 0; l < 4; ++l) {
                store4(out[4 * g + l].mid.data() + b, m[std::size_t(l)]);
                store4(out[4 * g + l].side.data() + b, sd[std::size_t(l)]);
            }
        });
    }
    memory = mem;
}

// --- The ladders eight lanes wide, where the processor has the wider registers ---

// A group's mid and side chains as one chain of eight lanes, the mids low: the two take the same
// coefficients, and the side's drive gains of 1 leave every value as it is (x * 1 and x / 1 are x),
// so each lane takes the four-lane steps above and gets their bits. The side's lanes that do not
// move on keep their memory and pass their feed, as `step` leaves them. The stages take a fused
// multiply where it rounds as the steps it stands for do, so these need the processor's FMA too.
TARVEL_TARGET_BEGIN("avx2,fma")

[[gnu::always_inline]] inline Eight joined(Four low, Four high) {
    return Eight(_mm256_insertf128_ps(_mm256_castps128_ps256(__m128(low)), __m128(high), 1));
}
[[gnu::always_inline]] inline Four lowHalf(Eight x) { return Four(_mm256_castps256_ps128(__m256(x))); }
[[gnu::always_inline]] inline Four highHalf(Eight x) { return Four(_mm256_extractf128_ps(__m256(x), 1)); }
[[gnu::always_inline]] inline Eight wideSplat(float x) { return Eight(_mm256_set1_ps(x)); }
// Where the mask's lanes are set (all ones or none), a, else b. Written out: through the builtin
// the compiler tested each mask's sign again before every blend.
[[gnu::always_inline]] inline Eight wideSelect(Eight mask, Eight a, Eight b) {
    Eight r;
    asm("vblendvps %3, %2, %1, %0" : "=x"(r) : "x"(b), "xm"(a), "x"(mask));
    return r;
}
[[gnu::always_inline]] inline Eight wideClamp(Eight v, float lo, float hi) {
    return Eight(_mm256_max_ps(__m256(wideSplat(lo)), _mm256_min_ps(__m256(wideSplat(hi)), __m256(v))));
}

// A group's ladder coefficients as LaneCoefs<true> holds them, each field's four lanes twice: the
// multiplies read both halves of a chain straight from memory, without a broadcast first.
struct WideCoefs {
    // Not cleared: where every lane with a run has its frames, each chain takes its set at the
    // first frame, before a step reads it.
    alignas(32) std::array<std::array<float, 8>, LaneCoefs<true>::kFields> f;

    // The group's four lanes' coefficients from their sets, each set's G, K, norm, out and W in a row.
    void take(const FilterCoefs* const* lanes);
    // Eight lanes' coefficients the same way, lanes 0 .. 3 low and 4 .. 7 high.
    void takeEight(const FilterCoefs* const* lanes);
    // voiceSat, and flush, on eight lanes.
    [[gnu::always_inline]] Eight sat(Eight x) const { return x * (x * x + 27.0f) / (9.0f * x * x + 27.0f); }
    [[gnu::always_inline]] Eight flush(Eight x) const {
        const Eight magnitude = Eight(_mm256_and_ps(__m256(x), _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff))));
        return Eight(_mm256_andnot_ps(_mm256_cmp_ps(__m256(magnitude), _mm256_set1_ps(1e-20f), _CMP_LT_OQ), __m256(x)));
    }
    // 2 out - s in one rounding, as the two steps round it: 2 out is exact, as a stage's values
    // stay far below the largest float (or are NaN, and blow the frame up either way).
    [[gnu::always_inline]] Eight doubledLess(Eight out, Eight s) const {
        return Eight(_mm256_fmsub_ps(__m256(out), _mm256_set1_ps(2.0f), __m256(s)));
    }
    // The smaller of |x| and `least` lane by lane; `least` where x is NaN.
    [[gnu::always_inline]] Eight least(Eight x, Eight least) const {
        const __m256 size = _mm256_and_ps(__m256(x), _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
        return Eight(_mm256_min_ps(size, __m256(least)));
    }
};

// WideCoefs for the frame loops of three chains or more (four in the packed ladders), with the
// saturation's and the flush's constants beside the coefficients: read from memory as the
// coefficients are, they hold no register, and more of the chains' memory stays in registers
// instead of going to the stack and back each frame. Fewer chains leave registers enough, and take
// the constants as they are.
struct HeldCoefs : WideCoefs {
    alignas(32) std::array<float, 8> saturation{27, 27, 27, 27, 27, 27, 27, 27};
    alignas(32) std::array<float, 8> tiny{1e-20f, 1e-20f, 1e-20f, 1e-20f, 1e-20f, 1e-20f, 1e-20f, 1e-20f};
    alignas(32) std::array<std::int32_t, 8> magnitude{0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff,
                                                      0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    alignas(32) std::array<float, 8> two{2, 2, 2, 2, 2, 2, 2, 2};

    [[gnu::always_inline]] Eight sat(Eight x) const {
        const Eight k = Eight(_mm256_load_ps(saturation.data()));
        return x * (x * x + k) / (9.0f * x * x + k);
    }
    [[gnu::always_inline]] Eight flush(Eight x) const {
        const __m256 size = _mm256_and_ps(__m256(x), _mm256_load_ps(reinterpret_cast<const float*>(magnitude.data())));
        return Eight(_mm256_andnot_ps(_mm256_cmp_ps(size, _mm256_load_ps(tiny.data()), _CMP_LT_OQ), __m256(x)));
    }
    [[gnu::always_inline]] Eight doubledLess(Eight out, Eight s) const {
        return Eight(_mm256_fmsub_ps(__m256(out), _mm256_load_ps(two.data()), __m256(s)));
    }
    [[gnu::always_inline]] Eight least(Eight x, Eight least) const {
        const __m256 size = _mm256_and_ps(__m256(x), _mm256_load_ps(reinterpret_cast<const float*>(magnitude.data())));
        return Eight(_mm256_min_ps(size, __m256(least)));
    }
};
[[gnu::always_inline]] inline Eight twice(const std::array<float, 8>& f) { return Eight(_mm256_load_ps(f.data())); }

// Four lanes' rows of four frames (a lane's mids low, its sides high) as four frames' columns (the
// lanes' mids low, their sides high), within each half as `transpose`; the same steps turn the
// columns back into rows.
[[gnu::always_inline]] inline void wideTranspose(std::array<Eight, 4>& x) {
    const __m256 t0 = _mm256_unpacklo_ps(__m256(x[0]), __m256(x[1]));
    const __m256 t1 = _mm256_unpackhi_ps(__m256(x[0]), __m256(x[1]));
    const __m256 t2 = _mm256_unpacklo_ps(__m256(x[2]), __m256(x[3]));
    const __m256 t3 = _mm256_unpackhi_ps(__m256(x[2]), __m256(x[3]));
    x[0] = Eight(_mm256_shuffle_ps(t0, t2, 0x44));
    x[1] = Eight(_mm256_shuffle_ps(t0, t2, 0xee));
    x[2] = Eight(_mm256_shuffle_ps(t1, t3, 0x44));
    x[3] = Eight(_mm256_shuffle_ps(t1, t3, 0xee));
}

// The fields' rows by lane as columns by field: each column's low half is field j's lanes, its high
// half field 4 + j's; each half goes to both halves of its field.
[[gnu::always_inline]] inline void WideCoefs::take(const FilterCoefs* const* lanes) {
    static_assert(offsetof(FilterCoefs, W) == 4 * sizeof(float), "G, K, norm, out, then W");
    std::array<Eight, 4> x;
    for (int l = 0; l < 4; ++l) x[std::size_t(l)] = Eight(_mm256_loadu_ps(&lanes[l]->G));
    wideTranspose(x);
    for (std::size_t j = 0; j < 4; ++j) {
        _mm256_store_ps(f[j].data(), _mm256_permute2f128_ps(__m256(x[j]), __m256(x[j]), 0x00));
        _mm256_store_ps(f[j + 4].data(), _mm256_permute2f128_ps(__m256(x[j]), __m256(x[j]), 0x11));
    }
}

[[gnu::always_inline]] inline void WideCoefs::takeEight(const FilterCoefs* const* lanes) {
    std::array<Eight, 4> lo, hi;
    for (int l = 0; l < 4; ++l) {
        lo[std::size_t(l)] = Eight(_mm256_loadu_ps(&lanes[l]->G));
        hi[std::size_t(l)] = Eight(_mm256_loadu_ps(&lanes[l + 4]->G));
    }
    wideTranspose(lo);
    wideTranspose(hi);
    for (std::size_t j = 0; j < 4; ++j) {
        _mm256_store_ps(f[j].data(), _mm256_permute2f128_ps(__m256(lo[j]), __m256(hi[j]), 0x20));
        _mm256_store_ps(f[j + 4].data(), _mm256_permute2f128_ps(__m256(lo[j]), __m256(hi[j]), 0x31));
    }
}

// The lanes that hold a run: the first ones, as filterGroups gives them.
template <std::size_t V>
int runLanes(const std::array<LaneConsts, V>& lc) {
    int n = 0;
    for (const LaneConsts& g : lc) n += std::popcount(unsigned(laneBits(g.real)));
    return n;
}

// What a group's chain holds for every frame, both halves.
struct WideConsts {
    Eight driveIn, driveOut;  // the mids' drive gains; the sides' are 1
    EightInts first, fed, real;
    EightInts mids = {-1, -1, -1, -1, 0, 0, 0, 0};  // the lanes that hold mids, which move on with their lane
};

// Frame k of V groups' ladders, as `step` takes it: x[g] is group g's mids and sides, in and out;
// sideOut's high halves hold the sides' last outputs. `Every`: every lane moves on, its mid and
// its side, as where each lane with a run has its frames and a side whose last output sounds (the
// lanes without one hold 0 throughout and stay 0); sideOut stays as it is, and the caller takes the
// last outputs and the sides that fell to 0 from the outputs, where a store each frame would go
// through memory. Or each chain is eight lanes' mids, which move on alike. With `smallest` (and
// `Every`), the stages' memory is not flushed: `smallest` takes the least magnitude of it lane by
// lane, and where that stays at 1e-20 or more the flush would have left every value as it is.
template <int V, bool AllLive, bool Driven, bool Every, typename Coefs>
[[gnu::always_inline]] inline void wideStep(std::array<std::array<Eight, 4>, V>& mem, std::array<Eight, V>& sideOut,
                                            const std::array<Coefs, V>& coefs, const std::array<WideConsts, V>& wc,
                                            int k, std::array<Eight, V>& x, Eight* smallest = nullptr) {
    std::array<Eight, V> y;
    std::array<EightInts, V> moving;
#pragma GCC unroll 4
    for (int g = 0; g < V; ++g) {
        if constexpr (!Every) {
            const EightInts live = AllLive ? wc[g].real : (wc[g].first <= k) & (k < wc[g].fed);
            // The mids move on wherever their lanes do.
            moving[g] = live & (wc[g].mids | (x[g] != 0.0f) | (sideOut[g] != 0.0f));
        }
        const auto& c = coefs[g];
        const auto& st = mem[g];
        const Eight S = twice(c.f[4]) * st[0] + twice(c.f[5]) * st[1] + twice(c.f[6]) * st[2] + twice(c.f[7]) * st[3];
        const Eight feed = Driven ? x[g] * wc[g].driveIn : x[g];
        y[g] = (feed - twice(c.f[1]) * S) * twice(c.f[2]);
    }
#pragma GCC unroll 4
    for (int g = 0; g < V; ++g) y[g] = coefs[g].sat(wideClamp(y[g], -4.5f, 4.5f));
#pragma GCC unroll 4
    for (int stage = 0; stage < 4; ++stage) {
#pragma GCC unroll 4
        for (int g = 0; g < V; ++g) {
            Eight& s = mem[g][stage];
            const Eight out = s + twice(coefs[g].f[0]) * (y[g] - s);
            const Eight next = coefs[g].doubledLess(out, s);
            if (Every && smallest != nullptr) {
                *smallest = coefs[g].least(next, *smallest);
                s = next;
            } else {
                const Eight flushed = coefs[g].flush(next);
                s = Every ? flushed : wideSelect(Eight(moving[g]), flushed, s);
            }
            y[g] = out;
        }
    }
#pragma GCC unroll 4
    for (int g = 0; g < V; ++g) {
        const Eight scaled = twice(coefs[g].f[3]) * y[g];
        const Eight result = Driven ? scaled / wc[g].driveOut : scaled;
        if constexpr (Every) {
            x[g] = result;
        } else {
            x[g] = wideSelect(Eight(moving[g]), result, x[g]);
            sideOut[g] = wideSelect(Eight(moving[g]), result, sideOut[g]);
        }
    }
}

// Whether a lane of `smallest`, as wideStep leaves it, fell below the flush's bound.
[[gnu::always_inline]] inline bool belowFlush(Eight smallest) {
    const __m256 below = _mm256_cmp_ps(__m256(smallest), _mm256_set1_ps(1e-20f), _CMP_LT_OQ);
    return !_mm256_testz_ps(below, below);
}

// Whether a side of the lanes in `lanes` (by bit) has an output of 0 at one of frames begin ..
// end - 1, from their outputs: where each frame moved every side on, that side would have stayed.
// The last frame's counts too, though no frame here follows it.
[[gnu::always_inline]] inline bool sideFell(const Filtered* out, std::uint32_t lanes, int begin, int end) {
    if (begin == 0 && end == kFilterRunFrames) {
        // The common run of every frame: no frame to mask.
        __m256 fell = _mm256_setzero_ps();
        for (std::uint32_t m = lanes; m != 0; m &= m - 1) {
            const float* side = out[std::countr_zero(m)].side.data();
#pragma GCC unroll 4
            for (int b = 0; b < kFilterRunFrames; b += 8)
                fell = _mm256_or_ps(fell, _mm256_cmp_ps(_mm256_loadu_ps(side + b), _mm256_setzero_ps(), _CMP_EQ_OQ));
        }
        return !_mm256_testz_ps(fell, fell);
    }
    // The outputs hold whole four-frame blocks around the frames: the blocks' frames of the run by lane.
    const int from = begin & ~3;
    std::array<FourInts, kFilterRunFrames / 4> inRun;
    for (int b = from; b < end; b += 4) inRun[std::size_t(b / 4)] = (framesFrom(b) >= begin) & (framesFrom(b) < end);
    FourInts fell{};
    for (std::uint32_t m = lanes; m != 0; m &= m - 1) {
        const float* side = out[std::countr_zero(m)].side.data();
        for (int b = from; b < end; b += 4) fell |= (load4(side + b) == 0.0f) & inRun[std::size_t(b / 4)];
    }
    return anyLane(fell);
}

// The ladders' memory of the lanes' voices, one load a voice: its mid's stages and then its side's
// are one row of eight, and the rows of a group's four voices turn into its stages' columns, the
// mids low, as wideTranspose turns frames. The lanes from `count` on hold no run and read 0. The
// sides' last outputs filterGroups reads itself.
static_assert(offsetof(VoiceCore, ladderSide) == offsetof(VoiceCore, ladderMid) + 4 * sizeof(float),
              "a voice's mid ladder, then its side ladder");

template <int V>
void wideLadderMemoryOf(const FilterRun* const* r, int count, LaneMemory<V>& mem) {
    for (int g = 0; g < V; ++g) {
        std::array<Eight, 4> x;
        for (int l = 0; l < 4; ++l) {
            const int lane = 4 * g + l;
            x[std::size_t(l)] = lane < count ? Eight(_mm256_loadu_ps(r[lane]->voice->ladderMid.data())) : Eight{};
        }
        wideTranspose(x);
        for (int i = 0; i < 4; ++i) {
            mem.ladder[std::size_t(2 * g)][std::size_t(i)] = lowHalf(x[std::size_t(i)]);
            mem.ladder[std::size_t(2 * g + 1)][std::size_t(i)] = highHalf(x[std::size_t(i)]);
        }
    }
}

// And back into the voices, the same way round.
template <int V>
void keepWideLadderMemory(const FilterRun* const* r, int count, const LaneMemory<V>& mem) {
    for (int g = 0; g < V; ++g) {
        std::array<Eight, 4> x;
        for (int i = 0; i < 4; ++i)
            x[std::size_t(i)] = joined(mem.ladder[std::size_t(2 * g)][std::size_t(i)],
                                       mem.ladder[std::size_t(2 * g + 1)][std::size_t(i)]);
        wideTranspose(x);
        const Four so = mem.sideOut[std::size_t(g)];
        for (int l = 0; l < std::min(count - 4 * g, 4); ++l) {
            Voice& v = *r[4 * g + l]->voice;
            _mm256_storeu_ps(v.ladderMid.data(), __m256(x[std::size_t(l)]));
            v.ladderSideOut = so[l];
        }
    }
}

// filterLanes for ladders, eight lanes wide. `Every` (with `AllLive`): every side's last output
// sounds at `begin`, and each frame moves every lane on; it holds only while no side's output falls
// to 0 before `end`: where one does, returns false and leaves the voices as they were. `Every` leaves
// the stages' memory unflushed, and so holds only while no lane's memory falls below the flush's
// bound: where one does, the same. Its lanes without a run hold 1 in place of 0 there: with
// coefficients of 0 each stage keeps it, so they never look small, and their outputs stay 0. `Every`
// reads the ladders' memory straight from the voices and keeps it there, and leaves `memory` alone.
template <int V, bool AllLive, bool Driven, bool Every>
bool wideLadders(const FilterRun* const* r, int begin, int end, const std::array<LaneConsts, V>& lc,
                 LaneMemory<V>& memory, const std::uint32_t* takers, std::uint32_t changes, Filtered* out) {
    static_assert(AllLive || !Every);
    std::array<std::array<Eight, 4>, V> mem;
    std::array<Eight, V> sideOut;
    std::array<WideConsts, V> wc;
    const Four one{1, 1, 1, 1};
    const int lanes = runLanes(lc);
    for (int g = 0; g < V; ++g) {
        const Eight real = joined(Four(lc[g].real), Four(lc[g].real));
        if constexpr (Every) {
            // Straight from the voices, as wideLadderMemoryOf reads them, with no stop in `memory`.
            std::array<Eight, 4> rows;
            for (int l = 0; l < 4; ++l) {
                const int lane = 4 * g + l;
                rows[std::size_t(l)] =
                    lane < lanes ? Eight(_mm256_loadu_ps(r[lane]->voice->ladderMid.data())) : Eight{};
            }
            wideTranspose(rows);
            for (int i = 0; i < 4; ++i) mem[g][i] = wideSelect(real, rows[std::size_t(i)], wideSplat(1.0f));
        } else {
            for (int i = 0; i < 4; ++i) mem[g][i] = joined(memory.ladder[2 * g][i], memory.ladder[2 * g + 1][i]);
            sideOut[g] = joined(memory.sideOut[g], memory.sideOut[g]);
        }
        wc[g] = {.driveIn = joined(lc[g].driveIn, one),
                 .driveOut = joined(lc[g].driveOut, one),
                 .first = AllLive ? EightInts{} : EightInts(joined(Four(lc[g].first), Four(lc[g].first))),
                 .fed = AllLive ? EightInts{} : EightInts(joined(Four(lc[g].fed), Four(lc[g].fed))),
                 .real = EightInts(real)};
    }
    Eight smallest = wideSplat(std::numeric_limits<float>::infinity());
    std::array<std::conditional_t<(V >= 3), HeldCoefs, WideCoefs>, V> coefs;
    // Each lane's coefficient set, read in place; lanes that take none read a set of 0s.
    std::array<const FilterCoefs*, 4 * V> sets;
    // A group may step before a lane's first frame, on the 0 its lane holds. Where every lane with
    // a run has its frames, each takes its set at `begin`, before a step reads its group's.
    if constexpr (!AllLive) {
        static const FilterCoefs none{};
        sets.fill(&none);
        coefs = {};
    }
    // By bit, the frames that need more than a step: where every lane with a run has its frames,
    // those outside them, and the frames where a lane takes a set. One test a frame for both.
    const std::uint32_t outside =
        AllLive && begin < end ? ~((~std::uint32_t(0) >> (kFilterRunFrames - (end - begin))) << begin) : 0;
    const auto take = [&](std::uint32_t taking, int k) {
        for (std::uint32_t m = taking; m != 0; m &= m - 1) {
            const int l = std::countr_zero(m);
            sets[std::size_t(l)] = &r[l]->coefs[r[l]->set[std::size_t(k)]];
        }
    };
    std::uint32_t later = changes;
    if constexpr (AllLive) {
        if (begin < end) {
            // Every lane with a run takes its set at `begin`, and each group holds a run: every
            // group takes its sets before its first step. The lanes without a run hold the idle
            // run, whose sets are 0s: every lane takes one, with no lanes to pick out.
            for (int l = 0; l < 4 * V; ++l) sets[std::size_t(l)] = &r[l]->coefs[r[l]->set[std::size_t(begin)]];
            for (int g = 0; g < V; ++g) coefs[std::size_t(g)].take(sets.data() + 4 * g);
            later &= ~(std::uint32_t(1) << begin);
        } else {
            coefs = {};  // no frame steps
        }
    }
    const std::uint32_t marked = outside | later;
    for (int b = begin & ~3; b < end; b += 4) {
        const std::size_t i = std::size_t(b);
        std::array<std::array<Eight, 4>, V> x;
        for (int g = 0; g < V; ++g) {
            for (int l = 0; l < 4; ++l) {
                const FilterRun& run = *r[4 * g + l];
                x[g][l] = joined(load4(&run.feedMid[i]), load4(&run.feedSide[i]));
            }
            wideTranspose(x[g]);
        }
        for (int j = 0; j < 4; ++j) {
            const int k = b + j;
            const std::size_t jj = std::size_t(j);
            if ((marked >> k) & 1) {
                if (AllLive && ((outside >> k) & 1)) {
                    for (auto& f : x) f[jj] = Eight{};
                    continue;
                }
                // Not outside: a lane takes a set here.
                const std::uint32_t taking = takers[k];
                take(taking, k);
                for (int g = 0; g < V; ++g)
                    if ((taking >> (4 * g)) & 15) coefs[std::size_t(g)].take(sets.data() + 4 * g);
            }
            std::array<Eight, V> frame;
            for (int g = 0; g < V; ++g) frame[g] = x[g][jj];
            wideStep<V, AllLive, Driven, Every>(mem, sideOut, coefs, wc, k, frame, Every ? &smallest : nullptr);
            for (int g = 0; g < V; ++g) x[g][jj] = frame[g];
        }
        for (int g = 0; g < V; ++g) {
            wideTranspose(x[g]);
            for (int l = 0; l < 4; ++l) {
                store4(out[4 * g + l].mid.data() + b, lowHalf(x[g][std::size_t(l)]));
                store4(out[4 * g + l].side.data() + b, highHalf(x[g][std::size_t(l)]));
            }
        }
    }
    if constexpr (Every) {
        if (belowFlush(smallest)) return false;
        // The sides' outputs only: a mid may well fall silent.
        if (sideFell(out, (std::uint32_t(1) << lanes) - 1, begin, end)) return false;
        // Back into the voices the same way round, each side's last output its output at the last frame.
        for (int g = 0; g < V; ++g) {
            std::array<Eight, 4> rows = mem[g];
            wideTranspose(rows);
            for (int l = 0; l < std::min(lanes - 4 * g, 4); ++l) {
                Voice& v = *r[4 * g + l]->voice;
                _mm256_storeu_ps(v.ladderMid.data(), __m256(rows[std::size_t(l)]));
                if (end > begin) v.ladderSideOut = out[4 * g + l].side[std::size_t(end - 1)];
            }
        }
        return true;
    }
    for (int g = 0; g < V; ++g) {
        for (int i = 0; i < 4; ++i) {
            memory.ladder[2 * g][i] = lowHalf(mem[g][i]);
            memory.ladder[2 * g + 1][i] = highHalf(mem[g][i]);
        }
        memory.sideOut[g] = highHalf(sideOut[g]);
    }
    return true;
}

// wideLadders where every lane with a run has its frames and no side moves on (its last output and
// every feed 0): the sides keep their memory and pass their feeds, and the mids go eight lanes to a
// chain, groups 2c and 2c + 1 in chain c.
template <int V, bool Driven>
void wideMids(const FilterRun* const* r, int begin, int end, const std::array<LaneConsts, V>& lc,
              LaneMemory<V>& memory, const std::uint32_t* takers, std::uint32_t changes, Filtered* out) {
    constexpr int C = (V + 1) / 2;
    const Four one{1, 1, 1, 1};
    // An odd V's last chain has no second group: its high lanes hold 0 and never take a set.
    const auto high = [&](int c, auto field) { return 2 * c + 1 < V ? field(2 * c + 1) : Four{}; };
    std::array<std::array<Eight, 4>, C> mem;
    std::array<WideConsts, C> wc{};
    for (int c = 0; c < C; ++c) {
        for (int i = 0; i < 4; ++i)
            mem[c][i] = joined(memory.ladder[4 * c][i], high(c, [&](int g) { return memory.ladder[2 * g][i]; }));
        wc[c].driveIn = joined(lc[2 * c].driveIn, 2 * c + 1 < V ? lc[2 * c + 1].driveIn : one);
        wc[c].driveOut = joined(lc[2 * c].driveOut, 2 * c + 1 < V ? lc[2 * c + 1].driveOut : one);
    }
    std::array<Eight, C> sideOut{};  // untouched
    std::array<WideCoefs, C> coefs;
    // Each lane's coefficient set, read in place. Every lane with a run takes its set at `begin`,
    // before any chain's take reads it; the others read a set of 0s.
    static const FilterCoefs none{};
    std::array<const FilterCoefs*, 8 * C> sets;
    std::fill(sets.begin() + runLanes(lc), sets.end(), &none);
    for (int b = begin & ~3; b < end; b += 4) {
        const std::size_t i = std::size_t(b);
        std::array<std::array<Eight, 4>, C> x;
        for (int c = 0; c < C; ++c) {
            for (int l = 0; l < 4; ++l) {
                const int h = 8 * c + 4 + l;
                x[c][l] = joined(load4(&r[8 * c + l]->feedMid[i]), h < 4 * V ? load4(&r[h]->feedMid[i]) : Four{});
            }
            wideTranspose(x[c]);
        }
        for (int j = 0; j < 4; ++j) {
            const int k = b + j;
            const std::size_t jj = std::size_t(j);
            if (k < begin || k >= end) {
                for (auto& f : x) f[jj] = Eight{};
                continue;
            }
            if ((changes >> k) & 1) {
                unsigned chains = 0;
                for (std::uint32_t m = takers[k]; m != 0; m &= m - 1) {
                    const int l = std::countr_zero(m);
                    sets[std::size_t(l)] = &r[l]->coefs[r[l]->set[std::size_t(k)]];
                    chains |= 1u << (l / 8);
                }
                for (; chains != 0; chains &= chains - 1) {
                    const int c = std::countr_zero(chains);
                    coefs[std::size_t(c)].takeEight(sets.data() + 8 * c);
                }
            }
            std::array<Eight, C> frame;
            for (int c = 0; c < C; ++c) frame[c] = x[c][jj];
            wideStep<C, true, Driven, true>(mem, sideOut, coefs, wc, k, frame);
            for (int c = 0; c < C; ++c) x[c][jj] = frame[c];
        }
        for (int c = 0; c < C; ++c) {
            wideTranspose(x[c]);
            for (int l = 0; l < 4; ++l) {
                store4(out[8 * c + l].mid.data() + b, lowHalf(x[c][std::size_t(l)]));
                if (8 * c + 4 + l < 4 * V) store4(out[8 * c + 4 + l].mid.data() + b, highHalf(x[c][std::size_t(l)]));
            }
        }
        // The sides pass their feeds (frames outside the run read 0, as the other forms leave them).
        for (int l = 0; l < 4 * V; ++l) {
            Four sd = load4(&r[l]->feedSide[i]);
            if (b < begin || b + 4 > end) sd = select4((framesFrom(b) >= begin) & (framesFrom(b) < end), sd, Four{});
            store4(out[l].side.data() + b, sd);
        }
    }
    for (int c = 0; c < C; ++c) {
        for (int i = 0; i < 4; ++i) {
            memory.ladder[4 * c][i] = lowHalf(mem[c][i]);
            if (2 * c + 1 < V) memory.ladder[4 * c + 2][i] = highHalf(mem[c][i]);
        }
    }
}

// wideLadders where every lane with a run has its frames and only some sides may move on: the
// chains hold only what may move, the mids eight to a chain (the first M chains all mids, which
// then move on without a mask) and after them the sides whose last output sounds or whose feed
// does not read 0 over the frames. The other sides keep their memory and pass their feeds, as
// `step` leaves them. Each lane takes wideLadders' steps, so it gets their bits; a chain's lanes
// past the last hold 0 and never move on. `Sounding`: every side in the chains has a last output
// that sounds at `begin`, and the chains move every lane on at each frame, as wideLadders' `Every`
// does: a lane past the last holds 0 and its coefficients 0, and so stays 0. That holds only while
// no side's output falls to 0: where one does, returns false and leaves `memory` as it was.
// `Sounding` leaves the stages' memory unflushed as wideLadders' `Every` does, with the lanes past
// the last holding 1 in place of 0, and so holds only while no lane's memory falls below the
// flush's bound: where one does, the same.
template <int V, int M, int X, bool Driven, bool Sounding>
bool packedLadders(const FilterRun* const* r, int count, std::uint32_t moves, int begin, int end,
                   const std::array<LaneConsts, V>& lc, LaneMemory<V>& memory, const std::uint32_t* takers,
                   std::uint32_t changes, Filtered* out) {
    constexpr int C = M + X;
    static const std::array<float, kFilterRunFrames> zeros{};
    static const FilterCoefs none{};
    alignas(16) std::array<float, kFilterRunFrames> spare;
    // Chain lane p: where its feed comes from and its output goes.
    std::array<const float*, 8 * C> from;
    std::array<float*, 8 * C> to;
    // By chain, the lanes whose mid or side it holds; by lane, the chain lane of its side, or past
    // the last chain's where it has none.
    std::array<std::uint32_t, C> chainLanes{};
    std::array<int, kFilterLanes> sideAt;
    // The last X chains' lanes by where each one's memory sits, as floats from the start of
    // `memory`'s ladders, its side outputs and `lc`: the chains gather them and put them back
    // through these, in place of copies lane by lane. Unused lanes gather none.
    constexpr int kChain = int(sizeof memory.ladder[0] / sizeof(float));  // chain 2g + 1 follows 2g
    constexpr int kConsts = int(sizeof(LaneConsts) / sizeof(float));
    alignas(32) std::array<std::int32_t, 8 * X> ladderAt{}, sideOutAt{}, constsAt{}, mids{}, sides{};
    int p = 0;
    for (int l = 0; l < count; ++l, ++p) {
        chainLanes[std::size_t(l / 8)] |= 1u << l;
        sideAt[std::size_t(l)] = 8 * C;
        // The first M chains' lanes, lanes 0 .. 8 * M - 1's mids, go by their lanes: no table.
        if (l < 8 * M) continue;
        from[p] = r[l]->feedMid.data();
        to[p] = out[l].mid.data();
    }
    for (int l = 8 * M; l < count; ++l) {
        const std::size_t e = std::size_t(l - 8 * M);
        ladderAt[e] = 2 * kChain * (l / 4) + l % 4;
        constsAt[e] = kConsts * (l / 4) + l % 4;
        mids[e] = -1;
    }
    for (std::uint32_t m = moves; m != 0; m &= m - 1, ++p) {
        const int l = std::countr_zero(m);
        chainLanes[std::size_t(p / 8)] |= 1u << l;
        sideAt[std::size_t(l)] = p;
        from[p] = r[l]->feedSide.data();
        to[p] = out[l].side.data();
        const std::size_t e = std::size_t(p - 8 * M);
        ladderAt[e] = 2 * kChain * (l / 4) + kChain + l % 4;
        sideOutAt[e] = l;
        sides[e] = -1;
    }
    const int used = p;
    for (; p < 8 * C; ++p) {
        from[p] = zeros.data();
        to[p] = spare.data();
    }
    // The first M chains are groups 2c and 2c + 1's mids, whole: their memory and drive gains go
    // over four lanes at a time.
    std::array<std::array<Eight, 4>, M> memM;
    std::array<WideConsts, M> wcM{};
    for (int c = 0; c < M; ++c) {
        for (int i = 0; i < 4; ++i) memM[c][i] = joined(memory.ladder[4 * c][i], memory.ladder[4 * c + 2][i]);
        wcM[c].driveIn = joined(lc[2 * c].driveIn, lc[2 * c + 1].driveIn);
        wcM[c].driveOut = joined(lc[2 * c].driveOut, lc[2 * c + 1].driveOut);
    }
    float* const ladders = reinterpret_cast<float*>(memory.ladder.data());
    float* const sideOuts = reinterpret_cast<float*>(memory.sideOut.data());
    std::array<std::array<Eight, 4>, X> memX;
    std::array<Eight, M> unusedM{};
    std::array<Eight, X> sideOut;
    std::array<WideConsts, X> wcX;
    for (int c = 0; c < X; ++c) {
        const std::size_t e = std::size_t(8 * c);
        const __m256i ladder = _mm256_load_si256((const __m256i*)&ladderAt[e]);
        const __m256i mid = _mm256_load_si256((const __m256i*)&mids[e]);
        const __m256i side = _mm256_load_si256((const __m256i*)&sides[e]);
        const __m256 real = _mm256_castsi256_ps(_mm256_or_si256(mid, side));
        for (int i = 0; i < 4; ++i) {
            memX[c][i] = Eight(_mm256_mask_i32gather_ps(_mm256_setzero_ps(), ladders + 4 * i, ladder, real, 4));
            if constexpr (Sounding) memX[c][i] = wideSelect(Eight(real), memX[c][i], wideSplat(1.0f));
        }
        sideOut[c] = Eight(_mm256_mask_i32gather_ps(_mm256_setzero_ps(), sideOuts,
                                                    _mm256_load_si256((const __m256i*)&sideOutAt[e]),
                                                    _mm256_castsi256_ps(side), 4));
        // The sides' drive gains are 1, as are the unused lanes'.
        if constexpr (Driven) {
            const __m256i consts = _mm256_load_si256((const __m256i*)&constsAt[e]);
            const __m256 one = _mm256_set1_ps(1.0f);
            wcX[c].driveIn = Eight(_mm256_mask_i32gather_ps(one, reinterpret_cast<const float*>(&lc[0].driveIn),
                                                            consts, _mm256_castsi256_ps(mid), 4));
            wcX[c].driveOut = Eight(_mm256_mask_i32gather_ps(one, reinterpret_cast<const float*>(&lc[0].driveOut),
                                                             consts, _mm256_castsi256_ps(mid), 4));
        }
        wcX[c].first = wcX[c].fed = EightInts{};
        wcX[c].real = EightInts(_mm256_castps_si256(real));
        wcX[c].mids = EightInts(mid);
    }
    // Three chains here come out cheaper with the constants held in registers.
    using Coefs = std::conditional_t<(C >= 4), HeldCoefs, WideCoefs>;
    std::array<Coefs, M> coefsM;
    std::array<Coefs, X> coefsX;
    // Each chain lane's coefficient set, read in place; the lanes not in use read a set of 0s.
    std::array<const FilterCoefs*, 8 * C + 1> sets;
    std::fill(sets.begin() + used, sets.end() - 1, &none);
    // The sets of the lanes in `taking` at frame k, and the chains' coefficients where they hold one
    // of those lanes. Each side takes its mid's set (a lane without one puts it past the chains').
    const auto take = [&](int k, std::uint32_t taking, bool every) {
        for (std::uint32_t m = taking; m != 0; m &= m - 1) {
            const int l = std::countr_zero(m);
            const FilterCoefs* set = &r[l]->coefs[r[l]->set[std::size_t(k)]];
            sets[std::size_t(l)] = set;
            sets[std::size_t(sideAt[std::size_t(l)])] = set;
        }
        for (int c = 0; c < C; ++c) {
            if (!every && (chainLanes[std::size_t(c)] & taking) == 0) continue;
            Coefs& to = c < M ? coefsM[std::size_t(c)] : coefsX[std::size_t(c - M)];
            to.takeEight(sets.data() + 8 * c);
        }
    };
    // Every lane in use takes its set at `begin` (before `end`, as packedLaddersOf sees to), so
    // every chain does, before its first step.
    take(begin, takers[begin], true);
    const std::uint32_t later = changes & ~(std::uint32_t(1) << begin);
    Eight smallest = wideSplat(std::numeric_limits<float>::infinity());
    Eight* const least = Sounding ? &smallest : nullptr;
    for (int b = begin & ~3; b < end; b += 4) {
        std::array<std::array<Eight, 4>, C> x;
        for (int c = 0; c < C; ++c) {
            for (int l = 0; l < 4; ++l) {
                const int p = 8 * c + l;
                const float* low = c < M ? r[p]->feedMid.data() : from[std::size_t(p)];
                const float* high = c < M ? r[p + 4]->feedMid.data() : from[std::size_t(p + 4)];
                x[c][l] = joined(load4(low + b), load4(high + b));
            }
            wideTranspose(x[c]);
        }
        for (int j = 0; j < 4; ++j) {
            const int k = b + j;
            const std::size_t jj = std::size_t(j);
            if (k < begin || k >= end) {
                for (auto& f : x) f[jj] = Eight{};
                continue;
            }
            if ((later >> k) & 1) take(k, takers[k], false);
            if constexpr (M > 0) {
                std::array<Eight, M> frame;
                for (int c = 0; c < M; ++c) frame[c] = x[c][jj];
                wideStep<M, true, Driven, true>(memM, unusedM, coefsM, wcM, k, frame, least);
                for (int c = 0; c < M; ++c) x[c][jj] = frame[c];
            }
            std::array<Eight, X> frame;
            for (int c = 0; c < X; ++c) frame[c] = x[M + c][jj];
            wideStep<X, true, Driven, Sounding>(memX, sideOut, coefsX, wcX, k, frame, least);
            for (int c = 0; c < X; ++c) x[M + c][jj] = frame[c];
        }
        for (int c = 0; c < C; ++c) {
            wideTranspose(x[c]);
            const auto at = [&](int p) { return c < M ? out[p].mid.data() : to[std::size_t(p)]; };
            for (int l = 0; l < 4; ++l) {
                store4(at(8 * c + l) + b, lowHalf(x[c][std::size_t(l)]));
                store4(at(8 * c + 4 + l) + b, highHalf(x[c][std::size_t(l)]));
            }
        }
    }
    if (Sounding && belowFlush(smallest)) return false;
    // The sides' outputs only, as wideLadders counts them.
    if (Sounding && sideFell(out, moves, begin, end)) return false;
    for (int c = 0; c < M; ++c) {
        for (int i = 0; i < 4; ++i) {
            memory.ladder[4 * c][i] = lowHalf(memM[c][i]);
            memory.ladder[4 * c + 2][i] = highHalf(memM[c][i]);
        }
    }
    alignas(32) std::array<std::array<float, 8 * X>, 4> stages;
    alignas(32) std::array<float, 8 * X> lastOut;
    for (int c = 0; c < X; ++c) {
        for (int i = 0; i < 4; ++i) _mm256_store_ps(&stages[i][8 * c], __m256(memX[c][i]));
        if constexpr (!Sounding) _mm256_store_ps(&lastOut[8 * c], __m256(sideOut[c]));
    }
    for (int e = 0; e < used - 8 * M; ++e) {
        const std::size_t q = std::size_t(e);
        for (int i = 0; i < 4; ++i) ladders[ladderAt[q] + 4 * i] = stages[i][q];
        // Where every side moved on at each frame, its last output is its output at the last frame.
        if (sides[q] != 0)
            sideOuts[sideOutAt[q]] = Sounding ? out[sideOutAt[q]].side[std::size_t(end - 1)] : lastOut[q];
    }
    return true;
}

// packedLadders with the chains as few as hold the lanes that may move; false where that is no
// fewer than wideLadders takes, or no chain would hold mids alone.
template <int V, bool Driven>
bool packedLaddersOf(const FilterRun* const* r, int count, int begin, int end, const std::array<LaneConsts, V>& lc,
                     LaneMemory<V>& memory, const std::uint32_t* takers, std::uint32_t changes, Filtered* out) {
    if (begin >= end) return false;  // no frame to take a set at
    // Each side's feeds go to its outputs as the sides that stay pass them (the chains overwrite
    // the others'), and their magnitudes' bits tell whether it may move on: the bits of a lane's
    // feeds taken together, then their signs dropped.
    std::uint32_t sounding = 0;  // by lane, the sides whose last output sounds
    for (int g = 0; g < V; ++g) sounding |= std::uint32_t(laneBits(memory.sideOut[g] != 0.0f)) << (4 * g);
    const __m256i magnitude = _mm256_set1_epi32(0x7fffffff);
    std::uint32_t fed = 0;  // by lane, the sides whose feed sounds
    const auto mark = [&](int l, __m256i bits) { fed |= std::uint32_t(_mm256_testz_si256(bits, magnitude) == 0) << l; };
    if (begin == 0 && end == kFilterRunFrames) {
        // The common run of every frame: no frame to mask, and the four blocks in registers.
        for (int l = 0; l < count; ++l) {
            const float* feed = r[l]->feedSide.data();
            float* to = out[l].side.data();
            __m256 bits = _mm256_setzero_ps();
#pragma GCC unroll 4
            for (int b = 0; b < kFilterRunFrames; b += 8) {
                const __m256 x = _mm256_loadu_ps(feed + b);
                _mm256_storeu_ps(to + b, x);
                bits = _mm256_or_ps(bits, x);
            }
            mark(l, _mm256_castps_si256(bits));
        }
    } else {
        alignas(32) std::array<std::int32_t, kFilterRunFrames> inRun;
        for (int k = 0; k < kFilterRunFrames; ++k) inRun[std::size_t(k)] = k >= begin && k < end ? -1 : 0;
        for (int l = 0; l < count; ++l) {
            __m256 bits = _mm256_setzero_ps();
            for (int b = begin & ~7; b < end; b += 8) {
                const std::size_t i = std::size_t(b);
                const __m256 x =
                    _mm256_and_ps(_mm256_loadu_ps(&r[l]->feedSide[i]), _mm256_load_ps((const float*)&inRun[i]));
                _mm256_storeu_ps(&out[l].side[i], x);
                bits = _mm256_or_ps(bits, x);
            }
            mark(l, _mm256_castps_si256(bits));
        }
    }
    const std::uint32_t lanes = (std::uint32_t(1) << count) - 1;  // count is at most kFilterLanes
    const std::uint32_t moves = (sounding | fed) & lanes;         // by lane, the sides that may move on
    const int sides = std::popcount(moves);
    // Every side that may move on has a last output that sounds.
    const bool allSound = (fed & ~sounding & lanes) == 0;
    const int m = count / 8;
    const int x = (count - 8 * m + sides + 7) / 8;
    if (x == 0 || !(m + x < V || (m > 0 && m + x <= V))) return false;
    bool done = false;
    const auto pick = [&]<int M, int X>() {
        if (!done && m == M && x == X) {
            if (!allSound ||
                !packedLadders<V, M, X, Driven, true>(r, count, moves, begin, end, lc, memory, takers, changes, out))
                packedLadders<V, M, X, Driven, false>(r, count, moves, begin, end, lc, memory, takers, changes, out);
            done = true;
        }
    };
    // The shapes that can pay: a group of V holds more than 4 * (V - 1) runs.
    if constexpr (V == 2) {
        pick.template operator()<0, 1>();
        pick.template operator()<1, 1>();
    } else if constexpr (V == 3) {
        pick.template operator()<1, 1>();
        pick.template operator()<1, 2>();
    } else if constexpr (V == 4) {
        pick.template operator()<1, 1>();
        pick.template operator()<1, 2>();
        pick.template operator()<1, 3>();
        pick.template operator()<2, 1>();
        pick.template operator()<2, 2>();
    }
    return done;
}

TARVEL_TARGET_END

// The lanes' values by lane.
std::array<float, 4> byLane(Four x) {
    std::array<float, 4> a;
    store4(a.data(), x);
    return a;
}

// Four lanes' values of a field of their voices' filter memory, read in place; the lanes from
// `lanes` on hold no run and read 0.
Four lanesOf(const FilterRun* const* r, int lanes, std::array<float, 2> VoiceCore::*field, int i) {
    const std::size_t s = std::size_t(i);
    const auto at = [&](int l) { return l < lanes ? (r[l]->voice->*field)[s] : 0.0f; };
    return Four{at(0), at(1), at(2), at(3)};
}
// And back into the voices, in place.
void keepLanes(const FilterRun* const* r, int lanes, std::array<float, 2> VoiceCore::*field, int i, Four x) {
    const auto a = byLane(x);
    for (int l = 0; l < std::min(lanes, 4); ++l) (r[l]->voice->*field)[std::size_t(i)] = a[std::size_t(l)];
}
// A ladder's four stages of four lanes, by stage: the lanes' rows in their voices turned into
// columns, as lanesOf reads them.
std::array<Four, 4> lanesOf(const FilterRun* const* r, int lanes, std::array<float, 4> VoiceCore::*field) {
    static constexpr std::array<float, 4> rest{};
    std::array<Four, 4> x;
    for (int l = 0; l < 4; ++l) x[std::size_t(l)] = load4((l < lanes ? r[l]->voice->*field : rest).data());
    transpose(x[0], x[1], x[2], x[3]);
    return x;
}
void keepLanes(const FilterRun* const* r, int lanes, std::array<float, 4> VoiceCore::*field, std::array<Four, 4> x) {
    transpose(x[0], x[1], x[2], x[3]);
    for (int l = 0; l < std::min(lanes, 4); ++l) store4((r[l]->voice->*field).data(), x[std::size_t(l)]);
}

// No side of the runs moves on over frames begin .. end - 1: each last output is 0, and each feed.
template <std::size_t V>
bool quietSides(const FilterRun* const* r, int count, int begin, int end, const std::array<Four, V>& sideOut) {
    FourInts sounding{};
    for (const Four& s : sideOut) sounding |= s != 0.0f;
    if (anyLane(sounding)) return false;
    for (int l = 0; l < count; ++l) {
        std::uint32_t bits = 0;
        for (int k = begin; k < end; ++k) bits |= std::bit_cast<std::uint32_t>(r[l]->feedSide[std::size_t(k)]) << 1;
        if (bits != 0) return false;
    }
    return true;
}

// Up to 4 * V runs of one kind of filter in lanes, then each one's output stage.
template <int V, bool Ladder>
void filterGroups(FilterRun* const* given, int count, bool wide) {
    constexpr int kLanes = 4 * V;
    // Lanes without a run take a run with no frames.
    static const FilterRun idle{};
    std::array<const FilterRun*, kLanes> r;
    r.fill(&idle);
    for (int l = 0; l < count; ++l) r[std::size_t(l)] = given[l];

    // By frame, the lanes that take another set there: read only at the frames `changes` marks,
    // where some lane does.
    std::array<std::uint32_t, kFilterRunFrames> takers;
    std::uint32_t changes = 0;
    std::uint32_t common = ~std::uint32_t(0);  // the frames where every lane with frames takes one
    std::uint32_t taking = 0;                  // the lanes with frames
    std::array<std::uint32_t, 16> takes;       // by lane, its frames that take one
    int begin = kFilterRunFrames, end = 0, lastFirst = 0, firstFed = kFilterRunFrames;
    bool driven = false;
    // The common case: every run has the first run's frames, and each lane takes its sets within them.
    const int leadFirst = r[0]->first, leadFed = r[0]->fed;
    std::uint32_t differ = 1;
    if (leadFirst < leadFed) {
        const std::uint32_t own = (~std::uint32_t(0) >> (kFilterRunFrames - (leadFed - leadFirst))) << leadFirst;
        const std::uint32_t start = std::uint32_t(1) << leadFirst;
        differ = 0;
        for (int l = 0; l < count; ++l) {
            const FilterRun& run = *r[std::size_t(l)];
            differ |= std::uint32_t(run.first ^ leadFirst) | std::uint32_t(run.fed ^ leadFed);
            const std::uint32_t t = (run.setChanges | start) & own;
            takes[std::size_t(l)] = t;
            changes |= t;
            common &= t;
        }
        taking = ~std::uint32_t(0) >> (32 - count);
    }
    if (differ == 0) {
        begin = lastFirst = leadFirst;
        end = firstFed = leadFed;
    } else {
        changes = taking = 0;
        common = ~std::uint32_t(0);
        for (int l = 0; l < count; ++l) {
            const FilterRun& run = *r[std::size_t(l)];
            begin = std::min(begin, run.first);
            end = std::max(end, run.fed);
            lastFirst = std::max(lastFirst, run.first);
            firstFed = std::min(firstFed, run.fed);
            takes[std::size_t(l)] = 0;
            if (run.first >= run.fed) continue;
            // Each lane's first frame takes its set whatever came before it. Frames first .. fed - 1
            // are 1 to 32 bits.
            const std::uint32_t own = (~std::uint32_t(0) >> (kFilterRunFrames - (run.fed - run.first))) << run.first;
            const std::uint32_t t = (run.setChanges | (std::uint32_t(1) << run.first)) & own;
            takes[std::size_t(l)] = t;
            changes |= t;
            common &= t;
            taking |= 1u << l;
        }
    }
    if (changes == common) {
        // The common case: every lane with frames takes its sets at the same frames.
        for (std::uint32_t m = changes; m != 0; m &= m - 1) takers[std::size_t(std::countr_zero(m))] = taking;
    } else if constexpr (V < 3) {
        // Few lanes: each lane's frames set one by one.
        takers.fill(0);
        for (int l = 0; l < count; ++l)
            for (std::uint32_t t = takes[std::size_t(l)]; t != 0; t &= t - 1)
                takers[std::size_t(std::countr_zero(t))] |= 1u << l;
    } else {
        // A frame's lanes from the lanes' frames: its bit shifted to each lane's sign, the sixteen
        // signs packed to bytes and read as one mask. The lanes past the count take none.
        for (int l = count; l < 16; ++l) takes[std::size_t(l)] = 0;
        std::array<FourInts, 4> t;
        std::memcpy(t.data(), takes.data(), sizeof t);
        for (std::uint32_t m = changes; m != 0; m &= m - 1) {
            const int k = std::countr_zero(m);
            const int s = 31 - k;
            const __m128i lo = _mm_packs_epi32(__m128i(t[0] << s), __m128i(t[1] << s));
            const __m128i hi = _mm_packs_epi32(__m128i(t[2] << s), __m128i(t[3] << s));
            takers[std::size_t(k)] = std::uint32_t(_mm_movemask_epi8(_mm_packs_epi16(lo, hi)));
        }
    }
    // Every run has the same frames: the first ones and the last ones all alike.
    const bool allLive = lastFirst == begin && firstFed == end;

    std::array<LaneConsts, V> lc;
    LaneMemory<V> mem;
    // The wide ladders' memory goes through `mem` only where a form that reads it runs: the sides'
    // last outputs go first, as they pick the form.
    bool held = false;
    const auto hold = [&] {
        if (!held) wideLadderMemoryOf(r.data(), count, mem);
        held = true;
    };
    for (int g = 0; g < V; ++g) {
        LaneConsts& ln = lc[std::size_t(g)];
        const FilterRun* const* rg = r.data() + 4 * g;
        // Each kind moves only its own memory, read straight from the voices: the other's stays there.
        const int lanes = count - 4 * g;
        if constexpr (Ladder) {
            if (!wide) {
                mem.ladder[std::size_t(2 * g)] = lanesOf(rg, lanes, &VoiceCore::ladderMid);
                mem.ladder[std::size_t(2 * g + 1)] = lanesOf(rg, lanes, &VoiceCore::ladderSide);
            }
            const auto out = [&](int l) { return l < lanes ? rg[l]->voice->ladderSideOut : 0.0f; };
            mem.sideOut[std::size_t(g)] = Four{out(0), out(1), out(2), out(3)};
        } else {
            for (int i = 0; i < 2; ++i) {
                mem.svf[std::size_t(2 * g)][std::size_t(i)] = lanesOf(rg, lanes, &VoiceCore::svfMid, i);
                mem.svf[std::size_t(2 * g + 1)][std::size_t(i)] = lanesOf(rg, lanes, &VoiceCore::svfSide, i);
            }
        }
        const Four drive{rg[0]->drive, rg[1]->drive, rg[2]->drive, rg[3]->drive};
        ln.driveIn = (Ladder ? 3.0f : 4.0f) * drive + 1.0f;
        ln.driveOut = 1.5f * drive + 1.0f;
        // A ladder whose gains are 1 leaves every value as it is: it goes as one without drive. The
        // lanes without a run hold a drive of 0.
        driven = driven || anyLane(Ladder ? (ln.driveIn != 1.0f) | (ln.driveOut != 1.0f) : drive > 0.0f);
        if constexpr (!Ladder) {
            ln.driven = drive > 0.0f;
            const FourInts type{rg[0]->filter, rg[1]->filter, rg[2]->filter, rg[3]->filter};
            ln.low = type == std::int32_t(FilterType::LOWPASS);
            ln.high = type == std::int32_t(FilterType::HIGHPASS);
            ln.band = type == std::int32_t(FilterType::BANDPASS);
        } else {
            ln.driven = ln.low = ln.high = ln.band = FourInts{};  // the ladders read none of them
        }
        // Only a lane that may step outside its frames reads them.
        if (!allLive) {
            ln.first = FourInts{rg[0]->first, rg[1]->first, rg[2]->first, rg[3]->first};
            ln.fed = FourInts{rg[0]->fed, rg[1]->fed, rg[2]->fed, rg[3]->fed};
        }
        // The lanes' numbers against the count, four at a time.
        ln.real = FourInts{4 * g, 4 * g + 1, 4 * g + 2, 4 * g + 3} < count;
        ln.idle = ~ln.real;
    }

    std::array<Filtered, kLanes> out;
    const auto run = [&]<bool AllLive, bool Driven>() {
        if constexpr (Ladder) {
            if (wide) {
                if constexpr (AllLive) {
                    if (quietSides(r.data(), count, begin, end, mem.sideOut)) {
                        hold();
                        wideMids<V, Driven>(r.data(), begin, end, lc, mem, takers.data(), changes, out.data());
                        return;
                    }
                    FourInts sounding = lc[0].idle | (mem.sideOut[0] != 0.0f);
                    for (int g = 1; g < V; ++g) sounding &= lc[g].idle | (mem.sideOut[g] != 0.0f);
                    // This form keeps the voices' memory itself.
                    if (everyLane(sounding) && wideLadders<V, true, Driven, true>(r.data(), begin, end, lc, mem,
                                                                                  takers.data(), changes, out.data()))
                        return;
                    hold();
                    if (packedLaddersOf<V, Driven>(r.data(), count, begin, end, lc, mem, takers.data(), changes,
                                                   out.data()))
                        return;
                }
                hold();
                wideLadders<V, AllLive, Driven, false>(r.data(), begin, end, lc, mem, takers.data(), changes,
                                                       out.data());
                return;
            }
        }
        filterLanes<V, Ladder, AllLive, Driven>(r.data(), begin, end, lc, mem, takers.data(), changes, out.data());
    };
    if (allLive) {
        if (driven) run.template operator()<true, true>();
        else run.template operator()<true, false>();
    } else {
        if (driven) run.template operator()<false, true>();
        else run.template operator()<false, false>();
    }

    // Each kind moves only its own memory: it goes straight back to the voices, the other's stays there.
    if (Ladder && held) keepWideLadderMemory(r.data(), count, mem);
    for (int g = 0; g < V; ++g) {
        const FilterRun* const* rg = r.data() + 4 * g;
        const int lanes = count - 4 * g;
        if constexpr (Ladder) {
            if (!wide) {
                keepLanes(rg, lanes, &VoiceCore::ladderMid, mem.ladder[std::size_t(2 * g)]);
                keepLanes(rg, lanes, &VoiceCore::ladderSide, mem.ladder[std::size_t(2 * g + 1)]);
                const auto so = byLane(mem.sideOut[std::size_t(g)]);
                for (int l = 0; l < std::min(lanes, 4); ++l) rg[l]->voice->ladderSideOut = so[std::size_t(l)];
            }
        } else {
            for (int i = 0; i < 2; ++i) {
                keepLanes(rg, lanes, &VoiceCore::svfMid, i, mem.svf[std::size_t(2 * g)][std::size_t(i)]);
                keepLanes(rg, lanes, &VoiceCore::svfSide, i, mem.svf[std::size_t(2 * g + 1)][std::size_t(i)]);
            }
        }
    }
    if (wide) wideFinishLanes(given, count, out.data());
    else
        for (int l = 0; l < count; ++l) finishLane(*given[l], out[std::size_t(l)], false);
}

template <int V>
void filterGroups(FilterRun* const* given, int count, bool wide) {
    if (given[0]->ladder) filterGroups<V, true>(given, count, wide);
    else filterGroups<V, false>(given, count, wide);
}

}  // namespace
}  // namespace voicefilter

void filterFrame(Voice& v, const FilterCoefs& k, FilterType filter, float drive, bool velocityAmp, const FrameFeed& in,
                 float& mid, float& side) {
    voicefilter::FilterMemory fm = voicefilter::filterMemoryOf(v);
    voicefilter::frameThrough(v, k, filter, drive, velocityAmp, fm, in, mid, side);
    voicefilter::keepFilterMemory(v, fm);
    v.mid = mid;
    v.side = side;
}

bool wideFilterLanes() {
    return voicefilter::kFma;
}

void filterRuns(FilterRun* const* given, int count, bool wide) {
    if (count == 1) {
        voicefilter::filterAlone(*given[0], wide);
    } else if (count <= 4) {
        voicefilter::filterGroups<1>(given, count, wide);
    } else if (count <= 8) {
        voicefilter::filterGroups<2>(given, count, wide);
    } else if (count <= 12) {
        voicefilter::filterGroups<3>(given, count, wide);
    } else if (wide && given[0]->ladder) {
        // Each group's chain waits on its own latencies: a fourth group fills their gaps, where a
        // second pass would wait through the same chain again.
        voicefilter::filterGroups<4, true>(given, count, true);
    } else {
        voicefilter::filterGroups<3>(given, 12, wide);
        filterRuns(given + 12, count - 12, wide);
    }
}

void filterRuns(FilterRun* const* given, int count) { filterRuns(given, count, wideFilterLanes()); }

void ParkedFilters::filterAll() {
    std::array<FilterRun*, kFilterLanes> group{};
    for (const bool ladder : {true, false}) {
        int n = 0;
        for (int i = 0; i < count; ++i) {
            FilterRun& run = runs[std::size_t(i)];
            if (run.ladder != ladder) continue;
            group[std::size_t(n++)] = &run;
            if (n == kFilterLanes) {
                filterRuns(group.data(), n);
                n = 0;
            }
        }
        if (n > 0) filterRuns(group.data(), n);
    }
    count = 0;
}

}  // namespace kelvo
