// The sixteen track strips as the frame loop and the sequencer call them.
#pragma once

namespace kelvo {

struct EngineState;

// Render thread only; never blocks or allocates.
void prepareTrackStrips(EngineState& s);  // per-call strip values: track EQ, ROOM and mod effect parameters
void trackStripFrame(EngineState& s, int track);  // adds the strip's output to the dry pair and the sends
void triggerDuck(EngineState& s, int track);

}  // namespace kelvo
