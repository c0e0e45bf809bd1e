/*
 * Checks the harmonic analysis of a tone on synthesized audio whose right answers follow from the
 * amplitudes put in. Most tests build a signal with series, measure it with partials and read the
 * summary from partialsJson; spectrumPeaks and countPitchClasses are also tested on their own.
 * Spans are given in seconds, and an end of 0 means the end of the audio. The last argument of
 * partials is the fundamental in Hz, with 0 leaving it to be found.
 */
#include "analysis/partials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>

namespace kelvo::analysis {
namespace partials_test {

// A tone of the given partial amplitudes (index 0 the fundamental) over a faint noise floor
// (-80 dB), as any recording has; a mathematically pure tone would leave only rounding noise.
Audio series(double f0, const std::vector<double>& amplitudes, double seconds = 1.0) {
    Audio a;
    const auto n = static_cast<std::size_t>(seconds * kAnalysisRate);
    a.left.resize(n);
    std::uint32_t state = 99;
    for (std::size_t i = 0; i < n; ++i) {
        // A fixed seed and wrapping 32-bit arithmetic give the same noise on each run. The top 24
        // bits divided by 2^23, less 1, lie in [-1, 1).
        state = state * 1664525u + 1013904223u;
        double v = 1e-4 * (double(state >> 8) / 8388608.0 - 1.0);
        for (std::size_t k = 0; k < amplitudes.size(); ++k)
            v += amplitudes[k] * std::sin(2 * std::numbers::pi * f0 * double(k + 1) * double(i) / kAnalysisRate);
        // The factor scales tone and noise alike, so their ratio stays the same, and it leaves
        // room for two single-partial tones to be added: they peak near 0.6.
        a.left[i] = static_cast<float>(0.3 * v);
    }
    a.right = a.left;
    return a;
}

std::vector<double> saw(int count) {
    std::vector<double> a;
    for (int k = 1; k <= count; ++k) a.push_back(1.0 / k);
    return a;
}

bool hasWord(const json::Json& j, const std::string& prefix) {
    for (const json::Json& w : j.find("words")->items)
        if (w.text.rfind(prefix, 0) == 0) return true;
    return false;
}

TEST(Partials, SpanBounds) {
    const Audio a = series(220, {1}, 0.1);
    EXPECT_THROW(partials(a, 0, 960.0 / 48000, 0), std::runtime_error);
    // 960 samples are refused and 961 accepted. The extra 1e-9 s keeps rounding in the conversion
    // from seconds from losing the last sample.
    EXPECT_NO_THROW(spectrumPeaks(a, 0, 961.0 / 48000 + 1e-9, 4, 40, 4000));
    // The audio lasts 0.1 s, so a start at 0.2 s lies past its end.
    EXPECT_THROW(spectrumPeaks(a, 0.2, 0, 4, 40, 4000), std::runtime_error);
}

TEST(Partials, SineIsNearlyPure) {
    // A span inside the tone: frames reach 8192 samples past the span, and an abrupt end of the
    // audio would spread over every bin.
    const Partials p = partials(series(220, {1}, 2.0), 0.5, 1.5, 0);
    EXPECT_NEAR(p.f0Hz, 220, 0.5);
    ASSERT_FALSE(p.levelsDb.empty());
    EXPECT_NEAR(p.levelsDb[0], 0, 1e-9);
    const json::Json j = partialsJson(p);
    EXPECT_EQ(j.find("note")->text, "A3");
    EXPECT_EQ(j.find("harmonics_present")->number, 1);
    EXPECT_TRUE(hasWord(j, "nearly pure"));
    const json::Json& bars = *j.find("organ_drawbars");
    EXPECT_EQ(bars.find("drawbar_2")->number, 1);
    for (const char* key : {"drawbar_1", "drawbar_3", "drawbar_4", "drawbar_8"})
        EXPECT_EQ(bars.find(key)->number, 0) << key;
    EXPECT_EQ(bars.find("drawbar_custom")->number, 1);
    // For a single note the key is left out, not set to false.
    EXPECT_EQ(j.find("polyphonic"), nullptr);
}

TEST(Partials, SawIsRichAndSquareIsHollow) {
    const json::Json sawJson = partialsJson(partials(series(110, saw(16)), 0, 0, 0));
    // Amplitudes of 1/k halve with each octave, which is -6 dB.
    EXPECT_NEAR(sawJson.find("tilt_db_per_octave")->number, -6, 0.5);
    // Partials 3 to 15 have a summed power of about 0.20 and partials 2 to 16 about 0.38, which
    // gives -2.8 dB. Counting the fundamental among the odd ones would give about +5.
    EXPECT_NEAR(sawJson.find("odd_minus_even_db")->number, -2.8, 0.5);
    EXPECT_TRUE(hasWord(sawJson, "rich and bright"));

    std::vector<double> square(15, 0.0);
    for (int k = 1; k <= 15; k += 2) square[std::size_t(k - 1)] = 1.0 / k;
    const json::Json squareJson = partialsJson(partials(series(110, square), 0, 0, 0));
    // The even partials hold only noise, far more than 30 dB down, so the exact 30 is a cap.
    EXPECT_EQ(squareJson.find("odd_minus_even_db")->number, 30);
    EXPECT_TRUE(hasWord(squareJson, "hollow"));
}

TEST(Partials, HighNotesExamineFewerPartials) {
    const Partials p = partials(series(1500, {1, 0.5}), 0, 0, 1500);
    // Levels are listed for silent partials too: only two sound here, yet ten are examined.
    EXPECT_EQ(p.levelsDb.size(), 10u);  // 11 x 1500 Hz passes 16 kHz
}

TEST(Partials, TwoNotesArePolyphonic) {
    // 277.18 Hz is four semitones above 220 Hz and no multiple of it, so it can't pass for a
    // harmonic.
    Audio a = series(220, {1});
    const Audio b = series(277.18, {1});
    for (std::size_t i = 0; i < a.left.size(); ++i) a.left[i] += b.left[i];
    a.right = a.left;
    const json::Json j = partialsJson(partials(a, 0, 0, 220));
    EXPECT_EQ(j.find("polyphonic")->boolean, true);
    EXPECT_NE(j.find("warning"), nullptr);
}

TEST(Partials, NoiseHasNoStablePitch) {
    Audio a;
    std::uint32_t s = 1;
    for (int i = 0; i < 48000; ++i) {
        s = s * 1664525u + 1013904223u;
        a.left.push_back(float(s >> 8) / 8388608.0f - 1.0f);
    }
    a.right = a.left;
    const json::Json j = partialsJson(partials(a, 0, 0, 0));
    // Without a pitch the result is cut down to two members, so readers must check found before
    // they look for the rest.
    ASSERT_EQ(j.members.size(), 2u);
    EXPECT_EQ(j.find("found")->boolean, false);
}

TEST(SpectrumPeaks, StrongestFirstWithinRangeAndCount) {
    const Audio a = series(220, {1, 0, 0.1});
    const auto peaks = spectrumPeaks(a, 0, 0, 12, 40, 4000);
    ASSERT_GE(peaks.size(), 2u);
    EXPECT_NEAR(peaks[0].first, 220, 0.5);
    EXPECT_DOUBLE_EQ(peaks[0].second, 0);
    EXPECT_NEAR(peaks[1].first, 660, 0.5);
    // Levels are relative to the strongest peak, and an amplitude of 0.1 is -20 dB.
    EXPECT_NEAR(peaks[1].second, -20, 0.5);
    for (const auto& p : peaks) EXPECT_GE(p.second, -60);
    EXPECT_TRUE(spectrumPeaks(a, 0, 0, 0, 40, 4000).empty());
    // With the lower bound at 400 Hz the 220 Hz tone drops out, and the 660 Hz peak keeps exactly
    // the same frequency.
    EXPECT_EQ(spectrumPeaks(a, 0, 0, 12, 400, 4000).at(0).first, peaks[1].first);
}

TEST(CountPitchClasses, HarmonicsOfSimilarPeaksAreExplained) {
    EXPECT_EQ(countPitchClasses({{220, 0}, {660, -3}}), 1);
    EXPECT_EQ(countPitchClasses({{220, -10}, {660, 0}}), 2);  // the lower peak is over 6 dB weaker
    EXPECT_EQ(countPitchClasses({{220, 0}, {277.18, 0}}), 2);
    // 277.18 Hz is no harmonic of 220 Hz, so here its level of -25 dB alone keeps it from
    // counting.
    EXPECT_EQ(countPitchClasses({{220, 0}, {277.18, -25}}), 1);
}

}  // namespace partials_test
}  // namespace kelvo::analysis
