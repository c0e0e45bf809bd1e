/*
 * Turns a knob code into a parameter code and converts between stored values, 0..1 knob positions
 * and display text. Most methods first sort out the Draft knobs and the recorder threshold, which
 * have their own storage, and then work on the code from parameterCode, where a negative code
 * means nothing is behind the knob. Reading runs parameter or parameterReading, rawValue,
 * ownValue; writing runs setParameter, denormalize, applyCode. Both paths try Map mode, Note Locks
 * and live automation in that order before falling back to the Track's stored value, so a new
 * destination has to be added to both.
 */
#include "app/parameter_bridge.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/sentence_case.h"
#include "model/meanings.h"
#include "model/names.h"
#include "model/registry.h"
#include "model/sound_rules.h"
#include "model/targets.h"
#include "sound/knob_locks.h"
#include "sound/knobs.h"
#include "sound/layers.h"
#include "sound/paramlist.h"
#include "sound/pins.h"

namespace kelvo::app {

namespace {

bool isDraftKnob(int knob) { return knob >= kDraftKnobFirst && knob <= kDraftKnobLast; }
bool isTopKnob(int knob) { return knob >= 0 && knob <= 3; }

// Text beyond 63 characters is cut off; snprintf still terminates it.
std::string printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The own codes' curves: a log curve from its bottom, a line, or a line of whole values.
enum class Scale { LINEAR, LOG, LOG_FLOORED, WHOLE };
struct CodeRange {
    Scale scale;
    double low, high;  // in the parameter's own units
};

// Consulted by normalize and denormalize after the registry and the Macros have been ruled out. A
// code without a case of its own is treated as a plain 0..1 line.
CodeRange rangeOf(int code) {
    switch (code) {
        case 0: return {Scale::WHOLE, -24, 24};
        case 11: return {Scale::LOG, 20, 20000};
        case 13: return {Scale::LOG, 0.001, 5};
        case 14: return {Scale::LOG, 0.01, 5};
        case 16: return {Scale::LOG, 0.01, 8};
        case 18: return {Scale::LOG, 0.01, 30};
        // A timbre time under its bottom reads as the bottom, so the knob never sits below 0.
        case 70: return {Scale::LOG_FLOORED, 0.001, 5};
        case 71: return {Scale::LOG_FLOORED, 0.01, 5};
        case 73: return {Scale::LOG_FLOORED, 0.01, 8};
        case 17:
        case 41:
        case 77: return {Scale::LINEAR, -1, 1};
        case 74: return {Scale::WHOLE, 0, 3};
        case 75: return {Scale::LINEAR, 0, 5};
        default: return {Scale::LINEAR, 0, 1};
    }
}

}  // namespace

// Maps -60..0 dB onto 0..1, so -40 dB sits at 20/60, about 0.33. Levels between the off mark of
// -90 and -60 also land on 0, and the negated comparison sends NaN there too.
double thresholdPosition(float dB) {
    if (!(dB > kThresholdOff)) return 0;
    return std::clamp((double(dB) + 60) / 60, 0.0, 1.0);
}

// Position 0 gives the off mark of -90 rather than -60, so the bottom of the travel switches the
// threshold off. Above it the scale is a line: 0.5 gives -30 dB.
float thresholdOfPosition(double p) {
    if (!(p > 0)) return kThresholdOff;
    return float(std::min(p, 1.0) * 60 - 60);
}

// An empty or reversed range has no travel and gives 0, which also avoids a division by zero. The
// log curve needs a bottom above 0, otherwise the line is used. On a log range of 1..16 the value
// 4 sits at 2/4 = 0.5, while a line would put it at 0.2.
double draftPosition(const DraftKnob& knob, float value) {
    if (!(knob.max > knob.min)) return 0;
    if (knob.logarithmic && knob.min > 0) {
        const double v = std::clamp(double(value), double(knob.min), double(knob.max));
        return (std::log2(v) - std::log2(knob.min)) / (std::log2(knob.max) - std::log2(knob.min));
    }
    return std::clamp((double(value) - knob.min) / (double(knob.max) - knob.min), 0.0, 1.0);
}

// The index counts through the pinned keys of the shown bus, or of the Track when no bus is shown.
// A negative index reads as the first Pin, and one past the last Pin gives -1.
int ParameterBridge::pinCode(int index) const {
    const Project& p = state_.project;
    const pins::Keys keys = state_.bus >= 0 ? pins::busKeys(p, state_.bus)
                                            : pins::keys(p.tracks[std::size_t(std::clamp(state_.track, 0, 15))]);
    if (index < 0) index = 0;
    if (index >= int(keys.size())) return -1;
    const std::string& key = keys[std::size_t(index)];
    // On a Track the Macros are searched before the registry, so a Macro wins if both know the
    // key. Buses go straight to the registry.
    if (state_.bus < 0) {
        const int macro = macros::find(p.tracks[std::size_t(std::clamp(state_.track, 0, 15))], key);
        if (macro >= 0) return knobs::kFirstMacroCode + macro;
    }
    const param::Info* row = param::find(key.c_str());
    return row ? knobs::codeOf(*row) : -1;
}

// Knobs 0..3 are Pins 0..3 and knobs 2472..2499 continue with Pins 4..31, which together make the
// 32 Pins a sound can have. Draft knobs 2500..2503 become codes 90..93. What remains is a panel
// knob, whose code the host knows.
int ParameterBridge::parameterCode(int knob) const {
    if (isTopKnob(knob) || knob < 0) return pinCode(std::max(knob, 0));
    if (knob >= kPinKnobFirst && knob <= kPinKnobLast) return pinCode(knob - kPinKnobFirst + 4);
    if (isDraftKnob(knob)) return knob - 2410;
    return host_.panelCode(knob);
}

std::string ParameterBridge::parameterName(int knob) const {
    std::string name;
    const Project& p = state_.project;
    const Track& track = p.tracks[std::size_t(std::clamp(state_.track, 0, 15))];
    const int c = parameterCode(knob);
    // Draft knobs must be tested before the code is, because their codes 90..93 overlap the Macro
    // codes and would otherwise pick up a Macro's name.
    if (isDraftKnob(knob)) {
        name = host_.modeKnob(knob - kDraftKnobFirst).name;
    } else if (isTopKnob(knob) && host_.thresholdKnob(knob)) {
        name = "THRESHOLD";
    } else if (c < 0) {
        name.clear();
    } else if (knobs::isMacroCode(c)) {
        name = macros::name(track, c - knobs::kFirstMacroCode);
    } else if (c == 42 || c == 43) {
        name = state_.sendName(c - 42);
    } else if (c >= 60 && c <= 63) {
        // The four engine knobs are named after the Track's current engine, so the same code
        // changes its name when the engine changes.
        name = engineParamName(synthKindOf(track), c - 60);
    } else if (std::string caption = host_.panelCaption(knob); !caption.empty()) {
        // From here on the more specific name wins: the panel's own caption, then the bus label
        // while a bus is shown, then the registry label.
        name = caption;
    } else if (const param::Info* bused = state_.bus >= 0 ? knobs::registryInfo(c) : nullptr) {
        name = automation::busLabel(*bused);
    } else if (const param::Info* row = knobs::infoOf(c)) {
        name = row->label;
    } else if (const param::Info* keyed = param::find(paramlist::keyOf(c).c_str())) {
        name = keyed->label;
    }
    return validUtf8(name.data(), name.size()) ? name : "?";
}

std::string ParameterBridge::parameterMeaning(int knob) const {
    if (isDraftKnob(knob) || (isTopKnob(knob) && host_.thresholdKnob(knob))) return {};
    const int c = parameterCode(knob);
    if (c < 0) return {};
    const Track& track = state_.project.tracks[std::size_t(std::clamp(state_.track, 0, 15))];
    if (knobs::isMacroCode(c)) {
        const int m = c - knobs::kFirstMacroCode;
        if (m >= track.macroCount) return {};
        // The stored count is capped at the array's size before it is used in the text.
        const int n = std::min<int>(track.macros[std::size_t(m)].targetCount, kMaxMacroTargets);
        switch (n) {
            case 0: return {};
            case 1: return "A Macro: turns one parameter of this sound.";
            case 2:
            case 3:
            case 4: return "A Macro: turns " + std::to_string(n) + " parameters of this sound at once.";
            default: return "A Macro: turns several parameters of this sound at once.";
        }
    }
    const auto engineHelp = [&](int index) -> std::string {
        const char* m = param::engineMeaning(synthKindOf(track), index);
        return m ? m : "";
    };
    if (c >= 60 && c <= 63) return engineHelp(c - 60);
    const param::Info* row = knobs::infoOf(c);
    if (!row) row = param::find(paramlist::keyOf(c).c_str());
    if (!row) return {};
    const std::string key = row->key;
    // The keys "engine1" to "engine4" have a different meaning for each engine, so they leave the
    // registry's general text aside. "engine3" asks for engine parameter 2.
    if (key.size() == 7 && key.compare(0, 6, "engine") == 0 && key[6] >= '1' && key[6] <= '4')
        return engineHelp(key[6] - '1');
    const char* m = param::meaning(*row);
    return m ? m : "";
}

// setParameter asks this too, so a knob shown as disabled also ignores turns. The threshold knob
// and the Draft knobs are answered before any code is looked up.
bool ParameterBridge::parameterEnabled(int knob) const {
    if (isDraftKnob(knob)) {
        return host_.modeActive() && !host_.phraseBusy() && knob - kDraftKnobFirst < host_.modeKnobCount();
    }
    if (isTopKnob(knob) && host_.thresholdKnob(knob)) return true;
    const int c = parameterCode(knob);
    // Lock mode settles the answer by itself, which is why it has to test for a missing code here,
    // ahead of the general test below.
    if (host_.lockMode()) return c >= 0 && knobs::lockKind(state_.project, c, state_.track) != knobs::LockKind::NONE;
    if (c < 0) return false;
    if (host_.mapping()) return host_.mappable(c) || c == knobs::kFirstMacroCode + state_.mapMacro;
    if ((c == 42 || c == 43) && state_.project.sends[std::size_t(c - 42)].type > 5) return false;
    // A code without an automation target has no lane to record into, so its knob is disabled
    // while knobs are recording.
    if (host_.knobsRecording() && knobs::target(state_.project, c, state_.track) < 0) return false;
    return true;
}

// The first source that has a value wins: the Lock view in lock mode, then a held live value, then
// the stored one. Live values are in lane units and need fromLane, the counterpart of toLane in
// applyCode.
float ParameterBridge::ownValue(int code) const {
    float value = 0;
    if (host_.lockMode() && host_.lockView(code, value)) return value;
    const int target = knobs::target(state_.project, code, state_.track);
    if (target >= 0 && host_.liveValue(target, value)) return knobs::fromLane(target, value);
    return knobs::trackValue(state_.project, state_.track, state_.pad, code);
}

// In Map mode the host may substitute the value it wants shown. Callers that need the value
// regardless of mapping use ownValue.
float ParameterBridge::rawValue(int code) const {
    // Codes 90..93 are also Macros 11..14: the Draft knobs read their session directly, so a
    // Macro there still shows its own value.
    float shown = 0;
    if (host_.mapping() && host_.mapShows(code, shown)) return shown;
    return ownValue(code);
}

namespace {

// The knob's Locks over the selected notes of the open Pattern, when a range is shown at all.
bool lockSpread(ControllerState& state, const BridgeHost& host, int knob, int code, knobs::LockView& view) {
    // The result is true just when the selected notes' Locks differ. The view may be filled even
    // when the result is false, so callers must test the result before reading it.
    if (!host.lockMode()) return false;
    if (isTopKnob(knob) && (host.modeActive() || host.thresholdKnob(knob))) return false;
    if (code < 0) return false;
    const int pattern = state.openPattern();
    if (pattern < 0) return false;
    view = knobs::lockView(state.project, state.track, pattern, state.editor.state.selected, code);
    return view.mixed;
}

}  // namespace

// On false, low and high keep whatever the caller put there.
bool ParameterBridge::parameterRange(int knob, double& low, double& high) const {
    const int code = parameterCode(knob);
    knobs::LockView view;
    if (!lockSpread(state_, host_, knob, code, view)) return false;
    low = normalize(code, view.lowValue);
    high = normalize(code, view.highValue);
    return true;
}

std::string ParameterBridge::lockRangeReading(int knob) const {
    const int code = parameterCode(knob);
    knobs::LockView view;
    if (!lockSpread(state_, host_, knob, code, view)) return {};
    std::string low = reading(code, view.lowValue);
    const std::string high = reading(code, view.highValue);
    // "20 %" and "80 %" read "20–80 %".
    if (const std::size_t space = low.rfind(' '); space != std::string::npos) {
        // The unit is cut together with its leading space, and just from the low reading when the
        // high one ends the same way. Readings with different units, or a low reading without a
        // space, are joined whole.
        const std::string unit = low.substr(space);
        if (high.size() >= unit.size() && high.compare(high.size() - unit.size(), unit.size(), unit) == 0)
            low.erase(space);
    }
    return low + "–" + high;
}

// A registry row brings its own curve and goes first, then Macros as plain 0..1, then the table in
// rangeOf. On that table's curves, 12 in -24..24 sits at 36/48 = 0.75, and about 632 on the log
// curve 20..20000 sits at 0.5.
double ParameterBridge::normalize(int code, float value) const {
    if (const param::Info* row = knobs::registryInfo(code)) return param::toNormalized(*row, value);
    if (knobs::isMacroCode(code)) return std::clamp(double(value), 0.0, 1.0);
    if (!std::isfinite(value)) return 0;
    const CodeRange r = rangeOf(code);
    double v = value;
    if (r.scale == Scale::LOG_FLOORED) v = std::max(v, r.low);
    double position = r.scale == Scale::LOG || r.scale == Scale::LOG_FLOORED
                          ? std::log(v / r.low) / std::log(r.high / r.low)
                          : (v - r.low) / (r.high - r.low);
    // A log curve under a value of 0 or less has no position: the knob rests at its bottom.
    return std::isfinite(position) ? position : 0;
}

float ParameterBridge::denormalize(int code, double position) const {
    const double p = std::isfinite(position) ? std::clamp(position, 0.0, 1.0) : 0.0;
    if (const param::Info* row = knobs::registryInfo(code)) return param::fromNormalized(*row, float(p));
    if (knobs::isMacroCode(code)) return float(p);
    const CodeRange r = rangeOf(code);
    switch (r.scale) {
        case Scale::LOG:
        case Scale::LOG_FLOORED: return float(r.low * std::pow(r.high / r.low, p));
        case Scale::WHOLE: return float(std::round(r.low + p * (r.high - r.low)));
        case Scale::LINEAR: break;
    }
    return float(r.low + p * (r.high - r.low));
}

double ParameterBridge::parameter(int knob) const {
    if (isDraftKnob(knob)) {
        const int index = knob - kDraftKnobFirst;
        // Without an active mode there is no session value to read, so the knob rests at 0.
        return host_.modeActive() ? draftPosition(host_.modeKnob(index), host_.modeKnobRaw(index)) : 0;
    }
    if (isTopKnob(knob) && host_.thresholdKnob(knob)) return thresholdPosition(recordThreshold);
    const int c = parameterCode(knob);
    return c < 0 ? 0 : normalize(c, rawValue(c));
}

std::string ParameterBridge::parameterReading(int knob) const {
    if (isDraftKnob(knob)) {
        const int index = knob - kDraftKnobFirst;
        return host_.modeReading(index, host_.modeActive() ? host_.modeKnobRaw(index) : 0);
    }
    if (isTopKnob(knob) && host_.thresholdKnob(knob))
        return recordThreshold <= kThresholdOff ? "OFF" : printed("%.0f dB", recordThreshold);
    // When the selected notes hold different Locks, the range replaces the single value.
    if (std::string range = lockRangeReading(knob); !range.empty()) return range;
    const int c = parameterCode(knob);
    return c < 0 ? std::string() : reading(c, rawValue(c));
}

std::string ParameterBridge::reading(int code, double value) const { return sentenceCase(rawReading(code, value)); }

// The text before sentence casing. Registry rows format themselves, with project and Track at
// hand; the switch covers the remaining codes. Times are held in seconds and shown in
// milliseconds, so 0.25 reads "250 ms".
std::string ParameterBridge::rawReading(int c, double x) const {
    if (knobs::isMacroCode(c)) return host_.macroReading(c - knobs::kFirstMacroCode, float(x));
    if (const param::Info* row = knobs::registryInfo(c)) {
        char text[48];
        param::format(*row, float(x), text, sizeof text, &state_.project, state_.track);
        const std::string shown = text;
        return validUtf8(shown.data(), shown.size()) ? shown : "?";
    }
    switch (c) {
        case 0: return printed("%+.0f st", x);
        case 11: return printed("%.0f Hz", x);
        case 13:
        case 14:
        case 16:
        case 70:
        case 71:
        case 73: return printed("%.0f ms", x * 1000);
        case 18: return printed("%.2f Hz", x);
        case 30: return printed("%.3g beat", x);
        case 41: return printed("%+.0f", x * 100);
        case 61: {
            const Track& t = state_.project.tracks[std::size_t(std::clamp(state_.track, 0, 15))];
            if (x <= 0 && t.kind == std::uint8_t(TrackKind::MELODIC) && synthKindOf(t) == SynthKind::SAMPLER)
                return "OFF";
            return printed("%.0f %%", x * 100);
        }
        case 74: {
            static const char* const modes[] = {"Poly", "Retrigger", "Legato", "Poly legato"};
            // A value that is not finite becomes 0 and the rest is clamped to 0..3, since the
            // result indexes the table of four names.
            return modes[std::clamp(std::isfinite(x) ? int(std::lround(x)) : 0, 0, 3)];
        }
        case 75: return printed("%.3g s", x);
        case 77: return printed("%+.0f %%", x * 100);
        default: return printed("%.0f %%", x * 100);
    }
}

// A turn is dropped while a mode is opening. Draft knobs and the threshold write to their own
// places and return before the enabled check and the Track's routes.
void ParameterBridge::setParameter(int knob, double position) {
    if (host_.modeOpening()) return;
    if (isDraftKnob(knob)) {
        // Set just for turns inside an open gesture, so a programmatic change outside one leaves
        // the flag alone.
        if (state_.gesture) modeKnobTurned = true;
        host_.setModeParameter(knob - kDraftKnobFirst, position);
        return;
    }
    if (isTopKnob(knob) && host_.thresholdKnob(knob)) {
        recordThreshold = thresholdOfPosition(position);
        return;
    }
    if (!parameterEnabled(knob)) return;
    const int c = parameterCode(knob);
    host_.touchScreen(c);
    float v = denormalize(c, std::clamp(position, 0.0, 1.0));
    // The duck source steps over the sources the Track may not take (itself, an inactive Track, a
    // Pad of a melodic Track) in the direction the knob turned.
    if (const param::Info* row = knobs::registryInfo(c); row && row->key && std::strcmp(row->key, "duck_source") == 0) {
        // The step is measured from the stored source, not from what the knob shows. Going from 3
        // to a wanted 5 passes +2, whose sign carries the direction; an unchanged source is
        // applied as it stands.
        const int current = int(std::lround(knobs::trackValue(state_.project, state_.track, state_.pad, c)));
        const int wanted = int(std::lround(v));
        if (wanted != current) v = float(stepDuckSource(state_.project, state_.track, current, wanted - current));
    }
    applyCode(c, v);
}

// The first destination that takes the value ends the call. Map mode and Note Locks are handed to
// the host without a changed() from here, while the live and stored routes report the change
// themselves.
void ParameterBridge::applyCode(int c, float v) {
    if (host_.mapping()) {
        host_.mapCode(c, v);
        return;
    }
    if (host_.lockMode()) {
        host_.writeKnobLocks(c, v);
        return;
    }
    const int target = knobs::target(state_.project, c, state_.track);
    // liveKnob may decline the turn by returning false, and the value then goes to the Track as
    // usual.
    if (target >= 0 && host_.liveKnob(target, knobs::toLane(target, v))) {
        state_.changed();
        return;
    }
    knobs::setTrackValue(state_.project, state_.track, state_.pad, c, v);
    state_.changed();
}

void ParameterBridge::resetParameter(int knob) {
    if (isDraftKnob(knob)) {
        if (host_.modeActive()) host_.resetModeKnob(knob - kDraftKnobFirst);
        return;
    }
    if (isTopKnob(knob) && host_.thresholdKnob(knob)) {
        // A reset switches the threshold on at -40 dB; it does not return to the off mark.
        recordThreshold = kThresholdReset;
        return;
    }
    const int c = parameterCode(knob);
    if (c < 0) return;
    // The default goes through setParameter as a position, so a reset obeys the same enabled check
    // and lands in the same place as a turn: a mapping, a Lock, a live lane or the Track.
    setParameter(knob, normalize(c, layers::defaultValue(state_.project, state_.track, state_.pad, c)));
}

}  // namespace kelvo::app
