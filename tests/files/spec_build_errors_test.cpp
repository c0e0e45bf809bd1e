// Spec documents the builder refuses, each with the exact code, message and hint it gives.
#include <gtest/gtest.h>

#include <string>

#include "files/json.h"
#include "files/spec_build.h"
#include "files/spec_error.h"

namespace kelvo {
namespace spec_build_errors_test {

// Owns its strings, because the exception they are copied from is gone once the handler in
// refusalOf ends. The code also carries two words that refusalOf sets itself, "built" and
// "runtime", so one comparison covers success and both kinds of error.
struct Refusal {
    std::string code;
    std::string message;
    std::string hint;
};

// The spec::Error the text gives; code "built" when it builds, "runtime" for a plain error.
Refusal refusalOf(const std::string& text) {
    // Parsing happens inside the try as well, so a std::runtime_error from the parser also comes
    // back as "runtime". The spec::Error handler stands first so that its code and hint are kept,
    // whatever its base class. An exception of another kind passes through and fails the calling
    // test.
    try {
        spec::build(json::parse(text));
    } catch (const spec::Error& e) {
        return {e.code, e.what(), e.hint};
    } catch (const std::runtime_error& e) {
        // A plain error has neither code nor hint, so a row that expects one gives "runtime" and
        // an empty hint. Text where a number belongs often ends here, with "Expected number".
        return {"runtime", e.what(), ""};
    }
    // Reached only when build returned; the project it made is dropped. A row that expects success
    // gives "built" and two empty strings.
    return {"built", "", ""};
}

// A row holds pointers only, which suits literals. Text put together at run time has to live in a
// named string for as long as the table is used.
struct Case {
    const char* spec;
    const char* code;
    const char* message;
    const char* hint;
};

// Goes on to the next row after a mismatch, since EXPECT does not leave the function, and prints
// the spec to show which row it was. Messages and hints are compared whole: when an entry gains a
// key, the "Keys:" list changes in each row that quotes it, and those rows have to change too.
void expectRefusals(const Case* cases, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const Case& c = cases[i];
        const Refusal r = refusalOf(c.spec);
        EXPECT_EQ(r.code, c.code) << c.spec;
        EXPECT_EQ(r.message, c.message) << c.spec;
        EXPECT_EQ(r.hint, c.hint) << c.spec;
    }
}

// A track-1 Pattern played by a Clip, with the given pattern body after "track": 1.
std::string melodic(const std::string& patternBody) {
    // The body is pasted straight after the id, so it has to begin with a comma: the body ,
    // "notes": {} gives {"track": 1, "id": 0, "notes": {}}. The Clip is there because a pattern
    // that no clip plays is refused for that alone, which could hide the error under test.
    return R"({"patterns": [{"track": 1, "id": 0)" + patternBody +
           R"(}], "clips": [{"track": 1, "at": 0, "pattern": 0}]})";
}
// The same frame on track 0, which is a Drums track when the spec has no "tracks" section, so the
// body can use pads.
std::string drums(const std::string& patternBody) {
    return R"({"patterns": [{"track": 0, "id": 0)" + patternBody +
           R"(}], "clips": [{"track": 0, "at": 0, "pattern": 0}]})";
}

TEST(SpecBuildErrors, TopLevelClipsMarkersAndBuses) {
    // 63 bytes is the longest name accepted and 64 the first refused. The two specs made from
    // these names are named variables because the table keeps only their c_str() pointers.
    const std::string name63(63, 'a');
    const std::string name64(64, 'a');
    const std::string spec63 = R"({"name": ")" + name63 + R"("})";
    const std::string spec64 = R"({"name": ")" + name64 + R"("})";
    // Some rows fix the order of checks or an exact edge. A clip with a stray key and track 99
    // reports the key, so keys are checked before values. A Clip at 1048575 with length 1 ends at
    // 1048576 and builds; length 2 runs past the end. A pattern given no length has offsets 0..15,
    // so 16 is refused. In the overlap row the first Clip names no length and still covers Step 8.
    // A track of true reads as the number 1, which is why that row's pattern is on track 1.
    const Case cases[] = {
        {"[]", "invalid_spec", "Expected an object in the spec", ""},
        {"\"text\"", "invalid_spec", "Expected an object in the spec", ""},
        {"null", "invalid_spec", "Expected an object in the spec", ""},
        {R"({"clip_offsets": 1})", "unknown_key", "Unknown key 'clip_offsets' in the spec",
         "Did you mean: clip_offset? Keys: name, project, tracks, pads, patterns, clips, lanes, master, markers, "
         "buses, clip_offset, base"},
        {R"({"clip_offset": 12})", "built", "", ""},
        {R"({"base": "V5"})", "invalid_spec", "Unknown base (only \"v5\")", ""},
        {R"({"base": null})", "invalid_spec", "Unknown base (only \"v5\")", ""},
        {R"({"base": 5})", "invalid_spec", "Unknown base (only \"v5\")", ""},
        {spec63.c_str(), "built", "", ""},
        {spec64.c_str(), "invalid_spec", "\"name\" is a string of up to 63 bytes", ""},
        {R"({"name": 3})", "invalid_spec", "\"name\" is a string of up to 63 bytes", ""},
        {R"({"tracks": {}, "buses": "x"})", "built", "", ""},
        {R"({"clips": {}})", "invalid_spec", "\"clips\" is an array", ""},
        {R"({"patterns": [{"track": 2}]})", "invalid_spec", "Pattern 0 of track 2 has no clip",
         "Every pattern needs a clip (a pattern no clip plays is gone)"},
        {R"({"clips": [{"track": 0, "at": 0, "pattern": 3}]})", "invalid_spec",
         "Clip at 0 on track 0 names pattern 3, which the track does not have",
         "List the track's patterns in \"patterns\""},
        {R"({"clips": [{"zzz": 0, "track": 99}]})", "unknown_key", "Unknown key 'zzz' in a clip",
         "Keys: track, at, length, pattern, offset, repeats"},
        {R"({"clips": [{"at": 0}]})", "invalid_spec", "A clip needs \"track\"", ""},
        {R"({"clips": [{"track": "0", "at": 0}]})", "invalid_spec", "clip track must be a number", ""},
        {R"({"clips": [{"track": 1.5, "at": 0}]})", "out_of_range", "clip track must be an integer 0..15, got 1.5", ""},
        {R"({"clips": [{"track": 0, "at": -1}]})", "out_of_range",
         "clip at (Song step) must be an integer 0..1048575, got -1", ""},
        {R"({"patterns": [{"track": 0}], "clips": [{"track": 0, "at": 1048575, "pattern": 0, "length": 1}]})", "built",
         "", ""},
        {R"({"patterns": [{"track": 0}], "clips": [{"track": 0, "at": 1048575, "pattern": 0, "length": 2}]})",
         "out_of_range", "The Song ends by Step 1048576", ""},
        {R"({"patterns": [{"track": 0}], "clips": [{"track": 0, "at": 0, "pattern": 0, "offset": 16}]})",
         "out_of_range", "clip offset (a Step of its pattern) must be an integer 0..15, got 16", ""},
        {R"({"patterns": [{"track": 0}], "clips": [{"track": 0, "at": 0, "pattern": 0, "repeats": 1}]})",
         "invalid_spec", "A clip's \"repeats\" is true or false", ""},
        {R"({"patterns": [{"track": 1}], "clips": [{"track": true, "at": 0, "pattern": 0}]})", "built", "", ""},
        {R"({"patterns": [{"track": 0}], "clips": [{"track": 0, "at": 0, "pattern": 0},
                                                   {"track": 0, "at": 8, "pattern": 0}]})",
         "invalid_spec", "Clip at 8 on track 0 overlaps another clip of the track", "Clips of one track never overlap"},
        {R"({"markers": {}})", "invalid_spec", "\"markers\" is an array", ""},
        {R"({"markers": [{"at": 32, "name": "A"}, {"at": 32}]})", "invalid_spec", "Two markers at Step 32", ""},
        {R"({"markers": [{"at": 0, "name": 4}]})", "invalid_spec", "A marker name is a string", ""},
        {R"({"markers": [{"name": "A"}]})", "invalid_spec", "A marker needs \"at\"", ""},
        {R"({"buses": [{"bus": "III"}]})", "invalid_spec", "\"bus\" is I, II or MASTER", ""},
        {R"({"buses": [{"bus": 1}]})", "invalid_spec", "\"bus\" is I, II or MASTER", ""},
        {R"({"buses": [{"bus": "I", "pins": "x"}]})", "invalid_spec",
         "\"pins\" is an array of parameter keys (null: the row's defaults)", ""},
        {R"({"buses": [{"bus": "MASTER", "pins": ["cutoff"]}]})", "invalid_spec",
         "Pin cutoff is not a value of bus MASTER",
         "A Send effect pins its own effect's values and RETURN; the Master its LEVEL, COMP, RELEASE, SATURATE, "
         "CEILING and EQ bands"},
        {R"({"buses": [{"bus": "I", "pins": [3]}]})", "invalid_spec", "Pin ? is not a value of bus I",
         "A Send effect pins its own effect's values and RETURN; the Master its LEVEL, COMP, RELEASE, SATURATE, "
         "CEILING and EQ bands"},
    };
    // std::size takes the count from the array, so a row added to the table is checked without
    // another edit.
    expectRefusals(cases, std::size(cases));
}

TEST(SpecBuildErrors, TooManyMarkers) {
    json::Json spec = json::Json::object();
    json::Json markers = json::Json::array();
    // Each Marker gets a Step of its own, 0 to 64, because two on one Step are refused with a
    // different message. That leaves the count of 65 as the only fault.
    for (int i = 0; i < 65; ++i) {
        json::Json m = json::Json::object();
        m.set("at", i);
        markers.append(m);
    }
    spec.set("markers", markers);
    try {
        spec::build(spec);
        // Leaves the test at once: if 65 Markers build, the check below with 64 says nothing about
        // the limit.
        FAIL() << "65 Markers built";
    } catch (const spec::Error& e) {
        EXPECT_EQ(e.code, "invalid_spec");
        EXPECT_STREQ(e.what(), "Too many markers");
        EXPECT_EQ(e.hint, "A Project holds 64");
    }
    // Dropping the last Marker leaves 64, exactly the number a Project holds. The shorter array is
    // set under the same key and takes the place of the first one, so the second build shows that
    // the limit itself is still allowed.
    markers.items.pop_back();
    spec.set("markers", markers);
    EXPECT_EQ(spec::build(spec)->markerCount, 64);
}

TEST(SpecBuildErrors, TracksPadsAndParameters) {
    // A registry key used in the wrong section is told which section it belongs in, an unknown one
    // gets the command that lists them, and a near miss such as GLAS gets a suggestion. A
    // polyphony of 2.5 lies within 1..8 and fails only because it must be whole. Macro names match
    // without regard to case: the Macro is declared as tilt, set as Tilt, and echoed the way the
    // params wrote it. fx1_preset is looked up among the presets of the slot's effect type, so
    // SOFT HALL fails while that type is DELAY.
    const Case cases[] = {
        {R"({"tracks": [{"index": 0, "knd": "DRUMS"}]})", "unknown_key", "Unknown key 'knd' in a track",
         "Did you mean: kind? Keys: index, kind, name, origin, engine_defaults, preset, params, sample, preset_name, "
         "pins, macros, v5_slot"},
        {R"({"tracks": [{"kind": "DRUMS"}]})", "invalid_spec", "A track needs \"index\"", ""},
        {R"({"tracks": [{"index": 16}]})", "out_of_range", "track index must be an integer 0..15, got 16", ""},
        {R"({"tracks": [{"index": 4, "kind": "DRUM"}]})", "unknown_option", "Unknown option 'DRUM' for track_kind",
         "Did you mean: DRUMS? Options: MELODIC, DRUMS"},
        {R"({"tracks": [{"index": 4, "v5_slot": 2}]})", "invalid_spec", "\"v5_slot\" needs \"base\": \"v5\"", ""},
        {R"({"tracks": [{"index": 4, "name": 7}]})", "invalid_spec", "A track name is a string", ""},
        {R"({"tracks": [{"index": 4, "origin": 256}]})", "out_of_range", "origin must be an integer 0..255, got 256",
         ""},
        {R"({"tracks": [{"index": 1, "params": {"cutoff": 5}}]})", "out_of_range", "Out of range: cutoff=5",
         "Range 20..20000 Hz"},
        {R"({"tracks": [{"index": 1, "params": {"polyphony": 2.5}}]})", "out_of_range", "Out of range: polyphony=2.5",
         "Range 1..8, integer"},
        {R"({"tracks": [{"index": 1, "params": {"bpm": 120}}]})", "unknown_parameter",
         "Parameter bpm is a project parameter, used in the track section", "Put it in \"project\""},
        {R"({"tracks": [{"index": 1, "params": {"pad_pitch": 1}}]})", "unknown_parameter",
         "Parameter pad_pitch is a pad parameter, used in the track section", "Put it in a \"pads\" entry"},
        {R"({"project": {"cutoff": 300}})", "unknown_parameter",
         "Parameter cutoff is a track parameter, used in the project section",
         "Put it in a \"tracks\" entry's \"params\""},
        {R"({"tracks": [{"index": 1, "params": {"zqxjw": 1}}]})", "unknown_parameter", "Unknown track parameter zqxjw",
         "List them with: tarvel params --scope track"},
        {R"({"project": {"zqxjw": 1}})", "unknown_parameter", "Unknown project parameter zqxjw",
         "List them with: tarvel params --scope project"},
        {R"({"tracks": [{"index": 1, "params": {"cutoff": "high"}}]})", "invalid_spec",
         "cutoff takes a number, not \"high\"", "Range 20..20000 Hz"},
        {R"({"tracks": [{"index": 1, "params": {"level": null}}]})", "invalid_spec",
         "Expected a number or option for level", ""},
        {R"({"tracks": [{"index": 1, "params": {"level": [1]}}]})", "invalid_spec",
         "Expected a number or option for level", ""},
        {R"({"tracks": [{"index": 1, "params": {"filter_type": "lowpas"}}]})", "unknown_option",
         "Unknown option 'lowpas' for filter_type",
         "Did you mean: LOWPASS? Options: LADDER, LOWPASS, HIGHPASS, BANDPASS, NOTCH"},
        {R"({"tracks": [{"index": 1, "params": []}]})", "invalid_spec", "\"params\" must be an object of registry keys",
         ""},
        {R"({"project": 4})", "invalid_spec", "\"params\" must be an object of registry keys", ""},
        {R"({"project": {"bpm": 1e300}})", "out_of_range", "Out of range: bpm=null", "Range 40..240"},
        {R"({"tracks": [{"index": 1, "preset": "NO SUCH"}]})", "unknown_preset", "No Preset named NO SUCH",
         "List them with: tarvel preset list"},
        {R"({"tracks": [{"index": 1, "preset": "GLAS"}]})", "unknown_preset", "No Preset named GLAS",
         "Did you mean: GLASS?"},
        {R"({"tracks": [{"index": 1, "preset": 4}]})", "invalid_spec", "\"preset\" is a Preset name",
         "List them with: tarvel preset list"},
        {R"({"tracks": [{"index": 1, "sample": {"hash": "0000000000000000000000000000000000000000000000000000000000000000"}}]})",
         "invalid_spec", "A sample hash is 64 hex characters",
         "Take it from `tarvel sample list` or `tarvel sample import`"},
        {R"({"tracks": [{"index": 1, "sample": {"hash": "abc"}}]})", "invalid_spec",
         "A sample hash is 64 hex characters", "Take it from `tarvel sample list` or `tarvel sample import`"},
        {R"({"tracks": [{"index": 1, "sample": {"name": "KICK"}}]})", "invalid_spec", "A sample needs \"hash\"", ""},
        {R"({"tracks": [{"index": 1, "sample": {"hash": "0123456789abcdef0123456789abcdef0123456789abcdef0123456789ABCDEF", "name": 1}}]})",
         "invalid_spec", "A sample name is a string", ""},
        {R"({"tracks": [{"index": 1, "preset_name": 1}]})", "invalid_spec",
         "\"preset_name\" is a string (\"\" for none)", ""},
        {R"({"tracks": [{"index": 1, "pins": ["nonsense"]}]})", "invalid_spec",
         "Pin nonsense is not a parameter this track lists or one of its Macros",
         "Pins are registry keys the parameter list shows on the track, or the names of its Macros"},
        {R"({"tracks": [{"index": 1, "pins": 3}]})", "invalid_spec",
         "\"pins\" is an array of parameter keys (null: the Engine's defaults)", ""},
        {R"({"tracks": [{"index": 0, "kind": "MELODIC"}], "pads": [{"index": 0, "params": {}}]})", "invalid_spec",
         "Pads need a Drums track", "Give the pad a \"track\", or make one {\"index\": n, \"kind\": \"DRUMS\"}"},
        {R"({"pads": [{"index": 8, "params": {}}]})", "out_of_range", "pad index must be an integer 0..7, got 8", ""},
        {R"({"pads": [{"index": 0}]})", "invalid_spec", "A pad needs \"params\"", ""},
        {R"({"pads": [{"index": 0, "params": {"cutoff": 1000}}]})", "unknown_parameter",
         "Parameter cutoff is a track parameter, used in the pad section", "Put it in a \"tracks\" entry's \"params\""},
        {R"({"tracks": [{"index": 2, "macros": [{"name": "distance"}], "params": {"distance": 1.5}}]})", "out_of_range",
         "Macro distance is 0..1", ""},
        {R"({"tracks": [{"index": 2, "macros": [{"name": "tilt", "polarity": "bi"}], "params": {"Tilt": -1.5}}]})",
         "out_of_range", "Macro Tilt is -1..1", ""},
        {R"({"tracks": [{"index": 2, "macros": [{"name": "tilt"}], "params": {"tilt": true}}]})", "out_of_range",
         "Macro tilt is 0..1", ""},
        {R"({"tracks": [{"index": 2, "macros": [{"name": "tilt"}], "params": {"tilt": "x"}}]})", "runtime",
         "Expected number", ""},
        {R"({"project": {"fx1_preset": "SOFT HALL"}})", "invalid_spec", "fx1_preset names no DELAY preset: SOFT HALL",
         "Set fx1_type first"},
        {R"({"project": {"fx1_preset": "EIGHT"}})", "invalid_spec", "fx1_preset names no DELAY preset: EIGHT",
         "Did you mean: EIGHTH?"},
        {R"({"project": {"fx2_type": "OFF", "fx2_preset": "X"}})", "invalid_spec", "fx2_preset names no OFF preset: X",
         "Set fx2_type first"},
    };
    expectRefusals(cases, std::size(cases));
}

TEST(SpecBuildErrors, PinsAreCountedAfterEveryItemIsChecked) {
    // 33 keys: the count fails only once every key passed; a bad key among them fails first.
    std::string keys;
    // The same valid key 33 times, one more than the limit of 32. Repeats are not refused for
    // being repeats, or the message expected below would differ. The comma goes before each key
    // but the first, so another key can be added at the end of the list.
    for (int i = 0; i < 33; ++i) keys += std::string(i ? ", " : "") + "\"cutoff\"";
    const std::string tooMany = R"({"tracks": [{"index": 1, "pins": [)" + keys + "]}]}";
    Refusal r = refusalOf(tooMany);
    EXPECT_EQ(r.message, "At most 32 Pins");
    // The bad key comes 34th, after the limit has already been passed, and is still the one
    // reported. Counting before or during the check of the keys would give "At most 32 Pins" here.
    r = refusalOf(R"({"tracks": [{"index": 1, "pins": [)" + keys + R"(, "bogus"]}]})");
    EXPECT_EQ(r.message, "Pin bogus is not a parameter this track lists or one of its Macros");
}

// Target names match without regard to case, so CUTOFF and cutoff on one Note count as the same
// Lock. A null target has no unit: with "value" the error asks for value01, and with "value01" it
// asks for a target. The pattern's own "locks" list attaches to Notes already placed. It needs one
// that starts on the same step and, when the entry has a pad, one of that pad, so the Lock for pad
// 3 fails beside a Note on pad 1.
TEST(SpecBuildErrors, PatternsNotesAndLocks) {
    // Nine different pitches, 60 to 68, on one step, one more than the eight that may start there.
    // The text begins with a comma to fit the frame melodic() puts round it.
    const std::string nine =
        R"(, "notes": [[0,60,100],[0,61,100],[0,62,100],[0,63,100],[0,64,100],[0,65,100],[0,66,100],[0,67,100],[0,68,100]])";
    // These rows own their text, unlike those of the Case tables. melodic() and drums() return
    // temporaries, and a const char* into one would dangle as soon as the table was initialised. A
    // note array has three to seven items, so rows with two and with eight are both refused. Flags
    // of 16 are 0x10, the lowest Chance bit, which the array form takes in its seventh place and
    // not in the flags.
    const std::string cases[][4] = {
        {R"({"patterns": {}})", "invalid_spec", "\"patterns\" is an array", ""},
        {R"({"patterns": [{"id": 0}]})", "invalid_spec", "A pattern needs \"track\"", ""},
        {R"({"patterns": [{"track": 0, "lenght": 4}]})", "unknown_key", "Unknown key 'lenght' in a pattern",
         "Did you mean: length? Keys: track, id, length, notes, locks"},
        {R"({"patterns": [{"track": 0, "length": 1025}]})", "out_of_range",
         "pattern length (steps) must be an integer 1..1024, got 1025", ""},
        {R"({"patterns": [{"track": 0}, {"track": 0, "id": 0}]})", "invalid_spec", "Track 0 has two patterns with id 0",
         ""},
        {melodic(R"(, "notes": {})"), "invalid_spec", "A pattern's \"notes\" is an array", ""},
        {melodic(R"(, "locks": 1)"), "invalid_spec", "A pattern's \"locks\" is an array", ""},
        {melodic(R"(, "notes": [[0, 60]])"), "invalid_spec",
         "A note array is [step, pitch, velocity, length, nudge, flags, chance]",
         "Locks go in the object form's \"locks\""},
        {melodic(R"(, "notes": [[0, 60, 100, 192, 0, 0, 16, 1]])"), "invalid_spec",
         "A note array is [step, pitch, velocity, length, nudge, flags, chance]",
         "Locks go in the object form's \"locks\""},
        {melodic(R"(, "notes": [[0, 60, 100, 192, 0, 16]])"), "invalid_spec",
         "Note flags are Slide, Accent and ratchet bits; Chance has its own field", ""},
        {melodic(R"(, "notes": [[0, 60, 0]])"), "out_of_range", "velocity must be an integer 1..127, got 0", ""},
        {melodic(R"(, "notes": [[1024, 60, 100]])"), "out_of_range", "note step must be an integer 0..1023, got 1024",
         ""},
        {drums(R"(, "notes": [[0, 8, 100]])"), "invalid_spec", "Drum notes play pads 0..7; got 8", ""},
        {melodic(R"(, "notes": [{"step": 0, "pad": 3}])"), "invalid_spec",
         "\"pad\" is for notes on Drums tracks; track 1 is melodic", "Use \"pitch\" (MIDI note number)"},
        {drums(R"(, "notes": [{"step": 0, "pad": 3, "pitch": 3}])"), "invalid_spec",
         "A note has \"pitch\" or \"pad\", not both", ""},
        {melodic(R"(, "notes": [{"step": 0}])"), "invalid_spec", "A note needs \"pitch\" (or \"pad\" on Drums)", ""},
        {melodic(R"(, "notes": [{"step": 0, "pitch": 60, "slide": 1}])"), "invalid_spec", "slide must be true or false",
         ""},
        {melodic(R"(, "notes": [{"step": 0, "pitch": 60, "ratchet": 5}])"), "out_of_range",
         "ratchet (hits) must be an integer 1..4, got 5", ""},
        {melodic(R"(, "notes": [{"step": 0, "pitch": 60, "velo": 5}])"), "unknown_key", "Unknown key 'velo' in a note",
         "Did you mean: velocity? Keys: step, pitch, pad, velocity, length, nudge, slide, accent, ratchet, chance, "
         "locks, slot"},
        {melodic(nine), "invalid_spec", "More than eight notes start on track 1 step 0", ""},
        {melodic(R"(, "notes": [{"step": 2, "pitch": 60, "slot": 3}, {"step": 2, "pitch": 62, "slot": 3}])"),
         "invalid_spec", "Note slot 3 on track 1 step 2 is taken", ""},
        {melodic(R"(, "notes": [{"step": 0, "pitch": 60, "locks": {}}])"), "invalid_spec",
         "A note's \"locks\" is an array of {\"target\", \"value\"}", ""},
        {melodic(R"(, "notes": [{"step": 0, "pitch": 60, "locks": [3]}])"), "invalid_spec",
         "A note's lock is {\"target\", \"value\" | \"value01\"}", ""},
        {melodic(
             R"(, "notes": [{"step": 0, "pitch": 60, "locks": [{"target": "CUTOFF", "value01": 0.5, "step": 1}]}])"),
         "unknown_key", "Unknown key 'step' in a note's lock", "Keys: target, value, value01"},
        {melodic(
             R"(, "notes": [{"step": 0, "pitch": 60, "locks": [{"target": "CUTOFF", "value01": 0.5}, {"target": "cutoff", "value01": 0.2}]}])"),
         "invalid_spec", "Track 1 step 0: CUTOFF is locked twice on one Note", ""},
        {melodic(R"(, "notes": [{"step": 0, "pitch": 60, "locks": [{"target": "CUTOFF"}]}])"), "invalid_spec",
         "A lock has \"value\" (in the target's unit) or \"value01\"", ""},
        {melodic(
             R"(, "notes": [{"step": 0, "pitch": 60, "locks": [{"target": "CUTOFF", "value": 500, "value01": 0.1}]}])"),
         "invalid_spec", "A lock has \"value\" (in the target's unit) or \"value01\"", ""},
        {melodic(R"(, "notes": [{"step": 0, "pitch": 60, "locks": [{"value01": 0.1}]}])"), "invalid_spec",
         "A lock needs \"target\"", ""},
        {melodic(R"(, "notes": [{"step": 0, "pitch": 60, "locks": [{"target": "CUTOFF", "value01": 1.5}]}])"),
         "out_of_range", "value01 is 0..1", ""},
        {melodic(R"(, "notes": [{"step": 0, "pitch": 60, "locks": [{"target": null, "value01": 0.5}]}])"),
         "invalid_spec", "A lock needs a target", ""},
        {melodic(R"(, "notes": [{"step": 0, "pitch": 60, "locks": [{"target": null, "value": 0.5}]}])"), "invalid_spec",
         "This target takes value01", ""},
        {melodic(R"(, "notes": [{"step": 0, "pitch": 60, "locks": [{"target": "LFO_RATE", "value01": 0.5}]}])"),
         "invalid_spec", "A Note cannot lock LFO_RATE", "The LFO rates run per Track: use a Lane"},
        {drums(R"(, "notes": [{"step": 0, "pad": 1, "locks": [{"target": "CUTOFF", "value01": 0.5}]}])"),
         "invalid_spec", "A hit locks PITCH and DECAY (its Pad's)", ""},
        {melodic(R"(, "notes": [{"step": 0, "pitch": 60, "locks": [{"target": "PITCH", "value": 25}]}])"),
         "out_of_range", "PITCH lock is -24..24 semitones", ""},
        {drums(R"(, "notes": [{"step": 0, "pad": 1, "locks": [{"target": "DECAY", "value": 1.5}]}])"), "out_of_range",
         "A hit's DECAY lock is 0..1 (its Pad's decay)", ""},
        {melodic(R"(, "notes": [{"step": 0, "pitch": 60, "locks": [{"target": "CUTOFF", "value": 5}]}])"),
         "out_of_range", "Out of range: CUTOFF=5", "Range 20..20000 Hz"},
        {melodic(R"(, "notes": [{"step": 0, "pitch": 60, "locks": [{"target": "MACRO_2", "value": -0.5}]}])"),
         "out_of_range", "A Macro's value is 0..1", ""},
        {melodic(R"(, "notes": [{"step": 0, "pitch": 60, "locks": [{"target": "CUTOF", "value01": 0.5}]}])"),
         "unknown_target", "Unknown lane/lock target CUTOF", "Did you mean: CUTOFF?"},
        {melodic(R"(, "notes": [{"step": 0, "pitch": 60, "locks": [{"target": "XQZJV", "value01": 0.5}]}])"),
         "unknown_target", "Unknown lane/lock target XQZJV", "List them with: tarvel targets"},
        {melodic(R"(, "notes": [{"step": 0, "pitch": 60, "locks": [{"target": "CUTOFF", "value01": "x"}]}])"),
         "runtime", "Expected number", ""},
        {melodic(R"(, "notes": [[0, 60, 100]], "locks": [[1, "CUTOFF", 0.5]])"), "invalid_spec",
         "A Lock belongs to a Note: no Note starts on track 1 step 1",
         "List the notes before the locks, or put \"locks\" in the note"},
        {drums(R"(, "notes": [[0, 1, 100]], "locks": [{"step": 0, "pad": 3, "target": "PITCH", "value": 2}])"),
         "invalid_spec", "A Lock belongs to a Note: no Note of pitch 3 starts on track 0 step 0",
         "List the notes before the locks, or put \"locks\" in the note"},
        {melodic(R"(, "notes": [[0, 60, 100]], "locks": [[0, "CUTOFF"]])"), "invalid_spec",
         "A lock array is [step, \"TARGET\", value01]", ""},
        {melodic(R"(, "notes": [[0, 60, 100]], "locks": [[0, "CUTOFF", "x"]])"), "runtime", "Expected number", ""},
        {melodic(R"(, "notes": [[0, 60, 100]], "locks": [{"target": "CUTOFF", "value01": 0.5}])"), "invalid_spec",
         "A lock needs \"step\"", ""},
    };
    // The comparison of expectRefusals again, written out because the rows are string arrays and
    // not Case. The columns go by position: spec, code, message, hint.
    for (const auto& c : cases) {
        const Refusal r = refusalOf(c[0]);
        EXPECT_EQ(r.code, c[1]) << c[0];
        EXPECT_EQ(r.message, c[2]) << c[0];
        EXPECT_EQ(r.hint, c[3]) << c[0];
    }
}

// An entry with "bus" is read as a bus lane, which has its own list of keys, so a "track" beside
// it is reported as an unknown key. DELAY_TIME on a bus is ambiguous, as both Send effects have
// one, and the hint offers the two full names.
TEST(SpecBuildErrors, LanesAndTargets) {
    // Numbered targets have a separate range for each kind of lane: 0..45 on a Track, 64..161 on a
    // bus and 0..11 under "master". The refused 46, 63 and 12 each lie just outside their own
    // range. Lane numbers differ too, with 0..7 under "lanes" and 0..11 under "master". Point
    // 1048576 is one Step past the last allowed, and 4 followed by 2 breaks the rule that points
    // go forward.
    const Case cases[] = {
        {R"({"lanes": {}})", "invalid_spec", "\"lanes\" is an array", ""},
        {R"({"lanes": [1]})", "invalid_spec", "A lane is an object", ""},
        {R"({"lanes": [{"lane": 0, "target": null, "points": []}]})", "invalid_spec", "A lane needs \"track\"", ""},
        {R"({"lanes": [{"track": 0, "lane": 8, "target": null, "points": []}]})", "out_of_range",
         "lane index must be an integer 0..7, got 8", ""},
        {R"({"lanes": [{"bus": "III", "lane": 0, "target": null, "points": []}]})", "invalid_spec",
         "\"bus\" is I, II or MASTER", ""},
        {R"({"lanes": [{"bus": "I", "track": 0, "lane": 0, "target": null, "points": []}]})", "unknown_key",
         "Unknown key 'track' in a lane", "Keys: bus, lane, target, enabled, points"},
        {R"({"lanes": [{"bus": "MASTER", "lane": 0, "target": "DELAY_TIME", "points": []}]})", "unknown_target",
         "Unknown bus lane target DELAY_TIME", "Did you mean: FX1_DELAY_TIME, FX2_DELAY_TIME?"},
        {R"({"lanes": [{"bus": "I", "lane": 0, "target": "XQZJV", "points": []}]})", "unknown_target",
         "Unknown bus lane target XQZJV", "List them with: tarvel targets"},
        {R"({"lanes": [{"bus": "I", "lane": 0, "target": 63, "points": []}]})", "out_of_range",
         "target must be an integer 64..161, got 63", ""},
        {R"({"lanes": [{"track": 0, "lane": 0, "target": 46, "points": []}]})", "out_of_range",
         "target must be an integer 0..45, got 46", ""},
        {R"({"lanes": [{"track": 0, "lane": 0, "target": "CUTOF", "points": []}]})", "unknown_target",
         "Unknown lane/lock target CUTOF", "Did you mean: CUTOFF?"},
        {R"({"lanes": [{"track": 0, "lane": 0, "points": []}]})", "invalid_spec", "A lane needs \"target\"", ""},
        {R"({"lanes": [{"track": 0, "lane": 0, "target": "CUTOFF"}]})", "invalid_spec",
         "A lane needs \"points\": [[step, value01], ...] (Song steps)", ""},
        {R"({"lanes": [{"track": 0, "lane": 0, "target": "CUTOFF", "points": {}}]})", "invalid_spec",
         "A lane needs \"points\": [[step, value01], ...] (Song steps)", ""},
        {R"({"lanes": [{"track": 0, "lane": 0, "target": "CUTOFF", "points": [[0]]}]})", "invalid_spec",
         "A lane point is [step, value01]", ""},
        {R"({"lanes": [{"track": 0, "lane": 0, "target": "CUTOFF", "points": [["0", 1]]}]})", "runtime",
         "Expected number", ""},
        {R"({"lanes": [{"track": 0, "lane": 0, "target": "CUTOFF", "points": [[1048576, 1]]}]})", "out_of_range",
         "Lane points lie on the Song: 0..1048575 Steps", ""},
        {R"({"lanes": [{"track": 0, "lane": 0, "target": "CUTOFF", "points": [[-1, 1]]}]})", "out_of_range",
         "Lane points lie on the Song: 0..1048575 Steps", ""},
        {R"({"lanes": [{"track": 0, "lane": 0, "target": "CUTOFF", "points": [[0, 1.5]]}]})", "out_of_range",
         "Lane values are 0..1 (null: the lane rests)", ""},
        {R"({"lanes": [{"track": 0, "lane": 0, "target": "CUTOFF", "points": [[4, 1], [2, 0]]}]})", "invalid_spec",
         "Lane points go forward in steps", ""},
        {R"({"lanes": [{"track": 0, "lane": 0, "target": "CUTOFF", "points": [], "enabled": 0}]})", "invalid_spec",
         "enabled must be true or false", ""},
        {R"({"master": {}})", "invalid_spec", "\"master\" is an array", ""},
        {R"({"master": ["x"]})", "invalid_spec", "A master lane is an object", ""},
        {R"({"master": [{"lane": 12, "target": null, "points": []}]})", "out_of_range",
         "master lane index must be an integer 0..11, got 12", ""},
        {R"({"master": [{"lane": 0, "target": 12, "points": []}]})", "out_of_range",
         "target must be an integer 0..11, got 12", ""},
        {R"({"master": [{"lane": 0, "target": "CUTOFF", "points": []}]})", "unknown_target",
         "Unknown master lane target CUTOFF", "List them with: tarvel targets"},
        {R"({"master": [{"lane": 0, "target": "LOWPAS", "points": []}]})", "unknown_target",
         "Unknown master lane target LOWPAS", "Did you mean: LOWPASS?"},
        {R"({"master": [{"lane": 0, "track": 1, "target": null, "points": []}]})", "unknown_key",
         "Unknown key 'track' in a master lane", "Keys: lane, target, enabled, points"},
    };
    expectRefusals(cases, std::size(cases));
}

TEST(SpecBuildErrors, PlainNumberErrorIsNoSpecError) {
    try {
        // The target may be null and the step is valid, so the only fault is the text "x" where
        // the value belongs. Reading it as a number throws the plain error, and spec::build lets
        // that through without adding a code or hint.
        spec::build(json::parse(R"({"lanes": [{"track": 0, "lane": 0, "target": null, "points": [[0, "x"]]}]})"));
        FAIL();
    } catch (const spec::Error&) {
        // This handler stands before the one for std::runtime_error, so a spec::Error cannot be
        // taken for a plain error and pass on its message alone.
        FAIL() << "a spec::Error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Expected number");
    }
}

// A member that no entry allows, its name `size` bytes long.
std::string unknownKeySpec(std::size_t size) {
    // The index is valid, which leaves the long key as the only fault. With a size of 3 the entry
    // reads {"index": 1, "zzz": 1}.
    return R"({"tracks": [{"index": 1, ")" + std::string(size, 'z') + R"(": 1}]})";
}

TEST(SpecBuildErrors, LongUnknownKeysGiveShortMessages) {
    // Keys of 1048576 and 16777216 bytes. Both sizes have to give the same message, which shows
    // that what is echoed does not grow with the input.
    for (const std::size_t size : {std::size_t(1) << 20, std::size_t(16) << 20}) {
        const Refusal r = refusalOf(unknownKeySpec(size));
        EXPECT_EQ(r.code, "unknown_key") << size;
        // The first 80 bytes of the key are kept and one ellipsis character marks the cut, inside
        // the closing quote.
        EXPECT_EQ(r.message, "Unknown key '" + std::string(80, 'z') + "\u2026' in a track") << size;
        // rfind with position 0 can match only at the very start, so this asks whether the hint
        // begins with the list of keys. A "Did you mean" in front of it would fail the check.
        EXPECT_EQ(r.hint.rfind("Keys: index, kind", 0), 0u) << r.hint.substr(0, 200);
        EXPECT_LT(r.hint.size(), 400u);
    }
    // Echoed option and Preset names are cut the same way.
    const std::string long1(5000, 'w');
    const Refusal option = refusalOf(R"({"tracks": [{"index": 1, "params": {"filter_type": ")" + long1 + R"("}}]})");
    EXPECT_EQ(option.code, "unknown_option");
    // The fixed words take 33 bytes here. With 80 kept bytes and a three-byte ellipsis the message
    // comes to 116, so the bound leaves some room for other wording but none for the 5000 bytes of
    // the name.
    EXPECT_LT(option.message.size(), 140u) << option.message.substr(0, 200);
    const Refusal preset = refusalOf(R"({"tracks": [{"index": 1, "preset": ")" + long1 + R"("}]})");
    EXPECT_EQ(preset.code, "unknown_preset");
    EXPECT_EQ(preset.message, "No Preset named " + std::string(80, 'w') + "\u2026");
}

// The densest spec a Project allows, in the wordiest form the reader takes: every Note with all
// its members and eight Locks, every Lane point, Clip and Marker, every parameter of every track.
std::string fullestSpecText() {
    // This text is meant for the parser alone, and the builder would refuse it. What matters is
    // how many values it holds and how deeply they nest, since those grow with the size of a
    // Project. The loops all put a comma before each item but the first, so none is left trailing.
    std::string text = R"({"name": "FULL", "project": {"bpm": 120}, "tracks": [)";
    for (int t = 0; t < kMaxTracks; ++t) {
        text += (t ? "," : "") + std::string(R"({"index": )") + std::to_string(t) + R"(, "params": {)";
        // The names p0 to p299 are made up, which the parser does not mind, since it looks no key
        // up. They differ from one another, so the object has 300 distinct members.
        for (int k = 0; k < 300; ++k) text.append(k ? "," : "").append("\"p").append(std::to_string(k)).append("\": 0.5");
        text += R"(}, "macros": [)";
        for (int m = 0; m < kMaxMacros; ++m) {
            text += (m ? "," : "") + std::string(R"({"name": "M", "polarity": "bi", "value": 0, "targets": [)");
            // Every Macro of every track carries the full number of targets, so their count is
            // kMaxTracks * kMaxMacros * kMaxMacroTargets. Each has all five members, and the
            // window adds an array one level further down.
            for (int g = 0; g < kMaxMacroTargets; ++g)
                text += (g ? "," : "") +
                        std::string(R"({"key": "cutoff", "pad": 0, "amount": 1, "amount_down": 1, "window": [0, 1]})");
            text += "]}";
        }
        text += R"(], "pins": [)";
        for (int p = 0; p < kMaxPins; ++p) text += (p ? "," : "") + std::string("\"cutoff\"");
        text += "]}";
    }
    text += R"(], "patterns": [)";
    // Shares the Notes evenly among the tracks. Integer division drops a remainder, so the text
    // reaches kMaxNotes in full only when that number divides by kMaxTracks.
    const int notesPerTrack = kMaxNotes / kMaxTracks;
    for (int t = 0; t < kMaxTracks; ++t) {
        text += (t ? "," : "") + std::string(R"({"track": )") + std::to_string(t) + R"(, "id": 0, "notes": [)";
        for (int n = 0; n < notesPerTrack; ++n) {
            // append returns the string itself, so the += at the end of the chain still extends
            // text. The step is just the Note's number within its track; the parser takes it
            // however high it goes.
            text.append(n ? "," : "").append(R"({"step": )").append(std::to_string(n)) +=
                    R"(, "pitch": 60, "velocity": 90, "length": 100, "nudge": 1, "slide": true, "accent": true, )"
                    R"("ratchet": 2, "chance": 8, "slot": 0, "locks": [)";
            // Locks need the object form of a Note, as the array form has no place for them. Each
            // one adds an object with two members beneath every Note.
            for (int l = 0; l < kLocksPerNote; ++l)
                text += (l ? "," : "") + std::string(R"({"target": "cutoff", "value01": 0.5})");
            text += "]}";
        }
        text += "]}";
    }
    text += R"(], "clips": [)";
    // The builder would turn these away, because they all start at 0 on one track and give
    // "repeats" as 1 instead of true or false. The parser only counts and stores values, so
    // identical Clips do just as well.
    for (int c = 0; c < kMaxClips; ++c)
        text += (c ? "," : "") +
                std::string(R"({"track": 0, "at": 0, "length": 16, "pattern": 0, "offset": 0, "repeats": 1})");
    text += R"(], "markers": [)";
    for (int m = 0; m < kMaxMarkers; ++m) text += (m ? "," : "") + std::string(R"({"at": 0, "name": "A"})");
    text += R"(], "lanes": [{"track": 0, "lane": 0, "target": "cutoff", "enabled": true, "points": [)";
    // All the points go into one lane. That makes the longest single array they can form, so the
    // bound on one array is tried along with the total.
    for (int p = 0; p < kMaxLanePoints; ++p) text += (p ? "," : "") + std::string("[0, 0.5]");
    // Closes from the inside out: the points, the lane, the "lanes" array and the spec itself.
    return text + "]}]}";
}

// `piece` `count` times over, appended in blocks: this file is compiled unoptimised, and millions
// of small appends under the sanitizers took longer than reading the text.
std::string repeated(const std::string& piece, std::size_t count) {
    constexpr std::size_t kBlock = 1024;
    std::string block;
    // The block is filled with all its 1024 pieces even when count is smaller. In that case only
    // the last loop adds anything to the result.
    for (std::size_t i = 0; i < kBlock; ++i) block += piece;
    std::string out;
    // Has to come before the loops, which use count up. With the full length reserved, the string
    // does not have to move to a larger buffer while it grows.
    out.reserve(piece.size() * count);
    // Whole blocks go first and single pieces make up the rest: a count of 2500 gives two blocks
    // and 452 pieces. A count of 0 skips both loops and returns an empty string.
    for (; count >= kBlock; count -= kBlock) out += block;
    for (; count > 0; --count) out += piece;
    return out;
}

TEST(SpecTextLimits, TheFullestSpecReadsAndAnOversizedOneIsRefused) {
    // Nothing is built here; the point is that spec::kTextLimits leaves room for the largest spec.
    // Raising one of the kMax constants makes this text longer, and the check can then fail until
    // the limits are raised with it.
    EXPECT_NO_THROW(json::parse(fullestSpecText(), spec::kTextLimits));
    // An array as long as a Project's Locks reads; one item more does not.
    const auto locks = [](std::size_t count) {
        std::string text = R"({"patterns": [{"track": 0, "locks": [)";
        // The first item has no comma and count - 1 more follow it. The guard matters because
        // count is unsigned: at 0 the subtraction would wrap round to a huge number, so the array
        // is left empty instead.
        if (count > 0) text += R"([0,"CUTOFF",0])" + repeated(R"(,[0,"CUTOFF",0])", count - 1);
        return text + "]}]}";
    };
    // One array exactly at the limit and, in the next check, one a single item longer. Both
    // lengths come from spec::kTextLimits, so the pair stays on the edge when the limit changes.
    EXPECT_NO_THROW(json::parse(locks(spec::kTextLimits.arrayItems), spec::kTextLimits));
    EXPECT_THROW(json::parse(locks(spec::kTextLimits.arrayItems + 1), spec::kTextLimits), std::runtime_error);
    // 20 MB of zeros stops at the limit, long before its ten million values would be held.
    const std::string zeros = "[0" + repeated(",0", 10'000'000 - 1) + "]";
    try {
        json::parse(zeros, spec::kTextLimits);
        ADD_FAILURE() << "read";
    } catch (const std::runtime_error& e) {
        // The column proves where reading stopped. "[0" and each ",0" take two characters, so item
        // n has its digit in column 2n, and the first item too many, 131073, stands in column
        // 262146. Both numbers are written out and have to follow a change of the limit.
        EXPECT_EQ(std::string(e.what()), "JSON array longer than 131072 items at line 1, column 262146");
    }
    // Arrays within the per-array bound still cannot add up past the values allowed.
    std::string nested = "[";
    // Each inner array holds exactly the 131072 items allowed. Sixteen of them come to 2097152,
    // the whole allowance, so twenty, with 2621440 numbers, have to go over it while no single
    // array is too long.
    for (int a = 0; a < 20; ++a) {
        nested += a ? ",[0" : "[0";
        // The first 0 is written with the bracket above, so one fewer is added here. A full count
        // would break the bound on one array and raise that error before the total was reached.
        nested += repeated(",0", spec::kTextLimits.arrayItems - 1);
        nested += "]";
    }
    nested += "]";
    try {
        json::parse(nested, spec::kTextLimits);
        ADD_FAILURE() << "read";
    } catch (const std::runtime_error& e) {
        // Looks only for the part that tells this limit from the one on a single array, so the
        // rest of the message, such as a position, is left open.
        EXPECT_NE(std::string(e.what()).find("JSON holds more than 2097152 values"), std::string::npos) << e.what();
    }
}

}  // namespace spec_build_errors_test
}  // namespace kelvo
