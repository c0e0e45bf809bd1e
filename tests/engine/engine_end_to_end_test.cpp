// The whole engine from a submitted Project to the output buffers: sound, bounds, meters, no allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "edit/lane_points.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/telemetry.h"
#include "engine_harness.h"
#include "model/arena.h"
#include "model/sendfx_names.h"
#include "support/alloc_counter.h"

namespace kelvo {
namespace engine_end_to_end_test {

using test::noteOf;

constexpr double kRate = 48000;
// The number that indexes the automation values. A Lane stores its target plus one.
constexpr int kCutoffTarget = 4;

// Eight notes of an ANALOG track over a 16-Step Pattern, sent to both buses.
std::unique_ptr<Project> analogSong() {
    auto song = test::songOf(64);
    for (int step = 0; step < 16; step += 2) setNote(*song, 0, 0, step, 0, noteOf(48 + step, 110, 0, 0, 300));
    Track& t = song->tracks[0];
    t.kind = std::uint8_t(TrackKind::MELODIC);
    t.engine = std::uint8_t(SynthKind::ANALOG);
    // Both sends must be above zero, or the two send returns would have nothing to play and their
    // meters could not move.
    t.send1 = 0.4f;
    t.send2 = 0.4f;
    return song;
}

struct Output {
    std::vector<float> left, right;
};

// Renders `frames` frames in calls of `chunk`, appending to `out` (sized beforehand when given).
void renderInto(Engine& engine, Output& out, std::size_t frames, std::uint32_t chunk = 512) {
    std::vector<float> l(chunk), r(chunk);
    for (std::size_t done = 0; done < frames;) {
        const auto n = std::uint32_t(std::min<std::size_t>(chunk, frames - done));
        engine.render(l.data(), r.data(), n);
        out.left.insert(out.left.end(), l.begin(), l.begin() + n);
        out.right.insert(out.right.end(), r.begin(), r.begin() + n);
        done += n;
    }
}

// The sum runs in double, so long outputs keep their small squares. An empty input gives 0 instead
// of dividing by zero.
double rms(const std::vector<float>& x) {
    double sum = 0;
    for (float v : x) sum += double(v) * v;
    return x.empty() ? 0 : std::sqrt(sum / double(x.size()));
}

TEST(EngineEndToEnd, AnAnalogTrackPlaysAudiblyBoundedAndMovesTheMeters) {
    auto engine = std::make_unique<Engine>(kRate);
    auto song = analogSong();
    ASSERT_TRUE(engine->submitProject(*song));
    engine->setPlaying(true);

    Output out;
    // Telemetry is read after half a second and again after two seconds in all, so the checks
    // below can compare two moments of the same run.
    renderInto(*engine, out, std::size_t(kRate / 2));
    Telemetry early{};
    ASSERT_TRUE(engine->readTelemetry(early));
    renderInto(*engine, out, std::size_t(kRate * 3 / 2));
    Telemetry later{};
    ASSERT_TRUE(engine->readTelemetry(later));

    // ASSERT ends the test at the first bad frame and prints its index, instead of reporting a
    // failure for every frame after it.
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
        ASSERT_LE(std::fabs(out.left[i]), 1.0f) << i;
        ASSERT_LE(std::fabs(out.right[i]), 1.0f) << i;
    }
    EXPECT_GT(rms(out.left), 0.01) << "the left output sounds";
    EXPECT_GT(rms(out.right), 0.01) << "the right output sounds";
    EXPECT_NE(out.left, out.right) << "the buses and the voice's side make a stereo pair";

    EXPECT_TRUE(later.playing);
    EXPECT_GT(later.transportStep, early.transportStep + 3) << "two seconds at 120 BPM are eight Steps";
    EXPECT_GT(later.frames, early.frames);
    EXPECT_GT(early.peaks[0], 0.0f) << "the track meter moves";
    EXPECT_GT(later.peaks[0], 0.0f);
    EXPECT_EQ(later.peaks[1], 0.0f) << "a silent track stays still";
    // The output peak follows the last samples, decaying by 0.9995 a frame.
    float recent = 0;
    for (std::size_t i = out.left.size() - 800; i < out.left.size(); ++i)
        recent = std::max({recent, std::fabs(out.left[i]), std::fabs(out.right[i])});
    // A peak 800 frames old has decayed to 0.9995^800, about 0.67 of its value, so 0.66 holds for
    // the loudest sample of that stretch wherever it lies.
    EXPECT_GE(later.masterPeak, recent * 0.66f);
    EXPECT_GT(later.masterPeak, 0.001f);
    EXPECT_NE(later.masterPeak, early.masterPeak);
    EXPECT_LE(later.masterPeak, 1.0f);
    EXPECT_GT(later.voices, 0);
    EXPECT_GT(later.delayPeak, 0.0f) << "send bus I returns sound";
    EXPECT_GT(later.reverbPeak, 0.0f) << "send bus II returns sound";

    // Stopped, the voices release and the master falls silent and still.
    engine->setPlaying(false);
    // A separate Output keeps the sound from before the stop out of the measurement.
    Output tail;
    renderInto(*engine, tail, std::size_t(kRate * 8));
    // Only the last 4800 frames, a tenth of a second, are measured. The time before them lets the
    // voices and the send effects die away.
    EXPECT_LT(rms(std::vector<float>(tail.left.end() - 4800, tail.left.end())), 1e-6);
    Telemetry stopped{};
    ASSERT_TRUE(engine->readTelemetry(stopped));
    EXPECT_FALSE(stopped.playing);
    EXPECT_LT(stopped.masterPeak, later.masterPeak);
}

// Every stage at work at once: notes, track, bus and performance Lanes, touches, both buses and
// every master effect; the render path allocates nothing.
TEST(EngineEndToEnd, EverythingActiveAllocatesNothing) {
    auto engine = std::make_unique<Engine>(kRate);
    auto song = analogSong();
    song->sends[0].type = std::uint8_t(FxType::TAPE_ECHO);
    song->sends[1].type = std::uint8_t(FxType::SHIMMER);
    song->saturation = 0.5f;
    song->compAmount = 0.8f;
    song->fxChain = 0.5f;
    song->eq[3] = 4;
    Track& t = song->tracks[0];
    t.drive = 0.3f;
    t.eqMid = 3;
    t.modType = 1;
    t.modMix = 0.5f;
    t.roomMix = 0.3f;
    t.duckAmount = 0.2f;

    // Four points spread over the 64 Steps of the song, shared by every Lane below.
    const double times[] = {0, 16, 32, 48};
    const double rising[] = {0.1, 0.6, 0.3, 0.9};
    ASSERT_TRUE(automation::setBreakpoints(*song, 0, times, rising, 4));  // track 0, slot 0
    song->lanes[0].target = kCutoffTarget + 1;
    // Lane numbers run through one array: track Lanes from 0, the master's first slot at 144 and
    // the twelve performance Lanes from 152 to 163.
    ASSERT_TRUE(automation::setBreakpoints(*song, 128 + 16, times, rising, 4));  // master slot 0
    song->lanes[128 + 16].target = 74 + 1;                                       // EQ_1K
    const double held[] = {0.5, 0.5, 0.5, 0.5};
    for (int e = 0; e < 12; ++e) {
        const int lane = 152 + e;
        // Only performance Lanes 3 and 4 move; the other ten hold 0.5 throughout.
        ASSERT_TRUE(automation::setBreakpoints(*song, lane, times, e == 3 || e == 4 ? rising : held, 4));
        song->lanes[lane].target = std::uint8_t(e + 1);
    }
    ASSERT_TRUE(engine->submitProject(*song));
    std::vector<float> l(480), r(480);
    // The Project is taken and the buffers exist before counting starts, so the count covers just
    // the posts and the steady rendering that follow.
    engine->render(l.data(), r.data(), 480);  // the first call takes the Project

    // The scope opens before setPlaying and the touches, so posting commands must not allocate
    // either.
    test::AllocationScope scope;
    engine->setPlaying(true);
    ASSERT_TRUE(engine->setTouch(0, 16, 0.3f, true));    // track HIGHPASS
    ASSERT_TRUE(engine->setTouch(18, 66, 0.4f, true));   // COMP_RELEASE
    ASSERT_TRUE(engine->setTouch(16, 80, 0.7f, true));   // FX1_RETURN
    ASSERT_TRUE(engine->setTouch(0, 176, 0.6f, false));  // a Macro touch released
    // Results gather in plain locals, which keeps the counted stretch free of growing containers
    // and failure messages.
    float peak = 0;
    bool finite = true;
    // 100 calls of 480 frames make one second of sound.
    for (int call = 0; call < 100; ++call) {
        engine->render(l.data(), r.data(), 480);
        for (std::size_t i = 0; i < l.size(); ++i) {
            finite = finite && std::isfinite(l[i]) && std::isfinite(r[i]);
            peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
        }
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_TRUE(finite);
    EXPECT_GT(peak, 0.001f);
    EXPECT_LE(peak, 1.0f);
    EngineState& s = engine->state();
    // A count of zero would mean little if the Lanes had not run. NaN stands for a target without
    // automation, so these checks show that the track, master and performance Lanes all delivered
    // values.
    EXPECT_TRUE(s.busPlayback.eqAutomated);
    EXPECT_FALSE(std::isnan(s.playback[0].automation[kCutoffTarget]));
    EXPECT_FALSE(std::isnan(s.busPlayback.performance[0]));
}

}  // namespace engine_end_to_end_test
}  // namespace kelvo
