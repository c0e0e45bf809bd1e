// The controller's screen, frame loop, audio power, and its still, QA and performance runs.
#include <QAbstractEventDispatcher>
#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdio>

#include "app/kelvo_controller.h"

#include "app/board_port.h"
#include "app/controller_board.h"
#include "app/controller_drafts.h"
#include "app/controller_roll.h"
#include "app/controller_sound_panel.h"
#include "app/menu_model.h"
#include "app/perf_events.h"
#include "app/perf_slices.h"
#include "app/stored_settings.h"
#include "engine/engine.h"
#include "files/project_file.h"
#include "model/arena.h"
#include "platform/audio_device.h"
#include "sound/example_songs.h"
#include "sound/pictures.h"

namespace kelvo {

// Carries out what power_ decides: power_ chooses when to start, stop or restart audio, and calls
// back through this object to act on the controller. The methods that need it create it on first
// use.
class KelvoController::PowerLink : public app::PowerHost {
public:
    explicit PowerLink(KelvoController& c) : c_(c) {}
    bool startHost(std::string& error) override {
        // A background run has no device of its own: the null device paces the engine in real
        // time, so the run measures real callbacks.
        if (c_.options_.backgroundQA) platform::useNullDeviceOnly(true);
        return c_.audio_.start(c_.state_->project, error, false);
    }
    // The transport flag falls with the engine, or the screen would go on showing a song that
    // nothing plays.
    void stopHost() override {
        c_.audio_.stop();
        c_.state_->playing = false;
    }
    void started() override {
        app::ControllerState& s = *c_.state_;
        // A new engine knows nothing of the switches set on screen, so they are handed over again.
        // The cast gives null for any other kind of engine, and the switches are then skipped.
        if (Engine* e = dynamic_cast<Engine*>(c_.audio_.engine())) {
            e->setRecording(s.liveInput);
            e->setMetronome(s.metronome);
            e->setCountIn(s.countIn);
        }
        // The engine was started with the current project, so an edit still waiting to be
        // submitted is already in it.
        s.pendingSubmit = false;
        // Every new engine plays the automation Lanes.
        s.automationPlaybackPending = true;
        c_.touches_.flush();
    }
    void hint(const std::string& text) override { c_.controlHint(text, 2714, 1); }
    // Lit, failed, icon and tip all come from one look, worked out from the error and the mute
    // flag, so they cannot contradict each other.
    void refreshOutput() override {
        const app::SpeakerLook look = app::speakerLook(c_.power_.error(), c_.power_.muted);
        if (const auto it = c_.controls_.find(2714); it != c_.controls_.end() && it->second) {
            it->second->setLit(look.lit);
            it->second->setFailed(look.failed);
            it->second->setIconName(look.icon);
            if (it->second->tip() != look.tip) it->second->setTip(look.tip);
        }
    }
    void suspendSession() override { c_.suspendSession(); }
    // A take that is sounding is kept rather than lost when the machine sleeps.
    void finishRecording() override { c_.panelLink_->willSleep(); }
    void forgetShortcutKeys() override { c_.shortcuts_.forget(); }
    void cancelGesture() override { c_.cancelGesture(); }
    void releaseKeys() override { c_.keys_.releaseKeys(); }
    // Runs while the old engine is still the current one: held touches and the transport belong to
    // it and must not carry over.
    void beforeRestart() override {
        app::ControllerState& s = *c_.state_;
        s.dropTouches();
        s.playing = false;
    }
    // The result is ignored on purpose of the reset: telemetry is cleared after a failed restart
    // just as after a good one.
    void afterRestart(bool) override {
        // `started` has already told a new engine to play automation. The screen shows no stale
        // levels, notes or transport.
        c_.state_->telemetry = Telemetry{};
        c_.refresh();
    }

private:
    KelvoController& c_;
};

// audioError_ is a copy of the error in power_. Each call that can change that error has to copy
// it again afterwards, as the restart and the wake do.
bool KelvoController::startAudio(bool announce) {
    if (!powerLink_) powerLink_ = std::make_shared<PowerLink>(*this);
    audioError_.clear();
    const bool ok = power_.startAudio(*powerLink_, announce);
    audioError_ = power_.error();
    return ok;
}

void KelvoController::restartAudio(bool announce) {
    if (!powerLink_) powerLink_ = std::make_shared<PowerLink>(*this);
    power_.restartAudio(*powerLink_, announce);
    audioError_ = power_.error();
}

void KelvoController::restartAudio() { restartAudio(false); }

// Uses the playing flag the engine reported, not the one the screen asked for, so the decision
// rests on what is really sounding.
bool KelvoController::restartDue() {
    const int change = audio_.deviceChange();
    // A rate change waits for a Voice take or its reading, and for the sampler's microphone.
    return app::audioRestartDue(change, state_->telemetry.playing, draftsLink_->session().phraseBusy(),
                                panelLink_->input().open());
}

void KelvoController::toggleOutput() {
    if (!powerLink_) powerLink_ = std::make_shared<PowerLink>(*this);
    // A click on the failed speaker tries again instead of muting.
    if (!power_.error().empty()) return restartAudio(true);
    // The user's choice is kept apart from the silence forced on a perf run, so the speaker button
    // shows the choice and not the forced mute.
    power_.muted = !power_.muted;
    // A perf run stays muted; with no device open the host's gain follows at once.
    audio_.setMuted(power_.muted || options_.perf);
    powerLink_->refreshOutput();
}

void KelvoController::willSleep() {
    if (!powerLink_) powerLink_ = std::make_shared<PowerLink>(*this);
    // Marked before power_ begins to shut things down, so that ticks see the sleep from its start.
    // didWake clears it before audio comes back.
    ticks_.sleeping = true;
    // The three flags tell power_ what is under way: a Draft session, a take at the microphone and
    // a gesture.
    power_.willSleep(*powerLink_, state_->modeActive || state_->modeOpening, panelLink_->recording(),
                     state_->gesture);
}

void KelvoController::didWake() {
    if (!powerLink_) powerLink_ = std::make_shared<PowerLink>(*this);
    ticks_.sleeping = false;
    power_.didWake(*powerLink_);
    audioError_ = power_.error();
}

// Once another window has the keyboard, key releases no longer arrive here. Held notes and
// half-entered shortcuts must be dropped now or they would stick.
void KelvoController::windowResignedKey() {
    shortcuts_.forget();
    // No release comes to a drag that lost the keys; a Draft session keeps its own gestures.
    if (state_->gesture && !state_->modeActive) cancelGesture();
    keys_.releaseKeys();
}

// The gesture flag does not say which view owns the drag, so both the board and the roll are told.
// The roll's link may not exist yet.
void KelvoController::cancelGesture() {
    if (!state_->gesture) return;
    boardLink_->cancelGesture();
    if (rollLink_) rollLink_->cancelRollGesture();
}

void KelvoController::windowResized() {
    layout();
    placeWindowButtons();
    if (screen_.widget) screen_.widget->update();
}

// Ignored once going_ is set. Without a face only the screen's own widget is placed.
void KelvoController::layout() {
    if (going_) return;
    if (face_) layoutInstrument();
    else placeScreen();
}

void KelvoController::placeScreen() {
    // The screen's own slot, until the instrument layout places every pane around it: the 480 by
    // 240 page at full size with its 2-point frame, under the title strip.
    if (!screen_.widget) return;
    // The size includes the frame on both sides: 480 + 2 × 2 = 484 wide and 240 + 2 × 2 = 244
    // high.
    screen_.widget->setGeometry(24, 72, 484, 244);
    screen_.widget->show();
}

bool KelvoController::route(const app::RoutedEvent& event) { return app::routeEvent(event, *this); }

bool KelvoController::pasteLinkedEnabled() const {
    // The board holds the keys for its own Ctrl+Shift+V.
    return app::pasteLinkedEnabled(board() && board()->firstResponder());
}

// Screen ---------------------------------------------------------------------------------------

void KelvoController::setScreenInk(int tag) {
    // Tag 1 chooses the mono ink and every other tag the coloured one. The choice is saved at
    // once, and the forced redraw shows it although no musical state changed.
    screenMono_ = tag == 1;
    QSettings(QString::fromStdString(app::settingsFile()), QSettings::IniFormat)
        .setValue(app::kScreenInkMonoKey, screenMono_);
    kit_.setScreenInkChecks(screenMono_);
    presentScreen(true);
}

// Copies the controller's current state into the presenter, then lets it draw. These fields have
// to be set before present, which works from them. Nothing happens until both surface and
// presenter exist.
void KelvoController::presentScreen(bool force) {
    if (!screen_.surface || !presenter_) return;
    presenter_->mono = screenMono_;
    presenter_->clockStart = clockStart_;
    presenter_->recordView = panelLink_->shownRecordView();
    presenter_->lockMode = locks_.lockMode();
    // Step 0 stands in outside lock mode, so an old selection is not passed on.
    presenter_->lockStep = presenter_->lockMode ? locks_.firstSelectedStep() : 0;
    const display::SampleView* view =
        samples_.view(dynamic_cast<Engine*>(audio_.engine()), state_->project, state_->track);
    const int code = screenCode();
    // The picture is built in steps: the code picks page and variant, pictureState completes it
    // and fadeScreenContent adds the fade. present needs the finished result.
    app::ScreenPicture shown = screenPicture(code);
    pictureState(shown, code);
    // 1 while a bus is selected and 0 for a Track. The fade and the ink check share this value, so
    // both notice the same switch.
    const int content = state_->bus >= 0 ? 1 : 0;
    fadeScreenContent(shown, content);
    presenter_->present(*state_, *screen_.surface, force, uptime(), shown, view);
    // The knobs take the picture's inks once per change of Track or picture, not per frame.
    const paramlist::Picture picture{shown.page, shown.variant};
    if (pictures_.inksChanged(hover_, picture, content, state_->track, screenMono_)) refreshKnobInks();
    // A fade moves on with time alone, so the widget is asked to repaint even though no state has
    // changed.
    if (screen_.surface->fading() && screen_.widget) screen_.widget->update();
}

// An unforced draw that also reports whether the picture changed. Without a presenter the answer
// is false.
bool KelvoController::presentScreen() {
    presentScreen(false);
    return presenter_ && presenter_->changed();
}

bool KelvoController::windowShown() const {
    // A background run never shows its window, yet its pictures need the screen drawn.
    if (options_.backgroundQA) return window_ != nullptr;
    return window_ && window_->isVisible() && !window_->isMinimized();
}

// With no such engine the last telemetry stays as it was, which is why afterRestart clears it by
// hand.
void KelvoController::readTelemetry() {
    if (Engine* e = dynamic_cast<Engine*>(audio_.engine())) e->readTelemetry(state_->telemetry);
}

// Besides playback and fades, a drag or a touch also counts as activity.
bool KelvoController::active() const {
    // A running fade keeps the frames coming at full rate until it is over.
    return state_->telemetry.playing || state_->gesture || state_->touchActive ||
           (screen_.surface && screen_.surface->fading());
}

void KelvoController::screenFrame(double now) { frameLoop_.frame(*this, now); }

// The timer fires once and is armed again by hand after each frame, so the interval can change
// between frames. The precise type matters, since Qt's default timer may be several percent off.
void KelvoController::startFrames() {
    frameTimer_ = new QTimer(this);
    frameTimer_->setSingleShot(true);
    frameTimer_->setTimerType(Qt::PreciseTimer);
    connect(frameTimer_, &QTimer::timeout, this, [this] {
        // Returning before armFrame ends the loop for good: no further frame is scheduled once
        // quitting has begun.
        if (quitting_) return;
        screenFrame(uptime());
        armFrame();
    });
    armFrame();
}

void KelvoController::armFrame() {
    // Re-armed at whole frame intervals from the first frame: a late frame does not push the
    // ones after it.
    const double now = uptime();
    const double wait = frameLoop_.nextDeadline(now) - now;
    // Seconds become whole milliseconds: a wait of 0.0164 s gives 16. A deadline already passed
    // gives a negative wait, which is raised to 0 so the frame runs on the next turn of the event
    // loop.
    frameTimer_->start(std::max(0, int(std::lround(wait * 1000))));
}

namespace {

// Empty when the picture is null or cannot be encoded.
std::string pngBytes(const QImage& picture) {
    // An empty result is the failure signal. It passes through windowPng, and writeRunFile turns
    // it into a failed run.
    if (picture.isNull()) return {};
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    if (!picture.save(&out, "PNG")) return {};
    return bytes.toStdString();
}

}  // namespace

// Grabs the window's content widget, so the picture does not depend on the window being visible on
// the desktop.
std::string KelvoController::windowPng() {
    if (!window_) return {};
    if (QWidget* content = kit_.root()) return pngBytes(content->grab().toImage());
    return {};
}

// Runs ------------------------------------------------------------------------------------------

void KelvoController::failRun(const std::string& what, const std::string& why) {
    // The reason is printed and flushed before the process ends, and exit code 2 tells a script
    // that the run failed.
    std::fprintf(stderr, "%s: %s\n", what.c_str(), why.c_str());
    std::fflush(stderr);
    endProcess(2);
}

// Empty bytes count as a failure, so a picture that could not be drawn never leaves an empty file
// behind. On false the run has already been failed, and callers just return.
bool KelvoController::writeRunFile(const std::string& path, const std::string& bytes) {
    std::string error;
    if (bytes.empty()) error = "nothing to write";
    else if (app::writeFileAtomically(path, bytes, error)) return true;
    failRun("Cannot write " + path, error);
    return false;
}

// May run twice. With an example chosen, the first call loads it and comes back after a second,
// leaving time for the new song to be drawn; the second call takes the picture.
void KelvoController::takeStill() {
    ++stillCalls_;
    // Examples are numbered from 1 in the options and from 0 in makeExample, so option 3 loads
    // index 2. The call counter keeps the second pass from loading again.
    if (stillCalls_ == 1 && options_.stillExample >= 1 && options_.stillExample <= exampleCount()) {
        if (std::unique_ptr<Project> song = makeExample(options_.stillExample - 1)) loadNew(*song, "");
        layout();
        refresh();
        QTimer::singleShot(1000, this, [this] { takeStill(); });
        return;
    }
    // The variable's presence is enough; its value is not read.
    if (std::getenv("KELVO_STILL_DRAFT")) {
        action(2008);
        layout();
        refresh();
    }
    layout();
    // Forced, so the grab shows the state after the layout and not the last timed frame.
    presentScreen(true);
    const std::string png = windowPng();
    std::string error = png.empty() ? "the window could not be drawn" : "";
    const bool saved = !png.empty() && app::writeFileAtomically(options_.stillOutput, png, error);
    std::fprintf(stderr, "still %s: %s\n", saved ? "saved" : "FAILED", options_.stillOutput.c_str());
    if (!saved) {
        // A still that was not written is a failed run, not a normal quit.
        failRun("Cannot write " + options_.stillOutput, error);
        return;
    }
    std::fflush(stderr);
    requestQuit();
}

// qa_ decides what is due at this moment and this method carries it out. Once qaFinished_ is set,
// later calls do nothing.
void KelvoController::runQA(double now) {
    if (qaFinished_) return;
    const bool hasEngine = dynamic_cast<Engine*>(audio_.engine()) != nullptr;
    // Remembered because step may advance the stage. Comparing before and after catches the one
    // call in which the run leaves stage 0, and playback starts there.
    const int stageBefore = qa_.stage;
    const app::QAAction step = qa_.step(*state_, now, hasEngine);
    if (step == app::QAAction::GiveUp) {
        qaFinished_ = true;
        ticks_.qaSeconds = 0;
        failRun("QA run failed",
                "audio did not start within " + std::to_string(qa_.seconds + int(app::kQAGraceSeconds)) + " s");
        return;
    }
    Engine* engine = dynamic_cast<Engine*>(audio_.engine());
    if (stageBefore == 0 && qa_.stage > 0 && engine) engine->setPlaying(true);
    if (step == app::QAAction::Stepped) {
        // A parameter picture for 1.5 s, as touching a knob shows one.
        pictures_.focusCode = app::QARun::focusCode(qa_.stage);
        pictures_.focusUntil = now + app::kTouchHoldSeconds;
        // Every sixteenth stage starts the song again from the top, at stages 16, 32 and so on,
        // which keeps it sounding through a long run.
        if (qa_.stage % 16 == 0 && engine) engine->playFrom(0);
        refresh();
        frameLoop_.wake();
    }
    if (step == app::QAAction::Finish) finishQA(now);
}

// Collects in a fixed order: what needs a live engine, then the callback counters after the stop,
// then the files. The report is written after the save and load test because it contains that
// result.
void KelvoController::finishQA(double now) {
    qaFinished_ = true;
    app::QAMeasures m;
    m.seconds = now - qa_.started;
    Engine* engine = dynamic_cast<Engine*>(audio_.engine());
    // Read before the stop below, while the engine can still be asked.
    m.engineBytes = engine ? engine->memoryBytes() : 0;
    m.cpuSeconds = app::processCpuSeconds() - qaCpuStart_;
    const app::ProcessMemory memory = app::processMemory();
    m.memoryValid = memory.valid;
    m.footprintBytes = memory.footprint;
    m.residentBytes = memory.resident;
    m.sampleRate = audio_.rate();
    m.deviceSampleRate = audio_.deviceRate();
    m.deviceName = audio_.deviceName();
    m.latencyFrames = audio_.latencyFrames();
    m.safetyOffsetFrames = audio_.safetyOffsetFrames();
    if (screen_.surface && presenter_) m.displayBytes = presenter_->ownedBytes(*screen_.surface);

    // Stopped first, so the render thread no longer writes the counters and the ring.
    audio_.stop();
    m.callbackFrames = audio_.lastFrames();
    m.callbacks = audio_.callbacks();
    m.overruns = audio_.overruns();
    m.droppedTimings = audio_.droppedTimings();
    // Ticks become nanoseconds and then milliseconds: at one nanosecond per tick, 2500000 ticks
    // are 2.5 ms.
    m.maxRenderMs = double(audio_.maxTicks()) * platform::kNanosPerTick / 1e6;
    AudioHost::Timing timing;
    while (audio_.popTiming(timing)) logTiming(timing);

    const std::string folder = options_.qaOutput;
    std::string error;
    const std::string saved = folder + "/native-qa.tarvel";
    auto reloaded = std::make_unique<Project>();
    // Loading is tried when saving succeeded. The result says that both calls worked; the two
    // projects are not compared.
    m.saveLoad = saveProject(state_->project, saved, error) && loadProject(saved, *reloaded, error);
    m.os = app::osVersion();

    ticks_.qaSeconds = 0;
    qa_.seconds = 0;
    layout();
    presentScreen(true);
    if (!writeRunFile(folder + "/native-window.png", windowPng())) return;
    if (!writeRunFile(folder + "/native-qa.json", app::prettyJson(app::qaReport(m), false))) return;
    // The log is checked twice, after the flush and after the close, because buffered bytes may
    // fail to reach the disk at either point.
    qaTimings_.flush();
    const bool logged = qaTimings_.good();
    qaTimings_.close();
    if (!logged || qaTimings_.fail())
        return failRun("Cannot write " + folder + "/callback-timings.csv", "a write to the timing log failed");
    requestQuit();
}

// Performance run -------------------------------------------------------------------------------

void KelvoController::perfBegin() {
    // Prepares the run in layers: window size, then song and transport, then the watchdog, and
    // last the scenario's own settings, which therefore win over what the song brought.
    perf_.enabled = true;
    perf_.scenario = options_.perfScenario;
    perf_.seconds = options_.perfSeconds;
    perf_.began = uptime();
    // Set to the start time so that the watchdog measures its first gap from here and not from
    // zero.
    perf_.lastFrame = perf_.began;
    ticks_.perfActive = true;
    perfCounters_.open();
    if (options_.perfWindowWidth > 0 && options_.perfWindowHeight > 0 && window_) {
        window_->resize(int(std::lround(options_.perfWindowWidth)), int(std::lround(options_.perfWindowHeight)));
        layout();
    }
    Engine* engine = dynamic_cast<Engine*>(audio_.engine());
    // An example number out of range is no error: the project already loaded is played instead.
    if (options_.perfExample < 1 || options_.perfExample > exampleCount()) {
        state_->playing = true;
        if (engine) engine->setPlaying(true);
        refresh();
    } else if (std::unique_ptr<Project> song = makeExample(options_.perfExample - 1)) {
        // Lanes are switched off in the example before loadNew, so the engine never plays them.
        if (options_.perfNoLanes)
            for (AutomationLane& lane : song->lanes) lane.enabled = false;
        loadNew(*song, "");
        layout();
        state_->playing = true;
        // Fetched again after loadNew rather than trusting the pointer from before the load.
        if ((engine = dynamic_cast<Engine*>(audio_.engine()))) {
            const double end = double(songEnd(*song));
            // perfAt is a fraction of the song, limited to 0 to 1, and the product is cut to a
            // whole number: 0.3 of an end at 256 is 76.8, so playback starts at 76.
            engine->playFrom(int(std::clamp(options_.perfAt, 0.0, 1.0) * end));
        }
    }
    // The main loop's busy stretches: from waking, or the first event after a wait, to waiting again.
    perfSlices_ = new app::PerfSlices(
        this, [] { perf::probe().totals.fill(0); },
        [this](double ms) {
            // Stretches outside the measured time, such as the warm-up, are left out of the
            // report.
            if (!perf_.measuring) return;
            json::Json sections = json::Json::object();
            const perf::Probe& p = perf::probe();
            // Sections with a total of 0.05 or less are dropped as noise, and the rest are rounded
            // to two decimals: 1.237 is stored as 1.24.
            for (int i = 0; i < perf::kSectionCount; ++i)
                if (p.totals[std::size_t(i)] > 0.05)
                    sections.set(perf::sectionName(i), std::round(p.totals[std::size_t(i)] * 100) / 100);
            perf_.busy(ms, uptime(), sections);
        });
    // A separate timer, because perfFrame cannot notice that it is no longer being called. It
    // looks once a second.
    perfWatchdog_ = new QTimer(this);
    perfWatchdog_->setInterval(1000);
    connect(perfWatchdog_, &QTimer::timeout, this, [this] {
        if (!perf_.enabled) return;
        const double now = uptime();
        std::string why;
        if (perf_.watchdogDue(now)) why = app::kPerfStalled;
        // The frames come, yet the run never finished: its own time limit ends it.
        else if (perf_.deadlineDue(now, options_.qaSeconds))
            why = "the run did not finish within " + std::to_string(options_.qaSeconds) + " s";
        if (why.empty()) return;
        // Cleared before anything is written, so that neither a later watchdog tick nor a late
        // frame carries on with the ended run.
        perf_.enabled = false;
        perf::probe().enabled = false;
        // A failed run still leaves a perf.json, with the reason in place of measurements.
        writeRunFile(options_.qaOutput + "/perf.json",
                     app::prettyJson(app::perfErrorReport(perf_.scenario, why), true));
        audio_.stop();
        ticks_.qaSeconds = 0;
        if (!quitting_) failRun("Performance run failed", why);
    });
    perfWatchdog_->start();
    const std::string& scenario = perf_.scenario;
    // Undoes the playback started above, so the run measures a loaded song at rest.
    if (scenario == "idle") {
        state_->playing = false;
        if ((engine = dynamic_cast<Engine*>(audio_.engine()))) engine->setPlaying(false);
        refresh();
    } else if (scenario == "scroll" || scenario == "all") {
        // Track 3 in the roll, unfolded, twelve pitches from 54 over eight Steps.
        state_->track = 2;
        app::NoteEditing& editing = roll().editing();
        editing.folded = false;
        editing.pitchLow = 54;
        editing.pitchCount = 12;
        roll().services().setViewport(8);
        roll().resetScroll();
        refresh();
    } else if (perfListScenario()) {
        perfListBegin();
    }
    // Comes after the scenario and overrides its Track: option 5 selects index 4. A selected bus
    // is left, and the list is opened again for the new Track.
    if (options_.perfTrack >= 1 && options_.perfTrack <= 16) {
        state_->track = options_.perfTrack - 1;
        state_->bus = -1;
        refresh();
        perfListReopen();
    }
    if (scenario == "room") {
        // Every Track active with a long room: not an undo step.
        Project& song = state_->project;
        song.trackCount = kMaxTracks;
        for (Track& t : song.tracks) {
            t.roomSize = 0.6f;
            t.roomDecay = 1.2f;
            t.roomDamp = 0.5f;
            t.roomMix = 0.35f;
        }
        // Assumed pending until the engine accepts the project. If there is no engine or it
        // refuses, the flag stays set and the change is not forgotten.
        state_->pendingSubmit = true;
        if ((engine = dynamic_cast<Engine*>(audio_.engine())) && engine->submitProject(song))
            state_->pendingSubmit = false;
        refresh();
    }
}

// One step of a performance run: perf_ says whether to begin measuring, finish or go on, and the
// scenario's next input is then played.
void KelvoController::perfFrame() {
    if (!perf_.enabled) return;
    const double now = uptime();
    // The loop's own interval (60 Hz, 30 when it rests): a timer has no display rate to offer.
    const app::PerfRun::Frame frame = perf_.frame(now, now, frameLoop_.interval());
    if (frame == app::PerfRun::Frame::BeginMeasuring) {
        // The probe is emptied before it is enabled and the CPU and instruction counts are noted
        // here, so the warm-up does not count in the result.
        perf::probe().clear();
        perf::probe().enabled = true;
        perf_.threadCpuStart = app::threadCpuSeconds();
        perf_.processCpuStart = app::processCpuSeconds();
        perf_.instructionsStart = perfCounters_.instructions();
        perf_.cyclesStart = perfCounters_.cycles();
    }
    // The warm-up is taken off: begun at 10 s with 2 s of warm-up and ending at 32 s, the run
    // measured 20 s.
    if (frame == app::PerfRun::Frame::Finish) return perfFinish(now - perf_.began - perf_.warmUp);
    perfListFrame(perf_.driveFrame - 1, now - perf_.began);
    perfDrive(app::perfStep(perf_.scenario, perf_.driveFrame - 1, now - perf_.began, perf_.dragging));
}

// Plays a scripted step as pointer or scroll input on the real widgets, so the measured path is
// the one a user's hand would take. A step whose widget is missing is skipped.
void KelvoController::perfDrive(const app::PerfStep& step) {
    using Kind = app::PerfStep::Kind;
    QWidget* knob = knobs_.empty() ? nullptr : knobs_.front().data();
    switch (step.kind) {
        case Kind::None: break;
        case Kind::KnobPress: {
            if (!knob) break;
            const QPointF centre(knob->width() / 2.0, knob->height() / 2.0);
            // The start is kept in window coordinates, so later offsets still count from the same
            // point if the knob itself moves.
            const QPointF inWindow = knob->mapTo(knob->window(), centre);
            perf_.dragX = inWindow.x();
            perf_.dragY = inWindow.y();
            perf_.dragging = true;
            app::sendPerfPointer(knob, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
            break;
        }
        case Kind::KnobDrag:
        case Kind::KnobRelease: {
            if (!knob) break;
            // The scenario's offsets are y-up; the window's y grows downward.
            const QPointF at = knob->mapFrom(knob->window(), QPointF(perf_.dragX + step.dx, perf_.dragY - step.dy));
            if (step.kind == Kind::KnobDrag) {
                app::sendPerfPointer(knob, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
            } else {
                perf_.dragging = false;
                app::sendPerfPointer(knob, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
            }
            break;
        }
        case Kind::RollScroll: {
            app::ScrollInput input;
            input.dx = step.dx;
            input.dy = step.dy;
            input.precise = true;
            input.began = step.began;
            input.ended = step.ended;
            if (QWidget* view = roll().rollView()) kit_.scrollRoll(view, input);
            break;
        }
        case Kind::HoverBoard:
        case Kind::HoverRoll: {
            QWidget* view = step.kind == Kind::HoverBoard ? boardView() : roll().rollView();
            // A view not laid out yet has no area to point at, so the hover is skipped.
            if (!view || view->width() <= 0 || view->height() <= 0) break;
            // The fractions also count upward from the bottom: fy 0.25 in a view 200 high gives y
            // = 0.75 × 200 = 150.
            const QPointF at(step.fx * view->width(), (1 - step.fy) * view->height());
            app::sendPerfPointer(view, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
            break;
        }
    }
}

void KelvoController::perfFinish(double seconds) {
    // The callbacks since the last tick still belong to the measured time.
    AudioHost::Timing timing;
    while (audio_.popTiming(timing)) logTiming(timing);
    // Measuring ends before the reports and pictures are made, so their cost is not in the result,
    // and the watchdog is stopped so that it cannot fail a finished run.
    perf::probe().enabled = false;
    perf_.measuring = false;
    perf_.enabled = false;
    if (perfWatchdog_) perfWatchdog_->stop();
    // A scripted drag under way is let go at its start: the sixth list row's, else the knob's.
    QWidget* held = perf_.scenario == "find" ? perfListRow() : knobs_.empty() ? nullptr : knobs_.front().data();
    if (perf_.dragging && held) {
        // Without this release the pressed widget would keep its drag, and the pictures below
        // would show it held.
        perf_.dragging = false;
        app::sendPerfPointer(held, QEvent::MouseButtonRelease,
                             held->mapFrom(held->window(), QPointF(perf_.dragX, perf_.dragY)), Qt::LeftButton,
                             Qt::NoButton);
    }
    app::PerfEnd end;
    end.seconds = seconds;
    end.sampleRate = audio_.rate();
    // End values go in beside the start values noted in perfFrame; perfReport receives both.
    end.threadCpu = app::threadCpuSeconds();
    end.processCpu = app::processCpuSeconds();
    end.instructions = perfCounters_.instructions();
    end.cycles = perfCounters_.cycles();
    {
        json::Json sections = json::Json::object();
        const perf::Probe& p = perf::probe();
        // Sections that never ran are left out rather than reported as zero.
        for (int i = 0; i < perf::kSectionCount; ++i)
            if (!p.samples[std::size_t(i)].empty())
                sections.set(perf::sectionName(i), app::sampleStats(p.samples[std::size_t(i)], seconds));
        end.sections = sections;
    }
    if (window_) {
        end.windowWidth = window_->width();
        end.windowHeight = window_->height();
        end.backingScale = window_->devicePixelRatioF();
    }
    // Deleted here instead of waiting for its parent, so the main loop is not watched while the
    // pictures are made.
    delete perfSlices_;
    perfSlices_ = nullptr;
    const std::string folder = options_.qaOutput;
    // The report is written before any picture, so a picture that fails does not cost the
    // measurements.
    if (!writeRunFile(folder + "/perf.json", app::prettyJson(app::perfReport(perf_, end), true))) return;
    layout();
    presentScreen(true);
    const std::string png = windowPng();
    // The roll's own drawing of itself, then its picture as the window shows it.
    std::string drawnPng, rollPng;
    // Without a roll both pictures stay empty, and writeRunFile below then fails the run.
    if (QWidget* view = roll().rollView()) {
        drawnPng = pngBytes(kit_.rollDrawnImage(view));
        rollPng = pngBytes(view->grab().toImage());
    }
    // The window's picture is saved under two names, layers.png and snapshot.png, from the same
    // bytes. The first write that fails ends the method.
    for (const auto& [name, bytes] : {std::pair<const char*, const std::string*>{"layers.png", &png},
                                      {"grid-drawn.png", &drawnPng},
                                      {"grid-layers.png", &rollPng},
                                      {"snapshot.png", &png}})
        if (!writeRunFile(folder + "/" + name, *bytes)) return;
    // Audio runs until the files are written. The timing log is closed after the stop, when no
    // more callbacks can add to it.
    audio_.stop();
    if (qaTimings_.is_open()) qaTimings_.close();
    ticks_.qaSeconds = 0;
    requestQuit();
}

}  // namespace kelvo
