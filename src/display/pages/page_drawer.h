// The grey page drawer: the FX page's view, the shown Step's Locks and the page read-outs.
#pragma once

#include <cstdint>

#include "display/core/state.h"
#include "display/pages/page_visuals.h"

namespace kelvo::display {

struct Surface;
struct Canvas;

// What the FX page shows: a send effect or the master chain.
struct FxSnapshot {
    std::uint8_t typeI = 0;  // effect type of send I: 0 DELAY .. 5 CHORUS, 6 and above OFF
    std::uint8_t typeII = 2;
    std::uint8_t master = 0;  // non-zero: the master chain instead of a send
    std::uint8_t reserved = 0;
    std::int32_t send = 0;  // 0 send I, above 0 send II
};

enum class LockedValue : std::uint8_t { CUTOFF = 0, DECAY = 1 };

// The FX page's delay send (II when only II is a DELAY) and reverb send (I when only I is a HALL).
int delaySend(const Project& project);
int reverbSend(const Project& project);

// The MASTER picture's input for the State, and its six painters in order.
visuals::MasterPicture masterPictureOf(const State& state);
void drawMasterPicture(Canvas& canvas, const visuals::MasterPicture& picture);

// The Step the screen shows (eight empty slots unless a Project in lock mode has one).
Step shownStep(const State& state);
// The value a Lock on the shown Step sets, else the fallback.
float stepLockValue(const State& state, LockedValue which, float fallback);

// The page read-outs: the picture, then (unless pictureOnly) the knob cells.
void drawSoundReadout(Surface& surface, const State& state);
void drawEnvReadout(Surface& surface, const State& state);
void drawFilterReadout(Surface& surface, const State& state);
void drawLfoReadout(Surface& surface, const State& state);
void drawFxReadout(Surface& surface, const State& state);
void drawMixReadout(Surface& surface, const State& state);

}  // namespace kelvo::display
