// Echo canceller: two-path partitioned block frequency-domain adaptive filter with suppression.
#include "audio/echo_canceller.h"

#include <algorithm>
#include <cmath>

namespace kelvo::dsp {

namespace {

// The results are powers of two, which the bit reversal and the radix-2 passes need, and keep a
// block near 5 ms: 256 samples at 48000 Hz and 1024 at 192000 Hz both last 5.33 ms.
uint32_t blockSizeFor(double rate) { return rate <= 64000 ? 256 : rate <= 128000 ? 512 : 1024; }

float norm(float re, float im) { return re * re + im * im; }

}  // namespace

// Fixes the sizes and allocates the working buffers once, so processing never has to. The near
// signal is delayed but the far signal is not, so the partitions must span tail plus delay: at
// 48000 Hz with the defaults, 12960 / 256 = 50.6 gives 51 partitions and d_ is 960.
EchoCanceller::EchoCanceller(const Config& config) : config_(config) {
    n_ = blockSizeFor(config.rate);
    b_ = n_ + 1;
    const double tail = std::max(config.tail, 0.0), delay = std::max(config.delay, 0.0);
    k_ = std::max<uint32_t>(1, uint32_t(std::ceil(config.rate * (tail + delay) / n_)));
    d_ = uint32_t(std::lround(config.rate * delay));
    // Decibels to a linear gain: -12 gives about 0.25. Levels above 0 are capped, so the floor
    // never amplifies.
    floor_ = float(std::pow(10.0, std::min(config.level, 0.0f) / 20.0));

    const std::size_t n = n_, m = 2 * n_, kb = std::size_t(k_) * b_;
    delayLine_.assign(std::max<uint32_t>(d_, 1), 0);
    nearBlock_.assign(n, 0);
    farBlock_.assign(n, 0);
    farPrev_.assign(n, 0);
    output_.assign(m, 0);
    farSpectra_.assign(kb, {});
    background_.assign(kb, {});
    foreground_.assign(kb, {});
    tapVariance_.assign(kb, 1.0f / float(k_));
    echoPower_.assign(b_, 0);
    nearPower_.assign(b_, 0);
    errorPower_.assign(b_, 0);
    gradient_.assign(b_, {});
    errorSpectrum_.assign(b_, {});
    echoSpectrum_.assign(b_, {});
    scratch_.assign(m, 0);
    echoB_.assign(n, 0);
    echoF_.assign(n, 0);
    errorB_.assign(n, 0);
    errorF_.assign(n, 0);
    errorSmooth_.assign(b_, 0);
    echoSmooth_.assign(b_, 0);
    window_.resize(m);
    // A sine window whose squared halves add up to 1. It is applied before the forward and after
    // the inverse transform, so overlapping blocks restore the signal when the gains are 1.
    for (std::size_t i = 0; i < m; ++i) window_[i] = float(std::sin((double(i) + 0.5) * M_PI / double(m)));
    prevErrorF_.assign(n, 0);
    prevEchoF_.assign(n, 0);
    tail_.assign(n, 0);
    gain_.assign(b_, 1);
    residual_.assign(b_, 0);
    windowedError_.assign(b_, {});
    windowedEcho_.assign(b_, {});

    uint32_t bits = 0;
    while ((1u << bits) < n_) ++bits;
    // Each index with its bits mirrored: with n_ = 256 there are 8 bits, so 1 maps to 128.
    bitReverse_.resize(n);
    for (uint32_t j = 0; j < n_; ++j) {
        uint32_t r = 0;
        for (uint32_t b = 0; b < bits; ++b)
            if (j & (1u << b)) r |= 1u << (bits - 1 - b);
        bitReverse_[j] = r;
    }
    // Roots for the complex transform of size N; splitTwiddles_ below holds those of size 2N,
    // which turn its result into a real spectrum and back.
    twiddles_.resize(n / 2);
    for (std::size_t j = 0; j < n / 2; ++j) {
        const double a = -2 * M_PI * double(j) / double(n);
        twiddles_[j] = {float(std::cos(a)), float(std::sin(a))};
    }
    splitTwiddles_.resize(n + 1);
    for (std::size_t k = 0; k <= n; ++k) {
        const double a = -2 * M_PI * double(k) / double(m);
        splitTwiddles_[k] = {float(std::cos(a)), float(std::sin(a))};
    }
    fftWork_.assign(n, {});
    restart();
}

// Taps, tap variances and the leak estimate are left as they are. slot_ may stay too, since with
// every far spectrum zeroed the starting slot makes no difference.
void EchoCanceller::restart() {
    std::fill(delayLine_.begin(), delayLine_.end(), 0.0f);
    delayAt_ = 0;
    std::fill(nearBlock_.begin(), nearBlock_.end(), 0.0f);
    std::fill(farBlock_.begin(), farBlock_.end(), 0.0f);
    std::fill(farPrev_.begin(), farPrev_.end(), 0.0f);
    fill_ = 0;
    std::fill(output_.begin(), output_.end(), 0.0f);
    outRead_ = 0;
    // Each output sample lowers this by one, and the first block runs on sample N before that
    // sample is read. With N = 256 it falls from 255 to 0 in 255 samples, so the block writes
    // exactly at the read position.
    outAhead_ = int32_t(n_) - 1;
    std::fill(farSpectra_.begin(), farSpectra_.end(), Complex{});
    std::fill(errorPower_.begin(), errorPower_.end(), 0.0f);
    std::fill(prevErrorF_.begin(), prevErrorF_.end(), 0.0f);
    std::fill(prevEchoF_.begin(), prevEchoF_.end(), 0.0f);
    std::fill(tail_.begin(), tail_.end(), 0.0f);
    std::fill(residual_.begin(), residual_.end(), 0.0f);
    std::fill(errorSmooth_.begin(), errorSmooth_.end(), 0.0f);
    std::fill(echoSmooth_.begin(), echoSmooth_.end(), 0.0f);
    davg1_ = davg2_ = dvar1_ = dvar2_ = 0;
    std::fill(gain_.begin(), gain_.end(), 1.0f);
}

void EchoCanceller::resetLearning() {
    std::fill(background_.begin(), background_.end(), Complex{});
    std::fill(foreground_.begin(), foreground_.end(), Complex{});
    std::fill(tapVariance_.begin(), tapVariance_.end(), 1.0f / float(k_));
    pey_ = 0;
    pyy_ = 1;
    leak_ = 0.005f;
    restart();
    // Called from a block, where the write offset always stands at 0 (the N - 1 a restart sets is
    // used up by the N - 1 samples before the first block): keep that, so the latency holds.
    outAhead_ = 0;
}

// Both inputs at index i are read before output[i] is written, which is what allows in-place use.
// The swap takes the sample from d_ steps ago and stores the new one in its place. A block must
// run before the output read, because its first sample is due at once.
void EchoCanceller::process(const float* near, const float* far, float* output, uint32_t count) {
    const uint32_t ring = 2 * n_;
    for (uint32_t i = 0; i < count; ++i) {
        float x = near[i];
        if (d_ > 0) {
            std::swap(x, delayLine_[delayAt_]);
            delayAt_ = delayAt_ + 1 == d_ ? 0 : delayAt_ + 1;
        }
        nearBlock_[fill_] = x;
        farBlock_[fill_] = far[i];
        if (++fill_ == n_) {
            fill_ = 0;
            block();
        }
        output[i] = output_[outRead_];
        outRead_ = outRead_ + 1 == ring ? 0 : outRead_ + 1;
        --outAhead_;
    }
}

// Multiplies each partition with the far spectrum of the same age and sums the products. Only the
// last N samples of the inverse are kept, as the first N contain wrapped-around convolution.
// gradient_ serves as the accumulator here and gets its real content in step 10, so this must not
// be called between steps 10 and 11.
void EchoCanceller::filterEcho(const std::vector<Complex>& taps, std::vector<float>& echo) {
    for (uint32_t k = 0; k < b_; ++k) gradient_[k] = {};
    for (uint32_t l = 0; l < k_; ++l) {
        const Complex* w = &taps[std::size_t(l) * b_];
        for (uint32_t k = 0; k < b_; ++k) {
            const Complex x = far(l, k);
            gradient_[k].re += w[k].re * x.re - w[k].im * x.im;
            gradient_[k].im += w[k].re * x.im + w[k].im * x.re;
        }
    }
    inverse(gradient_.data(), scratch_.data());
    std::copy(scratch_.begin() + n_, scratch_.end(), echo.begin());
}

void EchoCanceller::block() {
    const uint32_t n = n_;
    const float rate = float(config_.rate);

    // 1. The newest far spectrum, over the previous and the current far block.
    slot_ = (slot_ + k_ - 1) % k_;
    // slot_ has just moved back by one onto the oldest spectrum, which is overwritten here. far(0,
    // k) is therefore the newest and far(l, k) is l blocks old: with 51 partitions, slot 0 is
    // followed by slot 50, and partition 1 then finds slot 0.
    std::copy(farPrev_.begin(), farPrev_.end(), scratch_.begin());
    std::copy(farBlock_.begin(), farBlock_.end(), scratch_.begin() + n);
    forward(scratch_.data(), &farSpectra_[std::size_t(slot_) * b_]);
    std::copy(farBlock_.begin(), farBlock_.end(), farPrev_.begin());

    // 2-3. Echo estimates and errors of both paths.
    filterEcho(background_, echoB_);
    filterEcho(foreground_, echoF_);
    // Block energies: sxx far, sdd near, see background error, sff foreground error, syy
    // background echo, dbf the difference between the two echoes.
    double sxx = 0, sdd = 0, see = 0, sff = 0, syy = 0, dbf = 0;
    for (uint32_t i = 0; i < n; ++i) {
        errorB_[i] = nearBlock_[i] - echoB_[i];
        errorF_[i] = nearBlock_[i] - echoF_[i];
        sxx += double(farBlock_[i]) * farBlock_[i];
        sdd += double(nearBlock_[i]) * nearBlock_[i];
        see += double(errorB_[i]) * errorB_[i];
        sff += double(errorF_[i]) * errorF_[i];
        syy += double(echoB_[i]) * echoB_[i];
        const double diff = double(echoB_[i]) - echoF_[i];
        dbf += diff * diff;
    }

    // 4. A diverged filter forgets everything and the block goes out silent.
    if (!std::isfinite(see) || !std::isfinite(sff)) {
        // This also clears the far spectra, including the one just stored, so bad values from the
        // far side do not survive. The rest of the block still runs, hence the zeroed arrays;
        // equal see and sff make d zero, so no taps are handed over.
        resetLearning();
        std::fill(errorB_.begin(), errorB_.end(), 0.0f);
        std::fill(errorF_.begin(), errorF_.end(), 0.0f);
        std::fill(echoB_.begin(), echoB_.end(), 0.0f);
        std::fill(echoF_.begin(), echoF_.end(), 0.0f);
        // A non-finite near block would otherwise leave NaN in the running statistics for good.
        if (!std::isfinite(sdd)) sdd = 0;
        dbf = 0;
        syy = 0;
        see = sff = sdd;
    }

    // 5-6. Two-path statistics: hand the better filter's taps to the other path.
    const double d = sff - see;
    davg1_ = 0.6 * davg1_ + 0.4 * d;
    davg2_ = 0.85 * davg2_ + 0.15 * d;
    dvar1_ = 0.36 * dvar1_ + 0.16 * sff * dbf;
    dvar2_ = 0.7225 * dvar2_ + 0.0225 * sff * dbf;
    // d * |d| squares but keeps the sign. With sff = 10, see = 4, dbf = 2 it is 36 > 20 and the
    // foreground takes the background taps. Going back needs four times the evidence: sff = 4, see
    // = 10 gives 36 > 32.
    if (d * std::abs(d) > sff * dbf || davg1_ * std::abs(davg1_) > 0.5 * dvar1_ ||
        davg2_ * std::abs(davg2_) > 0.25 * dvar2_) {
        std::copy(background_.begin(), background_.end(), foreground_.begin());
        davg1_ = davg2_ = dvar1_ = dvar2_ = 0;
        // Fades from the old foreground echo to the background echo across the block, so changing
        // filters causes no step in the output.
        for (uint32_t i = 0; i < n; ++i) {
            const float w = 0.5f - 0.5f * std::cos((float(i) + 0.5f) * float(M_PI) / float(n));
            echoF_[i] = (1 - w) * echoF_[i] + w * echoB_[i];
            errorF_[i] = nearBlock_[i] - echoF_[i];
        }
    } else if (-d * std::abs(d) > 4 * sff * dbf || -davg1_ * std::abs(davg1_) > 4 * dvar1_ ||
               -davg2_ * std::abs(davg2_) > 4 * dvar2_) {
        // The background restarts from the foreground taps. Its error, echo and energies must
        // follow, because the steps below still read them.
        std::copy(foreground_.begin(), foreground_.end(), background_.begin());
        davg1_ = davg2_ = dvar1_ = dvar2_ = 0;
        std::copy(errorF_.begin(), errorF_.end(), errorB_.begin());
        std::copy(echoF_.begin(), echoF_.end(), echoB_.begin());
        syy = 0;
        for (uint32_t i = 0; i < n; ++i) syy += double(echoB_[i]) * echoB_[i];
        see = sff;
    }

    // 7. Spectra of the background error and echo, zero-padded in front.
    std::fill(scratch_.begin(), scratch_.begin() + n, 0.0f);
    // The zeroed front half serves both transforms, since forward() leaves its input unchanged.
    std::copy(errorB_.begin(), errorB_.end(), scratch_.begin() + n);
    forward(scratch_.data(), errorSpectrum_.data());
    std::copy(echoB_.begin(), echoB_.end(), scratch_.begin() + n);
    forward(scratch_.data(), echoSpectrum_.data());

    // 8-9. Leak: how much of the echo estimate's fluctuation is left in the error.
    const float c = float(n) / rate;
    double pey = 0, pyy = 0;
    for (uint32_t k = 0; k < b_; ++k) {
        const float de = norm(errorSpectrum_[k].re, errorSpectrum_[k].im) - errorSmooth_[k];
        const float dy = norm(echoSpectrum_[k].re, echoSpectrum_[k].im) - echoSmooth_[k];
        errorSmooth_[k] += c * de;
        echoSmooth_[k] += c * dy;
        pey += double(de) * dy;
        pyy += double(dy) * dy;
    }
    const double b = 2.0 * n / config_.rate;
    // The estimate moves slower when the echo is weak against the error, and not at all when syy
    // is 0. The cap b / 4 is reached once syy is a quarter of see.
    const double a = std::min(b / 4, b * syy / (see + 1e-12));
    pey_ = a * pey + (1 - a) * pey_;
    pyy_ = std::max(a * pyy + (1 - a) * pyy_, 1e-30);
    // Keeps the leak between 0.005 and 1, even when the correlation is negative. The lower limit
    // on pyy_ keeps the division defined.
    pey_ = std::clamp(pey_, double(0.005f) * pyy_, pyy_);
    leak_ = float(pey_ / pyy_);

    // 10. Powers and the normalised error.
    const bool farActive = sxx > n * 1e-10;
    for (uint32_t k = 0; k < b_; ++k) {
        // Far power weighted by the tap variances: an estimate of the echo the filter may still be
        // missing. It scales the step here and sets a minimum for the residual in step 14.
        float echoPower = 0;
        for (uint32_t l = 0; l < k_; ++l) {
            const Complex x = far(l, k);
            echoPower += tapVariance_[std::size_t(l) * b_ + k] * norm(x.re, x.im);
        }
        echoPower_[k] = echoPower;
        errorPower_[k] = 0.9f * errorPower_[k] + 0.100000024f * norm(errorSpectrum_[k].re, errorSpectrum_[k].im);
        // The positive minimum keeps the divisions by this power defined. A loud near signal
        // raises it and so shrinks the step, which protects the taps while someone speaks.
        nearPower_[k] = std::max(errorPower_[k] - 0.5f * echoPower, float(n) * 1e-12f);
        if (farActive) {
            const float scale = 1.0f / (2 * nearPower_[k] + echoPower);
            gradient_[k] = {errorSpectrum_[k].re * scale, errorSpectrum_[k].im * scale};
        } else {
            gradient_[k] = {};
        }
    }

    // 11. Adaptation with a per-tap step from the tap variances.
    const float s = 1 - float(n) / (4 * rate);
    const float q = 0.01f / float(k_);
    for (uint32_t l = 0; l < k_; ++l) {
        Complex* w = &background_[std::size_t(l) * b_];
        float* p = &tapVariance_[std::size_t(l) * b_];
        for (uint32_t k = 0; k < b_; ++k) {
            if (farActive) {
                const Complex x = far(l, k);
                const Complex g = gradient_[k];
                // P x gradient x conj(X)
                w[k].re += p[k] * (g.re * x.re + g.im * x.im);
                w[k].im += p[k] * (g.im * x.re - g.re * x.im);
                // Must follow the tap update, which uses the variance from before the shrink. One
                // partition's share of echoPower_ is at most the whole, so the factor stays
                // between 0.7 and 1.
                p[k] *= 1 - 0.3f * p[k] * norm(x.re, x.im) / (echoPower_[k] + 2 * nearPower_[k]);
            }
            p[k] = s * p[k] + (1 - s) * (q + norm(w[k].re, w[k].im));
        }
    }

    // 12. Keep the taps causal, two partitions per active block.
    if (farActive) {
        // The update can spread a partition's response over all 2N samples; zeroing the second
        // half keeps wrapped products out of the samples filterEcho() uses. Taking turns spreads
        // the cost: 51 partitions take 26 active blocks.
        for (int twice = 0; twice < 2; ++twice) {
            Complex* w = &background_[std::size_t(constrainAt_) * b_];
            inverse(w, scratch_.data());
            std::fill(scratch_.begin() + n, scratch_.end(), 0.0f);
            forward(scratch_.data(), w);
            constrainAt_ = (constrainAt_ + 1) % k_;
        }
    }

    // 13. Windowed spectra of the foreground error and echo over the last two blocks.
    for (uint32_t i = 0; i < n; ++i) {
        // The output is built from the foreground path, with the previous block in the first half.
        // That overlap adds one block of latency.
        scratch_[i] = prevErrorF_[i] * window_[i];
        scratch_[n + i] = errorF_[i] * window_[n + i];
    }
    forward(scratch_.data(), windowedError_.data());
    for (uint32_t i = 0; i < n; ++i) {
        scratch_[i] = prevEchoF_[i] * window_[i];
        scratch_[n + i] = echoF_[i] * window_[n + i];
    }
    forward(scratch_.data(), windowedEcho_.data());
    std::copy(errorF_.begin(), errorF_.end(), prevErrorF_.begin());
    std::copy(echoF_.begin(), echoF_.end(), prevEchoF_.begin());

    // 14. Residual-echo suppression; gains rise at once and fall smoothly.
    const float r = float(std::exp(-double(n) / (config_.rate * 0.04)));
    for (uint32_t k = 0; k < b_; ++k) {
        const float echo = leak_ * norm(windowedEcho_[k].re, windowedEcho_[k].im);
        const float rr = std::max({echo, 0.5f * echoPower_[k], r * residual_[k]});
        residual_[k] = rr;
        float g = 1;
        if (rr > 0) {
            // Residual 1 against error power 4 gives 0.75. The negated comparison also sends a NaN
            // to the floor.
            g = 1 - rr / (norm(windowedError_[k].re, windowedError_[k].im) + 1e-20f);
            if (!(g > floor_)) g = floor_;
        }
        // Falling from 1 towards 0.25 gives 0.7 after the first block.
        gain_[k] = g >= gain_[k] ? g : 0.4f * g + 0.6f * gain_[k];
        windowedError_[k].re *= gain_[k];
        windowedError_[k].im *= gain_[k];
    }

    // 15. Overlap-add into the output ring.
    inverse(windowedError_.data(), scratch_.data());
    const uint32_t ring = 2 * n;
    for (uint32_t i = 0; i < n; ++i) {
        // The first half completes the previous block's tail; the second half waits in tail_ for
        // the next call.
        output_[(outRead_ + uint32_t(outAhead_) + i) % ring] = tail_[i] + scratch_[i] * window_[i];
        tail_[i] = scratch_[n + i] * window_[n + i];
    }
    outAhead_ += int32_t(n);
}

// Works in place on fftWork_, which must already be in bit-reversed order, and applies no scaling.
// Shorter passes step through the same roots: size 8 of 256 uses every 32nd.
void EchoCanceller::complexFft() {
    const uint32_t n = n_;
    Complex* z = fftWork_.data();
    for (uint32_t size = 2; size <= n; size *= 2) {
        const uint32_t half = size / 2, stride = n / size;
        for (uint32_t g = 0; g < n; g += size) {
            for (uint32_t k = 0; k < half; ++k) {
                const Complex w = twiddles_[k * stride];
                Complex& lo = z[g + k];
                Complex& hi = z[g + k + half];
                const Complex t{hi.re * w.re - hi.im * w.im, hi.re * w.im + hi.im * w.re};
                hi = {lo.re - t.re, lo.im - t.im};
                lo = {lo.re + t.re, lo.im + t.im};
            }
        }
    }
}

// Packs even samples as real and odd as imaginary parts, so one transform of size N handles 2N
// real samples. Bins 0 and N are purely real and handled apart, as the mirrored index would run
// past the end for k = 0.
void EchoCanceller::forward(const float* x, Complex* out) {
    const uint32_t n = n_;
    Complex* z = fftWork_.data();
    for (uint32_t j = 0; j < n; ++j) z[bitReverse_[j]] = {x[2 * j], x[2 * j + 1]};
    complexFft();
    out[0] = {z[0].re + z[0].im, 0};
    out[n] = {z[0].re - z[0].im, 0};
    for (uint32_t k = 1; k < n; ++k) {
        const Complex a = z[k], c = z[n - k];
        const Complex e{(a.re + c.re) * 0.5f, (a.im - c.im) * 0.5f};
        // (a - conj(c)) x (-i / 2)
        const Complex o{(a.im + c.im) * 0.5f, -(a.re - c.re) * 0.5f};
        const Complex t = splitTwiddles_[k];
        out[k] = {e.re + t.re * o.re - t.im * o.im, e.im + t.re * o.im + t.im * o.re};
    }
}

// Undoes the split, then gets an inverse from the forward transform by conjugating before and
// after it. The 1 / N scale makes this the exact counterpart of forward(), up to rounding.
void EchoCanceller::inverse(const Complex* in, float* x) {
    const uint32_t n = n_;
    Complex* z = fftWork_.data();
    for (uint32_t k = 0; k < n; ++k) {
        const Complex a = in[k], c = in[n - k];
        const Complex e{(a.re + c.re) * 0.5f, (a.im - c.im) * 0.5f};
        const Complex diff{(a.re - c.re) * 0.5f, (a.im + c.im) * 0.5f};
        // i x conj(t) x diff
        const Complex t{splitTwiddles_[k].re, -splitTwiddles_[k].im};
        const Complex td{t.re * diff.re - t.im * diff.im, t.re * diff.im + t.im * diff.re};
        const Complex o{-td.im, td.re};
        z[bitReverse_[k]] = {e.re + o.re, -(e.im + o.im)};
    }
    complexFft();
    const float scale = 1.0f / float(n);
    for (uint32_t k = 0; k < n; ++k) {
        x[2 * k] = z[k].re * scale;
        x[2 * k + 1] = -z[k].im * scale;
    }
}

}  // namespace kelvo::dsp
