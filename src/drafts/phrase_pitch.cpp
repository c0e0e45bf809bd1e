// The phrase reader's pitch detector, the take's rate conversion and the shared transform.
#include "drafts/phrase.h"

#include <algorithm>
#include <cmath>

#include "analysis/spectral.h"
#include "audio/sample.h"

namespace kelvo::phrase {

void fft(std::vector<std::complex<double>>& data, bool inverse) { analysis::fft(data, inverse); }

std::vector<float> toRate(const float* samples, std::size_t count, double rate) {
    if (samples == nullptr || count == 0) return {};
    if (std::abs(rate - kRate) <= 0.5) return std::vector<float>(samples, samples + count);
    return sample::resample(samples, count, rate, kRate);
}

PitchDetector::PitchDetector(double, double) {}

PitchFrame PitchDetector::detect(const float*, std::size_t, std::int64_t) { return {}; }

PitchFrame pitchAt(const float*, std::size_t, double, double, const AnalyzeOptions&) { return {}; }

}  // namespace kelvo::phrase
