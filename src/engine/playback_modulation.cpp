// Playback modulation: the lane maps and lists, Lane evaluation with cursors, touches over Lanes,
// the engine-control values and LFO phase drift.
#include "engine/playback_modulation.h"
#include "engine/dsp.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>

#include "engine/engine_state.h"
#include "model/names.h"
#include "model/registry.h"
#include "model/targets.h"
#include "sound/macros.h"

namespace kelvo {

namespace {

using dsp::kNaN;
constexpr int kFirstListed = 4;       // ENGINE1..4 go through the engine-control values instead
constexpr int kFirstEqBandIndex = 5;  // EQ_31 (target 69) - 64
constexpr int kLastEqBandIndex = 14;  // EQ_16K (target 78) - 64
constexpr std::uint8_t kGapPoint = 1;

using dsp::present;
std::uint64_t bit(int t) { return std::uint64_t(1) << t; }

bool lanePlays(const AutomationLane& lane) { return lane.enabled && lane.target != 0 && lane.count != 0; }

double playhead(const EngineState& s) { return playheadPosition(s.transport); }

const macros::Plan& planOf(const EngineState& s, int track) { return s.plans[s.activeSlot][track]; }

// Each track target's conversion of its Lanes' values into units, made once.
const std::array<UnitsConversion, kTrackTargets>& trackUnits() {
    static const auto table = [] {
        std::array<UnitsConversion, kTrackTargets> out;
        for (int t = 0; t < kTrackTargets; ++t)
            out[std::size_t(t)] = unitsConversion(automation::targetInfo(t), t == automation::kPitchTarget);
        return out;
    }();
    return table;
}

using RunValues = std::array<std::array<float, kMovingValues>, kRunFrames>;

// Rows 1 .. 31 of column j from from[1 .. 31], a whole run's later frames, at offsets known here.
[[gnu::always_inline]] inline void wholeColumn(RunValues& values, std::size_t j, const float* from) {
#pragma GCC unroll 32
    for (int k = 1; k < kRunFrames; ++k) values[std::size_t(k)][j] = from[k];
}
// The same four frames a load, each lane stored straight from the register into its row (frame
// 28 twice, the same value).
[[gnu::target("avx2"), gnu::noinline]] void wholeColumnWide(RunValues& values, std::size_t j, const float* from) {
    static_assert(kRunFrames == 32, "seven fours from frame 1 and one ending on frame 31");
    const auto lane = [&](int k, int bits) { std::memcpy(&values[std::size_t(k)][j], &bits, sizeof bits); };
#pragma GCC unroll 8
    for (int q = 0; q < 8; ++q) {
        const int k = q < 7 ? 1 + 4 * q : kRunFrames - 4;
        const __m128 x = _mm_loadu_ps(from + k);
        _mm_store_ss(&values[std::size_t(k)][j], x);
        lane(k + 1, _mm_extract_ps(x, 1));
        lane(k + 2, _mm_extract_ps(x, 2));
        lane(k + 3, _mm_extract_ps(x, 3));
    }
}

// Rows 1 .. n - 1 of column j from from[1 .. n - 1]: the run's later frames of one moving value.
inline void toColumn(RunValues& values, std::size_t j, const float* from, int n) {
    if (n == kRunFrames) {
        if (dsp::kAvx2) wholeColumnWide(values, j, from);
        else wholeColumn(values, j, from);
        return;
    }
    for (int k = 1; k < n; ++k) values[std::size_t(k)][j] = from[k];
}

// Rows 1 .. n - 1 of column j set to v.
inline void fillColumn(RunValues& values, std::size_t j, float v, int n) {
    if (n == kRunFrames) {
#pragma GCC unroll 32
        for (int k = 1; k < kRunFrames; ++k) values[std::size_t(k)][j] = v;
        return;
    }
    for (int k = 1; k < n; ++k) values[std::size_t(k)][j] = v;
}

// The Lane's value at `at` (1/16 Step) by a search from its cursor, which keeps the last point at
// or before it; a stretch between two points is kept as the Lane's segment.
[[gnu::noinline]] float laneValueSearch(EngineState& s, int lane, double at, float fallback) {
    std::int32_t& cursor = s.laneCursors[lane];
    LaneSegment& segment = s.laneSegments[lane];
    const Project& p = s.project();
    const AutomationLane& l = p.lanes[lane];
    const int first = l.first;
    const int end = std::min(first + int(l.count), kMaxLanePoints);
    if (l.count == 0 || first >= end) return std::clamp(fallback, 0.0f, 1.0f);

    const auto time = [&](int i) { return double(p.lanePoints[i].time); };
    int c = cursor;
    if (c < first - 1 || c >= end || (c >= first && at < time(c))) {
        int lo = first, hi = end;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (at >= time(mid)) lo = mid + 1;
            else hi = mid;
        }
        c = lo - 1;
    }
    while (c + 1 < end && at >= time(c + 1)) ++c;
    cursor = c;

    const auto value = [&](int i) { return float(p.lanePoints[i].value) / 65535.0f; };
    const auto gap = [&](int i) { return (p.lanePoints[i].flags & kGapPoint) != 0; };
    constexpr double kEver = std::numeric_limits<double>::infinity();
    const auto hold = [&](double from, double to, float v) {
        segment = LaneSegment{.point = c, .holds = true, .from = from, .to = to, .value = v};
        return v;
    };
    if (c < first) return hold(-kEver, time(first), gap(first) ? kNaN : value(first));
    if (c == end - 1) return hold(time(c), kEver, gap(c) ? kNaN : value(c));
    if (gap(c)) return hold(time(c), time(c + 1), kNaN);
    if (gap(c + 1)) return hold(time(c), time(c + 1), value(c));  // no slope into a gap point
    segment = LaneSegment{.point = c, .from = time(c), .to = time(c + 1), .value = value(c), .rise = value(c + 1) - value(c)};
    const double r = (at - time(c)) / (time(c + 1) - time(c));
    return value(c) + (value(c + 1) - value(c)) * float(r);
}

// The Lane's value at `at`: inside the kept segment the search would stay on the cursor and
// give what the segment gives.
float laneValueAt(EngineState& s, int lane, double at, float fallback) {
    const LaneSegment& segment = s.laneSegments[lane];
    if (segment.point == s.laneCursors[lane] && at >= segment.from && at < segment.to) {
        if (segment.holds) return segment.value;
        const double r = (at - segment.from) / (segment.to - segment.from);
        return segment.value + segment.rise * float(r);
    }
    return laneValueSearch(s, lane, at, fallback);
}

// The Lane's values at at[1..n-1], rising positions, into out: laneValueAt frame by frame. The
// frames from one inside the kept segment on to the segment's end are all inside it. True when
// one value of the kept segment covers the whole run: a hold, or a ramp between equal points,
// whose +0 rise adds +0 to a value that is not -0.
// Frames k .. k + 3 of a segment's ramp.
[[gnu::target("avx2"), gnu::always_inline]] inline void rampFour(const double* at, int k, __m256d from, __m256d span,
                                                                 __m128 value, __m128 rise, float* out) {
    const __m128 f = _mm256_cvtpd_ps(_mm256_div_pd(_mm256_sub_pd(_mm256_loadu_pd(at + k), from), span));
    _mm_storeu_ps(out + k, _mm_add_ps(value, _mm_mul_ps(rise, f)));
}
// Frames k .. end - 1 of a segment's ramp four to a step; returns the frame where it stopped.
[[gnu::target("avx2")]] int rampWide(const double* at, int k, int end, double from, double span, float value,
                                     float rise, float* out) {
    const __m256d fromFour = _mm256_set1_pd(from), spanFour = _mm256_set1_pd(span);
    const __m128 valueFour = _mm_set1_ps(value), riseFour = _mm_set1_ps(rise);
    const int first = k;
    for (; k + 3 < end; k += 4) rampFour(at, k, fromFour, spanFour, valueFour, riseFour, out);
    // The last few as one more four ending on the stretch's last frame: a frame taken twice takes
    // the same steps again.
    if (k < end && end - 4 >= first) {
        rampFour(at, end - 4, fromFour, spanFour, valueFour, riseFour, out);
        k = end;
    }
    return k;
}

// laneRun's frames where one flat stretch of the kept segment does not cover the run: the walk,
// out of line so that the covered run, the common one, takes no frame of its own.
[[gnu::noinline]] void laneRunWalk(EngineState& s, int lane, const double* at, int n, float fallback, float* out) {
    const LaneSegment& segment = s.laneSegments[lane];
    for (int k = 1; k < n;) {
        if (!(segment.point == s.laneCursors[lane] && at[k] >= segment.from && at[k] < segment.to)) {
            out[k] = laneValueSearch(s, lane, at[k], fallback);
            ++k;
            continue;
        }
        const double from = segment.from, to = segment.to, span = to - from;
        const float value = segment.value, rise = segment.rise;
        // Mostly the segment outlasts the run: the positions rise, so the last one tells.
        int end = at[n - 1] < to ? n : k + 1;
        while (end < n && at[end] < to) ++end;
        if (segment.holds) {
            for (; k < end; ++k) out[k] = value;
        } else {
            // Two frames a step (four with the wider registers): each lane takes the same double
            // steps, the same rounding to float and the same float steps as one frame alone.
            if (dsp::kAvx2) k = rampWide(at, k, end, from, span, value, rise, out);
            const __m128d fromTwo = _mm_set1_pd(from), spanTwo = _mm_set1_pd(span);
            const __m128 valueFour = _mm_set1_ps(value), riseFour = _mm_set1_ps(rise);
            for (; k + 1 < end; k += 2) {
                const __m128 f = _mm_cvtpd_ps(_mm_div_pd(_mm_sub_pd(_mm_loadu_pd(at + k), fromTwo), spanTwo));
                _mm_storel_pi(reinterpret_cast<__m64*>(out + k), _mm_add_ps(valueFour, _mm_mul_ps(riseFour, f)));
            }
            for (; k < end; ++k) out[k] = value + rise * float((at[k] - from) / span);
        }
    }
}

inline bool laneRun(EngineState& s, int lane, const double* at, int n, float fallback, float* out) {
    const LaneSegment& segment = s.laneSegments[lane];
    const bool flat = segment.holds || (std::bit_cast<std::uint32_t>(segment.rise) == 0 &&
                                        std::bit_cast<std::uint32_t>(segment.value) != 0x80000000u);
    if (flat && segment.point == s.laneCursors[lane] && at[1] >= segment.from && at[n - 1] < segment.to) {
        std::fill(out + 1, out + n, segment.value);
        return true;
    }
    laneRunWalk(s, lane, at, n, fallback, out);
    return false;
}

// Each LFO's own rate in cycles per second, which a moved rate drifts the phase from.
void lfoBases(EngineState& s) {
    const Project& p = s.project();
    for (int k = 0; k < kMaxTracks; ++k) {
        const Track& track = p.tracks[k];
        for (int lfo = 0; lfo < 2; ++lfo) {
            const int sync = lfo == 0 ? track.lfoSync : track.lfo2Sync;
            const float stored = lfo == 0 ? track.lfoRate : track.lfo2Rate;
            const double cyclesPerStep = syncCyclesPerStep(sync);
            s.modulation.lfoBase[k][lfo] = cyclesPerStep > 0 ? cyclesPerStep * p.bpm / 15.0 : double(stored);
        }
    }
}

// The knob touches as the command drain left them, into the values the readers see.
void copyTouches(EngineState& s) {
    for (int k = 0; k < kMaxTracks; ++k) {
        TrackPlayback& pb = s.playback[k];
        pb.touch = s.touches.track[k];
        for (int c = 0; c < 4; ++c) pb.engineTouched[c] = present(pb.touch[c]);
        pb.macroTouch = s.touches.macro[k];
    }
    s.busPlayback.touch = s.touches.bus;
}

// Bit t of each track: target t has a lane in the map.
using LaneBits = std::array<std::uint64_t, kMaxTracks>;

void buildTrackMaps(EngineState& s, LaneBits& laneBits) {
    ModulationState& m = s.modulation;
    const Project& p = s.project();
    for (int k = 0; k < kMaxTracks; ++k) {
        m.trackLane[k].fill(-1);
        m.macroLane[k].fill(-1);
        laneBits[k] = 0;
        const int macroCount = planOf(s, k).macroCount;
        for (int slot = 0; slot < kLanesPerOwner; ++slot) {
            const AutomationLane& lane = p.lanes[k * kLanesPerOwner + slot];
            if (!lanePlays(lane)) continue;
            const int target = lane.target - 1;
            if (target < kTrackTargets) {
                if (m.trackLane[k][target] < 0) m.trackLane[k][target] = std::int8_t(slot);
                laneBits[k] |= bit(target);
            } else if (target >= automation::kFirstMacroTarget && target <= automation::kLastMacroTarget) {
                const int macro = target - automation::kFirstMacroTarget;
                if (macro < macroCount && m.macroLane[k][macro] < 0) m.macroLane[k][macro] = std::int8_t(slot);
            }
        }
    }
}

void buildPerformanceMap(EngineState& s) {
    ModulationState& m = s.modulation;
    const Project& p = s.project();
    m.performanceLane.fill(-1);
    for (int slot = 0; slot < kPerformanceEffects; ++slot) {
        const AutomationLane& lane = p.lanes[kFirstPerformanceLane + slot];
        if (!lanePlays(lane) || lane.target > kPerformanceEffects) continue;
        if (m.performanceLane[lane.target - 1] < 0) m.performanceLane[lane.target - 1] = std::int8_t(slot);
    }
    m.performanceLanes = false;
    m.performanceListCount = 0;
    for (int e = 0; e < kPerformanceEffects; ++e) {
        if (m.performanceLane[e] >= 0) {
            m.performanceLanes = true;
            m.performanceList[m.performanceListCount++] = std::uint8_t(e);
        }
        if (m.performanceLane[e] < 0 || !s.automationPlayback) s.busPlayback.performance[e] = kNaN;
    }
}

void buildBusMap(EngineState& s) {
    ModulationState& m = s.modulation;
    const Project& p = s.project();
    m.busLane.fill(BusLaneRef{});
    if (!s.automationPlayback) return;
    for (int b = 0; b < 3; ++b) {
        for (int slot = 0; slot < kLanesPerOwner; ++slot) {
            const AutomationLane& lane = p.lanes[kFirstBusLane + b * kLanesPerOwner + slot];
            if (!lanePlays(lane)) continue;
            const int target = lane.target - 1;
            if (target < automation::kFirstMasterTarget || target > automation::kLastBusTarget) continue;
            BusLaneRef& ref = m.busLane[target - automation::kFirstMasterTarget];
            if (ref.owner >= 0) continue;
            const param::Info* row = automation::targetInfo(target);
            if (row == nullptr || !automation::busHolds(p, b, *row)) continue;
            ref.owner = std::int8_t(kBusOwnerBase + b);
            ref.slot = std::int8_t(slot);
        }
    }
}

// Bit t: target t (4..45) holds a touch, a number where none is NaN; four targets a compare.
std::uint64_t touchBits(const std::array<float, kTrackTargets>& touch) {
    std::uint64_t bits = 0;
    int t = kFirstListed;
    for (; t + 4 <= kTrackTargets; t += 4) {
        const dsp::Four x = dsp::load4(&touch[t]);
        bits |= std::uint64_t(_mm_movemask_ps(__m128(x == x))) << t;
    }
    for (; t < kTrackTargets; ++t)
        if (present(touch[t])) bits |= bit(t);
    return bits;
}

// NaN into the values of the targets with bit t, a whole group of four at once.
void clearValues(std::array<float, kTrackTargets>& values, std::uint64_t targets) {
    int t = kFirstListed;
    for (; t + 4 <= kTrackTargets; t += 4) {
        const unsigned group = unsigned(targets >> t) & 15u;
        if (group == 15u) dsp::store4(&values[t], dsp::Four{kNaN, kNaN, kNaN, kNaN});
        else
            for (unsigned g = group; g != 0; g &= g - 1) values[t + std::countr_zero(g)] = kNaN;
    }
    for (; t < kTrackTargets; ++t)
        if ((targets & bit(t)) != 0) values[t] = kNaN;
}

// Summary flags and masks of the tracks, and the automation values no lane will write.
void trackSummaries(EngineState& s, const LaneBits& laneBits) {
    ModulationState& m = s.modulation;
    constexpr std::uint64_t kListed =
        ((std::uint64_t(1) << kTrackTargets) - 1) & ~((std::uint64_t(1) << kFirstListed) - 1);
    std::uint64_t anyLane = 0, anyTouch = 0;
    for (int k = 0; k < kMaxTracks; ++k) {
        TrackPlayback& pb = s.playback[k];
        const std::uint64_t touches = touchBits(pb.touch);
        const std::uint64_t lanes = laneBits[k];
        pb.playbackMask = lanes | touches;
        m.touchMask[k] = touches;
        anyLane |= lanes & kListed;
        anyTouch |= touches;
        clearValues(pb.automation, s.automationPlayback ? kListed & ~lanes : kListed);
    }
    m.trackLanes = anyLane != 0;
    m.touched = anyTouch != 0;
}

void busSummaries(EngineState& s) {
    ModulationState& m = s.modulation;
    BusPlayback& bus = s.busPlayback;
    // The flags in locals: the stores of the values would otherwise send them out and back each step.
    bool anyDriven = false, eq = false;
    for (int i = 0; i < kBusTargets; ++i) {
        const bool lane = m.busLane[i].owner >= 0;
        if (!lane) bus.automation[i] = kNaN;
        const bool driven = lane || present(bus.touch[i]);
        anyDriven = anyDriven || driven;
        if (driven && i >= kFirstEqBandIndex && i <= kLastEqBandIndex) eq = true;
    }
    m.busDriven = anyDriven;
    // Leaving automation hands the Project's own design back with a ramp; entering it makes the
    // next EQ refresh redesign, whatever gains it saw before.
    if (bus.eqWasAutomated && !eq) dsp::loadMasterEq(s.masterEq, s.eqDesigns[s.activeSlot], false);
    if (eq && !bus.eqWasAutomated) bus.lastEqGains.fill(1e9f);
    bus.eqAutomated = eq;
    bus.eqWasAutomated = eq;
}

void buildLists(EngineState& s, const LaneBits& laneBits) {
    ModulationState& m = s.modulation;
    m.listedTracks = 0;
    for (int k = 0; k < kMaxTracks; ++k) {
        int n = 0;
        constexpr std::uint64_t kListed = ~((std::uint64_t(1) << kFirstListed) - 1);
        for (std::uint64_t lanes = laneBits[k] & kListed; lanes != 0 && n < kLanesPerOwner; lanes &= lanes - 1) {
            const int t = std::countr_zero(lanes);
            m.lists[k][n++] = TrackLaneEntry{.target = std::int8_t(t),
                                             .slot = m.trackLane[k][t],
                                             .lastNormalized = kNaN,
                                             .lastValue = kNaN,
                                             .units = trackUnits()[std::size_t(t)]};
        }
        m.listCount[k] = std::uint8_t(n);
        if (n > 0) m.listedTracks |= std::uint32_t(1) << k;
    }
    int n = 0;
    for (int i = 0; i < kBusTargets; ++i) {
        const BusLaneRef& ref = m.busLane[i];
        if (ref.owner < 0) continue;
        m.busList[n++] = BusLaneEntry{.index = std::uint8_t(i),
                                      .lane = std::uint8_t(ref.owner * kLanesPerOwner + ref.slot),
                                      .lastNormalized = kNaN,
                                      .lastValue = kNaN,
                                      .units = unitsConversion(automation::targetInfo(automation::kFirstMasterTarget + i),
                                                               false)};
    }
    m.busListCount = n;
}

// Track k's resting ENGINE1..4 values in the active Project.
std::array<float, 4> engineBaselines(const EngineState& s, int k) {
    const Track& track = s.project().tracks[k];
    std::array<float, 4> out;
    for (int c = 0; c < 4; ++c) out[c] = automation::baseline(track, c);
    return out;
}

// Track k's ENGINE c+1 value with the playhead at `at` (1/16 Step), over its resting value.
inline void engineControlAt(EngineState& s, int k, int c, double at, float baseline) {
    const ModulationState& m = s.modulation;
    TrackPlayback& pb = s.playback[k];
    float lane = kNaN;
    if (s.automationPlayback && m.trackLane[k][c] >= 0)
        lane = laneValueAt(s, k * kLanesPerOwner + m.trackLane[k][c], at, baseline);
    pb.automation[c] = lane;
    if ((pb.macroMask & bit(c)) != 0) pb.engine[c] = pb.macroValue[c];
    else if (pb.engineTouched[c]) pb.engine[c] = pb.touch[c];
    else pb.engine[c] = present(lane) ? lane : baseline;
}

// Track k's ENGINE1..4 values with the playhead at `at` (1/16 Step), over the resting values.
void engineControlsAt(EngineState& s, int k, double at, const std::array<float, 4>& baselines) {
    for (int c = 0; c < 4; ++c) engineControlAt(s, k, c, at, baselines[c]);
}

// Steps shared by the full evaluation and the frame pass.
void commonSteps(EngineState& s, bool full) {
    ModulationState& m = s.modulation;
    const bool on = s.automationPlayback;

    const double at = 16.0 * playhead(s);
    if (full) {
        m.drivenTracks = 0;
        m.engineLaneTracks = 0;
        for (int k = 0; k < kMaxTracks; ++k) {
            bool driven = false;
            std::uint8_t lanes = 0;
            for (int c = 0; c < 4; ++c) {
                driven = driven || s.playback[k].engineTouched[c] || (on && m.trackLane[k][c] >= 0);
                if (m.trackLane[k][c] >= 0) lanes |= std::uint8_t(1 << c);
            }
            m.engineDriven[k] = driven;
            if (driven) m.drivenTracks |= std::uint32_t(1) << k;
            m.engineLaneMask[k] = lanes;
            if (lanes != 0) m.engineLaneTracks |= std::uint32_t(1) << k;
            // The resting values again only where the Track's engine values changed, by their bits.
            const std::array<float, 4>& params = s.project().tracks[k].engineParams;
            const std::uint32_t mine = std::uint32_t(1) << k;
            if ((m.baselineTracks & mine) == 0 ||
                std::memcmp(m.baselineParams[k].data(), params.data(), sizeof params) != 0) {
                m.engineBaseline[k] = engineBaselines(s, k);
                m.baselineParams[k] = params;
                m.baselineTracks |= mine;
            }
        }
        // The resting values were made with the Project's last taking or this evaluation.
        for (std::uint32_t tracks = m.drivenTracks; tracks != 0; tracks &= tracks - 1) {
            const int k = std::countr_zero(tracks);
            engineControlsAt(s, k, at, m.engineBaseline[k]);
        }
    } else {
        // A control without a lane reads only the Macros, the touch and its resting value, and
        // whatever changes those makes the control's value again: it holds what it was made.
        for (std::uint32_t tracks = m.drivenTracks & m.engineLaneTracks; tracks != 0; tracks &= tracks - 1) {
            const int k = std::countr_zero(tracks);
            for (unsigned lanes = m.engineLaneMask[k]; lanes != 0; lanes &= lanes - 1) {
                const int c = std::countr_zero(lanes);
                engineControlAt(s, k, c, at, m.engineBaseline[k][c]);
            }
        }
    }

    if (on && m.trackLanes) {
        for (std::uint32_t tracks = m.listedTracks; tracks != 0; tracks &= tracks - 1) {
            const int k = std::countr_zero(tracks);
            TrackPlayback& pb = s.playback[k];
            for (int i = 0; i < m.listCount[k]; ++i) {
                TrackLaneEntry& e = m.lists[k][i];
                const int lane = k * kLanesPerOwner + e.slot;
                const float n = laneValueAt(s, lane, at, 0.5f);
                if (!(n == e.lastNormalized)) {
                    e.lastNormalized = n;
                    e.lastValue = convertUnits(e.units, n);
                }
                pb.automation[e.target] = e.lastValue;
            }
        }
    }

    if (on && m.performanceLanes) {
        for (int i = 0; i < m.performanceListCount; ++i) {
            const int e = m.performanceList[i];
            const int lane = kFirstPerformanceLane + m.performanceLane[e];
            s.busPlayback.performance[e] = laneValueAt(s, lane, at, 0);
        }
    }

    if (on && m.busDriven) {
        for (int i = 0; i < m.busListCount; ++i) {
            BusLaneEntry& e = m.busList[i];
            const float n = laneValueAt(s, e.lane, at, 0.5f);
            if (!(n == e.lastNormalized)) {
                e.lastNormalized = n;
                e.lastValue = convertUnits(e.units, n);
            }
            s.busPlayback.automation[e.index] = e.lastValue;
        }
    }

    // Readers that look only at the automation value see the touch as well.
    if (m.touched) {
        for (int k = 0; k < kMaxTracks; ++k) {
            TrackPlayback& pb = s.playback[k];
            for (std::uint64_t mask = m.touchMask[k]; mask != 0; mask &= mask - 1) {
                const int t = std::countr_zero(mask);
                pb.automation[t] = pb.touch[t];
            }
        }
    }
}

// The Project's fields the maps, lists and summaries read, as ModulationInputs keeps them.
template <class Lfo>
void eachLfo(const Track& track, Lfo&& lfo) {
    lfo(0, track.lfoSync, track.lfoRate);
    lfo(1, track.lfo2Sync, track.lfo2Rate);
}

// The inputs are as the last making took them, and the touches as its copy left them (which the
// copy would leave unchanged), its EQ flags too: making the maps again would change nothing.
bool sameInputs(const EngineState& s) {
    const ModulationInputs& in = s.modulation.inputs;
    const Project& p = s.project();
    if (in.project != &p || in.automation != s.automationPlayback || !dsp::sameBits(in.bpm, p.bpm)) return false;
    if (in.sendType[0] != p.sends[0].type || in.sendType[1] != p.sends[1].type) return false;
    if (std::memcmp(in.lanes.data(), p.lanes.data(), sizeof in.lanes) != 0) return false;
    bool same = true;
    for (int k = 0; k < kMaxTracks; ++k) {
        eachLfo(p.tracks[k], [&](int lfo, std::uint8_t sync, float rate) {
            same = same && in.lfoSync[k][lfo] == sync && dsp::sameBits(in.lfoRate[k][lfo], rate);
        });
        if (!same || in.macroCount[k] != planOf(s, k).macroCount) return false;
    }
    for (int k = 0; k < kMaxTracks; ++k) {
        const TrackPlayback& pb = s.playback[k];
        if (std::memcmp(pb.touch.data(), s.touches.track[k].data(), sizeof pb.touch) != 0 ||
            std::memcmp(pb.macroTouch.data(), s.touches.macro[k].data(), sizeof pb.macroTouch) != 0)
            return false;
        for (int c = 0; c < 4; ++c)
            if (pb.engineTouched[c] != present(pb.touch[c])) return false;
    }
    const BusPlayback& bus = s.busPlayback;
    return std::memcmp(bus.touch.data(), s.touches.bus.data(), sizeof bus.touch) == 0 &&
           bus.eqWasAutomated == bus.eqAutomated;
}

void takeInputs(EngineState& s) {
    ModulationInputs& in = s.modulation.inputs;
    const Project& p = s.project();
    in.project = &p;
    in.automation = s.automationPlayback;
    in.bpm = p.bpm;
    in.sendType = {p.sends[0].type, p.sends[1].type};
    in.lanes = p.lanes;
    for (int k = 0; k < kMaxTracks; ++k) {
        eachLfo(p.tracks[k], [&](int lfo, std::uint8_t sync, float rate) {
            in.lfoSync[k][lfo] = sync;
            in.lfoRate[k][lfo] = rate;
        });
        in.macroCount[k] = planOf(s, k).macroCount;
    }
}

bool macroRefreshWanted(const EngineState& s, int k) {
    const ModulationState& m = s.modulation;
    const macros::Plan& plan = planOf(s, k);
    const TrackPlayback& pb = s.playback[k];
    const bool on = s.automationPlayback;
    const int count = std::min(plan.macroCount, kMaxMacros);
    for (int i = 0; i < count; ++i)
        if ((on && m.macroLane[k][i] >= 0) || present(pb.macroTouch[i])) return true;
    if (plan.termCount <= 0) return false;
    for (int t = 0; t < kTrackTargets; ++t) {
        if (plan.targetMacros[t] == 0) continue;
        if (on && m.trackLane[k][t] >= 0) return true;
        if (t < kFirstListed ? pb.engineTouched[t] : present(pb.touch[t])) return true;
    }
    return false;
}

}  // namespace

void constructModulation(ModulationState& m) {
    m = ModulationState{};
    for (auto& map : m.trackLane) map.fill(-1);
    for (auto& map : m.macroLane) map.fill(-1);
    m.busLane.fill(BusLaneRef{});
    m.performanceLane.fill(-1);
    m.listCount.fill(0);
    m.busListCount = 0;
    // Not a position, so the first pass evaluates whatever the playhead says.
    m.lastEvaluation = kNaN;
    m.lastMacroRefresh = kNaN;
    trackUnits();  // made here, off the render thread
}

UnitsConversion unitsConversion(const param::Info* row, bool pitch) {
    using Form = UnitsConversion::Form;
    if (pitch) return UnitsConversion{.form = Form::PITCH};
    if (row == nullptr) return UnitsConversion{};
    UnitsConversion c{.min = row->min, .span = row->max - row->min, .max = row->max, .row = row};
    if (param::isSpeed(*row)) c.form = Form::ROW;
    else if (row->curve == param::Curve::LOG && row->min > 0) c.form = Form::POWER;
    else if (row->curve == param::Curve::INTEGER || row->curve == param::Curve::OPTIONS) c.form = Form::WHOLE;
    else c.form = Form::LINEAR;
    if (c.form == Form::POWER) c.ratio = row->max / row->min;
    return c;
}

float lanePlaybackValue(EngineState& s, int lane, float fallback) {
    if (lane < 0 || lane >= kLaneCount) return kNaN;
    return laneValueAt(s, lane, 16.0 * playhead(s), fallback);
}

void refreshEngineControls(EngineState& s, int k) {
    engineControlsAt(s, k, 16.0 * playhead(s), engineBaselines(s, k));
}

void evaluateModulation(EngineState& s) {
    ModulationState& m = s.modulation;
    if (!sameInputs(s)) {
        takeInputs(s);
        lfoBases(s);
        copyTouches(s);
        LaneBits laneBits;
        buildTrackMaps(s, laneBits);
        buildPerformanceMap(s);
        trackSummaries(s, laneBits);
        buildBusMap(s);
        busSummaries(s);
        buildLists(s, laneBits);
    }
    const double position = playhead(s);
    m.lastEvaluation = position;
    m.lastMacroRefresh = position;
    commonSteps(s, true);

    m.anyMacroRefresh = false;
    for (int k = 0; k < kMaxTracks; ++k) {
        m.macroRefresh[k] = false;
        if (planOf(s, k).macroCount <= 0) continue;
        m.macroRefresh[k] = macroRefreshWanted(s, k);
        m.anyMacroRefresh = m.anyMacroRefresh || m.macroRefresh[k];
        applyMacros(s, k);
    }
}

void modulationFrame(EngineState& s) {
    ModulationState& m = s.modulation;
    const double position = playhead(s);
    if (position == m.lastEvaluation) return;
    m.lastEvaluation = position;
    commonSteps(s, false);
}

// A new step starts: its notes see the values of its own position.
void evaluateModulationAtStep(EngineState& s) { modulationFrame(s); }

void controlFrame(EngineState& s, unsigned) {
    ModulationState& m = s.modulation;
    if (m.lockCollection) collectTrackLocks(s);
    if (!m.anyMacroRefresh) return;
    const double position = playhead(s);
    if (position == m.lastMacroRefresh) return;
    m.lastMacroRefresh = position;
    for (int k = 0; k < kMaxTracks; ++k)
        if (m.macroRefresh[k]) applyMacros(s, k);
}

namespace {

// A list entry's Lane values at frames 1..n-1 into units through its cache, as the frame pass
// makes them. A straight row's conversion of two equal values gives the same bits (+0 and -0
// too, unless the row's minimum is -0), so there the cache changes nothing and the frames
// convert side by side.
// With `held`, every frame has one value: the walk settles on its first frame (a NaN converts to
// NaN however often it is met), and one conversion serves the run.
template <class Entry>
void unitsRun(Entry& e, const float* lane, int n, bool held, std::size_t j, RunValues& values) {
    const UnitsConversion& c = e.units;
    float normalized = e.lastNormalized, converted = e.lastValue;
    if (held) {
        if (!(lane[1] == normalized)) {
            normalized = lane[1];
            converted = convertUnits(c, lane[1]);
        }
        fillColumn(values, j, converted, n);
    } else if (c.form == UnitsConversion::Form::LINEAR && std::bit_cast<std::uint32_t>(c.min) != 0x80000000u) {
        float units[kRunFrames];
        int f = 1;
        // Four frames at a time, each lane the frame's steps below; a run under five, frame by frame.
        // max(0, x) is x for -0 and above (a NaN too, which the last select replaces), and 0 below;
        // min(1, ·) caps it, and +inf, which is no finite value, goes to +0. max(lo, v) is
        // std::max(v, lo) and min(hi, ·) std::min(·, hi), so the pair is std::clamp to the bit.
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), nan = _mm_set1_ps(kNaN);
        const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
        const __m128 lo = _mm_set1_ps(c.min), hi = _mm_set1_ps(c.max), span = _mm_set1_ps(c.span);
        const auto four = [&](int from) {
            const __m128 x = _mm_loadu_ps(lane + from);
            const __m128 t = _mm_andnot_ps(_mm_cmpeq_ps(x, inf), _mm_min_ps(one, _mm_max_ps(zero, x)));
            const __m128 v = _mm_min_ps(hi, _mm_max_ps(lo, _mm_add_ps(lo, _mm_mul_ps(t, span))));
            const __m128 unset = _mm_cmpunord_ps(x, x);
            _mm_storeu_ps(units + from, _mm_or_ps(_mm_and_ps(unset, nan), _mm_andnot_ps(unset, v)));
        };
        for (; f + 4 <= n; f += 4) four(f);
        // The last few as one more four ending on the run's last frame: a frame taken twice
        // takes the same steps again.
        if (f < n && n >= 5) {
            four(n - 4);
            f = n;
        }
        for (; f < n; ++f) {
            const float x = lane[f];
            float t = x;
            if (!std::isfinite(t) || t < 0) t = 0;
            if (t > 1) t = 1;
            const float v = std::clamp(c.min + t * c.span, c.min, c.max);
            units[f] = std::isnan(x) ? kNaN : v;
        }
        // The value kept is the last frame's: one equal to it has its bits unless both are zeros
        // (or the last is NaN, which equals nothing), so only a zero takes the walk.
        if (lane[n - 1] != 0.0f) normalized = lane[n - 1];
        else
            for (int k = 1; k < n; ++k)
                if (!(lane[k] == normalized)) normalized = lane[k];
        toColumn(values, j, units, n);
        converted = units[n - 1];
    } else if (c.form == UnitsConversion::Form::POWER) {
        // convertUnits' POWER steps with the form known for the run.
        const float lo = c.min, hi = c.max, ratio = c.ratio;
        for (int k = 1; k < n; ++k) {
            const float x = lane[k];
            if (!(x == normalized)) {
                normalized = x;
                if (std::isnan(x)) {
                    converted = kNaN;
                } else {
                    float t = x;
                    if (!std::isfinite(t) || t < 0) t = 0;
                    if (t > 1) t = 1;
                    converted = std::clamp(lo * std::pow(ratio, t), lo, hi);
                }
            }
            values[k][j] = converted;
        }
    } else {
        for (int k = 1; k < n; ++k) {
            if (!(lane[k] == normalized)) {
                normalized = lane[k];
                converted = convertUnits(c, lane[k]);
            }
            values[k][j] = converted;
        }
    }
    e.lastNormalized = normalized;
    e.lastValue = converted;
}

// Whether any of lane[1 .. 31], a whole run's later frames, is not equal to v (a NaN never is):
// four frames a compare, frame 28 twice.
inline bool wholeRunMoved(const float* lane, float v) {
    static_assert(kRunFrames == 32, "seven fours from frame 1 and one ending on frame 31");
    const __m128 kept = _mm_set1_ps(v);
    __m128 any = _mm_cmpneq_ps(_mm_loadu_ps(lane + kRunFrames - 4), kept);
#pragma GCC unroll 7
    for (int k = 1; k < kRunFrames - 4; k += 4) any = _mm_or_ps(any, _mm_cmpneq_ps(_mm_loadu_ps(lane + k), kept));
    return _mm_movemask_ps(any) != 0;
}

// unitsRun for a run that keeps the Lane's values 0..1, frame 0's too: the entry's cache as the
// walk leaves it, its one conversion the last frame's.
void normalizedRun(TrackLaneEntry& e, const float* lane, int n, std::size_t j, RunValues& values) {
    const float kept = e.lastNormalized;
    values[0][j] = kept;
    toColumn(values, j, lane, n);
    // The walk leaves the kept value at the first frame unequal to it, and ends on one equal to the
    // last frame's: its bits unless both are zeros, so only a zero takes the walk.
    bool moved = false;
    if (n == kRunFrames) moved = wholeRunMoved(lane, kept);
    else
        for (int k = 1; k < n; ++k) moved |= !(lane[k] == kept);
    if (!moved) return;
    float normalized = kept;
    if (lane[n - 1] != 0.0f) normalized = lane[n - 1];
    else
        for (int k = 1; k < n; ++k)
            if (!(lane[k] == normalized)) normalized = lane[k];
    e.lastNormalized = normalized;
    e.lastValue = convertUnits(e.units, normalized);
}

}  // namespace

void modulationRunEnd(EngineState& s) {
    ModulationState& m = s.modulation;
    for (std::uint32_t tracks = m.normalizedTracks; tracks != 0; tracks &= tracks - 1) {
        const int k = std::countr_zero(tracks);
        TrackPlayback& pb = s.playback[k];
        for (int i = 0; i < m.listCount[k]; ++i) {
            const TrackLaneEntry& e = m.lists[k][i];
            if ((pb.normalizedMask & bit(e.target)) != 0) pb.automation[e.target] = e.lastValue;
        }
        pb.normalizedMask = 0;
    }
    m.normalizedTracks = 0;
}

float trackLaneUnits(int target, float normalized) {
    if (target < 0 || target >= kTrackTargets) return kNaN;
    return convertUnits(trackUnits()[std::size_t(target)], normalized);
}

void planModulationRuns(EngineState& s) {
    ModulationState& m = s.modulation;
    const RunScratch& run = s.run;
    const bool on = s.automationPlayback;
    m.runPlanned = false;
    m.runAutomation = on;
    m.runLaneCount = 0;
    // The moving values stand in the order the frame loop lists them; any other order, or a value
    // no Lane here moves, leaves the runs frame by frame.
    int next = 0;
    const int count = run.firstValue[kMaxTracks + 1];
    const auto take = [&](const float* address) -> int {
        if (next >= count || run.value[std::size_t(next)] != address) return -1;
        return next++;
    };
    const auto add = [&](const RunLane& lane) {
        if (lane.value < 0 || lane.engine < 0 || m.runLaneCount >= kLaneCount) return false;
        m.runLanes[std::size_t(m.runLaneCount++)] = lane;
        return true;
    };
    for (int k = 0; k < kMaxTracks; ++k) {
        TrackPlayback& pb = s.playback[k];
        if (m.engineDriven[k]) {
            for (unsigned lanes = m.engineLaneMask[k]; lanes != 0; lanes &= lanes - 1) {
                const int c = std::countr_zero(lanes);
                const int slot = m.trackLane[k][c];
                RunLane lane{.kind = RunLane::Kind::ENGINE, .track = std::uint8_t(k), .index = std::uint8_t(c)};
                lane.lane = std::int16_t(on && slot >= 0 ? k * kLanesPerOwner + slot : -1);
                lane.value = std::int16_t(take(&pb.automation[c]));
                lane.engine = std::int16_t(take(&pb.engine[c]));
                if (!add(lane)) return;
            }
        }
        if (!on || !m.trackLanes) continue;
        for (int i = 0; i < m.listCount[k]; ++i) {
            const TrackLaneEntry& e = m.lists[k][i];
            RunLane lane{.kind = RunLane::Kind::TRACK, .track = std::uint8_t(k), .index = std::uint8_t(i)};
            lane.touched = (m.touchMask[k] & bit(e.target)) != 0;
            // A power curve's conversion costs most, and a voice-level target is read only at the
            // voices' control updates: the run leaves it to them.
            lane.normalized = !lane.touched && e.units.form == UnitsConversion::Form::POWER &&
                              (kVoiceLevelTargets & bit(e.target)) != 0;
            lane.lane = std::int16_t(k * kLanesPerOwner + e.slot);
            lane.value = std::int16_t(take(&pb.automation[e.target]));
            if (!add(lane)) return;
        }
    }
    if (on && m.performanceLanes) {
        for (int i = 0; i < m.performanceListCount; ++i) {
            const int e = m.performanceList[i];
            RunLane lane{.kind = RunLane::Kind::PERFORMANCE, .index = std::uint8_t(e)};
            lane.lane = std::int16_t(kFirstPerformanceLane + m.performanceLane[e]);
            lane.value = std::int16_t(take(&s.busPlayback.performance[e]));
            if (!add(lane)) return;
        }
    }
    if (on && m.busDriven) {
        for (int i = 0; i < m.busListCount; ++i) {
            const BusLaneEntry& e = m.busList[i];
            RunLane lane{.kind = RunLane::Kind::BUS, .index = std::uint8_t(i)};
            lane.lane = std::int16_t(e.lane);
            lane.value = std::int16_t(take(&s.busPlayback.automation[e.index]));
            if (!add(lane)) return;
        }
    }
    m.runPlanned = next == count;
}

bool modulationRun(EngineState& s, const double* position, int n) {
    ModulationState& m = s.modulation;
    if (!m.runPlanned || m.runAutomation != s.automationPlayback || n < 2 || n > kRunFrames) return false;
    // Each frame's pass runs only where the playhead moved; rising, every frame's does. After the
    // first, two frames a step: the same ordered compares (false for a NaN) and products.
    double at[kRunFrames];
    if (!(position[1] > m.lastEvaluation)) return false;
    at[1] = 16.0 * position[1];
    int f = 2;
    const __m128d sixteen = _mm_set1_pd(16.0);
    for (; f + 2 <= n; f += 2) {
        const __m128d now = _mm_loadu_pd(position + f);
        if (_mm_movemask_pd(_mm_cmpgt_pd(now, _mm_loadu_pd(position + f - 1))) != 3) return false;
        _mm_storeu_pd(at + f, _mm_mul_pd(now, sixteen));
    }
    for (; f < n; ++f) {
        if (!(position[f] > position[f - 1])) return false;
        at[f] = 16.0 * position[f];
    }
    auto& values = s.run.values;
    float lane[kRunFrames];
    for (int r = 0; r < m.runLaneCount; ++r) {
        const RunLane& job = m.runLanes[std::size_t(r)];
        const std::size_t j = std::size_t(job.value);
        switch (job.kind) {
            case RunLane::Kind::ENGINE: {
                const int c = job.index;
                const TrackPlayback& pb = s.playback[job.track];
                const float baseline = m.engineBaseline[job.track][c];
                if (job.lane >= 0) laneRun(s, job.lane, at, n, baseline, lane);
                else std::fill(lane + 1, lane + n, kNaN);
                const std::size_t e = std::size_t(job.engine);
                toColumn(values, j, lane, n);
                if ((pb.macroMask & bit(c)) != 0 || pb.engineTouched[c]) {
                    fillColumn(values, e, (pb.macroMask & bit(c)) != 0 ? pb.macroValue[c] : pb.touch[c], n);
                } else {
                    float effective[kRunFrames];
                    for (int k = 1; k < n; ++k) effective[k] = present(lane[k]) ? lane[k] : baseline;
                    toColumn(values, e, effective, n);
                }
                break;
            }
            case RunLane::Kind::TRACK: {
                const bool held = laneRun(s, job.lane, at, n, 0.5f, lane);
                TrackLaneEntry& e = m.lists[job.track][job.index];
                // Frame 0's value is its Lane value's conversion, as the entry keeps them.
                if (job.normalized && std::bit_cast<std::uint32_t>(values[0][j]) ==
                                          std::bit_cast<std::uint32_t>(e.lastValue)) {
                    normalizedRun(e, lane, n, j, values);
                    s.playback[job.track].normalizedMask |= bit(e.target);
                    m.normalizedTracks |= std::uint32_t(1) << job.track;
                    break;
                }
                unitsRun(e, lane, n, held, j, values);
                // Readers that look only at the automation value see the touch as well.
                if (job.touched) {
                    fillColumn(values, j, s.playback[job.track].touch[e.target], n);
                }
                break;
            }
            case RunLane::Kind::PERFORMANCE: {
                laneRun(s, job.lane, at, n, 0, lane);
                toColumn(values, j, lane, n);
                break;
            }
            case RunLane::Kind::BUS: {
                const bool held = laneRun(s, job.lane, at, n, 0.5f, lane);
                unitsRun(m.busList[job.index], lane, n, held, j, values);
                break;
            }
        }
    }
    m.lastEvaluation = position[n - 1];
    return true;
}

std::uint32_t lfoDriftTracks(const EngineState& s) {
    constexpr std::uint64_t kRates = (std::uint64_t(1) << kLfoRateTarget) | (std::uint64_t(1) << kLfo2RateTarget);
    std::uint32_t tracks = 0;
    for (int k = 0; k < kMaxTracks; ++k) {
        const TrackPlayback& pb = s.playback[k];
        if (((pb.macroMask | pb.playbackMask) & kRates) != 0) tracks |= std::uint32_t(1) << k;
    }
    return tracks;
}

void lfoPhaseDrift(EngineState& s) { lfoPhaseDrift(s, lfoDriftTracks(s)); }

void lfoPhaseDrift(EngineState& s, std::uint32_t tracks) {
    const auto& base = s.modulation.lfoBase;
    for (; tracks != 0; tracks &= tracks - 1) {
        const int k = std::countr_zero(tracks);
        const TrackPlayback& pb = s.playback[k];
        for (int lfo = 0; lfo < 2; ++lfo) {
            const int t = lfo == 0 ? kLfoRateTarget : kLfo2RateTarget;
            float rate = kNaN;
            if ((pb.macroMask & bit(t)) != 0) rate = pb.macroValue[t];
            else if (present(pb.touch[t])) rate = pb.touch[t];
            else rate = pb.automation[t];
            if (!std::isfinite(rate)) continue;
            s.lfoOffset[k][lfo] += (double(rate) - base[k][lfo]) / s.rate;
        }
    }
}

void modulationProjectTaken(EngineState& s) {
    ModulationState& m = s.modulation;
    m.copyMade.fill(false);
    m.inputs.project = nullptr;
    // The maps name the old Project's lanes; the full evaluation of this call rebuilds them.
    for (auto& map : m.trackLane) map.fill(-1);
    for (auto& map : m.macroLane) map.fill(-1);
    m.listCount.fill(0);
    m.listedTracks = 0;
    m.busLane.fill(BusLaneRef{});
    m.busListCount = 0;
    m.performanceLane.fill(-1);
    m.performanceLanes = false;
    m.performanceListCount = 0;
    m.engineLaneMask.fill(0);
    m.engineLaneTracks = 0;
    m.baselineTracks = 0;
    for (int k = 0; k < kMaxTracks; ++k) {
        m.engineBaseline[k] = engineBaselines(s, k);
        if (s.hasEffectiveTrack[k] || planOf(s, k).macroCount > 0) applyMacros(s, k);
        // Keys drained after the Project in the same call start from its engine values, not the
        // old Project's (or the cleared 0s of a fresh engine).
        refreshEngineControls(s, k);
    }
}

float trackPlaybackValue(const EngineState& s, int track, int target) {
    if (track < 0 || track >= kMaxTracks || target < 0 || target >= kTrackTargets) return kNaN;
    const TrackPlayback& pb = s.playback[track];
    const std::uint64_t b = bit(target);
    if (target < kFirstListed) {
        const bool driven = ((pb.macroMask | pb.playbackMask) & b) != 0 || pb.engineTouched[target];
        return driven ? pb.engine[target] : kNaN;
    }
    if (((pb.macroMask | pb.playbackMask | pb.lockMask) & b) == 0) return kNaN;
    if ((pb.macroMask & b) != 0) return pb.macroValue[target];
    if (present(pb.touch[target])) return pb.touch[target];
    if (present(pb.lock[target])) return pb.lock[target];
    return automationValue(pb, target);
}

float trackValue(const EngineState& s, int track, int target, float field) {
    const float v = trackPlaybackValue(s, track, target);
    return present(v) ? v : field;
}

float busValue(const EngineState& s, int target, float field) { return busValue(s.busPlayback, target, field); }

}  // namespace kelvo
