/*
 * Turns loop, playhead and Marker commands into engine calls. Whatever starts playback here ends
 * in playFromStep, which first leaves a mode and an open touch, then hands over the loop and a
 * pending Project, and only then starts the engine. LoopSync remembers the last loop and engine,
 * so a sync without a change sends nothing.
 */
#include "app/transport_control.h"

#include <algorithm>

#include "edit/selection.h"

namespace kelvo::app {

EngineLoop LoopSync::resolved(const Project& project, bool loopOn) {
    const auto range = workspace::resolveLoop(project, loopOn);
    if (!range) return EngineLoop{false, 0, 0};
    return EngineLoop{true, std::int32_t(range->from), std::int32_t(range->to)};
}

bool LoopSync::sync(TransportEngine* engine, const Project& project, bool loopOn, bool force) {
    if (!engine) return false;
    const EngineLoop loop = resolved(project, loopOn);
    const bool same =
        loop.enabled == sent_.enabled && loop.begin == sent_.begin && loop.end == sent_.end && engine == engine_;
    if (same && !force) return false;
    engine->setLoop(loop);
    sent_ = loop;
    engine_ = engine;
    return true;
}

bool Transport::syncLoop(bool force) {
    return loop_.sync(host_.transportEngine(), state_.project, state_.loopOn, force);
}

void Transport::playFromStep(std::int32_t step) {
    if (state_.modeActive || state_.modeOpening) host_.leaveMode();
    if (state_.touchActive) {
        state_.touchActive = false;
        state_.endEdit();
    }
    state_.playing = true;
    host_.setFollowPlayback(true);
    // Forced, so the engine gets the loop before playFrom even when LoopSync holds the same one.
    syncLoop(true);
    if (TransportEngine* engine = host_.transportEngine()) {
        // A refused submit leaves the flag set, and playback starts all the same.
        if (state_.pendingSubmit && engine->submitProject(state_.project)) state_.pendingSubmit = false;
        engine->playFrom(std::max(step, 0));
    }
    host_.refresh();
}

void Transport::placePlayhead(std::int32_t step) {
    const int s = std::clamp(int(step), 0, std::max(state_.rollSteps() - 1, 0));
    if (state_.telemetry.playing) {
        playFromStep(std::max(s + state_.rollOrigin(), 0));
        return;
    }
    host_.parkRollStep(s);
    host_.refresh();
}

void Transport::skip(bool forward) {
    const Telemetry& t = state_.telemetry;
    const Project& p = state_.project;
    if (!t.playing) {
        if (!forward) host_.pressStop();
        return;
    }
    // A count-in in progress does not move the position.
    const double position = t.step + t.stepPhase - std::max(t.countSteps, 0);
    if (forward) {
        const int next = markerFrom(p, position, 1);
        if (next >= 0) playFromStep(std::int32_t(p.markers[next].at));
        return;
    }
    auto startAt = [&](double x) {
        const int i = markerFrom(p, x, 0);
        return i < 0 ? 0.0 : double(p.markers[i].at);
    };
    // With Markers at 0 and 16, position 20 goes back to 16; position 17 is less than 2 past it,
    // so the search repeats from 15 and finds 0.
    double target = startAt(position);
    // Just after a Marker, Rewind goes on to the one before it.
    if (position - target < 2) target = startAt(target - 1);
    playFromStep(std::int32_t(target));
}

void Transport::toggleLoop() {
    state_.loopOn = !state_.loopOn;
    syncLoop(false);
    host_.refresh();
}

int markerFrom(const Project& project, double position, int direction) {
    const int count = std::min<int>(project.markerCount, kMaxMarkers);
    // The small offset absorbs rounding in a fractional position: a hair below 16 already counts
    // as at the Marker there, so Forward looks beyond it.
    const double x = position + 1e-9;
    if (direction >= 1) {
        for (int i = 0; i < count; ++i)
            if (project.markers[i].at > x) return i;
        return -1;
    }
    int found = -1;
    // The last match wins, which is the nearest Marker only while they are in ascending order.
    for (int i = 0; i < count; ++i)
        if (project.markers[i].at <= x) found = i;
    return found;
}

}  // namespace kelvo::app
