#include "app/tick.h"

#include <algorithm>

namespace kelvo::app {

void tick(ControllerState& state, RefreshSchedule& schedule, TickState& ticks, TickHost& host, double now) {
    if (schedule.refreshPending) host.refresh();
    else if (schedule.viewportPending) host.refreshViewport();

    const int t = std::clamp(state.track, 0, kMaxTracks - 1);
    const TickState before = ticks;

    AudioHost::Timing timing;
    while (host.popTiming(timing)) host.logTiming(timing);

    if (TickEngine* engine = host.engine()) {
        if (state.pendingSubmit && engine->submitProject(state.project)) {
            // A refused hand-over (its slot busy) keeps the flag; the next tick tries again.
            state.pendingSubmit = false;
            ++ticks.submissions;
        }
        engine->readTelemetry(state.telemetry);
        if (state.telemetry.playing != before.playing) host.refresh();
        if (state.telemetry.songEnds != ticks.seenSongEnds) {
            ticks.seenSongEnds = state.telemetry.songEnds;
            state.playing = false;
            host.refresh();
        }
    }

    ticks.step = state.telemetry.step;
    ticks.clip = state.telemetry.clipStart[t];
    ticks.countIn = state.telemetry.countIn;
    ticks.pending = state.telemetry.pendingMarker;
    ticks.playing = state.telemetry.playing;

    // No copy while a gesture is open: it would save a half-made edit.
    if (now - ticks.lastAutosave > kRecoveryInterval && state.editRevision != state.recoveryRevision &&
        !state.gesture) {
        ticks.lastAutosave = now;
        host.queueRecovery();
    }

    if (now - ticks.lastDeviceCheck > kDeviceCheckInterval) {
        ticks.lastDeviceCheck = now;
        if (!ticks.backgroundQA && !ticks.sleeping && (!host.outputOpen() || host.restartDue())) {
            state.playing = false;
            host.restartAudio();
            state.telemetry = Telemetry{};
            host.refresh();
        }
    }
}

}  // namespace kelvo::app
