/*
 * Moves and sizes the roll's view and serves the loop length field, on state shared with the
 * controller and the note editing. viewStart is the first Step shown, viewSteps the width with 0
 * for the whole roll, and pitchLow with pitchCount the rows. syncView ties these together: it
 * settles the width, then the start, then the bar that depends on both. Length edits run inside
 * one beginEdit/endEdit pair and finish by clamping the start and refreshing.
 */
#include "app/roll_controls.h"

#include <algorithm>
#include <memory>

#include "edit/board_lengths.h"
#include "edit/workspace.h"
#include "model/arena.h"

namespace kelvo::app {

int RollControls::stepBar() {
    // A held step decides first. When the whole roll is visible the view start says nothing about
    // where the user works, so the cursor decides. Bars count from 0: Step 37 is in bar 2.
    if (state_.heldStep >= 0) return state_.heldStep / 16;
    if (services_.viewCount() >= state_.rollSteps()) return state_.editor.state.cursor / 16;
    return state_.viewStart / 16;
}

void RollControls::followLoop() {
    if (!state_.rollFollowsLoop) return;
    const int length = state_.patternSteps();
    // A Pattern of 16 Steps in a roll of 64 narrows the view to one pass; a Pattern that fills the
    // roll, or a shown bus, gives 0.
    editing_.viewSteps = length < state_.rollSteps() && state_.bus < 0 ? length : 0;
}

void RollControls::zoomTwice() {
    // A width that covers the roll counts as 0, so the cycle goes on to 16 from there. A width
    // outside the cycle, say 24, returns to the whole roll.
    const int width = editing_.viewSteps > 0 && editing_.viewSteps < state_.rollSteps() ? editing_.viewSteps : 0;
    const int next = width == 0 ? 16 : width == 16 ? 32 : 0;
    services_.setViewport(next);
    hooks_.resetScroll();
}

void RollControls::followTransport() {
    if (!editing_.followPlayback || !state_.telemetry.playing || hooks_.followHeld()) return;
    // The board follows before the bus test, so it keeps following while a bus is shown.
    // openPlayingClip comes before the open clip and the roll's origin are read, as it may change
    // both.
    hooks_.boardFollow();
    if (state_.bus >= 0) return;
    hooks_.openPlayingClip();
    if (state_.openClipIndex() < 0) return;
    const int start = services_.viewStartFor(state_.telemetry.step - state_.rollOrigin());
    // Stopping on an equal start means the scroll is reset and the roll redrawn only when the page
    // turns.
    if (start == state_.viewStart) return;
    state_.viewStart = start;
    hooks_.resetScroll();
    services_.refresh();
}

void RollControls::fitPitches(bool selectedOnly, int& firstStep) {
    const std::vector<Step> steps = state_.openSteps();
    const edit::State& es = state_.editor.state;
    const int limit = std::min<int>(int(steps.size()), kMaxPatternLength) * kSlotsPerStep;
    int lo = 128, hi = -1;
    firstStep = -1;
    for (int id = 0; id < limit; ++id) {
        const Note& n = steps[id / kSlotsPerStep].notes[id % kSlotsPerStep];
        if (n.velocity == 0) continue;
        // While a note has the focus, it alone counts, even if others are selected.
        if (selectedOnly && (!es.selected.test(id) || (es.focus >= 0 && es.focus != id))) continue;
        if (firstStep < 0) firstStep = id / kSlotsPerStep;
        lo = std::min<int>(lo, n.pitch);
        hi = std::max<int>(hi, n.pitch);
    }
    if (hi < 0) {
        editing_.pitchCount = 17;
        const int pitch = state_.currentPitch;
        // Without notes the current pitch sits in the middle of 17 rows: pitch 60 shows 52 to 68.
        // The lowest row stops at 111, because 111 + 17 is the end of the pitch range.
        editing_.pitchLow = pitch < 8 ? 0 : std::min(std::min(pitch, 127) - 8, 111);
        return;
    }
    // Holding the ends to 2 and 125 leaves room for two spare rows on either side. Notes 60 to 64
    // give a span of 4, 17 rows and 8 to spare, so the window starts at 54.
    const int low = std::max(lo, 2);
    const int span = std::min(hi, 125) - low;
    editing_.pitchCount = std::max(17, span + 5);
    // Two rows under the lowest note, or the notes centred when their span is small.
    const int spare = editing_.pitchCount - span - 5;
    editing_.pitchLow = std::clamp(low - spare / 2 - 2, 0, 128 - editing_.pitchCount);
}

// Fits to the selection when there is one, otherwise to all notes, and turns to the page of the
// first note that counted. The cursor stands in when none did.
void RollControls::fitNotes() {
    int first = -1;
    fitPitches(state_.editor.state.selected.any(), first);
    state_.viewStart = services_.viewStartFor(first >= 0 ? first : state_.editor.state.cursor);
}

void RollControls::fitInsertedNotes(int step) {
    // Drums are drawn on eight fixed rows, so there is no pitch window to fit.
    if (services_.drums()) return;
    int first = -1;
    fitPitches(false, first);
    if (step >= 0) state_.viewStart = services_.viewStartFor(step);
    hooks_.resetScroll();
}

EditorStats RollControls::editorStats(int kind) {
    EditorStats stats;
    const std::vector<Step> steps = state_.openSteps();
    const edit::State& es = state_.editor.state;
    const int limit = std::min<int>(int(steps.size()), kMaxPatternLength) * kSlotsPerStep;
    for (int id = 0; id < limit; ++id) {
        if (!es.selected.test(id) || (es.focus >= 0 && es.focus != id)) continue;
        const Note& n = steps[id / kSlotsPerStep].notes[id % kSlotsPerStep];
        if (n.velocity == 0) continue;
        const int value = kind == 0 ? id / kSlotsPerStep : kind == 1 ? n.pitch : kind == 2 ? n.length : n.velocity;
        // The first value replaces the initial zeros; a plain minimum would keep low at 0.
        stats.low = stats.count == 0 ? value : std::min(stats.low, value);
        stats.high = stats.count == 0 ? value : std::max(stats.high, value);
        ++stats.count;
    }
    return stats;
}

std::string RollControls::loopText() {
    std::vector<int> lengths;
    const std::vector<workspace::ClipKey> clips = state_.lengthClips();
    if (!clips.empty()) {
        for (const workspace::ClipKey& key : clips) {
            // A key whose clip no longer exists is skipped.
            const int index = workspace::clipIndex(state_.project, key);
            if (index >= 0) lengths.push_back(int(state_.project.clips[index].length));
        }
    } else {
        for (const auto& [track, pattern] : state_.loopPatterns())
            lengths.push_back(patternLength(state_.project, track, pattern));
    }
    if (lengths.empty()) return {};
    const bool same = std::all_of(lengths.begin(), lengths.end(), [&](int l) { return l == lengths.front(); });
    // The dash stands for lengths that differ; an empty text means there is nothing to measure.
    return same ? std::to_string(lengths.front()) : "—";
}

// Clips from lengthClips take the length if there are any; otherwise the loop Patterns do, each
// clamped to 1 .. kMaxPatternLength.
void RollControls::setLoopLength(int n, bool relative) {
    const std::vector<workspace::ClipKey> clips = state_.lengthClips();
    if (!clips.empty()) {
        hooks_.leaveStep();
        // Inside a running gesture the edit is already open and belongs to the gesture, so only
        // the call that opened it ends it.
        const bool opened = !state_.gesture;
        state_.beginEdit();
        workspace::Selection selection = state_.boardSelection;
        selection.clips = clips;
        const edit::Result r = board::setLength(state_.project, selection, n, relative);
        if (!r.ok) hooks_.beep();
        if (r.message && r.message[0]) hooks_.fieldHint(kLoopField, r.message, r.ok ? 0 : 1);
        if (r.changed) state_.changed();
        if (opened) state_.endEdit();
        state_.viewStart = services_.clampViewStart(state_.viewStart);
        services_.refresh();
        return;
    }
    const std::vector<std::pair<int, int>> patterns = state_.loopPatterns();
    if (patterns.empty()) {
        hooks_.beep();
        return;
    }
    hooks_.leaveStep();
    const bool opened = !state_.gesture;
    state_.beginEdit();
    // All or nothing: a refusal part way must not leave the earlier Patterns changed as the step.
    const auto before = std::make_unique<Project>(state_.project);
    bool refused = false, changed = false;
    for (const auto& [track, pattern] : patterns) {
        const int current = patternLength(state_.project, track, pattern);
        // A relative change starts from each Pattern's own length: 16 and 32 with n = 16 become 32
        // and 48.
        const int length = std::clamp(relative ? current + n : n, 1, kMaxPatternLength);
        const edit::Result r = workspace::setPatternLength(state_.project, track, pattern, length, true);
        if (!r.ok) {
            refused = true;
            state_.project = *before;
            hooks_.beep();
            hooks_.fieldHint(kLoopField, r.message && r.message[0] ? r.message : "Refused", 1);
            break;
        }
        changed = changed || r.changed;
    }
    // After a refusal changed may still be true from an earlier Pattern, although the project has
    // been restored.
    if (changed && !refused) state_.changed();
    if (opened) state_.endEdit();
    // A shorter length can leave the old start beyond the last valid one.
    state_.viewStart = services_.clampViewStart(state_.viewStart);
    services_.refresh();
}

void RollControls::syncView(bool trackChanged) {
    if (trackChanged) {
        // A new track turns loop following back on; on the same track a width the user chose stays
        // when following is off.
        state_.rollFollowsLoop = true;
        followLoop();
        hooks_.resetScroll();
        fitNotes();
    } else {
        followLoop();
    }
    state_.viewStart = services_.clampViewStart(state_.viewStart);
    // Comes last because stepBar reads the start set just above.
    state_.bar = stepBar();
}

}  // namespace kelvo::app
