// Every SOUND picture is drawn by its own painter: no engine kind and no ANALOG family falls
// back to the plain box around the picture area.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "display/core/display.h"
#include "display/core/surface.h"
#include "display/display_fixtures.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace sound_pictures_test {

struct Shown {
    std::uint8_t engine, scene;
};

// Track 1 of the given kind or scene holding a note for a third of a second, drawn alone.
std::vector<std::uint8_t> drawnPicture(const Shown& shown) {
    auto project = test::newSong();
    auto tm = std::make_unique<Telemetry>();
    auto display = std::make_unique<Display>();
    Track& t = project->tracks[1];
    t.engine = shown.engine;
    t.scene = shown.scene;
    t.engineParams = {0.6f, 0.5f, 0.4f, 0.5f};
    test::putNote(*project, 1, 0, 48);
    test::putNote(*project, 1, 4, 60);
    test::putNote(*project, 1, 8, 67);
    State s;
    s.project = project.get();
    s.telemetry = tm.get();
    s.page = kPageSound;
    s.pictureOnly = true;
    s.track = 1;
    tm->envelopeStages[1] = 2;
    tm->envelopeVoices[1] = 1;
    tm->envelopes[1] = 0.8f;
    tm->peaks[1] = 0.6f;
    tm->voicePitches[1] = 60;
    tm->voiceVelocities[1] = 0.9f;
    tm->voiceFrequencies[1] = 261.6f;
    tm->noteCount[1] = 1;
    tm->notePitches[1][0] = 60;
    tm->noteLevels[1][0] = 0.8f;
    tm->noteVelocities[1][0] = 0.9f;
    tm->pitchEnergies[1][0] = 0.8f;
    for (int i = 0; i < 120; ++i) tm->trackTraces[1][i] = 0.5f * std::sin(0.3f * static_cast<float>(i));
    for (int frame = 0; frame < 20; ++frame) {
        s.clock = 1 + frame / 60.0;
        tm->voiceSeconds[1] = frame / 60.0f;
        tm->noteSeconds[1][0] = tm->voiceSeconds[1];
        display->updateMotion(s);
    }
    State prepared = s;
    prepared.motion = &display->motion();
    std::vector<std::uint8_t> pixels(kScreenBytes);
    Surface surface = screenSurface(pixels.data(), 1);
    display->draw(surface, prepared);
    return pixels;
}

TEST(SoundPictures, EveryKindAndFamilyDrawsAPicture) {
    std::vector<Shown> shown;
    for (std::uint8_t kind = 0; kind <= 9; ++kind) shown.push_back({kind, 0});
    for (std::uint8_t scene : {1, 2, 3, 4, 5, 6, 7, 17}) shown.push_back({0, scene});
    for (const Shown& s : shown) {
        const std::vector<std::uint8_t> pixels = drawnPicture(s);
        // Well inside the picture box (x 20..460, y 45..155), off its outline.
        const int lit = test::litIn(pixels.data(), kScreenWidth / 2, 25, 50, 455, 150);
        EXPECT_GT(lit, 600) << "engine " << int{s.engine} << " scene " << int{s.scene} << " shows more than a frame";
    }
}

}  // namespace sound_pictures_test
}  // namespace kelvo::display
