// The ORGAN wind machine: bellows, pipes, lamps, puffs and rotor, checked by where each ink lands.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "display/core/canvas.h"
#include "display/pictures/organ_parts.h"
#include "display/pictures/organ_picture.h"
#include "ink_grid.h"

namespace kelvo::display::visuals::line {
namespace organ_picture_test {

using test::InkGrid;

float pipeX(int i) { return 156.0f + 24.0f * static_cast<float>(i); }

LineFrame organFrame() {
    LineFrame f;
    f.macros = {0.5f, 0.5f, 0.4f, 0.6f};
    f.bars = {1, 1, 0.5f, 0.3f, 0.2f, 0.1f, 0.05f, 0.02f};
    f.visibility = 1;
    f.energy = 0.6f;
    f.envelope = 0.8f;
    f.noteAge = 0.2f;
    f.noteVelocity = 0.9f;
    f.toneCount = 3;
    f.pitchLevels[0] = 1;
    f.pitchLevels[4] = 0.7f;
    f.pitchLevels[7] = 0.5f;
    f.puffAge = {0.1f, 0.3f, 0.6f, 9};
    f.puffVelocity = {1, 0.8f, 0.5f, 0};
    f.air = 0.37f;
    f.horn = 0.1f;
    f.rotor = 1.5f;
    return f;
}

std::unique_ptr<InkGrid> drawn(const LineFrame& f) {
    auto g = std::make_unique<InkGrid>();
    Canvas c = test::canvasOn(*g);
    drawOrgan(c, f);
    return g;
}

// Lowest row in which the ink shows on column x between rows 140 and 170.
int lowestRow(const InkGrid& g, int ink, int x) {
    int last = -1;
    for (int y = 140; y < 170; ++y)
        if (g.at(ink, x, y) > 0.3f) last = y;
    return last;
}

TEST(OrganPicture, PipesRodsAndKnobsTakeTheirKnobsInks) {
    const auto g = drawn(organFrame());
    // Bass pipes in ink 2, the registration in ink 1; the tall first pipe reaches up to about y 69.
    EXPECT_GT(g->peak(2, 150, 74, 162, 78), 0.1f);
    EXPECT_EQ(g->lit(1, 148, 60, 180, 131), 0);
    EXPECT_GT(g->peak(1, 220, 100, 236, 110), 0.1f);
    EXPECT_EQ(g->lit(2, 200, 0, 479, 239), 0);
    // The short last pipe (ratio 6) starts near y 102.
    EXPECT_GT(g->peak(1, 320, 105, 328, 112), 0.1f);
    EXPECT_EQ(g->lit(1, 318, 60, 330, 96), 0);
    // The chest in ink 6.
    EXPECT_GT(g->peak(6, 300, 140, 302, 141), 0.8f);
    // Rotor blades and speed arc in ink 3, click marks in ink 4.
    EXPECT_GT(g->lit(3, 370, 75, 440, 150), 200);
    EXPECT_GT(g->peak(3, 400, 56, 410, 68), 0.5f);  // above the pulsing rotor
    EXPECT_GT(g->peak(4, 241, 108, 249, 117), 0.3f);
    // Puffs above the pipes and the sounding lamps in the highlight.
    EXPECT_GT(g->lit(5, 149, 20, 341, 110), 0);
    EXPECT_GT(g->peak(5, 147, 135, 151, 140), 0.8f);
    // Ink 7 only blanks; nothing writes beyond the frame.
    EXPECT_GT(g->lit(7), 0);
}

TEST(OrganPicture, DrawbarLevelsSetTheRods) {
    struct Case {
        float bar;
        int drop;  // knob rows below the rest position
    };
    const Case cases[] = {{0, 0}, {0.0001f, 0}, {0.0316f, 0}, {NAN, 0}, {0.1778f, 6}, {1, 12}, {4, 12}};
    LineFrame rest = organFrame();
    rest.bars = {};
    const auto base = drawn(rest);
    const int restRow = lowestRow(*base, 2, 156);
    ASSERT_GT(restRow, 146);
    EXPECT_LE(restRow, 150);
    for (const Case& c : cases) {
        LineFrame f = rest;
        f.bars[0] = c.bar;
        const auto g = drawn(f);
        EXPECT_NEAR(lowestRow(*g, 2, 156) - restRow, c.drop, 1) << c.bar;
    }
}

TEST(OrganPicture, SilentDrawbarsShowNoPuffsOrLevelBars) {
    LineFrame f = organFrame();
    f.bars = {};
    f.noteAge = 9;  // no click flash on pipe 4
    f.pitchLevels = {};
    const auto g = drawn(f);
    EXPECT_EQ(g->lit(5, 140, 0, 345, 131, 0.01f), 0);
}

TEST(OrganPicture, CustomRegistrationDrawsPipesInThePlainInk) {
    LineFrame f = organFrame();
    f.drawbarCustom = 1;
    const auto g = drawn(f);
    EXPECT_EQ(g->lit(1, 0, 0, 479, 239, 0.001f), 0);
    EXPECT_EQ(g->lit(2, 0, 0, 479, 239, 0.001f), 0);
    EXPECT_GT(g->peak(6, 155, 150, 157, 160), 0.8f);  // rod of the loud first drawbar
}

TEST(OrganPicture, ClickMarksNeedTheClickKnobButLampDotsStay) {
    LineFrame f = organFrame();
    f.macros[3] = 0.005f;
    const auto g = drawn(f);
    const int x = static_cast<int>(pipeX(4));
    EXPECT_EQ(g->lit(4, x - 16, 100, x - 8, 117, 0.01f), 0);
    EXPECT_EQ(g->lit(4, x + 8, 100, x + 16, 117, 0.01f), 0);
    EXPECT_GT(g->peak(4, 164, 136, 166, 139), 0.1f);  // the second lamp's click dot
}

TEST(OrganPicture, SoundWavesOnlyWithSound) {
    LineFrame f = organFrame();
    const auto loud = drawn(f);
    EXPECT_GT(loud->lit(5, 345, 125, 470, 180), 5);
    f.energy = 0;
    const auto quiet = drawn(f);
    EXPECT_EQ(quiet->lit(5, 345, 125, 470, 180, 0.001f), 0);
}

TEST(OrganPicture, TheRotorPulseLeavesTheTransformAsItWas) {
    InkGrid g;
    Canvas c = test::canvasOn(g);
    c.scale = 0.75f;
    c.offsetX = 12;
    c.offsetY = -3;
    LineFrame f = organFrame();
    f.noteAge = 0.05f;
    drawOrgan(c, f);
    EXPECT_EQ(c.scale, 0.75f);
    EXPECT_EQ(c.offsetX, 12);
    EXPECT_EQ(c.offsetY, -3);
    EXPECT_EQ(c.opacity, 1);
}

TEST(OrganBellows, CloseWhileALoudNoteSounds) {
    const auto lowestBoard = [](float energy, float age) {
        InkGrid g;
        Canvas c = test::canvasOn(g);
        LineFrame f;
        f.visibility = 1;
        f.energy = energy;
        f.noteAge = age;
        f.noteVelocity = 1;
        drawBellows(c, f, 140, 137.5f);
        int last = 0;
        for (int y = 137; y < 200; ++y)
            if (g.lit(6, 60, y, 128, y, 0.3f) > 0) last = y;
        return last;
    };
    const int open = lowestBoard(0, 9);
    EXPECT_NEAR(open, 137.5f + 60 * std::sin(0.38f) + 5, 3);
    const int closing = lowestBoard(1, 0.3f);
    EXPECT_LT(closing, open - 6);
    EXPECT_GT(lowestBoard(1, 5), closing);  // held: 0.25 rad, between the two
    EXPECT_LT(lowestBoard(1, 5), open);
}

TEST(OrganPipe, LevelBarStaysInsideThePipe) {
    for (float barHalf : {1.0f, 50.0f}) {
        InkGrid g;
        Canvas c = test::canvasOn(g);
        PipeShape p{.x = 200, .width = 14, .capTop = 60, .capBase = 62.5f, .footTop = 118};
        drawPipe(c, LineFrame{}, OrganLayout{}, p, 1, 0.5f, 1, barHalf, -1, 0);
        // Bar from y 112.5 up to the cap; never wider than the pipe less 1.5 each side.
        EXPECT_GT(g.peak(5, 199, 80, 201, 100), 0.8f);
        EXPECT_LT(g.at(5, 193, 90), 0.05f);
        EXPECT_LT(g.at(5, 206, 90), 0.05f);
    }
    InkGrid g;
    Canvas c = test::canvasOn(g);
    PipeShape p{.x = 200, .width = 14, .capTop = 60, .capBase = 62.5f, .footTop = 118};
    drawPipe(c, LineFrame{}, OrganLayout{}, p, 1, 0, 0.01f, 3, -1, 0);
    EXPECT_EQ(g.lit(5), 0);                                   // no bar, dark mouth
    EXPECT_NEAR(g.peak(1, 199, 80, 201, 100), 0.14f, 0.01f);  // the faint fill of an idle pipe
    EXPECT_GT(g.peak(1, 192, 80, 194, 100), 0.2f);            // its outline, at most 0.45
    EXPECT_LE(g.peak(1, 192, 80, 194, 100), 0.451f);
}

TEST(OrganRotor, BlurSpeedArcAndHorn) {
    const auto disc = [](float rotor, float knob, float horn) {
        auto g = std::make_unique<InkGrid>();
        Canvas c = test::canvasOn(*g);
        LineFrame f;
        f.rotor = rotor;
        f.macros[2] = knob;
        f.horn = horn;
        drawOrganRotor(c, f, 405, 112, 38);
        return g;
    };
    const auto share = [](const InkGrid& g) {
        int in = 0, lit = 0;
        for (int y = 82; y <= 142; ++y)
            for (int x = 375; x <= 435; ++x) {
                const float dx = x + 0.5f - 405, dy = y + 0.5f - 112;
                if (dx * dx + dy * dy > 28 * 28 || dx * dx + dy * dy < 12 * 12) continue;
                ++in;
                lit += g.at(3, x, y) > 0.01f;
            }
        return static_cast<float>(lit) / static_cast<float>(in);
    };
    const auto sharp = disc(2, 0, 0);
    const auto blurred = disc(3.6f, 0, 0);
    EXPECT_LT(share(*sharp), 0.9f);     // one copy: gaps between the blades
    EXPECT_GT(share(*blurred), 0.99f);  // the blur disc fills them
    EXPECT_GT(sharp->peak(3, 375, 82, 435, 142), 0.9f);
    EXPECT_NEAR(blurred->peak(3, 375, 82, 435, 142), 0.28f, 0.03f);
    // Speed arc above the rotor only with the ROTOR knob.
    EXPECT_EQ(sharp->lit(3, 380, 55, 430, 70, 0.001f), 0);
    const auto fast = disc(1, 1, 0);
    EXPECT_GT(fast->peak(3, 402, 62, 408, 67), 0.5f);
    EXPECT_GT(fast->peak(3, 445, 90, 452, 98), 0.3f);  // 2.35 rad: ends near 43 px right of the top
    // The horn mark moves a quarter turn.
    const auto turned = disc(1, 0, 0.25f);
    EXPECT_GT(sharp->at(0, 409, 111), 0.5f);
    EXPECT_LT(turned->at(0, 409, 111), 0.2f);
    EXPECT_GT(turned->at(0, 404, 116), 0.5f);
}

TEST(OrganPuff, FadesAwayAtNineTenthsOfASecond) {
    for (float age : {0.9f, 1.5f, NAN}) {
        InkGrid g;
        Canvas c = test::canvasOn(g);
        drawPuff(c, 3, 200, 100, 14, age, 1, 30);
        EXPECT_EQ(g.lit(6) + g.lit(5), 0) << age;
    }
    InkGrid g;
    Canvas c = test::canvasOn(g);
    drawPuff(c, 3, 200, 100, 14, 0.3f, 1, 30);
    EXPECT_GT(g.lit(6, 185, 70, 215, 100), 0);
    EXPECT_GT(g.lit(5, 185, 70, 215, 100), 0);
    EXPECT_EQ(g.lit(6, 0, 101, 479, 239, 0.001f), 0);  // puffs rise
}

}  // namespace organ_picture_test
}  // namespace kelvo::display::visuals::line
