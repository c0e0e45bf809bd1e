// The note and parameter fields without the window: which typed texts they accept, their tips and
// step lines, typed commits of the note and Feel fields, the Feel operations, arrow stepping and
// caption drags. Every note edit goes through the note editor inside one edit transaction.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/controller_state.h"
#include "edit/editor.h"
#include "edit/result.h"

namespace kelvo::app {

namespace field {
inline constexpr int kBpm = 710, kSwing = 711, kVelocity = 712, kLength = 713, kPitch = 714;
inline constexpr int kProjectName = 715, kMaster = 716, kStart = 919, kLoop = 2130;
inline constexpr int kNudge = 2720, kChance = 2721, kRatchet = 2722, kSlide = 2730, kAccent = 2731;
inline constexpr int kFirstDraft = 3300, kLastDraft = 3303;
}  // namespace field

// 800..803 the top knobs, 3000..3255 the parameter list's rows, 3272..3299 the Pins.
bool isKnobField(int tag);
bool isDraftField(int tag);
bool isFeelField(int tag);
// 712, 713, 714, 919 and the three Feel fields.
bool isNoteField(int tag);

// A length in 1/256 Step as Steps with the fewest decimals that read back: 192 "0.75", 85 "0.332".
std::string lengthStepsText(int length);
// One arrow step of a length (1/256 Step): 0.1 Step, a whole Step when large; 1..65535.
int stepNoteLength(int length, int units, bool large);
// The knob position of an own code's value on its curve (the timbre envelope, voice mode, glide).
double curveNormalized(int code, double value);
// A typed length in Steps as stored: round(× 256), never below 1/256 Step.
int storedLength(double steps);

// The lowest and highest of one attribute among the targeted notes and how many there are.
struct NoteStats {
    int low = 0, high = 0, count = 0;
};

// A Draft knob's stepping, as its session describes it.
struct DraftStepping {
    double low = 0, high = 1, step = 0.01, large = 10, divisor = 1;
    bool logarithmic = false;
};
// The knob position of a Draft knob value: log2 between the ends on logarithmic knobs.
double draftKnobPosition(const DraftStepping& knob, double value);

// What the fields ask of the rest of the controller.
class FieldHost {
public:
    virtual ~FieldHost() = default;
    // Knobs and their parameters.
    virtual int parameterCode(int knob) const = 0;
    virtual std::string parameterName(int knob) const = 0;
    virtual std::string parameterMeaning(int knob) const = 0;
    virtual float rawValue(int code) const = 0;
    virtual void setParameter(int knob, double position) = 0;
    // The first top knob as the sampler recorder's THRESHOLD.
    virtual bool thresholdKnob() const = 0;
    virtual bool parseThreshold(std::string_view, float&) const = 0;
    virtual float recordThreshold() const = 0;
    virtual void adjustThreshold(int units, bool large) = 0;
    // The Draft session and its knobs.
    virtual bool modeActive() const = 0;
    virtual int draftPanel() const = 0;  // 0 none, 1 Idea, 2 Voice
    virtual bool modeFieldValue(int tag, std::string_view) const = 0;
    virtual DraftStepping modeKnob(int index) const = 0;
    virtual void setModeParameter(int index, double position) = 0;
    virtual void closeSession() = 0;
    // A caption's own text.
    virtual std::string captionText(int tag) const = 0;
    virtual bool lengthClipsChosen() const = 0;
    virtual void setLoopLength(int steps, bool relative) = 0;
    // The write cursor and the roll.
    virtual bool cursorPlaced() const = 0;
    virtual void takeWriteStep() = 0;
    virtual void setWriteMoved() = 0;
    virtual void cancelRollGesture() = 0;
    virtual void latchStepForControl() = 0;
    virtual void focusRoll() = 0;
    virtual void rememberDrawLength(int length) = 0;
    // Step entry at the write cursor is on; Follow off; the written notes kept in view.
    virtual bool stepEntry() const = 0;
    virtual void followOff() = 0;
    virtual void fitInsertedNotes(int step) = 0;
    virtual void pastePreviewOff() = 0;
    virtual void auditionSelection() = 0;
    // Reports.
    virtual void editResult(const edit::Result&) = 0;
    virtual void fieldHint(int tag, const std::string& text, int kind) = 0;
    virtual void rollHint(const std::string& text, int kind) = 0;
    virtual std::string busTitle(int bus) const = 0;
    virtual void beep() = 0;
    virtual void refresh() = 0;
    virtual void redrawCell(int tag) = 0;
    // The field controls: enabled, the text shown (the field editor's while typing), the text it
    // showed when it took focus, and putting a text in and applying it.
    virtual bool fieldEnabled(int tag) const = 0;
    virtual std::string fieldText(int tag) const = 0;
    virtual std::optional<std::string> fieldPresentedText(int tag) const = 0;
    virtual void applyFieldText(int tag, const std::string& text) = 0;
    virtual void refreshActiveField(int tag) = 0;
    // The caption labels: every running drag of theirs is cancelled.
    virtual void cancelScrubLabels() = 0;
};

class NoteFields {
public:
    NoteFields(ControllerState& state, FieldHost& host) : state_(state), host_(host) {}

    // Typing rules and texts.
    bool fieldUsesSeparator(int tag) const;
    bool validFieldDraft(std::string_view text, int tag) const;
    std::string fieldHint(int tag) const;
    std::string fieldSteps(int tag) const;

    // The targeted notes: how many, and one attribute's range (0 Step, 1 pitch, 2 length, 3 velocity).
    bool drums() const;
    int targetCount() const;
    NoteStats editorStats(int attribute) const;

    // A typed value applied: the note fields 712, 713, 714, 919 and the Feel fields.
    void commitNoteField(int tag, std::string_view text);
    void commitFeelField(int index, std::string_view text);

    // The Feel values of the targeted notes (0 NUDGE, 1 CHANCE, 2 RATCHET).
    edit::Editor::FeelRange feelStats(int index) const;
    std::string feelReading(int index) const;
    edit::Result setFeel(int index, int value, bool relative);
    void adjustFeel(int index, double units, bool large);
    void resetFeel(int index);

    // Arrow keys and caption drags.
    void stepField(int tag, int direction, bool large);
    void adjustField(int tag, double units, bool large);
    void beginFieldScrub(int tag);
    void previewFieldScrub(int tag, double offset, bool shift);
    void endFieldScrub();
    void cancelFieldScrub();

    // A caption drag (or a Note panel drag) and its start state.
    bool fieldScrubbing = false;
    int fieldScrubTag = 0;
    int fieldStartPitch = 48, fieldStartVelocity = 100;
    double fieldStartLength = 0.75;  // Steps
    float fieldStartMacroRaw = 0;
    // Set while a Note panel drag applies its change: every target moves by one amount kept in range.
    bool scrubEach = false;

    ControllerState& state() { return state_; }
    FieldHost& host() { return host_; }

private:
    void adjustKnobField(int tag, double units, bool large);
    void adjustDraftKnob(int tag, double units, bool large);
    void adjustLength(double units, bool large);
    void adjustPitch(int units, bool large);
    void adjustStart(int units, bool large);
    void restoreDragStart();

    ControllerState& state_;
    FieldHost& host_;
};

}  // namespace kelvo::app
