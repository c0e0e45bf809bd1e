/*
 * Checks how measured band levels become a drum grid, and how that grid becomes text rows and
 * notes. Hand-built Features and StepHits pin down the edges and thresholds, while a synthesized
 * loop runs through analyze, then stepHits or drumActivations, then drumHits. The grid is flat,
 * with 16 Steps a bar from the downbeat on and three columns a Step, so bar 2 starts at index 16.
 * Bars are numbered from 1, but the step of a note from drumHits counts from 0 at the start of the
 * requested span.
 */
#include "analysis/hits.h"

#include <gtest/gtest.h>

#include "analysis/features.h"
#include "analysis/grid.h"
#include "drum_loop.h"

namespace kelvo::analysis {
namespace hits_test {

// Sets only the length and the mel frames, at 100 frames a second, with each band at -200 dB to
// stand for silence.
Features silentFeatures(double seconds) {
    Features f;
    f.seconds = seconds;
    const auto frames = static_cast<std::size_t>(seconds * 100);
    f.frameMelDb.assign(frames, {});
    for (auto& frame : f.frameMelDb) frame.fill(-200.0f);
    return f;
}

Grid grid(double bpm, double downbeat) {
    Grid g;
    g.bpm = bpm;
    g.downbeat = downbeat;
    return g;
}

TEST(StepHits, BarsCoverTheAudioFromBarOne) {
    struct Case {
        double bars;
        int expected;
    };
    // 120 bpm: a bar is 2 s.
    for (const Case c : {Case{4, 4}, Case{4.0005, 4}, Case{4.002, 5}, Case{0, 0}}) {
        // 4.0005 bars run 1 ms past bar 4 and open no new bar; 4.002 run 4 ms past it and do. Both
        // give 850 frames, as 4 bars do, so only seconds can tell the cases apart.
        const StepHits hits = stepHits(silentFeatures(0.5 + c.bars * 2), grid(120, 0.5));
        EXPECT_EQ(hits.bars, c.expected) << c.bars;
        EXPECT_EQ(hits.steps.size(), std::size_t(16 * c.expected));
    }
}

TEST(StepHits, RowsMarkStrongAndSoftSteps) {
    StepHits hits;
    hits.bars = 4;
    hits.steps.assign(64, {0, 0, 0});
    // Both limits are exclusive: 0.61 prints X but 0.6 only x, and 0.31 prints x but 0.3 a dot.
    hits.steps[16] = {0.61f, 0.6f, 0.3f};
    hits.steps[17] = {0.31f, 0, 0};
    const json::Json rows = stepGridJson(hits, 2, 1);
    EXPECT_EQ(rows.members.front().first, "legend");
    const json::Json& bar = rows.find("bars")->items.at(0);
    EXPECT_EQ(bar.find("bar")->number, 2);
    EXPECT_EQ(bar.find("low")->text, "Xx.. .... .... ....");
    EXPECT_EQ(bar.find("mid")->text, "x... .... .... ....");
    EXPECT_EQ(bar.find("high")->text, ".... .... .... ....");

    // Bars past the end are left out without an error: four bars asked from bar 3 of 4 give bars 3
    // and 4.
    EXPECT_EQ(stepGridJson(hits, 3, 4).find("bars")->items.size(), 2u);
    EXPECT_TRUE(stepGridJson(hits, 5, 4).find("bars")->items.empty());
}

TEST(StepHits, DrumLoopHitsLandOnItsSteps) {
    const test::DrumLoop loop{.bpm = 120, .downbeat = 0.5, .bars = 4, .tail = 0.5, .chord = false};
    const Features f = analyze(test::drumLoop(loop), 0, Score{});
    const StepHits hits = stepHits(f, grid(120, 0.5));
    ASSERT_GE(hits.bars, 4);
    // Kick on Steps 1 and 9, hats on every eighth.
    EXPECT_GT(hits.steps[16][0], 0.3f);
    EXPECT_GT(hits.steps[24][0], 0.3f);
    EXPECT_LT(hits.steps[17][0], 0.3f);
    EXPECT_GT(hits.steps[18][2], 0.3f);

    const StepHits drums = drumActivations(f, grid(120, 0.5));
    const std::vector<StepNote> notes = drumHits(drums, 2, 1, 0, 1, 2, 0.35);
    auto has = [&](int step, int pad) {
        for (const StepNote& n : notes)
            if (n.step == step && n.pitch == pad) return true;
        return false;
    };
    EXPECT_TRUE(has(0, 0));
    EXPECT_TRUE(has(8, 0));
    EXPECT_TRUE(has(4, 1));
    EXPECT_TRUE(has(12, 1));
    EXPECT_TRUE(has(2, 2));
    // The snare's noise reaches the low band too, but the kick explains less of it than of a kick.
    EXPECT_LT(drums.steps[20][0], drums.steps[16][0]);
    EXPECT_LT(drums.steps[16][1], drums.steps[20][1]);
    for (const StepNote& n : notes) {
        // In quantize a note one Step long has length 256, so 192 is three quarters of a Step.
        EXPECT_EQ(n.length, 192);
        EXPECT_GE(n.velocity, 1);
        EXPECT_LE(n.velocity, 127);
    }
}

// A recording that starts on its first kick, with no silence before it: the hit on the very
// first frame is a hit, as the same kick is in every later bar.
TEST(StepHits, AHitOnTheFirstFrameIsAHit) {
    const test::DrumLoop loop{.bpm = 120, .downbeat = 0, .bars = 4, .tail = 0.5, .chord = false};
    const Features f = analyze(test::drumLoop(loop), 0, Score{});
    const StepHits drums = drumActivations(f, grid(120, 0));
    for (const int bar : {1, 2}) {
        bool kick = false;
        for (const StepNote& n : drumHits(drums, bar, 1, 0, 1, 2, 0.35)) kick = kick || (n.step == 0 && n.pitch == 0);
        EXPECT_TRUE(kick) << "bar " << bar;
    }
}

TEST(StepHits, SilenceGivesNoDrums) {
    const StepHits drums = drumActivations(silentFeatures(8.5), grid(120, 0.5));
    ASSERT_EQ(drums.bars, 4);
    // Compared exactly: silence must give true zeros, not small leftovers.
    for (const auto& s : drums.steps) EXPECT_EQ(s, (std::array<float, 3>{0, 0, 0}));
    EXPECT_TRUE(drumHits(drums, 1, 4, 0, 1, 2, 0.35).empty());
}

TEST(StepHits, DrumHitsTakeLocalPeaksAndPlateaus) {
    StepHits a;
    a.bars = 1;
    a.steps.assign(16, {0, 0, 0});
    // The first and last Steps have a neighbour on one side only, and both can still be hits.
    const float column[16] = {0.5f, 0.5f, 0.5f, 0, 0.9f, 0.8f, 0, 0, 0.3f, 0, 0.4f, 1.0f, 0, 0, 0, 0.5f};
    for (int i = 0; i < 16; ++i) a.steps[i][1] = column[i];
    std::vector<int> steps;
    for (const StepNote& n : drumHits(a, 1, 1, 36, 38, 42, 0.35)) {
        EXPECT_EQ(n.pitch, 38);
        steps.push_back(n.step);
    }
    // The plateau hits on every Step; 0.8 falls from 0.9; 0.3 is below the threshold; 0.4 rises into 1.0.
    EXPECT_EQ(steps, (std::vector<int>{0, 1, 2, 4, 11, 15}));
    // Index 3 is the hit on Step 4, whose level is 0.9: 40 + 78.3 is cut to 118.
    EXPECT_EQ(drumHits(a, 1, 1, 36, 38, 42, 0.35)[3].velocity, int(40 + 87 * 0.9f));
}

}  // namespace hits_test
}  // namespace kelvo::analysis
