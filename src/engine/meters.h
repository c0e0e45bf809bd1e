// Telemetry publication and the meters it reports.
#pragma once

namespace kelvo {

struct EngineState;

// Render thread only: fills the writer's Telemetry slot from the state and publishes it.
void publishTelemetry(EngineState& s);

}  // namespace kelvo
