// One screen frame against a fake view: colour painted at the view's size and skipped when
// nothing moved, a mono switch repainting, the grey picture at scale 1 and 2.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/screen_presenter.h"
#include "sound/new_song.h"

namespace kelvo::app {
namespace screen_presenter_test {

// Runs whole frames through ScreenPresenter on a fake surface that hands out memory and counts
// what is shown. A call to present builds a display state, readable afterwards through lastState,
// then paints in colour or grey into a buffer from the surface and asks for it to be shown, unless
// the frame can be skipped. Skipping depends on what the presenter remembers of the last paint, so
// the order of the calls within a test matters.
struct Surface : ScreenSurface {
    std::pair<int, int> size{480, 240};
    double scale = 1;
    bool colour = false;
    std::vector<std::uint8_t> buffer;
    int colourShows = 0, grayShows = 0;
    int lastWidth = 0, lastHeight = 0;
    std::pair<int, int> backingPixels() override { return size; }
    double backingScale() override { return scale; }
    bool showsColourBuffer() override { return colour; }
    std::uint8_t* colourBuffer(int w, int h) override {
        // Sized and zeroed anew at each request; a pointer from an earlier request may dangle once
        // the vector grows.
        buffer.assign(std::size_t(w) * std::size_t(h) * 4, 0);
        lastWidth = w;
        lastHeight = h;
        return buffer.data();
    }
    std::uint8_t* grayBuffer(int w, int h) override {
        buffer.assign(std::size_t(w) * std::size_t(h), 0);
        lastWidth = w;
        lastHeight = h;
        return buffer.data();
    }
    void showColourBuffer() override {
        // Read back through showsColourBuffer, which is how the presenter learns which kind of
        // frame the view holds.
        colour = true;
        ++colourShows;
    }
    void showGrayBuffer() override {
        colour = false;
        ++grayShows;
    }
    std::size_t frameBytes() const override { return buffer.size(); }
    void fadeContent(double seconds) override { fadeSeconds = seconds; }
    void stopContentFade() override { fadeSeconds = 0; }
    // No clock runs here: a fade lasts until stopContentFade sets the length to 0.
    bool fading() const override { return fadeSeconds > 0; }
    double fadeSeconds = 0;
};

// GoogleTest builds a fresh fixture for each test, so no painted frame carries over from one to
// the next.
struct Fixture : ::testing::Test {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    std::unique_ptr<ScreenPresenter> presenter = std::make_unique<ScreenPresenter>();
    Surface surface;
    void SetUp() override { makeProject(state->project); }
    // The answer is known only after a frame has been presented, so this call also leaves one
    // painted frame behind; the first test counts it as its colour show 1.
    bool paintsColour() {
        presenter->present(*state, surface, true, 1.0);
        return display::Display::paints(presenter->lastState());
    }
};

TEST_F(Fixture, AColourFrameIsPaintedAtTheViewsSizeAndSkippedWhenNothingMoved) {
    if (!paintsColour()) GTEST_SKIP() << "the new song's SOUND page paints in grey";
    EXPECT_EQ(surface.colourShows, 1);
    EXPECT_EQ(surface.lastWidth, 480);
    EXPECT_EQ(presenter->paintedPixels(), (std::pair<int, int>{480, 240}));
    // The same clock: the animation does not advance, nothing is painted.
    presenter->present(*state, surface, false, 1.0);
    EXPECT_EQ(surface.colourShows, 1);
    // Mono ink differs from the last paint: painted even though nothing moved.
    presenter->mono = true;
    presenter->present(*state, surface, false, 1.0);
    EXPECT_EQ(surface.colourShows, 2);
    // A new size repaints too.
    surface.size = {960, 480};
    presenter->present(*state, surface, false, 1.0);
    EXPECT_EQ(surface.colourShows, 3);
    EXPECT_EQ(surface.lastWidth, 960);
}

TEST_F(Fixture, TheGreyPictureFollowsTheBackingScale) {
    // A page above MIX shows no colour picture: the grey renderer draws it.
    presenter->scaleOverride = 0;
    surface.scale = 2;
    state->telemetry = Telemetry{};
    ScreenPicture grey{7, 0};
    presenter->present(*state, surface, false, 1.0, grey);
    if (display::Display::paints(presenter->lastState())) GTEST_SKIP() << "page 7 paints in colour";
    EXPECT_EQ(presenter->scale(), 2);
    // 480 × 2 = 960. The surface still reports 480 × 240 as its size, so the grey buffer's size
    // comes from the scale and not from backingPixels.
    EXPECT_EQ(surface.lastWidth, 960);
    EXPECT_EQ(surface.lastHeight, 480);
    EXPECT_EQ(surface.grayShows, 1);
    // Unchanged: no upload.
    presenter->present(*state, surface, false, 1.0, grey);
    EXPECT_EQ(surface.grayShows, 1);
    // Moved to a standard screen: 480 × 240 and one full frame.
    surface.scale = 1;
    presenter->present(*state, surface, false, 1.0, grey);
    EXPECT_EQ(presenter->scale(), 1);
    EXPECT_EQ(surface.lastWidth, 480);
    EXPECT_EQ(surface.grayShows, 2);
    // While the view shows a colour frame, the grey path is forced.
    surface.colour = true;
    presenter->present(*state, surface, false, 1.0, grey);
    EXPECT_EQ(surface.grayShows, 3);
}

TEST_F(Fixture, AFrameTimeFarFromNowIsIgnored) {
    presenter->clockStart = 10;
    presenter->frameTime = 11.05;
    presenter->present(*state, surface, true, 11.0);
    // 11.05 is only 0.05 s from now, so it is used: 11.05 − 10 = 1.05. A frame time of 12 is a
    // whole second off, so now counts instead: 11 − 10 = 1.
    EXPECT_NEAR(presenter->lastState().clock, 1.05, 1e-9);
    presenter->frameTime = 12;
    presenter->present(*state, surface, true, 11.0);
    EXPECT_NEAR(presenter->lastState().clock, 1.0, 1e-9);
    EXPECT_EQ(presenter->frameTime, 0) << "consumed";
}

TEST_F(Fixture, TheFilterEnvelopeVariantShowsAsTheAmplitudeEnvelope) {
    Track& t = state->project.tracks[0];
    // Both times differ from the amplitude envelope's own, so the checks can tell which envelope
    // was copied into the override track.
    t.filterAttack = 0.5f;
    t.filterRelease = 2.5f;
    presenter->present(*state, surface, true, 1.0, {display::kPageEnv, 1});
    const display::State& shown = presenter->lastState();
    ASSERT_NE(shown.overrideTrack, nullptr);
    EXPECT_EQ(shown.overrideTrack->attack, 0.5f);
    EXPECT_EQ(shown.overrideTrack->release, 2.5f);
    EXPECT_EQ(state->project.tracks[0].attack, 0.005f) << "the song is not touched";
}

TEST_F(Fixture, TheFrameCarriesThePicturesMarksAndInLockModeTheFirstSelectedStep) {
    state->step = 3;
    ScreenPicture picture;
    picture.page = display::kPageFilter;
    picture.focusedKnob = 1;
    picture.colourMask = 0b0101;
    presenter->present(*state, surface, true, 1.0, picture);
    EXPECT_EQ(presenter->lastState().page, display::kPageFilter);
    EXPECT_EQ(presenter->lastState().focusedKnob, 1);
    EXPECT_EQ(presenter->lastState().colourMask, 0b0101);
    EXPECT_FALSE(presenter->lastState().lockMode);
    EXPECT_EQ(presenter->lastState().step, 3);
    presenter->lockMode = true;
    presenter->lockStep = 12;
    presenter->present(*state, surface, true, 1.1, picture);
    EXPECT_TRUE(presenter->lastState().lockMode);
    // The state's step is still 3; in lock mode lockStep takes its place in the frame.
    EXPECT_EQ(presenter->lastState().step, 12);
}

TEST_F(Fixture, ItsOwnedBytesAreMeasured) {
    presenter->present(*state, surface, true, 1.0);
    // Greater than the size less one means at least the size of the Display itself.
    EXPECT_GT(presenter->ownedBytes(surface), sizeof(display::Display) - 1);
}

}  // namespace screen_presenter_test
}  // namespace kelvo::app
