// The sixteen track strips: gain, pan, filters, drive, crush, EQ, MOD FX, ROOM, width, duck, sends.
#pragma once

#include <array>
#include <cstdint>

#include "engine/dsp.h"
#include "engine/mod_fx.h"
#include "engine/room.h"
#include "engine/vinyl.h"
#include "model/project.h"

namespace kelvo {

struct EngineState;
struct TrackPlayback;

// One transposed direct form II biquad; starts as the identity.
struct EqBiquad {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float s1 = 0, s2 = 0;

    float process(float x) {
        const float y = b0 * x + s1;
        s1 = dsp::flush(b1 * x - a1 * y + s2);
        s2 = dsp::flush(b2 * x - a2 * y);
        return y;
    }
};

// One channel of a track's three-band EQ: low shelf, peak, high shelf.
struct TrackEqChannel {
    std::array<EqBiquad, 3> bands{};
    float lastLow = 0, lastMid = 0, lastMidHz = 1000, lastHigh = 0;  // dB, Hz of the last designs
    bool active = false;  // some gain is not 0; an inactive channel is skipped
};

// Designs one channel for low, mid and high gains in dB around the fixed 110 Hz and 6 kHz corners;
// a band is recomputed only when its own values changed.
void designTrackEqChannel(TrackEqChannel& eq, float lowDb, float midDb, float midHz, float highDb, double rate);

// The ROOM inputs of a track.
struct RoomInputs {
    float size = 0, decay = 0, damping = 0, mix = 0;
};

// The state of one strip; lives as long as the Engine.
struct TrackStrip {
    float gain = 0;                  // smoothed strip gain
    float panLeft = 0, panRight = 0;  // smoothed pan gains
    dsp::Svf highPass[2]{}, lowPass[2]{};
    float highPassHz = -1, lowPassHz = -1;  // cutoffs the filters were designed for
    double crushPhase[2] = {0, 0};
    float crushRateFor = -1;  // CRUSH_RATE the hold step was made for
    double crushStep = 0;     // accumulator growth per frame
    float crushHeld[2] = {0, 0};
    std::array<TrackEqChannel, 2> eq{};
    dsp::ModFx mod{};
    dsp::Vinyl vinyl{};
    dsp::Room room{};
    float monoState = 0, monoHz = -1, monoCoef = 0;  // mono-bass lowpass of the side
    float duck = 0;           // duck envelope 0..1
    bool duckAttack = false;  // rising towards 1 after a trigger
    float duckRelease = -1, duckFactor = 0;  // release time (s) the per-frame factor was made for
    std::int32_t silentFrames = 0;
    bool sleeping = false;
    float previousMono = 0;
    double toneSquares = 0, toneDiffs = 0;  // sums of mono² and of its first difference², for the tone estimate
    float peak = 0;  // track peak, decaying
};

struct StripState {
    std::array<TrackStrip, kMaxTracks> strips;
    std::uint32_t frameInCall = 0;  // frames of this render call the strips have run
    std::int32_t sleepLimit = 24000;  // floor(0.5 × rate) silent frames
};

// Construction time: prepares every strip's kernels for the rate (allocates their lines).
void constructStrips(StripState& strips, double rate);
// Bytes of the strips' heap lines.
std::uint64_t stripMemoryBytes(const StripState& strips);

// The value the playback sources give a track-level target, NaN when none holds one: the Macro-moved
// value, else the touch, else the track-wide Lock, else the automation.
float stripPlaybackValue(const TrackPlayback& playback, int target);
// The ROOM inputs from the playback values, else the Track's own.
RoomInputs roomParams(const EngineState& s, int track, const Track& values);

// Pure stages of the strip, per sample.
float driveSample(float x, float amount, int type);  // amount 0..1; type SOFT, TUBE, HARD, FOLD
float crushBitsSample(float x, float bits);          // bits 0..1: steps of 2^-(16 - 14 bits)

// Render thread only; never blocks or allocates.
void prepareTrackStrips(EngineState& s);  // per-call strip values: track EQ, ROOM and mod effect parameters
void trackStripFrame(EngineState& s, int track);  // adds the strip's output to the dry pair and the sends
void triggerDuck(EngineState& s, int track);

}  // namespace kelvo
