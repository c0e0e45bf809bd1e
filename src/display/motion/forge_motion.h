// The MACHINE forge: the power hammer that strikes each new note, the grinder and its sparks.
#pragma once

#include "display/motion/motion.h"

namespace kelvo::display {

// Inputs of one forge frame; the hammer and trolley springs carry the sounding pitch here.
struct ForgeInput {
    const Track* track = nullptr;
    const Telemetry* telemetry = nullptr;
    int slot = 0;  // shown track 0..15
    float dt = 0;
    bool audible = false;
    bool noteStart = false;
    float velocity = 0;  // of the note start, 0..1
};

// One continuing frame of the forge.
void updateForge(VisualMotion& v, const MotionSnapshot& m, const ForgeInput& in);
// The forge at rest on the sounding (or smoothed) pitch, when the MACHINE picture starts.
void restartForge(VisualMotion& v, const MotionSnapshot& m, const ForgeInput& in);

}  // namespace kelvo::display
