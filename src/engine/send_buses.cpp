// The send buses (silent until their cores are wired).
#include "engine/send_buses.h"

#include "engine/engine_state.h"

namespace kelvo {

void prepareSendBuses(EngineState&) {}

void sendBusesFrame(EngineState&, float&, float&) {}

}  // namespace kelvo
