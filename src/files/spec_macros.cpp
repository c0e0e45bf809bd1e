// Reading a track's Macros and their targets from a project spec.
#include "files/spec_macros.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "files/spec_error.h"
#include "files/spec_read.h"
#include "model/registry.h"
#include "model/shown_input.h"
#include "sound/macros.h"

namespace kelvo::spec {

namespace {

// Turns a spec's `macros` value into the Macro slots of one Track. readMacros empties the slots,
// then checks each entry's keys, name, polarity and value, adds the Macro and passes its targets
// one by one to readTarget. That order is needed because a target is attached through the index
// macros::add returned. readTarget looks up the registry row and leaves the final decision to
// macros::map. When macros::add or macros::map refuses, the message it filled in becomes the text
// of the thrown Error.
constexpr const char* kMacroKeys[] = {"name", "polarity", "value", "targets"};
constexpr const char* kTargetKeys[] = {"key", "pad", "amount", "amount_down", "window"};

// A double beyond a float's range becomes an infinity rather than an undefined conversion, so the
// Macro's own checks refuse it.
float toFloat(double v) {
    if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
    // 1e39 lies above FLT_MAX (about 3.4e38) and becomes infinity; the cast at the end sees only
    // values within a float's range.
    if (v > FLT_MAX) return std::numeric_limits<float>::infinity();
    if (v < -FLT_MAX) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// Changes ASCII a to z only, so the result does not depend on the locale and the bytes of
// multi-byte characters stay as they are.
std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// A missing key means unipolar. Any other value, an explicit null included, must be one of the
// four words in any letter case, or it falls through to the throw.
bool readPolarity(const json::Json& entry) {
    const json::Json* polarity = entry.find("polarity");
    if (polarity == nullptr) return false;
    if (polarity->isString()) {
        const std::string word = upper(polarity->text);
        if (word == "BI" || word == "BIPOLAR") return true;
        if (word == "UNI" || word == "UNIPOLAR") return false;
    }
    throw Error("invalid_spec", "A Macro's \"polarity\" is \"uni\" or \"bi\"", "");
}

// Tries the key as written, then with `insert_` in front, so a spec may leave that prefix out. A
// row found here may still be one this Track cannot use; macros::map gets to judge that.
const param::Info& readTargetRow(const Track& track, const std::string& key, const std::string& macroName) {
    if (const param::Info* row = param::find(key.c_str())) return *row;
    if (const param::Info* row = param::find(("insert_" + key).c_str())) return *row;
    std::vector<std::string> candidates;
    const auto kind = static_cast<TrackKind>(track.kind);
    const auto engine = static_cast<SynthKind>(track.engine);
    for (int i = 0; i < param::count(); ++i) {
        const param::Info& row = param::info(i);
        // The suggestions hold only rows a Macro can target on this Track's kind and engine.
        if (macros::targetable(row, kind, engine)) candidates.emplace_back(row.key);
    }
    throw Error("unknown_parameter", "Unknown parameter " + shownInput(key) + " in Macro " + shownInput(macroName),
                didYouMean(key, candidates));
}

void readTarget(Project& project, int track, int macro, bool bipolar, const std::string& macroName,
                const json::Json& target) {
    checkKeys(target, kTargetKeys, static_cast<int>(std::size(kTargetKeys)), "a macro target");
    const json::Json& key = member(target, "key", "A macro target");
    if (!key.isString()) throw Error("invalid_spec", "A Macro target's key is a registry key", "");
    const param::Info& row = readTargetRow(project.tracks[track], key.text, macroName);

    // -1 tells macros::map that a Pad row came without a `pad`; rows of other scopes get 0. A
    // given `pad` replaces either, within 0..7.
    int pad = row.scope == param::Scope::PAD ? -1 : 0;
    if (const json::Json* p = target.find("pad")) pad = readInt(*p, "macro target pad", 0, 7);
    const float amount = toFloat(member(target, "amount", "A macro target").asNumber());
    // NaN stands for "not given", which keeps a missing `amount_down` apart from a written 0.
    float amountDown = std::numeric_limits<float>::quiet_NaN();
    if (const json::Json* down = target.find("amount_down")) {
        amountDown = toFloat(down->asNumber());
        if (!bipolar) throw Error("invalid_spec", "A unipolar Macro has no \"amount_down\"", "");
    }
    // Without a `window` the target covers the Macro's whole travel, 0 to 1.
    float from = 0;
    float to = 1;
    if (const json::Json* window = target.find("window")) {
        if (!window->isArray() || window->items.size() != 2) {
            throw Error("invalid_spec", "A window is [from, to] on the Macro's travel", "");
        }
        from = toFloat(window->items[0].asNumber());
        to = toFloat(window->items[1].asNumber());
    }
    std::string message;
    if (!macros::map(project, track, macro, row, pad, amount, amountDown, from, to, message)) {
        throw Error("invalid_spec", "Macro " + shownInput(macroName) + ": " + message, "");
    }
}

}  // namespace

void readMacros(Project& project, int track, const json::Json& value) {
    Track& t = project.tracks[track];
    // The slots are emptied before the value is looked at, so null, an empty array and even a
    // refused value leave the Track without its former Macros.
    t.macros.fill(Macro{});
    t.macroCount = 0;
    if (value.isNull()) return;
    if (!value.isArray()) {
        throw Error("invalid_spec", "\"macros\" is an array of {\"name\", \"polarity\", \"value\", \"targets\"}", "");
    }
    for (const json::Json& entry : value.items) {
        checkKeys(entry, kMacroKeys, static_cast<int>(std::size(kMacroKeys)), "a macro");
        const json::Json& name = member(entry, "name", "A macro");
        if (!name.isString()) throw Error("invalid_spec", "A Macro's name is a string", "");
        const bool bipolar = readPolarity(entry);
        double v = 0;
        if (const json::Json* given = entry.find("value")) v = given->asNumber();
        // Written as a negated range test so that NaN is refused too. -0.5 passes for a bipolar
        // Macro and fails for a unipolar one.
        if (!(v <= 1 && v >= (bipolar ? -1 : 0))) {
            // The value is shown as a float only when it fits one; casting 1e39 would be
            // undefined, so it is shown as a double.
            const std::string shown =
                std::fabs(v) <= FLT_MAX ? json::numberText(true, static_cast<float>(v)) : json::numberText(false, v);
            throw Error(
                "out_of_range",
                "Macro " + shownInput(name.text) + " = " + shown + (bipolar ? " is outside -1..1" : " is outside 0..1"),
                "");
        }
        std::string message;
        const int macro = macros::add(project, track, name.text, bipolar, static_cast<float>(v), message);
        if (macro < 0) {
            throw Error("invalid_spec", message,
                        "Macro names are single words, unique in the sound, not a parameter key");
        }
        const json::Json* targets = entry.find("targets");
        // A Macro without `targets` is complete at this point and stays in the Track.
        if (targets == nullptr) continue;
        if (!targets->isArray()) throw Error("invalid_spec", "A Macro's \"targets\" is an array", "");
        for (const json::Json& target : targets->items) readTarget(project, track, macro, bipolar, name.text, target);
    }
}

}  // namespace kelvo::spec
