// The master's time effects REPEAT, TAPE_STOP and SPIN_BACK.
#include "engine/time_effects.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

#include "engine/line_runs.h"

namespace kelvo {
namespace {

// Plays loops, slowed playback and backward playback of the master signal from a ring that records
// every frame, whether or not an effect plays. prepare sizes the rings and has to come before any
// audio. run sends frames either through frame, which works out the effects and their fades, or
// through a shorter path that only records. Tape and spin share readPosition_, and where effects
// overlap, spin's output replaces tape's and tape's replaces the loop's.
constexpr float kRepeatSteps[7] = {8, 4, 2, 4.0f / 3.0f, 1, 2.0f / 3.0f, 0.5f};
constexpr float kTapeDamping = 1.706f;

}  // namespace

MasterTimeEffects::MasterTimeEffects(double sampleRate) { prepare(sampleRate); }

void MasterTimeEffects::prepare(double sampleRate) {
    rate_ = dsp::coreRate(sampleRate);
    length_ = static_cast<std::int32_t>(std::floor(4.0 * rate_));
    // Both fades move by this step per frame: at a rate of 48000 it is 1/480, a fade of 480
    // frames.
    releaseStep_ = 1.0f / (0.01f * rate_);
    // Both rings in one block: together past a megabyte, it goes on huge pages.
    const auto length = static_cast<std::size_t>(length_);
    historyStorage_.allocate(2 * length);
    dsp::FloatArena arena = historyStorage_.arena();
    for (float*& h : history_) h = arena.take(length);
    write_ = 0;
    repeatActive_ = tapeActive_ = spinActive_ = false;
    repeatStart_ = repeatLength_ = repeatPosition_ = 0;
    readPosition_ = 0;
    for (dsp::Svf& f : tapeLowPass_) f.reset();
    releaseGain_ = 0;
    entryGain_ = 1;
    releaseUnder_ = false;
    lastLeft_ = lastRight_ = releaseLeft_ = releaseRight_ = 0;
}

// One added length is enough while positions stay within the ring. With write_ at 10, position
// 190000 and length 192000, the raw -189990 becomes 2010.
double MasterTimeEffects::behind(double position) const {
    double d = static_cast<double>(write_) - position;
    if (d < 0) d += length_;
    return d;
}

float MasterTimeEffects::readAt(double position, int channel) const {
    // Interpolates between two neighbours, the second wrapping to index 0. The position must not
    // be negative, or the remainder would index before the ring.
    const double fi = std::floor(position);
    const auto t = static_cast<float>(position - fi);
    const auto i = static_cast<std::int32_t>(fi) % length_;
    const std::int32_t j = (i + 1) % length_;
    const float* h = history_[channel];
    return h[i] + t * (h[j] - h[i]);
}

void MasterTimeEffects::frame(float& left, float& right, float repeat, float tapeStop, float spinBack, float bpm) {
    left = dsp::sample(left);
    right = dsp::sample(right);
    // Recorded before any effect reads, since a tape or spin that starts now sets its read
    // position to write_ and must find this frame there.
    history_[0][write_] = left;
    history_[1][write_] = right;
    const float liveLeft = left, liveRight = right;
    float outLeft = left, outRight = right;
    const bool wasActive = repeatActive_ || tapeActive_ || spinActive_;

    if (repeat >= 0.05f) {
        // Seven equal zones over 0.05..1; the cap at 6 catches the top end. A value of 0.2 gives
        // 0.15 / 0.1357 = 1.1, so zone 1 and 4 Steps: at 120 bpm and a rate of 48000, 24000
        // frames.
        const int zone = std::min(static_cast<int>(std::floor((std::min(repeat, 1.0f) - 0.05f) / 0.13571428f)), 6);
        const float tempo = dsp::bounded(bpm, 40.0f, 240.0f);
        const auto g =
            std::clamp(static_cast<std::int32_t>(kRepeatSteps[zone] * rate_ * 15.0f / tempo), 64, length_ - 1);
        // A zone or tempo change that alters the length starts a new loop, made of the g frames
        // just before the current one.
        if (!repeatActive_ || g != repeatLength_) {
            repeatActive_ = true;
            repeatLength_ = g;
            repeatStart_ = (write_ - g + length_) % length_;
            repeatPosition_ = 0;
        }
        // A 96-frame fade at both ends of every pass hides the loop's seam.
        const float fade = std::min(static_cast<float>(std::min(g - repeatPosition_, repeatPosition_)) / 96.0f, 1.0f);
        const std::int32_t at = (repeatStart_ + repeatPosition_) % length_;
        outLeft = history_[0][at] * fade;
        outRight = history_[1][at] * fade;
        if (++repeatPosition_ >= g) repeatPosition_ = 0;
    } else if (repeatActive_) {
        repeatActive_ = false;
        releaseGain_ = 1;
    }

    if (tapeStop > 0.001f) {
        // u is the tape's speed. A tapeStop of 0.5 moves the head half a frame per frame, with a
        // cutoff of 200 + 19800 * 0.25 = 5150 Hz and a level of 0.75; at 1 the head stands still
        // at level 0.
        const float u = 1.0f - std::min(tapeStop, 1.0f);
        const bool starting = !tapeActive_;
        if (starting) {
            tapeActive_ = true;
            tapeLowPass_[0].reset();
            tapeLowPass_[1].reset();
            readPosition_ = write_;
        } else {
            readPosition_ += u;
            if (readPosition_ >= length_) readPosition_ -= length_;
            // The head falls behind by 1 - u per frame and jumps to the present before the write
            // index can come round and overtake it.
            if (behind(readPosition_) > length_ - 4) readPosition_ = write_;
        }
        // A start designs at once, so its first frame does not run on the cutoff left by an
        // earlier stop.
        if (starting || write_ % 16 == 0) {
            const float hz = std::min(200.0f + 19800.0f * u * u, 0.45f * rate_);
            tapeLowPass_[0].design(hz, rate_, kTapeDamping);
            tapeLowPass_[1].design(hz, rate_, kTapeDamping);
        }
        const float level = std::min(1.5f * u, 1.0f);
        outLeft = tapeLowPass_[0].lowPass(level * readAt(readPosition_, 0));
        outRight = tapeLowPass_[1].lowPass(level * readAt(readPosition_, 1));
    } else if (tapeActive_) {
        tapeActive_ = false;
        releaseGain_ = 1;
    }

    if (spinBack > 0.001f) {
        if (!spinActive_) {
            spinActive_ = true;
            readPosition_ = write_;
        } else {
            // Goes back 0.5 to 3 frames while the write index moves on by 1, so the distance grows
            // by at most 4 per frame. Hence the restart at a room of 4 or less: another step could
            // cross the write index.
            readPosition_ -= std::min(spinBack, 1.0f) * 2.5 + 0.5;
            if (readPosition_ < 0) readPosition_ += length_;
        }
        // Room is what remains before the head meets the write index from the other side. At a
        // rate of 48000 the fade covers the last 2400 samples.
        const double room = length_ - behind(readPosition_);
        const auto fade = static_cast<float>(std::clamp(room / (0.05 * rate_), 0.0, 1.0));
        outLeft = fade * readAt(readPosition_, 0);
        outRight = fade * readAt(readPosition_, 1);
        // Start over from the present once the fade has run out of history.
        if (room <= 4.0) readPosition_ = write_;
    } else if (spinActive_) {
        spinActive_ = false;
        releaseGain_ = 1;
    }

    if (repeatActive_ || tapeActive_ || spinActive_) {
        // Entering from the live signal takes 10 ms, like the release back to it; a release still
        // fading goes on beneath the entry.
        if (!wasActive) {
            entryGain_ = 0;
            releaseUnder_ = releaseGain_ > 0;
        }
        float baseLeft = liveLeft, baseRight = liveRight;
        if (releaseUnder_) {
            releaseGain_ = std::max(releaseGain_ - releaseStep_, 0.0f);
            baseLeft = liveLeft + releaseGain_ * (releaseLeft_ - liveLeft);
            baseRight = liveRight + releaseGain_ * (releaseRight_ - liveRight);
            releaseUnder_ = releaseGain_ > 0;
        }
        if (entryGain_ < 1.0f) {
            entryGain_ = std::min(entryGain_ + releaseStep_, 1.0f);
            outLeft = baseLeft + entryGain_ * (outLeft - baseLeft);
            outRight = baseRight + entryGain_ * (outRight - baseRight);
        }
        // Kept with the entry mix included, so an effect that ends during its entry still releases
        // from the value last heard.
        lastLeft_ = outLeft;
        lastRight_ = outRight;
    } else {
        // First frame after the last effect ended. The release fades from one held pair of
        // samples, not from an effect that runs on.
        if (wasActive) {
            releaseGain_ = 1;
            releaseLeft_ = lastLeft_;
            releaseRight_ = lastRight_;
            releaseUnder_ = false;
        }
        if (releaseGain_ > 0) {
            releaseGain_ = std::max(releaseGain_ - releaseStep_, 0.0f);
            outLeft = liveLeft + releaseGain_ * (releaseLeft_ - liveLeft);
            outRight = liveRight + releaseGain_ * (releaseRight_ - liveRight);
        }
    }
    left = outLeft;
    right = outRight;
    write_ = (write_ + 1) % length_;
}

// Call only while busy() is false. Every threshold is checked before the first write, so a false
// return leaves buffers and ring untouched for run to start from frame 0.
bool MasterTimeEffects::idleRun(float* left, float* right, const float* repeat, const float* tapeStop,
                                const float* spinBack, int n) {
    // run's thresholds four frames at a time, NaN failing them as there.
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const dsp::FourInts loud = (dsp::load4(repeat + k) >= 0.05f) | (dsp::load4(tapeStop + k) > 0.001f) |
                                   (dsp::load4(spinBack + k) > 0.001f);
        if (_mm_movemask_ps(__m128(loud)) != 0) return false;
    }
    for (; k < n; ++k)
        if (repeat[k] >= 0.05f || tapeStop[k] > 0.001f || spinBack[k] > 0.001f) return false;
    // The whole run only enters the history, four frames at a time, in at most two pieces.
    float* const historyLeft = history_[0];
    float* const historyRight = history_[1];
    std::int32_t w = write_;
    for (int from = 0; from < n;) {
        // A piece stops at the ring's end: with 10 frames left there and n = 64, the pieces are 10
        // and 54.
        const int count = std::min(n - from, int(length_ - w));
        int j = 0;
        for (; j + 4 <= count; j += 4) {
            const dsp::Four l = linerun::sample4(dsp::load4(left + from + j));
            const dsp::Four r = linerun::sample4(dsp::load4(right + from + j));
            dsp::store4(left + from + j, l);
            dsp::store4(right + from + j, r);
            dsp::store4(historyLeft + w + j, l);
            dsp::store4(historyRight + w + j, r);
        }
        for (; j < count; ++j) {
            const float l = dsp::sample(left[from + j]), r = dsp::sample(right[from + j]);
            left[from + j] = l;
            right[from + j] = r;
            historyLeft[w + j] = l;
            historyRight[w + j] = r;
        }
        from += count;
        w += count;
        if (w == length_) w = 0;
    }
    write_ = w;
    return true;
}

void MasterTimeEffects::run(float* left, float* right, const float* repeat, const float* tapeStop,
                            const float* spinBack, float bpm, int n) {
    // frame's thresholds, NaN failing them as there.
    const auto quiet = [&](int k) { return !(repeat[k] >= 0.05f) && !(tapeStop[k] > 0.001f) && !(spinBack[k] > 0.001f); };
    if (!busy() && idleRun(left, right, repeat, tapeStop, spinBack, n)) return;
    for (int k = 0; k < n;) {
        // Asked again after each frame, which may start an effect or finish the last release. A
        // quiet stretch gives the same output as frame does while idle: the input through
        // dsp::sample.
        if (busy() || !quiet(k)) {
            frame(left[k], right[k], repeat[k], tapeStop[k], spinBack[k], bpm);
            ++k;
            continue;
        }
        // Idle, the effects stay so until a frame starts one: the stretch only enters the
        // history, its index in a local and wrapped by a compare, not a division each frame.
        int end = k + 1;
        while (end < n && quiet(end)) ++end;
        float* const historyLeft = history_[0];
        float* const historyRight = history_[1];
        std::int32_t w = write_;
        for (; k < end; ++k) {
            const float l = dsp::sample(left[k]), r = dsp::sample(right[k]);
            left[k] = l;
            right[k] = r;
            historyLeft[w] = l;
            historyRight[w] = r;
            w = w + 1 == length_ ? 0 : w + 1;
        }
        write_ = w;
    }
}

}  // namespace kelvo
