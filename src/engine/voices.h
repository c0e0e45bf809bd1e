// The voice pool: the voice record, the key stacks, and the key and note entry points.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>

#include "model/project.h"

namespace kelvo {

struct EngineState;

inline constexpr int kVoiceCount = 64;
inline constexpr int kVoiceTrackTargets = 46;  // track automation targets 0..45

// Stage of a voice's timbre or filter envelope (Telemetry reports the timbre stage as this number).
enum class EnvStage : std::uint8_t { IDLE = 0, ATTACK = 1, DECAY = 2, SUSTAIN = 3, RELEASE = 4 };

// Bytes an engine kind may keep per voice. RIFT's ring (4,096 floats) and shard buffer (2,048
// floats) are the largest need; every kind's state lives here, one kind at a time.
inline constexpr std::size_t kEngineScratchBytes = 26 * 1024;
// Bytes of the drum voice that plays a Pad or serves as the PERC oscillator.
inline constexpr std::size_t kDrumScratchBytes = 2 * 1024;

// Raw storage for one kernel state. A kernel constructs its state with `startScratch` when the
// voice starts or changes kind (the voice frame does it at the kind's first sample) and reads it
// with `scratchOf` afterwards. States are plain data: a voice is copied for unison members.
template <std::size_t N>
struct alignas(16) Scratch {
    std::array<std::byte, N> bytes;
};
using EngineScratch = Scratch<kEngineScratchBytes>;
using DrumScratch = Scratch<kDrumScratchBytes>;

template <class T, std::size_t N>
T& startScratch(Scratch<N>& scratch) {
    static_assert(sizeof(T) <= N && alignof(T) <= 16, "kernel state too large for the voice scratch");
    static_assert(std::is_trivially_copyable_v<T>, "a voice is copied bytewise for unison members");
    return *::new (static_cast<void*>(scratch.bytes.data())) T{};
}

template <class T, std::size_t N>
T& scratchOf(Scratch<N>& scratch) {
    return *std::launder(reinterpret_cast<T*>(scratch.bytes.data()));
}

template <class T, std::size_t N>
const T& scratchOf(const Scratch<N>& scratch) {
    return *std::launder(reinterpret_cast<const T*>(scratch.bytes.data()));
}

// Every field of a voice but the kernels' scratch. The default values are the idle values.
struct VoiceCore {
    // What sounds.
    std::uint8_t engineKind = 0;  // SynthKind rendering now; a Track change cross-fades
    bool scratchReady = false;    // the engine kind's state has been started in the scratch
    bool active = false;          // sounding
    bool keyHeld = false;         // a live key holds it; no end time applies
    bool released = false;
    bool padVoice = false;         // plays a Pad of a Drums track
    bool oneShotReleased = false;  // a SAMPLER ONE-SHOT voice that plays on to its Sample's end
    bool stolen = false;           // cut for another note; fades with the steal factor
    bool cut = false;              // a choke, audition stop or stop of all sound ended its note
    bool fastStopped = false;      // release factor held at most at the audition-stop factor
    bool usesDrumVoice = false;    // renders through the drum voice (PERC or a Pad)
    bool drumSetUp = false;        // the drum voice has been set up from the Pad or PERC values
    std::int32_t track = 0;
    std::int32_t pitch = 60;
    std::int32_t pad = 0;
    std::int32_t parent = -1;      // unison member: pool index of the voice it follows
    std::int32_t sampleSlot = -1;  // sample slot it plays from, -1 for none
    std::uint64_t serial = 0;
    std::uint64_t parentSerial = 0;
    std::uint64_t startFrame = 0;
    std::uint64_t releaseFrame = 0;
    double endTime = 0;  // Song position (Steps) at which a sequenced note releases

    // Levels and pitch.
    float velocity = 0;  // 0..1; follows targetVelocity in mono modes and members
    float targetVelocity = 0;
    float level = 0;  // amplitude envelope 0..1
    float releaseLevel = 0;
    float transient = 0;        // attack (positive) or decay (negative) transient
    float frequency = 0;        // Hz
    float targetFrequency = 0;  // Hz of the latest note
    double glideFrequency = 0;
    double glideRatio = 1;
    std::uint32_t glideSamples = 0;
    float pitchFactor = 1;  // smoothed 2^(semitones/12) of the PITCH offsets
    float pitchFactorTarget = 1;
    float pitchEnvAmount = 0;    // semitones, at the start
    float pitchEnvTime = 0.04f;  // seconds, at the start

    // Envelopes.
    float attackSeconds = -1;  // ATTACK the attack step was made for
    float attackStep = 1;      // level per sample in the attack
    float decayFactor = 0.99f;
    float releaseFactor = 0.99f;
    float transientFactor = 0.99f;
    float timbreEnv = 0;
    float timbreDecayFactor = 0.99f;
    float timbreReleaseFactor = 0.99f;
    EnvStage timbreStage = EnvStage::ATTACK;
    EnvStage filterStage = EnvStage::ATTACK;
    float filterEnv = 0;
    float filterDecayFactor = 0.99f;
    float filterReleaseFactor = 0.99f;
    // The inputs the control update last turned into factors, and the factors that only they
    // decide: a held value costs no exp or tan. NaN (nothing made yet) equals no input.
    struct FactorInputs {
        float decay = std::numeric_limits<float>::quiet_NaN();           // s, DECAY
        float release = std::numeric_limits<float>::quiet_NaN();         // s, RELEASE
        float releaseFactor = 0.99f;                                     // before a steal's limit
        float filterDecay = std::numeric_limits<float>::quiet_NaN();     // s, the Track's
        float filterRelease = std::numeric_limits<float>::quiet_NaN();   // s, the Track's
        float cutoff = std::numeric_limits<float>::quiet_NaN();          // Hz, the limited cutoff
        float tangent = 0;                                               // tan(pi cutoff / rate)
        float brightVelocity = std::numeric_limits<float>::quiet_NaN();  // velocity and VELOCITY BRIGHTNESS
        float brightAmount = 0, brightFactor = 1;                        // of the cutoff's velocity factor
        float keyFrequency = std::numeric_limits<float>::quiet_NaN();    // Hz and KEY TRACK of its key factor
        float keyAmount = 0, keyFactor = 1;
        float semitones = std::numeric_limits<float>::quiet_NaN();  // the pitch factor's offset
        float pitchFactor = 1;
    } factorsFor;

    // Engine.
    std::array<float, 4> engineValues{0.5f, 0.5f, 0.5f, 0.5f};   // ENGINE 1..4, smoothed
    std::array<float, 4> modOffsets{};                           // LFO offsets of the engine values
    std::array<float, 4> workingValues{0.5f, 0.5f, 0.5f, 0.5f};  // E1..E4 the oscillator got last
    std::array<float, 8> phases{};                               // oscillator phases 0..1
    std::array<float, 2> sparePhases{0.0f, 0.13f};
    float subPhase = 0;
    std::uint32_t noise = 12345;  // xorshift 13, 17, 5

    // Filter (the Track filter; a Pad voice keeps its Pad filters in padFilters).
    float cutoff = 1000;         // Hz, at most 0.42 x rate
    float filterK = 1.4142135f;  // SVF damping
    float filterA1 = 0, filterA2 = 0, filterA3 = 0;
    float ladderG = 0, ladderG4 = 0, ladderK = 0, ladderNorm = 1;  // ladderNorm = 1 / (K G^4 + 1)
    // The ladder's feedback weights G³h, G²h, Gh, h (h = 1 - G) and output gain 0.35 K + 1, made
    // with its design so the per-sample ladder only multiplies.
    float ladderW[4] = {0, 0, 0, 1}, ladderOut = 1;
    std::array<float, 2> svfMid{}, svfSide{};
    std::array<float, 4> ladderMid{}, ladderSide{};
    float ladderSideOut = 0;
    std::array<std::array<float, 5>, 2> padFilters{};  // the Pad's high-pass and low-pass (drum voice)
    std::array<std::array<float, 2>, 2> padFilterStates{};
    float padPan = 0;  // drumPan of the Pad

    // Control results.
    std::int32_t controlCount = 0;  // samples until the next control update
    float lfoCutoffOctaves = 0;
    float lfoResonance = 0;
    float lfoGain = 1;
    float lfoPan = 0;
    std::array<float, 2> gainSmooth{1, 1};
    std::array<float, 2> panSmooth{};
    float noiseMix = 0;
    std::array<double, 2> lfoStart{};   // the track's LFO phase offsets at the start
    std::array<double, 2> lfoPhases{};  // LFO phases of the last control update
    // What the last two control updates made that a unison member, a copy updating at the same
    // frames, would make again from the same inputs: it takes them from its parent.
    struct ControlMade {
        std::uint64_t frame = ~std::uint64_t(0);  // transport frame of the update
        std::array<double, 2> lfoPhase{};         // each LFO's phase and value, where it ran
        std::array<float, 2> lfoValue{};
        std::array<std::uint32_t, 2> lfoRan{};    // 1: the LFO ran at this update
        float octaves = std::numeric_limits<float>::quiet_NaN();  // the cutoff's octave sum and its exp2
        float octaveFactor = 1;
        float cutoff = std::numeric_limits<float>::quiet_NaN();  // Hz, the limited cutoff, and its tangent
        float tangent = 0;
        std::array<float, 10> params{};  // the Track values the update read, in its order
        // What the update read of the voice's own state, the unread values 0; `kept` 1 where a
        // voice with members kept `left` with it (a member keeps none).
        struct Read {
            float velocity = 0, frequency = 0, env = 0, cutoff = 0, pitchEnvAmount = 0, pitchEnvTime = 0;
            std::uint32_t fading = 0, kept = 0;  // fading: stolen or fast-stopped
        } read;
        // Everything the update left in the voice besides the LFO phases: a member whose Read is
        // the same bits at the same frame would leave the same, so it takes this whole. Its runs
        // of fields lie as the voice's own do, so that each copies as one block.
        struct Left {
            float attackSeconds = 0, attackStep = 0, decayFactor = 0, releaseFactor = 0, transientFactor = 0;
            float timbreDecayFactor = 0, timbreReleaseFactor = 0, noiseMix = 0;
            float lfoCutoffOctaves = 0, lfoResonance = 0, lfoGain = 0, lfoPan = 0;
            std::array<float, 4> modOffsets{};
            float cutoff = 0, filterK = 0, filterA1 = 0, filterA2 = 0, filterA3 = 0;
            float ladderG = 0, ladderG4 = 0, ladderK = 0, ladderNorm = 0;
            std::array<float, 4> ladderW{};
            float ladderOut = 0, filterDecayFactor = 0, filterReleaseFactor = 0;
            FactorInputs factorsFor;
            float pitchFactorTarget = 0;
        } left;
    };
    std::array<ControlMade, 2> controlMade{};
    std::uint32_t controlSlot = 0;  // the slot of controlMade the last update wrote

    // Click.
    float clickLevel = 0;
    float clickPhase = 0;
    float clickFactor = 0;

    // Unison.
    float unisonRatio = 1;
    float unisonPosition = 0;  // -1..1
    float unisonGain = 1;
    // The pool index of the earlier voice whose control updates this one takes where it reads the
    // same, for a voice that follows no parent: once a member's parent's slot plays another note,
    // its first sibling, else the first voice of its Track that started at its frame (its own
    // index where there is none); -1 before it looked.
    std::int32_t lead = -1;
    // 1: another voice of its Track started at its frame (a chord's note), so that on a Track
    // without unison too its control updates keep records and take them; 0 none; -1 before it looked.
    std::int8_t chord = -1;

    // Outputs and cross-fade.
    float mid = 0, side = 0;  // last outputs
    float midResidual = 0, sideResidual = 0;
    std::int32_t crossFade = 0;  // samples left of the 64-sample cross-fade

    // Requests the drum voice applies: a release to -60 dB and a linear fade-out, each in seconds
    // (0 none; the faster wins).
    float drumReleaseSeconds = 0;
    float drumFadeSeconds = 0;

    // Locks of the Note.
    std::array<Lock, kLocksPerNote> noteLocks{};  // as the Note carried them (the Pad set-up reads them)
    std::uint64_t lockMask = 0;                   // bit t: a Lock on track target t
    std::int32_t lockSerial = 0;
    std::array<float, kVoiceTrackTargets> lockValues{};  // in the target's units
    std::uint16_t macroLockMask = 0;
    std::array<float, kMaxMacros> macroLockValues{};
};

struct Voice : VoiceCore {
    EngineScratch engine;  // the engine kind's oscillator state
    DrumScratch drum;      // the drum voice (Pads and PERC)
};

// Live keys of one track (RETRIGGER and LEGATO tracks use it) and its waiting sequenced note.
struct KeyStack {
    std::array<std::uint64_t, 128> stamp{};  // press order, 0 when up
    std::array<std::uint8_t, 128> velocity{};
    Note pending{};
    double pendingEnd = 0;
    bool pendingSet = false;
};

// The note paths' own state beside the pool.
struct VoicingState {
    std::array<KeyStack, kMaxTracks> keys{};
    std::uint64_t keyStamp = 0;  // orders key presses
    std::uint64_t serial = 0;    // counts every voice start
};

// A key's recording in progress (one per track and pitch).
struct RecordSlot {
    bool open = false;
    std::int32_t step = 0;      // Song step the note starts on
    std::int32_t longest = 16;  // longest allowed length in Steps
    std::int32_t velocity = 0;
    double start = 0;  // Song position at the press
};

// Puts the pool and the key stacks into their idle state. Main thread (state construction).
void constructVoicing(EngineState& s);

// Render thread only; never blocks or allocates.
void keyDown(EngineState& s, int track, int pitch, int velocity);
void keyUp(EngineState& s, int track, int pitch);
void playNote(EngineState& s, int track, const Note& note, bool live, double time);
Voice& startVoice(EngineState& s, int track, const Note& note, bool live, double time);
Voice& pickVoice(EngineState& s, int track);
void monoNote(EngineState& s, int track, const Note& note, bool live, bool wasHeld, double endTime, double time);
void monoKeyUp(EngineState& s, int track, int pitch);
// The voice release (no ONE-SHOT exception), and the release of a note-off or Note end, which
// only marks a SAMPLER ONE-SHOT voice.
void voiceRelease(EngineState& s, Voice& v);
void releaseNote(EngineState& s, Voice& v);
void releaseAudition(EngineState& s);
void resetKeyStack(EngineState& s, int track);
void resetMonoTrack(EngineState& s, int track);
void closeRecordSlot(EngineState& s, int track, int pitch);
void applyLocks(EngineState& s, Voice& v, int track, const Note& note);
// Starts the glide of a voice from `from` Hz to its pitch (or jumps when no glide applies).
void startGlide(EngineState& s, Voice& v, double from);
// POLY LEGATO glides toward the step's new pitches.
void assignPolyGlides(EngineState& s, int track, const std::array<Note, kSlotsPerStep>& slots);
// The earliest of some times, for the first of rising positions that reaches it: some time is
// reached by a position exactly when the earliest is, and a NaN time by every position.
struct EarliestTime {
    double first = std::numeric_limits<double>::infinity();
    bool any = false, unordered = false;

    void see(double time) {
        if (time != time) unordered = true;
        any = true;
        first = std::min(first, time);
    }
    // The first k of 1 .. end - 1 with !(time > position[k] + slack) for some time seen; end for none.
    std::uint32_t firstReaching(const double* position, std::uint32_t end, double slack) const {
        if (unordered) return std::min<std::uint32_t>(1, end);
        if (!any) return end;
        std::uint32_t lo = 1, hi = end;
        while (lo < hi) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            if (!(first > position[mid] + slack)) hi = mid;
            else lo = mid + 1;
        }
        return hi;
    }
};
// RETRIGGER and LEGATO tracks: ends the pending sequenced note when its time has come.
void endMonoGates(EngineState& s);
// Whether endMonoGates would end a pending note once the Song reaches `position`.
bool monoGateDueBy(const EngineState& s, double position);
// The first k of 1 .. end - 1 with monoGateDueBy(s, position[k]), the positions rising; end for
// none. The tracks are looked at once, not once a position.
std::uint32_t firstMonoGateDue(const EngineState& s, const double* position, std::uint32_t end);
// One frame of one voice: its mid and side output (the side is also kept in the voice).
void renderVoice(EngineState& s, Voice& v, float& mid, float& side);
// Frames 0 .. n - 1 of the current run of one voice, each seen as the render loop's frame: the
// outputs of each frame it rendered, up to and with the one it ended in. Returns how many.
// Unison parents and members take the frames in turn with renderVoice instead.
int renderVoiceRun(EngineState& s, Voice& v, int n, float* mid, float* side);

}  // namespace kelvo
