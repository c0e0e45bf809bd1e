// The SOUND pictures' motion step in its least form: the record follows the shown kind and the
// shared sound values spring toward the Track's, the ANALOG families cross-fade and the TINE bells
// move; the other scenes stay at rest.
#include <algorithm>
#include <cmath>

#include "display/display.h"
#include "display/motion.h"
#include "display/sound_values.h"

namespace kelvo::display {

using visuals::line::Density;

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
    if (kind == 0) {
        // The ANALOG families cross-fade on springs; a restart shows the choice at rest.
        const Density d = visuals::line::trackDensity(state);
        const int family = visuals::line::chooseFamily(track, restart ? 255u : v.familyOn,
                                                       visuals::line::meanPitch(state.project, state.track),
                                                       d.density, d.meanLength);
        v.familyOn = static_cast<std::uint8_t>(std::clamp(family, 0, 9));
        const SpringCoefficients fade = springCoefficients(dt, 0.55f, 1);
        for (int i = 0; i < 10; ++i) {
            const float target = i == v.familyOn ? 1.0f : 0.0f;
            if (restart) v.families[i] = Spring{target, 0};
            else springStep(v.families[i], target, fade);
        }
    }
    if (kind == 2) updateBells(state, restart ? 0.0f : dt, audible, restart);
}

}  // namespace kelvo::display
