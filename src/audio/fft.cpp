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
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double a = (inverse ? 2.0 : -2.0) * std::numbers::pi / static_cast<double>(len);
        const Complex wLen(std::cos(a), std::sin(a));
        const std::size_t half = len / 2;
        // Plain products: std::complex's multiply guards against infinities at several times
        // the cost, and callers hand over finite samples.
        auto times = [](Complex a, Complex b) {
            return Complex(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
        };
        for (std::size_t s = 0; s < n; s += len) {
            Complex w(1.0, 0.0);
            for (std::size_t k = 0; k < half; ++k) {
                const Complex u = data[s + k];
                const Complex v = times(data[s + k + half], w);
                data[s + k] = u + v;
                data[s + k + half] = u - v;
                w = times(w, wLen);
            }
        }
    }
    if (inverse && n > 0) {
        const double scale = 1.0 / static_cast<double>(n);
        for (Complex& x : data) x *= scale;
    }
}

}  // namespace kelvo
