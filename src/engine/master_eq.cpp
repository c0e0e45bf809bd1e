// The ten-band master EQ.
#include "engine/master_eq.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <utility>

#include <immintrin.h>

#include "engine/dsp.h"
#include "engine/target_region.h"

namespace kelvo::dsp {
namespace {

using Section = MasterEqDesign::Section;

// A 1.7-octave peaking section (the constant is ln 2 / 2 × 1.7).
Section peaking(double centreHz, double gainDb, double rate) {
    const double w = 2.0 * M_PI * std::min(0.45 * rate, centreHz) / rate;
    const double a = std::pow(10.0, gainDb / 40.0);
    const double sw = std::sin(w);
    const double alpha = sw * std::sinh(0.5891751034759535 * w / sw);
    const double a0 = 1.0 + alpha / a;
    Section s;
    s.b0 = (1.0 + alpha * a) / a0;
    s.b1 = s.a1 = -2.0 * std::cos(w) / a0;
    s.b2 = (1.0 - alpha * a) / a0;
    s.a2 = (1.0 - alpha / a) / a0;
    return s;
}

double responseDb(const Section& s, double w) {
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    const std::complex<double> h = (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
    return 20.0 * std::log10(std::abs(h));
}

// Solves m × x = b in place by Gaussian elimination with partial pivoting.
void solve(double m[kMasterEqBands][kMasterEqBands], double b[kMasterEqBands], double x[kMasterEqBands]) {
    constexpr int n = kMasterEqBands;
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
        if (pivot != col) {
            std::swap_ranges(m[col], m[col] + n, m[pivot]);
            std::swap(b[col], b[pivot]);
        }
        for (int r = col + 1; r < n; ++r) {
            const double f = m[r][col] / m[col][col];
            for (int c = col; c < n; ++c) m[r][c] -= f * m[col][c];
            b[r] -= f * b[col];
        }
    }
    for (int r = n - 1; r >= 0; --r) {
        double sum = b[r];
        for (int c = r + 1; c < n; ++c) sum -= m[r][c] * x[c];
        x[r] = sum / m[r][r];
    }
}

}  // namespace

MasterEqDesign designMasterEq(const float gains[kMasterEqBands], double rate) {
    MasterEqDesign design;
    double targets[kMasterEqBands];
    bool allZero = true;
    for (int k = 0; k < kMasterEqBands; ++k) {
        const double g = std::isfinite(gains[k]) ? static_cast<double>(gains[k]) : 0.0;
        targets[k] = std::clamp(g, -24.0, 24.0);
        allZero = allZero && targets[k] == 0.0;
    }
    if (allZero) return design;
    design.flat = false;

    double g[kMasterEqBands];
    std::copy(std::begin(targets), std::end(targets), g);
    for (int pass = 0; pass < 4; ++pass) {
        double m[kMasterEqBands][kMasterEqBands];
        for (int band = 0; band < kMasterEqBands; ++band) {
            // A unit response needs a gain to divide by: tiny gains stand in as ±0.5 dB.
            const double used = std::fabs(g[band]) < 0.5 ? (g[band] < 0 ? -0.5 : 0.5) : g[band];
            const Section s = peaking(kMasterEqCentres[band], used, rate);
            for (int r = 0; r < kMasterEqBands; ++r)
                m[r][band] = responseDb(s, 2.0 * M_PI * kMasterEqCentres[r] / rate) / used;
        }
        double b[kMasterEqBands];
        std::copy(std::begin(targets), std::end(targets), b);
        double next[kMasterEqBands];
        solve(m, b, next);
        for (int band = 0; band < kMasterEqBands; ++band)
            g[band] = std::isfinite(next[band]) ? std::clamp(next[band], -40.0, 40.0) : 0.0;
    }
    for (int band = 0; band < kMasterEqBands; ++band) {
        design.sections[band] = peaking(kMasterEqCentres[band], g[band], rate);
        design.gains[band] = g[band];
    }
    return design;
}

double masterEqResponseDb(const MasterEqDesign& design, double hz, double rate) {
    double db = 0;
    for (const Section& s : design.sections) db += responseDb(s, 2.0 * M_PI * hz / rate);
    return db;
}

namespace {

void coefficientsOf(const MasterEqDesign& design, std::array<double, 5 * kMasterEqBands>& out) {
    for (int k = 0; k < kMasterEqBands; ++k) {
        const Section& s = design.sections[k];
        out[5 * k + 0] = s.b0;
        out[5 * k + 1] = s.b1;
        out[5 * k + 2] = s.b2;
        out[5 * k + 3] = s.a1;
        out[5 * k + 4] = s.a2;
    }
}

void identity(std::array<double, 5 * kMasterEqBands>& c) {
    c.fill(0.0);
    for (int k = 0; k < kMasterEqBands; ++k) c[5 * k] = 1.0;
}

}  // namespace

void loadMasterEq(RunningMasterEq& eq, const MasterEqDesign& design, bool atOnce) {
    eq.target = design;
    if (atOnce) {
        coefficientsOf(design, eq.current);
        eq.increment.fill(0.0);
        eq.rampCount = 0;
        eq.active = !design.flat;
        if (design.flat) eq.state.fill(0.0);
        return;
    }
    if (!eq.active && design.flat) return;
    if (!eq.active) {
        identity(eq.current);
        eq.active = true;
    }
    std::array<double, 5 * kMasterEqBands> goal;
    coefficientsOf(design, goal);
    for (std::size_t i = 0; i < goal.size(); ++i)
        eq.increment[i] = (goal[i] - eq.current[i]) / RunningMasterEq::kRampFrames;
    eq.rampCount = RunningMasterEq::kRampFrames;
}

void masterEqFrame(RunningMasterEq& eq, float& left, float& right) {
    if (!eq.active) return;
    if (eq.rampCount > 0) {
        if (--eq.rampCount == 0) coefficientsOf(eq.target, eq.current);
        else
            for (std::size_t i = 0; i < eq.current.size(); ++i) eq.current[i] += eq.increment[i];
    }
    // Both channels side by side (lane 0 left, lane 1 right), each lane with one channel's steps.
    using Two = double __attribute__((vector_size(16)));
    using TwoInts = std::int64_t __attribute__((vector_size(16)));
    const auto flushed = [](Two v) {
        const Two magnitude = (Two)((TwoInts)v & 0x7fffffffffffffff);
        return (Two)((TwoInts)v & ~(TwoInts)(magnitude < 1e-30));
    };
    double* zl = &eq.state[0];
    double* zr = &eq.state[2 * kMasterEqBands];
    Two x = {left, right};
    for (int k = 0; k < kMasterEqBands; ++k) {
        const double* c = &eq.current[5 * k];
        const Two z1 = {zl[2 * k], zr[2 * k]}, z2 = {zl[2 * k + 1], zr[2 * k + 1]};
        const Two y = c[0] * x + z1;
        const Two n1 = flushed(z2 + c[1] * x - c[3] * y);
        const Two n2 = flushed(c[2] * x - c[4] * y);
        zl[2 * k] = n1[0];
        zr[2 * k] = n1[1];
        zl[2 * k + 1] = n2[0];
        zr[2 * k + 1] = n2[1];
        x = y;
    }
    left = static_cast<float>(x[0]);
    right = static_cast<float>(x[1]);
    if (eq.rampCount == 0 && eq.target.flat) {
        eq.active = false;
        eq.state.fill(0.0);
    }
}

void takeEqState(const RunningMasterEq& eq, MasterEqRunState& run) {
    for (int k = 0; k < kMasterEqBands; ++k) {
        run.z1[k] = MasterEqRunState::Two{eq.state[2 * k], eq.state[2 * kMasterEqBands + 2 * k]};
        run.z2[k] = MasterEqRunState::Two{eq.state[2 * k + 1], eq.state[2 * kMasterEqBands + 2 * k + 1]};
    }
}

void giveEqState(const MasterEqRunState& run, RunningMasterEq& eq) {
    for (int k = 0; k < kMasterEqBands; ++k) {
        eq.state[2 * k] = run.z1[k][0];
        eq.state[2 * kMasterEqBands + 2 * k] = run.z1[k][1];
        eq.state[2 * k + 1] = run.z2[k][0];
        eq.state[2 * kMasterEqBands + 2 * k + 1] = run.z2[k][1];
    }
}

void masterEqRunFrame(RunningMasterEq& eq, MasterEqRunState& run, float& left, float& right) {
    if (!eq.active) return;
    if (eq.rampCount > 0) {
        if (--eq.rampCount == 0) coefficientsOf(eq.target, eq.current);
        else
            for (std::size_t i = 0; i < eq.current.size(); ++i) eq.current[i] += eq.increment[i];
    }
    using Two = MasterEqRunState::Two;
    using TwoInts = std::int64_t __attribute__((vector_size(16)));
    const auto flushed = [](Two v) {
        const Two magnitude = (Two)((TwoInts)v & 0x7fffffffffffffff);
        return (Two)((TwoInts)v & ~(TwoInts)(magnitude < 1e-30));
    };
    Two x = {left, right};
    for (int k = 0; k < kMasterEqBands; ++k) {
        const double* c = &eq.current[5 * k];
        const Two y = c[0] * x + run.z1[k];
        run.z1[k] = flushed(run.z2[k] + c[1] * x - c[3] * y);
        run.z2[k] = flushed(c[2] * x - c[4] * y);
        x = y;
    }
    left = static_cast<float>(x[0]);
    right = static_cast<float>(x[1]);
    if (eq.rampCount == 0 && eq.target.flat) {
        eq.active = false;
        for (int k = 0; k < kMasterEqBands; ++k) run.z1[k] = run.z2[k] = Two{};
    }
}

namespace {

// The wavefront's steps while every section is busy, two sections to a register where the
// processor has the wider ones: lanes 0 and 1 section 2j's left and right, lanes 2 and 3 section
// 2j + 1's. Each lane takes the steps the narrow form takes, so the samples are the same.
TARVEL_TARGET_BEGIN("avx2")

using FourDoubles = double __attribute__((vector_size(32)));
using FourLongs = std::int64_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline FourDoubles wideFlushed(FourDoubles v) {
    const FourDoubles magnitude = (FourDoubles)((FourLongs)v & 0x7fffffffffffffff);
    return (FourDoubles)((FourLongs)v & ~(FourLongs)(magnitude < 1e-30));
}

[[gnu::always_inline]] inline FourDoubles pairOf(MasterEqRunState::Two low, MasterEqRunState::Two high) {
    return FourDoubles(_mm256_insertf128_pd(_mm256_castpd128_pd256(__m128d(low)), __m128d(high), 1));
}
[[gnu::always_inline]] inline MasterEqRunState::Two lowOf(FourDoubles v) {
    return MasterEqRunState::Two(_mm256_castpd256_pd128(__m256d(v)));
}
[[gnu::always_inline]] inline MasterEqRunState::Two highOf(FourDoubles v) {
    return MasterEqRunState::Two(_mm256_extractf128_pd(__m256d(v), 1));
}

// One step of pair j: both its sections or, where one of them has no frame at the step, the other
// alone (Keep 1 the low half, 2 the high), the idle half keeping its state. The idle half's input
// came from a section idle the step before, and its output goes to one idle the step after.
template <int Keep>
[[gnu::always_inline]] inline FourDoubles widePair(const FourDoubles* c, FourDoubles& w1, FourDoubles& w2, FourDoubles x) {
    const FourDoubles y = c[0] * x + w1;
    const FourDoubles n1 = wideFlushed(w2 + c[1] * x - c[3] * y);
    const FourDoubles n2 = wideFlushed(c[2] * x - c[4] * y);
    if constexpr (Keep == 3) {
        w1 = n1;
        w2 = n2;
    } else {
        constexpr int taken = Keep == 1 ? 0x3 : 0xc;
        w1 = FourDoubles(_mm256_blend_pd(__m256d(w1), __m256d(n1), taken));
        w2 = FourDoubles(_mm256_blend_pd(__m256d(w2), __m256d(n2), taken));
    }
    return y;
}

// Pairs First .. Last of one step, pair Half (if any) with only the half Keep.
template <int First, int Last, int Half, int Keep>
[[gnu::always_inline]] inline void wideStep(const FourDoubles (*c)[5], FourDoubles* w1, FourDoubles* w2,
                                            const FourDoubles* x, FourDoubles* y) {
    [&]<int... J>(std::integer_sequence<int, J...>) {
        ((y[First + J] = widePair<First + J == Half ? Keep : 3>(c[First + J], w1[First + J], w2[First + J], x[First + J])),
         ...);
    }(std::make_integer_sequence<int, Last - First + 1>{});
}

// Section b's next input is section b - 1's output; section 0's `next`.
[[gnu::always_inline]] inline void wideShift(FourDoubles* x, const FourDoubles* y, MasterEqRunState::Two next) {
    x[0] = pairOf(next, lowOf(y[0]));
#pragma GCC unroll 4
    for (int j = 1; j < kMasterEqBands / 2; ++j)
        x[j] = FourDoubles(_mm256_permute2f128_pd(__m256d(y[j - 1]), __m256d(y[j]), 0x21));
}

// The whole wavefront of n >= kMasterEqBands - 1 frames, two sections to a register: the first
// nine steps start the sections one by one and the last nine end them, every section busy between.
void wideRun(const double* current, MasterEqRunState::Two* z1, MasterEqRunState::Two* z2, float* left, float* right,
             int n) {
    using Two = MasterEqRunState::Two;
    constexpr int kPairs = kMasterEqBands / 2;
    constexpr int kLast = kMasterEqBands - 1;
    static_assert(kPairs == 5, "the steps below name the five pairs");
    FourDoubles c[kPairs][5], w1[kPairs], w2[kPairs], x[kPairs] = {}, y[kPairs] = {};
    for (int j = 0; j < kPairs; ++j) {
        for (int i = 0; i < 5; ++i) {
            const double low = current[5 * (2 * j) + i], high = current[5 * (2 * j + 1) + i];
            c[j][i] = FourDoubles{low, low, high, high};
        }
        w1[j] = pairOf(z1[2 * j], z1[2 * j + 1]);
        w2[j] = pairOf(z2[2 * j], z2[2 * j + 1]);
    }
    const auto frame = [&](int t) { return t < n ? Two{left[t], right[t]} : Two{}; };
    x[0] = pairOf(frame(0), Two{});
    // Step t: section b takes frame t - b where 0 <= t - b < n. Steps 0 .. 8: pairs 0 .. t / 2,
    // pair t / 2 with its low half alone where t is even.
    [&]<int... T>(std::integer_sequence<int, T...>) {
        ((wideStep<0, T / 2, T % 2 == 0 ? T / 2 : -1, 1>(c, w1, w2, x, y), wideShift(x, y, frame(T + 1))), ...);
    }(std::make_integer_sequence<int, kLast>{});
    for (int t = kLast; t < n; ++t) {
        wideStep<0, kPairs - 1, -1, 3>(c, w1, w2, x, y);
        const Two out = highOf(y[kPairs - 1]);
        left[t - kLast] = static_cast<float>(out[0]);
        right[t - kLast] = static_cast<float>(out[1]);
        wideShift(x, y, frame(t + 1));
    }
    // Steps n + s, s = 0 .. 8: pairs (s + 1) / 2 .. 4, pair s / 2 with its high half alone where s
    // is even.
    [&]<int... S>(std::integer_sequence<int, S...>) {
        (
            [&] {
                wideStep<(S + 1) / 2, kPairs - 1, S % 2 == 0 ? S / 2 : -1, 2>(c, w1, w2, x, y);
                const Two out = highOf(y[kPairs - 1]);
                left[n + S - kLast] = static_cast<float>(out[0]);
                right[n + S - kLast] = static_cast<float>(out[1]);
                wideShift(x, y, Two{});
            }(),
            ...);
    }(std::make_integer_sequence<int, kLast>{});
    for (int j = 0; j < kPairs; ++j) {
        z1[2 * j] = lowOf(w1[j]);
        z1[2 * j + 1] = highOf(w1[j]);
        z2[2 * j] = lowOf(w2[j]);
        z2[2 * j + 1] = highOf(w2[j]);
    }
}

TARVEL_TARGET_END

}  // namespace

bool wideMasterEq() {
    return dsp::kAvx2;
}

void masterEqRun(RunningMasterEq& eq, MasterEqRunState& run, float* left, float* right, int n) {
    masterEqRun(eq, run, left, right, n, wideMasterEq());
}

void masterEqRun(RunningMasterEq& eq, MasterEqRunState& run, float* left, float* right, int n, bool wide) {
    if (!eq.active) return;
    // Mid-ramp the coefficients move each frame, and a flat target switches the EQ off.
    if (eq.rampCount > 0 || eq.target.flat) {
        for (int k = 0; k < n; ++k) masterEqRunFrame(eq, run, left[k], right[k]);
        return;
    }
    if (wide && n >= kMasterEqBands - 1) {
        wideRun(eq.current.data(), run.z1, run.z2, left, right, n);
        return;
    }
    using Two = MasterEqRunState::Two;
    using TwoInts = std::int64_t __attribute__((vector_size(16)));
    const auto flushed = [](Two v) {
        const Two magnitude = (Two)((TwoInts)v & 0x7fffffffffffffff);
        return (Two)((TwoInts)v & ~(TwoInts)(magnitude < 1e-30));
    };
    // The steady coefficients, each in both lanes.
    Two c[5 * kMasterEqBands];
    for (int i = 0; i < 5 * kMasterEqBands; ++i) c[i] = Two{eq.current[i], eq.current[i]};
    Two z1[kMasterEqBands], z2[kMasterEqBands];
    for (int b = 0; b < kMasterEqBands; ++b) {
        z1[b] = run.z1[b];
        z2[b] = run.z2[b];
    }
    const auto section = [&](int b, Two x) {
        const Two* cb = c + 5 * b;
        const Two y = cb[0] * x + z1[b];
        z1[b] = flushed(z2[b] + cb[1] * x - cb[3] * y);
        z2[b] = flushed(cb[2] * x - cb[4] * y);
        return y;
    };
    // A wavefront: at step t section b takes frame t - b, so the ten sections of a step are
    // independent and overlap, where frame by frame each waits for the one before. Each section
    // still takes its frames in order, with the same arithmetic.
    constexpr int kLast = kMasterEqBands - 1;
    Two in[kMasterEqBands];  // in[b]: section b's input for its next frame
    const auto step = [&](int t, int lo, int hi) {
#pragma GCC unroll 10
        for (int b = hi; b >= lo; --b) {
            const Two y = section(b, in[b]);
            if (b < kLast) {
                in[b + 1] = y;
            } else {
                left[t - kLast] = static_cast<float>(y[0]);
                right[t - kLast] = static_cast<float>(y[1]);
            }
        }
    };
    int t = 0;
    for (; t < std::min(n, kLast); ++t) {
        in[0] = Two{left[t], right[t]};
        step(t, 0, t);
    }
    for (; t < n; ++t) {
        in[0] = Two{left[t], right[t]};
        step(t, 0, kLast);
    }
    for (; t < n + kLast; ++t) step(t, std::max(0, t - n + 1), std::min(kLast, t));
    for (int b = 0; b < kMasterEqBands; ++b) {
        run.z1[b] = z1[b];
        run.z2[b] = z2[b];
    }
}

}  // namespace kelvo::dsp
