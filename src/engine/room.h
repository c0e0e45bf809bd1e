// The track strips' ROOM: an eight-line feedback delay network with early reflections.
#pragma once

#include <cstdint>

#include "engine/dsp.h"

namespace kelvo::dsp {

struct Room {
    static constexpr int kLines = 8;

    // Inputs, filled by the caller.
    float size = 0.5f;     // 0..1
    float decay = 0.8f;    // seconds, used 0.1..2
    float damping = 0.5f;  // 0..1
    float mix = 0;         // 0..1; 0 lets the tail fade and then costs nothing

    OwnedStorage storage;
    float R = 48000;
    DelayLine lines[kLines]{};  // their storage; the frame works on the fields below
    // The eight lines' fields side by side, so the frame reads and writes all of them at once.
    alignas(16) std::uint32_t lineMask[kLines] = {}, lineWrite[kLines] = {};
    alignas(16) float lineTop[kLines] = {};  // the furthest read of each line, samples back
    float* lineData[kLines] = {};
    DelayLine reflections[2]{};
    float smoothing = 0;  // per 16-frame update
    float sizeNow = 0, decayNow = 0.1f, dampingNow = 0, mixNow = 0;
    float delay[kLines] = {}, delayStep[kLines] = {};
    float gainA[kLines] = {}, gainAStep[kLines] = {};
    float gainB[kLines] = {}, gainBStep[kLines] = {};
    float damp[kLines] = {};
    float span = 0, spanStep = 0;  // pre-delay span P in samples
    float dampCoef = 0, normalisation = 0;
    float dry = 1, dryTarget = 1, dryStep = 0;
    float wet = 0, wetTarget = 0, wetStep = 0;
    float inputState[2] = {0, 0};
    float highPassCoef = 0;
    std::int32_t countdown = 0;
    bool snap = true, ringing = false, ready = false;
    float designedSize = -1, designedDecay = -1, designedDamping = -1;
    float mixFor = -1;  // mixNow the dry and wet targets were made for
    // A design would change nothing while the inputs keep these bits.
    bool settled = false;
    std::uint32_t settledFor[4] = {};
    // Frames in a row whose every write to the lines and reflection lines was +0 and that left the
    // damping memories and input high-pass states at +0, up to quietLength (the longest line):
    // there, every sample of the state is +0.
    std::int32_t zeroFrames = 0, quietLength = 0;
    bool fullNetwork = false;  // tests: every frame through the network, quiet or not
    bool fourLanes = false;    // tests: the four-lane stretch even where the wider registers are
};

// The whole state is +0, so a frame whose input is 0 computes only zeros in the network.
inline bool roomQuiet(const Room& room) { return room.zeroFrames >= room.quietLength && !room.fullNetwork; }
// It may be quiet at the start of one of the next n frames.
inline bool roomQuietWithin(const Room& room, int n) {
    return room.zeroFrames + (n - 1) >= room.quietLength && !room.fullNetwork;
}

// Construction time: sizes the lines for the rate (own storage, or carved from `arena`), clears.
void roomPrepare(Room& room, double rate, FloatArena* arena = nullptr);
void roomClear(Room& room);
// Render thread only.
void roomDesign(Room& room, bool snap);
void roomFrame(Room& room, float& left, float& right);
// n frames in place, the same samples as n calls of roomFrame.
void roomRun(Room& room, float* left, float* right, int n);

}  // namespace kelvo::dsp
