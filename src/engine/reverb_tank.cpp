// The figure-of-eight allpass tank of the PLATE and SHIMMER reverbs.
#include "engine/reverb_tank.h"

namespace kelvo {
namespace {

// Line lengths at 32 kHz: four input allpasses, then per half two allpasses and a delay.
constexpr float kLengths[ReverbTank::kLines] = {113, 162, 241, 399, 1653, 2038, 3411, 1913, 1663, 4782};

}  // namespace

void ReverbTank::build(float rate, float z, dsp::FloatArena& arena) {
    rate_ = rate;
    x_ = rate / 32000.0f * z;
    for (int i = 0; i < kLines; ++i) {
        length_[i] = kLengths[i] * x_;
        // Room for the modulated reads of the two delays and the interpolation.
        line_[i].carve(arena, static_cast<std::size_t>(length_[i] + 24.0f * x_ + 8.0f) + 8);
    }
    incA_ = 0.5f / rate;
    incB_ = 0.3f / rate;
}

void ReverbTank::clear() {
    for (auto& l : line_) l.clear();
    dampA_ = dampB_ = 0;
    phaseA_ = 0;
    phaseB_ = 0.25f;
}

float ReverbTank::loopSeconds() const {
    return (length_[4] + length_[5] + length_[6] + length_[7] + length_[8] + length_[9]) / 2.0f / rate_;
}

}  // namespace kelvo
