// The phrase pitch detector, pitchAt and the take's rate conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "drafts/phrase.h"

namespace kelvo::phrase {
namespace phrase_pitch_test {

// The sample count is truncated, and the phase starts at zero. The level of such a tone is its
// amplitude divided by the square root of 2, which gives the decibel values expected below.
std::vector<float> sine(double hz, double amplitude, double seconds, double rate) {
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return out;
}

// Lags are counted in samples at 24 kHz: 24000 / 2400 is 10, and 24000 / 55 is 436.4, cut to 436.
// The second detector asks for lags of 0.24 and 24000, which are held to the limits 4 and 800.
TEST(PhrasePitch, LagRange) {
    const PitchDetector detector(55, 2400);
    EXPECT_EQ(detector.lagMin(), 10);
    EXPECT_EQ(detector.lagMax(), 436);
    const PitchDetector wide(1, 100000);
    EXPECT_EQ(wide.lagMin(), 4);
    EXPECT_EQ(wide.lagMax(), 800);
}

TEST(PhrasePitch, SilenceAndSine) {
    PitchDetector detector(55, 2400);
    const std::vector<float> zeros(4096, 0.0f);
    const PitchFrame silent = detector.detect(zeros.data(), zeros.size(), 0);
    EXPECT_EQ(silent.hz, 0);
    EXPECT_EQ(silent.clarity, 0);
    // Digital silence has a finite floor near -200 dB instead of minus infinity.
    EXPECT_NEAR(silent.db, -200, 1e-3);

    // 440 Hz has a period of 54.5 samples here. Whole lags would give 444.4 or 436.4 Hz, so the 1
    // Hz tolerance below needs interpolation between lags.
    const std::vector<float> tone = sine(440, 0.5, 0.2, 24000);
    const PitchFrame frame = detector.detect(tone.data(), tone.size(), 1000);
    EXPECT_NEAR(frame.hz, 440, 1);
    EXPECT_GT(frame.clarity, 0.97);
    // An amplitude of 0.5 has an RMS of 0.354, which is -9.03 dB.
    EXPECT_NEAR(frame.db, -9.03, 0.1);

    // Half a window before the buffer: the missing samples count as silence.
    const PitchFrame edge = detector.detect(tone.data(), tone.size(), -512);
    EXPECT_NEAR(edge.hz, 440, 2);
    // With half of the window silent the mean power halves, which takes 3.01 dB off the -9.03
    // above.
    EXPECT_NEAR(edge.db, -12.04, 0.2);
}

TEST(PhrasePitch, LagAtTheTopOfTheRangeIsRefused) {
    // 2400 Hz is exactly lag 10 at 24 kHz, the shortest lag tried.
    PitchDetector detector(55, 2400);
    const std::vector<float> tone = sine(2400, 0.5, 0.2, 24000);
    EXPECT_EQ(detector.detect(tone.data(), tone.size(), 0).hz, 0);
    const std::vector<float> lower = sine(2000, 0.5, 0.2, 24000);
    // 2000 Hz is lag 12, clear of the border, so the same detector reports it.
    EXPECT_NEAR(detector.detect(lower.data(), lower.size(), 0).hz, 2000, 10);
}

TEST(PhrasePitch, PitchAt) {
    const AnalyzeOptions options;
    const std::vector<float> tone = sine(220, 0.5, 0.5, 44100);
    const PitchFrame middle = pitchAt(tone.data(), tone.size(), 44100, 0.25, options);
    EXPECT_TRUE(middle.voiced);
    EXPECT_NEAR(middle.hz, 220, 1);
    // A4, 440 Hz, is MIDI 69, and 220 Hz lies an octave below it, at 57.
    EXPECT_NEAR(middle.midi, 57, 0.05);

    // 30 ms of samples: a slice clipped at both ends still holds more than 20 ms.
    const std::vector<float> brief = sine(440, 0.5, 0.03, 48000);
    EXPECT_GT(pitchAt(brief.data(), brief.size(), 48000, 0.005, options).hz, 0);
    // 19 ms is 912 samples at 48 kHz, just under the 20 ms needed.
    const std::vector<float> tooBrief = sine(440, 0.5, 0.019, 48000);
    const PitchFrame none = pitchAt(tooBrief.data(), tooBrief.size(), 48000, 0.01, options);
    EXPECT_EQ(none.hz, 0);
    // A slice that cannot be read reports -120 dB, not the detector's -200 for silence. Missing
    // samples and a rate of zero give the same answer.
    EXPECT_FLOAT_EQ(none.db, -120);
    EXPECT_FALSE(none.voiced);
    EXPECT_FLOAT_EQ(pitchAt(nullptr, 0, 48000, 0, options).db, -120);
    EXPECT_FLOAT_EQ(pitchAt(tone.data(), tone.size(), 0, 0.1, options).db, -120);

    // A quiet tone has a pitch but is not voiced.
    const std::vector<float> quiet = sine(220, 0.001, 0.5, 48000);
    const PitchFrame faint = pitchAt(quiet.data(), quiet.size(), 48000, 0.25, options);
    EXPECT_GT(faint.hz, 0);
    EXPECT_FALSE(faint.voiced);
    EXPECT_EQ(faint.midi, 0);
}

TEST(PhrasePitch, ToRate) {
    const std::vector<float> tone = sine(440, 0.5, 1.0, 44100);
    const std::vector<float> converted = toRate(tone.data(), tone.size(), 44100);
    EXPECT_NEAR(static_cast<double>(converted.size()), 48000, 2);
    // A rate this close to 48000 counts as equal, and the samples come back unchanged, bit for
    // bit.
    const std::vector<float> same = toRate(tone.data(), tone.size(), 48000.3);
    EXPECT_EQ(same, tone);
    EXPECT_TRUE(toRate(nullptr, 10, 48000).empty());
    EXPECT_TRUE(toRate(tone.data(), 0, 48000).empty());
}

TEST(PhrasePitch, FftRoundTrip) {
    std::vector<std::complex<double>> data(8);
    // The real and imaginary parts differ, so a transform that swaps them or flips a sign does not
    // pass unnoticed.
    for (int i = 0; i < 8; ++i) data[static_cast<std::size_t>(i)] = {static_cast<double>(i), -0.5 * i};
    const auto original = data;
    fft(data, false);
    // Bin 0 is the plain sum, 0 + 1 + ... + 7 = 28. The inverse must therefore divide by the
    // length for the round trip to match.
    EXPECT_NEAR(data[0].real(), 28, 1e-12);  // forward is unscaled
    fft(data, true);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(std::abs(data[i] - original[i]), 0, 1e-12);
    // Length 1 is the smallest transform and returns its input.
    std::vector<std::complex<double>> single{{3, 1}};
    fft(single, false);
    EXPECT_EQ(single[0], std::complex<double>(3, 1));
}

}  // namespace phrase_pitch_test
}  // namespace kelvo::phrase
