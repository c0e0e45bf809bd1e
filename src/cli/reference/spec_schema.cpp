// The spec format as JSON Schema (draft 2020-12), generated from the parameter registry at every call.
#include "cli/reference/spec_schema.h"

#include <utility>

#include "files/spec_build_lanes.h"
#include "model/names.h"
#include "model/registry.h"
#include "model/targets.h"

namespace kelvo::cli {

namespace schema {

namespace {

using json::Json;

// Builds the JSON Schema of a project spec from small helpers that each return one schema object.
// specSchema assembles the root from item builders for tracks, pads, patterns, clips, lanes,
// markers and buses; parameter ranges, option names, engine names and target names are read from
// the model's tables, while the other limits are written here. The schema namespace holds the
// shared pieces, and the unnamed namespace after it the item builders that use them. Json values
// are passed by value and moved into their parent, so a moved piece must not be used again.
constexpr int kFirstBusTarget = 64;
// Both ends are included: lane() tries the 98 numbers from 64 to 161 and leaves out those without
// a name.
constexpr int kLastBusTarget = 161;

Json typed(const char* type) {
    Json out = Json::object();
    out.set("type", type);
    return out;
}

Json typedText(const char* type, const char* description) {
    Json out = typed(type);
    out.set("description", description);
    return out;
}

Json enumOf(std::initializer_list<const char*> names) {
    Json list = Json::array();
    for (const char* name : names) list.append(name);
    Json out = Json::object();
    out.set("enum", std::move(list));
    return out;
}

// Takes its own copy, changes it and hands it back, so it can wrap a schema in the middle of an
// expression.
Json described(Json schema, const char* description) {
    schema.set("description", description);
    return schema;
}

// Returns just the value of a "type" keyword, such as ["number", "null"], not a schema; the caller
// sets it under "type".
Json nullable(const char* type) {
    Json both = Json::array();
    both.append(type);
    both.append("null");
    return both;
}

Json numberRange(double minimum, double maximum, const char* description = nullptr) {
    Json out = typed("number");
    out.set("minimum", minimum);
    out.set("maximum", maximum);
    if (description) out.set("description", description);
    return out;
}

Json strings(std::initializer_list<const char*> names) {
    Json list = Json::array();
    for (const char* name : names) list.append(name);
    return list;
}

// Closes an item object: required members, no others, then its description when it has one.
Json closed(Json properties, std::initializer_list<const char*> required, const char* description = nullptr) {
    // With additionalProperties false, a misspelled member is an error instead of being ignored.
    // An item that must accept a further key therefore needs it in its properties.
    Json out = objectSchema();
    out.set("properties", std::move(properties));
    out.set("required", strings(required));
    out.set("additionalProperties", false);
    if (description) out.set("description", description);
    return out;
}

// Joins label, group, unit and track kind: "Cutoff", "FILTER", "Hz" and MELODIC give "Cutoff
// (FILTER, Hz, melodic tracks)". An empty unit leaves no stray comma; the unit pointer itself must
// not be null, as its first character is read.
std::string paramDescription(const param::Info& row) {
    std::string text = std::string(row.label) + " (" + row.group;
    if (*row.unit) text += std::string(", ") + row.unit;
    if (row.applies == param::Applies::PADS) text += ", drums tracks";
    if (row.applies == param::Applies::MELODIC) text += ", melodic tracks";
    return text + ")";
}

Json points() {
    Json step = typed("number");
    step.set("minimum", 0);
    // Steps may be fractions, so the end is exclusive: 1048575.9375, the last sixteenth before the
    // end, passes and 1048576 does not. An integer style maximum of 1048575 would refuse it.
    step.set("exclusiveMaximum", 1048576);
    Json value = Json::object();
    // In JSON Schema minimum and maximum constrain numbers alone, so null passes next to the 0..1
    // range.
    value.set("type", nullable("number"));
    value.set("minimum", 0);
    value.set("maximum", 1);
    Json prefix = Json::array();
    prefix.append(std::move(step));
    prefix.append(std::move(value));
    Json point = typed("array");
    // prefixItems describes positions but does not demand that they exist; the equal minItems and
    // maxItems make each point exactly a pair.
    point.set("minItems", 2);
    point.set("maxItems", 2);
    point.set("prefixItems", std::move(prefix));
    // No minItems: the writer keeps a lane without points (a drawn target, or a disabled one) as [].
    Json out = typed("array");
    out.set("items", std::move(point));
    out.set("description",
            "[[step, value01], ...] in Song steps (fractions round to 1/16), going forward; linear between, the first "
            "and last values hold around them, two points on one step jump, a value null rests (the parameter plays "
            "as it is) until the next point");
    return out;
}

}  // namespace

Json objectSchema() { return typed("object"); }

// The minimum is signed for ranges such as a nudge's -64..63, and the maximum unsigned for large
// Step counts. Both ends are included.
Json integerRange(std::int32_t minimum, std::uint32_t maximum, const char* description) {
    Json out = typed("integer");
    out.set("minimum", minimum);
    out.set("maximum", maximum);
    if (description) out.set("description", description);
    return out;
}

// Lists the names the spec reader's own function gives for a master or a track lane. The null at
// the end lets a lane or Lock be written without a target.
Json targetNames(bool master) {
    Json list = Json::array();
    for (const std::string& name : spec::targetNames(master)) list.append(name);
    list.append(nullptr);
    Json out = Json::object();
    out.set("enum", std::move(list));
    return out;
}

// Uses anyOf because the branches may overlap: a word such as PITCH fits the Macro pattern and can
// also be in the target list, and oneOf would refuse a match on both sides. Null passes through
// the target branch alone, since a Macro must be a string.
Json targetOrMacro(Json target, const std::string& macroPattern) {
    Json macro = typed("string");
    macro.set("pattern", macroPattern);
    macro.set("description",
              "a Macro of the track's sound by its name, or MACRO_1 .. MACRO_16 by its place (tarvel macro list)");
    Json both = Json::array();
    both.append(std::move(target));
    both.append(std::move(macro));
    Json out = Json::object();
    out.set("anyOf", std::move(both));
    return out;
}

// Adds target, value and value01 to the members the caller already collected, so a Note's Lock and
// a Pattern's Lock share one definition. It requires nothing itself; the callers name their
// required members.
Json lockValueProperties(Json properties, const std::string& macroPattern) {
    properties.set("target", targetOrMacro(targetNames(false), macroPattern));
    properties.set("value", typedText("number",
                                      "in the target parameter's unit (tarvel targets); a drum hit's PITCH "
                                      "in semitones -24..24, its DECAY 0..1 (its Pad's)"));
    properties.set("value01", numberRange(0, 1));
    return properties;
}

Json boundedArray(Json items, std::uint32_t maxItems) {
    Json out = typed("array");
    out.set("items", std::move(items));
    out.set("maxItems", maxItems);
    return out;
}

// Exactly one side must match, so the two schemas have to exclude each other. An object form
// against an array form does, because their types differ.
Json oneOf(Json first, Json second) {
    Json both = Json::array();
    both.append(std::move(first));
    both.append(std::move(second));
    Json out = Json::object();
    out.set("oneOf", std::move(both));
    return out;
}

// Makes an object schema with one optional member per registry row of the given scope, which is a
// param::Scope value as an int. A row added to the registry shows up here without a change to this
// code.
Json paramValues(int scope) {
    Json properties = Json::object();
    for (int i = 0; i < param::count(); ++i) {
        const param::Info& row = param::info(i);
        if (static_cast<int>(row.scope) != scope) continue;
        Json property = Json::object();
        // Rows with option names accept those names and not their index; rows without names accept
        // a number within the row's range.
        if (row.optionCount > 0 && row.options) {
            Json names = Json::array();
            for (int o = 0; o < row.optionCount; ++o) names.append(row.options[o]);
            property.set("enum", std::move(names));
        } else {
            property.set("type", row.curve == param::Curve::INTEGER ? "integer" : "number");
            property.set("minimum", row.min);
            property.set("maximum", row.max);
        }
        property.set("description", paramDescription(row));
        properties.set(row.key, std::move(property));
    }
    Json out = objectSchema();
    out.set("properties", std::move(properties));
    // Refuses keys that are not in the registry for this scope. trackItem later opens a gap for
    // Macro names through patternProperties, which this keyword respects.
    out.set("additionalProperties", false);
    return out;
}

// Describes one automation lane. A master lane has its own numbers and targets and takes no track,
// bus or Macro name; the other kind belongs to a track or a bus row.
Json lane(bool master, const std::string& macroPattern) {
    Json properties = Json::object();
    if (!master) {
        properties.set("track", integerRange(0, 15));
        properties.set("bus", described(enumOf({"I", "II", "MASTER"}),
                                        "a bus row's lane instead of a track's: its target is a bus target"));
    }
    // Lane numbers start at 0, giving twelve master lanes and eight for a track or bus row.
    properties.set("lane", integerRange(0, master ? 11 : 7));
    if (master) {
        properties.set("target", targetNames(true));
    } else {
        Json names = targetNames(false);
        // The pointer leads into names, so the bus targets have to be appended before names is
        // moved into targetOrMacro below.
        Json* list = names.find("enum");
        for (int t = kFirstBusTarget; t <= kLastBusTarget; ++t)
            if (const char* name = automation::targetName(t)) list->append(name);
        properties.set("target", targetOrMacro(std::move(names), macroPattern));
    }
    properties.set("enabled", typedText("boolean", "false keeps the drawing without playing it"));
    properties.set("points", points());
    // Neither track nor bus is listed as required, because which of them is needed is settled by
    // the oneOf that follows.
    Json out = closed(std::move(properties), {"lane", "target", "points"});
    if (!master) {
        // Each branch demands one member and says nothing of the other. A lane with track 3
        // matches the first branch and passes; with both members it matches both and fails, and
        // with neither it matches none and fails.
        Json track = Json::object();
        track.set("required", strings({"track"}));
        Json bus = Json::object();
        bus.set("required", strings({"bus"}));
        Json pair = oneOf(std::move(track), std::move(bus));
        // The helper returns an object around its array, so the inner array is taken out and set
        // directly on the lane next to its other keywords.
        out.set("oneOf", std::move(*pair.find("oneOf")));
    }
    return out;
}

}  // namespace schema

namespace {

using json::Json;
using schema::boundedArray;
using schema::integerRange;
using schema::lane;
using schema::lockValueProperties;
using schema::objectSchema;
using schema::oneOf;
using schema::paramValues;
using schema::targetNames;

// A letter, then up to eleven letters, digits, underscores or hyphens.
constexpr const char* kMacroNamePattern = "^[A-Za-z][A-Za-z0-9_-]{0,11}$";

// A separate helper from the one in schema's unnamed namespace, which cannot be reached by name
// from here. The using declarations above bring in the shared functions only.
Json typed(const char* type) {
    Json out = Json::object();
    out.set("type", type);
    return out;
}

Json typedText(const char* type, const char* description) {
    Json out = typed(type);
    out.set("description", description);
    return out;
}

// Sets just an upper bound, so an empty string passes.
Json text(std::uint32_t maxLength) {
    Json out = typed("string");
    out.set("maxLength", maxLength);
    return out;
}

Json list(std::initializer_list<const char*> names) {
    Json out = Json::array();
    for (const char* name : names) out.append(name);
    return out;
}

Json enumOf(std::initializer_list<const char*> names, const char* description = nullptr) {
    Json out = Json::object();
    out.set("enum", list(names));
    if (description) out.set("description", description);
    return out;
}

Json nullableType(const char* type) {
    Json both = Json::array();
    both.append(type);
    both.append("null");
    return both;
}

// Builds the same closed object as closed() does for lanes; members outside the given properties
// are refused.
Json item(Json properties, std::initializer_list<const char*> required, const char* description = nullptr) {
    Json out = objectSchema();
    out.set("properties", std::move(properties));
    out.set("required", list(required));
    out.set("additionalProperties", false);
    if (description) out.set("description", description);
    return out;
}

Json plainArray(Json items) {
    Json out = typed("array");
    out.set("items", std::move(items));
    return out;
}

Json sampleReference() {
    Json hash = typed("string");
    hash.set("pattern", "^[0-9a-fA-F]{64}$");
    Json properties = Json::object();
    properties.set("hash", std::move(hash));
    properties.set("name", text(12));
    Json out = Json::object();
    // The keywords below constrain objects alone, so a null reference passes them without a hash.
    out.set("type", nullableType("object"));
    out.set("description", "SAMPLER: the Library Sample this track plays (tarvel sample list); null clears it");
    out.set("properties", std::move(properties));
    // The hash identifies the Sample and must be there; the name may be left out.
    out.set("required", list({"hash"}));
    out.set("additionalProperties", false);
    return out;
}

// Describes one Macro. Only its name is required, so a Macro without targets or polarity is valid.
Json macroItem() {
    Json window01 = typed("number");
    window01.set("minimum", 0);
    window01.set("maximum", 1);
    Json window = typed("array");
    window.set("minItems", 2);
    window.set("maxItems", 2);
    // One schema serves both ends because they share the range 0..1; points() needs prefixItems
    // since its two positions differ.
    window.set("items", std::move(window01));
    window.set("description", "[from, to] on the Macro's travel: no offset below from, all of it from to");
    Json target = Json::object();
    target.set("key", typedText("string", "a continuous sound value's registry key, or send_1 / send_2"));
    target.set("pad", integerRange(0, 7, "Pad values"));
    target.set("amount", typedText("number",
                                   "offset at +100 % in the target's perceptual unit: octaves (Hz), dB, "
                                   "doublings of a time, else its own unit"));
    target.set("amount_down", typedText("number", "bipolar: offset at -100 % (default the mirror)"));
    target.set("window", std::move(window));

    Json name = typed("string");
    name.set("pattern", kMacroNamePattern);
    name.set("description", "one word, unique in the sound; not a parameter key or a target name");
    Json value = typed("number");
    // Wide enough for both polarities, as the schema does not tie this range to the polarity
    // member. The 0..1 of a uni Macro stands in the description of polarity.
    value.set("minimum", -1);
    value.set("maximum", 1);
    value.set("description", "its value, part of the sound (default 0: its targets as they are)");
    Json targets = typed("array");
    targets.set("maxItems", 16);
    // A target without a key or without an amount is refused; pad, amount_down and window are
    // optional.
    targets.set("items", item(std::move(target), {"key", "amount"}));

    Json properties = Json::object();
    properties.set("name", std::move(name));
    properties.set("polarity", enumOf({"uni", "bi"}, "uni 0..1 (default), bi -1..1"));
    properties.set("value", std::move(value));
    properties.set("targets", std::move(targets));
    return item(std::move(properties), {"name"});
}

// Describes one track entry, which must name its index and may leave out the rest. Engine names
// and parameter ranges are read from the model at each call.
Json trackItem() {
    Json engines = Json::array();
    for (int k = 0; k < kSynthKindCount; ++k) engines.append(synthKindName(static_cast<SynthKind>(k)));
    Json engineDefaults = Json::object();
    engineDefaults.set("enum", std::move(engines));
    engineDefaults.set("description", "switch the engine with its default Engine parameters");

    Json presetName = text(20);
    presetName.set("description", "the Preset name the track shows, without loading it; \"\" none");

    Json pins = Json::object();
    pins.set("type", nullableType("array"));
    pins.set("items", typed("string"));
    pins.set("maxItems", 32);
    pins.set("description",
             "the sound's own Pins in panel order (registry keys the track lists); null the Engine's "
             "defaults; a preset brings its own");

    Json macros = Json::object();
    macros.set("type", nullableType("array"));
    macros.set("maxItems", 16);
    macros.set("description",
               "the sound's Macros (tarvel macro list), replacing a preset's; [] or null none. Read "
               "after preset and before params, where a Macro's value can be set by its name");
    macros.set("items", macroItem());

    Json byName = typed("number");
    byName.set("minimum", -1);
    byName.set("maximum", 1);
    byName.set("description", "a Macro's value by its name (capitals): 0..1, a bipolar one -1..1");
    Json patterned = Json::object();
    // Parameter values set by Macro name are matched in capitals only. "WARMTH": 0.5 passes, while
    // a lower-case slip in a registry key fits neither this pattern nor the listed properties and
    // is refused.
    patterned.set("^[A-Z][A-Z0-9_-]{0,11}$", std::move(byName));
    Json params = paramValues(static_cast<int>(param::Scope::TRACK));
    // Added to the object paramValues returned, so the registry keys and the Macro names are
    // accepted side by side.
    params.set("patternProperties", std::move(patterned));

    Json properties = Json::object();
    properties.set("index", integerRange(0, 15));
    properties.set("kind", enumOf({"MELODIC", "DRUMS"}, "start from this kind's Default sound"));
    properties.set("name", text(12));
    properties.set("origin", integerRange(0, 255, "starter slot the sound began as; 255 the kind's Default"));
    properties.set("sample", sampleReference());
    properties.set("engine_defaults", std::move(engineDefaults));
    properties.set("preset",
                   typedText("string", "load a Preset (tarvel preset list) before params; the track keeps its mix"));
    properties.set("preset_name", std::move(presetName));
    properties.set("pins", std::move(pins));
    properties.set("macros", std::move(macros));
    properties.set("params", std::move(params));
    return item(std::move(properties), {"index"});
}

// Describes the values of one Pad. The index and params are required; the track may be left out
// and then has the default named in its description.
Json padItem() {
    Json properties = Json::object();
    properties.set("track", integerRange(0, 15, "default: the first Drums track"));
    properties.set("index", integerRange(0, 7));
    properties.set("params", paramValues(static_cast<int>(param::Scope::PAD)));
    return item(std::move(properties), {"index", "params"});
}

// Copies each schema, since the elements of an initializer list are const and cannot be moved
// from.
Json prefixed(std::initializer_list<Json> schemas) {
    Json out = Json::array();
    for (const Json& schema : schemas) out.append(schema);
    return out;
}

// Describes a Pattern with its Notes and Locks. Both lists accept a readable object form and a
// compact array form, and one list may mix the two.
Json patternItem() {
    Json noteLocks = typed("array");
    noteLocks.set("maxItems", 8);
    // Starts from an empty object: a Note's own Lock has no step, pitch or pad because the Note it
    // sits in supplies them.
    noteLocks.set("items", item(lockValueProperties(Json::object(), kMacroNamePattern), {"target"},
                                "a value pinned to this Note while it sounds; \"value\" or \"value01\""));
    noteLocks.set("description", "the Note's Locks, one per target; on Drums PITCH and DECAY of its Pad");

    Json note = Json::object();
    note.set("step", integerRange(0, 1023, "a Step of its Pattern; past the Pattern's length it is kept, not played"));
    note.set("pitch", integerRange(0, 127, "MIDI note (melodic tracks)"));
    note.set("pad", integerRange(0, 7, "pad (Drums tracks)"));
    note.set("velocity", integerRange(1, 127, "default 100"));
    note.set("length", integerRange(1, 65535, "Length in 1/256 step; default 192 (3/4 step)"));
    note.set("nudge", integerRange(-64, 63, "1/128 step"));
    note.set("slide", typed("boolean"));
    note.set("accent", typed("boolean"));
    note.set("ratchet", integerRange(1, 4, "hits in the step"));
    note.set("chance", integerRange(1, 16, "sixteenths; 16 always plays"));
    note.set("locks", std::move(noteLocks));
    note.set("slot", integerRange(0, 7, "storage slot; omit"));
    // The choice between pitch and pad is left to the description, because it depends on the
    // track's kind, which is not part of this item.
    Json noteObject = item(std::move(note), {"step"}, "needs \"pitch\" (melodic) or \"pad\" (Drums)");

    Json noteArray = typed("array");
    noteArray.set("minItems", 3);
    noteArray.set("maxItems", 7);
    // Positions follow the order in the description, and those absent are not checked, so [0, 60,
    // 100] is complete. The flags pack three values: Slide, Accent and three hits give 1 + 2 + (2
    // << 2) = 11, and four hits with both give the maximum of 15.
    noteArray.set("prefixItems",
                  prefixed({integerRange(0, 1023, "step"), integerRange(0, 127, "pitch (Drums: the pad)"),
                            integerRange(1, 127, "velocity"), integerRange(1, 65535, "length in 1/256 step"),
                            integerRange(-64, 63, "nudge in 1/128 step"),
                            integerRange(0, 15, "flags: Slide 1, Accent 2, ratchet (hits-1)<<2"),
                            integerRange(1, 16, "chance in sixteenths")}));
    noteArray.set("description", "[step, pitch, velocity, length, nudge, flags, chance]; the last four optional");

    Json lock = Json::object();
    lock.set("step", integerRange(0, 1023));
    // Hands the object over and takes it back, so the step set before is kept next to the target
    // and value members.
    lock = lockValueProperties(std::move(lock), kMacroNamePattern);
    lock.set("pitch", integerRange(0, 127, "only the Note of this pitch (default: every Note starting there)"));
    lock.set("pad", integerRange(0, 7, "Drums: only the hit of this pad"));
    Json lockObject = item(std::move(lock), {"step", "target"},
                           "adds the Lock to every Note of the Pattern that starts on this step (or the one with "
                           "\"pitch\" / \"pad\"); a step without one is an error");

    Json value01 = typed("number");
    value01.set("minimum", 0);
    value01.set("maximum", 1);
    Json lockArray = typed("array");
    lockArray.set("minItems", 3);
    lockArray.set("maxItems", 3);
    // The compact form takes a target name or null at its second place, not a Macro name; the
    // object form above accepts both. Here value01 is copied, as the list holds its own elements.
    lockArray.set("prefixItems", prefixed({integerRange(0, 1023, "step"), targetNames(false), value01}));
    lockArray.set("description", "[step, \"TARGET\", value01]");

    Json properties = Json::object();
    properties.set("track", integerRange(0, 15));
    properties.set("id", integerRange(0, 65535,
                                      "names the Pattern within its Track for Clips; default: the Track's "
                                      "next free id"));
    properties.set("length", integerRange(1, 1024, "its loop in Steps; default 16"));
    // The two Note forms can never match together, one being an object and the other an array, so
    // oneOf is sound here. The cap applies to the list of a single Pattern.
    properties.set("notes", boundedArray(oneOf(std::move(noteObject), std::move(noteArray)), 16384));
    properties.set("locks", boundedArray(oneOf(std::move(lockObject), std::move(lockArray)), 16384));
    return item(std::move(properties), {"track"});
}

// Describes one placement of a Pattern on the Song. The last start is 1048575, one below the
// greatest length of 1048576, so a Clip of one Step still fits at the end.
Json clipItem() {
    Json properties = Json::object();
    properties.set("track", integerRange(0, 15));
    properties.set("at", integerRange(0, 1048575, "Song step it starts on"));
    properties.set("pattern", integerRange(0, 65535, "the id of a Pattern of the same Track"));
    properties.set("length", integerRange(1, 1048576,
                                          "Steps it plays (default: one pass of its Pattern); longer "
                                          "repeats the Pattern"));
    properties.set("offset", integerRange(0, 1023, "the Step of its Pattern it begins on (default 0)"));
    // The writer marks a repeating Clip so; without it an export of such a song would not validate.
    properties.set("repeats", typed("boolean"));
    return item(std::move(properties), {"track", "at", "pattern"},
                "Clips of one Track never overlap; the Song ends with the last Clip");
}

// Describes a ruler point; only its Step is required, so a Marker may go without a name.
Json markerItem() {
    Json properties = Json::object();
    properties.set("at", integerRange(0, 1048575, "Song step"));
    properties.set("name", text(12));
    return item(std::move(properties), {"at"},
                "a named point on the ruler, one per Step; its Section runs to the next Marker (tarvel render "
                "--section NAME)");
}

// Describes the Pins of one bus row. Pins set to null differ from an empty array: null asks for
// the defaults, while [] is a list with nothing in it.
Json busItem() {
    Json pins = Json::object();
    pins.set("type", nullableType("array"));
    pins.set("items", typed("string"));
    pins.set("description", "the bus row's own Pins (its values' registry keys); null its defaults");
    Json properties = Json::object();
    properties.set("bus", enumOf({"I", "II", "MASTER"}));
    properties.set("pins", std::move(pins));
    return item(std::move(properties), {"bus"});
}

}  // namespace

// Assembles the root object. The root names no required members, so {} is a valid spec; unknown
// top-level keys are refused.
Json specSchema() {
    Json properties = Json::object();
    properties.set("name", text(63));
    properties.set("project", paramValues(static_cast<int>(param::Scope::PROJECT)));
    properties.set("tracks", plainArray(trackItem()));
    properties.set("pads", plainArray(padItem()));
    properties.set("patterns", boundedArray(patternItem(), 256));
    properties.set("clips", boundedArray(clipItem(), 1024));
    // The cap equals the places lane() can describe: 16 tracks and 3 bus rows with 8 lanes each,
    // 19 * 8 = 152. The 12 master lanes are counted in their own list.
    properties.set("lanes", boundedArray(lane(false, kMacroNamePattern), 152));
    properties.set("master", boundedArray(lane(true, kMacroNamePattern), 12));
    properties.set("markers", boundedArray(markerItem(), 64));
    properties.set("buses", plainArray(busItem()));
    properties.set("base", enumOf({"v5"}, "the V5 etudes' older defaults; new specs omit it"));
    properties.set("clip_offset", typedText("number", "read by scripts only"));

    Json out = objectSchema();
    // Names the dialect for validators; prefixItems, used for points and the compact Notes and
    // Locks, belongs to this draft.
    out.set("$schema", "https://json-schema.org/draft/2020-12/schema");
    out.set("title", "Tarvel project spec");
    out.set("description",
            "Everything is optional and builds on a new project with all sixteen tracks addressable "
            "and no Patterns or Clips. `tarvel project export` writes one for any project.");
    out.set("properties", std::move(properties));
    out.set("additionalProperties", false);
    return out;
}

json::Json runSchema(const Args&) { return specSchema(); }

}  // namespace kelvo::cli
