// The song as one fixed-size value: the Project and every record inside it.
//
// Everything here is plain data with no pointers and no heap storage. A Project is copied whole
// for undo, handed to the engine by value and compared byte for byte to see whether an edit
// changed anything, so every record declares its reserved bytes and has no implicit padding
// (the compiler refuses padding below), and free arena slots hold one fixed empty value.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

namespace kelvo {

// The kind of a Track (one byte in Track::kind).
enum class TrackKind : std::uint8_t { MELODIC = 0, DRUMS = 1 };

// The synthesis engine of a melodic Track (one byte in Track::engine).
enum class SynthKind : std::uint8_t {
    ANALOG = 0,
    FM,
    TINE,
    ORGAN,
    WAVETABLE,
    SWARM,
    VOICE,
    MACHINE,
    RIFT,
    PERC,
    SAMPLER
};
inline constexpr int kSynthKindCount = 11;

// Named values of the Track's option bytes. The bytes stay uint8_t in the record; readers compare
// through these (a stored value outside the list matches none of them).
enum class VoiceMode : std::uint8_t { POLY = 0, RETRIGGER = 1, LEGATO = 2, POLY_LEGATO = 3 };
enum class FilterType : std::uint8_t { LADDER = 0, LOWPASS = 1, HIGHPASS = 2, BANDPASS = 3, NOTCH = 4 };
enum class DriveType : std::uint8_t { SOFT = 0, TUBE = 1, HARD = 2, FOLD = 3 };
// The track's MOD FX slot (Track::modType).
enum class ModType : std::uint8_t { OFF = 0, CHORUS = 1, ENSEMBLE = 2, FLANGER = 3, PHASER = 4, VINYL = 5 };
enum class LfoTarget : std::uint8_t { CUTOFF = 0, PITCH, AMP, PAN, ENGINE1, ENGINE2, ENGINE3, ENGINE4, RESONANCE };
enum class AnalogMode : std::uint8_t { DUAL = 0, SYNC = 1 };
enum class SampleMode : std::uint8_t { ONE_SHOT = 0, KEYS = 1 };
enum class PolyGlideMode : std::uint8_t { ALL_NOTES = 0, SLIDE_NOTES = 1 };
// The CHORUS send's voicing (ChorusValues::mode).
enum class ChorusMode : std::uint8_t { CHORUS = 0, ENSEMBLE = 1 };

// Capacities of the Project's fixed arrays.
inline constexpr int kMaxTracks = 16;
inline constexpr int kPadCount = 8;
inline constexpr int kMaxPatterns = 256;
inline constexpr int kMaxClips = 1024;
inline constexpr int kMaxNotes = 16384;
inline constexpr int kLaneCount = 164;
inline constexpr int kMaxLanePoints = 32768;
inline constexpr int kMaxMarkers = 64;
inline constexpr int kMaxPins = 32;
inline constexpr int kMaxMacros = 16;
inline constexpr int kMaxMacroTargets = 16;
inline constexpr int kSlotsPerStep = 8;
inline constexpr int kLocksPerNote = 8;

// An index that names one of the Project's Tracks.
constexpr bool validTrack(int track) { return track >= 0 && track < kMaxTracks; }
inline constexpr int kMaxPatternLength = 1024;
// No Clip ends after this Song step; Lane point times are at most this × 16.
inline constexpr std::uint32_t kSongEnd = 1048576;

using Name16 = std::array<char, 16>;  // at most 12 characters
using Name24 = std::array<char, 24>;  // at most 20 characters

#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wpadded"

// A parameter lock on a Note.
struct Lock {
    std::uint8_t target = 0;  // automation target number + 1; 0 marks a free Lock
    std::uint8_t reserved = 0;
    std::uint16_t value = 0;  // value/65535 along the parameter's normalised range
};

struct Note {
    std::uint8_t pitch = 60;     // MIDI pitch 0..127; on a Drums Track the Pad 0..7
    std::uint8_t velocity = 0;   // 1..127 stored; 0 marks an empty Step slot
    std::uint16_t length = 192;  // 1/256 Step, at least 1
    std::int8_t nudge = 0;       // 1/128 Step, -64 or more
    // bit 0 Slide, bit 1 Accent, bits 2..3 ratchet hits - 1, bits 4..7 Chance in 1/16 (0 = always)
    std::uint8_t flags = 0;
    std::array<std::uint8_t, 2> reserved{};
    std::array<Lock, kLocksPerNote> locks{};  // Locks in use first, the rest all zero
};

// One stored note of the Project's note arena.
struct PatternNote {
    std::uint8_t track = 0;     // 0..15
    std::uint8_t slot = 0;      // Note slot 0..7 within its Step
    std::uint16_t pattern = 0;  // id of its Pattern
    std::uint16_t step = 0;     // 0..1023, may lie beyond the Pattern's length
    Note note{};
};

// One Step of a Pattern: the working form in which Patterns are read and written.
struct Step {
    std::array<Note, kSlotsPerStep> notes{};
};

struct Pattern {
    std::uint8_t track = 0;
    std::uint8_t isFront = 0;   // 1 on the parked front copy of another Pattern
    std::uint16_t id = 0;       // unique within its Track
    std::uint16_t length = 16;  // Steps, 1..1024
    std::uint16_t front = 0;    // 0, or the parked front copy's id + 1 (always 0 on a front copy)
};

// One placement of a Pattern on the Song timeline.
struct Clip {
    std::uint8_t track = 0;
    std::uint8_t repeats = 0;   // 1 loops the Pattern; 0 plays it once from offset
    std::uint16_t pattern = 0;  // id of the Pattern played (same Track)
    std::uint32_t start = 0;    // Song step
    std::uint32_t length = 16;  // Steps, >= 1; start + length <= kSongEnd
    std::uint16_t offset = 0;   // Step of the Pattern playing at start
    std::uint16_t reserved2 = 0;
};

struct AutomationLane {
    bool enabled = false;
    std::uint8_t target = 0;  // automation target number + 1; 0 = none
    std::uint16_t first = 0;  // index of the first point in lanePoints
    std::uint16_t count = 0;  // number of points
};

struct LanePoint {
    std::uint32_t time = 0;   // Song time in 1/16 Step, at most 16,777,216
    std::uint16_t value = 0;  // value/65535 gives 0..1
    std::uint8_t flags = 0;   // bit 0: a rest point (value 0)
    std::uint8_t reserved = 0;
};

struct Marker {
    std::uint32_t at = 0;  // Song step, below kSongEnd
    Name16 name{};
};

struct DelayValues {
    float time = 0.5f;       // beats 0.0625..2
    float feedback = 0.32f;  // 0..0.95
    float pingPong = 0.5f;
    float lowCut = 300;    // Hz
    float highCut = 5500;  // Hz
    float wow = 0.1f;
    float duck = 0;
    std::uint8_t sync = 7;  // 0..15: FREE, 4 BARS .. 1/16D (1/8 by default)
    std::uint8_t preset = 0;
    std::array<std::uint8_t, 2> reserved{};
};

struct TapeValues {
    float rate = 1;
    float intensity = 0.45f;
    float tone = -0.2f;
    float wow = 0.3f;
    float age = 0.3f;
    float spring = 0.2f;
    std::uint8_t heads = 5;  // 0..6: 1, 2, 3, 1+2, 1+3, 2+3, 1+2+3
    std::uint8_t sync = 5;   // as DelayValues::sync
    std::uint8_t preset = 0;
    std::uint8_t reserved = 0;
};

struct HallValues {
    float decay = 0.4f;
    float size = 0.55f;
    float predelay = 0.02f;  // s
    float damping = 0.55f;
    float mod = 0.35f;
    float width = 0.85f;
    float lowCut = 250;
    float highCut = 9000;
    std::uint8_t preset = 0;
    std::array<std::uint8_t, 3> reserved{};
};

struct PlateValues {
    float decay = 1.8f;      // s
    float predelay = 0.03f;  // s
    float diffusion = 0.625f;
    float damping = 0.4f;
    float mod = 0.3f;
    float width = 0.9f;
    float lowCut = 200;
    float gate = 0;  // s
    std::uint8_t preset = 0;
    std::array<std::uint8_t, 3> reserved{};
};

struct ShimmerValues {
    float decay = 10;  // s
    float shimmer = 0.5f;
    float bloom = 0.2f;
    float tone = 0.55f;
    float mod = 0.4f;
    float lowCut = 300;
    float freeze = 0;
    std::uint8_t pitch = 0;  // 0..4: +12, +7, +19, +24, -12
    std::uint8_t preset = 0;
    std::array<std::uint8_t, 2> reserved{};
};

struct ChorusValues {
    float rate = 0.5f;  // Hz
    float depth = 0.5f;
    float width = 0.8f;
    float tone = 0.5f;
    float lowCut = 150;
    std::uint8_t mode = 0;  // ChorusMode
    std::uint8_t preset = 0;
    std::array<std::uint8_t, 2> reserved{};
};

// One send bus; it keeps the values of every effect kind so switching type loses nothing.
struct SendEffect {
    std::uint8_t type = 0;  // FxType 0..5; any other value reads as OFF
    std::array<std::uint8_t, 3> reserved{};
    float ret = 0.8f;  // return level 0..2
    DelayValues delay{};
    TapeValues tape{};
    HallValues hall{};
    PlateValues plate{};
    ShimmerValues shimmer{};
    ChorusValues chorus{};
};

struct MacroTarget {
    std::uint16_t param = 0;  // registry id
    std::uint8_t pad = 0;     // 0..7 for a Pad parameter
    std::uint8_t reserved = 0;
    float amount = 0;      // offset at +100 %
    float amountDown = 0;  // offset at -100 % (bipolar only)
    float from = 0;        // travel window within 0..1
    float to = 1;
};

// A sound's named knob.
struct Macro {
    Name16 name{};
    std::uint8_t bipolar = 0;
    std::uint8_t targetCount = 0;  // 0..16
    std::array<std::uint8_t, 2> reserved{};
    float value = 0;
    std::array<MacroTarget, kMaxMacroTargets> targets{};
};

// One of the sixteen Track slots: every sound parameter is a field (registry key in comments
// where it differs from the field name). Pad arrays are indexed by Pad 0..7.
struct Track {
    std::uint8_t engine = 0;    // SynthKind 0..10
    std::uint8_t kind = 0;      // TrackKind 0..1
    std::uint8_t origin = 255;  // starter slot the sound came from; 255 = none
    std::uint8_t scene = 0;     // visual 0..17 (0 AUTO)
    Name16 name{};
    Name24 presetName{};
    std::array<float, 4> engineParams{0.5f, 0.5f, 0.5f, 0.5f};  // engine1..engine4, 0..1
    bool mute = false;
    bool solo = false;
    std::array<std::uint8_t, 2> reserved0{};
    float level = 0.7f;
    float pan = 0;        // -1..1
    float send1 = 0.12f;  // send_1
    float send2 = 0.16f;  // send_2
    float cutoff = 3000;  // Hz 20..20000
    float resonance = 0.2f;
    float attack = 0.005f;  // s 0.001..5
    float decay = 0.3f;     // s 0.01..5
    float sustain = 0.55f;
    float release = 0.18f;   // s 0.01..8
    float filterEnv = 0.3f;  // filter_env -1..1
    float lfoRate = 1;       // Hz 0.01..30
    float lfoDepth = 0;
    std::uint8_t voiceMode = 0;     // POLY, RETRIGGER, LEGATO, POLY LEGATO
    std::uint8_t timbreTarget = 0;  // ENGINE 1..4
    std::array<std::uint8_t, 2> reserved1{};
    float glideSeconds = 0;  // glide, s 0..5
    float velocityBrightness = 0;
    float timbreAmount = 0;  // -1..1
    float timbreAttack = 0.005f;
    float timbreDecay = 0.3f;
    float timbreSustain = 0;
    float timbreRelease = 0.18f;
    std::array<float, kPadCount> drumPitch{};  // pad_pitch, semitones -24..24
    std::array<float, kPadCount> drumDecay{0.6f, 0.7f, 0.5f, 0.7f, 0.45f, 0.55f, 0.6f, 0.6f};
    std::array<float, kPadCount> drumTone{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    std::array<float, kPadCount> drumLevel{1, 1, 0.38f, 0.35f, 0.75f, 0.75f, 0.45f, 0.55f};
    std::uint8_t polyphony = 4;  // 1..8
    std::uint8_t unison = 1;     // 1..4
    std::array<std::uint8_t, 2> reserved2{};
    float unisonDetune = 0.15f;
    float unisonSpread = 0.6f;
    float transpose = 0;         // whole semitones -48..48
    float fine = 0;              // cents -100..100
    float pitchEnvAmount = 0;    // pitch_env, semitones -48..48
    float pitchEnvTime = 0.04f;  // s 0.002..4
    float subLevel = 0;
    float click = 0;
    float velocityAmp = 1;
    std::uint8_t percModel = 0;   // drum model 0..12
    std::uint8_t filterType = 0;  // LADDER, LOWPASS, HIGHPASS, BANDPASS, NOTCH
    std::uint8_t filterAdsr = 0;
    std::uint8_t reserved3 = 0;
    float filterDrive = 0;
    float keyTrack = 0;
    float highpass = 20;  // Hz 20..4000
    float filterAttack = 0.005f;
    float filterDecay = 0.3f;
    float filterSustain = 0;
    float filterRelease = 0.25f;
    std::uint8_t lfoShape = 0;   // SINE .. SMOOTH RND
    std::uint8_t lfoSync = 0;    // 0 FREE or a note value
    std::uint8_t lfoTarget = 0;  // CUTOFF, PITCH, AMP, PAN, ENGINE 1..4, RESONANCE
    std::uint8_t lfo2Shape = 0;
    std::uint8_t lfo2Sync = 0;
    std::uint8_t lfo2Target = 0;
    std::uint8_t lfoRetrigger = 0;
    std::uint8_t lfo2Retrigger = 0;
    float lfo2Rate = 1;
    float lfo2Depth = 0;
    float lfo2Fade = 0;          // s 0..4
    std::uint8_t driveType = 0;  // insert_drive_type: SOFT, TUBE, HARD, FOLD
    std::uint8_t modType = 0;    // OFF, CHORUS, ENSEMBLE, FLANGER, PHASER, VINYL
    std::array<std::uint8_t, 2> reserved4{};
    float drive = 0;  // insert_drive
    float crushBits = 0;
    float crushRate = 0;
    float eqLow = 0;  // dB -18..18
    float eqMid = 0;
    float eqMidFreq = 1000;  // Hz 100..8000
    float eqHigh = 0;
    float modRate = 0.4f;  // Hz 0.02..10
    float modDepth = 0.5f;
    float modFeedback = 0;  // -0.95..0.95
    float modMix = 0;
    float modTone = 0.5f;
    float width = 1;  // 0..2
    float roomSize = 0.4f;
    float roomDecay = 0.6f;  // s 0.1..2
    float roomDamp = 0.5f;
    float roomMix = 0;
    float duckAmount = 0;
    float duckRelease = 0.18f;    // s 0.02..1.5
    std::uint8_t duckSource = 1;  // Track × 9, + 1..8 for its Pads
    std::array<std::uint8_t, kPadCount> drumModel{0, 1, 3, 4, 2, 5, 6, 7};
    std::array<std::uint8_t, kPadCount> drumChoke{0, 0, 1, 1, 0, 0, 0, 0};
    std::array<std::uint8_t, 3> reserved5{};
    std::array<float, kPadCount> drumSweep{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    std::array<float, kPadCount> drumSnap{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    std::array<float, kPadCount> drumDrive{};
    std::array<float, kPadCount> drumPan{};
    std::array<float, kPadCount> drumSweepTime{-1, -1, -1, -1, -1, -1, -1, -1};
    std::array<float, kPadCount> drumGate{};                                // s 0..2
    std::array<float, kPadCount> drumNote{-1, -1, -1, -1, -1, -1, -1, -1};  // -1..127
    std::array<float, kPadCount> drumHighpass{20, 20, 20, 20, 20, 20, 20, 20};
    std::uint8_t drawbarCustom = 0;
    std::uint8_t polyGlideMode = 0;  // ALL NOTES, SLIDE NOTES
    std::uint8_t modSync = 0;
    std::uint8_t analogMode = 0;                               // DUAL, SYNC
    std::array<float, 8> drawbars{0, 1, 0, 0.5f, 0, 0, 0, 0};  // 16' .. 1 1/3'
    float noiseMix = 0;
    std::uint8_t modSide = 0;
    std::uint8_t keySync = 0;
    std::array<std::uint8_t, 2> reserved6{};
    float oscLevel = 1;
    float oscBShape = -1;  // -1..1
    float trim = 0;        // dB -24..24
    float monoBelow = 20;  // Hz 20..1000
    float oscBLevel = 1;
    float lfoPhase = 0;
    float lfo2Phase = 0;
    std::array<float, kPadCount> drumTailDrift{};  // semitones -12..12
    std::array<float, kPadCount> drumTailTime{0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f};
    std::array<float, kPadCount> drumDrop{};
    std::array<float, kPadCount> drumDropTime{0.03f, 0.03f, 0.03f, 0.03f, 0.03f, 0.03f, 0.03f, 0.03f};
    std::array<float, kPadCount> drumHold{};       // s 0..0.1
    std::array<float, kPadCount> drumSweepHold{};  // s 0..0.05
    std::array<float, kPadCount> drumLowpass{20000, 20000, 20000, 20000, 20000, 20000, 20000, 20000};
    float lowpass = 20000;                      // Hz 200..20000
    std::array<std::uint8_t, 32> sampleHash{};  // SHA-256 of the Sample; all zero = none
    Name16 sampleName{};
    std::uint8_t sampleMode = 0;   // ONE-SHOT, KEYS
    std::uint8_t sampleRoot = 60;  // MIDI note
    std::array<std::uint8_t, 2> reserved7{};
    float sampleTune = 0;  // cents -100..100
    float sampleLofi = 0;
    float sampleSpeed = 1;                       // × 0.25..4
    std::array<std::uint16_t, kMaxPins> pins{};  // registry id, or 1000 + Macro index
    std::uint8_t pinCount = 0;
    std::uint8_t ownPins = 0;
    std::array<std::uint8_t, 2> reserved8{};
    std::array<Macro, kMaxMacros> macros{};
    std::uint8_t macroCount = 0;
    std::array<std::uint8_t, 3> reserved9{};
};

// The whole song. Well over a megabyte: keep it on the heap or inside its owner.
struct Project {
    // Pins of one bus (project-scope registry ids).
    struct BusPins {
        std::array<std::uint16_t, kMaxPins> pins{};
        std::uint8_t pinCount = 0;
        std::uint8_t ownPins = 0;  // always 1 when pinCount > 0
        std::array<std::uint8_t, 2> reserved{};
    };

    std::array<char, 64> name{'U', 'N', 'T', 'I', 'T', 'L', 'E', 'D'};  // byte 63 always NUL
    float bpm = 120;                                                    // 40..240
    float swing = 0.5f;                                                 // 0.5 straight .. 0.75
    float master = 0.85f;                                               // 0..1
    std::uint8_t markerCount = 0;
    std::uint8_t reserved0 = 0;
    std::uint8_t trackCount = 16;  // stored 0 reads as 1, above 16 as 16
    std::uint8_t keyRoot = 0;      // 0 AUTO, 1 OFF, 2..13 C..B
    std::array<Track, kMaxTracks> tracks{};
    std::uint16_t patternCount = 0;
    std::uint16_t clipCount = 0;
    std::uint16_t noteCount = 0;
    std::uint16_t pointCount = 0;
    std::array<Pattern, kMaxPatterns> patterns{};        // by track, then id
    std::array<Clip, kMaxClips> clips{};                 // by track, then start
    std::array<PatternNote, kMaxNotes> notes{};          // by track, pattern, step, slot
    std::array<AutomationLane, kLaneCount> lanes{};      // fixed numbering, no count
    std::array<LanePoint, kMaxLanePoints> lanePoints{};  // one run per Lane, by time
    std::array<Marker, kMaxMarkers> markers{};           // by at
    std::uint32_t loopFrom = 0;
    std::uint32_t loopTo = 0;  // 0/0 = no loop
    std::array<SendEffect, 2> sends{SendEffect{}, SendEffect{.type = 2}};
    float fxChain = 0;          // how much of bus I feeds bus II ("INTO II")
    std::uint8_t keyScale = 1;  // 0..10 from MAJOR (MINOR by default)
    std::array<std::uint8_t, 3> reserved1{};
    std::array<float, 10> eq{};  // master EQ dB -12..12, 31 Hz .. 16 kHz
    float compAmount = 0.35f;
    float compRelease = 0.2f;  // s 0.02..1.5
    float limiterCeiling = 0.95f;
    float saturation = 0.12f;
    float humanize = 0;
    std::array<BusPins, 3> busPins{};  // send bus I, send bus II, master
};

#pragma GCC diagnostic pop

static_assert(sizeof(Lock) == 4 && sizeof(Note) == 40 && sizeof(PatternNote) == 46);
static_assert(sizeof(Pattern) == 8 && sizeof(Clip) == 16 && sizeof(AutomationLane) == 6);
static_assert(sizeof(LanePoint) == 8 && sizeof(Marker) == 20);
static_assert(sizeof(SendEffect) == 196 && sizeof(Project::BusPins) == 68);
static_assert(sizeof(MacroTarget) == 20 && sizeof(Macro) == 344);
static_assert(sizeof(Track) == 6664);
static_assert(sizeof(Project) == 1143888);

// The option bytes of a Track read as their named values.
inline SynthKind synthKindOf(const Track& t) { return static_cast<SynthKind>(t.engine); }
inline VoiceMode voiceModeOf(const Track& t) { return static_cast<VoiceMode>(t.voiceMode); }
inline FilterType filterTypeOf(const Track& t) { return static_cast<FilterType>(t.filterType); }
inline DriveType driveTypeOf(const Track& t) { return static_cast<DriveType>(t.driveType); }
inline ModType modTypeOf(const Track& t) { return static_cast<ModType>(t.modType); }
inline AnalogMode analogModeOf(const Track& t) { return static_cast<AnalogMode>(t.analogMode); }
inline SampleMode sampleModeOf(const Track& t) { return static_cast<SampleMode>(t.sampleMode); }
inline PolyGlideMode polyGlideModeOf(const Track& t) { return static_cast<PolyGlideMode>(t.polyGlideMode); }
// RETRIGGER and LEGATO play one note at a time.
inline bool isMonoMode(VoiceMode m) { return m == VoiceMode::RETRIGGER || m == VoiceMode::LEGATO; }

// Lane numbering: eight per owner (Tracks 0..15, bus I 16, bus II 17, master 18), then the
// twelve master performance Lanes.
inline constexpr int kBusLaneOwnerI = 16;
inline constexpr int kBusLaneOwnerII = 17;
inline constexpr int kMasterLaneOwner = 18;
inline constexpr int kPerformanceLaneFirst = 152;
inline constexpr int laneIndex(int owner, int i) { return owner * 8 + i; }

// Active tracks: a stored 0 reads as 1 and anything above 16 as 16.
inline int activeTrackCount(const Project& p) {
    return p.trackCount == 0 ? 1 : (p.trackCount > kMaxTracks ? kMaxTracks : p.trackCount);
}

// The Project is plain data: two with the same bytes are the same song.
inline bool sameBytes(const Project& a, const Project& b) { return std::memcmp(&a, &b, sizeof(Project)) == 0; }

// A default Project on the heap, or in place of `p` (whose old value simply ends). Every member
// has its initialiser and there is no padding, so the constructor alone sets every byte: value
// initialisation (make_unique, construct_at) would first clear the megabyte the constructor
// then writes again.
inline std::unique_ptr<Project> newProject() { return std::unique_ptr<Project>(new Project); }
inline Project& remakeProject(Project& p) {
    static_assert(std::is_trivially_destructible_v<Project>);
    return *::new (static_cast<void*>(&p)) Project;
}

}  // namespace kelvo
