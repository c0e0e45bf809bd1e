/*
 * Folds the values behind the roll's picture into 64-bit keys, one after another, so that two
 * states can be compared without drawing either. addRollContent supplies the shared inputs;
 * rollContentKey puts the view's start and lowest pitch before them and the lane key after, while
 * rollRenderKey leaves those out and adds cell sizes, scale and look. The playhead's position has
 * its own path: playheadStep finds the Step, playheadX maps it into the view and playheadLine
 * turns that into a rectangle. A value the picture depends on has to be mixed in here, or a change
 * of it leaves the key as it was.
 */
#include "app/roll_redraw.h"

#include <algorithm>
#include <cstring>

#include "app/board_content_key.h"
#include "edit/workspace.h"
#include "model/arena.h"
#include "model/names.h"

namespace kelvo::app {

namespace {

// The cast keeps negative values distinct: -1 goes in as 0xFFFFFFFF, so "none" differs from index
// 0.
void mixInt(std::uint64_t& key, int v) { key = mixKey32(key, std::uint32_t(v)); }
void mixBool(std::uint64_t& key, bool v) { key = mixKey8(key, v ? 1 : 0); }
void mixReal(std::uint64_t& key, double v) { key = mixKeyReal(key, v); }

}  // namespace

std::uint64_t rollLaneKey(RollGeometry& roll) {
    std::uint64_t key = kKeySeed;
    mixInt(key, roll.editing().laneKind);
    mixInt(key, roll.editing().laneTarget);
    mixBool(key, roll.stripShown());
    mixInt(key, roll.state().openOrigin());
    return key;
}

void addRollContent(RollGestures& roll, std::uint64_t& key, bool firstResponder) {
    ControllerState& s = roll.state();
    NoteEditing& e = roll.editing();
    NoteServices& services = roll.owner().services();
    mixReal(key, roll.width());
    mixReal(key, roll.height());
    mixInt(key, services.viewCount());
    mixInt(key, e.viewSteps);
    mixInt(key, e.pitchCount);
    mixBool(key, e.folded);
    mixInt(key, s.currentPitch);
    const int pattern = s.openPattern();
    // The clamped track indexes the project's arrays below, while the raw s.track is what enters
    // the key.
    const int track = std::clamp(s.track, 0, kMaxTracks - 1);
    mixInt(key, pattern);
    mixInt(key, s.track);
    mixInt(key, s.patternSteps());
    mixInt(key, s.openOrigin());
    // Without an open pattern the range is empty. The count is mixed even then, and the address of
    // the first note is formed only when there is one.
    const Range notes = pattern >= 0 ? patternNotes(s.project, track, pattern) : Range{0, 0};
    mixInt(key, notes.second - notes.first);
    if (notes.second > notes.first)
        key = mixContentKey(key, &s.project.notes[notes.first],
                            std::size_t(notes.second - notes.first) * sizeof(PatternNote));
    mixInt(key, s.rollSteps());
    mixInt(key, s.rollOrigin());
    const auto [from, end] = s.clipSpan();
    mixInt(key, from);
    mixInt(key, end);
    mixInt(key, roll.hoverPart);
    mixInt(key, roll.gestureKind);
    mixBool(key, s.modeActive);
    mixInt(key, s.bus);
    // The board's scroll and step width count only while a bus is open, so otherwise moving the
    // board leaves the key alone.
    if (s.bus >= 0) {
        mixReal(key, roll.owner().boardScroll());
        mixReal(key, roll.owner().boardStepWidth());
    }
    mixBool(key, roll.owner().stepEntry());
    const Track& t = s.project.tracks[track];
    key = mixKey8(key, t.kind);
    if (t.kind == std::uint8_t(TrackKind::DRUMS)) {
        // Drum gates are mixed as raw float bytes, and a pad whose name is null adds nothing.
        key = mixContentKey(key, t.drumGate.data(), sizeof(float) * t.drumGate.size());
        for (int pad = 0; pad < kPadCount; ++pad) {
            const char* name = padName(t, pad);
            if (name) key = mixContentKey(key, name, std::strlen(name));
        }
    }
    const edit::State& es = s.editor.state;
    mixInt(key, es.track);
    mixInt(key, es.pattern);
    mixInt(key, es.cursor);
    mixInt(key, es.focus);
    key = mixContentKey(key, &es.selected, sizeof es.selected);
    mixBool(key, es.range);
    mixInt(key, es.begin);
    mixInt(key, es.end);
    mixBool(key, e.pastePreview);
    // The clipboard matters only while its preview shows. Its count is clamped before it becomes a
    // byte length, since a negative one would turn into a huge size.
    if (e.pastePreview) {
        const edit::Clipboard& clip = s.editor.clipboard;
        mixBool(key, clip.valid);
        mixInt(key, clip.count);
        const int count = std::clamp<int>(clip.count, 0, edit::kNoteIds);
        if (count > 0) key = mixContentKey(key, clip.notes.data(), sizeof(clip.notes[0]) * std::size_t(count));
    }
    mixInt(key, roll.hoverId);
    mixBool(key, roll.moved);
    // Focus changes the key only while something is selected; with an empty selection both states
    // mix in false.
    mixBool(key, firstResponder && es.selected.any());
    // What the view draws beside the song: the cursor, held notes and a parked playhead's Step.
    mixBool(key, e.cursorPlaced);
    mixInt(key, e.stepTarget);
    mixInt(key, s.telemetry.heldCount);
}

std::uint64_t rollContentKey(RollGestures& roll, bool firstResponder) {
    std::uint64_t key = kKeySeed;
    // The clamped start is mixed, so two raw values that clamp to the same start give the same
    // key.
    mixInt(key, roll.owner().services().clampViewStart(roll.state().viewStart));
    mixInt(key, roll.editing().pitchLow);
    addRollContent(roll, key, firstResponder);
    key = mixKey(key, rollLaneKey(roll));
    return key;
}

std::uint64_t rollRenderKey(RollGestures& roll, bool firstResponder, double scale, bool light) {
    std::uint64_t key = kKeySeed;
    addRollContent(roll, key, firstResponder);
    // Runs before the cell, row height and row fields are read, as in playheadLine.
    roll.geometry();
    mixReal(key, roll.cellWidth);
    mixReal(key, roll.rowHeight);
    mixReal(key, scale);
    mixInt(key, light ? 1 : 0);
    // Rows that scroll stay out of the key, so pitchLow does not alter it directly. Otherwise the
    // exact row list counts, with a negative rowCount taken as zero bytes.
    if (!rollScrollsRows(roll)) {
        mixInt(key, roll.rowCount);
        key = mixContentKey(key, roll.rows.data(), sizeof(int) * std::size_t(std::max(roll.rowCount, 0)));
    }
    return key;
}

bool rollScrollsRows(RollGeometry& roll) {
    if (roll.drums() || roll.editing().folded) return false;
    return roll.gestureKind != 1 && roll.gestureKind != 2;
}

bool rollBusy(RollGeometry& roll, bool motionRunning) {
    const ControllerState& s = roll.state();
    return motionRunning || roll.gestureKind != 0 || s.modeActive || s.modeOpening || !s.freshNotes.empty() ||
           (s.telemetry.recording && s.telemetry.playing);
}

PlayheadStep playheadStep(RollGeometry& roll) {
    PlayheadStep out;
    ControllerState& s = roll.state();
    const Telemetry& t = s.telemetry;
    if ((!t.playing && !t.paused) || t.countSteps > 0) return out;
    // With no bus open a parked Step wins over the clips; a negative one falls through to them.
    // Parked Step 4 at phase 0.25 gives 4.25.
    if (s.bus < 0) {
        const int parked = roll.owner().parkedRollStep();
        if (parked >= 0) {
            out.step = parked + t.stepPhase;
            out.dim = !roll.owner().stepEntry();
            return out;
        }
    } else {
        out.step = t.step + t.stepPhase;
        return out;
    }
    const int track = std::clamp(s.track, 0, kMaxTracks - 1);
    const int c = t.clipStart[track];
    const int open = s.openClipIndex();
    if (open < 0 || c < 0) return out;
    // The playing Clip is the open one when their starts match, and the song's Step is then made
    // relative to the roll: Step 37 at phase 0.5 with origin 32 gives 5.5.
    if (c == int(s.project.clips[open].start)) {
        out.step = t.stepPhase + t.step - s.rollOrigin();
        return out;
    }
    // A different Clip is playing. It yields a playhead only if it plays the open pattern, and the
    // position then comes from the Step within that pattern instead of the song's.
    const int index = workspace::clipIndex(s.project, {track, std::uint32_t(c)});
    if (index < 0 || !s.clipPlaysOpenPattern(s.project.clips[index])) return out;
    out.step = t.stepPhase + t.patternStep[track];
    out.dim = true;  // another Clip of the same Pattern is playing
    return out;
}

double playheadX(RollGeometry& roll) {
    const PlayheadStep p = playheadStep(roll);
    // The view is half open: startF 16 and viewF 32 show Steps from 16 up to but not including 48.
    // With left 40 and cellWidth 10, Step 20 lands at 40 + 4 * 10 = 80.
    if (p.step < 0 || p.step < roll.startF || p.step >= roll.startF + roll.viewF) return -1;
    return roll.left + (p.step - roll.startF) * roll.cellWidth;
}

Rect playheadLine(RollGeometry& roll) {
    roll.geometry();
    if (roll.rowCount <= 0) return {};
    const double x = playheadX(roll);
    if (x < 0) return {};
    const double bottom = roll.bus() < 0 ? roll.chordBottom() : roll.height();
    // The height is bottom - 2 because the line starts at y 2, so it ends exactly at bottom.
    return {x, 2, 1.5, bottom - 2};
}

}  // namespace kelvo::app
