// The drum voice: thirteen drum models for the Pads of Drums tracks and the PERC engine, with the
// Pad path of the voice frame.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "engine/dsp.h"
#include "engine/oscillator.h"
#include "model/names.h"
#include "model/project.h"
#include "model/registry.h"

namespace kelvo {

enum class DrumModel : std::uint8_t {
    KICK = 0,
    SNARE,
    CLAP,
    CLOSED_HAT,
    OPEN_HAT,
    TOM,
    RIM,
    COWBELL,
    SHAKER,
    CYMBAL,
    ZAP,
    CONGA,
    NOISE
};
static_assert(kDrumModelCount == 13, "the drum models below");

// What a drum voice is set up from.
struct DrumFrame {
    std::uint8_t model = 0;  // 0..12; above reads as 12
    float pitch = 0;         // semitones
    float decay = 0.5f;      // 0..1
    float tone = 0.5f, sweep = 0.5f, snap = 0.5f, drive = 0;
    float level = 1;         // 0..1
    float tailDrift = 0;     // semitones -12..12
    float tailTime = 0.4f;   // s
    float hold = 0;          // s, at most 0.1
    float sweepHold = 0;     // s, at most 0.05
    float drop = 0;          // 0..1
    float dropTime = 0.03f;  // s
    float sweepTime = -1;    // 0..1; negative takes the sweep value
    float note = -1;         // MIDI note, -1 for the model's base frequency
    float velocity = 1;      // 0..1
    std::uint32_t seed = 0;
    double rate = 48000;
    float highpassHz = 0;     // the Pad's high-pass, used above 20.5 Hz (0: none)
    float lowpassHz = 20000;  // the Pad's low-pass, used below 19,999 Hz
};

// A Pad's high-pass and low-pass after the drum voice, set once at the start.
struct PadFilters {
    bool highpass = false, lowpass = false;
    dsp::Svf high{}, low{};
};

// The drum voice's running state: plain data, kept in the voice (copied bytewise for unison).
struct DrumState {
    std::uint8_t model = 0;
    bool active = false;  // gate; false once the voice stopped
    bool releaseSet = false, fadeSet = false;
    float rate = 48000;
    float gain = 0;
    float driveGain = 1, driveNormaliser = 1, bias = 0, biasClip = 0;  // biasClip: the bias through the clip
    float dcFactor = 0, dcIn = 0, dcOut = 0;
    float attackCount = 1;      // samples
    std::uint32_t counter = 0;  // samples since the start
    float holdSamples = 0, sweepHoldSamples = 0;
    std::int32_t tick32 = 0;  // samples until the next end check
    float releaseLevel = 1, releaseFactor = 1;
    float fadeLevel = 1, fadeStep = 0;
    std::uint32_t noise = 0x9e3779b9u;
    std::array<float, 4> env{};  // env 0 is amp
    std::array<float, 4> envFactor{};
    std::array<float, 4> envStart{};   // the sample from which each envelope decays
    std::array<float, 4> envWeight{};  // weights of the end check
    float baseHz = 0;                  // U
    float pitchEnv = 0, pitchFactor = 1, pitchDepth = 0;
    float clickEnv = 0, clickFactor = 0, clickLevel = 0;  // click, snap, slap or burst envelope
    float clickWeight = 0;
    float blipEnv = 0, blipFactor = 0, blipLevel = 0;
    float tailEnv = 1, tailFactor = 0, tailDrift = 0;  // drift in octaves
    float pitchRatio = 1;                              // 1 for Pads; PERC sets it every sample
    float power = 1;                                   // the power of two in the body's frequency for the next sample
    // The tuning PERC's reference frequency was made for (NaN: none yet), so that a held one costs no exp2.
    float percNote = std::numeric_limits<float>::quiet_NaN(), percShift = 0, percHz = 0;
    // The pitch, transposition and frequency PERC's pitch ratio was made for (NaN: none yet), so
    // that held ones cost no rounding and no division.
    int percPitch = 0;
    float percTranspose = 0, percFrequency = std::numeric_limits<float>::quiet_NaN(), percRatio = 1;
    float dropLevel = 1, dropValue = 1, dropFactor = 0;
    float filterHz = 0, sweepDepth = 0, sweepEnv = 0, sweepFactor = 0;  // sweep depth in octaves
    // The frequency the sweep's filters were last made for (NaN: none yet): a sweep that has settled
    // gives the same bits every time, and the same frequency makes the same filters.
    float sweptHz = std::numeric_limits<float>::quiet_NaN();
    std::array<float, 6> phase{};
    std::array<float, 6> increment{};
    std::array<dsp::Svf, 3> filter{};
    std::array<float, 3> filterHzBase{};
    float toneDrive = 0, toneNormaliser = 1;   // KICK's tone drive y and its normaliser; ZAP's drive
    float levelA = 0, levelB = 0, levelC = 0;  // model mix levels
    std::array<float, 6> burstTime{};          // CLAP, samples
    std::int32_t burstCount = 0, nextBurst = 0;
    float lastHz = 0;  // body frequency of the last sample
    PadFilters pad{};  // the Pad path's filters
};

// PERC's frames made ahead, four at a time, while its frequency ratio holds: the outputs not yet
// given, what they were made with, and the drum as it stood before them. A ratio or a request that
// moves within them takes the drum back and has it step the frames given one by one.
struct PercAhead {
    std::array<float, 8> out{};
    std::int32_t given = 0, count = 0;  // frames given of the `count` made
    float ratio = 1, releaseFactor = 1;
    bool releaseSet = false;
};

struct DrumVoice : DrumState {
    PercAhead ahead{};
    DrumState before{};
};
static_assert(std::is_trivially_copyable_v<DrumVoice>);  // voices are copied bytewise for unison

struct DrumModelInfo {
    DrumModel model;
    float baseHz;
    float level;
};

inline constexpr std::array<DrumModelInfo, kDrumModelCount> kDrumModels{{
    {.model = DrumModel::KICK, .baseHz = 50, .level = 0.82f},
    {.model = DrumModel::SNARE, .baseHz = 190, .level = 0.76f},
    {.model = DrumModel::CLAP, .baseHz = 1150, .level = 1.7f},
    {.model = DrumModel::CLOSED_HAT, .baseHz = 205.3f, .level = 1.8f},
    {.model = DrumModel::OPEN_HAT, .baseHz = 205.3f, .level = 2.0f},
    {.model = DrumModel::TOM, .baseHz = 110, .level = 0.85f},
    {.model = DrumModel::RIM, .baseHz = 455, .level = 0.9f},
    {.model = DrumModel::COWBELL, .baseHz = 540, .level = 0.8f},
    {.model = DrumModel::SHAKER, .baseHz = 5200, .level = 0.5f},
    {.model = DrumModel::CYMBAL, .baseHz = 205.3f, .level = 1.4f},
    {.model = DrumModel::ZAP, .baseHz = 60, .level = 0.9f},
    {.model = DrumModel::CONGA, .baseHz = 200, .level = 0.68f},
    {.model = DrumModel::NOISE, .baseHz = 1000, .level = 0.85f},
}};
static_assert(kDrumModels.size() == kDrumModelCount);

// How the voice layer drives it: a PERC voice released by a note-off or its Note's end calls
// releaseDrum(max(Track::release, 0.02 s)); a choke calls fadeDrum(0.006) and an audition stop
// fadeDrum(0.03); a Pad voice's release touches the drum voice only through its gate (renderPad).
// The voice's level for the Telemetry and the stealing score is drumLevel (PadOutput::level).

// Sets the drum voice up for a hit. Render thread; never allocates.
void setUpDrum(DrumVoice& dv, const DrumFrame& frame);
// One sample of the drum voice; 0 once it has stopped.
float renderDrum(DrumVoice& dv);
// renderDrum in the three-operand encoding or not; `encoded` needs encodedPadRuns(). The same bits.
float renderDrum(DrumVoice& dv, bool encoded);
// A release of `seconds` to -60 dB (at least 0.5 ms); a faster release already set wins.
void releaseDrum(DrumVoice& dv, float seconds);
// A linear fade to silence over `seconds` (choke 0.006 s, audition stop 0.03 s); the faster wins.
void fadeDrum(DrumVoice& dv, float seconds);
// The amplitude for the Telemetry: clamp(amp x release x fade, 0, 1), 0 once stopped.
float drumLevel(const DrumVoice& dv);

// The Pad set-up. The voice frame passes: the playing Track (Track::drumModel, drumPitch, drumDecay,
// drumTone, drumSweep, drumSnap, drumDrive, drumTailDrift, drumTailTime, drumHold, drumSweepHold,
// drumDrop, drumDropTime, drumSweepTime, drumNote, drumHighpass, drumLowpass of the Pad), the Note's
// Locks (its PITCH and DECAY Locks, automation targets 11 and 17, are read), the voice's velocity
// and noise seed, the engine's rate, and the summed Macro offsets of the track's plan entries naming
// this Pad's pad_pitch and pad_decay (0 when none) with those two registry rows (null: no offset).
struct PadMacroOffsets {
    float pitch = 0, decay = 0;
    const param::Info* pitchRow = nullptr;
    const param::Info* decayRow = nullptr;
};
DrumFrame padDrumFrame(const Track& track, int pad, const std::array<Lock, kLocksPerNote>& locks, float velocity,
                       std::uint32_t seed, double rate, const PadMacroOffsets& macros = {});

// The PERC set-up, at the voice's first sample and again after an engine change. The voice frame
// passes: the working engine values E1..E4 (TONE, SWEEP, SNAP, DRIVE), Track::percModel, the
// voice's DECAY value in seconds (Track::decay through its playback value), the voice's pitch,
// Track::transpose, its current velocity and noise seed, and the rate.
DrumFrame percDrumFrame(const std::array<float, 4>& engine, std::uint8_t percModel, float decaySeconds, int pitch,
                        float transpose, float velocity, std::uint32_t seed, double rate);

// One PERC sample (the engine sample m of the voice frame; engine gain 0.9 follows). `pitch` and
// `transpose` give the tuning the drum was set up at; the voice's frequency f moves the drum by
// clamp(f / f0, 1/16, 16).
float renderPerc(DrumVoice& dv, const OscillatorInput& in, int pitch, float transpose);
// renderPerc in the three-operand encoding or not; `encoded` needs encodedPadRuns(). The same bits.
float renderPerc(DrumVoice& dv, const OscillatorInput& in, int pitch, float transpose, bool encoded);

// The Pad path of the voice frame (in place of the melodic steps 3 to 16), after setUpDrum with the
// padDrumFrame. The voice frame passes: Track::drumLevel, drumPan and drumGate of the Pad, the
// voice's velocity, whether the transport plays, the voice's key-held, released, cut and
// fast-stopped flags, now and the voice's end time (Steps).
struct PadInput {
    float level = 1, pan = 0, gate = 0;  // drumLevel, drumPan, drumGate (s) of the Pad
    float velocity = 1;
    bool playing = false, keyHeld = false, released = false, cut = false, fastStopped = false;
    double now = 0, endTime = 0;
};
struct PadOutput {
    float mid = 0, side = 0;
    float level = 0;            // for the Telemetry and the voice's level
    bool gateReleased = false;  // the gate released the drum voice; the frame releases the voice
    bool ended = false;         // the voice ends (output 0)
};
PadOutput renderPad(DrumVoice& dv, const PadInput& in);

// A run of a Pad voice's frames: what holds over it, and each frame's song position, frame k's
// being stepCount + stepPhase[k].
struct PadRun {
    float level = 1, pan = 0, gate = 0;  // drumLevel, drumPan, drumGate (s) of the Pad
    float velocity = 1;
    bool playing = false, keyHeld = false, released = false, cut = false, fastStopped = false;
    double stepCount = 0, endTime = 0;
    const double* stepPhase = nullptr;
};
// Where a run kernel stopped: at `frame`, the run's end, the frame the voice releases at its end
// time (not yet rendered: the voice frame releases it and goes on from there), or the frame after
// the one that ended the voice (output 0). The gate never meets an unreleased voice in a run, as
// the release at the end time comes first.
struct PadRunEnd {
    int frame = 0;
    float level = 0;  // the last rendered frame's, as PadOutput::level
    bool releaseDue = false;
    bool ended = false;
};
// renderPad made for the drum voice's model, over frames k .. n - 1 of a run into mid[k] and
// side[k]: the same samples, with the drum voice held in locals over the frames.
using PadRunKernel = PadRunEnd (*)(DrumVoice& dv, const PadRun& in, int k, int n, float* mid, float* side);
PadRunKernel padRunKernelFor(const DrumVoice& dv);
// padRunKernelFor with the kernels in the three-operand encoding or not; `encoded` needs
// encodedPadRuns(). Both give the same bits; padRunKernelFor takes the encoded ones where it can.
PadRunKernel padRunKernelFor(const DrumVoice& dv, bool encoded);
bool encodedPadRuns();

// KICK Pad voices of one run, each frame 0 on: those that fit a voice a lane, frame after frame, so
// that the voices' serial chains (envelopes, phases, filters) overlap, the others by their run
// kernel's steps of eight and four frames (in the plain encoding four, voice after voice). A voice
// stops where its lane or those steps would leave for the frame by frame path; the kernel goes on
// from `frame`.
struct KickLane {
    DrumVoice* dv = nullptr;
    PadRun in{};
    float* mid = nullptr;
    float* side = nullptr;
    int frame = 0;       // out: the frames taken, a multiple of four
    bool ended = false;  // out: the last four ended the voice (their last frame's output 0)
};
inline constexpr int kKickLanes = 8;
// At most kKickLanes voices, each a set-up KICK; the same bits as each voice's run kernel.
void kickRunsTogether(KickLane* lanes, int count, int n);
// kickRunsTogether in the three-operand encoding or not, as padRunKernelFor.
void kickRunsTogether(KickLane* lanes, int count, int n, bool encoded);

}  // namespace kelvo
