/*
 * Turns knob moves into target amounts of one Macro for as long as a session lasts. Starting a
 * session copies the Project and editor state, notes the undo depth and touches the Macro at full
 * value; after that mapCode works out an amount for each knob turned. Ending it drops the undo
 * steps recorded since the mark and puts the saved copy in their place if the Project differs.
 * ControllerState's mapMacro doubles as the session flag, so the key handler, the toggle and the
 * refresh check can all close a session through endMap.
 */
#include "app/map_mode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "app/macro_values.h"
#include "model/sound_rules.h"
#include "model/targets.h"
#include "sound/knobs.h"
#include "sound/macros.h"

namespace kelvo::app {

namespace {

// Adding a Macro index gives its automation target; the touch set at the start and the one
// released at the end must use the same sum.
constexpr int kTouchTarget = automation::kFirstMacroTarget;

std::string plural(int n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

}  // namespace

float MapHost::ownValue(const ControllerState& state, int code) const {
    return knobs::trackValue(state.project, state.track, state.pad, code);
}

MapMode::MapMode(ControllerState& state, MapHost& host, const MacroValues& macros, MacroOpen& open)
    : state_(state), host_(host), macros_(macros), open_(open) {}

void MapMode::toggleMap(int macro) {
    // The same Macro again closes the session; another one goes to beginMap, which closes the
    // running session before it starts its own.
    if (mapping() && state_.mapMacro == macro) endMap();
    else beginMap(macro, false);
}

void MapMode::beginMap(int m, bool heldDown) {
    if (state_.bus >= 0) {
        host_.panelHint("Send effects and the Master have no Macros", 1);
        return;
    }
    const int t = std::clamp(state_.track, 0, kMaxTracks - 1);
    if (m < 0 || m >= state_.project.tracks[std::size_t(t)].macroCount) return;
    // Runs before the refusals below, so the earlier session is closed even when the new one is
    // then turned down.
    if (mapping()) endMap();
    const int anchor = knobs::kFirstMacroCode + m;
    if (state_.modeActive || state_.modeOpening) {
        host_.mapHint("Map waits for the Draft panel: close it first (its Draft goes in)", anchor, 1);
        return;
    }
    if (host_.knobsRecording()) {
        host_.mapHint("Map waits while \u25cf records knobs", anchor, 1);
        return;
    }
    // Cancelled before the mark and the copy are taken, so both describe the state without the
    // unfinished gesture.
    if (state_.gesture) host_.cancelRollGesture();
    state_.mapMacro = m;
    state_.mapTrack = t;
    // The depth endMap cuts back to. With 5 steps here and 3 more recorded while mapping, endMap
    // pops 8 down to 5 and pushes one, leaving 6.
    state_.mapMark = state_.undoStack.size();
    held = heldDown;
    before_ = std::make_unique<HistoryEntry>();  // draws a fresh serial
    before_->project = state_.project;
    before_->editor = state_.editor.state;
    host_.setTouch(t, kTouchTarget + m, 1.0f);
    host_.setCurrentKnob(anchor);
    host_.refresh();
    const std::string name = macros::name(state_.project.tracks[std::size_t(t)], m);
    host_.mapHint("Map " + name + " \u00b7 turn knobs to where they belong at 100 % \u00b7 " +
                      (heldDown ? "let go of C to finish" : "\u26d3 or Esc finishes"),
                  anchor, 0);
}

// Solves backwards from the value the knob was turned to: it takes the knob's own value and what
// the other Macros add, and stores the amount this Macro needs to cover the rest at full travel.
void MapMode::mapCode(int code, float value) {
    if (!mapping()) return;
    const int m = state_.mapMacro;
    const int t = state_.mapTrack;
    const Track& track = state_.project.tracks[std::size_t(t)];
    const std::string name = macros::name(track, m);
    if (knobs::isMacroCode(code)) {
        host_.mapHint(code == knobs::kFirstMacroCode + m
                          ? name + " plays at 100 % while it maps \u00b7 turn the knobs it should move"
                          : std::string("A Macro cannot move another Macro"),
                      code, 1);
        host_.refresh();
        return;
    }
    int pad = 0;
    const param::Info* info = macros_.macroTargetInfo(code, &pad);
    if (!info) {
        const param::Info* row = knobs::infoOf(code);
        host_.mapHint(std::string(row ? row->label : "This") +
                          " cannot be a Macro target \u00b7 a Macro moves the sound's continuous values and the Sends",
                      code, 1);
        host_.refresh();
        return;
    }
    std::array<float, kMaxMacros> values = macros_.macroValuesNow();
    // The sum below must see this Macro at full value whatever macroValuesNow reports for it.
    values[std::size_t(m)] = 1.0f;
    const Macro& macro = track.macros[std::size_t(m)];
    const MacroTarget* found = nullptr;
    for (int k = 0; k < std::min<int>(macro.targetCount, kMaxMacroTargets); ++k)
        if (macro.targets[std::size_t(k)].param == info->id && macro.targets[std::size_t(k)].pad == pad)
            found = &macro.targets[std::size_t(k)];
    // A knob not yet mapped starts with amount 0 over the full 0 to 1 range; an existing target
    // keeps its range and only its amount is solved again.
    const float a = found ? found->amount : 0, d = found ? found->amountDown : 0;
    const float from = found ? found->from : 0, to = found ? found->to : 1;
    const float own = host_.ownValue(state_, code);
    // The total offset includes this Macro's present share, which has to come out first. If all
    // Macros add 0.5 and this target travels 0.3, the others account for 0.2.
    const float others =
        macros::offsetOf(track, info->id, pad, values) - (found ? macros::travel(a, d, from, to, 1.0f) : 0.0f);
    const float amount = macros::amountFor(*info, own, others, value);
    if (std::fabs(amount) >= 0.0001f) {
        // A down amount that is not the exact mirror of the up amount is carried over. With 0.4
        // up, -0.4 down is passed as NaN, while -0.1 is passed as it is.
        const float down = found && d != -a ? d : std::numeric_limits<float>::quiet_NaN();
        std::string message;
        if (macros::map(state_.project, t, m, *info, pad, amount, down, from, to, message)) {
            state_.changed();
        } else {
            host_.mapHint(message, code, 1);
            host_.refresh();
        }
        return;
    }
    // An amount this near zero means the knob sits where it would be without this Macro, so an
    // existing target is removed instead of being kept at nothing.
    if (found) macros::unmap(state_.project, t, m, *info, pad);
    state_.changed();
}

void MapMode::endMap() {
    // mapEnding stops a second entry while endEdit below runs with mapMacro still set; check tests
    // the same flag.
    if (!mapping() || state_.mapEnding) return;
    state_.mapEnding = true;
    if (state_.gesture) state_.endEdit();
    const int m = state_.mapMacro, t = state_.mapTrack;
    state_.mapMacro = -1;
    held = false;
    host_.releaseTouch(t, kTouchTarget + m);
    const Track& had = before_->project.tracks[std::size_t(t)];
    const int beforeCount = m < had.macroCount ? had.macros[std::size_t(m)].targetCount : 0;
    // A bytewise comparison sees what lies inside the Project object itself; a member owning heap
    // memory would be compared by its pointer, not its contents.
    const bool changed = std::memcmp(&state_.project, &before_->project, sizeof(Project)) != 0;
    // Every step recorded while mapping gives way to the one step of the whole mapping.
    while (state_.undoStack.size() > state_.mapMark) state_.undoStack.pop_back();
    state_.mapMark = ControllerState::kNoMark;
    if (changed) {
        // The saved entry is moved out here, so whatever is read through `had` must be read above
        // this line.
        state_.undoStack.push_back(std::move(*before_));
        state_.redoStack.clear();
        state_.dirty = true;
    }
    while (state_.undoStack.size() > kUndoLimit) state_.undoStack.pop_front();
    before_.reset();
    state_.mapEnding = false;
    const Track& now = state_.project.tracks[std::size_t(t)];
    // The Macro may be what disappeared and ended the session, in which case there is no name or
    // target count left to report.
    if (m >= now.macroCount) {
        host_.refresh();
        return;
    }
    const std::string name = macros::name(now, m);
    const int count = now.macros[std::size_t(m)].targetCount;
    if (changed && count > 0) open_.insert({t, name});
    host_.refresh();
    if (changed) {
        std::string text = name + " moves " + plural(count, "parameter");
        // Going from 2 targets to 5 adds "(+3)"; re-tuning or removing targets adds nothing.
        if (count - beforeCount >= 1) text += " (+" + std::to_string(count - beforeCount) + ")";
        host_.mapHint(text, knobs::kFirstMacroCode + m, 2);
    } else {
        host_.mapHint(name + ": nothing mapped", knobs::kFirstMacroCode + m, 0);
    }
}

// Prefers the Macro whose knob is current, then a Track's sole Macro; with several and none
// current it gives -1, as the choice would be a guess.
int MapMode::heldMapMacro() const {
    const Track& track = state_.project.tracks[std::size_t(std::clamp(state_.track, 0, kMaxTracks - 1))];
    const int current = host_.currentKnob();
    if (knobs::isMacroCode(current) && current - knobs::kFirstMacroCode < track.macroCount)
        return current - knobs::kFirstMacroCode;
    return track.macroCount == 1 ? 0 : -1;
}

bool MapMode::macroKey(const MapKey& key) {
    if (key.key == MapKey::Escape && key.down && mapping()) {
        endMap();
        return true;
    }
    if (key.key != MapKey::C) return false;
    if (!key.down) {
        // Letting go of C ends a session that holding C began; one opened by the toggle stays open
        // and the key-up is passed on.
        if (!mapping() || !held) return false;
        endMap();
        return true;
    }
    if (key.modifiers || key.typing) return false;
    // Key repeats while C is held are swallowed, so they neither restart the session nor reach
    // another handler.
    if (key.repeat || mapping()) return true;
    if (state_.bus >= 0) {
        host_.panelHint("Send effects and the Master have no Macros", 1);
    } else if (const int m = heldMapMacro(); m >= 0) {
        beginMap(m, true);
    } else {
        const Track& track = state_.project.tracks[std::size_t(std::clamp(state_.track, 0, kMaxTracks - 1))];
        host_.panelHint(track.macroCount > 0 ? "Touch a Macro, then hold C and turn the knobs it should move"
                                             : "No Macros yet \u00b7 \u00ab+ Macro\u00bb under the Pins makes one",
                        1);
    }
    return true;
}

void MapMode::check() {
    if (!mapping() || state_.mapEnding) return;
    const int t = state_.track;
    // The Track is compared with mapTrack first, so the Macro count is looked up only for the
    // Track that beginMap clamped into range.
    if (state_.bus >= 0 || t != state_.mapTrack || state_.mapMacro >= state_.project.tracks[std::size_t(t)].macroCount)
        endMap();
}

}  // namespace kelvo::app
