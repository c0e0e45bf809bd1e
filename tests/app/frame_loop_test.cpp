// The display frame with an injected clock: its order of work, the quiet frames that slow the
// loop and the change that wakes it, and the deadlines the frame timer is armed at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/frame_loop.h"

namespace kelvo::app {
namespace frame_loop_test {

// Stands in for the window: each piece of work appends its name to calls, so a test can compare
// the exact order. The four const queries answer from the flags and record nothing. The flags
// start as a shown window with nothing pending, changing or moving, which makes every frame a
// quiet one until a test sets a flag.
struct Host : FrameHost {
    std::vector<std::string> calls;
    bool shown = true, pendingRefresh = false, pendingViewport = false, changes = false, moving = false;
    void perfFrame() override { calls.push_back("perf"); }
    bool refreshPending() const override { return pendingRefresh; }
    bool viewportPending() const override { return pendingViewport; }
    void refresh() override { calls.push_back("refresh"); }
    void refreshViewport() override { calls.push_back("viewport"); }
    bool windowShown() const override { return shown; }
    void readTelemetry() override { calls.push_back("telemetry"); }
    void updatePlayheads() override { calls.push_back("playheads"); }
    void pollScreenHover() override { calls.push_back("hover"); }
    // Both recorded work and an answer: the returned flag tells the loop whether the screen
    // changed, which ends a quiet run.
    bool presentScreen() override {
        calls.push_back("present");
        return changes;
    }
    void pollTip() override { calls.push_back("tip"); }
    bool active() const override { return moving; }
};

TEST(FrameLoop, OneFrameRunsItsStepsInOrder) {
    Host host;
    host.pendingRefresh = true;
    FrameLoop loop;
    loop.frame(host, 0);
    // No "viewport" entry appears, because pendingViewport stays false here.
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"perf", "refresh", "telemetry", "playheads", "hover", "present", "tip"}));
}

TEST(FrameLoop, AHiddenWindowGetsOnlyThePerfHookAndThePendingRefresh) {
    Host host;
    host.shown = false;
    host.pendingRefresh = true;
    FrameLoop loop;
    // 200 frames is more than twice the 90 quiet frames a shown window may have, so counting
    // hidden frames would trip the slow check below. The fake refresh never clears pendingRefresh,
    // so each frame records two calls: 200 × 2 = 400.
    for (int i = 0; i < 200; ++i) loop.frame(host, i / 60.0);
    EXPECT_EQ(host.calls.size(), 400u);
    EXPECT_EQ(host.calls[0], "perf");
    EXPECT_EQ(host.calls[1], "refresh");
    EXPECT_FALSE(loop.slow()) << "nothing is counted while hidden";
}

TEST(FrameLoop, TheNinetyFirstQuietFrameSlowsTheLoop) {
    Host host;
    FrameLoop loop;
    double now = 100;
    for (int i = 0; i < 90; ++i) {
        loop.frame(host, now);
        // Asked after the frame, so the interval reflects the count that this frame has just left.
        // Each call comes on the deadline before it, up to rounding.
        EXPECT_NEAR(loop.nextDeadline(now) - now, 1 / 60.0, 1e-9) << "frame " << i + 1;
        now += 1 / 60.0;
    }
    EXPECT_FALSE(loop.slow()) << "exactly 90 quiet frames leave the rate alone";
    loop.frame(host, now);
    EXPECT_TRUE(loop.slow());
    EXPECT_EQ(loop.quietFrames(), 91);
    EXPECT_NEAR(loop.nextDeadline(now) - now, 1 / 30.0, 1e-9) << "the next frame comes a slow interval on";
    loop.frame(host, now + 1 / 30.0);
    EXPECT_EQ(loop.quietFrames(), 92) << "the count goes on while quiet";
}

TEST(FrameLoop, AChangeOrMovementWakesTheLoopOnThatFrame) {
    // One pass per wake source: first a changed screen with nothing moving, then movement with an
    // unchanged screen. Either must be enough alone.
    for (const bool byChange : {true, false}) {
        Host host;
        FrameLoop loop;
        double now = 0;
        for (int i = 0; i < 95; ++i) loop.frame(host, now += 1 / 60.0);
        ASSERT_TRUE(loop.slow());
        host.changes = byChange;
        host.moving = !byChange;
        loop.frame(host, now += 1 / 30.0);
        EXPECT_FALSE(loop.slow()) << byChange;
        EXPECT_EQ(loop.quietFrames(), 0);
        EXPECT_NEAR(loop.nextDeadline(now) - now, 1 / 60.0, 1e-9);
    }
}

TEST(FrameLoop, AWakeRequestBringsTheFullRateBack) {
    Host host;
    FrameLoop loop;
    // 91 is the smallest count that slows the loop.
    for (int i = 0; i < 91; ++i) loop.frame(host, i / 60.0);
    ASSERT_TRUE(loop.slow());
    loop.wake();
    EXPECT_FALSE(loop.slow());
    EXPECT_EQ(loop.quietFrames(), 0);
    EXPECT_EQ(loop.frameTime(), 0) << "a timer offers no frame time";
}

TEST(FrameLoop, DeadlinesStayOnTheGridWhenAFrameIsLate) {
    FrameLoop loop;
    const double first = loop.nextDeadline(10);
    EXPECT_NEAR(first, 10 + 1 / 60.0, 1e-9);
    // Late by a third of a frame: the next deadline is the next grid line, not a frame from now.
    const double late = first + 1 / 180.0;
    // In units of 1/180 s after 10, the first deadline is 3, the late call comes at 4 and the next
    // grid line is 6. The wait is therefore 1/90 s, not a full 1/60.
    EXPECT_NEAR(loop.nextDeadline(late), 10 + 2 / 60.0, 1e-9);
    // A clock that jumped (a sleep) starts a new grid.
    EXPECT_NEAR(loop.nextDeadline(1e12), 1e12 + 1 / 60.0, 1e-3);
}

}  // namespace frame_loop_test
}  // namespace kelvo::app
