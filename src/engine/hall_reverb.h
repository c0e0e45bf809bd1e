// The send bus's HALL: diffusers, early reflections and a modulated 16-line feedback delay network.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/control_tick.h"
#include "engine/dsp.h"
#include "model/project.h"

namespace kelvo {

// What the bus hands the hall; every field is clamped where it enters.
struct HallParams {
    float size = 0.55f;       // 0..1
    float decay = 0.4f;       // 0..1 (0.25 s .. 18 s)
    float damping = 0.55f;    // 0..1
    float predelay = 0.02f;   // seconds, 0..0.25
    float mod = 0.35f;        // 0..1
    float diffusion = 0.75f;  // 0..1; the send always passes 0.75
    float width = 0.85f;      // 0..1
    float lowCutHz = 250;     // 10..0.45 rate
    float highCutHz = 9000;   // 200..0.45 rate
};

HallParams hallParams(const HallValues& values);

class HallCore {
public:
    static constexpr int kLines = 16;

    explicit HallCore(double sampleRate);
    // `silent`: the arena's floats are all zero already, so its lines are taken as cleared.
    HallCore(double sampleRate, dsp::FloatArena& arena, bool silent = false);
    HallCore(const HallCore&) = delete;
    HallCore& operator=(const HallCore&) = delete;

    static std::size_t floatsNeeded(double sampleRate);

    // Render thread only; never allocates.
    void setParams(const HallParams& params);
    void setValues(const HallValues& values) { setParams(hallParams(values)); }
    void process(const HallValues& values, const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                 std::uint32_t frames);
    void render(const float* inLeft, const float* inRight, float* outLeft, float* outRight, std::uint32_t frames);
    void frame(float inLeft, float inRight, float& outLeft, float& outRight);
    // The same frame written line by line, kept so tests can hold the fast one to it sample for sample.
    void frameReference(float inLeft, float inRight, float& outLeft, float& outRight);
    // Up to kMaxRun frames, sample for sample as frame() one by one: the control steps of every
    // frame first, then each stage of the chain over all frames (its line reads four frames at a
    // time) wherever a line's reads lie further back than the frames it writes meanwhile.
    static constexpr int kMaxRun = 32;
    void run(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int frames);
    // The same samples, taken in the three-operand encoding or not: `encoded` only where dsp::kAvx2
    // says the processor has it.
    void run(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int frames, bool encoded);

    // Zeroes every line and state and re-seeds the line modulators: the same tail after every reset.
    void clear();
    void requestSnap() { tick_.snapPending = true; }
    float rate() const { return rate_; }

private:
    void build(dsp::FloatArena& arena, bool silent);
    void restart();  // clear() without the lines
    // Out of line: one copy of each, not one in each run's flattened body.
    [[gnu::noinline]] void update(bool snap);
    [[gnu::noinline, gnu::target("avx2")]] void updateEncoded(bool snap);
    void updateBody(bool snap, bool wide);
    void glide();
    // Hand the lines and diffusers their write indices for a frame path, and take them back after it.
    void lendWrites();
    void takeWrites();
    void runFrames(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int frames, bool wide);
    [[gnu::flatten]] void runPlain(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                   int frames);
    [[gnu::target("avx2"), gnu::flatten]] void runEncoded(const float* inLeft,
                                                                                  const float* inRight, float* outLeft,
                                                                                  float* outRight, int frames);

    dsp::OwnedStorage storage_;
    float rate_;
    HallParams target_{};
    float sizeNow_ = 0, decayNow_ = 0, dampingNow_ = 0, modNow_ = 0, diffusionNow_ = 0, widthNow_ = 0;
    float logLowCut_ = 0, logHighCut_ = 0;
    dsp::Kept lowCutLog_{}, highCutLog_{};  // a control step whose cut target holds takes no log
    float designed_[6] = {};                // size, decay, damping, both log cuts and depth of the last design
    std::uint32_t cutDesigns_ = 0;          // counts the cuts' designs, so a run sees where they moved
    dsp::Svf highPassL_{}, lowPassL_{}, highPassR_{}, lowPassR_{};
    dsp::DelayLine predelayL_{}, predelayR_{};
    float predelaySmooth_ = 0, predelayNow_ = 0;
    dsp::DelayLine diffuser_[8]{};  // left 0..3, right 4..7
    float diffLength_[8] = {}, diffTarget_[8] = {}, diffStep_[8] = {};
    float diffGain_[4] = {};
    dsp::DelayLine earlyL_{}, earlyR_{};
    float earlyLength_ = 0, earlyTarget_ = 0, earlyStep_ = 0;
    dsp::DelayLine line_[kLines]{};
    // Each line's and diffuser's data and mask, side by side for set-ups four lines a vector.
    float* lineData_[kLines] = {};
    std::uint32_t lineMask_[kLines] = {}, diffMask_[8] = {};
    // Each line's and diffuser's write index, side by side: a run's reads and writes go by these
    // alone, and the lines' own writeIndex takes them only while a frame path runs.
    alignas(16) std::uint32_t lineWrite_[kLines] = {}, diffWrite_[8] = {};
    // Each line's maxPosition(), kept from its sizing: a run's every store of a float may alias
    // the sizes, so the conversion would be redone at each use.
    float predelayTop_ = 0, diffTop_[8] = {}, earlyTop_ = 0, lineTop_[kLines] = {};
    float length_[kLines] = {}, lengthStep_[kLines] = {}, base_[kLines] = {};
    float lowGain_[kLines] = {}, lowStep_[kLines] = {}, lowTarget_[kLines] = {};
    float highGain_[kLines] = {}, highStep_[kLines] = {}, highTarget_[kLines] = {};
    float damp_[kLines] = {};
    float sinePhase_[kLines] = {}, lineRate_[kLines] = {};
    float randomPrev_[kLines] = {}, randomNext_[kLines] = {}, randomPhase_[kLines] = {};
    float depth_ = 0, modRate_ = 0;  // frames, Hz
    float dampCoef_ = 0;
    float outGain_ = 0;
    dsp::Xorshift lineRandom_{0xa4e6c942u};
    dsp::ControlTick tick_{};
    bool pristine_ = true;  // nothing but zeros has come in since the last clear
    float smoothCoef_, predelayCoef_;
    static constexpr float kPredelaySlew = 0.5f;  // frames per frame
};

}  // namespace kelvo
