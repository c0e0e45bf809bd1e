// The radix-2 FFT shared by sample pitch detection and the audio analysis.
#include "audio/fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace kelvo {

void fft(std::vector<Complex>& data, bool inverse) {
    const std::size_t n = data.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j |= bit;
        if (i < j) std::swap(data[i], data[j]);
    }
    // The butterflies on plain doubles: std::complex's multiply guards against infinities at
    // several times the cost (callers hand over finite samples), and complex temporaries live on
    // the stack, where the sanitized build poisons and unpoisons them at every step.
    double* const values = reinterpret_cast<double*>(data.data());
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double a = (inverse ? 2.0 : -2.0) * std::numbers::pi / static_cast<double>(len);
        const double stepRe = std::cos(a), stepIm = std::sin(a);
        const std::size_t half = len / 2;
        for (std::size_t s = 0; s < n; s += len) {
            double wRe = 1.0, wIm = 0.0;
            for (std::size_t k = 0; k < half; ++k) {
                double* const u = values + 2 * (s + k);
                double* const v = values + 2 * (s + k + half);
                const double vRe = v[0] * wRe - v[1] * wIm;
                const double vIm = v[0] * wIm + v[1] * wRe;
                const double uRe = u[0], uIm = u[1];
                u[0] = uRe + vRe;
                u[1] = uIm + vIm;
                v[0] = uRe - vRe;
                v[1] = uIm - vIm;
                const double nextRe = wRe * stepRe - wIm * stepIm;
                wIm = wRe * stepIm + wIm * stepRe;
                wRe = nextRe;
            }
        }
    }
    if (inverse && n > 0) {
        const double scale = 1.0 / static_cast<double>(n);
        for (Complex& x : data) x *= scale;
    }
}

}  // namespace kelvo
