// Playback modulation entry points; the values they will compute stay NaN (absent) for now.
#include "engine/playback_modulation.h"

#include "engine/engine_state.h"

namespace kelvo {

void evaluateModulation(EngineState&) {}
void evaluateModulationAtStep(EngineState&) {}
void modulationFrame(EngineState&) {}
void controlFrame(EngineState&, unsigned) {}
void lfoPhaseDrift(EngineState&) {}

}  // namespace kelvo
