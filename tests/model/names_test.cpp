// Name tables, name fields, free Track names and duck sources.
#include <gtest/gtest.h>

#include <memory>

#include "model/defaults.h"
#include "model/names.h"

namespace kelvo {
namespace names_test {

// Tests the texts the model derives from indexes and user input. Engine, bus, Pad and starter
// names come first, with indexes beyond both ends, followed by sync rates and LFO quick settings.
// The middle tests cover how names are cleaned, cut and read back from fixed-size fields. The last
// ones build small Projects and check the search for an unused Track name and the numbering of
// duck sources, which both depend on how many Tracks are active.
TEST(Names, EngineAndBusTexts) {
    EXPECT_STREQ(synthKindName(SynthKind::SAMPLER), "SAMPLER");
    EXPECT_STREQ(synthKindName(static_cast<SynthKind>(200)), "SAMPLER");
    EXPECT_STREQ(synthKindConcept(SynthKind::RIFT), "FRACTURED MATTER");
    EXPECT_STREQ(engineParamName(SynthKind::ANALOG, 7), "STEREO");
    EXPECT_STREQ(engineParamName(SynthKind::VOICE, -3), "BREATH");
    auto p = std::make_unique<Project>();
    EXPECT_STREQ(sendName(*p, 0), "DELAY SEND");
    EXPECT_STREQ(sendName(*p, 5), "HALL SEND");
    // Types 6 and 9 have no effect name to show, so the text falls back to the bus itself. Bus
    // indexes are held to the two buses, so -1 reads as the first and 5 as the second.
    p->sends[0].type = 6;
    p->sends[1].type = 9;
    EXPECT_STREQ(sendName(*p, -1), "SEND I");
    EXPECT_STREQ(sendName(*p, 1), "SEND II");
    Track t;
    EXPECT_STREQ(padName(t, 2), "CLOSED HAT");
    EXPECT_STREQ(padName(t, 99), "COWBELL");
    // A Pad is named after its drum model, not its position. An unknown model such as 77 still
    // gets a name, so the text is usable for a damaged value.
    t.drumModel[0] = 77;
    EXPECT_STREQ(padName(t, 0), "NOISE");
    EXPECT_STREQ(starterTrackName(-4), "DRUMS");
    EXPECT_STREQ(starterTrackName(15), "SYNTH N");
    EXPECT_STREQ(lfoQuickName(static_cast<LfoQuick>(9)), "DRIFT");
}

TEST(Names, SyncRates) {
    // Index 0 and indexes outside 1 to 15 give zero cycles per step, so a caller that divides by
    // the result has to check for it first.
    EXPECT_EQ(syncCyclesPerStep(0), 0);
    EXPECT_EQ(syncCyclesPerStep(16), 0);
    EXPECT_EQ(syncCyclesPerStep(-1), 0);
    // The result is cycles per step: 1/64 means one cycle lasts 64 steps, 0.5 means two. Exact
    // comparison works for these fractions, which a float holds exactly; 2/3 further down needs a
    // tolerance.
    EXPECT_EQ(syncCyclesPerStep(1), 1.0f / 64);
    EXPECT_EQ(syncCyclesPerStep(7), 0.5f);
    EXPECT_EQ(syncCyclesPerStep(10), 1.5f);
    EXPECT_FLOAT_EQ(syncCyclesPerStep(15), 2.0f / 3);
}

TEST(Names, LfoQuickSettings) {
    Track t;
    // The second argument picks the LFO, 0 for the first and 1 for the second. The other LFO's
    // fields have to stay as they were.
    applyLfoQuick(t, 1, LfoQuick::VIBRATO);
    EXPECT_EQ(t.lfo2Rate, 5.1f);
    EXPECT_EQ(t.lfo2Depth, 0.12f);
    EXPECT_EQ(t.lfo2Target, 1);
    EXPECT_EQ(t.lfo2Fade, 0.45f);
    EXPECT_EQ(t.lfoDepth, 0) << "LFO 1 untouched";
    applyLfoQuick(t, 0, LfoQuick::WOBBLE);
    EXPECT_EQ(t.lfoSync, 7);
    EXPECT_EQ(t.lfoTarget, 4);
    EXPECT_EQ(t.lfoPhase, 0.75f);
    t.engine = static_cast<std::uint8_t>(SynthKind::VOICE);
    applyLfoQuick(t, 0, LfoQuick::WOBBLE);
    // The same quick setting picks its target by engine: 4 on the default engine, 5 on VOICE.
    EXPECT_EQ(t.lfoTarget, 5);
}

// A stored name is upper-case ASCII without control characters or outer spaces, at most 12
// characters in a Name16. A tab is dropped, not turned into a space, and both bytes of the
// accented letter go.
TEST(NameFields, StoreRules) {
    struct Row {
        const char* input;
        const char* stored;
    };
    const Row rows[] = {
        {"   ", ""},
        {"a\tb", "AB"},
        {"  bass line  ", "BASS LINE"},
        {"ABCDEFGHIJKLMN", "ABCDEFGHIJKL"},
        {"ABCDEFGHIJK M", "ABCDEFGHIJK"},  // the cut leaves a trailing space, which goes
        {"caf\xc3\xa9 au", "CAF AU"},
        {"\x01\x7f"
         "x",
         "X"},
    };
    for (const Row& row : rows) {
        Name16 field;
        // The old content makes leftovers visible. Whatever lies behind the new text has to become
        // zero, because Tracks and Projects are compared byte by byte and a stale tail would make
        // equal names differ.
        field.fill('Q');
        setName(field, row.input);
        EXPECT_EQ(nameText(field), row.stored) << row.input;
        for (std::size_t i = std::string(row.stored).size(); i < field.size(); ++i) EXPECT_EQ(field[i], 0) << row.input;
    }
    Name24 preset;
    setName(preset, "a very long preset name indeed");
    EXPECT_EQ(nameText(preset), "A VERY LONG PRESET N");
}

TEST(NameFields, ReadLooksAtTheLimitOnly) {
    Name16 field;
    // The field is full and has no terminating zero, so reading has to stop at the limit of 12, or
    // 20 for a Name24, instead of searching for one.
    field.fill('Z');
    EXPECT_EQ(nameText(field), "ZZZZZZZZZZZZ");
    Name24 wide;
    wide.fill('Y');
    EXPECT_EQ(nameText(wide).size(), 20u);
}

TEST(NameFields, ProjectNameKeepsBytesAndByte63) {
    auto p = std::make_unique<Project>();
    // Project names follow a different rule: case and non-ASCII bytes are kept. Byte 63 stays
    // zero, which leaves room for 63 bytes of text.
    setProjectName(*p, "lower \xc3\xa9 case");
    EXPECT_EQ(projectNameText(*p), "lower \xc3\xa9 case");
    setProjectName(*p, std::string(100, 'x'));
    EXPECT_EQ(p->name[63], 0);
    EXPECT_EQ(projectNameText(*p), std::string(63, 'x'));
}

// Builds a Project whose active Tracks are exactly the names given, because trackCount is set from
// the list. The names pass through setName, so they are stored cleaned. The list must not be
// longer than the Project's Track array.
std::unique_ptr<Project> songNamed(std::initializer_list<const char*> names) {
    auto p = std::make_unique<Project>();
    p->trackCount = static_cast<std::uint8_t>(names.size());
    int i = 0;
    for (const char* n : names) setName(p->tracks[i++].name, n);
    return p;
}

TEST(FreeTrackName, Cases) {
    struct Row {
        // The arrays behind these lists live as long as the table because its rows are initialised
        // in place with braces. Assigning a list to a Row later would leave it pointing at a dead
        // temporary.
        std::initializer_list<const char*> names;
        const char* base;
        int except;
        const char* want;
    };
    const Row rows[] = {
        {{"DRUMS", "BASS", "SYNTH A", "SYNTH B"}, "SYNTH A", -1, "SYNTH C"},
        {{"DRUMS", "BASS", "SYNTH A", "SYNTH B"}, "BASS", 1, "BASS"},
        {{"DRUMS", "BASS", "SYNTH A", "SYNTH B"}, "BASS", -1, "BASS 2"},
        {{"PAD 12"}, "pad 12", -1, "PAD 13"},
        {{"PAD 99999"}, "PAD 99999", -1, "PAD 99999 2"},
        {{"SYNTH Z"}, "SYNTH Z", -1, "SYNTH Z 2"},
        {{"X"}, "X", -1, "X 2"},
        {{"X", "X 2"}, "X", -1, "X 3"},
        {{"ABCDEFGHIJKL"}, "ABCDEFGHIJKL", -1, "ABCDEFGHIJ 2"},
        {{""}, "", -1, "2"},
        {{"A  B"}, "A  B", -1, "A C"},  // the stem's trailing space goes when joining
        {{"NEW"}, "fresh", -1, "FRESH"},
    };
    for (const Row& row : rows) {
        auto p = songNamed(row.names);
        // A last letter or number counts up past taken names: SYNTH A gives SYNTH C when A and B
        // exist. Where that can't work, as with SYNTH Z or 99999, " 2" is added, and a full
        // 12-character name is first cut to 10. The Track at index except does not block its own
        // name.
        EXPECT_EQ(freeTrackName(*p, row.base, row.except), row.want) << row.base;
    }
}

TEST(FreeTrackName, InactiveTracksDoNotTakeNames) {
    auto p = songNamed({"DRUMS", "BASS"});
    setName(p->tracks[5].name, "LEAD");
    EXPECT_EQ(freeTrackName(*p, "LEAD", -1), "LEAD");
    // With no active Tracks counted, the first is still treated as active, so DRUMS stays taken
    // while BASS on the second becomes free.
    p->trackCount = 0;  // reads as one active Track
    EXPECT_EQ(freeTrackName(*p, "BASS", -1), "BASS");
    EXPECT_EQ(freeTrackName(*p, "DRUMS", -1), "DRUMS 2");
}

// A source is numbered Track × 9, plus 0 for the whole Track or 1 to 8 for one of its Pads. So 27
// is the whole fourth Track, and 36 would be a fifth, which is inactive here.
TEST(DuckSources, ValidityStepsAndNames) {
    auto p = std::make_unique<Project>();
    p->trackCount = 4;
    setName(p->tracks[0].name, "DRUMS");
    setName(p->tracks[1].name, "BASS");
    for (int t = 0; t < 16; ++t) EXPECT_FALSE(duckSourceValid(*p, t, 36)) << t;
    EXPECT_TRUE(duckSourceValid(*p, 1, 27));
    EXPECT_FALSE(duckSourceValid(*p, 1, 1)) << "Pad of a melodic Track";
    EXPECT_FALSE(duckSourceValid(*p, 1, 144));
    EXPECT_FALSE(duckSourceValid(*p, 1, 9)) << "a Track never ducks itself";
    p->tracks[0].kind = 1;
    EXPECT_TRUE(duckSourceValid(*p, 1, 1));
    // Between 8 and 18 nothing is valid for this Track: 9 is the Track itself and 10 to 17 are its
    // own Pads, so one step up jumps to the third Track.
    EXPECT_EQ(stepDuckSource(*p, 1, 8, 1), 18);
    EXPECT_EQ(stepDuckSource(*p, 1, 8, 0), 8);
    EXPECT_EQ(stepDuckSource(*p, 1, 27, 5), 27) << "nothing valid above Track 3";
    // The sign of the step gives the direction and its size is ignored: -3 still goes to the
    // nearest valid source below, which is 8.
    EXPECT_EQ(stepDuckSource(*p, 1, 18, -3), 8);
    EXPECT_EQ(duckSourceName(*p, 0), "DRUMS");
    EXPECT_EQ(duckSourceName(*p, 1), "KICK \u00b7 DRUMS");
    EXPECT_EQ(duckSourceName(*p, 9), "BASS");
    // Too large a number is held to 143, Pad 8 of the last Track. That Track has no name here, so
    // the text ends after the separator.
    EXPECT_EQ(duckSourceName(*p, 500), "COWBELL \u00b7 ");
}

}  // namespace names_test
}  // namespace kelvo
