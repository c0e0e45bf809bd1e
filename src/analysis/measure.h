// The working state that analyze shares between its measuring steps, and those steps.
#pragma once

#include <cstddef>
#include <vector>

#include "analysis/features.h"
#include "analysis/spectral.h"

namespace kelvo::analysis {

struct Measure {
  std::size_t n = 0;         // samples per channel
  std::size_t frames = 0;    // STFT frames, n / 480 + 1
  std::vector<float> mid;    // (left + right) / 2
  std::vector<float> side;   // (left - right) / 2
  Spectrogram midSpectrum;   // M
  Spectrogram sideSpectrum;  // S
  std::vector<double> energy;  // E_f over bins 1..1024
  double energyMax = 0;
  double energyTotal = 1e-30;
  std::vector<char> active;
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

// Mel levels, centroids, flatness, spread, roll-off and cepstrum, then their summaries.
void measureFrames(const Measure& m, Features& out);
// Chroma, harmonic content and inharmonicity from 8192-point spectra every 40 ms.
void measureLongWindows(const Measure& m, Features& out);
// Key and its strength from the chroma.
void measureKey(Features& out);
// Envelope fluctuation in six octave bands.
void measureRoughness(const Measure& m, Features& out);
// Onsets, tempo, envelopes, attacks, decays, tails, onset share, late energy and motion.
void measureRhythm(const Measure& m, const Score& score, Features& out);

// Closes one stretch of held frames: when it holds at least 10, adds the residual sums of
// squares of a straight-line fit of each list to the totals and its length to the count; then
// empties both lists.
void accumulateTrendResiduals(std::vector<double>& centroids, std::vector<double>& levels,
                              double& centroidResiduals, double& levelResiduals, std::size_t& count);

}  // namespace kelvo::analysis
