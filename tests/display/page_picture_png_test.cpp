// Writes every page picture of a small song in colour as PNG files under the build folder, for a
// person to look at.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/png.h"
#include "display/core/canvas.h"
#include "display/display_fixtures.h"
#include "display/motion/motion.h"
#include "display/pages/page_drawer.h"
#include "display/pages/page_visuals.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace page_picture_png_test {

// Paints the page pictures of one small song at double size and saves each as a PNG in
// page_pictures, a sibling of the folder that holds the program. The test passes a drawing
// callback to writePicture, which supplies the canvas, saves the image and returns its lit pixel
// count. Some pictures have a minimum count, while the others are just written. One song, State
// and FX snapshot are changed step by step between pictures, so the order of the sections matters.
std::filesystem::path outputFolder() {
    const std::filesystem::path folder =
        std::filesystem::path(TARVEL_EXE).parent_path().parent_path() / "page_pictures";
    // Creates missing parent folders and is no error when the folder is already there, so each
    // picture can ask for it again.
    std::filesystem::create_directories(folder);
    return folder;
}

// Draws at twice the design size on black and writes name.png; returns the count of lit pixels.
int writePicture(const std::string& name, std::uint8_t highlight, const std::function<void(Canvas&)>& draw) {
    // Twice the 480 by 240 design size. The canvas scales below must stay at the same factor, or
    // the picture would not fill the image.
    constexpr int W = 960, H = 480;
    // All zero, so a pixel that no ink reaches stays black and is not counted as lit.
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
        // Drops the fourth byte of each pixel, since the PNG is written from three bytes per
        // pixel.
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = rgba[i * 4 + c];
        // The bitwise ORs bind tighter than the conditional, so a pixel adds 1 when at least one
        // of its three colour bytes is not zero, however many are.
        lit += rgba[i * 4] | rgba[i * 4 + 1] | rgba[i * 4 + 2] ? 1 : 0;
    }
    analysis::writePng((outputFolder() / (name + ".png")).string(), W, H, rgb);
    return lit;
}

TEST(PagePicturePng, EveryPagePictureIsWritten) {
    auto p = test::newSong();
    // Notes on every second step, 0 to 14, with pitches that wrap inside 48 to 71: step 4 gives 48
    // + 20 = 68, and step 6 gives 48 + 30 % 24 = 54.
    for (int i = 0; i < 16; i += 2) test::putNote(*p, 1, i, 48 + (i * 5) % 24, 80, 384);
    // A reference into the song, so the later changes to t reach the pictures through s.project
    // without rebuilding s.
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
        // The mask holds one bit per knob, so 2 is the bit of knob 1, the one focused above. The
        // target gets the same mask, which keeps the two in agreement.
        focused.highlightMask = 2;
        EXPECT_GT(writePicture(std::string(page.name) + "_focused", focused.highlightMask,
                               [&](Canvas& c) {
                                   page.paint(c, focused, {0, 0, 480, 240});
                               }),
                  2000);
    }
    // The filter types and LFO shapes one after another.
    for (int type = 0; type < 5; ++type) {
        t.filterType = static_cast<std::uint8_t>(type);
        writePicture("filter_type" + std::to_string(type), 0, [&](Canvas& c) {
            visuals::drawFilter(c, s, {0, 0, 480, 240});
        });
    }
    for (int shape = 0; shape < 7; ++shape) {
        t.lfoShape = static_cast<std::uint8_t>(shape);
        // Moves along with the shape, so seven pictures cover targets 1 to 7 as well as shapes 0
        // to 6.
        t.lfoTarget = static_cast<std::uint8_t>(shape + 1);
        writePicture("lfo_shape" + std::to_string(shape), 0, [&](Canvas& c) {
            visuals::drawLfo(c, s, {0, 0, 480, 240});
        });
    }
    for (int type = 0; type < 6; ++type) {
        p->sends[0].type = static_cast<std::uint8_t>(type);
        // Half a turn ahead of the first send, so the two types differ in every picture: 0 goes
        // with 3, and 5 goes with 2.
        p->sends[1].type = static_cast<std::uint8_t>((type + 3) % 6);
        writePicture("mix_sends" + std::to_string(type), 0, [&](Canvas& c) {
            visuals::drawMix(c, s, {0, 0, 480, 240});
        });
    }

    // The master chain at rest, then moving with compression, limiting and a pinned EQ band.
    visuals::MasterFrame master;
    EXPECT_GT(writePicture("master", 0, [&](Canvas& c) { visuals::drawMaster(c, master); }), 2000);
    master.values = {0.9f, 0.8f, 0.3f, 0.6f, 0.6f, 6, 3, 0, -2, -6, -12, 0, 4, 9, 12};
    master.peak = 0.7f, master.squeeze = 0.5f, master.limit = 0.6f, master.phase = 0.3f;
    master.marks[10] = 3;
    master.focus = 1;
    writePicture("master_moving", 0, [&](Canvas& c) { visuals::drawMaster(c, master); });

    // Each send type at rest and with a live input, and a half-way cross-fade.
    std::array<float, 256> history{};
    // Uneven levels, so neighbouring entries differ visibly. The step (i * 7) % 40 gives 0.8 at i
    // = 0, about 0.46 at i = 1 and about 0.05 at i = 5, then wraps to 2 and jumps back to about
    // 0.68 at i = 6.
    for (int i = 0; i < 256; ++i) history[i] = 0.8f * std::exp(-0.08f * static_cast<float>((i * 7) % 40));
    auto fx = std::make_unique<FxSnapshot>();
    s.fx = fx.get();
    s.motion = nullptr;
    for (int type = 0; type <= 6; ++type) {
        p->sends[0].type = static_cast<std::uint8_t>(type);
        // The song and the snapshot must name the same type before sendFrame reads the state.
        fx->typeI = static_cast<std::uint8_t>(type);
        // Built anew for each type, so the live values set further down do not leak into the next
        // picture at rest.
        visuals::SendFrame frame = visuals::sendFrame(s);
        EXPECT_GT(
            writePicture("fx_type" + std::to_string(type), 0, [&](Canvas& c) { visuals::drawSendEffect(c, frame); }),
            type == 6 ? 100 : 2000);
        // The frame keeps a bare pointer, so the array has to live until the draw is done.
        frame.history = history.data();
        frame.head = 0;
        frame.wet = 0.7f, frame.live = 0.8f, frame.flow = 0.3f, frame.waver = 0.2f, frame.braid = 0.1f;
        frame.sparkle = 0.4f, frame.coil = 0.25f, frame.tape = 0.5f;
        writePicture("fx_type" + std::to_string(type) + "_live", 0,
                     [&](Canvas& c) { visuals::drawSendEffect(c, frame); });
    }
    // The loop left both types at 6; they go back to 0 before the blend takes its starting frame.
    p->sends[0].type = 0;
    fx->typeI = 0;
    visuals::SendFrame blend = visuals::sendFrame(s);
    // The two weights add up to 1, the middle of a fade between types 0 and 2.
    blend.weight[0] = 0.5f;
    blend.weight[2] = 0.5f;
    writePicture("fx_blend_delay_hall", 0, [&](Canvas& c) { visuals::drawSendEffect(c, blend); });
}

}  // namespace page_picture_png_test
}  // namespace kelvo::display
