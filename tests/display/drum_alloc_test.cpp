// The Drums, PERC, sample and recording pictures draw without touching the heap.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "display/core/canvas.h"
#include "display/display_fixtures.h"
#include "display/motion/motion.h"
#include "display/pictures/drums_picture.h"
#include "display/pictures/perc_picture.h"
#include "display/pictures/recording_view.h"
#include "display/pictures/sample_view.h"
#include "engine/telemetry.h"
#include "support/alloc_counter.h"

namespace kelvo::display::visuals::line {
namespace drum_alloc_test {

// Everything that needs the heap is built first, then one AllocationScope covers all the drawing,
// so a single allocation in any of these pictures fails the test. The data is filled in to make
// the pictures do real work: sounding Pads, a loaded sample and a running recording.
TEST(DrumAllocation, PicturesAllocateNothing) {
    std::vector<std::uint8_t> rgba(960 * 480 * 4, 0);
    RgbTarget target(rgba.data(), 960, 480, 960 * 4, ScreenInk::COLOUR);
    auto canvas = std::make_unique<Canvas>();
    canvas->target = &target;
    // Two pixels per unit turn the 960 x 480 target into a canvas of 480 x 240 units.
    canvas->scale = canvas->widthScale = 2;
    auto project = display::test::newSong();
    auto telemetry = std::make_unique<Telemetry>();
    auto motion = std::make_unique<MotionSnapshot>();
    auto sample = std::make_unique<SampleView>();
    auto record = std::make_unique<RecordView>();
    sample->status = 2;
    for (int i = 0; i < kSampleViewColumns; ++i)
        sample->high[i] = static_cast<std::int8_t>(i % 100), sample->low[i] = -50;
    record->active = record->recording = true;
    record->frames = 30 * 48000;
    record->secondsLeft = 75;
    for (int p = 0; p < 8; ++p) {
        telemetry->drumVoices[0][p] = 1 + p;
        telemetry->drumSeconds[0][p] = 0.05f * p;
        telemetry->drumVelocities[0][p] = 1;
        telemetry->drumEnvelopes[0][p] = 0.7f;
        motion->drums.age[p] = 0.04f * p;
        motion->drums.velocity[p] = 1;
        motion->drums.ring[p] = 0.8f;
    }
    telemetry->envelopeStages[1] = 1;
    telemetry->samplePlayheads[1] = {0.2f, 0.5f, -1, -1};
    State drums;
    drums.project = project.get();
    drums.telemetry = telemetry.get();
    drums.lockMode = true;
    // The copy is made before the loop below sets drums.motion, so the sample and recording
    // pictures run with the State's default motion.
    State sampler = drums;
    sampler.track = 1;
    sampler.sampleView = sample.get();
    LineFrame perc;
    perc.percModel = 3;
    perc.macros = {0.5f, 0.8f, 0.5f, 0.6f};
    perc.noteAge = 0.05f;
    perc.noteVelocity = 1;

    // Without a motion drumFrame takes the hits from the Telemetry, with one it takes them from
    // there, so both sources are covered.
    const MotionSnapshot* motions[2] = {nullptr, motion.get()};
    kelvo::test::AllocationScope scope;
    for (const MotionSnapshot* m : motions) {
        drums.motion = m;
        const DrumFrame f = drumFrame(drums);
        drawPads(*canvas, f);
        drawDrumScope(*canvas, f, 8, 472, 222, 43.7f, 13.8f);
    }
    // Models 0 to 12 are each drawn once; the frame is left at model 12 when drawSample receives
    // it.
    for (int model = 0; model < 13; ++model) {
        perc.percModel = static_cast<std::uint8_t>(model);
        drawPerc(*canvas, perc);
    }
    drawSample(*canvas, sampler, perc);
    drawRecording(*canvas, sampler, *record);
    EXPECT_EQ(scope.count(), 0u);
}

}  // namespace drum_alloc_test
}  // namespace kelvo::display::visuals::line
