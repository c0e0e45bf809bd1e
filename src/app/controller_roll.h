// The controller's link to the piano roll and the note editor: the roll and the keyboard beside
// it made once and placed under the panels, the note services, step entry, the viewport and the
// editor's actions and keys answered from the controller's state, refreshed with the rest.
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/chord_input.h"
#include "app/editor_actions.h"
#include "app/kelvo_controller.h"
#include "app/key_menu.h"
#include "app/note_editing.h"
#include "app/note_fields.h"
#include "app/roll_controls.h"
#include "app/roll_geometry.h"
#include "app/roll_gestures.h"
#include "app/roll_keyboard.h"
#include "app/step_entry.h"
#include "engine/engine.h"

namespace kelvo {

class KelvoController::RollLink : public app::RollOwner,
                                  public app::NoteEditHooks,
                                  public app::StepEntryHooks,
                                  public app::RollControlHooks,
                                  public app::EditorHost {
public:
    explicit RollLink(KelvoController& c);
    ~RollLink() override;
    RollLink(const RollLink&) = delete;
    RollLink& operator=(const RollLink&) = delete;

    // The editor's controls and the two views, once at launch.
    void createEditorControls();
    // The row under the roll: the Keys and Lanes tabs, the keyboard's controls and "+ Lane".
    class UnderRoll;
    UnderRoll& underRoll() { return *under_; }
    // Fold, Fit, the loop field and its caption at the mode row's end; none on a bus row, the
    // field and caption none when the open Clip has no Pattern loop to change.
    std::vector<std::pair<QWidget*, app::layout::Rect>> modeRowPlaces(const app::layout::ModeRowFrames& frames);
    // The editor sync and the editor's controls, then the views, redrawn only when they changed.
    void refreshEditor();
    void refreshViewport();
    // Every tick: the parked playhead taken over, the roll following the transport, the playhead.
    void tick();
    // A control's action when it is the editor's; a key from the window's chain.
    bool handleAction(const app::ActionSender& sender);
    bool windowKey(const app::KeyEvent& key);
    bool stepShortcut(const app::KeyEvent& key, bool down) { return entry_.stepShortcut(key, down); }
    // The window's keys went to another view.
    void keyFocusMoved(QWidget* now);
    // The Steps an editor action covers: the range, the Steps of the selected notes, or the cursor.
    std::bitset<1024> activeEditorSteps();

    QWidget* rollView() const { return roll_; }
    QWidget* pianoView() const { return piano_; }
    app::RollGestures* gestures();
    app::StepEntry& entry() { return entry_; }
    app::StepEntryState& entryState() { return entryState_; }
    app::RollControls& viewport() { return controls_; }
    app::EditorActions& actions() { return actions_; }
    app::ChordInput& chords() { return chords_; }
    app::KeyMenu& keyMenu() { return keyMenu_; }
    app::NoteFields& fields() { return fields_; }
    bool chordInput() const { return chords_.chordInput(); }
    std::vector<int> configuredChord(int pitch);
    bool pianoNoteHeld();

    // RollOwner
    // The song under an active Draft, whose notes the roll draws as outlines (controller_drafts.cpp).
    const Project* draftBaseline() override;
    const drafts::PhraseWave* phraseWave() override;
    // The Voice take's pitch dots, their brightness, its busy state and its START/END brackets
    // (controller_voice.cpp).
    const std::vector<drafts::PhraseDot>* phraseDots() override;
    bool phraseBright() override;
    bool phraseBusy() override;
    void setPhraseMarker(int marker, double steps) override;
    app::ControllerState& state() override { return *c_.state_; }
    app::NoteEditing& editing() override { return editing_; }
    app::NoteServices& services() override { return services_; }
    void rollHint(const std::string& text, int kind) override { c_.rollHint(text, kind); }
    void placeCursor(int step) override { entry_.placeCursor(step); }
    void removeCursor() override { entry_.removeCursor(); }
    void parkRollStep(int step) override { entry_.parkRollStep(step); }
    void placePlayhead(int step) override { c_.transport_.placePlayhead(step); }
    void playFromStep(int step) override { c_.transport_.playFromStep(step); }
    void leaveStep() override { entry_.leaveStep(); }
    void leaveModeForGrid() override;
    void boardExtend(const workspace::ClipKey& key, bool right) override;
    // The board's scale and scroll as its layout pass leaves them (12 and 0 before it exists).
    double boardStepWidth() override;
    double boardScroll() override;
    void boardNeedsDisplay() override;
    void action(int tag) override { c_.action(tag); }
    // The roll menu's "Reset locks" and whether it is enabled.
    void resetSelectionLocks() override { c_.locks_.resetSelectionLocks(); }
    bool selectionLocked() override { return c_.locks_.selectionLocked(); }
    void chooseLane(int kind, int target) override;
    void placeLaneAdd() override;
    void resetScroll() override;
    double uptime() override { return KelvoController::uptime(); }
    bool editorKey(const app::RollKey& key) override { return actions_.key(key); }
    bool keyNote(const app::RollKey& key, bool down) override;
    int parkedRollStep() override { return entry_.parkedRollStep(); }
    bool stepEntry() const override { return const_cast<app::StepEntry&>(entry_).stepEntry(); }

    // NoteEditHooks
    void beep() override { c_.beep(); }
    // A Draft session still opening ends; a phrase take counting in or recording
    // (controller_drafts.cpp).
    void closeSession() override;
    bool phraseRecording() override;
    void clearTouches() override { c_.touches_.clearTouches(); }
    void cancelScrubLabels() override;
    bool submitProject() override;
    bool audition(const EngineAudition& notes) override;

    // StepEntryHooks
    bool editorMode() override { return actions_.selectLatch || actions_.rangeSelecting || actions_.writeChord; }
    bool writeMode() override { return actions_.writeChord; }
    void cancelRollGesture() override;
    void setRecording(bool on) override;
    void fitInsertedNotes(int step) override { controls_.fitInsertedNotes(step); }
    void redrawRoll() override;
    void caretHint(const std::string& text) override { c_.rollHint(text, 0); }
    // The board's paste caret follows a parked playhead while it has a Track (controller_board.cpp).
    void pasteAt(int songStep) override;
    std::vector<std::pair<int, int>> heldNoteKeys() override { return c_.keys_.heldNotes(); }
    bool heldKeyPlays(int pitch) override { return c_.keys_.heldKeyPlays(c_.state_->track, pitch); }
    bool hasEngine() override;
    void restorePausedTransport(int songStep) override;

    // RollControlHooks
    void fieldHint(int tag, const std::string& text, int kind) override { c_.controlHint(text, tag, kind); }
    bool followHeld() override;
    // The board follows the playhead with the roll (controller_board.cpp).
    void boardFollow() override;
    void openPlayingClip() override;

    // EditorHost
    void rollCancel() override;
    void releaseKeys() override { c_.keys_.releaseKeys(); }
    void controlHint(int tag, const std::string& text, int kind) override { c_.controlHint(text, tag, kind); }
    void hideHint() override { c_.hideHint(); }
    void beginStep(int step, bool latch) override { entry_.beginStep(step, latch); }
    void endStep() override { entry_.endStep(); }
    void fitView() override { controls_.fitNotes(); }
    void fitToNotes() override { controls_.fitNotes(); }
    void followTransport() override { controls_.followTransport(); }
    void finishInput() override { entry_.finishInput(); }
    void stepCursor(int delta) override { entry_.stepCursor(delta); }
    void openKeyMenu() override;
    void openFileMenu() override { c_.showFileMenu(c_.controlWidget(app::editor_tag::kFile)); }
    void focusNotePanel(bool last) override { c_.focusNotePanel(last); }
    bool textEditing() const override;
    bool boardFocused() const override;
    bool rollFocused() const override;

private:
    class PianoLink;
    void syncEditor();
    void refreshControls();
    Engine* engine() const { return dynamic_cast<Engine*>(c_.audio_.engine()); }

    KelvoController& c_;
    app::NoteEditing editing_;
    app::StepEntryState entryState_;
    app::NoteServices services_;
    app::StepEntry entry_;
    app::RollControls controls_;
    // The controller's one set: the Note panel's fields, its Key menu and chord input.
    app::NoteFields& fields_;
    app::KeyMenu& keyMenu_;
    app::ChordInput& chords_;
    app::EditorActions actions_;
    std::unique_ptr<PianoLink> pianoLink_;
    std::unique_ptr<UnderRoll> under_;
    QPointer<QWidget> roll_, piano_;
    // What the step buttons last showed: (Step, holds notes, is the cursor).
    std::array<std::array<int, 3>, 16> stepShown_{};
};

}  // namespace kelvo
