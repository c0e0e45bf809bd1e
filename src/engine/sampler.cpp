// Sampler playback: the SAMPLER engine's read head over a Sample in the engine's sample slots.
#include "engine/sampler.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp.h"
#include "engine/engine_state.h"
#include "engine/kind_input.h"

namespace kelvo {
namespace {

// Bounds the cost of searchJoin: a full window of 480 frames either way is 321 coarse scores,
// three frames apart, of 64 reads each.
constexpr int kSearchReach = 480;  // frames either side of the grain's centre
constexpr int kReferenceLength = 64;

// One render's view of the Sample and the Track's region and loop.
struct Region {
    const float* data;
    std::uint32_t n;
    double start;   // s, frames
    double dir;     // +1, or -1 when END lies before START
    double length;  // t
    bool looping;
    double loopLength;  // L
    double fade;        // c with a loop, else the fade-out length
};

// Scans for the first published slot with the voice's hash. The acquire load of `live` comes
// before the reads of `hash` and `data`, so they are seen as they stood when the slot was
// published.
int lookUp(const SamplerInput& in) {
    if (in.slots == nullptr || in.hash == nullptr) return -1;
    bool zero = true;
    for (std::uint8_t b : *in.hash) zero = zero && b == 0;
    if (zero) return -1;
    for (int i = 0; i < kSampleSlots; ++i) {
        const SampleSlot& ss = in.slots[i];
        if (ss.live.load(std::memory_order_acquire) == SampleSlotState::PUBLISHED && ss.hash == *in.hash &&
            ss.data != nullptr)
            return i;
    }
    return -1;
}

// Takes a position past the region's end back by whole loops. With length 1000 and loopLength 400,
// 1000 and 1400 both land on 600; the 1e-9 makes an exact hit on the end count as past it.
double wrapInLoop(const Region& r, double pos) {
    if (!r.looping || pos < r.length) return pos;
    pos -= std::ceil((pos - r.length + 1e-9) / r.loopLength) * r.loopLength;
    // Rounding can still leave the result on the end, so it falls back to the loop's first frame.
    return pos < r.length ? pos : r.length - r.loopLength;
}

// Region positions count along the play direction: with start 900 and dir -1, position 10 reads
// frame 890.
float readAt(const Region& r, double pos) { return hermiteRead(r.data, r.n, r.start + r.dir * pos); }

// A read at `pos`, cross-faded across the loop seam with equal power, or faded out at the end.
float seamRead(const Region& r, double pos) {
    const double remaining = r.length - pos;
    if (r.looping) {
        const float a = readAt(r, pos);
        if (remaining >= r.fade || r.fade <= 0) return a;
        // z climbs from 0 to 1 over the last `fade` frames, while the second read approaches the
        // loop start from before it, so the wrap continues the same sound. With fade 100 and 25
        // remaining, the gains are 0.5 and about 0.87.
        const float z = float(1 - remaining / r.fade);
        return std::sqrt(1 - z) * a + std::sqrt(z) * readAt(r, pos - r.loopLength);
    }
    return readAt(r, pos);
}

// A stretch head's read: past the end it wraps (looping) or is silent, fading over its last 32 frames.
float headRead(const Region& r, double pos) {
    if (r.looping) return seamRead(r, wrapInLoop(r, pos));
    const double remaining = r.length - pos;
    if (remaining <= 0) return 0;
    const float x = readAt(r, pos);
    return remaining < 32 ? x * float(remaining / 32) : x;
}

// Uninterpolated read for the search. The clamp keeps candidates past the region inside the
// Sample.
float nearest(const Region& r, double pos) {
    pos = wrapInLoop(r, pos);
    const double p = std::clamp(r.start + r.dir * pos, 0.0, double(r.n - 1));
    return r.data[std::size_t(std::lround(p))];
}

// Where the other head continues: the place near the timeline's position whose next stretch of
// sound best matches what the active head is about to play.
double searchJoin(const Region& r, const SamplerState& st, double a, int w) {
    double centre = st.position;
    // Without a loop, the new head needs room for two grains of travel, one fading in and one
    // fading out.
    const double limit = r.looping ? centre + kSearchReach : std::max(r.length - 2 * a * w, 0.0);
    centre = std::min(centre, limit);
    const double lo = std::max(centre - kSearchReach, 0.0);
    const double hi = std::min(centre + kSearchReach, limit);
    // Spreads the 64 points over the coming grain, at most 1024 frames: a = 1 and w = 1104 give a
    // stride of 16.
    const double stride = std::max(std::min(a * w, 1024.0) / kReferenceLength, 1.0);

    std::array<float, kReferenceLength> ref{};
    double refEnergy = 0;
    for (int i = 0; i < kReferenceLength; ++i) {
        ref[std::size_t(i)] = nearest(r, st.head[std::size_t(st.activeHead)] + i * stride);
        refEnergy += double(ref[std::size_t(i)]) * ref[std::size_t(i)];
    }
    // A silent reference matches everything equally, so the timeline's place is kept.
    if (refEnergy < 1e-12) return centre;

    // Correlation divided by the candidate's level, so loud places don't win by loudness alone.
    // The reference's energy is the same for every candidate and is left out.
    const auto score = [&](double x) {
        double dot = 0, energy = 0;
        for (int i = 0; i < kReferenceLength; ++i) {
            const float y = nearest(r, x + i * stride);
            dot += double(y) * ref[std::size_t(i)];
            energy += double(y) * y;
        }
        return dot / std::sqrt(energy + 1e-12);
    };
    double best = centre, bestScore = score(centre);
    for (double x = lo; x <= hi; x += 3) {
        const double sc = score(x);
        if (sc > bestScore) {
            bestScore = sc;
            best = x;
        }
    }
    const double coarse = best;
    // Tries the frames that the coarse step of three skipped around the winner.
    for (const double d : {-2.0, -1.0, 1.0, 2.0}) {
        const double x = coarse + d;
        if (x < lo || x > hi) continue;
        const double sc = score(x);
        if (sc > bestScore) {
            bestScore = sc;
            best = x;
        }
    }
    return best;
}

// Rounds to a grid and holds the result over several calls; a NaN amount passes the input through.
float lofi(SamplerState& st, float x, float amount) {
    if (!(amount > 0)) return x;
    amount = std::min(amount, 1.0f);
    if (st.lofiCount > 0) {
        --st.lofiCount;
        return st.held;
    }
    // Amount 0.5 gives about 724 steps per unit, amount 1 gives 16.
    const float levels = std::exp2(15 - 11 * amount);
    st.held = std::round(levels * x) / levels;
    // Further calls that repeat the held value: amount 0.5 gives 3, so every fourth input is
    // taken.
    st.lofiCount = int(std::floor(15 * amount * amount));
    return st.held;
}

}  // namespace

float hermiteRead(const float* data, std::uint32_t n, double p) {
    if (n == 0) return 0;
    const double last = double(n - 1);
    p = p >= 0 ? std::min(p, last) : 0.0;  // NaN reads the first frame
    const double k = std::floor(p);
    const float x = float(p - k);
    // Neighbours beyond either end repeat the edge frame.
    const auto at = [&](double i) { return data[std::size_t(std::clamp(i, 0.0, last))]; };
    const float ym1 = at(k - 1), y0 = at(k), y1 = at(k + 1), y2 = at(k + 2);
    return y0 + x * ((y1 - ym1) * 0.5f +
                     x * ((ym1 - 2.5f * y0 + 2 * y1 - 0.5f * y2) + x * (1.5f * (y0 - y1) + (y2 - ym1) * 0.5f)));
}

void resetSampler(SamplerState& st) { st = SamplerState{}; }

// Renders one output frame per call. Region, loop and pitch are worked out afresh each time, so
// they may change under a playing voice; only SamplerState carries over.
float renderSampler(SamplerState& st, const OscillatorInput& raw, const SamplerInput& sampler, float& side) {
    const OscillatorInput in = boundedInput(raw);
    side = 0;
    if (st.finished) return 0;
    // One lookup per voice: a Sample published later is not picked up.
    if (!st.lookedUp) {
        st.lookedUp = true;
        st.slot = lookUp(sampler);
    }
    if (st.slot < 0) {
        st.finished = true;
        return 0;
    }
    const SampleSlot& ss = sampler.slots[st.slot];
    // A slot taken away under a playing voice ends it rather than reading freed frames.
    if (ss.live.load(std::memory_order_acquire) != SampleSlotState::PUBLISHED || ss.data == nullptr) {
        st.finished = true;
        return 0;
    }
    const std::uint32_t n = ss.frames;

    const double rate = dsp::coreRate(in.rate);
    const double rootHz = 440 * std::exp2((double(sampler.root) - 69) / 12);
    const double tune = std::isfinite(sampler.tune) ? sampler.tune : 0.0;
    // A voice without a usable frequency plays at the root rather than standing still.
    const double hz = in.frequency > 0 ? double(in.frequency) : rootHz;
    // Source frames per output frame, counting the slot's frames as 48 kHz: an octave above the
    // root at a rate of 96000 gives 2 * 0.5 = 1.
    const double a = std::clamp(std::exp2(tune / 1200) * hz / rootHz * (48000 / rate), 0x1p-16, 0x1p16);

    const double last = n > 0 ? double(n - 1) : 0;
    const double s = last * std::clamp(double(in.engine[0]), 0.0, 1.0);
    const double e = last * std::clamp(double(in.engine[3]), 0.0, 1.0);
    Region r{};
    r.data = ss.data;
    r.n = n;
    r.start = s;
    r.dir = e < s ? -1 : 1;
    r.length = std::fabs(e - s);
    // Also ends a voice whose region has shrunk to or behind its position. The minimum length
    // keeps the loop start below from going negative.
    if (r.length < 2 || n < 4 || st.position >= r.length) {
        st.finished = true;
        return 0;
    }
    const double fadeAmount = std::clamp(double(in.engine[2]), 0.0, 1.0);
    r.looping = sampler.mode == SampleMode::KEYS && in.engine[1] > 0;
    if (r.looping) {
        // j is the loop's start within the region, leaving at least two frames to loop.
        const double j = std::min(r.length - 2, r.length * std::min(double(in.engine[1]), 1.0));
        r.loopLength = r.length - j;
        // Capped at j so the cross-fade's second read never falls before the region's start.
        // Length 1000, LOOP 0.6 and FADE 0.5 give j 600, loopLength 400 and fade 100.
        r.fade = std::min({r.loopLength / 2, j, std::max(r.loopLength * fadeAmount / 2, 32.0)});
    } else {
        r.fade = std::max(r.length * fadeAmount / 2, 32.0);
    }

    const double p = s + r.dir * st.position;
    st.playhead = last > 0 ? float(p / last) : 0.0f;

    const float speed = std::isfinite(sampler.speed) ? std::clamp(sampler.speed, 0.25f, 4.0f) : 1.0f;
    float x;
    // Once stretching, a voice stays on the heads even at speed 1, as they have drifted from
    // `position`.
    if (speed == 1 && !st.stretch) {
        x = seamRead(r, st.position);
        const double remaining = r.length - st.position;
        if (!r.looping && remaining < r.fade) x *= float(remaining / r.fade);
        st.position += a;
    } else {
        if (!st.stretch) {
            st.stretch = true;
            // Both heads start at the same place, so the first grain's weights sum to the plain
            // read and the switch is seamless.
            st.head = {st.position, st.position};
            st.activeHead = 1;
            st.grainCount = 0;
        }
        const int w = std::max(int(std::lround(0.023 * rate)), 1);
        const float q0 = std::sin(float(st.grainCount) * (dsp::kPi / 2) / float(w));
        const float q = q0 * q0;
        const auto active = std::size_t(st.activeHead), other = std::size_t(1 - st.activeHead);
        x = q * headRead(r, st.head[active]) + (1 - q) * headRead(r, st.head[other]);
        const double remaining = r.length - st.position;
        if (!r.looping && remaining < r.fade) x *= float(remaining / r.fade);
        // Heads move at the pitch's pace and the timeline at `speed` times that: at a = 1 and
        // speed 0.5, a grain of 1104 frames moves them 1104 and 552.
        for (double& h : st.head) h = wrapInLoop(r, h + a);
        st.position += a * speed;
        if (++st.grainCount >= w) {
            st.grainCount = 0;
            // The other head's weight has just faded out, so it can jump unheard. The search reads
            // `activeHead` as its reference, so the swap must follow it; the moved head then
            // enters at weight 0.
            st.head[other] = wrapInLoop(r, searchJoin(r, st, a, w));
            st.activeHead = int(other);
        }
    }

    if (r.looping) {
        st.position = wrapInLoop(r, st.position);
    } else if (st.position >= r.length) {
        st.finished = true;
    }

    // Comes before lofi, which would otherwise hold a non-finite value for several frames.
    if (!std::isfinite(x)) x = 0;
    return lofi(st, x, sampler.lofi);
}

}  // namespace kelvo
