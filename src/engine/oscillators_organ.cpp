// ORGAN oscillator.
#include "engine/oscillators_organ.h"

#include <algorithm>
#include <cmath>

namespace kelvo {

namespace {
constexpr float kMultiple[8] = {0.5f, 1, 1.5f, 2, 3, 4, 5, 6};
}  // namespace

double organRotorHz(float e3) { return e3 < 0.01f ? 0.0 : 0.55 + 6.3 * std::pow(double(e3), 1.7); }

float renderOrgan(OrganState& state, const OrganSettings& settings, const OscillatorInput& in, const float* sine,
                  float* phases, std::uint32_t& noise, float& side) {
    const float P = in.increment;
    const float e1 = in.engine[0], e2 = in.engine[1], e3 = in.engine[2];
    const float c = std::clamp(in.engine[3], 0.0f, 1.0f);
    const float Q = in.velocityBrightness;
    const double rate = in.rate > 0 ? in.rate : 48000.0;

    std::array<float, 8> level;
    if (settings.custom) {
        for (int i = 0; i < 8; ++i) level[i] = 0.8f * settings.drawbars[i];
    } else {
        level = {3.0f * e2 * (0.2f * e1 + 0.1f),
                 (0.4f * e2 + 0.8f) * (1.0f - 0.3f * e1),
                 0.42f * e1 + 0.08f,
                 0.58f * e1 + 0.22f,
                 0.46f * e1 + 0.04f,
                 0.48f * e1 + 0.07f,
                 0.26f * e1 + 0.02f,
                 0.28f * e1 + 0.02f};
    }

    if (!(e3 == state.rotorFor)) {
        state.rotorFor = e3;
        state.rotorHz = organRotorHz(e3);
    }
    const double speed = state.rotorHz;
    const float depth = std::min(4.0f * e3, 1.0f);
    if (!state.started) {
        const double t = double(settings.frames) / rate;
        state.horn = t * speed - std::floor(t * speed);
        state.drum = 0.83 * t * speed - std::floor(0.83 * t * speed);
        state.started = true;
    }
    const float horn = float(state.horn), drum = float(state.drum);
    const float hornSine = osc::sineOfPhase(sine, horn);

    if (!osc::same(P, state.wheelsFor)) {
        state.wheelsFor = P;
        for (int i = 0; i < 8; ++i) {
            state.wheelStep[i] = std::min(kMultiple[i] * P, 0.49f);
            state.wheelFade[i] = std::clamp((0.46f - state.wheelStep[i]) / 0.06f, 0.0f, 1.0f);
        }
    }
    level[4] += Q * c * 0.55f * state.clickSlow;
    float lowL = 0, lowR = 0, highSum = 0;
    for (int i = 0; i < 8; ++i) {
        const float increment = state.wheelStep[i];
        float gain = level[i] * state.wheelFade[i];
        if (i >= 2) gain *= Q;
        float phase = phases[i];
        if (i >= 3) phase += depth * 1.8e-4f * float(rate) * (kMultiple[i] * P) * hornSine;
        const float x = gain * osc::sineOfPhase(sine, phase);
        if (i >= 3) highSum += x;
        else lowL += x;
        phases[i] = osc::advance(phases[i], increment);
    }
    lowR = lowL;
    const float hornCos = osc::sineOfPhase(sine, horn + 0.25f), drumCos = osc::sineOfPhase(sine, drum + 0.25f);
    const float highL = highSum * (1.0f - (0.5f - 0.5f * hornCos) * 0.42f * depth);
    const float highR = highSum * (1.0f - (0.5f + 0.5f * hornCos) * 0.42f * depth);
    lowL *= 1.0f - (0.5f - 0.5f * drumCos) * 0.18f * depth;
    lowR *= 1.0f - (0.5f + 0.5f * drumCos) * 0.18f * depth;

    float click = 0;
    if (state.clickFast > 1e-5f) click = Q * c * state.clickFast * 0.6f * osc::white(noise);
    const float left = 0.34f * (lowL + highL) + click;
    const float right = 0.34f * (lowR + highR) + click;

    if (!(rate == state.stepsRate && speed == state.stepsHz)) {
        state.stepsRate = rate;
        state.stepsHz = speed;
        state.hornStep = speed / rate;
        state.drumStep = 0.83 * speed / rate;
        state.clickSlowKeep = 1.0f - std::min(float(4.0 / rate), 1.0f);
        state.clickFastKeep = 1.0f - std::min(float(250.0 / rate), 1.0f);
    }
    state.clickSlow *= state.clickSlowKeep;
    state.clickFast *= state.clickFastKeep;
    if (state.clickSlow < 1e-20f) state.clickSlow = 0;
    if (state.clickFast < 1e-20f) state.clickFast = 0;
    state.horn += state.hornStep;
    state.horn = osc::wrap(state.horn);
    state.drum += state.drumStep;
    state.drum = osc::wrap(state.drum);

    side = (right - left) * 0.5f;
    return (left + right) * 0.5f;
}

}  // namespace kelvo
