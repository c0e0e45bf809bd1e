// Spectral shape, cepstrum, chroma, harmonic content, key and roughness of one recording.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/measure.h"

namespace kelvo::analysis {
namespace {

constexpr double kBinHz = 48000.0 / kFftSize;
constexpr int kLongSize = 8192;
constexpr double kLongBinHz = 48000.0 / kLongSize;

constexpr std::array<double, 12> kMajorProfile = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09,
                                                  2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr std::array<double, 12> kMinorProfile = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53,
                                                  2.54, 4.75, 3.98, 2.69, 3.34, 3.17};
constexpr std::array<const char*, 12> kNoteNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                    "F#", "G",  "G#", "A",  "A#", "B"};

// Offset of a peak from its bin, by a parabola through the log powers.
double parabolicOffset(const std::vector<double>& p, int k) {
  const double a = std::log(p[static_cast<std::size_t>(k) - 1] + 1e-30);
  const double b = std::log(p[static_cast<std::size_t>(k)] + 1e-30);
  const double c = std::log(p[static_cast<std::size_t>(k) + 1] + 1e-30);
  const double d = a - 2.0 * b + c;
  return d < 0 ? 0.5 * (a - c) / d : 0.0;
}

bool localPeak(const std::vector<double>& p, int k) {
  const double v = p[static_cast<std::size_t>(k)];
  for (int d : {-2, -1, 1, 2})
    if (v < p[static_cast<std::size_t>(k + d)]) return false;
  return true;
}

struct Peak {
  double hz;
  double power;
};

}  // namespace

void measureFrames(const Measure& m, Features& out) {
  const std::vector<MelFilter>& bank = melFilterBank();
  out.frameMelDb.resize(m.frames);
  out.frameCentroidHz.assign(m.frames, 0.0f);
  out.frameUpperCentroidHz.assign(m.frames, 0.0f);

  std::array<std::array<double, kMelBands>, 13> dct{};
  for (int c = 0; c < 13; ++c)
    for (int b = 0; b < kMelBands; ++b)
      dct[static_cast<std::size_t>(c)][static_cast<std::size_t>(b)] =
          std::cos(std::numbers::pi * c * (b + 0.5) / kMelBands);

  std::vector<double> centroids, rolloffs, flatness, spreads;
  std::array<double, 13> cepstrum{};
  std::size_t activeFrames = 0;
  std::array<double, kMelBands> energies{};

  for (std::size_t f = 0; f < m.frames; ++f) {
    const PowerFrame& frame = m.midSpectrum[f];
    for (int b = 0; b < kMelBands; ++b) {
      energies[static_cast<std::size_t>(b)] = melEnergy(bank[static_cast<std::size_t>(b)], frame);
      out.frameMelDb[f][static_cast<std::size_t>(b)] = static_cast<float>(dB(energies[static_cast<std::size_t>(b)]));
    }
    if (!m.active[f]) continue;

    double magnitudes = 0, weighted = 0, upperMagnitudes = 0, upperWeighted = 0;
    double logSum = 0, powerSum = 0;
    for (int k = 1; k < kBins; ++k) {
      const double power = frame[static_cast<std::size_t>(k)];
      const double a = std::sqrt(power);
      const double hz = k * kBinHz;
      magnitudes += a;
      weighted += hz * a;
      if (k >= 11) {
        upperMagnitudes += a;
        upperWeighted += hz * a;
      }
      if (k <= 682) {
        logSum += std::log(power + 1e-20);
        powerSum += power;
      }
    }
    const double centroid = magnitudes > 0 ? weighted / magnitudes : 0.0;
    centroids.push_back(centroid);
    out.frameCentroidHz[f] = static_cast<float>(centroid);
    out.frameUpperCentroidHz[f] = static_cast<float>(upperMagnitudes > 0 ? upperWeighted / upperMagnitudes : 0.0);
    flatness.push_back(std::exp(logSum / 682.0) / (powerSum / 682.0 + 1e-20));

    double spread = 0;
    double running = 0;
    double rolloff = 0;
    bool rolled = false;
    for (int k = 1; k < kBins; ++k) {
      const double power = frame[static_cast<std::size_t>(k)];
      const double hz = k * kBinHz;
      spread += (hz - centroid) * (hz - centroid) * std::sqrt(power);
      running += power;
      if (!rolled && running >= 0.85 * m.energy[f]) {
        rolloff = hz;
        rolled = true;
      }
    }
    spreads.push_back(magnitudes > 0 ? std::sqrt(spread / magnitudes) : 0.0);
    rolloffs.push_back(rolloff);

    for (int c = 0; c < 13; ++c) {
      double sum = 0;
      for (int b = 0; b < kMelBands; ++b)
        sum += dct[static_cast<std::size_t>(c)][static_cast<std::size_t>(b)] *
               std::log(energies[static_cast<std::size_t>(b)] + 1e-12);
      cepstrum[static_cast<std::size_t>(c)] += sum;
    }
    ++activeFrames;
  }

  out.centroidHz = medianOf(centroids);
  out.centroidIqrHz = {percentileOf(centroids, 0.25), percentileOf(centroids, 0.75)};
  out.rolloffHz = medianOf(rolloffs);
  out.flatness = medianOf(flatness);
  out.spreadHz = medianOf(spreads);
  if (activeFrames > 0)
    for (int c = 0; c < 13; ++c)
      out.mfcc[static_cast<std::size_t>(c)] = cepstrum[static_cast<std::size_t>(c)] / static_cast<double>(activeFrames);
}

void measureLongWindows(const Measure& m, Features& out) {
  out.frameChroma.assign(m.frames, std::array<float, 12>{});
  std::vector<double> window(kLongSize);
  for (int i = 0; i < kLongSize; ++i)
    window[static_cast<std::size_t>(i)] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kLongSize);
  std::vector<Complex> buffer(kLongSize);
  std::vector<double> power(kLongSize / 2 + 1);
  std::vector<Peak> peaks;

  std::array<double, 12> chromaSums{};
  double harmonic = 0, noise = 0, inharmonic = 0, inharmonicWeight = 0;

  for (std::size_t g = 0; 4 * g < m.frames; ++g) {
    const auto start = static_cast<std::ptrdiff_t>(1920 * g) - kLongSize / 2;
    for (int i = 0; i < kLongSize; ++i) {
      const std::ptrdiff_t at = start + i;
      const double x = at >= 0 && static_cast<std::size_t>(at) < m.n ? m.mid[static_cast<std::size_t>(at)] : 0.0;
      buffer[static_cast<std::size_t>(i)] = Complex(x * window[static_cast<std::size_t>(i)], 0.0);
    }
    fft(buffer, false);
    double pMax = 0;
    for (std::size_t k = 0; k < power.size(); ++k) {
      const double re = buffer[k].real(), im = buffer[k].imag();
      power[k] = std::isinf(re) || std::isinf(im) ? INFINITY : re * re + im * im;
      pMax = std::max(pMax, power[k]);
    }

    std::array<double, 12> q{};
    if (pMax > 0) {
      for (int k = 6; k <= 853; ++k) {
        if (power[static_cast<std::size_t>(k)] < 1e-5 * pMax || !localPeak(power, k)) continue;
        const double hz = (k + parabolicOffset(power, k)) * kLongBinHz;
        if (!std::isfinite(hz) || hz <= 0) continue;  // an infinite bin has no usable pitch
        const long semis = std::lround(12.0 * std::log2(hz / 440.0)) + 69;
        const auto pc = static_cast<std::size_t>(((semis % 12) + 12) % 12);
        q[pc] += std::sqrt(power[static_cast<std::size_t>(k)]);
      }
    }
    const double qMax = *std::max_element(q.begin(), q.end());
    for (std::size_t f = 4 * g; f < std::min(4 * g + 4, m.frames); ++f)
      for (std::size_t c = 0; c < 12; ++c) out.frameChroma[f][c] = qMax > 0 ? static_cast<float>(q[c] / qMax) : 0.0f;

    if (!(pMax > 0) || !m.active[4 * g]) continue;
    double total = 0;
    for (int k = 5; k <= 853; ++k) total += power[static_cast<std::size_t>(k)];
    peaks.clear();
    double peakEnergy = 0;
    for (int k = 5; k <= 853; ++k) {
      const double p = power[static_cast<std::size_t>(k)];
      if (p < 1e-4 * pMax || !localPeak(power, k)) continue;
      peaks.push_back({(k + parabolicOffset(power, k)) * kLongBinHz, p});
      for (int d = -2; d <= 2; ++d) peakEnergy += power[static_cast<std::size_t>(k + d)];
    }
    harmonic += std::min(peakEnergy, total);
    noise += std::max(total - peakEnergy, 0.0);

    std::sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.power > b.power; });
    if (peaks.size() > 24) peaks.resize(24);
    double f0 = 0;
    for (const Peak& p : peaks)
      if (p.power >= 0.01 * pMax && (f0 == 0 || p.hz < f0)) f0 = p.hz;
    if (f0 > 0 && peaks.size() >= 2) {
      double distance = 0, weight = 0;
      for (const Peak& p : peaks) {
        if (p.hz < 0.9 * f0) continue;
        const double r = p.hz / f0;
        const double s = std::sqrt(p.power);
        distance += std::fabs(r - std::round(r)) * s;
        weight += s;
      }
      if (weight > 0) {
        inharmonic += 2.0 * std::sqrt(pMax) * distance / weight;
        inharmonicWeight += std::sqrt(pMax);
      }
    }
    for (std::size_t c = 0; c < 12; ++c) chromaSums[c] += q[c];
  }

  out.inharmonicity = inharmonicWeight > 0 ? inharmonic / inharmonicWeight : 0.0;
  out.harmonicToNoiseDb = harmonic > 0 ? dB(harmonic) - dB(std::max(noise, 1e-6 * harmonic)) : 0.0;
  double chromaTotal = 0;
  for (double c : chromaSums) chromaTotal += c;
  if (chromaTotal > 0)
    for (std::size_t c = 0; c < 12; ++c) out.chroma[c] = chromaSums[c] / chromaTotal;
}

void measureKey(Features& out) {
  auto pearson = [](const std::array<double, 12>& a, const std::array<double, 12>& b) {
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < 12; ++i) {
      ma += a[i];
      mb += b[i];
    }
    ma /= 12;
    mb /= 12;
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < 12; ++i) {
      ab += (a[i] - ma) * (b[i] - mb);
      aa += (a[i] - ma) * (a[i] - ma);
      bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
  };
  double best = -2;
  for (std::size_t tonic = 0; tonic < 12; ++tonic) {
    for (int mode = 0; mode < 2; ++mode) {
      const auto& profile = mode == 0 ? kMajorProfile : kMinorProfile;
      std::array<double, 12> tmpl{};
      for (std::size_t j = 0; j < 12; ++j) tmpl[j] = profile[(j + 12 - tonic) % 12];
      const double r = pearson(tmpl, out.chroma);
      if (r > best) {
        best = r;
        out.key = std::string(kNoteNames[tonic]) + (mode == 0 ? " major" : " minor");
        out.keyStrength = r;
      }
    }
  }
}

void measureRoughness(const Measure& m, Features& out) {
  constexpr double k1 = 0.01944344385374308;  // 1 - exp(-2 pi 150 / 48000)
  constexpr double k2 = 0.002614569920637133;  // 1 - exp(-2 pi 20 / 48000)
  double sum = 0, weight = 0;
  for (double fc : {250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0}) {
    const double w = 2.0 * std::numbers::pi * fc / 48000.0;
    const double alpha = std::sin(w) / 2.828;
    const double cosw = std::cos(w);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double e1 = 0, e2 = 0, e3 = 0, e4 = 0, s1 = 0, s2 = 0;
    double amplitudes = 0, fluctuation = 0, bandEnergy = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < m.n; ++i) {
      const double x = m.mid[i];
      const double y = (alpha * x - alpha * x2 + 2.0 * cosw * y1 - (1.0 - alpha) * y2) / (1.0 + alpha);
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = y;
      e1 += (y * y - e1) * k1;
      e2 += (e1 - e2) * k1;
      e3 += (e2 - e3) * k1;
      e4 += (e3 - e4) * k1;
      const double a = std::sqrt(std::max(e4, 0.0));
      s1 += (a - s1) * k2;
      s2 += ((a - s1) - s2) * k2;
      const double mod = (a - s1) - s2;
      if (i >= 4800) {
        amplitudes += a;
        fluctuation += mod * mod;
        bandEnergy += y * y;
        ++count;
      }
    }
    if (count > 0 && amplitudes > 1e-12) {
      const double c = static_cast<double>(count);
      const double depth = std::sqrt(fluctuation / c) / (amplitudes / c);
      sum += bandEnergy * depth;
      weight += bandEnergy;
    }
  }
  out.roughness = weight > 0 ? sum / weight : 0.0;
}

}  // namespace kelvo::analysis
