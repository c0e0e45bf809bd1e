/*
 * Answers what the Macros do to the knobs right now, and reads and writes the Macro knobs' own
 * values as percentages. A knob's code is first resolved to a parameter and pad that a Macro may
 * move on the shown track; the queries about links and played values build on that lookup. Live
 * automation positions come from the host and take precedence over the stored Macro values. The
 * one edit here is a typed value, which reaches the project through the host inside a beginEdit
 * and endEdit pair.
 */
#include "app/macro_values.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "model/names.h"
#include "model/perceptual.h"
#include "model/sound_rules.h"
#include "model/targets.h"
#include "sound/knobs.h"
#include "sound/macros.h"

namespace kelvo::app {

namespace {

constexpr int kFirstMacroCode = knobs::kFirstMacroCode;

std::string trimmed(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    return text.substr(start);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

const Track& MacroValues::track() const {
    return state_.project.tracks[std::size_t(std::clamp(state_.track, 0, kMaxTracks - 1))];
}

std::array<float, kMaxMacros> MacroValues::macroValuesNow() const {
    // Slots past the track's Macros stay 0.
    std::array<float, kMaxMacros> values{};
    const Track& t = track();
    const int count = std::min<int>(t.macroCount, kMaxMacros);
    for (int i = 0; i < count; ++i) {
        const Macro& m = t.macros[std::size_t(i)];
        float position = 0;
        // The live value is a normalized position and must be converted by polarity, while m.value
        // is used as it is. On a bus only stored values count.
        if (state_.bus < 0 && host_.liveValue(automation::kFirstMacroTarget + i, position))
            values[std::size_t(i)] = macros::fromNormalized(m.bipolar != 0, position);
        else values[std::size_t(i)] = m.value;
    }
    return values;
}

const param::Info* MacroValues::macroTargetInfo(int code, int* pad) const {
    // Macro knobs are ruled out, so a Macro never counts as the target of another.
    if (code == -1 || state_.bus >= 0 || knobs::isMacroCode(code)) return nullptr;
    const param::Info* info = knobs::infoOf(code);
    if (!info) return nullptr;
    const Track& t = track();
    if (!macros::targetable(*info, TrackKind(t.kind), synthKindOf(t))) return nullptr;
    // Written only on success. Parameters outside the pad scope use pad 0, which is what the
    // comparison in macrosMoving relies on.
    if (pad) *pad = info->scope == param::Scope::PAD ? std::clamp(state_.pad, 0, 7) : 0;
    return info;
}

// Bit i stands for Macro i: a knob moved by Macros 0 and 3 gives 1 + 8 = 9. Zero means either that
// no Macro moves it or that none can.
std::uint32_t MacroValues::macrosMoving(int code) const {
    int pad = 0;
    const param::Info* info = macroTargetInfo(code, &pad);
    if (!info) return 0;
    const Track& t = track();
    std::uint32_t mask = 0;
    const int count = std::min<int>(t.macroCount, kMaxMacros);
    for (int i = 0; i < count; ++i) {
        const Macro& m = t.macros[std::size_t(i)];
        const int targets = std::min<int>(m.targetCount, kMaxMacroTargets);
        for (int k = 0; k < targets; ++k)
            if (m.targets[std::size_t(k)].param == info->id && m.targets[std::size_t(k)].pad == pad) mask |= 1u << i;
    }
    return mask;
}

bool MacroValues::macroLink(int code, float& own, float& plays) const {
    int pad = 0;
    const param::Info* info = macroTargetInfo(code, &pad);
    // own and plays are left untouched when this returns false.
    if (!info || macrosMoving(code) == 0) return false;
    std::array<float, kMaxMacros> values = macroValuesNow();
    // Map mode shows what the knob would play with the mapped Macro at +100 %.
    if (state_.mapMacro >= 0 && state_.mapMacro < kMaxMacros) values[std::size_t(state_.mapMacro)] = 1.0f;
    own = host_.ownValue(code);
    // The offset of all Macros is worked out first and then applied to the knob's own value
    // according to its parameter's Info.
    plays = perceptual::offset(*info, own, macros::offsetOf(track(), info->id, pad, values));
    return true;
}

// Works outside Map mode too; the Macros then count with their current values.
bool MacroValues::mapShows(int code, float& value) const {
    float own = 0;
    return macroLink(code, own, value);
}

std::string MacroValues::macroReading(int macro, double position) const {
    const Track& t = track();
    if (macro < 0 || macro >= t.macroCount || macro >= kMaxMacros) return "";
    const bool bipolar = t.macros[std::size_t(macro)].bipolar != 0;
    const double scaled = double(macros::fromNormalized(bipolar, float(position))) * 100;
    const long v = std::lround(scaled);  // halves away from zero
    // The sign depends on the rounded value, so −0.3 % reads as "0 %" without a minus.
    if (bipolar && v != 0) return std::string(v > 0 ? "+" : "−") + std::to_string(std::labs(v)) + " %";
    return std::to_string(v) + " %";
}

void MacroValues::typeMacro(int tag, const std::string& typed) {
    // Value field tags are 800 plus the knob's slot, so tag 803 asks the host for the code at slot
    // 3.
    const int macro = host_.parameterCode(tag - 800) - kFirstMacroCode;
    const Track& t = track();
    if (macro < 0 || macro >= kMaxMacros || macro >= t.macroCount) return;
    // Accepts what macroReading writes: "−40 %" becomes "-40".
    std::string text = trimmed(replaced(typed, "−", "-"));
    if (!text.empty() && text.back() == '%') text = trimmed(text.substr(0, text.size() - 1));
    // An emptied field counts as no entry: the refresh comes without a hint or a beep.
    if (text.empty()) {
        host_.refresh();
        return;
    }
    const bool bipolar = t.macros[std::size_t(macro)].bipolar != 0;
    char* end = nullptr;
    // The character test keeps out words and hex forms that strtod would accept, such as "inf" or
    // "nan"; the end test below catches leftovers, as in "5-3".
    const bool decimal = text.find_first_not_of("0123456789+-.eE") == std::string::npos;
    const double number = decimal ? std::strtod(text.c_str(), &end) : 0;
    if (!decimal || end != text.c_str() + text.size() || !std::isfinite(number)) {
        host_.fieldHint(bipolar ? "Enter a percentage from −100 to +100" : "Enter a percentage from 0 to 100", tag, 1);
        host_.beep();
        host_.refresh();
        return;
    }
    state_.beginEdit();
    // The typed percentage becomes a fraction and then a normalized position: 50 is passed on as
    // 0.5 before the polarity is applied.
    host_.setParameter(tag - 800, macros::toNormalized(bipolar, float(number / 100)));
    state_.endEdit();
}

std::string MacroValues::macroTargetName(const MacroTarget& target) const {
    const param::Info* info = param::find(target.param);
    if (!info) return "?";
    const Track& t = track();
    const std::string key = info->key;
    // The keys engine1 to engine4 take their names from the track's synth engine, "engine3" being
    // index 2. On a drum track they fall through to the names below.
    if (key.size() == 7 && key.compare(0, 6, "engine") == 0 && key[6] >= '1' && key[6] <= '4' &&
        t.kind != std::uint8_t(TrackKind::DRUMS))
        return engineParamName(synthKindOf(t), key[6] - '1');
    if (key == "send_1" || key == "send_2") return state_.sendName(key[5] - '1');
    // Pads are stored from 0 and shown from 1, so pad 0 reads "P1".
    if (info->scope == param::Scope::PAD) return std::string("P").append(std::to_string(target.pad + 1)) + " " + info->label;
    return info->label;
}

}  // namespace kelvo::app
