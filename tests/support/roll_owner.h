// A plain owner for the piano roll's tests: the controller's state on the heap, the note
// services over it, and a record of what the roll asked of its owner.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/controller_state.h"
#include "app/note_editing.h"
#include "app/roll_gestures.h"
#include "model/arena.h"
#include "sound/new_song.h"
#include "support/hook_log.h"

namespace kelvo::rolltest {

// Stands in for the controller behind a piano roll. One state on the heap is shared by the note
// editor, the note services and a roll built over this owner, so an edit made through one is seen
// by the others. Questions from the roll get fixed answers or the values of public fields a test
// sets beforehand, and requests are kept in lists and counters it reads afterwards. The free
// functions after the class turn a step with a slot or pitch into points for pointer events,
// laying the roll out anew each time.
class TestRollOwner : public app::RollOwner, public app::NoteEditHooks, public test::HookLog {
public:
    // The new song with track 1 (melodic) open on its first Clip.
    explicit TestRollOwner(int track = 1)
        : state_(std::make_unique<app::ControllerState>()), services_(*state_, editing_, *this) {
        // The project is filled before open() runs, because open() looks up a Pattern in it.
        makeProject(state_->project);
        state_->resetSelection();
        // The state points back at this owner, which also owns the state, so the two live and die
        // together.
        state_->hooks = this;
        open(track);
        // Setup above may already have logged calls through the hooks, so the log is emptied last
        // and a test sees the calls of its own steps.
        calls.clear();
    }

    // Points the state and the editor at the same track and at its Clip starting at step 0. The
    // two must agree: addNote goes through the editor, while putNote and noteAt take track and
    // Pattern from the state. The Pattern is asked for after the track and key are set, so the
    // editor gets that of the newly opened Clip.
    void open(int track) {
        state_->track = track;
        state_->openClipKey({track, 0});
        state_->editor.state.track = track;
        state_->editor.state.pattern = state_->openPattern();
        state_->editor.state.focus = -1;
    }

    // Adds a note with the editor (no transaction) and clears the selection it leaves.
    void addNote(int step, int pitch, int length = 192, int velocity = 100) {
        const int pitches[1] = {pitch};
        const edit::Result r = state_->editor.insert(state_->project, step, pitches, 1, velocity, length, false);
        // Both flags count: an insert that succeeds but changes nothing would leave the test
        // without its note.
        EXPECT_TRUE(r.ok && r.changed) << r.message;
        state_->editor.clearSelection();
    }

    // Writes a note straight into the Pattern, past the editor's rules (overlaps stay).
    void putNote(int step, int slot, int pitch, int length) {
        Note n;
        // The casts narrow silently, pitch to 8 bits and length to 16, so a pitch of 256 would be
        // stored as 0.
        n.pitch = std::uint8_t(pitch);
        n.velocity = 100;
        n.length = std::uint16_t(length);
        EXPECT_TRUE(setNote(state_->project, state_->track, state_->openPattern(), step, slot, n));
    }

    // Returns a copy, so a note kept from before an edit can be compared with the one read after
    // it.
    Note noteAt(int step, int slot) const {
        return stepAt(state_->project, state_->track, state_->openPattern(), step).notes[slot];
    }

    // The roll gets references into this owner here and below, so the owner must outlive it.
    app::ControllerState& state() override { return *state_; }
    app::NoteEditing& editing() override { return editing_; }
    app::NoteServices& services() override { return services_; }

    void rollHint(const std::string& text, int kind) override { hints.push_back({text, kind}); }
    void beep() override { ++beeps; }
    void refresh() override { ++refreshes; }
    void removeCursor() override { calls.push_back("removeCursor"); }
    void placeCursor(int step) override { calls.push_back("placeCursor " + std::to_string(step)); }
    void parkRollStep(int step) override { calls.push_back("park " + std::to_string(step)); }
    void placePlayhead(int step) override { calls.push_back("playhead " + std::to_string(step)); }
    void playFromStep(int step) override { calls.push_back("play " + std::to_string(step)); }
    void leaveStep() override { calls.push_back("leaveStep"); }
    // Logs the Clip's start but not its track: extending a Clip at step 16 to the right gives
    // "extend 16 right".
    void boardExtend(const workspace::ClipKey& key, bool right) override {
        calls.push_back("extend " + std::to_string(key.start) + (right ? " right" : " left"));
    }
    void action(int tag) override { actions.push_back(tag); }
    void resetScroll() override { calls.push_back("resetScroll"); }
    void leaveModeForGrid() override { calls.push_back("leaveModeForGrid"); }
    void resetSelectionLocks() override { calls.push_back("resetSelectionLocks"); }
    bool selectionLocked() override { return locked; }
    double boardStepWidth() override { return boardStep; }
    double boardScroll() override { return boardScrolled; }
    void boardNeedsDisplay() override { ++boardRedraws; }
    bool editorKey(const app::RollKey& key) override {
        calls.push_back("editorKey " + key.text);
        return false;
    }
    bool keyNote(const app::RollKey&, bool) override { return false; }
    void placeLaneAdd() override { ++laneAddPlaced; }
    // The clock stands still until a test changes now, so timed behaviour does not depend on the
    // machine's speed.
    double uptime() override { return now; }
    bool audition(const EngineAudition& a) override {
        auditions.push_back(a);
        return true;
    }
    void closeSession() override { calls.push_back("closeSession"); }
    void openingClip(int track, bool) override { openedTracks.push_back(track); }
    void clearTouches() override { calls.push_back("clearTouches"); }
    void cancelScrubLabels() override { calls.push_back("cancelScrubLabels"); }
    bool phraseRecording() override { return recordingPhrase; }
    bool submitProject() override { return true; }

    // Hands out the address of the field itself, so a later change to wave shows through a pointer
    // already given.
    const drafts::PhraseWave* phraseWave() override { return wave.hasTake || wave.columns ? &wave : nullptr; }
    // An empty list is answered as null, so a pointer that is given leads to at least one dot at
    // that moment.
    const std::vector<drafts::PhraseDot>* phraseDots() override { return dots.empty() ? nullptr : &dots; }
    bool phraseBright() override { return bright; }
    bool phraseBusy() override { return busy; }
    void setPhraseMarker(int marker, double steps) override { markerMoves.push_back({marker, steps}); }
    // Null unless a test supplies a baseline, which stays owned here.
    const Project* draftBaseline() override { return baseline.get(); }
    int parkedRollStep() override { return parked; }
    bool stepEntry() const override { return entry; }

    struct Hint {
        std::string text;
        int kind;
    };
    std::vector<Hint> hints;
    std::vector<std::string> calls;
    std::vector<int> actions;
    std::vector<int> openedTracks;
    std::vector<EngineAudition> auditions;
    int beeps = 0, refreshes = 0;
    drafts::PhraseWave wave;  // shown once it has a take or columns
    std::vector<std::pair<int, double>> markerMoves;
    std::unique_ptr<Project> baseline;
    int parked = -1;     // the parked playhead's roll Step the roll is told
    bool entry = false;  // step entry on
    // What the controller would answer from the board, the Voice take, the Locks and its clock.
    double boardStep = 12, boardScrolled = 0;
    int boardRedraws = 0, laneAddPlaced = 0;
    std::vector<drafts::PhraseDot> dots;
    bool bright = false, busy = false, locked = false;
    double now = 0;
    bool recordingPhrase = false;

private:
    // The order of these three matters. services_ is built from *state_ and editing_, members are
    // initialised in the order they are declared, and they are destroyed in reverse, so the state
    // outlives both of the others.
    std::unique_ptr<app::ControllerState> state_;
    app::NoteEditing editing_;
    app::NoteServices services_;
};

// Aiming points as the view's probes give them, from a fresh layout.
inline app::Point noteCenter(app::RollGestures& roll, int step, int slot) {
    roll.geometry();
    roll.collectHits();
    // Rectangles lie flat, kSlotsPerStep to a step, so step 2, slot 1 is entry 2 * kSlotsPerStep +
    // 1. The slot must stay below kSlotsPerStep, or the lookup lands in the next step.
    const app::Rect r = roll.noteRects[step * kSlotsPerStep + slot];
    return {r.midX(), r.midY()};
}
inline app::Point noteEnd(app::RollGestures& roll, int step, int slot) {
    roll.geometry();
    roll.collectHits();
    const app::Rect r = roll.noteRects[step * kSlotsPerStep + slot];
    // Two units inside the right edge, so the point is still on the note but close to its end.
    return {r.right() - 2, r.midY()};
}
inline app::Point gridPoint(app::RollGestures& roll, int step, int pitch) {
    roll.geometry();
    // A quarter step in and half a row down keep the point off the grid lines: step 8 is aimed at
    // as 8.25. No hits are collected because this reads the geometry alone.
    return {roll.stepX(step + 0.25), roll.rowY(roll.pitchRow(pitch)) + roll.rowHeight / 2};
}
inline app::Point velocityPoint(app::RollGestures& roll, int step, int slot) {
    roll.geometry();
    roll.collectHits();
    // Uses the same flat index as the note rectangles, so one step and slot find both the note and
    // its velocity mark.
    const app::Rect r = roll.velocityRects[step * kSlotsPerStep + slot];
    return {r.midX(), r.midY()};
}
inline app::RollPointer at(app::Point p, int clicks = 1) {
    app::RollPointer e;
    e.at = p;
    e.clicks = clicks;
    return e;
}
inline app::Point offset(app::Point p, double dx, double dy) { return {p.x + dx, p.y + dy}; }

}  // namespace kelvo::rolltest
