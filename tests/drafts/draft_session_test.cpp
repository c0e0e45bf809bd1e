// The Draft session on plain Projects: its states and their transitions, the opening's retries,
// commit and its undo step, steps with Draft undo against song edits, parked Drafts and edits
// made inside a session.
#include "drafts/draft_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "compose_fixture.h"
#include "draft_host_fake.h"
#include "model/arena.h"

namespace kelvo::drafts {
namespace draft_session_test {

using test::FakeDraftHost;

// Two melodic Tracks; Track 0 plays Pattern A from Step 0 and Pattern B from Step 16, Track 1
// plays its own Pattern from Step 0. Each Pattern holds a short line.
struct SessionSong {
    // The song and the open Clip are in place before the session is built on the host. Tests may
    // rely on two Clips of Track 0 lying end to end, Steps 0 to 15 and 16 to 31, each with a
    // Pattern of its own.
    SessionSong() {
        host.live = compose::test::song("MM");
        Project& p = *host.live;
        patternA = addLoop(p, 0, 16, 0, 16);
        patternB = addPattern(p, 0, 16);
        Clip clip;
        clip.track = 0;
        clip.pattern = static_cast<std::uint16_t>(patternB);
        clip.start = 16;
        clip.length = 16;
        clip.repeats = 1;
        addClip(p, clip);
        patternC = addLoop(p, 1, 16, 0, 16);
        // Pattern A gets the values 60, 64, 68 and 72 at Steps 0, 4, 8 and 12. The three Patterns
        // differ in their notes, so a Draft written into the wrong one shows up in a comparison.
        for (int s : {0, 4, 8, 12}) compose::test::put(p, 0, patternA, s, compose::test::note(60 + s));
        for (int s : {0, 8}) compose::test::put(p, 0, patternB, s, compose::test::note(67));
        for (int s : {2, 6}) compose::test::put(p, 1, patternC, s, compose::test::note(48));
        host.clip = {0, 0};
        session = std::make_unique<DraftSession>(host);
    }
    // Opens Idea on the open Clip and moves CHANGE, which makes a Draft that differs.
    void ideaDraft(double change = 0.9) {
        session->openDraftPanel(kModeIdea);
        // A failing ASSERT returns from this helper only; the calling test carries on with its
        // next line.
        ASSERT_TRUE(session->active());
        session->setModeParameter(kKnobChange, change);
        ASSERT_TRUE(session->draftDiffers());
    }
    // Copies the half-open range of the Pattern's notes, so the result stays as it was when the
    // Project is edited later.
    std::vector<PatternNote> notesOf(const Project& p, int track, int pattern) const {
        const Range r = patternNotes(p, track, pattern);
        return {p.notes.begin() + r.first, p.notes.begin() + r.second};
    }
    // Compares the stored bytes in stored order, so a difference in any note field or in the order
    // counts. The sizes are compared first, which keeps memcmp inside both vectors.
    bool sameNotes(const Project& a, const Project& b, int track, int pattern) const {
        const auto x = notesOf(a, track, pattern), y = notesOf(b, track, pattern);
        return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(PatternNote)) == 0;
    }
    // Moves the Track selection and the Clip key together, as the host reports them separately and
    // they should agree.
    void openClipAt(int track, std::uint32_t start) {
        host.selectedTrack = track;
        host.clip = {track, start};
    }

    // Declared before the session, so it is destroyed after it and the session never outlives the
    // host it was built on.
    FakeDraftHost host;
    int patternA = -1, patternB = -1, patternC = -1;
    std::unique_ptr<DraftSession> session;
};

// A test-side summary of the session's separate yes/no answers, which lets the transition table
// name one state per row.
enum class State { Closed, Panel, Opening, Running, Suspended };

// The order of the questions matters. closeSession on a running session leaves the panel open, so
// the panel is asked about last; asked first, it would hide the more specific states.
State stateOf(const DraftSession& s) {
    if (s.opening()) return State::Opening;
    if (s.active()) return State::Running;
    if (s.suspended()) return State::Suspended;
    return s.draftPanelOpen() ? State::Panel : State::Closed;
}

// Gives failure messages a word instead of a number. The final return is reached only by a value
// outside the enum.
const char* nameOf(State s) {
    switch (s) {
        case State::Closed: return "Closed";
        case State::Panel: return "Panel";
        case State::Opening: return "Opening";
        case State::Running: return "Running";
        case State::Suspended: return "Suspended";
    }
    return "?";
}

// One row of the table. The from-state is verified before the event runs, so a broken setup is not
// mistaken for a broken transition.
struct Transition {
    const char* name;
    std::function<void(SessionSong&)> setup;  // brings the session to the from-state
    State from;
    std::function<void(SessionSong&)> event;
    State to;
};

// The host has no live input by default, so the session runs as soon as this returns.
void running(SessionSong& s) { s.session->openDraftPanel(kModeIdea); }
// Live input, an engine and an output unit together make the opening wait. The frame count of 100
// is the point at which the opening begins; tests raise it to let the engine catch up, or leave it
// to exhaust the retries.
void opening(SessionSong& s) {
    s.host.live_input = true;
    s.host.engine = s.host.outputUnit = true;
    s.host.tel.frames = 100;
    s.session->openDraftPanel(kModeIdea);
}
void suspended(SessionSong& s) {
    running(s);
    s.session->suspendSession();
}

// Drives the session through its public calls only. Refused events are rows too, with the same
// state on both sides, so a refusal that half-opens something fails here.
TEST(DraftSessionStates, TransitionTable) {
    const std::vector<Transition> table = {
        {"open Idea", [](SessionSong&) {}, State::Closed, running, State::Running},
        {"open Voice", [](SessionSong&) {}, State::Closed,
         [](SessionSong& s) { s.session->openDraftPanel(kModeVoice); }, State::Running},
        {"open with live input waits for the engine", [](SessionSong&) {}, State::Closed, opening, State::Opening},
        {"open on a bus row is refused", [](SessionSong& s) { s.host.openBus = 0; }, State::Closed, running,
         State::Closed},
        {"open without a Clip is refused",
         [](SessionSong& s) {
             // No Clip starts at Step 0 of Track 3, so the key is well formed but finds nothing.
             s.host.clip = {3, 0};
         },
         State::Closed, running, State::Closed},
        {"Voice on Drums is refused",
         [](SessionSong& s) { s.host.live->tracks[0].kind = static_cast<std::uint8_t>(TrackKind::DRUMS); },
         State::Closed, [](SessionSong& s) { s.session->openDraftPanel(kModeVoice); }, State::Closed},
        {"engine catches up", opening, State::Opening,
         [](SessionSong& s) {
             // The count goes from 100 to 200, so the single retry run next finds the engine past
             // the mark and starts the session without being forced.
             s.host.tel.frames = 200;
             s.host.runScheduled();
         },
         State::Running},
        {"close while opening", opening, State::Opening, [](SessionSong& s) { s.session->closeSession(); },
         State::Panel},
        {"suspend while opening", opening, State::Opening, [](SessionSong& s) { s.session->suspendSession(); },
         State::Suspended},
        {"suspend", running, State::Running, [](SessionSong& s) { s.session->suspendSession(); }, State::Suspended},
        {"resume on the same Clip", suspended, State::Suspended, [](SessionSong& s) { s.session->resumeSession(); },
         State::Running},
        {"resume while blocked", suspended, State::Suspended, [](SessionSong& s) { s.session->resumeSession(true); },
         State::Suspended},
        {"resume with a bus row open", suspended, State::Suspended,
         [](SessionSong& s) {
             // An open bus row only postpones the resume: the session stays suspended. Another
             // open Clip, in the next row, ends it.
             s.host.openBus = 1;
             s.session->resumeSession();
         },
         State::Suspended},
        {"resume on another Clip closes the panel", suspended, State::Suspended,
         [](SessionSong& s) {
             // Same Track, different start: the session belongs to the Clip, so matching the Track
             // alone is not enough to resume.
             s.openClipAt(0, 16);
             s.session->resumeSession();
         },
         State::Closed},
        {"close session", running, State::Running, [](SessionSong& s) { s.session->closeSession(); }, State::Panel},
        {"close panel", running, State::Running, [](SessionSong& s) { s.session->closeDraftPanel(); }, State::Closed},
        {"toggle the open mode", running, State::Running,
         [](SessionSong& s) { s.session->toggleDraftPanel(kModeIdea); }, State::Closed},
        {"toggle the other mode", running, State::Running,
         [](SessionSong& s) { s.session->toggleDraftPanel(kModeVoice); }, State::Running},
        {"reopen a parked panel",
         [](SessionSong& s) {
             // Starting and then closing the session is what leaves an open panel with no session
             // in it, the from-state of this row.
             running(s);
             s.session->closeSession();
         },
         State::Panel, running, State::Running},
        {"leave for good", running, State::Running, [](SessionSong& s) { s.session->leaveSession(); }, State::Panel},
        {"grid edit while running stays", running, State::Running,
         [](SessionSong& s) { s.session->leaveModeForGrid(); }, State::Running},
        {"grid edit while opening closes", opening, State::Opening,
         [](SessionSong& s) { s.session->leaveModeForGrid(); }, State::Panel},
    };
    // Each row gets a fresh song and session, so rows cannot affect one another. A wrong
    // from-state stops the whole test, while a wrong end state is reported and the later rows
    // still run.
    for (const Transition& t : table) {
        SessionSong s;
        t.setup(s);
        ASSERT_EQ(stateOf(*s.session), t.from) << t.name << ": from " << nameOf(stateOf(*s.session));
        t.event(s);
        EXPECT_EQ(stateOf(*s.session), t.to) << t.name << ": reached " << nameOf(stateOf(*s.session));
    }
}

TEST(DraftSessionStates, RefusalsHintAndBeep) {
    SessionSong s;
    s.host.openBus = 0;
    s.session->openDraftPanel(kModeIdea);
    EXPECT_TRUE(s.host.hinted("This bus has no Notes \u00b7 open a Track (1\u20138)"));
    // The bus is closed again, so the second refusal can only come from the absent Clip.
    s.host.openBus = -1;
    s.host.clip = {5, 0};
    s.session->openDraftPanel(kModeVoice);
    EXPECT_TRUE(s.host.hinted("No Clip here \u00b7 draw notes or make a Clip on the Board first"));
    // The hint carries the tag of the mode that was asked for, although that mode never opened.
    EXPECT_EQ(s.host.hints.back().tag, kTagVoice);
    // One beep for each of the two refused openings.
    EXPECT_EQ(s.host.beeps, 2);
    EXPECT_EQ(s.session->draftTabTip(kModeIdea),
              "Idea\nNo Clip here: Idea writes into the open Clip.\nDraw notes or make a Clip on the Board first.");
}

TEST(DraftSessionOpening, RetriesEighteenFramesThenForces) {
    SessionSong s;
    // Telemetry stays at 100 frames for the whole test, so no retry can succeed on its own and the
    // loop ends only when nothing more is scheduled.
    opening(s);
    int retries = 0;
    while (s.host.runScheduled()) ++retries;
    EXPECT_EQ(retries, 18);  // tries 0..17 reschedule; the 18th call takes the forced path
    // Forcing the opening silences the audio once, at the end, and not on each try.
    EXPECT_EQ(s.host.quiesced, 1);
    EXPECT_TRUE(s.session->active());
    // 16,666,666 ns is one frame at 60 per second, so 18 waits come to about 0.3 seconds before
    // the opening is forced.
    for (std::uint64_t d : s.host.delays) EXPECT_EQ(d, 16'666'666u);
    // Live input is switched off by the time the session runs.
    EXPECT_FALSE(s.host.live_input);
}

TEST(DraftSessionOpening, WithoutOutputUnitOrLiveInputThereIsNoWait) {
    SessionSong noUnit;
    noUnit.host.live_input = true;
    noUnit.session->openDraftPanel(kModeIdea);
    EXPECT_TRUE(noUnit.session->active());
    // With live input on but no output unit there is no frame count to wait for, so the audio is
    // quiesced at once and no retry is scheduled.
    EXPECT_EQ(noUnit.host.quiesced, 1);
    EXPECT_TRUE(noUnit.host.scheduled.empty());

    SessionSong notLive;
    notLive.host.engine = notLive.host.outputUnit = true;
    notLive.session->openDraftPanel(kModeIdea);
    EXPECT_TRUE(notLive.session->active());
    // Without live input there is nothing to quiesce even though the engine is present, yet
    // recorded notes are still drained once before the session starts.
    EXPECT_EQ(notLive.host.quiesced, 0);
    EXPECT_EQ(notLive.host.drained, 1);
}

TEST(DraftSessionOpening, NotesDrainedBeforeTheBaselineIsTaken) {
    SessionSong s;
    opening(s);
    // 150 lies past the opening's mark of 100, so the next retry completes the opening.
    s.host.tel.frames = 150;
    // The notes recorded before the mark enter the Clip when the engine catches up.
    compose::test::put(*s.host.live, 0, s.patternA, 2, compose::test::note(50));
    s.host.runScheduled();
    ASSERT_TRUE(s.session->active());
    EXPECT_EQ(s.host.drained, 1);
    // The note at Step 2 was added after the panel was opened. A baseline taken at the click would
    // lack it, and the session would then treat a recorded note as part of the Draft.
    EXPECT_TRUE(s.sameNotes(s.session->baseline(), *s.host.live, 0, s.patternA));
    EXPECT_EQ(s.session->reachEquals(s.session->baseline(), *s.host.live), true);
}

TEST(DraftSessionCommit, ClosingCommitsOneUndoStepThatBringsTheOriginalBack) {
    SessionSong s;
    // A full copy is needed because the session writes the Draft into the live Project itself.
    const auto before = std::make_unique<Project>(*s.host.live);
    s.ideaDraft();
    const auto draft = std::make_unique<Project>(*s.host.live);
    // Toggling the mode that is already open closes the panel, and that is what commits the Draft.
    s.session->toggleDraftPanel(kModeIdea);
    EXPECT_EQ(stateOf(*s.session), State::Closed);
    ASSERT_EQ(s.host.undo.size(), 1u);
    EXPECT_TRUE(s.host.hinted("Applied \u00b7 Ctrl+Z brings the original back"));
    EXPECT_EQ(s.host.hints.back().tag, kTagIdea);
    EXPECT_EQ(s.host.hints.back().kind, 2);
    // Committing leaves the notes as they were heard; only the undo entry is new.
    EXPECT_TRUE(s.sameNotes(*s.host.live, *draft, 0, s.patternA));
    EXPECT_TRUE(s.host.dirty);
    s.host.projectUndo(false);
    // The entry must hold the original and not the Draft, or this undo would change nothing.
    EXPECT_TRUE(s.sameNotes(*s.host.live, *before, 0, s.patternA));
}

TEST(DraftSessionCommit, AnUnchangedDraftLeavesNoStepAndNoHint) {
    SessionSong s;
    s.session->openDraftPanel(kModeIdea);
    s.session->toggleDraftPanel(kModeIdea);
    // Opening a session makes no change by itself, so closing it straight away must not put an
    // empty step in the song's history.
    EXPECT_TRUE(s.host.undo.empty());
    EXPECT_TRUE(s.host.hints.empty());
    EXPECT_FALSE(s.session->draftDiffers());
}

TEST(DraftSessionCommit, SwitchingModeCommitsTheRunningDraftAndStartsTheOther) {
    SessionSong s;
    s.ideaDraft();
    s.session->toggleDraftPanel(kModeVoice);
    // The one step belongs to Idea. Voice has only just started and has nothing to commit yet.
    EXPECT_EQ(s.host.undo.size(), 1u);
    EXPECT_EQ(s.host.hints.back().tag, kTagIdea);
    EXPECT_TRUE(s.session->active());
    EXPECT_EQ(s.session->draftMode(), kModeVoice);
}

TEST(DraftSessionCopies, HeardAndDocumentKeepTheOriginalInsideTheReach) {
    SessionSong s;
    s.ideaDraft();
    // The live Project holds the Draft while the document still holds the original notes of
    // Pattern A.
    EXPECT_FALSE(s.sameNotes(s.session->modeDocument(), *s.host.live, 0, s.patternA));
    // Compares addresses: while the Draft is heard, the live Project itself is handed out and not
    // a copy of it.
    EXPECT_EQ(&s.session->heardProject(), s.host.live.get());
    s.session->setHearOriginal(true);
    // Hearing the original changes what heardProject returns and leaves the Draft in place in the
    // live Project.
    EXPECT_TRUE(s.sameNotes(s.session->heardProject(), s.session->baseline(), 0, s.patternA));
    s.session->setHearOriginal(false);
    // A change outside the Reach enters the document on the next sync.
    std::strcpy(s.host.live->tracks[1].name.data(), "LEAD");
    // Asking for the document is enough to bring it up to date; the test makes no separate sync
    // call after the rename.
    EXPECT_STREQ(s.session->modeDocument().tracks[1].name.data(), "LEAD");
    // Parked Drafts do not make a difference outside a session.
    s.session->closeSession();
    EXPECT_FALSE(s.session->draftDiffers());
}

TEST(DraftSessionCopies, ReachListsTheScopePatternFirstThenTimelinePatterns) {
    SessionSong s;
    compose::Scope scope;
    scope.kind = 3;
    scope.track = 1;
    scope.pattern = s.patternC;
    scope.origin = 0;
    // Both bits are set, so Tracks 0 and 1 are both covered. Pattern C is the scope's own Pattern
    // and also plays on the timeline of Track 1, which gives it two ways into the list.
    scope.trackMask = 0b11;
    const ReachList reach = s.session->reachIn(*s.host.live, scope, 0);
    // Stops the test if the list is too short, since element 0 is read next.
    ASSERT_GE(reach.size(), 2u);
    // The scope's Pattern leads even though Track 0 comes before Track 1.
    EXPECT_EQ(reach[0], (std::pair{1, s.patternC}));
    EXPECT_NE(std::find(reach.begin(), reach.end(), std::pair{0, s.patternA}), reach.end());
    // The Reach never lists a pair twice.
    for (std::size_t i = 0; i < reach.size(); ++i)
        for (std::size_t j = i + 1; j < reach.size(); ++j) EXPECT_NE(reach[i], reach[j]);
}

TEST(DraftSessionSteps, AKnobDragIsOneStepAndAnotherKnobSplitsIt) {
    SessionSong s;
    s.session->openDraftPanel(kModeIdea);
    s.session->setModeParameter(kKnobChange, 0.5);
    s.session->setModeParameter(kKnobChange, 0.6);
    s.session->setModeParameter(kKnobChange, 0.8);
    // The session's start plus one step: the three moves of the same knob were merged.
    EXPECT_EQ(s.session->history().size(), 2u);
    s.session->setModeParameter(kKnobDensity, 0.7);
    s.session->setModeParameter(kKnobChange, 0.3);
    // The second CHANGE move is not merged with the first, because the DENSITY step lies between
    // them: start, CHANGE, DENSITY, CHANGE.
    EXPECT_EQ(s.session->history().size(), 4u);
    // The merged step keeps the last value of the drag, 0.8, and neither 0.5 nor 0.6.
    EXPECT_FLOAT_EQ(s.session->history()[1].options.amount, 0.8f);
    // A song edit between two moves of one knob separates them too.
    s.host.pushUndo(*s.host.live, {});
    s.session->setModeParameter(kKnobChange, 0.4);
    // Without the song edit, 0.4 would have merged into the 0.3 step and the count would have
    // stayed at 4.
    EXPECT_EQ(s.session->history().size(), 5u);
}

TEST(DraftSessionSteps, ThreeHundredRollsKeepTheLastTwoHundredFiftySix) {
    SessionSong s;
    s.session->openDraftPanel(kModeIdea);
    // With the start, 300 rolls make 301 entries. At a limit of 256 the oldest 45 are dropped, the
    // untouched start among them.
    for (int i = 0; i < 300; ++i) s.session->rollComposer();
    ASSERT_EQ(s.session->history().size(), kMaxModeSteps);
    EXPECT_EQ(s.session->historyAt(), kMaxModeSteps - 1);
    const std::uint32_t oldestSeed = s.session->history()[0].options.seed;
    // One undo fewer than there are entries walks from the last index down to 0; another one would
    // leave the Draft's own history.
    for (std::size_t i = 0; i < kMaxModeSteps - 1; ++i) s.session->modeUndo(false);
    EXPECT_EQ(s.session->historyAt(), 0u);
    EXPECT_EQ(s.session->composerOptions().seed, oldestSeed);
    EXPECT_TRUE(s.session->history()[0].touched);  // not the session's start any more
    // Undo past the oldest step falls to the song's history, which is empty: nothing moves.
    s.session->modeUndo(false);
    EXPECT_EQ(s.session->composerOptions().seed, oldestSeed);
}

TEST(DraftSessionSteps, UndoToTheOriginalAndRedoBack) {
    SessionSong s;
    s.ideaDraft();
    const auto draft = std::make_unique<Project>(*s.host.live);
    s.session->modeUndo(false);
    // Undo moves the position and keeps the later entry, which is what makes the redo below
    // possible.
    EXPECT_EQ(s.session->historyAt(), 0u);
    EXPECT_TRUE(s.host.hinted("The original \u00b7 Shift+Ctrl+Z brings the Draft back"));
    EXPECT_FALSE(s.session->draftDiffers());
    s.session->modeUndo(true);
    EXPECT_EQ(s.session->historyAt(), 1u);
    // Redo has to give the very same notes, not merely another Draft made with the same settings.
    EXPECT_TRUE(s.sameNotes(*s.host.live, *draft, 0, s.patternA));
}

TEST(DraftSessionSteps, SerialTestKeepsDraftStepsAndSongEditsInOrder) {
    SessionSong s;
    s.session->openDraftPanel(kModeIdea);
    s.session->rollComposer();  // step 1
    // A song edit outside the Draft, made with the session aside: a Track's name.
    s.session->suspendSession();
    // The snapshot is taken before the rename and while the session is suspended, so it holds the
    // old name and the original notes, not the Draft.
    s.host.pushUndo(*s.host.live, {});
    std::strcpy(s.host.live->tracks[1].name.data(), "RENAMED");
    s.session->resumeSession();
    ASSERT_TRUE(s.session->active());
    s.session->rollComposer();  // step 2
    ASSERT_EQ(s.session->history().size(), 3u);

    // Step 2 is newer than the rename, so it goes first and the new name stays.
    s.session->modeUndo(false);
    EXPECT_EQ(s.session->historyAt(), 1u);
    EXPECT_STREQ(s.host.live->tracks[1].name.data(), "RENAMED");
    s.session->modeUndo(false);  // the song's edit, through its own history
    EXPECT_EQ(s.host.undoCalls, 1);
    // Undoing the song edit replaces the whole live Project, yet the session has to survive it.
    ASSERT_TRUE(s.session->active());
    EXPECT_STRNE(s.host.live->tracks[1].name.data(), "RENAMED");
    EXPECT_EQ(s.session->historyAt(), 1u);
    // The restored snapshot contains the original notes, so the session must have written its
    // Draft back into the song.
    EXPECT_TRUE(s.session->draftDiffers());  // the Draft of step 1 is still shown
    // The rename is gone from the undo stack, so the next thing to undo is step 1.
    s.session->modeUndo(false);
    EXPECT_EQ(s.session->historyAt(), 0u);
    EXPECT_FALSE(s.session->draftDiffers());
}

TEST(DraftSessionParked, AnUnchangedSessionWithStepsParksWithoutProjects) {
    SessionSong s;
    s.ideaDraft();
    s.session->modeUndo(false);  // back to the original, two steps in the history
    s.session->closeSession();
    ASSERT_EQ(s.session->parked().size(), 1u);
    const ModeParked& record = s.session->parked().begin()->second;
    // The record exists for its steps alone: nothing differs from the original, so there are no
    // notes to keep and nothing to apply later.
    EXPECT_FALSE(record.changed);
    EXPECT_FALSE(record.draft);
    s.session->openDraftPanel(kModeIdea);
    EXPECT_EQ(s.session->history().size(), 2u);
    // The position comes back along with the steps, so the session reopens at the original with
    // one step ahead of it.
    EXPECT_EQ(s.session->historyAt(), 0u);
    s.session->closeSession();
    // False means that no Draft was applied; an unchanged record must not push an undo step.
    EXPECT_FALSE(s.session->applyParkedDrafts());
    EXPECT_TRUE(s.host.undo.empty());
}

TEST(DraftSessionParked, ResumingOnTheSameClipBringsTheDraftBack) {
    SessionSong s;
    s.ideaDraft();
    const auto draft = std::make_unique<Project>(*s.host.live);
    const std::size_t steps = s.session->history().size();
    s.session->suspendSession();
    EXPECT_FALSE(s.sameNotes(*s.host.live, *draft, 0, s.patternA));  // the original meanwhile
    s.session->resumeSession();
    EXPECT_TRUE(s.sameNotes(*s.host.live, *draft, 0, s.patternA));
    EXPECT_EQ(s.session->history().size(), steps);
    // The original was not edited while the session was aside, so it still matches what the Draft
    // was based on.
    EXPECT_FALSE(s.session->stale());
}

TEST(DraftSessionParked, AStaleOriginalGetsTheDraftLaidOverIt) {
    SessionSong s;
    s.ideaDraft();
    s.session->suspendSession();
    // Outside the Draft the user adds a note to the same Pattern.
    compose::test::put(*s.host.live, 0, s.patternA, 20, compose::test::note(72));
    // Pattern A is 16 Steps long, so the note added at Step 20 lies past its end until the length
    // becomes 32.
    workspace::setPatternLength(*s.host.live, 0, s.patternA, 32, false);
    s.session->resumeSession();
    ASSERT_TRUE(s.session->active());
    EXPECT_TRUE(s.session->stale());
    EXPECT_TRUE(s.host.hinted("The original changed under this Draft \u00b7 leaving puts in the whole Clip's notes"));
    // The Draft survives the changed original: it is laid over the new notes and still differs
    // from them.
    EXPECT_TRUE(s.session->draftDiffers());
}

TEST(DraftSessionParked, AClipThatNowPlaysAnotherPatternAppliesTheRecordAndStartsFresh) {
    SessionSong s;
    s.ideaDraft();
    const auto draft = std::make_unique<Project>(*s.host.live);
    s.session->closeSession();
    // The Clip at Step 0 now plays a copy of Pattern A.
    const int copy = clonePattern(*s.host.live, 0, s.patternA);
    // The index is cast to an unsigned 16-bit value below, where a negative result would turn into
    // a large one.
    ASSERT_GE(copy, 0);
    // Only the Pattern changes; the Clip keeps its Track and start, so the parked record is still
    // found by its key but no longer matches what the Clip plays.
    s.host.live->clips[static_cast<std::size_t>(workspace::clipIndex(*s.host.live, {0, 0}))].pattern =
        static_cast<std::uint16_t>(copy);
    s.session->openDraftPanel(kModeIdea);
    ASSERT_TRUE(s.session->active());
    // Just the start entry: the steps of the old Draft are not carried over to the copy.
    EXPECT_EQ(s.session->history().size(), 1u);
    EXPECT_EQ(s.host.undo.size(), 1u);  // the old Draft went into Pattern A as its own step
    // The Draft goes into the Pattern it was made for, not into the copy that the Clip plays now.
    EXPECT_TRUE(s.sameNotes(*s.host.live, *draft, 0, s.patternA));
    EXPECT_FALSE(s.session->draftDiffers());
}

TEST(DraftSessionParked, LeavingAppliesParkedDraftsInKeyOrderEachAsItsOwnStep) {
    SessionSong s;
    // Track 1's Clip parks first; starting on another Clip would apply it, so it is held aside.
    s.openClipAt(1, 0);
    s.ideaDraft(0.8);
    s.session->closeSession();
    ASSERT_EQ(s.session->parked().size(), 1u);
    const ParkedKey trackOne = s.session->parked().begin()->first;
    // Key and record are both copied out before the clear, which destroys the originals.
    ModeParked held = s.session->parked().begin()->second;
    s.session->parked().clear();
    s.openClipAt(0, 16);
    s.ideaDraft(0.95);
    s.session->closeSession();
    // Put back directly, so two Drafts are parked at once without a session having started in
    // between.
    s.session->parked()[trackOne] = std::move(held);
    ASSERT_EQ(s.session->parked().size(), 2u);
    EXPECT_EQ(s.session->parked().begin()->first.track, 0);
    // Earlier hints are dropped, so the count below covers only what leaveSession shows.
    s.host.hints.clear();
    s.session->leaveSession();
    ASSERT_EQ(s.host.undo.size(), 2u);
    // The first step holds the song before Track 0's Draft; the second has it and not Track 1's.
    EXPECT_FALSE(s.sameNotes(*s.host.undo[0].project, *s.host.undo[1].project, 0, s.patternB));
    EXPECT_TRUE(s.sameNotes(*s.host.undo[0].project, *s.host.undo[1].project, 1, s.patternC));
    EXPECT_FALSE(s.sameNotes(*s.host.undo[1].project, *s.host.live, 1, s.patternC));
    // Two undo steps but a single hint: the message is given once for the whole batch.
    ASSERT_EQ(s.host.hints.size(), 1u);
    EXPECT_EQ(s.host.hints[0].text, "Applied \u00b7 Ctrl+Z brings the original back");
    EXPECT_TRUE(s.session->parked().empty());
}

TEST(DraftSessionParked, ResumingElsewhereClosesThePanelAndAppliesTheDraft) {
    SessionSong s;
    s.ideaDraft();
    const auto draft = std::make_unique<Project>(*s.host.live);
    s.session->suspendSession();
    s.openClipAt(0, 16);
    s.session->resumeSession();
    // Pattern A belongs to the Clip the Draft came from. The open Clip at Step 16 plays Pattern B,
    // so applying must follow the record and not the current selection.
    EXPECT_FALSE(s.session->draftPanelOpen());
    ASSERT_EQ(s.host.undo.size(), 1u);
    EXPECT_TRUE(s.sameNotes(*s.host.live, *draft, 0, s.patternA));
    EXPECT_EQ(s.host.hints.back().text, "Applied \u00b7 Ctrl+Z brings the original back");
    EXPECT_EQ(s.host.hints.back().tag, kTagIdea);
}

TEST(DraftSessionParked, ADraftThatCannotBeLaidOverTheSongStaysParked) {
    SessionSong s;
    s.ideaDraft();
    s.session->closeSession();
    // The original changed and the Draft's Pattern is gone: nothing to lay it over.
    compose::test::put(*s.host.live, 0, s.patternA, 3, compose::test::note(40));
    // The Clip is pointed elsewhere before the Track is cleared, so neither the Clip nor Pattern A
    // offers the Draft a place to go.
    s.host.live->clips[0].pattern = static_cast<std::uint16_t>(s.patternB);
    clearTrack(*s.host.live, 0, false);
    EXPECT_FALSE(s.session->applyParkedDrafts());
    // The record is kept rather than thrown away, so the user's Draft is not lost when it cannot
    // be applied.
    EXPECT_EQ(s.session->parked().size(), 1u);
    EXPECT_TRUE(s.host.hinted("A parked Draft no longer fits its Clip \u00b7 it stays parked"));
    // A failed attempt must not leave a step behind that would undo nothing.
    EXPECT_TRUE(s.host.undo.empty());
}

TEST(DraftSessionParked, ParkingTwiceKeepsTheLaterRecord) {
    SessionSong s;
    s.ideaDraft(0.6);
    s.session->closeSession();
    s.session->openDraftPanel(kModeIdea);
    s.session->setModeParameter(kKnobChange, 0.95);
    // Counted before closing, so it includes the steps of the first session and the move just
    // made.
    const std::size_t steps = s.session->history().size();
    s.session->closeSession();
    // Both sessions ran on the same Clip in the same mode, so the second record takes the place of
    // the first.
    ASSERT_EQ(s.session->parked().size(), 1u);
    EXPECT_EQ(s.session->parked().begin()->second.history.size(), steps);
}

TEST(DraftSessionEdits, AnEditThatPushedNoSnapshotTakesNoSongStep) {
    SessionSong s;
    s.ideaDraft();
    s.host.pushUndo(*s.host.live, {});  // an older song step
    const std::uint64_t older = s.host.undoTop();
    // 0 is also what undoTop gives for an empty stack, so it never names a real entry. Taking
    // whatever lay on top instead would remove the older song step checked below.
    s.session->beginModeEdit(0);  // beginEdit pushed nothing
    s.session->endModeEdit();
    ASSERT_EQ(s.host.undo.size(), 1u);
    EXPECT_EQ(s.host.undoTop(), older);
}

TEST(DraftSessionEdits, AHandEditInsideTheReachIsADraftStepAndOneOutsideASongStep) {
    SessionSong s;
    s.ideaDraft();
    const std::size_t steps = s.session->history().size();
    // Inside the Reach: the snapshot leaves the stack and the Draft gets a hand step.
    s.host.pushUndo(*s.host.live, {});
    // Passing the serial lets the session recognise exactly the snapshot that belongs to this edit
    // when the edit ends.
    s.session->beginModeEdit(s.host.undoTop());
    compose::test::put(*s.host.live, 0, s.patternA, 5, compose::test::note(80));
    s.session->endModeEdit();
    EXPECT_TRUE(s.host.undo.empty());
    // The edit moved from the song's history into the Draft's: one stack lost an entry and the
    // other gained one.
    ASSERT_EQ(s.session->history().size(), steps + 1);
    EXPECT_TRUE(s.session->history().back().reach);
    // Outside: one song step holding the document before the edit.
    s.host.pushUndo(*s.host.live, {});
    s.session->beginModeEdit(s.host.undoTop());
    // Tempo is not part of any Pattern's notes, so this edit falls outside the Reach.
    s.host.live->bpm = 100;
    s.session->endModeEdit();
    ASSERT_EQ(s.host.undo.size(), 1u);
    // 120 is the tempo before the edit, so the step that stays on the stack can bring it back.
    EXPECT_EQ(s.host.undo.back().project->bpm, 120);
    // The tempo change adds nothing to the Draft's history, which still ends with the hand step.
    EXPECT_EQ(s.session->history().size(), steps + 1);
    // Undo walks the hand step back.
    s.session->modeUndo(false);
    EXPECT_EQ(s.host.undoCalls, 1);  // the newer song edit comes first
}

}  // namespace draft_session_test
}  // namespace kelvo::drafts
