// analyze's order of work with the level, loudness, band and stereo measures.
#include "analysis/features.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "analysis/measure.h"

namespace kelvo::analysis {

double dB(double x) { return x > 1e-20 ? 10.0 * std::log10(x) : -200.0; }

double medianOf(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), mid, values.end());
  return *mid;
}

double pearson(const std::vector<double>& x, const std::vector<double>& y) {
  const LineFit line = fitLine(x, y);
  double sxy = 0, sxx = 0, syy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sxy += (x[i] - line.meanX) * (y[i] - line.meanY);
    sxx += (x[i] - line.meanX) * (x[i] - line.meanX);
    syy += (y[i] - line.meanY) * (y[i] - line.meanY);
  }
  return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0.0;
}

LineFit fitLine(const std::vector<double>& x, const std::vector<double>& y) {
  LineFit line;
  if (x.empty()) return line;
  const auto n = static_cast<double>(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    line.meanX += x[i];
    line.meanY += y[i];
  }
  line.meanX /= n;
  line.meanY /= n;
  double sxy = 0, sxx = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sxy += (x[i] - line.meanX) * (y[i] - line.meanY);
    sxx += (x[i] - line.meanX) * (x[i] - line.meanX);
  }
  line.slope = sxx != 0 ? sxy / sxx : 0;
  return line;
}

double percentileOf(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(static_cast<double>(values.size() - 1) * p);
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

std::vector<double> kWeighted(const std::vector<float>& samples) {
  std::vector<double> out(samples.size());
  double x1 = 0, x2 = 0, p1 = 0, p2 = 0;  // pre-filter input and output history
  double y1 = 0, y2 = 0;                  // high-pass output history
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double x = samples[i];
    const double p = 1.53512485958697 * x - 2.69169618940638 * x1 + 1.19839281085285 * x2 +
                     1.69065929318241 * p1 - 0.73248077421585 * p2;
    const double y = p - 2.0 * p1 + p2 + 1.99004745483398 * y1 - 0.99007225036621 * y2;
    x2 = x1;
    x1 = x;
    p2 = p1;
    p1 = p;
    y2 = y1;
    y1 = y;
    out[i] = y;
  }
  return out;
}

std::vector<double> blockPowers(const std::vector<double>& first, const std::vector<double>& second,
                                double blockSeconds) {
  std::vector<double> powers;
  const double samples = blockSeconds * 48000.0;
  if (!(samples >= 1.0)) return powers;  // also refuses NaN
  const std::size_t n = first.size();
  if (samples > static_cast<double>(n)) return powers;
  const auto a = static_cast<std::size_t>(samples);
  std::vector<double> sums(n + 1, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const double s = i < second.size() ? second[i] : 0.0;
    sums[i + 1] = sums[i] + first[i] * first[i] + s * s;
  }
  for (std::size_t e = a; e <= n; e += 4800) powers.push_back((sums[e] - sums[e - a]) / static_cast<double>(a));
  return powers;
}

namespace {

double blockLoudness(double p) { return 10.0 * std::log10(p) - 0.691; }

double meanOf(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
}

double loudnessRange(const std::vector<double>& powers) {
  std::vector<double> levels;
  for (double p : powers) {
    if (!(p > 1e-20)) continue;
    const double l = blockLoudness(p);
    if (l > -70.0) levels.push_back(l);
  }
  if (levels.empty()) return 0.0;
  double mean = 0;
  for (double l : levels) mean += std::pow(10.0, (l + 0.691) / 10.0);
  mean /= static_cast<double>(levels.size());
  const double threshold = mean > 1e-20 ? 10.0 * std::log10(mean) - 0.691 - 20.0 : -220.691;
  std::vector<double> kept;
  for (double l : levels)
    if (l > threshold) kept.push_back(l);
  if (kept.empty()) return 0.0;
  std::sort(kept.begin(), kept.end());
  const double last = static_cast<double>(kept.size() - 1);
  return kept[static_cast<std::size_t>(last * 0.95)] - kept[static_cast<std::size_t>(last * 0.1)];
}

double binSum(const PowerFrame& frame, int first, int last) {
  double sum = 0;
  for (int k = first; k <= last; ++k) sum += frame[static_cast<std::size_t>(k)];
  return sum;
}

double bandShare(const Spectrogram& spectrum, double lowHz, double highHz, double total) {
  const auto [first, last] = binRange(lowHz, highHz);
  if (first > last) return -200.0;
  double sum = 0;
  for (const PowerFrame& frame : spectrum) sum += binSum(frame, first, last);
  return dB(sum / total);
}

// Low, mid and high bins of the stereo and per-frame band measures (edges shared).
constexpr int kLowFirst = 1, kLowLast = 10, kMidFirst = 10, kMidLast = 170, kHighFirst = 170,
              kHighLast = 853;

}  // namespace

double gatedLoudness(const std::vector<double>& powers) {
  std::vector<double> kept;
  for (double p : powers)
    if (p > 1e-20 && blockLoudness(p) > -70.0) kept.push_back(p);
  if (kept.empty()) return -70.0;
  const double mean = meanOf(kept);
  const double threshold = mean > 1e-20 ? blockLoudness(mean) - 10.0 : -210.691;
  std::vector<double> gated;
  for (double p : kept) {
    const double l = p > 1e-20 ? blockLoudness(p) : -200.691;
    if (l > threshold) gated.push_back(p);
  }
  if (gated.empty()) return -70.0;
  const double result = meanOf(gated);
  return result > 1e-20 ? blockLoudness(result) : -200.691;
}

Features analyze(const Audio& audio, double /*tempo*/, const Score& score) {
  const std::size_t n = audio.left.size();
  if (n < 2048) throw std::runtime_error("Audio shorter than 43 ms");
  // A buffer whose right channel is short reads silence there rather than past its end.
  auto rightAt = [&](std::size_t i) { return i < audio.right.size() ? audio.right[i] : 0.0f; };

  Features out;
  out.thirdOctaveDb.assign(ThirdOctaves.size(), -200.0);
  out.bandsDb.fill(-200.0);
  out.seconds = static_cast<double>(n) / 48000.0;

  Measure m;
  m.n = n;
  m.mid.resize(n);
  m.side.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float l = audio.left[i], r = rightAt(i);
    m.mid[i] = (l + r) * 0.5f;
    m.side[i] = (l - r) * 0.5f;
  }

  // Levels.
  double peak = 0, squares = 0, sumLL = 0, sumRR = 0, sumLR = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double l = audio.left[i], r = rightAt(i);
    peak = std::max({peak, std::fabs(l), std::fabs(r)});
    squares += l * l + r * r;
    sumLL += l * l;
    sumRR += r * r;
    sumLR += l * r;
  }
  out.peakDbfs = dB(peak * peak);
  out.rmsDbfs = dB(squares / (2.0 * static_cast<double>(n)));
  out.crestDb = out.peakDbfs - out.rmsDbfs;

  // Loudness.
  {
    std::vector<float> right(n);
    for (std::size_t i = 0; i < n; ++i) right[i] = rightAt(i);
    const std::vector<double> kl = kWeighted(audio.left);
    const std::vector<double> kr = kWeighted(right);
    out.lufs = gatedLoudness(blockPowers(kl, kr, 0.4));
    out.lraLu = loudnessRange(blockPowers(kl, kr, 3.0));
  }

  if (sumLL > 0 && sumRR > 0) out.correlation = sumLR / std::sqrt(sumLL * sumRR);

  // Spectra and frame energies.
  m.midSpectrum = stft(m.mid);
  m.sideSpectrum = stft(m.side);
  m.frames = m.midSpectrum.size();
  m.energy.resize(m.frames);
  double total = 0;
  for (std::size_t f = 0; f < m.frames; ++f) {
    m.energy[f] = binSum(m.midSpectrum[f], 1, kBins - 1);
    m.energyMax = std::max(m.energyMax, m.energy[f]);
    total += m.energy[f];
  }
  m.energyTotal = std::max(total, 1e-30);
  m.active.resize(m.frames);
  for (std::size_t f = 0; f < m.frames; ++f)
    m.active[f] = m.energy[f] > 1e-6 * m.energyMax && m.energy[f] > 1e-12;

  // Band shares.
  for (std::size_t b = 0; b < Bands.size(); ++b)
    out.bandsDb[b] = bandShare(m.midSpectrum, Bands[b].lowHz, Bands[b].highHz, m.energyTotal);
  for (std::size_t b = 0; b < ThirdOctaves.size(); ++b)
    out.thirdOctaveDb[b] = bandShare(m.midSpectrum, ThirdOctaves[b] / kThirdOctaveFactor,
                                     ThirdOctaves[b] * kThirdOctaveFactor, m.energyTotal);

  // Stereo width.
  double sLow = 0, mLow = 0, sMid = 0, mMid = 0, sHigh = 0, mHigh = 0;
  for (std::size_t f = 0; f < m.frames; ++f) {
    const PowerFrame& mf = m.midSpectrum[f];
    const PowerFrame& sf = m.sideSpectrum[f];
    mLow += binSum(mf, kLowFirst, kLowLast);
    sLow += binSum(sf, kLowFirst, kLowLast);
    mMid += binSum(mf, kMidFirst, kMidLast);
    sMid += binSum(sf, kMidFirst, kMidLast);
    mHigh += binSum(mf, kHighFirst, kHighLast);
    sHigh += binSum(sf, kHighFirst, kHighLast);
  }
  out.sideMidDbByBand = {std::max(dB(sLow) - dB(mLow), -60.0), std::max(dB(sMid) - dB(mMid), -60.0),
                         std::max(dB(sHigh) - dB(mHigh), -60.0)};
  out.sideMidDb = std::max(dB(sLow + sMid + sHigh) - dB(mLow + mMid + mHigh), -60.0);

  // Per-frame levels, then the spectral pass.
  out.frameLevelDb.resize(m.frames);
  out.frameBandsDb.resize(m.frames);
  for (std::size_t f = 0; f < m.frames; ++f) {
    const PowerFrame& mf = m.midSpectrum[f];
    out.frameLevelDb[f] = static_cast<float>(dB(m.energy[f]));
    out.frameBandsDb[f] = {static_cast<float>(dB(binSum(mf, kLowFirst, kLowLast))),
                           static_cast<float>(dB(binSum(mf, kMidFirst, kMidLast))),
                           static_cast<float>(dB(binSum(mf, kHighFirst, kHighLast)))};
  }
  measureFrames(m, out);
  measureLongWindows(m, out);
  measureKey(out);
  measureRhythm(m, score, out);
  measureRoughness(m, out);

  // Mono fold-down: mid heard on both loudspeakers.
  const std::vector<double> mono = kWeighted(m.mid);
  const double monoLufs = gatedLoudness(blockPowers(mono, mono, 0.4));
  out.monoLossDb = out.lufs <= -70.0 ? 0.0 : std::max(monoLufs - out.lufs, -60.0);
  return out;
}

}  // namespace kelvo::analysis
