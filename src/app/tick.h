// The 30 Hz tick's decisions: refreshes that are due, the song handed to the engine once per
// change, telemetry, song ends, recovery copies every 3 s and the once-a-second device check.
// The clock is passed in, so tests drive it.
#pragma once

#include <cstdint>

#include "app/controller_state.h"
#include "app/refresh.h"
#include "audio/audio_host.h"

namespace kelvo::app {

// The engine as the tick reaches it: its lock-free hand-overs.
class TickEngine {
public:
    virtual ~TickEngine() = default;
    virtual bool submitProject(const Project& project) = 0;
    virtual bool readTelemetry(Telemetry& out) = 0;
};

// What the tick asks of the app around it.
class TickHost {
public:
    virtual ~TickHost() = default;
    virtual TickEngine* engine() = 0;  // null while audio is not running
    virtual bool popTiming(AudioHost::Timing&) = 0;
    virtual void logTiming(const AudioHost::Timing&) = 0;
    virtual void refresh() = 0;
    virtual void refreshViewport() = 0;
    virtual void queueRecovery() = 0;
    virtual bool outputOpen() = 0;
    // Whether the default output device changed in a way that calls for a restart.
    virtual bool restartDue() = 0;
    // Releases held keys and starts audio again (the song goes to the new engine with it).
    virtual void restartAudio() = 0;
    // A Draft mode still opening when audio restarts finishes opening with this reason.
    virtual void finishModeOpening(int) = 0;
    // Time-driven work of the editors, the sound side and the Draft session, in the tick's order.
    virtual void drainRecordedNotes() = 0;
    virtual void tickNoteTake() = 0;
    virtual void syncLoop() = 0;
    virtual void tickSampler() = 0;
    virtual void tickPhrase() = 0;
    // A suspended Draft session comes back once the user lets go and is not typing elsewhere.
    virtual bool mouseHeld() const = 0;
    virtual bool typingAside() const = 0;
    virtual void resumeSession() = 0;
    virtual void tickKnobs() = 0;
    virtual void updateTouch() = 0;
    virtual void flushAutomationCommands() = 0;
    virtual void followTransport() = 0;
    // A QA run's own step, once a second.
    virtual void runQA(double) = 0;
    // Shows or hides the agent ring on the project name (about once a second).
    virtual void refreshAgentMark() = 0;
    // The views that follow the transport; each does nothing until its view exists.
    virtual void playheadParked() = 0;
    virtual void markRollDirty() = 0;
    virtual void updatePlayheads() = 0;  // the piano roll's, then the arranger board's
    virtual void refreshTopKnobs() = 0;
    // The board's content and the sixteen step keys show the transport: redraw them.
    virtual void transportLightsMoved() = 0;
    // Whether the window shows, and whether a frame callback presents the screen.
    virtual bool windowShown() = 0;
    virtual bool framePaced() = 0;
    virtual void presentScreen(bool) = 0;
};

struct TickState {
    int step = 0, clip = 0, countIn = 0, pending = -1;
    bool playing = false;
    std::uint32_t seenSongEnds = 0;
    double lastAutosave = 0;
    double lastDeviceCheck = 0;
    bool sleeping = false;
    bool backgroundQA = false;
    int qaSeconds = 0;
    bool perfActive = false;
    std::uint64_t submissions = 0;  // accepted hand-overs, for the QA report
};

inline constexpr double kRecoveryInterval = 3.0;
inline constexpr double kDeviceCheckInterval = 1.0;
inline constexpr double kFreshNoteSeconds = 1.0;

// One pass; `now` is seconds of a monotonic clock.
void tick(ControllerState& state, RefreshSchedule& schedule, TickState& ticks, TickHost& host, double now);

}  // namespace kelvo::app
