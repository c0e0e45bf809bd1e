// The SOUND pictures' motion step in its least form: the record follows the shown kind and the
// shared sound values spring toward the Track's, the TINE bells move; the other scenes stay at rest.
#include <cmath>

#include "display/display.h"
#include "display/motion.h"

namespace kelvo::display {

void Display::updateVisual(const State& state, float dt, bool audible) {
    const Track& track = shownTrack(state);
    const int kind = pictureKind(track);
    VisualMotion& v = motion_.visual;
    const bool restart = v.kind != kind;
    if (restart) {
        v = VisualMotion{};
        v.kind = static_cast<std::uint8_t>(kind);
    }
    const SpringCoefficients c = springCoefficients(restart ? 1.0f : dt, 0.32f, 0.86f);
    for (int k = 0; k < 4; ++k) springStep(v.macros[k], clamp01(track.engineParams[k]), c);
    springStep(v.resonance, clamp01(track.resonance), c);
    springStep(v.noise, clamp01(track.noiseMix), c);
    if (!restart && dt > 0) {
        v.change = std::min(v.change + dt, 9.0f);
        v.quiet = std::min(v.quiet + dt, 60.0f);
        for (float& age : v.puffAge) age = std::min(age + dt, 9.0f);
    }
    if (kind == 2) updateBells(state, restart ? 0.0f : dt, audible, restart);
}

}  // namespace kelvo::display
