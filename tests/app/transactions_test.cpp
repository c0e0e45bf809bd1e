// Edit transactions and whole-Project undo: one snapshot per gesture, kept only for a change.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/controller_state.h"
#include "display/pages/page_drawer.h"
#include "edit/workspace.h"
#include "model/arena.h"
#include "sound/new_song.h"
#include "support/hook_log.h"

namespace kelvo::app {
namespace transactions_test {

struct Recorder : test::HookLog {
    int refreshes = 0, layouts = 0, loops = 0;
    std::vector<std::string> hints;
    void refresh() override { ++refreshes; }
    void layout() override { ++layouts; }
    void syncLoop() override { ++loops; }
    void hint(const std::string& text, int) override { hints.push_back(text); }
    void openingClip(int, bool) override {}
    // Four different non-zero values, so a remembered rectangle can't be mistaken for a cleared
    // one.
    shell::Rect rollHintRect() override { return {10, 20, 30, 40}; }
};

// The state gets a bare pointer to the hooks and doesn't own them. Tests declare the hooks before
// the state, so the state is destroyed first.
std::unique_ptr<ControllerState> newState(Recorder* hooks = nullptr) {
    auto s = std::make_unique<ControllerState>();
    s->resetSelection();
    makeProject(s->project);
    s->hooks = hooks;
    return s;
}

// One whole transaction. The tempo must differ from the present one, or endEdit drops the snapshot
// and the counts in the tests below no longer hold. The snapshot carries the tempo from before the
// gesture, not bpm.
void gesture(ControllerState& s, float bpm) {
    s.beginEdit();
    s.project.bpm = bpm;
    s.changed();
    s.endEdit();
}

TEST(Transactions, TwoBeginEditsPushOneSnapshot) {
    auto s = newState();
    s->beginEdit();
    s->beginEdit();
    // The snapshot is pushed when the edit begins, before anything has changed; the second call
    // joins the open transaction.
    EXPECT_EQ(s->undoStack.size(), 1u);
    s->project.bpm = 99;
    s->changed();
    s->endEdit();
    ASSERT_EQ(s->undoStack.size(), 1u);
    // 120 is the new song's tempo: the snapshot holds the song as it was before the edit.
    EXPECT_EQ(s->undoStack.back().project.bpm, 120);
    EXPECT_TRUE(s->dirty);
    EXPECT_TRUE(s->pendingSubmit);
}

TEST(Transactions, NoOpGestureKeepsRedoAndRestoresTheUnsavedMark) {
    auto s = newState();
    gesture(*s, 100);
    s->projectUndo(false);
    ASSERT_EQ(s->redoStack.size(), 1u);
    // Both values are tried because the mark must go back to what it was before the gesture;
    // simply clearing it would lose an earlier unsaved change.
    for (const bool wasDirty : {false, true}) {
        s->dirty = wasDirty;
        const std::uint64_t revision = s->editRevision;
        s->beginEdit();
        s->project.bpm = 130;  // changed and changed back: byte-identical at the end
        s->project.bpm = 120;
        s->changed();
        EXPECT_EQ(s->editRevision, revision) << "a byte-identical song is no change";
        s->endEdit();
        EXPECT_EQ(s->dirty, wasDirty);
        EXPECT_EQ(s->redoStack.size(), 1u);
        // The snapshot pushed by beginEdit has been taken off again, so an empty gesture can't
        // become an undo step that does nothing.
        EXPECT_TRUE(s->undoStack.empty());
    }
    gesture(*s, 111);
    EXPECT_TRUE(s->redoStack.empty()) << "a real change empties redo";
}

TEST(Transactions, TheRollsHintRectangleIsRememberedOnlyForTargetedNotes) {
    Recorder hooks;
    auto s = newState(&hooks);
    // A leftover from an earlier edit, which beginEdit must clear when no notes are targeted.
    s->rollBefore = {1, 1, 1, 1};
    s->beginEdit();
    EXPECT_TRUE(s->rollBefore.isZero()) << "no notes targeted";
    s->endEdit();

    // An active range counts as targeted notes, so beginEdit now asks the hooks for the rectangle.
    s->editor.state.range = true;
    s->beginEdit();
    EXPECT_EQ(s->rollBefore, (shell::Rect{10, 20, 30, 40}));
    s->editor.state.range = false;
    s->beginEdit();  // the open transaction keeps what it remembered
    EXPECT_FALSE(s->rollBefore.isZero());
    s->endEdit();
}

TEST(Transactions, FortyGesturesLeaveTheNewest32) {
    auto s = newState();
    for (int i = 0; i < 40; ++i) gesture(*s, float(60 + i));
    ASSERT_EQ(s->undoStack.size(), kUndoLimit);
    // The 40 snapshots hold the tempos 120, 60, 61 and so on up to 98. Dropping the oldest eight,
    // 120 and 60 to 66, leaves 67 in front.
    EXPECT_EQ(s->undoStack.front().project.bpm, float(60 + 7));  // before gesture 8
    EXPECT_EQ(s->undoStack.back().project.bpm, float(60 + 38));
}

TEST(Transactions, HeldPassGrowsThenTrimsAndIsCapped) {
    Recorder hooks;
    auto s = newState(&hooks);
    for (int i = 0; i < 40; ++i) gesture(*s, float(60 + i));
    s->passActive = true;  // as a pass opens
    // The mark is the index of the first snapshot the pass will push, here 32, as the stack is
    // already full.
    s->passMark = s->undoStack.size();
    for (int i = 0; i < 10; ++i) gesture(*s, float(150 + i));
    // Entries 0 to 31 are from before the pass, entry 32 is its first snapshot and entry 33 its
    // newest; the steps between are folded away.
    EXPECT_EQ(s->undoStack.size(), kUndoLimit + 2) << "a pass keeps its place, and its later steps fold as they come";
    for (int i = 0; i < 100; ++i) gesture(*s, float(170 + i % 60));
    EXPECT_EQ(s->undoStack.size(), kUndoLimit + 2) << "never growing without bound";
    EXPECT_EQ(s->undoStack[kUndoLimit].project.bpm, 60 + 39) << "the snapshot where the pass began stays";
    // The last gesture has i = 99, so its snapshot holds the tempo set by i = 98: 170 + 38 = 208.
    EXPECT_EQ(s->undoStack.back().project.bpm, 170 + 98 % 60) << "and the newest gesture's";
    EXPECT_TRUE(hooks.hints.empty()) << "nothing reachable was folded away";
    s->passActive = false;
    // With the pass over, the next ordinary gesture brings the stack back to the limit.
    gesture(*s, 61);
    EXPECT_EQ(s->undoStack.size(), kUndoLimit);

    // A macro index of 0 or more means a mapping is held. Unlike a pass it keeps its separate
    // steps, so five gestures add five entries.
    s->mapMacro = 2;
    for (int i = 0; i < 5; ++i) gesture(*s, float(80 + i));
    EXPECT_EQ(s->undoStack.size(), kUndoLimit + 5);
    s->mapMacro = -1;
    s->endEdit();  // trims with no transaction open too
    EXPECT_EQ(s->undoStack.size(), kUndoLimit);
}

TEST(Transactions, AHeldMappingIsCappedAndSaysSo) {
    Recorder hooks;
    auto s = newState(&hooks);
    for (int i = 0; i < 40; ++i) gesture(*s, float(60 + i));
    s->mapMacro = 1;
    for (int i = 0; i < 100; ++i) gesture(*s, float(170 + i % 60));
    EXPECT_EQ(s->undoStack.size(), kUndoLimit + kHeldUndoExtra) << "a mapping's steps grow, but not without bound";
    // The earlier gestures left the tempos 67 to 98 in entries 0 to 31. Finding 98 still at entry
    // 31 shows that the cap is met by giving up the mapping's own steps, not older ones.
    EXPECT_EQ(s->undoStack[kUndoLimit - 1].project.bpm, 60 + 39 - 1) << "what came before the mapping stays";
    // One hint covers the whole run of 100 gestures; it is not repeated for each step that is
    // folded.
    ASSERT_EQ(hooks.hints.size(), 1u);
}

TEST(Transactions, UndoKeepsTheLoopAndRedoGivesBackTheSameStep) {
    Recorder hooks;
    auto s = newState(&hooks);
    s->project.loopFrom = 0;
    s->project.loopTo = 16;
    gesture(*s, 90);
    // The serial identifies the step, so it must travel with the entry from undo to redo and back.
    const std::uint64_t serial = s->undoStack.back().serial;
    s->project.loopFrom = 32;  // the loop moved after the edit
    s->project.loopTo = 64;
    s->projectUndo(false);
    EXPECT_EQ(s->project.bpm, 120);
    // The snapshot was taken with the loop at 0 to 16, yet the later 32 to 64 stays: undo restores
    // the song but not the loop.
    EXPECT_EQ(s->project.loopFrom, 32u);
    EXPECT_EQ(s->project.loopTo, 64u);
    ASSERT_EQ(s->redoStack.size(), 1u);
    EXPECT_EQ(s->redoStack.back().serial, serial);
    EXPECT_TRUE(s->dirty);
    s->projectUndo(true);
    EXPECT_EQ(s->project.bpm, 90);
    EXPECT_EQ(s->undoStack.back().serial, serial);
    // Undo and redo each replace the project, so the loop has to be synced at least once for each.
    EXPECT_GE(hooks.loops, 2);

    // Nothing to undo: the loop is still put back and the views refresh.
    s->undoStack.clear();
    const int before = hooks.refreshes;
    s->projectUndo(false);
    EXPECT_EQ(s->project.bpm, 90);
    EXPECT_GT(hooks.refreshes, before);
}

TEST(Transactions, UndoRestoresTheEditorAndClampsTheStep) {
    Recorder hooks;
    auto s = newState(&hooks);
    const int pattern = s->openPattern();
    ASSERT_GE(pattern, 0);
    // Lengthened outside a transaction, so the 32 steps belong to the state that the snapshot
    // below records.
    ASSERT_TRUE(workspace::setPatternLength(s->project, 0, pattern, 32, true).ok);
    s->editor.state.track = 0;
    s->editor.state.pattern = pattern;
    // Set before beginEdit, because the snapshot records the editor along with the song.
    s->editor.state.cursor = 30;
    s->beginEdit();
    ASSERT_TRUE(workspace::setPatternLength(s->project, 0, pattern, 16, true).ok);
    s->changed();
    s->endEdit();
    s->projectUndo(false);  // back to 32 steps, cursor 30
    // Step 30 of 32 lies in the second bar of 16, so the bar is 30 / 16 = 1.
    EXPECT_EQ(s->step, 30);
    EXPECT_EQ(s->bar, 1);
    s->projectUndo(true);  // 16 steps: the step is clamped into the Pattern
    EXPECT_EQ(s->step, 15);
    EXPECT_EQ(s->bar, 0);
}

TEST(Transactions, UndoOfAnAddedTrackRowMovesTheSelection) {
    Recorder hooks;
    auto s = newState(&hooks);
    const int count = s->project.trackCount;
    // Valid rows run from 0 to count - 1. Once the undo takes the added row away, row count no
    // longer exists and the selection must step back to the last one.
    s->track = count;  // the selection already on the row the edit adds
    s->editor.state.track = count;
    s->beginEdit();
    s->project.trackCount = std::uint8_t(count + 1);
    s->changed();
    s->endEdit();
    s->projectUndo(false);
    EXPECT_EQ(s->track, count - 1);
    // A changed number of rows needs a new layout, not just a refresh.
    EXPECT_EQ(hooks.layouts, 1);
}

TEST(Transactions, SerialsOnlyGrow) {
    // The serial is given at construction, so the order of these two lines matters.
    const auto a = std::make_unique<HistoryEntry>();
    const auto b = std::make_unique<HistoryEntry>();
    EXPECT_GT(b->serial, a->serial);
}

TEST(OpenClip, FollowsTheTrackAndItsNearestClip) {
    auto s = newState();
    // Only the track is set; the open Clip has to follow it by itself.
    s->track = 1;
    const int index = s->openClipIndex();
    ASSERT_GE(index, 0);
    EXPECT_EQ(s->openClip.track, 1);
    EXPECT_EQ(s->patternSteps(), 16);
    EXPECT_EQ(s->rollSteps(), 16);
    EXPECT_EQ(s->clipSpan(), std::make_pair(0, 16));

    // The Track's last Clip gone: no open Clip, the roll spans 16.
    const int clip = index;
    // removeClips takes an array of indices and its length, so a single index is passed by
    // address.
    removeClips(s->project, &clip, 1);
    EXPECT_EQ(s->openClipIndex(), -1);
    EXPECT_EQ(s->openPattern(), -1);
    // With no Pattern to measure, the length falls back to 16 rather than 0.
    EXPECT_EQ(s->patternSteps(), 16);
    EXPECT_TRUE(s->lengthClips().empty());
    EXPECT_TRUE(s->loopPatterns().empty());
}

TEST(OpenClip, OpeningAnotherClipFromTheBoard) {
    struct Calls : test::HookLog {
        std::vector<std::string> log;
        void closeDraftPanel() override { log.push_back("closeDraft"); }
        void leaveStep() override { log.push_back("leaveStep"); }
        void releaseKeys() override { log.push_back("releaseKeys"); }
        void refresh() override { log.push_back("refresh"); }
        void openingClip(int track, bool other) override {
            log.push_back("opening " + std::to_string(track) + (other ? " other" : ""));
        }
    };
    Calls calls;
    auto s = newState();
    s->hooks = &calls;
    s->track = 1;
    ASSERT_GE(s->openClipIndex(), 0);
    // A copy that differs only in its start. A Clip's key is its Track and start, so this one is
    // {1, 64}.
    Clip later = s->project.clips[s->openClipIndex()];
    later.start = 64;
    ASSERT_TRUE(addClip(s->project, later));
    const workspace::ClipKey first = s->openClip;

    // The same Clip again: nothing is left, the roll keeps its place.
    s->rollFollowsLoop = false;
    s->viewStart = 8;
    s->bus = 1;
    s->openClipKey(first);
    EXPECT_EQ(calls.log, (std::vector<std::string>{"opening 1", "refresh"}));
    EXPECT_FALSE(s->rollFollowsLoop);
    EXPECT_EQ(s->bus, -1) << "the Clip's Track is selected";

    calls.log.clear();
    s->openClipKey({1, 64});
    EXPECT_EQ(calls.log,
              (std::vector<std::string>{"closeDraft", "leaveStep", "releaseKeys", "opening 1 other", "refresh"}));
    EXPECT_TRUE(s->rollFollowsLoop);
    EXPECT_EQ(s->viewStart, 0);
    EXPECT_EQ(s->openClip, (workspace::ClipKey{1, 64}));
    // The origin is the Song step under the roll's step 0, so a Clip that starts partway into its
    // Pattern has an origin before its own start.
    EXPECT_EQ(s->rollOrigin(), 64 - int(later.offset));
    EXPECT_EQ(int(s->openSteps().size()), s->patternSteps());

    // A key that names no Clip is repaired to the nearest one; an inactive Track is refused.
    s->openClipKey({1, 60});
    EXPECT_EQ(s->openClip, (workspace::ClipKey{1, 64}));
    calls.log.clear();
    // Tracks count from 0, so trackCount is the first inactive row.
    s->openClipKey({int(s->project.trackCount), 0});
    s->openClipKey({-1, 0});
    EXPECT_TRUE(calls.log.empty());
    EXPECT_EQ(s->track, 1);
}

TEST(OpenClip, BusRowSpansTheSongCapped) {
    auto s = newState();
    // With a bus selected the roll follows the end of the arrangement instead of a Pattern, and
    // shows 16 steps when there is none.
    s->bus = 0;
    clearArrangement(s->project);
    EXPECT_EQ(s->rollSteps(), 16);
    const int pattern = addPattern(s->project, 0, 16);
    ASSERT_GE(pattern, 0);
    ASSERT_TRUE(addClip(s->project,
                        Clip{.track = 0, .repeats = 1, .pattern = std::uint16_t(pattern), .start = 0, .length = 40}));
    // The Clip ends at 40, which is rounded up to whole bars of 16: 48.
    EXPECT_EQ(s->rollSteps(), 48);
    ASSERT_TRUE(addClip(
        s->project, Clip{.track = 0, .repeats = 1, .pattern = std::uint16_t(pattern), .start = 5000, .length = 16}));
    // This Clip ends at 5016, past the cap of 4096.
    EXPECT_EQ(s->rollSteps(), 4096);
}

TEST(OpenClip, LengthChangeSkipsSelectionsWithARepeatedClip) {
    auto s = newState();
    clearArrangement(s->project);
    const int a = addPattern(s->project, 0, 16);
    const int b = addPattern(s->project, 1, 16);
    ASSERT_TRUE(
        addClip(s->project, Clip{.track = 0, .repeats = 0, .pattern = std::uint16_t(a), .start = 0, .length = 16}));
    ASSERT_TRUE(
        addClip(s->project, Clip{.track = 0, .repeats = 1, .pattern = std::uint16_t(a), .start = 32, .length = 16}));
    ASSERT_TRUE(
        addClip(s->project, Clip{.track = 1, .repeats = 0, .pattern = std::uint16_t(b), .start = 0, .length = 16}));
    s->boardSelection.clips = {{0, 0}, {0, 32}, {1, 0}};
    // The Clip at 32 has its repeats flag set, and that one is enough to empty the list for the
    // whole selection.
    EXPECT_TRUE(s->lengthClips().empty());
    const auto pairs = s->loopPatterns();
    // Three Clips give two pairs, since both on Track 0 use Pattern a and it is listed once.
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0], std::make_pair(0, a));
    EXPECT_EQ(pairs[1], std::make_pair(1, b));
}

TEST(OpenClip, SoundingStepOnlyForTheOpenClip) {
    auto s = newState();
    ASSERT_GE(s->openClipIndex(), 0);
    s->telemetry.playing = true;
    s->telemetry.clipStart[0] = int(s->openClip.start);
    s->telemetry.patternStep[0] = 5;
    EXPECT_EQ(s->playingPatternStep(), 5);
    // One step off means that another Clip is sounding on the Track, so its step must not show in
    // this roll.
    s->telemetry.clipStart[0] = int(s->openClip.start) + 1;
    EXPECT_EQ(s->playingPatternStep(), -1);
    s->telemetry.playing = false;
    // The start matches again, so only the stopped transport accounts for the -1.
    s->telemetry.clipStart[0] = int(s->openClip.start);
    EXPECT_EQ(s->playingPatternStep(), -1);
}

TEST(OpenClip, FxScreenShowsTheSendsAndTheMaster) {
    auto s = newState();
    s->project.sends[0].type = 3;
    s->project.sends[1].type = 9;  // out of range reads as OFF
    display::FxSnapshot fx;
    for (const int slot : {0, 1, 2}) {
        s->fxSlot = slot;
        s->fillFxScreen(fx);
        EXPECT_EQ(fx.typeI, 3);
        EXPECT_EQ(fx.typeII, 6);
        // Slot 2 is the master; the send index then stays at 1, the last valid send.
        EXPECT_EQ(fx.send, std::min(slot, 1));
        EXPECT_EQ(fx.master, slot == 2 ? 1 : 0);
    }
}

TEST(Names, InvalidUtf8ReadsAsQuestionMark) {
    struct Case {
        const char* bytes;
        bool valid;
    };
    // The space after \xAC also ends the escape; a 5 directly behind it would be read as another
    // hex digit. The bad ones are a byte UTF-8 never uses, a cut sequence, an overlong form and a
    // surrogate.
    const Case cases[] = {{"Song", true},     {"Caf\xC3\xA9", true}, {"\xE2\x82\xAC 5", true}, {"bad\xFF", false},
                          {"cut\xC3", false}, {"\xC0\xAF", false},   {"\xED\xA0\x80", false},  {"", true}};
    for (const Case& c : cases) {
        EXPECT_EQ(validUtf8(c.bytes, std::strlen(c.bytes)), c.valid) << c.bytes;
        // The length here takes in the closing zero, which must not make a valid name read as "?".
        EXPECT_EQ(utf8OrQuestion(c.bytes, std::strlen(c.bytes) + 1) == "?", !c.valid) << c.bytes;
    }
}

TEST(Transactions, DraftModeTouchesAndStepEntryAreCalledInTheirPlaces) {
    struct Calls : test::HookLog {
        std::vector<std::string> log;
        void beginModeEdit() override { log.push_back("beginMode"); }
        void endModeEdit() override { log.push_back("endMode"); }
        void finishTouch() override { log.push_back("finishTouch"); }
        void leaveStep() override { log.push_back("leaveStep"); }
        void openingClip(int, bool) override {}
    };
    struct Case {
        const char* name;
        bool modeActive;
        std::vector<std::string> log;
        bool gestureAfter;  // the Draft session closes it, not endEdit
    };
    const Case cases[] = {
        {"plain", false, {"finishTouch"}, false},
        {"Draft mode", true, {"beginMode", "finishTouch", "endMode"}, true},
    };
    for (const Case& c : cases) {
        Calls calls;
        auto s = newState(nullptr);
        s->hooks = &calls;
        s->modeActive = c.modeActive;
        s->beginEdit();
        s->project.bpm = 101;
        s->changed();
        s->endEdit();
        EXPECT_EQ(calls.log, c.log) << c.name;
        EXPECT_EQ(s->gesture, c.gestureAfter) << c.name;
        // The snapshot is there in both cases, even while the Draft mode still holds the gesture
        // open.
        EXPECT_EQ(s->undoStack.size(), 1u) << c.name;
    }
    Calls calls;
    auto s = newState(nullptr);
    s->hooks = &calls;
    s->projectUndo(false);
    EXPECT_TRUE(calls.log.empty()) << "nothing to undo leaves step entry alone";
    gesture(*s, 90);
    // The gesture has logged its own finishTouch, which would hide what the undo calls.
    calls.log.clear();
    s->projectUndo(false);
    EXPECT_EQ(calls.log, std::vector<std::string>{"leaveStep"});
}

}  // namespace transactions_test
}  // namespace kelvo::app
