// Transforms of one fixed size with their tables made once: the STFT and the spectrogram run
// thousands of them, and the shared radix-2 fft recomputes every twiddle by recurrence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace kelvo::analysis {

// Allocates on 64-byte boundaries, so a vector of eight doubles loads from one cache line.
template <class T>
struct CacheLineAllocator {
    using value_type = T;
    CacheLineAllocator() = default;
    template <class U>
    CacheLineAllocator(const CacheLineAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{64})); }
    void deallocate(T* p, std::size_t) { ::operator delete (p, std::align_val_t{64}); }
    friend bool operator==(const CacheLineAllocator&, const CacheLineAllocator&) { return true; }
};
using AlignedDoubles = std::vector<double, CacheLineAllocator<double>>;

// Forward, unscaled, in-place complex transform of a power-of-two size (at least 1), on separate
// real and imaginary arrays so the butterflies run two at a time.
class FftPlan {
public:
    explicit FftPlan(std::size_t n);
    std::size_t size() const { return n_; }
    void forward(double* re, double* im) const;
    // Index i's bit reversal, for callers that write their input in that order themselves.
    const std::vector<std::uint32_t>& reversal() const { return reversal_; }
    // forward without the reordering: the input is already in bit-reversed order. With `band`
    // above 0 only bins 0..band-1 and n-band..n-1 come out right (the others are left undefined),
    // which skips most of the last stages when a caller reads only the lowest bins.
    void butterflies(double* re, double* im, std::size_t band = 0) const;

    // forward of the values input(i, re, im) gives for i = 0..n-1 (n at least 4), read in natural
    // order: the reordering is folded into the first two stages, so the writes land four
    // neighbours at a time instead of one element per cache line. `band` as for butterflies.
    template <class Input>
    void forwardFrom(Input input, double* re, double* im, std::size_t band = 0) const {
        const std::size_t quarter = n_ / 4;
        for (std::size_t r = 0; r < quarter; ++r) {
            double ar, ai, br, bi, cr, ci, dr, di;
            input(r, ar, ai);
            input(r + 2 * quarter, br, bi);
            input(r + quarter, cr, ci);
            input(r + 3 * quarter, dr, di);
            // Positions p..p+3 hold inputs r, r + n/2, r + n/4, r + 3n/4.
            const std::size_t p = reversal_[r];
            const double s0r = ar + br, s0i = ai + bi, s1r = ar - br, s1i = ai - bi;
            const double s2r = cr + dr, s2i = ci + di, s3r = cr - dr, s3i = ci - di;
            const double t3r = s3i, t3i = -s3r;  // x -i
            re[p] = s0r + s2r;
            im[p] = s0i + s2i;
            re[p + 2] = s0r - s2r;
            im[p + 2] = s0i - s2i;
            re[p + 1] = s1r + t3r;
            im[p + 1] = s1i + t3i;
            re[p + 3] = s1r - t3r;
            im[p + 3] = s1i - t3i;
        }
        stages(re, im, 4, band);
    }

    // forwardFrom of the values (in[2 i], in[2 i + 1]): the same bits, four inputs at a time where
    // the machine has AVX2.
    void forwardInterleaved(const double* in, double* re, double* im) const;

private:
    // The stages of half-length `from` (at least 4) and up.
    void stages(double* re, double* im, std::size_t from, std::size_t band) const;

    std::size_t n_;
    std::vector<std::uint32_t> reversal_;
    AlignedDoubles twiddleRe_, twiddleIm_;  // stage of half-length h at [h, 2h): e^(-i pi k / h)
};

// Forward, unscaled transform of real input of a power-of-two size n (at least 2): bins 0..n/2,
// through a complex transform of n/2 points. Holds its own scratch, so one plan serves one thread.
class RealFft {
public:
    explicit RealFft(std::size_t n);
    std::size_t size() const { return n_; }
    // `in` holds n samples; `re` and `im` receive n / 2 + 1 bins each.
    void forward(const double* in, double* re, double* im);

private:
    std::size_t n_;
    FftPlan half_;
    std::vector<double> splitRe_, splitIm_;  // e^(-2 pi i k / n), k = 0..n/4
    AlignedDoubles workRe_, workIm_;
};

}  // namespace kelvo::analysis
