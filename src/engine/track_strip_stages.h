// The track strip's stages and value readings that the frame and the run versions share.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/dsp.h"
#include "engine/engine_state.h"
#include "engine/playback_modulation.h"
#include "engine/track_strip.h"
#include "model/targets.h"

namespace kelvo::stripstage {

// Track targets the strip reads.
enum StripTarget : int {
    kLevel = int(automation::TrackTarget::LEVEL),
    kPan = int(automation::TrackTarget::PAN),
    kSend1 = int(automation::TrackTarget::SEND_1),
    kSend2 = int(automation::TrackTarget::SEND_2),
    kDrive = int(automation::TrackTarget::DRIVE),
    kModMix = int(automation::TrackTarget::MOD_MIX),
    kHighpass = int(automation::TrackTarget::HIGHPASS),
    kWidth = int(automation::TrackTarget::WIDTH),
    kModRate = int(automation::TrackTarget::MOD_RATE),
    kModDepth = int(automation::TrackTarget::MOD_DEPTH),
    kModFeedback = int(automation::TrackTarget::MOD_FEEDBACK),
    kLowpass = int(automation::TrackTarget::LOWPASS),
    kCrushBits = int(automation::TrackTarget::CRUSH_BITS),
    kCrushRate = int(automation::TrackTarget::CRUSH_RATE),
    kEqLow = int(automation::TrackTarget::EQ_LOW),
    kEqMid = int(automation::TrackTarget::EQ_MID),
    kEqMidFreq = int(automation::TrackTarget::EQ_MID_FREQ),
    kEqHigh = int(automation::TrackTarget::EQ_HIGH),
    kModTone = int(automation::TrackTarget::MOD_TONE),
    kTrim = int(automation::TrackTarget::TRIM),
    kMonoBelow = int(automation::TrackTarget::MONO_BELOW),
    kDuckAmount = int(automation::TrackTarget::DUCK_AMOUNT),
    kDuckRelease = int(automation::TrackTarget::DUCK_RELEASE),
    kRoomSize = int(automation::TrackTarget::ROOM_SIZE),
    kRoomDecay = int(automation::TrackTarget::ROOM_DECAY),
    kRoomDamp = int(automation::TrackTarget::ROOM_DAMP),
    kRoomMix = int(automation::TrackTarget::ROOM_MIX),
};

// Master performance effects that feed the sends.
inline constexpr int kBoostI = int(PerformanceEffect::BOOST_I);
inline constexpr int kBoostII = int(PerformanceEffect::BOOST_II);
inline constexpr int kWashout = int(PerformanceEffect::WASHOUT);

inline constexpr int kControlInterval = 32;
inline constexpr float kStripDamping = 1.706f;
inline constexpr float kSmoothing = 0.004f;  // per frame, gain and pan
inline constexpr float kSilence = 1e-7f;

// Some playback source holds a value for the target.
inline bool played(const EngineState& s, int track, int target) {
    return !std::isnan(trackPlaybackValue(s, track, target));
}

// Bit t: some playback source may hold a value for strip target t (4..45). A target outside the
// mask plays the Track's own value, so the strip can skip the lookup; most targets of most tracks
// are outside it.
inline std::uint64_t stripSources(const TrackPlayback& p) { return p.macroMask | p.playbackMask | p.lockMask; }

inline bool held(std::uint64_t sources, int target) { return ((sources >> target) & 1) != 0; }

// The value a strip target plays with this frame.
inline float stripValue(const EngineState& s, int track, std::uint64_t sources, int target, float field) {
    return held(sources, target) ? trackValue(s, track, target, field) : field;
}
inline bool stripPlayed(const EngineState& s, int track, std::uint64_t sources, int target) {
    return held(sources, target) && played(s, track, target);
}

// Automation (touches are copied into it) or a Macro offset; a track-wide Lock does not count here.
inline bool automatedOrMoved(const TrackPlayback& p, int target) {
    return !std::isnan(p.automation[target]) || !std::isnan(p.touch[target]) || ((p.macroMask >> target) & 1) != 0;
}

// The gain the strip's smoothing heads for this frame: the call's block gain, or the played
// level and trim (NaN: none played). Keeps the trim gains in the strip so a held value costs no pow.
inline float gainTargetOf(const EngineState& s, int track, TrackStrip& strip, const Track& tr, float level,
                          float trim) {
    const float block = s.call.blockGain[track];
    float gain = block;
    if (level >= 0 && block != 0) {
        if (tr.trim != 0 && tr.trim != strip.trimFor) {
            strip.trimFor = tr.trim;
            strip.trimGain = std::pow(10.0f, tr.trim / 20.0f);
        }
        gain = tr.trim == 0 ? level : level * strip.trimGain;
    }
    if (!std::isnan(trim) && trim != tr.trim && gain > 0) {
        if (trim != strip.trimPlayedFor || tr.trim != strip.trimPlayedFrom) {
            strip.trimPlayedFor = trim;
            strip.trimPlayedFrom = tr.trim;
            strip.trimPlayedGain = std::pow(10.0f, (trim - tr.trim) / 20.0f);
        }
        gain *= strip.trimPlayedGain;
    }
    return gain;
}

// The value target t plays from its playback sources, NaN when none holds one.
inline float playedValue(const EngineState& s, int track, std::uint64_t sources, int target) {
    return held(sources, target) ? trackPlaybackValue(s, track, target) : dsp::kNaN;
}

inline float gainTarget(const EngineState& s, int track, TrackStrip& strip, const Track& tr, std::uint64_t sources) {
    return gainTargetOf(s, track, strip, tr, playedValue(s, track, sources, kLevel),
                        playedValue(s, track, sources, kTrim));
}

// The pan gains the smoothing heads for this frame: the call's, or those of the played pan (NaN:
// none played).
inline void panTargetsOf(const EngineState& s, int track, TrackStrip& strip, float pan, float& left, float& right) {
    left = s.call.panLeft[track];
    right = s.call.panRight[track];
    if (!std::isnan(pan)) {
        if (pan != strip.panFor) {
            strip.panFor = pan;
            const float angle = (pan + 1.0f) * dsp::kPi / 4.0f;
            strip.panPlayedLeft = std::cos(angle);
            strip.panPlayedRight = std::sin(angle);
        }
        left = strip.panPlayedLeft;
        right = strip.panPlayedRight;
    }
}

inline void panTargets(const EngineState& s, int track, TrackStrip& strip, std::uint64_t sources, float& left,
                       float& right) {
    panTargetsOf(s, track, strip, playedValue(s, track, sources, kPan), left, right);
}

// The two send amounts after pan, with the master's boosts and washout of `effects` (the buses'
// performance values, or a run's copy of a frame's).
inline void sendAmounts(const EngineState& s, int track, const Track& tr, std::uint64_t sources,
                        const std::array<float, kPerformanceEffects>& effects, float& send1, float& send2) {
    const auto performance = [&effects](int effect) {
        const float v = effects[effect];
        return std::isnan(v) ? 0.0f : v;
    };
    const float washout = dsp::bounded(performance(kWashout), 0.0f, 1.0f);
    send1 = stripValue(s, track, sources, kSend1, tr.send1) + performance(kBoostI) + washout;
    send2 = stripValue(s, track, sources, kSend2, tr.send2) + performance(kBoostII) + washout;
}
inline void sendAmounts(const EngineState& s, int track, const Track& tr, std::uint64_t sources, float& send1,
                        float& send2) {
    sendAmounts(s, track, tr, sources, s.busPlayback.performance, send1, send2);
}

inline float filterHz(float hz, double rate) { return dsp::bounded(hz, 10.0f, float(0.45 * rate)); }

// Both channels' filters of a stage take one design (a lane moving the cutoff redesigns every frame).
inline void designPair(dsp::Svf (&pair)[2], float hz, double rate) {
    pair[0].design(filterHz(hz, rate), float(rate), kStripDamping);
    pair[1].k = pair[0].k;
    pair[1].a1 = pair[0].a1;
    pair[1].a2 = pair[0].a2;
    pair[1].a3 = pair[0].a3;
}

// The tone function of the drive curves; not limited like the soft clip.
inline float shape(float y) { return y * (y * y + 27.0f) / (9.0f * y * y + 27.0f); }

// driveSample with the per-amount gains of the strip's cache: the same operations in the same
// order, so the same samples.
inline void designDrive(TrackStrip& strip, float d, DriveType type) {
    strip.driveFor = d;
    strip.driveTypeFor = type;
    const float G = 24.0f * d * d + 1.0f;
    strip.driveGain = G;
    switch (type) {
        case DriveType::FOLD: break;
        case DriveType::HARD: strip.driveDivisor = 0.1f * std::min(G, 4.0f) + 0.6f; break;
        case DriveType::TUBE: strip.driveDivisor = std::sqrt(G); break;
        default:
            strip.driveDivisor = shape(std::clamp(std::min(G, 4.0f), -4.5f, 4.5f));
            strip.driveScale = std::min(1.4f / std::sqrt(G) + 0.3f, 1.0f);
            break;
    }
}

inline float driveCached(const TrackStrip& strip, float x, float d) {
    switch (strip.driveTypeFor) {
        case DriveType::FOLD: return 0.8f * std::sin((6.0f * d + 1.0f) * x * dsp::kPi * 0.5f);
        case DriveType::HARD: return std::clamp(strip.driveGain * x, -1.0f, 1.0f) / strip.driveDivisor;
        case DriveType::TUBE: {
            const float y = strip.driveGain * x;
            const float t = y >= 0 ? shape(std::min(y, 4.5f)) : 1.1f * shape(std::clamp(0.8f * y, -4.5f, 4.5f));
            return t / strip.driveDivisor * 1.1f;
        }
        default: return shape(std::clamp(strip.driveGain * x, -4.5f, 4.5f)) / strip.driveDivisor * strip.driveScale;
    }
}

inline float eqProcess(TrackEqBiquad& b, float x) {
    const float y = b.b0 * x + b.s1;
    b.s1 = dsp::flush(b.b1 * x - b.a1 * y + b.s2);
    b.s2 = dsp::flush(b.b2 * x - b.a2 * y);
    return y;
}

// The duck's per-frame release factor, made when the release time changes.
template <class D>
inline void duckReleaseFor(D& strip, float release, double rate) {
    if (release != strip.duckRelease) {
        strip.duckRelease = release;
        // A release of 0 or less (or NaN) drops at once instead of growing.
        strip.duckFactor = release > 0 ? float(std::exp(-1.0 / (double(release) * rate))) : 0.0f;
    }
}

// One frame of the duck envelope; returns the factor it applies with amount `amount`. `D` is the
// strip, or a run's local copy of its duck fields.
template <class D>
inline float duckFrame(D& strip, float amount, float release, double rate) {
    if (!(amount > 0)) {
        strip.duck = 0;
        strip.duckAttack = false;
        return 1.0f;
    }
    if (strip.duckAttack) {
        strip.duck += 0.02f * (1.0f - strip.duck);
        if (strip.duck > 0.98f) strip.duckAttack = false;
    } else {
        duckReleaseFor(strip, release, rate);
        strip.duck = dsp::flush(strip.duck * strip.duckFactor);
    }
    return 1.0f - std::min(amount, 1.0f) * strip.duck;
}

// An idle envelope (at +0, not rising) stays there whatever the frame's amount: the release's
// factor is finite and not below 0, so the decay keeps +0. Only the factor's cache moves, as
// duckFrame moves it; the factor it applies is 1.
template <class D>
inline bool duckIdle(const D& strip) {
    return std::bit_cast<std::uint32_t>(strip.duck) == 0 && !strip.duckAttack;
}
template <class D>
inline void duckIdleFrame(D& strip, float amount, float release, double rate) {
    if (amount > 0) duckReleaseFor(strip, release, rate);
}

inline constexpr float kPeakDecay = 0.9995f;

inline void decayPeak(TrackStrip& strip, float level) {
    strip.peak = dsp::flush(std::max(strip.peak * kPeakDecay, level));
}

// decayPeak over the levels of a run (each at least +0, or NaN): returns the last frame's peak
// and leaves the one before it in `before`; the same values, four frames at a time.
float peakRun(float peak, const float* level, int n, float& before);
// peakRun in the three-operand encoding (`encoded`, where dsp::kAvx2) or the plain one.
float peakRun(float peak, const float* level, int n, float& before, bool encoded);
// peakRun over the magnitudes of x, taken as it loads them.
float magnitudePeakRun(float peak, const float* x, int n, float& before, bool encoded);

// Step 9 over frames 0 .. n - 1 of a run (n at most kRunFrames), in place: the bands that do not
// pass, all three at once eight lanes wide where `wide` (dsp::kAvx2), else four; the samples and
// states of eqProcess band by band, frame by frame.
void eqRun(std::array<TrackEqSection, 2>& eq, float* L, float* R, int n, bool wide);

// Step 14 over a run: the tone estimate's sums in the strip and in the meters, frame by frame in
// order, four frames at a time, with the four sums side by side where `wide` (dsp::kAvx2); the
// strip takes the run's last peak.
void metersRun(TrackStrip& strip, StripMeters& m, float peak, const float* L, const float* R, int n, bool wide);
// Steps 15 and 17 over a run: L and R take their pan gains in place and go into the run's dry
// pair and sends, four frames at a time, eight where `wide` (dsp::kAvx2).
void mixRun(RunScratch& run, float* L, float* R, const float* panLeft, const float* panRight, const float* send1,
            const float* send2, int n, bool wide);

// No frame of a run has input: each of the n sums of both compares equal to 0.
bool silentRun(const float* mid, const float* side, int n);
// silentRun eight frames at a time (`wide`, where dsp::kAvx2) or four.
bool silentRun(const float* mid, const float* side, int n, bool wide);

// What the meters read of the strip, every frame it runs (asleep too).
inline void writeMeters(EngineState& s, int track, const TrackStrip& strip, double squares, double diffs) {
    StripMeters& m = s.meters.strips[track];
    m.peak = strip.peak;
    m.gain = strip.gain;
    m.duck = strip.duck;
    m.toneSquares += squares;
    m.toneDiffs += diffs;
}

// CRUSH of one frame in place: the rate holds each channel's sample on `phase` and `held` (the
// strip's own, or a run's copies of them), then the bits quantise.
inline void crushHoldFrame(TrackStrip& strip, double (&phase)[2], float (&held)[2], float (&io)[2], float rateAmount,
                           double rate) {
    if (rateAmount > 0) {
        if (rateAmount != strip.crushRateFor) {
            strip.crushRateFor = rateAmount;
            strip.crushStep = std::max(std::pow(1.0 - rateAmount, 2.2) * rate, 400.0) / rate;
        }
        const double step = strip.crushStep;
        for (int ch = 0; ch < 2; ++ch) {
            phase[ch] += step;
            if (phase[ch] >= 1.0) {
                phase[ch] -= 1.0;
                held[ch] = io[ch];
            }
            io[ch] = held[ch];
        }
    }
}

// The step count of CRUSH_BITS `bits`, made once per value.
inline float crushStepsFor(TrackStrip& strip, float bits) {
    if (bits != strip.crushBitsFor) {
        strip.crushBitsFor = bits;
        strip.crushSteps = std::exp2(16.0f - 14.0f * bits);
    }
    return strip.crushSteps;
}

inline void crushFrame(TrackStrip& strip, double (&phase)[2], float (&held)[2], float (&io)[2], float bits,
                       float rateAmount, double rate) {
    crushHoldFrame(strip, phase, held, io, rateAmount, rate);
    if (bits > 0) {
        // crushBitsSample with its step count made once per value.
        const float q = crushStepsFor(strip, bits);
        io[0] = dsp::roundHalfAway(q * io[0]) / q;
        io[1] = dsp::roundHalfAway(q * io[1]) / q;
    }
}

// Every recursive state of the strip's own stages is 0: filters, held CRUSH values, EQ sections,
// mono-bass lowpass and the tone estimate's previous sample.
inline bool quietState(const TrackStrip& strip, const std::array<TrackEqSection, 2>& eq) {
    for (int ch = 0; ch < 2; ++ch) {
        const dsp::Svf &high = strip.highPass[ch], &low = strip.lowPass[ch];
        if (high.s1 != 0 || high.s2 != 0 || low.s1 != 0 || low.s2 != 0 || strip.crushHeld[ch] != 0) return false;
        if (eq[ch].active)
            for (const TrackEqBiquad& b : eq[ch].bands)
                if (b.s1 != 0 || b.s2 != 0) return false;
    }
    return strip.monoState == 0 && strip.previousMono == 0;
}

void setRoomInputs(dsp::Room& room, const RoomInputs& in);
// MOD FX (or VINYL) inputs from the effective values.
void deriveModParams(EngineState& s, int track, const Track& tr);

}  // namespace kelvo::stripstage
