// Writes the Drums, PERC, sample and recording pictures as PNG files under the build folder,
// for a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/png.h"
#include "display/core/canvas.h"
#include "display/core/display.h"
#include "display/display_fixtures.h"
#include "display/pictures/drums_picture.h"
#include "display/pictures/perc_picture.h"
#include "display/pictures/recording_view.h"
#include "display/pictures/sample_view.h"
#include "engine/telemetry.h"

namespace kelvo::display::visuals::line {
namespace drum_pictures_png_test {

// Renders sample pictures to PNG files and checks just enough to catch a blank one. The first test
// hands drawing functions to paint, which runs them on a colour canvas at twice the screen's size,
// writes the file and returns its bytes for anyLit. The second sends a whole State through Display
// and expands the grey result before writing it. Both fill their frames with made-up curves and
// hits, so the pictures need no audio engine, and both write to the same folder.
constexpr int kScale = 2;
constexpr int kW = 480 * kScale, kH = 240 * kScale;

// Goes two levels up from the executable, so a/b/program gives a/display_pages. Creating a folder
// that already exists is not an error, so calling this for each picture is fine; a real failure
// throws and fails the test.
std::filesystem::path outputFolder() {
    const std::filesystem::path folder =
        std::filesystem::path(TARVEL_EXE).parent_path().parent_path() / "display_pages";
    std::filesystem::create_directories(folder);
    return folder;
}

// A colour picture at twice the screen's size, painted by `draw`, written as name.png.
template <typename Draw>
std::vector<std::uint8_t> paint(const std::string& name, Draw draw) {
    // The buffer starts at zero, so pixels the drawing never touches stay black, which is what
    // anyLit relies on.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kW) * kH * 4, 0);
    RgbTarget target(rgba.data(), kW, kH, kW * 4, ScreenInk::COLOUR);
    auto canvas = std::make_unique<Canvas>();
    // The canvas keeps a plain pointer to a local target, so it must do its drawing before this
    // function returns.
    canvas->target = &target;
    canvas->scale = kScale;
    canvas->widthScale = kScale;
    draw(*canvas);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kW) * kH * 3);
    // Drops the fourth byte of each pixel, since the file is written from three: pixel 1 moves
    // from bytes 4 to 6 to bytes 3 to 5.
    for (std::size_t i = 0; i < static_cast<std::size_t>(kW) * kH; ++i)
        for (int c = 0; c < 3; ++c) rgb[3 * i + c] = rgba[4 * i + c];
    analysis::writePng((outputFolder() / (name + ".png")).string(), kW, kH, rgb);
    return rgb;
}

// One nonzero channel is enough, so this tells a blank picture from a painted one but says nothing
// about what was painted.
bool anyLit(const std::vector<std::uint8_t>& rgb) {
    for (std::uint8_t v : rgb)
        if (v != 0) return true;
    return false;
}

// A sine with a period of about 14 points whose amplitude falls from 0.7 to about 0.06 over the
// 120 points kit uses.
float trace(int i) { return 0.7f * std::sin(i * 0.45f) * std::exp(-i * 0.02f); }

DrumFrame kit(int firstModel, int shown) {
    // The frame keeps a pointer to this array and is returned by value, so a plain local would
    // dangle. Being static it is shared by the kits, which does no harm because each call writes
    // the same values.
    static float samples[120];
    for (int i = 0; i < 120; ++i) samples[i] = trace(i);
    DrumFrame f;
    f.shownPad = shown;
    f.trace = samples;
    for (int p = 0; p < 8; ++p) {
        DrumFrame::Pad& pad = f.pads[p];
        // Wraps within the 13 models: a first model of 0 gives 0 to 7, and 8 gives 8 to 12 and
        // then 0 to 2, so the two kits together show them all.
        pad.model = static_cast<std::uint8_t>((firstModel + p) % 13);
        pad.pitch = -12 + 3.0f * p;
        pad.decay = 0.2f + 0.1f * p;
        pad.tone = p / 7.0f;
        pad.level = 0.4f + 0.08f * p;
        // Pads 0, 3 and 6 are caught at 0.05, 0.14 and 0.23 seconds after a hit. The others get
        // age 9, and the lines below use that age to leave their velocity, ring and peak at 0.
        pad.age = p % 3 == 0 ? 0.05f + 0.03f * p : 9;
        pad.velocity = pad.age < 9 ? 0.9f : 0;
        pad.ring = pad.age < 9 ? 0.8f : 0;
        pad.peak = pad.age < 9 ? 0.7f : 0;
    }
    return f;
}

TEST(DrumPicturesPng, EveryDrumModelThePercDrumAndTheSamplerViewsAreWritten) {
    for (int k = 0; k < 2; ++k) {
        const DrumFrame f = kit(k * 8, k == 0 ? 2 : 4);
        const auto rgb = paint("drums_kit_" + std::to_string(k + 1), [&](Canvas& c) {
            drawPads(c, f);
            drawDrumScope(c, f, 8, 472, 222, 43.7f, 13.8f);
        });
        EXPECT_TRUE(anyLit(rgb));
    }

    for (int model : {0, 4, 8, 9, 10, 12}) {
        LineFrame line;
        line.percModel = static_cast<std::uint8_t>(model);
        line.macros = {0.4f, 0.7f, 0.6f, model == 10 ? 0.8f : 0.3f};
        line.noteAge = 0.06f;
        line.noteVelocity = 1;
        line.peak = 0.8f;
        const auto rgb = paint("perc_model_" + std::to_string(model), [&](Canvas& c) { drawPerc(c, line); });
        EXPECT_TRUE(anyLit(rgb));
    }

    auto view = std::make_unique<SampleView>();
    view->status = 2;
    view->frames = 96000;
    for (int i = 0; i < kSampleViewColumns; ++i) {
        // The envelope never exceeds 1, so 120 and -110 times it fit in a signed byte. At column 0
        // it is 0.3, which gives 36 and -33.
        const float env = std::exp(-i / 140.0f) * (0.3f + 0.7f * std::fabs(std::sin(i * 0.05f)));
        view->high[i] = static_cast<std::int8_t>(std::lround(120 * env));
        view->low[i] = static_cast<std::int8_t>(std::lround(-110 * env));
    }
    auto telemetry = std::make_unique<Telemetry>();
    telemetry->envelopeStages[0] = 2;
    telemetry->samplePlayheads[0] = {0.35f, 0.6f, -1, -1};
    Track track;
    track.engine = 10;
    track.sampleMode = 1;
    State state;
    // State holds plain pointers, so the track, the view and the telemetry have to live until the
    // last picture below is painted.
    state.overrideTrack = &track;
    state.sampleView = view.get();
    state.telemetry = telemetry.get();
    LineFrame line;
    line.macros = {0.1f, 0.3f, 0.5f, 0.85f};
    EXPECT_TRUE(anyLit(paint("sample_view_ready", [&](Canvas& c) { drawSample(c, state, line); })));
    auto missing = std::make_unique<SampleView>();
    missing->status = 3;
    state.sampleView = missing.get();
    line.macros = {0.8f, 0.2f, 0.6f, 0.2f};
    EXPECT_TRUE(anyLit(paint("sample_view_missing", [&](Canvas& c) { drawSample(c, state, line); })));
    // The state already points at this view, so changing its status in place is enough for the
    // next picture.
    missing->status = 1;
    EXPECT_TRUE(anyLit(paint("sample_view_loading", [&](Canvas& c) { drawSample(c, state, line); })));

    auto record = std::make_unique<RecordView>();
    record->active = true;
    record->recording = true;
    record->level = -14;
    record->threshold = -40;
    record->secondsLeft = 75.4f;
    record->frames = 34 * 48000;
    for (int i = 0; i < kOutlineColumns; ++i) {
        const float env = 0.2f + 0.8f * std::fabs(std::sin(i * 0.09f)) * std::fabs(std::sin(i * 0.013f));
        record->high[i] = static_cast<std::int8_t>(std::lround(118 * env));
        record->low[i] = static_cast<std::int8_t>(std::lround(-118 * env));
    }
    // Puts the filled view back after the two pictures that used an empty one.
    state.sampleView = view.get();
    EXPECT_TRUE(anyLit(paint("recording_view", [&](Canvas& c) { drawRecording(c, state, *record); })));
    // Reuses the same record for the armed picture. Its outline columns keep their values while
    // the frame count goes to 0.
    record->recording = false;
    record->armed = true;
    record->frames = 0;
    record->clipping = true;
    record->level = 0;
    EXPECT_TRUE(anyLit(paint("recording_view_armed", [&](Canvas& c) { drawRecording(c, state, *record); })));
}

}  // namespace drum_pictures_png_test
}  // namespace kelvo::display::visuals::line

namespace kelvo::display {
namespace drum_pictures_png_test {

// The grey screen through the whole renderer: a hit Drums track, a SAMPLER track with its
// Sample, and the same track recording.
TEST(DrumPicturesPng, TheRendererDrawsTheDrumsAndSamplerPagesOnTheGreyScreen) {
    auto project = test::newSong();
    project->tracks[2].engine = static_cast<std::uint8_t>(SynthKind::SAMPLER);
    project->tracks[2].scene = 0;  // the track's own picture, not a scene
    auto telemetry = std::make_unique<Telemetry>();
    // Marks pads 0, 3 and 6 as hit 0.04 seconds ago and leaves the rest untouched, so struck and
    // resting drums appear side by side.
    for (int p = 0; p < 8; p += 3) {
        telemetry->drumVoices[0][p] = 10 + p;
        telemetry->drumSeconds[0][p] = 0.04f;
        telemetry->drumVelocities[0][p] = 1;
        telemetry->drumEnvelopes[0][p] = 0.9f;
        telemetry->drumPeaks[0][p] = 0.8f;
    }
    auto sample = std::make_unique<SampleView>();
    sample->status = 2;
    for (int i = 0; i < kSampleViewColumns; ++i) {
        const float env = std::exp(-i / 120.0f);
        sample->high[i] = static_cast<std::int8_t>(std::lround(120 * env));
        sample->low[i] = static_cast<std::int8_t>(std::lround(-120 * env));
    }
    auto record = std::make_unique<RecordView>();
    record->active = record->recording = true;
    record->frames = 12 * 48000;
    record->secondsLeft = 48;
    record->level = -12;
    for (int i = 0; i < kOutlineColumns; ++i) record->high[i] = 90, record->low[i] = -90;

    const std::filesystem::path folder =
        std::filesystem::path(TARVEL_EXE).parent_path().parent_path() / "display_pages";
    std::filesystem::create_directories(folder);
    const struct {
        const char* name;
        int track;
        bool recording;
    } shots[] = {{"sound_drums_hit", 0, false}, {"sound_sampler", 2, false}, {"sound_recording", 2, true}};
    for (const auto& shot : shots) {
        // A new Display for each shot keeps anything left from the previous render out of the next
        // picture.
        auto d = std::make_unique<Display>();
        State s;
        s.project = project.get();
        s.telemetry = telemetry.get();
        s.track = shot.track;
        s.sampleView = sample.get();
        // The last two shots share a track and a sample; this pointer alone tells the renderer to
        // show the recording.
        s.recordView = shot.recording ? record.get() : nullptr;
        // Stops the test on a failed render, since the checks and the file below would then use
        // meaningless pixels.
        ASSERT_TRUE(d->render(s)) << shot.name;
        // The picture area holds the drawing: far more than the outline of a box.
        EXPECT_GT(test::litIn(d->pixels(), 240, 12, 60, 468, 184), 3000) << shot.name;
        std::vector<std::uint8_t> grey(480 * 240), rgb(480 * 240 * 3);
        Display::expandGray8(d->pixels(), 480, 240, grey.data(), 480);
        // The writer is given three bytes per pixel, so the grey value is repeated in each
        // channel.
        for (std::size_t i = 0; i < grey.size(); ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = grey[i];
        analysis::writePng((folder / (std::string(shot.name) + ".png")).string(), 480, 240, rgb);
    }
}

}  // namespace drum_pictures_png_test
}  // namespace kelvo::display
