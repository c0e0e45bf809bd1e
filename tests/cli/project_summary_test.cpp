// The project summary, the warnings and the change summary, read in the process.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "cli/core/command_inputs.h"
#include "cli/core/failure.h"
#include "cli/core/project_writes.h"
#include "cli/project/macro_listing.h"
#include "cli/project/new_and_inspect.h"
#include "cli/project/project_warnings.h"
#include "files/json.h"
#include "model/arena.h"
#include "model/names.h"
#include "model/registry.h"
#include "sound/macros.h"
#include "sound/new_song.h"

namespace kelvo::cli {
namespace project_summary_test {

// Collects the text field of each array item in order, so a test can compare warnings as plain
// strings. The item's JSON type is not checked here.
std::vector<std::string> texts(const json::Json& array) {
    std::vector<std::string> out;
    for (const json::Json& item : array.items) out.push_back(item.text);
    return out;
}

// Builds a Drums track step by step: a project with no warnings, then Pads with no group, then
// three Pads sharing one. Warnings are built anew on each call, so every edit to the project shows
// up in the next one.
TEST(ProjectWarnings, ChokePairsOutsideTheHats) {
    auto project = std::make_unique<Project>();
    EXPECT_EQ(json::write(projectWarnings(*project)), "[]");
    Track& drums = project->tracks[0];
    drums.kind = std::uint8_t(TrackKind::DRUMS);
    setName(drums.name, "KIT");
    drums.drumChoke = {0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(json::write(projectWarnings(*project)), "[]");
    // Three Pads in one group: one warning per pair, in Pad order; 0 (NONE) never warns.
    drums.drumChoke = {2, 2, 0, 0, 2, 0, 0, 0};
    // Pads 0, 1 and 4 hold group 2, which gives the pairs (0,1), (0,4) and (1,4), hence three
    // warnings in that order.
    const std::vector<std::string> got = texts(projectWarnings(*project));
    // Stops the test on a wrong size, because the checks below index got[0] to got[2].
    ASSERT_EQ(got.size(), 3u);
    // The expected text takes the names from padName, so it does not depend on which kit the track
    // holds.
    const std::string p0 = padName(drums, 0);
    const std::string p1 = padName(drums, 1);
    const std::string p4 = padName(drums, 4);
    EXPECT_EQ(got[0],
              "KIT: Pads 0 (" + p0 + ") and 1 (" + p1 +
                  ") share choke group 2 and cut each other off; set pad_choke to NONE unless that is intended");
    // rfind with a start position of 0 can only match at the very beginning, so this is a prefix
    // test.
    EXPECT_EQ(got[1].rfind("KIT: Pads 0 (" + p0 + ") and 4 (" + p4 + ")", 0), 0u) << got[1];
    EXPECT_EQ(got[2].rfind("KIT: Pads 1 (", 0), 0u);

    // A Drums track beyond the active count is not examined; a stored count of 0 still looks at slot 0.
    project->tracks[5] = drums;
    // With four active tracks slot 5 is past the end. If its copy of the same groups were read
    // too, the count would be 6 rather than 3.
    project->trackCount = 4;
    EXPECT_EQ(projectWarnings(*project).items.size(), 3u);
    project->trackCount = 0;
    EXPECT_EQ(projectWarnings(*project).items.size(), 3u);
}

TEST(ProjectWarnings, HatsAndCymbalsMayShareAGroup) {
    auto project = std::make_unique<Project>();
    Track& drums = project->tracks[0];
    drums.kind = std::uint8_t(TrackKind::DRUMS);
    // -1 means not found yet. The tests for < 0 in the loop keep the first Pad that matches.
    int hats[2] = {-1, -1};
    int other = -1;
    for (int pad = 0; pad < kPadCount; ++pad) {
        const std::string name = padName(drums, pad);
        if (name == "CLOSED HAT" && hats[0] < 0) hats[0] = pad;
        else if (name == "OPEN HAT" && hats[1] < 0) hats[1] = pad;
        else if (name != "CYMBAL" && other < 0) other = pad;
    }
    // These must stop the test: a -1 cast to std::size_t below would index far outside drumChoke.
    ASSERT_GE(hats[0], 0);
    ASSERT_GE(hats[1], 0);
    ASSERT_GE(other, 0);
    drums.drumChoke = {};
    drums.drumChoke[std::size_t(hats[0])] = 1;
    drums.drumChoke[std::size_t(hats[1])] = 1;
    EXPECT_EQ(json::write(projectWarnings(*project)), "[]");
    // Three Pads in group 1 make three pairs. The pair of hats is exempt, so the two pairs that
    // include this Pad remain.
    drums.drumChoke[std::size_t(other)] = 1;
    EXPECT_EQ(projectWarnings(*project).items.size(), 2u);
}

TEST(ProjectWarnings, EditorIssuesComeFirstAsOneLine) {
    auto project = std::make_unique<Project>();
    project->tracks[0].kind = std::uint8_t(TrackKind::DRUMS);
    project->tracks[0].drumChoke = {1, 1, 0, 0, 0, 0, 0, 0};
    // Track indexes here count from 0 while the warning text counts from 1, so index 2 is reported
    // as Track 3. The first issue is spelled out and the other two become "(+2 more)".
    for (const int track : {2, 3, 4}) addPattern(*project, track, 16);  // three empty Patterns
    const std::vector<std::string> got = texts(projectWarnings(*project));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "Track 3 pattern 0 is played but holds no notes (+2 more)");
    // The track was given no name, so nothing stands before the colon and the match sits at
    // position 0.
    EXPECT_EQ(got[1].find(": Pads 0 ("), 0u);
    // A single issue gets no "more" suffix.
    auto one = std::make_unique<Project>();
    addPattern(*one, 1, 16);
    EXPECT_EQ(texts(projectWarnings(*one)),
              (std::vector<std::string>{"Track 2 pattern 0 is played but holds no notes"}));
}

TEST(InspectSummary, TracksPatternsMarkersAndLanes) {
    auto project = std::make_unique<Project>();
    // A stored count of 0 is reported as 1, and slot 0 is shown as active.
    project->trackCount = 0;
    Track& sampler = project->tracks[3];
    sampler.engine = std::uint8_t(SynthKind::SAMPLER);
    project->tracks[1].kind = std::uint8_t(TrackKind::DRUMS);
    project->tracks[2].mute = true;
    setName(project->tracks[4].presetName, "NO SUCH PRESET");
    const int id = addPattern(*project, 2, 16);
    // Empty braces zero every field, so the Lock in slot 0 is the only one with a target. The same
    // Note is then stored at two places in the Pattern.
    Note note{};
    note.velocity = 90;
    note.locks[0].target = 5;
    ASSERT_TRUE(setNote(*project, 2, id, 0, 0, note));
    ASSERT_TRUE(setNote(*project, 2, id, 1, 0, note));
    // A Lock after a free one is not counted.
    Note& gap = project->notes[std::size_t(patternNotes(*project, 2, id).first)].note;
    // Frees the first Lock slot of one stored Note and fills the second. That Note now adds no
    // Locks and the untouched one adds one, so the Pattern reports "locks":1 for two Notes.
    gap.locks[0].target = 0;
    gap.locks[1].target = 5;
    ASSERT_TRUE(addMarker(*project, 4, "LATE"));
    // This Lane is switched off and has no points, yet it is still listed because it has a target.
    // Lanes left without one do not appear, so two are expected.
    project->lanes[10].enabled = false;
    project->lanes[10].target = 5;
    project->lanes[153].target = 3;
    const LanePoint points[] = {{.time = 0, .value = 100}, {.time = 16, .value = 200}, {.time = 32, .flags = 1}};
    ASSERT_TRUE(setLanePoints(*project, 153, points, 3));

    // The summary must stay alive to the end of the test, since find returns pointers into it and
    // the references below rely on them.
    const json::Json summary = inspectSummary(*project);
    EXPECT_EQ(summary.find("track_count")->number, 1);
    EXPECT_EQ(summary.find("song_steps")->number, 0);
    EXPECT_EQ(summary.find("song_seconds")->number, 0);
    const json::Json& tracks = *summary.find("tracks");
    // All 16 slots are listed whatever the active count is; the "active" field tells them apart.
    ASSERT_EQ(tracks.items.size(), 16u);
    EXPECT_TRUE(tracks.items[0].find("active")->boolean);
    EXPECT_FALSE(tracks.items[1].find("active")->boolean);
    // A null pointer means the key is absent. That differs from the Sampler track below, where
    // "sample" is present but holds a JSON null.
    EXPECT_EQ(tracks.items[1].find("engine"), nullptr);
    EXPECT_EQ(tracks.items[1].find("sample"), nullptr);
    ASSERT_NE(tracks.items[3].find("sample"), nullptr);
    EXPECT_TRUE(tracks.items[3].find("sample")->isNull());
    EXPECT_TRUE(tracks.items[2].find("mute")->boolean);
    EXPECT_EQ(tracks.items[2].find("notes")->number, 2);
    // Mute and the note count are left out when they are off or zero.
    EXPECT_EQ(tracks.items[0].find("mute"), nullptr);
    EXPECT_EQ(tracks.items[0].find("notes"), nullptr);
    EXPECT_EQ(tracks.items[4].find("preset")->text, "NO SUCH PRESET");
    EXPECT_EQ(tracks.items[4].find("preset_changed"), nullptr);
    EXPECT_EQ(json::write(*summary.find("patterns")),
              "[{\"track\":2,\"id\":0,\"length\":16,\"notes\":2,\"locks\":1,\"clips\":0}]");
    // The Marker lies past the end of a song of 0 steps, so its range still covers one step, from
    // 4 to 5.
    EXPECT_EQ(json::write(*summary.find("markers")), "[{\"at\":4,\"name\":\"LATE\",\"to\":5}]");
    const json::Json& lanes = *summary.find("lanes");
    ASSERT_EQ(lanes.items.size(), 2u);
    EXPECT_EQ(lanes.items[0].find("enabled")->boolean, false);
    EXPECT_EQ(lanes.items[0].find("points")->number, 0);
    // A summary counts a Lane's points instead of listing them.
    EXPECT_EQ(json::write(*lanes.items[1].find("points")), "3");
    EXPECT_TRUE(lanes.items[1].find("master")->boolean);
    EXPECT_EQ(lanes.items[1].members.back().first, "master");
}

TEST(ChangeSummary, CutsAfterTwoHundred) {
    auto before = std::make_unique<Project>();
    // Starts as an exact copy, so the first comparison finds nothing and has no "truncated" key.
    auto after = std::make_unique<Project>(*before);
    EXPECT_EQ(json::write(changeSummary(*before, *after)), "{\"count\":0,\"changes\":[]}");
    // Every linear track value of every track moved to its maximum: well over 200 changes.
    for (int t = 0; t < kMaxTracks; ++t)
        for (int i = 0; i < param::count(); ++i) {
            const param::Info& row = param::info(i);
            if (row.scope == param::Scope::TRACK && row.curve == param::Curve::LINEAR) row.set(*after, t, 0, row.max);
        }
    const json::Json summary = changeSummary(*before, *after);
    // The count keeps the full total even though the list stops at 200 entries.
    ASSERT_GT(summary.find("count")->number, 200);
    EXPECT_TRUE(summary.find("truncated")->boolean);
    EXPECT_EQ(summary.find("changes")->items.size(), 200u);
    // The key sits between the count and the list, so a reader meets it before the cut list.
    EXPECT_EQ(summary.members[1].first, "truncated");
}

// Runs the call and returns a copy of the Failure it throws. With no throw the result has empty
// texts and exit code 0, so the checks on it fail instead of passing by accident. Other exception
// types are not caught.
Failure failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Failure& f) {
        return f;
    }
    return Failure("", "", "", 0);
}

TEST(TrackArgument, NumbersAndNames) {
    auto project = makeProject();
    setName(project->tracks[2].name, "LEAD 2");
    setName(project->tracks[5].name, "RUMBLE");
    project->trackCount = 4;
    EXPECT_EQ(trackArgument(*project, "15"), 15);  // any slot, active or not
    EXPECT_EQ(trackArgument(*project, "+4"), 4);
    // Matching ignores case as well as spaces, hyphens and underscores, so all four spellings
    // reach "LEAD 2".
    for (const char* name : {"lead-2", "Lead_2", "LEAD2", "lead 2"})
        EXPECT_EQ(trackArgument(*project, name), 2) << name;
    // A name is also found in a slot beyond the active count of 4.
    EXPECT_EQ(trackArgument(*project, "rumble"), 5);
    // The last text does not fit in 64 bits. It must still be reported as out of range, with its
    // digits unchanged, rather than wrap round or be looked up as a name.
    for (const char* text : {"16", "-1", "99999999999999999999"}) {
        const Failure f = failureOf([&] { trackArgument(*project, text); });
        EXPECT_EQ(f.exitCode, 2);
        EXPECT_EQ(std::string(f.what()), std::string("Track ") + text + " is out of range 0..15");
    }
    const Failure close = failureOf([&] { trackArgument(*project, "RUMBLR"); });
    EXPECT_EQ(std::string(close.what()), "No track named RUMBLR");
    EXPECT_EQ(close.hint.rfind("Did you mean: RUMBLE", 0), 0u) << close.hint;
    // A leading digit does not make a number: "3a" is looked up as a name, not read as track 3. No
    // name is close to it, so the hint points to the listing command instead.
    const Failure far = failureOf([&] { trackArgument(*project, "3a"); });
    EXPECT_EQ(std::string(far.what()), "No track named 3a");
    EXPECT_EQ(far.hint, "tarvel project inspect FILE lists the tracks");
}

TEST(InputConversions, StemAndStringArray) {
    EXPECT_EQ(stemOf("mixes/song.tarvel"), "song");
    EXPECT_EQ(stemOf("a.b.tarvel"), "a.b");
    // A leading dot does not start an extension, so the whole name is kept instead of leaving an
    // empty stem.
    EXPECT_EQ(stemOf(".tarvel"), ".tarvel");
    const std::vector<std::string> words = {"a", "b \"c\""};
    EXPECT_EQ(json::write(stringArray(words)), "[\"a\",\"b \\\"c\\\"\"]");
    EXPECT_EQ(json::write(stringArray({})), "[]");
}

TEST(MacrosJson, ValuesTargetsAndAmounts) {
    auto project = makeProject();
    std::string message;
    // add returns the index of the new macro on the track, here 0 and then 1; map below uses that
    // 1 to reach TILT.
    ASSERT_EQ(macros::add(*project, 1, "WARMTH", false, 0.6f, message), 0) << message;
    ASSERT_EQ(macros::add(*project, 1, "TILT", true, -0.35f, message), 1) << message;
    const param::Info* cutoff = param::find("cutoff");
    ASSERT_NE(cutoff, nullptr);
    ASSERT_TRUE(macros::map(*project, 1, 1, *cutoff, 0, 1.5f, -1.0f, 0, 1, message)) << message;
    const json::Json list = macrosJson(*project, 1);
    ASSERT_EQ(list.items.size(), 2u);
    const json::Json& warmth = list.items[0];
    // Comparing the whole text also fixes the key order and the short form 0.6, which a float
    // cannot hold exactly.
    EXPECT_EQ(json::write(warmth),
              "{\"name\":\"WARMTH\",\"polarity\":\"uni\",\"value\":0.6,\"shown\":\"60 %\","
              "\"lane_target\":\"WARMTH\",\"pinned\":false,\"targets\":[],\"inactive\":\"NO TARGETS\"}");
    const json::Json& tilt = list.items[1];
    EXPECT_EQ(tilt.find("shown")->text, "-35 %");
    // TILT has a target, so the "inactive" reason is left out.
    EXPECT_EQ(tilt.find("inactive"), nullptr);
    ASSERT_EQ(tilt.find("targets")->items.size(), 1u);
    const json::Json& target = tilt.find("targets")->items[0];
    std::vector<std::string> keys;
    for (const auto& m : target.members) keys.push_back(m.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"key", "amount", "amount_down", "unit", "window", "amount_shown", "value",
                                              "result", "shown"}));
    EXPECT_EQ(target.find("unit")->text, "oct");
    // The upward and downward amounts differ, so both are shown, each with its own sign.
    EXPECT_EQ(target.find("amount_shown")->text, "+1.5 oct / -1 oct");
    EXPECT_EQ(json::write(*target.find("window")), "[0,1]");
    EXPECT_EQ(target.find("shown")->text.find(" -> ") != std::string::npos, true);
    EXPECT_EQ(json::write(macrosJson(*project, 2)), "[]");

    EXPECT_EQ(macroAmountText(*cutoff, 0), "+0 oct");
    // Goes through every parameter and picks the expected text by its unit. Units without a branch
    // here are skipped.
    for (int i = 0; i < param::count(); ++i) {
        const param::Info& row = param::info(i);
        const std::string unit = macros::unitName(row);
        if (unit == "×") {
            EXPECT_EQ(macroAmountText(row, 1), "×2");
            EXPECT_EQ(macroAmountText(row, -1), "×0.5");
            // Amounts in this unit are powers of two: 1 gives 2, -1 gives 0.5, 0 gives 1, and 0.5
            // gives 1.4142, shown as 1.41.
            EXPECT_EQ(macroAmountText(row, 0.5f), "×1.41");
            EXPECT_EQ(macroAmountText(row, 0), "×1");
        } else if (unit == "dB") {
            EXPECT_EQ(macroAmountText(row, -6), "-6 dB");
        } else if (unit.empty()) {
            // Without a unit the text ends at the number, with no trailing space.
            EXPECT_EQ(macroAmountText(row, 0.25f), "+0.25");
        }
    }
}

}  // namespace project_summary_test
}  // namespace kelvo::cli
