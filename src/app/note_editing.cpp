/*
 * Turns the outcome of note edits into feedback and keeps the piano roll's own state in step with
 * it. Results end in a hint, a beep, a refresh or a change notice, while Escape unwinds whatever
 * is in progress. Auditions gather the selected or touched notes into one message for the engine.
 * The viewport methods build on each other: a chosen width gives a count, the count gives pages,
 * and a page start is clamped to the roll.
 */
#include "app/note_editing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/typed_values.h"
#include "model/arena.h"
#include "model/names.h"

namespace kelvo::app {

bool NoteServices::drums() const {
    const int t = state_.track;
    return t >= 0 && t < kMaxTracks && state_.project.tracks[t].kind == std::uint8_t(TrackKind::DRUMS);
}

void NoteServices::refresh() {
    if (state_.hooks) state_.hooks->refresh();
}

// The hint's kind is 2 for a change, 0 for a plain "Copied" and 1 for other messages. A refusal
// also marks the Project as due, which auditionTouched acts on before it plays.
void NoteServices::editResult(const edit::Result& result) {
    if (result.message && result.message[0]) {
        int kind = 1;
        if (result.changed) kind = 2;
        else if (result.ok && std::strcmp(result.message, "Copied") == 0) kind = 0;
        hooks_.rollHint(result.message, kind);
    }
    if (!result.ok) {
        hooks_.beep();
        state_.pendingSubmit = true;
        refresh();
    } else if (result.changed) {
        editing_.pastePreview = false;
        state_.changed();
    } else {
        refresh();
    }
}

void NoteServices::cancelEdit() {
    if (state_.modeOpening) {
        hooks_.closeSession();
        return;
    }
    hooks_.clearTouches();
    state_.touchActive = false;
    editing_.stepTarget = -1;
    state_.heldStep = -1;
    editing_.heldStepCode = -1;
    // A scrub with no targets writes the next note's values directly, so they are put back here
    // from the copies taken at its start.
    if (editing_.fieldScrubbing) {
        state_.currentPitch = editing_.fieldStartPitch;
        state_.velocity = editing_.fieldStartVelocity;
        state_.entryLength = editing_.fieldStartLength;
    }
    if (!state_.cancelGesture()) {
        // The clipboard is left as it is: Escape in a marquee or a plain click must not lose
        // notes the user copied.
        hooks_.removeCursor();
        editing_.cursorPlaced = false;
        state_.editor.clearSelection();
    }
    editing_.fieldScrubbing = false;
    hooks_.cancelScrubLabels();
    editing_.pastePreview = false;
    editing_.inputChord.reset();
    refresh();
}

// A touched note outside the selection sounds alone. Selected notes sound together only when they
// share one Step; spread over several, just the touched one is heard, and with -1 nothing is.
void NoteServices::auditionTouched(int note) {
    if (state_.playing || state_.telemetry.playing || hooks_.phraseRecording()) return;
    if (state_.bus >= 0 || state_.track < 0 || state_.track >= kMaxTracks) return;
    const std::vector<Step> steps = state_.openSteps();
    // Caps a note at one second: a Step lasts 15 / bpm seconds, so at 120 bpm the cap is 8 Steps,
    // or 2048.
    const double cap = std::clamp(std::round(double(state_.project.bpm) / 15.0 * 256.0), 1.0, 65535.0);
    const edit::State& es = state_.editor.state;
    std::vector<int> candidates;
    const int limit = std::min<int>(int(steps.size()), kMaxPatternLength) * kSlotsPerStep;
    for (int id = 0; id < limit; ++id) {
        if (!es.selected.test(id)) continue;
        if (es.focus >= 0 && es.focus != id) continue;
        if (steps[id / kSlotsPerStep].notes[id % kSlotsPerStep].velocity == 0) continue;
        candidates.push_back(id);
    }
    const bool isCandidate = std::find(candidates.begin(), candidates.end(), note) != candidates.end();
    std::vector<int> heard;
    if (note >= 0 && !isCandidate) {
        if (note < limit && steps[note / kSlotsPerStep].notes[note % kSlotsPerStep].velocity > 0) heard.push_back(note);
    } else if (!candidates.empty()) {
        const int first = candidates.front() / kSlotsPerStep;
        const bool oneStep =
            std::all_of(candidates.begin(), candidates.end(), [first](int id) { return id / kSlotsPerStep == first; });
        if (oneStep) heard = candidates;
        else if (note >= 0) heard.push_back(note);
    }
    if (heard.empty()) return;
    EngineAudition audition;
    audition.track = state_.track;
    for (const int id : heard) {
        if (audition.count >= EngineAudition::kMaxNotes) break;
        const Note& n = steps[id / kSlotsPerStep].notes[id % kSlotsPerStep];
        EngineAuditionNote& out = audition.notes[audition.count++];
        out.step = 0;
        out.length = std::uint16_t(std::min<double>(std::max<int>(n.length, 1), cap));
        out.pitch = n.pitch;
        out.velocity = n.velocity;
    }
    editing_.touchedNotes = audition;
    ++editing_.touchedCount;
    // The due Project goes first so that the engine has it before the notes; if it is not taken,
    // the flag stays set for another try.
    if (state_.pendingSubmit && hooks_.submitProject()) state_.pendingSubmit = false;
    hooks_.audition(audition);
}

// Pad names on a Drums track, note names elsewhere: the one reading the note fields use too.
int NoteServices::parsePitch(const std::string& text) const { return pitchOfText(state_.project, state_.track, text); }

void NoteServices::rememberDrawLength(int length) {
    if (length <= 0 || drums()) return;
    editing_.drawLength = std::min(length, 65535);
}

int NoteServices::newNoteLength() const {
    if (drums()) return 256;
    return editing_.drawLength > 0 ? editing_.drawLength : 256;
}

int NoteServices::viewCount() {
    const int roll = state_.rollSteps();
    return editing_.viewSteps > 0 && editing_.viewSteps <= roll ? editing_.viewSteps : roll;
}

int NoteServices::clampViewStart(int start) {
    return std::clamp(start, 0, std::max(state_.rollSteps() - viewCount(), 0));
}

// Pages are whole multiples of the view width. With 16 Steps shown of 40, Step 37 gives page 32,
// which is clamped to 24 so the view stays full.
int NoteServices::viewStartFor(int step) {
    const int count = std::max(viewCount(), 1);
    return clampViewStart(count * (std::max(step, 0) / count));
}

void NoteServices::setViewport(int width) {
    state_.rollFollowsLoop = false;
    // Widths that are not a multiple of 4, or not narrower than the roll, become 0, the whole
    // roll. It must be set before viewStartFor, which reads it through viewCount.
    editing_.viewSteps = width >= 4 && width % 4 == 0 && width < state_.rollSteps() ? width : 0;
    state_.viewStart = viewStartFor(state_.editor.state.cursor);
    refresh();
}

}  // namespace kelvo::app
