// The master stage as the frame loop calls it: send buses, returns, clicks and the master chain.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/limiter.h"
#include "engine/master_dynamics.h"
#include "engine/performance_effects.h"
#include "engine/time_effects.h"

namespace kelvo {

struct EngineState;

// Everything the master keeps between frames. Built once by constructMaster.
struct MasterState {
    float rate = 48000;

    // Performance effects, in chain order.
    NoiseRiser noise{};
    Washout washout{};
    MasterCrush crush{};
    SweepFilter lowpass{};
    SweepFilter highpass{};
    MasterTimeEffects time{};
    Gate gate{};

    // The fixed chain.
    Compressor compressor{};
    dsp::Limiter limiter{};
    DcBlocker dcBlocker{};
    float level = 1;  // smoothed MASTER

    // What Telemetry reports.
    float outputPeak = 0;
    float lowestCompGain = 1;   // since the last record
    float lowestLimitGain = 1;  // since the last record

    // Sleep: one second of silence while the transport stands.
    std::int32_t silentFrames = 0;
    bool sleeping = false;

    // Per render call.
    std::uint32_t frameInCall = 0;
};

// Construction time only: sizes and clears the master for the rate (allocates the time effects' history).
void constructMaster(MasterState& m, double rate);
// Bytes the master holds on the heap.
std::size_t masterHeapBytes(const MasterState& m);

// Render thread only; never blocks or allocates.
void prepareMasterStage(EngineState& s);  // per call: send-bus refresh for frame 0
void masterStageFrame(EngineState& s, float& left, float& right);
// The master stage over the n frames of a run, from the run's sums (meters apart), as
// masterStageFrame frame by frame; out: the run's first output frame.
void masterStageRun(EngineState& s, float* outLeft, float* outRight, int n);

// The master's part of the bus refresh at frame `frameInCall` of a call: the compressor's times
// and, every 512th frame while a band is automated, the master EQ's redesign.
void refreshMaster(EngineState& s, std::uint32_t frameInCall);

}  // namespace kelvo
