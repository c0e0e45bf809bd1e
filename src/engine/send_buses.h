// The two send buses as the master stage calls them: effect cores, type-change fades, ducking and returns.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "engine/dsp.h"
#include "engine/hall_reverb.h"
#include "engine/mod_fx.h"
#include "engine/plate_reverb.h"
#include "engine/send_delay.h"
#include "engine/shimmer_reverb.h"
#include "engine/tape_echo.h"
#include "model/project.h"

namespace kelvo {

struct EngineState;

inline constexpr int kSendBuses = 2;
inline constexpr std::int32_t kBusOff = 6;  // FxType OFF; stored values of 6 or more read as it

// The runtime of one bus. Its cores carve their lines from one arena, each from the arena's start,
// so the lines of different types overlap: only the playing type runs and a type change clears it.
struct SendBus {
    std::int32_t currentType = -1;  // 0..5, kBusOff; -1 before the first frame
    float fadeGain = 1;             // 0..1, ramps during a type change
    std::int32_t silentFrames = 0;
    bool sleeping = false;
    float inputPeak = 0, outputPeak = 0;  // peak followers of the bus input and output
    float duckLevel = 0;                  // envelope of the input that ducks the DELAY
    float duckPower = 0, duckGain = 1;    // the last duck exponent and its gain, 10^exponent
    float chorusLowCut = 0;               // Hz the CHORUS input high-pass was last designed for
    dsp::Svf chorusHighPass[2]{};

    dsp::OwnedStorage arena;
    std::optional<HallCore> hall;
    std::optional<DelayCore> delay;
    dsp::ModFx chorus{};
    std::optional<TapeEchoCore> tape;
    std::optional<PlateCore> plate;
    std::optional<ShimmerCore> shimmer;
};

struct SendBusState {
    std::array<SendBus, kSendBuses> buses;
    float fadeStep = 0;                                  // 20 ms linear fade per frame
    float duckRise = 0, duckFall = 0;                    // 5 ms and 200 ms one-poles of the DELAY duck
    std::array<std::int32_t, kBusOff + 1> sleepLimit{};  // silent frames before sleeping, by stored type
    std::uint32_t frameInCall = 0;
};

// Construction time: sizes one arena per bus for the largest core, builds every core against it.
// Throws on allocation failure; what was allocated is freed with the state.
void constructSendBuses(SendBusState& buses, double rate);
// Bytes of the buses' arenas.
std::uint64_t sendBusMemoryBytes(const SendBusState& buses);

// Turns the resolved bus values of the Project's type into the core's parameters.
void deriveSendParams(EngineState& s, int bus);

// Render thread only; never blocks or allocates.
void prepareSendBuses(EngineState& s);  // per call, after the modulation evaluation
// Renders one frame of a bus; always writes both outputs.
void renderSendBus(EngineState& s, int bus, float inLeft, float inRight, float& outLeft, float& outRight);
// Runs both buses on this frame's send sums and adds their returns to the pair.
void sendBusesFrame(EngineState& s, float& left, float& right);

// What one frame of the buses reads of the bus playback. No initialisers: a run keeps one per
// frame, and sendFrameValues sets every field.
struct SendFrameValues {
    std::array<float, kSendBuses> ret;
    std::array<float, kSendBuses> duck;  // DELAY's DUCK
    float chain;                         // FX_CHAIN
};
SendFrameValues sendFrameValues(const EngineState& s);
// Bus target 64..161 is one sendFrameValues reads.
bool sendFrameReads(int target);

// Frame k of the run as the buses and the master read it: the transport's counters and the bus
// values (the master stage reads no track value).
void seeBusFrame(EngineState& s, int k);

// Both buses over the n frames of a run, as sendBusesFrame frame by frame once the refresh of the
// run's first frame is done: the send inputs (bus II's is added to), each frame's values, the
// wet pair out. `held`: every frame's values are values[0], the only one read. `moving`: the bus
// values move within the run.
void sendBusesRun(EngineState& s, const float* iLeft, const float* iRight, float* iiLeft, float* iiRight,
                  const SendFrameValues* values, bool held, bool moving, float* wetLeft, float* wetRight, int n);

}  // namespace kelvo
