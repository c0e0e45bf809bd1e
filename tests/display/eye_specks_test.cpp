// The eye, the noise specks and the filter marker, checked by where each ink lands.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "display/core/canvas.h"
#include "display/pictures/eye_specks.h"
#include "ink_grid.h"

namespace kelvo::display::visuals::line {
namespace eye_specks_test {

using test::InkGrid;

TEST(EyeDrawing, PartsSitWhereTheEyeIs) {
    InkGrid g;
    Canvas c = test::canvasOn(g);
    LineFrame f;
    // The eye is centred on (406, 100) with radius 36, so its outline should cross x 442 on the
    // right, y 64 at the top and x 370 on the left. Each probe below sits on or just beside one of
    // these crossings.
    drawEye(c, f, 406, 100, 36);
    EXPECT_GT(g.at(6, 442, 100), 0.5f);             // eyeball, right
    EXPECT_GT(g.peak(6, 404, 62, 408, 66), 0.5f);   // eyeball, top
    EXPECT_GT(g.peak(0, 437, 98, 440, 102), 0.5f);  // retina, just inside the back
    // Exactly zero is required, since even a faint edge here would mean the outline had closed
    // across the gap.
    EXPECT_EQ(g.peak(6, 368, 97, 371, 103), 0.0f);  // the eyeball's gap faces the light
    EXPECT_GT(g.peak(6, 371, 80, 375, 90), 0.5f);   // the iris line left of the lens
    EXPECT_GT(g.peak(6, 452, 93, 456, 97), 0.4f);   // optic nerve
}

TEST(EyeDrawing, SwellsOnANoteAndRelaxesAfterTwoSeconds) {
    // Gives the last column on the eye's middle row that still holds clear ink, or 0 if none does.
    // Scanning from x 430 leaves out whatever is drawn further left.
    const auto rightEdge = [](float age, float velocity) {
        InkGrid g;
        Canvas c = test::canvasOn(g);
        LineFrame f;
        f.noteAge = age;
        f.noteVelocity = velocity;
        drawEye(c, f, 406, 100, 36);
        int edge = 0;
        for (int x = 430; x < 470; ++x)
            if (g.at(6, x, 100) > 0.3f) edge = x;
        return edge;
    };
    // 2.5 % of radius 36 is 0.9 pixel, so the strict comparison rests on the edge moving by a
    // single whole column.
    EXPECT_GT(rightEdge(0, 1), rightEdge(9, 1));  // up to 2.5 % larger: about one pixel
    // At exactly two seconds a full-velocity note must already look the same as no note at all.
    EXPECT_EQ(rightEdge(2, 1), rightEdge(9, 0));
    // An undefined age must count as a note long past, not as a fresh one.
    EXPECT_EQ(rightEdge(NAN, 1), rightEdge(9, 0));
}

struct SpeckRun {
    InkGrid grid;
    int lit = 0;
};

void runSpecks(SpeckRun& r, float noise, float energy, float air) {
    Canvas c = test::canvasOn(r.grid);
    LineFrame f;
    f.noise = noise;
    f.energy = energy;
    f.visibility = 1;
    f.air = air;
    drawSpecks(c, f, PrismLayout{}, PrismShape{});
    r.lit = r.grid.lit(6, 0, 0, 479, 239, 0.01f);
}

TEST(SpeckDrawing, QuietNoiseDrawsNothingAndSpecksStayInTheirBand) {
    auto quiet = std::make_unique<SpeckRun>();
    // Full energy must not lift noise this low into view.
    runSpecks(*quiet, 0.004f, 1, 0.3f);
    EXPECT_EQ(quiet->lit, 0);
    auto loud = std::make_unique<SpeckRun>();
    runSpecks(*loud, 1, 0, 0.3f);
    EXPECT_GT(loud->lit, 10);
    // Between the prism (x 182) and the lens face less 23 (x 232), rows 66..140.
    EXPECT_EQ(loud->grid.lit(6, 0, 0, 179, 239, 0.001f), 0);
    // The areas that must stay empty start three or four pixels outside the band, which leaves
    // room for the soft edge of a speck centred on its border.
    EXPECT_EQ(loud->grid.lit(6, 236, 0, 479, 239, 0.001f), 0);
    EXPECT_EQ(loud->grid.lit(6, 0, 0, 479, 62, 0.001f), 0);
    EXPECT_EQ(loud->grid.lit(6, 0, 143, 479, 239, 0.001f), 0);
    // Radius 0.8 specks at 0.14..0.35 with no energy.
    EXPECT_LE(loud->grid.peak(6, 0, 0, 479, 239), 0.35f + 1e-3f);
}

TEST(SpeckDrawing, PlacesHoldWhileTheSeedHolds) {
    auto a = std::make_unique<SpeckRun>();
    auto b = std::make_unique<SpeckRun>();
    auto d = std::make_unique<SpeckRun>();
    // 14 x air is about 3.01 here, 3.7 for b and 5.01 for d, so a and b share whole part 3 while d
    // has 5. The added 0.001 keeps rounding from dropping a product just below its whole number.
    runSpecks(*a, 0.5f, 0.5f, 1.0f / 14 * 3 + 0.001f);
    runSpecks(*b, 0.5f, 0.5f, 1.0f / 14 * 3 + 0.05f);  // same whole part of 14 x air
    runSpecks(*d, 0.5f, 0.5f, 1.0f / 14 * 5 + 0.001f);
    EXPECT_EQ(a->grid.inks[6], b->grid.inks[6]);
    EXPECT_NE(a->grid.inks[6], d->grid.inks[6]);
    auto broken = std::make_unique<SpeckRun>();
    // An undefined air value must still yield some seed, so the specks appear rather than vanish.
    runSpecks(*broken, 0.5f, 0.5f, NAN);
    EXPECT_GT(broken->lit, 0);
}

// One filter setting and what it should draw: y is the marker's level, and the three flags are
// compared for equality, so a surplus shaft or bar fails just like a missing one.
struct MarkerCase {
    const char* name;
    std::uint8_t type;
    float y;
    bool shaftBelow, shaftAbove, bar;
};

TEST(MarkerDrawing, EachFilterTypeDrawsItsArrows) {
    // Rail at x 200 from 60 to 140.
    const MarkerCase cases[] = {
        {"low-pass", 1, 100, true, false, false},
        {"ladder at the bottom", 0, 139.5f, false, false, false},
        {"low-pass below the rail", 1, 300, false, false, false},
        {"high-pass", 2, 100, false, true, false},
        {"high-pass at the top", 2, 60, false, false, false},
        {"band-pass at the top", 3, 60, true, false, false},
        {"band-pass", 3, 100, true, true, false},
        {"notch", 4, 100, false, false, true},
        {"beyond notch", 9, 100, false, false, true},
    };
    for (const MarkerCase& m : cases) {
        InkGrid g;
        Canvas c = test::canvasOn(g);
        LineFrame f;
        f.filterType = m.type;
        f.resonance = 0.5f;
        drawMarker(c, f, 200, 60, 140, m.y);
        EXPECT_GT(g.peak(0, 199, 62, 201, 138), 0.45f) << m.name;  // the rail, on a pixel edge
        // The probes lie near the rail's two ends, so a shaft counts only if it runs nearly the
        // whole way from the level. At y 139.5 or y 60 the end is too close for one.
        EXPECT_EQ(g.peak(6, 198, 132, 202, 136) > 0.5f, m.shaftBelow) << m.name;
        EXPECT_EQ(g.peak(6, 198, 63, 202, 67) > 0.5f, m.shaftAbove) << m.name;
        // The notch bar: ink across the level with nothing above or below it.
        const bool bar =
            g.at(6, 200, 100) > 0.5f && g.peak(6, 197, 102, 203, 106) < 0.05f && g.peak(6, 197, 93, 203, 97) < 0.05f;
        // A shaft passing through row 100 also inks the rows just above or below it, so it can't
        // be taken for a bar.
        EXPECT_EQ(bar, m.bar) << m.name;
    }
}

TEST(MarkerDrawing, ResonanceLengthensTheArrowhead) {
    const auto tipRow = [](float q) {
        InkGrid g;
        Canvas c = test::canvasOn(g);
        LineFrame f;
        // Type 2 sends its shaft upwards, so the last inked row found while scanning down belongs
        // to the arrowhead.
        f.filterType = 2;
        f.resonance = q;
        drawMarker(c, f, 200, 60, 140, 100);
        int last = 0;
        for (int y = 95; y < 120; ++y)
            if (g.at(6, 200, y) > 0.3f) last = y;
        return last;
    };
    EXPECT_EQ(tipRow(1) - tipRow(0), 5);
}

TEST(PenRules, PointCountsFollowTheScale) {
    Canvas c;
    // Two floats for each point, x and y.
    float pts[2 * kArcPointsMax];
    // An open arc needs one point more than it has pieces, whereas a circle's count has no closing
    // point, hence the limits of 193 and 192.
    EXPECT_EQ(arcPoints(c, pts, 0, 0, 1, 0, 1), 5);        // 4 pieces
    EXPECT_EQ(arcPoints(c, pts, 0, 0, 30, 0, 1), 13);      // 10 + 2 pieces
    EXPECT_EQ(arcPoints(c, pts, 0, 0, 1e30f, 0, 1), 193);  // at most 192 pieces
    EXPECT_EQ(arcPoints(c, pts, 0, 0, NAN, 0, 1), 0);
    EXPECT_EQ(circlePoints(c, pts, 0, 0, 3), 12);
    EXPECT_EQ(circlePoints(c, pts, 0, 0, 10), 23);
    EXPECT_EQ(circlePoints(c, pts, 0, 0, 1e9f), 192);
    EXPECT_EQ(circlePoints(c, pts, 0, 0, INFINITY), 0);
    // Counts follow the size on screen: radius 10 at a quarter scale is 2.5 pixels, which takes 12
    // points instead of 23.
    c.scale = 0.25f;
    EXPECT_EQ(circlePoints(c, pts, 0, 0, 10), 12);
}

}  // namespace eye_specks_test
}  // namespace kelvo::display::visuals::line
