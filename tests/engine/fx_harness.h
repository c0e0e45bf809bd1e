// Runs any send-effect core over a signal in 128-frame blocks, for the engine tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/hall_reverb.h"
#include "engine/plate_reverb.h"
#include "engine/send_delay.h"
#include "engine/shimmer_reverb.h"
#include "engine/tape_echo.h"
#include "model/project.h"

namespace kelvo::test {

// A HALL's values in the order of its knobs.
inline HallValues hallValues(float size, float decay, float damping, float predelay, float mod, float width) {
    HallValues v{};
    v.size = size;
    v.decay = decay;
    v.damping = damping;
    v.predelay = predelay;
    v.mod = mod;
    v.width = width;
    return v;
}

// The cored types, in FxType order.
inline constexpr int kCoreKinds = 5;
inline const char* coreName(int kind) {
    static const char* names[kCoreKinds] = {"DELAY", "TAPE", "HALL", "PLATE", "SHIMMER"};
    return names[kind];
}

struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(std::size_t frames = 0) : left(frames, 0.0f), right(frames, 0.0f) {}
    std::size_t frames() const { return left.size(); }
};

struct RunResult {
    Stereo out;
    std::uint64_t allocations = 0;
};

// One core of the chosen kind, built (and allocated) up front.
class AnyCore {
public:
    AnyCore(int kind, double rate) : kind_(kind) {
        switch (kind) {
            case 0: delay_ = std::make_unique<DelayCore>(rate); break;
            case 1: tape_ = std::make_unique<TapeEchoCore>(rate); break;
            case 2: hall_ = std::make_unique<HallCore>(rate); break;
            case 3: plate_ = std::make_unique<PlateCore>(rate); break;
            default: shimmer_ = std::make_unique<ShimmerCore>(rate); break;
        }
    }
    void process(const SendEffect& fx, float bpm, const float* inL, const float* inR, float* outL, float* outR,
                 std::uint32_t frames) {
        switch (kind_) {
            case 0: delay_->process(fx.delay, bpm, inL, inR, outL, outR, frames); break;
            case 1: tape_->process(fx.tape, bpm, inL, inR, outL, outR, frames); break;
            case 2: hall_->process(fx.hall, inL, inR, outL, outR, frames); break;
            case 3: plate_->process(fx.plate, inL, inR, outL, outR, frames); break;
            default: shimmer_->process(fx.shimmer, inL, inR, outL, outR, frames); break;
        }
    }

private:
    int kind_;
    std::unique_ptr<DelayCore> delay_;
    std::unique_ptr<TapeEchoCore> tape_;
    std::unique_ptr<HallCore> hall_;
    std::unique_ptr<PlateCore> plate_;
    std::unique_ptr<ShimmerCore> shimmer_;
};

// Called before each block with the block number; may change the values (parameter jumps).
using BlockHook = std::function<void(int block, SendEffect& fx)>;

RunResult runCore(int kind, SendEffect fx, const Stereo& in, double rate = 48000, float bpm = 120,
                  const BlockHook& hook = {});

// Impulse of `level` on both channels at frame 0 (or the left only).
Stereo impulse(std::size_t frames, float level, bool leftOnly = false);
// Seeded white noise for `burst` frames, silence after.
Stereo noiseBurst(std::size_t frames, std::size_t burst, float level, std::uint32_t seed);
Stereo sine(std::size_t frames, float hz, float level, double rate = 48000);

// Estimated RT60 in seconds from the mono sum: Schroeder integration, slope from -5 dB to -25 dB.
double rt60(const Stereo& out, double rate, std::size_t start);
double energy(const std::vector<float>& x, std::size_t from, std::size_t to);
std::size_t peakIndex(const std::vector<float>& x, std::size_t from, std::size_t to);

}  // namespace kelvo::test
