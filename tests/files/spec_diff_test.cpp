// The project diff: change records by spec path, in their fixed order, with old and new values.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "files/json.h"
#include "files/spec_arrangement.h"
#include "files/spec_diff.h"
#include "files/spec_tracks.h"
#include "spec_fixture.h"

namespace kelvo {
namespace spec_diff_test {

using test::setParam;

// Keeps list order, so comparing the result checks the order of the records as well as which ones
// exist. Each record must have a path, as the found member is dereferenced without a check.
std::vector<std::string> paths(const json::Json& changes) {
    std::vector<std::string> list;
    for (const json::Json& c : changes.items) list.push_back(c.find("path")->text);
    return list;
}

// Each test edits only the copy, so every record in the diff stems from an edit the test made.
class SpecDiff : public ::testing::Test {
protected:
    // Tests also call this halfway through to drop their edits and start over. Both projects are
    // replaced, so a reference into the old ones must not be used afterwards.
    void SetUp() override {
        before = test::richSong();
        after = std::make_unique<Project>(*before);
    }
    // Compares afresh on each call, so an edit between two calls shows in the second result.
    json::Json changes() const { return spec::diff(*before, *after); }
    // For edits that must give exactly one record. The size check does not stop the test, so an
    // empty list returns an empty text instead of indexing past the end. With several records the
    // test fails but still gets the first one.
    std::string only() const {
        const json::Json c = changes();
        EXPECT_EQ(c.items.size(), 1u) << json::write(c);
        return c.items.empty() ? "" : json::write(c.items[0]);
    }
    std::unique_ptr<Project> before;
    std::unique_ptr<Project> after;
};

TEST_F(SpecDiff, EqualProjectsGiveAnEmptyList) {
    EXPECT_EQ(json::write(changes()), "[]");
    // Two separately built projects are compared here, so equality cannot depend on one being a
    // copy of the other.
    EXPECT_EQ(json::write(spec::diff(*makeProject(), *makeProject())), "[]");
}

TEST_F(SpecDiff, NameComesFirst) {
    setProjectName(*after, "Other");
    setParam(*after, "bpm", 0, 0, 90);
    const json::Json c = changes();
    ASSERT_EQ(c.items.size(), 2u);
    EXPECT_EQ(json::write(c.items[0]), "{\"path\":\"name\",\"from\":\"Rich Song\",\"to\":\"Other\"}");
}

TEST_F(SpecDiff, ParameterChanges) {
    setParam(*after, "bpm", 0, 0, 92.5f);
    // The values are plain numbers while the shown text has two decimals: 128 appears there as
    // 128.00 and 92.5 as 92.50.
    EXPECT_EQ(only(), "{\"path\":\"project.bpm\",\"from\":128,\"to\":92.5,\"shown\":\"128.00 -> 92.50\"}");
    SetUp();
    setParam(*after, "engine", 3, 0, 1);
    const json::Json engine = changes().items.at(0);  // the engine setter also resets what hangs on the engine
    EXPECT_EQ(engine.find("path")->text, "tracks[3].engine");
    EXPECT_EQ(engine.find("to")->text, "FM");
    EXPECT_EQ(engine.find("from")->text, "ANALOG");
    EXPECT_EQ(engine.find("shown")->text, "ANALOG -> FM");
    SetUp();
    setParam(*after, "pad_tone", 0, 6, 0.3f);
    const json::Json pad = json::parse(only());
    EXPECT_EQ(pad.find("path")->text, "tracks[0].pads[6].pad_tone");
    // The float 0.3f must come out as the short 0.3, not as the digits of its widened double. The
    // text has been parsed once by now, so it must survive that too.
    EXPECT_EQ(json::write(*pad.find("to")), "0.3");
    SetUp();
    setParam(*after, "polyphony", 2, 0, 6);
    EXPECT_EQ(json::write(*json::parse(only()).find("to")), "6");
}

TEST_F(SpecDiff, NegativeZeroIsAChange) {
    // Zero and negative zero compare equal, so a plain float comparison of the two sides would
    // find no change here.
    ASSERT_EQ(test::getParam(*before, "pan", 1, 0), 0.0f);
    setParam(*after, "pan", 1, 0, -0.0f);
    const json::Json c = json::parse(only());
    EXPECT_EQ(c.find("path")->text, "tracks[1].pan");
    EXPECT_EQ(json::write(*c.find("to")), "-0");
}

TEST_F(SpecDiff, TrackFields) {
    setName(after->tracks[2].name, "keys two");
    after->tracks[2].origin = 9;
    setName(after->tracks[2].presetName, "CUSTOM");
    pins::setKeys(after->tracks[2], {"cutoff"});
    clearSample(after->tracks[6]);
    std::string message;
    macros::setValue(*after, 7, 0, 0.75f);
    EXPECT_EQ(paths(changes()), (std::vector<std::string>{"tracks[2].name", "tracks[2].origin", "tracks[2].preset",
                                                          "tracks[2].pins", "tracks[6].sample", "tracks[7].macros"}))
        << json::write(changes());
    const json::Json c = changes();
    // The name was set in lower case and is listed in capitals.
    EXPECT_EQ(json::write(c.items[0]), "{\"path\":\"tracks[2].name\",\"from\":\"SYNTH A\",\"to\":\"KEYS TWO\"}");
    EXPECT_EQ(json::write(c.items[1]), "{\"path\":\"tracks[2].origin\",\"from\":2,\"to\":9}");
    EXPECT_EQ(json::write(*c.items[3].find("to")), "[\"cutoff\"]");
    // A cleared Sample is null on the new side, while the old side still carries the whole Sample
    // object.
    EXPECT_EQ(json::write(*c.items[4].find("to")), "null");
    EXPECT_EQ(json::write(*c.items[4].find("from")), json::write(spec::sampleJson(before->tracks[6])));
    EXPECT_EQ(json::write(*c.items[5].find("to")), json::write(spec::macrosJson(after->tracks[7])));
}

TEST_F(SpecDiff, PatternsAddedAndRemoved) {
    // Track 2 already has the Pattern with id 0, so the new one gets id 1. The note's velocity of
    // 100 and its other unset fields are left out of the record.
    const int id = addPattern(*after, 2, 8);
    Step hit;
    hit.notes[0] = test::note(67);
    setStep(*after, 2, id, 1, hit);
    EXPECT_EQ(
        only(),
        "{\"path\":\"patterns\",\"added\":{\"track\":2,\"id\":1,\"length\":8,\"notes\":[{\"step\":1,\"pitch\":67}]}}");
    // Swapping the arguments turns the same Pattern from an addition into a removal.
    const json::Json back = spec::diff(*after, *before);
    ASSERT_EQ(back.items.size(), 1u);
    EXPECT_NE(back.items[0].find("removed"), nullptr);
}

TEST_F(SpecDiff, PatternLengthsAndNotes) {
    // The project is indexed by a position looked up from track and id, but the record names the
    // Pattern by track and id.
    after->patterns[patternIndex(*after, 2, 0)].length = 32;
    EXPECT_EQ(only(), "{\"path\":\"patterns[track 2, id 0].length\",\"from\":16,\"to\":32}");

    SetUp();
    // Moving a note from slot 0 to slot 1 of its Step: a removal and an addition, without slots.
    Step moved = stepAt(*after, 1, 0, 4);
    // Makes sure slot 0 holds a note, since moving an empty slot would not test anything.
    ASSERT_GT(moved.notes[0].velocity, 0);
    moved.notes[1] = moved.notes[0];
    moved.notes[0] = Note{};
    setStep(*after, 1, 0, 4, moved);
    const json::Json c = changes();
    ASSERT_EQ(c.items.size(), 2u) << json::write(c);
    EXPECT_EQ(
        json::write(c.items[0]),
        "{\"path\":\"patterns[track 1, id 0].notes\",\"removed\":{\"step\":4,\"pitch\":60,\"length\":96,\"nudge\":-5,"
        "\"slide\":true,\"accent\":true,\"ratchet\":3,\"chance\":1}}");
    EXPECT_NE(c.items[1].find("added"), nullptr);

    SetUp();
    Step louder = stepAt(*after, 1, 0, 4);
    // The note keeps its Step and pitch, so it is one change with both sides, not a removal and an
    // addition as in the move above.
    louder.notes[2].velocity = 50;
    louder.notes[2].locks[1] = Lock{.target = 6, .value = 100};
    setStep(*after, 1, 0, 4, louder);
    const json::Json changed = json::parse(only());
    // The Lock is stored as value 0 and written as 20, the low end of CUTOFF in the parameter's
    // own unit.
    EXPECT_EQ(json::write(*changed.find("from")),
              "{\"step\":4,\"pitch\":64,\"locks\":[{\"target\":\"CUTOFF\",\"value\":20}]}");
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // It leaves the text of the Locks open.
    EXPECT_EQ(json::write(*changed.find("to")).rfind("{\"step\":4,\"pitch\":64,\"velocity\":50,\"locks\":[", 0), 0u);
}

TEST_F(SpecDiff, ParkedFrontCopiesNeverAppear) {
    ASSERT_TRUE(parkFront(*after, 3, 0, 4));
    // No path may begin with the word patterns. Records with other paths are allowed here.
    for (const json::Json& c : changes().items) EXPECT_EQ(c.find("path")->text.rfind("patterns", 0), std::string::npos);
}

TEST_F(SpecDiff, ClipsLanesMarkersAndBuses) {
    after->clips[0].start = 4;
    const json::Json clip = json::parse(only());
    EXPECT_EQ(clip.find("path")->text, "clips");
    // Clips are compared as one list: moving a single Clip puts all five on both sides.
    EXPECT_EQ(clip.find("from")->items.size(), 5u);
    EXPECT_EQ(clip.find("to")->items.size(), 5u);

    SetUp();
    after->lanes[laneIndex(2, 0)].enabled = false;
    EXPECT_EQ(only(), "{\"path\":\"lanes\",\"from\":" + json::write(spec::laneJson(*before, laneIndex(2, 0))) +
                          ",\"to\":" + json::write(spec::laneJson(*after, laneIndex(2, 0))) + "}");

    SetUp();
    clearLane(*after, laneIndex(kBusLaneOwnerI, 1));
    // The fixture gave this lane points, a target and the enabled flag. Resetting the whole lane
    // to its defaults makes the record a removal instead of a change with two sides.
    after->lanes[laneIndex(kBusLaneOwnerI, 1)] = AutomationLane{};
    EXPECT_EQ(only(), "{\"path\":\"lanes\",\"removed\":" +
                          json::write(spec::laneJson(*before, laneIndex(kBusLaneOwnerI, 1))) + "}");

    SetUp();
    // The enabled flag alone is enough to list a lane, even without target or points. Its number
    // counts from the first performance lane, hence 3.
    after->lanes[kPerformanceLaneFirst + 3].enabled = true;
    EXPECT_EQ(only(), "{\"path\":\"master\",\"added\":{\"lane\":3,\"target\":null,\"points\":[]}}");

    SetUp();
    addMarker(*after, 64, "outro");
    const json::Json markers = json::parse(only());
    EXPECT_EQ(markers.find("path")->text, "markers");
    // The fixture has two Markers, and the record carries the whole list, so the new side has
    // three.
    EXPECT_EQ(markers.find("to")->items.size(), 3u);

    SetUp();
    pins::clearBus(*after, 2);
    pins::setBusKeys(*after, 0, {"fx1_return"});
    // Bus 2 was edited first but is listed last, so records follow the bus order.
    EXPECT_EQ(paths(changes()), (std::vector<std::string>{"buses.I.pins", "buses.MASTER.pins"}));
    EXPECT_EQ(json::write(changes().items[1]),
              "{\"path\":\"buses.MASTER.pins\",\"from\":[\"master\",\"comp_amount\"],\"to\":null}");

    // A new type brings its default Pins; both sides are null in the spec, so only the type is listed.
    SetUp();
    ASSERT_TRUE(pins::setBusType(*after, 0, FxType::DELAY));
    // Proves that the Pins in effect really differ, so the single record below shows that default
    // Pins are not compared.
    ASSERT_NE(pins::busKeys(*before, 0), pins::busKeys(*after, 0));
    EXPECT_EQ(paths(changes()), (std::vector<std::string>{"project.fx1_type"})) << json::write(changes());
    pins::setBusKeys(*after, 0, pins::busKeys(*after, 0));  // the same keys, now own: a change
    EXPECT_EQ(paths(changes()), (std::vector<std::string>{"project.fx1_type", "buses.I.pins"}));
}

TEST_F(SpecDiff, RecordsFollowTheFixedOrder) {
    // The nine edits run in exactly the reverse of the expected order, so the result cannot pass
    // by merely following the order of editing.
    pins::clearBus(*after, 2);
    addMarker(*after, 80, "end");
    after->lanes[laneIndex(4, 4)].enabled = true;
    after->clips[0].length = 8;
    Step s = stepAt(*after, 0, 0, 0);
    s.notes[0].velocity = 10;
    setStep(*after, 0, 0, 0, s);
    setName(after->tracks[1].name, "b");
    setParam(*after, "cutoff", 1, 0, 444);
    setParam(*after, "swing", 0, 0, 0.6f);
    setProjectName(*after, "renamed");
    EXPECT_EQ(paths(changes()), (std::vector<std::string>{"name", "project.swing", "tracks[1].cutoff", "tracks[1].name",
                                                          "patterns[track 0, id 0].notes", "clips", "lanes", "markers",
                                                          "buses.MASTER.pins"}));
}

}  // namespace spec_diff_test
}  // namespace kelvo
