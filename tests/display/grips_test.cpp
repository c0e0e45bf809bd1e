// The SAMPLER's screen handles: which one lies under the pointer and what a drag sets.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "display/core/display.h"
#include "display/pages/page_insets.h"
#include "display/pictures/sample_view.h"

namespace kelvo::display {
namespace grips_test {

// Checks pointer handling on the sampler picture by converting picture points to view pixels and
// asking the display what lies there. The fixture's state points at its own track and sample view,
// so a test that edits either changes what the next call sees. Both at and value go through
// toView, which repeats the display's placement of the picture, so a layout change there has to be
// made here too. Expected values mix positions along the sample with ones measured inside the
// region.
struct GripFixture : ::testing::Test {
    std::unique_ptr<Display> display = std::make_unique<Display>();
    std::unique_ptr<SampleView> view = std::make_unique<SampleView>();
    std::unique_ptr<RecordView> record = std::make_unique<RecordView>();
    Track track;
    State state;

    void SetUp() override {
        track.engine = static_cast<std::uint8_t>(SynthKind::SAMPLER);
        track.engineParams = {0.2f, 0.0f, 0.0f, 0.8f};
        view->status = 2;
        state.overrideTrack = &track;
        state.sampleView = view.get();
    }
    // View pixel of a point of the full-screen picture, for a 480 x 240 view.
    void toView(float px, float py, float& x, float& y) const {
        const visuals::Box b = visuals::contentBox(state, pictureKind(track));
        // The content box is scaled to fit 472 by 198 pixels and centred there, with that area's
        // corner at (4, 4). The smaller ratio wins, so one axis may keep spare room.
        const float z = std::min(198 / b.height, 472 / b.width);
        x = px * z + (472 - b.width * z) / 2 + 4 - b.x * z;
        y = py * z + (198 - b.height * z) / 2 + 4 - b.y * z;
    }
    ScreenGrip at(float px, float py) const {
        float x, y;
        toView(px, py, x, y);
        return display->gripAt(state, 480, 240, x, y);
    }
    float value(ScreenGrip g, float px, float py) const {
        float x, y;
        toView(px, py, x, y);
        return display->gripValue(state, g, 480, 240, x, y);
    }
    static float column(float v) { return 12 + 456 * v; }
};

TEST_F(GripFixture, StartAndEndMarkersAreGrabbed) {
    EXPECT_EQ(at(column(0.2f) - 2, 150), ScreenGrip::Start);
    EXPECT_EQ(at(column(0.8f) + 3, 150), ScreenGrip::End);
    EXPECT_EQ(at(column(0.5f), 150), ScreenGrip::None);
    EXPECT_EQ(at(column(0.2f), 210), ScreenGrip::None);  // below the waveform
}

TEST_F(GripFixture, WithTheLoopOffTheInnerSideOfTheStartInTheLowerHalfIsTheLoop) {
    // Loop 0 lies exactly on the start, so both handles share x = 103.2. Height and side decide:
    // only the lower half just inside the region yields the loop.
    EXPECT_EQ(at(column(0.2f) + 3, 150), ScreenGrip::Loop);
    EXPECT_EQ(at(column(0.2f) + 3, 80), ScreenGrip::Start);
    EXPECT_EQ(at(column(0.2f) - 3, 150), ScreenGrip::Start);
}

TEST_F(GripFixture, TiesBetweenStartAndEndGoToTheEnd) {
    track.engineParams = {0.5f, 0.0f, 0.0f, 0.5f};
    EXPECT_EQ(at(column(0.5f) + 2, 80), ScreenGrip::End);
}

TEST_F(GripFixture, AReversedRegionMirrorsTheLoop) {
    track.engineParams = {0.8f, 0.5f, 0.0f, 0.2f};
    track.sampleMode = 1;
    EXPECT_EQ(at(column(0.5f), 150), ScreenGrip::Loop);
    // The loop is a fraction of the way from start to end, even when the end is smaller: (0.35 -
    // 0.8) / (0.2 - 0.8) = 0.75. The start at the same pointer is simply 0.35.
    EXPECT_NEAR(value(ScreenGrip::Loop, column(0.35f), 150), 0.75f, 1e-3);
    EXPECT_NEAR(value(ScreenGrip::Start, column(0.35f), 150), 0.35f, 1e-3);
    EXPECT_EQ(value(ScreenGrip::Start, -500, 150), 0.0f);
}

TEST_F(GripFixture, TheFadeHandleLiesBeforeTheEndInTheUpperHalf) {
    track.engineParams = {0.0f, 0.0f, 0.5f, 1.0f};  // fade length 0.25 before the end
    EXPECT_EQ(at(column(0.75f), 49), ScreenGrip::Fade);
    EXPECT_NEAR(value(ScreenGrip::Fade, column(0.75f), 49), 0.5f, 1e-3);
}

TEST_F(GripFixture, TheThresholdStripWhileRecording) {
    record->active = true;
    state.recordView = record.get();
    EXPECT_EQ(at(450, 120), ScreenGrip::Threshold);
    EXPECT_EQ(at(300, 120), ScreenGrip::None);
    // From -60 at row 182 to -30 at row 125 is 57 rows, a slope that would reach 0 at row 68, so
    // row 40 is held at 0. Below the scale, -60 holds for a little before the value drops to -90.
    EXPECT_EQ(value(ScreenGrip::Threshold, 450, 190), -90.0f);
    EXPECT_NEAR(value(ScreenGrip::Threshold, 450, 182), -60.0f, 1e-3);
    EXPECT_NEAR(value(ScreenGrip::Threshold, 450, 184), -60.0f, 1e-3);
    EXPECT_NEAR(value(ScreenGrip::Threshold, 450, 125), -30.0f, 1e-3);
    EXPECT_EQ(value(ScreenGrip::Threshold, 450, 40), 0.0f);
}

TEST_F(GripFixture, NoGripWhereTheHandlesAreNotShown) {
    float x, y;
    toView(column(0.2f), 150, x, y);
    EXPECT_EQ(display->gripAt(state, 7, 240, x, y), ScreenGrip::None);
    EXPECT_EQ(display->gripAt(state, 480, 3, x, y), ScreenGrip::None);
    State other = state;
    other.page = 6;
    EXPECT_EQ(display->gripAt(other, 480, 240, x, y), ScreenGrip::None);
    other.page = kPageFx;
    EXPECT_EQ(display->gripAt(other, 480, 240, x, y), ScreenGrip::None);
    track.scene = 9;
    EXPECT_EQ(display->gripAt(state, 480, 240, x, y), ScreenGrip::None);
    // Restored before the kind changes, otherwise the scene alone would explain the next None.
    track.scene = 0;
    track.kind = static_cast<std::uint8_t>(TrackKind::DRUMS);
    EXPECT_EQ(display->gripAt(state, 480, 240, x, y), ScreenGrip::None);
    track.kind = 0;
    view->status = 1;
    EXPECT_EQ(display->gripAt(state, 480, 240, x, y), ScreenGrip::None);
    EXPECT_EQ(display->gripAt(state, 480, 240, std::nanf(""), y), ScreenGrip::None);
}

TEST_F(GripFixture, ALargerViewMapsThroughTheFit) {
    float x, y;
    toView(column(0.2f) - 2, 150, x, y);
    // 1000 x 240: same scale, 260 columns of margin on each side.
    EXPECT_EQ(display->gripAt(state, 1000, 240, x + 260, y), ScreenGrip::Start);
    // Twice the size in both directions doubles the whole 480 x 240 layout, margins included, so
    // the pointer simply doubles.
    EXPECT_EQ(display->gripAt(state, 960, 480, 2 * x, 2 * y), ScreenGrip::Start);
}

}  // namespace grips_test
}  // namespace kelvo::display
