// Sparks of the drive family, in the particle pool the VOICE picture uses too.
#include "display/motion/drive_sparks.h"

#include <algorithm>
#include <cmath>

#include "display/motion/voice_motion.h"
#include "display/pictures/drive_picture.h"

namespace kelvo::display {
namespace {

using Particle = VisualMotion::Particle;

// Ages the sparks of kind 13 and, on an event, emits one for each of eight tubes whose level
// reaches 0.05. The pool is shared, so other kinds are left alone when ageing. Nothing is emitted
// while the family's weight is below 0.01 or no time has passed.
constexpr float kBaseSize[8] = {11, 14, 10, 12, 11, 10, 9, 8};

float unitOr0(float v) { return std::isfinite(v) && v > 0 ? std::min(v, 1.0f) : 0.0f; }

}  // namespace

void updateParticles(VisualMotion& v, bool event, float dt, float a0, float w, float L, float k) {
    if (dt > 0)
        for (Particle& p : v.particles) {
            if (p.kind != 13) continue;
            p.age += dt;
            if (p.age >= p.life || !std::isfinite(p.x) || !std::isfinite(p.y)) p = Particle{};
        }
    const float weight = v.families[8].value;
    if (!event || !(dt > 0) || !(std::isfinite(weight) && weight >= 0.01f)) return;

    const float soft = unitOr0(k);
    const float m = 1 - 0.3f * soft, f = 1 - 0.35f * soft;
    const float base = std::isfinite(w) && w >= 0 ? 0.4f * std::min(w, 1.0f) + 0.6f : 0.6f;
    const float age = std::isfinite(a0) && a0 > 0 ? std::min(a0, 0.05f) : 0.0f;
    const float o = std::clamp(std::isfinite(v.mode.value) ? v.mode.value : 0.0f, 0.0f, 1.0f);
    const float shape = std::clamp(std::isfinite(v.macros[0].value) ? v.macros[0].value : 0.0f, 0.0f, 1.0f);
    const float detune = v.macros[2].value;
    for (int i = 0; i < 8; ++i) {
        float t;
        if (i == 0) t = unitOr0(v.oscB.value);
        else if (i == 2) {
            // Detune has its full effect from 0.15 on; 0.075 gives u = 0.5 and a level of 0.5.
            const float d = std::isfinite(detune) && detune > 0 ? std::min(detune, 1.0f) / 0.15f : 0.0f;
            const float u = std::min(d, 1.0f);
            t = u * u * (3 - 2 * u);
        } else t = visuals::line::harmonicLevel(visuals::line::kDriveHarmonics[i], shape);
        if (!(t >= 0.05f)) continue;
        float u = static_cast<float>(visuals::line::kDriveHarmonics[i]);
        if (i == 0) {
            const float r = std::clamp(std::isfinite(v.macros[1].value) ? v.macros[1].value : 0.0f, 0.0f, 1.0f);
            // The mode blends between two ratio ranges, 0.5..3 and 1..8, as the macro goes from 0
            // to 1.
            u = (2.5f * r + 0.5f) + o * ((7 * r + 1) - (2.5f * r + 0.5f));
        }
        // Doubling the ratio adds 12 semitones. At q = 60, Y is 104 - 31 = 73 and the spark starts
        // at y = 65; a pitch that is too low or not finite ends up at the clamp, y = 38.
        const float q = L + 12 * std::log2(std::max(u, 0.25f));
        const float Y = q < -48 || !std::isfinite(q) ? 240.4f : 104 - 1.55f * (std::min(q, 200.0f) - 40);
        Particle& p = particleSlot(v);
        // The running count seeds the draws, so it must advance with each spark or they would all
        // scatter alike.
        const std::uint32_t n = v.emitted;
        p = Particle{};
        p.x = visuals::line::kDriveTubeX[i] + 2 * (particleDraw(n, 6) - 0.5f);
        p.y = 138 - std::clamp(Y, 20.0f, 100.0f);
        p.vx = 30 * (particleDraw(n, 7) - 0.5f);
        p.vy = -(60 * particleDraw(n, 8) + 90) * f;
        p.age = age;
        p.life = 0.15f * particleDraw(n, 9) + 0.75f;
        p.size = kBaseSize[i] * (0.3f * particleDraw(n, 10) + 0.9f);
        p.strength = m * base * (0.5f * t + 0.5f);
        p.kind = 13;
        v.emitted = n + 1;
    }
}

}  // namespace kelvo::display
