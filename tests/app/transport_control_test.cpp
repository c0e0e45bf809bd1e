// The workspace transport: the loop goes to the engine only when it changed, playing from a Song
// step, placing the playhead, Rewind and Forward between Markers, and the real engine playing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/transport_control.h"
#include "engine/engine.h"
#include "model/arena.h"
#include "sound/new_song.h"

namespace kelvo::app {
namespace transport_control_test {

struct FakeEngine : TransportEngine {
    std::vector<EngineLoop> loops;
    std::vector<int> plays;
    int submits = 0;
    bool accepts = true;
    void setLoop(const EngineLoop& loop) override { loops.push_back(loop); }
    bool submitProject(const Project&) override { return ++submits, accepts; }
    void playFrom(int step) override { plays.push_back(step); }
};

struct FakeHost : TransportHost {
    FakeEngine engine;
    bool audio = true;
    std::vector<std::string> calls;
    ControllerState* state = nullptr;
    TransportEngine* transportEngine() override { return audio ? &engine : nullptr; }
    // Leaving the Draft mode closes it, so the touch's edit then closes as an ordinary one.
    void leaveMode() override {
        calls.push_back("leaveMode");
        state->modeActive = false;
    }
    void setFollowPlayback(bool on) override { calls.push_back(on ? "follow" : "unfollow"); }
    void parkRollStep(int step) override { calls.push_back("park " + std::to_string(step)); }
    void pressStop() override { calls.push_back("stop"); }
    void refresh() override { calls.push_back("refresh"); }
};

struct TransportRig {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    FakeHost host;
    Transport transport{*state, host};
    TransportRig() {
        state->resetSelection();
        makeProject(state->project);
        host.state = state.get();
    }
    void markers(std::initializer_list<std::uint32_t> steps) {
        for (std::uint32_t at : steps) ASSERT_TRUE(addMarker(state->project, at, "M"));
    }
    void playingAt(int step, double phase = 0, int countSteps = 0) {
        state->telemetry.playing = true;
        state->telemetry.step = step;
        state->telemetry.stepPhase = phase;
        state->telemetry.countSteps = countSteps;
    }
};

bool sameLoop(const EngineLoop& a, const EngineLoop& b) {
    return a.enabled == b.enabled && a.begin == b.begin && a.end == b.end;
}

TEST(LoopSync, SendsOnlyWhenTheLoopChanged) {
    TransportRig rig;
    Project& p = rig.state->project;
    p.loopFrom = 16;
    p.loopTo = 48;
    EXPECT_TRUE(rig.transport.syncLoop(false));
    ASSERT_EQ(rig.host.engine.loops.size(), 1u);
    EXPECT_TRUE(sameLoop(rig.host.engine.loops[0], EngineLoop{true, 16, 48}));
    // Every tick asks again; nothing changed, nothing is sent.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(rig.transport.syncLoop(false));
    EXPECT_EQ(rig.host.engine.loops.size(), 1u);
    // A changed end, then the Loop switch off: each sent once.
    p.loopTo = 64;
    EXPECT_TRUE(rig.transport.syncLoop(false));
    EXPECT_FALSE(rig.transport.syncLoop(false));
    rig.transport.toggleLoop();
    EXPECT_FALSE(rig.state->loopOn);
    ASSERT_EQ(rig.host.engine.loops.size(), 3u);
    EXPECT_FALSE(rig.host.engine.loops[2].enabled);
    // Forced, it goes again though it is the same.
    EXPECT_TRUE(rig.transport.syncLoop(true));
    EXPECT_EQ(rig.host.engine.loops.size(), 4u);
}

TEST(LoopSync, FirstSyncSendsOnlyWhatDiffersFromTheInitialLoop) {
    // The initial remembered loop is enabled 0..0; a loop that resolves to exactly that is not sent.
    FakeEngine engine;
    LoopSync sync;
    auto song = std::make_unique<Project>();
    Project& p = *song;
    EXPECT_TRUE(sync.sync(&engine, p, true, false));  // resolves to none: disabled differs
    EXPECT_FALSE(sync.sync(&engine, p, true, false));
    EXPECT_FALSE(sync.sync(nullptr, p, true, true));  // no engine, nothing to send to
}

TEST(LoopSync, ANewEngineAlwaysReceivesTheLoop) {
    FakeEngine first, second;
    LoopSync sync;
    auto song = std::make_unique<Project>();
    Project& p = *song;
    p.loopFrom = 8;
    p.loopTo = 24;
    EXPECT_TRUE(sync.sync(&first, p, true, false));
    EXPECT_FALSE(sync.sync(&first, p, true, false));
    EXPECT_TRUE(sync.sync(&second, p, true, false));
    EXPECT_EQ(second.loops.size(), 1u);
}

TEST(LoopSync, MarkersGiveTheFirstSectionWhenNoLoopIsSet) {
    TransportRig rig;
    rig.markers({32, 96});
    const EngineLoop loop = LoopSync::resolved(rig.state->project, true);
    EXPECT_TRUE(loop.enabled);
    EXPECT_EQ(loop.begin, 0);
    EXPECT_EQ(loop.end, 32);
    EXPECT_FALSE(LoopSync::resolved(rig.state->project, false).enabled);
}

TEST(Transport, PlayFromStepLeavesModesSubmitsAndPlays) {
    TransportRig rig;
    ControllerState& s = *rig.state;
    s.modeActive = true;
    s.pendingSubmit = true;
    s.beginEdit();
    s.touchActive = true;
    rig.transport.playFromStep(-7);
    EXPECT_TRUE(s.playing);
    EXPECT_FALSE(s.touchActive);
    EXPECT_FALSE(s.gesture) << "the open knob touch's edit is closed";
    EXPECT_FALSE(s.pendingSubmit);
    EXPECT_EQ(rig.host.engine.submits, 1);
    EXPECT_EQ(rig.host.engine.plays, (std::vector<int>{0}));
    EXPECT_EQ(rig.host.engine.loops.size(), 1u) << "the loop is forced along";
    EXPECT_EQ(rig.host.calls, (std::vector<std::string>{"leaveMode", "follow", "refresh"}));

    // A refused submit stays pending; without audio only the state changes.
    s.pendingSubmit = true;
    rig.host.engine.accepts = false;
    rig.transport.playFromStep(40);
    EXPECT_TRUE(s.pendingSubmit);
    EXPECT_EQ(rig.host.engine.plays.back(), 40);
    rig.host.audio = false;
    s.playing = false;
    rig.transport.playFromStep(12);
    EXPECT_TRUE(s.playing);
    EXPECT_EQ(rig.host.engine.plays.size(), 2u);
}

TEST(Transport, PlaceThePlayheadOnTheRoll) {
    TransportRig rig;
    ControllerState& s = *rig.state;
    const int last = s.rollSteps() - 1;
    rig.transport.placePlayhead(10'000);
    EXPECT_EQ(rig.host.calls, (std::vector<std::string>{"park " + std::to_string(last), "refresh"}));
    rig.host.calls.clear();
    rig.transport.placePlayhead(-3);
    EXPECT_EQ(rig.host.calls.front(), "park 0");
    // While playing it plays from the Song step under the roll step.
    rig.playingAt(0);
    rig.transport.placePlayhead(5);
    EXPECT_EQ(rig.host.engine.plays, (std::vector<int>{5 + s.rollOrigin()}));
}

TEST(Transport, RewindAndForwardBetweenMarkers) {
    struct Case {
        double position;
        int countSteps;
        bool forward;
        std::vector<int> plays;
    };
    // Markers at 0, 32 and 64.
    const std::vector<Case> cases = {
        {40, 0, false, {32}},    // later in a section: its start
        {33, 0, false, {0}},     // within 2 Steps of a Marker: the one before
        {1, 0, false, {0}},      // just after the Marker at 0: from 0
        {64.5, 0, false, {32}},  // just after the last
        {40, 0, true, {64}},     // the next Marker
        {70, 0, true, {}},       // after the last: nothing
        {36, 4, false, {0}},     // the count-in does not count: position 32
        {31.5, 0, true, {32}},
    };
    for (const Case& c : cases) {
        TransportRig rig;
        rig.markers({0, 32, 64});
        rig.playingAt(int(c.position), c.position - int(c.position), c.countSteps);
        rig.transport.skip(c.forward);
        EXPECT_EQ(rig.host.engine.plays, c.plays) << c.position << (c.forward ? " forward" : " rewind");
    }
}

TEST(Transport, StoppedRewindPressesStopAndForwardDoesNothing) {
    TransportRig rig;
    rig.markers({16});
    rig.transport.skip(true);
    EXPECT_TRUE(rig.host.calls.empty());
    rig.transport.skip(false);
    EXPECT_EQ(rig.host.calls, (std::vector<std::string>{"stop"}));
    EXPECT_TRUE(rig.host.engine.plays.empty());
}

TEST(Transport, MarkerSearch) {
    auto song = std::make_unique<Project>();
    Project& p = *song;
    EXPECT_EQ(markerFrom(p, 10, 1), -1);
    EXPECT_EQ(markerFrom(p, 10, 0), -1);
    ASSERT_TRUE(addMarker(p, 16, "A"));
    ASSERT_TRUE(addMarker(p, 48, "B"));
    EXPECT_EQ(markerFrom(p, 16, 0), 0);
    EXPECT_EQ(markerFrom(p, 15.9999999999, 0), 0) << "a hair before still counts as on it";
    EXPECT_EQ(markerFrom(p, 15, 0), -1);
    EXPECT_EQ(markerFrom(p, 16, 1), 1);
    EXPECT_EQ(markerFrom(p, 15, 1), 0);
    EXPECT_EQ(markerFrom(p, 48, 1), -1);
    EXPECT_EQ(markerFrom(p, 1000, -3), 1);
}

// The real engine behind the transport: playing from a step starts it, as its telemetry shows.
class EngineTransport : public TransportEngine {
public:
    explicit EngineTransport(Engine& e) : engine_(e) {}
    void setLoop(const EngineLoop& loop) override { engine_.setLoop(loop); }
    bool submitProject(const Project& p) override { return engine_.submitProject(p); }
    void playFrom(int step) override { engine_.playFrom(step); }

private:
    Engine& engine_;
};

TEST(Transport, PlayingFromAStepRunsTheRealEngine) {
    auto engine = std::make_unique<Engine>(48000);
    EngineTransport link(*engine);
    struct Host : TransportHost {
        void leaveMode() override {}
        void setFollowPlayback(bool) override {}
        void parkRollStep(int) override {}
        void pressStop() override {}
        void refresh() override {}
        TransportEngine* link = nullptr;
        TransportEngine* transportEngine() override { return link; }
    } host;
    host.link = &link;
    auto state = std::make_unique<ControllerState>();
    state->resetSelection();
    makeProject(state->project);
    state->pendingSubmit = true;
    Transport transport(*state, host);
    transport.playFromStep(4);
    EXPECT_FALSE(state->pendingSubmit);

    std::vector<float> left(4800), right(4800);
    for (int i = 0; i < 10; ++i) engine->render(left.data(), right.data(), 4800);
    Telemetry t{};
    ASSERT_TRUE(engine->readTelemetry(t));
    EXPECT_TRUE(t.playing);
    EXPECT_GE(t.step, 4);
}

}  // namespace transport_control_test
}  // namespace kelvo::app
