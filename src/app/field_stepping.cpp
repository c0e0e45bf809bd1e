// Arrow stepping of the fields and caption drags: each drag event starts again from the drag's
// snapshot and applies the whole distance, so the value follows the pointer without drift.
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/note_fields.h"
#include "app/typed_values.h"
#include "model/arena.h"
#include "sound/knobs.h"

namespace kelvo::app {

namespace {

// Natural logs of high/low for the logarithmic ranges below, so log(v / low) divided by one runs
// from 0 to 1. The range 20 to 20000 has the ratio 1000.
constexpr double kLn1000 = 6.907755278982137, kLn5000 = 8.517193191416238, kLn500 = 6.214608098422191;
constexpr double kLn800 = 6.684611727667927, kLn3000 = 8.006367567650246;

struct OwnStep {
    double low, high, step, large;
};

// Own codes below 70: range, step and large factor.
OwnStep ownStep(int code) {
    switch (code) {
        case 0: return {-24, 24, 1, 12};
        case 11: return {20, 20000, 10, 10};
        case 13: return {0.001, 5, 0.001, 10};
        case 14: return {0.01, 5, 0.001, 10};
        case 16: return {0.01, 8, 0.001, 10};
        case 17:
        case 41: return {-1, 1, 0.01, 10};
        case 18: return {0.01, 30, 0.1, 10};
        case 22: return {0, 3, 1, 1};
        default: return {0, 1, 0.01, 10};
    }
}

// Maps a raw value to 0..1 over the range ownStep gives for the same code, so the two switches
// must change together. The logs have no guard: the caller clamps v first. For code 11, 200 gives
// ln 10 / ln 1000, a third of the travel.
double ownPosition(int code, double v) {
    switch (code) {
        case 0: return (v + 24) / 48;
        case 11: return std::log(v / 20) / kLn1000;
        case 13: return std::log(v / 0.001) / kLn5000;
        case 14: return std::log(v / 0.01) / kLn500;
        case 16: return std::log(v / 0.01) / kLn800;
        case 17:
        case 41: return (v + 1) / 2;
        case 18: return std::log(v / 0.01) / kLn3000;
        case 22: return v / 3;
        default: return v;
    }
}

// Codes 70..77, the timbre envelope, voice mode and glide.
OwnStep timbreStep(int code) {
    switch (code) {
        case 70: return {0.001, 5, 0.001, 10};
        case 71: return {0.01, 5, 0.001, 10};
        case 73: return {0.01, 8, 0.001, 10};
        case 74: return {0, 3, 1, 1};
        case 75: return {0, 5, 0.01, 10};
        case 77: return {-1, 1, 0.01, 10};
        default: return {0, 1, 0.01, 10};
    }
}

}  // namespace

// Lengths are in 1/256 Step and a unit is a tenth of a Step, or a whole Step when large. Stepping
// happens in decimal so that rounding does not pile up: 256 reads as 1000 thousandths, goes to
// 1100 and returns 282; 282 reads back as 1100, not 1102, and the next step gives 307.
int stepNoteLength(int length, int units, bool large) {
    const long long a = std::max(length, 1);
    // Zero units must not snap the length, so it is only limited to 1..65535.
    if (units == 0) return int(std::min<long long>(a, 65535));
    // The length as thousandths of a Step, at the coarsest precision that reads back exactly.
    long long t = -1;
    for (const long long per : {1LL, 10LL, 100LL, 1000LL}) {
        const long long k = (a * per * 2 + 256) / 512;  // nearest count of 1/per Steps
        // Turns k back into 1/256 Steps, rounded; a precision is accepted only if this gives the
        // very length that came in.
        if ((k * 256 * 2 + per) / (2 * per) == a) {
            t = k * (1000 / per);
            break;
        }
    }
    if (t < 0) t = (a * 1000 + 128) / 256;
    const long long e = t + (large ? 1000LL : 100LL) * units;
    if (e < 1) return 1;
    // 65535, the longest length, is about 255.996 Steps, so anything past this bound goes straight
    // to it.
    if (e > 255998) return 65535;
    if (e == 1) return 1;
    return int(std::clamp<long long>((e * 256 + 500) / 1000, 1, 65535));
}

// Position 0..1 for the timbreStep codes, with the same ranges. Values under a logarithmic range's
// low end count as the low end, which keeps the log defined; nothing limits the top here.
double curveNormalized(int code, double v) {
    switch (code) {
        case 70: return std::log(std::max(v, 0.001) / 0.001) / kLn5000;
        case 71: return std::log(std::max(v, 0.01) / 0.01) / kLn500;
        case 73: return std::log(std::max(v, 0.01) / 0.01) / kLn800;
        case 74: return v / 3;
        case 75: return v / 5;
        case 77: return (v + 1) / 2;
        default: return v;
    }
}

// Logarithmic travel needs a low end above 0; otherwise the knob falls back to linear. With a
// range of 100 to 1600, 400 sits at log2(4) / log2(16) = 0.5. Only the logarithmic branch clamps
// v.
double draftKnobPosition(const DraftStepping& knob, double v) {
    if (knob.logarithmic && knob.low > 0 && knob.high > knob.low) {
        const double c = std::clamp(v, knob.low, knob.high);
        return (std::log2(c) - std::log2(knob.low)) / (std::log2(knob.high) - std::log2(knob.low));
    }
    // An empty range would divide by zero below.
    if (!(knob.high > knob.low)) return 0;
    return (v - knob.low) / (knob.high - knob.low);
}

// One arrow press: commits what was typed, then makes the step as an edit of its own. Draft fields
// belong to the open mode and so stay outside beginEdit and endEdit.
void NoteFields::stepField(int tag, int direction, bool large) {
    if (!host_.fieldEnabled(tag) || tag == field::kProjectName) return;
    const std::string text = host_.fieldText(tag);
    const std::optional<std::string> presented = host_.fieldPresentedText(tag);
    // Text that differs from the presented value is typing not yet applied. It goes in first so
    // the step starts from it; invalid text stops the step with a hint.
    if (!text.empty() && presented && text != *presented) {
        if (!validFieldDraft(text, tag)) {
            host_.fieldHint(tag, "Enter a valid value before adjusting", 1);
            host_.refresh();
            return;
        }
        host_.applyFieldText(tag, text);
    }
    if (!isDraftField(tag)) {
        host_.cancelRollGesture();
        state_.beginEdit();
        adjustField(tag, direction, large);
        state_.endEdit();
    } else if (host_.modeActive()) {
        adjustField(tag, direction, large);
    } else {
        return;
    }
    host_.refreshActiveField(tag);
}

// Shared by arrows and drags. The order of the tests matters: tag 800 is also knob slot 0, so the
// threshold must be tried before the knob fields. Fractions are dropped toward zero in u, while
// draft, feel, knob and length fields get the units as they came.
void NoteFields::adjustField(int tag, double units, bool large) {
    const int u = int(std::trunc(units));
    Project& project = state_.project;
    if (isDraftField(tag)) {
        if (host_.modeActive()) adjustDraftKnob(tag, units, large);
        return;
    }
    if (isFeelField(tag)) {
        adjustFeel(tag - field::kNudge, units, large);
        return;
    }
    if (tag == 800 && host_.thresholdKnob()) {
        host_.adjustThreshold(u, large);
        return;
    }
    if (isKnobField(tag)) {
        adjustKnobField(tag, units, large);
        return;
    }
    switch (tag) {
        case field::kLoop: host_.setLoopLength(u * (large ? 16 : 1), true); return;
        case field::kBpm:
            project.bpm = float(std::clamp(double(project.bpm) + u * (large ? 10 : 1), 40.0, 240.0));
            state_.changed();
            return;
        case field::kSwing:
            project.swing = float(std::clamp(double(project.swing) + u * (large ? 0.01 : 0.001), 0.5, 0.75));
            state_.changed();
            return;
        case field::kMaster:
            project.master = float(std::clamp(double(project.master) + u * (large ? 0.1 : 0.01), 0.0, 1.0));
            state_.changed();
            return;
        case field::kVelocity: {
            const int d = u * (large ? 10 : 1);
            // With no target notes the step changes the entry velocity instead of the Pattern;
            // length and pitch follow the same rule.
            if (targetCount() == 0) {
                state_.velocity = std::clamp(state_.velocity + d, 1, 127);
                host_.editResult(edit::Result::unchanged());
                return;
            }
            host_.editResult(state_.editor.velocity(project, d, scrubEach));
            return;
        }
        case field::kLength: adjustLength(units, large); return;
        case field::kPitch: adjustPitch(u, large); return;
        case field::kStart: adjustStart(u, large); return;
        default: return;
    }
}

void NoteFields::adjustLength(double units, bool large) {
    const int u = int(std::trunc(units));
    if (drums()) {
        host_.fieldHint(field::kLength, "Drum hits have no length", 1);
        return;
    }
    if (targetCount() == 0) {
        // entryLength counts Steps as a fraction while stepNoteLength wants 1/256 Steps: 1.5 goes
        // in as 384.
        const int entry = int(std::clamp(std::round(state_.entryLength * 256), 1.0, 65535.0));
        state_.entryLength = stepNoteLength(entry, u, large) / 256.0;
        host_.editResult(edit::Result::unchanged());
        return;
    }
    // The new length is worked out for the shortest target note, and the difference is what resize
    // gets. If the shortest is 256 and steps to 282, resize receives 26.
    const int shortest = editorStats(2).low;
    const int next = stepNoteLength(shortest, u, large);
    const edit::Result result = state_.editor.resize(state_.project, next - shortest, scrubEach);
    if (result.ok && result.changed) host_.rememberDrawLength(next);
    host_.editResult(result);
}

// On Drums the value is a pad from 0 to 7 and large makes no difference; elsewhere large is an
// octave. state_.pad is brought back in line with currentPitch after either path.
void NoteFields::adjustPitch(int u, bool large) {
    const bool drum = drums();
    const int k = large && !drum ? 12 : 1;
    const int top = drum ? 7 : 127;
    if (targetCount() == 0) {
        state_.currentPitch = std::clamp(state_.currentPitch + u * k, 0, top);
        if (drum) state_.pad = state_.currentPitch;
        host_.editResult(edit::Result::unchanged());
        return;
    }
    int d = u * k;
    if (scrubEach) {
        const NoteStats pitches = editorStats(1);
        // Holds the whole group inside the range by its lowest and highest notes: with a top of
        // 127 and a highest note of 120, a move of 12 becomes 7.
        d = std::clamp(d, -pitches.low, top - pitches.high);
        if (d == 0) return;
    }
    host_.editResult(state_.editor.move(state_.project, 0, d, false, edit::Collision::Refuse));
    if (drum) state_.pad = state_.currentPitch;
}

// Moves the target notes, or without any, the selected range, or failing that the cursor. Large is
// four Steps.
void NoteFields::adjustStart(int u, bool large) {
    int d = u * (large ? 4 : 1);
    edit::Editor& editor = state_.editor;
    if (targetCount() == 0) {
        if (editor.state.range) {
            host_.editResult(editor.move(state_.project, d, 0, false, edit::Collision::Refuse));
            return;
        }
        // Called before the cursor changes, while the host can still see the old position.
        host_.takeWriteStep();
        editor.state.cursor = std::clamp(editor.state.cursor + d, 0, state_.patternSteps() - 1);
        host_.setWriteMoved();
        host_.editResult(edit::Result::unchanged());
        return;
    }
    if (scrubEach) {
        const NoteStats steps = editorStats(0);
        // With 16 Steps and the last note on 14, a move of 4 becomes 1.
        d = std::clamp(d, -steps.low, state_.patternSteps() - 1 - steps.high);
        if (d == 0) return;
    }
    host_.editResult(editor.move(state_.project, d, 0, false, edit::Collision::Refuse));
}

// Whichever branch applies, the host is handed a position from 0 to 1, not the raw value. A
// negative code means the slot has nothing to adjust.
void NoteFields::adjustKnobField(int tag, double units, bool large) {
    const int slot = tag - 800;
    const int code = host_.parameterCode(slot);
    if (code < 0) return;
    // A drag passes its whole distance every time, so it must count from the raw value it began
    // with; an arrow counts from the current one.
    const double r = fieldScrubbing && fieldScrubTag == tag ? fieldStartMacroRaw : host_.rawValue(code);
    const double u = std::trunc(units);
    double position = 0;
    if (const param::Info* row = knobs::registryInfo(code)) {
        const bool stepped = row->curve == param::Curve::INTEGER || row->curve == param::Curve::OPTIONS;
        // Integer and option parameters move one whole value per unit, large or not: a range of 0
        // to 4 gives 0.25. Others move 1% of the travel, or 10% when large.
        const double unit = stepped ? 1.0 / std::max(double(row->max) - row->min, 1.0) : large ? 0.1 : 0.01;
        position = std::clamp(param::toNormalized(*row, float(r)) + u * unit, 0.0, 1.0);
    } else if (code < 70) {
        const OwnStep s = ownStep(code);
        // Steps in raw units first and converts after. For code 11 at 1000, one large unit gives
        // 1100, position about 0.58.
        position = ownPosition(code, std::clamp(r + u * s.step * (large ? s.large : 1), s.low, s.high));
    } else if (code <= 77) {
        const OwnStep s = timbreStep(code);
        position = curveNormalized(code, std::clamp(r + u * s.step * (large ? s.large : 1), s.low, s.high));
    } else {
        position = std::clamp(r + u * 0.01 * (large ? 10 : 1), 0.0, 1.0);
    }
    host_.setParameter(slot, position);
}

void NoteFields::adjustDraftKnob(int tag, double units, bool large) {
    const int index = tag - field::kFirstDraft;
    const DraftStepping knob = host_.modeKnob(index);
    const bool dragging = fieldScrubbing && fieldScrubTag == tag;
    const double r = dragging ? fieldStartMacroRaw : host_.rawValue(90 + index);
    double u = units;
    // The divisor slows drags only: 7 units with a divisor of 3 make 2 steps, while an arrow press
    // keeps its full step.
    if (dragging && knob.divisor > 1) u = std::trunc(u / knob.divisor);
    const double v = std::clamp(r + u * (large ? knob.large : 1) * knob.step, knob.low, knob.high);
    host_.setModeParameter(index, draftKnobPosition(knob, v));
}

void NoteFields::beginFieldScrub(int tag) {
    if (isDraftField(tag)) {
        if (!host_.modeActive()) return;
        host_.focusRoll();
        fieldScrubTag = tag;
        fieldStartMacroRaw = host_.rawValue(90 + tag - field::kFirstDraft);
        fieldScrubbing = true;
        return;
    }
    // The session is closed and the roll's gesture cancelled before beginEdit opens the drag's
    // edit, so neither falls inside it.
    if (state_.modeActive || state_.modeOpening) host_.closeSession();
    host_.latchStepForControl();
    host_.focusRoll();
    host_.cancelRollGesture();
    fieldScrubTag = tag;
    if (tag == 800 && host_.thresholdKnob()) fieldStartMacroRaw = host_.recordThreshold();
    else if (isKnobField(tag)) fieldStartMacroRaw = host_.rawValue(host_.parameterCode(tag - 800));
    else fieldStartMacroRaw = 0;
    // These entry values are kept apart because restoreDragStart takes only the project and editor
    // state from the history entry.
    fieldStartPitch = state_.currentPitch;
    fieldStartVelocity = state_.velocity;
    fieldStartLength = state_.entryLength;
    fieldScrubbing = true;
    state_.beginEdit();
}

// Puts everything back to where the drag began, ready for the full distance to be applied again.
// It reads the top of the undo stack, so the caller must have checked that the stack is not empty.
void NoteFields::restoreDragStart() {
    ControllerState& s = state_;
    // What a recording touch wrote during the drag survives the restore.
    const int row = s.touchTrack;
    const bool keepLanes = s.touchActive && row >= 0 && row <= 18;
    struct KeptLane {
        AutomationLane lane;
        std::vector<LanePoint> points;
    };
    std::vector<KeptLane> kept;
    if (keepLanes) {
        for (int k = 0; k < 8; ++k) {
            const int lane = row * 8 + k;
            KeptLane copy{s.project.lanes[std::size_t(lane)], {}};
            // A row owns eight consecutive lanes, row 2 having 16 to 23. Their points are copied
            // out now because the assignment below replaces the whole project.
            const auto [first, last] = lanePoints(s.project, lane);
            for (int i = first; i < last; ++i) copy.points.push_back(s.project.lanePoints[std::size_t(i)]);
            kept.push_back(std::move(copy));
        }
    }
    const HistoryEntry& start = s.undoStack.back();
    s.project = start.project;
    if (keepLanes) {
        for (int k = 0; k < 8; ++k) {
            const int lane = row * 8 + k;
            const KeptLane& copy = kept[std::size_t(k)];
            setLanePoints(s.project, lane, copy.points.data(), int(copy.points.size()));
            s.project.lanes[std::size_t(lane)].enabled = copy.lane.enabled;
            s.project.lanes[std::size_t(lane)].target = copy.lane.target;
        }
    }
    s.editor.state = start.editor;
    s.currentPitch = fieldStartPitch;
    s.velocity = fieldStartVelocity;
    s.entryLength = fieldStartLength;
}

void NoteFields::previewFieldScrub(int tag, double offset, bool shift) {
    // Four units of offset make one step, cut toward zero: 11 gives 2 and -3 gives 0, so there is
    // a small dead zone around the start.
    const double units = std::trunc(offset / 4);
    if (isDraftField(tag)) {
        // Needs no restore, since adjustDraftKnob counts from the raw value saved at the start.
        if (fieldScrubbing && fieldScrubTag == tag) adjustField(tag, units, shift);
        return;
    }
    if (!fieldScrubbing || fieldScrubTag != tag || !state_.gesture || state_.undoStack.empty()) return;
    restoreDragStart();
    // Set even at zero units: dragging back to the start changes the project through the restore
    // alone.
    state_.pendingSubmit = true;
    adjustField(tag, units, shift);
}

// Does nothing when no drag is running, so a second call cannot end the edit twice.
void NoteFields::endFieldScrub() {
    if (!fieldScrubbing) return;
    fieldScrubbing = false;
    if (!isDraftField(fieldScrubTag)) state_.endEdit();
}

void NoteFields::cancelFieldScrub() {
    if (!fieldScrubbing) return;
    if (isDraftField(fieldScrubTag)) {
        fieldScrubbing = false;
        host_.cancelScrubLabels();
        const int index = fieldScrubTag - field::kFirstDraft;
        // No edit was opened for a draft drag, so its start value is sent back to the mode as a
        // knob position.
        host_.setModeParameter(index, draftKnobPosition(host_.modeKnob(index), fieldStartMacroRaw));
        return;
    }
    state_.currentPitch = fieldStartPitch;
    state_.velocity = fieldStartVelocity;
    state_.entryLength = fieldStartLength;
    // The roll's cancel puts the snapshot back; without a roll the drag's own snapshot is dropped.
    state_.cancelGesture();
    fieldScrubbing = false;
    host_.cancelScrubLabels();
    host_.refresh();
}

}  // namespace kelvo::app
