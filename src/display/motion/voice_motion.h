// The VOICE picture's singing mouths: which pitch class each sings, their springs and places,
// their breath puffs and sound waves, and the voice's bend and quiver.
#pragma once

#include "display/motion/motion.h"

namespace kelvo::display {

struct VoiceInput {
    const Track* track = nullptr;
    const Telemetry* telemetry = nullptr;
    int slot = 0;  // shown track 0..15
    float dt = 0;
    bool audible = false;
    bool noteStart = false;
    bool glide = false;  // a new pitch within the same voice
};

// One continuing frame; lowers engine[1] (VOWEL) by the part the voice's modulation takes away.
void updateMouths(VisualMotion& v, const VoiceInput& in, float engine[4]);

// A value in [0, 1) for particle draw n and draw number k (the sparks use k 6..10 too).
float particleDraw(std::uint32_t n, int k);
// The first free particle, else the one nearest its end (the earliest among equals); the voice's
// waves and breath and the drive sparks share the one pool.
VisualMotion::Particle& particleSlot(VisualMotion& v);

}  // namespace kelvo::display
