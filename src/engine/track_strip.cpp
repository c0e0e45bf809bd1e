// Track strip entry points: until the strip chain is built a strip passes nothing to the master.
#include "engine/track_strip.h"

#include "engine/engine_state.h"

namespace kelvo {

void prepareTrackStrips(EngineState&) {}
void trackStripFrame(EngineState&, int) {}
void triggerDuck(EngineState&, int) {}

}  // namespace kelvo
