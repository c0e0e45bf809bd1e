// The engine's small DSP building blocks: filters, delay lines, generator, sine, soft clip, arenas.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "platform/large_blocks.h"

namespace kelvo::dsp {

inline constexpr float kPi = 3.14159265358979f;
inline constexpr float kTwoPi = 6.28318530717959f;

// A value no source holds.
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline bool present(float v) { return !std::isnan(v); }
inline float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
// Equal to the bit: a -0 is not a 0, and a NaN matches its own bits. A value made from one input
// stands for one made from the same bits; an integer compare, where a float one takes more steps.
inline bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
inline bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Whether the processor has AVX2 (the three-operand encoding, eight-lane vectors), made once at
// load: a function's own static would have every sample pass its guard. Read before it is made,
// it says no, and the plain forms give the same bits.
inline const bool kAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// What a function was last taken of and gave: a control step whose input holds calls nothing.
// A NaN input is never held, so it is taken each time.
struct Kept {
    float of = kNaN, value = 0;
    template <typename F>
    float operator()(float x, F f) {
        if (x != of) {
            of = x;
            value = f(x);
        }
        return value;
    }
};

// Magnitudes below 1e-20 are stored as 0 so feedback loops never crawl through denormals.
inline float flush(float x) { return std::fabs(x) < 1e-20f ? 0.0f : x; }

// Clamps a value where it enters; NaN and -inf go to the lower bound, +inf to the upper.
inline float bounded(float x, float lo, float hi) {
    if (!(x >= lo)) return lo;  // also catches NaN
    return x > hi ? hi : x;
}

// An audio sample entering an effect: a non-finite value becomes silence and anything beyond
// ±1000 (60 dB above full scale) is limited, so one bad sample cannot poison a feedback loop.
inline float sample(float x) {
    if (!std::isfinite(x)) return 0.0f;
    return std::clamp(x, -1000.0f, 1000.0f);
}

// The rate a core runs at: finite, limited to 8 kHz..384 kHz; NaN or infinite reads as 48 kHz.
inline float coreRate(double rate) {
    if (!std::isfinite(rate)) return 48000.0f;
    return static_cast<float>(std::clamp(rate, 8000.0, 384000.0));
}

// One-pole coefficient for a time constant of `seconds` at `rate`, applied every `frames` frames.
inline float onePole(float seconds, float rate, float frames = 1.0f) {
    return 1.0f - std::exp(-frames / (seconds * rate));
}

// Polynomial sine of a phase in cycles (error below 4e-6 over the whole cycle).
inline float psin(float p) {
    float t = p - std::floor(p + 0.5f);
    if (t > 0.25f) t = 0.5f - t;
    else if (t < -0.25f) t = -0.5f - t;
    const float x = kTwoPi * t;
    const float x2 = x * x;
    return x * (1.0f - x2 / 6.0f * (1.0f - x2 / 20.0f * (1.0f - x2 / 42.0f * (1.0f - x2 / 72.0f))));
}

using Four = float __attribute__((vector_size(16)));
using FourInts = std::int32_t __attribute__((vector_size(16)));

// Lane-wise select: a where the mask is set, else b.
inline Four select4(FourInts mask, Four a, Four b) { return (Four)(((FourInts)a & mask) | ((FourInts)b & ~mask)); }
// Four floats from memory and back, at any alignment.
inline Four load4(const float* p) {
    Four v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store4(float* p, Four v) { std::memcpy(p, &v, sizeof v); }
// flush lane by lane, to the bit.
inline Four flush4(Four x) { return select4((Four)((FourInts)x & 0x7fffffff) < 1e-20f, Four{}, x); }
// finiteOr and std::clamp lane by lane (the same results, signed zeros included).
inline Four finiteOr4(Four v, float fallback) {
    const Four any = {fallback, fallback, fallback, fallback};
    return select4((Four)((FourInts)v & 0x7fffffff) <= std::numeric_limits<float>::max(), v, any);
}
inline Four clamp4(Four v, float lo, float hi) {
    const Four low = {lo, lo, lo, lo}, high = {hi, hi, hi, hi};
    return select4(v < lo, low, select4(hi < v, high, v));
}

// Both channels' first n samples times one gain, four at a time (each product as the scalar one).
[[gnu::always_inline]] inline void scalePair(float* left, float* right, float gain, int n) {
    const Four g = {gain, gain, gain, gain};
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        store4(left + k, load4(left + k) * g);
        store4(right + k, load4(right + k) * g);
    }
    for (; k < n; ++k) {
        left[k] *= gain;
        right[k] *= gain;
    }
}

// Every one of the first n values is finite; four at a time.
inline bool finiteRun(const float* values, int n) {
    FourInts infinite = {0, 0, 0, 0};
    int k = 0;
    for (; k + 4 <= n; k += 4)
        infinite |= ~((Four)((FourInts)load4(values + k) & 0x7fffffff) <= std::numeric_limits<float>::max());
    bool finite = (infinite[0] | infinite[1] | infinite[2] | infinite[3]) == 0;
    for (; k < n; ++k) finite = finite && std::fabs(values[k]) <= std::numeric_limits<float>::max();
    return finite;
}

// Every one of the first n values has the first's bits; four at a time.
inline bool heldRun(const float* values, int n) {
    const FourInts first = FourInts{} + std::bit_cast<std::int32_t>(values[0]);
    FourInts differ = {0, 0, 0, 0};
    int k = 0;
    for (; k + 4 <= n; k += 4) differ |= (FourInts)load4(values + k) ^ first;
    bool held = (differ[0] | differ[1] | differ[2] | differ[3]) == 0;
    for (; k < n; ++k) held = held && std::bit_cast<std::int32_t>(values[k]) == first[0];
    return held;
}

// psin of four phases at once. Every lane takes psin's steps in psin's order, so each result has
// psin's bits; the four divisions of the series then share one divider pass.
inline Four psin4(Four p) {
    const Four a = p + 0.5f;
    // floor(a): the truncation, one lower where it rounded up; from 2^23 up (and NaN, inf) a is whole.
    const Four truncated = __builtin_convertvector(__builtin_convertvector(a, FourInts), Four);
    const Four one = {1.0f, 1.0f, 1.0f, 1.0f};
    const Four stepped = truncated - (Four)((FourInts)one & (truncated > a));
    Four t = p - select4((Four)((FourInts)a & 0x7fffffff) < 8388608.0f, stepped, a);
    t = select4(t > 0.25f, 0.5f - t, select4(t < -0.25f, -0.5f - t, t));
    const Four x = kTwoPi * t;
    const Four x2 = x * x;
    return x * (1.0f - x2 / 6.0f * (1.0f - x2 / 20.0f * (1.0f - x2 / 42.0f * (1.0f - x2 / 72.0f))));
}

// wrap01 of four phases at once, lane by lane the same result (std::floor as psin4 takes it).
inline Four wrap01x4(Four p) {
    const Four truncated = __builtin_convertvector(__builtin_convertvector(p, FourInts), Four);
    const Four one = {1.0f, 1.0f, 1.0f, 1.0f};
    const Four stepped = truncated - (Four)((FourInts)one & (truncated > p));
    const Four whole = select4((Four)((FourInts)p & 0x7fffffff) < 8388608.0f, stepped, p);
    return select4(p >= 1.0f, p - whole, p);
}

// The saturation curve x (x² + 27) / (9 x² + 27), written once for a float or four lanes: each
// lane takes the float's steps, so it gets the float's bits. (Eight lanes pass by value only
// inside the AVX2 regions, which keep their own copy.) It reaches ±1
// at ±3 and turns back past them; softClip bounds its input there.
template <typename L>
[[gnu::always_inline]] inline L saturationCurve(L x) {
    const L x2 = x * x;
    return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
}

// Soft saturator; reaches ±1 at ±3 and stays there.
inline float softClip(float x) { return saturationCurve(std::clamp(x, -3.0f, 3.0f)); }

// std::round (halves away from zero) without the library call the baseline instruction set needs
// for it. Floats from 2^23 up are whole already; the difference a - t is exact.
inline float roundHalfAway(float x) {
    const float a = std::fabs(x);
    if (!(a < 8388608.0f)) return x;
    float t = static_cast<float>(static_cast<std::int32_t>(a));
    if (a - t >= 0.5f) t += 1.0f;
    return std::copysign(t, x);
}

inline float wrap01(float p) { return p >= 1.0f ? p - std::floor(p) : p; }

// 32-bit xorshift (13, 17, 5); effect cores each own one with a fixed seed.
struct Xorshift {
    std::uint32_t state = 0x9e3779b9u;

    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    float uniform() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
    float bipolar() { return 2.0f * uniform() - 1.0f; }
};

// Trapezoidal state-variable filter. Callers limit f (most to 5 Hz..0.45 fs) before design.
struct Svf {
    float k = 1.4142135f;
    float a1 = 0, a2 = 0, a3 = 0;
    float s1 = 0, s2 = 0;
    float lp = 0, bp = 0, hp = 0;  // outputs of the last tick

    void design(float hz, float rate, float damping = 1.4142135f) {
        const float g = std::tan(kPi * hz / rate);
        k = damping;
        a1 = 1.0f / (g * (g + k) + 1.0f);
        a2 = g * a1;
        a3 = g * a2;
    }
    void tick(float x) {
        const float t = x - s2;
        bp = a1 * s1 + a2 * t;
        lp = s2 + a2 * s1 + a3 * t;
        s1 = flush(2.0f * bp - s1);
        s2 = flush(2.0f * lp - s2);
        hp = x - k * bp - lp;
    }
    float lowPass(float x) {
        tick(x);
        return lp;
    }
    float highPass(float x) {
        tick(x);
        return hp;
    }
    void reset() { s1 = s2 = lp = bp = hp = 0; }
};

// Storage that cores carve their lines from. With no base it only counts, so a caller can size
// one shared block for several cores before building them against it.
struct FloatArena {
    float* base = nullptr;
    std::size_t capacity = 0;
    std::size_t used = 0;

    float* take(std::size_t count) {
        float* p = base ? base + used : nullptr;
        used += count;
        if (base && used > capacity) throw std::length_error("effect arena too small");
        return p;
    }
};

inline std::size_t nextPowerOfTwo(std::size_t n) {
    std::size_t p = 16;
    while (p < n) p <<= 1;
    return p;
}

// Ring of a power-of-two number of floats with 4-point Hermite reads.
struct DelayLine {
    float* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t mask = 0;
    std::uint32_t writeIndex = 0;

    // Takes the smallest power of two, at least 16, not below `minLength`.
    void carve(FloatArena& arena, std::size_t minLength) {
        size = static_cast<std::uint32_t>(nextPowerOfTwo(minLength));
        mask = size - 1;
        data = arena.take(size);
        writeIndex = 0;
    }
    void clear() {
        if (data) std::memset(data, 0, sizeof(float) * size);
        writeIndex = 0;
    }
    void write(float x) {
        data[writeIndex] = flush(x);
        writeIndex = (writeIndex + 1) & mask;
    }
    // The sample written `back` writes ago (0 is the newest).
    float at(std::uint32_t back) const { return data[(writeIndex - 1 - back) & mask]; }
    float maxPosition() const { return static_cast<float>(size) - 5.0f; }
    // A read `back` samples back moves a sample further every frame; by the time it gets there
    // the line is long out of cache (every core's lines pass in between), so ask for the next
    // cache line early. Only a hint: the samples do not change.
    void prefetch(std::uint32_t back) const { __builtin_prefetch(data + ((writeIndex + 15 - back) & mask)); }

    // Position g in samples back from the newest, limited to 1..size - 5.
    float read(float g) const {
        g = std::clamp(g, 1.0f, maxPosition());
        const float fi = std::floor(g);
        const float t = g - fi;
        const auto i = static_cast<std::uint32_t>(fi);
        const float ym1 = at(i - 1), y0 = at(i), y1 = at(i + 1), y2 = at(i + 2);
        prefetch(i);
        return y0 + t * ((y1 - ym1) * 0.5f +
                         t * (ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2 + t * (1.5f * (y0 - y1) + (y2 - ym1) * 0.5f)));
    }
    // Linear read at position g, limited to 0..size - 5 (0 is the newest sample).
    float readLinear(float g) const {
        g = std::clamp(g, 0.0f, maxPosition());
        const float fi = std::floor(g);
        const float t = g - fi;
        const auto i = static_cast<std::uint32_t>(fi);
        const float y0 = at(i);
        prefetch(i);
        return y0 + t * (at(i + 1) - y0);
    }
};

// Heap storage of one core when it does not share an arena; allocated once, at construction.
// A megabyte and more sits on huge pages: a reverb's taps reach across its lines every frame,
// and zeroed on fresh small pages it faulted page by page.
class OwnedStorage {
public:
    OwnedStorage() = default;
    explicit OwnedStorage(std::size_t count) { allocate(count); }
    ~OwnedStorage() { std::free(data_); }
    OwnedStorage(const OwnedStorage&) = delete;
    OwnedStorage& operator=(const OwnedStorage&) = delete;

    // Construction time only: replaces the storage with `count` zeroed floats.
    void allocate(std::size_t count) {
        std::free(data_);
        data_ = nullptr;
        count_ = 0;
        if (count == 0) return;
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(float)) throw std::bad_array_new_length();
        const std::size_t bytes = count * sizeof(float);
        void* block = bytes >= platform::kLargeBlockBytes ? platform::allocateLarge(bytes) : std::malloc(bytes);
        if (block == nullptr) throw std::bad_alloc();
        data_ = static_cast<float*>(block);
        std::fill_n(data_, count, 0.0f);
        count_ = count;
    }
    FloatArena arena() const { return FloatArena{data_, count_, 0}; }
    std::size_t count() const { return count_; }

private:
    float* data_ = nullptr;
    std::size_t count_ = 0;
};

}  // namespace kelvo::dsp
