// Macros: naming, knob mappings, travel, editing with its refusals, renumbering and the validator.
#include "sound/macros.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

#include "model/defaults.h"
#include "model/names.h"
#include "model/perceptual.h"
#include "model/registry.h"
#include "model/validate.h"
#include "sound/pins.h"

namespace kelvo {
namespace macros_test {

// An unknown key is reported by name here, so a misspelt key in a test can be told from a failure
// of the Macro code.
const param::Info& row(const char* key) {
    const param::Info* info = param::find(key);
    EXPECT_NE(info, nullptr) << key;
    return *info;
}

// Track 1 is the Drums track and the rest are melodic, so tests use track 0 for sound parameters
// and track 1 for Pad parameters.
std::unique_ptr<Project> melodicProject() {
    auto p = std::make_unique<Project>();
    for (auto& t : p->tracks) t = defaultTrack(TrackKind::MELODIC);
    p->tracks[1] = defaultTrack(TrackKind::DRUMS);
    return p;
}

// The target byte by which lanes and Locks address Macro m. The 16 Macros take 177 to 192, so
// macroByte(2) is 179, and removing a lower Macro must lower the byte by one.
std::uint8_t macroByte(int m) { return static_cast<std::uint8_t>(177 + m); }

// Gives track 0 a lane on a target with the given point values (lanes are the first in use).
void addLane(Project& p, int lane, std::uint8_t target, std::initializer_list<std::uint16_t> values) {
    AutomationLane& l = p.lanes[lane];
    l.enabled = true;
    l.target = target;
    // Points go at the end of the array all lanes share, so a test has to add its lanes in
    // ascending order for the points to lie in lane order.
    l.first = p.pointCount;
    for (std::uint16_t v : values) {
        // The count so far doubles as the point's index, giving times 0, 16, 32 and so on. The
        // lane must therefore start out empty.
        p.lanePoints[p.pointCount] = LanePoint{.time = l.count * 16u, .value = v, .flags = 0, .reserved = 0};
        ++p.pointCount;
        ++l.count;
    }
    // Recomputes where each lane starts as the sum of the counts before it, empty lanes included.
    // With counts 2, 1 and 1 the first three lanes start at 0, 2 and 3, and the lanes after them
    // at 4.
    int sum = 0;
    for (auto& each : p.lanes) {
        each.first = static_cast<std::uint16_t>(sum);
        sum += each.count;
    }
}

// Adds a stored note on track t with the given Locks.
void addNote(Project& p, int track, std::initializer_list<Lock> locks) {
    PatternNote& n = p.notes[p.noteCount++];
    n.track = static_cast<std::uint8_t>(track);
    // The count has already been raised, so the first note lands on step 1.
    n.step = static_cast<std::uint16_t>(p.noteCount);
    n.note.velocity = 100;
    int i = 0;
    // Locks fill the note from slot 0 without gaps. The list must not be longer than the note's
    // Lock slots.
    for (const Lock& l : locks) n.note.locks[i++] = l;
}

TEST(MacroNames, CleanNameFollowsTheNamingRule) {
    // An empty result means the name is refused. Surrounding blanks and tabs are trimmed and
    // letters raised to upper case before the rule applies, so a parameter key is refused in
    // either case. Twelve characters pass and thirteen do not. MACRO_3 and MACRO_16 are reserved,
    // while MACRO_17, one past the 16 Macros a sound can hold, is free.
    struct Case {
        const char* text;
        const char* clean;
    } cases[] = {
        {"  bright ", "BRIGHT"},
        {"CUTOFF", ""},
        {"cutoff", ""},
        {"ROOM_MIX", ""},
        {"MACRO_3", ""},
        {"macro_16", ""},
        {"DRIVE", ""},
        {"PITCH", ""},
        {"3D", ""},
        {"ABCDEFGHIJKLM", ""},
        {"ABCDEFGHIJKL", "ABCDEFGHIJKL"},
        {"a-1_b", "A-1_B"},
        {"", ""},
        {"   ", ""},
        {"two words", ""},
        {"GRIT!", ""},
        {"MACRO_17", "MACRO_17"},
        {"_X", ""},
        {"grit\t", "GRIT"},
    };
    for (const Case& c : cases) EXPECT_EQ(macros::cleanName(c.text), c.clean) << '"' << c.text << '"';
}

TEST(MacroKnob, PositionsAndValues) {
    // A bipolar knob maps position x to 2x - 1, so its middle is 0. The next line shows that a
    // position a hair off the middle still gives exactly 0 and not a tiny remainder.
    EXPECT_EQ(macros::fromNormalized(true, 0.5f), 0.0f);
    EXPECT_EQ(macros::fromNormalized(true, 0.500001f), 0.0f);
    EXPECT_EQ(macros::fromNormalized(false, 1.2f), 1.0f);
    EXPECT_EQ(macros::fromNormalized(false, -0.5f), 0.0f);
    // NaN counts as position 0, which on a bipolar knob is the lower end, -1.
    EXPECT_EQ(macros::fromNormalized(true, std::nanf("")), -1.0f);
    EXPECT_FLOAT_EQ(macros::fromNormalized(true, 0.75f), 0.5f);
    EXPECT_FLOAT_EQ(macros::toNormalized(true, -0.5f), 0.25f);
    // A value that is not finite counts as 0 instead of being clamped to 1, so a bipolar knob
    // shows its middle.
    EXPECT_EQ(macros::toNormalized(true, std::numeric_limits<float>::infinity()), 0.5f);
    EXPECT_EQ(macros::toNormalized(false, 3.0f), 1.0f);
    EXPECT_EQ(macros::clampValue(false, -0.3f), 0.0f);
    EXPECT_EQ(macros::clampValue(true, -3.0f), -1.0f);
    // NaN becomes 0 here, while setValue, tested further down, refuses it and stores nothing.
    EXPECT_EQ(macros::clampValue(true, std::nanf("")), 0.0f);
}

TEST(MacroTravel, WindowShapesBothHalves) {
    struct Case {
        float value, offset;
    } cases[] = {{0, 0}, {0.25f, 0}, {-0.25f, 0}, {0.5f, 0.5f}, {0.75f, 1}, {1, 1}, {-0.5f, -0.25f}, {-1, -0.5f}};
    // The window 0.25..0.75 applies to the distance from zero, and the sign of the value picks the
    // amount: 1 above zero, -0.5 below. For -0.5 the distance 0.5 is halfway through the window,
    // so the offset is 0.5 * -0.5 = -0.25. Inside the window's start nothing moves, and past its
    // end the full amount holds.
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(macros::travel(1, -0.5f, 0.25f, 0.75f, c.value), c.offset) << c.value;
    }
}

TEST(MacroEdits, RefusalMessages) {
    const param::Info& cutoff = row("cutoff");
    const param::Info& padDecay = row("pad_decay");
    // As a down amount NaN asks for the default and is accepted, so the cases that pass it there
    // are refused for another reason. As the main amount it is itself refused.
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        // Returns whether the edit went through, so a proper refusal yields false.
        std::function<bool(Project&, std::string&)> run;
        std::string message;
    };
    // The refused text follows this prefix as it was typed, untrimmed: adding " cutoff" ends the
    // message with two blanks before the key.
    const std::string naming =
        "A Macro's name is one word of up to 12 letters, digits, _ or -, starting with a letter, and not a "
        "parameter's key: ";
    const Case cases[] = {
        {"add to track 16", [](Project& p, std::string& m) { return macros::add(p, 16, "X", false, 0, m) >= 0; },
         "No track 16"},
        {"add to track -1", [](Project& p, std::string& m) { return macros::add(p, -1, "X", false, 0, m) >= 0; },
         "No track -1"},
        {"add a key", [](Project& p, std::string& m) { return macros::add(p, 0, " cutoff", false, 0, m) >= 0; },
         naming + " cutoff"},
        {"add twice", [](Project& p, std::string& m) { return macros::add(p, 0, "grit", false, 0, m) >= 0; },
         "The sound already has a Macro named GRIT"},
        {"add a 17th",
         [](Project& p, std::string& m) {
             // The track already holds GRIT and WIDE, so M2 to M15 bring it to 16 and LAST is the
             // 17th.
             for (int i = 2; i < 16; ++i) macros::add(p, 0, std::string("M").append(std::to_string(i)), false, 0, m);
             return macros::add(p, 0, "LAST", false, 0, m) >= 0;
         },
         "A sound holds at most 16 Macros"},
        {"rename missing", [](Project& p, std::string& m) { return macros::rename(p, 0, 2, "X", m); }, "No such Macro"},
        {"rename negative", [](Project& p, std::string& m) { return macros::rename(p, 0, -1, "X", m); },
         "No such Macro"},
        {"rename to a target", [](Project& p, std::string& m) { return macros::rename(p, 0, 0, "room_mix", m); },
         naming + "room_mix"},
        {"rename onto another", [](Project& p, std::string& m) { return macros::rename(p, 0, 0, "wide", m); },
         "The sound already has a Macro named WIDE"},
        {"map missing", [&](Project& p, std::string& m) { return macros::map(p, 0, 5, cutoff, 0, 1, nan, 0, 1, m); },
         "No such Macro"},
        {"map mute", [&](Project& p, std::string& m) { return macros::map(p, 0, 0, row("mute"), 0, 1, nan, 0, 1, m); },
         "A Macro cannot move mute on this track: its targets are the sound's continuous values and the Sends"},
        {"map an option row",
         [&](Project& p, std::string& m) { return macros::map(p, 0, 0, row("filter_type"), 0, 1, nan, 0, 1, m); },
         "A Macro cannot move filter_type on this track: its targets are the sound's continuous values and the "
         "Sends"},
        {"map a Pad row on a melodic track",
         [&](Project& p, std::string& m) { return macros::map(p, 0, 0, padDecay, 0, 1, nan, 0, 1, m); },
         "A Macro cannot move pad_decay on this track: its targets are the sound's continuous values and the Sends"},
        {"map a Pad on a track row",
         [&](Project& p, std::string& m) { return macros::map(p, 0, 0, cutoff, 1, 1, nan, 0, 1, m); },
         "cutoff takes no Pad"},
        {"map Pad 8", [&](Project& p, std::string& m) { return macros::map(p, 1, 0, padDecay, 8, 1, nan, 0, 1, m); },
         "pad_decay needs a Pad 0..7"},
        {"map Pad -1", [&](Project& p, std::string& m) { return macros::map(p, 1, 0, padDecay, -1, 1, nan, 0, 1, m); },
         "pad_decay needs a Pad 0..7"},
        {"map a NaN amount",
         [&](Project& p, std::string& m) { return macros::map(p, 0, 0, cutoff, 0, nan, 0, 0, 1, m); },
         "The amount must be a number"},
        {"map a huge amount",
         [&](Project& p, std::string& m) { return macros::map(p, 0, 0, cutoff, 0, 1001, 0, 0, 1, m); },
         "The amount must be a number"},
        {"map a huge down amount",
         [&](Project& p, std::string& m) { return macros::map(p, 0, 1, cutoff, 0, 1, 2000, 0, 1, m); },
         "The amount at -100 % must be a number"},
        {"map an infinite down amount",
         [&](Project& p, std::string& m) {
             // Only NaN stands for the default down amount. An infinite one is refused like any
             // amount that is out of range.
             return macros::map(p, 0, 1, cutoff, 0, 1, -std::numeric_limits<float>::infinity(), 0, 1, m);
         },
         "The amount at -100 % must be a number"},
        {"map a reversed window",
         [&](Project& p, std::string& m) { return macros::map(p, 0, 0, cutoff, 0, 1, nan, 0.8f, 0.2f, m); },
         "A window is FROM..TO with 0 <= FROM < TO <= 1"},
        {"map an empty window",
         [&](Project& p, std::string& m) { return macros::map(p, 0, 0, cutoff, 0, 1, nan, 0.5f, 0.5f, m); },
         "A window is FROM..TO with 0 <= FROM < TO <= 1"},
        {"map a 17th parameter",
         [](Project& p, std::string& m) {
             // Sixteen different parameters fill Macro 0, which leaves room_mix as the 17th.
             const char* keys[] = {"cutoff",     "resonance", "attack",    "decay", "sustain",       "release",
                                   "filter_env", "lfo_rate",  "lfo_depth", "glide", "timbre_amount", "fine",
                                   "pitch_env",  "sub_level", "click",     "width"};
             for (const char* k : keys) {
                 // Returning true here fails the test, so a setup mapping that is refused cannot
                 // pass for the refusal under test.
                 if (!macros::map(p, 0, 0, row(k), 0, 1, 0, 0, 1, m)) return true;
             }
             return macros::map(p, 0, 0, row("room_mix"), 0, 1, 0, 0, 1, m);
         },
         "A Macro moves at most 16 parameters"},
    };
    // Each case gets a new Project, because the two limit cases fill theirs before the refused
    // call.
    for (const Case& c : cases) {
        auto p = melodicProject();
        std::string m;
        // Macro 0 is unipolar and Macro 1 bipolar, since a down amount counts only on a bipolar
        // one. The Drums track gets its own Macro for the Pad range cases.
        ASSERT_EQ(macros::add(*p, 0, "grit", false, 0.2f, m), 0);
        ASSERT_EQ(macros::add(*p, 0, "wide", true, 0, m), 1);
        ASSERT_EQ(macros::add(*p, 1, "kit", false, 0, m), 0);
        auto before = std::make_unique<Project>(*p);
        std::string message;
        EXPECT_FALSE(c.run(*p, message)) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
        // A refused edit must leave the Project byte for byte as it was. The two limit cases are
        // left out because their own successful setup edits change it.
        if (c.message != "A sound holds at most 16 Macros" && c.message != "A Macro moves at most 16 parameters") {
            EXPECT_EQ(std::memcmp(before.get(), p.get(), sizeof(Project)), 0) << c.what << " changed the Project";
        }
    }
}

TEST(MacroEdits, AddStoresCleanedNameAndClampedValue) {
    auto p = melodicProject();
    std::string m;
    // add returns the new Macro's index. It stores the trimmed, upper-case name and brings 1.7
    // down to the top of the knob, 1.
    EXPECT_EQ(macros::add(*p, 3, "  bright ", false, 1.7f, m), 0);
    const Track& t = p->tracks[3];
    EXPECT_EQ(t.macroCount, 1);
    EXPECT_EQ(macros::name(t, 0), "BRIGHT");
    EXPECT_EQ(t.macros[0].value, 1.0f);
    // The lookup ignores letter case, although stored names are upper case.
    EXPECT_EQ(macros::find(t, "bright"), 0);
    EXPECT_EQ(macros::find(t, " bright"), -1);  // the query is not trimmed
    // An index at the count or below zero gives an empty name, so callers may ask without a range
    // check.
    EXPECT_EQ(macros::name(t, 1), "");
    EXPECT_EQ(macros::name(t, -1), "");
    EXPECT_TRUE(macros::valid(t, m)) << m;
}

TEST(MacroEdits, MapUpdatesExistingTargetEvenWhenFull) {
    auto p = melodicProject();
    std::string m;
    macros::add(*p, 0, "uni", false, 0, m);
    macros::add(*p, 0, "bi", true, 0, m);
    const param::Info& cutoff = row("cutoff");
    // A track parameter has no Pad, so -1 is stored as 0. The NaN down amount becomes the mirror
    // of 2, which is -2.
    ASSERT_TRUE(macros::map(*p, 0, 1, cutoff, -1, 2, std::nanf(""), 0, 1, m)) << m;
    const MacroTarget& bi = p->tracks[0].macros[1].targets[0];
    EXPECT_EQ(bi.pad, 0);
    EXPECT_EQ(bi.amountDown, -2.0f);
    // The down amount 5 is dropped on a unipolar Macro. Keeping it would make the set invalid,
    // since valid demands 0 there.
    ASSERT_TRUE(macros::map(*p, 0, 0, cutoff, 0, 2, 5, 0, 1, m));
    EXPECT_EQ(p->tracks[0].macros[0].targets[0].amountDown, 0.0f);

    const char* keys[] = {"resonance",  "attack",    "decay",     "sustain", "release",
                          "filter_env", "lfo_rate",  "lfo_depth", "glide",   "timbre_amount",
                          "fine",       "pitch_env", "sub_level", "click",   "width"};
    // Fifteen more parameters on top of cutoff fill the Macro exactly.
    for (const char* k : keys) ASSERT_TRUE(macros::map(*p, 0, 0, row(k), 0, 1, 0, 0, 1, m)) << k << m;
    ASSERT_EQ(p->tracks[0].macros[0].targetCount, 16);
    // Mapping a parameter the Macro already moves rewrites its slot, so it works at the limit and
    // cutoff stays in slot 0. A new parameter such as send_1 is still refused.
    EXPECT_TRUE(macros::map(*p, 0, 0, cutoff, 0, -3, 0, 0.1f, 0.9f, m));
    EXPECT_EQ(p->tracks[0].macros[0].targets[0].amount, -3.0f);
    EXPECT_EQ(p->tracks[0].macros[0].targets[0].from, 0.1f);
    EXPECT_TRUE(macros::map(*p, 0, 0, row("send_1"), 0, 1, 0, 0, 1, m) == false);
    EXPECT_TRUE(macros::valid(p->tracks[0], m)) << m;

    // The Pad is ignored for a track parameter here too, so -4 finds the target. Later targets
    // move down one slot, which brings resonance to slot 0.
    EXPECT_TRUE(macros::unmap(*p, 0, 0, cutoff, -4));
    EXPECT_EQ(p->tracks[0].macros[0].targetCount, 15);
    EXPECT_EQ(p->tracks[0].macros[0].targets[0].param, row("resonance").id);
    EXPECT_FALSE(macros::unmap(*p, 0, 0, cutoff, 0));
    // The slot freed at the end must be back at its defaults, because valid also checks the target
    // slots past the count.
    EXPECT_TRUE(macros::valid(p->tracks[0], m)) << m;
}

TEST(MacroEdits, SetValueAndTargetable) {
    auto p = melodicProject();
    std::string m;
    macros::add(*p, 0, "uni", false, 0, m);
    // A value out of range is clamped and the call succeeds: -0.5 becomes 0 on a unipolar Macro.
    // NaN, a missing Macro or a missing track make it return false.
    EXPECT_TRUE(macros::setValue(*p, 0, 0, -0.5f));
    EXPECT_EQ(p->tracks[0].macros[0].value, 0.0f);
    EXPECT_FALSE(macros::setValue(*p, 0, 0, std::nanf("")));
    EXPECT_FALSE(macros::setValue(*p, 0, 1, 0.5f));
    EXPECT_FALSE(macros::setValue(*p, 16, 0, 0.5f));

    // Whether a row can be a target depends on the row, the kind of track and the kind of synth.
    // osc_b_level is open to ANALOG and closed to FM, and sample_speed is open to SAMPLER and
    // closed to TINE.
    EXPECT_TRUE(macros::targetable(row("send_1"), TrackKind::MELODIC, SynthKind::FM));
    EXPECT_FALSE(macros::targetable(row("level"), TrackKind::MELODIC, SynthKind::FM));
    EXPECT_FALSE(macros::targetable(row("bpm"), TrackKind::MELODIC, SynthKind::FM));
    // Belonging to the synth is not enough: osc_b_shape is refused on the same ANALOG synth that
    // accepts osc_b_level.
    EXPECT_FALSE(macros::targetable(row("osc_b_shape"), TrackKind::MELODIC, SynthKind::ANALOG));
    EXPECT_TRUE(macros::targetable(row("osc_b_level"), TrackKind::MELODIC, SynthKind::ANALOG));
    EXPECT_FALSE(macros::targetable(row("osc_b_level"), TrackKind::MELODIC, SynthKind::FM));
    EXPECT_FALSE(macros::targetable(row("pad_sweep_time"), TrackKind::DRUMS, SynthKind::ANALOG));
    EXPECT_TRUE(macros::targetable(row("pad_decay"), TrackKind::DRUMS, SynthKind::ANALOG));
    // The track kind outweighs the synth kind: cutoff is refused on Drums even with ANALOG passed
    // in, while room_mix is open to both kinds of track.
    EXPECT_FALSE(macros::targetable(row("cutoff"), TrackKind::DRUMS, SynthKind::ANALOG));
    EXPECT_TRUE(macros::targetable(row("room_mix"), TrackKind::DRUMS, SynthKind::ANALOG));
    EXPECT_FALSE(macros::targetable(row("transpose"), TrackKind::MELODIC, SynthKind::ANALOG));
    EXPECT_TRUE(macros::targetable(row("sample_speed"), TrackKind::MELODIC, SynthKind::SAMPLER));
    EXPECT_FALSE(macros::targetable(row("sample_speed"), TrackKind::MELODIC, SynthKind::TINE));
}

TEST(MacroEdits, RemoveRenumbersLanesLocksAndPins) {
    auto p = melodicProject();
    std::string m;
    for (const char* n : {"ONE", "TWO", "THREE"}) macros::add(*p, 0, n, false, 0, m);
    // Four points in all: two on the Macro to be removed, one on the Macro above it and one on an
    // ordinary parameter that must keep its target.
    addLane(*p, 0, macroByte(1), {100, 200});
    addLane(*p, 1, macroByte(2), {300});
    addLane(*p, 2, 5, {400});  // CUTOFF + 1
    // The Lock on the doomed Macro comes first, so dropping it forces the other three to move.
    addNote(*p, 0, {{macroByte(1), 0, 11}, {5, 0, 12}, {macroByte(2), 0, 13}, {macroByte(0), 0, 14}});
    // Pins are given by name in any letter case. They are stored as ids, 1000 + m for Macro m, so
    // they need renumbering just as lanes do.
    pins::setKeys(p->tracks[0], {"cutoff", "THREE", "two", "one"});
    ASSERT_EQ(p->tracks[0].pinCount, 4);

    // Removing TWO moves THREE from index 2 to 1. Whatever addressed index 2 must now say 1, and
    // whatever addressed index 1 must go.
    ASSERT_TRUE(macros::remove(*p, 0, 1));
    const Track& t = p->tracks[0];
    EXPECT_EQ(t.macroCount, 2);
    EXPECT_EQ(macros::name(t, 1), "THREE");
    // The freed slot is compared with a default Macro and not with zero bytes, because a target's
    // default window does not end at 0.
    const Macro empty{};
    EXPECT_EQ(std::memcmp(&t.macros[2], &empty, sizeof(Macro)), 0);
    // A lane on the removed Macro loses its target and is switched off. If it kept its byte, it
    // would start to drive THREE.
    EXPECT_EQ(p->lanes[0].target, 0);
    EXPECT_FALSE(p->lanes[0].enabled);
    EXPECT_EQ(p->lanes[1].target, macroByte(1));
    // The removed lane's two points are cut out and the rest close up, so 300 moves to the front
    // and lane 2, holding 400, starts at 1.
    EXPECT_EQ(p->pointCount, 2);
    EXPECT_EQ(p->lanes[1].first, 0);
    EXPECT_EQ(p->lanePoints[0].value, 300);
    EXPECT_EQ(p->lanePoints[2].value, 0);  // freed slots return to zero
    EXPECT_EQ(p->lanes[2].first, 1);

    // The remaining Locks close up in their old order and keep their values: the Lock with 13
    // moves to slot 1 and now addresses index 1.
    const auto& locks = p->notes[0].note.locks;
    EXPECT_EQ(locks[0].target, 5);
    EXPECT_EQ(locks[1].target, macroByte(1));
    EXPECT_EQ(locks[1].value, 13);
    EXPECT_EQ(locks[2].target, macroByte(0));
    EXPECT_EQ(locks[3].target, 0);

    // Pins follow the same rule: TWO's pin goes, THREE's drops from 1002 to 1001, ONE's stays
    // 1000, and the list closes up with a zero behind it.
    EXPECT_EQ(t.pinCount, 3);
    EXPECT_EQ(t.pins[0], row("cutoff").id);
    EXPECT_EQ(t.pins[1], 1001);
    EXPECT_EQ(t.pins[2], 1000);
    EXPECT_EQ(t.pins[3], 0);
    EXPECT_TRUE(macros::valid(t, m)) << m;

    // Index 2 was valid before the removal and is now one past the last Macro.
    EXPECT_FALSE(macros::remove(*p, 0, 2));
    EXPECT_FALSE(macros::remove(*p, 0, -1));
}

TEST(MacroEdits, AddIntoAFreedSlotStartsWithoutLanesOrLocks) {
    auto p = melodicProject();
    std::string m;
    for (const char* n : {"A", "B", "C"}) macros::add(*p, 0, n, false, 0, m);
    // Left over from an earlier Macro 2 removed by an edit that did not renumber.
    p->tracks[0].macros[2] = Macro{};
    // With the count set back by hand, the lane and the Lock added next address a Macro that does
    // not exist.
    p->tracks[0].macroCount = 2;
    addLane(*p, 3, macroByte(2), {1000});
    addNote(*p, 0, {{macroByte(2), 0, 7}, {macroByte(0), 0, 8}});
    // NEW lands on index 2, the very index the leftovers address. add has to clear them first, or
    // the new Macro would start out with another one's automation.
    EXPECT_EQ(macros::add(*p, 0, "NEW", false, 0, m), 2);
    EXPECT_EQ(p->lanes[3].target, 0);
    EXPECT_EQ(p->pointCount, 0);
    // The Lock on Macro 0 is still good and moves up into the emptied first slot.
    EXPECT_EQ(p->notes[0].note.locks[0].target, macroByte(0));
    EXPECT_EQ(p->notes[0].note.locks[1].target, 0);
}

// Lanes and Locks store knob positions from 0 to 65535, and a position means another value once
// the polarity changes. setBipolar therefore rewrites the positions so that the value is kept
// wherever the new range allows it.
TEST(MacroEdits, SwitchingPolarityKeepsTheValuesLanesAndLocksStoodFor) {
    auto p = melodicProject();
    std::string m;
    macros::add(*p, 0, "BI", true, -0.5f, m);
    macros::add(*p, 0, "UNI", false, 0.6f, m);
    macros::map(*p, 0, 0, row("cutoff"), 0, 2, -1, 0, 1, m);
    macros::map(*p, 0, 1, row("cutoff"), 0, 3, 0, 0, 1, m);
    addLane(*p, 0, macroByte(0), {16384});  // 0.25: value -0.5
    addLane(*p, 1, macroByte(1), {39321});  // 0.6
    // A rest point at the end of lane 1, the last lane in use.
    p->lanePoints[p->pointCount] = LanePoint{.time = 32, .value = 0, .flags = 1, .reserved = 0};
    ++p->pointCount;
    ++p->lanes[1].count;
    // The point was added by hand, so the lanes behind lane 1 must have their start moved past it
    // to keep the starts equal to the running count.
    for (int lane = 2; lane < kLaneCount; ++lane) p->lanes[lane].first = p->pointCount;
    addNote(*p, 0, {{macroByte(1), 0, 39321}, {macroByte(0), 0, 65535}});

    // Setting the polarity a Macro already has returns false.
    EXPECT_FALSE(macros::setBipolar(*p, 0, 0, true));
    // -0.5 does not exist on a unipolar knob, so the stored value and the lane's point both clamp
    // to 0. The Lock at 65535 meant 1 and still does, so it keeps its position. The down amount
    // goes to 0, as valid demands.
    ASSERT_TRUE(macros::setBipolar(*p, 0, 0, false));
    const Macro& bi = p->tracks[0].macros[0];
    EXPECT_EQ(bi.bipolar, 0);
    EXPECT_EQ(bi.value, 0.0f);
    EXPECT_EQ(bi.targets[0].amountDown, 0.0f);
    EXPECT_EQ(p->lanePoints[0].value, 0);
    EXPECT_EQ(p->notes[0].note.locks[1].value, 65535);

    // The other way nothing is lost: 0.6 stays 0.6, but its position becomes (0.6 + 1) / 2 = 0.8,
    // or 52428 of 65535. The down amount starts as the mirror of 3, which is -3.
    ASSERT_TRUE(macros::setBipolar(*p, 0, 1, true));
    const Macro& uni = p->tracks[0].macros[1];
    EXPECT_EQ(uni.targets[0].amountDown, -3.0f);
    EXPECT_EQ(uni.value, 0.6f);
    EXPECT_EQ(p->lanePoints[1].value, 52428);
    EXPECT_EQ(p->lanePoints[2].value, 0);  // a rest point stays a rest point with value 0
    EXPECT_EQ(p->notes[0].note.locks[0].value, 52428);
    EXPECT_TRUE(macros::valid(p->tracks[0], m)) << m;
}

TEST(MacroEdits, FollowRepointsByName) {
    auto p = melodicProject();
    std::string m;
    for (const char* n : {"WARM", "GRIT", "AIR"}) macros::add(*p, 0, n, false, 0, m);
    addLane(*p, 0, macroByte(1), {10});
    addLane(*p, 1, macroByte(2), {20});
    // Macro 5 does not exist in the old sound either, so there is no name to follow and the lane
    // must be cleared.
    addLane(*p, 2, macroByte(5), {30});
    addNote(*p, 0, {{macroByte(2), 0, 1}, {macroByte(1), 0, 2}, {9, 0, 3}});
    // Has to be a copy taken before the swap: follow looks up the old index's name here and then
    // searches for that name in the track as it is now.
    const Track before = p->tracks[0];

    Track& now = p->tracks[0];
    now.macros = {};
    setName(now.macros[0].name, "GRIT");  // the new sound's only Macro
    now.macroCount = 1;
    // GRIT moves from index 1 to 0, and its lane and Lock move along with their values. AIR has no
    // namesake in the new sound, so its lane, point and Lock are dropped.
    macros::follow(*p, 0, before);
    EXPECT_EQ(p->lanes[0].target, macroByte(0));
    EXPECT_EQ(p->lanes[1].target, 0);
    EXPECT_EQ(p->lanes[2].target, 0);
    EXPECT_EQ(p->pointCount, 1);
    EXPECT_EQ(p->lanePoints[0].value, 10);
    const auto& locks = p->notes[0].note.locks;
    EXPECT_EQ(locks[0].target, macroByte(0));
    EXPECT_EQ(locks[0].value, 2);
    // Target 9 is no Macro, so its Lock survives the swap and just moves up behind GRIT's.
    EXPECT_EQ(locks[1].target, 9);
    EXPECT_EQ(locks[2].target, 0);
}

// followLocks does the same for a single note between two sounds, with no Project involved. A is
// missing in the new sound, B goes from index 1 to 0, and index 4 lies past the old sound's count.
TEST(MacroEdits, FollowLocksBetweenSounds) {
    Track from = defaultTrack(TrackKind::MELODIC);
    Track to = defaultTrack(TrackKind::MELODIC);
    setName(from.macros[0].name, "A");
    setName(from.macros[1].name, "B");
    from.macroCount = 2;
    setName(to.macros[0].name, "B");
    to.macroCount = 1;
    Note note{};
    note.locks[0] = {macroByte(0), 0, 5};
    note.locks[1] = {6, 0, 6};
    note.locks[2] = {macroByte(1), 0, 7};
    note.locks[3] = {macroByte(4), 0, 8};
    // Two of the four Locks are dropped, and the two that stay close up in order.
    macros::followLocks(note, from, to);
    EXPECT_EQ(note.locks[0].target, 6);
    EXPECT_EQ(note.locks[1].target, macroByte(0));
    EXPECT_EQ(note.locks[1].value, 7);
    EXPECT_EQ(note.locks[2].target, 0);

    Note plain{};
    // Slot 1 stays empty between the two Locks, so closing up the list would show in the byte
    // comparison.
    plain.locks[0] = {6, 0, 6};
    plain.locks[2] = {7, 0, 1};  // past the end of the list: untouched without a Macro Lock
    const Note copy = plain;
    macros::followLocks(plain, from, to);
    EXPECT_EQ(std::memcmp(&plain, &copy, sizeof(Note)), 0);
}

TEST(MacroValues, OffsetResultingAndAmountSearch) {
    auto p = melodicProject();
    std::string m;
    macros::add(*p, 0, "A", false, 1, m);
    macros::add(*p, 0, "B", true, -1, m);
    const param::Info& cutoff = row("cutoff");
    macros::map(*p, 0, 0, cutoff, 0, 1, 0, 0, 1, m);
    macros::map(*p, 0, 1, cutoff, 0, 2, -0.5f, 0, 1, m);
    std::array<float, kMaxMacros> values{};
    values[0] = 0.5f;
    values[1] = 1;
    // Each Macro's travel is summed using the values passed in and not the stored ones: 0.5 * 1 +
    // 1 * 2 = 2.5. The Pad -3 has no effect on a track parameter.
    EXPECT_FLOAT_EQ(macros::offsetOf(p->tracks[0], cutoff.id, -3, values), 2.5f);
    values[1] = -1;
    // At -1, B gives its down amount, so 0.5 * 1 - 0.5 cancels out.
    EXPECT_FLOAT_EQ(macros::offsetOf(p->tracks[0], cutoff.id, 0, values), 0);
    values[0] = 7;  // clamped to 1
    EXPECT_FLOAT_EQ(macros::offsetOf(p->tracks[0], cutoff.id, 0, values), 0.5f);

    p->tracks[0].cutoff = 1000;
    // Stored values 1 and -1: +1 octave and -0.5 octave.
    EXPECT_NEAR(macros::resulting(*p, 0, cutoff, 0), perceptual::offset(cutoff, 1000, 0.5f), 1e-3);

    // Looks for the amount that brings 1000 to 4000 on top of an offset of 0.25 that is already
    // there. 4000 is two octaves up, so the result is close to 1.75. It is checked by applying it,
    // with a tolerance of a thousandth.
    const float amount = macros::amountFor(cutoff, 1000, 0.25f, 4000);
    EXPECT_NEAR(perceptual::offset(cutoff, 1000, 0.25f + amount), 4000, 4000 * 1e-3);
    EXPECT_EQ(macros::amountFor(cutoff, 1000, 0, 1000), 0.0f);
    // A base that is not a number gives the amount 0, so NaN does not spread into a mapping.
    EXPECT_EQ(macros::amountFor(cutoff, std::nanf(""), 0, 1000), 0.0f);
    EXPECT_EQ(macros::amountFor(row("level"), 0.5f, 0, 0.5f), 0.0f);

    // Amounts are in the parameter's perceptual unit and not in its stored one: octaves for
    // cutoff, a factor for attack.
    EXPECT_STREQ(macros::unitName(cutoff), "oct");
    EXPECT_STREQ(macros::unitName(row("eq_low")), "dB");
    EXPECT_STREQ(macros::unitName(row("lfo_depth")), "dB");
    EXPECT_STREQ(macros::unitName(row("attack")), "×");
    EXPECT_STREQ(macros::unitName(row("resonance")), "");
    EXPECT_STREQ(macros::unitName(row("fine")), "ct");
}

TEST(MacroValid, RefusesBrokenMacroSets) {
    const std::uint16_t cutoff = row("cutoff").id;
    const std::uint16_t padDecay = row("pad_decay").id;
    struct Case {
        const char* what;
        std::function<void(Track&)> breakIt;
        std::string message;
    };
    // Each case breaks one field of a set that was valid. The expected message shows how far the
    // check got: first the set as a whole, then the names, then each Macro and its targets by
    // name, and at the end the unused slots.
    const Case cases[] = {
        {"17 Macros", [](Track& t) { t.macroCount = 17; }, "Invalid Macros"},
        {"padding after the count", [](Track& t) { t.reserved9[1] = 1; }, "Invalid Macros"},
        {"a lower-case name", [](Track& t) { t.macros[0].name[0] = 'g'; }, "Invalid Macro name"},
        {"bytes after the first zero", [](Track& t) { t.macros[0].name[6] = 'X'; }, "Invalid Macro name"},
        {"an empty name", [](Track& t) { t.macros[1].name = {}; }, "Invalid Macro name"},
        {"a key as name", [](Track& t) { setName(t.macros[1].name, "CUTOFF"); }, "Invalid Macro name"},
        {"two Macros of one name", [](Track& t) { setName(t.macros[1].name, "GRIT"); }, "Two Macros named GRIT"},
        {"bipolar 2", [](Track& t) { t.macros[1].bipolar = 2; }, "Invalid Macro WIDE"},
        {"Macro padding", [](Track& t) { t.macros[0].reserved[0] = 1; }, "Invalid Macro GRIT"},
        {"17 targets", [](Track& t) { t.macros[0].targetCount = 17; }, "Invalid Macro GRIT"},
        {"a NaN value", [](Track& t) { t.macros[0].value = std::nanf(""); }, "Invalid Macro GRIT"},
        {"a negative unipolar value", [](Track& t) { t.macros[0].value = -0.1f; }, "Invalid Macro GRIT"},
        {"a bipolar value below -1", [](Track& t) { t.macros[1].value = -1.5f; }, "Invalid Macro WIDE"},
        {"an unknown parameter", [](Track& t) { t.macros[0].targets[0].param = 999; }, "Invalid Macro target of GRIT"},
        {"a mixer row", [](Track& t) { t.macros[0].targets[0].param = row("level").id; },
         "Invalid Macro target of GRIT"},
        {"a Pad row on a melodic track", [&](Track& t) { t.macros[0].targets[0].param = padDecay; },
         "Invalid Macro target of GRIT"},
        {"reserved target byte", [](Track& t) { t.macros[0].targets[0].reserved = 1; }, "Invalid Macro target of GRIT"},
        {"a Pad on a track row", [](Track& t) { t.macros[0].targets[0].pad = 1; }, "Invalid Macro target of GRIT"},
        {"an infinite amount", [](Track& t) { t.macros[0].targets[0].amount = std::numeric_limits<float>::infinity(); },
         "Invalid Macro target of GRIT"},
        {"a NaN down amount", [](Track& t) { t.macros[1].targets[0].amountDown = std::nanf(""); },
         "Invalid Macro target of WIDE"},
        {"a down amount on a unipolar Macro", [](Track& t) { t.macros[0].targets[0].amountDown = 0.5f; },
         "Invalid Macro target of GRIT"},
        {"from at to", [](Track& t) { t.macros[0].targets[0].from = 1; }, "Invalid Macro target of GRIT"},
        {"to above 1", [](Track& t) { t.macros[0].targets[0].to = 1.5f; }, "Invalid Macro target of GRIT"},
        {"negative from", [](Track& t) { t.macros[0].targets[0].from = -0.1f; }, "Invalid Macro target of GRIT"},
        {"a stale target slot", [](Track& t) { t.macros[0].targets[2].to = 0.5f; }, "Invalid Macro target of GRIT"},
        {"a stale target parameter", [&](Track& t) { t.macros[1].targets[5].param = cutoff; },
         "Invalid Macro target of WIDE"},
        {"a parameter moved twice", [&](Track& t) { t.macros[0].targets[1].param = cutoff; },
         "Macro GRIT moves cutoff twice"},
        {"a Macro past the count", [](Track& t) { setName(t.macros[2].name, "GHOST"); }, "Macro arena tail not zero"},
        {"a stale target past the count", [](Track& t) { t.macros[5].targets[0].to = 0; }, "Macro arena tail not zero"},
    };
    // GRIT is unipolar with two targets and WIDE bipolar with one, so target slot 2 of GRIT and
    // slot 5 of WIDE are unused and must hold their defaults.
    for (const Case& c : cases) {
        auto p = melodicProject();
        std::string m;
        macros::add(*p, 0, "grit", false, 0.5f, m);
        macros::add(*p, 0, "wide", true, -0.5f, m);
        ASSERT_TRUE(macros::map(*p, 0, 0, row("cutoff"), 0, 1, 0, 0, 1, m)) << m;
        ASSERT_TRUE(macros::map(*p, 0, 0, row("resonance"), 0, 1, 0, 0.2f, 0.6f, m)) << m;
        ASSERT_TRUE(macros::map(*p, 0, 1, row("send_1"), 0, 1, std::nanf(""), 0, 1, m)) << m;
        Track& t = p->tracks[0];
        // Proves the set valid before it is broken, so the refusal below can come only from
        // breakIt.
        ASSERT_TRUE(macros::valid(t, m)) << m;
        c.breakIt(t);
        std::string message;
        EXPECT_FALSE(macros::valid(t, message)) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
    }
}

TEST(MacroValid, DrumsPadTargets) {
    auto p = melodicProject();
    std::string m;
    macros::add(*p, 1, "snap", false, 0, m);
    ASSERT_TRUE(macros::map(*p, 1, 0, row("pad_decay"), 7, 1, 0, 0, 1, m)) << m;
    // The same parameter may appear twice in one Macro if the Pads differ, and the Pads need not
    // be in ascending order.
    ASSERT_TRUE(macros::map(*p, 1, 0, row("pad_decay"), 2, 1, 0, 0, 1, m)) << m;
    EXPECT_EQ(p->tracks[1].macros[0].targetCount, 2);
    EXPECT_TRUE(macros::valid(p->tracks[1], m)) << m;
    // Set directly because map refuses a Pad outside 0..7. 8 is the first value past the end.
    p->tracks[1].macros[0].targets[0].pad = 8;
    EXPECT_FALSE(macros::valid(p->tracks[1], m));
    EXPECT_EQ(m, "Invalid Macro target of SNAP");
    // A default track has no Macros, and an empty set is valid.
    EXPECT_TRUE(macros::valid(Track{}, m));
}

}  // namespace macros_test
}  // namespace kelvo

namespace kelvo {
namespace macros_test {

// Edits that renumber and re-express keep the whole Project valid.
TEST(MacroEdits, EditsKeepTheProjectValid) {
    auto p = melodicProject();
    std::string m;
    ASSERT_TRUE(validateProject(*p, m)) << m;
    for (const char* n : {"ONE", "TWO", "THREE"}) macros::add(*p, 2, n, true, -0.25f, m);
    ASSERT_TRUE(macros::map(*p, 2, 0, row("cutoff"), 0, 1, std::nanf(""), 0, 1, m)) << m;
    ASSERT_TRUE(macros::map(*p, 2, 2, row("send_2"), 0, 0.5f, -0.1f, 0.2f, 0.8f, m)) << m;
    // Lanes 16 and 17 address Macros of track 2. The counts 2, 3 and 1 differ, so a wrong start
    // after an edit shows up at once.
    addLane(*p, 16, macroByte(0), {0, 65535});
    addLane(*p, 17, macroByte(2), {16384, 32768, 49151});
    addLane(*p, 18, 5, {100});
    pins::setKeys(p->tracks[2], {"THREE", "cutoff", "ONE"});
    ASSERT_TRUE(validateProject(*p, m)) << m;

    // As THREE turns unipolar, positions below the middle clamp to 0 and 49151, which meant 0.5,
    // becomes the middle. The down amount -0.1 must go as well, or the validation that follows
    // would fail.
    ASSERT_TRUE(macros::setBipolar(*p, 2, 2, false));
    ASSERT_TRUE(validateProject(*p, m)) << m;
    // Takes out ONE with lane 16 and its two points. THREE drops to index 1, lane 17 starts at 0,
    // and lane 18 starts after its three points.
    ASSERT_TRUE(macros::remove(*p, 2, 0));
    ASSERT_TRUE(validateProject(*p, m)) << m;
    EXPECT_EQ(p->lanes[16].target, 0);
    EXPECT_EQ(p->lanes[17].target, macroByte(1));
    EXPECT_EQ(p->lanes[17].first, 0);
    EXPECT_EQ(p->lanes[18].first, 3);

    const Track before = p->tracks[2];
    Track& now = p->tracks[2];
    now.macros = {};
    now.macroCount = 0;
    // With no Macro left there is no name to match, so lane 17 loses its target and its three
    // points. Lane 18 drives an ordinary parameter and keeps its single point, the one counted at
    // the end.
    macros::follow(*p, 2, before);
    // Clearing the pins leaves none that names a Macro the emptied track no longer holds.
    pins::clear(now);
    ASSERT_TRUE(validateProject(*p, m)) << m;
    EXPECT_EQ(p->pointCount, 1);
}

}  // namespace macros_test
}  // namespace kelvo
