// Voice allocation and note paths: stealing, unison, mono and legato, glides, Locks, releases.
#include "engine/voices.h"
#include "engine/dsp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/engine_state.h"
#include "engine/track_params.h"
#include "engine/voice_params.h"
#include "model/targets.h"
#include "sound/macros.h"

namespace kelvo {

namespace {

using dsp::kNaN;
// Slack in Steps for gate ends: a position this close below an end time already counts as having
// reached it, so rounding in the summed positions does not hold a note over.
constexpr double kEndSlack = 1e-10;
constexpr double kSoundSlack = 1e-9;
// Targets the track applies as a whole (LEVEL, PAN, sends, inserts, EQ, duck, ROOM): their Locks
// become track-wide.
constexpr std::uint64_t kTrackWideLockTargets = kTrackLevelTargets;

// The only path into the recorded queue. When the queue takes no more, the note is dropped and
// counted, so the caller neither waits nor learns of it.
void writeRecorded(EngineState& s, int track, std::int32_t step, int pitch, int velocity, int length) {
    RecordedNote r{};
    r.track = std::uint8_t(track);
    r.step = std::uint32_t(std::max(step, 0));
    r.note.pitch = std::uint8_t(pitch);
    r.note.velocity = std::uint8_t(std::clamp(velocity, 0, 127));
    r.note.length = std::uint16_t(length);
    if (!s.recorded.push(r)) ++s.droppedRecorded;
}

// Steps from `step` to the end of the Pattern pass of the track's Clip there, else to the bar's end.
std::int32_t longestFrom(const EngineState& s, int track, std::int32_t step) {
    std::int64_t patternStep = 0;
    const int clip = clipPlaying(s, track, step, patternStep);
    // The double modulo keeps a negative Step inside the bar: Step 5 leaves 11, Step 16 leaves 16,
    // and Step -3 becomes 13 and leaves 3.
    if (clip < 0) return 16 - ((step % 16) + 16) % 16;
    const Project& p = s.project();
    const std::int64_t length = std::max<std::int64_t>(p.patterns[s.song().clipPattern[clip]].length, 1);
    return std::int32_t(std::max<std::int64_t>(length - patternStep, 1));
}

// A key pressed while recording plays: the note lands on the nearer Step.
void openRecordSlot(EngineState& s, int track, int pitch, int velocity) {
    const Transport& t = s.transport;
    const bool roundedUp = t.stepPhase >= 0.5;
    std::int32_t step = t.step;
    if (roundedUp) {
        bool tookMarker = false;
        const std::int32_t next = nextStep(s, tookMarker);
        // A negative answer means there is no next Step to land on, so the note stays on the
        // current one.
        if (next >= 0) step = next;
    }
    // A Drums hit is written at once with a fixed length of 192/256, three quarters of a Step. No
    // slot is opened, so the later key-up finds nothing to close.
    if (s.project().tracks[track].kind == std::uint8_t(TrackKind::DRUMS)) {
        writeRecorded(s, track, step, pitch, velocity, 192);
        return;
    }
    RecordSlot& slot = s.recordSlots[track][pitch];
    slot.open = true;
    slot.step = step;
    slot.longest = longestFrom(s, track, step);
    slot.velocity = velocity;
    // Counted in stepCount rather than the Pattern's Step, because closeRecordSlot measures the
    // hold against songPosition. A press rounded up starts ahead of the present position, so a
    // quick release gives a negative hold, which is clamped there.
    slot.start = double(t.stepCount + (roundedUp ? 1 : 0));
}

bool isDrums(const Track& t) { return t.kind == std::uint8_t(TrackKind::DRUMS); }
bool isMono(const Track& t) { return !isDrums(t) && isMonoMode(voiceModeOf(t)); }
bool isOneShotSampler(const Track& t) {
    return !isDrums(t) && synthKindOf(t) == SynthKind::SAMPLER && sampleModeOf(t) == SampleMode::ONE_SHOT;
}

double now(const EngineState& s) { return songPosition(s.transport); }

// Equal temperament around pitch 69 at 440 Hz: pitch 81 gives 880, pitch 57 gives 220.
double noteHz(int pitch) { return 440.0 * std::exp2((pitch - 69) / 12.0); }

// A note's own voice on the track: not a unison member, not a Pad.
bool noteVoiceOf(const Voice& v, int track) { return v.active && v.parent < 0 && !v.padVoice && v.track == track; }

int polyphonyLimit(const Track& t) {
    if (isDrums(t)) return 8;
    if (isMono(t)) return 1;
    return t.polyphony;
}

// The lowest score is taken first. A held voice at level 0.5 with serial 2000 scores 100 + 2 +
// 0.02 = 102.02, a released one at full level with serial 3000 only 4.03, so tails go before held
// notes, then quieter before louder, then older before newer. With sameFrame, the 1000 keeps the
// notes of one chord from taking each other's voices.
double score(const Voice& v, std::uint64_t frames, bool sameFrame) {
    double x = (v.released ? 0.0 : 100.0) + 4.0 * v.level + 1e-5 * double(v.serial);
    if (sameFrame && v.startFrame == frames) x += 1000.0;
    return x;
}

// The highest serial is the latest start. Released and stolen voices count too, so callers check
// those marks themselves; null when the track has no note voice.
Voice* newestNoteVoice(EngineState& s, int track) {
    Voice* newest = nullptr;
    for (Voice& v : s.voices)
        if (noteVoiceOf(v, track) && (!newest || v.serial > newest->serial)) newest = &v;
    return newest;
}

// Brings a released voice back without a new attack (legato).
void comeBack(Voice& v) {
    v.released = false;
    v.oneShotReleased = false;
    // Makes the value strictly negative whatever it was. The floor matters for zero, which has no
    // sign to carry.
    v.transient = -std::max(std::fabs(v.transient), 1e-6f);
    v.timbreStage = EnvStage::DECAY;
    v.filterStage = EnvStage::DECAY;
}

void restartPhases(Voice& v) {
    v.phases.fill(0);
    v.sparePhases = {0.0f, 0.13f};
    v.subPhase = 0;
}

// Clears a voice to its idle values; the kind's state is started again at its first sample.
void resetVoice(Voice& v) { static_cast<VoiceCore&>(v) = VoiceCore{}; }

// The one place the note paths reach the drum voice: a fade-out (choke 6 ms, audition stop 30 ms)
// and a release (-60 dB in `seconds`), the faster winning; the drum voice kernel applies them.
float faster(float current, double seconds) {
    // Zero stands for no fade pending, so the 0.5 ms floor also keeps a requested time from
    // reading as none. A 30 ms fade followed by a 6 ms choke becomes 6 ms; the reverse order stays
    // at 6 ms.
    const float x = float(std::max(seconds, 0.0005));
    return current > 0 ? std::min(current, x) : x;
}
void fadeDrumVoice(Voice& v, double seconds) { v.drumFadeSeconds = faster(v.drumFadeSeconds, seconds); }
void releaseDrumVoice(Voice& v, double seconds) { v.drumReleaseSeconds = faster(v.drumReleaseSeconds, seconds); }

// A Note with track-wide or Macro Locks changes the whole track's values at once.
void requestLockCollection(EngineState& s) { collectTrackLocks(s); }

// Member i of n of a unison voice.
void placeMember(Voice& v, const Track& t, int i, int n) {
    // Spreads the members evenly over -1 to 1: three members get -1, 0 and 1. A single one sits at
    // 0, which also avoids dividing by zero.
    const float p = n > 1 ? 2.0f * float(i) / float(n - 1) - 1.0f : 0.0f;
    // Full detune puts the outermost members 50 cents either side of the note.
    v.unisonRatio = float(std::exp2(50.0 * t.unisonDetune * p / 1200.0));
    v.unisonPosition = p * t.unisonSpread;
    // Scaling by the root of the count keeps the summed power about level: four members play at
    // 0.5 each.
    v.unisonGain = float(1.0 / std::sqrt(double(n)));
}

// The voice passed in becomes member 0 and the parent of the rest. Each further member takes an
// idle voice, else the quietest released voice of the same track; held notes are not taken for
// members.
void startUnison(EngineState& s, Voice& voice, const Track& t) {
    const int n = std::min<int>(t.unison, 16);
    placeMember(voice, t, 0, n);
    const int parentIndex = int(&voice - s.voices.data());
    for (int i = 1; i < n; ++i) {
        Voice* member = nullptr;
        for (Voice& v : s.voices)
            if (!v.active) {
                member = &v;
                break;
            }
        if (!member) {
            for (Voice& v : s.voices)
                if (v.active && v.released && v.track == voice.track && (!member || v.level < member->level))
                    member = &v;
        }
        // With no voice to be had the member is left out. The others keep the gain and positions
        // worked out for n.
        if (!member) continue;
        const bool wasActive = member->active;
        // Read before the copy below, which overwrites the member's last output with the parent's.
        const float mid = member->mid, side = member->side;
        static_cast<VoiceCore&>(*member) = static_cast<const VoiceCore&>(voice);
        member->midResidual = wasActive ? mid : 0.0f;
        member->sideResidual = wasActive ? side : 0.0f;
        member->crossFade = 64;
        member->serial = ++s.voicing.serial;
        member->parent = parentIndex;
        // The pool index alone cannot tell the parent's note from a later one in the same voice;
        // the serial can, since each start takes a new one.
        member->parentSerial = voice.serial;
        member->noise = std::uint32_t(member->serial * 733u + 5369127u);
        // Hashes the member's serial and index into a start phase, so members do not begin in
        // step, yet the same serials give the same phases again.
        std::uint32_t x = std::uint32_t(member->serial * 97u + std::uint64_t(i));
        std::uint32_t h = (x ^ (x >> 16)) * 0x7feb352dU;
        h ^= h >> 15;
        h *= 0x846ca68bU;
        // Both terms fit in 24 bits, so the product is at least 0 and below 1, and a float holds
        // it exactly.
        const float phase = float((h >> 8) ^ (h >> 24)) * 0x1p-24f;
        member->phases.fill(phase);
        member->sparePhases[0] = phase;
        const float spare = phase + 0.37f;
        // Wraps back into one cycle: phase 0.8 gives 1.17, then 0.17.
        member->sparePhases[1] = spare - std::floor(spare);
        placeMember(*member, t, i, n);
    }
}

// A note whose pitch already has a voice on the track renews that voice in place, tail or not; any
// other pitch goes to startVoice.
void playPolyLegato(EngineState& s, int track, const Note& note, bool live, double time) {
    const double at = now(s);
    // Gates that end at this very moment are closed first, so the search below and startVoice's
    // count of held voices see them as tails. Voices under a live key stay open whatever their end
    // time.
    for (Voice& v : s.voices)
        if (noteVoiceOf(v, track) && !v.keyHeld && !v.released && at >= v.endTime - kEndSlack) releaseNote(s, v);
    Voice* same = nullptr;
    for (Voice& v : s.voices)
        if (noteVoiceOf(v, track) && v.pitch == note.pitch && (!same || v.serial > same->serial)) same = &v;
    if (!same) {
        startVoice(s, track, note, live, time);
        return;
    }
    const double start = time < 0 ? double(s.transport.stepCount) : time;
    // Note lengths are in 1/256 Step: 384 lasts one and a half Steps.
    same->endTime = start + note.length / 256.0;
    same->keyHeld = live;
    same->targetVelocity = note.velocity / 127.0f;
    applyLocks(s, *same, track, note);
    if (same->released) comeBack(*same);
    if (s.playingTrack(track).keySync) restartPhases(*same);
}

}  // namespace

void constructVoicing(EngineState& s) {
    for (Voice& v : s.voices) {
        resetVoice(v);
        std::memset(v.engine.bytes.data(), 0, v.engine.bytes.size());
        std::memset(v.drum.bytes.data(), 0, v.drum.bytes.size());
    }
    for (int t = 0; t < kMaxTracks; ++t) s.voicing.keys[t] = KeyStack{};
    // Both counters are raised before use, so the first stamp and serial are 1. A key stamp of 0
    // can therefore mean that the key is up.
    s.voicing.keyStamp = 0;
    s.voicing.serial = 0;
}

void playNote(EngineState& s, int track, const Note& note, bool live, double time) {
    if (track < 0 || track >= activeTrackCount(s.project())) return;
    const Track& t = s.playingTrack(track);
    if (isDrums(t)) {
        // A Drums track has eight Pads; any other pitch names nothing.
        if (note.pitch < kPadCount) startVoice(s, track, note, live, time);
        return;
    }
    if (voiceModeOf(t) == VoiceMode::POLY_LEGATO) {
        playPolyLegato(s, track, note, live, time);
        return;
    }
    if (!isMono(t)) {
        startVoice(s, track, note, live, time);
        return;
    }
    KeyStack& keys = s.voicing.keys[track];
    if (live) {
        // Must be read before the new stamp is written; it tells monoNote that this key is being
        // struck again, which starts the note afresh even in legato.
        const bool wasHeld = keys.stamp[note.pitch] != 0;
        keys.stamp[note.pitch] = ++s.voicing.keyStamp;
        keys.velocity[note.pitch] = note.velocity;
        // A live note has no end time of its own: keyHeld keeps it sounding, hence the 0.
        monoNote(s, track, note, true, wasHeld, 0, -1);
        return;
    }
    const double start = time < 0 ? double(s.transport.stepCount) : time;
    // Remembered even when held keys keep it silent, so that monoKeyUp can bring it in if the last
    // key comes up before its gate ends.
    keys.pending = note;
    keys.pendingEnd = start + note.length / 256.0;
    keys.pendingSet = true;
    for (std::uint64_t stamp : keys.stamp)
        if (stamp != 0) return;
    monoNote(s, track, note, false, false, keys.pendingEnd, time);
}

// At the track's limit it returns one of the track's own voices; below it, an idle voice, and only
// with the pool full the lowest score of any track. The voice may still be sounding, so the caller
// has to carry over its last output.
Voice& pickVoice(EngineState& s, int track) {
    const Track& t = s.playingTrack(track);
    const std::uint64_t frames = s.transport.frames;
    const int limit = polyphonyLimit(t);
    int count = 0;
    // Stolen voices and unison members do not use up polyphony. monoNote relies on this: it marks
    // the old voice stolen so the new note can have another one.
    for (const Voice& v : s.voices)
        if (v.active && !v.stolen && v.parent < 0 && v.track == track) ++count;
    auto lowest = [&](bool ownOnly, bool sameFrame) -> Voice* {
        Voice* best = nullptr;
        double bestScore = 0;
        for (Voice& v : s.voices) {
            if (!v.active) continue;
            if (ownOnly && (v.stolen || v.parent >= 0 || v.track != track)) continue;
            const double x = score(v, frames, sameFrame);
            if (!best || x < bestScore) best = &v, bestScore = x;
        }
        return best;
    };
    if (count >= limit) {
        if (Voice* v = lowest(true, true)) return *v;
        // Reached when the limit is zero or less and the track has no voice to give up.
        if (Voice* v = lowest(false, false)) return *v;
        return s.voices[0];
    }
    for (Voice& v : s.voices)
        if (!v.active) return v;
    Voice* v = lowest(false, true);
    return v ? *v : s.voices[0];
}

Voice& startVoice(EngineState& s, int track, const Note& note, bool live, double time) {
    const Track& t = s.playingTrack(track);
    Voice* taken = nullptr;
    if (isDrums(t)) {
        const int pad = std::min<int>(note.pitch, kPadCount - 1);
        const int group = t.drumChoke[pad];
        if (group != 0) {
            // Chokes sounding Pads of the same group, an earlier hit of this Pad included. It runs
            // before pickVoice, so the choked voices already score as released and are taken
            // first.
            for (Voice& v : s.voices) {
                if (!v.active || !v.padVoice || v.track != track || t.drumChoke[v.pad & (kPadCount - 1)] != group)
                    continue;
                if (!v.released) voiceRelease(s, v);
                v.cut = true;
                fadeDrumVoice(v, 0.006);
            }
        }
        taken = &pickVoice(s, track);
    } else if (voiceModeOf(t) == VoiceMode::POLY_LEGATO) {
        // Held notes are bounded by the polyphony, and tails may fill up to twice that. With
        // polyphony 4, a fifth held note takes the oldest held voice; otherwise a new note gets an
        // idle voice while fewer than 8 sound, and then the quietest tail.
        Voice *firstFree = nullptr, *quietReleased = nullptr, *oldest = nullptr;
        int n = 0, held = 0;
        for (Voice& v : s.voices) {
            if (!v.active) {
                if (!firstFree) firstFree = &v;
                continue;
            }
            if (!noteVoiceOf(v, track)) continue;
            ++n;
            if (v.released) {
                if (!quietReleased || v.level < quietReleased->level) quietReleased = &v;
            } else {
                ++held;
                if (!oldest || v.serial < oldest->serial) oldest = &v;
            }
        }
        if (held >= t.polyphony && oldest) taken = oldest;
        else if (n < 2 * t.polyphony && firstFree) taken = firstFree;
        else if (quietReleased) taken = quietReleased;
        else taken = &pickVoice(s, track);
    } else {
        taken = &pickVoice(s, track);
    }

    Voice& v = *taken;
    const bool wasActive = v.active;
    // Saved before resetVoice wipes them. The voice's last output becomes the residual of the new
    // note, so taking a sounding voice does not cut its signal off in one sample; an idle voice
    // leaves none.
    const float mid = v.mid, side = v.side;
    resetVoice(v);
    v.midResidual = wasActive ? mid : 0.0f;
    v.sideResidual = wasActive ? side : 0.0f;
    v.crossFade = 64;
    v.active = true;
    v.keyHeld = live;
    v.track = track;
    v.pitch = note.pitch;
    v.serial = ++s.voicing.serial;
    v.startFrame = s.transport.frames;
    v.velocity = v.targetVelocity = note.velocity / 127.0f;
    v.endTime = (time < 0 ? double(s.transport.stepCount) : time) + note.length / 256.0;
    v.noise = std::uint32_t(v.serial * 917u + 1288583u);
    v.noteLocks = note.locks;
    v.engineKind = t.engine;

    if (isDrums(t)) {
        v.padVoice = true;
        v.pad = std::min<int>(note.pitch, kPadCount - 1);
        v.usesDrumVoice = true;
        v.padPan = t.drumPan[v.pad];
        // The drum voice sets itself up from the Pad's values and the Note's Locks at its first sample.
        return v;
    }

    // Comes before the reads below, because engineValueFor and paramFor take the voice with its
    // Locks. The track and serial are already set by then.
    applyLocks(s, v, track, note);
    for (int k = 0; k < 4; ++k) v.engineValues[k] = engineValueFor(s, v, k);
    const float cutoff = paramFor(s, v, voiceTarget::kCutoff, t.cutoff);
    // At 48 kHz the range is 20 to 20160 Hz. A NaN or infinite value would pass into the filter
    // state, so it is replaced by 1000 Hz.
    v.cutoff = std::isfinite(cutoff) ? std::clamp(cutoff, 20.0f, float(0.42 * s.rate)) : 1000.0f;
    v.frequency = v.targetFrequency = float(noteHz(note.pitch));
    v.glideFrequency = v.frequency;
    v.lfoStart = s.lfoOffset[track];
    v.clickLevel = t.click > 0 ? 1.0f : 0.0f;
    // Per-sample factor of a decay with a 2.5 ms time constant: 120 samples at 48 kHz, a factor of
    // about 0.9917.
    v.clickFactor = float(std::exp(-1.0 / (0.0025 * s.rate)));
    v.timbreStage = EnvStage::ATTACK;
    v.filterStage = EnvStage::ATTACK;
    v.pitchEnvAmount = paramFor(s, v, voiceTarget::kPitchEnv, t.pitchEnvAmount);
    if (!std::isfinite(v.pitchEnvAmount)) v.pitchEnvAmount = 0;
    v.pitchEnvTime = paramFor(s, v, voiceTarget::kPitchEnvTime, t.pitchEnvTime);
    // Everything is summed in semitones, the fine tune in hundredths: 12 semitones double the
    // frequency, and the clamp holds the shift to eight octaves either way. A sum of zero or NaN
    // leaves the factor as resetVoice set it.
    const float semitones = paramFor(s, v, voiceTarget::kPitch, 0) + v.pitchEnvAmount + t.transpose + t.fine / 100.0f;
    if (semitones != 0 && std::isfinite(semitones))
        v.pitchFactor = v.pitchFactorTarget = std::exp2(std::clamp(semitones, -96.0f, 96.0f) / 12.0f);
    v.usesDrumVoice = t.engine == std::uint8_t(SynthKind::PERC);
    // Last, because members are copied from the voice as it stands here.
    if (t.unison >= 2) startUnison(s, v, t);
    return v;
}

// Either bends the sounding voice to the new pitch or fades it and starts another. In both cases a
// note that was still sounding gives the frequency the glide starts from.
void monoNote(EngineState& s, int track, const Note& note, bool live, bool wasHeld, double endTime, double time) {
    const Track& t = s.playingTrack(track);
    Voice* newest = newestNoteVoice(s, track);
    // A note that ends just now no longer counts: with an end at Step 4 and the position at 4, the
    // next note starts without legato or glide.
    const bool sounds = newest && !newest->released && (newest->keyHeld || now(s) + kSoundSlack < newest->endTime);
    const double from = sounds ? newest->frequency : 0.0;
    if (sounds && !wasHeld && (voiceModeOf(t) == VoiceMode::LEGATO || (note.flags & 1))) {
        // The pitch has to be set before startGlide, which takes its target from it.
        newest->pitch = note.pitch;
        newest->keyHeld = live;
        newest->endTime = endTime;
        newest->targetVelocity = note.velocity / 127.0f;
        applyLocks(s, *newest, track, note);
        startGlide(s, *newest, from);
        if (t.keySync) restartPhases(*newest);
        return;
    }
    if (newest && !newest->padVoice) {
        // Set before startVoice so the old voice is not counted against the limit of 1. It fades
        // out in its own voice at the faster of its release and the steal fade.
        newest->stolen = true;
        if (!newest->released) voiceRelease(s, *newest);
        newest->releaseFactor = std::min(newest->releaseFactor, s.stealFade);
    }
    Voice& v = startVoice(s, track, note, live, time);
    // Replaces the end startVoice worked out from the note's length, which is zero for keys that
    // come back in monoKeyUp.
    v.endTime = endTime;
    if (sounds) {
        v.frequency = float(from);
        startGlide(s, v, from);
    }
}

// Releasing the sounding key falls back to the latest key still held, then to a pending note whose
// gate still runs, and otherwise releases the voice. Lifting another key changes just the stack.
void monoKeyUp(EngineState& s, int track, int pitch) {
    KeyStack& keys = s.voicing.keys[track];
    keys.stamp[pitch] = 0;
    keys.velocity[pitch] = 0;
    Voice* newest = newestNoteVoice(s, track);
    if (!newest || !newest->keyHeld || newest->pitch != pitch) return;
    int latest = -1;
    for (int p = 0; p < 128; ++p)
        if (keys.stamp[p] != 0 && (latest < 0 || keys.stamp[p] > keys.stamp[latest])) latest = p;
    if (latest >= 0) {
        Note n{};
        n.pitch = std::uint8_t(latest);
        n.velocity = keys.velocity[latest];
        monoNote(s, track, n, true, false, 0, -1);
        return;
    }
    if (keys.pendingSet && keys.pendingEnd > now(s) + kSoundSlack) {
        monoNote(s, track, keys.pending, false, false, keys.pendingEnd, -1);
        return;
    }
    releaseNote(s, *newest);
}

// Moves by a constant ratio per sample, so the glide is even in pitch. From 220 to 440 Hz in 0.1 s
// at 48 kHz, it takes 4800 samples, each multiplying by 2^(1/4800). A start of zero, an unchanged
// pitch or no glide time jumps to the target.
void startGlide(EngineState& s, Voice& v, double from) {
    const double target = noteHz(v.pitch);
    v.targetFrequency = float(target);
    float glide = paramFor(s, v, voiceTarget::kGlide, s.playingTrack(v.track).glideSeconds);
    // An endless or NaN glide would never land; a minute is far beyond the knob's range.
    if (!std::isfinite(glide)) glide = 0;
    glide = std::min(glide, 60.0f);
    if (from > 0 && from != target && glide > 0) {
        const auto n = std::uint32_t(std::max(std::lround(s.rate * glide), 1L));
        v.glideFrequency = from;
        v.glideRatio = std::exp2(std::log2(target / from) / double(n));
        v.glideSamples = n;
        v.frequency = float(from);
        return;
    }
    v.glideSamples = 0;
    v.glideFrequency = target;
    v.frequency = float(target);
}

void keyDown(EngineState& s, int track, int pitch, int velocity) {
    if (track < 0 || track >= activeTrackCount(s.project())) return;
    // Ends a recording still open for this pitch before the new press can take over its slot.
    closeRecordSlot(s, track, pitch);
    Note note{};
    note.pitch = std::uint8_t(std::clamp(pitch, 0, 127));
    // Raised to at least 1, as a velocity of 0 marks an empty slot in a Step.
    note.velocity = std::uint8_t(std::clamp(velocity, 1, 127));
    playNote(s, track, note, true, songPosition(s.transport));
    const Transport& t = s.transport;
    if (t.recording && t.playing && t.countSteps == 0) openRecordSlot(s, track, note.pitch, note.velocity);
}

void keyUp(EngineState& s, int track, int pitch) {
    if (track < 0 || track >= kMaxTracks || pitch < 0 || pitch > 127) return;
    closeRecordSlot(s, track, pitch);
    if (isMono(s.playingTrack(track))) {
        monoKeyUp(s, track, pitch);
        return;
    }
    for (Voice& v : s.voices) {
        if (!noteVoiceOf(v, track) || !v.keyHeld || v.pitch != pitch) continue;
        v.keyHeld = false;
        releaseNote(s, v);
    }
}

// Stores the frame and level at which the release begins, so both must still be the voice's
// current ones. It does not shorten the release; callers that want a fast stop lower releaseFactor
// afterwards.
void voiceRelease(EngineState& s, Voice& v) {
    v.released = true;
    v.keyHeld = false;
    v.releaseFrame = s.transport.frames;
    v.releaseLevel = v.level;
    v.timbreStage = EnvStage::RELEASE;
    v.filterStage = EnvStage::RELEASE;
    // A pitched voice on the drum kernel needs its release passed on, at least 20 ms. A Pad is
    // marked released but keeps its own decay.
    if (v.usesDrumVoice && !v.padVoice) {
        const float release = s.playingTrack(v.track).release;
        releaseDrumVoice(v, std::isfinite(release) ? std::max(double(release), 0.02) : 0.02);
    }
}

void releaseNote(EngineState& s, Voice& v) {
    // A one-shot plays its sample on after the gate: the voice is marked but stays unreleased and
    // keeps its envelope stages.
    if (!v.padVoice && isOneShotSampler(s.playingTrack(v.track))) {
        v.keyHeld = false;
        v.oneShotReleased = true;
        return;
    }
    voiceRelease(s, v);
}

void releaseAudition(EngineState& s) {
    Transport& t = s.transport;
    if (t.auditionRunning) {
        for (int i = 0; i < t.audition.count; ++i) {
            if (t.auditionState[i] != AuditionNoteState::SOUNDING) continue;
            keyUp(s, t.auditionTrack, t.audition.notes[i].pitch);
            t.auditionState[i] = AuditionNoteState::DONE;
        }
    }
    if (t.auditionTrack >= 0 && t.auditionTrack < kMaxTracks) {
        // Follows the key-ups because on a mono track those may have started an earlier key or a
        // pending note; the stack is emptied and the loop below then fades such voices as well.
        resetKeyStack(s, t.auditionTrack);
        for (Voice& v : s.voices) {
            if (!v.active || v.track != t.auditionTrack) continue;
            if (!v.released) voiceRelease(s, v);
            v.cut = true;
            v.fastStopped = true;
            v.releaseFactor = std::min(v.releaseFactor, s.stealFade);
            if (v.usesDrumVoice) fadeDrumVoice(v, 0.03);
        }
    }
    t.auditionRunning = false;
    t.auditionTrack = -1;
}

void resetKeyStack(EngineState& s, int track) {
    if (track < 0 || track >= kMaxTracks) return;
    s.voicing.keys[track] = KeyStack{};
}

// Brings the track down to its newest note voice, already releasing. The others stop at once,
// unison members included, and their last outputs are summed into the kept voice's residual so
// they do not vanish abruptly.
void resetMonoTrack(EngineState& s, int track) {
    if (track < 0 || track >= kMaxTracks) return;
    resetKeyStack(s, track);
    Voice* kept = newestNoteVoice(s, track);
    // With no crossfade running, the old residual is spent and the voice's own output takes its
    // place. A running one is kept and added to.
    if (kept && kept->crossFade <= 0) {
        kept->midResidual = kept->mid;
        kept->sideResidual = kept->side;
    }
    for (Voice& v : s.voices) {
        if (!v.active || v.track != track || &v == kept) continue;
        v.active = false;
        if (kept) {
            kept->midResidual += v.mid;
            kept->sideResidual += v.side;
        }
    }
    if (!kept) return;
    kept->crossFade = 64;
    if (!kept->released) voiceRelease(s, *kept);
}

// Replaces the voice's whole set of Locks with the note's: targets missing from the new list lose
// their mask bit.
void applyLocks(EngineState& s, Voice& v, int track, const Note& note) {
    v.noteLocks = note.locks;
    if (isDrums(s.playingTrack(track))) return;
    const macros::Plan& plan = s.plans[s.activeSlot][track];
    std::uint64_t mask = 0;
    std::uint16_t macroMask = 0;
    for (const Lock& lock : note.locks) {
        // Targets are stored one higher than their number, so 0 ends the list.
        if (lock.target == 0) break;
        const int t = lock.target - 1;
        const float value = lock.value / 65535.0f;
        if (t < kVoiceTrackTargets) {
            float units;
            if (t < 4) units = value;
            else if (t == automation::kPitchTarget) units = (value - 0.5f) * 48.0f;
            else {
                const param::Info* row = automation::targetInfo(t);
                units = row != nullptr ? param::fromNormalized(*row, value) : kNaN;
            }
            v.lockValues[t] = units;
            mask |= std::uint64_t(1) << t;
        } else if (t >= automation::kFirstMacroTarget && t <= automation::kLastMacroTarget) {
            const int m = t - automation::kFirstMacroTarget;
            if (m >= plan.macroCount) continue;
            v.macroLockValues[m] = macros::fromNormalized(plan.bipolar[m] != 0, value);
            macroMask = std::uint16_t(macroMask | (1u << m));
        }
    }
    // Read before the mask is replaced: the track's values must be collected again also when a
    // note takes earlier Macro Locks away.
    const bool hadMacroLocks = v.macroLockMask != 0;
    // A note without Locks on a voice without Locks leaves lockSerial alone, so the serial moves
    // only when there are Locks to set or clear.
    if (v.lockMask != 0 || v.macroLockMask != 0 || mask != 0 || macroMask != 0) {
        v.lockMask = mask;
        v.macroLockMask = macroMask;
        ++v.lockSerial;
    }
    if ((mask & kTrackWideLockTargets) != 0 || hadMacroLocks || macroMask != 0) requestLockCollection(s);
}

// Hands sounding voices on to the Step's new pitches. With 60 and 64 sounding and a Step of 64 and
// 67, 64 stays and the voice at 60 glides to 67. Voices under a live key, and those whose pitch
// the Step plays again, are left alone.
void assignPolyGlides(EngineState& s, int track, const std::array<Note, kSlotsPerStep>& slots) {
    const Track& t = s.playingTrack(track);
    auto stepHas = [&](int pitch) {
        for (const Note& n : slots)
            if (n.velocity > 0 && n.pitch == pitch) return true;
        return false;
    };
    for (const Note& n : slots) {
        if (n.velocity == 0 || (polyGlideModeOf(t) == PolyGlideMode::SLIDE_NOTES && !(n.flags & 1))) continue;
        bool played = false;
        for (const Voice& v : s.voices) played = played || (noteVoiceOf(v, track) && !v.released && v.pitch == n.pitch);
        if (played) continue;
        Voice* nearest = nullptr;
        int distance = 0;
        for (Voice& v : s.voices) {
            if (!noteVoiceOf(v, track) || v.released || v.keyHeld || stepHas(v.pitch)) continue;
            const int d = std::abs(v.pitch - int(n.pitch));
            if (!nearest || d < distance) nearest = &v, distance = d;
        }
        if (!nearest || distance > 12) continue;
        // With its new pitch the voice now matches the Step, so no later slot in this loop can
        // take it again.
        nearest->pitch = n.pitch;
        applyLocks(s, *nearest, track, n);
        startGlide(s, *nearest, nearest->frequency);
    }
}

bool monoGateDueBy(const EngineState& s, double position) {
    for (int track = 0; track < kMaxTracks; ++track) {
        const KeyStack& keys = s.voicing.keys[track];
        // Uses the same slack as endMonoGates, so a gate reported due here is one that
        // endMonoGates will close at that position.
        if (keys.pendingSet && !(keys.pendingEnd > position + kEndSlack) && isMono(s.playingTrack(track))) return true;
    }
    return false;
}

std::uint32_t firstMonoGateDue(const EngineState& s, const double* position, std::uint32_t end) {
    EarliestTime ends;
    for (int track = 0; track < kMaxTracks; ++track) {
        const KeyStack& keys = s.voicing.keys[track];
        if (keys.pendingSet && isMono(s.playingTrack(track))) ends.see(keys.pendingEnd);
    }
    return ends.firstReaching(position, end, kEndSlack);
}

void endMonoGates(EngineState& s) {
    const double at = now(s);
    for (int track = 0; track < kMaxTracks; ++track) {
        KeyStack& keys = s.voicing.keys[track];
        if (!keys.pendingSet || keys.pendingEnd > at + kEndSlack) continue;
        if (!isMono(s.playingTrack(track))) continue;
        // Cleared even when a live key owns the voice, so that monoKeyUp does not return to a note
        // whose gate has ended.
        keys.pendingSet = false;
        Voice* newest = newestNoteVoice(s, track);
        if (!newest || newest->keyHeld) continue;
        if (isOneShotSampler(s.playingTrack(track))) newest->oneShotReleased = true;
        else if (!newest->released) voiceRelease(s, *newest);
    }
}

void closeRecordSlot(EngineState& s, int track, int pitch) {
    if (track < 0 || track >= kMaxTracks || pitch < 0 || pitch > 127) return;
    RecordSlot& slot = s.recordSlots[track][pitch];
    if (!slot.open) return;
    slot.open = false;
    // A press at phase 0.6 of stepCount 10 starts at 11; let go at 12.5 it held 1.5 Steps, a
    // length of 384. The hold ends at the Pattern pass or bar that longestFrom measured.
    const double held = std::clamp(songPosition(s.transport) - slot.start, 0.0, double(std::max(slot.longest, 1)));
    // At least 1, so a very short tap still leaves a note, and at most what the 16-bit length
    // field holds.
    const int length = std::clamp(int(std::lround(held * 256.0)), 1, 65535);
    writeRecorded(s, track, slot.step, pitch, slot.velocity, length);
}

}  // namespace kelvo
