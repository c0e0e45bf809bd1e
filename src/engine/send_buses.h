// The two send buses as the master stage calls them: effect cores, type-change fades, ducking and returns.
#pragma once

namespace kelvo {

struct EngineState;

// Render thread only; never blocks or allocates.
void prepareSendBuses(EngineState& s);  // per call, after the modulation evaluation
// Runs both buses on this frame's send sums and adds their returns to the pair.
void sendBusesFrame(EngineState& s, float& left, float& right);

}  // namespace kelvo
