// Writes every page picture of a small song in colour as PNG files under the build folder, for a
// person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/png.h"
#include "display/canvas.h"
#include "display/display_fixtures.h"
#include "display/motion.h"
#include "display/page_visuals.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace {

std::filesystem::path outputFolder() {
    const std::filesystem::path folder =
        std::filesystem::path(TARVEL_EXE).parent_path().parent_path() / "page_pictures";
    std::filesystem::create_directories(folder);
    return folder;
}

// Draws at twice the design size on black and writes name.png; returns the count of lit pixels.
int writePicture(const std::string& name, std::uint8_t highlight,
                 const std::function<void(Canvas&)>& draw) {
    constexpr int W = 960, H = 480;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(W) * H * 4, 0);
    RgbTarget target(rgba.data(), W, H, W * 4, ScreenInk::COLOUR, highlight);
    auto canvas = std::make_unique<Canvas>();
    canvas->target = &target;
    canvas->scale = 2;
    canvas->widthScale = 2;
    draw(*canvas);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(W) * H * 3);
    int lit = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(W) * H; ++i) {
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = rgba[i * 4 + c];
        lit += rgba[i * 4] | rgba[i * 4 + 1] | rgba[i * 4 + 2] ? 1 : 0;
    }
    analysis::writePng((outputFolder() / (name + ".png")).string(), W, H, rgb);
    return lit;
}

TEST(PagePicturePng, EveryPagePictureIsWritten) {
    auto p = test::newSong();
    for (int i = 0; i < 16; i += 2) test::putNote(*p, 1, i, 48 + (i * 5) % 24, 80, 384);
    Track& t = p->tracks[1];
    t.attack = 0.05f, t.decay = 0.4f, t.sustain = 0.6f, t.release = 0.8f;
    t.cutoff = 1200, t.resonance = 0.6f, t.filterEnv = 0.4f, t.filterType = 1;
    t.lfoRate = 1.5f, t.lfoDepth = 0.6f, t.lfoShape = 0, t.lfoTarget = 0;
    t.level = 0.7f, t.pan = -0.3f, t.send1 = 0.6f, t.send2 = 0.5f;
    p->sends[0].type = 0;
    p->sends[1].type = 2;
    auto tel = std::make_unique<Telemetry>();
    tel->envelopeStages[1] = 2;
    tel->lfoPositions[1][0] = 3.3;
    auto motion = std::make_unique<MotionSnapshot>();
    motion->visibility = 1;
    motion->envelopeX = 0.45f;
    motion->cutoff = 2400;
    motion->peaks[1] = 0.5f;
    State s;
    s.project = p.get();
    s.track = 1;
    s.telemetry = tel.get();
    s.motion = motion.get();

    using Painter = void (*)(Canvas&, const State&, const visuals::Box&);
    const struct {
        const char* name;
        Painter paint;
    } pages[] = {{"env", visuals::drawEnvelope},
                 {"filter", visuals::drawFilter},
                 {"lfo", visuals::drawLfo},
                 {"mix", visuals::drawMix}};
    for (const auto& page : pages) {
        EXPECT_GT(writePicture(page.name, 0, [&](Canvas& c) { page.paint(c, s, {0, 0, 480, 240}); }), 2000);
        State focused = s;
        focused.focusedKnob = 1;
        focused.highlightMask = 2;
        EXPECT_GT(writePicture(std::string(page.name) + "_focused", focused.highlightMask,
                               [&](Canvas& c) { page.paint(c, focused, {0, 0, 480, 240}); }),
                  2000);
    }
    // The filter types and LFO shapes one after another.
    for (int type = 0; type < 5; ++type) {
        t.filterType = static_cast<std::uint8_t>(type);
        writePicture("filter_type" + std::to_string(type), 0, [&](Canvas& c) { visuals::drawFilter(c, s, {0, 0, 480, 240}); });
    }
    for (int shape = 0; shape < 7; ++shape) {
        t.lfoShape = static_cast<std::uint8_t>(shape);
        t.lfoTarget = static_cast<std::uint8_t>(shape + 1);
        writePicture("lfo_shape" + std::to_string(shape), 0, [&](Canvas& c) { visuals::drawLfo(c, s, {0, 0, 480, 240}); });
    }
    for (int type = 0; type < 6; ++type) {
        p->sends[0].type = static_cast<std::uint8_t>(type);
        p->sends[1].type = static_cast<std::uint8_t>((type + 3) % 6);
        writePicture("mix_sends" + std::to_string(type), 0, [&](Canvas& c) { visuals::drawMix(c, s, {0, 0, 480, 240}); });
    }
}

}  // namespace
}  // namespace kelvo::display
