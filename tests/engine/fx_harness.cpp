// Runs any send-effect core over a signal in 128-frame blocks, for the engine tests.
#include "engine/fx_harness.h"

#include <algorithm>
#include <cmath>

#include "support/alloc_counter.h"

namespace kelvo::test {

// The settings arrive by value, so what a hook changes stays in force for the later blocks but
// never reaches the caller's copy.
RunResult runCore(int kind, SendEffect fx, const Stereo& in, double rate, float bpm, const BlockHook& hook) {
    AnyCore core(kind, rate);
    RunResult result;
    result.out = Stereo(in.frames());
    const std::size_t frames = in.frames();
    // Counting starts only once the core and the output buffers exist, so their setup is left out,
    // while a hook that allocates is counted.
    AllocationScope scope;
    int block = 0;
    for (std::size_t at = 0; at < frames; at += 128, ++block) {
        if (hook) hook(block, fx);
        // The last block may be short: 300 frames run as 128, 128 and 44.
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(128, frames - at));
        core.process(fx, bpm, in.left.data() + at, in.right.data() + at, result.out.left.data() + at,
                     result.out.right.data() + at, n);
    }
    result.allocations = scope.count();
    return result;
}

Stereo impulse(std::size_t frames, float level, bool leftOnly) {
    Stereo s(frames);
    s.left[0] = level;
    if (!leftOnly) s.right[0] = level;
    return s;
}

Stereo noiseBurst(std::size_t frames, std::size_t burst, float level, std::uint32_t seed) {
    Stereo s(frames);
    dsp::Xorshift random{seed};
    for (std::size_t i = 0; i < std::min(burst, frames); ++i) {
        // Both channels draw in turn from one generator, so they differ from each other, yet the
        // same seed gives the same burst again.
        s.left[i] = level * random.bipolar();
        s.right[i] = level * random.bipolar();
    }
    return s;
}

Stereo sine(std::size_t frames, float hz, float level, double rate) {
    Stereo s(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto v = static_cast<float>(level * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
        s.left[i] = v;
        s.right[i] = v;
    }
    return s;
}

double rt60(const Stereo& out, double rate, std::size_t start) {
    const std::size_t n = out.frames();
    // The extra last entry stays zero and starts the backward sum. The start must not exceed the
    // frame count, or the unsigned size wraps.
    std::vector<double> tail(n - start + 1, 0.0);
    for (std::size_t i = n; i-- > start;) {
        const double m = 0.5 * (out.left[i] + out.right[i]);
        tail[i - start] = tail[i - start + 1] + m * m;
    }
    const double total = tail[0];
    // Zero doubles as "not found", which works because entry 0 is the total itself, at 0 dB, and
    // so is no crossing. Silence reaches neither level and gives -1.
    std::size_t at5 = 0, at25 = 0;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        const double db = 10.0 * std::log10(std::max(tail[i], 1e-300) / total);
        if (at5 == 0 && db <= -5.0) at5 = i;
        if (db <= -25.0) {
            at25 = i;
            break;
        }
    }
    if (at5 == 0 || at25 == 0) return -1;
    return 3.0 * static_cast<double>(at25 - at5) / rate;  // 20 dB measured, 60 dB extrapolated
}

double energy(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double e = 0;
    for (std::size_t i = from; i < std::min(to, x.size()); ++i) e += static_cast<double>(x[i]) * x[i];
    return e;
}

// On equal magnitudes the earliest index wins, and an empty range gives back its start.
std::size_t peakIndex(const std::vector<float>& x, std::size_t from, std::size_t to) {
    std::size_t best = from;
    for (std::size_t i = from; i < std::min(to, x.size()); ++i)
        if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
    return best;
}

}  // namespace kelvo::test
