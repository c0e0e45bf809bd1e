// Master stage entry points: until the buses and the master chain are built the stage writes silence.
#include "engine/master_stage.h"

#include "engine/engine_state.h"

namespace kelvo {

void prepareMasterStage(EngineState&) {}

void masterStageFrame(EngineState&, float& left, float& right) {
    left = 0;
    right = 0;
}

}  // namespace kelvo
