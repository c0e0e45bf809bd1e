// The master stage as the frame loop calls it: send buses, returns, clicks and the master chain.
#pragma once

namespace kelvo {

struct EngineState;

// Render thread only; never blocks or allocates.
void prepareMasterStage(EngineState& s);  // per call: send-bus refresh for frame 0
void masterStageFrame(EngineState& s, float& left, float& right);

}  // namespace kelvo
