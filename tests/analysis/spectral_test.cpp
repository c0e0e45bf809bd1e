// The FFT, the 10 ms power frames, the mel bank and the band tables.
#include "analysis/spectral.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kelvo::analysis {
namespace spectral_test {

TEST(Fft, ImpulseAndRoundTrip) {
    // An impulse at 0 has a flat spectrum of ones. The inverse must divide by the length, or x[0]
    // would come back as 2048.
    std::vector<Complex> x(2048);
    x[0] = 1.0;
    fft(x, false);
    for (const Complex& c : x) {
        ASSERT_NEAR(c.real(), 1.0, 1e-12);
        ASSERT_NEAR(c.imag(), 0.0, 1e-12);
    }
    fft(x, true);
    EXPECT_NEAR(x[0].real(), 1.0, 1e-12);
    for (std::size_t i = 1; i < x.size(); ++i) ASSERT_NEAR(std::abs(x[i]), 0.0, 1e-12);

    // The smallest lengths: one point is its own transform, and an empty vector must be accepted.
    std::vector<Complex> one = {Complex(3, 4)};
    fft(one, false);
    EXPECT_EQ(one[0], Complex(3, 4));
    std::vector<Complex> none;
    fft(none, true);
}

TEST(Fft, MatchesTheDefinitionOnRandomData) {
    std::vector<Complex> x(64);
    // A fixed linear congruential sequence keeps the data the same in each run; both parts lie
    // between -1 and 0.998.
    unsigned seed = 1;
    for (Complex& c : x) {
        seed = seed * 1103515245u + 12345u;
        c = Complex(static_cast<double>(seed % 1000) / 500.0 - 1.0,
                    static_cast<double>((seed >> 10) % 1000) / 500.0 - 1.0);
    }
    // fft works in place, so the direct sum needs a copy of the input. Its negative exponent fixes
    // the sign of the forward transform.
    const std::vector<Complex> original = x;
    fft(x, false);
    for (std::size_t k = 0; k < x.size(); ++k) {
        Complex sum = 0;
        for (std::size_t n = 0; n < original.size(); ++n)
            sum += original[n] * std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(k * n) / 64.0);
        ASSERT_NEAR(std::abs(x[k] - sum), 0.0, 1e-9) << k;
    }
}

TEST(Stft, FramesAndTheHannMainLobe) {
    std::vector<float> samples(2048, 0.0f);
    // The counts fit 1 + floor(n / 480): 2048 samples give 5 frames and 48000 give 101.
    EXPECT_EQ(stft(samples).size(), 5u);

    // 1500 Hz: 64 whole periods in 2048 samples.
    std::vector<float> tone(48000);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<float>(std::sin(2 * std::numbers::pi * 1500.0 * static_cast<double>(i) / 48000.0));
    const Spectrogram s = stft(tone);
    ASSERT_EQ(s.size(), 101u);
    // Frames near the ends are left out because their window reaches past the samples. Frame 2 is
    // centred on sample 960, less than half a window (1024) from the start; frame 3 on 1440 is
    // clear.
    for (std::size_t f = 3; f < 97; ++f) {
        const PowerFrame& p = s[f];
        const double centre = p[64];
        // A Hann window gives the bins beside a bin-centred sine half its amplitude, thus a
        // quarter of its power, and nothing further out.
        EXPECT_NEAR(p[63] / centre, 0.25, 1e-3);
        EXPECT_NEAR(p[65] / centre, 0.25, 1e-3);
        double outside = 0;
        for (int k = 0; k < kBins; ++k)
            if (k < 63 || k > 65) outside += p[static_cast<std::size_t>(k)];
        EXPECT_LT(outside, centre * 1e-6) << f;
    }
}

TEST(BandTables, BinRanges) {
    const std::pair<int, int> bands[] = {{1, 2}, {2, 10}, {10, 21}, {21, 85}, {85, 170}, {170, 341}, {341, 853}};
    // The expected pairs are matched to Bands by index, so a change to that table needs the same
    // change here.
    for (std::size_t b = 0; b < Bands.size(); ++b)
        EXPECT_EQ(binRange(Bands[b].lowHz, Bands[b].highHz), bands[b]) << Bands[b].name;

    ASSERT_EQ(ThirdOctaves.size(), 30u);
    // Bins are 48000 / 2048 = 23.4375 Hz apart and edges round down: 1000 Hz spans about 891 to
    // 1122 Hz, bins 38 to 47. At 25 Hz the lower edge falls below bin 1, yet the range starts at
    // 1, leaving out bin 0.
    auto third = [](double fc) { return binRange(fc / kThirdOctaveFactor, fc * kThirdOctaveFactor); };
    EXPECT_EQ(third(25), std::make_pair(1, 1));
    EXPECT_EQ(third(31.5), std::make_pair(1, 1));
    EXPECT_EQ(third(40), std::make_pair(1, 1));
    EXPECT_EQ(third(50), std::make_pair(1, 2));
    EXPECT_EQ(third(1000), std::make_pair(38, 47));
    EXPECT_EQ(third(4000), std::make_pair(152, 191));
    EXPECT_EQ(third(20000), std::make_pair(760, 957));
}

TEST(MelFilterBank, SixtyFourRisingFiltersBuiltOnce) {
    const std::vector<MelFilter>& bank = melFilterBank();
    // Equal addresses show that both calls return the same bank.
    EXPECT_EQ(&bank, &melFilterBank());
    ASSERT_EQ(bank.size(), 64u);
    // Filter 0 spans 30 .. 104 Hz with its peak at 66 Hz: bins 2, 3 and 4.
    ASSERT_EQ(bank[0].size(), 3u);
    // Bin 1 (23.4 Hz) lies below the filter and bin 5 (117.2 Hz) above it.
    EXPECT_EQ(bank[0][0].bin, 2);
    const MelPair last = bank[63].back();
    EXPECT_LE(last.bin * 48000.0 / 2048, 16000.0);
    EXPECT_GT(last.bin * 48000.0 / 2048, 15000.0);
    int previousCentre = 0;
    for (const MelFilter& f : bank) {
        // An empty filter has no f[0] to read and no peak to compare.
        if (f.empty()) continue;
        int best = f[0].bin;
        float top = 0;
        for (const MelPair& p : f) {
            EXPECT_GT(p.weight, 0.0f);
            EXPECT_LE(p.weight, 1.0f);
            if (p.weight > top) top = p.weight, best = p.bin;
        }
        // Neighbouring narrow filters may peak in the same bin, so the order is checked with >=
        // and not >.
        EXPECT_GE(best, previousCentre);
        previousCentre = best;
    }
}

}  // namespace spectral_test
}  // namespace kelvo::analysis
