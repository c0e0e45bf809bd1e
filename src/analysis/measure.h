// The working state that analyze shares between its measuring steps, and those steps.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "analysis/features.h"
#include "analysis/spectral.h"

namespace kelvo::analysis {

// Spectral shape of one frame that may turn out active (its summary keeps only active frames).
struct FrameShape {
    std::size_t frame = 0;
    double centroid = 0, upperCentroid = 0, flatness = 0, spread = 0, rolloff = 0;
    std::array<double, 13> cepstrum{};
};

// What one 8192-point window adds to the harmonic measures when its first frame is active.
struct LongWindow {
    std::size_t group = 0;  // window g is centred on sample 1920 g, frame 4 g
    double harmonic = 0, noise = 0;
    bool pitched = false;  // inharmonicity measured
    double inharmonic = 0, inharmonicWeight = 0;
    std::array<double, 12> chroma{};
};

// The running energy of mid (sum of squares from sample 0) at the sample positions the rhythm
// measures read: every 480 k and 480 k - 1 (where detected onsets fall), the score's own
// positions, and the end.
class RunningEnergy {
public:
    // Positions the score needs, in any order.
    void want(std::vector<long long> positions);
    // Takes the running energy before samples first .. first + count - 1, in order, no gaps.
    void take(std::size_t first, const double* energy, std::size_t count);
    void finish(std::size_t n, double energy);
    // Running energy before sample i, 0 <= i <= n; throws std::logic_error for a position not kept.
    double at(long long i) const;

private:
    std::vector<long long> wanted_;  // ascending, unique
    std::vector<double> wantedEnergy_;
    std::vector<double> onHop_, beforeHop_;  // at 480 k and 480 k - 1
    std::size_t n_ = 0;
    double end_ = 0;
};

struct Measure {
    std::size_t n = 0;           // samples per channel
    std::size_t frames = 0;      // STFT frames, n / 480 + 1
    std::vector<double> energy;  // E_f over bins 1..1024
    double energyMax = 0;
    double energyTotal = 1e-30;
    std::vector<char> active;
    std::vector<FrameShape> shapes;       // frames that may be active, ascending
    std::vector<LongWindow> longWindows;  // windows that may count, ascending
    std::vector<double> envelope20;       // RMS of mid over 20 ms, every 1 ms
    RunningEnergy running;
    double roughness = 0;
};

// 10 log10(x) above 1e-20, else -200.
double dB(double x);
// The element at floor(n / 2) of the sorted values (the upper middle one); 0 when empty.
double medianOf(std::vector<double> values);
// The element at trunc((n - 1) p) of the sorted values; 0 when empty.
double percentileOf(std::vector<double> values, double p);
// Pearson correlation of two lists of one length; 0 when either does not vary.
double pearson(const std::vector<double>& x, const std::vector<double>& y);

// The least-squares straight line through the points (x[i], y[i]); slope 0 when x does not vary.
struct LineFit {
    double slope = 0, meanX = 0, meanY = 0;
    double at(double x) const { return meanY + slope * (x - meanX); }
};
LineFit fitLine(const std::vector<double>& x, const std::vector<double>& y);

// The 64 mel energies of a frame and their levels.
void melLevels(const PowerFrame& frame, std::array<double, kMelBands>& energies, std::array<float, kMelBands>& db);
// Centroids, flatness, spread, roll-off and cepstrum of frame f with energy E_f.
FrameShape frameShape(const PowerFrame& frame, double energy, const std::array<double, kMelBands>& energies,
                      std::size_t f);
// Summaries of the shapes of the active frames.
void measureFrames(const Measure& m, Features& out);
// What longWindow reuses from one window to the next.
struct LongScratch {
    static constexpr int kSize = 8192;
    RealFft fft{kSize};
    std::vector<double> windowed = std::vector<double>(kSize);
    std::vector<double> re = std::vector<double>(kSize / 2 + 1), im = std::vector<double>(kSize / 2 + 1);
};
// Chroma (for frames 4 g .. 4 g + 3) of the 8192 samples centred on 1920 g, and when `harmonics`
// what the window adds to the harmonic measures. Buffers are the caller's, reused.
void longWindow(const float* samples, std::size_t n, std::ptrdiff_t start, std::size_t g, bool harmonics,
                LongScratch& scratch, std::vector<double>& power, std::array<float, 12>& chroma,
                std::vector<LongWindow>& windows);
// Chroma summary, harmonic content and inharmonicity of the windows whose first frame is active.
void measureLongWindows(const Measure& m, Features& out);
// Key and its strength from the chroma.
void measureKey(Features& out);
// Envelope fluctuation in six octave bands, fed mid in order.
class RoughnessMeter {
public:
    RoughnessMeter();
    void feed(const float* mid, std::size_t count);
    double value() const;

private:
    // Two, four (AVX2) or all six (AVX-512) bands to a vector, as vectorLanes() allows; the same
    // bits at every width.
    void feedNarrow(const float* mid, std::size_t settling, std::size_t count, double& x1, double& x2);
    void feedWide(const float* mid, std::size_t settling, std::size_t count, double& x1, double& x2);
    void feedWidest(const float* mid, std::size_t settling, std::size_t count, double& x1, double& x2);
    struct Band {
        double alpha = 0, cosw = 0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double e1 = 0, e2 = 0, e3 = 0, e4 = 0, s1 = 0, s2 = 0;
        double amplitudes = 0, fluctuation = 0, bandEnergy = 0;
        std::size_t count = 0;
    };
    std::array<Band, 6> bands_;
    std::size_t fed_ = 0;
};
// Onsets, tempo, attacks, decays, tails, onset share, late energy and motion.
void measureRhythm(const Measure& m, const Score& score, Features& out);
// Onsets and tempo alone, from the mel levels.
void measureOnsets(const Measure& m, Features& out);

// Closes one stretch of held frames: when it holds at least 10, adds the residual sums of
// squares of a straight-line fit of each list to the totals and its length to the count; then
// empties both lists.
void accumulateTrendResiduals(std::vector<double>& centroids, std::vector<double>& levels, double& centroidResiduals,
                              double& levelResiduals, std::size_t& count);

}  // namespace kelvo::analysis
