// Comparison measures, scores and issues on hand-made analyses: thresholds, texts, severities,
// the choice of the top five and the stereo direction.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <regex>
#include <string>

#include "analysis/compare_measures.h"
#include "analysis/spectral.h"

namespace kelvo::analysis {
namespace compare_issues_test {

// Common starting point for both sides of a comparison; a test then changes only the fields it is
// about. The third-octave levels and the band levels are set separately and not derived from each
// other, so moving one leaves the other still. No frames are filled in, so measures that need
// per-frame data have nothing to work on.
Features base() {
    Features f;
    f.thirdOctaveDb.assign(ThirdOctaves.size(), -20.0);
    f.bandsDb.fill(-10.0);
    f.centroidHz = 1000;
    f.flatness = 0.1;
    f.key = "C major";
    f.sideMidDb = -20;
    f.correlation = 0.9;
    return f;
}

// Keeps the matches in their original order, so found[0] is the first one compareIssues()
// produced. The prefix must match from the first character.
std::vector<Issue> issuesStarting(const std::vector<Issue>& all, const std::string& prefix) {
    std::vector<Issue> out;
    for (const Issue& issue : all)
        if (issue.text.rfind(prefix, 0) == 0) out.push_back(issue);
    return out;
}

// Runs measuring and issue finding in sequence with the same tempo. With the defaults there is no
// loudness offset and no project tempo, so neither adds an issue of its own.
std::vector<Issue> issuesOf(const Features& R, const Features& M, double lu = 0, double bpm = 0) {
    return compareIssues(R, M, compareMeasures(R, M, lu, bpm), bpm);
}

TEST(CompareMeasures, IdenticalAnalysesDifferByNothing) {
    const Features f = base();
    const ComparisonMeasures d = compareMeasures(f, f, 0, 0);
    EXPECT_EQ(d.thirdOctaveRmsDb, 0);
    for (double b : d.bandsDb) EXPECT_EQ(b, 0);
    EXPECT_EQ(d.centroidPct, 0);
    EXPECT_EQ(d.onsetF1, 1);  // no onsets on either side
    const ComparisonScores s = compareScores(d);
    EXPECT_EQ(s.spectralBalance, 100);
    EXPECT_EQ(s.timbre, 100);
    EXPECT_EQ(s.rhythm, 100);
    EXPECT_EQ(s.levelStereo, 100);
    EXPECT_EQ(s.pitch, 0);  // under 50 frames: no chroma windows
}

TEST(CompareMeasures, ThirdOctaveBandsCountAtMost20Db) {
    const Features R = base();
    Features M = base();
    // The 30 dB difference counts as 20, giving 20 * 20 = 400. Spread over the 27 bands that
    // count, the RMS is sqrt(400 / 27), about 3.85 dB.
    M.thirdOctaveDb[10] += 30;  // 250 Hz
    M.thirdOctaveDb[0] += 30;   // 25 Hz is left out
    EXPECT_DOUBLE_EQ(compareMeasures(R, M, 0, 0).thirdOctaveRmsDb, std::sqrt(400.0 / 27));
}

TEST(CompareMeasures, LossyReferenceMeasuresAirUpTo12k) {
    Features R = base(), M = base();
    const std::size_t at12k = 27, at16k = 28, at20k = 29;
    R.thirdOctaveDb[at12k] = -20;
    R.thirdOctaveDb[at16k] = -23;
    R.thirdOctaveDb[at20k] = -32;  // 9 under 16 kHz, 12 under 12.5 kHz
    M.thirdOctaveDb[at12k] = -17;
    M.thirdOctaveDb[at16k] = -17;
    M.thirdOctaveDb[at20k] = -17;
    M.bandsDb[6] = 5;  // the full-range air level is ignored
    ComparisonMeasures d = compareMeasures(R, M, 0, 0);
    EXPECT_TRUE(d.lossy);
    // Rebuilds the air level from the bands up to 12.5 kHz: two untouched bands at -20 dB plus the
    // 12.5 kHz band. The reference sums to 0.03 and the render to about 0.04, so the difference is
    // near 1.24 dB rather than the 15 dB the full-range levels would give.
    const double ref = 10 * std::log10(2 * std::pow(10.0, -2.0) + std::pow(10.0, -2.0));
    const double ren = 10 * std::log10(2 * std::pow(10.0, -2.0) + std::pow(10.0, -1.7));
    EXPECT_NEAR(d.bandsDb[6], ren - ref, 1e-12);

    // The drop from 12.5 to 20 kHz is now -22 to -32, 10 dB, while 16 to 20 kHz still falls by 9.
    // That is not steep enough to count as lossy, so the full-range air level applies again: 5 -
    // (-10) = 15.
    R.thirdOctaveDb[at12k] = -22;  // only 10 under 12.5 kHz
    d = compareMeasures(R, M, 0, 0);
    EXPECT_FALSE(d.lossy);
    EXPECT_EQ(d.bandsDb[6], 15);
}

TEST(CompareMeasures, OnsetsMatchWithin50Ms) {
    Features R = base(), M = base();
    R.onsetTimes = {1.0, 2.0};
    // 1.04 is 40 ms from its partner and matches; 2.06 is 60 ms away and does not. One match among
    // two onsets on each side gives F1 = 2 * 1 / (2 + 2) = 0.5, and the failed pair counts once as
    // missing and once as extra.
    M.onsetTimes = {1.04, 2.06};
    ComparisonMeasures d = compareMeasures(R, M, 0, 0);
    EXPECT_EQ(d.onsetsMissing, 1);
    EXPECT_EQ(d.onsetsExtra, 1);
    EXPECT_DOUBLE_EQ(d.onsetF1, 0.5);
    EXPECT_EQ(d.missingOnsets, (std::vector<double>{2.0}));

    // Two free onsets equally near: the later one is taken, the earlier is left for the next.
    // (Binary fractions, so that both distances are exactly equal.)
    R.onsetTimes = {1.0, 1.0625};
    // Both lie 31.25 ms from 1.0, which takes 1.03125. That leaves 0.96875 for 1.0625, 93.75 ms
    // away, so 1.0625 is missing. Taking the earlier onset first would have matched both.
    M.onsetTimes = {0.96875, 1.03125};
    d = compareMeasures(R, M, 0, 0);
    EXPECT_EQ(d.onsetsMissing, 1);
    EXPECT_EQ(d.missingOnsets, (std::vector<double>{1.0625}));

    R.onsetTimes.assign(10, 0);
    for (int i = 0; i < 10; ++i) R.onsetTimes[i] = i * 0.5;
    // With no render onsets there can be no match, and F1 must come out as 0 while every reference
    // onset counts as missing.
    M.onsetTimes.clear();
    d = compareMeasures(R, M, 0, 0);
    EXPECT_EQ(d.onsetF1, 0);
    EXPECT_EQ(d.onsetsMissing, 10);
    EXPECT_EQ(d.onsetsExtra, 0);
}

TEST(CompareMeasures, TempoAllowsForDoubleHalfAndTripletTime) {
    Features R = base(), M = base();
    R.tempoBpm = 120;
    M.tempoBpm = 60;
    ComparisonMeasures d = compareMeasures(R, M, 0, 0);
    // The reference's 120 is scaled by 0.5 to 60 before comparing, so half time is no difference.
    // The reported reference tempo is the scaled one.
    EXPECT_EQ(d.tempoPct, 0);
    EXPECT_EQ(d.tempoRatio, 0.5);
    EXPECT_EQ(d.referenceTempoBpm, 60);

    R.tempoBpm = 127;
    d = compareMeasures(R, M, 0, 128);  // the project's tempo wins over the render's estimate
    // 128 / 127 is about 1.00787, hence 0.787 percent.
    EXPECT_NEAR(d.tempoPct, 0.787, 0.001);
    EXPECT_EQ(d.renderTempoBpm, 128);
    // A tempo that is not a number is treated as no project tempo, and the render's own estimate
    // of 60 is used.
    d = compareMeasures(R, M, 0, std::nan(""));
    EXPECT_EQ(d.renderTempoBpm, 60);
}

TEST(CompareMeasures, SilentReferenceCentroidGivesZeroPercent) {
    Features R = base(), M = base();
    // A percentage of a zero centroid would divide by zero; the measure has to return 0 instead.
    R.centroidHz = 0;
    EXPECT_EQ(compareMeasures(R, M, 0, 0).centroidPct, 0);
}

TEST(CompareScores, TwoLuHalvesItsTerm) {
    const Features f = base();
    // The 2 LU offset costs 12.5 points, half of a term worth 25 of the 100.
    EXPECT_DOUBLE_EQ(compareScores(compareMeasures(f, f, 2, 0)).levelStereo, 87.5);
}

TEST(CompareIssues, BandBalanceThresholdsTextsAndSeverity) {
    struct Case {
        double reference, render;
        const char* text;  // nullptr: no band issue
        double severity;
    };
    // The threshold lies between 1.4 and 1.5 dB. The expected severity is the difference over 1.5,
    // times 0.4 + 3 * the power of the louder side: at -10 dB that is 0.4 + 3 * 0.1 = 0.7, so 3.2
    // dB gives about 1.49 in either direction. The last case differs by 10 dB but is too quiet on
    // both sides to be worth an issue.
    const Case cases[] = {
        {-10, -8.6, nullptr, 0},
        {-10, -8.5,
         "Render has +1.5 dB more bass (60-250 Hz) than the reference: lower bass levels or eq_low; shorten bass decay",
         0.4 + 3 * std::pow(10.0, -0.85)},
        {-13.2, -10,
         "Render has +3.2 dB more bass (60-250 Hz) than the reference: lower bass levels or eq_low; shorten bass decay",
         3.2 / 1.5 * 0.7},
        {-10, -13.2, "Render has 3.2 dB less bass (60-250 Hz) than the reference: raise the bass/kick level or eq_low",
         3.2 / 1.5 * 0.7},
        {-30, -40, nullptr, 0},
    };
    for (const Case& c : cases) {
        Features R = base(), M = base();
        // The other bands are set equal and low on both sides, so only the bass at index 1 can
        // raise a band sentence.
        R.bandsDb.fill(-40);
        M.bandsDb.fill(-40);
        R.bandsDb[1] = c.reference;
        M.bandsDb[1] = c.render;
        const std::vector<Issue> found = issuesStarting(issuesOf(R, M), "Render has ");
        if (!c.text) {
            EXPECT_TRUE(found.empty()) << c.reference << " " << c.render;
            // Without this, the cases that expect no issue would go on to read found[0] of an
            // empty list.
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << c.text;
        EXPECT_EQ(found[0].text, c.text);
        EXPECT_NEAR(found[0].severity, c.severity, 1e-9);
    }
    Features R = base(), M = base();
    M.bandsDb[6] = -5;
    EXPECT_EQ(issuesStarting(issuesOf(R, M), "Render has ")[0].text,
              "Render has +5.0 dB more air (8000-20000 Hz) than the reference: lower cutoff/lowpass, hats or "
              "reverb_high_cut");
}

// The brightness sentence agrees with the band table printed beside it: it names the band that
// moves the centroid, and where the median frame and the energy above 2 kHz disagree it says so
// rather than asking for a cutoff that would move the wrong thing.
TEST(CompareIssues, BrightnessAgreesWithTheBands) {
    struct Case {
        double centroidHz;
        std::array<double, 7> bands;  // the render's; the reference has -10 in each
        const char* text;
    };
    // The first two cases are darker for opposite reasons: presence lost 6 dB, or bass gained 4 dB
    // and pulled the centroid down. In the next two, the three highest bands move 3 dB against the
    // centroid, which calls for the other wording. In the last, the only change is +1 dB in one
    // band, and the sentence names no band.
    const Case cases[] = {
        {530, {-10, -10, -10, -10, -10, -16, -10},
         "Render is 47% darker (spectral centroid 530 vs 1000 Hz; most of it from presence, 4000-8000 Hz, 6.0 dB "
         "less): raise cutoff, filter_env, brightness macros or eq_high"},
        {530, {-10, -6, -10, -10, -10, -10, -10},
         "Render is 47% darker (spectral centroid 530 vs 1000 Hz; most of it from bass, 60-250 Hz, +4.0 dB more): "
         "raise cutoff, filter_env, brightness macros or eq_high"},
        {530, {-10, -10, -10, -10, -7, -7, -7},
         "Most of the render's frames are 47% darker (median spectral centroid 530 vs 1000 Hz), yet it has +3.0 dB "
         "more energy above 2 kHz: its highs come in fewer, louder moments; shorten long hat and cymbal decays or a "
         "crash before opening any cutoff"},
        {1500, {-10, -10, -10, -10, -13, -13, -13},
         "Most of the render's frames are 50% brighter (median spectral centroid 1500 vs 1000 Hz), yet it has 3.0 dB "
         "less energy above 2 kHz: the reference's highs come in louder moments the render lacks or cuts short; "
         "check hat and cymbal levels and decays before closing any cutoff"},
        {1500, {-10, -10, -10, -9, -10, -10, -10},
         "Render is 50% brighter (spectral centroid 1500 vs 1000 Hz): lower cutoff or filter_env, soften drive, or "
         "cut eq_high"},
    };
    for (const Case& c : cases) {
        const Features R = base();
        Features M = base();
        M.centroidHz = c.centroidHz;
        for (std::size_t b = 0; b < c.bands.size(); ++b) M.bandsDb[b] = c.bands[b];
        // The sentence has two openings depending on whether centroid and highs agree, so both
        // prefixes are collected.
        std::vector<Issue> found = issuesStarting(issuesOf(R, M), "Render is ");
        for (const Issue& issue : issuesStarting(issuesOf(R, M), "Most of the render"))
            found.push_back(issue);
        std::vector<Issue> brightness;
        // Other sentences also begin with "Render is ", such as those on loudness and stereo
        // width; the word "centroid" singles out brightness.
        for (const Issue& issue : found)
            if (issue.text.find("centroid") != std::string::npos) brightness.push_back(issue);
        ASSERT_EQ(brightness.size(), 1u) << c.text;
        EXPECT_EQ(brightness[0].text, c.text);
        // Severity is the centroid difference in percent over 8: 530 against 1000 Hz is 47
        // percent, giving 5.875.
        EXPECT_NEAR(brightness[0].severity, std::fabs(c.centroidHz - 1000) / 10 / 8, 1e-9);
    }
}

// Against silence every band reads some -200 dB: the render is called silent instead, and no
// sentence states a negative amount.
TEST(CompareIssues, SilentRenderIsSaidToBeSilent) {
    Features R = base(), M = base();
    R.lufs = -14.2;
    M.lufs = -70;
    M.bandsDb.fill(-200);
    M.thirdOctaveDb.assign(ThirdOctaves.size(), -200.0);
    M.centroidHz = 0;
    M.crestDb = -20;
    const std::vector<Issue> found = issuesOf(R, M, -56);
    // Loudness, bands, centroid and crest differ hugely here, yet the silence sentence must
    // replace their issues, not join them.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text,
              "The render is silent (the reference plays at -14.2 LUFS): check that the tracks have notes in the "
              "compared span, are not muted and have their levels up");
    const std::vector<std::string> top = topIssues(found);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0], found[0].text);
}

TEST(CompareIssues, NoSentenceStatesANegativeAmount) {
    Features R = base(), M = base();
    R.lufs = -14;
    M.lufs = -20;
    // The bands drop by 3, 6 and so on up to 21 dB, each enough for its own sentence. That makes
    // seven, more than topIssues() keeps, so compareIssues() itself must not cut the list.
    for (std::size_t b = 0; b < M.bandsDb.size(); ++b) M.bandsDb[b] = -10.0 - 3.0 * static_cast<double>(b + 1);
    M.centroidHz = 600;
    M.attackMs = 30;
    // Five hits on both sides let the 30 ms attack raise its sentence too, so its wording is also
    // covered by the pattern below.
    R.measuredHits = M.measuredHits = 5;
    const std::vector<Issue> found = issuesOf(R, M, -6);
    EXPECT_EQ(issuesStarting(found, "Render has ").size(), 7u);
    // Looks for a minus sign only where an amount is followed by "less" or "more"; negative levels
    // such as side/mid values remain allowed.
    const std::regex negative("-[0-9.]+ dB (less|more)");
    for (const Issue& issue : found) EXPECT_FALSE(std::regex_search(issue.text, negative)) << issue.text;
    // The 3 dB sub sentence comes first although later bands differ by more: issues are listed in
    // band order, and sorting by severity is left to topIssues().
    EXPECT_EQ(issuesStarting(found, "Render has ")[0].text.rfind("Render has 3.0 dB less sub", 0), 0u);
}

TEST(CompareIssues, AttacksNeedThreeMeasuredHitsEachSide) {
    Features R = base(), M = base();
    R.attackMs = 10;
    M.attackMs = 30;
    R.measuredHits = 5;
    M.measuredHits = 2;
    // The attacks differ by 20 ms, but two hits on the render side are too few for a median to
    // count, whatever the reference has.
    EXPECT_TRUE(issuesStarting(issuesOf(R, M), "Attacks").empty());
    M.measuredHits = 3;
    const std::vector<Issue> found = issuesStarting(issuesOf(R, M), "Attacks");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text,
              "Attacks are 20 ms slower (median 30 vs 10 ms): shorter attack / filter_attack, more click "
              "or pitch_env, faster pad_snap");
    EXPECT_EQ(found[0].severity, 4);
}

TEST(CompareIssues, MissingOnsetsListTheFirstFourWithBarAndBeat) {
    Features R = base(), M = base();
    // At 120 bpm a bar lasts 2 s and a beat 0.5 s, both numbered from 1. So 2.25 s is 0.25 s into
    // bar 2, half a beat past beat 1, printed as beat 1.5. The fifth onset, at 6.0, is counted in
    // the text but not listed.
    R.onsetTimes = {2.25, 3.0, 4.0, 5.0, 6.0};
    // A single render onset, 3 s from the nearest reference onset, matches nothing and becomes the
    // one extra.
    M.onsetTimes = {9.0};
    const std::vector<Issue> found = issuesStarting(issuesOf(R, M, 0, 120), "Onsets match");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text,
              "Onsets match 0%: 5 reference onsets have no render onset within 50 ms (first: 2.25 s (bar 2 beat 1.5), "
              "3.00 s (bar 2 beat 3.0), 4.00 s (bar 3 beat 1.0), 5.00 s (bar 3 beat 3.0)), 1 render onsets are extra: "
              "check step positions, nudge, swing and the offset");
    // With F1 at 0 the whole 0.85 counts, times 12, which gives 10.2.
    EXPECT_NEAR(found[0].severity, 0.85 * 12, 1e-12);
    // Without a tempo there is no bar or beat to give, so only the seconds remain.
    const std::vector<Issue> untimed = issuesStarting(issuesOf(R, M, 0, 0), "Onsets match");
    EXPECT_NE(untimed[0].text.find("(first: 2.25 s, 3.00 s, 4.00 s, 5.00 s), "), std::string::npos);
}

TEST(CompareIssues, ConflictingKeysRaiseAPitchIssue) {
    Features R = base(), M = base();
    M.key = "A minor";
    R.keyStrength = 0.7;
    M.keyStrength = 0.6;
    // Chroma indexes count from C = 0, so 9 is A. The excess and the lack lie on different sides,
    // which the text must report as "more A" and "less C" from the render's point of view.
    M.chroma[9] = 0.2;  // A in excess
    R.chroma[0] = 0.1;  // C lacking
    ComparisonMeasures d = compareMeasures(R, M, 0, 0);
    // Set by hand because base() has no frames to compute a similarity from. At the high value of
    // 0.95, the sentence hinges on the key conflict, as the second half shows by lowering only the
    // key strengths.
    d.chromaSimilarity = 0.95;
    std::vector<Issue> found = issuesStarting(compareIssues(R, M, d, 0), "Pitch content");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].severity, 1.5);
    EXPECT_EQ(found[0].text,
              "Pitch content differs (chroma similarity 0.95; key A minor vs C major); render has more A; "
              "less C: check notes, transpose and fine");
    // The keys still disagree, but at a strength of 0.4 neither estimate is firm enough to report.
    R.keyStrength = M.keyStrength = 0.4;
    d = compareMeasures(R, M, 0, 0);
    d.chromaSimilarity = 0.95;
    EXPECT_TRUE(issuesStarting(compareIssues(R, M, d, 0), "Pitch content").empty());
}

TEST(CompareIssues, LoudnessBeforeMatching) {
    const Features f = base();
    // An offset of 0.9 LU is too small to mention.
    EXPECT_TRUE(issuesStarting(issuesOf(f, f, 0.9), "Render is 0.9").empty());
    // A negative offset means the render is quieter. The sign turns into the word "quieter" and
    // the advice to raise levels, while the number is printed without it.
    const std::vector<Issue> found = issuesStarting(issuesOf(f, f, -2.5), "Render is 2.5 LU");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text,
              "Render is 2.5 LU quieter than the reference before matching: raise master or track levels");
}

TEST(CompareIssues, StereoDirectionFollowsALargeSideMidDifference) {
    struct Case {
        double referenceSideMid, renderSideMid, referenceCorrelation, renderCorrelation;
        const char* direction;
    };
    const Case cases[] = {
        {-20, -16, 0.50, 0.52, "wider"},     // 4 dB more side: wider, even with a slightly higher correlation
        {-16, -20, 0.52, 0.50, "narrower"},  // and the reverse
        {-20, -19.5, 0.5, 0.8, "narrower"},  // small side/mid change: the correlation decides
        {-20, -19.5, 0.8, 0.5, "wider"},
        {-70, -60, 0.7, 0.9, "narrower"},  // side/mid too quiet to count: the correlation decides
    };
    for (const Case& c : cases) {
        Features R = base(), M = base();
        R.sideMidDb = c.referenceSideMid;
        M.sideMidDb = c.renderSideMid;
        R.correlation = c.referenceCorrelation;
        M.correlation = c.renderCorrelation;
        const std::vector<Issue> found = issuesStarting(issuesOf(R, M), "Render is ");
        // Exactly one sentence is expected because the centroids are equal and the loudness offset
        // is 0, so neither brightness nor loudness adds another with this opening.
        ASSERT_EQ(found.size(), 1u) << c.renderSideMid;
        EXPECT_NE(found[0].text.find(std::string(" dB ") + c.direction + " (side/mid "), std::string::npos)
            << found[0].text;
        const bool narrower = std::string(c.direction) == "narrower";
        // The advice must oppose the direction: a render that is too narrow needs more width, a
        // wider one less.
        EXPECT_NE(found[0].text.find(narrower ? "raise width" : "lower width"), std::string::npos) << found[0].text;
    }
    Features R = base(), M = base();
    M.sideMidDb = -16;
    // The correlation rises by 0.02, which alone would hint at narrower, but the 4 dB of extra
    // side level decides. In the text the render's values come before the reference's.
    M.correlation = 0.92;
    EXPECT_EQ(issuesStarting(issuesOf(R, M), "Render is ")[0].text,
              "Render is 4.0 dB wider (side/mid -16.0 vs -20.0 dB, L/R correlation 0.92 vs 0.90): lower width, "
              "unison_spread or reverb sends; keep lows mono with mono_below");
}

TEST(TopIssues, FiveMostSevereInStableOrder) {
    const std::vector<Issue> list = {{3, "a"}, {1, "b"}, {2, "c"}, {2, "d"}, {5, "e"}, {1, "f"}};
    // Equal severities keep their input order: c stays ahead of d, and of the two entries at 1, b
    // takes the fifth place and f is dropped.
    EXPECT_EQ(topIssues(list), (std::vector<std::string>{"e", "a", "c", "d", "b"}));
    EXPECT_TRUE(topIssues({}).empty());
}

}  // namespace compare_issues_test
}  // namespace kelvo::analysis
