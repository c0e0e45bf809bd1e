// Writes every page of a small song as PNG files under the build folder, for a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/png.h"
#include "display/core/display.h"
#include "display/core/surface.h"
#include "display/display_fixtures.h"
#include "display/pages/arrange_page.h"
#include "display/pages/compose_page.h"
#include "display/pages/page_drawer.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace display_png_test {

// Renders one fixed song with fixed telemetry and snapshots as a table of shots, and writes two
// PNGs for each. The first enlarges the normal picture through rgbOf, the second is drawn at
// double scale by renderScaled, and both are 960 by 480 so they can be laid side by side. The
// automatic checks are coarse: rendering succeeds, enough pixels are lit and the first file is not
// empty. Whether a page looks right is left to the person viewing it.
std::filesystem::path outputFolder() {
    // The test program lives in <build>/bin; the pictures go beside it in <build>/display_pages.
    const std::filesystem::path folder =
        std::filesystem::path(TARVEL_EXE).parent_path().parent_path() / "display_pages";
    // A folder left by an earlier run is not an error, so the test can be repeated without
    // cleaning up.
    std::filesystem::create_directories(folder);
    return folder;
}

// The 4-bit picture as RGB, each pixel repeated `zoom` times across and down.
std::vector<std::uint8_t> rgbOf(const std::uint8_t* pixels, int width, int height, int zoom) {
    // One byte per pixel here, where the source packs two pixels into a byte, so the loop below
    // can index pixels directly.
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height);
    Display::expandGray8(pixels, width, height, grey.data(), width);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * zoom * height * zoom * 3);
    for (int y = 0; y < height * zoom; ++y)
        for (int x = 0; x < width * zoom; ++x) {
            // Whole-number division sends a block of zoom by zoom output pixels to one source
            // pixel: at zoom 2, output (5, 3) reads source (2, 1).
            const std::uint8_t v = grey[(y / zoom) * width + x / zoom];
            std::uint8_t* o = &rgb[(static_cast<std::size_t>(y) * width * zoom + x) * 3];
            o[0] = o[1] = o[2] = v;
        }
    return rgb;
}

TEST(DisplayPictures, EveryPageIsWrittenAsAPng) {
    auto p = test::newSong();
    // The remainder keeps the line within two octaves while it jumps about: steps 0, 2, 4, 6 get
    // pitches 48, 58, 68, 54. Velocity climbs from 60 to 116, and a length of 384 is a step and a
    // half, so the notes differ in strength and have visible tails.
    for (int i = 0; i < 16; i += 2) test::putNote(*p, 1, i, 48 + (i * 5) % 24, 60 + i * 4, 384);
    for (int i = 0; i < 16; i += 4) test::putNote(*p, 0, i, 0);
    test::putNote(*p, 2, 0, 60, 100, 1024);
    // The chord needs its own slot for each note, as a second note in slot 0 would overwrite the
    // first.
    test::putNote(*p, 2, 0, 64, 100, 1024, 1);
    test::putNote(*p, 2, 0, 67, 100, 1024, 2);
    auto t = std::make_unique<Telemetry>();
    t->frames = 1000;
    t->playing = true;
    t->step = 5;
    t->stepPhase = 0.25;
    // Kept equal to step plus stepPhase, 5 + 0.25, so that code reading either form sees the same
    // moment.
    t->transportStep = 5.25;
    for (int i = 0; i < 120; ++i) t->trackTraces[1][i] = 0.6f * static_cast<float>(std::sin(i * 0.3));
    t->delayPeak = 0.3f;
    t->reverbPeak = 0.5f;
    t->masterPeak = 0.7f;
    auto compose = std::make_unique<ComposeSnapshot>();
    compose->track = 1;
    compose->trackMask = 0b110;
    compose->key = 0;
    compose->scale = 0x0AB5;
    compose->change = 0.4f;
    compose->changed = true;
    auto arrange = std::make_unique<ArrangeSnapshot>();
    arrange->trackCount = 4;
    arrange->songSteps = 128;
    // The counts are set by hand and must agree with the entries filled in below: five clips here,
    // two sections further down.
    arrange->clipCount = 5;
    arrange->clips[0] = {0, 0, 16, 0, 0, 0, 128};
    arrange->clips[1] = {1, 0, 16, 0, 0, 0, 64};
    arrange->clips[2] = {1, 0, 16, 0, 0, 64, 64};
    arrange->clips[3] = {2, 0, 32, 8, 0, 32, 96};
    arrange->clips[4] = {3, 0, 16, 0, 0, 96, 24};
    arrange->selected = 3;
    arrange->sectionCount = 2;
    arrange->sections[0] = {0, {'I', 'N', 'T', 'R', 'O'}};
    arrange->sections[1] = {64, {'D', 'R', 'O', 'P'}};
    // Lies past the second section's start at 64 and inside the loop from 32 to 96, so all three
    // marks meet in one picture.
    arrange->playhead = 70.5;
    arrange->loopOn = true;
    arrange->loopFrom = 32;
    arrange->loopTo = 96;
    auto master = std::make_unique<FxSnapshot>();
    master->master = 1;

    // The compose, arrange and master flags decide which snapshot pointers go into the State; a
    // false flag leaves that pointer null. The name becomes the file name, so it must be unique in
    // the table or a later shot replaces an earlier one.
    struct Shot {
        const char* name;
        int page;
        int track;
        bool compose, arrange, master, lock, noText;
    } shots[] = {
        {"sound_drums", 0, 0, false, false, false, false, false},
        {"sound_melodic", 0, 1, false, false, false, false, false},
        {"sound_lock", 0, 1, false, false, false, true, false},
        {"sound_full", 0, 1, false, false, false, false, true},
        {"env", 1, 1, false, false, false, false, false},
        {"filter", 2, 1, false, false, false, false, false},
        {"lfo", 3, 1, false, false, false, false, false},
        {"fx", 4, 1, false, false, false, false, false},
        {"fx_full", 4, 1, false, false, false, false, true},
        {"fx_master", 4, 1, false, false, true, false, false},
        {"mix", 5, 1, false, false, false, false, false},
        {"compose", 0, 1, true, false, false, false, false},
        {"compose_full", 0, 1, true, false, false, false, true},
        {"song", 0, 1, false, true, false, false, false},
        {"song_full", 0, 1, false, true, false, false, true},
    };
    const auto folder = outputFolder();
    // Twice the width and twice the height at the same 4 bits per pixel take four times the bytes.
    std::vector<std::uint8_t> big(kScreenBytes * 4);
    for (const Shot& shot : shots) {
        // A new Display for each shot keeps animation and composer frames of the previous shot out
        // of this one. It also makes the compose shots appear at once, since a first scope has no
        // morph.
        auto d = std::make_unique<Display>();
        State s;
        s.project = p.get();
        s.telemetry = t.get();
        s.page = static_cast<std::uint8_t>(shot.page);
        s.track = shot.track;
        s.lockMode = shot.lock;
        s.noText = shot.noText;
        s.compose = shot.compose ? compose.get() : nullptr;
        s.arrange = shot.arrange ? arrange.get() : nullptr;
        s.fx = shot.master ? master.get() : nullptr;
        ASSERT_TRUE(d->render(s)) << shot.name;
        // The 240 after the pixels is the row size in bytes, 480 pixels at two per byte. More than
        // 200 lit pixels out of 115200 is a low bar that mainly catches a blank page.
        EXPECT_GT(test::litIn(d->pixels(), 240, 0, 0, 480, 240), 200) << shot.name;
        const std::string base = (folder / shot.name).string();
        analysis::writePng(base + ".png", 960, 480, rgbOf(d->pixels(), 480, 240, 2));
        ASSERT_TRUE(d->renderScaled(s, big.data(), 2)) << shot.name;
        analysis::writePng(base + "_2x.png", 960, 480, rgbOf(big.data(), 960, 480, 1));
        // file_size throws when the file does not exist, so a PNG that was never written fails
        // here as well as an empty one.
        EXPECT_TRUE(std::filesystem::file_size(base + ".png") > 0);
    }
}

}  // namespace display_png_test
}  // namespace kelvo::display
