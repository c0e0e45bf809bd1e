// The track strips: every track's voice sums through its insert chain into the dry pair and the sends.
#include "engine/track_strip.h"
#include "engine/dsp.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "engine/engine_state.h"
#include "engine/playback_modulation.h"
#include "engine/playback_values.h"
#include "engine/track_strip_stages.h"
#include "model/names.h"
#include "model/targets.h"

namespace kelvo {

namespace stripstage {

void setRoomInputs(dsp::Room& room, const RoomInputs& in) {
    room.size = in.size;
    room.decay = in.decay;
    room.damping = in.damping;
    room.mix = in.mix;
}

void deriveModParams(EngineState& s, int track, const Track& tr) {
    TrackStrip& strip = s.strips.strips[track];
    // A target no playback source holds plays the Track's own value: no lookup.
    const std::uint64_t sources = stripSources(s.playback[track]);
    const auto value = [&](int target, float field) { return stripValue(s, track, sources, target, field); };
    const float rate = tr.modSync != 0 ? syncCyclesPerStep(tr.modSync) * s.project().bpm * 4.0f / 60.0f
                                       : value(kModRate, tr.modRate);
    const float depth = value(kModDepth, tr.modDepth);
    const float feedback = value(kModFeedback, tr.modFeedback);
    const float tone = value(kModTone, tr.modTone);
    const float mix = value(kModMix, tr.modMix);
    if (modTypeOf(tr) == ModType::VINYL) {
        dsp::Vinyl& v = strip.vinyl;
        v.rate = rate;
        v.depth = depth;
        v.crackle = std::min(std::fabs(feedback) / 0.95f, 1.0f);
        v.tone = tone;
        v.mix = mix;
        return;
    }
    dsp::ModFx& fx = strip.mod;
    fx.type = tr.modType;
    fx.rate = rate;
    fx.depth = depth;
    fx.feedback = feedback;
    fx.mix = tr.modSide != 0 ? 1.0f : mix;
    fx.width = 1;
    fx.tone = tone;
    fx.stages = 12;
}

}  // namespace stripstage

namespace {

// The MOD FX slot hands its type to the kernel as it is stored; the kernel plays above PHASER as OFF.
static_assert(int(ModType::CHORUS) == int(dsp::ModFxType::CHORUS) &&
              int(ModType::ENSEMBLE) == int(dsp::ModFxType::ENSEMBLE) &&
              int(ModType::FLANGER) == int(dsp::ModFxType::FLANGER) &&
              int(ModType::PHASER) == int(dsp::ModFxType::PHASER));

using dsp::kNaN;

// The track EQ design of the track's effective values. Runs the same formula as the track-parameter
// EQ refresh; it is the one place the strip designs its EQ.
void refreshStripEq(EngineState& s, int track, const Track& tr) { refreshTrackEq(s, track, tr); }

// What a frame of a resting or sleeping strip can change.
struct RestMarks {
    std::uint32_t gain, panLeft, panRight, duck, peak;
    std::int32_t silentFrames;
    bool duckAttack, sleeping;

    explicit RestMarks(const TrackStrip& strip)
        : gain(std::bit_cast<std::uint32_t>(strip.gain)),
          panLeft(std::bit_cast<std::uint32_t>(strip.panLeft)),
          panRight(std::bit_cast<std::uint32_t>(strip.panRight)),
          duck(std::bit_cast<std::uint32_t>(strip.duck)),
          peak(std::bit_cast<std::uint32_t>(strip.peak)),
          silentFrames(strip.silentFrames),
          duckAttack(strip.duckAttack),
          sleeping(strip.sleeping) {}
    bool operator==(const RestMarks&) const = default;
};

// After a frame that took the rest or sleep path of a strip no playback source reaches: when the
// frame left the strip as it found it, the next ones will too.
void settleIfUnchanged(EngineState& s, int track, const RestMarks& before, std::uint64_t sources) {
    if (s.referencePaths || sources != 0 || !(RestMarks(s.strips.strips[track]) == before)) return;
    s.strips.settled[track] = true;
    s.strips.settledPlaying[track] = s.transport.playing;
}

}  // namespace

RoomInputs roomParams(const EngineState& s, int track, const Track& tr) {
    using namespace stripstage;
    // Targets no playback source holds play the Track's own values: no lookup.
    const std::uint64_t sources = track >= 0 && track < kMaxTracks ? stripSources(s.playback[track]) : 0;
    return RoomInputs{.size = stripValue(s, track, sources, kRoomSize, tr.roomSize),
                      .decay = stripValue(s, track, sources, kRoomDecay, tr.roomDecay),
                      .damping = stripValue(s, track, sources, kRoomDamp, tr.roomDamp),
                      .mix = stripValue(s, track, sources, kRoomMix, tr.roomMix)};
}

float driveSample(float x, float d, DriveType type) {
    using stripstage::shape;
    if (type == DriveType::FOLD) return 0.8f * std::sin((6.0f * d + 1.0f) * x * dsp::kPi * 0.5f);
    const float G = 24.0f * d * d + 1.0f;
    const float y = G * x;
    switch (type) {
        case DriveType::HARD: return std::clamp(y, -1.0f, 1.0f) / (0.1f * std::min(G, 4.0f) + 0.6f);
        case DriveType::TUBE: {
            const float t = y >= 0 ? shape(std::min(y, 4.5f)) : 1.1f * shape(std::clamp(0.8f * y, -4.5f, 4.5f));
            return t / std::sqrt(G) * 1.1f;
        }
        default:  // SOFT, and any stored value above FOLD
            return shape(std::clamp(y, -4.5f, 4.5f)) / shape(std::clamp(std::min(G, 4.0f), -4.5f, 4.5f)) *
                   std::min(1.4f / std::sqrt(G) + 0.3f, 1.0f);
    }
}

float crushBitsSample(float x, float bits) {
    const float q = std::exp2(16.0f - 14.0f * bits);
    return std::round(q * x) / q;
}

void constructStrips(StripState& st, double rate) {
    st.frameInCall = 0;
    st.sleepLimit = std::int32_t(std::floor(0.5 * rate));
    // Every strip's MOD FX and ROOM lines in one block: large enough for huge pages, it faults in
    // at once, where each strip's own lines would fault page by page.
    dsp::FloatArena count;
    dsp::ModFx modSizing;
    dsp::Room roomSizing;
    dsp::modFxPrepare(modSizing, rate, &count);
    dsp::roomPrepare(roomSizing, rate, &count);
    // Each strip's lines a cache line further on than a whole stride: lines written at the same
    // index in two strips then fall in different cache sets.
    constexpr std::size_t kStagger = 16;
    st.lines.allocate((count.used + kStagger) * kMaxTracks);
    dsp::FloatArena lines = st.lines.arena();
    for (TrackStrip& strip : st.strips) {
        dsp::modFxPrepare(strip.mod, rate, &lines);
        dsp::vinylPrepare(strip.vinyl, rate);
        dsp::roomPrepare(strip.room, rate, &lines);
        lines.take(kStagger);
        strip.gain = strip.panLeft = strip.panRight = 0;
        strip.trimFor = strip.trimPlayedFor = strip.trimPlayedFrom = 0;
        strip.trimGain = strip.trimPlayedGain = 1;
        strip.panFor = kNaN;
        for (int ch = 0; ch < 2; ++ch) {
            strip.highPass[ch].reset();
            strip.lowPass[ch].reset();
            strip.crushPhase[ch] = 0;
            strip.crushHeld[ch] = 0;
        }
        strip.highPassHz = strip.lowPassHz = -1;
        strip.crushRateFor = -1;
        strip.crushBitsFor = -1;
        strip.crushSteps = 1;
        strip.driveFor = -1;
        strip.monoState = 0;
        strip.monoHz = -1;
        strip.duck = 0;
        strip.duckAttack = false;
        strip.duckRelease = -1;
        strip.silentFrames = 0;
        strip.sleeping = false;
        strip.previousMono = 0;
        strip.toneSquares = strip.toneDiffs = 0;
        strip.peak = 0;
    }
}

std::uint64_t stripMemoryBytes(const StripState& st) {
    std::uint64_t floats = st.lines.count();
    for (const TrackStrip& strip : st.strips)
        floats += strip.mod.storage.count() + strip.vinyl.storage.count() + strip.room.storage.count();
    return floats * sizeof(float);
}

void prepareTrackStrips(EngineState& s) {
    using namespace stripstage;
    s.strips.frameInCall = 0;
    s.strips.settled.fill(false);
    for (int track = 0; track < kMaxTracks; ++track) {
        const Track& tr = s.playingTrack(track);
        refreshStripEq(s, track, tr);
        setRoomInputs(s.strips.strips[track].room, roomParams(s, track, tr));
        s.strips.strips[track].room.fullNetwork = s.referencePaths;
        deriveModParams(s, track, tr);
    }
}

void triggerDuck(EngineState& s, int track) {
    if (track < 0 || track >= kMaxTracks) return;
    s.strips.strips[track].duckAttack = true;
    s.strips.settled[track] = false;
}

void stripSourcesChanged(EngineState& s, int track) {
    if (track >= 0 && track < kMaxTracks) s.strips.settled[track] = false;
}

void trackStripFrame(EngineState& s, int track) {
    using namespace stripstage;
    StripState& st = s.strips;
    TrackStrip& strip = st.strips[track];
    const TrackPlayback& p = s.playback[track];
    const Track& tr = s.playingTrack(track);
    const bool control = st.frameInCall % kControlInterval == 0;
    if (st.settled[track]) {
        if (!control && s.sums.mid[track] == 0 && s.sums.side[track] == 0 &&
            st.settledPlaying[track] == s.transport.playing)
            return;
        st.settled[track] = false;
    }
    const RestMarks before(strip);
    const std::uint64_t sources = s.referencePaths ? ~std::uint64_t(0) : stripSources(p);
    const auto value = [&](int target, float field) { return stripValue(s, track, sources, target, field); };
    const auto isPlayed = [&](int target) { return stripPlayed(s, track, sources, target); };

    // 1-2. Gain and pan targets, smoothed.
    strip.gain = dsp::flush(strip.gain + kSmoothing * (gainTarget(s, track, strip, tr, sources) - strip.gain));
    float panLeft = 0, panRight = 0;
    panTargets(s, track, strip, sources, panLeft, panRight);
    strip.panLeft += kSmoothing * (panLeft - strip.panLeft);
    strip.panRight += kSmoothing * (panRight - strip.panRight);

    // 3. Input; a non-finite voice sum is silenced here so it cannot poison the strip's filters.
    const float mid = strip.gain * dsp::sample(s.sums.mid[track]);
    const float side = strip.gain * dsp::sample(s.sums.side[track]);
    const float inputPeak = std::max(std::fabs(mid), std::fabs(side));
    float L = mid + side, R = mid - side;

    const float duckAmount = value(kDuckAmount, tr.duckAmount);
    const float duckRelease = value(kDuckRelease, tr.duckRelease);

    // 4. Sleep.
    if (strip.sleeping) {
        if (inputPeak < kSilence) {
            duckFrame(strip, duckAmount, duckRelease, s.rate);
            decayPeak(strip, std::fabs(mid));
            writeMeters(s, track, strip, 0, 0);
            if (mid == 0 && side == 0) settleIfUnchanged(s, track, before, sources);
            return;
        }
        strip.sleeping = false;
        strip.silentFrames = 0;
        strip.mod.wake = true;
    }

    // Rest: no input, every state the chain carries at 0 and no stage that runs by itself. The
    // chain would turn the zeros into zeros, so only what moves without input runs here: the
    // control-frame designs, the duck envelope, the meters and the sleep count. Tracks beyond the
    // count and silent ones between notes cost a few comparisons.
    if (!s.referencePaths && mid == 0 && side == 0 && quietState(strip, s.modulation.trackEq[track])) {
        if (control && (isPlayed(kEqLow) || isPlayed(kEqMid) || isPlayed(kEqMidFreq) || isPlayed(kEqHigh)))
            refreshStripEq(s, track, tr);
        if (control && (isPlayed(kRoomSize) || isPlayed(kRoomDecay) || isPlayed(kRoomDamp) || isPlayed(kRoomMix)))
            setRoomInputs(strip.room, roomParams(s, track, tr));
        const ModType mod = modTypeOf(tr);
        const bool modRuns = mod == ModType::VINYL || (mod != ModType::OFF && value(kModMix, tr.modMix) > 0);
        // A quiet ROOM turns the zeros into zeros too, but its ramps and schedule move on.
        const bool roomMoves = strip.room.ready && (strip.room.mix > 0 || strip.room.ringing);
        const bool roomRuns = roomMoves && !dsp::roomQuiet(strip.room);
        if (!modRuns && !roomRuns && !(value(kCrushRate, tr.crushRate) > 0)) {
            if (roomMoves) {
                float left = 0, right = 0;
                dsp::roomFrame(strip.room, left, right);
            }
            duckFrame(strip, duckAmount, duckRelease, s.rate);
            strip.previousMono = 0;
            decayPeak(strip, 0);
            writeMeters(s, track, strip, 0, 0);
            if (!s.transport.playing) {
                if (++strip.silentFrames >= st.sleepLimit) strip.sleeping = true;
            } else {
                strip.silentFrames = 0;
            }
            if (!roomMoves) settleIfUnchanged(s, track, before, sources);
            return;
        }
    }

    // 5-6. Filters, redesigned when their cutoff moves.
    const float highHz = value(kHighpass, tr.highpass);
    if (highHz > 20.5f) {
        if (highHz != strip.highPassHz) {
            strip.highPassHz = highHz;
            designPair(strip.highPass, highHz, s.rate);
        }
        L = strip.highPass[0].highPass(L);
        R = strip.highPass[1].highPass(R);
    }
    const float lowHz = value(kLowpass, tr.lowpass);
    if (lowHz < 19999.0f) {
        if (lowHz != strip.lowPassHz) {
            strip.lowPassHz = lowHz;
            designPair(strip.lowPass, lowHz, s.rate);
        }
        L = strip.lowPass[0].lowPass(L);
        R = strip.lowPass[1].lowPass(R);
    }

    // 7. DRIVE.
    const float drive = dsp::bounded(value(kDrive, tr.drive), 0.0f, 1.0f);
    if (drive > 0) {
        // Stored values above FOLD play as SOFT.
        const DriveType type = driveTypeOf(tr) > DriveType::FOLD ? DriveType::SOFT : driveTypeOf(tr);
        if (s.referencePaths) {
            L = driveSample(L, drive, type);
            R = driveSample(R, drive, type);
        } else {
            if (drive != strip.driveFor || type != strip.driveTypeFor) designDrive(strip, drive, type);
            L = driveCached(strip, L, drive);
            R = driveCached(strip, R, drive);
        }
    }

    // 8. CRUSH.
    const float bits = dsp::bounded(value(kCrushBits, tr.crushBits), 0.0f, 1.0f);
    const float rateAmount = dsp::bounded(value(kCrushRate, tr.crushRate), 0.0f, 1.0f);
    if (bits > 0 || rateAmount > 0) {
        float io[2] = {L, R};
        crushFrame(strip, strip.crushPhase, strip.crushHeld, io, bits, rateAmount, s.rate);
        L = io[0];
        R = io[1];
    }

    // 9. EQ.
    if (control && (isPlayed(kEqLow) || isPlayed(kEqMid) || isPlayed(kEqMidFreq) || isPlayed(kEqHigh)))
        refreshStripEq(s, track, tr);
    auto& eq = s.modulation.trackEq[track];
    if (eq[0].active) {
        for (std::size_t b = 0; b < eq[0].bands.size(); ++b) {
            L = eqProcess(eq[0].bands[b], L);
            R = eqProcess(eq[1].bands[b], R);
        }
    }

    // 10. MOD FX.
    if (modTypeOf(tr) == ModType::VINYL) {
        if (control) deriveModParams(s, track, tr);
        dsp::vinylFrame(strip.vinyl, L, R, strip.gain);
    } else if (modTypeOf(tr) != ModType::OFF) {
        const float mix = value(kModMix, tr.modMix);
        if (mix > 0) {
            if (control && (mix != tr.modMix || automatedOrMoved(p, kModRate) || automatedOrMoved(p, kModDepth) ||
                            automatedOrMoved(p, kModFeedback) || isPlayed(kModTone)))
                deriveModParams(s, track, tr);
            if (tr.modSide != 0) {
                float wetL = L, wetR = R;
                dsp::modFxFrame(strip.mod, wetL, wetR);
                const float centre = (wetL + wetR) * 0.5f;
                L += mix * (wetL - centre);
                R += mix * (wetR - centre);
            } else {
                dsp::modFxFrame(strip.mod, L, R);
            }
        }
    }

    // 11. ROOM.
    if (control && (isPlayed(kRoomSize) || isPlayed(kRoomDecay) || isPlayed(kRoomDamp) || isPlayed(kRoomMix)))
        setRoomInputs(strip.room, roomParams(s, track, tr));
    dsp::roomFrame(strip.room, L, R);

    // 12. Width and mono bass.
    const float width = value(kWidth, tr.width);
    const float monoHz = value(kMonoBelow, tr.monoBelow);
    if (width != 1 || monoHz > 20.5f) {
        float sideOut = width * (L - R) * 0.5f;
        if (monoHz > 20.5f) {
            if (monoHz != strip.monoHz) {
                strip.monoHz = monoHz;
                strip.monoCoef = float(1.0 - std::exp(-2.0 * M_PI * std::min<double>(monoHz, 0.45 * s.rate) / s.rate));
            }
            strip.monoState = dsp::flush(strip.monoState + strip.monoCoef * (sideOut - strip.monoState));
            sideOut -= strip.monoState;
        }
        const float centre = (L + R) * 0.5f;
        L = centre + sideOut;
        R = centre - sideOut;
    }

    // 13. Duck.
    const float duck = duckFrame(strip, duckAmount, duckRelease, s.rate);
    L *= duck;
    R *= duck;

    // 14. Meters.
    const float mono = (L + R) * 0.5f;
    const double difference = double(mono) - double(strip.previousMono);
    strip.toneSquares += double(mono) * double(mono);
    strip.toneDiffs += difference * difference;
    strip.previousMono = mono;
    decayPeak(strip, std::fabs(mid));
    writeMeters(s, track, strip, double(mono) * double(mono), difference * difference);

    // 15. Pan and mix.
    L *= strip.panLeft;
    R *= strip.panRight;
    s.sums.dryLeft += L;
    s.sums.dryRight += R;

    // 16. Sleep counting.
    if (!s.transport.playing && inputPeak < kSilence && std::fabs(L) < kSilence && std::fabs(R) < kSilence) {
        if (++strip.silentFrames >= st.sleepLimit) strip.sleeping = true;
    } else {
        strip.silentFrames = 0;
    }

    // 17. Sends, after pan.
    float send1 = 0, send2 = 0;
    sendAmounts(s, track, tr, sources, send1, send2);
    s.sums.sendILeft += L * send1;
    s.sums.sendIRight += R * send1;
    s.sums.sendIILeft += L * send2;
    s.sums.sendIIRight += R * send2;
}

}  // namespace kelvo
