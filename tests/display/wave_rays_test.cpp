// The partial rays of one WAVETABLE note: what the filter passes, thickens and dims, and the photons.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "display/core/canvas.h"
#include "display/pictures/partial_rays.h"
#include "ink_grid.h"

namespace kelvo::display::visuals::line {
namespace wave_rays_test {

using test::InkGrid;

// A scene frame with a steep tilt keeps only the fundamental: one ray.
LineFrame oneRay(std::uint8_t type, float cutoff, float resonance) {
    LineFrame f;
    f.scene = 1;
    f.tilt = 10;
    f.visibility = 1;
    f.energy = 1;
    f.filterType = type;
    f.cutoff = cutoff;
    f.resonance = resonance;
    return f;
}

std::unique_ptr<InkGrid> rays(const LineFrame& f, float b = 1, bool first = true) {
    auto g = std::make_unique<InkGrid>();
    Canvas c = test::canvasOn(*g);
    PrismShape shape;
    drawRays(c, f, PrismLayout{}, shape, first, 180, 100, 69, b, 0, 0);
    return g;
}

// Sum of the ink down one column: about the ray's width times its strength.
float columnSum(const InkGrid& g, int ink, int x) {
    float s = 0;
    for (int y = 0; y < g.height; ++y) s += g.at(ink, x, y);
    return s;
}

TEST(WaveRays, OpenLowPassCarriesTheRayToTheRetina) {
    const auto g = rays(oneRay(1, 20000, 0));
    EXPECT_NEAR(g->peak(6, 195, 0, 225, 239), 1, 0.02f);  // before the marker
    EXPECT_NEAR(g->peak(6, 285, 0, 310, 239), 1, 0.02f);  // behind the lens
    EXPECT_GT(g->peak(5, 420, 60, 446, 140), 0.5f);       // the retina spot
    EXPECT_GT(g->peak(6, 235, 78, 246, 84), 0.5f);        // the level tick beside the lens
    EXPECT_GT(columnSum(*g, 6, 295), 1.8f);
    EXPECT_LT(columnSum(*g, 6, 295), 2.9f);
}

TEST(WaveRays, HighPassAboveThePartialsStopsTheRayAtTheMarker) {
    const auto g = rays(oneRay(2, 20000, 0));
    EXPECT_GT(g->peak(6, 195, 0, 225, 239), 0.9f);
    EXPECT_EQ(g->lit(6, 250, 0, 479, 239, 0.001f), 0);
    EXPECT_EQ(g->lit(5, 250, 0, 479, 239, 0.001f), 0);  // no spot, no photons beyond the marker
}

TEST(WaveRays, NotchDimsTheRayAtTheCutoff) {
    const auto g = rays(oneRay(4, 440, 0));
    const float before = g->peak(6, 195, 0, 225, 239);
    const float after = g->peak(6, 285, 0, 310, 239);
    EXPECT_NEAR(after / before, std::sqrt(0.1f), 0.02f);
    const auto far = rays(oneRay(4, 5, 0));
    EXPECT_NEAR(far->peak(6, 285, 0, 310, 239), 1, 0.02f);
}

TEST(WaveRays, ResonantBandPassThickensTheRayAtTheCutoff) {
    const auto plain = rays(oneRay(3, 440, 0));
    const auto resonant = rays(oneRay(3, 440, 1));
    const float gained = columnSum(*resonant, 6, 295) - columnSum(*plain, 6, 295);
    // 0.8 x the excess 0.6 across a ray that slopes a little.
    EXPECT_GT(gained, 0.35f);
    EXPECT_LT(gained, 0.65f);
}

TEST(WaveRays, InvisibleSoundKeepsFaintRaysWithoutPhotons) {
    LineFrame f = oneRay(1, 20000, 0);
    f.visibility = 0;
    const auto g = rays(f, 0.9f, false);
    EXPECT_NEAR(g->peak(6, 195, 0, 225, 239), 0.42f * 0.9f, 0.02f);
    EXPECT_EQ(g->lit(5, 0, 0, 479, 239, 0.001f), 0);
    EXPECT_EQ(g->lit(6, 239, 80, 244, 82, 0.001f), 0);  // no level tick unless first
    EXPECT_GT(rays(f, 0.9f, true)->lit(6, 239, 80, 244, 82, 0.1f), 0);
}

TEST(WaveRays, InharmonicPartialsTakeTheDriftInk) {
    LineFrame f;
    f.macros = {0.5f, 0.5f, 1, 0.5f};
    f.visibility = 1;
    f.energy = 1;
    auto g = std::make_unique<InkGrid>();
    Canvas c = test::canvasOn(*g);
    drawRays(c, f, PrismLayout{}, PrismShape{}, true, 180, 100, 40, 1, 0, 0);
    EXPECT_GT(g->lit(4), 20);
    EXPECT_GT(g->lit(6), 20);
}

}  // namespace wave_rays_test
}  // namespace kelvo::display::visuals::line
