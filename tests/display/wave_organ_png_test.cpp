// Writes the WAVETABLE and ORGAN pictures as PNG files under the build folder, and drives both with broken values.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include "analysis/png.h"
#include "display/core/canvas.h"
#include "display/core/ink.h"
#include "display/pictures/organ_picture.h"
#include "display/pictures/wavetable_picture.h"
#include "ink_grid.h"

namespace kelvo::display::visuals::line {
namespace wave_organ_png_test {

// The folder lies beside the one that holds the program, as two parent steps are taken from its
// path. create_directories accepts a folder that is already there, so every call can ask for it,
// and throws when it can't make one.
std::filesystem::path outputFolder() {
    const std::filesystem::path folder =
        std::filesystem::path(TARVEL_EXE).parent_path().parent_path() / "display_pages";
    std::filesystem::create_directories(folder);
    return folder;
}

// Each note is pitch, level, age and velocity. The count is set by hand and must match the entries
// filled above it.
LineFrame wavetableScene() {
    LineFrame f;
    f.macros = {0.55f, 0.7f, 0.45f, 0.35f};
    f.visibility = 1;
    f.energy = 0.7f;
    f.attack = 0.003f;
    f.noteAge = 0.08f;
    f.noteVelocity = 0.9f;
    f.noise = 0.3f;
    f.air = 2.1f;
    f.rotorA = 0.3f;
    f.cutoff = 3000;
    f.resonance = 0.6f;
    f.filterType = 1;
    f.waveNotes[0] = {48, 0.9f, 0.08f, 0.9f};
    f.waveNotes[1] = {55, 0.6f, 0.2f, 0.7f};
    f.waveNotes[2] = {64, 0.4f, 1, 0.6f};
    f.waveNoteCount = 3;
    return f;
}

// The fourth puff has velocity 0 and a high age, so three puffs carry strength, in step with the
// three pitch levels.
LineFrame organScene() {
    LineFrame f;
    f.macros = {0.5f, 0.6f, 0.55f, 0.7f};
    f.bars = {1, 0.8f, 1, 0.5f, 0.3f, 0.2f, 0.1f, 0.05f};
    f.visibility = 1;
    f.energy = 0.6f;
    f.envelope = 0.8f;
    f.noteAge = 0.15f;
    f.noteVelocity = 0.9f;
    f.toneCount = 3;
    f.pitchLevels[0] = 1;
    f.pitchLevels[4] = 0.8f;
    f.pitchLevels[7] = 0.6f;
    f.puffAge = {0.1f, 0.35f, 0.6f, 9};
    f.puffVelocity = {1, 0.8f, 0.5f, 0};
    f.air = 0.4f;
    f.horn = 0.12f;
    f.rotor = 4;
    return f;
}

// Draws at twice the 480 by 240 picture size, checks that enough pixels are lit, then writes the
// colours without their alpha. An existing file of the same name is no proof of a good write, so
// the ink is checked on the pixels themselves.
template <typename Draw>
void writePicture(const char* name, Draw draw) {
    constexpr int kScale = 2, kW = 480 * kScale, kH = 240 * kScale;
    // The buffer starts at zero, which is what lets the count below take every non-zero colour as
    // drawn.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kW) * kH * 4, 0);
    RgbTarget target(rgba.data(), kW, kH, kW * 4, ScreenInk::COLOUR);
    Canvas c;
    c.target = &target;
    c.scale = kScale;
    c.widthScale = kScale;  // as the renderer draws a scaled picture
    draw(c);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kW) * kH * 3);
    int lit = 0;
    for (int i = 0; i < kW * kH; ++i) {
        for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = rgba[i * 4 + k];
        // The sum is taken before the comparison, so a pixel adds 1 at most, however bright it is.
        lit += rgba[i * 4] + rgba[i * 4 + 1] + rgba[i * 4 + 2] > 0;
    }
    // One pixel in fifty must be lit: 960 x 480 / 50 = 9216.
    EXPECT_GT(lit, kW * kH / 50) << name;
    const auto path = outputFolder() / name;
    analysis::writePng(path.string(), kW, kH, rgb);
    // file_size throws when the file is missing, so a write that leaves nothing behind fails here
    // too.
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

TEST(WaveOrganPictures, BothAreWrittenAsPngs) {
    writePicture("sound_wavetable.png", [](Canvas& c) { drawWavetable(c, wavetableScene()); });
    writePicture("sound_organ.png", [](Canvas& c) { drawOrgan(c, organScene()); });
}

// Every float of the frame the two pictures read set to one broken value.
void breakFrame(LineFrame& f, float v) {
    f.macros = {v, v, v, v};
    for (float& b : f.bars) b = v;
    f.energy = f.envelope = f.visibility = f.noteAge = f.noteVelocity = f.change = f.changeVelocity = v;
    f.toneCount = f.pitch = f.cutoff = f.resonance = f.noise = f.attack = v;
    f.horn = f.air = f.rotor = f.rotorA = f.haze = f.transpose = f.sampleRate = f.tilt = v;
    for (float& a : f.puffAge) a = v;
    for (float& a : f.puffVelocity) a = v;
    for (float& a : f.pitchLevels) a = v;
    for (auto& n : f.waveNotes) n = {v, v, v, v};
    // The count stays a plain number, so the broken notes are still offered to the picture.
    f.waveNoteCount = 6;
}

TEST(WaveOrganPictures, BrokenValuesStayInsideTheTarget) {
    const float values[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            1e30f,
                            -1e30f,
                            0.0f};
    // Six values, five filter types and two scene settings give 60 rounds, each drawing both
    // pictures.
    for (float v : values)
        for (std::uint8_t type : {0, 2, 3, 4, 200}) {
            LineFrame f;
            breakFrame(f, v);
            f.filterType = type;
            for (int scene = 0; scene < 2; ++scene) {
                f.scene = static_cast<std::uint8_t>(scene);
                auto g = std::make_unique<test::InkGrid>();
                Canvas c = test::canvasOn(*g);
                drawWavetable(c, f);
                drawOrgan(c, f);
                // A picture that scales or shifts the canvas must put it back, or the next one
                // drawn would be misplaced.
                EXPECT_EQ(c.scale, 1.0f);
                EXPECT_EQ(c.offsetX, 0.0f);
                // The EXPECT checks above don't trip this; only a fatal failure ends the rounds
                // early.
                if (HasFatalFailure()) return;
            }
        }
}

}  // namespace wave_organ_png_test
}  // namespace kelvo::display::visuals::line
