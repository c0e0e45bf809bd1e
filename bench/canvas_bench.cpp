// Costs of the screen's drawing core: a picture's worth of strokes, fills and text on the grey
// screen and on a 960 x 480 colour buffer, and the grey surface's text.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "display/core/canvas.h"
#include "display/core/surface.h"

namespace {

using namespace kelvo::display;

// A wave of 200 points across the picture and a 60-point blob, as a busy SOUND picture has.
struct Shapes {
    // Points lie as x, y pairs, so 200 points take 400 floats and 60 points take 120.
    std::vector<float> wave, blob;
    Shapes() {
        for (int i = 0; i < 200; ++i) {
            // x runs from 8 to 469.68 and y stays within 60 to 180, so the wave fits a 480 x 240
            // picture.
            wave.push_back(8.0f + i * 2.32f);
            wave.push_back(120.0f + 60.0f * std::sin(i * 0.13f) * std::cos(i * 0.031f));
        }
        for (int i = 0; i < 60; ++i) {
            // The radius swings between 58 and 82, giving five lobes. The last point is at 354
            // degrees; the first is not repeated.
            const float a = i * 6.2831853f / 60.0f, r = 70.0f + 12.0f * std::sin(5.0f * a);
            blob.push_back(240.0f + r * std::cos(a));
            blob.push_back(120.0f + r * std::sin(a));
        }
    }
};

// The counts 200 and 60 must match the points made in Shapes, as only bare pointers are passed.
// The blob is filled before it is stroked, so its outline is drawn last.
void drawPicture(Canvas& c, const Shapes& s) {
    c.stroke(s.wave.data(), 200, 1, false, 1.5f, 1.0f, 0, 0, 0);
    c.stroke(s.wave.data(), 200, 2, false, 1.0f, 0.6f, 5, 3, 0);
    c.fill(s.blob.data(), 60, 3, 0.5f);
    c.stroke(s.blob.data(), 60, 5, true, 2.0f, 1.0f, 0, 0, 0);
    c.text(typeface::header, "CUTOFF 1.2 KHZ", 6, 1, 240, 20, 1.0f);
}

void BM_CanvasGreyScreen(benchmark::State& state) {
    // 57,600 bytes serve 480 x 240 pixels, half a byte for each.
    std::vector<std::uint8_t> pixels(240 * 240, 0);
    Surface surface = screenSurface(pixels.data());
    GrayTarget target(surface);
    auto canvas = std::make_unique<Canvas>();
    // The canvas is given only an address. The target is declared before the canvas and so
    // outlives it.
    canvas->target = &target;
    const Shapes shapes;
    for (auto _ : state) {
        drawPicture(*canvas, shapes);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_CanvasGreyScreen);

void BM_CanvasColour960(benchmark::State& state) {
    std::vector<std::uint8_t> rgba(960 * 480 * 4, 0);
    RgbTarget target(rgba.data(), 960, 480, 960 * 4, ScreenInk::COLOUR);
    auto canvas = std::make_unique<Canvas>();
    canvas->target = &target;
    // The shapes are laid out for 480 x 240; doubled, the wave's last x of 469.68 becomes 939.36,
    // still inside 960.
    canvas->scale = 2.0f;
    canvas->widthScale = 2.0f;
    const Shapes shapes;
    for (auto _ : state) {
        drawPicture(*canvas, shapes);
        benchmark::DoNotOptimize(rgba.data());
    }
}
BENCHMARK(BM_CanvasColour960);

void BM_SurfaceTextAndFills(benchmark::State& state) {
    std::vector<std::uint8_t> pixels(240 * 240, 0);
    Surface s = screenSurface(pixels.data());
    for (auto _ : state) {
        // Clearing the screen is part of the measured time here, unlike in the canvas benchmarks,
        // which draw over their last picture.
        s.fillRect(0, 0, 480, 240, 0);
        // Rows start at y = 4, 32 and so on to 200, the height also given to the value text.
        for (int row = 0; row < 8; ++row)
            s.fitText(typeface::header, 4, 4 + row * 28, "ENVELOPE ATTACK 12.5 MS", 15, 470);
        s.valueText(300, 200, "-12.5 DB", 150, 15, 26.0f);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_SurfaceTextAndFills);

}  // namespace
