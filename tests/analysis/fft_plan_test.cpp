// The table-driven transforms against the plain DFT and the shared radix-2 fft.
#include "analysis/fft_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/spectral.h"
#include "analysis/vector_lanes.h"

namespace kelvo::analysis {
namespace fft_plan_test {

using LongComplex = std::complex<long double>;

// The definition, summed in long double with the angle reduced to k m mod n.
std::vector<LongComplex> plainDft(const std::vector<LongComplex>& x) {
    // Each output bin sums all n inputs, so the cost grows with n squared; that is bearable here
    // because the largest n asked for is 2048.
    const std::size_t n = x.size();
    std::vector<LongComplex> turns(n);
    for (std::size_t j = 0; j < n; ++j) {
        // The table holds the n roots of unity once, with angles from 0 down to just above -2 pi.
        // Looking up (k * m) % n then uses the period of the exponential, so no large angle ever
        // reaches cos or sin, where its rounding error would grow with k * m.
        const long double angle = -2.0L * std::numbers::pi_v<long double> * static_cast<long double>(j) / n;
        turns[j] = LongComplex(std::cos(angle), std::sin(angle));
    }
    std::vector<LongComplex> out(n);
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t m = 0; m < n; ++m) out[k] += x[m] * turns[(k * m) % n];
    return out;
}

// The state wraps modulo 2^32 and the low 8 bits are dropped, which leaves 0 to 2^24 - 1. Callers
// divide by 8388608 (2^23) and subtract 1 to get values from -1 up to but not including 1. The
// seed is advanced in place, so starting again from the same seed replays the same sequence.
std::uint32_t nextRandom(std::uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

// A named test signal. The sampler may advance the seed, so a signal is reproduced only by calling
// it for i = 0, 1, 2 and so on from the same starting seed.
struct Input {
    std::string name;
    std::function<double(std::size_t i, std::size_t n, std::uint32_t& seed)> sample;
};

// The table is built on the first call and lives until the program ends, so callers can keep the
// reference.
const std::vector<Input>& inputs() {
    static const std::vector<Input> table = {
        {"impulse at 0", [](std::size_t i, std::size_t, std::uint32_t&) { return i == 0 ? 1.0 : 0.0; }},
        {"impulse at the end", [](std::size_t i, std::size_t n, std::uint32_t&) { return i + 1 == n ? -2.5 : 0.0; }},
        {"constant", [](std::size_t, std::size_t, std::uint32_t&) { return 0.75; }},
        {"alternating", [](std::size_t i, std::size_t, std::uint32_t&) { return i % 2 == 0 ? 1.0 : -1.0; }},
        {"off-bin sine",
         [](std::size_t i, std::size_t n, std::uint32_t&) {
             // 3.3 cycles do not fit the block a whole number of times, so the energy leaks over
             // many bins instead of landing in one, and errors in any of them can show.
             return std::sin(2.0 * std::numbers::pi * 3.3 * static_cast<double>(i) / static_cast<double>(n) + 0.4);
         }},
        {"random", [](std::size_t, std::size_t, std::uint32_t& seed) { return nextRandom(seed) / 8388608.0 - 1.0; }},
        {"huge and tiny", [](std::size_t i, std::size_t, std::uint32_t&) { return i % 3 == 0 ? 1e6 : 1e-6; }},
    };
    return table;
}

TEST(RealFft, MatchesThePlainDftOnATableOfSizesAndInputs) {
    for (const std::size_t n : {2u, 4u, 8u, 16u, 32u, 128u, 512u, 2048u}) {
        RealFft plan(n);
        EXPECT_EQ(plan.size(), n);
        for (const Input& input : inputs()) {
            std::uint32_t seed = 7;
            std::vector<double> x(n);
            std::vector<LongComplex> wide(n);
            // The sum of |x| bounds the magnitude of every bin, so the tolerance follows the size
            // of the input: the constant 0.75 at n = 2048 gives 1536 and a tolerance of about
            // 1.5e-10, while the impulse at 0 gives 1 and 1e-13.
            double scale = 0;
            for (std::size_t i = 0; i < n; ++i) {
                x[i] = input.sample(i, n, seed);
                wide[i] = x[i];
                scale += std::fabs(x[i]);
            }
            // A real input has a conjugate-symmetric spectrum, so bins 0 to n / 2 describe it
            // fully. The NaN fill makes a bin that forward() never writes fail the comparison,
            // since no distance to NaN is within a tolerance.
            std::vector<double> re(n / 2 + 1, NAN), im(n / 2 + 1, NAN);
            plan.forward(x.data(), re.data(), im.data());
            const std::vector<LongComplex> expected = plainDft(wide);
            for (std::size_t k = 0; k <= n / 2; ++k) {
                const double tolerance = 1e-13 * scale;
                ASSERT_NEAR(re[k], static_cast<double>(expected[k].real()), tolerance)
                    << input.name << ", n " << n << ", bin " << k;
                ASSERT_NEAR(im[k], static_cast<double>(expected[k].imag()), tolerance)
                    << input.name << ", n " << n << ", bin " << k;
            }
            // The input is left as it was.
            std::uint32_t again = 7;
            for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(x[i], input.sample(i, n, again));
        }
    }
}

// Transforming b between two runs on a would show anything the plan carries over from one call to
// the next. The bins are compared exactly, and the last check makes sure that the outputs depend
// on the input at all.
TEST(RealFft, ReusedPlanGivesTheSameBinsEveryTime) {
    RealFft plan(256);
    std::uint32_t seed = 3;
    std::vector<double> a(256), b(256);
    for (std::size_t i = 0; i < 256; ++i) a[i] = nextRandom(seed) / 8388608.0 - 1.0, b[i] = std::cos(0.1 * i);
    std::vector<double> re1(129), im1(129), re2(129), im2(129), re3(129), im3(129);
    plan.forward(a.data(), re1.data(), im1.data());
    plan.forward(b.data(), re2.data(), im2.data());
    plan.forward(a.data(), re3.data(), im3.data());
    EXPECT_EQ(re1, re3);
    EXPECT_EQ(im1, im3);
    EXPECT_NE(re1, re2);
}

// forward() and fft() both overwrite their input, so every copy is filled before either runs. The
// samples have magnitudes up to about 1.41, so bins can grow in proportion to n, and the tolerance
// grows with them. At n = 1 the transform must leave the single value alone.
TEST(FftPlan, MatchesThePlainDftAndTheSharedFft) {
    for (const std::size_t n : {1u, 2u, 4u, 8u, 64u, 1024u}) {
        const FftPlan plan(n);
        std::uint32_t seed = 11;
        std::vector<double> re(n), im(n);
        std::vector<LongComplex> wide(n);
        std::vector<Complex> shared(n);
        for (std::size_t i = 0; i < n; ++i) {
            re[i] = nextRandom(seed) / 8388608.0 - 1.0;
            im[i] = nextRandom(seed) / 8388608.0 - 1.0;
            wide[i] = LongComplex(re[i], im[i]);
            shared[i] = Complex(re[i], im[i]);
        }
        plan.forward(re.data(), im.data());
        fft(shared, false);
        const std::vector<LongComplex> expected = plainDft(wide);
        for (std::size_t k = 0; k < n; ++k) {
            ASSERT_NEAR(re[k], static_cast<double>(expected[k].real()), 1e-12 * n) << n << " " << k;
            ASSERT_NEAR(im[k], static_cast<double>(expected[k].imag()), 1e-12 * n) << n << " " << k;
            ASSERT_NEAR(re[k], shared[k].real(), 1e-12 * n) << n << " " << k;
            ASSERT_NEAR(im[k], shared[k].imag(), 1e-12 * n) << n << " " << k;
        }
    }
}

// A band-limited run, and one reading its input in natural order, compute the wanted bins with the
// same operations as a full one.
TEST(FftPlan, BandLimitedAndNaturalOrderRunsKeepTheWantedBinsExactly) {
    // The band counts the bins wanted at each end of the spectrum: 0 to band - 1 and n - band to n
    // - 1. The case 2048 with 1025 makes the two ranges overlap at bins 1023 and 1024.
    struct Case {
        std::size_t n, band;
    };
    for (const Case c : {Case{16, 1}, Case{16, 4}, Case{64, 3}, Case{1024, 46}, Case{4096, 155}, Case{2048, 1025}}) {
        const FftPlan plan(c.n);
        std::uint32_t seed = 5;
        std::vector<double> re(c.n), im(c.n);
        for (std::size_t i = 0; i < c.n; ++i) {
            // butterflies() does not reorder its input, so sample i has to be stored at
            // reversal()[i] beforehand. Reading back through the same table below recovers the
            // natural order for forwardFrom().
            re[plan.reversal()[i]] = nextRandom(seed) / 8388608.0 - 1.0;
            im[plan.reversal()[i]] = nextRandom(seed) / 8388608.0 - 1.0;
        }
        std::vector<double> naturalRe(c.n), naturalIm(c.n);
        for (std::size_t i = 0; i < c.n; ++i) {
            naturalRe[i] = re[plan.reversal()[i]];
            naturalIm[i] = im[plan.reversal()[i]];
        }
        std::vector<double> fullRe = re, fullIm = im;
        plan.butterflies(fullRe.data(), fullIm.data());
        plan.butterflies(re.data(), im.data(), c.band);
        // The same from natural order, reordered inside the first stages.
        std::vector<double> fromRe(c.n), fromIm(c.n);
        plan.forwardFrom(
            [&](std::size_t i, double& x, double& y) {
                x = naturalRe[i];
                y = naturalIm[i];
            },
            fromRe.data(), fromIm.data(), c.band);
        const std::size_t band = std::min(c.band, c.n);
        for (std::size_t j = 0; j < 2 * band; ++j) {
            // With n = 16 and band = 4, j = 0 to 3 gives bins 0 to 3 and j = 4 to 7 gives bins 15
            // down to 12. Bins between the two ranges are not compared, as a band-limited run need
            // not finish them.
            const std::size_t k = j < band ? j : c.n - 1 - (j - band);
            ASSERT_EQ(re[k], fullRe[k]) << c.n << " " << c.band << " bin " << k;
            ASSERT_EQ(im[k], fullIm[k]) << c.n << " " << c.band << " bin " << k;
            ASSERT_EQ(fromRe[k], fullRe[k]) << c.n << " " << c.band << " bin " << k;
            ASSERT_EQ(fromIm[k], fullIm[k]) << c.n << " " << c.band << " bin " << k;
        }
    }
}

// Eight and four butterflies at a time (where the machine has AVX-512 or AVX2) give the bits of
// two at a time, full and band-limited, on every size the analysis uses.
TEST(FftPlan, EveryVectorWidthGivesTheSameBits) {
    if (vectorLanes() == 2) GTEST_SKIP() << "no AVX2 here: only the two-at-a-time stages run";
    // Here a band of 0 asks for the full transform; the comparison then takes n / 2 bins from each
    // end, which covers them all.
    struct Case {
        std::size_t n, band;
    };
    for (const Case c : {Case{4, 0}, Case{8, 0}, Case{16, 0}, Case{32, 0}, Case{64, 0}, Case{1024, 0}, Case{4096, 0},
                         Case{8192, 0}, Case{16384, 0}, Case{4096, 155}, Case{8192, 700}, Case{1024, 6}}) {
        const FftPlan plan(c.n);
        std::uint32_t seed = 17;
        std::vector<double> re(c.n), im(c.n);
        for (std::size_t i = 0; i < c.n; ++i) {
            re[i] = nextRandom(seed) / 8388608.0 - 1.0;
            // Values of 1e9 among values below 1 make the rounding sensitive to the order of
            // operations, so a wider stage that sums differently is likely to change some bits.
            im[i] = i % 5 == 0 ? 1e9 : nextRandom(seed) / 8388608.0 - 1.0;
        }
        std::vector<double> narrowRe = re, narrowIm = im;
        // The limit is set through the returned reference. The two-lane run is the baseline that
        // each wider run must reproduce.
        vectorLaneLimit() = 2;
        plan.butterflies(narrowRe.data(), narrowIm.data(), c.band);
        const std::size_t band = c.band == 0 ? c.n / 2 : c.band;
        for (const std::size_t lanes : {4, 8}) {
            vectorLaneLimit() = lanes;
            // A machine that lacks the wider instructions reports fewer lanes than the limit
            // allows, and that width is passed over.
            if (vectorLanes() != lanes) continue;
            std::vector<double> wideRe = re, wideIm = im;
            plan.butterflies(wideRe.data(), wideIm.data(), c.band);
            for (std::size_t j = 0; j < 2 * band; ++j) {
                const std::size_t k = j < band ? j : c.n - 1 - (j - band);
                // Comparing bytes is stricter than ==, which would accept 0.0 and -0.0 as equal.
                ASSERT_EQ(std::memcmp(&wideRe[k], &narrowRe[k], sizeof(double)), 0)
                    << c.n << " " << c.band << " bin " << k << " lanes " << lanes;
                ASSERT_EQ(std::memcmp(&wideIm[k], &narrowIm[k], sizeof(double)), 0)
                    << c.n << " " << c.band << " bin " << k << " lanes " << lanes;
            }
        }
        vectorLaneLimit() = 8;
    }
}

// The power frames through the real transform against the shared complex fft of the same frame.
TEST(Stft, PowerFramesAgreeWithTheSharedFftWithinFloatPrecision) {
    std::vector<float> samples(6000);
    std::uint32_t seed = 9;
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.5 * std::sin(0.03 * static_cast<double>(i)) +
                                        0.3 * (nextRandom(seed) / 8388608.0 - 1.0));
    const Spectrogram frames = stft(samples);
    ASSERT_EQ(frames.size(), samples.size() / kHop + 1);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        std::vector<Complex> buffer(kFftSize);
        for (int k = 0; k < kFftSize; ++k) {
            // Frame f is centred on sample f * kHop, so early frames begin before the signal and
            // late ones can run past its end; both parts read as zero. The index has to be signed,
            // because at f = 0 it starts at -kFftSize / 2.
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(f * kHop) - kFftSize / 2 + k;
            const double x = at >= 0 && at < static_cast<std::ptrdiff_t>(samples.size())
                                 ? samples[static_cast<std::size_t>(at)]
                                 : 0.0;
            buffer[static_cast<std::size_t>(k)] = x * (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / kFftSize));
        }
        fft(buffer, false);
        // The peak is taken before the division by 1024 * 1024, so 1e-12 * peak is about 1e-6 of
        // the strongest scaled bin. That absolute part covers weak bins, where float rounding of
        // the strong ones would exceed a purely relative tolerance.
        double peak = 0;
        for (int k = 0; k < kBins; ++k) peak = std::max(peak, std::norm(buffer[static_cast<std::size_t>(k)]));
        for (int k = 0; k < kBins; ++k) {
            const double expected = std::norm(buffer[static_cast<std::size_t>(k)]) / (1024.0 * 1024.0);
            ASSERT_NEAR(frames[f][static_cast<std::size_t>(k)], expected, 1e-6 * expected + 1e-12 * peak)
                << "frame " << f << ", bin " << k;
        }
    }
}

}  // namespace fft_plan_test
}  // namespace kelvo::analysis
