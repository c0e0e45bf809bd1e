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

// What the commands ask of the rest of the app. Defaults do nothing (or answer no), so parts of
// the instrument not built yet simply do not take their tags.
class DispatchHost {
public:
    virtual ~DispatchHost() = default;
    // The engine.
    virtual void setPlaying(bool) {}
    virtual void setCountIn(bool) {}
    virtual void stopPlayback() {}
    virtual void setRecording(bool) {}
    virtual void setMetronome(bool) {}
    virtual void restartAudio() {}
    // The Note control: chord input off (the note editor keeps the one flag).
    virtual void chordInputOff() {}
    // The views.
    virtual void refresh() {}
    virtual void beep() {}
    // A hint at the control under the tag; kind 0 information, 1 a problem.
    virtual void hint(const std::string&, int, int) {}
    virtual void rollHint(const std::string&, int) {}
    virtual void focusRoll() {}
    // A text editor has the keys and takes the undo itself; true when it did.
    virtual bool textUndo(bool) { return false; }
    // The handlers of the arranger, sampler, expression fields, note editor and sound panel, in
    // that order; true when one took the action.
    virtual bool handle(const ActionSender&) { return false; }
    // The Draft session.
    virtual void leaveMode() {}
    virtual bool modeAction(const ActionSender&) { return false; }
    virtual bool modeOwnsTag(int) { return false; }
    virtual void suspendSession() {}
    virtual void resumeSession() {}
    virtual void toggleDraftPanel(int) {}
    virtual void closeDraftPanel() {}
    virtual void rollComposer() {}
    virtual void phraseRecord() {}
    virtual void openPhrase() {}
    // The sound browser: open, and whether a sound was auditioned in it.
    virtual bool browserOpen() const { return false; }
    virtual bool browserAuditioned() const { return false; }
    virtual void closeBrowser(bool) {}
    // The roll's operation, step entry, knob recording and automation touches.
    virtual void cancelOperation() {}
    virtual void latchStepForControl() {}
    virtual void cancelScrubLabels() {}
    virtual void stopKnobRecording() {}
    virtual void clearTouches() {}
    virtual void endMap() {}
    virtual void playheadParked() {}
    virtual void leaveStep() {}
    virtual void syncLoop() {}
    virtual bool recordNotes() const { return true; }
    // Documents.
    virtual void newSong() {}
    virtual void openSong() {}
    virtual void saveSong() {}
    virtual void exportSong() {}
    virtual void loadExample(int) {}
    virtual void showHelp() {}
    // Rows, buses and Moves.
    virtual void wantOpenRowInView() {}
    virtual void openBus(int) {}
    virtual void busClosed() {}
    virtual std::string busTitle(int bus) const;
    virtual void openMove(int) {}
    virtual void addMove() {}
    virtual void setMoveType(int) {}
    virtual void removeMove(int) {}
    virtual void installAgentCli() {}
    virtual void setUpAgents() {}
    virtual void toggleOutput() {}
    // Typed values: the parameter a knob shows, turning it, and a Macro's own entry.
    virtual int parameterCode(int) { return -1; }
    virtual void setParameter(int, double) {}
    virtual void typeMacro(int, const std::string&, int) {}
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
