// The meters, send buses and master stage over a whole run against their frame-by-frame form:
// the same samples and meters, bit for bit, while the bus values, the sends and the sleep move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "edit/lane_points.h"
#include "model/arena.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/performance_effects.h"
#include "engine/telemetry.h"
#include "engine_harness.h"
#include "model/defaults.h"
#include "model/project.h"
#include "model/sendfx_names.h"
#include "model/targets.h"

namespace kelvo {
namespace master_runs_test {

struct Render {
    std::vector<float> left, right;
    std::vector<float> meters;  // per call: master, send and Pad peaks, lowest gains, traces
    float padPeak = 0;          // the loudest Pad peak reported
};

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

void keepMeters(const Telemetry& t, std::vector<float>& out) {
    out.insert(out.end(), {t.masterPeak, t.delayPeak, t.reverbPeak, t.sendInputs[0], t.sendInputs[1], t.compGain,
                           t.limitGain});
    for (const auto& pads : t.drumPeaks) out.insert(out.end(), pads.begin(), pads.end());
    for (const auto& trace : t.trackTraces) out.insert(out.end(), trace.begin(), trace.end());
}

// `playing` frames from Step 0, then `stopped` with the transport standing, then `again` from
// Step 0 once more, in calls of 256 frames; `between` may change the Project half-way through the
// playing part.
Render renderSong(const Project& project, bool reference, int playing, int stopped,
                  void (*between)(Project&) = nullptr, int again = 0) {
    auto engine = std::make_unique<Engine>(48000.0);
    engine->state().referencePaths = reference;
    EXPECT_TRUE(engine->submitProject(project));
    engine->playFrom(0);
    Render out;
    auto telemetry = std::make_unique<Telemetry>();
    std::vector<float> l(256), r(256);
    const auto run = [&](int frames) {
        while (frames > 0) {
            const int n = std::min(frames, 256);
            engine->render(l.data(), r.data(), std::uint32_t(n));
            out.left.insert(out.left.end(), l.begin(), l.begin() + n);
            out.right.insert(out.right.end(), r.begin(), r.begin() + n);
            EXPECT_TRUE(engine->readTelemetry(*telemetry));
            keepMeters(*telemetry, out.meters);
            for (const auto& pads : telemetry->drumPeaks)
                for (float peak : pads) out.padPeak = std::max(out.padPeak, peak);
            frames -= n;
        }
    };
    if (between != nullptr) {
        run(playing / 2);
        auto changed = std::make_unique<Project>(project);
        between(*changed);
        EXPECT_TRUE(engine->submitProject(*changed));
        run(playing - playing / 2);
    } else {
        run(playing);
    }
    engine->setPlaying(false);
    run(stopped);
    if (again > 0) {
        engine->playFrom(0);
        run(again);
    }
    return out;
}

void lane(Project& p, int index, int target, std::vector<double> values) {
    std::vector<double> times;
    for (std::size_t k = 0; k < values.size(); ++k) times.push_back(4.0 * double(k));
    ASSERT_TRUE(automation::setBreakpoints(p, index, times.data(), values.data(), int(values.size())));
    p.lanes[std::size_t(index)].target = std::uint8_t(target + 1);
}

struct RunCase {
    const char* name;
    void (*setUp)(Project&);
    void (*between)(Project&);  // nullptr: the Project stays
    int stopped = 60000;        // frames after the stop
    int again = 0;              // frames played once more after those
};

class MasterRuns : public testing::TestWithParam<RunCase> {};

// Two tracks (a drum pattern and a sustained bass) into both sends.
std::unique_ptr<Project> songWithSends() {
    auto p = test::songOf(32);
    p->trackCount = 2;
    p->tracks[0] = defaultTrack(TrackKind::DRUMS);
    p->tracks[0].send1 = 0.3f;
    p->tracks[0].send2 = 0.4f;
    p->tracks[1] = defaultTrack(TrackKind::MELODIC);
    p->tracks[1].send1 = 0.6f;
    p->tracks[1].send2 = 0.5f;
    for (int step = 0; step < 16; step += 2) {
        Step hit{};
        hit.notes[0] = test::noteOf(step % 4 == 0 ? 0 : 2, 110, 0, 0, 64);
        setStep(*p, 0, 0, step, hit);
    }
    const int id = addPattern(*p, 1, 16);
    Step note{};
    note.notes[0] = test::noteOf(45, 120, 0, 0, 900);
    setStep(*p, 1, id, 0, note);
    addClip(*p, Clip{.track = 1, .repeats = 1, .pattern = std::uint16_t(id), .length = 32});
    p->compAmount = 0.6f;
    p->saturation = 0.3f;
    p->eq[2] = 5;
    p->eq[8] = -4;
    return p;
}

TEST_P(MasterRuns, RunMatchesFrameByFrame) {
    auto p = songWithSends();
    GetParam().setUp(*p);
    const RunCase& c = GetParam();
    const Render fast = renderSong(*p, false, 60000, c.stopped, c.between, c.again);
    const Render reference = renderSong(*p, true, 60000, c.stopped, c.between, c.again);
    EXPECT_TRUE(sameBits(fast.left, reference.left));
    EXPECT_TRUE(sameBits(fast.right, reference.right));
    EXPECT_TRUE(sameBits(fast.meters, reference.meters));
    float peak = 0;
    for (float x : fast.left) peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.01f) << "the song should sound";
    EXPECT_GT(fast.padPeak, 0.01f) << "the Pads should meter";
}

void sendTypes(Project& p, FxType first, FxType second) {
    p.sends[0].type = std::uint8_t(first);
    p.sends[1].type = std::uint8_t(second);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MasterRuns,
    testing::Values(
        RunCase{"delay_hall", [](Project& p) { sendTypes(p, FxType::DELAY, FxType::HALL); }, nullptr},
        RunCase{"tape_plate", [](Project& p) { sendTypes(p, FxType::TAPE_ECHO, FxType::PLATE); }, nullptr},
        RunCase{"chorus_shimmer",
                [](Project& p) {
                    sendTypes(p, FxType::CHORUS, FxType::SHIMMER);
                    p.sends[0].chorus.lowCut = 300;
                    p.fxChain = 0.7f;
                },
                nullptr},
        RunCase{"off_delay", [](Project& p) { sendTypes(p, FxType::OFF, FxType::DELAY); }, nullptr},
        // Bus Lanes move the returns, the chain, the DELAY's duck and the master's values every frame.
        RunCase{"bus_lanes",
                [](Project& p) {
                    sendTypes(p, FxType::DELAY, FxType::HALL);
                    p.sends[0].delay.duck = 0.5f;
                    lane(p, laneIndex(kBusLaneOwnerI, 0), automation::kFirstSendITarget, {0.2, 0.9, 0.1, 0.7});
                    lane(p, laneIndex(kBusLaneOwnerI, 1), automation::kFirstSendITarget + 7, {0.0, 1.0, 0.3, 0.8});
                    lane(p, laneIndex(kBusLaneOwnerI, 2), automation::kFxChainTarget, {0.0, 0.8, 0.4, 1.0});
                    lane(p, laneIndex(kBusLaneOwnerII, 0), automation::kFirstSendIITarget, {0.5, 0.1, 1.0, 0.6});
                    lane(p, laneIndex(kMasterLaneOwner, 0), 64, {0.9, 0.5, 1.0, 0.7});  // MASTER
                    lane(p, laneIndex(kMasterLaneOwner, 1), 65, {0.0, 1.0, 0.5, 0.2});  // COMP_AMOUNT
                    lane(p, laneIndex(kMasterLaneOwner, 2), 67, {0.8, 0.0, 0.6, 0.3});  // SATURATION
                    lane(p, laneIndex(kMasterLaneOwner, 3), 68, {1.0, 0.4, 0.8, 0.6});  // LIMITER_CEILING
                    lane(p, laneIndex(kMasterLaneOwner, 4), 74, {0.5, 1.0, 0.0, 0.7});  // EQ_1K
                },
                nullptr},
        RunCase{"performance_lanes",
                [](Project& p) {
                    sendTypes(p, FxType::HALL, FxType::DELAY);
                    constexpr PerformanceEffect kMoving[] = {PerformanceEffect::NOISE, PerformanceEffect::WASHOUT,
                                                             PerformanceEffect::CRUSH, PerformanceEffect::GATE,
                                                             PerformanceEffect::LOWPASS};
                    for (PerformanceEffect e : kMoving)
                        lane(p, kPerformanceLaneFirst + int(e), int(e), {0.0, 0.8, 0.3, 0.0, 0.6});
                },
                nullptr},
        // The performance effects move beside MASTER and the ceiling, so every frame takes its own
        // values, the moving effects' among them.
        RunCase{"performance_and_master_lanes",
                [](Project& p) {
                    sendTypes(p, FxType::DELAY, FxType::HALL);
                    for (PerformanceEffect e : {PerformanceEffect::NOISE, PerformanceEffect::CRUSH,
                                                PerformanceEffect::GATE, PerformanceEffect::GAIN})
                        lane(p, kPerformanceLaneFirst + int(e), int(e), {0.0, 0.7, 0.2, 0.9, 0.0});
                    lane(p, laneIndex(kMasterLaneOwner, 0), 64, {0.9, 0.5, 1.0, 0.7});  // MASTER
                    lane(p, laneIndex(kMasterLaneOwner, 1), 68, {1.0, 0.4, 0.8, 0.6});  // LIMITER_CEILING
                },
                nullptr},
        // GATE, GAIN and NOISE move while the other effects hold without a value, so the runs tell
        // those from their first frame; then the reverse, the others moving around held GATE and
        // GAIN while NOISE fades out without its Lane and idles.
        RunCase{"gate_gain_and_noise_lanes",
                [](Project& p) {
                    sendTypes(p, FxType::DELAY, FxType::HALL);
                    // GATE rises through its 0.05 inside runs, from and back to 0.
                    for (PerformanceEffect e : {PerformanceEffect::GATE, PerformanceEffect::GAIN, PerformanceEffect::NOISE})
                        lane(p, kPerformanceLaneFirst + int(e), int(e), {0.0, 0.6, 0.0, 1.0, 0.0});
                },
                [](Project& p) {
                    for (int e = 0; e < kPerformanceEffects; ++e) p.lanes[std::size_t(kPerformanceLaneFirst + e)].target = 0;
                    for (PerformanceEffect e : {PerformanceEffect::CRUSH, PerformanceEffect::HIGHPASS})
                        lane(p, kPerformanceLaneFirst + int(e), int(e), {0.3, 0.9, 0.5, 0.7});
                }},
        // The effects' Lanes end halfway: each fades out from its last setting, then idles, and the
        // runs pass over it from there.
        RunCase{"performance_lanes_end",
                [](Project& p) {
                    sendTypes(p, FxType::DELAY, FxType::PLATE);
                    constexpr PerformanceEffect kEnding[] = {
                        PerformanceEffect::WASHOUT, PerformanceEffect::CRUSH,  PerformanceEffect::LOWPASS,
                        PerformanceEffect::HIGHPASS, PerformanceEffect::GATE,  PerformanceEffect::REPEAT,
                        PerformanceEffect::GAIN};
                    for (PerformanceEffect e : kEnding)
                        lane(p, kPerformanceLaneFirst + int(e), int(e), {0.7, 0.4, 0.9, 0.6, 0.3, 0.8});
                },
                [](Project& p) {
                    for (int e = 0; e < kPerformanceEffects; ++e) p.lanes[std::size_t(kPerformanceLaneFirst + e)].target = 0;
                }},
        // Stopped without sends, the mix dies away and the master falls asleep while the effects'
        // Lanes hold them, LOWPASS at its top and HIGHPASS at its bottom faded out yet asking: the
        // runs that may fall asleep take the effects as well, and the song played again hears
        // the states they left.
        RunCase{"held_effects_into_sleep",
                [](Project& p) {
                    sendTypes(p, FxType::OFF, FxType::OFF);
                    for (PerformanceEffect e : {PerformanceEffect::WASHOUT, PerformanceEffect::CRUSH,
                                                PerformanceEffect::GATE, PerformanceEffect::GAIN})
                        lane(p, kPerformanceLaneFirst + int(e), int(e), {0.6, 0.3, 0.8, 0.4});
                    lane(p, kPerformanceLaneFirst + int(PerformanceEffect::LOWPASS), int(PerformanceEffect::LOWPASS),
                         {0.4, 1.0, 1.0, 1.0});
                    lane(p, kPerformanceLaneFirst + int(PerformanceEffect::HIGHPASS),
                         int(PerformanceEffect::HIGHPASS), {0.5, 0.0, 0.0, 0.0});
                },
                nullptr, 150000, 30000},
        // The sends change type while playing: the buses fade over and start empty.
        RunCase{"type_change", [](Project& p) { sendTypes(p, FxType::DELAY, FxType::HALL); },
                [](Project& p) { sendTypes(p, FxType::PLATE, FxType::CHORUS); }},
        // The master EQ ramps to flat and switches itself off while playing.
        RunCase{"eq_to_flat", [](Project& p) { sendTypes(p, FxType::HALL, FxType::TAPE_ECHO); },
                [](Project& p) { p.eq.fill(0); }}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

}  // namespace master_runs_test
}  // namespace kelvo
