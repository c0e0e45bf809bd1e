// The arcade family's painter: the cell grid's plot and stamp, the fresh scene, enemies blinking
// and flashing, bolts and their trails, ships and guns by the knobs, stars over long clocks,
// the cells drawn as squares, and the scene written as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "display/core/canvas.h"
#include "display/engine_ink_grid.h"
#include "display/motion/arcade_motion.h"
#include "display/pictures/arcade_picture.h"
#include "page_png.h"
#include "support/alloc_counter.h"

namespace kelvo::display::visuals::line {
namespace arcade_picture_test {

using Arcade = VisualMotion::Arcade;
using test::EngineInkGrid;

// LineFrame borrows the state that `a` owns. The ship is placed by hand, because these tests paint
// without playArcade, which would otherwise put it on its row.
struct Scene {
    std::unique_ptr<Arcade> a = std::make_unique<Arcade>();
    std::unique_ptr<ArcadeGrid> grid = std::make_unique<ArcadeGrid>();
    LineFrame f;
    Scene() {
        a->y = 15;
        a->row = 15;
        f.arcade = a.get();
    }
    // The grid is cleared first because plots add up. Each call returns the same grid, so a
    // reference from an earlier call shows the newest picture; copy it to compare two.
    const ArcadeGrid& compose() {
        *grid = ArcadeGrid{};
        composeArcade(*grid, f);
        return *grid;
    }
};

int at(const ArcadeGrid& g, int c, int r) { return g.bright[static_cast<std::size_t>(r * kArcadeColumns + c)]; }
int inkAt(const ArcadeGrid& g, int c, int r) { return g.ink[static_cast<std::size_t>(r * kArcadeColumns + c)]; }
int cellsOf(const ArcadeGrid& g, int ink) {
    int n = 0;
    for (std::size_t i = 0; i < g.bright.size(); ++i) n += g.bright[i] >= 2 && g.ink[i] == ink;
    return n;
}

// The ink goes to the strongest single plot, not to the sum: 50 loses to 100, but 120 wins
// although the cell already holds 150. The brightness, 100 + 50 + 120 = 270, stops at 255.
TEST(ArcadeGrid, PlotsAddUpWhileTheStrongestPicksTheInk) {
    auto g = std::make_unique<ArcadeGrid>();
    g->plot(4, 2, 100, 2);
    g->plot(4, 2, 50, 5);
    EXPECT_EQ(at(*g, 4, 2), 150);
    EXPECT_EQ(inkAt(*g, 4, 2), 2);
    g->plot(4, 2, 120, 5);
    EXPECT_EQ(at(*g, 4, 2), 255) << "saturates";
    EXPECT_EQ(inkAt(*g, 4, 2), 5);
    g->stamp(5, 2, 3);
    EXPECT_EQ(at(*g, 5, 2), 255);
    g->plot(5, 2, 200, 1);
    EXPECT_EQ(inkAt(*g, 5, 2), 3) << "a stamp's full strength keeps its ink";
    // Cells are stored row after row, so without a range check a column just past the right edge
    // would light the next row. The two lit cells are those at columns 4 and 5 above.
    g->plot(-1, 0, 255, 1);
    g->stamp(90, 0, 1);
    g->plot(0, 30, 255, 1);
    int lit = 0;
    for (std::uint8_t b : g->bright) lit += b != 0;
    EXPECT_EQ(lit, 2) << "cells outside the grid are ignored";
}

TEST(ArcadePicture, WithoutAStateTheShipWaitsAmongStillStars) {
    Scene s;
    s.f.arcade = nullptr;
    const ArcadeGrid& g = s.compose();
    EXPECT_EQ(inkAt(g, 3, 15), 1) << "ship 0 on row 15 from column 3";
    EXPECT_EQ(at(g, 3, 15), 255);
    EXPECT_EQ(inkAt(g, 11, 15), 3) << "one gun barrel";
    EXPECT_EQ(inkAt(g, 12, 15), 3);
    EXPECT_EQ(inkAt(g, 14, 15), 4) << "a satellite at angle 0";
    EXPECT_EQ(inkAt(g, 0, 15), 4) << "the other at angle pi";
    // A star may happen to lie here, so ink 6 is accepted as well as a dark cell.
    EXPECT_EQ(at(g, 2, 15) == 0 || inkAt(g, 2, 15) == 6, true) << "no exhaust at clock 0";
    EXPECT_EQ(cellsOf(g, 2), 0) << "no enemies";
    EXPECT_LE(cellsOf(g, 6), 36);
    EXPECT_GE(cellsOf(g, 6), 25) << "the stars";
}

TEST(ArcadePicture, KnobsPickTheShipAndItsGuns) {
    Scene s;
    s.f.macros = {0.5f, 0, 0.8f, 0};
    const ArcadeGrid& g = s.compose();
    EXPECT_EQ(inkAt(g, 7, 14), 6) << "ship 1's lit cell";
    for (int row : {13, 15, 17}) EXPECT_EQ(inkAt(g, 11, row), 3) << "three barrels " << row;
    EXPECT_NE(inkAt(g, 11, 14), 3);
}

// An enemy stands 40 columns right of its mark for each second left: 58 + 40 * 0.5 = 78. Its top
// cell is three columns in and three rows above its row. While young it switches between 77, three
// tenths of 255, and full strength.
TEST(ArcadePicture, AnEnemyBlinksInThenFlashesWhenHit) {
    Scene s;
    Arcade::Enemy& e = s.a->enemies[0];
    e.state = 1;
    e.mark = 58;
    e.hitIn = 0.5f;  // column 78
    e.row = 10;
    struct Case {
        float age;
        int strength;
    } cases[] = {{0.01f, 77}, {0.03f, 255}, {0.06f, 77}, {0.2f, 255}, {0.5f, 255}};
    for (const Case& c : cases) {
        e.age = c.age;
        const ArcadeGrid& g = s.compose();
        EXPECT_EQ(at(g, 78 + 3, 7), c.strength) << c.age;  // the top cell of kind 0
        EXPECT_EQ(inkAt(g, 81, 7), 2);
    }
    e.age = 0.25f;  // frame 1: row 2 differs from frame 0
    EXPECT_EQ(at(s.compose(), 78 + 2, 9), 0);
    e.age = 0.05f;
    EXPECT_EQ(at(s.compose(), 78 + 2, 9), 77);
    e.hitIn = 1;  // column 98: off the grid's right
    EXPECT_EQ(cellsOf(s.compose(), 2), 0);
    // A struck enemy is drawn from its mark and no longer from hitIn, which is still 1 here and
    // would put it off the grid.
    e.state = 2;
    e.dead = 0.02f;
    const ArcadeGrid& hit = s.compose();
    EXPECT_EQ(inkAt(hit, 58 + 4, 10), 5) << "a white flash at its column";
    e.dead = 0.05f;
    EXPECT_EQ(cellsOf(s.compose(), 5), 0) << "then nothing";
}

TEST(ArcadePicture, ABoltsTrailGrowsAsItTravels) {
    Scene s;
    Arcade::Bolt& b = s.a->bolts[0];
    b = {30, 20, 30, -1, 0, true};
    EXPECT_EQ(cellsOf(s.compose(), 5), 1) << "just left: the head only";
    b.x = 32;
    // The trail reaches back no further than the bolt's start at 30, so column 29 stays dark. Its
    // cells have 0.7 and 0.42 of the head's 255.
    const ArcadeGrid& g = s.compose();
    EXPECT_EQ(at(g, 32, 20), 255);
    EXPECT_EQ(at(g, 31, 20), 179);
    EXPECT_EQ(at(g, 30, 20), 107);
    EXPECT_EQ(at(g, 29, 20), 0);
    b.on = false;
    // Satellites share ink 4 with orbit shots, so they are counted first with the bolt off. Ten
    // columns from its start, the shot has its full trail of four cells.
    const int satellites = cellsOf(s.compose(), 4);
    b = {30, 20, 40, -1, 1, true};
    EXPECT_EQ(cellsOf(s.compose(), 4), satellites + 5) << "an orbit shot in ink 4: head and four trail cells";
}

TEST(ArcadePicture, StarsWrapForAnyClock) {
    Scene s;
    // A copy, since compose() reuses its grid.
    const ArcadeGrid still = s.compose();
    // 345600 is 3840 * 90, so each of these clocks is a whole number of 90 s rounds and the
    // picture must match exactly. The satellites stay put because `orbit` is a clock of its own.
    for (double clock : {90.0, 4 * 86400.0, 4 * 86400.0 + 90}) {
        s.a->clock = clock;
        const ArcadeGrid& g = s.compose();
        EXPECT_EQ(g.bright, still.bright) << clock << ": every layer has come round";
    }
    s.a->clock = 4 * 86400.0 + 1.0 / 3;
    const ArcadeGrid& moved = s.compose();
    EXPECT_NE(moved.bright, still.bright) << "a third of a second on, the stars have moved";
    EXPECT_GE(cellsOf(moved, 6), 25);
}

// A cell's corner is at x = 13 + 5 * column and y = 39 + 5 * row, so column 3 on row 20 starts at
// 28, 139. The first sample is the middle of that cell.
TEST(ArcadePicture, CellsAreDrawnAsFiveUnitSquares) {
    Scene s;
    s.a->y = 20;
    s.a->row = 20;
    auto grid = std::make_unique<EngineInkGrid>();
    auto canvas = test::canvasFor(*grid);
    drawArcadeFamily(*canvas, s.f);
    // Ship 0's middle row: column 3 at row 20 covers x 28..33, y 139..144.
    EXPECT_GT(grid->near(1, 30.5f, 141.5f, 1), 0.9f);
    EXPECT_EQ(grid->near(1, 30.5f, 20, 5), 0) << "nothing above the grid";
    EXPECT_EQ(grid->near(6, 470, 120, 3), 0) << "nothing right of it";
}

TEST(ArcadePicture, DrawingAllocatesNothing) {
    Scene s;
    auto grid = std::make_unique<EngineInkGrid>();
    auto canvas = test::canvasFor(*grid);
    // Opened after the scene, grid and canvas are built, so that their own allocations are not
    // counted.
    kelvo::test::AllocationScope scope;
    drawArcadeFamily(*canvas, s.f);
    EXPECT_EQ(scope.count(), 0u);
}

TEST(ArcadePicture, WrittenAsAPng) {
    Scene s;
    s.f.macros = {0.5f, 0.7f, 0.5f, 0.8f};
    s.f.energy = 0.7f;
    s.f.visibility = 1;
    Arcade& a = *s.a;
    a.clock = a.orbit = 3.2;
    a.muzzle = 0.03f;
    a.y = 13;
    // The enemies fall on columns 66, 85, 86 and 105; the last is still off the right edge. An age
    // of 0.3 is past the blinking.
    for (int i = 0; i < 4; ++i) {
        Arcade::Enemy& e = a.enemies[i];
        e.state = 1;
        e.mark = 58 + 9.0f * static_cast<float>(i % 2);
        e.hitIn = 0.2f + 0.25f * static_cast<float>(i);
        e.row = 6.0f + 5 * static_cast<float>(i);
        e.age = 0.3f;
    }
    a.bolts[0] = {12, 12, 40, 0, 0, true};
    a.bolts[1] = {12, 14, 40, 0, 0, true};
    a.beams[0] = {0.8f, 0.8f, 24, 18, 48, true};
    a.drones[0] = {24, 13, 0.2f, 1};
    burstEnemy(a, 1, 99, 70, 20, 1);
    // No frame is played here, so the debris is moved by hand to where 0.1 s of flight at its
    // speed would take it.
    for (Arcade::Bit& b : a.bits) {
        b.age = 0.1f;
        b.x += 0.1f * b.vx;
        b.y += 0.1f * b.vy;
    }
    a.rings[0].age = 0.1f;
    test::ColourPage page;
    drawArcadeFamily(page.canvas, s.f);
    EXPECT_GT(page.write("sound_analog_arcade.png"), page.kPixels / 50);
}

}  // namespace arcade_picture_test
}  // namespace kelvo::display::visuals::line
