#include "analysis/pitch_track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kelvo::analysis {
namespace pitch_track_test {

Audio tone(std::initializer_list<std::pair<double, double>> pieces) {  // (hz, seconds); hz 0 is silence
    Audio a;
    double phase = 0;
    for (const auto& [hz, seconds] : pieces) {
        const auto n = static_cast<std::size_t>(seconds * kAnalysisRate);
        for (std::size_t i = 0; i < n; ++i) {
            a.left.push_back(hz > 0 ? static_cast<float>(0.5 * std::sin(phase)) : 0.0f);
            phase += 2 * std::numbers::pi * hz / kAnalysisRate;
        }
    }
    a.right = a.left;
    return a;
}

Audio samples(std::size_t n) {
    Audio a;
    a.left.assign(n, 0.1f);
    a.right = a.left;
    return a;
}

TEST(TrackPitch, FramesExistOnlyPastTheWindow) {
    EXPECT_TRUE(trackPitch(samples(3075), 40, 1000).empty());
    EXPECT_EQ(trackPitch(samples(3076), 40, 1000).size(), 1u);
}

TEST(TrackPitch, SilenceAndSinesAndLagBounds) {
    const std::vector<PitchFrame> silent = trackPitch(tone({{0, 0.5}}), 40, 1000);
    ASSERT_FALSE(silent.empty());
    EXPECT_EQ(silent[0].hz, 0);
    EXPECT_FLOAT_EQ(silent[0].db, -200);

    for (double hz : {55.0, 110.0, 440.0, 1000.0}) {
        // fmin 10 and fmax 8000 exercise the lag bounds (766 and 2).
        const std::vector<PitchFrame> frames = trackPitch(tone({{hz, 0.5}}), 10, 8000);
        ASSERT_GT(frames.size(), 10u);
        for (std::size_t f = 1; f + 1 < frames.size(); ++f)
            EXPECT_NEAR(frames[f].hz, hz, hz * 0.01) << hz << " frame " << f;
    }
    // Bounds the caller cannot mean still give a track, not undefined lags.
    EXPECT_FALSE(trackPitch(tone({{440, 0.3}}), 0, std::nan("")).empty());
}

struct Line {
    std::vector<PitchFrame> frames;
    void add(double hz, int count, float db = -10) {
        for (int i = 0; i < count; ++i) frames.push_back({static_cast<float>(hz), db});
    }
    void gap(int count) { add(0, count, -200); }
};

double hzOf(double midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12); }

Grid grid120() {
    Grid g;
    g.bpm = 120;  // a Step is 0.125 s: 12.5 frames
    g.downbeat = 0;
    return g;
}

TEST(MonoNotes, CutsAtSilencesJumpsAndReattacks) {
    Line line;
    line.add(hzOf(60), 25);  // Step 0, two Steps long
    line.gap(25);            // silence to Step 4
    line.add(hzOf(64), 25);  // Step 4
    line.add(hzOf(67), 25);  // a held jump at Step 6
    line.gap(50);
    line.add(hzOf(72), 2);  // 0.16 Step: dropped
    Features f;
    const std::vector<StepNote> notes = monoNotes(line.frames, f, grid120(), 1, 1);
    const std::vector<StepNote> expected = {{0, 60, 127, 512}, {4, 64, 127, 512}, {6, 67, 127, 512}};
    EXPECT_EQ(notes, expected);

    // The same line with an onset in the middle of the first note re-attacks it.
    f.onsetTimes = {0.13};
    EXPECT_EQ(monoNotes(line.frames, f, grid120(), 1, 1).front().length, 266);  // 13 frames
}

TEST(MonoNotes, GlidesDoNotSplitAndQuietNotesAreSofter) {
    Line line;
    for (int i = 0; i < 30; ++i) line.frames.push_back({static_cast<float>(hzOf(60 + i * 0.4)), -10});
    line.gap(20);
    line.add(hzOf(50), 20, -30);
    Features f;
    const std::vector<StepNote> notes = monoNotes(line.frames, f, grid120(), 1, 1);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].step, 0);
    EXPECT_EQ(notes[0].length, 614);  // 30 frames
    EXPECT_EQ(notes[1].pitch, 50);
    EXPECT_EQ(notes[1].velocity, 87);  // 127 + 2 * (-30 - -10)
}

TEST(MonoNotes, SameStepKeepsTheLonger) {
    Line line;
    line.add(hzOf(60), 3);  // 0.24 Step at Step 0
    line.gap(1);
    line.add(hzOf(62), 5);  // starts at 0.32 Step: also Step 0, longer
    Features f;
    const std::vector<StepNote> notes = monoNotes(line.frames, f, grid120(), 1, 1);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].pitch, 62);
}

}  // namespace pitch_track_test
}  // namespace kelvo::analysis
