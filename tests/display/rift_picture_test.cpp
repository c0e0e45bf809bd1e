// The RIFT picture: the film values and frame marks from the line frame, the press head, the
// film strip's ends, perforations, dust and bounded work, the pieces, and the picture as a PNG.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "display/core/canvas.h"
#include "display/engine_ink_grid.h"
#include "display/pictures/film_strip.h"
#include "display/pictures/line_visuals.h"
#include "display/pictures/rift_picture.h"
#include "page_png.h"
#include "support/alloc_counter.h"

namespace kelvo::display::visuals::line {
namespace rift_picture_test {

using test::EngineInkGrid;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Sets the four macros in the order the pictures read them, with full visibility and middling
// energy. Everything else keeps its LineFrame default, so a test changes just the fields it is
// about.
LineFrame film(float matter, float tear, float shards, float stretch) {
    LineFrame f;
    f.macros = {matter, tear, shards, stretch};
    f.visibility = 1;
    f.energy = 0.5f;
    return f;
}

// Draws one frame on construction and keeps the ink. The canvas lives just for the constructor,
// and each object has its own grid, so two frames can be compared side by side.
struct Drawn {
    std::unique_ptr<EngineInkGrid> grid = std::make_unique<EngineInkGrid>();
    explicit Drawn(const LineFrame& f) {
        auto c = test::canvasFor(*grid);
        drawRift(*c, f);
    }
};

TEST(RiftFilmValues, TheLineFrameDefaultsShowAStillStrip) {
    const RiftPath& path = riftPath();
    const LineFrame f = film(0, 0, 0, 0);
    const RiftFilm r = riftFilm(f, path);
    EXPECT_FLOAT_EQ(r.head, path.bladeArc + 8) << "8 units past the blade";
    EXPECT_EQ(r.shake, 0);
    EXPECT_EQ(riftPress(f), 87);
    float positions[110], waves[110];
    // The caller supplies both buffers, and the return value says how many entries were filled.
    const int n = riftMarks(f, path, r.head, positions, waves);
    // The first entry is a mark 1 unit before the gate; the regular ones start at the gate itself.
    EXPECT_EQ(positions[0], path.gateArc - 1);
    for (int i = 1; i < n; ++i) {
        EXPECT_FLOAT_EQ(positions[i], path.gateArc + 24.0f * (i - 1)) << i;
        EXPECT_EQ(waves[i], 24);
    }
    // With the blade at about 367.4 and the gate at 124, (375.4 + 24 - 124) / 24 is 11.5. That
    // gives twelve marks, 0 to 11 steps from the gate, plus the one before it: 13. The last lies
    // past the head, so the strip is covered to its end.
    EXPECT_EQ(n, 1 + static_cast<int>(std::floor((r.head + 24 - path.gateArc) / 24)) + 1);
}

TEST(RiftFilmValues, TheFrontEndSitsAtTheBladeUntilTheFeedPushesItPast) {
    const RiftPath& path = riftPath();
    const float run = path.bladeArc - path.gateArc;
    struct Case {
        // The head is the gate plus fed minus end, held at the blade or beyond. A feed 30 short of
        // the gate-to-blade run still shows the film at the blade, while 12 more than the run
        // moves it 12 past.
        float fed, end, head;
    } cases[] = {{run, 0, path.bladeArc}, {run - 30, 0, path.bladeArc}, {run + 12, 0, path.bladeArc + 12}};
    for (const Case& c : cases) {
        LineFrame f = film(0, 0, 0, 0);
        f.fed = c.fed;
        f.end = c.end;
        EXPECT_NEAR(riftFilm(f, path).head, c.head, 1e-3f) << c.fed;
        EXPECT_NEAR(riftFilm(f, path).feed, c.fed + path.gateArc, 1e-3f);
    }
}

TEST(RiftFilmValues, MarksComeFromTheRingSortedAndKeptInTheVisibleStrip) {
    const RiftPath& path = riftPath();
    LineFrame f = film(0, 0, 0, 0);
    f.fed = 300;
    // Subtracting the run and another 20 from the feed puts the head 20 past the blade, so the
    // mark at arc 324 is well inside the strip.
    f.end = 300 - (path.bladeArc - path.gateArc) - 20;  // 20 past the blade
    std::array<float, 40> marks{}, waves{};
    const float stored[6] = {290, 250, 280, 100, -500, 299.995f};  // ring order is not film order
    // Each mark gets its own wavelength, so the check below can tell whether the pairs stay
    // together when the marks are sorted.
    for (int i = 0; i < 6; ++i) marks[i] = stored[i], waves[i] = 10.0f + i;
    f.marks = marks.data();
    f.markWaves = waves.data();
    f.markCount = 6;
    const RiftFilm r = riftFilm(f, path);
    float positions[110], w[110];
    const int n = riftMarks(f, path, r.head, positions, w);
    // feed - mark: 134, 174, 144, 324, 924 (dropped, beyond head + 90), 124.005
    ASSERT_EQ(n, 6);
    // A mark lies at the gate plus fed minus its stored value: 290 becomes gate + 10. Five of the
    // six survive, and the entry 1 before the gate brings the count back to six.
    const float expected[6] = {path.gateArc - 1,  path.gateArc + 0.005f, path.gateArc + 10,
                               path.gateArc + 20, path.gateArc + 50,     path.gateArc + 200};
    // The leading entry has the plain 24. The rest follow their marks: 299.995 was stored last
    // with 15 and now comes first, while 13 belongs to the mark at gate + 200.
    const float wavelengths[6] = {24, 15, 10, 12, 11, 13};
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(positions[i], expected[i], 1e-3f) << i;
        EXPECT_EQ(w[i], wavelengths[i]) << i;
    }
}

TEST(RiftFilmValues, ACutShakesTheFilmAndSlamsThePress) {
    const RiftPath& path = riftPath();
    LineFrame f = film(0, 1, 0, 0);
    // A cut value of 0 is the instant of the cut. At full strike and sharpness the head is already
    // at its lowest, 40 units below its rest at 87.
    f.cut = 0;
    f.strike = f.sharp = 1;
    EXPECT_NEAR(riftFilm(f, path).shake, 3.6f, 1e-5f);
    EXPECT_EQ(riftPress(f), 127);
    f.macros[1] = 0;
    EXPECT_EQ(riftFilm(f, path).shake, 0) << "TEAR 0 does not shake";
    // A soft cut lowers the head in a smooth pulse that peaks at 1.
    f.sharp = 0;
    // For a pulse that rises with time constant g and decays with h, (1 - exp(-t/g)) * exp(-t/h),
    // the slope is zero at g * ln((g + h) / g). Here that is about 0.0945, and the pulse must be
    // scaled so that its top there is 1.
    const float g = 0.07f, h = 0.2f;
    EXPECT_NEAR(riftPress(f), 87, 1e-4f);
    f.cut = g * std::log((g + h) / g);
    EXPECT_NEAR(riftPress(f), 127, 1e-3f);
    // The comparison is exact, so the pulse has to be ended by now. Its bare tail would still hold
    // the head about 0.2 below 87.
    f.cut = 1.2f;
    EXPECT_EQ(riftPress(f), 87);
}

TEST(RiftPicture, TheCutFlashesTheBladeAndThrowsSparks) {
    LineFrame f = film(0, 1, 0, 0);
    f.cut = 0;
    f.strike = f.sharp = 1;
    const Drawn d(f);
    EXPECT_GT(d.grid->peak(5, 374, 100, 378, 124), 0.9f) << "a blade line at full strength";
    EXPECT_GT(d.grid->near(5, 377, 96 - 15.5f, 1), 0.3f) << "a spark 16.5 up";
    EXPECT_GT(d.grid->peak(2, 346, 120, 380, 140), 0.5f) << "the press head is down at 127";
    // Same macros as the cut frame, so the flash and the lowered press can come from the cut
    // fields alone.
    LineFrame rest = film(0, 1, 0, 0);
    const Drawn still(rest);
    EXPECT_EQ(still.grid->peak(5, 370, 95, 382, 127), 0) << "no flash at rest";
    EXPECT_GT(still.grid->peak(2, 346, 80, 380, 95), 0.5f) << "the cutting edge at 87";
}

TEST(RiftPicture, ShardsMoveTheLengthStop) {
    struct Case {
        float shards;
        // The stop moves 33 units left as SHARDS goes from 0 to 1; at 0.5 it lies at 401.5, which
        // is pixel 401. Not-a-number and negative values count as 0.
        int x;
    } cases[] = {{0, 418}, {1, 385}, {kNaN, 418}, {-1, 418}, {0.5f, 401}};
    for (const Case& c : cases) {
        const Drawn d(film(0, 0, c.shards, 0));
        EXPECT_GT(d.grid->at(3, c.x + 2, 115), 0.9f) << c.shards;
        // Clear pixels 2 to the left and 6 to the right pin the position, since a stop displaced
        // by a few units would cover one of them.
        EXPECT_EQ(d.grid->at(3, c.x - 2, 115), 0) << c.shards;
        EXPECT_EQ(d.grid->at(3, c.x + 6, 115), 0) << c.shards;
    }
}

TEST(FilmStrip, EndsPerforationsAndWearFollowTheStyle) {
    const RiftPath& path = riftPath();
    const float positions[4] = {0, 20, 44, 68};
    // Torn ink needs both a non-zero tear and a marked end: the first row marks both ends without
    // tear, the second tears without marking an end. Dust depends on wear alone.
    struct Case {
        float wear, tear;
        std::uint32_t torn;
        bool tornInk, dust;
    } cases[] = {{0, 0, 3, false, false}, {0, 1, 0, false, false}, {0, 1, 2, true, false}, {1, 0, 0, false, true}};
    for (const Case& c : cases) {
        auto g = std::make_unique<EngineInkGrid>();
        auto canvas = test::canvasFor(*g);
        FilmStyle style;
        style.wear = c.wear;
        style.tear = c.tear;
        style.tornEnds = c.torn;
        // This mapping lays film position 0 at x 100 with the centre line at y 120, unturned and
        // at natural size. The mark at 20 therefore shows at x 120 and the strip ends at x 180.
        drawPiece(*canvas, PieceMapping{100, 120, 1, 0, 1, 1}, positions, nullptr, 4, style, 0, 80, 0);
        EXPECT_EQ(g->peak(2, 0, 0, 479, 239) > 0.5f, c.tornInk) << c.tear << " " << c.torn;
        EXPECT_EQ(g->covered(1, 0.3f) > 20, c.dust) << c.wear;
        EXPECT_GT(g->at(7, 100 + 5.5f * 3, 109), 0.9f) << "a perforation 11 above the centre";
        EXPECT_GT(g->near(6, 120, 120, 1), 0.25f) << "a frame line";
    }
    // Nothing at all for a stretch of half a unit or less.
    auto g = std::make_unique<EngineInkGrid>();
    auto canvas = test::canvasFor(*g);
    // The stretch is exactly half a unit long, the limit itself. Counting spans also catches work
    // that would leave no visible ink.
    drawFilm(*canvas, PathMapping{&path, 0}, positions, nullptr, 4, FilmStyle{}, 100, 100.5f, 0);
    EXPECT_EQ(g->spans, 0);
}

TEST(FilmStrip, TornEndsJagWithinTheirReach) {
    // The one mark is far outside the drawn stretch, which keeps frame lines away from the end
    // under test.
    const float positions[1] = {-100};
    for (float tear : {0.5f, 1.0f}) {
        auto g = std::make_unique<EngineInkGrid>();
        auto canvas = test::canvasFor(*g);
        FilmStyle style;
        style.tear = tear;
        // Bit 2 selects the far end, at x 180; bit 1 would be the near end.
        style.tornEnds = 2;
        drawPiece(*canvas, PieceMapping{100, 120, 1, 0, 1, 1}, positions, nullptr, 1, style, 0, 80, 7);
        // The line across the end at x 180: inner points move by 0.55..1 of 2.2 * tear, the
        // edge points not at all; the line is 1.1 wide.
        const float reach = 2.2f * tear;
        // The jag must reach left of 180. Beyond reach plus 1.6, which is half the line's width
        // and about a pixel of soft edge, nothing may show on either side: at tear 1 that clears
        // everything below 176 and from 184 up.
        EXPECT_GT(g->peak(2, 180 - static_cast<int>(std::ceil(reach)) - 1, 108, 179, 132), 0.5f) << tear;
        EXPECT_EQ(g->peak(2, 0, 0, static_cast<int>(std::floor(180 - reach - 1.6f)), 239), 0) << tear;
        EXPECT_EQ(g->peak(2, static_cast<int>(std::ceil(180 + reach + 1.6f)), 0, 479, 239), 0) << tear;
        // The film is 14 units either side of y 120, so its upper edge is at 106.
        EXPECT_EQ(g->peak(2, 0, 0, 479, 104), 0) << "no further than the film's edges";
    }
}

TEST(FilmStrip, PerforationsRideWithTheFeed) {
    const float positions[1] = {-100};
    // The list covers no shift, part of a step, one whole step, which must look like no shift, and
    // a feed large enough for float rounding to matter.
    for (float feed : {0.0f, 2.2f, 5.5f, 1e6f + 2.2f}) {
        auto g = std::make_unique<EngineInkGrid>();
        auto canvas = test::canvasFor(*g);
        drawPiece(*canvas, PieceMapping{100, 120, 1, 0, 1, 1}, positions, nullptr, 1, FilmStyle{}, 0, 60, feed);
        // Perforations are 5.5 apart, so the remainder of the feed is their shift. The last feed
        // is stored as 1000002.1875 and leaves 3.1875, not the shift of plain 2.2; taking the
        // remainder from the same float keeps the expected places right.
        const float first = std::fmod(feed, 5.5f);
        // Starts one step in and stops 5 units short of the strip's end, so holes at the very ends
        // are not tested.
        for (float s = first + 5.5f; s < 55; s += 5.5f)
            EXPECT_GT(g->at(7, static_cast<int>(std::floor(100 + s)), 131), 0.9f) << feed << " at " << s;
    }
}

// Film that has run far past the blade draws exactly what film ending just outside the picture
// does, and no more work.
TEST(FilmStrip, FilmFarPastTheBladeDrawsOnlyWhatShows) {
    const RiftPath& path = riftPath();
    const float end = path.lengths[path.count - 1] + kFilmBeyondEnd;
    LineFrame near = film(1, 1, 0.5f, 0.5f);
    near.fed = 100;
    // Chosen so that gate + fed - end comes out at exactly the limit: the run brings the head to
    // the blade and the last term carries it on to the end computed above.
    near.end = 100 - (path.bladeArc - path.gateArc) - (end - path.bladeArc);
    ASSERT_NEAR(riftFilm(near, path).head, end, 1e-3f);
    LineFrame far = near;
    // Just the front end moves, by ten million units. Feed, marks and style stay the same, so any
    // difference in ink or span count would come from the extra length.
    far.end = -1e7f;
    ASSERT_GT(riftFilm(far, path).head, 1e7f);
    const Drawn a(near), b(far);
    EXPECT_EQ(a.grid->spans, b.grid->spans);
    for (int i = 0; i < kInkCount; ++i) EXPECT_EQ(a.grid->inks[i], b.grid->inks[i]) << "ink " << i;
    EXPECT_EQ(a.grid->peak(7, 478, 0, 479, 239), a.grid->peak(7, 478, 0, 479, 239));
}

TEST(RiftPicture, PiecesFlyFadeAndTurn) {
    std::array<VisualMotion::Piece, 16> pieces{};
    // The frame holds a pointer to this array, so changing p between draws changes the next
    // picture without touching f.
    VisualMotion::Piece& p = pieces[0];
    p.x = 420;
    p.y = 80;
    p.length = 30;
    p.life = 0.5f;
    p.first = 6;
    p.wave = 12;
    p.live = true;
    LineFrame f = film(0, 0, 0, 0);
    f.pieces = pieces.data();
    p.age = 0.1f;
    const Drawn shown(f);
    EXPECT_GT(shown.grid->peak(6, 405, 66, 435, 94), 0.4f) << "the piece edges";
    p.age = 0.5f - 0.07f;  // halfway through the fade
    const Drawn fading(f);
    // Half strength with 0.07 of life left means the fade takes the last 0.14. The window covers
    // the upper edge, 14 above the piece's centre at y 80.
    EXPECT_NEAR(fading.grid->peak(6, 405, 66, 435, 70), 0.5f * shown.grid->peak(6, 405, 66, 435, 70), 0.06f);
    // A piece is gone at the very moment its age reaches its life, not one frame later.
    for (float age : {0.5f, 0.6f}) {
        p.age = age;
        const Drawn gone(f);
        EXPECT_EQ(gone.grid->peak(6, 400, 55, 440, 100), 0) << age;
    }
    p.age = 0.1f;
    p.live = false;
    const Drawn dead(f);
    EXPECT_EQ(dead.grid->peak(6, 400, 55, 440, 100), 0);
}

TEST(RiftPicture, TheSoundDispatchDrawsItForItsKind) {
    const LineFrame f = film(0.6f, 0.4f, 0.5f, 0.5f);
    const Drawn direct(f);
    auto dispatched = std::make_unique<EngineInkGrid>();
    auto c = test::canvasFor(*dispatched);
    // Kind 8 must lead to the same drawing, compared ink by ink over the whole grid. The coverage
    // check first makes sure that two empty pictures can't pass.
    drawEngine(*c, f, 8);
    EXPECT_GT(direct.grid->covered(6), 100);
    for (int i = 0; i < kInkCount; ++i) EXPECT_EQ(direct.grid->inks[i], dispatched->inks[i]) << "ink " << i;
}

TEST(RiftPicture, DrawingAllocatesNothing) {
    LineFrame f = film(0.8f, 1, 0.5f, 1);
    f.cut = 0.02f;
    f.strike = f.sharp = 1;
    std::array<VisualMotion::Piece, 16> pieces{};
    for (int i = 0; i < 16; ++i) {
        pieces[i].x = 380.0f + 5 * i;
        pieces[i].y = 60.0f + 4 * i;
        pieces[i].length = 40;
        pieces[i].life = 0.5f;
        // The oldest piece is 0.3 old with a life of 0.5, so the sixteen are live and drawn
        // together, the full load for one frame.
        pieces[i].age = 0.02f * i;
        pieces[i].live = true;
        pieces[i].flip = 3.14159265f;
        pieces[i].stretch = 1.8f;
    }
    f.pieces = pieces.data();
    auto g = std::make_unique<EngineInkGrid>();
    auto canvas = test::canvasFor(*g);
    // A first draw outside the counted scope takes up whatever is set up once on first use, so the
    // scope measures a repeated frame.
    drawRift(*canvas, f);
    kelvo::test::AllocationScope scope;
    drawRift(*canvas, f);
    EXPECT_EQ(scope.count(), 0u);
}

TEST(RiftPicture, BrokenValuesNeverReachTheCanvas) {
    // The last two values are ordinary ones and run through the same path as the broken ones.
    for (float v : {kNaN, kInf, -kInf, 1e30f, -1e30f, 0.0f, 0.5f}) {
        LineFrame f;
        f.macros = {v, v, v, v};
        f.energy = f.visibility = f.noteAge = f.noteVelocity = v;
        f.fed = f.end = f.reel = f.cut = f.strike = f.sharp = f.wave = v;
        std::array<float, 40> marks{}, waves{};
        marks.fill(v);
        waves.fill(v);
        f.marks = marks.data();
        f.markWaves = waves.data();
        f.markCount = 40;
        std::array<VisualMotion::Piece, 16> pieces{};
        for (auto& p : pieces) {
            p = {v, v, v, v, v, v, v, v, v, v, v, v, v, v, v};
            // Set after the fill, since a piece that is not live would be skipped and its broken
            // values would go untested.
            p.live = true;
        }
        f.pieces = pieces.data();
        auto g = std::make_unique<EngineInkGrid>();  // asserts every span's strength is finite and in 0..1
        auto canvas = test::canvasFor(*g);
        drawRift(*canvas, f);
        EXPECT_GT(g->covered(6), 100) << v << ": the machine still stands";
        // A fatal assertion inside a helper leaves just that helper, so the loop has to look for
        // it and stop by itself.
        if (HasFatalFailure()) return;
    }
}

TEST(RiftPicture, WrittenAsAPng) {
    test::ColourPage page;
    Canvas* c = &page.canvas;
    const RiftPath& path = riftPath();
    LineFrame f = film(0.6f, 0.8f, 0.4f, 0.6f);
    f.energy = 0.8f;
    f.noteAge = 0.03f;
    f.noteVelocity = 0.9f;
    f.fed = 1234;
    f.end = f.fed - (path.bladeArc - path.gateArc) - 14;
    f.reel = 0.7f;
    f.cut = 0.05f;
    f.strike = 0.8f;
    f.sharp = 0.9f;
    f.wave = 17;
    std::array<float, 40> marks{}, waves{};
    for (int i = 0; i < 40; ++i) {
        // Marks run back from 3 units behind the feed, 17 apart, newest first. They land at arc
        // 127 + 17 * i; from i = 21, at 484, they are more than 90 past the head and are dropped.
        marks[i] = f.fed - 3 - 17.0f * i;
        waves[i] = i < 6 ? 17.0f : 26.0f;
    }
    f.marks = marks.data();
    f.markWaves = waves.data();
    f.markCount = 40;
    std::array<VisualMotion::Piece, 16> pieces{};
    const float xs[3] = {398, 432, 458}, ys[3] = {96, 66, 120}, angles[3] = {-0.3f, 0.9f, 2.1f};
    for (int i = 0; i < 3; ++i) {
        VisualMotion::Piece& p = pieces[i];
        p.x = xs[i];
        p.y = ys[i];
        p.angle = angles[i];
        p.length = 24;
        p.life = 0.5f;
        // Ages of 0.06, 0.18 and 0.30 come before the fade, which starts at 0.36, so the three
        // pieces show at full strength.
        p.age = 0.06f + 0.12f * i;
        p.first = 5;
        p.wave = 17;
        p.seed = 900.0f + 40 * i;
        p.stretch = i == 2 ? 1.6f : 1;
        p.flip = i == 1 ? 3.14159265f : 0;
        p.live = true;
    }
    f.pieces = pieces.data();
    drawRift(*c, f);
    // The result has to exceed 2 percent of the page's pixel count, so a blank or nearly blank
    // picture fails.
    EXPECT_GT(page.write("sound_rift.png"), page.kPixels / 50);
}

}  // namespace rift_picture_test
}  // namespace kelvo::display::visuals::line
