/*
 * Keeps track of the automation cells, each a row and target pair, that the hand holds, and passes
 * them to the engine. Changes go first into the bit sets of ControllerState; flush then sends the
 * pending cells, and a refused one keeps its bit for a later flush. liveKnob offers a turn to
 * recordKnob, which writes Lane points while recording, and otherwise sets a latched touch.
 * updateTouch extends or ends the recorded touch, and finishTouch writes the last stretch, submits
 * the project and releases the cell.
 */
#include "app/automation_touches.h"

#include <algorithm>
#include <cmath>

#include "edit/workspace.h"
#include "model/arena.h"
#include "sound/knobs.h"

namespace kelvo::app {

namespace {

bool drumsPad(const Project& project, int row, int target) {
    // The row test comes first because rows from kMaxTracks up have no entry in `tracks`.
    return row < kMaxTracks && target < 4 && project.tracks[std::size_t(row)].kind == std::uint8_t(TrackKind::DRUMS);
}

bool validCell(int row, int target) { return row >= 0 && row < kLaneRows && target >= 0 && target < kTouchTargets; }

// Lane points lie 1/16 Step apart.
long long laneTick(double position) { return std::llround(position * 16); }

}  // namespace

bool AutomationTouches::accepted(const Project& project, int row, int target) {
    if (!validCell(row, target)) return false;
    if (row < kMaxTracks) {
        if (drumsPad(project, row, target)) return false;
        // validCell has already capped the target at 191, so a track row takes 0 to 45 and 176 to
        // 191, less 0 to 3 on a drums track.
        return target <= 45 || target >= 176;
    }
    return target >= 64 && target <= 161;
}

void AutomationTouches::setTouch(int row, int target, float value, bool latched) {
    if (!accepted(state_.project, row, target)) return;
    const auto r = std::size_t(row);
    // NaN and infinities become 0, because clamp would let a NaN through; 1.3 becomes 1.
    state_.touchValues[r][std::size_t(target)] = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
    state_.touched[r].set(std::size_t(target));
    // Passing false also clears an earlier latch, so a touch that turns into a recorded one is not
    // ended by releaseLatched.
    state_.touchLatched[r].set(std::size_t(target), latched);
    state_.touchPending[r].set(std::size_t(target));
    flush();
}

void AutomationTouches::releaseTouch(int row, int target) {
    if (!validCell(row, target) || !state_.touched[std::size_t(row)].test(std::size_t(target))) return;
    state_.touchLatched[std::size_t(row)].reset(std::size_t(target));
    state_.touched[std::size_t(row)].reset(std::size_t(target));
    // The release is pending too: flush reads the cleared `touched` bit and tells the engine that
    // the cell is no longer held.
    state_.touchPending[std::size_t(row)].set(std::size_t(target));
    flush();
}

void AutomationTouches::clearTouches() {
    for (std::size_t r = 0; r < kLaneRows; ++r) {
        // `touched` must be merged into the pending set before it is reset, as it is the record of
        // which cells need a release. Cells already pending stay so.
        state_.touchPending[r] |= state_.touched[r];
        state_.touchLatched[r].reset();
        state_.touched[r].reset();
    }
    flush();
}

void AutomationTouches::flush() {
    TouchEngine* engine = host_.touchEngine();
    // Without an engine everything stays pending and goes out on a flush once there is one.
    if (!engine) return;
    if (state_.automationPlaybackPending && engine->setAutomationPlayback(true))
        state_.automationPlaybackPending = false;
    for (int row = 0; row < kLaneRows; ++row) {
        auto& pending = state_.touchPending[std::size_t(row)];
        if (pending.none()) continue;
        for (int target = 0; target < kTouchTargets; ++target) {
            if (!pending.test(std::size_t(target))) continue;
            // A cell accepted earlier may sit on a track that is a drums track by now; its bit is
            // dropped, or it would stay pending for nothing.
            if (drumsPad(state_.project, row, target)) {
                pending.reset(std::size_t(target));
                continue;
            }
            const float value = state_.touchValues[std::size_t(row)][std::size_t(target)];
            if (engine->setTouch(row, target, value, state_.touched[std::size_t(row)].test(std::size_t(target))))
                pending.reset(std::size_t(target));
        }
    }
}

void AutomationTouches::releaseLatched() {
    bool released = false;
    const int current = laneRow();
    for (int row = 0; row < kLaneRows; ++row) {
        if (state_.gesture && row == current) continue;
        auto& latched = state_.touchLatched[std::size_t(row)];
        if (latched.none()) continue;
        // `latched` refers to the state itself, so both sets take its bits before the reset below.
        state_.touched[std::size_t(row)] &= ~latched;
        state_.touchPending[std::size_t(row)] |= latched;
        latched.reset();
        released = true;
    }
    if (released) flush();
}

double AutomationTouches::lanePosition() const {
    if (state_.telemetry.playing || state_.telemetry.paused) return playPosition();
    return state_.openOrigin();
}

bool AutomationTouches::liveKnob(int target, float value) {
    if (recordKnob(target, value)) return true;
    const int row = laneRow();
    if (target < 0 || knobs::automationLane(state_.project, row, target) < 0) return false;
    setTouch(row, target, value, true);
    host_.knobHint("Automated · your value plays until the next loop, ● records it", 0);
    return true;
}

bool AutomationTouches::liveValue(int target, float& value) const {
    if (target < 0 || target >= kTouchTargets) return false;
    const int row = laneRow();
    if (row < 0 || row >= kLaneRows) return false;
    // Three sources in order: the touch being recorded, a held touch, then the Lane at the current
    // position. The first two win because the engine plays the hand's value over the Lane.
    if (state_.touchActive && state_.touchTrack == row && state_.touchTarget == target) {
        value = state_.touchValue;
        return true;
    }
    if (state_.touched[std::size_t(row)].test(std::size_t(target))) {
        value = state_.touchValues[std::size_t(row)][std::size_t(target)];
        return true;
    }
    const int index = knobs::automationLane(state_.project, row, target);
    if (index < 0) return false;
    value = laneValue(state_.project, workspace::laneSlot(row, index), lanePosition(), 0);
    return true;
}

bool AutomationTouches::recordingNow() const {
    return knobsRecording() && state_.telemetry.playing && state_.telemetry.countIn <= 0;
}

// The first turn writes one point and opens the touch; later turns extend it. True means the turn
// is used up, even when it belongs to another cell or the write failed, so the caller does not
// write the parameter as well.
bool AutomationTouches::recordKnob(int target, float value) {
    if (!recordingNow() || target < 0 || !state_.gesture) return false;
    const int row = laneRow();
    if (state_.touchActive) {
        if (state_.touchTrack != row || state_.touchTarget != target) return true;
        // The transport has gone back behind the last write; nothing is recorded, and updateTouch
        // ends the touch.
        if (state_.telemetry.transportStep < state_.touchTransport) return true;
        // touchValue moves on only when a stretch was written, so it stays the value at
        // touchPosition. From 0.2, a turn to 0.5 within the same tick writes nothing; a turn to
        // 0.6 in a later tick writes a ramp from 0.2 to 0.6.
        if (recordTouchFrom(state_.touchValue, value)) state_.touchValue = value;
        setTouch(row, target, value, false);
        return true;
    }
    state_.touchTrack = row;
    state_.touchTarget = target;
    state_.touchPosition = playPosition();
    state_.touchTransport = state_.telemetry.transportStep;
    const edit::Result written =
        knobs::record(state_.project, row, target, state_.touchPosition, state_.touchPosition, value, value);
    if (!written.ok) {
        state_.touchActive = false;
        host_.knobHint(written.message, 1);
        return true;
    }
    state_.touchActive = true;
    host_.followRecordedKnob(target);
    state_.touchValue = value;
    setTouch(row, target, value, false);
    return true;
}

bool AutomationTouches::recordTouchFrom(float from, float to) {
    const double p = playPosition();
    // The tolerance keeps rounding noise from passing for a loop start. With the last write at
    // 15.5 and p at 0.25, a stretch would run backwards.
    if (state_.touchPosition > p + 1e-9) {
        // The loop started again: a single point where the transport is now.
        knobs::record(state_.project, state_.touchTrack, state_.touchTarget, p, p, to, to);
    } else if (laneTick(p) <= laneTick(state_.touchPosition)) {
        // touchPosition stays put, so small moves add up: from 2.00 (tick 32), 2.03 still rounds
        // to 32 and is skipped, while 2.04 rounds to 33 and writes from 2.00 on.
        return false;
    } else {
        knobs::record(state_.project, state_.touchTrack, state_.touchTarget, state_.touchPosition, p, from, to);
    }
    state_.touchPosition = p;
    state_.touchTransport = state_.telemetry.transportStep;
    return true;
}

void AutomationTouches::updateTouch() {
    if (!state_.touchActive) return;
    if (recordingNow() && laneRow() == state_.touchTrack && state_.telemetry.transportStep >= state_.touchTransport) {
        // An unchanged transport step keeps the touch open but writes nothing, so `changed` is not
        // called on every tick.
        if (state_.telemetry.transportStep > state_.touchTransport) {
            recordTouchFrom(state_.touchValue, state_.touchValue);
            state_.changed();
        }
        return;
    }
    // Runs while touchActive is still true, because finishTouch returns at once when it is false.
    state_.endEdit();
    state_.touchActive = false;  // endEdit finishes it; without hooks nothing else would
    host_.cancelScrubs();
}

void AutomationTouches::finishTouch() {
    if (!state_.touchActive) return;
    if (state_.telemetry.playing && state_.telemetry.transportStep >= state_.touchTransport) {
        recordTouchFrom(state_.touchValue, state_.touchValue);
        state_.pendingSubmit = true;
    }
    // The project is submitted before the release, so an engine that takes it has the new Lane
    // before the touch covering it ends. Without an engine, or on a refusal, pendingSubmit stays
    // set.
    if (state_.pendingSubmit)
        if (TouchEngine* engine = host_.touchEngine(); engine && engine->submitProject(state_.project))
            state_.pendingSubmit = false;
    state_.touchActive = false;
    releaseTouch(state_.touchTrack, state_.touchTarget);
}

}  // namespace kelvo::app
