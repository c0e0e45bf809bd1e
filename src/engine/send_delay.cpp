// The send bus's stereo DELAY.
#include "engine/send_delay.h"

#include "engine/line_runs.h"
#include "engine/target_region.h"
#include "engine/wide_sine.h"

#include <algorithm>
#include <cmath>

#include "model/names.h"

namespace kelvo {
namespace {

float clampMaxTime(float seconds) { return dsp::bounded(seconds, 0.01f, 60.0f); }

std::size_t lineLength(float rate, float maxTime) {
    return static_cast<std::size_t>(std::ceil((maxTime + 0.018 + 0.0025 + 0.00012) * rate)) + 24;
}

// psin4 and select4 by the width of their vectors; the eight-lane forms are inlined only into
// code built for the wide registers.
[[gnu::always_inline]] inline dsp::Four sines(dsp::Four p) { return dsp::psin4(p); }
[[gnu::always_inline]] inline dsp::Four atLeastTwo(dsp::Four g) {
    return dsp::select4(g < 2.0f, linerun::splat(2.0f), g);
}
TARVEL_TARGET_BEGIN("avx2")
inline dsp::wide::Eight sines(dsp::wide::Eight p) { return dsp::wide::psin8(p); }
inline dsp::wide::Eight atLeastTwo(dsp::wide::Eight g) {
    return dsp::wide::select8(g < 2.0f, linerun::splat8(2.0f), g);
}
TARVEL_TARGET_END

}  // namespace

DelayParams delayParams(const DelayValues& values, float bpm) {
    bpm = dsp::bounded(bpm, 40.0f, 240.0f);
    const float stepSeconds = 60.0f / bpm / 4.0f;
    const float cycles = syncCyclesPerStep(values.sync);
    DelayParams p;
    p.timeSeconds = cycles > 0 ? stepSeconds / cycles : dsp::bounded(values.time, 0.0f, 1e6f) * 60.0f / bpm;
    p.timeSeconds = std::min(p.timeSeconds, 3.9f);
    p.feedback = values.feedback;
    p.pingPong = values.pingPong;
    p.lowCutHz = values.lowCut;
    p.highCutHz = values.highCut;
    p.wow = values.wow;
    return p;
}

std::size_t DelayCore::floatsNeeded(double sampleRate, float maxTimeSeconds) {
    return 2 * dsp::nextPowerOfTwo(lineLength(dsp::coreRate(sampleRate), clampMaxTime(maxTimeSeconds)));
}

DelayCore::DelayCore(double sampleRate, float maxTimeSeconds)
    : storage_(floatsNeeded(sampleRate, maxTimeSeconds)),
      rate_(dsp::coreRate(sampleRate)),
      maxTime_(clampMaxTime(maxTimeSeconds)) {
    dsp::FloatArena arena = storage_.arena();
    build(arena, true);  // the storage comes zeroed
}

DelayCore::DelayCore(double sampleRate, float maxTimeSeconds, dsp::FloatArena& arena, bool silent)
    : rate_(dsp::coreRate(sampleRate)), maxTime_(clampMaxTime(maxTimeSeconds)) {
    build(arena, silent);
}

void DelayCore::build(dsp::FloatArena& arena, bool silent) {
    const std::size_t length = lineLength(rate_, maxTime_);
    left_.carve(arena, length);
    right_.carve(arena, length);
    timeCoef_ = dsp::onePole(0.045f, rate_);
    filterCoef_ = dsp::onePole(0.02f, rate_, 16.0f);
    paramCoef_ = dsp::onePole(0.015f, rate_);
    driftCoef_ = dsp::onePole(0.25f, rate_);
    // Lines of a few seconds: zeroing them again is most of a bus's set-up.
    if (silent) restart();
    else clear();
}

void DelayCore::clear() {
    left_.clear();
    right_.clear();
    restart();
}

void DelayCore::restart() {
    lowCutL_.reset();
    lowCutR_.reset();
    highCutL_.reset();
    highCutR_.reset();
    random_.state = 0x6c8e9cf5u;
    wowPhase_ = 0;
    flutterPhase_ = 0.37f;
    drift_ = driftTarget_ = 0;
    counter16_ = driftCounter_ = 0;
    needsSnap_ = true;
    pristine_ = true;
}

void DelayCore::setParams(const DelayParams& p) {
    const float nyquistLimit = 0.45f * rate_;
    target_.timeSeconds = dsp::bounded(p.timeSeconds, 0.001f, maxTime_);
    target_.feedback = dsp::bounded(p.feedback, 0.0f, 0.95f);
    target_.pingPong = dsp::bounded(p.pingPong, 0.0f, 1.0f);
    target_.lowCutHz = dsp::bounded(p.lowCutHz, 10.0f, nyquistLimit);
    target_.highCutHz = dsp::bounded(p.highCutHz, 100.0f, nyquistLimit);
    target_.wow = dsp::bounded(p.wow, 0.0f, 1.0f);
    if (needsSnap_) snap();
}

void DelayCore::snap() {
    const float frames = target_.timeSeconds * rate_;
    for (int c = 0; c < 2; ++c) delaySmooth_[c] = delayNow_[c] = frames;
    feedbackNow_ = target_.feedback;
    pingPongNow_ = target_.pingPong;
    wowNow_ = target_.wow;
    updateCoefficients(1.0f);
    counter16_ = 15;
    needsSnap_ = false;
}

void DelayCore::updateCoefficients(float weight) {
    const auto log = [](float x) { return std::log(x); };
    const auto exp = [](float x) { return std::exp(x); };
    logLowCut_ += weight * (lowCutLog_(target_.lowCutHz, log) - logLowCut_);
    logHighCut_ += weight * (highCutLog_(target_.highCutHz, log) - logHighCut_);
    const float limit = 0.45f * rate_;
    const float lowHz = std::clamp(lowCutHz_(logLowCut_, exp), 5.0f, limit);
    const float highHz = std::clamp(highCutHz_(logHighCut_, exp), 5.0f, limit);
    // A cut that has settled keeps its design, and both sides share each one.
    const auto coefficients = [](dsp::Svf& to, const dsp::Svf& from) {
        to.k = from.k;
        to.a1 = from.a1;
        to.a2 = from.a2;
        to.a3 = from.a3;
    };
    if (lowHz != designedLowHz_) {
        designedLowHz_ = lowHz;
        lowCutL_.design(lowHz, rate_);
        coefficients(lowCutR_, lowCutL_);
        ++cutDesigns_;
    }
    if (highHz != designedHighHz_) {
        designedHighHz_ = highHz;
        highCutL_.design(highHz, rate_);
        coefficients(highCutR_, highCutL_);
        ++cutDesigns_;
    }
    const bool draw = driftCounter_ <= 16;
    driftCounter_ -= 16;
    if (draw) {
        driftCounter_ = static_cast<std::int32_t>(0.4f * rate_);
        driftTarget_ = random_.bipolar();
    }
}

void DelayCore::frame(float inLeft, float inRight, float& outLeft, float& outRight) {
    chainFrame(inLeft, inRight, outLeft, outRight, true);
}

void DelayCore::frameReference(float inLeft, float inRight, float& outLeft, float& outRight) {
    chainFrame(inLeft, inRight, outLeft, outRight, false);
}

void DelayCore::chainFrame(float inLeft, float inRight, float& outLeft, float& outRight, bool mayRest) {
    inLeft = dsp::sample(inLeft);
    inRight = dsp::sample(inRight);
    if (needsSnap_) snap();
    if (counter16_ <= 0) {
        updateCoefficients(filterCoef_);
        counter16_ = 15;
    } else {
        --counter16_;
    }

    feedbackNow_ += paramCoef_ * (target_.feedback - feedbackNow_);
    pingPongNow_ += paramCoef_ * (target_.pingPong - pingPongNow_);
    wowNow_ += paramCoef_ * (target_.wow - wowNow_);
    drift_ += driftCoef_ * (driftTarget_ - drift_);

    wowPhase_ = dsp::wrap01(wowPhase_ + wowStep_);
    flutterPhase_ = dsp::wrap01(flutterPhase_ + flutterStep_);
    const float m = wowNow_ * (rate_ * 0.0025f * (0.35f * drift_ + 0.65f * dsp::psin(wowPhase_)) +
                               rate_ * 0.00012f * dsp::psin(flutterPhase_));

    const float d = target_.timeSeconds * rate_;
    for (int c = 0; c < 2; ++c) {
        delaySmooth_[c] += timeCoef_ * (d - delaySmooth_[c]);
        delayNow_[c] += std::clamp(timeCoef_ * (delaySmooth_[c] - delayNow_[c]), -kTimeSlew, kTimeSlew);
    }

    // Never fed since the last clear: the lines and filters hold +0 and would give zeros back, so
    // past the glides above the frame has nothing to do.
    if (pristine_) {
        if (mayRest && inLeft == 0 && inRight == 0) {
            outLeft = outRight = 0;
            return;
        }
        pristine_ = inLeft == 0 && inRight == 0;
    }

    const float wetLeft = highCutL_.lowPass(lowCutL_.highPass(left_.read(std::max(delayNow_[0] + m, 2.0f) - 1.0f)));
    const float wetRight = highCutR_.lowPass(lowCutR_.highPass(right_.read(std::max(delayNow_[1] + m, 2.0f) - 1.0f)));

    const float p = pingPongNow_, q = 1.0f - p, f = feedbackNow_;
    const float toLeft = inLeft * q + (inLeft + inRight) * 0.5f * p + f * (q * wetLeft + p * wetRight);
    const float toRight = inRight * q + f * (p * wetLeft + q * wetRight);
    // Unity for small values, bounded by ±1/0.35 so high feedback settles instead of running away.
    constexpr float kDrive = 0.35f;
    left_.write(dsp::softClip(kDrive * toLeft) / kDrive);
    right_.write(dsp::softClip(kDrive * toRight) / kDrive);

    outLeft = wetLeft;
    outRight = wetRight;
}

// The body of both encodings, made in line in each; eight frames a step where `wide`. Its helpers
// take the wide forms from plain code: in the three-operand run they are all inlined, so no call
// passes a vector, and in the plain one they are never reached.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
[[gnu::always_inline]] inline void DelayCore::runFrames(const float* inLeft, const float* inRight, float* outLeft,
                                                        float* outRight, int n, bool wide) {
    using namespace linerun;
    // The lines are long out of cache by the next run (every core's lines pass in between): ask
    // now for the samples the run writes and, near where the last run's reads stood, reads, so
    // they arrive while its glides run. Only a hint: the samples do not change.
    for (int c = 0; c < 2; ++c) {
        const dsp::DelayLine& line = c == 0 ? left_ : right_;
        const auto back = std::uint32_t(std::clamp(readBehind_[c], 1.0f, line.maxPosition())) + 3;
        // The longest run's reach, whatever this run's length: three cache lines each, no loop.
        for (std::uint32_t f = 0; f < std::uint32_t(kMaxRun) + 4; f += 16) {
            __builtin_prefetch(line.data + ((line.writeIndex + f) & line.mask));
            __builtin_prefetch(line.data + ((line.writeIndex + f - back) & line.mask));
        }
    }
    constexpr int kPad = kMaxRun + 4;  // room for a last group of four past the run
    alignas(16) float in[2][kPad], feedback[kPad], pingPong[kPad], at[2][kPad];
    alignas(16) float wow[kPad], drift[kPad], wowPhase[kPad], flutterPhase[kPad];
    {
        int k = 0;
        for (; k + 4 <= n; k += 4) {
            store4(&in[0][k], sample4(load4(inLeft + k)));
            store4(&in[1][k], sample4(load4(inRight + k)));
        }
        // The tail from its own first frame, so a run whose length is known drops it whole.
        for (k = n / 4 * 4; k < n; ++k) {
            in[0][k] = dsp::sample(inLeft[k]);
            in[1][k] = dsp::sample(inRight[k]);
        }
        // Zeros past the run, where a last group reaches (at most three frames past it).
        store4(&in[0][n], splat(0.0f));
        store4(&in[1][n], splat(0.0f));
    }
    // The filters' designs of each segment between two control steps, from its first frame (one
    // whose designs have not moved adds none).
    ChainDesign designs[kMaxRun / 16 + 2];
    int segments = 0;
    std::uint32_t cutsSeen = 0;  // cutDesigns_ at the last design the run added
    // Feedback, ping-pong, wow and drift side by side, and the two sides' times side by side:
    // each lane its glide's arithmetic, the independent recursions in one chain.
    alignas(16) float glides[kPad][4];
    const float d = target_.timeSeconds * rate_;
    const Four timeCoef = splat(timeCoef_), timeTarget = {d, d, 0, 0};
    Four smooth = {delaySmooth_[0], delaySmooth_[1], 0, 0}, now = {delayNow_[0], delayNow_[1], 0, 0};
    Four glide = {feedbackNow_, pingPongNow_, wowNow_, drift_};
    const Four glideCoef = {paramCoef_, paramCoef_, paramCoef_, driftCoef_};
    // Times whose glides have come to rest (a frame of them changes nothing; the target holds
    // over the run) stay there for the run, so their chain, the longest of the frame, goes.
    bool timeHeld;
    {
        const Four smoothed = smooth + timeCoef * (timeTarget - smooth);
        const Four moved = now + between4(timeCoef * (smoothed - now), -kTimeSlew, kTimeSlew);
        timeHeld = _mm_movemask_ps(__m128((smoothed == smooth) & (moved == now))) == 0xf;
    }
    // Phases that cannot reach 1 within the run (each frame's sum is off by far less than the
    // margin) take no wrap: wrap01 would give every one of them back as it is.
    const bool phasesWrap = !(wowPhase_ + float(2 * kMaxRun) * wowStep_ < 0.999f &&
                              flutterPhase_ + float(2 * kMaxRun) * flutterStep_ < 0.999f);
    const auto glideFrames = [&](int k, int end, Four glideTarget, auto wraps) __attribute__((always_inline)) {
        for (int f = k; f < end; ++f) {
            glide += glideCoef * (glideTarget - glide);
            store4(glides[f], glide);
            if constexpr (decltype(wraps)::value) {
                wowPhase[f] = wowPhase_ = dsp::wrap01(wowPhase_ + wowStep_);
                flutterPhase[f] = flutterPhase_ = dsp::wrap01(flutterPhase_ + flutterStep_);
            } else {
                wowPhase[f] = wowPhase_ += wowStep_;
                flutterPhase[f] = flutterPhase_ += flutterStep_;
            }
            if (!timeHeld) {
                smooth += timeCoef * (timeTarget - smooth);
                now += between4(timeCoef * (smooth - now), -kTimeSlew, kTimeSlew);
                at[0][f] = now[0];
                at[1][f] = now[1];
            }
        }
    };
    for (int k = 0; k < n;) {
        if (counter16_ <= 0) {
            updateCoefficients(filterCoef_);
            counter16_ = 15;
        } else {
            --counter16_;
        }
        const int end = std::min(n, k + 1 + int(counter16_));
        counter16_ -= end - k - 1;  // the frames after a control step only count down
        // Only a control step that designed the cuts can move them: the other segments add none.
        if (k == 0 || cutDesigns_ != cutsSeen) {
            cutsSeen = cutDesigns_;
            addDesign(designs, segments, k, lowCutL_, lowCutR_, highCutL_, highCutR_);
        }
        const Four glideTarget = {target_.feedback, target_.pingPong, target_.wow, driftTarget_};
        if (phasesWrap) glideFrames(k, end, glideTarget, std::true_type{});
        else glideFrames(k, end, glideTarget, std::false_type{});
        k = end;
    }
    if (timeHeld)
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < kPad; k += 4) store4(&at[c][k], splat(now[c]));
    feedbackNow_ = glide[0];
    pingPongNow_ = glide[1];
    wowNow_ = glide[2];
    drift_ = glide[3];
    for (int c = 0; c < 2; ++c) {
        delaySmooth_[c] = smooth[c];
        delayNow_[c] = now[c];
    }
    // Only the groups of four the run's frames reach are taken from here on.
    const int padded = (n + 3) / 4 * 4;
    for (int k = n; k < padded; ++k) store4(glides[k], splat(0.0f));
    // The glides by frame to one row each; the rows past the run hold zeros.
    for (int k = 0; k < padded; k += 4) {
        Four r0 = load4(glides[k]), r1 = load4(glides[k + 1]), r2 = load4(glides[k + 2]), r3 = load4(glides[k + 3]);
        const Four t0 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5), t1 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
        const Four t2 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7), t3 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
        store4(&feedback[k], __builtin_shufflevector(t0, t1, 0, 1, 4, 5));
        store4(&pingPong[k], __builtin_shufflevector(t0, t1, 2, 3, 6, 7));
        store4(&wow[k], __builtin_shufflevector(t2, t3, 0, 1, 4, 5));
        store4(&drift[k], __builtin_shufflevector(t2, t3, 2, 3, 6, 7));
    }
    for (int k = n; k < padded; ++k) {
        wow[k] = wow[n - 1];
        drift[k] = drift[n - 1];
        wowPhase[k] = wowPhase[n - 1];
        flutterPhase[k] = flutterPhase[n - 1];
        at[0][k] = at[0][n - 1];
        at[1][k] = at[1][n - 1];
    }
    // The wow and flutter of a group of frames at once, and the read positions.
    const float wowDepth = rate_ * 0.0025f, flutterDepth = rate_ * 0.00012f;
    groups(wide, 0, padded, [&](int k, auto lanes) {
        const auto m = loadAs(lanes, &wow[k]) *
                       (wowDepth * (0.35f * loadAs(lanes, &drift[k]) + 0.65f * sines(loadAs(lanes, &wowPhase[k]))) +
                        flutterDepth * sines(loadAs(lanes, &flutterPhase[k])));
        for (int c = 0; c < 2; ++c) storeAs(&at[c][k], atLeastTwo(loadAs(lanes, &at[c][k]) + m) - 1.0f);
    });

    readBehind_[0] = at[0][n - 1];
    readBehind_[1] = at[1][n - 1];
    dsp::DelayLine* lines[2] = {&left_, &right_};
    ReadSpan spans[2];
    int m = n;
    for (int c = 0; c < 2; ++c) {
        // Four frames at a time: the frames past the run hold the last one's position, so they
        // change neither end.
        Four least = load4(&at[c][0]), most = least;
        for (int k = 4; k < n; k += 4) {
            least = _mm_min_ps(least, load4(&at[c][k]));
            most = _mm_max_ps(most, load4(&at[c][k]));
        }
        spans[c] = {std::min({least[0], least[1], least[2], least[3]}), std::max({most[0], most[1], most[2], most[3]})};
        m = std::min(m, readFirstChunk(lines[c]->maxPosition(), spans[c], n));
    }
    const std::uint32_t w[2] = {left_.writeIndex, right_.writeIndex};
    // A group of four takes only the wet lanes its own reads stored.
    alignas(16) float wet[2][kPad], to[2][kPad];
    // Both sides' low and high cuts in the lanes of one vector.
    SvfChain filters;
    filters.take(lowCutL_, lowCutR_, highCutL_, highCutR_);
    for (int c = 0; c < n; c += m) {
        const int end = std::min(n, c + m);
        for (int side = 0; side < 2; ++side)
            readRun<true>(
                wide, *lines[side], lines[side]->maxPosition(), w[side], c, end, spans[side],
                [&](int k, auto& g) { g = loadAs(&g, &at[side][k]); },
                [&](int k, const auto& taps) { storeAs(&wet[side][k], taps); });
        if (wide) filters.run<true>(wet[0], wet[1], wet[0], wet[1], c, end, designs, segments);
        else filters.run(wet[0], wet[1], wet[0], wet[1], c, end, designs, segments);
        // Unity for small values, bounded by ±1/0.35 so high feedback settles instead of running away.
        constexpr float kDrive = 0.35f;
        // In place: the run's generic lambdas never take or give a vector of eight themselves.
        const auto clip = [](auto& x) {
            x = clamped(x, -3.0f, 3.0f);
            const auto x2 = x * x;
            x = x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
        };
        groups(wide, c, end, [&](int k, auto lanes) {
            const auto p = loadAs(lanes, &pingPong[k]), q = 1.0f - p, f = loadAs(lanes, &feedback[k]);
            const auto inL = loadAs(lanes, &in[0][k]), inR = loadAs(lanes, &in[1][k]);
            const auto wetL = loadAs(lanes, &wet[0][k]), wetR = loadAs(lanes, &wet[1][k]);
            auto toLeft = kDrive * (inL * q + (inL + inR) * 0.5f * p + f * (q * wetL + p * wetR));
            auto toRight = kDrive * (inR * q + f * (p * wetL + q * wetR));
            clip(toLeft);
            clip(toRight);
            storeAs(&to[0][k], toLeft / kDrive);
            storeAs(&to[1][k], toRight / kDrive);
        });
        for (int side = 0; side < 2; ++side) writeRun(wide, *lines[side], w[side], to[side], c, end);
    }
    filters.give(lowCutL_, lowCutR_, highCutL_, highCutR_);
    for (int side = 0; side < 2; ++side) lines[side]->writeIndex = (w[side] + std::uint32_t(n)) & lines[side]->mask;
    for (int k = 0; k < n; ++k) {
        outLeft[k] = wet[0][k];
        outRight[k] = wet[1][k];
    }
}

void DelayCore::run(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) {
    run(inLeft, inRight, outLeft, outRight, n, dsp::kAvx2);
}

void DelayCore::run(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n, bool encoded) {
    // A snap, a delay that has heard nothing yet: frame by frame.
    if (needsSnap_ || pristine_ || n <= 0 || n > kMaxRun) {
        for (int k = 0; k < n; ++k) frame(inLeft[k], inRight[k], outLeft[k], outRight[k]);
        return;
    }
    if (encoded) {
        runEncoded(inLeft, inRight, outLeft, outRight, n);
    } else {
        runPlain(inLeft, inRight, outLeft, outRight, n);
    }
}

void DelayCore::runPlain(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) {
    runFrames(inLeft, inRight, outLeft, outRight, n, false);
}

// The same operations in the three-operand encoding (no fused multiply-adds: the target adds
// none), so the same bits with fewer register copies and loads folded into the arithmetic.
void DelayCore::runEncoded(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) {
    // Nearly every run is a whole one: its own copy, with the frame count known, unrolls its loops.
    if (n == kMaxRun) runFrames(inLeft, inRight, outLeft, outRight, kMaxRun, true);
    else runFrames(inLeft, inRight, outLeft, outRight, n, true);
}
#pragma GCC diagnostic pop

void DelayCore::render(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                       std::uint32_t frames) {
    for (std::uint32_t i = 0; i < frames; ++i) frame(inLeft[i], inRight[i], outLeft[i], outRight[i]);
}

void DelayCore::process(const DelayValues& values, float bpm, const float* inLeft, const float* inRight, float* outLeft,
                        float* outRight, std::uint32_t frames) {
    setValues(values, bpm);
    render(inLeft, inRight, outLeft, outRight, frames);
}

}  // namespace kelvo
