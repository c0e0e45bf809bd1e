// The control-tag dispatcher: every control and menu item sends its tag here, and the tag decides
// who handles it (the Draft session, the other parts' handlers, typed values, or the commands
// here). Plain C++ over the controller's state; the Qt controller is the host.
#pragma once

#include <string>

#include "app/controller_state.h"
#include "app/keyboard_notes.h"

namespace kelvo::app {

// The control that sent the action, as the dispatcher reads it.
struct ActionSender {
    int tag = 0;
    bool textField = false;  // a text field's commit
    std::string text;        // the field's text
    bool typed = true;       // the user typed into the field since it was last shown
    int item = -1;           // a popup's selected item
    double value = 0;        // a slider's value
    bool segment = false;    // a segment button of a joined row
    double fromRight = -1;   // a mouse release's distance from the control's right edge, -1 none
};

// What the commands ask of the rest of the app; the controller answers every one.
class DispatchHost {
public:
    virtual ~DispatchHost() = default;
    // The engine.
    virtual void setPlaying(bool) = 0;
    virtual void setCountIn(bool) = 0;
    virtual void stopPlayback() = 0;
    virtual void setRecording(bool) = 0;
    virtual void setMetronome(bool) = 0;
    virtual void restartAudio() = 0;
    // The Note control: chord input off (the note editor keeps the one flag).
    virtual void chordInputOff() = 0;
    // The views.
    virtual void refresh() = 0;
    virtual void beep() = 0;
    // A hint at the control under the tag; kind 0 information, 1 a problem.
    virtual void hint(const std::string&, int, int) = 0;
    virtual void rollHint(const std::string&, int) = 0;
    virtual void focusRoll() = 0;
    // A text editor has the keys and takes the undo itself; true when it did.
    virtual bool textUndo(bool) = 0;
    // The handlers of the arranger, sampler, expression fields, note editor and sound panel, in
    // that order; true when one took the action.
    virtual bool handle(const ActionSender&) = 0;
    // The Draft session.
    virtual void leaveMode() = 0;
    virtual bool modeAction(const ActionSender&) = 0;
    virtual bool modeOwnsTag(int) = 0;
    virtual void suspendSession() = 0;
    virtual void resumeSession() = 0;
    virtual void toggleDraftPanel(int) = 0;
    virtual void closeDraftPanel() = 0;
    virtual void rollComposer() = 0;
    virtual void phraseRecord() = 0;
    virtual void openPhrase() = 0;
    // The sound browser: open, and whether a sound was auditioned in it.
    virtual bool browserOpen() const = 0;
    virtual bool browserAuditioned() const = 0;
    virtual void closeBrowser(bool) = 0;
    // The roll's operation, step entry, knob recording and automation touches.
    virtual void cancelOperation() = 0;
    virtual void latchStepForControl() = 0;
    virtual void cancelScrubLabels() = 0;
    virtual void stopKnobRecording() = 0;
    virtual void clearTouches() = 0;
    virtual void endMap() = 0;
    virtual void playheadParked() = 0;
    virtual void leaveStep() = 0;
    virtual void syncLoop() = 0;
    virtual bool recordNotes() const = 0;
    // Documents.
    virtual void newSong() = 0;
    virtual void openSong() = 0;
    virtual void saveSong() = 0;
    virtual void exportSong() = 0;
    virtual void loadExample(int) = 0;
    virtual void showHelp() = 0;
    // Rows, buses and Moves.
    virtual void wantOpenRowInView() = 0;
    virtual void openBus(int) = 0;
    virtual void busClosed() = 0;
    virtual std::string busTitle(int bus) const = 0;
    virtual void openMove(int) = 0;
    virtual void addMove() = 0;
    virtual void setMoveType(int) = 0;
    virtual void removeMove(int) = 0;
    virtual void installAgentCli() = 0;
    virtual void setUpAgents() = 0;
    virtual void toggleOutput() = 0;
    // Typed values: the parameter a knob shows, turning it, and a Macro's own entry.
    virtual int parameterCode(int) = 0;
    virtual void setParameter(int, double) = 0;
    virtual void typeMacro(int, const std::string&, int) = 0;
};

// The knob position of a typed number for a parameter the registry does not know.
double typedPosition(int code, double value);
// A wave name (SAW, PULSE, SINE, TRI, TRIANGLE in any case) or a number 0..3; -1 when neither.
int waveIndex(const std::string& text);

struct DispatchState {
    bool ignoreFieldCommit = false;
    int activeField = -1;
    std::string fieldPresentedText;
    bool fieldScrubbing = false;
    // The recursion of a Draft mode's foreign command: the second pass runs with the session
    // suspended and must not suspend it again.
    bool redispatching = false;
};

class Dispatcher {
public:
    Dispatcher(ControllerState& state, KeyboardNotes& keys, DispatchHost& host)
        : state_(state), keys_(keys), host_(host) {}

    void action(const ActionSender& sender);
    void action(int tag) {
        ActionSender sender;
        sender.tag = tag;
        action(sender);
    }
    DispatchState& fields() { return fields_; }

private:
    bool typedValue(const ActionSender& sender);
    bool ownCommand(const ActionSender& sender);
    bool songNumber(const ActionSender& sender, double& value);

    ControllerState& state_;
    KeyboardNotes& keys_;
    DispatchHost& host_;
    DispatchState fields_;
};

}  // namespace kelvo::app
