// Test cards a person can look at: the grey surface and the colour Canvas, written as PNGs
// beside the test program (in the build folder).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/png.h"
#include "display/core/canvas.h"
#include "display/core/surface.h"
#include "support/run_process.h"

namespace kelvo::display {
namespace canvas_card_test {

// Finds the folder from the running program's own path, so the cards land beside it whatever the
// working directory is. This relies on Linux's /proc. Creating a folder that already exists is not
// an error, so both tests can call it.
std::filesystem::path cardFolder() {
    const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "test_cards";
    std::filesystem::create_directories(folder);
    return folder;
}

constexpr const char* kAlphabet1 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789";
constexpr const char* kAlphabet2 = "abcdefghijklmnopqrstuvwxyz !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";

// All positions are for a picture of 480 by 240 units, so the same code draws the card at either
// scale. The variable y moves down by each face's lineHeight, which keeps the rows apart if a face
// changes.
void drawGreyCard(Surface& s) {
    s.fill(0, 0, 480, 240, 0);
    int y = 2;
    const Face* faces[] = {&typeface::small, &typeface::header, &typeface::value, &typeface::large};
    for (const Face* f : faces) {
        s.fitText(*f, 4, y, kAlphabet1, 15, 472);
        y += f->lineHeight;
        s.fitText(*f, 4, y, kAlphabet2, 11, 472);
        y += f->lineHeight;
    }
    s.valueText(4, y, "250 MS", 105, 15, 15.0f);
    s.valueText(120, y, "-12.5 DB", 150, 15, 26.0f);
    s.sizedText(290, y, "OFF", 80, 12, 26.0f);
    s.fitText(typeface::header, 380, y, "TOO LONG TO FIT", 9, 90);
    y += 30;
    for (int level = 0; level < 16; ++level) s.fill(4.0f + level * 14, static_cast<float>(y), 12, 12, level);
    s.circle(250, y + 6, 6, 15, false);
    s.circle(275, y + 6, 6, 10, true);
    s.line(300, y, 340, y + 12, 15);
    // The pen width is multiplied by the scale here, unlike the coordinates, and is put back
    // afterwards so that later drawing keeps the normal pen.
    const float pen = s.lineWidth;
    s.lineWidth = 3.0f * s.scale;
    s.line(350, y + 12, 390, y, 12);
    s.lineWidth = pen;
    const float star[10] = {420, static_cast<float>(y), 430, y + 12.0f, 405, y + 4.0f, 435, y + 4.0f, 410, y + 12.0f};
    s.fillPolygon(star, 5, 13);
}

TEST(CanvasCard, GreySurfaceAtOneAndTwoTimes) {
    const std::filesystem::path folder = cardFolder();
    for (int scale : {1, 2}) {
        // Two pixels share a byte, so a row of 480 * scale pixels takes 240 * scale bytes, and
        // there are 240 * scale rows.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(240 * scale) * 240 * scale, 0);
        Surface s = screenSurface(pixels.data(), scale);
        drawGreyCard(s);
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(s.width) * s.height * 3);
        int lit = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                // The even pixel sits in the high four bits and the odd one in the low four. For x
                // = 5 this reads byte 2 of the row without a shift.
                const int level = (pixels[y * s.stride + x / 2] >> ((x & 1) ? 0 : 4)) & 15;
                lit += level != 0;
                // Multiplying by 17 spreads levels 0 to 15 over 0 to 255 exactly, and equal red,
                // green and blue give grey.
                for (int k = 0; k < 3; ++k)
                    rgb[(static_cast<std::size_t>(y) * s.width + x) * 3 + k] = static_cast<std::uint8_t>(level * 17);
            }
        // The lit area grows with the square of the scale, so the floor is 2000 pixels at 1x and
        // 8000 at 2x.
        EXPECT_GT(lit, 2000 * scale * scale);
        const std::string path = (folder / ("surface_card_" + std::to_string(scale) + "x.png")).string();
        analysis::writePng(path, s.width, s.height, rgb);
        EXPECT_EQ(kelvo::test::runProcess({"/usr/bin/pngcheck", "-q", path}).exitCode, 0);
    }
}

TEST(CanvasCard, ColourCanvasAtTwoTimes) {
    constexpr int W = 960, H = 480;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(W) * H * 4, 0);
    RgbTarget target(rgba.data(), W, H, W * 4, ScreenInk::COLOUR);
    auto c = std::make_unique<Canvas>();
    c->target = &target;
    c->scale = 2.0f;
    c->widthScale = 2.0f;
    // Each ink gets its own column, 50 units apart, from x = 20 to x = 420. Stroke width and fill
    // strength rise with the ink number, from 0.5 to 4.5 and from 0.4 to 0.96, so one card shows
    // both ranges.
    for (int ink = 0; ink < 9; ++ink) {
        const float x = 20.0f + ink * 50.0f;
        const float wave[8] = {x, 40, x + 15, 20, x + 30, 60, x + 45, 40};
        c->stroke(wave, 4, static_cast<std::uint8_t>(ink), false, 0.5f + ink * 0.5f, 1.0f, 0, 0, 0);
        const float box[8] = {x, 70, x + 40, 70, x + 40, 100, x, 100};
        c->fill(box, 4, static_cast<std::uint8_t>(ink), 0.4f + ink * 0.07f);
        const float dot[2] = {x + 20, 120};
        c->stroke(dot, 1, static_cast<std::uint8_t>(ink), false, 2.0f + ink, 1.0f, 0, 0, 0);
    }
    const float dashed[8] = {20, 150, 460, 150, 460, 170, 20, 170};
    c->stroke(dashed, 4, 6, true, 1.0f, 1.0f, 6, 4, 0);
    // A dash length of 0 with a gap of 5 gives a row of round dots instead of dashes.
    const float dotted[4] = {20, 180, 460, 180};
    c->stroke(dotted, 2, 5, false, 2.0f, 1.0f, 0, 5, 0);
    // The number after the ink sets the alignment: 0 starts the text at x, 1 centres it on x and 2
    // ends it there.
    c->text(typeface::small, "SMALL TEXT 0123 small", 5, 0, 20, 190, 1.0f);
    c->text(typeface::header, "HEADER, CENTRED", 1, 1, 240, 190, 1.0f);
    c->text(typeface::value, "VALUE 1.5", 2, 2, 460, 190, 1.0f);
    c->text(typeface::large, "LARGE Wg?", 3, 0, 20, 205, 0.8f);
    int lit = 0;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(W) * H * 3);
    for (int i = 0; i < W * H; ++i) {
        for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = rgba[i * 4 + k];
        lit += rgba[i * 4] != 0 || rgba[i * 4 + 1] != 0 || rgba[i * 4 + 2] != 0;
        // The fourth byte of each pixel must keep the 0 it was given above. A failure here leaves
        // the test before the PNG is written.
        ASSERT_EQ(rgba[i * 4 + 3], 0);
    }
    EXPECT_GT(lit, 20000);
    const std::string path = (cardFolder() / "canvas_card_colour.png").string();
    analysis::writePng(path, W, H, rgb);
    EXPECT_EQ(kelvo::test::runProcess({"/usr/bin/pngcheck", "-q", path}).exitCode, 0);
}

}  // namespace canvas_card_test
}  // namespace kelvo::display
