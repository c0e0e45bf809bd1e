// Knob recording passes: with Live armed, knob turns write Lanes and every loop restart closes
// what was recorded as one undo step; note takes grow and settle their Clips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/automation_touches.h"
#include "app/knob_passes.h"
#include "edit/workspace.h"
#include "files/offline_render.h"
#include "model/arena.h"
#include "model/project.h"
#include "model/registry.h"
#include "model/targets.h"
#include "model/validate.h"
#include "sound/knobs.h"
#include "sound/new_song.h"

namespace kelvo::app {
namespace knob_passes_test {

// Plays the transport by hand through a 16-Step loop and checks what recording leaves in the song
// and its undo history. A test moves the position, turns a knob and ticks; the turn goes to the
// touches, the tick opens or closes passes and note takes, and a position that jumps back counts
// as a loop restart. Edits opened with beginEdit stand for a held knob and put off the closing
// until endEdit. Results are read from the Lanes, the Clips, the undo stack and the hints that the
// host collects. The last test renders a recorded pass to audio to show that the Lane is really
// played.
constexpr int kMelodic = 1;
constexpr int kCutoff = 4;
// Like kCutoff this is a Lane target, the number that knob turns and recorded Lanes use.
constexpr int kLevel = int(automation::TrackTarget::LEVEL);

// The parameter code, which setTrackValue takes; it is a different numbering from the Lane target
// kCutoff, so the two must not be swapped.
int cutoffCode() { return knobs::codeOf(*param::find("cutoff")); }

// The engine's command ring as the touches reach it.
struct Commands : TouchEngine {
    std::vector<std::tuple<int, int, float, bool>> touches;
    bool setTouch(int row, int target, float value, bool held) override {
        touches.emplace_back(row, target, value, held);
        return true;
    }
    bool setAutomationPlayback(bool) override { return true; }
    bool submitProject(const Project&) override { return true; }
};

// Serves both the touches and the passes, so their hints share one list. There is no engine unless
// a test switches it on, and the recording tests run without one.
struct Host : TouchHost, PassHost {
    Commands commands;
    // Filled in by the Rig's constructor, because KnobPasses is built from a reference to this
    // host and cannot exist before it. followRecordedKnob needs it set.
    KnobPasses* passes = nullptr;
    bool engine = false;
    std::vector<std::pair<std::string, int>> hints;
    std::vector<int> shownLanes;
    std::vector<std::string> order;
    // Stays -1 until setRecording is called, so a test can tell "switched off" from "never asked".
    int recordingSwitch = -1;
    TouchEngine* touchEngine() override { return engine ? &commands : nullptr; }
    void knobHint(const std::string& text, int kind) override { hints.emplace_back(text, kind); }
    void recordHint(const std::string& text, int kind) override { hints.emplace_back(text, kind); }
    void setRecording(bool on) override { recordingSwitch = on; }
    void showRecordedLane(int target) override { shownLanes.push_back(target); }
    void followRecordedKnob(int target) override { passes->followRecordedKnob(target); }
    // Logged by name so that a test can check that a take's pending notes were fetched, and how
    // often.
    void drainRecordedNotes() override { order.push_back("drain"); }
    void cancelScrubs() override {}
    void refresh() override {}
};

// Declaration order is construction order: the state and host come first, then the touches that
// refer to them, then the passes that refer to all three.
struct Rig {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    Host host;
    AutomationTouches touches{*state, host};
    KnobPasses passes{*state, touches, host};
    Rig() {
        state->resetSelection();
        makeProject(state->project);
        state->track = kMelodic;
        // Live is armed by default, so the first tick while playing opens a pass; tests about
        // plain playback turn it off.
        state->liveInput = true;
        state->telemetry.loopBegin = 0;
        host.passes = &passes;
    }
    // The play position inside a 16-Step loop; the transport's own count runs on across wraps.
    void at(double position, bool playing = true, int countIn = 0) {
        Telemetry& t = state->telemetry;
        const double from = t.step + t.stepPhase;
        // Adds the distance moved, going round the end when the position jumps back. From 3 to 12
        // it adds 9; from 12 to 0.2 it adds 16 - 12 + 0.2 = 4.2. The old position has to be read
        // before step and stepPhase are overwritten below.
        t.transportStep += position >= from ? position - from : 16 - from + position;
        t.playing = playing;
        t.countIn = countIn;
        t.step = int(position);
        t.stepPhase = position - int(position);
    }
    // One tick of the app: the note take first, then the knobs, then the touch. Tests that care
    // about what a single part does call that part directly instead.
    void tick() {
        passes.tickNoteTake();
        passes.tickKnobs();
        touches.updateTouch();
    }
    // A knob turn as the bridge hands it on: a recorded turn goes through the touch.
    void turn(int target, float value) {
        // liveKnob answers whether it took the turn as a touch or a recording; if not, the turn is
        // reported as an ordinary change.
        if (!touches.liveKnob(target, value)) state->changed();
    }
    int lane(int target) const { return knobs::automationLane(state->project, kMelodic, target); }
    std::vector<LanePoint> points(int target) const {
        // The points of all Lanes share one array, and the range gives this Lane's part of it with
        // the end excluded. The Lane must exist: lane() is -1 without one, which is no slot to
        // look up.
        const Range r = lanePoints(state->project, workspace::laneSlot(kMelodic, lane(target)));
        return {state->project.lanePoints.begin() + r.first, state->project.lanePoints.begin() + r.second};
    }
};

TEST(KnobPasses, TurnsWriteLanePointsASixteenthApartAndALoopRestartClosesOneStep) {
    Rig r;
    r.at(0.5);
    r.tick();
    ASSERT_TRUE(r.state->knobRecorderOn);
    ASSERT_TRUE(r.state->passActive);
    // Counted after the pass has opened, so the growth checked at the end belongs to the pass
    // alone.
    const std::size_t before = r.state->undoStack.size();
    r.state->beginEdit();  // the knob is pressed
    // Four turns fall in each 1/16 Step: 3.5 Steps at 1/64 make 224 turns over 56 grid places, far
    // more than the points asked for below.
    for (double p = 0.5; p < 4; p += 1.0 / 64) {
        r.at(p);
        r.turn(kCutoff, float(0.5 + 0.4 * std::sin(p * 5)));
        r.tick();
    }
    ASSERT_GE(r.lane(kCutoff), 0);
    const std::vector<LanePoint> pts = r.points(kCutoff);
    ASSERT_GT(pts.size(), 20u);
    // On the 1/16-Step grid, in time order; a jump may share its time with the point before.
    std::size_t distinct = 1;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        EXPECT_GE(pts[i].time, pts[i - 1].time) << i;
        distinct += pts[i].time != pts[i - 1].time;
    }
    EXPECT_GT(distinct, 20u);
    EXPECT_EQ(r.host.shownLanes, std::vector<int>{kCutoff}) << "the roll follows the recorded Lane once";

    // Going from just under 4 to 0.1 is a jump back, which the passes see as a restart.
    r.at(0.1);  // the loop restarts while the knob is held
    r.tick();
    EXPECT_TRUE(r.state->passActive);
    EXPECT_TRUE(r.host.hints.empty()) << "a held knob postpones the pass's end";
    r.state->endEdit();  // let go
    // The position must first move on and then jump back again: it is the next restart after
    // letting go that closes the pass.
    r.at(2);
    r.tick();
    r.at(0.05);
    r.tick();
    ASSERT_EQ(r.host.hints.size(), 1u);
    EXPECT_EQ(r.host.hints[0].first, "Recorded the knob moves");
    EXPECT_EQ(r.host.hints[0].second, 2);
    EXPECT_EQ(r.state->undoStack.size(), before + 1);
    EXPECT_TRUE(r.state->passActive) << "the next pass opened";
    r.state->projectUndo(false);
    EXPECT_LT(r.lane(kCutoff), 0) << "one Undo takes the whole pass back";
}

TEST(KnobPasses, AnAutomatedKnobPlaysALatchedTouchUntilTheNextLoopStart) {
    Rig r;
    // With an engine present the touches are sent out and can be counted, and with Live off the
    // turn plays over the Lane instead of being written to it.
    r.host.engine = true;
    r.state->liveInput = false;
    r.state->automationPlaybackPending = false;
    ASSERT_TRUE(knobs::record(r.state->project, kMelodic, kCutoff, 0, 16, 0.2f, 0.2f).ok);
    r.at(3);
    r.tick();
    r.state->beginEdit();
    r.turn(kCutoff, 0.9f);
    ASSERT_EQ(r.host.commands.touches.size(), 1u);
    EXPECT_EQ(r.host.commands.touches[0], std::make_tuple(kMelodic, kCutoff, 0.9f, true));
    ASSERT_FALSE(r.host.hints.empty());
    EXPECT_EQ(r.host.hints.back().first, "Automated · your value plays until the next loop, ● records it");
    EXPECT_EQ(r.host.hints.back().second, 0);
    r.at(12);
    r.tick();
    r.at(0.2);  // the loop restarts while the knob is held: the touch stays
    r.tick();
    // Still one message: a release would have been sent as a second one.
    EXPECT_EQ(r.host.commands.touches.size(), 1u);
    r.state->endEdit();
    r.at(6);
    r.tick();
    EXPECT_EQ(r.host.commands.touches.size(), 1u) << "let go: it plays on until the loop starts";
    r.at(0.1);
    r.tick();
    ASSERT_EQ(r.host.commands.touches.size(), 2u);
    EXPECT_FALSE(std::get<3>(r.host.commands.touches[1])) << "the next loop start releases it";
    EXPECT_TRUE(r.state->undoStack.empty()) << "the Lane itself is left as it was";
}

TEST(KnobPasses, APassThatChangedNothingLeavesTheHistoryAsItWas) {
    Rig r;
    // An ordinary edit made before the pass gives the history one entry, which an empty pass must
    // neither remove nor add to.
    r.state->beginEdit();
    knobs::setTrackValue(r.state->project, kMelodic, 0, cutoffCode(), 300);
    r.state->changed();
    r.state->endEdit();
    ASSERT_EQ(r.state->undoStack.size(), 1u);
    r.at(0);
    r.tick();
    // A knob pressed and let go without a turn: a gesture that changes nothing.
    r.state->beginEdit();
    r.state->endEdit();
    r.at(8);
    r.tick();
    r.at(0.2);
    r.tick();
    EXPECT_TRUE(r.host.hints.empty());
    EXPECT_EQ(r.state->undoStack.size(), 1u);
}

TEST(KnobPasses, IntermediateSnapshotsFoldAsTheyComeAndUndoLandsWhereThePassBegan) {
    Rig r;
    r.at(0);
    r.tick();
    // Taken just after the pass opened, this is the song that Undo has to return to. It lives on
    // the heap, as do the other whole copies of a Project here.
    auto first = std::make_unique<Project>(r.state->project);
    // A hundred separate gestures within the first Step, the last at position 0.99. The size check
    // inside the loop shows that their snapshots are folded as they arrive and not only when the
    // pass closes.
    for (int i = 0; i < 100; ++i) {
        r.state->beginEdit();
        r.turn(kCutoff, float(i % 10) / 10);
        r.at(0.01 * i);
        r.tick();
        r.state->endEdit();
        EXPECT_LE(r.state->undoStack.size(), 2u) << i;
    }
    r.at(9);
    r.tick();
    r.at(0.5);
    r.tick();
    ASSERT_EQ(r.state->undoStack.size(), 1u);
    // Compares every byte of the two songs, so a change anywhere in the Project fails the test,
    // not only one in the Lane.
    EXPECT_EQ(std::memcmp(&r.state->undoStack.back().project, first.get(), sizeof(Project)), 0);
}

TEST(KnobPasses, APassOpenedDuringALongMappingStillClosesIntoOneStep) {
    Rig r;
    r.state->mapMacro = 0;  // a held history: the stack may run past its usual 32
    // Fills the held history to its full length before the pass opens. The value runs from 200 to
    // 800 and differs from the one before each time, so every edit is a real change.
    for (int i = 0; i < int(kUndoLimit + kHeldUndoExtra); ++i) {
        r.state->beginEdit();
        knobs::setTrackValue(r.state->project, kMelodic, 0, cutoffCode(), float(200 + 100 * (i % 7)));
        r.state->changed();
        r.state->endEdit();
    }
    const std::size_t held = r.state->undoStack.size();
    r.at(0);
    r.tick();
    // The song as the pass finds it; the three edits that follow, at 5000, 6000 and 7000, must not
    // be what the newest undo entry holds.
    auto begin = std::make_unique<Project>(r.state->project);
    for (int i = 0; i < 3; ++i) {
        r.state->beginEdit();
        knobs::setTrackValue(r.state->project, kMelodic, 0, cutoffCode(), float(5000 + 1000 * i));
        r.state->changed();
        r.state->endEdit();
    }
    // Mapping ends while the pass is still open, so the pass has to close on a history that is no
    // longer held at the longer length.
    r.state->mapMacro = -1;
    r.at(5);
    r.tick();
    r.at(0.1);
    r.tick();
    ASSERT_FALSE(r.state->undoStack.empty());
    EXPECT_LE(r.state->undoStack.size(), held);
    EXPECT_EQ(std::memcmp(&r.state->undoStack.back().project, begin.get(), sizeof(Project)), 0)
        << "the newest entry is where the pass began, not a step inside it";
}

TEST(KnobPasses, TheMessageSaysWhatThePassRecorded) {
    // Builds the songs as copies of one start, so that each pair differs only in what the message
    // has to name: notes, a Lane, or both.
    auto before = makeProject();
    auto notes = std::make_unique<Project>(*before);
    const int pattern = addPattern(*notes, kMelodic, 16);
    Note n;
    n.pitch = 60;
    n.velocity = 100;
    ASSERT_TRUE(setNote(*notes, kMelodic, pattern, 0, 0, n));
    auto both = std::make_unique<Project>(*notes);
    ASSERT_TRUE(knobs::record(*both, kMelodic, kCutoff, 0, 4, 0.2f, 0.8f).ok);
    auto knobsOnly = std::make_unique<Project>(*before);
    ASSERT_TRUE(knobs::record(*knobsOnly, kMelodic, kCutoff, 0, 4, 0.2f, 0.8f).ok);
    EXPECT_STREQ(passMessage(*before, *both), "Recorded the notes and knob moves");
    EXPECT_STREQ(passMessage(*before, *notes), "Recorded the notes");
    EXPECT_STREQ(passMessage(*before, *knobsOnly), "Recorded the knob moves");
}

TEST(KnobPasses, ATakeFinishedDuringAGestureSettlesItsClipsWhenTheGestureEnds) {
    Rig r;
    // Leaves only the note take at work, so that no knob pass adds its own changes to the song
    // compared below.
    r.state->recordKnobs = false;
    r.at(0);
    r.tick();
    ASSERT_TRUE(r.passes.takeRunning());
    RecordedNote played;
    played.track = kMelodic;
    played.step = 200;  // past the song's Clips: the take makes and grows its own
    played.note.pitch = 64;
    played.note.velocity = 100;
    played.note.length = 256;
    ASSERT_GE(record::note(r.state->project, r.passes.noteTake(), played, 8).pattern, 0);
    r.at(5);
    r.tick();
    // What finishing the take right now would give.
    auto settled = std::make_unique<Project>(r.state->project);
    // Finishing works on a copy of the song and a copy of the take, so the expected result is
    // known while the real take keeps running.
    record::Take copy = r.passes.noteTake();
    record::finish(*settled, copy);
    // If finishing changed nothing, the comparison at the end would pass even when the take was
    // never settled.
    ASSERT_NE(std::memcmp(settled.get(), &r.state->project, sizeof(Project)), 0) << "the take has Clips to settle";

    r.state->beginEdit();  // a knob is held when the transport stops
    r.at(5, false);
    // The stop ends the take at once, but its Clips are not touched while an edit is open;
    // takeFinishDue remembers the work until then.
    r.passes.tickNoteTake();
    EXPECT_FALSE(r.passes.takeRunning());
    EXPECT_TRUE(r.passes.takeFinishDue());
    r.passes.tickNoteTake();
    EXPECT_TRUE(r.passes.takeFinishDue()) << "still held";
    r.state->endEdit();
    r.passes.tickNoteTake();
    EXPECT_FALSE(r.passes.takeFinishDue());
    EXPECT_EQ(std::memcmp(settled.get(), &r.state->project, sizeof(Project)), 0);
    std::string why;
    EXPECT_TRUE(validateProject(r.state->project, why)) << why;
}

TEST(KnobPasses, TwoTakesEndedInOneGestureBothSettle) {
    Rig r;
    r.state->recordKnobs = false;
    RecordedNote played;
    played.track = kMelodic;
    played.note.pitch = 64;
    played.note.velocity = 100;
    played.note.length = 256;
    r.state->beginEdit();  // held through both takes
    // The second take starts while the first is still waiting to settle, so the waiting work has
    // to hold both and not just the latest.
    for (std::uint32_t step : {200u, 300u}) {
        r.at(1);
        r.passes.tickNoteTake();
        ASSERT_TRUE(r.passes.takeRunning());
        played.step = step;
        ASSERT_GE(record::note(r.state->project, r.passes.noteTake(), played, 8).pattern, 0);
        r.at(1, false);
        r.passes.tickNoteTake();
    }
    r.state->endEdit();
    // One tick after the gesture ends settles everything that was waiting.
    r.passes.tickNoteTake();
    EXPECT_FALSE(r.passes.takeFinishDue());
    for (std::uint32_t step : {200u, 300u}) {
        const int c = clipAt(r.state->project, kMelodic, int(step));
        ASSERT_GE(c, 0) << step;
        // Growing, a Clip runs a whole bar past the note; settled, it ends in the note's bar.
        const Clip& clip = r.state->project.clips[std::size_t(c)];
        const std::uint32_t end = clip.start + clip.length;
        EXPECT_GE(end, step + 1);
        // With 16-Step bars, the note at 200 lies in the bar that ends at 208, inside the allowed
        // 201 to 216. A Clip still one bar longer would end at 224 and fail.
        EXPECT_LT(end, step + 1 + 16) << "trimmed at " << step;
    }
    std::string why;
    EXPECT_TRUE(validateProject(r.state->project, why)) << why;
}

TEST(KnobPasses, StoppingEndsTheTouchThenTheTakeThenThePass) {
    Rig r;
    r.at(0);
    r.tick();
    // Never closed by the test: stopping has to end the gesture itself, which the check on gesture
    // below confirms.
    r.state->beginEdit();
    r.at(1);
    r.turn(kCutoff, 0.4f);
    ASSERT_TRUE(r.state->touchActive);
    r.at(3);
    r.passes.tickNoteTake();
    r.at(3, false);
    // Only the knob tick runs after the stop, so it must end the take as well; otherwise the pass
    // would close before the take's last notes were in.
    r.passes.tickKnobs();
    EXPECT_FALSE(r.state->touchActive);
    EXPECT_FALSE(r.state->knobRecorderOn);
    EXPECT_FALSE(r.state->passActive);
    EXPECT_FALSE(r.state->gesture);
    EXPECT_FALSE(r.passes.takeRunning());
    ASSERT_EQ(r.host.hints.size(), 1u);
    EXPECT_EQ(r.host.hints[0].first, "Recorded the knob moves");
    // Exactly one drain: ending the take this way must not fetch the notes twice.
    EXPECT_EQ(r.host.order, std::vector<std::string>{"drain"}) << "the take drained its notes";
}

TEST(KnobPasses, TheRecordMenuKeepsOneItemCheckedAndSaysWhatIsRecorded) {
    Rig r;
    auto items = r.passes.recordMenu();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, "Record notes");
    EXPECT_EQ(items[1].title, "Record knobs");
    // Both items start checked, and both can be switched off as long as the other one stays on.
    EXPECT_TRUE(items[0].checked && items[0].enabled && items[1].checked && items[1].enabled);
    r.passes.recordMenuChose(0);
    EXPECT_EQ(r.host.hints.back().first, "● records knob moves only");
    // Choosing item 0 switches the notes off and passes that on to the host at once.
    EXPECT_EQ(r.host.recordingSwitch, 0);
    items = r.passes.recordMenu();
    EXPECT_FALSE(items[0].checked);
    EXPECT_FALSE(items[1].enabled) << "the last checked item";
    // Item 1 is now the only one checked, so the choice is ignored although the menu call itself
    // still arrives.
    r.passes.recordMenuChose(1);
    EXPECT_TRUE(r.state->recordKnobs) << "nothing left to record is refused";
    r.passes.recordMenuChose(0);
    EXPECT_EQ(r.host.hints.back().first, "● records notes and knob moves");
    EXPECT_EQ(r.host.recordingSwitch, 1);
    r.passes.recordMenuChose(1);
    EXPECT_EQ(r.host.hints.back().first, "● records notes only");
}

TEST(KnobPasses, TheRecordButtonCuesTheCountInAndPulsesOnlyWhilePlaying) {
    Rig r;
    struct Case {
        bool live, playing;
        int countIn, cue;
    };
    // The cue is the count-in limited to 4, so 6 shows 4 and 2 shows 2. It is 0 when the transport
    // is stopped or Live is off, even with 3 still to count.
    for (const Case& c : {Case{true, true, 6, 4}, Case{true, true, 2, 2}, Case{true, true, 0, 0},
                          Case{true, false, 3, 0}, Case{false, true, 3, 0}}) {
        r.state->liveInput = c.live;
        r.at(0.5, c.playing, c.countIn);
        EXPECT_EQ(r.passes.recordLook(false).cue, c.cue) << c.countIn;
        EXPECT_EQ(r.passes.recordLook(false).inked, c.live);
    }
    r.state->liveInput = true;
    // Half way through a Step the pulse is below full strength; at another phase the check on
    // alpha might not hold.
    r.at(0.5, true, 0);
    EXPECT_LT(r.passes.recordLook(false).alpha, 1.0f);
    EXPECT_EQ(r.passes.recordLook(true).alpha, 1.0f) << "reduced motion";
    r.at(0.5, false);
    EXPECT_EQ(r.passes.recordLook(false).alpha, 1.0f);
}

// Rendered audio, kept for its loudness in the first and second half.
struct HalfSink : AudioSink {
    // Only the left channel is kept, which is enough to compare the two halves.
    std::vector<float> left;
    std::uint64_t total = 0;
    void open(std::uint32_t, std::uint64_t frames) override { total = frames; }
    void write(const float* l, const float*, std::uint32_t frames) override { left.insert(left.end(), l, l + frames); }
    void finish() override {}
    double rms(std::size_t from, std::size_t to) const {
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) sum += double(left[i]) * left[i];
        // The lower limit of 1 keeps an empty range from dividing by zero; it then gives 0.
        return std::sqrt(sum / double(std::max<std::size_t>(1, to - from)));
    }
};

TEST(KnobPasses, ARecordedPassRenderedOfflinePlaysTheMoves) {
    Rig r;
    Project& p = r.state->project;
    // Empties the counts and the arrays of the new song, so that nothing but the pattern made
    // below can sound and the level knob alone decides how loud it is.
    p.clipCount = 0;
    p.noteCount = 0;
    p.patternCount = 0;
    p.patterns.fill(Pattern{});
    p.clips.fill(Clip{});
    p.notes.fill(PatternNote{});
    const int pattern = addPattern(p, kMelodic, 16);
    ASSERT_GE(pattern, 0);
    Note n;
    n.pitch = 60;
    n.velocity = 110;
    n.length = 256;
    // A note on each of the 16 Steps keeps sound going throughout, so a quiet half can only come
    // from the recorded level.
    for (int s = 0; s < 16; ++s) ASSERT_TRUE(setNote(p, kMelodic, pattern, s, 0, n));
    Clip clip;
    clip.track = kMelodic;
    clip.pattern = std::uint16_t(pattern);
    clip.length = 16;
    ASSERT_TRUE(addClip(p, clip));
    std::string why;
    ASSERT_TRUE(validateProject(p, why)) << why;

    // The level knob down for the first half, up for the second, held through one pass.
    r.at(0);
    r.tick();
    r.state->beginEdit();
    // Runs to 15.875 in steps of an eighth: 64 turns at 0 up to 7.875, then 64 at 1 from 8 on. It
    // stays short of 16 so that the restart happens only at the explicit jump below.
    for (double s = 0; s < 15.9; s += 0.125) {
        r.at(s);
        r.turn(kLevel, s < 8 ? 0.0f : 1.0f);
        r.tick();
    }
    r.state->endEdit();
    r.at(0.02);
    r.tick();
    ASSERT_FALSE(r.host.hints.empty());
    EXPECT_EQ(r.host.hints.back().first, "Recorded the knob moves");
    ASSERT_TRUE(validateProject(p, why)) << why;

    HalfSink sink;
    ASSERT_TRUE(renderSong(p, 1, sink, why, 0)) << why;
    const std::size_t half = sink.left.size() / 2;
    // An eighth of each half is left out at both ends, so that the jump in level and any ringing
    // notes near it do not blur the result. With a half of 80000 frames, 10000 to 70000 is
    // measured as quiet and 90000 to 150000 as loud.
    const double quiet = sink.rms(half / 8, half - half / 8);
    const double loud = sink.rms(half + half / 8, sink.left.size() - half / 8);
    // Checked first because a silent render would make the comparison of the halves say nothing
    // about the recorded moves.
    EXPECT_GT(loud, 0.01);
    EXPECT_LT(quiet, loud * 0.1) << "quiet " << quiet << " loud " << loud;
}

}  // namespace knob_passes_test
}  // namespace kelvo::app
