// The sixteen track strips: gain, pan, filters, drive, crush, EQ, MOD FX, ROOM, width, duck, sends.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "engine/dsp.h"
#include "engine/mod_fx.h"
#include "engine/room.h"
#include "engine/vinyl.h"
#include "model/project.h"

namespace kelvo {

struct EngineState;

// The ROOM inputs of a track.
struct RoomInputs {
    float size = 0, decay = 0, damping = 0, mix = 0;
};

// The state of one strip; lives as long as the Engine.
struct TrackStrip {
    float gain = 0;                   // smoothed strip gain
    float panLeft = 0, panRight = 0;  // smoothed pan gains
    // Gains of the last played trim and pan, kept so a held value costs no pow, cos or sin per frame.
    float trimFor = 0, trimGain = 1;  // the Track's trim (dB) and 10^(trim/20)
    float trimPlayedFor = 0, trimPlayedFrom = 0, trimPlayedGain = 1;
    float panFor = std::numeric_limits<float>::quiet_NaN(), panPlayedLeft = 0, panPlayedRight = 0;
    dsp::Svf highPass[2]{}, lowPass[2]{};
    float highPassHz = -1, lowPassHz = -1;  // cutoffs the filters were designed for
    double crushPhase[2] = {0, 0};
    float crushRateFor = -1;  // CRUSH_RATE the hold step was made for
    double crushStep = 0;     // accumulator growth per frame
    float crushHeld[2] = {0, 0};
    float crushBitsFor = -1, crushSteps = 1;  // CRUSH_BITS the step count 2^(16 - 14 bits) was made for
    // DRIVE's gains that follow only the amount and the curve, made when either changes.
    float driveFor = -1;
    DriveType driveTypeFor = DriveType::SOFT;
    float driveGain = 1, driveDivisor = 1, driveScale = 1;
    dsp::ModFx mod{};
    dsp::Vinyl vinyl{};
    dsp::Room room{};
    float monoState = 0, monoHz = -1, monoCoef = 0;  // mono-bass lowpass of the side
    float duck = 0;                                  // duck envelope 0..1
    bool duckAttack = false;                         // rising towards 1 after a trigger
    float duckRelease = -1, duckFactor = 0;          // release time (s) the per-frame factor was made for
    std::int32_t silentFrames = 0;
    bool sleeping = false;
    float previousMono = 0;
    double toneSquares = 0, toneDiffs = 0;  // sums of mono² and of its first difference², for the tone estimate
    float peak = 0;                         // track peak, decaying
};

struct StripState {
    std::array<TrackStrip, kMaxTracks> strips;
    dsp::OwnedStorage lines;  // the strips' MOD FX and ROOM lines
    std::uint32_t frameInCall = 0;    // the frame of this render call the strips run; the render loop sets it
    std::int32_t sleepLimit = 24000;  // floor(0.5 × rate) silent frames
    // A resting or sleeping strip whose last frame changed nothing, while the transport stood
    // (`settledPlaying` false) or played: until its input, a control frame, a duck trigger or the
    // next call, every frame would be that same frame again. Kept apart from the strips, so
    // passing over a settled one touches no memory of its own.
    std::array<bool, kMaxTracks> settled{};
    std::array<bool, kMaxTracks> settledPlaying{};
    // The buses' performance values of a run as the sends add them (NaN as 0, the washout bounded),
    // for its frames: the same for every strip, so taken once a run. The run is known by its
    // first frame's count of the transport's frames, its length and the range of its list.
    struct RunSends {
        std::uint64_t frame = ~std::uint64_t(0);
        std::int32_t n = 0;
        std::int16_t first = 0, end = 0;
        std::array<float, 32> boostI{}, boostII{}, wash{};
    };
    RunSends runSends;
};

// Construction time: prepares every strip's kernels for the rate (allocates their lines).
void constructStrips(StripState& strips, double rate);
// Bytes of the strips' heap lines.
std::uint64_t stripMemoryBytes(const StripState& strips);

// The ROOM inputs from the playback values, else the Track's own.
RoomInputs roomParams(const EngineState& s, int track, const Track& values);

// Pure stages of the strip, per sample.
float driveSample(float x, float amount, DriveType type);  // amount 0..1
float crushBitsSample(float x, float bits);                // bits 0..1: steps of 2^-(16 - 14 bits)

// Render thread only; never blocks or allocates.
void prepareTrackStrips(EngineState& s);          // per-call strip values: track EQ, ROOM and mod effect parameters
void trackStripFrame(EngineState& s, int track);  // adds the strip's output to the dry pair and the sends
// Frames i .. i + n - 1 of a run (n at most kRunFrames) through the track's strip, each stage over
// all of them, when every frame is known to take the full chain (or, settled, to pass at once):
// the same samples, sums and meter readings as trackStripFrame frame by frame. `see` makes frame k's
// moving values visible. The track's rows of the run's sums hold only +0 unless its bit of
// summedTracks is set, as the voices' run leaves them; run.frames[0] tells one run from the next.
// Returns false, having changed nothing but value caches, when the run needs the frame-by-frame
// path.
bool trackStripRun(EngineState& s, int track, std::uint32_t i, int n, void (*see)(EngineState& s, int k, int track));
void triggerDuck(EngineState& s, int track);
// The track's playback values or its Macro-moved Track changed between control frames (a voice's
// Locks, a Macro refresh): a settled strip takes its next frame in full.
void stripSourcesChanged(EngineState& s, int track);

}  // namespace kelvo
