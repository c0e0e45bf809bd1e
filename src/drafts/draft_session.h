// The Draft session: a Draft of the open Clip heard in place of the song, its step history, the
// Drafts parked with their Clips, the Idea controls and the Voice draft with its takes.
//
// Plain code on Project values. Everything the session needs of the app (the live Project and
// the selection, the whole-Project undo stack, the engine, the main queue and clock, hints) comes
// through a `DraftHost`, so the session runs without a window. Main thread only, except the
// phrase reading, which runs on a worker thread of its own and posts its result back.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "audio/microphone_recorder.h"
#include "drafts/compose_draft.h"
#include "drafts/compose_options.h"
#include "drafts/mode_knobs.h"
#include "drafts/phrase.h"
#include "edit/editor.h"
#include "edit/selection.h"
#include "engine/telemetry.h"
#include "model/project.h"

namespace kelvo::drafts {

// Control tags the session anchors its hints at.
enum : int {
    kTagIntoKey = 2001,
    kTagRoll = 2002,
    kTagSing = 2003,
    kTagImport = 2004,
    kTagIdea = 2008,
    kTagVoice = 2009,
    kTagRollHint = -1,  // over the piano roll
};

// The mode button a Draft mode's hints stand at.
inline int modeTag(int mode) { return mode == kModeVoice ? kTagVoice : kTagIdea; }

// The Key menu's answer for the open Pattern.
struct OpenKey {
    bool off = true;
    bool guessed = false;
    int root = -1;  // 0 C .. 11 B
    std::uint8_t scale = 0;
};

// What the session needs of the app. The app's controller implements it over its own state.
class DraftHost {
public:
    virtual ~DraftHost() = default;

    // The controller's state: the live Project (what is seen and heard) and the selection.
    virtual Project& project() = 0;
    virtual int track() const = 0;
    virtual int bus() const = 0;  // -1 when no bus row is open
    virtual std::string busTitle() const { return "This bus"; }
    virtual workspace::ClipKey openClip() const = 0;
    virtual int openClipIndex() = 0;  // -1 when no Clip is open
    virtual int openPattern() = 0;
    virtual int openOrigin() = 0;
    virtual edit::State editorState() const = 0;
    virtual void clearNoteSelection() = 0;
    virtual void setEditorPattern(int track, int pattern) = 0;
    virtual bool liveInput() const = 0;
    virtual void setLiveInput(bool) = 0;
    virtual bool recordNotes() const = 0;
    virtual OpenKey openKey() = 0;
    // The Project is due for the engine: pendingSubmit on, editRevision + 1.
    virtual void projectShown() = 0;
    // An undo step went in: editRevision + 1, dirty and pendingSubmit on.
    virtual void projectChanged() = 0;

    // The whole-Project undo stack.
    virtual std::uint64_t undoTop() const = 0;  // serial of the newest entry, 0 when empty
    // Pushes `before` with the editor state under the next serial, clears redo, keeps 32.
    virtual void pushUndo(const Project& before, const edit::State& editor) = 0;
    // Takes the newest entry off when its serial is `serial`; false and nothing changed otherwise.
    virtual bool takeUndo(std::uint64_t serial, edit::State* editor) = 0;
    // A gesture that changed nothing: the unsaved mark returns to what it was before it.
    virtual void restoreUnsavedMark() = 0;
    virtual void projectUndo(bool redo) = 0;

    // The engine.
    virtual bool hasEngine() const = 0;
    virtual bool hasOutputUnit() const = 0;
    virtual Telemetry telemetry() = 0;
    virtual void setEngineRecording(bool) = 0;
    // The forced path of an opening: the output unit stops, zero frames are rendered here.
    virtual void quiesceAudio() = 0;
    virtual void markTransportStopped() = 0;
    virtual void drainRecordedNotes() = 0;
    virtual bool backgroundQA() const = 0;
    // A take: submit the Project, count in one bar with the click, play from `from`, stop at `stopAt`.
    virtual void playTake(int from, int stopAt, bool click) = 0;
    virtual void setTakeClick(bool) = 0;
    // Stops the transport, restores the transport's own Click and the tick flag; playing off.
    virtual void stopTake() = 0;
    // Output latency, safety offset and buffer of the output device, in seconds.
    virtual double outputLatency() const = 0;
    virtual bool samplerRecording() const = 0;
    // Voice: the file chooser of Import… (answers a path, or nothing when cancelled) and the
    // stored "PhraseClick" default.
    virtual void chooseAudioFile(std::function<void(const std::string&)> chosen) = 0;
    virtual void storePhraseClick(bool) = 0;
    // Inside one edit transaction, a melodic Track after `track`; its index, or -1 with the
    // transaction cancelled when none fits. Then `selectTrack` selects it as its row would.
    virtual int addMelodicTrackAfter(int track) = 0;
    virtual void selectTrack(int track) = 0;

    // The main queue and the clock.
    virtual void after(std::uint64_t nanoseconds, std::function<void()> job) = 0;
    // A poster that any thread may call at any time, also after the session is gone.
    virtual std::function<void(std::function<void()>)> mainQueue() = 0;
    virtual double now() const = 0;  // seconds, monotonic

    // Feedback. Tag kTagRollHint: over the roll.
    virtual void hint(const std::string& text, int tag, int kind) = 0;
    virtual void beep() = 0;
    virtual void refresh() = 0;
    virtual void layoutInstrument() = 0;
    virtual void fitInsertedNotes(int) = 0;
    // An opening ends what holds the keyboard or the roll: swallowed keys, a knob touch's edit
    // (or a roll gesture), step entry.
    virtual void endGesturesForOpening() = 0;
    // Parking: the four Draft fields stop editing and scrubbing, a roll gesture is cancelled.
    virtual void abortDraftFields() = 0;
    // The sound browser's part of a session's end, and its snapshot from before its first trial
    // (null when none), into which a shown Draft is copied.
    virtual void browserModeEnded() = 0;
    virtual Project* browserBefore() = 0;
    virtual void closeBrowserKeepingSound() = 0;
    // The roll pages to a Step a new idea changed when it lies outside the visible Steps.
    virtual void revealStep(int step) = 0;
    // The Draft field of knob i shows this text.
    virtual void showField(int index, const std::string& text) = 0;
    // The text of Draft field i (the editor's while one is open); none without a field, when
    // the knob's own value counts.
    virtual std::optional<std::string> fieldText(int index) = 0;
    // The panel switched to another mode: chord writing ends and no Draft field is being typed into.
    virtual void panelModeSwitched() = 0;
    // The keyboard focus lies in the Draft panel, or a text field is being edited: what closing
    // the panel hands back to the roll.
    virtual bool panelHasKeys() = 0;
    virtual void focusRoll() = 0;
};

// One Pattern of a saved Reach.
struct ReachPattern {
    int track = 0;
    int pattern = 0;
    int length = 0;
    std::vector<PatternNote> notes;  // arena order
};
using Reach = std::vector<ReachPattern>;
using ReachList = std::vector<std::pair<int, int>>;  // (Track, Pattern id)

struct PhraseKnobs {
    double start = 0;
    double end = 0;
    double speed = 1;
    std::int32_t pitch = 0;
    std::int32_t grid = 0;  // 0 1/16, 1 1/8
};

struct ModeStep {
    compose::SmartOptions options;
    bool touched = false;
    std::int32_t knob = -1;
    PhraseKnobs knobs;
    std::int32_t take = -1;
    std::uint8_t mode = 0;
    std::shared_ptr<const Reach> reach;
    std::uint64_t undoSerial = 0;
};

inline constexpr std::size_t kMaxModeSteps = 256;

// A recorded or imported take, read-only once delivered.
struct PhraseTake {
    std::vector<float> samples;  // mono 48 kHz
    phrase::Analysis analysis;
    double anchor = -1;
    std::vector<phrase::Suggestion> suggestions;
    std::string name;
    double origin = 0;
    bool unanchored = false;
};

struct ModeParked {
    bool parked = false;
    bool changed = false;
    compose::Scope scope;
    std::vector<ModeStep> history;
    std::uint64_t historyAt = 0;
    std::vector<std::shared_ptr<PhraseTake>> takes;
    std::shared_ptr<Project> draft;
    std::shared_ptr<Project> original;
};

struct ParkedKey {
    std::int32_t track = 0;
    std::uint32_t start = 0;
    std::int32_t mode = 0;  // 1 Voice, 0 Idea
    friend auto operator<=>(const ParkedKey&, const ParkedKey&) = default;
};

enum TakeState : std::uint8_t {
    kTakeIdle = 0,
    kTakeAsking = 1,
    kTakeCountIn = 2,
    kTakeRecording = 3,
    kTakeReading = 4
};

struct PhraseDot {
    float step = 0;
    float pitch = 0;
    float alpha = 0;
};

struct PhraseWave {
    std::int32_t first = 0;
    std::int32_t steps = 16;
    double before = 4;
    double after = 1;
    double from = 0;
    double to = 16;
    bool hasTake = false;
    bool recording = false;
    bool armed = false;
    bool reading = false;
    std::int32_t columns = 0;
    std::array<std::int8_t, 1024> low{};
    std::array<std::int8_t, 1024> high{};
};

// What the Voice controls show: enabled and lit states, and the Sing button's record cue.
struct PhraseSurface {
    bool singEnabled = true;
    bool importEnabled = true;
    bool gridEnabled = true;
    bool clickLit = true;
    bool grid16Lit = true;
    bool grid8Lit = false;
    bool recording = false;
    bool armed = false;
    float pulse = 1;  // brightness 0.5..1, beating once per 4 Steps while the transport plays
    int cue = 0;      // 0 not armed; -1 armed; 1..4 count-in beats left
    bool redraw = false;
};

// The Voice mode's state; one per session object, for its whole life.
struct PhraseState {
    PhraseState();
    compose::Scope scope;
    PhraseKnobs knobs;
    std::array<ModeKnob, 4> knobInfo;
    std::vector<std::shared_ptr<PhraseTake>> takes;
    std::int32_t takeIndex = -1;
    std::int32_t track = 0;
    std::unique_ptr<Project> project;
    phrase::Placement placement;
    double fittedStepSeconds = 0;
    std::uint8_t takeState = kTakeIdle;
    AudioInput input;
    std::vector<phrase::PitchFrame> livePitch;
    std::vector<double> clockOffsets;
    double latency = 0;
    double takeStart = -1;
    double takeEnd = -1;
    double anchor = -1;
    bool heardPlaying = false;
    std::int32_t offset = 0;
    std::int32_t length = 16;
    bool click = true;
    std::uint64_t job = 0;
    std::shared_ptr<phrase::Progress> progress;
    std::vector<PhraseDot> dots;
    // The suggestion cache and the take index, PITCH and take it was made for.
    std::vector<phrase::Suggestion> suggestions;
    bool suggestionsValid = false;
    std::int32_t suggestedIndex = -1;
    std::int32_t suggestedPitch = 0;
    const PhraseTake* suggestedTake = nullptr;
    PhraseWave wave;
};

class DraftSession {
public:
    explicit DraftSession(DraftHost& host);
    ~DraftSession();
    DraftSession(const DraftSession&) = delete;
    DraftSession& operator=(const DraftSession&) = delete;

    // State.
    int draftPanel() const { return draftPanel_; }
    int draftMode() const { return draftMode_; }
    bool opening() const { return modeOpening_; }
    bool active() const { return modeActive_; }
    bool closing() const { return modeClosing_; }
    bool suspended() const { return modeSuspended_; }
    bool stale() const { return modeStale_; }
    bool touched() const { return modeTouched_; }
    bool fieldInvalid() const { return modeFieldInvalid_; }
    bool hearOriginal() const { return modeHearOriginal_; }
    void setHearOriginal(bool on);
    int modeTrack() const { return modeTrack_; }
    workspace::ClipKey modeClip() const { return modeClip_; }
    const Project& baseline() const { return *modeBaseline_; }

    // The Reach and the copies.
    ReachList reachIn(const Project& project, const compose::Scope& scope, int track) const;
    ReachList modeReach() const;
    const compose::Scope& modeScope() const;
    void setModeScope(const compose::Scope& scope);
    void copyReach(const Project& from, Project& to) const;
    bool reachEquals(const Project& a, const Project& b) const;
    void syncModeBaseline();
    const Project& modeDocument();
    const Project& heardProject();
    bool draftDiffers() const;

    // Panel and session.
    bool draftPanelOpen() const { return draftPanel_ != kModeNone; }
    void toggleDraftPanel(int mode);
    void openDraftPanel(int mode);
    void closeDraftPanel();
    void openMode(int mode);
    void finishModeOpening(int tries);
    void beginMode();
    void parkSession();
    void closeSession();
    void suspendSession();
    void leaveMode() { suspendSession(); }
    void leaveModeForGrid();
    // `blocked`: a roll gesture, caption scrub, knob touch, held step key or the sampler's record
    // screen keeps the session aside for now.
    void resumeSession(bool blocked = false);
    void leaveSession();
    bool commitDraft();
    std::string draftTabTip(int mode);
    static std::string modeScopeTitle() { return "the open Clip"; }

    // Edits inside a session: around the app's edit transaction. `snapshotSerial` is the serial
    // of the entry beginEdit pushed, 0 when it pushed none.
    void beginModeEdit(std::uint64_t snapshotSerial);
    void endModeEdit();
    void knobTurnedInGesture() { modeKnobTurned_ = true; }

    // Steps.
    ModeStep currentModeStep(int knob) const;
    void pushStep(ModeStep step);
    void pushModeStep(int knob) { pushStep(currentModeStep(knob)); }
    void pushModeHandStep();
    void restoreModeStep(const ModeStep& step);
    void applyModeStep(const ModeStep& step);
    void showModeDraft();
    void afterDraftShown();
    void setModeFields();
    void modeUndo(bool redo);
    const std::vector<ModeStep>& history() const { return modeHistory_; }
    std::size_t historyAt() const { return modeHistoryAt_; }

    // Knobs.
    int knobCount() const { return modeKnobCount(draftMode_); }
    ModeKnob modeKnob(int index) const;
    double modeKnobRaw(int index) const;
    void setModeParameter(int index, double position);
    bool fieldValue(int index, const std::string& text, double& raw) const;
    // A refused typed value marks the fields invalid; Esc in field `except` asks the others again.
    void refuseField() { modeFieldInvalid_ = true; }
    void recheckFields(int except);

    // Parked Drafts.
    void parkModeDraft();
    bool resumeModeSession();
    bool applyParkedDrafts();
    void forgetModeDraft();
    void forgetAllDrafts() { modeParked_.clear(); }
    const std::map<ParkedKey, ModeParked>& parked() const { return modeParked_; }
    std::map<ParkedKey, ModeParked>& parked() { return modeParked_; }

    // Idea controls.
    const compose::SmartOptions& composerOptions() const { return composerOptions_; }
    compose::SmartOptions& composerOptions() { return composerOptions_; }
    const compose::SmartResult& composerResult() const { return composerResult_; }
    void prepareComposer();
    compose::SmartOptions composerKeyed(compose::SmartOptions options);
    bool previewComposer();
    void showComposerDraft();
    void rollComposer();
    void setComposerParameter(int knob, double position);
    bool composerFieldOptions(compose::SmartOptions& options, const std::string& message);
    bool composerAction(int tag);

    // Voice draft.
    PhraseState& phrase() { return *phrase_; }
    const PhraseState& phrase() const { return *phrase_; }
    compose::Scope phraseScope();
    int phraseScopeEnd() const;
    void preparePhrase();
    double phraseStepSeconds();
    void phraseTimeline(double& before, double& after);
    double phraseReadSeconds() const;
    void phraseKnobRanges();
    void phraseDraftInto(Project& target, bool clear);
    void showPhraseDraft();
    void setPhraseKnob(int knob, double raw);
    void setPhraseGrid(int grid);

    // Voice take reading.
    void readPhrase(std::vector<float>& samples, double rate, const std::string& name, double anchor);
    void deliverPhraseTake(std::shared_ptr<PhraseTake> take, std::uint64_t job, bool cancelled);
    bool importPhraseFile(const std::string& path);
    const std::vector<phrase::Suggestion>* phraseSuggestions();
    bool phraseSuggests();

    // Voice take.
    void openPhrase();
    bool phraseRecording() const;
    bool phraseBusy() const;
    void phraseRecord();
    void accessAnswered(bool granted);
    void beginPhraseTake();
    void tickPhrase();
    double phraseOffset() const;
    void finishPhraseTake();
    void cancelPhraseTake();
    void phraseSessionEnds();
    void singDown();
    void singUp();
    bool singHeld() const { return singHeld_; }
    bool phraseAction(int tag);

    // Voice surface.
    PhraseSurface phraseSurface(bool reducedMotion);
    double phraseOrigin() const;
    double phraseStepOf(double seconds, bool take);
    void phraseDots();
    const PhraseWave& phraseWave();
    void setPhraseMarker(int marker, double steps);

private:
    void modeSessionEnds();
    void startModeSession();
    void hintAtMode(const std::string& text, int mode, int kind);
    bool sameReach(const Project& a, const Project& b, const ReachList& reach) const;
    void writeReach(const Project& from, Project& to, const ReachList& reach) const;
    std::shared_ptr<Reach> saveReach(const Project& from) const;
    void writeSaved(const Reach& saved, Project& to) const;
    bool takeChosen() const;
    void pushUndoOf(const Project& before);

    DraftHost& host_;
    int draftPanel_ = kModeNone;
    int draftMode_ = kModeNone;
    int modeOpeningKind_ = kModeNone;
    bool modeOpening_ = false;
    bool modeActive_ = false;
    bool modeClosing_ = false;
    bool modeWasLive_ = false;
    bool modeSuspended_ = false;
    bool modeHearOriginal_ = false;
    bool modeTouched_ = false;
    bool modeFieldInvalid_ = false;
    bool modeStale_ = false;
    bool modeKnobTurned_ = false;
    std::uint64_t modeOpeningFrames_ = 0;
    int modeTrack_ = 0;
    workspace::ClipKey modeClip_{-1, 0};
    std::unique_ptr<Project> modeBaseline_;
    std::unique_ptr<Project> modeDraft_;
    std::unique_ptr<Project> modeVoice_;
    std::unique_ptr<Project> scratch_;
    std::unique_ptr<Project> modeEditDocument_;
    std::uint64_t modeEditSerial_ = 0;
    std::shared_ptr<Reach> editReach_;
    edit::State modeEditor_{};
    std::vector<ModeStep> modeHistory_;
    std::size_t modeHistoryAt_ = 0;
    std::map<ParkedKey, ModeParked> modeParked_;
    compose::SmartOptions composerOptions_;
    compose::SelectionHint composerHint_;
    compose::SmartResult composerResult_;
    std::unique_ptr<PhraseState> phrase_;
    // A take kept running while the session stood aside for a control outside the panel.
    bool takeKeptAside_ = false;
    // A reading that came back while the session stood aside, delivered when it resumes.
    std::shared_ptr<PhraseTake> pendingTake_;
    bool singHeld_ = false;
    double singPressed_ = 0;
    bool singStops_ = false;
    // Alive while the session is; a posted delivery checks it on the main thread.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Runs the job once on a new thread with a 64 MiB stack; false when no thread could be made.
bool runOnBigStack(std::function<void()> job);

}  // namespace kelvo::drafts
