#include "app/tick.h"

#include <algorithm>

namespace kelvo::app {

namespace {

// The audio restart's tag: why a Draft mode's opening was cut short.
constexpr int kRestartReason = 18;

}  // namespace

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
        if (!state.telemetry.playing && state.telemetry.step != state.parkSeen) {
            state.parkSeen = state.telemetry.step;
            host.playheadParked();
            host.refresh();
        }
        host.drainRecordedNotes();
        host.tickNoteTake();
        if (state.telemetry.songEnds != ticks.seenSongEnds) {
            ticks.seenSongEnds = state.telemetry.songEnds;
            state.playing = false;
            host.refresh();
        }
        host.syncLoop();
    }
    host.tickSampler();
    host.tickPhrase();
    if (state.modeSuspended && !host.mouseHeld() && !host.typingAside()) host.resumeSession();
    host.tickKnobs();
    host.updateTouch();
    host.flushAutomationCommands();
    host.followTransport();

    const Telemetry& telemetry = state.telemetry;
    if (telemetry.recording && telemetry.playing) host.markRollDirty();
    host.updatePlayheads();

    if (!state.freshNotes.empty()) {
        std::erase_if(state.freshNotes,
                      [now](const ControllerState::FreshNote& fresh) { return fresh.time <= now - kFreshNoteSeconds; });
        host.markRollDirty();
    }
    if (telemetry.playing || telemetry.paused || state.knobRecorderOn) host.refreshTopKnobs();
    if (host.windowShown() && !host.framePaced()) host.presentScreen(false);

    // Step lights, the board and the roll redraw only when a transport value they show moved.
    if (telemetry.step != before.step || telemetry.clipStart[t] != before.clip || telemetry.countIn != before.countIn ||
        telemetry.pendingMarker != before.pending || telemetry.playing != before.playing) {
        host.markRollDirty();
        host.transportLightsMoved();
    }
    ticks.step = telemetry.step;
    ticks.clip = telemetry.clipStart[t];
    ticks.countIn = telemetry.countIn;
    ticks.pending = telemetry.pendingMarker;
    ticks.playing = telemetry.playing;

    // No copy while a gesture is open: it would save a half-made edit.
    if (now - ticks.lastAutosave > kRecoveryInterval && state.editRevision != state.recoveryRevision &&
        !state.gesture) {
        ticks.lastAutosave = now;
        host.queueRecovery();
    }

    if (now - ticks.lastDeviceCheck > kDeviceCheckInterval) {
        ticks.lastDeviceCheck = now;
        if (!ticks.backgroundQA && !ticks.sleeping && (!host.outputOpen() || host.restartDue())) {
            if (state.modeOpening) host.finishModeOpening(kRestartReason);
            // A touch in progress is closed as its own step; the new engine starts without touches.
            state.dropTouches();
            state.automationPlaybackPending = true;
            state.playing = false;
            host.restartAudio();
            state.telemetry = Telemetry{};
            host.refresh();
        }
        host.refreshAgentMark();
        if (ticks.qaSeconds > 0 && !ticks.perfActive) host.runQA(now);
    }
}

}  // namespace kelvo::app
