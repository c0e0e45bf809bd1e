// The spec builder's project parameters, track entries, Presets and Pad entries.
#include "files/spec_build_tracks.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>

#include "audio/sample.h"
#include "files/spec_build.h"
#include "files/spec_error.h"
#include "files/spec_macros.h"
#include "files/spec_read.h"
#include "model/arena.h"
#include "model/defaults.h"
#include "model/names.h"
#include "model/shown_input.h"
#include "sound/factory_presets.h"
#include "sound/macros.h"
#include "sound/new_song.h"
#include "sound/pins.h"
#include "sound/sendfx.h"

namespace kelvo::spec {

namespace {

// Applies the sound side of a JSON spec to a Project in place: project parameters, track entries
// and pad entries. readTrack, readPad and readParams are the entry points; findParameter turns a
// key into a registry row, readParameter turns the JSON value into a checked float, and the row's
// own setter stores it. Values are written as they are read, so an entry that throws part way
// leaves its earlier writes in the Project. Order matters throughout, because later steps look up
// Macros, kinds, effect types or Pins in the state that earlier steps stored.
constexpr const char* kTrackKeys[] = {"index",  "kind",   "name",        "origin", "engine_defaults", "preset",
                                      "params", "sample", "preset_name", "pins",   "macros",          "v5_slot"};
constexpr const char* kSampleKeys[] = {"hash", "name"};
constexpr const char* kPadKeys[] = {"index", "track", "params"};

std::string rangeText(const param::Info& row) {
    std::string text = "Range " + json::numberText(true, row.min) + ".." + json::numberText(true, row.max);
    // The unit and its space are added only when the row has one, so unitless ranges end at the
    // maximum.
    if (row.unit[0] != '\0') text += std::string(" ") + row.unit;
    return text;
}

// For keys the code itself names, such as "track_kind" and "engine". A miss means the registry and
// this code disagree, not that the spec is wrong, hence a logic_error instead of a spec Error.
const param::Info& rowOf(const char* key) {
    const param::Info* row = param::find(key);
    if (row == nullptr) throw std::logic_error(std::string("registry has no row ") + key);
    return *row;
}

// An option value as the byte a kind or engine field holds: truncated toward zero, low eight
// bits. A value no integer holds (NaN, infinity, beyond 2^63) becomes 255, a kind and engine no
// Project accepts, instead of an undefined conversion.
std::uint8_t byteOf(float value) {
    const auto whole = json::truncatedNumber(value);
    if (!whole) return 255;
    // Going through the unsigned type keeps the masking well defined for negatives: -1 becomes
    // 255, and 258.7 truncates to 258 and becomes 2.
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(*whole) & 0xFF);
}

void readMacroValue(Project& project, int track, int macro, const std::string& key, const json::Json& value) {
    // The range depends on the Macro as it is now on the track, so "macros" and "preset" must be
    // applied before a value is read here. For -0.5, a bipolar Macro accepts it and any other
    // throws.
    const bool bipolar = project.tracks[track].macros[macro].bipolar != 0;
    const char* range = bipolar ? "-1..1" : "0..1";
    // Booleans are refused explicitly, although readOption accepts them as 0 or 1 for registry
    // rows.
    if (value.isBool()) throw Error("out_of_range", "Macro " + shownInput(key) + " is " + range, "");
    const double v = value.asNumber();
    // Written as a negated "inside the range" test so that NaN, for which both comparisons are
    // false, is rejected too.
    if (!(v <= 1 && v >= (bipolar ? -1 : 0)))
        throw Error("out_of_range", "Macro " + shownInput(key) + " is " + range, "");
    macros::setValue(project, track, macro, static_cast<float>(v));
}

void readTrackParams(Project& project, int index, const json::Json& value) {
    if (!value.isObject()) throw Error("invalid_spec", "\"params\" must be an object of registry keys", "");
    for (const auto& [key, v] : value.members) {
        // Macro names are tried before registry keys, so a Macro that shares its name with a
        // parameter takes the value. The lookup is repeated for each member against the track's
        // current Macros.
        const int macro = macros::find(project.tracks[index], key);
        if (macro >= 0) {
            readMacroValue(project, index, macro, key, v);
            continue;
        }
        const param::Info& row = findParameter(key, param::Scope::TRACK);
        row.set(project, index, 0, readParameter(row, v));
    }
}

void readSample(Track& track, const json::Json& value) {
    // Null removes the sample: an all-zero hash together with an empty name is the cleared state.
    if (value.isNull()) {
        track.sampleHash.fill(0);
        track.sampleName.fill(0);
        return;
    }
    checkKeys(value, kSampleKeys, static_cast<int>(std::size(kSampleKeys)), "a sample");
    const json::Json& hash = member(value, "hash", "A sample");
    sample::Hash parsed{};
    // A hash of all zeros parses as hex but is refused, because zero is what the null branch
    // stores for "no sample". Removing a sample therefore has to be spelled as null.
    if (!hash.isString() || !sample::parseHex(hash.text, parsed) || sample::isZero(parsed))
        throw Error("invalid_spec", "A sample hash is 64 hex characters",
                    "Take it from `tarvel sample list` or `tarvel sample import`");
    track.sampleHash = parsed;
    // The old name is wiped before the optional "name" is read, so a new hash given without a name
    // does not keep the previous sample's name.
    track.sampleName.fill(0);
    if (const json::Json* name = value.find("name")) {
        if (!name->isString()) throw Error("invalid_spec", "A sample name is a string", "");
        setName(track.sampleName, name->text);
    }
}

void readPins(Track& track, const json::Json& value) {
    // Null and an empty array take different paths: null calls pins::clear, while an empty array
    // passes through the loop and reaches setKeys with no keys.
    if (value.isNull()) {
        pins::clear(track);
        return;
    }
    if (!value.isArray())
        throw Error("invalid_spec", "\"pins\" is an array of parameter keys (null: the Engine's defaults)", "");
    // Keys are gathered here and stored only after every item and the total have passed, so a bad
    // list leaves the track's Pins as they were. Each item is checked against the track itself,
    // which is why readTrack calls this last, when kind, Macros and parameters are final.
    pins::Keys keys;
    for (const json::Json& item : value.items) {
        if (!item.isString() || !pins::valid(track, item.text))
            throw Error("invalid_spec",
                        "Pin " + (item.isString() ? shownInput(item.text) : std::string("?")) +
                            " is not a parameter this track lists or one of its Macros",
                        "Pins are registry keys the parameter list shows on the track, or the names of its Macros");
        keys.push_back(item.text);
    }
    if (keys.size() > static_cast<std::size_t>(kMaxPins))
        throw Error("invalid_spec", "At most " + std::to_string(kMaxPins) + " Pins", "");
    pins::setKeys(track, keys);
}

void readSendPreset(Project& project, const std::string& key, const json::Json& value) {
    const int bus = key == "fx1_preset" ? 0 : 1;
    // Names are matched only among the presets of the effect type the bus has at this moment.
    // Within one object, a type member therefore has to come before the preset member that relies
    // on it.
    const FxType type = sendfx::typeOf(project, bus);
    const int count = sendfx::presetCount(type);
    const char* const* names = sendfx::presetNames(type);
    // A value that is not a string becomes empty text and falls through to the error below, unless
    // a preset name is itself empty.
    const std::string text = value.isString() ? upperAscii(value.text) : std::string();
    std::vector<std::string_view> candidates;
    for (int i = 0; i < count; ++i) {
        if (text == names[i]) {
            sendfx::load(project, bus, type, i);
            return;
        }
        candidates.emplace_back(names[i]);
    }
    std::string hint = didYouMean(text, std::span<const std::string_view>(candidates));
    // When nothing is close, the likely cause is a wrong effect type; the first three characters
    // of the key, "fx1" or "fx2", form the name of the type key.
    if (hint.empty()) hint = "Set " + key.substr(0, 3) + "_type first";
    throw Error("invalid_spec", key + " names no " + sendfx::typeName(type) + " preset: " + shownInput(text), hint);
}

}  // namespace

std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

float floatOf(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (value > kMax) return std::numeric_limits<float>::infinity();
    if (value < -kMax) return -std::numeric_limits<float>::infinity();
    // Only values within the float range, or NaN, get here. NaN fails both comparisons above and
    // stays NaN through the cast, while 1e39 has already returned as infinity.
    return static_cast<float>(value);
}

const char* scopeWord(param::Scope scope) {
    switch (scope) {
        case param::Scope::PROJECT: return "project";
        case param::Scope::TRACK: return "track";
        case param::Scope::PAD: return "pad";
    }
    // Reached only by a value outside the enumerators; it keeps the function from ending without a
    // return.
    return "project";
}

std::vector<std::string> scopeKeys(param::Scope scope) {
    std::vector<std::string> keys;
    for (int i = 0; i < param::count(); ++i)
        if (param::info(i).scope == scope) keys.emplace_back(param::info(i).key);
    return keys;
}

const param::Info& findParameter(const std::string& key, param::Scope scope) {
    const param::Info* row = param::find(key.c_str());
    // On a track, a key "x" that has no track row is retried as "insert_x". The retry also runs
    // when "x" belongs to another scope, so the insert row wins over, say, a project row of the
    // same key. If there is no insert row either, the first result stays and decides which error
    // is thrown below.
    if (scope == param::Scope::TRACK && (row == nullptr || row->scope != param::Scope::TRACK)) {
        if (const param::Info* insert = param::find(("insert_" + key).c_str())) row = insert;
    }
    if (row == nullptr) {
        std::string hint = didYouMean(key, scopeKeys(scope));
        if (hint.empty()) hint = std::string("List them with: tarvel params --scope ") + scopeWord(scope);
        throw Error("unknown_parameter", std::string("Unknown ") + scopeWord(scope) + " parameter " + shownInput(key),
                    hint);
    }
    // The key exists but sits in the wrong section, so the hint names the section where it belongs
    // instead of suggesting similar spellings.
    if (row->scope != scope) {
        const char* hint = row->scope == param::Scope::PROJECT ? "Put it in \"project\""
                           : row->scope == param::Scope::PAD   ? "Put it in a \"pads\" entry"
                                                               : "Put it in a \"tracks\" entry's \"params\"";
        throw Error("unknown_parameter",
                    "Parameter " + key + " is a " + scopeWord(row->scope) + " parameter, used in the " +
                        scopeWord(scope) + " section",
                    hint);
    }
    return *row;
}

// Numbers pass through unchecked, so callers must test the range: readParameter does, while
// readTrack narrows the result with byteOf for kinds and engines. Only the spec's text is
// upper-cased before the comparison, so a row's option names must be stored in upper case to
// match. The result is the option's position: the third name gives 2.
float readOption(const param::Info& row, const json::Json& value) {
    if (value.isNumber()) return floatOf(value.number);
    if (value.isBool()) return value.boolean ? 1.0f : 0.0f;
    if (value.isString()) {
        if (row.options != nullptr && row.optionCount > 0) {
            const std::string text = upperAscii(value.text);
            std::vector<std::string_view> names;
            std::string list;
            for (int i = 0; i < row.optionCount; ++i) {
                if (text == row.options[i]) return static_cast<float>(i);
                names.emplace_back(row.options[i]);
                if (i > 0) list += ", ";
                list += row.options[i];
            }
            std::string hint = didYouMean(value.text, std::span<const std::string_view>(names));
            if (!hint.empty()) hint += " ";
            throw Error("unknown_option", "Unknown option '" + shownInput(value.text) + "' for " + row.key,
                        hint + "Options: " + list);
        }
        throw Error("invalid_spec", std::string(row.key) + " takes a number, not \"" + shownInput(value.text) + "\"",
                    rangeText(row));
    }
    throw Error("invalid_spec", std::string("Expected a number or option for ") + row.key, "");
}

float readParameter(const param::Info& row, const json::Json& value) {
    const float v = readOption(row, value);
    // The check is made on the float that will be stored, not on the JSON double, and applies
    // equally to numbers, booleans and option positions.
    if (param::inRange(row, v)) return v;
    std::string hint = rangeText(row);
    if (row.curve == param::Curve::INTEGER || row.curve == param::Curve::OPTIONS) hint += ", integer";
    throw Error("out_of_range", std::string("Out of range: ") + row.key + "=" + json::numberText(true, v), hint);
}

void readParams(Project& project, const json::Json& value, param::Scope scope, int track, int pad) {
    if (!value.isObject()) throw Error("invalid_spec", "\"params\" must be an object of registry keys", "");
    for (const auto& [key, v] : value.members) {
        // These two keys are handled before the registry lookup because they load a whole effect
        // preset into a bus instead of setting one row. They are recognised only in project scope.
        if (scope == param::Scope::PROJECT && (key == "fx1_preset" || key == "fx2_preset")) {
            readSendPreset(project, key, v);
            continue;
        }
        const param::Info& row = findParameter(key, scope);
        row.set(project, track, pad, readParameter(row, v));
    }
}

const preset::Preset* resolvePreset(const json::Json& value) {
    if (!value.isString())
        throw Error("invalid_spec", "\"preset\" is a Preset name", "List them with: tarvel preset list");
    if (const preset::Preset* found = presetResolver()(value.text)) return found;
    // Suggestions are drawn from the factory list alone, whatever other names the resolver may
    // accept.
    std::vector<std::string_view> candidates;
    for (const preset::Preset& p : preset::factory()) candidates.emplace_back(p.name);
    std::string hint = didYouMean(value.text, std::span<const std::string_view>(candidates));
    if (hint.empty()) hint = "List them with: tarvel preset list";
    throw Error("unknown_preset", "No Preset named " + shownInput(value.text), hint);
}

void readTrack(Project& project, const json::Json& entry, bool v5) {
    checkKeys(entry, kTrackKeys, static_cast<int>(std::size(kTrackKeys)), "a track");
    const int index = readInt(member(entry, "index", "A track"), "track index", 0, 15);
    Track& track = project.tracks[index];

    // The steps from here down run in a fixed order, whatever order the JSON keys have: first what
    // replaces the whole track, then Engine, Preset and Macros, then single parameters, so the
    // more specific key wins. With both "preset" and "params", a parameter named in "params"
    // overrides the Preset's value.
    if (const json::Json* v = entry.find("v5_slot")) {
        if (!v5) throw Error("invalid_spec", "\"v5_slot\" needs \"base\": \"v5\"", "");
        const int slot = readInt(*v, "v5_slot", 0, 15);
        // The v5 base is built in a temporary Project, so only the one requested slot reaches the
        // real one. The source slot may differ from the track's index.
        std::unique_ptr<Project> source = makeProject();
        clearArrangement(*source);
        source->trackCount = kMaxTracks;
        applyV5Base(*source);
        // Assigning a whole Track also overwrites its name, so the current one is saved and put
        // back; the "kind" step does the same. Only an explicit "name", read afterwards, changes
        // it.
        const Name16 name = track.name;
        track = source->tracks[slot];
        track.name = name;
    }
    if (const json::Json* v = entry.find("kind")) {
        const std::uint8_t kind = byteOf(readOption(rowOf("track_kind"), *v));
        const Name16 name = track.name;
        // This replaces everything except the name, including what "v5_slot" has just copied.
        track = defaultTrack(static_cast<TrackKind>(kind));
        track.name = name;
    }
    if (const json::Json* v = entry.find("name")) {
        if (!v->isString()) throw Error("invalid_spec", "A track name is a string", "");
        setName(track.name, v->text);
    }
    if (const json::Json* v = entry.find("origin"))
        track.origin = static_cast<std::uint8_t>(readInt(*v, "origin", 0, 255));
    if (const json::Json* v = entry.find("engine_defaults")) {
        const std::uint8_t engine = byteOf(readOption(rowOf("engine"), *v));
        setSynthKind(track, static_cast<SynthKind>(engine));
        const auto kind = static_cast<SynthKind>(engine);
        // With the v5 base, these four engines get a different sustain on top of what setSynthKind
        // set, and ANALOG also gets its own engine parameters and filter values. It has to follow
        // setSynthKind and precede the Preset and "params", which may override it.
        if (v5 && (kind == SynthKind::ANALOG || kind == SynthKind::FM || kind == SynthKind::WAVETABLE ||
                   kind == SynthKind::SWARM)) {
            track.sustain = 0.65f;
            if (kind == SynthKind::ANALOG) {
                track.engineParams = {0.667f, 0.2f, 0.3f, 0.25f};
                track.cutoff = 9000;
                track.filterEnv = 0.08f;
            }
        }
    }
    if (const json::Json* v = entry.find("preset")) preset::applyTo(track, *resolvePreset(*v));
    // Macros come before "params" because a "params" key may be the name of a Macro defined here.
    if (const json::Json* v = entry.find("macros")) readMacros(project, index, *v);
    if (const json::Json* v = entry.find("params")) readTrackParams(project, index, *v);
    if (const json::Json* v = entry.find("sample")) readSample(track, *v);
    const json::Json* presetName = entry.find("preset_name");
    if (presetName != nullptr) {
        if (!presetName->isString()) throw Error("invalid_spec", "\"preset_name\" is a string (\"\" for none)", "");
        setName(track.presetName, presetName->text);
    }
    const json::Json* pinList = entry.find("pins");
    // A Preset name given without "pins" lets the name determine the Pins. This needs the name
    // stored just above, and is skipped when "pins" is present, even as null, since readPins then
    // decides.
    if (presetName != nullptr && pinList == nullptr) preset::pinsFromName(track);
    if (pinList != nullptr) readPins(track, *pinList);
}

void readPad(Project& project, const json::Json& entry) {
    checkKeys(entry, kPadKeys, static_cast<int>(std::size(kPadKeys)), "a pad");
    int track = -1;
    if (const json::Json* v = entry.find("track")) {
        track = readInt(*v, "pad track", 0, 15);
    } else {
        // Without a "track", the lowest-numbered Drums track is used; the loop condition stops at
        // the first match. Kinds are read as they stand now, so a track entry that creates the
        // Drums track must be applied before its pads.
        for (int t = 0; t < kMaxTracks && track < 0; ++t)
            if (project.tracks[t].kind == static_cast<std::uint8_t>(TrackKind::DRUMS)) track = t;
        if (track < 0)
            throw Error("invalid_spec", "Pads need a Drums track",
                        "Give the pad a \"track\", or make one {\"index\": n, \"kind\": \"DRUMS\"}");
    }
    const json::Json& params = member(entry, "params", "A pad");
    const int pad = readInt(member(entry, "index", "A pad"), "pad index", 0, 7);
    readParams(project, params, param::Scope::PAD, track, pad);
}

}  // namespace kelvo::spec
