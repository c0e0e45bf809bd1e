// Playback modulation as the frame loop and the sequencer call it: automation, touches, Locks, Macros.
#pragma once

namespace kelvo {

struct EngineState;

// Render thread only; never blocks or allocates. Until the playback values are evaluated the
// Project's own values play: these leave every override at NaN.
void evaluateModulation(EngineState& s);        // in full, at the start of a render call
void evaluateModulationAtStep(EngineState& s);  // at each played step
void modulationFrame(EngineState& s);           // the per-frame pass
void controlFrame(EngineState& s, unsigned frameInCall);  // Lock collection, Macro refresh, bus refresh
void lfoPhaseDrift(EngineState& s);             // keeps modulated LFO rates continuous

}  // namespace kelvo
