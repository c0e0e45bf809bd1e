// Project validation: one broken invariant per row, in check order, and values at their edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "model/registry.h"
#include "model/validate.h"
#include "small_song.h"
#include "sound/macros.h"

namespace kelvo {
namespace validate_test {

using test::smallSong;

// Writes a name of an exact length straight into the array, so a row can store one that is longer
// than the validator accepts. Nothing checks `characters` against N, so the caller must keep it at
// N or less; at exactly N no terminating zero is left.
template <std::size_t N>
void fillName(std::array<char, N>& field, std::size_t characters) {
    // Clearing first makes the length exact: the byte after the last 'A' is zero, and nothing of
    // an earlier, longer name shows behind it.
    field.fill(0);
    for (std::size_t i = 0; i < characters; ++i) field[i] = 'A';
}

// Stores a byte into a bool field without a bool conversion.
void storeByte(bool& field, std::uint8_t value) { std::memcpy(&field, &value, 1); }

// One table row: a single edit to a fresh smallSong and the result expected from validateProject.
// kMutations pairs each edit with a refusal; the edge table further down reuses the type for edits
// that must stay valid.
struct Mutation {
    // Printed with a failed expectation. The rows share one loop, so this text is what tells them
    // apart in the test output.
    const char* what;
    // Runs on a song that is already canonical and valid. Most edits write raw fields, because the
    // broken state has to reach the validator exactly as written.
    std::function<void(Project&)> edit;
    // Compared as whole text, so a change of wording in the validator must be made here too. Late
    // rows expect a bare parameter key such as "mute" or "track_count" instead of a sentence. In
    // the edge table it is empty and not read.
    const char* message;
};

// Track 3 is melodic, Track 0 Drums, Track 15 inactive; notes: 0..1 Drums, 2..4 melodic.
const Mutation kMutations[] = {
    {"bpm 39.9", [](Project& p) { p.bpm = 39.9f; }, "Invalid tempo or swing"},
    {"bpm NaN", [](Project& p) { p.bpm = NAN; }, "Invalid tempo or swing"},
    {"swing 0.76", [](Project& p) { p.swing = 0.76f; }, "Invalid tempo or swing"},
    {"byte after markerCount", [](Project& p) { p.reserved0 = 1; }, "Invalid tempo or swing"},
    {"master 1.1", [](Project& p) { p.master = 1.1f; }, "Invalid master or effects parameter"},
    {"fxChain infinite", [](Project& p) { p.fxChain = INFINITY; }, "Invalid master or effects parameter"},
    {"send type 7", [](Project& p) { p.sends[0].type = 7; }, "Invalid Send effect"},
    {"send return 2.5", [](Project& p) { p.sends[1].ret = 2.5f; }, "Invalid Send effect"},
    {"delay sync 16", [](Project& p) { p.sends[1].delay.sync = 16; }, "Invalid Send effect"},
    {"chorus mode 2", [](Project& p) { p.sends[0].chorus.mode = 2; }, "Invalid Send effect"},
    {"send reserved byte", [](Project& p) { p.sends[0].reserved[2] = 1; }, "Invalid Send effect"},
    {"tape reserved byte", [](Project& p) { p.sends[1].tape.reserved = 1; }, "Invalid Send effect"},
    {"hall reserved byte", [](Project& p) { p.sends[1].hall.reserved[1] = 1; }, "Invalid Send effect"},
    {"project name unterminated", [](Project& p) { p.name.fill('A'); }, "Project name must be terminated"},
    {"keyRoot 14", [](Project& p) { p.keyRoot = 14; }, "Invalid key"},
    {"keyScale 11", [](Project& p) { p.keyScale = 11; }, "Invalid key"},
    {"bytes after keyScale", [](Project& p) { p.reserved1[1] = 1; }, "Invalid key"},

    {"engine 11", [](Project& p) { p.tracks[3].engine = 11; }, "Invalid synth engine, track kind or scene"},
    {"kind 2 on an inactive Track", [](Project& p) { p.tracks[15].kind = 2; },
     "Invalid synth engine, track kind or scene"},
    {"origin 16", [](Project& p) { p.tracks[3].origin = 16; }, "Invalid synth engine, track kind or scene"},
    {"scene 18", [](Project& p) { p.tracks[3].scene = 18; }, "Invalid synth engine, track kind or scene"},
    {"Track name of 13", [](Project& p) { fillName(p.tracks[3].name, 13); }, "Track name too long"},
    {"Preset name of 21", [](Project& p) { fillName(p.tracks[3].presetName, 21); }, "Invalid Preset name"},
    {"bytes after solo", [](Project& p) { p.tracks[3].reserved0[1] = 1; }, "Invalid Preset name"},
    {"engine parameter 1.5", [](Project& p) { p.tracks[3].engineParams[2] = 1.5f; }, "Invalid Engine parameter"},
    {"pinCount 33",
     [](Project& p) {
         p.tracks[3].pinCount = 33;
         // ownPins is set because a count without it is refused with the same message, as the row
         // "Pins without ownPins" shows; otherwise this row could pass without the count being
         // looked at.
         p.tracks[3].ownPins = 1;
     },
     "Invalid Pins"},
    {"ownPins 2", [](Project& p) { p.tracks[3].ownPins = 2; }, "Invalid Pins"},
    {"Pins without ownPins",
     [](Project& p) {
         // The same Pin 109 is accepted in the edge table once ownPins is 1, so the missing flag
         // is all that is wrong here.
         p.tracks[3].pinCount = 1;
         p.tracks[3].pins[0] = 109;
     },
     "Invalid Pins"},
    {"bytes after ownPins", [](Project& p) { p.tracks[3].reserved8[0] = 1; }, "Invalid Pins"},
    {"Pin entry past the count", [](Project& p) { p.tracks[3].pins[5] = 109; }, "Invalid Pins"},
    {"Pin of a missing Macro",
     [](Project& p) {
         p.tracks[3].ownPins = 1;
         p.tracks[3].pinCount = 1;
         // 1000 is accepted in the edge table after a Macro has been added to this Track. Here
         // none is added, so the id points at nothing.
         p.tracks[3].pins[0] = 1000;
     },
     "Invalid Pins"},
    {"Pin of no parameter",
     [](Project& p) {
         p.tracks[3].ownPins = 1;
         p.tracks[3].pinCount = 1;
         // 999 lies just below 1000, the id that the edge table uses for a Macro, and belongs to
         // no parameter either.
         p.tracks[3].pins[0] = 999;
     },
     "Invalid Pins"},
    {"same Pin twice",
     [](Project& p) {
         p.tracks[3].ownPins = 1;
         // The count must be 2 so that both entries are in use; a second entry behind a count of 1
         // would be refused as an entry past the count instead.
         p.tracks[3].pinCount = 2;
         p.tracks[3].pins[0] = p.tracks[3].pins[1] = 109;
     },
     "Invalid Pins"},
    {"Pin of a parameter the Drums kit does not show",
     [](Project& p) {
         p.tracks[0].ownPins = 1;
         p.tracks[0].pinCount = 1;
         // Looked up by key, so the row does not depend on the id's number. The result is
         // dereferenced at once, which means the key has to stay in the registry. The refusal
         // comes from Track 0 being Drums.
         p.tracks[0].pins[0] = param::find("cutoff")->id;
     },
     "Invalid Pins"},
    {"macroCount 17", [](Project& p) { p.tracks[3].macroCount = 17; }, "Invalid Macros"},
    {"Macro name in lower case",
     [](Project& p) {
         std::string message;
         // The Macro has to exist before its name is spoiled, since bytes in an unused slot fail
         // with the arena tail message. The local string only receives the result of this call;
         // the test reads its own message.
         macros::add(p, 3, "WARM", false, 0, message);
         // Turns WARM into WaRM: one lower case letter is enough for a refusal.
         p.tracks[3].macros[0].name[1] = 'a';
     },
     "Invalid Macro name"},
    {"Macro slot past the count", [](Project& p) { p.tracks[3].macros[4].value = 1; }, "Macro arena tail not zero"},
    {"bytes after macroCount", [](Project& p) { p.tracks[3].reserved9[2] = 1; }, "Invalid Macros"},
    {"reserved bytes of a Macro",
     [](Project& p) {
         Track& t = p.tracks[3];
         setName(t.macros[0].name, "WARM");
         // Brings slot 0 into use. With a count of 0 its bytes would belong to the tail, which
         // must be zero and has its own message.
         t.macroCount = 1;
         // The name set above comes back in the expected text, "Invalid Macro WARM", so this check
         // reports which Macro it refused.
         t.macros[0].reserved[0] = 1;
     },
     "Invalid Macro WARM"},
    {"sample name of 13", [](Project& p) { fillName(p.tracks[3].sampleName, 13); }, "Invalid sample reference"},
    {"bytes after sampleRoot", [](Project& p) { p.tracks[3].reserved7[1] = 1; }, "Invalid sample reference"},
    {"voiceMode 4", [](Project& p) { p.tracks[3].voiceMode = 4; }, "Invalid articulation or timbre envelope"},
    {"timbreTarget 8", [](Project& p) { p.tracks[3].timbreTarget = 8; }, "Invalid articulation or timbre envelope"},
    {"timbreAttack 0", [](Project& p) { p.tracks[3].timbreAttack = 0; }, "Invalid articulation or timbre envelope"},
    {"bytes after timbreTarget", [](Project& p) { p.tracks[3].reserved1[0] = 1; },
     "Invalid articulation or timbre envelope"},
    {"analogMode 2", [](Project& p) { p.tracks[3].analogMode = 2; }, "Invalid track parameter"},
    {"cutoff 19", [](Project& p) { p.tracks[3].cutoff = 19; }, "Invalid track parameter"},
    {"pan -1.01", [](Project& p) { p.tracks[3].pan = -1.01f; }, "Invalid track parameter"},
    {"bytes after unison", [](Project& p) { p.tracks[3].reserved2[1] = 1; }, "Invalid track parameter"},
    {"byte after filterAdsr", [](Project& p) { p.tracks[3].reserved3 = 1; }, "Invalid track parameter"},
    {"bytes after modType", [](Project& p) { p.tracks[3].reserved4[0] = 1; }, "Invalid track parameter"},
    {"bytes after drumChoke", [](Project& p) { p.tracks[3].reserved5[2] = 1; }, "Invalid track parameter"},
    {"bytes after keySync", [](Project& p) { p.tracks[3].reserved6[1] = 1; }, "Invalid track parameter"},
    {"drum pitch 25", [](Project& p) { p.tracks[0].drumPitch[7] = 25; }, "Invalid drum parameter"},

    {"patternCount 257", [](Project& p) { p.patternCount = 257; }, "Arena over its ceiling"},
    {"clipCount 1025", [](Project& p) { p.clipCount = 1025; }, "Arena over its ceiling"},
    {"noteCount 16385", [](Project& p) { p.noteCount = 16385; }, "Arena over its ceiling"},
    {"pointCount 40000", [](Project& p) { p.pointCount = 40000; }, "Arena over its ceiling"},
    {"markerCount 65", [](Project& p) { p.markerCount = 65; }, "Arena over its ceiling"},
    {"Pattern tail", [](Project& p) { p.patterns[200].length = 15; }, "Pattern arena tail not zero"},
    {"Clip tail", [](Project& p) { p.clips[1023].reserved2 = 1; }, "Clip arena tail not zero"},
    {"note tail", [](Project& p) { p.notes[16383].note.pitch = 61; }, "Note arena tail not zero"},
    {"Lane point tail", [](Project& p) { p.lanePoints[32767].time = 1; }, "Lane point arena tail not zero"},
    {"Marker tail", [](Project& p) { p.markers[63].name[0] = 'A'; }, "Marker arena tail not zero"},
    {"isFront 2", [](Project& p) { p.patterns[0].isFront = 2; }, "Invalid Pattern"},
    {"front on a front copy",
     [](Project& p) {
         p.patterns[0].isFront = 1;
         // isFront alone on this Pattern gets past the Pattern check and fails later as "Clip of a
         // Pattern's front", as a row below shows. Naming a front as well is what makes it an
         // "Invalid Pattern".
         p.patterns[0].front = 3;
     },
     "Invalid Pattern"},
    {"Pattern length 1025", [](Project& p) { p.patterns[0].length = 1025; }, "Invalid Pattern"},
    {"Patterns out of order", [](Project& p) { std::swap(p.patterns[1], p.patterns[2]); }, "Patterns out of order"},
    {"Clip reserved2", [](Project& p) { p.clips[1].reserved2 = 1; }, "Invalid Clip"},
    {"repeats 2", [](Project& p) { p.clips[1].repeats = 2; }, "Invalid Clip"},
    {"Clip at 1048561 of 16", [](Project& p) { p.clips[p.clipCount - 1].start = kSongEnd - 15; }, "Invalid Clip"},
    {"Clip of a missing Pattern", [](Project& p) { p.clips[0].pattern = 7; }, "Clip of a missing Pattern"},
    {"Clip offset 16", [](Project& p) { p.clips[0].offset = 16; }, "Clip offset outside its Pattern"},
    {"Clip of a front", [](Project& p) { p.patterns[0].isFront = 1; }, "Clip of a Pattern's front"},
    {"Clip of 17 on 16", [](Project& p) { p.clips[p.clipCount - 1].length = 17; },
     "Clip without Repeats past its loop"},
    {"Clips out of order", [](Project& p) { std::swap(p.clips[1], p.clips[2]); }, "Clips out of order"},
    {"Clips overlap", [](Project& p) { p.clips[2].start = 10; }, "Clips overlap"},
    {"front missing", [](Project& p) { p.patterns[1].front = 5; }, "Pattern's front missing"},
    {"front without its Pattern", [](Project& p) { p.patterns[patternIndex(p, 2, addPattern(p, 2, 4))].isFront = 1; },
     "A front without its Pattern"},
    {"Pattern without a Clip", [](Project& p) { addPattern(p, 2, 16); }, "Pattern without a Clip"},
    {"note at Step 1024", [](Project& p) { p.notes[1].step = 1024; }, "Note of a missing Pattern"},
    {"note in slot 8", [](Project& p) { p.notes[1].slot = 8; }, "Note of a missing Pattern"},
    {"note of Pattern 9", [](Project& p) { p.notes[4].pattern = 9; }, "Note of a missing Pattern"},
    {"notes out of order", [](Project& p) { std::swap(p.notes[0], p.notes[1]); }, "Notes out of order"},
    {"velocity 128", [](Project& p) { p.notes[2].note.velocity = 128; }, "Invalid note or polyphony"},
    {"pitch 128", [](Project& p) { p.notes[2].note.pitch = 128; }, "Invalid note or polyphony"},
    {"nudge -65", [](Project& p) { p.notes[2].note.nudge = -65; }, "Invalid note or polyphony"},
    {"note reserved byte", [](Project& p) { p.notes[2].note.reserved[1] = 1; }, "Invalid note or polyphony"},
    {"note length 0", [](Project& p) { p.notes[2].note.length = 0; }, "Invalid note or polyphony"},
    {"Drums pitch 8", [](Project& p) { p.notes[0].note.pitch = 8; }, "Invalid note or polyphony"},
    {"Drums Lock of another target", [](Project& p) { p.notes[0].note.locks[0].target = 13; }, "Invalid lock"},
    {"melodic Lock of LFO2_RATE", [](Project& p) { p.notes[2].note.locks[0].target = 22; }, "Invalid lock"},
    {"melodic Lock of 47", [](Project& p) { p.notes[2].note.locks[0].target = 47; }, "Invalid lock"},
    {"Lock value without target", [](Project& p) { p.notes[2].note.locks[0].value = 5; }, "Invalid lock"},
    {"second Lock without a first", [](Project& p) { p.notes[2].note.locks[1].target = 5; }, "Invalid lock"},
    {"Lock reserved byte", [](Project& p) { p.notes[2].note.locks[0] = Lock{.target = 5, .reserved = 1, .value = 0}; },
     "Invalid lock"},
    {"same Lock target twice",
     [](Project& p) { p.notes[2].note.locks[0].target = p.notes[2].note.locks[1].target = 5; }, "Invalid lock"},
    {"Lane first off its run", [](Project& p) { p.lanes[laneIndex(1, 1)].first = 1; }, "Lane points out of order"},
    {"Track Lane target 47", [](Project& p) { p.lanes[0].target = 47; }, "Invalid automation lane"},
    {"master target on bus I", [](Project& p) { p.lanes[128].target = 66; }, "Invalid automation lane"},
    {"bus II target on the master", [](Project& p) { p.lanes[144].target = 122; }, "Invalid automation lane"},
    {"Lane enabled byte 2", [](Project& p) { storeByte(p.lanes[40].enabled, 2); }, "Invalid automation lane"},
    {"performance Lane target 13", [](Project& p) { p.lanes[152].target = 13; }, "Invalid master lane"},
    {"point reserved byte", [](Project& p) { p.lanePoints[0].reserved = 1; }, "Invalid lane point"},
    {"point flags 2", [](Project& p) { p.lanePoints[0].flags = 2; }, "Invalid lane point"},
    {"rest with a value",
     [](Project& p) {
         p.lanePoints[0].flags = 1;
         // Flag 1 marks a rest, and a rest must have value 0. The first point of smallSong already
         // has value 0, so the flag alone would not break the rule.
         p.lanePoints[0].value = 5;
     },
     "Invalid lane point"},
    {"point past the Song", [](Project& p) { p.lanePoints[1].time = kSongEnd * 16 + 1; }, "Invalid lane point"},
    {"points out of time order", [](Project& p) { p.lanePoints[0].time = 300; }, "Lane points out of order"},
    {"three points at one time",
     [](Project& p) {
         // Two points at one time are valid, as the edge table shows with a jump from 3 to 9; the
         // third at time 16 is the one too many.
         LanePoint same[3] = {{.time = 16}, {.time = 16}, {.time = 16}};
         setLanePoints(p, 3, same, 3);
     },
     "Lane points out of order"},
    {"pointCount above the Lanes' sum", [](Project& p) { p.pointCount = 3; }, "Lane points out of order"},
    {"two Markers at one step",
     [](Project& p) {
         p.markers[1] = p.markers[0];
         // The copy sits at Step 16 like the original. The count has to include it, or it would be
         // reported as a Marker tail that is not zero.
         p.markerCount = 2;
     },
     "Markers out of order"},
    {"Marker at 1048576", [](Project& p) { p.markers[0].at = kSongEnd; }, "Markers out of order"},
    {"Marker name of 13", [](Project& p) { fillName(p.markers[0].name, 13); }, "Marker name too long"},
    {"loop 5..5", [](Project& p) { p.loopFrom = p.loopTo = 5; }, "Invalid Loop"},
    {"loop 0..1048577", [](Project& p) { p.loopTo = kSongEnd + 1; }, "Invalid Loop"},
    {"bus Pin of a Track parameter",
     [](Project& p) {
         p.busPins[2].ownPins = 1;
         p.busPins[2].pinCount = 1;
         // 109 is a valid Pin on Track 3, so this row shows that a bus accepts a different set of
         // parameters than a Track does.
         p.busPins[2].pins[0] = 109;
     },
     "Invalid Pins"},
    {"bus Pins reserved byte", [](Project& p) { p.busPins[1].reserved[0] = 1; }, "Invalid Pins"},
    {"bus Pins without ownPins",
     [](Project& p) {
         // Same rule as for a Track: a count above 0 needs ownPins, which stays unset here.
         p.busPins[0].pinCount = 1;
         p.busPins[0].pins[0] = 1;
     },
     "Invalid Pins"},
    {"trackCount 0", [](Project& p) { p.trackCount = 0; }, "track_count"},
    {"trackCount 17", [](Project& p) { p.trackCount = 17; }, "track_count"},
    {"mute 2", [](Project& p) { storeByte(p.tracks[2].mute, 2); }, "mute"},
    {"solo 3 on an inactive Track", [](Project& p) { storeByte(p.tracks[14].solo, 3); }, "solo"},
    {"timbreTarget 5", [](Project& p) { p.tracks[3].timbreTarget = 5; }, "timbre_target"},
    {"hall preset 9 on bus II", [](Project& p) { p.sends[1].hall.preset = 9; }, "fx2_hall_preset"},
    {"master EQ 13 dB", [](Project& p) { p.eq[0] = 13; }, "master_eq_31"},
};

// The base for both tables. If smallSong itself were refused, the rows below would report that
// failure instead of their own edit.
TEST(Validation, SmallSongIsValidAndMessageIsCleared) {
    auto p = smallSong();
    // Starts with text so that the empty string afterwards proves that success clears the message,
    // not merely that nothing was written.
    std::string message = "left over";
    EXPECT_TRUE(validateProject(*p, message));
    EXPECT_EQ(message, "");
    // A default Project must be valid without any setup. Since a trackCount of 0 is refused, its
    // defaults have to include at least one Track.
    auto fresh = std::make_unique<Project>();
    EXPECT_TRUE(validateProject(*fresh, message)) << message;
}

// Checks three things per row: the song is refused, the message is the one of the intended check,
// and the song is left as it was. EXPECT macros do not stop the loop, so one run reports all
// failing rows.
TEST(Validation, EachBrokenInvariantNamesItsCheck) {
    for (const Mutation& m : kMutations) {
        // A new song per row keeps edits from adding up; otherwise the first broken field would
        // decide the message for the rows after it.
        auto p = smallSong();
        m.edit(*p);
        // Copied after the edit and before validation, so a difference can only come from
        // validateProject. It would show a validator that repairs or clears fields while refusing.
        auto before = std::make_unique<Project>(*p);
        std::string message;
        EXPECT_FALSE(validateProject(*p, message)) << m.what;
        EXPECT_EQ(message, m.message) << m.what;
        EXPECT_TRUE(sameBytes(*p, *before)) << m.what;
    }
}

// Sets three faults in the reverse of the order in which they are checked, so the reported one
// depends on the validator's order and not on the order of the edits.
TEST(Validation, FirstFailureWins) {
    auto p = smallSong();
    p->clips[0].reserved2 = 1;
    // Only 4 Tracks are active, so this also shows that the engine of an inactive Track is
    // checked.
    p->tracks[15].engine = 20;
    p->bpm = 10;
    std::string message;
    EXPECT_FALSE(validateProject(*p, message));
    EXPECT_EQ(message, "Invalid tempo or swing");
    // Removing the first fault uncovers the second. The Clip fault is still there but stays behind
    // the engine. The message still holds the tempo text at this point, so the next comparison
    // also proves that it is replaced, not appended to.
    p->bpm = 120;
    EXPECT_FALSE(validateProject(*p, message));
    EXPECT_EQ(message, "Invalid synth engine, track kind or scene");
}

// Protects the order of checks: counts are compared with their ceilings before they serve as loop
// bounds. An arena walk with these counts would run past the arrays, for example past lanePoints,
// where the tail row uses index 32767.
TEST(Validation, CountsBeyondCapacityAreRefusedBeforeAnyArenaIsRead) {
    auto p = smallSong();
    p->patternCount = p->clipCount = p->noteCount = p->pointCount = 65535;
    p->markerCount = 255;
    // Each run would end at 60000 + 60000 = 120000, far outside the points and more than 16 bits
    // can hold. The expected message shows that the ceilings are reported before these Lanes are.
    for (AutomationLane& lane : p->lanes) lane = {.enabled = true, .target = 1, .first = 60000, .count = 60000};
    std::string message;
    EXPECT_FALSE(validateProject(*p, message));
    EXPECT_EQ(message, "Arena over its ceiling");
}

// Counterpart to the refusals: values on the accepted side of a limit. Several pair up with a row
// above, such as a loop end of 1048576 here against 1048577 there. A new limit is best covered by
// a row in each table.
TEST(Validation, ValuesAtTheirEdgesAreValid) {
    const Mutation edges[] = {
        {"bpm 240", [](Project& p) { p.bpm = 240; }, ""},
        {"master -0", [](Project& p) { p.master = -0.0f; }, ""},
        {"send type OFF", [](Project& p) { p.sends[0].type = 6; }, ""},
        {"Track name of 12, junk after its end",
         [](Project& p) {
             fillName(p.tracks[3].name, 12);
             // The 12 letters fill indexes 0 to 11 and index 12 is the terminating zero, so this
             // byte lies behind the end of the name. Bytes there neither count towards the length
             // nor have to be zero.
             p.tracks[3].name[14] = 'Z';
         },
         ""},
        {"origin 15", [](Project& p) { p.tracks[3].origin = 15; }, ""},
        {"one own Pin",
         [](Project& p) {
             p.tracks[3].ownPins = 1;
             p.tracks[3].pinCount = 1;
             p.tracks[3].pins[0] = 109;
         },
         ""},
        {"Pin of a Macro",
         [](Project& p) {
             std::string message;
             // Gives id 1000 something to refer to; without this call the same Pin is refused as
             // one of a missing Macro.
             macros::add(p, 3, "WARM", true, 0.5f, message);
             p.tracks[3].ownPins = 1;
             p.tracks[3].pinCount = 1;
             p.tracks[3].pins[0] = 1000;
         },
         ""},
        {"own Pins, none set", [](Project& p) { p.tracks[3].ownPins = 1; }, ""},
        {"bus Pin of a song parameter",
         [](Project& p) {
             p.busPins[0].ownPins = 1;
             p.busPins[0].pinCount = 1;
             // A song parameter fits a bus, while the Track parameter 109 is refused there.
             p.busPins[0].pins[0] = param::find("bpm")->id;
         },
         ""},
        {"Clip of 17 that repeats",
         [](Project& p) {
             p.clips[p.clipCount - 1].length = 17;
             // 17 Steps on a 16-Step Pattern are one full pass and one Step more, which is valid
             // only with repeats on. Using the last Clip means that no later Clip can be
             // overlapped by the extra Step.
             p.clips[p.clipCount - 1].repeats = 1;
         },
         ""},
        {"Clip at 1048560 of 16", [](Project& p) { p.clips[p.clipCount - 1].start = kSongEnd - 16; }, ""},
        {"note at Step 20 of 16", [](Project& p) { p.notes[3].step = 20; }, ""},
        {"nudge -64 and 127, flags 255",
         [](Project& p) {
             // Lowest valid nudge; -65 is refused. The range is not symmetric, as the 127 below
             // shows.
             p.notes[2].note.nudge = -64;
             p.notes[3].note.nudge = 127;
             // All eight bits set: the validator accepts any flags value, unlike the flags of a
             // Lane point, where 2 is refused.
             p.notes[3].note.flags = 255;
         },
         ""},
        {"Drums Locks of PITCH and DECAY",
         [](Project& p) {
             p.notes[0].note.locks[0] = {.target = 12, .reserved = 0, .value = 7};
             // The targets differ because one target may not appear twice in a note. For Drums the
             // valid targets have gaps: 12 and 18 pass, 13 does not.
             p.notes[0].note.locks[1] = {.target = 18, .reserved = 0, .value = 9};
         },
         ""},
        {"melodic Locks of a track target and a Macro",
         [](Project& p) {
             p.notes[2].note.locks[0] = {.target = 46, .reserved = 0, .value = 0};
             // smallSong adds no Macro to this note's Track, yet the Lock is valid. So a Lock may
             // name a Macro that does not exist, whereas a Pin may not.
             p.notes[2].note.locks[1] = {.target = 192, .reserved = 0, .value = 1};
         },
         ""},
        {"two points at one time",
         [](Project& p) {
             // Two points at time 16 form a jump from 3 to 9. Members not named here take their
             // defaults, which leaves flags and reserved valid.
             LanePoint jump[2] = {{.time = 16, .value = 3}, {.time = 16, .value = 9}};
             setLanePoints(p, 3, jump, 2);
         },
         ""},
        {"master Lane target 66", [](Project& p) { p.lanes[144].target = 66; }, ""},
        {"performance Lane target 12", [](Project& p) { p.lanes[163].target = 12; }, ""},
        {"loop 0..1048576", [](Project& p) { p.loopTo = kSongEnd; }, ""},
    };
    for (const Mutation& m : edges) {
        auto p = smallSong();
        m.edit(*p);
        std::string message;
        // Prints the validator's message as well, since it names the check that refused a value
        // meant to be valid.
        EXPECT_TRUE(validateProject(*p, message)) << m.what << ": " << message;
    }
}

}  // namespace validate_test
}  // namespace kelvo
