// The application's controller: owns the whole state for the life of the process, launches the
// instrument, runs the tick and is the one path every quit takes.
#pragma once

#include <QObject>
#include <QPointer>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/agent_bridge.h"
#include "app/agent_methods.h"
#include "app/agent_setup.h"
#include "app/audio_export.h"
#include "app/audio_power.h"
#include "app/automation_touches.h"
#include "app/control_kit.h"
#include "app/controller_state.h"
#include "app/dispatcher.h"
#include "app/event_route.h"
#include "app/frame_loop.h"
#include "app/instrument_layout.h"
#include "app/keyboard_notes.h"
#include "app/knob_menu.h"
#include "app/knob_passes.h"
#include "app/launch_options.h"
#include "app/macro_values.h"
#include "app/note_editing.h"
#include "app/note_locks.h"
#include "app/parameter_bridge.h"
#include "app/perf_probe.h"
#include "app/perf_run.h"
#include "app/qa_run.h"
#include "app/recorded_notes.h"
#include "app/recovery.h"
#include "app/refresh.h"
#include "app/screen_pointer.h"
#include "app/screen_presenter.h"
#include "app/shell_port.h"
#include "app/shortcuts.h"
#include "app/sleep_watch.h"
#include "app/tick.h"
#include "app/transport_control.h"
#include "audio/audio_host.h"
#include "audio/sample_host.h"
#include "sound/preset_library.h"

class QAction;
class QMenu;
class QTimer;
class QSocketNotifier;
class QWidget;

namespace kelvo {

namespace param {
struct Info;
}

namespace app {
class BoardCommands;
class BoardPort;
class TrackCommands;
class PerfSlices;
struct ScrollInput;
class NoteFields;
class NoteCells;
class ChordInput;
class KeyMenu;
class Inspector;
}  // namespace app

class KelvoController : public QObject,
                        private app::ControllerHooks,
                        private app::TickHost,
                        private app::WindowMarks,
                        private app::AgentHost,
                        private app::RouteHandlers,
                        private app::FrameHost {
public:
    // Without a server port the app runs without an agent server.
    explicit KelvoController(ControlKit& kit, app::AgentServerPort agentServer = {});
    ~KelvoController() override;
    KelvoController(const KelvoController&) = delete;
    KelvoController& operator=(const KelvoController&) = delete;

    // The launch, once. false: the process ends with exitCode() (another instance runs, say).
    bool launch(const std::vector<std::string>& args);
    int exitCode() const { return exitCode_; }

    // A file handed over by the system; remembered until the window exists, then opened at once.
    bool openFile(const std::string& path);
    // The quit path of Ctrl+Q, the window's close, SIGTERM/SIGINT/SIGHUP and the session manager:
    // true when the application may end now.
    bool shouldTerminate();
    // The session manager's question before a logout the user may still cancel: the song is saved
    // as the recovery copy and nothing stops; false (the logout cancelled) when it cannot be saved.
    bool commitData();
    // shouldTerminate, then the event loop ends when it agrees.
    void requestQuit();
    bool quitting() const { return quitting_; }

    // Edit transactions (one undo step per gesture).
    void beginEdit() { state_->beginEdit(); }
    void changed() { state_->changed(); }
    void endEdit() { state_->endEdit(); }
    void projectUndo(bool redo) { state_->projectUndo(redo); }

    // Refreshes, now or at the next tick.
    void refresh() override;
    // The piano roll and the note editor: their controls and views once at launch, kept in step
    // with every refresh; the keys leaving the roll take the write cursor away.
    class RollLink;
    void createEditorControls();
    void refreshEditor();
    void keyFocusMoved(QWidget* now);
    RollLink& roll();
    void refreshViewport();
    void refreshSoon();
    void refreshViewportSoon();
    // While on, refresh requests wait for the tick (a knob's drag asks once a move).
    void setDeferRefresh(bool on) { schedule_.deferRefresh = on; }

    // Control factories: every control is registered under its tag.
    MadeControl button(const std::string& title, int tag);
    MadeControl makeField(int tag, double size, int alignment, bool sendsAction);
    MadeControl field(const std::string& text, int tag);
    QWidget* label(const std::string& text);
    MadeControl popup(const std::vector<std::string>& items, int tag);

    // The dispatcher of every control: the sender is read from the control under the tag.
    void action(int tag);
    void action(const app::ActionSender& sender);
    // A key from the window: the shortcut chords first, then the played notes and one-key
    // controls; true when handled.
    bool keyEvent(const app::KeyEvent& event, bool down);
    // Empties the swallowed chord keys (the window lost the keys, sleep, a Draft mode opened).
    void forgetShortcutKeys() { shortcuts_.forget(); }
    // Writes the chords into the controls' tips; once, at launch.
    void configureShortcuts();
    std::string helpText();
    // The recorded notes the engine took, into the song.
    void drainRecordedNotes() override;
    // The Instrument menu's agent setup.
    void installAgentCli();
    void setUpAgents();
    // The document commands.
    void newSong();
    void loadExample(int index);
    void openSong();
    void chooseSongToOpen();
    bool openFileNow(const std::string& path);
    bool replaceAllowedUnasked() const;
    void saveSong();
    void exportSong();
    // Starts an export to the path (the save panel's answer).
    bool exportTo(const std::string& path, AudioFormat format);
    bool exporting() const { return export_.running(); }
    app::KeyboardNotes& keys() { return keys_; }
    app::NoteLocks& locks() { return locks_; }
    app::KnobPasses& passes() { return passes_; }
    app::KnobCommands& knobCommands() { return knobCommands_; }
    app::MacroValues& macroValues() { return macroValues_; }
    app::ScreenPictures& pictures() { return pictures_; }
    // The record button's menu: notes, knob moves or both.
    QMenu* recordMenu();
    // The parameter code of the current knob, -1 for none.
    int currentKnobCode() const { return currentKnobCode_; }
    // The current knob's code while it has the main window's keys, -1 otherwise.
    int focusedKnobCode() const;
    void knobTouched(int slot);
    // Value, caption, ring and ink of each top knob from the model.
    void refreshKnobs();
    // The four top knobs only, or every shown knob with the Pins past them.
    void refreshKnobs(bool topOnly);
    // The record button's right-click gives the record menu.
    void attachRecordMenu();
    // The armed record button's pulse and count-in cue.
    void refreshRecordButton();
    // The roll's strip follows the Lane being recorded and its knob becomes current.
    void showRecordedLane(int target);
    // The first shown knob whose target is the band the strip shows becomes current; none for
    // the velocity band or a Move's.
    void matchKnobToLane();
    SampleHost& samples() { return samples_; }
    // The pointer on the instrument screen, in its device pixels: false when no handle is under
    // the press (the screen handles it then).
    bool screenDown(float x, float y) { return grips_.screenDown(x, y); }
    void screenDragged(float x, float y, bool fine) { grips_.screenDragged(x, y, fine); }
    void screenUp() { grips_.screenUp(); }
    int gripAt(float x, float y) const;
    // The code a knob turn or a focused field shows on the screen for 1.5 s.
    void touchScreen(int code);
    bool lockView(int code, float& value) const;
    app::ParameterBridge& bridge() { return bridge_; }
    app::Dispatcher& dispatcher() { return dispatcher_; }
    app::RecordedIntake& intake() { return intake_; }
    int beeps() const { return beepCount_; }
    int hintKind() const { return hintKind_; }
    int hintTag() const { return hintTag_; }
    // Hints: through the window's layer once it has one (kinds 0 notice, 1 refusal, 2 undoable).
    void controlHint(const std::string& text, int tag, int kind);
    void rollHint(const std::string& text, int kind);
    void boardHint(const std::string& text, int kind);
    void trackHint(const std::string& text, int track, int kind);
    void hideHint();
    // A bubble's Undo: one Draft step while a Draft mode is open, else one Project step.
    void hintUndo();
    // The window plugs its layers in while it exists.
    void attachShell(app::ShellPort* shell) { shell_ = shell; }
    app::ShellPort* shell() const { return shell_; }
    // The view made for the control registered under the tag, or none.
    QWidget* controlWidget(int tag) const;
    // A refused action; silent in a background QA run.
    void beep();
    void showError(const std::string& message, const std::string& detail);

    // Whether a mouse button is held now; never in a background QA run.
    bool mouseHeld() const override;

    // The machine goes to sleep and wakes: audio stops before and starts again after.
    void willSleep();
    void didWake();
    bool screenMono() const { return screenMono_; }
    // View ▸ Screen colour: tag 0 colour, 1 mono; stored and shown at once.
    void setScreenInk(int tag);
    // Audio: started (a failure's hint when announced or new), restarted on request or wake.
    bool startAudio(bool announce);
    void restartAudio(bool announce);
    const std::string& audioError() const { return power_.error(); }
    // The speaker button: mutes, or retries a failed start.
    void toggleOutput();
    bool masterMuted() const { return power_.muted; }
    bool sleeping() const { return power_.sleeping(); }

    // The window's chain of handlers: true when the event was consumed.
    bool route(const app::RoutedEvent& event);
    // The window lost the keys: swallowed chord keys and held notes are let go.
    void windowResignedKey();
    // The open roll or board drag taken back with its transaction (the keys lost, sleep).
    void cancelGesture();
    void windowResized();
    void layout() override;

    // The instrument face: made once at launch, laid out on every layout, refreshed with the rest.
    void createInstrumentControls();
    void createWorkspaceControls();
    void layoutInstrument();
    void refreshSurface();
    void refreshWorkspace();
    // The rows as one scrolled list; the scroll answers whether the rows moved.
    void placeRows();
    bool scrollRowsBy(double delta);
    void revealRow(int row);
    void followOpenRow();
    void wantOpenRowInView();
    // The row the knobs and Lanes address: 16 + bus while a bus is open, else the Track.
    int laneRow() const;
    // A press on a row of the column (row numbers 0..30); clicks 2 for a double click's second.
    void rowPress(int row, int clicks, bool extend);
    // The three gaps between the panes, in root coordinates.
    int gapAt(double x, double y);
    void gapHoverAt(double x, double y);
    void gapExited();
    void gapBegin(int gap, double x, double y, int clicks);
    void gapDragTo(double x, double y);
    void gapEnd();
    void loadGaps();
    void saveGaps();
    // The window in full screen: the header starts at the left margin.
    void setHeaderFullScreen(bool on);
    bool headerFullScreen();
    // Where the header starts beside the window's title-bar buttons; lays out again when it moved.
    void placeWindowButtons();
    // Buses and Moves of the EFFECTS column.
    void openBus(int bus);
    void busClosed();
    void openMove(int slot);
    void addMove();
    void removeMove(int slot);
    // The context menu of a Move row ("Remove" and its title), none for an unused slot; the
    // caller pops it up and it deletes itself when closed.
    QMenu* moveMenu(int slot);
    // The open Move's kind menu and the open send bus's effect menu (none otherwise), and where
    // they pop up: under the sound panel's header button, else under the open row's button.
    QMenu* moveTypeMenu();
    QMenu* busTypeMenu();
    void showMoveTypeMenu(QWidget* view);
    void showBusTypeMenu(QWidget* view);
    void setMoveType(int kind);
    void setBusType(int type);
    void loadBusPreset(int type, int preset);
    int busLaneTarget() const;
    // The face's own tags (the send-effect and Move-kind menus); true when taken.
    bool faceAction(const app::ActionSender& sender);
    void faceMenuChose(int tag);
    // The note editor's fields: the roll's band (laneKind, laneTarget) and Follow among them, which
    // the face and the knobs set too.
    app::NoteEditing& editing();
    const app::NoteEditing& editing() const;
    // The faders of the rows, inside the edit their press opened: a Track's level, a bus's return
    // or the master level (its registry row, none for another bus).
    void setTrackLevel(int track, double level);
    void setBusLevel(int bus, double value);
    const param::Info* busLevelInfo(int bus) const;
    // The in-place rename of a Track's name; ending applies (Return, a lost focus) or not.
    void beginRenameTrack(int track);
    bool endRename(bool apply);
    // A rename field over `frame` in `host`, ending any other unapplied; tags 0..15 rename a
    // Track, 500 + m Macro m. Null when none could be made.
    QWidget* startRename(const std::string& text, QWidget* host, const app::shell::Rect& frame, double fill,
                         int tag, double baseline = 0);
    QWidget* renameFieldView();
    const app::layout::InstrumentFrames& frames();
    app::layout::GapSizing& gapSizing();
    app::layout::HeaderPlace& header();
    double rowScroll();
    QWidget* rowView(int row);

    // The instrument screen: one frame presented (force repaints whatever changed).
    void presentScreen(bool force) override;
    // One display frame at `now`, as the frame timer calls it.
    void screenFrame(double now);
    void wakeScreen() { frameLoop_.wake(); }
    const app::FrameLoop& frameLoop() const { return frameLoop_; }
    app::ScreenSurface* screenSurface() const { return screen_.surface; }
    QWidget* screenView() const { return screen_.widget; }
    const app::ScreenPresenter& presenter() const { return *presenter_; }
    // The window's content as PNG bytes; empty when it cannot be made.
    std::string windowPng();
    bool pasteLinkedEnabled() const;
    // The Song board and the track column's commands (controller_board.cpp): the board made once,
    // laid out with the face and refreshed with the rest.
    void createBoard();
    void layoutBoard(const app::layout::InstrumentFrames& frames);
    void refreshBoard();
    app::BoardCommands& boardCommands();
    app::TrackCommands& trackCommands();
    app::BoardPort* board() const;
    QWidget* boardView() const;
    // An Edit menu item (an app::BoardEditAction) while the board holds the keys; false otherwise.
    bool boardEditAction(int action);
    // The wheel over the track list (board false) or the board: the rows and the board together.
    void scrollTopArea(const app::ScrollInput& input, bool board);
    // The line where dragged Tracks would land, before row `gap`; hidden for a gap out of range.
    void showTrackDrop(int gap);
    // The context menu of a Track row, none for a Track that is not active; it deletes itself
    // when closed.
    QMenu* trackMenu(int track);
    void placePlayheadAtSong(int step);
    // When the launch ended and the process's CPU time by then, for a QA run's report.
    double qaStarted() const { return qaStarted_; }
    double qaCpuStart() const { return qaCpuStart_; }

    // One pass of the tick at a given time (seconds of the monotonic clock).
    void tickAt(double now);
    static double uptime();

    // The agent link: one request as the server hands it over, on the main thread.
    json::Json agentMethod(const std::string& method, const json::Json& params);
    bool agentServerRunning() const { return agentRunning_; }
    const std::string& agentSocketPath() const { return agentSocketPath_; }
    const std::string& agentServerError() const { return agentServerError_; }
    const app::AgentMark& agentMark() const { return agentMark_; }

    app::ControllerState& state() { return *state_; }
    const app::LaunchOptions& options() const { return options_; }
    const app::ControlRegistry& controls() const { return controls_; }
    const app::TickState& ticks() const { return ticks_; }
    app::RecoveryWriter& recovery() { return *recovery_; }
    AudioHost& audio() { return audio_; }
    QWidget* window() const { return window_; }
    // The screen's hover: the parameter under a point of the desktop (global coordinates) when the
    // point lies on this window or a panel of it, -1 for none; and the poll at uptime t, true when
    // what the screen shows changed.
    int parameterAtScreenPoint(int x, int y) const;
    bool screenHoverAt(double t);
    const app::ScreenHover& screenHover() const { return hover_; }
    // The top knobs beside the screen, by index.
    const std::vector<QPointer<QWidget>>& knobs() const { return knobs_; }
    // The latest hint asked for; while its bubble is up, the text it shows.
    const std::string& hintText() const { return hintText_; }
    // Space in an empty search field plays, in an overlay panel as in the window.
    bool searchSpaceKey(const app::RoutedEvent& event) { return searchSpace(event); }
    // Captions by the tag of the control they name.
    const std::map<int, QWidget*>& labels() const { return labels_; }
    // The note and parameter fields, the Note panel, chord input, the Key and File menus and the
    // Inspector (controller_fields.cpp).
    app::NoteFields& noteFields();
    app::NoteCells& noteCells();
    app::ChordInput& chords();
    app::KeyMenu& keyMenu();
    app::Inspector& inspector();
    QWidget* notePanelView() const;
    QWidget* inspectorView() const;
    // The Instrument menu's "Inspector": made on first use, hidden when shown, else brought up.
    void toggleInspector();
    // A text field's editing command; true when handled (the field editor leaves it otherwise).
    enum class FieldCommand { Return, Escape, Tab, Backtab, Up, Down, UpLarge, DownLarge };
    bool fieldCommand(int tag, FieldCommand command);
    void fieldFocused(int tag);
    // A caption's click: the keys go to its field, its whole text selected.
    void focusField(int tag);
    bool fieldUsesSeparator(int tag);
    // The Key menu (choices of the Key items, marks) and the File menu, popped up under a control.
    QMenu* keyMenuFor();
    QMenu* fileMenuFor();
    void popUpKeyMenuAt(QWidget* control);
    void showFileMenu(QWidget* control);
    void keyMenuChose(int tag);
    // The keys to the Note panel's first cell, or its last.
    void focusNotePanel(bool last);
    // Runs `replace` once the open song may be replaced: at once when nothing would be lost (or in
    // a QA run), otherwise when the user answers "Replace the current project?" with Yes.
    void confirmReplace(std::function<void()> replace);
    // The sound panel, its Pins and the sound browser (controller_sound_panel.h).
    class PanelLink;
    PanelLink& soundPanel() { return *panelLink_; }
    // The parameter list, Map mode and the Macro edits (controller_params.h).
    class ParamsLink;
    ParamsLink& params() { return *paramsLink_; }
    // The Draft session, its panel, fields, actions and keys (controller_drafts.h).
    class DraftsLink;
    DraftsLink& drafts() { return *draftsLink_; }
    // What the engine hears for the live Project: the original while ` is held in a Draft mode.
    const Project& heardProject(const Project& live);

private:
    // The quit's first step: the roll takes the keys, so a field still being typed in commits.
    void focusRollForQuit();
    // ControllerHooks
    void hint(const std::string& text, int kind) override;
    void releaseKeys() override { keys_.releaseKeys(); }
    void openingClip(int track, bool otherClip) override;
    void leaveStep() override;
    void refreshActiveFields() override;
    app::shell::Rect rollHintRect() override;
    void endMap() override;
    void beginModeEdit() override;
    void endModeEdit() override;
    void closeDraftPanel() override;
    void setTouch(int row, int target, float value, bool latched) override {
        touches_.setTouch(row, target, value, latched);
    }
    void finishTouch() override { touches_.finishTouch(); }
    // The loop reaches the engine only when it changed (the tick and the transport ask often).
    void syncLoop() override { transport_.syncLoop(false); }
    // TickHost
    void tickNoteTake() override { passes_.tickNoteTake(); }
    void tickKnobs() override { passes_.tickKnobs(); }
    void updateTouch() override { touches_.updateTouch(); }
    void flushAutomationCommands() override { touches_.flush(); }
    void tickSampler() override;
    void tickPhrase() override;
    // Typing in a field outside the Draft panel keeps a suspended session waiting.
    bool typingAside() const override;
    // While the transport runs or a pass records, the Pins follow their Lanes too; a held place
    // moves only the top knobs' readings, and anything else that moves a Pin refreshes in full.
    void refreshTopKnobs() override { refreshKnobs(!state_->telemetry.playing && !state_->knobRecorderOn); }
    app::TickEngine* engine() override;
    bool popTiming(AudioHost::Timing& timing) override;
    void logTiming(const AudioHost::Timing& timing) override;
    void queueRecovery() override;
    bool outputOpen() override;
    bool restartDue() override;
    void restartAudio() override;
    void refreshAgentMark() override;
    void transportLightsMoved() override;
    bool windowShown() override { return static_cast<const KelvoController*>(this)->windowShown(); }
    // Once the frame timer runs, it presents the screen; before, the tick does.
    bool framePaced() override { return frameTimer_ != nullptr; }
    void runQA(double now) override;
    void playheadParked() override;
    void resumeSession() override;
    void finishModeOpening(int tries) override;
    void followTransport() override;
    void markRollDirty() override;
    // RouteHandlers
    bool modeActive() const override { return state_->modeActive; }
    bool modeOpening() const override { return state_->modeOpening; }
    void suspendSession() override;
    bool draftKey(const app::RoutedEvent& event) override;
    bool modeKey(const app::RoutedEvent& event) override;
    void modifiersChanged(const app::RoutedEvent& event) override;
    bool instrumentShortcut(const app::RoutedEvent& event) override;
    bool key(const app::RoutedEvent& event, bool down) override;
    bool stepShortcut(const app::RoutedEvent& event, bool down) override;
    bool editorKey(const app::RoutedEvent& event) override;
    bool sampleKey(const app::RoutedEvent& event) override;
    bool soundPanelKey(const app::RoutedEvent& event) override;
    // The board's and the track column's keys, and the board's playhead every tick.
    bool boardKey(const app::RoutedEvent& event) override;
    bool trackListKey(const app::RoutedEvent& event) override;
    void updatePlayheads() override;
    bool scrubKey(const app::RoutedEvent& event) override;
    bool pointKey(const app::RoutedEvent& event) override;
    bool searchSpace(const app::RoutedEvent& event) override;
    bool macroKey(const app::RoutedEvent& event) override;
    // FrameHost
    void perfFrame() override;
    bool refreshPending() const override { return schedule_.refreshPending; }
    bool viewportPending() const override { return schedule_.viewportPending; }
    bool windowShown() const override;
    void readTelemetry() override;
    bool presentScreen() override;
    void pollScreenHover() override;
    void pollTip() override {
        if (shell_) shell_->pollTip();
    }
    bool active() const override;
    // AgentHost
    // An agent's Undo is the song's, even while the user's field has the keys.
    void press(int tag) override {
        agentPressing_ = true;
        action(tag);
        agentPressing_ = false;
    }
    void note(const std::string& text, int kind) override;
    bool busyElsewhere() const override;
    // The song under an active Draft, and whether the Draft differs from it (controller_drafts.cpp).
    const Project* draftBaseline() const override;
    bool draftDiffers(const Project& live) const override;
    bool phraseBusy() const override;
    std::string version() const override;
    double now() const override { return uptime(); }
    // WindowMarks
    std::string title() const override;
    void setTitle(const std::string& title) override;
    std::string representedFile() const override;
    void setRepresentedFile(const std::string& path) override;
    bool edited() const override;
    void setEdited(bool edited) override;

    void redrawStepKeys();
    void startFrames();
    void armFrame();
    void placeScreen();
    // Still, QA and perf runs.
    void takeStill();
    void finishQA(double now);
    // A run whose file could not be written says which and why, and ends non-zero.
    void failRun(const std::string& what, const std::string& why);
    bool writeRunFile(const std::string& path, const std::string& bytes);
    void perfBegin();
    void perfFinish(double seconds);
    void perfDrive(const app::PerfStep& step);
    // The parameter list's scenarios ("find", "type", "list", "wheel", "open").
    bool perfListScenario() const;
    void perfListBegin();
    // Another Track opened by the run's options: an open list opens again over it.
    void perfListReopen();
    void perfListFrame(std::uint64_t n, double elapsed);
    // The list's sixth row view, which "find" drags; null while the pool is smaller.
    QWidget* perfListRow() const;
    void watchSleep();
    void startAgentServer(const std::string& path);
    void stopAgentServer();
    void buildWindow();
    void registerControl(int tag, const MadeControl& made);
    // Takes a control out of its view and of the registry (a rebuilt one replaces it).
    void removeControl(int tag);
    class Face;
    Face& face();
    app::DispatchHost& dispatchHost();
    void placeFace(Face& f, const app::layout::InstrumentFrames& frames, const app::layout::TrackRowContents& contents,
                   int tracks);
    void watchTerminationSignals();
    void loadNew(const Project& project, const std::string& path);
    void recordHint(const std::string& text, int kind);
    void setControlEnabled(int tag, bool on);
    void scheduleQA();
    // Ends the event loop with the exit code (a background QA run's error, a missing QA harness).
    void endProcess(int code);

    ControlKit& kit_;
    std::unique_ptr<app::ControllerState> state_;
    app::RefreshSchedule schedule_;
    app::TickState ticks_;
    app::LaunchOptions options_;
    AudioHost audio_;
    SampleHost samples_;
    std::unique_ptr<preset::PresetLibrary> presetLibrary_;
    app::InstanceLock instance_;
    std::ofstream qaTimings_;
    std::string launchProjectPath_;
    std::string audioError_;
    std::string hintText_;
    app::ShellPort* shell_ = nullptr;  // the window's, while it exists
    int hintKind_ = 0;
    int hintTag_ = 715;
    int beepCount_ = 0;
    int exitCode_ = 0;
    double clockStart_ = 0;
    double qaStarted_ = 0;
    double qaCpuStart_ = 0;
    bool screenMono_ = false;
    app::SleepWatch sleepWatch_;
    app::AudioPower power_;
    class PowerLink;
    // Shared, so this header needs no definition of it.
    std::shared_ptr<app::PowerHost> powerLink_;
    MadeScreen screen_;
    std::unique_ptr<app::ScreenPresenter> presenter_;
    app::FrameLoop frameLoop_;
    QTimer* frameTimer_ = nullptr;
    app::QARun qa_;
    // The picture the screen shows for the touched, hovered or focused parameter.
    app::ScreenPictures pictures_;
    app::ScreenHover hover_;
    app::ScreenPicture screenPicture(int code);
    // The ink the screen lends a knob slot (1..4, 0 none); the knobs and the open list's rows
    // recoloured when the screen's inks change.
    int knobInk(int slot) const;
    void refreshKnobInks();
    // The code whose picture the screen shows, -1 for none, asked once a frame; the picture's
    // element and the inks of the knobs in view for the frame; the fade back to the page
    // (controller_pictures.cpp).
    int screenCode();
    void pictureState(app::ScreenPicture& shown, int code);
    void fadeScreenContent(const app::ScreenPicture& shown, int content);
    // The knobs in the order they are matched: top knobs, Pins, the open list's knob rows.
    std::vector<std::pair<int, QWidget*>> shownKnobViews() const;
    // Why the knob does nothing now; empty when it is active (or has no such commands).
    std::string inactiveTip(int slot) const;
    bool qaFinished_ = false;
    int stillCalls_ = 0;
    app::PerfRun perf_;
    app::PerfCounters perfCounters_;
    QTimer* perfWatchdog_ = nullptr;
    app::PerfSlices* perfSlices_ = nullptr;  // while a perf run measures the main loop
    std::int64_t perfListCycle_ = -1;  // the frame "open" began toggling at
    bool launched_ = false;
    bool quitting_ = false;
    // Set as the controller goes: the window's last signals reach no action, refresh or layout.
    bool going_ = false;

    QPointer<QWidget> window_;
    app::ControlRegistry controls_;
    std::vector<QPointer<QWidget>> madeWidgets_;
    // controlWidget's finds by tag; each one is checked against the widget's tag when used.
    mutable std::map<int, QPointer<QWidget>> controlIndex_;
    std::map<int, QWidget*> labels_;
    QTimer* timer_ = nullptr;
    QAction* sleepRelay_ = nullptr;
    QSocketNotifier* signalNotifier_ = nullptr;

    app::AgentServerPort agentPort_;
    std::unique_ptr<app::AgentBridge> agentBridge_;
    app::AgentMark agentMark_;
    std::string agentSocketPath_;
    std::string agentServerError_;
    bool agentRunning_ = false;
    bool agentPressing_ = false;

    std::vector<QPointer<QWidget>> knobs_;
    class EngineLink;
    std::unique_ptr<EngineLink> engineLink_;
    class KeyLink;
    class DispatchLink;
    class BridgeLink;
    class ShortcutLink;
    class TouchLink;
    class TransportLink;
    std::unique_ptr<KeyLink> keyLink_;
    std::unique_ptr<DispatchLink> dispatchLink_;
    std::unique_ptr<BridgeLink> bridgeLink_;
    std::unique_ptr<ShortcutLink> shortcutLink_;
    std::unique_ptr<TouchLink> touchLink_;
    std::unique_ptr<TransportLink> transportLink_;
    class SoundLink;
    std::unique_ptr<SoundLink> soundLink_;
    std::unique_ptr<RollLink> rollLink_;
    std::unique_ptr<PanelLink> panelLink_;
    std::unique_ptr<ParamsLink> paramsLink_;
    class BoardLink;
    std::unique_ptr<BoardLink> boardLink_;
    std::unique_ptr<DraftsLink> draftsLink_;
    class FieldsLink;
    // Shared, so this header needs no definition of it; made on first use.
    std::shared_ptr<FieldsLink> fieldsLink_;
    FieldsLink& fields();
    void createFieldControls();
    void refreshFieldControls();
    // The Note panel's view when it shows in the row, laid out there; null otherwise.
    QWidget* placedNotePanel(const app::layout::Rect& row);
    // The File… button and the Key popup.
    bool fieldsAction(const app::ActionSender& sender);
    // Shared, so this header needs no definition of it.
    std::shared_ptr<Face> face_;
    app::KeyboardNotes keys_;
    app::AutomationTouches touches_;
    app::NoteLocks locks_;
    app::KnobPasses passes_;
    app::KnobCommands knobCommands_;
    app::MacroValues macroValues_;
    app::ScreenGrips grips_;
    int trackLaneKind_ = 0;
    int currentKnobCode_ = -1;
    app::Transport transport_;
    app::ParameterBridge bridge_;
    app::Dispatcher dispatcher_;
    app::RecordedIntake intake_;
    app::InstrumentShortcuts shortcuts_;
    app::CliRunner cli_;
    app::AudioExport export_;
    // Declared last, so it is destroyed first: its main-queue results touch the state.
    std::unique_ptr<app::RecoveryWriter> recovery_;
};

}  // namespace kelvo
