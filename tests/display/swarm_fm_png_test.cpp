// Writes the FM and SWARM pictures over a few frames of a held chord as PNG files under the
// build folder, for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/png.h"
#include "display/core/canvas.h"
#include "display/core/display.h"
#include "display/core/ink.h"
#include "display/display_fixtures.h"
#include "display/pictures/line_visuals.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace swarm_fm_png_test {

// Feeds made-up telemetry for track 1 through the motion code and renders the line pictures for
// engines 1 and 5, four PNGs each. The motion advances at 60 frames a second, and on selected
// frames the picture is drawn into an RGBA buffer, checked for lit pixels, stripped of alpha and
// written. One Display and one Telemetry serve both engines, so motion state carries over from the
// first run to the second. The output folder sits beside the folder that holds the executable and
// is created on demand.
std::filesystem::path outputFolder() {
    const std::filesystem::path folder =
        std::filesystem::path(TARVEL_EXE).parent_path().parent_path() / "display_pages";
    std::filesystem::create_directories(folder);
    return folder;
}

TEST(SwarmFmPictures, FramesAreWrittenAsPngs) {
    auto p = test::newSong();
    auto tm = std::make_unique<Telemetry>();
    auto display = std::make_unique<Display>();
    for (const int engine : {1, 5}) {
        Track& t = p->tracks[1];
        t.engine = static_cast<std::uint8_t>(engine);
        t.scene = 0;
        t.level = 0.8f;
        t.engineParams = {0.55f, 0.35f, 0.5f, 0.45f};
        t.lfoTarget = 3;  // pan, so the FM picture shows its pan field
        t.lfoDepth = 0.6f;
        State s;
        s.project = p.get();
        s.telemetry = tm.get();
        s.track = 1;
        // Starts at 20 for engine 1 and 60 for engine 5. A run adds only 0.8 s, so the shared
        // Display sees time move forward between runs.
        double clock = 10 + engine * 10;
        for (int frame = 0; frame < 48; ++frame) {
            tm->envelopeStages[1] = 3;
            tm->envelopes[1] = 0.7f;
            // Frames 0, 16 and 32 begin voices 1, 2 and 3 at pitches 60, 64 and 68, and the voice
            // time restarts with each.
            tm->envelopeVoices[1] = 1 + frame / 16;
            tm->voicePitches[1] = 60 + 4 * (frame / 16);
            tm->voiceVelocities[1] = 0.9f;
            tm->voiceSeconds[1] = (frame % 16) / 60.0f;
            tm->peaks[1] = 0.5f;
            tm->lfoPositions[1][0] = frame / 24.0;
            tm->pitchEnergies[1] = {};
            tm->pitchEnergies[1][0] = tm->pitchEnergies[1][4] = tm->pitchEnergies[1][7] = 1;
            for (int i = 0; i < 120; ++i) tm->trackTraces[1][i] = 0.5f * static_cast<float>(std::sin(i * 0.4 + frame));
            s.clock = clock += 1 / 60.0;
            display->updateMotion(s);
            // Lets frames 11, 23, 35 and 47 through. The motion update stays above this line so
            // that skipped frames still advance it.
            if (frame % 12 != 11) continue;
            State drawn = s;
            drawn.motion = &display->motion();
            const visuals::line::LineFrame f = visuals::line::frame(drawn);
            std::vector<std::uint8_t> rgba(480 * 240 * 4, 0);
            RgbTarget target(rgba.data(), 480, 240, 480 * 4, ScreenInk::COLOUR);
            auto c = std::make_unique<Canvas>();
            c->target = &target;
            visuals::line::drawEngine(*c, f, engine);
            visuals::line::drawScope(*c, f, 8, 472, 222, 43.7f, 13.8f);
            std::vector<std::uint8_t> rgb(480 * 240 * 3);
            int lit = 0;
            for (int i = 0; i < 480 * 240; ++i) {
                for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = rgba[i * 4 + k];
                // The sum is compared with zero first, so a pixel adds 0 or 1 to the count.
                lit += rgba[i * 4] + rgba[i * 4 + 1] + rgba[i * 4 + 2] > 0;
            }
            EXPECT_GT(lit, 1000) << engine << " " << frame;
            const std::string name =
                std::string(engine == 1 ? "sound_fm_" : "sound_swarm_") + std::to_string(frame) + ".png";
            analysis::writePng((outputFolder() / name).string(), 480, 240, rgb);
        }
    }
}

}  // namespace swarm_fm_png_test
}  // namespace kelvo::display
