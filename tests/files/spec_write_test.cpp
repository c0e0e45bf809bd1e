// The project spec writer: key order, value forms and what a new song and a rich song write.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/json.h"
#include "files/spec_tracks.h"
#include "files/spec_write.h"
#include "model/arena.h"
#include "model/registry.h"
#include "sound/new_song.h"
#include "spec_fixture.h"

namespace kelvo {
namespace spec_write_test {

using test::setParam;

// Keeps the keys in the order they stand in the object, so comparing the result with a list checks
// key order and not just presence.
std::vector<std::string> keysOf(const json::Json& object) {
    std::vector<std::string> keys;
    for (const auto& m : object.members) keys.push_back(m.first);
    return keys;
}

std::string text(const json::Json* value) { return value == nullptr ? "<none>" : json::write(*value); }

TEST(SpecWrite, NewSongWritesItsTrackCountAndItsFourLoops) {
    auto song = makeProject();
    const json::Json doc = spec::write(*song, false);
    // There is no "tracks" key, because each track still equals the starting sound of its slot.
    EXPECT_EQ(keysOf(doc), (std::vector<std::string>{"name", "project", "patterns", "clips"}));
    EXPECT_EQ(text(doc.find("name")), "\"UNTITLED\"");
    EXPECT_EQ(text(doc.find("project")), "{\"track_count\":4}");
    EXPECT_EQ(text(doc.find("patterns")),
              "[{\"track\":0,\"id\":0,\"length\":16},{\"track\":1,\"id\":0,\"length\":16},"
              "{\"track\":2,\"id\":0,\"length\":16},{\"track\":3,\"id\":0,\"length\":16}]");
    EXPECT_EQ(text(doc.find("clips")),
              "[{\"track\":0,\"at\":0,\"pattern\":0,\"length\":16},{\"track\":1,\"at\":0,\"pattern\":0,\"length\":16},"
              "{\"track\":2,\"at\":0,\"pattern\":0,\"length\":16},{\"track\":3,\"at\":0,\"pattern\":0,\"length\":16}]");
}

TEST(SpecWrite, TheBaselineWritesOnlyItsNameAndArrangement) {
    auto song = test::baselineSong();
    // The name is written even when nothing else is, and the case below shows that this holds for
    // an empty name too.
    EXPECT_EQ(json::write(spec::write(*song, false)), "{\"name\":\"UNTITLED\"}");

    setProjectName(*song, "");
    // The marker's name is stored in upper case, so "verse" comes back as VERSE.
    addMarker(*song, 48, "verse");
    EXPECT_EQ(json::write(spec::write(*song, false)), "{\"name\":\"\",\"markers\":[{\"at\":48,\"name\":\"VERSE\"}]}");
}

TEST(SpecWrite, ProjectValuesDifferBitForBit) {
    auto song = test::baselineSong();
    setParam(*song, "swing", 0, 0, test::getParam(*song, "swing", 0, 0));  // same value: not written
    setParam(*song, "bpm", 0, 0, 97.3f);
    setParam(*song, "fx1_type", 0, 0, 6);  // the last option
    setParam(*song, "key_root", 0, 0, 3);
    // The next step only means something if the baseline holds plain +0, so this is checked first
    // and stops the test otherwise.
    ASSERT_EQ(test::getParam(*song, "humanize", 0, 0), 0.0f);
    // -0 equals 0 under ==, so only a comparison of the bits sees this change. It is written as -0
    // to keep the sign.
    setParam(*song, "humanize", 0, 0, -0.0f);
    // The keys follow the registry and not the order of the calls above: humanize was set last but
    // comes before key_root.
    EXPECT_EQ(text(spec::write(*song, false).find("project")),
              "{\"bpm\":97.3,\"fx1_type\":\"OFF\",\"humanize\":-0,\"key_root\":\"C#\"}");
}

TEST(SpecWrite, ValueForms) {
    const param::Info& kind = *param::find("track_kind");
    const param::Info& engine = *param::find("engine");
    const param::Info& sync = *param::find("lfo_sync");
    const param::Info& cutoff = *param::find("cutoff");
    struct Case {
        const param::Info* row;
        float value;
        const char* text;
    };
    // A value becomes an option name only when it is a whole number within the list. Engine 10 is
    // the last option; 11, 1.5 and -1 fall back to plain numbers, so an odd value is kept instead
    // of being forced to a name. Floats print in short form, 0.3 and not 0.30000001, and NaN,
    // which JSON cannot express, becomes null.
    const Case cases[] = {
        {&kind, 1, "\"DRUMS\""}, {&engine, 1, "\"FM\""}, {&engine, 10, "\"SAMPLER\""}, {&engine, 11, "11"},
        {&engine, 1.5f, "1.5"},  {&engine, -1, "-1"},    {&cutoff, 3000, "3000"},      {&cutoff, 0.3f, "0.3"},
        {&cutoff, -0.0f, "-0"},  {&cutoff, NAN, "null"}, {&cutoff, 1e-7f, "1e-07"},
    };
    for (const Case& c : cases) EXPECT_EQ(json::write(spec::paramJson(*c.row, c.value)), c.text) << c.row->key;
    const std::string sixteenth = json::write(spec::paramJson(sync, 13));
    // Takes the expected text from the registry row itself, so rewording the option does not break
    // the test.
    EXPECT_EQ(sixteenth, std::string("\"") + sync.options[13] + "\"");
}

TEST(SpecWrite, BusKeys) {
    EXPECT_STREQ(spec::busKey(0), "I");
    EXPECT_STREQ(spec::busKey(1), "II");
    EXPECT_STREQ(spec::busKey(2), "MASTER");
    // An index past the last bus gives an empty string and not a null pointer, so the result can
    // always be used as a C string.
    EXPECT_STREQ(spec::busKey(3), "");
}

TEST(SpecWrite, FullWriteHoldsEveryValue) {
    auto song = makeProject();
    const json::Json doc = spec::write(*song, true);
    EXPECT_EQ(keysOf(doc),
              (std::vector<std::string>{"name", "project", "tracks", "pads", "patterns", "clips", "buses"}));

    // Every project row, in registry order.
    std::vector<std::string> projectKeys, trackKeys, padKeys;
    // Sorts the registry keys by scope in one pass, which keeps registry order inside each list.
    // Whatever is neither PROJECT nor TRACK counts as a Pad row.
    for (int i = 0; i < param::count(); ++i) {
        const param::Info& row = param::info(i);
        (row.scope == param::Scope::PROJECT ? projectKeys
         : row.scope == param::Scope::TRACK ? trackKeys
                                            : padKeys)
            .push_back(row.key);
    }
    // Adding or removing a project parameter means changing this number. The comparison below
    // checks the keys themselves and needs no upkeep.
    ASSERT_EQ(projectKeys.size(), 130u);
    EXPECT_EQ(keysOf(*doc.find("project")), projectKeys);

    const json::Json& tracks = *doc.find("tracks");
    // All sixteen slots are written, although a new song has a track count of 4.
    ASSERT_EQ(tracks.items.size(), 16u);
    for (int t = 0; t < 16; ++t) {
        const json::Json& entry = tracks.items[t];
        // The list is in the writer's order, so "macros" has to go in between preset_name and
        // pins, and only for tracks that have any. No kind, engine_defaults or preset is expected,
        // since each track starts from its own slot.
        std::vector<std::string> expected = {"index", "name", "origin", "params", "preset_name"};
        if (song->tracks[t].macroCount > 0) expected.push_back("macros");
        expected.push_back("pins");
        EXPECT_EQ(keysOf(entry), expected) << t;
        EXPECT_EQ(text(entry.find("index")), std::to_string(t));
        EXPECT_EQ(text(entry.find("origin")), std::to_string(t));
        EXPECT_EQ(keysOf(*entry.find("params")), trackKeys) << t;
    }
    EXPECT_EQ(text(tracks.items[0].find("name")), "\"DRUMS\"") << "the starter names its slot";

    // The one Drums track writes all eight Pads; melodic tracks have none that differ.
    const json::Json& pads = *doc.find("pads");
    // Fatal, because the loop below indexes eight entries.
    ASSERT_EQ(pads.items.size(), 8u);
    for (int pad = 0; pad < 8; ++pad) {
        EXPECT_EQ(text(pads.items[pad].find("track")), "0");
        EXPECT_EQ(text(pads.items[pad].find("index")), std::to_string(pad));
        EXPECT_EQ(keysOf(*pads.items[pad].find("params")), padKeys);
    }
    // A full write lists each bus and uses null for one without Pins, where the short form leaves
    // such a bus out.
    EXPECT_EQ(text(doc.find("buses")),
              "[{\"bus\":\"I\",\"pins\":null},{\"bus\":\"II\",\"pins\":null},{\"bus\":\"MASTER\",\"pins\":null}]");
}

TEST(SpecWrite, RichSongKeepsEveryKeyInItsPlace) {
    auto song = test::richSong();
    const json::Json doc = spec::write(*song, false);
    EXPECT_EQ(keysOf(doc), (std::vector<std::string>{"name", "project", "tracks", "pads", "patterns", "clips", "lanes",
                                                     "master", "markers", "buses"}));
    EXPECT_EQ(text(doc.find("name")), "\"Rich Song\"");
    EXPECT_EQ(text(doc.find("project")), "{\"bpm\":128,\"track_count\":9,\"fx1_type\":\"HALL\"}");

    const json::Json& tracks = *doc.find("tracks");
    // The six entries are tracks 0, 4, 5, 6, 7 and 8. Positions in this list are therefore not
    // track numbers: items[1] is track 4.
    ASSERT_EQ(tracks.items.size(), 6u);
    // The target has no amount_down because the Macro is unipolar; the reader refuses that key
    // there.
    EXPECT_EQ(json::write(tracks.items[0]),
              "{\"index\":0,\"macros\":[{\"name\":\"SNAP\",\"polarity\":\"uni\",\"value\":0.5,"
              "\"targets\":[{\"key\":\"pad_decay\",\"pad\":2,\"amount\":0.2}]}]}");
    EXPECT_EQ(json::write(tracks.items[1]), "{\"index\":4,\"kind\":\"DRUMS\"}");
    EXPECT_EQ(json::write(tracks.items[2]),
              "{\"index\":5,\"preset\":\"FM BELL\",\"params\":{\"cutoff\":700,\"resonance\":0.5}}");
    EXPECT_EQ(json::write(tracks.items[3]), "{\"index\":6,\"engine_defaults\":\"SAMPLER\",\"sample\":{\"hash\":\"" +
                                                sample::hex(test::testHash()) + "\",\"name\":\"KICK LOOP\"}}");
    // On the bipolar Macro, send_1 has an amount_down because -0.1 is not the mirror of 0.3, while
    // send_2 mirrors its 0.2 and leaves it out. The Pins mix parameter keys with a Macro's name,
    // BRIGHT.
    EXPECT_EQ(json::write(tracks.items[4]),
              "{\"index\":7,\"macros\":[{\"name\":\"BRIGHT\",\"polarity\":\"uni\",\"value\":0.25,"
              "\"targets\":[{\"key\":\"cutoff\",\"amount\":0.5,\"window\":[0,0.5]}]},"
              "{\"name\":\"SPACE\",\"polarity\":\"bi\",\"value\":-0.5,\"targets\":["
              "{\"key\":\"send_1\",\"amount\":0.3,\"amount_down\":-0.1},{\"key\":\"send_2\",\"amount\":0.2}]}],"
              "\"pins\":[\"cutoff\",\"BRIGHT\",\"resonance\"]}");
    // A Preset name that names no factory Preset: no `preset`, and `pins` always comes along.
    const json::Json& renamed = tracks.items[5];
    EXPECT_EQ(keysOf(renamed), (std::vector<std::string>{"index", "name", "preset_name", "pins"}));
    EXPECT_EQ(text(renamed.find("name")), "\"LEAD TWO\"");
    EXPECT_EQ(text(renamed.find("preset_name")), "\"MY OWN LEAD\"");
    EXPECT_EQ(json::write(*renamed.find("pins")), json::write(spec::pinsJson(song->tracks[8])));

    // The kit on track 4 adds nothing here, since its Pads equal those of the default kit named by
    // its kind.
    EXPECT_EQ(text(doc.find("pads")), "[{\"track\":0,\"index\":2,\"params\":{\"pad_decay\":0.25}}]");
    // Notes write only what departs from the defaults, so the first one is just a step and a pad.
    // Kit notes carry "pad" and melodic notes "pitch". Two notes may share a step, and both are
    // kept.
    EXPECT_EQ(text(doc.find("patterns")),
              "[{\"track\":0,\"id\":0,\"length\":16,\"notes\":[{\"step\":0,\"pad\":0},"
              "{\"step\":0,\"pad\":3,\"velocity\":90,\"locks\":[{\"target\":\"PITCH\",\"value\":24},"
              "{\"target\":\"DECAY\",\"value\":0.5}]}]},"
              "{\"track\":1,\"id\":0,\"length\":16,\"notes\":[{\"step\":4,\"pitch\":60,\"length\":96,\"nudge\":-5,"
              "\"slide\":true,\"accent\":true,\"ratchet\":3,\"chance\":1},"
              "{\"step\":4,\"pitch\":64,\"locks\":[{\"target\":\"CUTOFF\",\"value\":20}],\"slot\":2}]},"
              "{\"track\":1,\"id\":1,\"length\":32},{\"track\":2,\"id\":0,\"length\":16},{\"track\":3,\"id\":0,"
              "\"length\":16}]");
    // The clip at 16 is 64 long over a pattern of 32, so it carries "repeats", and it starts 4
    // into the pattern. Clips without these features leave both keys out.
    EXPECT_EQ(text(doc.find("clips")),
              "[{\"track\":0,\"at\":0,\"pattern\":0,\"length\":16},{\"track\":1,\"at\":0,\"pattern\":0,\"length\":16},"
              "{\"track\":1,\"at\":16,\"pattern\":1,\"length\":64,\"offset\":4,\"repeats\":true},"
              "{\"track\":2,\"at\":0,\"pattern\":0,\"length\":16},{\"track\":3,\"at\":0,\"pattern\":0,\"length\":16}]");
    // Each point is a position and a value. Positions may be fractional, as 4.5 is, and a point
    // may hold null in place of a value.
    EXPECT_EQ(text(doc.find("lanes")),
              "[{\"track\":2,\"lane\":0,\"target\":\"CUTOFF\",\"points\":[[0,0],[4.5,0.5],[40,null]]},"
              "{\"bus\":\"I\",\"lane\":1,\"target\":\"FX1_RETURN\",\"points\":[[1,1]]}]");
    // A lane without points is still written, because its target and its switched-off state would
    // otherwise be lost.
    EXPECT_EQ(text(doc.find("master")), "[{\"lane\":0,\"target\":\"LOWPASS\",\"enabled\":false,\"points\":[]}]");
    EXPECT_EQ(text(doc.find("markers")), "[{\"at\":0,\"name\":\"INTRO\"},{\"at\":32,\"name\":\"DROP\"}]");
    EXPECT_EQ(text(doc.find("buses")), "[{\"bus\":\"MASTER\",\"pins\":[\"master\",\"comp_amount\"]}]");
}

TEST(SpecWrite, FullWriteOfTheRichSong) {
    auto song = test::richSong();
    const json::Json full = spec::write(*song, true);
    const json::Json diffOnly = spec::write(*song, false);
    // The full form adds no section here, since the rich song already fills each of them in the
    // short form.
    EXPECT_EQ(keysOf(full), keysOf(diffOnly));
    EXPECT_EQ(full.find("tracks")->items.size(), 16u);
    EXPECT_EQ(text(full.find("buses")),
              "[{\"bus\":\"I\",\"pins\":null},{\"bus\":\"II\",\"pins\":null},"
              "{\"bus\":\"MASTER\",\"pins\":[\"master\",\"comp_amount\"]}]");
    // Both Drums kits write all their Pads; the arrangement is the same either way.
    EXPECT_EQ(full.find("pads")->items.size(), 16u);
    for (const char* key : {"patterns", "clips", "lanes", "master", "markers"}) {
        EXPECT_EQ(text(full.find(key)), text(diffOnly.find(key))) << key;
    }
    // Kind, engine defaults and preset still name each track's starting sound.
    const json::Json& kit = full.find("tracks")->items[4];
    EXPECT_EQ(text(kit.find("kind")), "\"DRUMS\"");
    EXPECT_EQ(text(full.find("tracks")->items[5].find("preset")), "\"FM BELL\"");
    EXPECT_EQ(text(full.find("tracks")->items[7].find("macros")), json::write(spec::macrosJson(song->tracks[7])));
}

TEST(SpecWrite, ParkedFrontCopiesAreLeftOut) {
    auto song = makeProject();
    ASSERT_TRUE(parkFront(*song, 0, 0, 4));
    const json::Json doc = spec::write(*song, false);
    // Each pattern left in the document has to be the track's original, id 0.
    for (const json::Json& p : doc.find("patterns")->items) EXPECT_EQ(text(p.find("id")), "0") << json::write(p);
    // The loop above would also pass on an empty or short list, so the count shows that the four
    // loops of a new song are still there.
    EXPECT_EQ(doc.find("patterns")->items.size(), 4u);
}

TEST(SpecWrite, WritesAreStableAndLeaveTheProjectAlone) {
    auto song = test::richSong();
    // The copy is taken before the first write, so a change made by either of the two writes shows
    // up at the end.
    const auto before = std::make_unique<Project>(*song);
    const std::string first = json::write(spec::write(*song, false));
    EXPECT_EQ(first, json::write(spec::write(*song, false)));
    // Compares the raw bytes of the whole Project, so even a change that == would miss, such as 0
    // turning into -0, fails the test.
    EXPECT_EQ(std::memcmp(before.get(), song.get(), sizeof(Project)), 0);
}

}  // namespace spec_write_test
}  // namespace kelvo
