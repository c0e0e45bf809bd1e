/*
 * Ties the song editor together: it builds the window's controls, owns the shared state and passes
 * each user command to the part that carries it out. A press, key or agent request ends in
 * action() or agentMethod(), changes the one ControllerState and marks the views for a redraw,
 * which a timer tick or an immediate refresh then draws. The Link classes are narrow adapters, so
 * that the keyboard, transport, touch and Draft parts reach this controller and the audio engine
 * through interfaces of their own. The constructor makes the parts, launch() builds the window and
 * starts audio and timers, and shouldTerminate() must succeed before a normal quit. The engine may
 * be absent at many moments, so the adapters look it up anew on each call.
 */
#include "app/kelvo_controller.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QSettings>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iomanip>

#include "app/chord_input.h"
#include "app/controller_board.h"
#include "app/controller_drafts.h"
#include "app/controller_params.h"
#include "app/controller_roll.h"
#include "app/controller_sound.h"
#include "app/controller_sound_panel.h"
#include "app/export_picker.h"
#include "app/perf_probe.h"
#include "app/stored_settings.h"
#include "app/surface_refresh.h"
#include "app/type_size.h"
#include "audio/library.h"
#include "engine/engine.h"
#include "files/project_file.h"
#include "platform/dispatch.h"
#include "platform/folders.h"
#include "sound/example_songs.h"
#include "sound/factory_presets.h"
#include "sound/new_song.h"

namespace kelvo {

namespace {

// Read end and write end, both −1 until watchTerminationSignals() opens the pipe. They are global
// because a signal handler is a plain function and gets no object to work on.
int signalPipe[2] = {-1, -1};

// Turns a signal into something the event loop can read. The byte's value carries nothing. The
// write end does not block, so a full pipe cannot hang the handler, and a byte lost then does no
// harm because earlier ones already wait to be read.
void onTerminationSignal(int) {
    const char byte = 1;
    // Nothing else is safe in a handler; the event loop reads the byte.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// Takes the text as UTF-8 and passes its length, so a zero character inside it does not cut it
// short.
QString qs(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace

// The controller's view of the audio engine. submitProject() and readTelemetry() use get() without
// a test, so they may be called only while an engine exists; KelvoController::engine() keeps that
// rule by handing this object out only then.
class KelvoController::EngineLink : public app::TickEngine {
public:
    explicit EngineLink(AudioHost& audio) : audio_(audio) {}
    // Asks the audio host on each call and keeps no pointer, because stopping and starting audio
    // can change the engine. A null engine passes through the cast as null, which callers test
    // for.
    Engine* get() const { return dynamic_cast<Engine*>(audio_.engine()); }
    bool submitProject(const Project& project) override {
        // With `heard` set, the engine gets the Project that function returns for the live one.
        // The state's own project is not touched, so what sounds and what is edited can differ.
        return get()->submitProject(heard ? heard(project) : project);
    }
    bool readTelemetry(Telemetry& out) override { return get()->readTelemetry(out); }
    // The Project heard for the live one (a held original in a Draft mode).
    std::function<const Project&(const Project&)> heard;

private:
    AudioHost& audio_;
};

// What the note keys need from the rest of the app. Notes are dropped while there is no engine.
// The note editor is tested before use because its link is made in the constructor's body, after
// the key handler that holds this object.
class KelvoController::KeyLink : public app::KeyHost {
public:
    explicit KeyLink(KelvoController& c) : c_(c) {}
    void noteOn(int track, int pitch, int velocity) override {
        if (Engine* e = c_.engineLink_->get()) e->noteOn(track, pitch, velocity);
    }
    void noteOff(int track, int pitch) override {
        if (Engine* e = c_.engineLink_->get()) e->noteOff(track, pitch);
    }
    void panic() override {
        if (Engine* e = c_.engineLink_->get()) e->panic();
    }
    void perform(int tag) override { c_.action(tag); }
    void refresh() override { c_.refreshSoon(); }
    bool markerKey(const app::KeyEvent& event, bool down) override {
        return c_.boardLink_ && c_.boardLink_->commands.markerDigit(event, down);
    }
    // Step and chord entry are the note editor's.
    bool stepEntry() const override { return c_.rollLink_ && c_.rollLink_->stepEntry(); }
    bool chordInput() const override { return c_.rollLink_ && c_.rollLink_->chordInput(); }
    // Without a note editor the answer is true, unlike stepEntry() and chordInput(), which answer
    // false in that case.
    bool chordKey(int pitch) override { return !c_.rollLink_ || c_.rollLink_->chords().chordKey(pitch); }
    void followOff() override {
        if (c_.rollLink_) c_.rollLink_->editing().followPlayback = false;
    }
    std::vector<int> configuredChord(int pitch) override {
        // With no note editor a key stands for itself: pitch 60 gives the list {60}, so the caller
        // still has one note to play.
        return c_.rollLink_ ? c_.rollLink_->configuredChord(pitch) : std::vector<int>{pitch};
    }
    void toggleStepPitch(int pitch) override {
        if (c_.rollLink_) c_.rollLink_->entry().toggleStepPitch(pitch);
    }
    void finishInput() override {
        if (c_.rollLink_) c_.rollLink_->finishInput();
    }
    void redrawKeyboard() override {
        if (c_.rollLink_ && c_.rollLink_->pianoView()) c_.rollLink_->pianoView()->update();
    }
    void releaseNote() override {
        // The view is fetched anew and may be null, so there is nothing to release before the
        // piano exists.
        if (c_.rollLink_ && c_.rollLink_->pianoView()) c_.kit_.releasePianoNote(c_.rollLink_->pianoView());
    }

private:
    KelvoController& c_;
};

// Carries out what the action dispatcher decides. Engine commands are dropped when there is no
// engine, so a press before audio starts does nothing to it. Draft commands that change what is
// shown change the session first and then call sync(), so the views are brought up to the new
// state.
class KelvoController::DispatchLink : public app::DispatchHost {
public:
    explicit DispatchLink(KelvoController& c) : c_(c) {}
    void setPlaying(bool on) override {
        if (Engine* e = c_.engineLink_->get()) e->setPlaying(on);
    }
    void setCountIn(bool on) override {
        if (Engine* e = c_.engineLink_->get()) e->setCountIn(on);
    }
    void stopPlayback() override {
        if (Engine* e = c_.engineLink_->get()) e->stopPlayback();
    }
    void setRecording(bool on) override {
        if (Engine* e = c_.engineLink_->get()) e->setRecording(on);
    }
    void setMetronome(bool on) override {
        if (Engine* e = c_.engineLink_->get()) e->setMetronome(on);
    }
    void restartAudio() override { c_.restartAudio(true); }
    void syncLoop() override { c_.transport_.syncLoop(false); }
    void toggleOutput() override { c_.toggleOutput(); }
    bool recordNotes() const override { return c_.state_->recordNotes; }
    void typeMacro(int, const std::string& text, int tag) override { c_.macroValues_.typeMacro(tag, text); }
    // The workspace's transport tags: Rewind, Forward and the Loop switch.
    bool handle(const app::ActionSender& sender) override {
        // Handlers are asked one after another and the first to return true ends the search: the
        // face, the fixed tags below, the note editor, the sound panel, the parameter list and
        // last fieldsAction(). If two of them accept the same tag the earlier wins, so a change of
        // order can change what a button does.
        if (c_.faceAction(sender)) return true;
        switch (sender.tag) {
            case 2100:
            // The comparison gives the direction: 2100 passes false and 2101 passes true.
            case 2101: c_.transport_.skip(sender.tag == 2101); return true;
            case 2102: c_.transport_.toggleLoop(); return true;
            // The track column's + button and the Add Track menu item.
            case app::kTrackAdd: return c_.boardLink_->tracks.trackCommand(app::kTrackAdd);
            default:
                if ((c_.rollLink_ && c_.rollLink_->handleAction(sender)) || c_.panelLink_->action(sender)) return true;
                if (c_.paramsLink_->action(sender)) return true;
                break;
        }
        return c_.fieldsAction(sender);
    }
    void wantOpenRowInView() override { c_.wantOpenRowInView(); }
    void openBus(int bus) override { c_.openBus(bus); }
    void busClosed() override { c_.busClosed(); }
    std::string busTitle(int bus) const override { return app::busTitle(c_.state_->project, bus); }
    void openMove(int slot) override { c_.openMove(slot); }
    void addMove() override { c_.addMove(); }
    void removeMove(int slot) override { c_.removeMove(slot); }
    void setMoveType(int kind) override { c_.setMoveType(kind); }
    void refresh() override { c_.refresh(); }
    void beep() override { c_.beep(); }
    void hint(const std::string& text, int tag, int kind) override { c_.controlHint(text, tag, kind); }
    void rollHint(const std::string& text, int kind) override { c_.rollHint(text, kind); }
    void focusRoll() override {
        if (c_.rollLink_ && c_.rollLink_->rollView()) c_.rollLink_->rollView()->setFocus(Qt::OtherFocusReason);
    }
    void cancelOperation() override {
        if (c_.rollLink_) c_.rollLink_->rollCancel();
    }
    void latchStepForControl() override {
        if (c_.rollLink_) c_.rollLink_->entry().latchStepForControl();
    }
    void leaveStep() override {
        if (c_.rollLink_) c_.rollLink_->entry().leaveStep();
    }
    void playheadParked() override { c_.playheadParked(); }
    // A caption drag ends with the touch that held its edit.
    void cancelScrubLabels() override { c_.noteFields().fieldScrubbing = false; }
    void chordInputOff() override { c_.chords().chordPanel = false; }
    bool textUndo(bool redo) override {
        // While agentPressing_ is set the answer is false, so the Undo or Redo does not go to
        // whatever text field the user happens to have in focus.
        if (c_.agentPressing_) return false;
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        // A focused field takes the command only while it has a step of that kind left. Otherwise
        // false goes back and the field stays as it is.
        if (!field || !(redo ? field->isRedoAvailable() : field->isUndoAvailable())) return false;
        if (redo) field->redo();
        else field->undo();
        return true;
    }
    bool browserOpen() const override { return c_.panelLink_->browser().kind != 0; }
    bool browserAuditioned() const override { return c_.panelLink_->auditioned(); }
    void closeBrowser(bool keep) override { c_.panelLink_->closeBrowser(keep); }
    void clearTouches() override { c_.touches_.clearTouches(); }
    void stopKnobRecording() override { c_.passes_.stopKnobRecording(); }
    void endMap() override { c_.endMap(); }
    void newSong() override { c_.newSong(); }
    void openSong() override { c_.openSong(); }
    void saveSong() override { c_.saveSong(); }
    void exportSong() override { c_.exportSong(); }
    void loadExample(int n) override { c_.loadExample(n); }
    void showHelp() override {
        // A background run shows no dialog, since nobody could close it, and without a window the
        // box would have no parent.
        if (c_.options_.backgroundQA || !c_.window_) return;
        auto* box =
            new QMessageBox(QMessageBox::Information, "Tarvel", qs(app::kHelpMessage), QMessageBox::Ok, c_.window_);
        box->setInformativeText(qs(app::kHelpInformative));
        // The guide scrolls in a 560 × 360 read-only monospaced view under the texts.
        auto* view = new QPlainTextEdit(box);
        view->setReadOnly(true);
        view->setPlainText(qs(c_.helpText()));
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        app::setTypeSize(mono, 11);
        view->setFont(mono);
        view->setFixedSize(560, 360);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The view goes into a new row below the message box's own, across all its columns: in a
        // grid with 3 rows it lands in row 3, counted from 0. The cast guards against a box whose
        // layout is not a grid.
        if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
            grid->addWidget(view, grid->rowCount(), 0, 1, grid->columnCount());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        // open() returns at once and the box deletes itself when closed, so nothing may keep a
        // pointer to it. Being window-modal, it holds up input to its parent window while the
        // timers run on.
        box->open();
    }
    void installAgentCli() override { c_.installAgentCli(); }
    void setUpAgents() override { c_.setUpAgents(); }
    int parameterCode(int knob) override { return c_.bridge_.parameterCode(knob); }
    void setParameter(int knob, double position) override { c_.bridge_.setParameter(knob, position); }
    // The Draft session.
    void leaveMode() override { c_.suspendSession(); }
    bool modeAction(const app::ActionSender& sender) override { return c_.draftsLink_->action(sender); }
    bool modeOwnsTag(int tag) override { return c_.draftsLink_->ownsTag(tag); }
    void suspendSession() override { c_.suspendSession(); }
    void resumeSession() override { c_.resumeSession(); }
    // The session is changed before sync(), which works from the session's new state; the other
    // way round the panel would show the old one.
    void toggleDraftPanel(int mode) override {
        c_.draftsLink_->session().toggleDraftPanel(mode);
        c_.draftsLink_->sync();
    }
    void closeDraftPanel() override { c_.closeDraftPanel(); }
    void rollComposer() override {
        c_.draftsLink_->session().rollComposer();
        c_.draftsLink_->sync();
    }
    void phraseRecord() override { c_.draftsLink_->session().phraseRecord(); }
    void openPhrase() override { c_.draftsLink_->session().openPhrase(); }

private:
    KelvoController& c_;
};

// What the knobs read and write, gathered from the parts that hold the values: live touches,
// locks, macros, the parameter list and the Draft session. A knob therefore has no copy of its own
// here, and a change in one of these parts shows at the next reading.
class KelvoController::BridgeLink : public app::BridgeHost {
public:
    explicit BridgeLink(KelvoController& c) : c_(c) {}
    bool knobsRecording() const override { return c_.touches_.knobsRecording(); }
    // Only knob 0 can be the threshold knob; for the others the panel is not even asked.
    bool thresholdKnob(int knob) const override { return knob == 0 && c_.panelLink_->thresholdKnob(); }
    bool liveValue(int target, float& value) const override { return c_.touches_.liveValue(target, value); }
    bool liveKnob(int target, float value) override { return c_.touches_.liveKnob(target, value); }
    bool lockMode() const override { return c_.locks_.lockMode(); }
    bool lockView(int code, float& value) const override { return c_.lockView(code, value); }
    void writeKnobLocks(int code, float value) override { c_.locks_.writeKnobLocks(code, value); }
    bool mappable(int code) const override { return c_.macroValues_.mappable(code); }
    // mapMacro is −1 while no macro is being mapped, so 0, the first macro, counts as mapping.
    bool mapping() const override { return c_.state_->mapMacro >= 0; }
    void mapCode(int code, float value) override {
        if (c_.paramsLink_->map()) c_.paramsLink_->map()->mapCode(code, value);
    }
    int panelCode(int knob) const override { return c_.paramsLink_->panelCode(knob); }
    std::string panelCaption(int knob) const override { return c_.paramsLink_->panelCaption(knob); }
    bool mapShows(int code, float& value) const override { return c_.macroValues_.mapShows(code, value); }
    void touchScreen(int code) override { c_.touchScreen(code); }
    std::string macroReading(int macro, float position) const override {
        return c_.macroValues_.macroReading(macro, position);
    }
    // The Draft knobs read and set their session.
    bool modeActive() const override { return c_.state_->modeActive; }
    bool modeOpening() const override { return c_.state_->modeOpening; }
    bool phraseBusy() const override { return c_.draftsLink_->session().phraseBusy(); }
    int modeKnobCount() const override { return c_.draftsLink_->session().knobCount(); }
    app::DraftKnob modeKnob(int index) const override {
        // The session works in double and the knob in float, so the range is narrowed here while
        // the name and the log flag pass unchanged.
        const drafts::ModeKnob k = c_.draftsLink_->session().modeKnob(index);
        return {k.name, float(k.low), float(k.high), k.log};
    }
    float modeKnobRaw(int index) const override { return float(c_.draftsLink_->session().modeKnobRaw(index)); }
    std::string modeReading(int index, float raw) const override {
        return drafts::modeReading(c_.draftsLink_->session().draftMode(), index, raw);
    }
    void setModeParameter(int index, double position) override {
        // Within a gesture the session is told before the value changes, so it can still see the
        // value from before this turn.
        if (c_.state_->gesture) c_.draftsLink_->session().knobTurnedInGesture();
        c_.draftsLink_->session().setModeParameter(index, position);
        c_.draftsLink_->sync();
    }
    void resetModeKnob(int index) override { c_.draftsLink_->resetKnob(index); }

private:
    KelvoController& c_;
};

// Both the host the transport asks and the engine it commands. transportEngine() hands out this
// object only while an engine exists, which is why setLoop(), submitProject() and playFrom() use
// the engine without a test. A caller must ask again each time and not keep the pointer past an
// audio restart.
class KelvoController::TransportLink : public app::TransportHost, public app::TransportEngine {
public:
    explicit TransportLink(KelvoController& c) : c_(c) {}
    app::TransportEngine* transportEngine() override { return c_.engineLink_->get() ? this : nullptr; }
    void setLoop(const EngineLoop& loop) override { c_.engineLink_->get()->setLoop(loop); }
    bool submitProject(const Project& project) override { return c_.engineLink_->get()->submitProject(project); }
    void playFrom(int step) override { c_.engineLink_->get()->playFrom(step); }
    // Goes through the action for tag 2, the Stop button's, so a stop from the transport takes the
    // same path as a press.
    void pressStop() override { c_.action(2); }
    void refresh() override { c_.refresh(); }
    // Playing from a step leaves a Draft mode first, as a board edit does.
    void leaveMode() override { c_.suspendSession(); }
    void setFollowPlayback(bool on) override {
        if (c_.rollLink_) c_.rollLink_->editing().followPlayback = on;
    }
    void parkRollStep(int step) override {
        if (c_.rollLink_) c_.rollLink_->entry().parkRollStep(step);
    }

private:
    KelvoController& c_;
};

// The same double role as TransportLink, for knob touches: touchEngine() is null without an
// engine, and the engine methods rely on the caller having checked that.
class KelvoController::TouchLink : public app::TouchHost, public app::TouchEngine {
public:
    explicit TouchLink(KelvoController& c) : c_(c) {}
    app::TouchEngine* touchEngine() override { return c_.engineLink_->get() ? this : nullptr; }
    bool setTouch(int row, int target, float value, bool held) override {
        return c_.engineLink_->get()->setTouch(row, target, value, held);
    }
    bool setAutomationPlayback(bool on) override { return c_.engineLink_->get()->setAutomationPlayback(on); }
    bool submitProject(const Project& project) override { return c_.engineLink_->get()->submitProject(project); }
    void knobHint(const std::string& text, int kind) override { c_.hint(text, kind); }
    void followRecordedKnob(int target) override { c_.passes_.followRecordedKnob(target); }
    void cancelScrubs() override {
        c_.dispatcher_.fields().fieldScrubbing = false;
        c_.noteFields().fieldScrubbing = false;
        c_.dispatchLink_->cancelScrubLabels();
    }

private:
    KelvoController& c_;
};

// Tells the shortcut handler what it may do now and carries out what it picks. Text editing is
// judged by the widget in focus being a line edit, so a read-only text view does not count.
class KelvoController::ShortcutLink : public app::ShortcutHost {
public:
    explicit ShortcutLink(KelvoController& c) : c_(c) {}
    bool textEditing() const override { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }
    bool heldNoteKey(std::uint16_t key) const override { return c_.keys_.held(key); }
    void releaseNoteKey(const app::KeyEvent& event) override { c_.keys_.key(event, false); }
    int openTrack() const override { return c_.state_->track; }
    bool controlEnabled(int tag) const override {
        // A tag with no control counts as disabled, so a shortcut for a button that has not been
        // built finds nothing to press.
        const auto it = c_.controls_.find(tag);
        return it != c_.controls_.end() && it->second && it->second->enabled();
    }
    void perform(int tag) override { c_.action(tag); }
    void focusNotePanel(bool last) override { c_.focusNotePanel(last); }

private:
    KelvoController& c_;
};

// C++ makes the members in the order the class declares them, whatever the order of this list. The
// parts from keys_ on take references to the state and the links, so those must be declared before
// them. The note editor, board and Draft links are made in the body, when all listed members
// exist.
KelvoController::KelvoController(ControlKit& kit, app::AgentServerPort agentServer)
    : kit_(kit),
      state_(std::make_unique<app::ControllerState>()),
      audio_([](double rate) { return std::make_unique<Engine>(rate); }),
      samples_([] { return uptime(); }),
      agentPort_(std::move(agentServer)),
      engineLink_(std::make_unique<EngineLink>(audio_)),
      keyLink_(std::make_unique<KeyLink>(*this)),
      dispatchLink_(std::make_unique<DispatchLink>(*this)),
      bridgeLink_(std::make_unique<BridgeLink>(*this)),
      shortcutLink_(std::make_unique<ShortcutLink>(*this)),
      touchLink_(std::make_unique<TouchLink>(*this)),
      transportLink_(std::make_unique<TransportLink>(*this)),
      soundLink_(std::make_unique<SoundLink>(*this)),
      panelLink_(std::make_unique<PanelLink>(*this)),
      paramsLink_(std::make_unique<ParamsLink>(*this)),
      keys_(*state_, *keyLink_),
      touches_(*state_, *touchLink_),
      locks_(*state_, *soundLink_),
      passes_(*state_, touches_, *soundLink_),
      knobCommands_(*state_, locks_, touches_, *soundLink_),
      macroValues_(*state_, *soundLink_),
      grips_(*state_, *soundLink_),
      transport_(*state_, *transportLink_),
      bridge_(*state_, *bridgeLink_),
      dispatcher_(*state_, keys_, *dispatchLink_) {
    // The state calls back into this controller from here on; the destructor sets the pointer back
    // to null.
    state_->hooks = this;
    rollLink_ = std::make_unique<RollLink>(*this);
    boardLink_ = std::make_unique<BoardLink>(*this);
    draftsLink_ = std::make_unique<DraftsLink>(*this);
    // From here on what EngineLink submits goes through heardProject(). The lambda holds this
    // controller, and the link is its member, so the two end together.
    engineLink_->heard = [this](const Project& live) -> const Project& { return heardProject(live); };
    intake_.rollHint = [this](const std::string& text, int kind) { rollHint(text, kind); };
}

// Takes things down from the outside in: requests and worker threads first, then timers, controls
// and the window, then the recovery writer and audio. The threads are joined while the state and
// the window still exist, because their results are reported to both.
KelvoController::~KelvoController() {
    // What the dying window sends on its way out (a focused field's commit as it deactivates)
    // finds no controls to lay out or make: it is dropped. A quit has committed it already.
    going_ = true;
    stopAgentServer();
    export_.join();
    cli_.join();
    if (timer_) timer_->stop();
    if (frameTimer_) frameTimer_->stop();
    if (perfWatchdog_) perfWatchdog_->stop();
    // The control objects go before the window, so none is left referring to a widget that the
    // window's deletion destroys.
    controls_.clear();
    // The screen goes with the window.
    screen_ = {};
    if (window_) delete window_.data();
    if (recovery_) recovery_->wait();
    audio_.stop();
    // Removes the wakeup launch() installed, so later posts no longer queue calls on the
    // application.
    dispatch::setMainWakeup(nullptr);
    if (signalNotifier_) {
        // Default handling comes back only if it was replaced. With the notifier gone nobody would
        // read the pipe, and a later signal would be swallowed.
        for (int s : {SIGTERM, SIGINT, SIGHUP}) std::signal(s, SIG_DFL);
    }
    state_->hooks = nullptr;
}

app::DispatchHost& KelvoController::dispatchHost() { return *dispatchLink_; }

// Seconds from a steady clock with an arbitrary zero: only differences between two readings mean
// anything. A change of the system's date does not move it, so intervals stay right.
double KelvoController::uptime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Starts the app once. Returns false when another process holds the recovery file's lock, with the
// code to exit by in exitCode_; the window, audio and timers are not started then. The order
// matters: options settle the recovery path, the path settles the lock, and the song is chosen
// before the window that shows it is built.
bool KelvoController::launch(const std::vector<std::string>& args) {
    app::ControllerState& s = *state_;
    s.resetSelection();
    makeProject(s.project);
    clockStart_ = uptime();

    // The main queue runs on the Qt event loop (and on every tick, for blocks posted with a delay).
    dispatch::setMainWakeup([] {
        // The call is queued, so the posted blocks run later on the application's thread and not
        // inside whoever posted them. Without an application object there is no loop to wake, and
        // the tick picks the blocks up.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [] { dispatch::runMainOnce(); }, Qt::QueuedConnection);
    });
    recovery_ = std::make_unique<app::RecoveryWriter>();

    const std::string support = platform::dataFolder();
    app::makeFolders(support);
    s.recoveryPath = platform::joinPath(support, "Recovery.tarvel");

    options_ = app::readLaunchOptions(args);
    if (options_.qaRun() && options_.qaOutput.empty()) options_.qaOutput = app::kDefaultQAOutput;
    // A background run refreshes at once instead of waiting for a tick, so a command's effect is
    // in the views when it returns.
    schedule_.immediate = options_.backgroundQA;
    ticks_.backgroundQA = options_.backgroundQA;
    ticks_.qaSeconds = options_.qaSeconds;
    // The recovery path is settled in steps, the last one winning: the data folder, then the
    // session folder, then the QA folder below. A session in /tmp/s uses /tmp/s/Recovery.tarvel,
    // unless it is a QA run.
    if (!options_.sessionDir.empty()) {
        app::makeFolders(options_.sessionDir);
        s.recoveryPath = options_.sessionDir + "/Recovery.tarvel";
    }
    // There is no window yet, so openFile() does not load anything: it keeps the path in
    // launchProjectPath_, which chooseLaunchProject() gets below. It must therefore come before
    // that call.
    if (!options_.openFile.empty()) openFile(options_.openFile);
    if (options_.perf) audio_.setMuted(true);

    // One process per recovery file: the lock sits beside it, taken before the file is read.
    if (options_.qaRun()) {
        s.recoveryPath = (options_.qaOutput.empty() ? std::string(app::kDefaultQAOutput) : options_.qaOutput) +
                         "/qa-recovery.tarvel";
        app::makeFolders(s.recoveryPath.substr(0, s.recoveryPath.rfind('/')));
    }
    {
        // The lock's folder is the path up to the last slash: /a/b/Recovery.tarvel locks
        // /a/b/instance.lock. A bare file name has no slash and uses the current folder.
        const std::size_t slash = s.recoveryPath.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : s.recoveryPath.substr(0, slash);
        std::string error;
        bool elsewhere = false;
        // The launch is given up only when the lock is held elsewhere. If it could not be taken
        // for another reason, the app starts all the same.
        if (!instance_.acquire(folder + "/instance.lock", error, elsewhere) && elsewhere) {
            // As desktop apps do, a second launch brings the running window to the front, asked over
            // the running app's agent socket.
            const bool raised = !options_.qaRun() && !options_.backgroundQA && agentPort_ && agentPort_.ask &&
                                agentPort_.ask(options_.agentSocket.empty() ? agentPort_.defaultPath()
                                                                            : options_.agentSocket,
                                               app::kRaiseWindowMethod);
            std::fputs(raised ? "Tarvel is already running: its window is in front\n" : "Tarvel is already running\n",
                       stderr);
            // Bringing the running window forward counts as success, so a desktop launcher sees 0;
            // otherwise the exit code is 1.
            exitCode_ = raised ? 0 : 1;
            return false;
        }
    }

    app::LaunchChoice choice = app::chooseLaunchProject(s, options_, launchProjectPath_);
    if (options_.qaRun()) {
        qaTimings_.open(options_.qaOutput + "/callback-timings.csv", std::ios::out | std::ios::trunc);
        // Seventeen significant digits are enough for a double to read back as the same value. The
        // columns stand in the order logTiming() writes them, so the two must change together.
        qaTimings_ << std::setprecision(17) << "callback,host_ns,sample_time,frames,render_ns\n";
    }

    std::string library = Library::defaultDirectory();
    if (options_.qaRun() || options_.backgroundQA) {
        std::string base = options_.sessionDir;
        // A test run keeps its samples apart from the user's: in the session folder if given, else
        // in the QA output folder, else in a new temporary one.
        if (base.empty() && options_.qaRun()) base = options_.qaOutput;
        if (base.empty()) {
            // A private folder, not a guessable name in a shared /tmp.
            std::string error;
            base = app::makePrivateTemporaryFolder("kelvo-qa-", error);
        }
        if (!base.empty()) library = base + "/Samples";
    }
    samples_.open(library);
    // With a library of its own a run also gets Presets beside it: /x/Samples gives /x/Presets.
    // Otherwise both use their default folders.
    const std::string presets = library != Library::defaultDirectory()
                                    ? library.substr(0, library.rfind('/')) + "/Presets"
                                    : preset::PresetLibrary::defaultDirectory();
    // The factory Presets are listed beside the user's own, and their names are not the user's to take.
    presetLibrary_ = std::make_unique<preset::PresetLibrary>(
        presets, [] { return preset::factory(); }, [](const std::string& name) { return preset::findFactory(name); });
    {
        std::string ignored;
        presetLibrary_->reload(ignored);
    }

    buildWindow();
    placeWindowButtons();
    loadGaps();
    configureShortcuts();
    kit_.buildMenus();
    // refresh() returns early until this is set, because the controls it fills do not exist
    // before. It must stay after buildWindow() and before the first refresh() below.
    launched_ = true;
    layout();
    refresh();
    startAudio(false);
    if (window_ && QGuiApplication::primaryScreen()) {
        // The frame with its decorations is centred, not just the content, and move() places that
        // frame's corner. On an available area 1920 wide starting at 0, a frame 1180 wide goes to
        // about x = 370.
        QRect frame = window_->frameGeometry();
        frame.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
        window_->move(frame.topLeft());
    }

    if (window_) {
        // A background run's window is never put on screen, yet its views are laid out and
        // drawn, so its pictures show the instrument.
        if (options_.backgroundQA) window_->setAttribute(Qt::WA_DontShowOnScreen, true);
        // A measuring run shows its window but puts it below the others, so it does not get in the
        // way of the user's work. A background run is shown too, as views are drawn only for a
        // shown window.
        if (options_.perf || options_.backgroundQA) {
            window_->show();
            if (!options_.backgroundQA) window_->lower();
        } else {
            window_->show();
            // The offscreen platform has no desktop, so there is nothing to raise or activate
            // there.
            if (QGuiApplication::platformName() != "offscreen") {
                window_->raise();
                window_->activateWindow();
            }
        }
        // The keys start with the instrument: the roll holds the focus, not the song's name.
        if (rollLink_ && rollLink_->rollView()) rollLink_->rollView()->setFocus(Qt::OtherFocusReason);
    }
    scheduleQA();
    // Hints and the opening error come after the window is shown, so they have a place to appear;
    // an error in a background run ends the process instead.
    for (const std::string& text : choice.hints) hint(text, 1);
    if (!choice.openError.empty()) showError("Cannot open project", choice.openError);

    // A QA run serves agents only on a socket it was given.
    if (!options_.agentSocket.empty()) startAgentServer(options_.agentSocket);
    else if (options_.defaultAgentServer() && agentPort_) startAgentServer(agentPort_.defaultPath());

    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::PreciseTimer);
    // The integer division gives 33 ms, a little over 30 ticks a second.
    timer_->setInterval(1000 / 30);
    connect(timer_, &QTimer::timeout, this, [this] {
        // The watch gets two clocks: on Linux the boot-time clock counts time spent suspended and
        // the monotonic one does not, so a gap between them means the machine slept. The sleep and
        // wake steps then run together, before the tick uses the audio.
        if (sleepWatch_.woke(app::boottimeSeconds(), app::monotonicSeconds())) {
            // Slept without being told: the device went away under the stream meanwhile.
            willSleep();
            didWake();
        }
        tickAt(uptime());
    });
    timer_->start();

    // A missing setting reads as false. The value is kept as well as passed on, so the menu's
    // check and the screen start out agreeing.
    screenMono_ = QSettings(QString::fromStdString(app::settingsFile()), QSettings::IniFormat)
                      .value(app::kScreenInkMonoKey, false)
                      .toBool();
    kit_.setScreenInkChecks(screenMono_);
    startFrames();
    qaStarted_ = uptime();
    qaCpuStart_ = app::processCpuSeconds();
    qa_.seconds = options_.qaSeconds;
    qa_.started = qaStarted_;
    if (options_.perf) perfBegin();
    // Gives the watch its first pair of readings. The timer cannot fire until launch() has
    // returned to the event loop, so this comes before the first tick's call.
    sleepWatch_.woke(app::boottimeSeconds(), app::monotonicSeconds());
    watchSleep();
    watchTerminationSignals();
    return true;
}

void KelvoController::scheduleQA() {
    // The QA harnesses are not part of this build; a run that asks for one says so and fails.
    auto missing = [this](const char* text) {
        // Runs a second later, when the event loop is turning, and ends with code 3. The text is
        // kept as a bare pointer until then, so pass string literals only.
        QTimer::singleShot(1000, this, [this, text] {
            std::fputs(text, stderr);
            std::fflush(stderr);
            endProcess(3);
        });
    };
    auto makeParent = [](const std::string& path) {
        // Makes the folder a file will go in: out/a/log.txt makes out/a. A bare name, or a file
        // directly under the root, needs none.
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0) app::makeFolders(path.substr(0, slash));
    };
    if (!options_.editorQAOutput.empty()) {
        makeParent(options_.editorQAOutput);
        missing("This Tarvel has no editor QA; run build/Tarvel (KELVO_QA)\n");
    }
    if (options_.hasPhraseQAOutput && options_.backgroundQA) {
        makeParent(options_.phraseQAOutput);
        missing("This Tarvel has no Voice QA; run build/Tarvel (KELVO_QA)\n");
    }
    if (!options_.stillOutput.empty() && options_.backgroundQA) QTimer::singleShot(1000, this, [this] { takeStill(); });
    if (!options_.promo.empty() && options_.backgroundQA) {
        std::fputs("This Tarvel has no promo capture; run build/Tarvel (KELVO_QA)\n", stderr);
        std::fflush(stderr);
        endProcess(3);
    }
}

// Makes the widgets once, for the first song in the state. Later songs reuse them, and refresh()
// changes what they show. A control's tag is both the key it is found by and the command it sends,
// so a tag must not be given to two controls.
void KelvoController::buildWindow() {
    window_ = kit_.makeWindow(*this);
    const int visible =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry().height() : 1000;
    // The layout's own smallest is 1120 by 860; below that the rows scroll, so the window also fits
    // a 1366 by 768 screen under a panel and a title bar, and starts within a screen that low.
    constexpr int kLeastHeight = 680, kTitleBar = 32;
    // With 1080 points visible, 1020 is cut to 940. With 900 visible, 840 is under 860, so the
    // second clamp allows 840. With 728 visible, 668 is raised to 680. The guard makes sure that
    // clamp's lower bound does not pass its upper one: at 712 visible both are 680, and below that
    // the call would be undefined.
    int height = std::clamp(visible - 60, 860, 940);
    if (visible - 60 < 860 && visible >= kLeastHeight + kTitleBar)
        height = std::clamp(visible - 60, kLeastHeight, visible - kTitleBar);
    window_->resize(1180, height);
    window_->setMinimumSize(1120, kLeastHeight);
    window_->setWindowTitle("Tarvel");

    const app::ControllerState& s = *state_;
    field(app::projectName(s.project), 715);
    const std::pair<const char*, int> buttons[] = {
        {"New", 6},        {"Open", 7},   {"Save", 8},        {"Export", 9}, {"Undo", 10},  {"Redo", 11},
        {"?", 12},         {"Play", 1},   {"Stop", 2},        {"Live", 3},   {"Click", 4},  {"Count-in", 5},
        {"Copy step", 13}, {"Paste", 14}, {"Clear step", 15}, {"Oct −", 16}, {"Oct +", 17}, {"Audio ↻", 18}};
    for (const auto& [title, tag] : buttons) button(title, tag);
    const std::pair<const char*, int> fields[] = {{"120", 710}, {"53", 711}, {"100", 712}, {"0.75", 713}, {"48", 714}};
    for (const auto& [text, tag] : fields) field(text, tag);
    // Captions carry no tag of their own; they are kept under the tag of the field they describe,
    // so layout code can find the pair by one number.
    labels_[710] = label("BPM");
    labels_[711] = label("SWING");
    const std::pair<int, const char*> names[] = {{710, "Tempo in BPM"},
                                                 {711, "Swing percent"},
                                                 {712, "Note velocity"},
                                                 {713, "Note length in steps"},
                                                 {714, "MIDI note pitch"}};
    for (const auto& [tag, name] : names)
        for (const QPointer<QWidget>& made : madeWidgets_)
            if (made && made->property("tag").toInt() == tag) made->setAccessibleName(name);
    popup({"16 steps", "32 steps", "64 steps"}, 702);
    popup(app::exampleItems(), 701);
    registerControl(716, kit_.volumeSlider(s.project.master, 716));
    // A track's three controls are found by adding its index to a base, so track 3 has button 203,
    // mute 403 and solo 503. Each base needs room for kMaxTracks tags before the next range
    // begins.
    for (int i = 0; i < kMaxTracks; ++i) {
        button(app::trackButtonTitle(i), 200 + i);
        button("M", 400 + i);
        button("S", 500 + i);
    }
    screen_ = kit_.screen();
    presenter_ = std::make_unique<app::ScreenPresenter>();
    // A missing top knob is skipped, yet its value field is made, so the tags 800 to 803 exist in
    // any case.
    for (int k = 0; k < 4; ++k) {
        if (QWidget* knob = kit_.topKnob(k)) knobs_.emplace_back(knob);
        field("0", 800 + k);
    }
    createInstrumentControls();
    createEditorControls();
    // The editor's write button reads as the instrument calls it.
    if (const auto it = controls_.find(905); it != controls_.end() && it->second) it->second->setTitle("STAMP");
    // These links have existed since the constructor; their views are made only here, when the
    // window is there to hold them.
    panelLink_->create();
    paramsLink_->create();
    createBoard();
    createFieldControls();
    draftsLink_->create();
}

// Enters a control in two places: the widget, with its tag as a property, for finding and
// redrawing, and the control object for reading and setting values. Either may be missing and the
// other is still entered. Widgets are held by guarded pointers, which turn null when Qt deletes
// the widget.
void KelvoController::registerControl(int tag, const MadeControl& made) {
    if (made.widget) {
        made.widget->setProperty("tag", tag);
        madeWidgets_.emplace_back(made.widget);
    }
    if (made.control) controls_[tag] = made.control;
}

MadeControl KelvoController::button(const std::string& title, int tag) {
    MadeControl made = kit_.button(title, tag);
    registerControl(tag, made);
    return made;
}

// Makes a field without entering it anywhere: the caller must place it and call registerControl(),
// as field() does. Until then action() and refresh() do not know it.
MadeControl KelvoController::makeField(int tag, double size, int alignment, bool sendsAction) {
    return kit_.field(tag, size, alignment, sendsAction);
}

MadeControl KelvoController::field(const std::string& text, int tag) {
    // The song's name, 715, has an alignment code of its own; the other fields made here share
    // one.
    MadeControl made = makeField(tag, 11, tag == 715 ? 0 : 1, true);
    if (made.widget) made.widget->setParent(kit_.root());
    if (made.control) made.control->setText(text);
    registerControl(tag, made);
    return made;
}

QWidget* KelvoController::label(const std::string& text) { return kit_.label(text); }

MadeControl KelvoController::popup(const std::vector<std::string>& items, int tag) {
    MadeControl made = kit_.popup(items, tag);
    registerControl(tag, made);
    return made;
}

// Brings all views up to the state, or notes that it must be done. It does nothing before launch
// or during teardown, and while refreshes are deferred it leaves a flag instead. It may be called
// freely from commands, but code that needs the views changed on return must check that
// schedule_.immediate is set.
void KelvoController::refresh() {
    // Any refresh brings the screen's full frame rate back.
    frameLoop_.wake();
    if (!launched_ || going_) return;
    // When the guard answers true this pass ends here and nothing is redrawn.
    if (app::guardMacroMapping(*state_)) return;
    if (schedule_.deferRefresh && !schedule_.immediate) {
        schedule_.refreshPending = true;
        return;
    }
    const perf::Scope timed(perf::Section::Refresh);
    // Both flags are cleared before the work, so a request made while the views are being filled
    // is not lost but stays set for a later pass. The full refresh also stands in for a waiting
    // viewport refresh.
    schedule_.refreshPending = false;
    schedule_.viewportPending = false;
    app::refreshControls(*state_, schedule_, controls_, window_ ? this : nullptr);
    refreshSurface();
    refreshEditor();
    panelLink_->refresh();
    paramsLink_->refreshList();
    refreshBoard();
    refreshKnobs();
    refreshRecordButton();
    refreshFieldControls();
    draftsLink_->refreshViews();
}

// The panel closes its mapping first, while mapMacro and mapTrack still tell which one it was;
// both are then set to −1, the value for no mapping.
void KelvoController::endMap() {
    // The sound panel's Map mode ends here; its own close (the mapping's undo step) comes with it.
    paramsLink_->endMap();
    state_->mapMacro = -1;
    state_->mapTrack = -1;
    refreshSoon();
}

// May be called only once the constructor has made rollLink_, as there is no test for null.
app::NoteEditing& KelvoController::editing() { return rollLink_->editing(); }
const app::NoteEditing& KelvoController::editing() const { return rollLink_->editing(); }

// A short way round refresh() for when the transport's lights move: it redraws the step keys, the
// board, the knobs and the record button, and leaves the panels and lists alone.
void KelvoController::transportLightsMoved() {
    redrawStepKeys();
    if (board()) board()->refreshContent();
    refreshKnobs();
    refreshRecordButton();
}

void KelvoController::redrawStepKeys() {
    for (const QPointer<QWidget>& made : madeWidgets_) {
        if (!made) continue;
        const int tag = made->property("tag").toInt();
        // Tags 1100 to 1115 are the sixteen step keys. update() asks Qt for a repaint later, so
        // several calls before it end in one.
        if (tag >= 1100 && tag < 1116) made->update();
    }
}

void KelvoController::refreshViewport() {
    frameLoop_.wake();
    schedule_.viewportPending = false;
    redrawStepKeys();
    if (rollLink_) rollLink_->refreshViewport();
}

// Asks for a refresh without doing it in the middle of a command. The request is a flag, so ten
// calls before the next pass cost one refresh. In immediate mode, as in a background run, it is
// done before returning.
void KelvoController::refreshSoon() {
    frameLoop_.wake();
    if (schedule_.immediate) refresh();
    else schedule_.refreshPending = true;
}

void KelvoController::refreshViewportSoon() {
    frameLoop_.wake();
    if (schedule_.immediate) refreshViewport();
    else schedule_.viewportPending = true;
}

// Does what a press of the control would do, for shortcuts, agents and other code. The sender is
// filled from the control as it stands now, so a field's current text or a slider's current value
// goes along. A tag without a control is still sent, with default values, because some commands
// have no button.
void KelvoController::action(int tag) {
    app::ActionSender sender;
    sender.tag = tag;
    if (const auto it = controls_.find(tag); it != controls_.end() && it->second) {
        const app::TaggedControl& control = *it->second;
        sender.textField = control.textField();
        if (sender.textField) {
            sender.text = control.text();
            sender.typed = control.typed();
        }
        sender.item = control.selectedItem();
        sender.value = control.value();
        sender.segment = control.segment();
        sender.fromRight = control.pointerFromRight();
    }
    action(sender);
}

// The last gate before the dispatcher. Deleting the window can make a focused field commit its
// text, and such an action must not reach parts that are being taken down.
void KelvoController::action(const app::ActionSender& sender) {
    if (going_) return;
    dispatcher_.action(sender);
}

// Shortcuts go first, so a key that is both a shortcut and a note is played only when the shortcut
// handler does not take it.
bool KelvoController::keyEvent(const app::KeyEvent& event, bool down) {
    if (shortcuts_.handle(event, down, *shortcutLink_)) return true;
    return keys_.key(event, down);
}

bool KelvoController::instrumentShortcut(const app::RoutedEvent& event) {
    // Anything but KeyDown counts as a release.
    return shortcuts_.handle(event.keys, event.kind == app::EventKind::KeyDown, *shortcutLink_);
}

bool KelvoController::key(const app::RoutedEvent& event, bool down) {
    // Events without a key code are turned away here, so the note handler does not take them for a
    // key.
    if (event.keys.code == app::kNoKey) return false;
    return keys_.key(event.keys, down);
}

// Adds the shortcut to the tips of the controls. A binding for the current track is written on the
// same button of all tracks: one on tag 400 reaches 400, 401 and so on. The new tip is built from
// the one in place, so this is to run once, after the controls are made.
void KelvoController::configureShortcuts() {
    for (const app::ShortcutBinding& b : app::instrumentShortcutBindings()) {
        const int count = b.currentTrack ? kMaxTracks : 1;
        for (int i = 0; i < count; ++i) {
            const auto it = controls_.find(b.tag + i);
            if (it == controls_.end() || !it->second) continue;
            it->second->setTip(app::shortcutTip(it->second->tip(), b));
        }
    }
}

// Titles are read from the controls at the moment of asking, so the guide follows a renamed button
// such as STAMP. A tag without a control gives an empty title.
std::string KelvoController::helpText() {
    return app::instrumentHelpText([this](int tag) {
        const auto it = controls_.find(tag);
        return it == controls_.end() || !it->second ? std::string() : it->second->title();
    });
}

// Moves the notes the engine has recorded into the song. Without an engine `poll` stays empty and
// the intake is called all the same. The lambda holds a bare engine pointer, which is fine only
// because it ends with this call.
void KelvoController::drainRecordedNotes() {
    Engine* engine = engineLink_->get();
    app::RecordedIntake::Poll poll;
    if (engine) poll = [engine](RecordedNote& note) { return engine->pollRecorded(note); };
    intake_.drain(*state_, poll, uptime(), app::reducedMotion());
}

void KelvoController::controlHint(const std::string& text, int tag, int kind) {
    // Remembers which control the hint was about, then records and shows it. The recording does
    // not depend on the shell, so the text is kept even when there is nothing to draw it.
    hintTag_ = tag;
    recordHint(text, kind);
    if (shell_) shell_->controlHint(text, tag, kind);
}

void KelvoController::rollHint(const std::string& text, int kind) {
    recordHint(text, kind);
    if (shell_) shell_->rollHint(text, kind);
}

void KelvoController::boardHint(const std::string& text, int kind) {
    recordHint(text, kind);
    if (shell_) shell_->boardHint(text, kind);
}

void KelvoController::trackHint(const std::string& text, int track, int kind) {
    recordHint(text, kind);
    if (shell_) shell_->trackHint(text, track, kind);
}

void KelvoController::hideHint() {
    if (shell_) shell_->hideHint();
}

// An open Draft takes the undo for itself, so the song's history is not touched while one is
// active.
void KelvoController::hintUndo() {
    // The Draft session keeps its own steps.
    if (state_->modeActive) return draftsLink_->session().modeUndo(false);
    state_->projectUndo(false);
}

// Finds a widget by tag, first in the index and then by going through the widgets made. A null
// answer is not stored, so a widget made later is found by a later call.
QWidget* KelvoController::controlWidget(int tag) const {
    // A refresh asks for the same controls many times over: the one found is kept by its tag while
    // it lives and still carries that tag (each tag names one control).
    if (const auto it = controlIndex_.find(tag); it != controlIndex_.end()) {
        // A deleted widget reads as null here, and one given a new tag no longer matches. Both
        // entries are dropped and the search below starts again.
        if (it->second && it->second->property("tag").toInt() == tag) return it->second;
        controlIndex_.erase(it);
    }
    for (const QPointer<QWidget>& made : madeWidgets_)
        if (made && made->property("tag").toInt() == tag) {
            controlIndex_[tag] = made;
            return made;
        }
    return nullptr;
}

void KelvoController::setControlEnabled(int tag, bool on) {
    if (const auto it = controls_.find(tag); it != controls_.end() && it->second) it->second->setEnabled(on);
}

// The new song is made only once replacing is agreed to. Its empty path makes the next Save ask
// for a file name, so the file of the previous song is not written over.
void KelvoController::newSong() {
    confirmReplace([this] {
        auto song = std::make_unique<Project>();
        makeProject(*song);
        loadNew(*song, "");
    });
}

// The index is checked before the question, so a wrong one does not ask the user to give up
// changes for nothing.
void KelvoController::loadExample(int index) {
    if (index < 0 || index >= exampleCount()) return;
    confirmReplace([this, index] {
        std::unique_ptr<Project> song = makeExample(index);
        if (song) loadNew(*song, "");
    });
}

// The question about unsaved changes comes before the file dialog, so a No ends it without a file
// being picked.
void KelvoController::openSong() {
    if (options_.backgroundQA || !window_) return;
    confirmReplace([this] { chooseSongToOpen(); });
}

void KelvoController::chooseSongToOpen() {
    auto* dialog = new QFileDialog(window_, "Open", QString(), "Tarvel projects (*.tarvel)");
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& file) {
        const std::string path = file.toStdString();
        // The file is read into a song of its own. If loading fails halfway, the open song and its
        // undo steps are as they were.
        auto loaded = std::make_unique<Project>();
        std::string error;
        if (!loadProject(path, *loaded, error)) return showError("Cannot open project", error);
        loadNew(*loaded, path);
    });
    dialog->open();
}

// Writes to the known path at once, or asks for one first. The song counts as saved only after the
// file was written: on failure `dirty` stays set and, for a new file, currentPath stays empty.
void KelvoController::saveSong() {
    app::ControllerState& s = *state_;
    if (!s.currentPath.empty()) {
        std::string error;
        if (!saveProject(s.project, s.currentPath, error)) return showError("Save failed", error);
        s.dirty = false;
        refresh();
        return;
    }
    if (options_.backgroundQA || !window_) return;
    auto* dialog = new QFileDialog(window_, "Save", QString(), "Tarvel projects (*.tarvel)");
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix("tarvel");
    dialog->selectFile(qs(app::projectName(s.project) + ".tarvel"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& file) {
        // Runs when the user has picked a name, and writes the project as it is at that moment,
        // not as it was when the dialog opened.
        const std::string path = file.toStdString();
        std::string error;
        if (!saveProject(state_->project, path, error)) return showError("Save failed", error);
        state_->currentPath = path;
        state_->dirty = false;
        refresh();
    });
    dialog->open();
}

void KelvoController::exportSong() {
    // One export at a time: while one runs, another request does nothing.
    if (options_.backgroundQA || !window_ || export_.running()) return;
    const QString stored = QSettings(QString::fromStdString(app::settingsFile()), QSettings::IniFormat)
                               .value("ExportFormat", "wav")
                               .toString();
    const AudioFormat chosen = app::formatOfExtension(stored.toStdString());
    auto* dialog = new QFileDialog(window_, "Export");
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Qt's own dialog, so the format row can sit under its fields.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->selectFile(qs(app::projectName(state_->project)));
    // The picker belongs to the dialog and is deleted with it. The handler below may use the
    // pointer because the dialog still exists when it reports the chosen file.
    auto* picker = new app::ExportFormatPicker(dialog, chosen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::fileSelected, this, [this, picker](const QString& file) {
        const AudioFormat format = picker->format();
        exportTo(app::exportFileName(file.toStdString(), format), format);
    });
    dialog->open();
}

// Starts the export on the worker and returns whether it began; true does not mean that the file
// is finished. The chosen format is stored first, so it is offered again next time even if this
// export fails.
bool KelvoController::exportTo(const std::string& path, AudioFormat format) {
    QSettings(QString::fromStdString(app::settingsFile()), QSettings::IniFormat)
        .setValue("ExportFormat", audioFormatInfo(format).extension);
    std::string error;
    const bool started = export_.start(
        state_->project, path, format, samples_.library().directory(),
        [this, format](bool ok, const std::string& message) {
            // Export is enabled again after success and after failure alike; otherwise one failed
            // export would leave the button dead until the next launch.
            setControlEnabled(9, true);
            controlHint(ok ? app::exportDoneText(format) : app::exportFailedText(message), 923, ok ? 0 : 1);
        },
        error);
    if (!started) {
        controlHint(app::exportFailedText(error), 923, 1);
        return false;
    }
    controlHint(app::kExportStarted, 923, 0);
    // Tag 9 is the Export button. It is disabled only once the worker has started, because a
    // failed start has no later callback to enable it.
    setControlEnabled(9, false);
    return true;
}

void KelvoController::installAgentCli() {
    cli_.start(app::bundledCli(), app::installCliArgs(), [this](json::Json envelope) {
        // Success needs an `ok` that is present, a boolean and true. A reply without it, or with
        // text in its place, is reported as not installed.
        const json::Json* ok = envelope.find("ok");
        const bool done = ok && ok->isBool() && ok->boolean;
        const std::string text = app::describeInstall(envelope) + "\n\nIn Terminal: tarvel help";
        // The command may take a while and the window can be gone by now; then there is nothing to
        // show the result on.
        if (!window_) return;
        auto* box = new QMessageBox(QMessageBox::Information, "Tarvel",
                                    done ? "The tarvel command is installed" : "Could not install the tarvel command",
                                    QMessageBox::Ok, window_);
        box->setInformativeText(qs(text));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->open();
    });
}

// Asks first and changes nothing until one of the two Set Up buttons is pressed. The result comes
// in a second box, after the command has finished.
void KelvoController::setUpAgents() {
    if (!window_) return;
    auto* box = new QMessageBox(QMessageBox::Question, "Tarvel", "Set up coding agents for Tarvel?",
                                QMessageBox::NoButton, window_);
    box->setInformativeText(
        "This links the tarvel command into your PATH and writes the Tarvel skill for Claude Code and other agents "
        "(~/.claude/skills/tarvel, ~/.agents/skills/tarvel). Agents can then read and edit the project open here; "
        "every change is one Undo step.");
    QAbstractButton* setUp = box->addButton("Set Up", QMessageBox::AcceptRole);
    QAbstractButton* connectClaude = box->addButton("Set Up and Connect Claude Code (MCP)", QMessageBox::AcceptRole);
    box->addButton("Cancel", QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::buttonClicked, this, [this, setUp, connectClaude](QAbstractButton* clicked) {
        // Cancel, and a box closed in another way, end here.
        if (clicked != setUp && clicked != connectClaude) return;
        // Off the main thread: the window keeps answering while the command runs.
        cli_.start(app::bundledCli(), app::setUpArgs(clicked == connectClaude), [this](json::Json envelope) {
            const json::Json* ok = envelope.find("ok");
            const bool done = ok && ok->isBool() && ok->boolean;
            if (!window_) return;
            auto* result =
                new QMessageBox(QMessageBox::Information, "Tarvel",
                                done ? "Coding agents are set up" : "Setup did not finish", QMessageBox::Ok, window_);
            result->setInformativeText(qs(app::describeInstall(envelope) +
                                          "\n\nIn a folder of projects, run: tarvel agents init .\n"
                                          "Check everything with: tarvel agents doctor"));
            result->setAttribute(Qt::WA_DeleteOnClose);
            result->setWindowModality(Qt::WindowModal);
            result->open();
        });
    });
    box->open();
}

// Ends the run with a given code, without the saving that shouldTerminate() does, so it suits test
// runs and not a user's quit. Setting quitting_ makes a later requestQuit() do nothing, so the
// code set here is not replaced by 0.
void KelvoController::endProcess(int code) {
    exitCode_ = code;
    quitting_ = true;
    if (timer_) timer_->stop();
    // Through the event loop, so the application and its windows are torn down in order; before
    // the loop runs, the exit waits for it.
    QTimer::singleShot(0, [code] { QCoreApplication::exit(code); });
}

void KelvoController::beep() {
    // Counted even when no sound is made, so a background run can tell that a command was refused.
    ++beepCount_;
    if (!options_.backgroundQA) QApplication::beep();
}

void KelvoController::recordHint(const std::string& text, int kind) {
    // An empty hint leaves the last recorded one in place, so clearing the display does not lose
    // the text.
    if (text.empty()) return;
    hintText_ = text;
    hintKind_ = kind;
    std::fprintf(stderr, "Tarvel: %s\n", text.c_str());
}

void KelvoController::hint(const std::string& text, int kind) {
    recordHint(text, kind);
    if (shell_) shell_->hint(text, kind);
}

// Shows a failure to the user, or in a background run prints it and ends the process with code 2.
// In the normal case it returns at once, before the box is closed, so callers must return by
// themselves and not wait for an answer.
void KelvoController::showError(const std::string& message, const std::string& detail) {
    // File errors can hold raw bytes from a path or a damaged file; detail that is not valid UTF-8
    // is replaced as a whole by a question mark.
    const std::string shown = app::validUtf8(detail.data(), detail.size()) ? detail : "?";
    if (options_.backgroundQA) {
        std::fprintf(stderr, "%s: %s\n", message.c_str(), shown.c_str());
        std::fflush(stderr);
        endProcess(2);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, "Tarvel", qs(message), QMessageBox::Ok, window_);
    box->setInformativeText(qs(shown));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

// One beat of the app. Posted blocks run first, so what they change is already in the state when
// the tick looks at it.
void KelvoController::tickAt(double now) {
    const perf::Scope timed(perf::Section::Tick);
    dispatch::runMainOnce();
    app::tick(*state_, schedule_, ticks_, *this, now);
}

// Null while there is no engine. This test is what lets EngineLink use the engine unchecked, so
// the tick must ask here rather than keep the pointer.
app::TickEngine* KelvoController::engine() { return engineLink_->get() ? engineLink_.get() : nullptr; }

bool KelvoController::popTiming(AudioHost::Timing& timing) { return audio_.popTiming(timing); }

void KelvoController::logTiming(const AudioHost::Timing& timing) {
    // The measuring run and the timing file are independent: either may be on without the other,
    // and with neither this costs two tests.
    if (perf_.enabled) perf_.audio(timing.renderNs, timing.frames);
    if (!qaTimings_.is_open()) return;
    qaTimings_ << timing.sequence << ',' << timing.hostNs << ',' << timing.sampleTime << ',' << timing.frames << ','
               << timing.renderNs << '\n';
}

void KelvoController::leaveStep() {
    if (rollLink_) rollLink_->entry().leaveStep();
}

// A Draft being auditioned is not the song: the copy keeps what the user would get back.
void KelvoController::queueRecovery() {
    // While a mode is still opening nothing is queued, and the last recovery copy stays as it is.
    if (state_->modeOpening) return;
    recovery_->queue(*state_, draftsLink_->session().modeDocument());
}

bool KelvoController::outputOpen() { return audio_.engine() != nullptr; }

// Qt draws the unsaved mark where the title holds "[*]".
std::string KelvoController::title() const {
    if (!window_) return {};
    // Takes off the three characters setTitle() adds, so the text set is the text read back:
    // "Song[*]" gives "Song".
    QString shown = window_->windowTitle();
    if (shown.endsWith("[*]")) shown.chop(3);
    return shown.toStdString();
}

void KelvoController::setTitle(const std::string& text) {
    if (window_) window_->setWindowTitle(qs(text) + "[*]");
}

std::string KelvoController::representedFile() const {
    return window_ ? window_->windowFilePath().toStdString() : std::string();
}

void KelvoController::setRepresentedFile(const std::string& path) {
    if (window_) window_->setWindowFilePath(qs(path));
}

bool KelvoController::edited() const { return window_ && window_->isWindowModified(); }

void KelvoController::setEdited(bool on) {
    if (window_) window_->setWindowModified(on);
}

// Opens a file handed over from outside. True means the request was taken, not that the song is
// loaded: before the window exists the path is only kept for launch(), and with unsaved changes
// the file is read after the user agrees. False comes from a background run or a failed load.
bool KelvoController::openFile(const std::string& path) {
    if (options_.backgroundQA) return false;
    if (!window_) {
        launchProjectPath_ = path;
        return true;
    }
    if (!replaceAllowedUnasked()) {
        // Taken: the file is read once the user agrees to lose the unsaved changes.
        confirmReplace([this, path] { openFileNow(path); });
        return true;
    }
    return openFileNow(path);
}

bool KelvoController::openFileNow(const std::string& path) {
    auto loaded = std::make_unique<Project>();
    std::string error;
    if (!loadProject(path, *loaded, error)) {
        showError("Cannot open project", error);
        return false;
    }
    loadNew(*loaded, path);
    return true;
}

// The song may go without a question when neither it nor an open Draft has changes to lose. Test
// runs are not asked, since nobody is there to answer.
bool KelvoController::replaceAllowedUnasked() const {
    return (!state_->dirty && !draftsLink_->session().draftDiffers()) || options_.qaRun() || options_.backgroundQA;
}

// Calls `replace` at once or after a Yes, so it can run long after this function has returned.
// Callbacks must hold what they need by value, as the ones for paths and indexes here do. Any
// answer but Yes drops it.
void KelvoController::confirmReplace(std::function<void()> replace) {
    if (replaceAllowedUnasked()) return replace();
    if (!window_) {
        beep();
        hint("Save or undo the changes before opening another song", 1);
        return;
    }
    // A window-modal sheet: the agents see the app busy while it is up, so the song it would
    // replace cannot change under the question.
    auto* box = new QMessageBox(QMessageBox::Question, "Tarvel", "Replace the current project?",
                                QMessageBox::Yes | QMessageBox::No, window_);
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::finished, this, [replace = std::move(replace)](int answer) {
        if (answer == QMessageBox::Yes) replace();
    });
    box->open();
}

// Puts another song in place of the open one. All that refers to the old song is closed or cleared
// first, with audio stopped, then the project is copied in, and audio starts again on the new one.
// An empty path means a song not yet saved to a file. Unsaved changes are not checked here: that
// is confirmReplace()'s part.
void KelvoController::loadNew(const Project& project, const std::string& path) {
    app::ControllerState& s = *state_;
    s.mapMacro = -1;
    s.mapTrack = -1;
    // An edit still open is ended on the old song; left open, it would end on the new one and mix
    // the two in one step.
    if (s.gesture) s.endEdit();
    draftsLink_->songReplaced();
    // Held keys are let go before audio stops, while there is still an engine to take their
    // note-offs.
    keys_.releaseKeys();
    audio_.stop();
    // Nothing in flight belongs to the new song.
    intake_.forget();
    s.freshNotes.clear();
    s.heldStep = -1;
    keys_.stepTarget = -1;
    s.project = project;
    s.currentPath = path;
    s.playing = false;
    s.liveInput = false;
    passes_.cancelKnobRecording();
    s.step = 0;
    s.viewStart = 0;
    // The selected track is kept and its first clip opened, since the old clip index may not exist
    // in this song.
    s.openClip = {s.track, 0};
    keys_.clearInputChord();
    keys_.writeChord = false;
    rollLink_->editing().followPlayback = true;
    boardLink_->fields.songReplaced();
    // The undo steps belong to the old song; stepping back through them would bring it back under
    // the new song's path.
    s.undoStack.clear();
    s.redoStack.clear();
    s.dirty = false;
    s.pendingSubmit = true;
    // The revision goes up rather than back to 0, so the new song cannot be mistaken for a state
    // of the old one.
    ++s.editRevision;
    startAudio(false);
    queueRecovery();
    refresh();
    // A new song is played at once: the keys go back to the roll from any field.
    if (rollLink_ && rollLink_->rollView()) rollLink_->rollView()->setFocus(Qt::OtherFocusReason);
}

// Makes the final recovery copy and stops everything, or returns false and leaves the app running.
// The steps before the save each bring something into the song that would otherwise be missing
// from the copy: the Draft, typed text, held keys and recorded notes.
bool KelvoController::shouldTerminate() {
    // Requests are refused from here on, and a waiting one is answered, so the server's thread
    // never waits on this one while it stops.
    if (agentBridge_) agentBridge_->stop();
    // An open, suspended or parked Draft is applied first, so the final copy holds it.
    draftsLink_->session().leaveSession();
    draftsLink_->sync();
    // The roll takes the keys: a field's typed text is committed now, so the final copy holds it.
    focusRollForQuit();
    keys_.releaseKeys();
    panelLink_->settleForQuit();
    if (Engine* engine = engineLink_->get()) engine->setRecording(false);
    // Audio is quieted before the notes are drained, so none can arrive after the last reading,
    // yet the engine must still exist because the notes are read from it.
    audio_.quiesce();
    drainRecordedNotes();
    // An export writes through a temporary file renamed into place: waiting for it keeps the
    // file whole and the thread from outliving the song it reads.
    export_.join();
    // A copy queued earlier must be finished first, or it could be written after the final one and
    // replace it with an older song.
    recovery_->wait();
    std::string error;
    if (!app::saveRecovery(state_->project, state_->currentPath, state_->recoveryPath, error)) {
        // The quit is off: audio starts again and agent requests are taken again, since both were
        // stopped above. The timer was not stopped yet, so it needs nothing.
        startAudio(false);
        if (agentBridge_) agentBridge_->resume();
        showError("Recovery save failed", error);
        return false;
    }
    stopAgentServer();
    if (timer_) timer_->stop();
    audio_.stop();
    return true;
}

// Moves the focus away from any text field so that it commits what was typed. The roll is tried
// first, then a line edit of this window that still holds the focus is made to give it up. Fields
// in other windows are left alone.
void KelvoController::focusRollForQuit() {
    if (!window_) return;
    if (QWidget* roll = rollLink_ ? rollLink_->rollView() : nullptr) roll->setFocus(Qt::OtherFocusReason);
    // A hidden roll takes no focus: the text field lets it go all the same, and so commits.
    QWidget* focus = QApplication::focusWidget();
    if (focus && window_->isAncestorOf(focus) && focus->inherits("QLineEdit")) focus->clearFocus();
}

// Saves the recovery copy for a logout that may still be called off, without stopping audio, timer
// or agents. False makes the session handler ask for the logout to be cancelled.
bool KelvoController::commitData() {
    // The user may still cancel the logout: the song is put safe and everything runs on. The quit
    // that follows, if it comes, takes the one path that stops.
    drainRecordedNotes();
    // As in shouldTerminate(), an older queued copy has to be done before the new one is written.
    recovery_->wait();
    std::string error;
    if (app::saveRecovery(state_->project, state_->currentPath, state_->recoveryPath, error)) return true;
    showError("Recovery save failed", error);
    return false;
}

// The one way to a normal quit. quitting_ is set only after everything was saved, so a failed save
// leaves the user free to try again, while a second request after success is ignored.
void KelvoController::requestQuit() {
    if (quitting_) return;
    if (!shouldTerminate()) return;
    quitting_ = true;
    // exit, not quit: quit would ask the windows to close again, and the window's close asks here.
    QCoreApplication::exit(0);
}

bool KelvoController::mouseHeld() const {
    // A background run answers false, so the mouse of somebody working at the same machine does
    // not hold it up.
    return !options_.backgroundQA && QGuiApplication::mouseButtons() != Qt::NoButton;
}

void KelvoController::watchSleep() {
    // A checkable action's setChecked(bool) takes logind's PrepareForSleep argument, so no slot
    // of our own (and no meta-object compiler) is needed.
    sleepRelay_ = new QAction(this);
    sleepRelay_->setObjectName("sleepRelay");
    sleepRelay_->setCheckable(true);
    // The action reports changes only: a true signal checks it and prepares for sleep, a false one
    // unchecks it and wakes. The same value twice in a row does nothing the second time.
    connect(sleepRelay_, &QAction::toggled, this, [this](bool start) {
        if (start) willSleep();
        else didWake();
    });
    QDBusConnection bus = QDBusConnection::systemBus();
    // Without a system bus there is no notice of sleep, and the clock comparison in the timer is
    // what remains.
    if (bus.isConnected())
        bus.connect("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                    "PrepareForSleep", sleepRelay_, SLOT(setChecked(bool)));
}

// Opens the socket agents talk to. Not getting one does not stop the app: the reason is kept in
// agentServerError_ and agentRunning_ stays false.
void KelvoController::startAgentServer(const std::string& path) {
    agentRunning_ = false;
    if (!agentPort_) {
        agentServerError_ = "This build has no agent server";
        return;
    }
    agentBridge_ = std::make_unique<app::AgentBridge>(
        [this](const std::string& method, const json::Json& params) { return agentMethod(method, params); });
    std::string error;
    // The bridge must exist before the server starts, because the server gets its executor and may
    // use it as soon as a request comes in.
    if (!agentPort_.start(path, agentBridge_->executor(), error)) {
        // The app runs on without agents; the command line reports it as not running.
        agentServerError_ = error;
        agentBridge_.reset();
        return;
    }
    agentRunning_ = true;
    agentSocketPath_ = path;
}

// The bridge stops first, so no request is left waiting on this thread, then the server, and the
// bridge is deleted last because the server still holds its executor until then. A second call
// finds nothing to stop, which matters as both the quit and the destructor call this.
void KelvoController::stopAgentServer() {
    if (agentBridge_) agentBridge_->stop();
    if (agentRunning_) agentPort_.stop();
    agentRunning_ = false;
    agentBridge_.reset();
}

// Answers one agent request. Raising the window is handled here because it concerns only the
// window; other methods go on to the shared handler with the state and this controller.
json::Json KelvoController::agentMethod(const std::string& method, const json::Json& params) {
    if (method == app::kRaiseWindowMethod) {
        // A background run's window is never on screen.
        const bool shown = window_ && !options_.backgroundQA;
        if (shown) {
            // A minimised window stays minimised on show(), so it is restored with showNormal()
            // before being raised.
            if (window_->isMinimized()) window_->showNormal();
            else window_->show();
            window_->raise();
            window_->activateWindow();
        }
        json::Json reply = json::Json::object();
        reply.set("raised", shown);
        return reply;
    }
    return app::agentMethod(*state_, *this, agentMark_, method, params);
}

void KelvoController::note(const std::string& text, int kind) {
    hint(text, kind);
    refreshAgentMark();
}

bool KelvoController::busyElsewhere() const {
    // A drag in any view holds a button; a modal dialog or an open menu runs a nested event loop
    // that would run the request in the middle of it.
    return QApplication::activeModalWidget() || QApplication::activePopupWidget() || mouseHeld();
}

std::string KelvoController::version() const { return std::string(TARVEL_APP_VERSION) + " ()"; }

void KelvoController::refreshAgentMark() { app::refreshAgentMark(agentMark_, uptime(), controls_); }

// Lets the three termination signals and the desktop's logout go through the normal saving. If the
// pipe cannot be made, it returns early and the signals keep their default action.
void KelvoController::watchTerminationSignals() {
    // The pipe is made once and kept for the whole process. Not blocking lets the handler and the
    // reading loop return at once, and close-on-exec keeps it out of the commands the app starts.
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    signalNotifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(signalNotifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Empties the pipe, so several signals lead to one request: with 20 bytes waiting it reads
        // 16, then 4, then gets an error for the empty pipe and stops. Left unread, they would
        // wake the notifier again and again.
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        requestQuit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // The handler goes in last, when the pipe and its reader exist, so a signal that arrives right
    // away is not lost.
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);

    // The logout request belongs to a GUI application; with any other application object the cast
    // gives null and this part is left out.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
            // A copy that could not be saved asks the session manager to call off the logout, so
            // the user can still rescue the song.
            if (!commitData()) manager.cancel();
        });
    }
}

}  // namespace kelvo
