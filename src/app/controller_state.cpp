/*
 * Keeps the project being edited, its undo and redo stacks, and the selection that says which
 * clip, step and slot the user is on. An edit runs as beginEdit, which stores a snapshot, then
 * changes to the project reported through changed, then endEdit or cancelGesture, which compare
 * with or go back to that snapshot. The pattern and roll questions resolve the open clip through
 * openClipIndex, which also repairs the stored key when its clip is gone. Results reach the
 * outside through hooks, tested for null before each call, and through flags such as
 * pendingSubmit.
 */
#include "app/controller_state.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/pages/page_drawer.h"
#include "edit/workspace.h"
#include "model/arena.h"
#include "model/names.h"
#include "model/sendfx_names.h"

namespace kelvo::app {

namespace {

std::uint64_t historySerial = 0;

// At least one row counts as shown, even when trackCount is 0.
int shownRows(const Project& p) { return std::clamp(int(p.trackCount), 1, kMaxTracks); }

}  // namespace

std::uint64_t nextHistorySerial() { return ++historySerial; }

// A new entry takes a fresh serial; projectUndo passes a serial in instead, so a step keeps its
// number while it moves between the stacks.
HistoryEntry::HistoryEntry() : serial(nextHistorySerial()) {}

// Decodes each sequence and checks the value, not only the byte pattern. C3 A9 gives code 3, then
// (3 << 6) | 0x29 = 0xE9, which is at least 0x80 and passes. An empty input is valid.
bool validUtf8(const char* bytes, std::size_t size) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    while (i < size) {
        const unsigned char c = s[i];
        int extra = 0;
        unsigned int min = 0, code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, code = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte must lie inside the buffer: a two-byte lead at i = 0 with
        // size 1 gives 1 >= 1 and fails before s[1] is read.
        if (i + extra >= size) return false;
        for (int k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        // Refuses overlong forms (C0 80 decodes to 0, below its minimum 0x80), values past the
        // Unicode range and the UTF-16 surrogates.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// strnlen stops at size, so a fixed field filled to its end without a terminator is read
// correctly. One bad sequence replaces the whole text.
std::string utf8OrQuestion(const char* bytes, std::size_t size) {
    const std::size_t length = strnlen(bytes, size);
    return validUtf8(bytes, length) ? std::string(bytes, length) : std::string("?");
}

ControllerState::ControllerState() = default;

void ControllerState::resetSelection() {
    track = 0, pad = 0, step = 0, bar = 0, slot = 0;
    octave = 3, currentPitch = 48, velocity = 100;
    bus = -1, move = -1;
    entryLength = 0.75;
    editRevision = 1;
    loopOn = true;
    openClip = {-1, 0};
    rollFollowsLoop = true;
    viewStart = 0;
    fxSlot = 0;
    mapMacro = -1;
    mapMark = kNoMark;
    mapTrack = -1;
    parkSeen = -1;
    heldStep = -1;
    automationPlaybackPending = true;
}

// The redo stack is untouched here, because only endEdit clears it. pendingSubmit is set since a
// project from the middle of the gesture may already have been submitted.
bool ControllerState::cancelGesture() {
    if (!gesture || undoStack.empty()) return false;
    project = undoStack.back().project;
    editor.state = undoStack.back().editor;
    undoStack.pop_back();
    gesture = false;
    dirty = gestureWasDirty;
    pendingSubmit = true;
    return true;
}

bool ControllerState::sameAsSnapshot() const {
    return !undoStack.empty() && sameBytes(project, undoStack.back().project);
}

void ControllerState::pushSnapshot() {
    // With passMark 5 the first two edits of a pass bring the stack to 6 and 7; the third finds 7
    // > 6, drops the newest and pushes its own, so the size stays at 7.
    if (passActive && mapMacro < 0 && undoStack.size() > passMark + 1) {
        // A pass closes every step made during it into one, and Undo closes the pass first, so
        // the snapshots after its first are never reached: each gives way to the next as it comes.
        undoStack.pop_back();
    } else if (mapMacro >= 0 && mapMark != kNoMark && undoStack.size() > mapMark) {
        // Map mode ends by cutting back to where it began, so its turns keep one snapshot, not one
        // per turn.
        undoStack.pop_back();
    }
    // trimUndo does nothing while a pass or map mode holds the stack, so growth has to be bounded
    // here.
    const bool held = passActive || mapMacro >= 0;
    if (held && undoStack.size() >= kUndoLimit + kHeldUndoExtra) {
        // Fold: the newest snapshot of the held pass gives way; the pass's first snapshot and
        // everything before it stay, so undoing past the pass still lands where it began.
        undoStack.pop_back();
        // The mark is a position in the stack and must not point past its end after the pop.
        passMark = std::min(passMark, undoStack.size());
        // The flag keeps the hint to one showing until trimUndo clears it.
        if (!historyFolded && hooks)
            hooks->hint("Undo history is folded while this pass runs: it keeps where the pass began", 0);
        historyFolded = true;
    }
    HistoryEntry& entry = undoStack.emplace_back();
    entry.project = project;
    entry.editor = editor.state;
}

// Calls during an open gesture do nothing, so a long drag makes one undo step. The snapshot must
// be taken before the caller touches the project, and the dirty flag is saved so that an edit
// without effect can restore it.
void ControllerState::beginEdit() {
    if (modeOpening || gesture) return;
    gestureWasDirty = dirty;
    gesture = true;
    lockGesture = optionDown;
    const bool targeted = editor.state.range || editor.targetCount(project) != 0;
    rollBefore = targeted && hooks ? hooks->rollHintRect() : shell::Rect{};
    pushSnapshot();
    if (modeActive && hooks) hooks->beginModeEdit();
}

void ControllerState::dropTouches() {
    if (touchActive) {
        endEdit();  // finishes the touch
        touchActive = false;
    }
    for (std::size_t row = 0; row < touched.size(); ++row) {
        touched[row].reset();
        touchLatched[row].reset();
        touchPending[row].reset();
    }
}

void ControllerState::changed() {
    if (gesture && sameAsSnapshot()) {
        if (hooks) hooks->refresh();
        return;
    }
    ++editRevision;
    dirty = true;
    pendingSubmit = true;
    if (hooks) hooks->refresh();
}

// Dropping from the front shifts every position in the stack, which would make passMark and
// mapMark point at the wrong snapshots; so trimming waits until neither is in use.
void ControllerState::trimUndo() {
    if (passActive || mapMacro >= 0) return;
    while (undoStack.size() > kUndoLimit) undoStack.pop_front();
    historyFolded = false;
}

void ControllerState::endEdit() {
    if (modeOpening) return;
    // Runs while the gesture is still open, so whatever it changes in the project is part of the
    // comparison below.
    if (hooks) hooks->finishTouch();
    if (modeActive && gesture && !undoStack.empty()) {
        // The Draft session closes the transaction itself.
        if (hooks) hooks->endModeEdit();
        return;
    }
    if (gesture && !undoStack.empty()) {
        // An edit that left the project byte for byte the same leaves no undo step and keeps the
        // redo stack; a real change makes the redo steps invalid.
        if (sameBytes(project, undoStack.back().project)) {
            undoStack.pop_back();
            dirty = gestureWasDirty;
        } else {
            redoStack.clear();
        }
    }
    trimUndo();
    gesture = false;
    if (hooks) hooks->refresh();
}

void ControllerState::projectUndo(bool redo) {
    const std::uint32_t loopFrom = project.loopFrom, loopTo = project.loopTo;
    // Undo and redo are the same move with the stacks swapped: the present state goes onto one,
    // the newest entry of the other becomes the present.
    std::deque<HistoryEntry>& from = redo ? redoStack : undoStack;
    std::deque<HistoryEntry>& to = redo ? undoStack : redoStack;
    if (!from.empty()) {
        const int rowsBefore = shownRows(project);
        if (hooks) hooks->leaveStep();
        HistoryEntry& saved = to.emplace_back(from.back().serial);
        saved.project = project;
        saved.editor = editor.state;
        project = from.back().project;
        editor.state = from.back().editor;
        // The order matters: the project and editor state are already restored, and track is set
        // before openEditorPattern, which looks up clips on it.
        track = std::clamp(editor.state.track, 0, kMaxTracks - 1);
        openEditorPattern();
        step = editor.state.cursor;
        from.pop_back();
        // Clamped only now, because patternSteps depends on the clip just opened: cursor 20 in a
        // 16-step pattern becomes 15, in bar 0.
        step = std::clamp(step, 0, patternSteps() - 1);
        bar = step / 16;
        const int rowsAfter = shownRows(project);
        if (rowsAfter != rowsBefore) {
            track = std::min(rowsAfter - 1, track);
            if (hooks) hooks->layout();
        }
        changed();
        if (hooks) hooks->refreshActiveFields();
    }
    // Undo and redo never move the loop.
    project.loopFrom = loopFrom;
    project.loopTo = loopTo;
    if (hooks) {
        hooks->syncLoop();
        hooks->refresh();
    }
}

// On a DRUMS track the pad picks the note within the step, on others the slot does.
Note ControllerState::selectedNote() {
    const int pattern = openPattern();
    const Step s = stepAt(project, track, pattern, step);
    const bool drums = track >= 0 && track < kMaxTracks && project.tracks[track].kind == std::uint8_t(TrackKind::DRUMS);
    const int index = std::clamp(drums ? pad : slot, 0, kSlotsPerStep - 1);
    return s.notes[index];
}

void ControllerState::setSelectedNote(const Note& note) {
    const bool drums = track >= 0 && track < kMaxTracks && project.tracks[track].kind == std::uint8_t(TrackKind::DRUMS);
    setNote(project, track, openPattern(), step, drums ? pad : slot, note);
}

// Not a plain getter: a clip is known by track and start, and when that key finds nothing, or the
// track has changed, openClip moves to the clip near the old start. On a track without clips the
// result is -1 and the old start is kept for the next search.
int ControllerState::openClipIndex() {
    const int t = std::clamp(track, 0, kMaxTracks - 1);
    if (openClip.track == t) {
        const int found = workspace::clipIndex(project, openClip);
        if (found >= 0) return found;
    }
    const int near = clipNear(project, t, openClip.start);
    if (near < 0) {
        openClip.track = t;
        return -1;
    }
    openClip = {int(project.clips[near].track), project.clips[near].start};
    return near;
}

int ControllerState::openPattern() {
    const int index = openClipIndex();
    return index < 0 ? -1 : project.clips[index].pattern;
}

// The song position where the pattern's step 0 would fall: start 32 with offset 4 gives 28. It can
// be negative, hence the casts before subtracting.
int ControllerState::openOrigin() {
    const int index = openClipIndex();
    if (index < 0) return 0;
    return int(project.clips[index].start) - int(project.clips[index].offset);
}

int ControllerState::rollOrigin() { return bus >= 0 ? 0 : openOrigin(); }

std::vector<Step> ControllerState::openSteps() {
    return kelvo::patternSteps(project, std::clamp(track, 0, kMaxTracks - 1), openPattern());
}

// The closing hooks run before bus, track and openClip change, so they still see the clip being
// left. Opening the same key again keeps the view where it is.
void ControllerState::openClipKey(workspace::ClipKey key) {
    if (key.track < 0 || key.track >= activeTrackCount(project)) return;
    const bool other = key != openClip;
    if (other) {
        if (hooks) {
            hooks->closeDraftPanel();
            hooks->leaveStep();
            hooks->releaseKeys();
        }
        rollFollowsLoop = true;
        viewStart = 0;
    }
    if (hooks) hooks->openingClip(key.track, other);
    bus = -1;
    track = key.track;
    openClip = key;
    // Called for its side effect: a key that matches no clip is replaced by one near it.
    openClipIndex();
    if (hooks) hooks->refresh();
}

// Falls back to 16 without a clip or length, so callers can clamp to patternSteps() - 1.
int ControllerState::patternSteps() {
    const int pattern = openPattern();
    if (pattern < 0) return 16;
    const int length = patternLength(project, std::clamp(track, 0, kMaxTracks - 1), pattern);
    return length > 0 ? length : 16;
}

int ControllerState::rollSteps() {
    if (bus >= 0) {
        const std::uint32_t end = songEnd(project);
        if (end == 0) return 16;
        // Rounded up to whole bars of 16: an end of 70 gives 85 / 16 = 5 bars, 80 steps.
        return int((std::min<std::uint32_t>(end, 4096) + 15) / 16 * 16);
    }
    const int steps = patternSteps();
    const int index = openClipIndex();
    if (index < 0) return steps;
    const Clip& clip = project.clips[index];
    // A clip can reach past its pattern: 16 steps with offset 8 and length 16 need a roll of 24.
    return std::max(steps, int(std::min<std::uint32_t>(clip.offset + clip.length, 4096)));
}

std::pair<int, int> ControllerState::clipSpan() {
    const int roll = rollSteps();
    const int index = bus >= 0 ? -1 : openClipIndex();
    if (index < 0) return {0, roll};
    const Clip& clip = project.clips[index];
    return {int(clip.offset), int(std::min<std::uint32_t>(clip.offset + clip.length, std::uint32_t(roll)))};
}

bool ControllerState::clipPlaysOpenPattern(const Clip& clip) {
    if (bus >= 0) return false;
    const int pattern = openPattern();
    return pattern >= 0 && clip.track == std::clamp(track, 0, kMaxTracks - 1) && clip.pattern == pattern;
}

// A board selection of two or more clips takes precedence over the open one. Clips sharing a
// pattern give one pair, and keys that no longer match a clip are skipped.
std::vector<std::pair<int, int>> ControllerState::loopPatterns() {
    std::vector<std::pair<int, int>> pairs;
    if (boardSelection.clips.size() >= 2) {
        for (const workspace::ClipKey& key : boardSelection.clips) {
            const int index = workspace::clipIndex(project, key);
            if (index < 0) continue;
            const std::pair<int, int> pair{project.clips[index].track, project.clips[index].pattern};
            if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) pairs.push_back(pair);
        }
    }
    if (pairs.empty() && bus < 0) {
        const int pattern = openPattern();
        if (pattern >= 0) pairs.emplace_back(std::clamp(track, 0, kMaxTracks - 1), pattern);
    }
    return pairs;
}

// All or nothing: one missing clip, or one with repeats, empties the answer.
std::vector<workspace::ClipKey> ControllerState::lengthClips() {
    std::vector<workspace::ClipKey> keys;
    if (boardSelection.clips.size() >= 2) {
        keys = boardSelection.clips;
    } else if (bus < 0 && openClipIndex() >= 0) {
        keys.push_back(openClip);
    }
    for (const workspace::ClipKey& key : keys) {
        const int index = workspace::clipIndex(project, key);
        if (index < 0 || project.clips[index].repeats != 0) return {};
    }
    return keys;
}

int ControllerState::playingPatternStep() {
    if (!(telemetry.playing || telemetry.paused) || openClipIndex() < 0) return -1;
    const int t = std::clamp(track, 0, kMaxTracks - 1);
    // The sign is tested first, since a negative start would turn into a huge unsigned number.
    if (telemetry.clipStart[t] >= 0 && std::uint32_t(telemetry.clipStart[t]) == openClip.start)
        return telemetry.patternStep[t];
    return -1;
}

// Opens the clip on the editor's track that plays its pattern and starts nearest the open one. On
// a tie the earlier index wins: from 32, clips at 16 and 48 are both 16 away and the first stays.
// Without a match openClip is unchanged.
void ControllerState::openEditorPattern() {
    const int t = std::clamp(editor.state.track, 0, kMaxTracks - 1);
    const int p = editor.state.pattern;
    if (p == openPattern() && t == std::clamp(track, 0, kMaxTracks - 1)) return;
    const Range clips = trackClips(project, t);
    int best = -1;
    long long bestDistance = 0;
    for (int i = clips.first; i < clips.second; ++i) {
        if (project.clips[i].pattern != p) continue;
        const long long distance = std::llabs(static_cast<long long>(project.clips[i].start) - openClip.start);
        if (best < 0 || distance < bestDistance) best = i, bestDistance = distance;
    }
    if (best >= 0) openClip = {t, project.clips[best].start};
}

std::string ControllerState::sendName(int which) const {
    const char* name = kelvo::sendName(project, which);
    return name ? utf8OrQuestion(name, std::strlen(name)) : std::string("?");
}

}  // namespace kelvo::app

namespace kelvo::app {

void ControllerState::fillFxScreen(display::FxSnapshot& out) const {
    out = display::FxSnapshot{};
    out.typeI = std::uint8_t(sendfx::typeOf(project, 0));
    out.typeII = std::uint8_t(sendfx::typeOf(project, 1));
    // fxSlot 0 and 1 are the sends and 2 is the master, for which send stays at 1.
    out.send = std::min(fxSlot, 1);
    out.master = fxSlot == 2 ? 1 : 0;
}

}  // namespace kelvo::app
