// A track strip over a run of frames, stage by stage, when every frame takes the full chain, or
// at once when every frame rests or sleeps.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

#include <immintrin.h>

#include "engine/engine_state.h"
#include "engine/meters.h"
#include "engine/playback_modulation.h"
#include "engine/target_region.h"
#include "engine/track_params.h"
#include "engine/track_strip.h"
#include "engine/track_strip_stages.h"

namespace kelvo {

namespace stripstage {

namespace {

// The flush and the rounded decay are both monotone, so each goes through the max: a frame's
// peak is the largest of the peak coming in, decayed once a frame, and each level of the run
// (flushed), decayed once for each frame after its own. The levels' decays within four frames
// take two vector steps off the chain; the chain keeps four products a block, which need no
// flush while the fourth stays at or above its threshold. A block whose levels all stay at or
// below its fourth product only decays and takes the products alone; two such blocks take one
// test, where the eighth product at or above the threshold keeps the fourth there too. The
// frame before the last stays in a local: `before` could alias the levels.
template <bool kMagnitudes>
[[gnu::always_inline]] inline float peakRunBody(float peak, const float* level, int n, float& before) {
    using dsp::Four;
    // The levels as given, or their magnitudes (kMagnitudes).
    const auto load = [level](int k) {
        const Four x = dsp::load4(level + k);
        return kMagnitudes ? (Four)((dsp::FourInts)x & 0x7fffffff) : x;
    };
    const auto at = [level](int k) { return kMagnitudes ? std::fabs(level[k]) : level[k]; };
    const auto decay = [](Four x) { return dsp::flush4(x * kPeakDecay); };
    const Four zero = {0, 0, 0, 0};
    float last = peak;
    int k = 0;
    if (!std::isnan(peak)) {
        for (; k + 4 <= n; k += 4) {
            const Four x = load(k);
            float c1 = peak * kPeakDecay, c2 = c1 * kPeakDecay, c3 = c2 * kPeakDecay, c4 = c3 * kPeakDecay;
            if (k + 8 <= n) {
                const float c5 = c4 * kPeakDecay, c6 = c5 * kPeakDecay, c7 = c6 * kPeakDecay, c8 = c7 * kPeakDecay;
                const Four y = load(k + 4);
                if (c8 >= 1e-20f && _mm_movemask_ps(__m128((x <= c4) & (y <= c8))) == 15) {
                    last = c7;
                    peak = c8;
                    k += 4;
                    continue;
                }
            }
            // Four levels at or below the fourth product (none NaN) leave each frame's max to its
            // product, which needs no flush: the peak only decays.
            if (c4 >= 1e-20f && _mm_movemask_ps(__m128(x <= c4)) == 15) {
                last = c3;
                peak = c4;
                continue;
            }
            // A NaN's place in the max decides what it gives: those frames go one by one.
            if (_mm_movemask_ps(__m128(x != x)) != 0) break;
            Four a = dsp::flush4(x);
            a = _mm_max_ps(a, decay(__builtin_shufflevector(zero, a, 0, 4, 5, 6)));
            a = _mm_max_ps(a, decay(decay(__builtin_shufflevector(zero, a, 0, 1, 4, 5))));
            if (!(c4 >= 1e-20f)) {
                c1 = dsp::flush(peak * kPeakDecay);
                c2 = dsp::flush(c1 * kPeakDecay);
                c3 = dsp::flush(c2 * kPeakDecay);
                c4 = dsp::flush(c3 * kPeakDecay);
            }
            last = std::max(c3, a[2]);
            peak = std::max(c4, a[3]);
        }
    }
    for (; k < n; ++k) {
        last = peak;
        peak = dsp::flush(std::max(peak * kPeakDecay, at(k)));
    }
    before = last;
    return peak;
}

// The same operations in the three-operand encoding: the chain's products need no copies.
template <bool kMagnitudes>
[[gnu::target("avx2")]] float peakRunEncoded(float peak, const float* level, int n, float& before) {
    return peakRunBody<kMagnitudes>(peak, level, n, before);
}

}  // namespace

float peakRun(float peak, const float* level, int n, float& before, bool encoded) {
    return encoded ? peakRunEncoded<false>(peak, level, n, before) : peakRunBody<false>(peak, level, n, before);
}

float magnitudePeakRun(float peak, const float* x, int n, float& before, bool encoded) {
    return encoded ? peakRunEncoded<true>(peak, x, n, before) : peakRunBody<true>(peak, x, n, before);
}

float peakRun(float peak, const float* level, int n, float& before) {
    return peakRun(peak, level, n, before, dsp::kAvx2);
}

// A float compares unequal to 0 (NaN included) exactly when a bit below its sign is set: the run's
// bits are gathered four frames at a time and their signs dropped once.
namespace {

// silentRun eight frames at a time, where the processor has the wider registers.
[[gnu::target("avx2")]] bool silentRunWide(const float* mid, const float* side, int n) {
    __m256i any = _mm256_setzero_si256();
    int k = 0;
    for (; k + 8 <= n; k += 8)
        any = _mm256_or_si256(any, _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(mid + k)),
                                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(side + k))));
    bool heard = _mm256_testz_si256(any, _mm256_set1_epi32(0x7fffffff)) == 0;
    for (; k < n; ++k) heard = heard || mid[k] != 0 || side[k] != 0;
    return !heard;
}

}  // namespace

bool silentRun(const float* mid, const float* side, int n) { return silentRun(mid, side, n, dsp::kAvx2); }

bool silentRun(const float* mid, const float* side, int n, bool wide) {
    using dsp::load4;
    if (wide) return silentRunWide(mid, side, n);
    dsp::FourInts any = {0, 0, 0, 0};
    int k = 0;
    for (; k + 4 <= n; k += 4) any |= (dsp::FourInts)load4(mid + k) | (dsp::FourInts)load4(side + k);
    any &= 0x7fffffff;
    bool heard = (any[0] | any[1] | any[2] | any[3]) != 0;
    for (; k < n; ++k) heard = heard || mid[k] != 0 || side[k] != 0;
    return !heard;
}

namespace {

// std::fill four frames to a store: the compiler leaves the run lengths' fills a frame at a time.
void fillFrames(float* first, float* last, float value) {
    const dsp::Four four = {value, value, value, value};
    for (; last - first >= 4; first += 4) dsp::store4(first, four);
    for (; first != last; ++first) *first = value;
}

// Every frame of a run's array (kRunFrames of them) to `value`: a fixed count of stores, the frames
// past the run's unread.
void fillRun(float* values, float value) {
    const dsp::Four four = {value, value, value, value};
    for (int k = 0; k < kRunFrames; k += 4) dsp::store4(values + k, four);
}

// No frame of the run has input for the track: the voices' run leaves the rows of a track no
// voice added to at +0, so only the others need looking at.
bool silentRows(const RunScratch& run, int track, int n) {
    return ((run.summedTracks >> track) & 1) == 0 || silentRun(run.mid[track].data(), run.side[track].data(), n);
}

TARVEL_TARGET_BEGIN("avx2")

// Frames from .. n - 1 of column j of the run's list, eight frames to a gather where the
// processor has AVX2; returns the frame where it stopped.
[[gnu::noinline]] int columnWide(const RunScratch& run, int j, float* to, int from, int n) {
    constexpr int kRow = int(sizeof run.values[0] / sizeof(float));
    const __m256i rows = _mm256_setr_epi32(0, kRow, 2 * kRow, 3 * kRow, 4 * kRow, 5 * kRow, 6 * kRow, 7 * kRow);
    const auto eight = [&](int k) {
        _mm256_storeu_ps(to + k, _mm256_i32gather_ps(&run.values[std::size_t(k)][std::size_t(j)], rows, 4));
    };
    int k = from;
    for (; k + 8 <= n; k += 8) eight(k);
    // The last few as one more eight ending on the run's last frame: a frame taken twice is taken
    // alike.
    if (k < n && n - 8 >= from) {
        eight(n - 8);
        k = n;
    }
    return k;
}

TARVEL_TARGET_END

// Frames from .. n - 1 of column j of the run's list to `to`.
void columnOf(const RunScratch& run, int j, float* to, int from, int n) {
    int k = dsp::kAvx2 ? columnWide(run, j, to, from, n) : from;
    for (; k < n; ++k) to[k] = run.values[std::size_t(k)][std::size_t(j)];
}

// Frames 1 .. n - 1 of column j, a NaN taking `field`, bounded to 0..1 as dsp::bounded does where
// `bound`: four frames at a time.
void laneColumn(const RunScratch& run, int j, float field, bool bound, float* column, int n) {
    float lanes[kRunFrames];
    columnOf(run, j, lanes, 1, n);
    const dsp::Four fields = dsp::Four{} + field, zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
    int k = 1;
    for (; k + 4 <= n; k += 4) {
        const dsp::Four lane = dsp::load4(lanes + k);
        dsp::Four x = dsp::select4(lane == lane, lane, fields);
        if (bound) x = dsp::select4(x >= 0.0f, dsp::select4(x > 1.0f, one, x), zero);
        dsp::store4(column + k, x);
    }
    for (; k < n; ++k) {
        const float x = std::isnan(lanes[k]) ? field : lanes[k];
        column[k] = bound ? dsp::bounded(x, 0.0f, 1.0f) : x;
    }
}

// What each frame of the run plays with, read as the frame would read it; the sends apart.
struct RunValues {
    float gain[kRunFrames], panLeft[kRunFrames], panRight[kRunFrames];
    float duckAmount[kRunFrames], duckRelease[kRunFrames];
    float highHz[kRunFrames], lowHz[kRunFrames];
    float drive[kRunFrames], bits[kRunFrames], crushRate[kRunFrames];
    float modMix[kRunFrames], width[kRunFrames], monoHz[kRunFrames];
    float send1[kRunFrames], send2[kRunFrames];
    // Bit t: every frame holds frame 0's value of target t (a target the run's Lanes do not move).
    std::uint64_t still = 0;
    bool stays(int t) const { return ((still >> t) & 1) != 0; }

    // Every frame of the n holds frame 0's values, the sends apart.
    void holdAll(int n) {
        if (dsp::kAvx2) holdAllWide(n);
        else if (n <= kRunFrames / 2) holdAllOf<kRunFrames / 2>();
        else holdAllOf<kRunFrames>();
    }
    // Every frame of the n holds frame 0's values of a resting strip.
    void holdRest(int n) {
        if (dsp::kAvx2) holdRestWide(n);
        else if (n <= kRunFrames / 2) holdRestOf<kRunFrames / 2>();
        else holdRestOf<kRunFrames>();
    }
    // The first kCount frames, a fixed count of stores.
    template <int kCount>
    void holdAllOf() {
        for (float* values : {gain, panLeft, panRight, duckAmount, duckRelease, highHz, lowHz, drive, bits, crushRate,
                              modMix, width, monoHz})
            fillFrom<kCount>(values);
    }
    template <int kCount>
    void holdRestOf() {
        for (float* values : {gain, panLeft, panRight, duckAmount, duckRelease, modMix, crushRate})
            fillFrom<kCount>(values);
    }
    // Four frames to a store, frame 0 rewritten with its own value. By default the whole array.
    template <int kCount = kRunFrames>
    static void fillFrom(float* values) {
        static_assert(kCount % 4 == 0 && kCount <= kRunFrames);
        const float value = values[0];
        const dsp::Four first = {value, value, value, value};
        for (int k = 0; k < kCount; k += 4) dsp::store4(values + k, first);
    }
    // holdAll eight frames to a store, where the processor has the wider registers.
    [[gnu::target("avx2")]] void holdAllWide(int n) {
        if (n <= kRunFrames / 2) holdAllWideOf<kRunFrames / 2>();
        else holdAllWideOf<kRunFrames>();
    }
    // holdRest eight frames to a store, where the processor has the wider registers.
    [[gnu::target("avx2")]] void holdRestWide(int n) {
        if (n <= kRunFrames / 2) holdRestWideOf<kRunFrames / 2>();
        else holdRestWideOf<kRunFrames>();
    }
    template <int kCount>
    [[gnu::target("avx2")]] void holdRestWideOf() {
        static_assert(kCount % 8 == 0 && kCount <= kRunFrames);
        for (float* values : {gain, panLeft, panRight, duckAmount, duckRelease, modMix, crushRate}) {
            const __m256 value = _mm256_set1_ps(values[0]);
            for (int k = 0; k < kCount; k += 8) _mm256_storeu_ps(values + k, value);
        }
    }
    template <int kCount>
    [[gnu::target("avx2")]] void holdAllWideOf() {
        static_assert(kCount % 8 == 0 && kCount <= kRunFrames);
        for (float* values : {gain, panLeft, panRight, duckAmount, duckRelease, highHz, lowHz, drive, bits, crushRate,
                              modMix, width, monoHz}) {
            const __m256 value = _mm256_set1_ps(values[0]);
            for (int k = 0; k < kCount; k += 8) _mm256_storeu_ps(values + k, value);
        }
    }
};

// The gain and pan targets and the duck, which every frame reads, resting or not.
void readMixValues(EngineState& s, int track, TrackStrip& strip, const Track& tr, std::uint64_t sources, RunValues& v,
                   int k, std::uint64_t targets) {
    const auto reads = [targets](int target) { return ((targets >> target) & 1) != 0; };
    if (reads(kLevel) || reads(kTrim)) v.gain[k] = gainTarget(s, track, strip, tr, sources);
    if (reads(kPan)) panTargets(s, track, strip, sources, v.panLeft[k], v.panRight[k]);
    if (reads(kDuckAmount)) v.duckAmount[k] = stripValue(s, track, sources, kDuckAmount, tr.duckAmount);
    if (reads(kDuckRelease)) v.duckRelease[k] = stripValue(s, track, sources, kDuckRelease, tr.duckRelease);
}

// Only the values of `targets` (bit t: target t) are read; the others keep what frame k holds.
void readValues(EngineState& s, int track, TrackStrip& strip, const Track& tr, std::uint64_t sources, RunValues& v,
                int k, std::uint64_t targets = ~std::uint64_t(0)) {
    const auto value = [&](int target, float field) { return stripValue(s, track, sources, target, field); };
    const auto reads = [targets](int target) { return ((targets >> target) & 1) != 0; };
    readMixValues(s, track, strip, tr, sources, v, k, targets);
    if (reads(kHighpass)) v.highHz[k] = value(kHighpass, tr.highpass);
    if (reads(kLowpass)) v.lowHz[k] = value(kLowpass, tr.lowpass);
    if (reads(kDrive)) v.drive[k] = dsp::bounded(value(kDrive, tr.drive), 0.0f, 1.0f);
    if (reads(kCrushBits)) v.bits[k] = dsp::bounded(value(kCrushBits, tr.crushBits), 0.0f, 1.0f);
    if (reads(kCrushRate)) v.crushRate[k] = dsp::bounded(value(kCrushRate, tr.crushRate), 0.0f, 1.0f);
    if (reads(kModMix)) v.modMix[k] = value(kModMix, tr.modMix);
    if (reads(kWidth)) v.width[k] = value(kWidth, tr.width);
    if (reads(kMonoBelow)) v.monoHz[k] = value(kMonoBelow, tr.monoBelow);
}

// out = a + b + c frame by frame (that order), eight frames at a time where the processor has the
// wider registers, the frames left after them one by one.
[[gnu::target("avx2")]] void threeSumsWide(const float* a, const float* b, const float* c, float* out, int n) {
    int k = 0;
    for (; k + 8 <= n; k += 8)
        _mm256_storeu_ps(out + k, _mm256_add_ps(_mm256_add_ps(_mm256_loadu_ps(a + k), _mm256_loadu_ps(b + k)),
                                                _mm256_loadu_ps(c + k)));
    for (; k < n; ++k) out[k] = a[k] + b[k] + c[k];
}

// The sends of a run from the track's send amounts of each frame, with the buses' performance
// values frame by frame from the run's list, as sendAmounts adds them. Those values are the same
// for every track of the run: the first track to ask keeps them for the others. Where none of the
// three the sends read moves, each frame adds their held values.
void sendRun(EngineState& s, const float* send1, const float* send2, RunValues& v, int n) {
    const RunScratch& run = s.run;
    StripState::RunSends& sends = s.strips.runSends;
    static_assert(std::tuple_size_v<decltype(sends.boostI)> == kRunFrames);
    using dsp::Four;
    using dsp::load4;
    float *boostI = sends.boostI.data(), *boostII = sends.boostII.data(), *wash = sends.wash.data();
    const auto add = [&] {
        if (dsp::kAvx2) {
            threeSumsWide(send1, boostI, wash, v.send1, n);
            threeSumsWide(send2, boostII, wash, v.send2, n);
            return;
        }
        int k = 0;
        for (; k + 4 <= n; k += 4) {
            dsp::store4(v.send1 + k, load4(send1 + k) + load4(boostI + k) + load4(wash + k));
            dsp::store4(v.send2 + k, load4(send2 + k) + load4(boostII + k) + load4(wash + k));
        }
        for (; k < n; ++k) {
            v.send1[k] = send1[k] + boostI[k] + wash[k];
            v.send2[k] = send2[k] + boostII[k] + wash[k];
        }
    };
    if (sends.frame == run.frames[0] && sends.n == n && sends.first == run.firstValue[kMaxTracks] &&
        sends.end == run.performanceEnd) {
        add();
        return;
    }
    const auto& now = s.busPlayback.performance;
    // A listed effect's column is taken whole; the others hold their value.
    bool listed[3] = {};
    for (int j = run.firstValue[kMaxTracks]; j < run.performanceEnd; ++j) {
        const std::ptrdiff_t effect = run.value[std::size_t(j)] - now.data();
        const int e = effect == kBoostI ? 0 : effect == kBoostII ? 1 : effect == kWashout ? 2 : -1;
        if (e < 0) continue;
        columnOf(run, j, e == 0 ? boostI : e == 1 ? boostII : wash, 0, n);
        listed[e] = true;
    }
    const auto performance = [](float x) { return std::isnan(x) ? 0.0f : x; };
    if (!listed[0] && !listed[1] && !listed[2]) {
        const float first = performance(now[kBoostI]), second = performance(now[kBoostII]);
        const float washed = dsp::bounded(performance(now[kWashout]), 0.0f, 1.0f);
        const Four firsts = Four{} + first, seconds = Four{} + second, washes = Four{} + washed;
        int k = 0;
        for (; k + 4 <= n; k += 4) {
            dsp::store4(v.send1 + k, load4(send1 + k) + firsts + washes);
            dsp::store4(v.send2 + k, load4(send2 + k) + seconds + washes);
        }
        for (; k < n; ++k) {
            v.send1[k] = send1[k] + first + washed;
            v.send2[k] = send2[k] + second + washed;
        }
        return;
    }
    if (!listed[0]) fillRun(boostI, now[kBoostI]);
    if (!listed[1]) fillRun(boostII, now[kBoostII]);
    if (!listed[2]) fillRun(wash, now[kWashout]);
    // Four frames at a time: a NaN reads as 0, and the washout is bounded as dsp::bounded does;
    // the values kept as the sends add them.
    const Four zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
    const auto performance4 = [zero](Four x) { return dsp::select4(x == x, x, zero); };
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const Four w = performance4(load4(wash + k));
        dsp::store4(wash + k, dsp::select4(w >= 0.0f, dsp::select4(w > 1.0f, one, w), zero));
        dsp::store4(boostI + k, performance4(load4(boostI + k)));
        dsp::store4(boostII + k, performance4(load4(boostII + k)));
    }
    for (; k < n; ++k) {
        wash[k] = dsp::bounded(performance(wash[k]), 0.0f, 1.0f);
        boostI[k] = performance(boostI[k]);
        boostII[k] = performance(boostII[k]);
    }
    sends.frame = run.frames[0];
    sends.n = n;
    sends.first = run.firstValue[kMaxTracks];
    sends.end = run.performanceEnd;
    add();
}

// The sends of a run whose track values hold while the buses' performance values move: the
// track's send amounts read once.
void sendRun(EngineState& s, int track, const Track& tr, std::uint64_t sources, RunValues& v, int n) {
    float send1[kRunFrames], send2[kRunFrames];
    fillRun(send1, stripValue(s, track, sources, kSend1, tr.send1));
    fillRun(send2, stripValue(s, track, sources, kSend2, tr.send2));
    sendRun(s, send1, send2, v, n);
}

// Whether target t of a track plays its Lane's value as trackPlaybackValue reads it: held by some
// source, with no Macro, touch or Lock before the Lane. Otherwise a moving Lane does not reach it.
bool playsLane(const TrackPlayback& p, std::uint64_t sources, int t) {
    return held(sources, t) && ((p.macroMask >> t) & 1) == 0 && std::isnan(p.touch[std::size_t(t)]) &&
           std::isnan(p.lock[std::size_t(t)]);
}

// LEVEL, TRIM and PAN over frames 1 .. n - 1 of a run whose track moves only by Lanes, frame 0
// read: their played values, NaN included, as trackPlaybackValue gives a playing Lane's, each
// taken from its Lane's column, then through the strip's gain caches frame by frame.
struct PlayedGains {
    float level[kRunFrames], trim[kRunFrames], pan[kRunFrames];
    bool gainMoves = false, panMoves = false;

    // Column j of the run's list, the Lane of target t (LEVEL, TRIM or PAN), playing.
    void take(const EngineState& s, int track, std::uint64_t sources, int t, int j, int n) {
        if (t == kPan) {
            if (!panMoves) fillRun(pan, playedValue(s, track, sources, kPan));
            panMoves = true;
        } else if (!gainMoves) {
            fillRun(level, playedValue(s, track, sources, kLevel));
            fillRun(trim, playedValue(s, track, sources, kTrim));
            gainMoves = true;
        }
        float* played = t == kLevel ? level : t == kTrim ? trim : pan;
        columnOf(s.run, j, played, 1, n);
    }

    // The gain and the pan caches are apart: each takes its frames in a loop of its own.
    void apply(const EngineState& s, int track, TrackStrip& strip, const Track& tr, RunValues& v, int n) const {
        if (gainMoves)
            for (int k = 1; k < n; ++k) v.gain[k] = gainTargetOf(s, track, strip, tr, level[k], trim[k]);
        if (panMoves) panRun(s.call.panLeft[track], s.call.panRight[track], strip, v, n);
    }

    // panTargetsOf over frames 1 .. n - 1, its cache in locals: the strip's stores would otherwise
    // go out and come back around each frame's sine.
    void panRun(float callLeft, float callRight, TrackStrip& strip, RunValues& v, int n) const {
        float playedFor = strip.panFor, left = strip.panPlayedLeft, right = strip.panPlayedRight;
        for (int k = 1; k < n; ++k) {
            const float played = pan[k];
            if (std::isnan(played)) {
                v.panLeft[k] = callLeft;
                v.panRight[k] = callRight;
                continue;
            }
            if (played != playedFor) {
                playedFor = played;
                const float angle = (played + 1.0f) * dsp::kPi / 4.0f;
                left = std::cos(angle);
                right = std::sin(angle);
            }
            v.panLeft[k] = left;
            v.panRight[k] = right;
        }
        strip.panFor = playedFor;
        strip.panPlayedLeft = left;
        strip.panPlayedRight = right;
    }
};

// Frames 1 .. n - 1 of a run whose track moves only by Lanes (`moves`), frame 0 read: each moving
// target the frames read taken from its Lane's column in the run's list, as seeing each frame and
// reading it would take it, and the sends with the buses' moving performance values (frame 0's
// when none moves, nor a send). LEVEL, TRIM and PAN go through the strip's gain caches frame by
// frame from their played values.
void laneRun(EngineState& s, int track, TrackStrip& strip, const Track& tr, std::uint64_t sources, RunValues& v,
             int n) {
    const RunScratch& run = s.run;
    const TrackPlayback& p = s.playback[track];
    float send1[kRunFrames], send2[kRunFrames];
    fillRun(send1, stripValue(s, track, sources, kSend1, tr.send1));
    fillRun(send2, stripValue(s, track, sources, kSend2, tr.send2));
    const std::uintptr_t lanes = reinterpret_cast<std::uintptr_t>(p.automation.data());
    PlayedGains gains;
    bool sendsMove = false;
    for (int j = run.firstValue[track]; j < run.firstValue[track + 1]; ++j) {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(run.value[std::size_t(j)]) - lanes;
        if (at >= sizeof p.automation) continue;  // an engine control
        const int t = int(at / sizeof(float));
        if (t == kLevel || t == kTrim || t == kPan) {
            // A Lane that does not play leaves frame 0's gains.
            if (playsLane(p, sources, t)) gains.take(s, track, sources, t, j, n);
            continue;
        }
        float* column = nullptr;
        float field = 0;
        bool bound = false;
        switch (t) {
            case kSend1: column = send1, field = tr.send1; break;
            case kSend2: column = send2, field = tr.send2; break;
            case kDuckAmount: column = v.duckAmount, field = tr.duckAmount; break;
            case kDuckRelease: column = v.duckRelease, field = tr.duckRelease; break;
            case kHighpass: column = v.highHz, field = tr.highpass; break;
            case kLowpass: column = v.lowHz, field = tr.lowpass; break;
            case kDrive: column = v.drive, field = tr.drive, bound = true; break;
            case kCrushBits: column = v.bits, field = tr.crushBits, bound = true; break;
            case kCrushRate: column = v.crushRate, field = tr.crushRate, bound = true; break;
            case kModMix: column = v.modMix, field = tr.modMix; break;
            case kWidth: column = v.width, field = tr.width; break;
            case kMonoBelow: column = v.monoHz, field = tr.monoBelow; break;
            default: break;  // read on control frames only, or not by the strip
        }
        if (column == nullptr || !playsLane(p, sources, t)) continue;
        sendsMove |= column == send1 || column == send2;
        laneColumn(run, j, field, bound, column, n);
    }
    gains.apply(s, track, strip, tr, v, n);
    if (sendsMove || run.firstValue[kMaxTracks] != run.performanceEnd) {
        sendRun(s, send1, send2, v, n);
        return;
    }
    // Neither the sends nor the buses' performance values move: every frame's are frame 0's.
    sendAmounts(s, track, tr, sources, v.send1[0], v.send2[0]);
    RunValues::fillFrom(v.send1);
    RunValues::fillFrom(v.send2);
}

// Some one of the first n values is above 0; four at a time.
bool someAbove0(const float* values, int n) {
    dsp::FourInts above = {0, 0, 0, 0};
    int k = 0;
    for (; k + 4 <= n; k += 4) above |= dsp::load4(values + k) > 0.0f;
    bool some = (above[0] | above[1] | above[2] | above[3]) != 0;
    for (; k < n; ++k) some = some || values[k] > 0;
    return some;
}

// A smoothing whose target holds over the run and that one step leaves where it is stays there.
// `flat`: the run's values are frame 0's by construction, unread after it.
template <class Step>
bool heldBy(float x, const float* target, int n, bool flat, Step step) {
    if (n < 1 || !(flat || dsp::heldRun(target, n))) return false;
    return std::bit_cast<std::uint32_t>(step(x, target[0])) == std::bit_cast<std::uint32_t>(x);
}

// The duck envelope's fields, in locals over a run.
struct DuckState {
    float duck;
    bool duckAttack;
    float duckRelease, duckFactor;
};

// duckFrame over a run, each frame's factor to `factor` (when given), the state before the last
// frame to `before`. `flat`: every frame plays frame 0's amount and release (the later ones may
// be unread). Once the attack is over, with the release held and every amount from there on
// above 0, the release decays by products alone while the last stays at or above the flush
// threshold: they only fall, so none below it was flushed. The amounts scale only the factors.
void duckEnvelopeRun(DuckState& state, const float* amount, const float* release, bool flat, int n, double rate,
                     float* factor, DuckState& before) {
    // The frames' states stay in locals: a copy of the stored state after each frame's narrow
    // writes would wait on them.
    DuckState d = state, last = state;
    int k = 0;
    const auto frame = [&] {
        last = d;
        const float x = duckFrame(d, amount[flat ? 0 : k], release[flat ? 0 : k], rate);
        if (factor != nullptr) factor[k] = x;
        ++k;
    };
    // The attack frame by frame; nothing starts it again within the run.
    while (k < n && d.duckAttack) frame();
    // The frames from `tail` on each decay alone.
    int tail = n;
    if (k < n && flat && amount[0] > 0)
        tail = k;
    else if (k < n && !flat && dsp::heldRun(release, n)) {
        // Four amounts a compare, then the last few one by one: the same first frame found.
        while (tail - 4 >= k && _mm_movemask_ps(__m128(dsp::load4(amount + tail - 4) > 0.0f)) == 15) tail -= 4;
        while (tail > k && amount[tail - 1] > 0) --tail;
    }
    while (k < tail) frame();
    if (k == n) {
        state = d;
        before = last;
        return;
    }
    duckReleaseFor(d, release[0], rate);
    const float f = d.duckFactor;
    if (factor == nullptr) {
        // Without factors only the last two products are kept.
        float x = d.duck, previous = x;
        int at = k;
        for (; at + 4 <= n; at += 4) {
            const float x1 = x * f, x2 = x1 * f;
            previous = x2 * f;
            x = previous * f;
        }
        for (; at < n; ++at) {
            previous = x;
            x = x * f;
        }
        if (!(x >= 1e-20f)) {
            x = d.duck;
            for (at = k; at < n; ++at) {
                previous = x;
                x = dsp::flush(x * f);
            }
        }
        before = d;
        if (k < n - 1) before.duck = previous;
        d.duck = x;
        state = d;
        return;
    }
    float decayed[kRunFrames];
    float x = d.duck;
    // The chain of products four to a pass: one loop step for four.
    int at = k;
    for (; at + 4 <= n; at += 4) {
        const float x1 = x * f, x2 = x1 * f, x3 = x2 * f;
        x = x3 * f;
        decayed[at] = x1;
        decayed[at + 1] = x2;
        decayed[at + 2] = x3;
        decayed[at + 3] = x;
    }
    for (; at < n; ++at) decayed[at] = x = x * f;
    if (!(x >= 1e-20f)) {
        x = d.duck;
        for (int j = k; j < n; ++j) decayed[j] = x = dsp::flush(x * f);
    }
    before = d;
    if (k < n - 1) before.duck = decayed[n - 2];
    d.duck = x;
    state = d;
    if (flat) {
        // Four factors a step, each lane the frame's product and difference.
        const float scale = std::min(amount[0], 1.0f);
        int j = k;
        for (; j + 4 <= n; j += 4) dsp::store4(factor + j, 1.0f - scale * dsp::load4(decayed + j));
        for (; j < n; ++j) factor[j] = 1.0f - scale * decayed[j];
    } else {
        for (int j = k; j < n; ++j) factor[j] = 1.0f - std::min(amount[j], 1.0f) * decayed[j];
    }
}

// dsp::sample lane by lane.
dsp::Four sample4(dsp::Four x) { return dsp::clamp4(dsp::finiteOr4(x, 0.0f), -1000.0f, 1000.0f); }

// Step 3 of each frame from frame `from`, four frames at a time: the gain times the (finite) input.
void gainedNarrow(const float* gain, const float* in, float* out, int n, int from = 0) {
    int k = from;
    for (; k + 4 <= n; k += 4) dsp::store4(out + k, dsp::load4(gain + k) * sample4(dsp::load4(in + k)));
    for (; k < n; ++k) out[k] = gain[k] * dsp::sample(in[k]);
}

// gainedNarrow eight frames at a time where the processor has the wider registers. dsp::sample
// lane by lane: a sample that is not finite gives +0, and std::clamp(x, lo, hi) of a finite x is
// std::min(std::max(x, lo), hi), std::max(x, lo) being lo where x < lo as maxps(lo, x) is, and
// std::min(y, hi) hi where hi < y as minps(hi, y) is.
[[gnu::target("avx2")]] void gainedWide(const float* gain, const float* in, float* out, int n) {
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 largest = _mm256_set1_ps(std::numeric_limits<float>::max());
    const __m256 low = _mm256_set1_ps(-1000.0f), high = _mm256_set1_ps(1000.0f);
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 x = _mm256_loadu_ps(in + k);
        const __m256 finite = _mm256_and_ps(_mm256_cmp_ps(_mm256_and_ps(x, magnitude), largest, _CMP_LE_OQ), x);
        const __m256 sample = _mm256_min_ps(high, _mm256_max_ps(low, finite));
        _mm256_storeu_ps(out + k, _mm256_mul_ps(_mm256_loadu_ps(gain + k), sample));
    }
    if (k < n) gainedNarrow(gain, in, out, n, k);
}

void gainedRun(const float* gain, const float* in, float* out, int n) {
    if (dsp::kAvx2) gainedWide(gain, in, out, n);
    else gainedNarrow(gain, in, out, n);
}

// The channels of a run from its mid and side, L = mid + side and R = mid - side, four frames at a
// time from `from`: frame by frame, the compiler left them a frame at a time.
void channelsNarrow(const float* mid, const float* side, float* L, float* R, int n, int from = 0) {
    int k = from;
    for (; k + 4 <= n; k += 4) {
        const dsp::Four m = dsp::load4(mid + k), s = dsp::load4(side + k);
        dsp::store4(L + k, m + s);
        dsp::store4(R + k, m - s);
    }
    for (; k < n; ++k) {
        L[k] = mid[k] + side[k];
        R[k] = mid[k] - side[k];
    }
}

// channelsNarrow eight frames at a time where the processor has the wider registers.
[[gnu::target("avx2")]] void channelsWide(const float* mid, const float* side, float* L, float* R, int n) {
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 m = _mm256_loadu_ps(mid + k), s = _mm256_loadu_ps(side + k);
        _mm256_storeu_ps(L + k, _mm256_add_ps(m, s));
        _mm256_storeu_ps(R + k, _mm256_sub_ps(m, s));
    }
    if (k < n) channelsNarrow(mid, side, L, R, n, k);
}

void channelsRun(const float* mid, const float* side, float* L, float* R, int n) {
    if (dsp::kAvx2) channelsWide(mid, side, L, R, n);
    else channelsNarrow(mid, side, L, R, n);
}

// Both channels times each frame's factor, four frames at a time from `from`.
void scaledNarrow(float* L, float* R, const float* factor, int n, int from = 0) {
    int k = from;
    for (; k + 4 <= n; k += 4) {
        const dsp::Four f = dsp::load4(factor + k);
        dsp::store4(L + k, dsp::load4(L + k) * f);
        dsp::store4(R + k, dsp::load4(R + k) * f);
    }
    for (; k < n; ++k) {
        L[k] *= factor[k];
        R[k] *= factor[k];
    }
}

// scaledNarrow eight frames at a time where the processor has the wider registers.
[[gnu::target("avx2")]] void scaledWide(float* L, float* R, const float* factor, int n) {
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 f = _mm256_loadu_ps(factor + k);
        _mm256_storeu_ps(L + k, _mm256_mul_ps(_mm256_loadu_ps(L + k), f));
        _mm256_storeu_ps(R + k, _mm256_mul_ps(_mm256_loadu_ps(R + k), f));
    }
    if (k < n) scaledNarrow(L, R, factor, n, k);
}

void scaledRun(float* L, float* R, const float* factor, int n) {
    if (dsp::kAvx2) scaledWide(L, R, factor, n);
    else scaledNarrow(L, R, factor, n);
}

using dsp::Four;
using dsp::FourInts;

// Steps 1-2's smoothing over a run where a resting strip's gain or pan moves: the gain and both
// pan gains in lanes 0-2 of one vector, each lane taking its own steps in the scalar order, the
// gain's alone flushed (no magnitude is below the other lanes' threshold of 0), so the three
// chains cost one. Frame k heads for frame k's targets, frame 0's for all where `flat`; each
// frame's gain goes to `gains`. `x` comes in as {gain, left, right, 0} and goes out as the run
// leaves them; `before` takes them as they were ahead of the last frame. (With the pan gains to
// store as well, the full chain's three scalar chains cost less than the lanes' turning back.)
void smoothRun(Four& x, const float* gain, const float* panLeft, const float* panRight, bool flat, int n,
               float* gains, Four& before) {
    const Four smoothing = Four{} + kSmoothing, threshold = {1e-20f, 0, 0, 0}, zero = {0, 0, 0, 0};
    Four now = x, last = x;
    const auto step = [&](Four target, int k) {
        last = now;
        const Four y = now + smoothing * (target - now);
        now = dsp::select4((Four)((FourInts)y & 0x7fffffff) < threshold, zero, y);
        gains[k] = now[0];
    };
    int k = 0;
    if (flat) {
        const Four target = {gain[0], panLeft[0], panRight[0], 0};
        for (; k < n; ++k) step(target, k);
    } else {
        // Four frames' targets turned to four vectors of one frame each.
        for (; k + 4 <= n; k += 4) {
            __m128 a = __m128(dsp::load4(gain + k)), b = __m128(dsp::load4(panLeft + k)),
                   c = __m128(dsp::load4(panRight + k)), d = __m128(zero);
            _MM_TRANSPOSE4_PS(a, b, c, d);
            step(Four(a), k);
            step(Four(b), k + 1);
            step(Four(c), k + 2);
            step(Four(d), k + 3);
        }
        for (; k < n; ++k) step(Four{gain[k], panLeft[k], panRight[k], 0}, k);
    }
    x = now;
    before = last;
}

// What steps 1-3, the duck envelope of step 13 and the peak of step 14 make of a run: none of them
// hears the chain, so their recursions share one pass and overlap.
struct Envelope {
    float gain[kRunFrames], panLeft[kRunFrames], panRight[kRunFrames];
    float mid[kRunFrames], side[kRunFrames], duck[kRunFrames];
    DuckState duckState;
    bool duckIdle;  // every factor of duck[] is 1, left unwritten
    float peak;
};

void envelopeRun(const TrackStrip& strip, const RunValues& v, const float* inMid, const float* inSide, int n,
                 double rate, Envelope& e) {
    const auto gainStep = [](float g, float target) { return dsp::flush(g + kSmoothing * (target - g)); };
    const auto panStep = [](float p, float target) { return p + kSmoothing * (target - p); };
    float g = strip.gain, l = strip.panLeft, r = strip.panRight;
    // A settled gain or pan costs no recursion.
    const bool gainHeld = heldBy(g, v.gain, n, v.stays(kLevel) && v.stays(kTrim), gainStep);
    const bool panHeld =
        heldBy(l, v.panLeft, n, v.stays(kPan), panStep) && heldBy(r, v.panRight, n, v.stays(kPan), panStep);
    DuckState d{strip.duck, strip.duckAttack, strip.duckRelease, strip.duckFactor};
    const bool idle = duckIdle(d);
    float peak = strip.peak;
    if (gainHeld && panHeld) {
        fillRun(e.gain, g);
        fillRun(e.panLeft, l);
        fillRun(e.panRight, r);
    } else {
        for (int k = 0; k < n; ++k) {
            if (!gainHeld) g = gainStep(g, v.gain[k]);
            if (!panHeld) {
                l = panStep(l, v.panLeft[k]);
                r = panStep(r, v.panRight[k]);
            }
            e.gain[k] = g;
            e.panLeft[k] = l;
            e.panRight[k] = r;
        }
    }
    gainedRun(e.gain, inMid, e.mid, n);
    gainedRun(e.gain, inSide, e.side, n);
    // The duck and the peak, the two recursions left. Idle, the duck's factors are all 1 and only
    // the release factor's cache moves, once for held values.
    e.duckIdle = idle;
    if (idle) {
        const bool flat = v.stays(kDuckAmount) && v.stays(kDuckRelease);
        for (int k = 0; k < (flat ? 1 : n); ++k) duckIdleFrame(d, v.duckAmount[k], v.duckRelease[k], rate);
    } else {
        const bool flat = (v.stays(kDuckAmount) && v.stays(kDuckRelease)) ||
                          (dsp::heldRun(v.duckAmount, n) && dsp::heldRun(v.duckRelease, n));
        DuckState before;
        duckEnvelopeRun(d, v.duckAmount, v.duckRelease, flat, n, rate, e.duck, before);
    }
    float before = 0;
    e.duckState = d;
    e.peak = magnitudePeakRun(peak, e.mid, n, before, dsp::kAvx2);
}

// What a resting frame reads: its gain and pan targets, its duck, and the two values that decide
// whether it rests.
void readRestValues(EngineState& s, int track, TrackStrip& strip, const Track& tr, std::uint64_t sources,
                    bool modOn, RunValues& v, int k, std::uint64_t targets = ~std::uint64_t(0)) {
    const auto value = [&](int target, float field) { return stripValue(s, track, sources, target, field); };
    const auto reads = [targets](int target) { return ((targets >> target) & 1) != 0; };
    readMixValues(s, track, strip, tr, sources, v, k, targets);
    if (reads(kModMix)) v.modMix[k] = modOn ? value(kModMix, tr.modMix) : 0.0f;
    if (reads(kCrushRate)) v.crushRate[k] = value(kCrushRate, tr.crushRate);
}

// readRestValues of frames 1 .. n - 1 of a run whose track moves only by Lanes, frame 0 read and
// its values held: each moving target a resting frame reads taken from its Lane's column in the
// run's list, as seeing each frame and reading it would take it. LEVEL, TRIM and PAN go through
// the strip's gain caches frame by frame, as the frames would.
void restLaneRun(EngineState& s, int track, TrackStrip& strip, const Track& tr, std::uint64_t sources, bool modOn,
                 RunValues& v, int n) {
    const RunScratch& run = s.run;
    const TrackPlayback& p = s.playback[track];
    PlayedGains gains;
    const std::uintptr_t lanes = reinterpret_cast<std::uintptr_t>(p.automation.data());
    for (int j = run.firstValue[track]; j < run.firstValue[track + 1]; ++j) {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(run.value[std::size_t(j)]) - lanes;
        if (at >= sizeof p.automation) continue;  // an engine control
        const int t = int(at / sizeof(float));
        if (!playsLane(p, sources, t)) continue;
        float* column = nullptr;
        float field = 0;
        switch (t) {
            case kLevel:
            case kTrim:
            case kPan: gains.take(s, track, sources, t, j, n); continue;
            case kDuckAmount: column = v.duckAmount, field = tr.duckAmount; break;
            case kDuckRelease: column = v.duckRelease, field = tr.duckRelease; break;
            case kModMix: column = modOn ? v.modMix : nullptr, field = tr.modMix; break;
            case kCrushRate: column = v.crushRate, field = tr.crushRate; break;
            default: break;  // not read by a resting frame
        }
        if (column == nullptr) continue;
        laneColumn(run, j, field, false, column, n);
    }
    gains.apply(s, track, strip, tr, v, n);
}

// The levels of frames without input.
constexpr float kNoLevels[kRunFrames] = {};

// peakRun over levels all +0: while the decay stays at or above the flush threshold each frame's
// peak is only the product (the product is above +0, and the flush keeps it), a multiply a frame.
float peakDecay(float peak, int n, float& before) {
    // A peak at +0 stays there.
    if (std::bit_cast<std::uint32_t>(peak) == 0) {
        before = peak;
        return peak;
    }
    float x = peak, last = peak;
    for (int k = 0; k < n; ++k) {
        last = x;
        x *= kPeakDecay;
    }
    if (x >= 1e-20f) {
        before = last;
        return x;
    }
    return peakRun(peak, kNoLevels, n, before);
}

// Bit t: a resting frame reads target t.
constexpr std::uint64_t kRestTargets = [] {
    std::uint64_t mask = 0;
    for (int t : {kLevel, kTrim, kPan, kDuckAmount, kDuckRelease, kModMix, kCrushRate}) mask |= std::uint64_t(1) << t;
    return mask;
}();

using dsp::Four;
using dsp::FourInts;

using dsp::flush4;

Four pairOf(float left, float right) { return Four{left, right, 0, 0}; }

// Steps 5-6 of the frame: a filter pair, the left channel in lane 0 and the right in lane 1, so
// both take each of Svf::tick's operations at once; redesigned when its cutoff moves.
template <bool kHigh>
void filterRun(dsp::Svf (&pair)[2], float& designedHz, const float* hz, bool held, float* L, float* R, int n,
               double rate) {
    // Whether some frame's cutoff runs the filter, four frames a compare.
    const auto on = [](auto x) { return kHigh ? x > 20.5f : x < 19999.0f; };
    bool runs = on(hz[0]);
    if (!held) {
        FourInts some = {0, 0, 0, 0};
        int k = 0;
        for (; k + 4 <= n; k += 4) some |= on(dsp::load4(hz + k));
        runs = _mm_movemask_ps(__m128(some)) != 0;
        for (; k < n; ++k) runs |= on(hz[k]);
    }
    if (!runs) return;
    dsp::Svf &a = pair[0], &b = pair[1];
    const Four s1At = pairOf(a.s1, b.s1), s2At = pairOf(a.s2, b.s2);
    const Four dampingAt = pairOf(a.k, b.k), a1At = pairOf(a.a1, b.a1), a2At = pairOf(a.a2, b.a2),
               a3At = pairOf(a.a3, b.a3);
    const auto magnitude = [](Four x) { return (Four)((FourInts)x & 0x7fffffff); };
    // States at +0 hearing only zeros stay there: the low-pass gives +0, the high-pass each zero
    // as it came (the coefficients, as designed, are finite and above 0).
    if (held && hz[0] == designedHz) {
        const FourInts states = (FourInts)s1At | (FourInts)s2At;
        FourInts other = {0, 0, 0, 0};
        for (const Four c : {dampingAt, a1At, a2At, a3At})
            other |= ~((c > 0.0f) & (c <= std::numeric_limits<float>::max()));
        if ((states[0] | states[1] | other[0] | other[1]) == 0 && silentRun(L, R, n)) {
            a.lp = b.lp = a.bp = b.bp = 0.0f;
            a.hp = L[n - 1], b.hp = R[n - 1];
            if (!kHigh) {
                fillFrames(L, L + n, 0.0f);
                fillFrames(R, R + n, 0.0f);
            }
            return;
        }
    }
    // The run first without the states' flush, which moves no state at or above its threshold
    // (nor NaN), the least magnitude the states take saying whether it would have moved one (a
    // state at 0 counts as moved); then again with the flush, from where the run began.
    float outL[kRunFrames], outR[kRunFrames];
    Four s1, s2, lp, bp, hp;
    const auto pass = [&](auto flushing, Four& least) {
        constexpr bool kFlush = decltype(flushing)::value;
        s1 = s1At, s2 = s2At;
        lp = pairOf(a.lp, b.lp), bp = pairOf(a.bp, b.bp), hp = pairOf(a.hp, b.hp);
        Four damping = dampingAt, a1 = a1At, a2 = a2At, a3 = a3At;
        float designed = designedHz;
        for (int k = 0; k < n; ++k) {
            if (kHigh ? !(hz[k] > 20.5f) : !(hz[k] < 19999.0f)) {
                outL[k] = L[k];
                outR[k] = R[k];
                continue;
            }
            if (hz[k] != designed) {
                designed = hz[k];
                designPair(pair, hz[k], rate);
                damping = pairOf(a.k, b.k);
                a1 = pairOf(a.a1, b.a1);
                a2 = pairOf(a.a2, b.a2);
                a3 = pairOf(a.a3, b.a3);
            }
            const Four x = pairOf(L[k], R[k]);
            const Four t = x - s2;
            bp = a1 * s1 + a2 * t;
            lp = s2 + a2 * s1 + a3 * t;
            if constexpr (kFlush) {
                s1 = flush4(2.0f * bp - s1);
                s2 = flush4(2.0f * lp - s2);
            } else {
                s1 = 2.0f * bp - s1;
                s2 = 2.0f * lp - s2;
                // minps hands back its second operand when the first is NaN.
                least = _mm_min_ps(magnitude(s1), _mm_min_ps(magnitude(s2), least));
            }
            hp = x - damping * bp - lp;
            const Four y = kHigh ? hp : lp;
            outL[k] = y[0];
            outR[k] = y[1];
        }
        designedHz = designed;
    };
    const float largest = std::numeric_limits<float>::max();
    Four least = {largest, largest, largest, largest};
    const float designedAt = designedHz;
    pass(std::false_type{}, least);
    if (!(least[0] >= 1e-20f && least[1] >= 1e-20f)) {
        designedHz = designedAt;
        // The coefficients the run began with, should it have redesigned them.
        a.k = dampingAt[0], a.a1 = a1At[0], a.a2 = a2At[0], a.a3 = a3At[0];
        b.k = dampingAt[1], b.a1 = a1At[1], b.a2 = a2At[1], b.a3 = a3At[1];
        pass(std::true_type{}, least);
    }
    std::copy(outL, outL + n, L);
    std::copy(outR, outR + n, R);
    a.s1 = s1[0], b.s1 = s1[1];
    a.s2 = s2[0], b.s2 = s2[1];
    a.lp = lp[0], b.lp = lp[1];
    a.bp = bp[0], b.bp = bp[1];
    a.hp = hp[0], b.hp = hp[1];
}

// dsp::roundHalfAway lane by lane. A lane from 2^23 up (or NaN) keeps its value; below, the
// truncation is exact, so is the difference, and the sign goes back on the whole number.
Four roundHalfAway4(Four x) {
    const FourInts sign = (FourInts)x & std::int32_t(0x80000000);
    const Four a = (Four)((FourInts)x & 0x7fffffff);
    const FourInts small = a < 8388608.0f;
    const Four zero = {0, 0, 0, 0};
    Four t = __builtin_convertvector(__builtin_convertvector(dsp::select4(small, a, zero), FourInts), Four);
    t = dsp::select4(a - t >= 0.5f, t + 1.0f, t);
    return dsp::select4(small, (Four)((FourInts)t | sign), x);
}

Four fourAt(const float* p) {
    Four x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

// Step 8: the rate's hold frame by frame, then the bits, which hear only each sample itself: with
// the bits held over the run, four frames at a time.
void crushRun(TrackStrip& strip, const RunValues& v, float* L, float* R, int n, double rate) {
    bool holds = false, quantises = false, bitsHeld = true;
    for (int k = 0; k < (v.stays(kCrushRate) && v.stays(kCrushBits) ? 1 : n); ++k) {
        holds |= v.crushRate[k] > 0;
        quantises |= v.bits[k] > 0;
        bitsHeld &= v.bits[k] == v.bits[0];
    }
    if (holds) {
        double phase[2] = {strip.crushPhase[0], strip.crushPhase[1]};
        float heldSample[2] = {strip.crushHeld[0], strip.crushHeld[1]};
        int k = 0;
        if (n > 0 && v.stays(kCrushRate) &&
            std::bit_cast<std::uint64_t>(phase[0]) == std::bit_cast<std::uint64_t>(phase[1])) {
            // A held rate above 0 (as holds says) with the channels' phases alike: frame 0 designs
            // the step, and from there both phases take the same steps, so one carries both.
            float io[2] = {L[0], R[0]};
            stripstage::crushHoldFrame(strip, phase, heldSample, io, v.crushRate[0], rate);
            L[0] = io[0];
            R[0] = io[1];
            const double step = strip.crushStep;
            double at = phase[0];
            float left = heldSample[0], right = heldSample[1];
            for (k = 1; k < n; ++k) {
                at += step;
                if (at >= 1.0) {
                    at -= 1.0;
                    left = L[k];
                    right = R[k];
                }
                L[k] = left;
                R[k] = right;
            }
            phase[0] = phase[1] = at;
            heldSample[0] = left;
            heldSample[1] = right;
        }
        for (; k < n; ++k) {
            if (!(v.crushRate[k] > 0)) continue;
            float io[2] = {L[k], R[k]};
            stripstage::crushHoldFrame(strip, phase, heldSample, io, v.crushRate[k], rate);
            L[k] = io[0];
            R[k] = io[1];
        }
        for (int ch = 0; ch < 2; ++ch) {
            strip.crushPhase[ch] = phase[ch];
            strip.crushHeld[ch] = heldSample[ch];
        }
    }
    if (!quantises) return;
    const auto one = [&strip](float x, float bits) {
        const float q = stripstage::crushStepsFor(strip, bits);
        return dsp::roundHalfAway(q * x) / q;
    };
    int k = 0;
    if (bitsHeld) {
        const float q = stripstage::crushStepsFor(strip, v.bits[0]);
        for (; k + 4 <= n; k += 4) {
            const Four l = roundHalfAway4(q * fourAt(L + k)) / q, r = roundHalfAway4(q * fourAt(R + k)) / q;
            std::memcpy(L + k, &l, sizeof l);
            std::memcpy(R + k, &r, sizeof r);
        }
    }
    for (; k < n; ++k) {
        if (!(v.bits[k] > 0)) continue;
        L[k] = one(L[k], v.bits[k]);
        R[k] = one(R[k], v.bits[k]);
    }
}

// A band designed for 0 dB is the identity: b0 is 1, b1 is a1 and b2 is a2 (the shelf and peak
// formulas give each pair the same bits at a gain of 1). With both states at +0 it passes a sample
// x as x + 0 (-0 becomes +0): each state's sum is a product less itself, +0, and the flush keeps
// it so. That holds while the products are finite: coefficients within 4, samples within
// kPassBound, and no NaN.
// designTrackEq marks such bands in TrackEqSection::identities (identityBand).
constexpr float kPassBound = 1e30f;

// The three bands of eqBands<7> over a run as a wavefront: at step j the low shelf takes frame
// j, the peak frame j - 1 and the high shelf frame j - 2, each band hearing what the one before
// it gave a step earlier, so the three bands' operations of a frame go side by side. Each lane
// does its band's operations on its frame in eqBands' order, so every sample and state has the
// same bits. Steps 0 and 1 and the last two hold the lanes of the bands without a frame; their
// states stay. `in` holds the run's frames as left-right pairs, then two pairs of zeros; `out`
// takes the pairs.
//
// Here the low shelf and the peak fill the four lanes of one vector (left, right, left, right),
// the high shelf two of another.
void eqWavefrontNarrow(std::array<TrackEqSection, 2>& eq, const float* in, float* out, int n) {
    auto &left = eq[0].bands, &right = eq[1].bands;
    const auto lanes = [&](float TrackEqBiquad::*field) {
        return std::pair{Four{left[0].*field, right[0].*field, left[1].*field, right[1].*field},
                         Four{left[2].*field, right[2].*field, 0, 0}};
    };
    // Named variables rather than structured bindings: the lambdas below capture them, which
    // clang 14 refuses for bindings.
    Four b0A, b0B, b1A, b1B, b2A, b2B, a1A, a1B, a2A, a2B, s1A, s1B, s2A, s2B;
    std::tie(b0A, b0B) = lanes(&TrackEqBiquad::b0);
    std::tie(b1A, b1B) = lanes(&TrackEqBiquad::b1);
    std::tie(b2A, b2B) = lanes(&TrackEqBiquad::b2);
    std::tie(a1A, a1B) = lanes(&TrackEqBiquad::a1);
    std::tie(a2A, a2B) = lanes(&TrackEqBiquad::a2);
    std::tie(s1A, s1B) = lanes(&TrackEqBiquad::s1);
    std::tie(s2A, s2B) = lanes(&TrackEqBiquad::s2);
    const Four zero = {0, 0, 0, 0};
    const auto magnitude = [](Four x) { return (Four)((FourInts)x & 0x7fffffff); };
    Four t1A, t1B, t2A, t2B, leastA, leastB;
    const auto pass = [&](auto flushing) {
        constexpr bool kFlush = decltype(flushing)::value;
        t1A = s1A, t1B = s1B, t2A = s2A, t2B = s2B;
        const float largest = std::numeric_limits<float>::max();
        leastA = leastB = Four{largest, largest, largest, largest};
        Four yA = zero;
        // Step j; `kEdge`: some band has no frame (j < 2 or j >= n), its lanes keep their states.
        const auto step = [&](auto edge, int j) {
            constexpr bool kEdge = decltype(edge)::value;
            const Four pair = Four(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 2 * j))));
            const Four xA = __builtin_shufflevector(pair, yA, 0, 1, 4, 5);
            const Four xB = __builtin_shufflevector(yA, zero, 2, 3, 4, 5);
            yA = b0A * xA + t1A;
            const Four yB = b0B * xB + t1B;
            Four u1A = b1A * xA - a1A * yA + t2A, u1B = b1B * xB - a1B * yB + t2B;
            Four u2A = b2A * xA - a2A * yA, u2B = b2B * xB - a2B * yB;
            if constexpr (kFlush) {
                u1A = flush4(u1A), u1B = flush4(u1B), u2A = flush4(u2A), u2B = flush4(u2B);
            }
            // minps hands back its second operand when the first is NaN.
            const Four lA = _mm_min_ps(magnitude(u1A), _mm_min_ps(magnitude(u2A), leastA));
            const Four lB = _mm_min_ps(magnitude(u1B), _mm_min_ps(magnitude(u2B), leastB));
            if constexpr (kEdge) {
                const FourInts a = {j < n, j < n, j >= 1 && j <= n, j >= 1 && j <= n};
                const FourInts b = {j >= 2, j >= 2, 0, 0};
                const FourInts onA = -a, onB = -b;
                t1A = dsp::select4(onA, u1A, t1A), t2A = dsp::select4(onA, u2A, t2A);
                t1B = dsp::select4(onB, u1B, t1B), t2B = dsp::select4(onB, u2B, t2B);
                leastA = dsp::select4(onA, lA, leastA), leastB = dsp::select4(onB, lB, leastB);
            } else {
                t1A = u1A, t2A = u2A, t1B = u1B, t2B = u2B, leastA = lA, leastB = lB;
            }
            if (j >= 2) _mm_storel_pi(reinterpret_cast<__m64*>(out + 2 * (j - 2)), __m128(yB));
        };
        const int edge = std::min(2, n);
        int j = 0;
        for (; j < edge; ++j) step(std::true_type{}, j);
        for (; j < n; ++j) step(std::false_type{}, j);
        for (; j < n + 2; ++j) step(std::true_type{}, j);
    };
    pass(std::false_type{});
    const bool settled = _mm_movemask_ps(__m128(leastA >= 1e-20f)) == 0xf &&
                         (_mm_movemask_ps(__m128(leastB >= 1e-20f)) & 3) == 3;
    if (!settled) pass(std::true_type{});
    for (int b = 0; b < 2; ++b) {
        left[b].s1 = t1A[2 * b], right[b].s1 = t1A[2 * b + 1];
        left[b].s2 = t2A[2 * b], right[b].s2 = t2A[2 * b + 1];
    }
    left[2].s1 = t1B[0], right[2].s1 = t1B[1];
    left[2].s2 = t2B[0], right[2].s2 = t2B[1];
}

TARVEL_TARGET_BEGIN("avx2")

// eqWavefrontNarrow with the three bands in the lanes of one vector of eight (left, right of each band,
// two lanes of zeros), where the processor has the wider registers: each lane still does its
// band's operations on its frame in eqBands' order (no fused multiply-adds).
void eqWavefrontWide(std::array<TrackEqSection, 2>& eq, const float* in, float* out, int n) {
    auto &left = eq[0].bands, &right = eq[1].bands;
    const auto lanes = [&](float TrackEqBiquad::*field) {
        return _mm256_setr_ps(left[0].*field, right[0].*field, left[1].*field, right[1].*field, left[2].*field,
                              right[2].*field, 0, 0);
    };
    const __m256 b0 = lanes(&TrackEqBiquad::b0), b1 = lanes(&TrackEqBiquad::b1), b2 = lanes(&TrackEqBiquad::b2);
    const __m256 a1 = lanes(&TrackEqBiquad::a1), a2 = lanes(&TrackEqBiquad::a2);
    const __m256 s1 = lanes(&TrackEqBiquad::s1), s2 = lanes(&TrackEqBiquad::s2);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    // Each band hears the one before it a step earlier; the last two lanes keep their zeros.
    const __m256i shift = _mm256_setr_epi32(0, 1, 0, 1, 2, 3, 7, 7);
    __m256 t1, t2, least;
    const auto pass = [&](auto flushing) {
        constexpr bool kFlush = decltype(flushing)::value;
        const __m256 threshold = _mm256_set1_ps(1e-20f);
        const auto flush = [&](__m256 x) {
            return _mm256_andnot_ps(_mm256_cmp_ps(_mm256_and_ps(x, magnitude), threshold, _CMP_LT_OQ), x);
        };
        t1 = s1, t2 = s2;
        least = _mm256_set1_ps(std::numeric_limits<float>::max());
        __m256 y = _mm256_setzero_ps();
        const auto step = [&](auto edge, int j) {
            constexpr bool kEdge = decltype(edge)::value;
            const __m128 pair = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 2 * j)));
            const __m256 x = _mm256_blend_ps(_mm256_permutevar8x32_ps(y, shift), _mm256_zextps128_ps256(pair), 0x03);
            y = _mm256_add_ps(_mm256_mul_ps(b0, x), t1);
            __m256 u1 = _mm256_add_ps(_mm256_sub_ps(_mm256_mul_ps(b1, x), _mm256_mul_ps(a1, y)), t2);
            __m256 u2 = _mm256_sub_ps(_mm256_mul_ps(b2, x), _mm256_mul_ps(a2, y));
            if constexpr (kFlush) {
                u1 = flush(u1);
                u2 = flush(u2);
            }
            // minps hands back its second operand when the first is NaN.
            const __m256 l = _mm256_min_ps(_mm256_and_ps(u1, magnitude),
                                           _mm256_min_ps(_mm256_and_ps(u2, magnitude), least));
            if constexpr (kEdge) {
                const int on = (j < n ? 0x03 : 0) | (j >= 1 && j <= n ? 0x0c : 0) | (j >= 2 ? 0x30 : 0);
                const __m256 mask = _mm256_castsi256_ps(_mm256_cmpeq_epi32(
                    _mm256_and_si256(_mm256_set1_epi32(on), _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128)),
                    _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128)));
                t1 = _mm256_blendv_ps(t1, u1, mask);
                t2 = _mm256_blendv_ps(t2, u2, mask);
                least = _mm256_blendv_ps(least, l, mask);
            } else {
                t1 = u1, t2 = u2, least = l;
            }
            if (j >= 2) _mm_storel_pi(reinterpret_cast<__m64*>(out + 2 * (j - 2)), _mm256_extractf128_ps(y, 1));
        };
        const int edge = std::min(2, n);
        int j = 0;
        for (; j < edge; ++j) step(std::true_type{}, j);
        for (; j < n; ++j) step(std::false_type{}, j);
        for (; j < n + 2; ++j) step(std::true_type{}, j);
    };
    pass(std::false_type{});
    const __m256 settled = _mm256_cmp_ps(least, _mm256_set1_ps(1e-20f), _CMP_GE_OQ);
    if ((_mm256_movemask_ps(settled) & 0x3f) != 0x3f) pass(std::true_type{});
    alignas(32) float s[2][8];
    _mm256_store_ps(s[0], t1);
    _mm256_store_ps(s[1], t2);
    for (int b = 0; b < 3; ++b) {
        left[b].s1 = s[0][2 * b], right[b].s1 = s[0][2 * b + 1];
        left[b].s2 = s[1][2 * b], right[b].s2 = s[1][2 * b + 1];
    }
}

TARVEL_TARGET_END

void eqWavefront(std::array<TrackEqSection, 2>& eq, float* L, float* R, int n, bool wide) {
    alignas(16) float in[2 * kRunFrames + 4], out[2 * kRunFrames];
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128 l = _mm_loadu_ps(L + k), r = _mm_loadu_ps(R + k);
        _mm_store_ps(in + 2 * k, _mm_unpacklo_ps(l, r));
        _mm_store_ps(in + 2 * k + 4, _mm_unpackhi_ps(l, r));
    }
    for (; k < n; ++k) {
        in[2 * k] = L[k];
        in[2 * k + 1] = R[k];
    }
    for (int j = 2 * n; j < 2 * n + 4; ++j) in[j] = 0;
    if (wide) eqWavefrontWide(eq, in, out, n);
    else eqWavefrontNarrow(eq, in, out, n);
    k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128 a = _mm_load_ps(out + 2 * k), b = _mm_load_ps(out + 2 * k + 4);
        _mm_storeu_ps(L + k, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(R + k, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    for (; k < n; ++k) {
        L[k] = out[2 * k];
        R[k] = out[2 * k + 1];
    }
}

// Step 9 with the bands of `kRuns` (bit b: band b), both channels side by side as in filterRun;
// the others pass, each sample they hear checked against kPassBound. No band's output is -0 (its
// states are flushed), so the sign of a zero a passing band turns to +0 goes no further, and the
// chain's output takes + 0 once. False, with L, R and the states as they were, when some sample
// a passing band hears is beyond the bound.
template <unsigned kRuns>
bool eqBands(std::array<TrackEqSection, 2>& eq, float* L, float* R, int n, bool wide = dsp::kAvx2) {
    constexpr int kBands = 3;
    static_assert(std::tuple_size_v<decltype(TrackEqSection::bands)> == kBands);
    constexpr bool kAll = kRuns == (1u << kBands) - 1;
    const auto runs = [](int b) { return b >= 0 && ((kRuns >> b) & 1) != 0; };
    // One past the last running band (0 when none runs).
    constexpr int kLast = std::bit_width(kRuns);
    auto &left = eq[0].bands, &right = eq[1].bands;
    Four b0[kBands]{}, b1[kBands]{}, b2[kBands]{}, a1[kBands]{}, a2[kBands]{}, s1[kBands]{}, s2[kBands]{};
    for (int b = 0; b < kBands; ++b) {
        if (!runs(b)) continue;
        b0[b] = pairOf(left[b].b0, right[b].b0);
        b1[b] = pairOf(left[b].b1, right[b].b1);
        b2[b] = pairOf(left[b].b2, right[b].b2);
        a1[b] = pairOf(left[b].a1, right[b].a1);
        a2[b] = pairOf(left[b].a2, right[b].a2);
        s1[b] = pairOf(left[b].s1, right[b].s1);
        s2[b] = pairOf(left[b].s2, right[b].s2);
    }
    // The run first without the states' flush, which moves no state at or above its threshold
    // (nor NaN): the least magnitude the states take, lane by lane, says whether the flush would
    // have moved one (a state at 0 counts as moved). Then the run goes again with the flush, from
    // the states it started with.
    float outL[kRunFrames], outR[kRunFrames];
    const Four zero = {0, 0, 0, 0};
    // The passing bands before the first running one hear the run's input, those after the last
    // its output: both are checked against the bound in the pass, four frames to a vector, into
    // `edges` (every lane counts; `beyond`'s lanes 0 and 1 alone).
    constexpr bool kInputChecked = !runs(0), kOutputChecked = kLast < kBands && kRuns != 0;
    const auto far = [](Four x) { return ~((Four)((FourInts)x & 0x7fffffff) <= kPassBound); };
    const auto pass = [&](auto flushing, Four(&t1)[kBands], Four(&t2)[kBands], FourInts& beyond, FourInts& edges,
                          Four& least) {
        constexpr bool kFlush = decltype(flushing)::value;
        const auto magnitude = [](Four x) { return (Four)((FourInts)x & 0x7fffffff); };
        const auto frame = [&](Four x) {
            for (int b = 0; b < kBands; ++b) {
                if (!runs(b)) {
                    // Passing bands one after another hear the same samples: one check. Those
                    // before the first running band and after the last are `edges`'.
                    if (runs(b - 1) && b < kLast) beyond |= ~(magnitude(x) <= kPassBound);
                    continue;
                }
                const Four y = b0[b] * x + t1[b];
                if constexpr (kFlush) {
                    t1[b] = flush4(b1[b] * x - a1[b] * y + t2[b]);
                    t2[b] = flush4(b2[b] * x - a2[b] * y);
                } else {
                    t1[b] = b1[b] * x - a1[b] * y + t2[b];
                    t2[b] = b2[b] * x - a2[b] * y;
                    // Both states' pairs in one vector, the first in lanes 0-1 and the second in
                    // 2-3; minps hands back its second operand when the first is NaN.
                    least = _mm_min_ps(magnitude(_mm_movelh_ps(t1[b], t2[b])), least);
                }
                x = y;
            }
            return x;
        };
        // Four frames' pairs at a time. Lanes 2 and 3 carry a later frame's pair along; their
        // coefficients are 0 and nothing that goes out reads them.
        int k = 0;
        for (; k + 4 <= n; k += 4) {
            const Four l = dsp::load4(L + k), r = dsp::load4(R + k);
            if constexpr (kInputChecked) edges |= far(l) | far(r);
            const Four early = _mm_unpacklo_ps(l, r), late = _mm_unpackhi_ps(l, r);
            const Four y0 = frame(early), y1 = frame(_mm_movehl_ps(early, early));
            const Four y2 = frame(late), y3 = frame(_mm_movehl_ps(late, late));
            const Four front = _mm_movelh_ps(y0, y1), back = _mm_movelh_ps(y2, y3);
            if constexpr (kOutputChecked) edges |= far(front) | far(back);
            dsp::store4(outL + k, _mm_shuffle_ps(front, back, _MM_SHUFFLE(2, 0, 2, 0)));
            dsp::store4(outR + k, _mm_shuffle_ps(front, back, _MM_SHUFFLE(3, 1, 3, 1)));
        }
        for (; k < n; ++k) {
            const Four x = pairOf(L[k], R[k]);
            if constexpr (kInputChecked) edges |= far(x);
            const Four y = frame(x);
            // Lanes 2 and 3 of y are no frame's.
            if constexpr (kOutputChecked) edges |= far(y) & FourInts{-1, -1, 0, 0};
            outL[k] = y[0];
            outR[k] = y[1];
        }
    };
    // States at +0 hearing only zeros stay there and give +0, as the flushed run would: each
    // product is a zero (the coefficients are finite), each sum with a +0 state +0.
    FourInts held = {0, 0, 0, 0}, infinite = {0, 0, 0, 0};
    for (int b = 0; b < kBands; ++b) {
        if (!runs(b)) continue;
        held |= (FourInts)s1[b] | (FourInts)s2[b];
        for (const Four c : {b0[b], b1[b], b2[b], a1[b], a2[b]})
            infinite |= ~((Four)((FourInts)c & 0x7fffffff) <= std::numeric_limits<float>::max());
    }
    if ((held[0] | held[1] | infinite[0] | infinite[1]) == 0 && silentRun(L, R, n)) {
        fillFrames(L, L + n, 0.0f);
        fillFrames(R, R + n, 0.0f);
        return true;
    }
    // All three bands: the same samples and states, two vectors to a frame in place of three.
    if constexpr (kAll) {
        eqWavefront(eq, L, R, n, wide);
        return true;
    }
    Four t1[kBands], t2[kBands];
    const auto start = [&] {
        for (int b = 0; b < kBands; ++b) {
            if (!runs(b)) continue;
            t1[b] = s1[b];
            t2[b] = s2[b];
        }
    };
    start();
    FourInts beyond = {0, 0, 0, 0}, edges = {0, 0, 0, 0};
    const float largest = std::numeric_limits<float>::max();
    Four least = {largest, largest, largest, largest};
    pass(std::false_type{}, t1, t2, beyond, edges, least);
    if (_mm_movemask_ps(__m128(least >= 1e-20f)) != 15) {
        start();
        beyond = edges = FourInts{0, 0, 0, 0};
        pass(std::true_type{}, t1, t2, beyond, edges, least);
    }
    if ((beyond[0] | beyond[1] | edges[0] | edges[1] | edges[2] | edges[3]) != 0) return false;
    // The passing bands' + 0, once on the chain's output.
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        dsp::store4(L + k, dsp::load4(outL + k) + zero);
        dsp::store4(R + k, dsp::load4(outR + k) + zero);
    }
    for (; k < n; ++k) {
        L[k] = outL[k] + 0.0f;
        R[k] = outR[k] + 0.0f;
    }
    for (int b = 0; b < kBands; ++b) {
        if (!runs(b)) continue;
        left[b].s1 = t1[b][0], right[b].s1 = t1[b][1];
        left[b].s2 = t2[b][0], right[b].s2 = t2[b][1];
    }
    return true;
}

template <unsigned... kRuns>
bool eqBandsOf(unsigned runs, std::array<TrackEqSection, 2>& eq, float* L, float* R, int n,
               std::integer_sequence<unsigned, kRuns...>) {
    bool done = false;
    ((runs == kRuns ? (done = eqBands<kRuns>(eq, L, R, n), true) : false) || ...);
    return done;
}


// Step 10 for a MOD FX type other than OFF and VINYL; a frame whose mix is not above 0 skips it.
void modRun(TrackStrip& strip, const Track& tr, const float* mix, bool held, float* L, float* R, int n) {
    bool every = true;
    for (int k = 0; k < (held ? 1 : n); ++k) every = every && mix[k] > 0;
    // The kernel's inputs hold between control frames: each stretch of frames with a mix above 0
    // goes through it as a run.
    const auto kernel = [&](float* left, float* right) {
        if (every) {
            dsp::modFxRun(strip.mod, left, right, n);
            return;
        }
        for (int k = 0; k < n;) {
            if (!(mix[k] > 0)) {
                ++k;
                continue;
            }
            int end = k + 1;
            while (end < n && mix[end] > 0) ++end;
            dsp::modFxRun(strip.mod, left + k, right + k, end - k);
            k = end;
        }
    };
    if (tr.modSide == 0) {
        kernel(L, R);
        return;
    }
    float wetL[kRunFrames], wetR[kRunFrames];
    std::copy(L, L + n, wetL);
    std::copy(R, R + n, wetR);
    kernel(wetL, wetR);
    for (int k = 0; k < n; ++k) {
        if (!(mix[k] > 0)) continue;
        const float centre = (wetL[k] + wetR[k]) * 0.5f;
        L[k] += mix[k] * (wetL[k] - centre);
        R[k] += mix[k] * (wetR[k] - centre);
    }
}

// widthHeldRun's side of frames 0 .. n - 1 and its channels from the centre and the side, eight
// frames at a time, where the processor has the wider registers; each returns the frame where it
// stopped.
[[gnu::target("avx2")]] int heldSidesWide(float width, const float* L, const float* R, float* side, int n) {
    const __m256 widths = _mm256_set1_ps(width), half = _mm256_set1_ps(0.5f);
    int k = 0;
    for (; k + 8 <= n; k += 8)
        _mm256_storeu_ps(side + k, _mm256_mul_ps(_mm256_mul_ps(widths, _mm256_sub_ps(_mm256_loadu_ps(L + k),
                                                                                      _mm256_loadu_ps(R + k))),
                                                 half));
    return k;
}
[[gnu::target("avx2")]] int heldChannelsWide(float* L, float* R, const float* side, int n) {
    const __m256 half = _mm256_set1_ps(0.5f);
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 centre = _mm256_mul_ps(_mm256_add_ps(_mm256_loadu_ps(L + k), _mm256_loadu_ps(R + k)), half);
        const __m256 s = _mm256_loadu_ps(side + k);
        _mm256_storeu_ps(L + k, _mm256_add_ps(centre, s));
        _mm256_storeu_ps(R + k, _mm256_sub_ps(centre, s));
    }
    return k;
}

// Step 12 with the width and mono bass held over the run: the side and the centre eight or four
// frames at a time around the mono-bass recursion.
void widthHeldRun(TrackStrip& strip, float width, float monoHz, float* L, float* R, int n, double rate) {
    using dsp::load4;
    using dsp::store4;
    float sideOut[kRunFrames];
    int k = dsp::kAvx2 ? heldSidesWide(width, L, R, sideOut, n) : 0;
    for (; k + 4 <= n; k += 4) store4(sideOut + k, width * (load4(L + k) - load4(R + k)) * 0.5f);
    for (; k < n; ++k) sideOut[k] = width * (L[k] - R[k]) * 0.5f;
    if (monoHz > 20.5f) {
        if (monoHz != strip.monoHz) {
            strip.monoHz = monoHz;
            strip.monoCoef = float(1.0 - std::exp(-2.0 * M_PI * std::min<double>(monoHz, 0.45 * rate) / rate));
        }
        // The recursion first without its flush, which moves no state at or above its threshold
        // (nor +0): should one fall below it, the run takes the recursion again with the flush.
        const float coef = strip.monoCoef;
        float state = strip.monoState;
        float states[kRunFrames] = {};  // cleared: -Wmaybe-uninitialized cannot see n >= 1
        // Four frames a loop step: the chain is three operations a frame, the step as many again.
#pragma GCC unroll 4
        for (k = 0; k < n; ++k) states[k] = state = state + coef * (sideOut[k] - state);
        if (!dsp::flushLeaves(states, n)) {
            state = strip.monoState;
            for (k = 0; k < n; ++k) states[k] = state = dsp::flush(state + coef * (sideOut[k] - state));
        }
        for (k = 0; k + 4 <= n; k += 4) store4(sideOut + k, load4(sideOut + k) - load4(states + k));
        for (; k < n; ++k) sideOut[k] -= states[k];
        strip.monoState = state;
    }
    for (k = dsp::kAvx2 ? heldChannelsWide(L, R, sideOut, n) : 0; k + 4 <= n; k += 4) {
        const Four centre = (load4(L + k) + load4(R + k)) * 0.5f, side = load4(sideOut + k);
        store4(L + k, centre + side);
        store4(R + k, centre - side);
    }
    for (; k < n; ++k) {
        const float centre = (L[k] + R[k]) * 0.5f;
        L[k] = centre + sideOut[k];
        R[k] = centre - sideOut[k];
    }
}

// Step 12 with the width or the mono bass moving: the side and the centre four frames at a time,
// the mono-bass recursion alone frame by frame, then the frames that take the stage (a width other
// than 1, or the mono bass on) take theirs. Apart from widthRun, which the held runs inline.
[[gnu::noinline]] void widthLaneRun(TrackStrip& strip, const RunValues& v, float* L, float* R, int n, double rate) {
    using dsp::load4;
    using dsp::store4;
    float sides[kRunFrames], centres[kRunFrames];
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const Four l = load4(L + k), r = load4(R + k);
        store4(sides + k, load4(v.width + k) * (l - r) * 0.5f);
        store4(centres + k, (l + r) * 0.5f);
    }
    for (; k < n; ++k) {
        sides[k] = v.width[k] * (L[k] - R[k]) * 0.5f;
        centres[k] = (L[k] + R[k]) * 0.5f;
    }
    float state = strip.monoState, designedHz = strip.monoHz, coef = strip.monoCoef;
    for (k = 0; k < n; ++k) {
        const float monoHz = v.monoHz[k];
        if (!(monoHz > 20.5f)) continue;
        if (monoHz != designedHz) {
            designedHz = monoHz;
            coef = float(1.0 - std::exp(-2.0 * M_PI * std::min<double>(monoHz, 0.45 * rate) / rate));
        }
        state = dsp::flush(state + coef * (sides[k] - state));
        sides[k] -= state;
    }
    for (k = 0; k + 4 <= n; k += 4) {
        const FourInts takes = (load4(v.width + k) != 1.0f) | (load4(v.monoHz + k) > 20.5f);
        const Four centre = load4(centres + k), side = load4(sides + k);
        store4(L + k, dsp::select4(takes, centre + side, load4(L + k)));
        store4(R + k, dsp::select4(takes, centre - side, load4(R + k)));
    }
    for (; k < n; ++k) {
        if (!(v.width[k] != 1 || v.monoHz[k] > 20.5f)) continue;
        L[k] = centres[k] + sides[k];
        R[k] = centres[k] - sides[k];
    }
    strip.monoState = state;
    strip.monoHz = designedHz;
    strip.monoCoef = coef;
}

void widthRun(TrackStrip& strip, const RunValues& v, float* L, float* R, int n, double rate) {
    if ((v.stays(kWidth) && v.stays(kMonoBelow)) || (dsp::heldRun(v.width, n) && dsp::heldRun(v.monoHz, n))) {
        const float width = v.width[0], monoHz = v.monoHz[0];
        if (width != 1 || monoHz > 20.5f) widthHeldRun(strip, width, monoHz, L, R, n, rate);
        return;
    }
    widthLaneRun(strip, v, L, R, n, rate);
}

// Step 13 with the envelope's factors; its state goes to the strip.
void duckRun(TrackStrip& strip, const Envelope& e, float* L, float* R, int n) {
    // A factor of 1 leaves every sample as it is.
    if (!e.duckIdle) scaledRun(L, R, e.duck, n);
    strip.duck = e.duckState.duck;
    strip.duckAttack = e.duckState.duckAttack;
    strip.duckRelease = e.duckState.duckRelease;
    strip.duckFactor = e.duckState.duckFactor;
}

// std::min(x, hi), std::clamp and shape lane by lane: the same results, NaN and signed zeros
// included. std::min(x, hi) is hi where hi < x, else x, as minps(hi, x) is; std::clamp(x, lo, hi)
// is std::min(std::max(x, lo), hi), and std::max(x, lo) is lo where x < lo, as maxps(lo, x) is.
Four below4(Four x, float hi) { return Four(_mm_min_ps(_mm_set1_ps(hi), __m128(x))); }
Four within4(Four x, float lo, float hi) { return below4(Four(_mm_max_ps(_mm_set1_ps(lo), __m128(x))), hi); }
Four shape4(Four y) { return y * (y * y + 27.0f) / (9.0f * y * y + 27.0f); }

// The gains designDrive makes of four amounts, lane by lane.
struct DriveLanes {
    Four gain, divisor, scale;
};

template <DriveType kType>
[[gnu::always_inline]] inline DriveLanes designDrive4(Four d) {
    const Four G = 24.0f * d * d + 1.0f;
    DriveLanes c{G, G, G};
    if constexpr (kType == DriveType::HARD) {
        c.divisor = 0.1f * below4(G, 4.0f) + 0.6f;
    } else if constexpr (kType == DriveType::TUBE) {
        c.divisor = Four(_mm_sqrt_ps(__m128(G)));
    } else {
        c.divisor = shape4(within4(below4(G, 4.0f), -4.5f, 4.5f));
        c.scale = below4(1.4f / Four(_mm_sqrt_ps(__m128(G))) + 0.3f, 1.0f);
    }
    return c;
}

// driveCached of four samples, each with its lane's gains (FOLD apart).
template <DriveType kType>
[[gnu::always_inline]] inline Four driveCached4(const DriveLanes& c, Four x) {
    if constexpr (kType == DriveType::HARD) {
        return within4(c.gain * x, -1.0f, 1.0f) / c.divisor;
    } else if constexpr (kType == DriveType::TUBE) {
        const Four y = c.gain * x;
        const Four t =
            dsp::select4(y >= 0.0f, shape4(below4(y, 4.5f)), 1.1f * shape4(within4(0.8f * y, -4.5f, 4.5f)));
        return t / c.divisor * 1.1f;
    } else {
        return shape4(within4(c.gain * x, -4.5f, 4.5f)) / c.divisor * c.scale;
    }
}

// The curve of kType (not FOLD) over a run, four frames at a time: a held amount's gains from
// the strip's cache, a moving amount's made for each frame as designDrive makes them (the cache
// holds the same for a held one), a frame whose amount is not above 0 keeping its samples.
template <DriveType kType>
void driveCurveRun(const TrackStrip& strip, const float* drive, bool held, float* L, float* R, int n) {
    // Four frames of both channels, the last few through lanes of zeros.
    const auto four = [&](int k, const auto& curve) {
        if (k + 4 <= n) {
            dsp::store4(L + k, curve(dsp::load4(L + k)));
            dsp::store4(R + k, curve(dsp::load4(R + k)));
            return;
        }
        Four l = {0, 0, 0, 0}, r = {0, 0, 0, 0};
        for (int j = k; j < n; ++j) l[j - k] = L[j], r[j - k] = R[j];
        l = curve(l);
        r = curve(r);
        for (int j = k; j < n; ++j) L[j] = l[j - k], R[j] = r[j - k];
    };
    if (held) {
        const DriveLanes c{Four{} + strip.driveGain, Four{} + strip.driveDivisor, Four{} + strip.driveScale};
        for (int k = 0; k < n; k += 4) four(k, [&](Four x) { return driveCached4<kType>(c, x); });
        return;
    }
    for (int k = 0; k < n; k += 4) {
        Four d = {0, 0, 0, 0};
        if (k + 4 <= n) d = dsp::load4(drive + k);
        else
            for (int j = k; j < n; ++j) d[j - k] = drive[j];
        const FourInts on = d > 0.0f;
        if (_mm_movemask_ps(__m128(on)) == 0) continue;
        const DriveLanes c = designDrive4<kType>(d);
        four(k, [&](Four x) { return dsp::select4(on, driveCached4<kType>(c, x), x); });
    }
}

// DRIVE; FOLD frame by frame, the other curves four frames at a time. The cache ends as the
// last frame with an amount above 0 leaves it.
void driveRun(TrackStrip& strip, DriveType type, const float* drive, bool flat, float* L, float* R, int n) {
    // Every amount equal to the first, four compares at a time.
    bool held = true;
    if (!flat) {
        FourInts same = FourInts{} - 1;
        int k = 1;
        for (; k + 4 <= n; k += 4) same &= dsp::load4(drive + k) == drive[0];
        held = _mm_movemask_ps(__m128(same)) == 15;
        for (; k < n; ++k) held = held && drive[k] == drive[0];
    }
    if (type == DriveType::FOLD) {
        for (int k = 0; k < n; ++k) {
            const float d = drive[k];
            if (!(d > 0)) continue;
            if (d != strip.driveFor || type != strip.driveTypeFor) designDrive(strip, d, type);
            L[k] = driveCached(strip, L[k], d);
            R[k] = driveCached(strip, R[k], d);
        }
        return;
    }
    int last = -1;
    for (int k = held ? 0 : n - 1; k >= 0 && last < 0; --k)
        if (drive[k] > 0) last = k;
    if (last < 0) return;
    if (drive[last] != strip.driveFor || type != strip.driveTypeFor) designDrive(strip, drive[last], type);
    switch (type) {
        case DriveType::HARD: driveCurveRun<DriveType::HARD>(strip, drive, held, L, R, n); break;
        case DriveType::TUBE: driveCurveRun<DriveType::TUBE>(strip, drive, held, L, R, n); break;
        default: driveCurveRun<DriveType::SOFT>(strip, drive, held, L, R, n); break;
    }
}

// Step 14: the tone estimate's sums, in the strip and in the meters, and the envelope's peak.
// The squares and the differences' squares of four frames at a time, each sum a lane of a pair
// that takes them frame by frame in order: the same additions, two to an instruction.
void metersNarrow(TrackStrip& strip, StripMeters& m, float peak, const float* L, const float* R, int n) {
    using Two = double __attribute__((vector_size(16)));
    Two sums = {strip.toneSquares, strip.toneDiffs}, meter = {m.toneSquares, m.toneDiffs};
    float previous = strip.previousMono;
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const Four mono = (dsp::load4(L + k) + dsp::load4(R + k)) * 0.5f;
        const Four before = __builtin_shufflevector(Four{previous, 0, 0, 0}, mono, 0, 4, 5, 6);
        const auto pair = [](Four x, int half) {
            return half == 0 ? __builtin_convertvector(__builtin_shufflevector(x, x, 0, 1), Two)
                             : __builtin_convertvector(__builtin_shufflevector(x, x, 2, 3), Two);
        };
        for (int half = 0; half < 2; ++half) {
            const Two x = pair(mono, half), difference = x - pair(before, half);
            const Two squares = x * x, diffs = difference * difference;
            const Two first = __builtin_shufflevector(squares, diffs, 0, 2);
            const Two second = __builtin_shufflevector(squares, diffs, 1, 3);
            sums += first;
            meter += first;
            sums += second;
            meter += second;
        }
        previous = mono[3];
    }
    for (; k < n; ++k) {
        const float mono = (L[k] + R[k]) * 0.5f;
        const double squares = double(mono) * double(mono);
        const double difference = double(mono) - double(previous);
        const Two x = {squares, difference * difference};
        sums += x;
        meter += x;
        previous = mono;
    }
    strip.toneSquares = sums[0];
    strip.toneDiffs = sums[1];
    strip.previousMono = previous;
    strip.peak = peak;
    m.toneSquares = meter[0];
    m.toneDiffs = meter[1];
}

// Steps 15 and 17 from frame `from`: L and R take their pan gains in place and go into the dry
// pair and the sends, four frames at a time.
void mixNarrow(RunScratch& run, float* L, float* R, const float* panLeft, const float* panRight, const float* send1,
               const float* send2, int n, int from = 0) {
    using dsp::load4;
    using dsp::store4;
    const auto add = [](float* to, Four x) { store4(to, load4(to) + x); };
    int k = from;
    for (; k + 4 <= n; k += 4) {
        const Four left = load4(L + k) * load4(panLeft + k), right = load4(R + k) * load4(panRight + k);
        store4(L + k, left);
        store4(R + k, right);
        add(run.dryLeft.data() + k, left);
        add(run.dryRight.data() + k, right);
        const Four s1 = load4(send1 + k), s2 = load4(send2 + k);
        add(run.sendILeft.data() + k, left * s1);
        add(run.sendIRight.data() + k, right * s1);
        add(run.sendIILeft.data() + k, left * s2);
        add(run.sendIIRight.data() + k, right * s2);
    }
    for (; k < n; ++k) {
        const float left = L[k] * panLeft[k], right = R[k] * panRight[k];
        L[k] = left;
        R[k] = right;
        run.dryLeft[k] += left;
        run.dryRight[k] += right;
        run.sendILeft[k] += left * send1[k];
        run.sendIRight[k] += right * send1[k];
        run.sendIILeft[k] += left * send2[k];
        run.sendIIRight[k] += right * send2[k];
    }
}

TARVEL_TARGET_BEGIN("avx2")

// metersNarrow where the processor has the wider registers: the strip's two sums and the meters'
// two in the four lanes of one vector, each frame's square and difference's square added to
// both pairs by one addition. Each lane takes its sum's additions in order, so the same bits.
void metersWide(TrackStrip& strip, StripMeters& m, float peak, const float* L, const float* R, int n) {
    __m256d sums = _mm256_setr_pd(strip.toneSquares, strip.toneDiffs, m.toneSquares, m.toneDiffs);
    float previous = strip.previousMono;
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128 mono = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(L + k), _mm_loadu_ps(R + k)), _mm_set1_ps(0.5f));
        const Four before = __builtin_shufflevector(Four{previous, 0, 0, 0}, Four(mono), 0, 4, 5, 6);
        const __m256d x = _mm256_cvtps_pd(mono);
        const __m256d difference = _mm256_sub_pd(x, _mm256_cvtps_pd(__m128(before)));
        const __m256d squares = _mm256_mul_pd(x, x), diffs = _mm256_mul_pd(difference, difference);
        // Frames 0 and 2, and 1 and 3, as (square, difference's square) pairs.
        const __m256d even = _mm256_unpacklo_pd(squares, diffs), odd = _mm256_unpackhi_pd(squares, diffs);
        sums = _mm256_add_pd(sums, _mm256_permute2f128_pd(even, even, 0x00));
        sums = _mm256_add_pd(sums, _mm256_permute2f128_pd(odd, odd, 0x00));
        sums = _mm256_add_pd(sums, _mm256_permute2f128_pd(even, even, 0x11));
        sums = _mm256_add_pd(sums, _mm256_permute2f128_pd(odd, odd, 0x11));
        previous = Four(mono)[3];
    }
    for (; k < n; ++k) {
        const float mono = (L[k] + R[k]) * 0.5f;
        const double squares = double(mono) * double(mono);
        const double difference = double(mono) - double(previous);
        const double diffs = difference * difference;
        sums = _mm256_add_pd(sums, _mm256_setr_pd(squares, diffs, squares, diffs));
        previous = mono;
    }
    alignas(32) double out[4];
    _mm256_store_pd(out, sums);
    strip.toneSquares = out[0];
    strip.toneDiffs = out[1];
    strip.previousMono = previous;
    strip.peak = peak;
    m.toneSquares = out[2];
    m.toneDiffs = out[3];
}

// mixNarrow eight frames at a time where the processor has the wider registers, the frames left
// after them four at a time: each lane takes the same products and sums.
void mixWide(RunScratch& run, float* L, float* R, const float* panLeft, const float* panRight, const float* send1,
             const float* send2, int n) {
    const auto add = [](float* to, __m256 x) { _mm256_storeu_ps(to, _mm256_add_ps(_mm256_loadu_ps(to), x)); };
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 left = _mm256_mul_ps(_mm256_loadu_ps(L + k), _mm256_loadu_ps(panLeft + k));
        const __m256 right = _mm256_mul_ps(_mm256_loadu_ps(R + k), _mm256_loadu_ps(panRight + k));
        _mm256_storeu_ps(L + k, left);
        _mm256_storeu_ps(R + k, right);
        add(run.dryLeft.data() + k, left);
        add(run.dryRight.data() + k, right);
        const __m256 s1 = _mm256_loadu_ps(send1 + k), s2 = _mm256_loadu_ps(send2 + k);
        add(run.sendILeft.data() + k, _mm256_mul_ps(left, s1));
        add(run.sendIRight.data() + k, _mm256_mul_ps(right, s1));
        add(run.sendIILeft.data() + k, _mm256_mul_ps(left, s2));
        add(run.sendIIRight.data() + k, _mm256_mul_ps(right, s2));
    }
    if (k < n) mixNarrow(run, L, R, panLeft, panRight, send1, send2, n, k);
}

// Some frame of the run has both sums at 0 (NaN is not): a float is a zero exactly when its bits
// below the sign are clear, so each frame's pair of bits is gathered and its signs dropped, eight
// frames at a time.
bool someFrameSilentWide(const float* mid, const float* side, int n) {
    const __m256i magnitude = _mm256_set1_epi32(0x7fffffff), zero = _mm256_setzero_si256();
    __m256i any = zero;
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256i bits = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(mid + k)),
                                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(side + k)));
        any = _mm256_or_si256(any, _mm256_cmpeq_epi32(_mm256_and_si256(bits, magnitude), zero));
    }
    bool found = _mm256_testz_si256(any, any) == 0;
    for (; k < n; ++k) found = found || (mid[k] == 0 && side[k] == 0);
    return found;
}

TARVEL_TARGET_END

// Some frame of the run has no input (both sums at 0) and, with `modOn`, a mix not above 0, and
// no CRUSH rate above 0 (where the lists are given): four frames at a time. Most runs have input
// at every frame: the sums alone answer for those first, eight frames at a time where the
// processor has the wider registers.
bool someFrameRests(const float* mid, const float* side, const float* modMix, const float* crushRate, int n) {
    using dsp::load4;
    if (dsp::kAvx2 && !someFrameSilentWide(mid, side, n)) return false;
    FourInts any = {0, 0, 0, 0};
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        FourInts rests = (load4(mid + k) == 0.0f) & (load4(side + k) == 0.0f);
        if (modMix != nullptr) rests &= ~(load4(modMix + k) > 0.0f);
        if (crushRate != nullptr) rests &= ~(load4(crushRate + k) > 0.0f);
        any |= rests;
    }
    bool found = (any[0] | any[1] | any[2] | any[3]) != 0;
    for (; k < n; ++k)
        found = found || (mid[k] == 0 && side[k] == 0 && !(modMix != nullptr && modMix[k] > 0) &&
                          !(crushRate != nullptr && crushRate[k] > 0));
    return found;
}

// Bit t: the strip reads target t.
constexpr std::uint64_t kReadTargets = [] {
    std::uint64_t mask = 0;
    for (int t : {kLevel, kPan, kSend1, kSend2, kDrive, kModMix, kHighpass, kWidth, kModRate, kModDepth, kModFeedback,
                  kLowpass, kCrushBits, kCrushRate, kEqLow, kEqMid, kEqMidFreq, kEqHigh, kModTone, kTrim, kMonoBelow,
                  kDuckAmount, kDuckRelease, kRoomSize, kRoomDecay, kRoomDamp, kRoomMix})
        mask |= std::uint64_t(1) << t;
    return mask;
}();

// The strip's targets whose values move over the run (bit t: target t; every bit when some moving
// value is not a Lane's): a Lane of another target, or the engine controls, move only what the
// voices read.
std::uint64_t movingTargets(const EngineState& s, int track) {
    const RunScratch& run = s.run;
    const TrackPlayback& pb = s.playback[track];
    const auto address = [](const float* p) { return reinterpret_cast<std::uintptr_t>(p); };
    const std::uintptr_t lanes = address(pb.automation.data()), engine = address(pb.engine.data());
    std::uint64_t moving = 0;
    for (int j = run.firstValue[track]; j < run.firstValue[track + 1]; ++j) {
        const std::uintptr_t p = address(run.value[j]);
        if (p - engine < sizeof pb.engine) continue;
        const std::uintptr_t t = (p - lanes) / sizeof(float);
        if (!(p - lanes < sizeof pb.automation && t < 64)) return ~std::uint64_t(0);
        moving |= (std::uint64_t(1) << t) & kReadTargets;
    }
    return moving;
}

// A run whose every frame takes the sleep path (a sleeping strip without input above the
// silence) or the rest path without a moving ROOM (no input, quiet states, nothing that runs by
// itself): the smoothing, duck, peak and sleep count in locals, settling where the frame path
// would and passing the frames after at once. False, having changed nothing but value caches,
// when some frame would take another path. These paths read no bus value: only the track's own
// moving values count, `moving` as movingTargets gives them.
bool restingRun(EngineState& s, int track, std::uint32_t i, int n, bool control, std::uint64_t moving,
                void (*see)(EngineState& s, int k, int track)) {
    StripState& st = s.strips;
    TrackStrip& strip = st.strips[track];
    RunScratch& run = s.run;
    const auto& inMid = run.mid[track];
    const auto& inSide = run.side[track];
    const bool sleeping = strip.sleeping;
    // A strip awake with input takes neither path: known before anything else is read.
    if (!sleeping && !silentRows(run, track, n)) return false;
    const Track& tr = s.playingTrack(track);
    const std::uint64_t sources = stripSources(s.playback[track]);
    const ModType mod = modTypeOf(tr);
    const bool playing = s.transport.playing;
    if (!sleeping) {
        // The control frame's EQ and ROOM designs may change what rests.
        const bool designs = control && (held(sources, kEqLow) || held(sources, kEqMid) ||
                                         held(sources, kEqMidFreq) || held(sources, kEqHigh) ||
                                         held(sources, kRoomSize) || held(sources, kRoomDecay) ||
                                         held(sources, kRoomDamp) || held(sources, kRoomMix));
        if (designs || mod == ModType::VINYL || (strip.room.ready && (strip.room.mix > 0 || strip.room.ringing)) ||
            !quietState(strip, s.modulation.trackEq[track]))
            return false;
    }
    RunValues v;
    if (moving != 0) see(s, 0, track);
    readRestValues(s, track, strip, tr, sources, mod != ModType::OFF, v, 0);
    // A stage that runs by itself: the full chain, known before the values are held.
    if (!sleeping && (v.modMix[0] > 0 || v.crushRate[0] > 0)) return false;
    // Only frame 0's values are read when no moving target is one a resting frame reads: then the
    // later frames are only seen, and seeing the last leaves what seeing each in turn would.
    const bool flat = (moving & kRestTargets) == 0;
    if (flat) {
        if (moving != 0 && n > 1) see(s, n - 1, track);
    } else if (moving != ~std::uint64_t(0)) {
        // Only Lanes move: their columns, and the state the frame by frame reads leave.
        v.holdRest(n);
        restLaneRun(s, track, strip, tr, sources, mod != ModType::OFF, v, n);
        if (!sleeping && n > 1 && (someAbove0(v.modMix + 1, n - 1) || someAbove0(v.crushRate + 1, n - 1)))
            return false;
        see(s, n - 1, track);
    } else {
        v.holdRest(n);
        for (int k = 1; k < n; ++k) {
            see(s, k, track);
            readRestValues(s, track, strip, tr, sources, mod != ModType::OFF, v, k, moving);
            if (!sleeping && (v.modMix[k] > 0 || v.crushRate[k] > 0)) return false;
        }
    }
    float g = strip.gain, l = strip.panLeft, r = strip.panRight, peak = strip.peak;
    DuckState d{strip.duck, strip.duckAttack, strip.duckRelease, strip.duckFactor};
    std::int32_t silentFrames = strip.silentFrames;
    // A recursion that the run leaves where it is costs none: a settled gain or pan, a peak at +0
    // without input, an idle duck.
    const auto gainStep = [](float x, float target) { return dsp::flush(x + kSmoothing * (target - x)); };
    const auto panStep = [](float x, float target) { return x + kSmoothing * (target - x); };
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    const auto finite = [](float x) { return std::fabs(x) <= std::numeric_limits<float>::max(); };
    const bool gainHeld = heldBy(g, v.gain, n, flat, gainStep);
    const bool panHeld = heldBy(l, v.panLeft, n, flat, panStep) && heldBy(r, v.panRight, n, flat, panStep);
    const bool peakHeld = !sleeping && bits(peak) == 0;
    const bool idle = duckIdle(d);
    // A frame that leaves the strip as it found it settles it, and every silent frame after it
    // would leave it so too: whether the run ends settled is the last frame's to say. Each
    // recursion takes its own pass and keeps its value from before the last frame.
    float gains[kRunFrames];
    float gBefore = g, lBefore = l, rBefore = r;
    bool gainsFinite = finite(g);
    if (gainHeld && panHeld) {
        fillRun(gains, g);
    } else {
        // A held chain's steps leave it where it is.
        Four x = {g, l, r, 0}, before;
        smoothRun(x, v.gain, v.panLeft, v.panRight, flat, n, gains, before);
        g = x[0], l = x[1], r = x[2];
        gBefore = before[0], lBefore = before[1], rBefore = before[2];
        gainsFinite = gainsFinite && dsp::finiteRun(gains, n);
    }
    // Without input and with finite gains every frame's mid and side is a zero: it rests or
    // sleeps, and its peak takes a level of 0.
    const bool quiet = gainsFinite && (!sleeping || silentRows(run, track, n));
    float mids[kRunFrames], sides[kRunFrames];
    float mid = 0, side = 0;
    if (!quiet) {
        // Every frame rests or sleeps, else the run goes frame by frame, nothing but locals moved.
        gainedRun(gains, inMid.data(), mids, n);
        gainedRun(gains, inSide.data(), sides, n);
        bool other = false;
        if (sleeping) {
            for (int k = 0; k < n; ++k) other |= !(std::max(std::fabs(mids[k]), std::fabs(sides[k])) < kSilence);
        } else {
            for (int k = 0; k < n; ++k) other |= !(mids[k] == 0 && sides[k] == 0);
        }
        if (other) return false;
        mid = mids[n - 1], side = sides[n - 1];
    }
    // The duck and the peak; idle, the duck stays at +0 and only the release factor's cache moves,
    // once for held values.
    DuckState dBefore = d;
    float peakBefore = peak;
    if (idle) {
        for (int k = 0; k < (flat ? 1 : n); ++k) duckIdleFrame(d, v.duckAmount[k], v.duckRelease[k], s.rate);
    } else {
        duckEnvelopeRun(d, v.duckAmount, v.duckRelease, flat, n, s.rate, nullptr, dBefore);
    }
    if (!peakHeld) {
        float levels[kRunFrames];
        if (sleeping && !quiet)
            for (int k = 0; k < n; ++k) levels[k] = std::fabs(mids[k]);
        peak = sleeping && !quiet ? peakRun(peak, levels, n, peakBefore) : peakDecay(peak, n, peakBefore);
    }
    std::int32_t silentBefore = silentFrames;
    if (!sleeping) {
        if (playing) {
            if (n > 1) silentBefore = 0;
            silentFrames = 0;
        } else {
            silentBefore = silentFrames + n - 1;
            silentFrames += n;
        }
    }
    const std::uint32_t before[5] = {bits(gBefore), bits(lBefore), bits(rBefore), bits(dBefore.duck), bits(peakBefore)};
    const std::uint32_t after[5] = {bits(g), bits(l), bits(r), bits(d.duck), bits(peak)};
    const bool mayHold = !s.referencePaths && sources == 0;
    const bool settled = mayHold && (!sleeping || (mid == 0 && side == 0)) && std::equal(before, before + 5, after) &&
                         dBefore.duckAttack == d.duckAttack && silentBefore == silentFrames;
    strip.gain = g;
    strip.panLeft = l;
    strip.panRight = r;
    strip.peak = peak;
    strip.duck = d.duck;
    strip.duckAttack = d.duckAttack;
    strip.duckRelease = d.duckRelease;
    strip.duckFactor = d.duckFactor;
    if (!sleeping) {
        strip.silentFrames = silentFrames;
        strip.previousMono = 0;
    }
    StripMeters& m = stripMeters(s, track);
    m.peak = peak;
    m.gain = g;
    m.duck = d.duck;
    m.toneSquares += 0;
    m.toneDiffs += 0;
    std::copy(gains, gains + n, run.stripGain[track].begin());
    st.settled[track] = settled;
    if (settled) st.settledPlaying[track] = playing;
    st.frameInCall = i + std::uint32_t(n - 1);
    return true;
}

// A settled strip's run, apart from the full chain's: its few reads take none of that one's
// set-up, and its moving values are looked for only where a frame is seen.
[[gnu::noinline]] bool settledRun(EngineState& s, int track, std::uint32_t i, int n,
                                  void (*see)(EngineState&, int, int)) {
    StripState& st = s.strips;
    TrackStrip& strip = st.strips[track];
    RunScratch& run = s.run;
    const auto& inMid = run.mid[track];
    const auto& inSide = run.side[track];
    const bool control = i % kControlInterval == 0;
    const auto moving = [&] {
        return movingTargets(s, track) != 0 || run.firstValue[kMaxTracks] != run.firstValue[kMaxTracks + 1];
    };
    // Every frame would return at once, leaving the meters' gain as it is.
    if (st.settledPlaying[track] != s.transport.playing || !silentRows(run, track, n)) return false;
    int k = 0;
    if (control && stripSources(s.playback[track]) == 0) {
        // No playback source reaches the strip: the control frame reads what the frame that
        // settled it read (a change of its Track or its sources unsettles it), so it rests or
        // sleeps, leaves the strip as it is and settles again. Only the meters take its write.
        if (moving()) see(s, 0, track);
        st.frameInCall = i;
        s.sums.mid[track] = inMid[0];
        s.sums.side[track] = inSide[0];
        run.busSumsTo(s.sums, 0);
        writeMeters(s, track, strip, 0, 0);
        run.stripGain[track][0] = stripMeters(s, track).gain;
        k = 1;
    } else if (control) {
        // The control frame takes the frame path, as the render loop would; settled again by it,
        // the strip passes the rest of the run at once.
        const bool moves = moving();
        const auto frame = [&](int at) {
            if (moves) see(s, at, track);
            st.frameInCall = i + std::uint32_t(at);
            s.sums.mid[track] = inMid[at];
            s.sums.side[track] = inSide[at];
            run.busSumsTo(s.sums, at);
            trackStripFrame(s, track);
            run.busSumsFrom(s.sums, at);
            run.stripGain[track][at] = stripMeters(s, track).gain;
        };
        frame(k++);
        if (!st.settled[track]) {
            for (; k < n; ++k) frame(k);
            return true;
        }
    }
    // Frames before k took the same gain: the whole row at once, a fixed count of stores.
    const float gain = stripMeters(s, track).gain;
    for (int j = 0; j < kRunFrames; j += 4) dsp::store4(run.stripGain[track].data() + j, dsp::Four{} + gain);
    st.frameInCall = i + std::uint32_t(n - 1);
    return true;
}

}  // namespace

// Step 9: the bands that do not pass.
void eqRun(std::array<TrackEqSection, 2>& eq, float* L, float* R, int n, bool wide) {
    if (!eq[0].active) return;
    // A band passes when both channels designed it to the identity and its four states are +0.
    const unsigned identities = eq[0].identities & eq[1].identities;
    unsigned runs = ~identities & 7u;
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (int b = 0; b < 3; ++b) {
        const TrackEqBiquad &l = eq[0].bands[std::size_t(b)], &r = eq[1].bands[std::size_t(b)];
        if (((identities >> b) & 1) != 0 && (bits(l.s1) | bits(l.s2) | bits(r.s1) | bits(r.s2)) != 0) runs |= 1u << b;
    }
    if (runs != 7 && eqBandsOf(runs, eq, L, R, n, std::make_integer_sequence<unsigned, 7>{})) return;
    eqBands<7>(eq, L, R, n, wide);
}

void metersRun(TrackStrip& strip, StripMeters& m, float peak, const float* L, const float* R, int n, bool wide) {
    if (wide) metersWide(strip, m, peak, L, R, n);
    else metersNarrow(strip, m, peak, L, R, n);
}

void mixRun(RunScratch& run, float* L, float* R, const float* panLeft, const float* panRight, const float* send1,
            const float* send2, int n, bool wide) {
    if (wide) mixWide(run, L, R, panLeft, panRight, send1, send2, n);
    else mixNarrow(run, L, R, panLeft, panRight, send1, send2, n);
}

}  // namespace stripstage

namespace stripstage {
namespace {

// trackStripRun of a strip that is not settled.
[[gnu::noinline]] bool unsettledRun(EngineState& s, int track, std::uint32_t i, int n,
                                    void (*see)(EngineState&, int, int)) {
    StripState& st = s.strips;
    TrackStrip& strip = st.strips[track];
    RunScratch& run = s.run;
    const auto& inMid = run.mid[track];
    const auto& inSide = run.side[track];
    const bool control = i % kControlInterval == 0;
    const auto silentInput = [&] { return silentRows(run, track, n); };
    // Without moving values for the track or the buses every frame reads what the first does. Of
    // the buses' values only the performance effects reach the strip, through the sends.
    const std::uint64_t moves = movingTargets(s, track);
    const bool trackMoving = moves != 0;
    const bool sendsMoving = run.firstValue[kMaxTracks] != run.performanceEnd;
    if (strip.sleeping) return restingRun(s, track, i, n, control, moves, see);

    const Track& tr = s.playingTrack(track);
    const TrackPlayback& p = s.playback[track];
    const std::uint64_t sources = stripSources(p);
    const ModType mod = modTypeOf(tr);
    const bool roomPlayed = held(sources, kRoomSize) || held(sources, kRoomDecay) || held(sources, kRoomDamp) ||
                            held(sources, kRoomMix);
    // A ROOM that may go quiet inside the run lets a frame without input rest.
    const bool roomRuns = strip.room.ready && strip.room.mix > 0 && !(control && roomPlayed) &&
                          !dsp::roomQuietWithin(strip.room, n);
    // No sleep may begin inside the run.
    if (!s.transport.playing && strip.silentFrames + n >= st.sleepLimit) return false;
    RunValues v;
    // A silent strip whose quiet ROOM moves on: every frame rests. Left to the frame path: a control
    // frame with played EQ or ROOM values, which may change what rests, and a mix of 0, where the
    // ROOM may clear and the strip settle inside the run.
    const bool eqPlayed =
        held(sources, kEqLow) || held(sources, kEqMid) || held(sources, kEqMidFreq) || held(sources, kEqHigh);
    if (strip.room.ready && strip.room.mix > 0 && dsp::roomQuiet(strip.room) &&
        mod != ModType::VINYL && !(control && (eqPlayed || roomPlayed)) && silentInput() &&
        quietState(strip, s.modulation.trackEq[track])) {
        if (trackMoving) see(s, 0, track);
        readRestValues(s, track, strip, tr, sources, mod != ModType::OFF, v, 0);
        v.holdRest(n);
        // As restingRun reads them: the later frames only seen when no target a resting frame
        // reads moves, their Lanes' columns taken when only Lanes move.
        if (!trackMoving) {
        } else if ((moves & kRestTargets) == 0) {
            if (n > 1) see(s, n - 1, track);
        } else if (moves != ~std::uint64_t(0)) {
            restLaneRun(s, track, strip, tr, sources, mod != ModType::OFF, v, n);
            see(s, n - 1, track);
        } else {
            for (int k = 1; k < n; ++k) {
                see(s, k, track);
                readRestValues(s, track, strip, tr, sources, mod != ModType::OFF, v, k, moves);
            }
        }
        // The gain and pan smoothed as steps 1-2 make them; settled on held targets, they cost no
        // recursion.
        const bool still = !trackMoving || (moves & kRestTargets) == 0;
        const auto gainStep = [](float x, float target) { return dsp::flush(x + kSmoothing * (target - x)); };
        const auto panStep = [](float x, float target) { return x + kSmoothing * (target - x); };
        float g = strip.gain, l = strip.panLeft, r = strip.panRight;
        const bool gainHeld = heldBy(g, v.gain, n, still, gainStep);
        const bool panHeld = heldBy(l, v.panLeft, n, still, panStep) && heldBy(r, v.panRight, n, still, panStep);
        float gain[kRunFrames];
        if (gainHeld && panHeld) {
            fillRun(gain, g);
        } else {
            // A held chain's steps leave it where it is.
            Four x = {g, l, r, 0}, before;
            smoothRun(x, v.gain, v.panLeft, v.panRight, still, n, gain, before);
            g = x[0], l = x[1], r = x[2];
        }
        // Without input each frame's mid and side are products of zeros, zeros while its gain is
        // finite; it rests unless a stage runs by itself.
        const int read = still ? 1 : n;
        if (!dsp::finiteRun(gain, n) || (mod != ModType::OFF && someAbove0(v.modMix, read)) ||
            someAbove0(v.crushRate, read))
            return false;
        strip.gain = g;
        strip.panLeft = l;
        strip.panRight = r;
        st.frameInCall = i + std::uint32_t(n - 1);
        float left[kRunFrames] = {}, right[kRunFrames] = {};
        dsp::roomRun(strip.room, left, right, n);
        StripMeters& m = stripMeters(s, track);
        DuckState d{strip.duck, strip.duckAttack, strip.duckRelease, strip.duckFactor}, dBefore;
        if (duckIdle(d)) {
            for (int k = 0; k < (trackMoving ? n : 1); ++k) duckIdleFrame(d, v.duckAmount[k], v.duckRelease[k], s.rate);
        } else {
            // Only a Lane of its own moves the duck's values.
            const bool flat = !trackMoving || (moves != ~std::uint64_t(0) && !held(moves, kDuckAmount) &&
                                               !held(moves, kDuckRelease)) ||
                              (dsp::heldRun(v.duckAmount, n) && dsp::heldRun(v.duckRelease, n));
            duckEnvelopeRun(d, v.duckAmount, v.duckRelease, flat, n, s.rate, nullptr, dBefore);
        }
        float peakBefore = 0;
        const float peak = peakDecay(strip.peak, n, peakBefore);
        // Adding 0 again leaves the sums as the first addition left them.
        m.toneSquares += 0;
        m.toneDiffs += 0;
        std::copy(gain, gain + n, run.stripGain[track].begin());
        strip.duck = d.duck;
        strip.duckAttack = d.duckAttack;
        strip.duckRelease = d.duckRelease;
        strip.duckFactor = d.duckFactor;
        strip.previousMono = 0;
        strip.peak = peak;
        m.peak = peak;
        m.gain = strip.gain;
        m.duck = strip.duck;
        strip.silentFrames = s.transport.playing ? 0 : strip.silentFrames + n;
        return true;
    }

    if (restingRun(s, track, i, n, control, moves, see)) return true;
    // A frame without input and no stage that runs by itself takes the rest path: decline before
    // reading the values.
    if (!roomRuns && mod == ModType::OFF && !held(sources, kCrushRate) && !(tr.crushRate > 0) &&
        someFrameRests(inMid.data(), inSide.data(), nullptr, nullptr, n))
        return false;
    // Frame 0 reads every value; the later frames hold them and read again only the moving ones.
    if (trackMoving) see(s, 0, track);
    readValues(s, track, strip, tr, sources, v, 0);
    v.holdAll(n);
    // A Lane moves only its own target's values; a moving value that is not a Lane's may move any.
    v.still = !trackMoving ? ~std::uint64_t(0) : moves != ~std::uint64_t(0) ? ~moves : 0;
    if (trackMoving && moves != ~std::uint64_t(0)) {
        laneRun(s, track, strip, tr, sources, v, n);
        // The state the frame by frame reads leave.
        see(s, n - 1, track);
    } else if (trackMoving) {
        sendAmounts(s, track, tr, sources, v.send1[0], v.send2[0]);
        for (int k = 1; k < n; ++k) {
            see(s, k, track);
            sendAmounts(s, track, tr, sources, v.send1[k], v.send2[k]);
            readValues(s, track, strip, tr, sources, v, k, moves);
        }
    } else if (sendsMoving) {
        sendRun(s, track, tr, sources, v, n);
    } else {
        sendAmounts(s, track, tr, sources, v.send1[0], v.send2[0]);
        RunValues::fillFrom(v.send1);
        RunValues::fillFrom(v.send2);
    }

    // 1-3. Gain and pan smoothed, and the input; the duck envelope and the peak.
    Envelope e;
    envelopeRun(strip, v, inMid.data(), inSide.data(), n, s.rate, e);
    const float *gain = e.gain, *panLeft = e.panLeft, *panRight = e.panRight, *mid = e.mid, *side = e.side;

    // A frame without input takes the rest path unless some stage runs by itself; a ROOM whose
    // inputs the control frame may change is not counted on.
    if (!roomRuns && mod != ModType::VINYL &&
        someFrameRests(mid, side, mod != ModType::OFF ? v.modMix : nullptr, v.crushRate, n))
        return false;
    strip.gain = gain[n - 1];
    strip.panLeft = panLeft[n - 1];
    strip.panRight = panRight[n - 1];
    st.frameInCall = i + std::uint32_t(n - 1);

    // The control frame's designs, with the first frame's values, as steps 9-11 make them.
    if (control) {
        if (trackMoving) see(s, 0, track);
        const auto isPlayed = [&](int target) { return stripPlayed(s, track, sources, target); };
        if (isPlayed(kEqLow) || isPlayed(kEqMid) || isPlayed(kEqMidFreq) || isPlayed(kEqHigh))
            refreshTrackEq(s, track, tr);
        if (mod == ModType::VINYL) {
            deriveModParams(s, track, tr);
        } else if (mod != ModType::OFF) {
            const float mix = v.modMix[0];
            if (mix > 0 && (mix != tr.modMix || automatedOrMoved(p, kModRate) || automatedOrMoved(p, kModDepth) ||
                            automatedOrMoved(p, kModFeedback) || isPlayed(kModTone)))
                deriveModParams(s, track, tr);
        }
        if (isPlayed(kRoomSize) || isPlayed(kRoomDecay) || isPlayed(kRoomDamp) || isPlayed(kRoomMix))
            setRoomInputs(strip.room, roomParams(s, track, tr));
    }

    float L[kRunFrames], R[kRunFrames];
    channelsRun(mid, side, L, R, n);
    // 5-8. Filters, DRIVE, CRUSH.
    filterRun<true>(strip.highPass, strip.highPassHz, v.highHz, v.stays(kHighpass), L, R, n, s.rate);
    filterRun<false>(strip.lowPass, strip.lowPassHz, v.lowHz, v.stays(kLowpass), L, R, n, s.rate);
    const DriveType type = driveTypeOf(tr) > DriveType::FOLD ? DriveType::SOFT : driveTypeOf(tr);
    driveRun(strip, type, v.drive, v.stays(kDrive), L, R, n);
    crushRun(strip, v, L, R, n, s.rate);

    // 9-11. EQ, MOD FX or VINYL, ROOM.
    eqRun(s.modulation.trackEq[track], L, R, n, dsp::kAvx2);
    if (mod == ModType::VINYL) dsp::vinylRun(strip.vinyl, L, R, gain, n);
    else if (mod != ModType::OFF) modRun(strip, tr, v.modMix, v.stays(kModMix), L, R, n);
    dsp::roomRun(strip.room, L, R, n);

    // 12-13. Width and mono bass, duck.
    widthRun(strip, v, L, R, n, s.rate);
    duckRun(strip, e, L, R, n);

    // 14. Meters.
    StripMeters& m = stripMeters(s, track);
    metersRun(strip, m, e.peak, L, R, n, dsp::kAvx2);
    std::copy(gain, gain + n, run.stripGain[track].begin());
    m.peak = strip.peak;
    m.gain = strip.gain;
    m.duck = strip.duck;

    // 15-17. Pan and mix, sleep counting, sends.
    mixRun(run, L, R, panLeft, panRight, v.send1, v.send2, n, dsp::kAvx2);
    // A frame that is not silent restarts the count; the transport playing, every frame does.
    std::int32_t silentFrames = strip.silentFrames;
    if (s.transport.playing) {
        silentFrames = 0;
    } else {
        for (int k = 0; k < n; ++k) {
            const float inputPeak = std::max(std::fabs(mid[k]), std::fabs(side[k]));
            if (inputPeak < kSilence && std::fabs(L[k]) < kSilence && std::fabs(R[k]) < kSilence)
                ++silentFrames;
            else
                silentFrames = 0;
        }
    }
    strip.silentFrames = silentFrames;
    return true;
}

}  // namespace
}  // namespace stripstage

// The two paths apart, each with its own set-up: most strips of most runs are settled.
bool trackStripRun(EngineState& s, int track, std::uint32_t i, int n, void (*see)(EngineState&, int, int)) {
    if (s.strips.settled[track]) return stripstage::settledRun(s, track, i, n, see);
    return stripstage::unsettledRun(s, track, i, n, see);
}

}  // namespace kelvo
