// The radix-2 FFT shared by sample pitch detection and the audio analysis.
#pragma once

#include <complex>
#include <vector>

namespace kelvo {

using Complex = std::complex<double>;

// In-place radix-2 transform; the length must be a power of two. Forward unscaled, inverse / n.
void fft(std::vector<Complex>& data, bool inverse);

}  // namespace kelvo
