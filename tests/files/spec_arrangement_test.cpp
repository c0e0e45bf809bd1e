// Note, Lock, Clip and lane entries of the project spec, and Lock values in their target's unit.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "files/json.h"
#include "files/spec_arrangement.h"
#include "files/spec_error.h"
#include "spec_fixture.h"

namespace kelvo {
namespace spec_arrangement_test {

using test::note;

// The index from patternIndex is used without a check, so track and id must name a pattern the
// project has. The callers below set a Step on that pattern first.
std::string patternText(const Project& song, int track, int id) {
    return json::write(spec::patternJson(song, song.patterns[patternIndex(song, track, id)]));
}

TEST(SpecNotes, DefaultFieldsAreLeftOut) {
    auto song = makeProject();
    // The last argument is the slot to write, and -1 leaves the key out. Everything else about
    // this note keeps the value note() gives it, so only step and pitch remain.
    EXPECT_EQ(json::write(spec::noteJson(*song, 1, 3, note(62), -1)), "{\"step\":3,\"pitch\":62}");
    // Track 0 is Drums, so pitch 5 is written as a pad. Pitch 9 in the next check lies past pads
    // 0..7 and keeps the "pitch" key even on that track.
    EXPECT_EQ(json::write(spec::noteJson(*song, 0, 3, note(5), -1)), "{\"step\":3,\"pad\":5}");
    EXPECT_EQ(json::write(spec::noteJson(*song, 0, 3, note(9), 4)), "{\"step\":3,\"pitch\":9,\"slot\":4}");
}

TEST(SpecNotes, FlagsRatchetAndChance) {
    auto song = makeProject();
    Note n = note(60, 127);
    // 0x1b is 0001 1011 in binary. The two lowest bits are Slide and Accent, the next two hold 2,
    // which is written as ratchet 3 because one hit is stored as 0, and the high four hold Chance
    // 1.
    n.flags = 0x1b;
    n.length = 1;
    n.nudge = 63;
    EXPECT_EQ(json::write(spec::noteJson(*song, 1, 0, n, -1)),
              "{\"step\":0,\"pitch\":60,\"velocity\":127,\"length\":1,\"nudge\":63,\"slide\":true,\"accent\":true,"
              "\"ratchet\":3,\"chance\":1}");
    n = note(60);
    n.flags = 0x0c;  // four hits, Chance 16 (stored 0)
    EXPECT_EQ(json::write(spec::noteJson(*song, 1, 0, n, -1)), "{\"step\":0,\"pitch\":60,\"ratchet\":4}");
    // The high four bits hold 15 and are written as they stand. The ratchet bits are 0, meaning
    // one hit, so that key is left out.
    n.flags = 0xf0;
    EXPECT_EQ(json::write(spec::noteJson(*song, 1, 0, n, -1)), "{\"step\":0,\"pitch\":60,\"chance\":15}");
}

TEST(SpecNotes, SlotIsWrittenOnlyWhereTheBuilderWouldPlaceTheNoteElsewhere) {
    auto song = makeProject();
    Step gap;
    // The builder gives a note without a slot the first free one. Pitch 64 would land in slot 1,
    // so its place in slot 2 has to be written. In the packed Step both notes already sit where
    // they would land.
    gap.notes[0] = note(60);
    gap.notes[2] = note(64);
    setStep(*song, 1, 0, 0, gap);
    Step packed;
    packed.notes[0] = note(60);
    packed.notes[1] = note(64);
    setStep(*song, 1, 0, 1, packed);
    EXPECT_EQ(
        patternText(*song, 1, 0),
        "{\"track\":1,\"id\":0,\"length\":16,\"notes\":[{\"step\":0,\"pitch\":60},{\"step\":0,\"pitch\":64,\"slot\":2},"
        "{\"step\":1,\"pitch\":60},{\"step\":1,\"pitch\":64}]}");

    // Drums: the default slot is the Pad; a pitch above 7 has none.
    Step hits;
    // Pad 2 sits in slot 2, its default, and needs no key. Pad 1 sits in slot 5 instead of 1, so
    // its slot is written.
    hits.notes[2] = note(2);
    hits.notes[5] = note(1);
    hits.notes[6] = note(9);
    setStep(*song, 0, 0, 8, hits);
    EXPECT_EQ(patternText(*song, 0, 0),
              "{\"track\":0,\"id\":0,\"length\":16,\"notes\":[{\"step\":8,\"pad\":2},{\"step\":8,\"pad\":1,\"slot\":5},"
              "{\"step\":8,\"pitch\":9,\"slot\":6}]}");
}

TEST(SpecNotes, AMelodicStepOfEightOtherPitchesHasNoDefaultSlot) {
    auto song = makeProject();
    Step full;
    // Slots 0 to 7 take pitches 50 to 57 in order, so reading the entries one after another fills
    // the same slots again and no entry needs the key.
    for (int s = 0; s < 8; ++s) full.notes[s] = note(50 + s);
    setStep(*song, 2, 0, 0, full);
    const json::Json p = spec::patternJson(*song, song->patterns[patternIndex(*song, 2, 0)]);
    for (const json::Json& n : p.find("notes")->items) EXPECT_EQ(n.find("slot"), nullptr) << json::write(n);
}

TEST(SpecLocks, TheLeadingRunOfLocksWithATarget) {
    auto song = makeProject();
    Note n = note(60);
    n.locks[0] = Lock{.target = 5, .value = 65535};  // CUTOFF at its top
    // locks[2] keeps target 0 and ends the run, so the Lock in locks[3] is not written although it
    // has a target.
    n.locks[1] = Lock{.target = 6, .value = 0};
    n.locks[3] = Lock{.target = 7, .value = 100};
    EXPECT_EQ(json::write(*spec::noteJson(*song, 1, 0, n, -1).find("locks")),
              "[{\"target\":\"CUTOFF\",\"value\":20000},{\"target\":\"RESONANCE\",\"value\":0}]");
    // With the first target cleared the run is empty, and the whole "locks" key goes, even though
    // locks[1] still has its target.
    n.locks[0].target = 0;
    EXPECT_EQ(spec::noteJson(*song, 1, 0, n, -1).find("locks"), nullptr);
}

// Starts from an empty object, so the text shows which key lockValueJson chose, "value" or
// "value01". The casts narrow to 8 and 16 bits, so target must be within 0..255 and value within
// 0..65535.
std::string lockText(const Track& track, int target, int value) {
    json::Json entry = json::Json::object();
    spec::lockValueJson(
        entry, Lock{.target = static_cast<std::uint8_t>(target), .value = static_cast<std::uint16_t>(value)}, track);
    return json::write(entry);
}

TEST(SpecLocks, ValuesInUnitsWhereTheyComeBackExactly) {
    auto song = test::richSong();
    const Track& melodic = song->tracks[1];
    const Track& kit = song->tracks[0];
    const Track& macros = song->tracks[7];  // BRIGHT unipolar, SPACE bipolar
    EXPECT_EQ(lockText(melodic, 12, 32768), "{\"value\":0}") << "PITCH: 0.00037 rounds to 0 and comes back";
    // The range is 48 semitones wide, so 0 and 65535 are its ends. Going back from 0 semitones
    // gives 24 / 48 = 0.5, and 0.5 * 65535 = 32767.5 rounds up to the stored 32768.
    EXPECT_EQ(lockText(melodic, 12, 0), "{\"value\":-24}");
    EXPECT_EQ(lockText(melodic, 12, 65535), "{\"value\":24}");
    EXPECT_EQ(lockText(kit, 18, 32768), "{\"value\":0.5}") << "a hit's DECAY in 0..1";
    EXPECT_EQ(lockText(macros, 177, 65535), "{\"value\":1}");
    EXPECT_EQ(lockText(macros, 178, 0), "{\"value\":-1}");
    EXPECT_EQ(lockText(macros, 178, 32768), "{\"value\":0}") << "snapped to the middle";
    // With no Macro behind the target there is no unit to use, so the plain fraction 32768 / 65535
    // is written in full under the other key.
    EXPECT_EQ(lockText(macros, 179, 32768), "{\"value01\":0.5000076295109483}") << "beyond the Macro count";
    EXPECT_EQ(lockText(melodic, 5, 0), "{\"value\":20}");

    // Every stored value of a registry target reads back exactly from what is written.
    for (int target : {5, 6, 8, 13, 20, 31}) {
        // 65535 is 255 * 257, so this step visits 256 evenly spaced values and hits both ends
        // exactly.
        for (int v = 0; v <= 65535; v += 257) {
            const json::Json entry = json::parse(lockText(melodic, target, v));
            double back = 0;
            if (const json::Json* value = entry.find("value")) {
                back = spec::unitToValue01(target, false, &melodic, value->number);
            } else {
                back = entry.find("value01")->number;
            }
            EXPECT_EQ(std::lround(back * 65535), v) << target << " " << json::write(entry);
        }
    }
}

TEST(SpecLocks, UnitToValue01) {
    auto song = test::richSong();
    const Track& macros = song->tracks[7];
    // (12 + 24) / 48 = 0.75. The bipolar Macro below maps -1..1 in the same way: (0.5 + 1) / 2 =
    // 0.75.
    EXPECT_DOUBLE_EQ(spec::unitToValue01(12, false, nullptr, 12), 0.75);
    EXPECT_DOUBLE_EQ(spec::unitToValue01(18, true, nullptr, 0.25), 0.25);
    EXPECT_DOUBLE_EQ(spec::unitToValue01(178, false, &macros, 0.5), 0.75) << "a bipolar Macro";
    EXPECT_DOUBLE_EQ(spec::unitToValue01(178, false, nullptr, 0.5), 0.5) << "no Track: unipolar";
    EXPECT_DOUBLE_EQ(spec::unitToValue01(5, false, nullptr, 20), 0);

    struct Case {
        // The number of the target. The expected error code is the separate member code_.
        int code;
        bool drums;
        double value;
        const char* code_;
        const char* message;
        const char* hint;
    };
    // NAN has a row because it compares false with both ends of a range, so a test for "below or
    // above" alone would let it through. Targets 0 and 47 have no unit, and the error asks for
    // value01 instead.
    const Case cases[] = {
        {177, false, -0.5, "out_of_range", "A Macro's value is 0..1", ""},
        {178, false, -1.5, "out_of_range", "A Macro's value is -1..1 (bipolar)", ""},
        {12, false, 25, "out_of_range", "PITCH lock is -24..24 semitones", ""},
        {12, false, NAN, "out_of_range", "PITCH lock is -24..24 semitones", ""},
        {18, true, 1.5, "out_of_range", "A hit's DECAY lock is 0..1 (its Pad's decay)", ""},
        {5, false, 5, "out_of_range", "Out of range: CUTOFF=5", "Range 20..20000 Hz"},
        {5, false, 1e300, "out_of_range", "Out of range: CUTOFF=1e+300", "Range 20..20000 Hz"},
        {6, false, 2, "out_of_range", "Out of range: RESONANCE=2", "Range 0..1 %"},
        {0, false, 0.5, "invalid_spec", "This target takes value01", ""},
        {47, false, 0.5, "invalid_spec", "This target takes value01", ""},
    };
    for (const Case& c : cases) {
        try {
            spec::unitToValue01(c.code, c.drums, &macros, c.value);
            // Reached only when nothing was thrown. It records a failure without leaving the loop,
            // so the remaining rows still run.
            ADD_FAILURE() << c.code << " " << c.value;
        } catch (const spec::Error& e) {
            EXPECT_EQ(e.code, c.code_);
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.hint, c.hint);
        }
    }
}

TEST(SpecClips, OptionalKeys) {
    // The length is written even at 16, while an offset of 0 and a false "repeats" are left out.
    // The stored 1 comes back as true.
    EXPECT_EQ(json::write(spec::clipJson(Clip{.track = 2, .pattern = 1, .start = 32, .length = 16})),
              "{\"track\":2,\"at\":32,\"pattern\":1,\"length\":16}");
    EXPECT_EQ(json::write(
                  spec::clipJson(Clip{.track = 2, .repeats = 1, .pattern = 1, .start = 32, .length = 48, .offset = 3})),
              "{\"track\":2,\"at\":32,\"pattern\":1,\"length\":48,\"offset\":3,\"repeats\":true}");
}

TEST(SpecLanes, Entries) {
    auto song = makeProject();
    Project& s = *song;
    // A disabled lane with a target and no points; an enabled lane without a target or points.
    s.lanes[laneIndex(3, 2)].target = 5;
    s.lanes[laneIndex(5, 7)].enabled = true;
    s.lanes[laneIndex(kMasterLaneOwner, 4)].target = 65 + 1;  // COMP_AMOUNT
    s.lanes[laneIndex(kMasterLaneOwner, 4)].enabled = true;
    // Lanes counted from kPerformanceLaneFirst belong to no track or bus, so their entry starts
    // with the lane number.
    s.lanes[kPerformanceLaneFirst + 11].target = 12;  // CRUSH
    s.lanes[kPerformanceLaneFirst + 11].enabled = true;
    EXPECT_TRUE(spec::lanePresent(s, laneIndex(3, 2)));
    EXPECT_TRUE(spec::lanePresent(s, laneIndex(5, 7)));
    EXPECT_FALSE(spec::lanePresent(s, laneIndex(5, 6)));
    EXPECT_EQ(json::write(spec::laneJson(s, laneIndex(3, 2))),
              "{\"track\":3,\"lane\":2,\"target\":\"CUTOFF\",\"enabled\":false,\"points\":[]}");
    EXPECT_EQ(json::write(spec::laneJson(s, laneIndex(5, 7))),
              "{\"track\":5,\"lane\":7,\"target\":null,\"points\":[]}");
    EXPECT_EQ(json::write(spec::laneJson(s, laneIndex(kMasterLaneOwner, 4))),
              "{\"bus\":\"MASTER\",\"lane\":4,\"target\":\"COMP_AMOUNT\",\"points\":[]}");
    EXPECT_EQ(json::write(spec::laneJson(s, kPerformanceLaneFirst + 11)),
              "{\"lane\":11,\"target\":\"CRUSH\",\"points\":[]}");

    // A Macro target of an existing Macro is named by the Macro.
    std::string message;
    macros::add(s, 1, "GRIT", false, 0, message);
    // Track 1 has one Macro, so 177 gets its name, while 178 points at a second one that does not
    // exist and falls back to MACRO_2.
    s.lanes[laneIndex(1, 0)].target = 177;
    s.lanes[laneIndex(1, 1)].target = 178;
    EXPECT_EQ(json::write(*spec::laneJson(s, laneIndex(1, 0)).find("target")), "\"GRIT\"");
    EXPECT_EQ(json::write(*spec::laneJson(s, laneIndex(1, 1)).find("target")), "\"MACRO_2\"");
}

TEST(SpecLanes, Points) {
    auto song = makeProject();
    // Times are sixteenths of a Step: 193 / 16 = 12.0625. The flagged point is written as null.
    // Value 1 can be written as 1e-05, because 0.00001 * 65535 = 0.655 still rounds to 1.
    const LanePoint points[] = {{.time = 0, .value = 1},   {.time = 8, .value = 32768}, {.time = 193, .value = 65535},
                                {.time = 640, .flags = 1}, {.time = 700, .value = 0},   {.time = 701, .value = 6554}};
    ASSERT_TRUE(setLanePoints(*song, 9, points, 6));
    EXPECT_EQ(json::write(spec::pointsJson(*song, 9)),
              "[[0,1e-05],[0.5,0.5],[12.0625,1],[40,null],[43.75,0],[43.8125,0.1]]");
    // Every stored value reads back as itself through the written text (two lanes: the arena holds 32768 points).
    for (int half = 0; half < 2; ++half) {
        auto all = makeProject();
        std::vector<LanePoint> every;
        for (int i = 0; i < 32768; ++i) {
            // The two halves cover 0..32767 and 32768..65535, while the times restart at 0 and
            // rise by one within each lane.
            every.push_back(
                {.time = static_cast<std::uint32_t>(i), .value = static_cast<std::uint16_t>(half * 32768 + i)});
        }
        ASSERT_TRUE(setLanePoints(*all, 0, every.data(), static_cast<int>(every.size())));
        const json::Json back = json::parse(json::write(spec::pointsJson(*all, 0)));
        ASSERT_EQ(back.items.size(), every.size());
        for (int i = 0; i < 32768; ++i) {
            const double written = back.items[i].items[1].number;
            ASSERT_EQ(std::round(written * 65535.0), every[i].value) << written;
            // Neighbouring values lie about 0.0000153 apart, so a decimal with five places always
            // falls within rounding distance of each. "0." and five digits make seven characters.
            ASSERT_LE(json::numberText(false, written).size(), 7u) << every[i].value;
        }
    }
}

TEST(SpecLanes, ShortestDecimal) {
    EXPECT_EQ(spec::shortestDecimal(0, 0), 0);
    EXPECT_EQ(spec::shortestDecimal(0.24, 0.26), 0.24) << "lo rounded up at each precision: 0.3 is past hi";
    // With one place, 0.21 rounds up to 0.3, which is not past 0.31, so no second place is needed.
    EXPECT_EQ(spec::shortestDecimal(0.21, 0.31), 0.3);
    EXPECT_EQ(spec::shortestDecimal(0.2, 0.2), 0.2);
    EXPECT_EQ(spec::shortestDecimal(0.5, 0.5), 0.5);
    EXPECT_EQ(spec::shortestDecimal(1, 1), 1);
    // Nothing with up to twelve places lies in so narrow an interval: the midpoint.
    const double lo = 0.1234567890123;
    const double hi = 0.12345678901231;
    // At twelve places the next decimal above lo is 0.123456789013, already past hi.
    EXPECT_EQ(spec::shortestDecimal(lo, hi), (lo + hi) / 2);
}

}  // namespace spec_arrangement_test
}  // namespace kelvo
