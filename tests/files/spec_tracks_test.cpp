// Track and Pad entries against each track's closest starting sound, Macro and Pin entries, and
// reading a track's Macros back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "files/json.h"
#include "files/spec_error.h"
#include "files/spec_macros.h"
#include "files/spec_tracks.h"
#include "files/spec_write.h"
#include "spec_fixture.h"

namespace kelvo {
namespace spec_tracks_test {

using test::setParam;

// The entry the writer makes for one track of the song, or "" when it makes none.
struct Written {
    // Holds the bare object text of the first entry only, so a check compares it with {...} and
    // not with an array.
    std::string track;
    // Holds the whole array with its brackets, so a single Pad reads as [{...}].
    std::string pads;
};

// Runs spec::writeTrack for one track and turns what it appended into text. The song is compared
// with `base`, or with a fresh baseline song when `base` is null; `all` asks for a full write
// instead of the differences.
Written writeOne(const Project& song, int track, bool all = false, const Project* base = nullptr) {
    const auto baseline = test::baselineSong();
    // The baseline is built even when a base is passed. The local owner keeps it alive, so the
    // reference stays valid through the call to the writer.
    const Project& b = base ? *base : *baseline;
    // The writer takes this Project by mutable reference, so it gets a scratch copy that starts
    // equal to the base. The song and the base themselves are passed as const.
    auto work = std::make_unique<Project>(b);
    json::Json tracks = json::Json::array();
    json::Json pads = json::Json::array();
    spec::writeTrack(song, b, *work, track, all, tracks, pads);
    return {tracks.items.empty() ? "" : json::write(tracks.items[0]), pads.items.empty() ? "" : json::write(pads)};
}

// A track is measured against the slot with its own index. When nothing differs the writer appends
// no object at all, not even one holding only "index".
TEST(SpecTracks, ATrackEqualToItsNewSongSlotHasNoEntry) {
    auto song = test::baselineSong();
    for (int t = 0; t < kMaxTracks; ++t) EXPECT_EQ(writeOne(*song, t).track, "") << t;
}

// The expected text has no origin, preset name or pins: what applying the preset brings is not
// written again, and only the values changed afterwards are. Both values, 1234.5 and 1.25, are
// exact in binary, so their text is exact too.
TEST(SpecTracks, AFactoryPresetWithTwoValuesChangedWritesAsThatPresetPlusTwoParams) {
    auto song = test::baselineSong();
    ASSERT_TRUE(preset::applyFactory(song->tracks[2], "GLASS"));
    setParam(*song, "cutoff", 2, 0, 1234.5f);
    setParam(*song, "release", 2, 0, 1.25f);
    EXPECT_EQ(writeOne(*song, 2).track,
              "{\"index\":2,\"preset\":\"GLASS\",\"params\":{\"cutoff\":1234.5,\"release\":1.25}}");
}

TEST(SpecTracks, ADefaultDrumsKitInAMelodicSlotWritesItsKindAndOnePad) {
    auto song = test::baselineSong();
    Track kit = defaultTrack(TrackKind::DRUMS);
    // Keeps the slot's own name on the replaced track, so the name is not a difference and the
    // entry can be just the index and the kind.
    kit.name = song->tracks[6].name;
    song->tracks[6] = kit;
    // The arguments after the key are the track and then the pad: 6, 5 shows up below as
    // "track":6,"index":5.
    setParam(*song, "pad_tone", 6, 5, 0.9f);
    const Written w = writeOne(*song, 6);
    EXPECT_EQ(w.track, "{\"index\":6,\"kind\":\"DRUMS\"}");
    // Pads are compared with the kit that the entry's kind brings, not with the melodic slot. That
    // is why one changed value gives one Pad entry instead of eight.
    EXPECT_EQ(w.pads, "[{\"track\":6,\"index\":5,\"params\":{\"pad_tone\":0.9}}]");
}

TEST(SpecTracks, AMelodicTrackWithPadValuesGetsPadEntries) {
    auto song = test::baselineSong();
    setParam(*song, "pad_level", 3, 1, 0.5f);
    const Written w = writeOne(*song, 3);
    // Pad values go to their own array and do not cause a track entry, so the track text stays
    // empty although the track differs.
    EXPECT_EQ(w.track, "");
    EXPECT_EQ(w.pads, "[{\"track\":3,\"index\":1,\"params\":{\"pad_level\":0.5}}]");
}

TEST(SpecTracks, EngineDefaultsOnMelodicTracksOnly) {
    auto song = test::baselineSong();
    // Changing the synth kind moves the track to that engine's defaults, so naming the engine says
    // everything and no params follow.
    setSynthKind(song->tracks[4], SynthKind::FM);
    EXPECT_EQ(writeOne(*song, 4).track, "{\"index\":4,\"engine_defaults\":\"FM\"}");

    // A Drums kit never takes engine defaults: its engine byte is an ordinary value.
    setParam(*song, "engine", 0, 0, 1);
    // Engine value 1 is written as its option name, "FM", but inside params, unlike the
    // engine_defaults form used for the melodic track above.
    EXPECT_EQ(writeOne(*song, 0).track, "{\"index\":0,\"params\":{\"engine\":\"FM\"}}");
}

TEST(SpecTracks, EqualScoresKeepTheEarlierCandidate) {
    // The Drums starter differs from the plain kit only in its origin; origin 7 is as far from both.
    auto song = test::baselineSong();
    // The starter in slot 0 has origin 0 and the plain kit has 255, so with 7 each candidate is
    // one difference away. The slot's own starter is tried earlier and wins the tie, which leaves
    // origin as the only field to write.
    song->tracks[0].origin = 7;
    EXPECT_EQ(writeOne(*song, 0).track, "{\"index\":0,\"origin\":7}");
    // With 255 the plain kit matches fully while the starter is still one difference away, so the
    // better score wins and the entry names the kind with no origin.
    song->tracks[0].origin = 255;
    EXPECT_EQ(writeOne(*song, 0).track, "{\"index\":0,\"kind\":\"DRUMS\"}");
}

TEST(SpecTracks, PresetNameBringsPinsAndNamesNoPresetItIsNot) {
    auto song = test::baselineSong();
    // setName stores upper case, which is why the entry reads NOT A FACTORY.
    setName(song->tracks[2].presetName, "Not A Factory");
    // The expected Pins come from pinsJson on the same track, so the check holds whatever Pins
    // this starter has. The point is that "pins" is present although the test never touched them.
    EXPECT_EQ(writeOne(*song, 2).track, "{\"index\":2,\"preset_name\":\"NOT A FACTORY\",\"pins\":" +
                                            json::write(spec::pinsJson(song->tracks[2])) + "}");
}

TEST(SpecTracks, PinsAgainstTheBaseline) {
    auto song = test::baselineSong();
    // A starter with Pins of its own that falls back to its engine's defaults writes null.
    int own = -1;
    // Finds the first starter with Pins of its own instead of fixing an index, so the test
    // survives a change in which slot has them. The loop stops at the first hit.
    for (int t = 0; t < kMaxTracks && own < 0; ++t) {
        if (song->tracks[t].ownPins != 0) own = t;
    }
    // Must be fatal: with no match `own` stays -1, and the next line would index the tracks with
    // it.
    ASSERT_GE(own, 0) << "some starter sound carries its own Pins";
    pins::clear(song->tracks[own]);
    EXPECT_EQ(writeOne(*song, own).track, "{\"index\":" + std::to_string(own) + ",\"pins\":null}");

    auto other = test::baselineSong();
    // The list is written in the order given here, resonance first, so the order of Pins is part
    // of what is stored.
    pins::setKeys(other->tracks[1], {"resonance", "cutoff"});
    EXPECT_EQ(writeOne(*other, 1).track, "{\"index\":1,\"pins\":[\"resonance\",\"cutoff\"]}");
}

TEST(SpecTracks, SampleAgainstTheBaseline) {
    auto base = test::baselineSong();
    // The base track is already a sampler with a sample, so in the comparisons below the engine is
    // not a difference and the sample decides the entry.
    setSynthKind(base->tracks[9], SynthKind::SAMPLER);
    assignSample(base->tracks[9], test::testHash(), "loop", 60, 0);
    auto song = std::make_unique<Project>(*base);
    clearSample(song->tracks[9]);
    const std::string entry = writeOne(*song, 9, false, base.get()).track;
    // Only the fragment is looked for, so the check does not depend on which other fields of the
    // entry clearing the sample may change.
    EXPECT_NE(entry.find("\"sample\":null"), std::string::npos) << entry;

    auto renamed = std::make_unique<Project>(*base);
    setName(renamed->tracks[9].sampleName, "other");
    // Only the name changed, yet the hash is written as well: a sample entry is written whole,
    // never as a partial object.
    EXPECT_EQ(writeOne(*renamed, 9, false, base.get()).track,
              "{\"index\":9,\"sample\":{\"hash\":\"" + sample::hex(test::testHash()) + "\",\"name\":\"OTHER\"}}");
    EXPECT_EQ(json::write(spec::sampleJson(Track{})), "null");
}

TEST(SpecTracks, FullWriteOfOneTrack) {
    auto song = test::baselineSong();
    const Written w = writeOne(*song, 1, true);
    const json::Json entry = json::parse(w.track);
    std::vector<std::string> keys;
    for (const auto& m : entry.members) keys.push_back(m.first);
    // Comparing vectors checks the order as well as the set of keys. This track has no Macros and
    // no sample, and a full write leaves those keys out instead of writing them empty.
    EXPECT_EQ(keys, (std::vector<std::string>{"index", "name", "origin", "params", "preset_name", "pins"}));
    // This is the number of track parameters in the registry, so adding or removing such a row
    // means changing it here.
    EXPECT_EQ(entry.find("params")->members.size(), 113u);
    EXPECT_EQ(w.pads, "") << "a melodic track writes only the Pad values that differ";
}

// The score counts one point per differing parameter value, with each Pad counted by itself, and
// one point for each differing field outside the parameters.
TEST(SpecTracks, DifferenceScore) {
    auto a = test::baselineSong();
    auto b = std::make_unique<Project>(*a);
    EXPECT_EQ(spec::trackDifferences(*a, *b, 3), 0);
    setParam(*b, "cutoff", 3, 0, 500);
    setParam(*b, "pad_tone", 3, 2, 0.1f);
    setParam(*b, "pad_tone", 3, 6, 0.1f);
    setName(b->tracks[3].name, "x");
    b->tracks[3].origin = 200;
    setName(b->tracks[3].presetName, "y");
    pins::setKeys(b->tracks[3], {"cutoff"});
    // Changes the sample's name bytes directly and leaves the hash alone; a difference in the name
    // is enough for the sample to count.
    b->tracks[3].sampleName[0] = 'Z';
    std::string message;
    macros::add(*b, 3, "WIDE", false, 0, message);
    // The 3 are cutoff and pad_tone on two Pads. The 6 are name, origin, preset name, Pins, sample
    // and Macros, each counted once.
    EXPECT_EQ(spec::trackDifferences(*a, *b, 3), 3 + 6);
    // The neighbouring track still scores 0, so changes on track 3 do not leak into another
    // track's score.
    EXPECT_EQ(spec::trackDifferences(*a, *b, 4), 0);
}

TEST(SpecTracks, MacroEntries) {
    auto song = test::baselineSong();
    Project& s = *song;
    std::string message;
    // add returns the new Macro's index, or a negative number with the reason in `message`. The
    // index is needed for the map calls below.
    const int bi = macros::add(s, 1, "TILT", true, 0.75f, message);
    ASSERT_GE(bi, 0) << message;
    // The down amount is the exact mirror of 0.5 and the window is the whole travel 0..1, so
    // neither is written for this target.
    ASSERT_TRUE(macros::map(s, 1, bi, *param::find("cutoff"), 0, 0.5f, -0.5f, 0, 1, message)) << message;
    // -0.25 is not the mirror of 0.5 and the window starts at 0.25, so both optional keys appear.
    ASSERT_TRUE(macros::map(s, 1, bi, *param::find("resonance"), 0, 0.5f, -0.25f, 0.25f, 1, message)) << message;
    // Negating 0 gives -0, so a down amount of plain 0 is not the exact mirror and is written out.
    // Left out, it would be read back as -0 and the bytes would change.
    ASSERT_TRUE(macros::map(s, 1, bi, *param::find("send_1"), 0, 0.0f, 0.0f, 0, 1, message)) << message;
    ASSERT_GE(macros::add(s, 1, "EMPTY", false, 0, message), 0);
    EXPECT_EQ(json::write(spec::macrosJson(s.tracks[1])),
              "[{\"name\":\"TILT\",\"polarity\":\"bi\",\"value\":0.75,\"targets\":["
              "{\"key\":\"cutoff\",\"amount\":0.5},"
              "{\"key\":\"resonance\",\"amount\":0.5,\"amount_down\":-0.25,\"window\":[0.25,1]},"
              "{\"key\":\"send_1\",\"amount\":0,\"amount_down\":0}]},"
              "{\"name\":\"EMPTY\",\"polarity\":\"uni\",\"value\":0,\"targets\":[]}]");

    // A target whose parameter id has no registry row is left out.
    s.tracks[1].macros[0].targets[0].param = 9999;
    // Three targets were mapped and the first now has an unknown id, so two remain. The Macro
    // itself is still written.
    EXPECT_EQ(spec::macrosJson(s.tracks[1]).items[0].find("targets")->items.size(), 2u);
}

TEST(SpecTracks, FullWriteKeepsMacrosOfTracksThatHaveThem) {
    auto song = test::baselineSong();
    std::string message;
    ASSERT_GE(macros::add(*song, 1, "ONE", false, 0, message), 0);
    auto base = std::make_unique<Project>(*song);
    // The base holds the same Macro, so it is no difference and the short form writes nothing. The
    // full write below has to include it all the same.
    EXPECT_EQ(writeOne(*song, 1, false, base.get()).track, "");
    EXPECT_NE(writeOne(*song, 1, true, base.get()).track.find("\"macros\":[{\"name\":\"ONE\""), std::string::npos);
}

TEST(SpecTracks, BusPins) {
    auto song = test::baselineSong();
    // A bus without Pins of its own gives null, not an empty list.
    EXPECT_EQ(json::write(spec::busPinsJson(*song, 0)), "null");
    pins::setBusKeys(*song, 1, {"fx2_return"});
    EXPECT_EQ(json::write(spec::busPinsJson(*song, 1)), "[\"fx2_return\"]");
}

// Reading Macros.

class ReadMacros : public ::testing::Test {
protected:
    // Puts a Macro named OLD on track 2, so each test can tell replacing from adding. Tests that
    // loop over several inputs call this again by hand to start each one from the same state.
    void SetUp() override {
        song = test::baselineSong();
        std::string message;
        ASSERT_GE(macros::add(*song, 2, "OLD", false, 0.5f, message), 0);
    }
    void read(const char* text) { spec::readMacros(*song, 2, json::parse(text)); }
    // The reference points into `song`, so it must not be kept across another SetUp, which
    // replaces the Project.
    const Track& track() const { return song->tracks[2]; }
    std::unique_ptr<Project> song;
};

TEST_F(ReadMacros, NullOrEmptyClearsEveryMacro) {
    for (const char* text : {"null", "[]"}) {
        // Without this the "[]" round would start from the track that "null" has just cleared and
        // would prove nothing.
        SetUp();
        read(text);
        EXPECT_EQ(track().macroCount, 0);
        const Macro empty{};
        // Goes over every slot of the array, not just those below macroCount, and compares raw
        // bytes, so stale data left behind in an unused slot fails too.
        for (const Macro& m : track().macros) EXPECT_EQ(std::memcmp(&m, &empty, sizeof m), 0) << text;
    }
}

TEST_F(ReadMacros, ReadsNamesPolaritiesValuesAndTargets) {
    read(R"([{"name": "tone", "polarity": "Bipolar", "value": true,
              "targets": [{"key": "drive", "amount": 0.4}, {"key": "cutoff", "amount": 2, "amount_down": -1,
                           "window": [0.25, 0.75]}]},
             {"name": "SOFT"}])");
    // Two and not three: the list read replaces OLD instead of adding to it.
    ASSERT_EQ(track().macroCount, 2);
    const Macro& tone = track().macros[0];
    EXPECT_EQ(macros::name(track(), 0), "TONE");
    EXPECT_EQ(tone.bipolar, 1);
    // The text has true here, which is read as the number 1.
    EXPECT_EQ(tone.value, 1.0f);
    ASSERT_EQ(tone.targetCount, 2);
    // The text says "drive", which the reader accepts as another name for insert_drive.
    EXPECT_EQ(tone.targets[0].param, param::find("insert_drive")->id);
    EXPECT_EQ(tone.targets[0].amountDown, -0.4f) << "a missing amount_down mirrors the amount";
    EXPECT_EQ(tone.targets[1].param, param::find("cutoff")->id);
    EXPECT_EQ(tone.targets[1].amountDown, -1.0f);
    EXPECT_EQ(tone.targets[1].from, 0.25f);
    EXPECT_EQ(tone.targets[1].to, 0.75f);
    // With only a name given, the polarity falls back to unipolar, the value to 0 and the targets
    // to none.
    const Macro& soft = track().macros[1];
    EXPECT_EQ(soft.bipolar, 0);
    EXPECT_EQ(soft.value, 0.0f);
    EXPECT_EQ(soft.targetCount, 0);
}

TEST_F(ReadMacros, PadTargetsOnAKit) {
    spec::readMacros(*song, 0,
                     json::parse(R"([{"name": "HATS", "targets": [{"key": "pad_decay", "pad": 3, "amount": 0.1}]}])"));
    ASSERT_EQ(song->tracks[0].macroCount, 1);
    EXPECT_EQ(song->tracks[0].macros[0].targets[0].pad, 3);
    // The same target without "pad" is refused: a Pad parameter on a kit has to say which Pad it
    // moves.
    EXPECT_THROW(spec::readMacros(
                     *song, 0, json::parse(R"([{"name": "HATS", "targets": [{"key": "pad_decay", "amount": 0.1}]}])")),
                 spec::Error);
}

TEST_F(ReadMacros, WrittenMacrosReadBackToTheSameBytes) {
    auto rich = test::richSong();
    for (int t : {0, 7}) {
        const json::Json written = spec::macrosJson(rich->tracks[t]);
        auto copy = std::make_unique<Project>(*rich);
        // Goes through text and not just the JSON tree, so the printed numbers must parse back to
        // the same floats.
        spec::readMacros(*copy, t, json::parse(json::write(written)));
        EXPECT_EQ(copy->tracks[t].macroCount, rich->tracks[t].macroCount);
        // The size covers the whole array, so unused Macros must match byte for byte as well.
        EXPECT_EQ(std::memcmp(copy->tracks[t].macros.data(), rich->tracks[t].macros.data(), sizeof(Track::macros)), 0)
            << t;
    }
}

TEST_F(ReadMacros, Failures) {
    struct Case {
        const char* spec;
        const char* code;  // "" for the plain runtime error
        const char* message;
        const char* hint;  // a prefix of the hint
    };
    // The range of "value" follows the polarity: 1.5 fails against 0..1 and -1.25 against -1..1.
    // The value 1e300 does not fit a float, yet the message still shows it, so the range is
    // checked before narrowing. Names clash regardless of case, as "A" and "a" do.
    const Case cases[] = {
        {"{}", "invalid_spec", "\"macros\" is an array of {\"name\", \"polarity\", \"value\", \"targets\"}", ""},
        {"[3]", "invalid_spec", "Expected an object in a macro", ""},
        {R"([{"name": "A", "colour": 1}])", "unknown_key", "Unknown key 'colour' in a macro",
         "Keys: name, polarity, value, targets"},
        {R"([{"value": 1}])", "invalid_spec", "A macro needs \"name\"", ""},
        {R"([{"name": 5}])", "invalid_spec", "A Macro's name is a string", ""},
        {R"([{"name": "A", "polarity": "both"}])", "invalid_spec", "A Macro's \"polarity\" is \"uni\" or \"bi\"", ""},
        {R"([{"name": "A", "polarity": 1}])", "invalid_spec", "A Macro's \"polarity\" is \"uni\" or \"bi\"", ""},
        {R"([{"name": "A", "value": "x"}])", "", "Expected number", ""},
        {R"([{"name": "A", "value": 1.5}])", "out_of_range", "Macro A = 1.5 is outside 0..1", ""},
        {R"([{"name": "A", "polarity": "bi", "value": -1.25}])", "out_of_range", "Macro A = -1.25 is outside -1..1",
         ""},
        {R"([{"name": "A", "value": 1e300}])", "out_of_range", "Macro A = 1e+300 is outside 0..1", ""},
        {R"([{"name": "two words"}])", "invalid_spec", "A Macro's name is one word of up to 12",
         "Macro names are single words, unique in the sound, not a parameter key"},
        {R"([{"name": "A"}, {"name": "a"}])", "invalid_spec", "The sound already has a Macro named A", "Macro names"},
        {R"([{"name": "A", "targets": {}}])", "invalid_spec", "A Macro's \"targets\" is an array", ""},
        {R"([{"name": "A", "targets": [1]}])", "invalid_spec", "Expected an object in a macro target", ""},
        {R"([{"name": "A", "targets": [{"key": "cutoff", "amont": 1}]}])", "unknown_key",
         "Unknown key 'amont' in a macro target", "Did you mean: amount"},
        {R"([{"name": "A", "targets": [{"amount": 1}]}])", "invalid_spec", "A macro target needs \"key\"", ""},
        {R"([{"name": "A", "targets": [{"key": 3, "amount": 1}]}])", "invalid_spec",
         "A Macro target's key is a registry key", ""},
        {R"([{"name": "A", "targets": [{"key": "cutof", "amount": 1}]}])", "unknown_parameter",
         "Unknown parameter cutof in Macro A", "Did you mean: cutoff"},
        {R"([{"name": "A", "targets": [{"key": "cutoff", "pad": 8, "amount": 1}]}])", "out_of_range",
         "macro target pad must be an integer 0..7, got 8", ""},
        {R"([{"name": "A", "targets": [{"key": "cutoff"}]}])", "invalid_spec", "A macro target needs \"amount\"", ""},
        {R"([{"name": "A", "targets": [{"key": "cutoff", "amount": null}]}])", "", "Expected number", ""},
        {R"([{"name": "A", "targets": [{"key": "cutoff", "amount": 1, "amount_down": -1}]}])", "invalid_spec",
         "A unipolar Macro has no \"amount_down\"", ""},
        {R"([{"name": "A", "targets": [{"key": "cutoff", "amount": 1, "window": [0]}]}])", "invalid_spec",
         "A window is [from, to] on the Macro's travel", ""},
        {R"([{"name": "A", "targets": [{"key": "cutoff", "amount": 1, "window": 0.5}]}])", "invalid_spec",
         "A window is [from, to] on the Macro's travel", ""},
        {R"([{"name": "A", "targets": [{"key": "cutoff", "amount": 1, "window": [0.5, 0.25]}]}])", "invalid_spec",
         "Macro A: A window is FROM..TO with 0 <= FROM < TO <= 1", ""},
        {R"([{"name": "A", "targets": [{"key": "cutoff", "amount": 1e300}]}])", "invalid_spec",
         "Macro A: The amount must be a number", ""},
        {R"([{"name": "A", "targets": [{"key": "bpm", "amount": 1}]}])", "invalid_spec",
         "Macro A: A Macro cannot move bpm", ""},
    };
    for (const Case& c : cases) {
        // A failed read can leave Macros behind, so each case needs a fresh song.
        SetUp();
        try {
            read(c.spec);
            ADD_FAILURE() << "accepted " << c.spec;
        } catch (const spec::Error& e) {
            EXPECT_EQ(e.code, c.code) << c.spec;
            // rfind with position 0 can match only at the start, so this is a "starts with" test.
            // An empty hint in the table therefore accepts any hint.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.spec << " -> " << e.what();
            EXPECT_EQ(e.hint.rfind(c.hint, 0), 0u) << c.spec << " -> " << e.hint;
        } catch (const std::runtime_error& e) {
            // STREQ compares the characters; a plain == on two C strings would compare their
            // addresses. In this branch the message must match in full, not just as a prefix.
            EXPECT_STREQ(c.code, "") << c.spec << " -> " << e.what();
            EXPECT_STREQ(e.what(), c.message) << c.spec;
        }
    }
}

// Reading is not all or nothing. Here 7 is outside 0..1, so SECOND fails, but FIRST is already on
// the track and OLD is gone. A caller that needs the old state after a failure has to keep a copy.
TEST_F(ReadMacros, AFailureKeepsWhatWasReadBeforeIt) {
    EXPECT_THROW(read(R"([{"name": "FIRST"}, {"name": "SECOND", "value": 7}])"), spec::Error);
    ASSERT_EQ(track().macroCount, 1);
    EXPECT_EQ(macros::name(track(), 0), "FIRST");
}

}  // namespace spec_tracks_test
}  // namespace kelvo
