// The MACHINE forge's motion: strikes, hammer glide, screech, grinder wheel and spark bursts.
#include "display/motion/forge_motion.h"

#include <algorithm>
#include <cmath>

#include "engine/telemetry.h"

namespace kelvo::display {
namespace {

// Turns the sounding pitch, note starts and loudness into the forge's hammer position, blows,
// screech, wheel angle and spark bursts. restartForge puts the springs on a pitch at rest and
// clears the running state; updateForge then advances that same state by dt, comparing the new
// pitch with the one stored in the last frame to detect glides. Glide speed drives the screech,
// which in turn speeds up the wheel and the sparks. Both functions read the track and telemetry
// pointers without a check, so the caller must set them.
float tuningOf(const Track& t) {
    const float transpose = std::isfinite(t.transpose) ? std::clamp(t.transpose, -48.0f, 48.0f) : -48.0f;
    const float fine = std::isfinite(t.fine) ? std::clamp(t.fine, -100.0f, 100.0f) * 0.01f : -1.0f;
    return transpose + fine;
}

float voicePitchOf(const Telemetry& tm, int t) {
    const float hz = tm.voiceFrequencies[t];
    // Equal temperament around A4: 440 Hz gives 69 and 880 Hz gives 81. Without a usable frequency
    // the played note number stands in.
    if (std::isfinite(hz) && hz > 1) return 69 + 12 * std::log2(hz / 440);
    return static_cast<float>(std::clamp(tm.voicePitches[t], 0, 127));
}

bool sounding(const ForgeInput& in) {
    const int stage = in.telemetry->envelopeStages[in.slot];
    return in.audible && stage >= 1 && stage <= 4;
}

}  // namespace

void restartForge(VisualMotion& v, const MotionSnapshot& m, const ForgeInput& in) {
    VisualMotion::ForgeMotion& f = v.forge;
    const float tune = tuningOf(*in.track);
    float b;
    if (sounding(in)) {
        b = voicePitchOf(*in.telemetry, in.slot) + tune;
        b = std::isfinite(b) ? std::clamp(b, 0.0f, 140.0f) : 0.0f;
        f.semis = b;
    } else {
        // A negative value records that nothing sounds, so the next updateForge measures no glide
        // from it.
        f.semis = -1;
        b = std::clamp(clampLo(m.pitch, 0, 127) + tune, 0.0f, 140.0f);
    }
    v.hammer = v.trolley = Spring{b, 0};
    const VisualMotion::ForgeMotion fresh{};
    f.blow = 9;
    f.blowVelocity = f.grind = f.grain = f.screech = 0;
    f.press = Spring{};
    f.burstAge = fresh.burstAge;
    f.burstLevel = {};
    f.burstSeed = {};
    f.burstNext = f.seed = f.blows = 0;
}

void updateForge(VisualMotion& v, const MotionSnapshot& m, const ForgeInput& in) {
    VisualMotion::ForgeMotion& f = v.forge;
    const Telemetry& tm = *in.telemetry;
    const float dt = in.dt;
    float a = -1;
    if (sounding(in)) a = std::clamp(voicePitchOf(tm, in.slot) + tuningOf(*in.track), 0.0f, 140.0f);
    if (!std::isfinite(a)) a = 0;
    const float S = clamp01(v.macros[1].value);
    const float L = clamp01(m.visibility) * std::max(clamp01(m.envelopeLevel), clamp01(m.energy));
    // Fades in as S goes from 0.02 to 0.12; 0.07 gives 0.5.
    const float E = clamp01((S - 0.02f) / 0.1f);

    f.blow = std::min(clampOr(f.blow, 0, 9, 0) + dt, 9.0f);
    if (in.noteStart) {
        f.blow = clampOr(tm.voiceSeconds[in.slot], 0, 0.05f, 0);
        const float attack = in.track->attack;
        // Soft attacks weaken the blow: full up to 0.04, half at 0.19, none from 0.34. A negative
        // or broken attack keeps the full velocity.
        const float z = std::isfinite(attack) && attack >= 0 ? (std::min(attack, 10.0f) - 0.04f) / 0.3f : -1.0f;
        f.blowVelocity = z < 0 ? in.velocity : in.velocity * (1 - std::min(z, 1.0f));
        f.blows = static_cast<std::uint8_t>(f.blows + 1);
        // The hammer jumps to the new pitch while the trolley springs after it.
        if (a >= 0) v.hammer = Spring{a, 0};
    }
    float glide = -1.5f;
    if (a >= 0) {
        springStep(v.hammer, a, dt, 0.07f, 0.9f);
        springStep(v.trolley, v.hammer.value, dt, 0.11f, 0.6f);
        // Pitch speed less a dead zone of 1.5 semitones per second. Note starts are skipped, since
        // their jump is no glide; at 10 per second the result is 8.5, which gives full screech.
        if (f.semis >= 0 && dt > 0 && !in.noteStart) glide = std::fabs(a - f.semis) / dt - 1.5f;
    } else {
        v.hammer = Spring{std::isfinite(v.hammer.value) ? v.hammer.value : 0.0f, 0};
        springStep(v.trolley, v.hammer.value, dt, 0.11f, 0.6f);
    }
    f.semis = a;

    const float sigma = !in.audible || glide < 0 ? 0.0f : std::min(glide / 8.5f, 1.0f);
    if (dt > 0) {
        const float tau = sigma > f.screech ? 0.03f : 0.3f;
        f.screech += (sigma - f.screech) * (1 - std::exp(-dt / tau));
    }
    if (!std::isfinite(f.screech) || f.screech < 0.001f) {
        // Tiny values drop to 0 unless a glide is still feeding them, so a slow rise is not reset
        // in each frame.
        if (!(std::isfinite(f.screech) && f.screech > 0 && sigma > 0)) f.screech = 0;
    }
    f.screech = clamp01(f.screech);
    for (float& age : f.burstAge) age = std::min(clampOr(age, 0, 9, 0) + dt, 9.0f);

    const float h = std::exp2((v.hammer.value - 60) / 24);
    // Below 0.45 the factor stays at the square root of 0.45, so low pitches still turn the wheel
    // and throw sparks.
    const float pitchFactor = h < 0.45f ? 0.67082036f : std::sqrt(std::min(h, 2.2f));
    if (dt > 0) {
        const float turned =
            f.grind + dt * (2 * f.screech + 1) * pitchFactor * (3 * S * S + 0.5f) * E * L * clamp01(f.press.value);
        f.grind = std::isfinite(turned) ? turned - std::floor(turned) : 0.0f;
    }
    if (in.audible && L > 0.04f && E > 0) springStep(f.press, 1, dt, 0.12f, 0.75f);
    else springStep(f.press, 0, dt, 0.45f, 1);

    const float rate = (24 * S * S + 3) * E * pitchFactor * (2.5f * f.screech + 1);
    if (dt > 0 && in.audible && L > 0.02f && rate > 0 && f.press.value > 0.5f) {
        const float grain = clamp01(f.grain);
        const float acc = grain + dt * rate;
        const int first = static_cast<int>(std::floor(grain)) + 1;
        const int last = static_cast<int>(std::floor(std::min(acc, 1e6f)));
        const float level = std::min((0.55f * S + 0.45f) * L + 0.4f * f.screech, 1.0f);
        // One burst for each whole number the running count passes, at most the latest four. From
        // 0.7 with 1.6 added the count reaches 2.3, so 1 and 2 fire, already aged 1.3 / rate and
        // 0.3 / rate.
        for (int n = std::max(first, last - 3); n <= last; ++n) {
            const int j = f.burstNext % 16;
            f.burstAge[j] = (acc - static_cast<float>(n)) / rate;
            f.burstLevel[j] = static_cast<std::uint8_t>(std::lround(clamp01(level) * 255));
            f.burstSeed[j] = f.seed;
            f.seed = static_cast<std::uint8_t>(f.seed + 1);
            f.burstNext = static_cast<std::uint8_t>((j + 1) % 16);
        }
        // The fraction carries over, so the burst rate holds at any frame rate.
        f.grain = acc - std::floor(acc);
    } else {
        f.grain = 0;
    }
}

}  // namespace kelvo::display
