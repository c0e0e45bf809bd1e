// The resampler, the import chain and pitch detection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "audio/pitch.h"
#include "audio/sample.h"

namespace kelvo::sample {
namespace sample_test {

// Feeds made-up signals to the resampler, the import chain and the pitch detector, and compares
// the results with values that can be worked out by hand. resample only changes the rate; process
// also trims, sets the level, fades, detects the pitch and hashes the result. detectPitch is
// tested alone as well, so a wrong root can be traced to the detector or to the chain before it.
// Tests of one step copy the default options and switch off the steps that would disturb it.
std::vector<float> sine(double hz, double rate, std::size_t n, float amplitude = 0.5f) {
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = amplitude * float(std::sin(2 * M_PI * hz * double(i) / rate));
    return out;
}

// The defaults trim, fade, detect the pitch and bring the peak to -1 dB.
const ProcessOptions kImport{};

TEST(Resample, EdgeCases) {
    const std::vector<float> x = {0.1f, -0.2f, 0.3f};
    // Equal rates must return the input bit for bit, with no filtering.
    EXPECT_EQ(resample(x.data(), x.size(), 44100, 44100), x);
    const float one = 0.5f;
    EXPECT_TRUE(resample(&one, 1, 200000, 48000).empty());  // 0.24 rounds to 0
    EXPECT_TRUE(resample(x.data(), 0, 44100, 48000).empty());
    EXPECT_TRUE(resample(x.data(), x.size(), 0, 48000).empty());
    EXPECT_TRUE(resample(x.data(), x.size(), 44100, -1).empty());
}

// At both ends a filter kernel reaches past the input. If the absent frames counted as zeros, the
// first and last outputs would drop below 0.3.
TEST(Resample, ConstantStaysConstantIncludingTheEdges) {
    const std::vector<float> x(44100, 0.3f);
    const std::vector<float> y = resample(x.data(), x.size(), 44100, 48000);
    ASSERT_EQ(y.size(), 48000u);
    for (std::size_t i = 0; i < y.size(); ++i) ASSERT_NEAR(y[i], 0.3f, 1e-6f) << i;
}

TEST(Resample, SinesLandOnTheNewGridAndAliasesAreRemoved) {
    struct Case {
        double from, hz, tolerance;
    };
    for (const Case& c : {Case{44100, 440, 1e-4}, Case{96000, 1000, 1e-4}, Case{8000, 300, 1e-4}}) {
        // One second of input per case, so the output has 48000 frames whatever the source rate.
        const std::vector<float> x = sine(c.hz, c.from, std::size_t(c.from));
        const std::vector<float> y = resample(x.data(), x.size(), c.from, 48000);
        ASSERT_EQ(y.size(), 48000u);
        double worst = 0;
        // Leaves out the first and last 1000 frames, where the kernel lacks input on one side and
        // a sine is not matched as closely.
        for (std::size_t i = 1000; i < 47000; ++i) {
            worst = std::max(worst, std::fabs(double(y[i]) - 0.5 * std::sin(2 * M_PI * c.hz * double(i) / 48000)));
        }
        EXPECT_LT(worst, c.tolerance) << c.from;
    }
    // 30 kHz at 96 kHz lies above the new Nyquist frequency and must not fold back.
    const std::vector<float> high = sine(30000, 96000, 96000);
    const std::vector<float> y = resample(high.data(), high.size(), 96000, 48000);
    double peak = 0;
    for (std::size_t i = 1000; i < 47000; ++i) peak = std::max(peak, std::fabs(double(y[i])));
    // Folded back, the tone would appear at 48 - 30 = 18 kHz with an amplitude near 0.5; the bound
    // is a fiftieth of that, about -34 dB.
    EXPECT_LT(peak, 0.01);
}

TEST(Resample, HostileRatesAreBounded) {
    // A rate of 4e9 gives a ratio of about 83,333 to 48000, far beyond 64, so the result is empty.
    // The 1 Hz case goes up in rate and is held by the frame limit instead.
    const std::vector<float> x(1000, 0.3f);
    // Downsampling by more than 64 would need a kernel table of unbounded size.
    EXPECT_TRUE(resample(x.data(), x.size(), 4e9, 48000).empty());
    // A 1 Hz header would ask for 48 million frames: the limit keeps the first ones.
    const std::vector<float> y = resample(x.data(), x.size(), 1, 48000, 5000);
    ASSERT_EQ(y.size(), 5000u);
    EXPECT_NEAR(y.back(), 0.3f, 1e-6f);
}

TEST(Process, SineAt44100BecomesA48kSampleAtA440) {
    const std::vector<float> x = sine(440, 44100, 44100);
    const Processed p = process(x.data(), x.size(), 44100, kImport);
    EXPECT_NEAR(double(p.samples.size()), 48000.0, 1.0);
    EXPECT_TRUE(p.pitch.found);
    EXPECT_EQ(p.pitch.root, 69);
    EXPECT_NEAR(p.pitch.tune, 0.0f, 1.0f);
    EXPECT_NEAR(p.pitch.hz, 440.0f, 0.5f);
    // The hash is taken from the finished samples, after the level and the fades.
    EXPECT_EQ(p.hash, hashPcm(p.samples.data(), p.samples.size()));
    float peak = 0;
    for (float v : p.samples) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, std::pow(10.0f, -1.0f / 20.0f), 1e-5f);
    EXPECT_EQ(p.samples.front(), 0.0f);
    EXPECT_EQ(p.samples.back(), 0.0f);
}

TEST(Process, OneLoudSampleKeepsItsMarginsAndFades) {
    std::vector<float> x(20000, 0.0f);
    x[10000] = -0.5f;
    const Processed p = process(x.data(), x.size(), 48000, kImport);
    // The trim keeps 480 frames, 10 ms, on each side of the loud one: 480 + 1 + 480 = 961.
    ASSERT_EQ(p.samples.size(), 961u);  // 9,520 .. 10,480
    // Frame 10,000 lands at 10,000 - 9,520 = 480, clear of both fades. Its level rises from 0.5 to
    // 0.891251 and its sign stays.
    EXPECT_NEAR(p.samples[480], -0.891251f, 1e-5f);
    for (std::size_t i = 0; i < p.samples.size(); ++i) {
        if (i != 480) {
            EXPECT_EQ(p.samples[i], 0.0f) << i;
        }
    }
    EXPECT_FALSE(p.pitch.found);
}

TEST(Process, FadeIs144SamplesAtEachEnd) {
    const std::vector<float> x(1000, 0.5f);
    const Processed p = process(x.data(), x.size(), 48000, kImport);
    ASSERT_EQ(p.samples.size(), 1000u);
    const float top = std::pow(10.0f, -1.0f / 20.0f);
    EXPECT_EQ(p.samples[0], 0.0f);
    // The fade is linear over 144 frames, 3 ms: frame 72 has half the gain, 0.891 / 2 = 0.446, and
    // frame 144 is the first at full level.
    EXPECT_NEAR(p.samples[72], top * 72.0f / 144.0f, 1e-6f);
    EXPECT_NEAR(p.samples[999 - 72], top * 72.0f / 144.0f, 1e-6f);
    EXPECT_NEAR(p.samples[144], top, 1e-6f);
    EXPECT_NEAR(p.samples[500], top, 1e-6f);
}

TEST(Process, UnusableInputGivesTheEmptyResult) {
    const std::vector<float> zeros(48000, 0.0f);
    ProcessOptions keep = kImport;
    // Without the trim, silence gets as far as the level step, where a peak of 0 leaves nothing to
    // divide by.
    keep.trim = false;
    const std::vector<float> x = sine(440, 8000, 8000);
    for (const Processed& p :
         {process(zeros.data(), zeros.size(), 48000, kImport), process(zeros.data(), zeros.size(), 48000, keep),
          process(nullptr, 10, 48000, kImport), process(x.data(), 0, 48000, kImport),
          process(x.data(), x.size(), 0, kImport), process(x.data(), x.size(), 1, kImport),  // hostile rate
          process(x.data(), x.size(), 5e9, kImport)}) {
        EXPECT_TRUE(p.samples.empty());
        EXPECT_TRUE(isZero(p.hash));
        // 60 is the root reported when no pitch was found.
        EXPECT_EQ(p.pitch.root, 60);
        EXPECT_FALSE(p.pitch.found);
    }
}

TEST(Process, NearlyFortyEightKilohertzIsNotResampled) {
    std::vector<float> x(2000, 0.0f);
    x[1000] = 0.25f;
    x[1001] = std::numeric_limits<float>::quiet_NaN();
    ProcessOptions plain = kImport;
    plain.trim = false;
    plain.fadeSeconds = 0;
    // NaN switches the level step off, so the 0.25 must come back unchanged.
    plain.normalizeDb = NAN;
    // A rate this close counts as 48 kHz. A resampler would spread the single peak, and the NaN,
    // over the neighbouring frames.
    const Processed p = process(x.data(), x.size(), 47999.9999999, plain);
    ASSERT_EQ(p.samples.size(), 2000u);
    EXPECT_EQ(p.samples[1000], 0.25f);
    EXPECT_EQ(p.samples[1001], 0.0f);  // the NaN became a single 0
}

TEST(Process, LongTakesAreCutBeforeTheFade) {
    ProcessOptions keep = kImport;
    keep.trim = false;
    keep.detect = false;
    // 4800 frames, a tenth of a second, over the limit.
    const std::vector<float> x(kMaxFrames + 4800, 0.5f);
    const Processed p = process(x.data(), x.size(), 48000, keep);
    ASSERT_EQ(p.samples.size(), kMaxFrames);
    // Fading before the cut would put the zero in the part removed and leave a click at the new
    // end.
    EXPECT_EQ(p.samples.back(), 0.0f);
    // The last frame at full level, just before the final 144 of the fade.
    EXPECT_GT(p.samples[kMaxFrames - 145], 0.8f);
}

TEST(Process, DenormalPeakNormalisesToFiniteSamples) {
    ProcessOptions keep = kImport;
    keep.trim = false;
    keep.fadeSeconds = 0;
    std::vector<float> x(100, 0.0f);
    // The gain, 0.891 / 1e-40, is near 9e39 and does not fit a float. As infinity it would turn
    // the zeros around the peak into NaN.
    x[50] = 1e-40f;
    const Processed p = process(x.data(), x.size(), 48000, keep);
    ASSERT_EQ(p.samples.size(), 100u);
    for (float v : p.samples) EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(p.samples[50], 0.891251f, 1e-4f);
}

TEST(Pitch, SineIntuneAndSharp) {
    const std::vector<float> a = sine(440, 48000, 48000);
    Pitch p = detectPitch(a.data(), a.size(), 48000);
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.root, 69);
    EXPECT_NEAR(p.tune, 0.0f, 1.0f);
    EXPECT_GT(p.confidence, 0.8f);

    // 30 cents up is a factor of 1.0175, or 447.7 Hz, still nearest to note 69. tune is the
    // correction to apply, hence -30.
    const std::vector<float> sharp = sine(440 * std::pow(2.0, 30.0 / 1200.0), 48000, 48000);
    p = detectPitch(sharp.data(), sharp.size(), 48000);
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.root, 69);
    EXPECT_NEAR(p.tune, -30.0f, 1.0f);  // negative: the Sample is sharp

    const std::vector<float> low = sine(110, 48000, 48000);
    p = detectPitch(low.data(), low.size(), 48000);
    // 110 Hz is two octaves below 440, so 69 - 24 = 45. A detector that slips by an octave would
    // report 33 or 57.
    EXPECT_EQ(p.root, 45);
}

TEST(Pitch, NoiseSilenceAndShortSamplesAreUnpitched) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> noise(48000);
    for (float& v : noise) v = uniform(rng);
    // The fixed seed keeps the noise the same in each run, so this result does not vary.
    EXPECT_FALSE(detectPitch(noise.data(), noise.size(), 48000).found);

    const std::vector<float> silence(48000, 0.0f);
    const Pitch s = detectPitch(silence.data(), silence.size(), 48000);
    EXPECT_FALSE(s.found);
    EXPECT_EQ(s.confidence, 0.0f);
    EXPECT_EQ(s.root, 60);

    const std::vector<float> shortSine = sine(1000, 48000, 512);
    // 512 frames are one too few for a single analysis frame, although the tone itself is clear.
    EXPECT_FALSE(detectPitch(shortSine.data(), shortSine.size(), 48000).found);
    // 513 frames: one frame with a 256-sample lag range, so 1 kHz can still be found.
    const std::vector<float> just = sine(1000, 48000, 513);
    EXPECT_TRUE(detectPitch(just.data(), just.size(), 48000).found);

    EXPECT_FALSE(detectPitch(nullptr, 100, 48000).found);
    EXPECT_FALSE(detectPitch(noise.data(), noise.size(), 0).found);
    // An absurd rate has to be turned down before a lag or a size is derived from it.
    EXPECT_FALSE(detectPitch(noise.data(), noise.size(), 1e300).found);
}

TEST(Pitch, QuietTailDoesNotDiluteTheVote) {
    std::vector<float> x = sine(440, 48000, 24000);
    x.resize(480000, 0.0f);
    // Half a second of tone is followed by 9.5 seconds of ticks at 1e-4, about 74 dB lower. The
    // tail is not pure silence and is 19 times as long, so it would win if loudness did not count.
    for (std::size_t i = 24000; i < x.size(); i += 7) x[i] = 1e-4f;
    const Pitch p = detectPitch(x.data(), x.size(), 48000);
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.root, 69);
}

}  // namespace sample_test
}  // namespace kelvo::sample
