// The send bus's stereo DELAY: gliding time, wow and flutter, filters and a saturator in the loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/dsp.h"
#include "model/project.h"

namespace kelvo {

// What the bus hands the delay; every field is clamped where it enters.
struct DelayParams {
    float timeSeconds = 0.25f;  // 0.001..maxTime
    float feedback = 0.32f;     // 0..0.95
    float pingPong = 0.5f;      // 0..1
    float lowCutHz = 300;       // 10..0.45 rate
    float highCutHz = 5500;     // 100..0.45 rate
    float wow = 0.1f;           // 0..1
};

// The bus's derivation for DELAY: a synced division of the Step, else `time` in beats; at most
// 3.9 s. bpm is used clamped to 40..240.
DelayParams delayParams(const DelayValues& values, float bpm);

class DelayCore {
public:
    static constexpr float kSendMaxTime = 4.0f;

    // Owns its lines, allocated here once.
    explicit DelayCore(double sampleRate, float maxTimeSeconds = kSendMaxTime);
    // Carves its lines from `arena` (starting where the arena stands); a counting arena sizes only.
    // `silent`: the arena's floats are all zero already, so its lines are taken as cleared.
    DelayCore(double sampleRate, float maxTimeSeconds, dsp::FloatArena& arena, bool silent = false);
    DelayCore(const DelayCore&) = delete;
    DelayCore& operator=(const DelayCore&) = delete;

    static std::size_t floatsNeeded(double sampleRate, float maxTimeSeconds = kSendMaxTime);

    // Render thread only; never allocates.
    void setParams(const DelayParams& params);
    void setValues(const DelayValues& values, float bpm) { setParams(delayParams(values, bpm)); }
    void process(const DelayValues& values, float bpm, const float* inLeft, const float* inRight, float* outLeft,
                 float* outRight, std::uint32_t frames);
    void render(const float* inLeft, const float* inRight, float* outLeft, float* outRight, std::uint32_t frames);
    void frame(float inLeft, float inRight, float& outLeft, float& outRight);
    // The same frame without its shortcut for a delay that has heard nothing yet, kept so tests
    // can hold the fast one to it sample for sample.
    void frameReference(float inLeft, float inRight, float& outLeft, float& outRight);
    // Up to kMaxRun frames, sample for sample as frame() one by one: the glides of every frame
    // first, then the line reads, the filters and the feedback writes over all frames.
    static constexpr int kMaxRun = 32;
    void run(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int frames);
    // The same samples, taken in the three-operand encoding or not: `encoded` only where dsp::kAvx2
    // says the processor has it.
    void run(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int frames, bool encoded);

    // Empties the lines and restarts every state, as a type change to DELAY does.
    void clear();
    void requestSnap() { needsSnap_ = true; }
    bool needsSnap() const { return needsSnap_; }
    float rate() const { return rate_; }
    std::uint32_t lineSize() const { return left_.size; }

private:
    void build(dsp::FloatArena& arena, bool silent);
    void restart();  // clear() without the lines
    void snap();
    void updateCoefficients(float weight);
    void chainFrame(float inLeft, float inRight, float& outLeft, float& outRight, bool mayRest);
    void runFrames(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int frames, bool wide);
    [[gnu::flatten]] void runPlain(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                   int frames);
    [[gnu::target("avx2"), gnu::flatten]] void runEncoded(const float* inLeft, const float* inRight, float* outLeft,
                                                          float* outRight, int frames);

    dsp::OwnedStorage storage_;
    float rate_;
    float maxTime_;  // seconds, 0.01..60
    DelayParams target_{};
    dsp::DelayLine left_{}, right_{};
    dsp::Svf lowCutL_{}, lowCutR_{}, highCutL_{}, highCutR_{};
    float delaySmooth_[2] = {0, 0}, delayNow_[2] = {0, 0};  // frames
    float feedbackNow_ = 0, pingPongNow_ = 0, wowNow_ = 0;
    float logLowCut_ = 0, logHighCut_ = 0;
    // What a control step's log or exp was last taken of and gave: a cut whose target holds
    // takes no log, and one whose glide has settled no exp.
    dsp::Kept lowCutLog_{}, highCutLog_{}, lowCutHz_{}, highCutHz_{};
    float designedLowHz_ = 0, designedHighHz_ = 0;  // the cuts' designs stand for these (0: none yet)
    std::uint32_t cutDesigns_ = 0;                  // counts the cuts' designs, so a run sees where they moved
    float wowPhase_ = 0, flutterPhase_ = 0.37f;
    // Phase steps per frame of the wow (0.55 Hz) and flutter (6.3 Hz), divided once, not per frame.
    float wowStep_ = 0.55f / rate_, flutterStep_ = 6.3f / rate_;
    float drift_ = 0, driftTarget_ = 0;
    dsp::Xorshift random_{0x6c8e9cf5u};
    std::int32_t counter16_ = 0, driftCounter_ = 0;
    float timeCoef_, filterCoef_, paramCoef_, driftCoef_;
    static constexpr float kTimeSlew = 0.5f;  // frames per frame
    bool needsSnap_ = true;
    bool pristine_ = true;  // nothing but zeros has come in since the last clear
    // Where the last run's reads stood, samples back: where the next run's prefetch looks.
    float readBehind_[2] = {0, 0};
};

}  // namespace kelvo
