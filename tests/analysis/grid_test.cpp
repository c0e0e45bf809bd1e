// Beat grid fitting: a synthetic drum loop at a known tempo and bar 1, the hints, the refusals,
// the seeds, precise onsets, band curves, loop detection and the grid JSON.
#include "analysis/grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>

#include "drum_loop.h"

namespace kelvo::analysis {
namespace grid_test {

// The analysis runs once, on first use, and the tests that need the default loop share its result,
// so they must treat it as read-only.
const Features& loopFeatures() {
    static const Features f = analyze(test::drumLoop({}), 0, Score{});
    return f;
}

// Features with onsets on a click train: onset curve peaks, envelope steps, flat levels.
Features clickFeatures(double bpm, double first, double seconds, double tempoEstimate) {
    Features f;
    f.seconds = seconds;
    // Curves hold 100 frames per second plus one, and the envelope holds 1000 values per second:
    // 12 s gives 1201 frames and 12000 envelope values.
    const auto frames = static_cast<std::size_t>(seconds * 100) + 1;
    f.onsetCurve.assign(frames, 0.0f);
    f.frameLevelDb.assign(frames, -30.0f);
    f.frameBandsDb.assign(frames, {-30.0f, -30.0f, -30.0f});
    f.frameMelDb.assign(frames, {});
    for (auto& mel : f.frameMelDb) mel.fill(-60.0f);
    f.envelope.assign(static_cast<std::size_t>(seconds * 1000), 0.0);
    // The estimate is passed separately from the click tempo, so a test can give the fit a
    // misleading starting point.
    f.tempoBpm = tempoEstimate;
    // Stopping 50 ms before the end keeps the last onset's frame index inside the curve and leaves
    // room for its 40 ms envelope step.
    for (double t = first; t < seconds - 0.05; t += 60.0 / bpm) {
        // Onset times sit on the 10 ms frame grid while the envelope keeps the time to the
        // millisecond. A click at 0.344 s is listed at 0.34 in frame 34, and its envelope step
        // covers 344 to 383 ms.
        const double at = std::round(t * 100) / 100;
        f.onsetTimes.push_back(at);
        f.onsetCurve[static_cast<std::size_t>(std::round(at * 100))] = 1.0f;
        for (std::size_t ms = static_cast<std::size_t>(std::round(t * 1000));
             ms < f.envelope.size() && ms < t * 1000 + 40; ++ms)
            f.envelope[ms] = 0.5;
    }
    return f;
}

// A final newline adds no empty entry and empty text gives an empty list, so the size equals the
// number of printed lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(FitGrid, DrumLoopGivesItsTempoAndBarOne) {
    // A tempo hint of 0 and a downbeat hint of -1 both mean that no hint is given.
    const Grid grid = fitGrid(loopFeatures(), 0, -1);
    EXPECT_NEAR(grid.bpm, 124, 0.05);
    EXPECT_NEAR(grid.downbeat, 0.3, 0.01);
    EXPECT_GT(grid.bar1Confidence, 0);
    EXPECT_FALSE(grid.tripletFeel);
    EXPECT_EQ(grid.loopBars, 1);
    EXPECT_GT(grid.loopSimilarity, 0.8);
    EXPECT_LE(grid.alternatives.size(), 3u);
}

TEST(FitGrid, DrumLoopAtAnotherTempoAndOffset) {
    // A bar at 96.5 BPM lasts 240 / 96.5 = 2.487 s, so 1.137 already lies in the first bar and is
    // expected back unfolded.
    const Features f =
        analyze(test::drumLoop({.bpm = 96.5, .downbeat = 1.137, .bars = 6, .tail = 0.5, .chord = false}), 0, Score{});
    const Grid grid = fitGrid(f, 0, -1);
    EXPECT_NEAR(grid.bpm, 96.5, 0.05);
    EXPECT_NEAR(grid.downbeat, 1.137, 0.01);
}

// Kick on 1 and 3, snare on 2 and 4: the snares fix the beat, at a fast tempo (174, where the
// lean towards 120 BPM alone would read 87) as at slow and middle ones; the other octave stays
// among the alternatives.
TEST(FitGrid, BackbeatLoopsReadTheirOwnTempoFirst) {
    for (const double bpm : {87.0, 96.5, 124.0, 160.0, 174.0, 180.0}) {
        const Features f =
            analyze(test::drumLoop({.bpm = bpm, .downbeat = 0.3, .bars = 8, .tail = 0.5, .chord = false}), 0, Score{});
        EXPECT_NEAR(f.tempoBpm, bpm, 0.005 * bpm) << bpm;
        const Grid grid = fitGrid(f, 0, -1);
        EXPECT_NEAR(grid.bpm, bpm, 0.005 * bpm) << bpm;
        // The other octave is half the tempo above 120 BPM and double below it: 174 looks for 87,
        // and 96.5 looks for 193, each within 1 %.
        bool otherOctave = false;
        for (const auto& [alternative, ratio] : grid.alternatives)
            otherOctave = otherOctave || std::fabs(alternative / (bpm > 120 ? bpm / 2 : 2 * bpm) - 1) < 0.01;
        EXPECT_TRUE(otherOctave) << bpm;
    }
}

// A bass line of sixteenths without drums, its notes a little louder on the beats: at 174 BPM
// the lean towards 120 BPM would read 87, where the run would be thirty-second notes.
analysis::Audio gridSixteenthLine(double bpm, int bars) {
    constexpr int kPitches[16] = {0, 0, 12, 0, 3, 0, 15, 0, 0, 7, 0, 12, 0, 3, 10, 0};
    // A sixteenth is a quarter of a beat, 60 / bpm / 4 seconds: 0.167 s at 90 BPM and 0.086 s at
    // 174. The table above gives semitones over 55 Hz, so 12 sounds at 110 Hz.
    const double step = 15.0 / bpm;
    const auto n = static_cast<std::size_t>((bars * 16 * step + 0.5) * kAnalysisRate);
    analysis::Audio a;
    a.left.assign(n, 0.0f);
    for (int s = 0; s < bars * 16; ++s) {
        const auto first = static_cast<std::size_t>(std::llround((0.2 + s * step) * kAnalysisRate));
        const double hz = 55.0 * std::pow(2.0, kPitches[s % 16] / 12.0);
        const double gain = s % 4 == 0 ? 0.5 : 0.35;
        // Each note fills 80 % of its step, and the gap lets the next one start from silence even
        // when the pitch repeats. The second condition keeps writes inside the buffer.
        for (std::size_t i = 0; i < static_cast<std::size_t>(0.8 * step * kAnalysisRate) && first + i < n; ++i) {
            const double t = static_cast<double>(i) / kAnalysisRate;
            double v = 0;
            for (int h = 1; h <= 8; ++h) v += std::sin(2 * std::numbers::pi * h * hz * t) / h;
            a.left[first + i] += static_cast<float>(gain * std::exp(-t * 18) * v);
        }
    }
    a.right = a.left;
    return a;
}

// The tolerance of 0.5 % is 0.87 BPM at 174, so a reading an octave away at 87 fails clearly.
TEST(FitGrid, RunOfSixteenthsReadsItsOwnTempoFirst) {
    for (const double bpm : {90.0, 174.0}) {
        const Features f = analyze(gridSixteenthLine(bpm, 8), 0, Score{});
        EXPECT_NEAR(f.tempoBpm, bpm, 0.005 * bpm) << bpm;
        EXPECT_NEAR(fitGrid(f, 0, -1).bpm, bpm, 0.005 * bpm) << bpm;
    }
}

// A given tempo is the single candidate, hence full confidence and no alternatives. The second
// hint shows that the 1 % range is a hard limit: the loop runs at 124, yet a hint of 100 stays
// between 99 and 101.
TEST(FitGrid, TempoHintIsRefinedWithinOnePercentAndHasOneCandidate) {
    const Grid grid = fitGrid(loopFeatures(), 123, -1);
    EXPECT_NEAR(grid.bpm, 124, 0.05);  // 123 x 1.01 = 124.23 reaches the true tempo
    EXPECT_EQ(grid.tempoConfidence, 1);
    EXPECT_TRUE(grid.alternatives.empty());
    EXPECT_FALSE(grid.tripletFeel);

    const Grid far = fitGrid(loopFeatures(), 100, -1);
    EXPECT_GE(far.bpm, 99);
    EXPECT_LE(far.bpm, 101);
}

// A bar at 120 BPM lasts 2 s, so 10.3 loses five bars and becomes 0.3. In binary, 10.3 - 10 gives
// 0.3000000000000007, which is too far off for EXPECT_DOUBLE_EQ, so the match also relies on the
// result being rounded.
TEST(FitGrid, DownbeatHintIsFoldedIntoTheFirstBar) {
    const Features f = clickFeatures(120, 0.5, 12, 120);
    const Grid grid = fitGrid(f, 120, 10.3);
    EXPECT_EQ(grid.bpm, 120);
    EXPECT_DOUBLE_EQ(grid.downbeat, 0.3);
    EXPECT_EQ(grid.bar1Confidence, 1);
}

TEST(FitGrid, RefusesShortAudioAndFewOnsets) {
    Features f = clickFeatures(120, 0.1, 1.99, 120);
    // clickFeatures adds one frame to the curve, so the curve is cut to exactly 199 frames here
    // and 200 below, on either side of the 2 s limit.
    f.onsetCurve.resize(199);
    EXPECT_THROW(
        {
            try {
                fitGrid(f, 0, -1);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Audio too short to fit a grid (under 2 s)");
                // The inner handler checks the message and throws again, so that EXPECT_THROW
                // still sees the exception.
                throw;
            }
        },
        std::runtime_error);

    Features exact = clickFeatures(120, 0.1, 2.0, 120);
    exact.onsetCurve.resize(200);
    // Clicks at 0.1, 0.6, 1.1 and 1.6 s give four onsets, the fewest that are accepted; three are
    // refused below.
    exact.onsetTimes.resize(4);
    EXPECT_NO_THROW(fitGrid(exact, 0, -1));

    exact.onsetTimes.resize(3);
    try {
        fitGrid(exact, 0, -1);
        ADD_FAILURE() << "three onsets fitted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Too few onsets to fit a grid");
    }
}

// The seeds are simple ratios of the estimate. For 120 they are 1, 1/2, 3/2, 2/3, 4/3 and 3/4 of
// it, while 240 is left out. For 50 only 100, 75 and 66.67 remain, and for 300 only 150 and 200.
// An estimate of 20 reaches just 40 when doubled, so the fit starts from 120 instead.
TEST(FitGrid, SeedsComeFromTheTempoEstimateInOrder) {
    struct Case {
        double estimate;
        std::vector<double> seeds;
    };
    for (const Case& c :
         {Case{50, {100, 75, 66.67}}, Case{300, {150, 200}}, Case{20, {120}}, Case{120, {120, 60, 180, 80, 160, 90}}}) {
        const Features f = clickFeatures(120, 0.25, 8, c.estimate);
        ::setenv("KELVO_DEBUG_GRID", "", 1);  // set but empty still prints
        testing::internal::CaptureStderr();
        fitGrid(f, 0, -1);
        const std::vector<std::string> printed = lines(testing::internal::GetCapturedStderr());
        ::unsetenv("KELVO_DEBUG_GRID");
        // With the variable set, fitGrid prints one line per candidate to stderr. The counts must
        // match before the loop indexes the seeds.
        ASSERT_EQ(printed.size(), c.seeds.size()) << c.estimate;
        for (std::size_t i = 0; i < printed.size(); ++i) {
            double bpm = 0, r = 0, fit = 0;
            ASSERT_EQ(std::sscanf(printed[i].c_str(), "candidate %lf R %lf fit %lf", &bpm, &r, &fit), 3) << printed[i];
            // Refinement moves a candidate away from its seed, so the printed tempo may differ by
            // about 1.5 %: up to 1.8 BPM for a seed of 120.
            EXPECT_NEAR(bpm, c.seeds[i], c.seeds[i] * 0.0151) << c.estimate << " seed " << i;
            EXPECT_GE(r, 0);
            EXPECT_LE(r, 1.0005);
        }
    }
    testing::internal::CaptureStderr();
    fitGrid(clickFeatures(120, 0.25, 8, 120), 0, -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(FitGrid, UnusableHintsCountAsNone) {
    const Features f = clickFeatures(120, 0.5, 12, 120);
    // The same unusable value serves as tempo and bar 1 hint, so both must fall back to what the
    // fit finds by itself.
    for (double hint : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        const Grid grid = fitGrid(f, hint, hint);
        EXPECT_NEAR(grid.bpm, 120, 1) << hint;
        EXPECT_TRUE(std::isfinite(grid.downbeat));
        EXPECT_GE(grid.downbeat, 0);
    }
    // A hint that would round to 0 BPM must not leave an endless bar.
    const Grid tiny = fitGrid(f, 0.001, -1);
    EXPECT_GT(tiny.bpm, 0);
    EXPECT_TRUE(std::isfinite(tiny.downbeat));
}

TEST(FitGrid, GivenBarOneJustBeforeTheBarEndIsKept) {
    // Only the found phase moves to 0 within 20 ms of the bar's end; a given one stays.
    const Features f = clickFeatures(120, 0.49, 12, 120);
    // A bar lasts 2 s here, so 1.99 is 10 ms before its end, within the range where a found phase
    // would move to 0.
    EXPECT_DOUBLE_EQ(fitGrid(f, 120, 1.99).downbeat, 1.99);
}

TEST(FitGrid, FewerThanTwoBarsMeasureNoLoop) {
    const Features f = clickFeatures(120, 0.1, 3.5, 120);
    // From 0.1 s the second 2 s bar would end at 4.1 s, past the 3.5 s of audio, so there is no
    // pair of bars to compare and both loop fields stay 0.
    const Grid grid = fitGrid(f, 120, 0.1);
    EXPECT_EQ(grid.loopBars, 0);
    EXPECT_EQ(grid.loopSimilarity, 0);
}

TEST(PreciseOnsets, PicksTheSteepestRiseNearTheOnset) {
    Features f;
    f.onsetTimes = {0.5, 0.01};
    f.onsetCurve.assign(100, 0.0f);
    f.onsetCurve[50] = 0.8f;
    f.onsetCurve[1] = 0.3f;
    f.envelope.assign(1000, 0.0);
    for (std::size_t ms = 490; ms < 1000; ++ms) f.envelope[ms] = ms < 492 ? 0.1 : 0.9;  // steepest at 492
    // The step into 492 ms is reported as 0.491 and the first allowed j = 2 as 0.001, so the time
    // returned is j - 1 ms. The strength comes from the onset curve at the onset's own frame, and
    // the results keep the order of onsetTimes, which is not sorted here.
    const auto onsets = preciseOnsets(f);
    ASSERT_EQ(onsets.size(), 2u);
    EXPECT_DOUBLE_EQ(onsets[0].first, 0.491);
    EXPECT_FLOAT_EQ(static_cast<float>(onsets[0].second), 0.8f);
    // Near the start only j >= 2 counts; flat envelope: the first j with rise 0 (> -1) wins.
    EXPECT_DOUBLE_EQ(onsets[1].first, 0.001);
    EXPECT_FLOAT_EQ(static_cast<float>(onsets[1].second), 0.3f);
}

TEST(BandOnsetCurves, RisesOfTheLowMidAndHighBands) {
    Features f;
    f.frameMelDb.assign(3, {});
    for (auto& frame : f.frameMelDb) frame.fill(-50.0f);
    f.frameMelDb[1][0] = -40.0f;    // low: +10
    f.frameMelDb[1][2] = 0.0f;      // about 140 Hz: in no curve, but sets the floor at -80
    f.frameMelDb[1][5] = -45.0f;    // mid: +5
    f.frameMelDb[1][13] = -30.0f;   // about 700 Hz: none
    f.frameMelDb[2][63] = -100.0f;  // high falls to the floor: no rise
    f.frameMelDb[2][46] = -20.0f;   // high: +30
    // Frame 0 has no predecessor and reads 0. In frame 2 bin 63 drops 30 dB to the floor while bin
    // 46 gains 30, yet the high curve shows the full 30: falls count as zero bin by bin and do not
    // cancel rises.
    const auto curves = bandOnsetCurves(f);
    EXPECT_EQ(curves[0], (std::vector<float>{0, 10, 0}));
    EXPECT_EQ(curves[1], (std::vector<float>{0, 5, 0}));
    EXPECT_EQ(curves[2], (std::vector<float>{0, 0, 30}));
}

TEST(NormalizeToPercentile, DividesByThe95thPercentileAndCaps) {
    std::vector<float> curve(20);
    for (int i = 0; i < 20; ++i) curve[i] = static_cast<float>(i);
    // floor(19 x 0.95) = 18: divided by 18.
    const std::vector<float> out = normalizeToPercentile(curve);
    // 9 / 18 is 0.5, while 19 / 18 would be 1.06 and is capped at 1. An all-zero curve has a
    // percentile of 0 and must come back unchanged rather than be divided by it.
    EXPECT_FLOAT_EQ(out[9], 0.5f);
    EXPECT_EQ(out[19], 1.0f);
    EXPECT_EQ(normalizeToPercentile({0, 0, 0}), (std::vector<float>{0, 0, 0}));
    EXPECT_TRUE(normalizeToPercentile({}).empty());
}

TEST(GridJson, MembersInOrderWithTheirRounding) {
    Grid g;
    g.bpm = 124.01;
    g.downbeat = 0.301;
    g.bar1Confidence = 0.456;
    g.tempoConfidence = 0.333;
    g.loopBars = 2;
    g.loopSimilarity = 0.875;
    g.alternatives = {{62.0, 0.4567}};
    const json::Json j = gridJson(g);
    std::vector<std::string> keys;
    for (const auto& member : j.members) keys.push_back(member.first);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"bpm", "tempo_confidence", "downbeat_s", "bar1_confidence", "bar_s", "step_s",
                                        "triplet_feel", "loop_bars", "loop_similarity", "alternatives"}));
    // The bar and step lengths are derived from the tempo: 240 / 124.01 = 1.93533 is written as
    // 1.9353, and a sixteenth of that, 0.120958, as 0.12096. Confidences and similarity keep two
    // decimals, so 0.875 becomes 0.88, and a whole number such as 62.0 is written without a
    // decimal point.
    EXPECT_EQ(
        json::write(j),
        "{\"bpm\":124.01,\"tempo_confidence\":0.33,\"downbeat_s\":0.301,\"bar1_confidence\":0.46,\"bar_s\":1.9353,"
        "\"step_s\":0.12096,\"triplet_feel\":false,\"loop_bars\":2,\"loop_similarity\":0.88,"
        "\"alternatives\":[{\"bpm\":62,\"relative_score\":0.46}]}");
}

}  // namespace grid_test
}  // namespace kelvo::analysis
