// Time ranges and Sections: moving, repeating, clearing and cutting Song time across Clips, Lanes and Markers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_support.h"
#include "edit/board_time.h"
#include "lane_fixtures.h"
#include "model/arena.h"
#include "model/names.h"

#include <cmath>
#include <functional>

namespace kelvo::board {
namespace board_time_test {

using test::clipOf;
using test::emptyBoard;
using test::expectValid;
using test::place;
using test::placeOn;

// Edits whole stretches of Song time and checks that Clips, Lane points and Markers follow
// together. The helpers reduce a Project to plain lists, Marker Steps and Clip start and end
// pairs, so that one comparison shows the layout after an edit. Ranges are half open, and
// successful moves and repeats rewrite the range to where the content landed. moveTime() takes a
// distance while moveSections() takes a destination Step; both share the flag bits, where 1 copies
// to new Patterns, 2 copies but shares Patterns and 4 makes moveTime() insert instead of
// overwrite.
std::vector<std::uint32_t> markerSteps(const Project& p) {
    std::vector<std::uint32_t> out;
    for (int i = 0; i < p.markerCount; ++i) out.push_back(p.markers[i].at);
    return out;
}

// Relies on the Clips of one Track lying next to each other in the array, sorted by start;
// trackClips() gives their index range with the end excluded. Each pair is start and end, not
// start and length.
std::vector<std::pair<std::uint32_t, std::uint32_t>> spans(const Project& p, int track) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    Range r = trackClips(p, track);
    for (int i = r.first; i < r.second; ++i) out.emplace_back(p.clips[i].start, p.clips[i].start + p.clips[i].length);
    return out;
}

// A board with a loop range set, so every test sees that no operation touches it.
std::unique_ptr<Project> board() {
    // The loop from 4 to 12 lies in front of or inside the ranges edited below, so an operation
    // that shifted or cleared it would be noticed.
    auto p = emptyBoard();
    p->loopFrom = 4;
    p->loopTo = 12;
    return p;
}

// Called after edits that move or remove time: the loop range is a setting of its own and does not
// follow the content.
void expectLoopKept(const Project& p) {
    EXPECT_EQ(p.loopFrom, 4u);
    EXPECT_EQ(p.loopTo, 12u);
}

TEST(TimeCut, JoinsPartsThatContinueThePatternAndMovesMarkers) {
    auto p = board();
    // The part behind the cut starts at Pattern position 32 mod 16 = 0, exactly where the first
    // part stops after 16 Steps. The two therefore play on without a break and become one Clip
    // from 0 to 32.
    ASSERT_GE(place(*p, 0, 0, 48, 16), 0);
    ASSERT_TRUE(addMarker(*p, 24, "A"));
    ASSERT_TRUE(addMarker(*p, 40, "B"));
    edit::Result r = cutTime(*p, TimeRange{16, 32});
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.changed);
    EXPECT_STREQ(r.message, "Cut the time");
    EXPECT_EQ(spans(*p, 0), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 32}}));
    // The Marker at 24 lay inside the cut and is gone. The one at 40 moved 16 Steps left, so the
    // remaining 24 is B and only the name can tell.
    EXPECT_EQ(markerSteps(*p), (std::vector<std::uint32_t>{24}));
    EXPECT_EQ(nameText(p->markers[0].name), "B");
    expectLoopKept(*p);
    expectValid(*p);
}

TEST(TimeCut, KeepsPartsApartWhenTheSecondDoesNotContinueTheFirst) {
    auto p = board();
    // With a 48-Step Pattern the first part would go on at position 16, but the second begins at
    // 32. Joining them would change what is heard, so they stay two Clips.
    ASSERT_GE(place(*p, 0, 0, 48, 48), 0);
    ASSERT_TRUE(cutTime(*p, TimeRange{16, 32}).changed);
    EXPECT_EQ(spans(*p, 0), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 16}, {16, 32}}));
    const Clip* second = clipOf(*p, 0, 16);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->offset, 32);
    expectValid(*p);
}

TEST(TimeCut, ShiftsLanePointsLeft) {
    auto p = board();
    // Lane points are placed in sixteenths of a Step, hence the factor 16.
    kelvo::test::setLane(*p, 0, {{0, 100}, {40 * 16, 200}});
    ASSERT_TRUE(cutTime(*p, TimeRange{16, 32}).changed);
    std::vector<kelvo::test::P> got = kelvo::test::shape(*p, 0);
    ASSERT_FALSE(got.empty());
    // Only the last point is compared, so the test does not fix which points are kept around the
    // seam.
    EXPECT_EQ(got.back(), (kelvo::test::P{24 * 16, 200}));
    expectValid(*p);
}

TEST(TimeMove, OverwriteMovesClipsLanesAndTheRange) {
    auto p = board();
    int a = place(*p, 0, 16, 16, 16);
    // This Clip fills the destination 32 to 48 and must be replaced by the moved one.
    ASSERT_GE(place(*p, 0, 32, 16, 16), 0);
    ASSERT_TRUE(addMarker(*p, 20, "M"));
    ASSERT_TRUE(addMarker(*p, 36, "GONE"));
    kelvo::test::setLane(*p, 0, {{16 * 16, 1000}, {24 * 16, 3000}});
    TimeRange range{16, 32};
    edit::Result r = moveTime(*p, range, 16, 0);
    ASSERT_TRUE(r.changed);
    EXPECT_EQ(range.from, 32u);
    EXPECT_EQ(range.to, 48u);
    EXPECT_EQ(spans(*p, 0), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{32, 48}}));
    EXPECT_EQ(clipOf(*p, 0, 32)->pattern, a);
    // The Marker at 20 travels to 36 with its range, while the one already at 36 belonged to the
    // overwritten time. The name below shows which one survived.
    EXPECT_EQ(markerSteps(*p), (std::vector<std::uint32_t>{36}));
    EXPECT_EQ(nameText(p->markers[0].name), "M");
    // The point at Step 24 arrives at 40. Stored values are 16 bits wide and read back as a
    // fraction of 65535.
    EXPECT_FLOAT_EQ(laneValueAt(*p, 0, 40), 3000.0f / 65535.0f);
    // The place left behind has no Lane value at all, which reads as not a number instead of 0.
    EXPECT_TRUE(std::isnan(laneValueAt(*p, 0, 20)));
    expectLoopKept(*p);
    expectValid(*p);
}

TEST(TimeMove, PieceKeepsItsPlaceInThePattern) {
    auto p = board();
    ASSERT_GE(place(*p, 0, 8, 32, 16), 0);
    TimeRange range{16, 32};
    ASSERT_TRUE(moveTime(*p, range, 64, 0).changed);
    // The range cuts the Clip into three: both ends stay where they were and the middle moves by
    // 64.
    EXPECT_EQ(spans(*p, 0), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{8, 16}, {32, 40}, {80, 96}}));
    // The piece starts 8 Steps into a Clip that began at Pattern position 0, so it needs offset 8
    // to sound as before.
    EXPECT_EQ(clipOf(*p, 0, 80)->offset, 8);
    expectValid(*p);
}

TEST(TimeMove, CopyModesChooseNewOrSharedPatterns) {
    struct Case {
        std::uint32_t flags;
        bool fresh;
    };
    // When both copy bits are set, sharing wins over making new Patterns.
    for (Case c : {Case{1, true}, Case{2, false}, Case{3, false}}) {
        auto p = board();
        int a = place(*p, 0, 0, 16, 16);
        int b = place(*p, 1, 0, 16, 16);
        TimeRange range{0, 16};
        ASSERT_TRUE(moveTime(*p, range, 32, c.flags).changed) << c.flags;
        EXPECT_EQ(clipOf(*p, 0, 0)->pattern, a);
        EXPECT_EQ(clipOf(*p, 0, 32)->pattern != a, c.fresh) << c.flags;
        EXPECT_EQ(clipOf(*p, 1, 32)->pattern != b, c.fresh) << c.flags;
        expectValid(*p);
    }
}

TEST(TimeMove, OneNewPatternPerSourcePatternAndTrack) {
    auto p = board();
    int a = place(*p, 0, 0, 16, 16);
    // Both Clips play one Pattern. Their copies must stay linked with each other, though no longer
    // with the originals.
    ASSERT_TRUE(placeOn(*p, 0, a, 16, 16));
    TimeRange range{0, 32};
    ASSERT_TRUE(moveTime(*p, range, 32, 1).changed);
    EXPECT_NE(clipOf(*p, 0, 32)->pattern, a);
    EXPECT_EQ(clipOf(*p, 0, 32)->pattern, clipOf(*p, 0, 48)->pattern);
    expectValid(*p);
}

TEST(TimeMove, InsertSplitsTheClipAtTheDestinationAndPushesTheRest) {
    auto p = board();
    int a = place(*p, 0, 0, 64, 16);
    ASSERT_TRUE(addMarker(*p, 30, "LATER"));
    kelvo::test::setLane(*p, 0, {{0, 100}, {30 * 16, 200}});
    TimeRange range{0, 16};
    // Flags 6 are a shared copy (2) plus insert (4). The destination is 24 to 40, so whatever
    // starts at or after 24 is pushed right by 16.
    ASSERT_TRUE(moveTime(*p, range, 24, 6).changed);
    EXPECT_EQ(range.from, 24u);
    EXPECT_EQ(range.to, 40u);
    EXPECT_EQ(spans(*p, 0), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 24}, {24, 40}, {40, 80}}));
    EXPECT_EQ(clipOf(*p, 0, 24)->pattern, a);
    EXPECT_EQ(clipOf(*p, 0, 24)->offset, 0);
    // The Clip was split 24 Steps in, and 24 mod 16 = 8 keeps its second part at the right place
    // in the Pattern.
    EXPECT_EQ(clipOf(*p, 0, 40)->offset, 8);
    EXPECT_EQ(markerSteps(*p), (std::vector<std::uint32_t>{46}));
    EXPECT_EQ(kelvo::test::shape(*p, 0).back(), (kelvo::test::P{46 * 16, 200}));
    expectLoopKept(*p);
    expectValid(*p);
}

TEST(TimeRepeat, InsertsACopyAfterTheRangeAndSelectsIt) {
    auto p = board();
    int a = place(*p, 0, 0, 16, 16);
    ASSERT_GE(place(*p, 0, 16, 16, 16), 0);
    // The range ends before Step 16, so this Marker is not part of it. It sits exactly at the
    // insertion point and is pushed to 32 with the Clip there.
    ASSERT_TRUE(addMarker(*p, 16, "X"));
    TimeRange range{0, 16};
    ASSERT_TRUE(repeatTime(*p, range).changed);
    EXPECT_EQ(range.from, 16u);
    EXPECT_EQ(range.to, 32u);
    EXPECT_EQ(spans(*p, 0), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 16}, {16, 32}, {32, 48}}));
    EXPECT_NE(clipOf(*p, 0, 16)->pattern, a);
    EXPECT_EQ(markerSteps(*p), (std::vector<std::uint32_t>{32}));
    expectLoopKept(*p);
    expectValid(*p);
}

TEST(TimeMove, MoveByNothingIsUnchanged) {
    auto p = board();
    ASSERT_GE(place(*p, 0, 0, 16, 16), 0);
    TimeRange range{0, 16};
    // A move by 0 counts as success without a change, not as a refusal.
    edit::Result r = moveTime(*p, range, 0, 0);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.changed);
}

TEST(TimeClear, LaneRestsInsideTheRangeAndKeepsItsEdges) {
    auto p = board();
    ASSERT_GE(place(*p, 0, 0, 48, 16), 0);
    ASSERT_TRUE(addMarker(*p, 20, "M"));
    kelvo::test::setLane(*p, 0, {{0, 0}, {512, 65535}});
    edit::Result r = clearTime(*p, TimeRange{16, 32});
    ASSERT_TRUE(r.changed);
    EXPECT_STREQ(r.message, "Cleared");
    // The ramp is halfway at 256, the start of the range, so 65535 / 2 rounds to a new point of
    // 32768. The resting point at the same position follows it, which keeps the slope up to the
    // edge and leaves the range empty until the point at 512.
    EXPECT_EQ(kelvo::test::shape(*p, 0),
              (std::vector<kelvo::test::P>{{0, 0}, {256, 32768}, {256, 0, true}, {512, 65535}}));
    EXPECT_EQ(spans(*p, 0), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 16}, {32, 48}}));
    // Clearing empties Clips and Lanes but keeps Markers, because the time itself stays.
    EXPECT_EQ(markerSteps(*p), (std::vector<std::uint32_t>{20}));
    expectLoopKept(*p);
    expectValid(*p);

    // A second pass finds nothing to remove and must report no change.
    edit::Result again = clearTime(*p, TimeRange{16, 32});
    EXPECT_TRUE(again.ok);
    EXPECT_FALSE(again.changed);
    EXPECT_STREQ(again.message, "");
}

TEST(TimeRefusals, LeaveTheProjectAndRangeUntouched) {
    auto p = board();
    ASSERT_GE(place(*p, 0, 0, 48, 16), 0);
    ASSERT_TRUE(addMarker(*p, 32, "S"));
    // This Clip ends exactly at the song's end, so any insert in front of it would push it out.
    ASSERT_GE(place(*p, 1, kSongEnd - 16, 16, 16), 0);
    kelvo::test::setLane(*p, 0, {{0, 0}, {512, 65535}});
    auto before = std::make_unique<Project>(*p);

    struct Case {
        const char* name;
        std::function<edit::Result(Project&, TimeRange&)> op;
        TimeRange range;
        const char* message;
    };
    // The near cases miss by one Step: 16 - 17 = -1, and 32 + 1048576 - 31 = 1048577. The INT64
    // limits check that such a distance is refused and does not wrap around into a valid position.
    std::vector<Case> cases = {
        {"move empty", [](Project& q, TimeRange& r) { return moveTime(q, r, 16, 0); }, {16, 16}, "Select a time first"},
        {"repeat empty", [](Project& q, TimeRange& r) { return repeatTime(q, r); }, {20, 10}, "Select a time first"},
        {"clear empty", [](Project& q, TimeRange& r) { return clearTime(q, r); }, {5, 5}, "Select a time first"},
        {"cut empty", [](Project& q, TimeRange& r) { return cutTime(q, r); }, {5, 5}, "Select a time first"},
        {"sections empty",
         [](Project& q, TimeRange& r) { return moveSections(q, r, 0, 0); },
         {5, 5},
         "Select a time first"},
        {"before start",
         [](Project& q, TimeRange& r) { return moveTime(q, r, -17, 0); },
         {16, 32},
         "Time starts at the song's start at the earliest"},
        {"far before start",
         [](Project& q, TimeRange& r) { return moveTime(q, r, INT64_MIN, 1); },
         {16, 32},
         "Time starts at the song's start at the earliest"},
        {"after end",
         [](Project& q, TimeRange& r) { return moveTime(q, r, 1048576 - 31, 0); },
         {16, 32},
         "No room: the song ends there"},
        {"far after end",
         [](Project& q, TimeRange& r) { return moveTime(q, r, INT64_MAX, 2); },
         {16, 32},
         "No room: the song ends there"},
        {"insert pushes out",
         [](Project& q, TimeRange& r) { return moveTime(q, r, 16, 5); },
         {0, 16},
         "No room: the song ends there"},
        {"drop inside",
         [](Project& q, TimeRange& r) { return moveSections(q, r, 16, 0); },
         {0, 32},
         "Drop the sections outside themselves"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh copy, because the operations take the range by reference and
        // would carry a change into the next case.
        TimeRange range = c.range;
        edit::Result r = c.op(*p, range);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_STREQ(r.message, c.message) << c.name;
        EXPECT_TRUE(sameBytes(*p, *before)) << c.name;
        EXPECT_EQ(range.from, c.range.from) << c.name;
        EXPECT_EQ(range.to, c.range.to) << c.name;
    }
}

TEST(TimeMove, ProjectFullRefusesAndLeavesBytes) {
    auto p = board();
    // 1024 one-Step Clips on one Pattern: a split at the destination needs a free slot.
    int a = place(*p, 0, 0, 2, 16);
    // The Clips lie end to end, two Steps each, until every slot is used.
    for (std::uint32_t s = 2; p->clipCount < kMaxClips; s += 2) ASSERT_TRUE(placeOn(*p, 0, a, s, 2));
    auto before = std::make_unique<Project>(*p);
    TimeRange range{0, 2};
    // Step 3 is the middle of the Clip from 2 to 4. Flags 5 insert a copy there, which needs slots
    // both for the split and for the copied Clip.
    edit::Result r = moveTime(*p, range, 3, 5);
    EXPECT_FALSE(r.ok);
    EXPECT_STREQ(r.message, "Project full");
    EXPECT_TRUE(sameBytes(*p, *before));
}

TEST(Sections, MovingTheFirstBehindTheSecondAddsAMarkerAtTheStart) {
    auto p = board();
    int a = place(*p, 0, 0, 32, 32);
    int b = place(*p, 0, 32, 32, 32);
    ASSERT_TRUE(addMarker(*p, 32, "VERSE"));
    TimeRange range{0, 32};
    ASSERT_TRUE(wholeSections(*p, range));
    // For a move, edges behind the range are judged as if the range were already gone: 64 is seen
    // at 32, right beside the pointer at 33.
    EXPECT_EQ(sectionDrop(*p, range, 33, false), 64u);
    edit::Result r = moveSections(*p, range, 64, 0);
    ASSERT_TRUE(r.changed) << r.message;
    // The target 64 still counts the moved Steps. Once they are taken out it becomes 32, where the
    // range ends up.
    EXPECT_EQ(range.from, 32u);
    EXPECT_EQ(range.to, 64u);
    EXPECT_EQ(spans(*p, 0), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 32}, {32, 64}}));
    EXPECT_EQ(clipOf(*p, 0, 0)->pattern, b);
    EXPECT_EQ(clipOf(*p, 0, 32)->pattern, a);
    // The moved section had no Marker of its own. Without the unnamed one added at 32 it would
    // become part of VERSE, which now starts at 0.
    EXPECT_EQ(markerSteps(*p), (std::vector<std::uint32_t>{0, 32}));
    EXPECT_EQ(nameText(p->markers[0].name), "VERSE");
    EXPECT_EQ(nameText(p->markers[1].name), "");
    expectLoopKept(*p);
    expectValid(*p);
}

TEST(Sections, MovingTheSecondBeforeTheFirst) {
    auto p = board();
    int a = place(*p, 0, 0, 32, 32);
    int b = place(*p, 0, 32, 32, 32);
    ASSERT_TRUE(addMarker(*p, 32, "VERSE"));
    TimeRange range{32, 64};
    ASSERT_TRUE(moveSections(*p, range, 0, 0).changed);
    EXPECT_EQ(range.from, 0u);
    EXPECT_EQ(range.to, 32u);
    EXPECT_EQ(clipOf(*p, 0, 0)->pattern, b);
    EXPECT_EQ(clipOf(*p, 0, 32)->pattern, a);
    EXPECT_EQ(markerSteps(*p), (std::vector<std::uint32_t>{0, 32}));
    EXPECT_EQ(nameText(p->markers[0].name), "VERSE");
    expectValid(*p);

    // Dropping a range on its own end changes nothing, so it succeeds unchanged.
    TimeRange same{0, 32};
    edit::Result r = moveSections(*p, same, 32, 0);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.changed);
}

TEST(Sections, CopyingSectionsInsertsThem) {
    auto p = board();
    int a = place(*p, 0, 0, 32, 32);
    ASSERT_GE(place(*p, 0, 32, 32, 32), 0);
    ASSERT_TRUE(addMarker(*p, 32, "B"));
    TimeRange range{0, 32};
    ASSERT_TRUE(moveSections(*p, range, 64, 2).changed);
    EXPECT_EQ(range.from, 64u);
    EXPECT_EQ(range.to, 96u);
    EXPECT_EQ(clipOf(*p, 0, 64)->pattern, a);
    // The copy needs a start Marker at 64 to stay apart from B, and the unmarked original receives
    // one at 0.
    EXPECT_EQ(markerSteps(*p), (std::vector<std::uint32_t>{0, 32, 64}));
    expectValid(*p);
}

TEST(Sections, EdgesRangesAndWholeSections) {
    auto p = board();
    ASSERT_GE(place(*p, 0, 0, 64, 16), 0);
    // Without any Marker there are no sections to select, although the edges still report the
    // start and end of the content.
    EXPECT_FALSE(wholeSections(*p, TimeRange{0, 64}));
    EXPECT_EQ(sectionEdges(*p), (std::vector<std::uint32_t>{0, 64}));
    ASSERT_TRUE(addMarker(*p, 0, "A"));
    ASSERT_TRUE(addMarker(*p, 16, "B"));
    ASSERT_TRUE(addMarker(*p, 100, "C"));
    // The content ends at 64, before the last Marker, so that Marker is the final edge and 64 is
    // none.
    EXPECT_EQ(sectionEdges(*p), (std::vector<std::uint32_t>{0, 16, 100}));

    auto q = board();
    ASSERT_GE(place(*q, 0, 0, 64, 16), 0);
    ASSERT_TRUE(addMarker(*q, 32, "M"));
    EXPECT_TRUE(wholeSections(*q, TimeRange{0, 64}));
    EXPECT_FALSE(wholeSections(*q, TimeRange{0, 40}));
    EXPECT_FALSE(wholeSections(*q, TimeRange{32, 32}));
    // A Step before the song's start is answered with the first section.
    TimeRange s = sectionRange(*q, -5);
    EXPECT_EQ(s.from, 0u);
    EXPECT_EQ(s.to, 32u);
    s = sectionRange(*q, 40);
    EXPECT_EQ(s.from, 32u);
    EXPECT_EQ(s.to, 64u);
}

TEST(Sections, DropLandsOnTheNearestEdge) {
    auto p = board();
    ASSERT_GE(place(*p, 0, 0, 96, 16), 0);
    ASSERT_TRUE(addMarker(*p, 32, "B"));
    ASSERT_TRUE(addMarker(*p, 64, "C"));
    TimeRange first{0, 32};
    EXPECT_EQ(sectionDrop(*p, first, 70, true), 64u);
    // Moving takes the range's 32 Steps out, which puts 96 at distance 6 from 70 and 64, seen at
    // 32, at distance 38.
    EXPECT_EQ(sectionDrop(*p, first, 70, false), 96u);  // 96 seen at 64 once the range is out
    EXPECT_EQ(sectionDrop(*p, first, 48, true), 32u);   // a tie goes to the earlier edge
    TimeRange middle{32, 64};
    EXPECT_EQ(sectionDrop(*p, middle, 50, true), 64u);           // the range's own edges stay candidates
    EXPECT_EQ(sectionDrop(*p, middle, 50, false), 96u);          // 96 seen at 64
    // Only 0 and 96 remain as candidates: 40 is nearer to 0, while 50 below is 46 from 96 and 50
    // from 0.
    EXPECT_EQ(sectionDrop(*p, TimeRange{0, 96}, 40, true), 0u);  // 32 and 64 lie inside
    EXPECT_EQ(sectionDrop(*p, TimeRange{0, 96}, 50, true), 96u);
    EXPECT_EQ(sectionDrop(*p, first, std::nan(""), true), 0u);
}

TEST(TimeOverwritten, ListsWhatAMoveWouldReplace) {
    auto p = board();
    ASSERT_GE(place(*p, 0, 0, 64, 16), 0);
    ASSERT_GE(place(*p, 1, 36, 8, 16), 0);
    // The destination is 24 to 40, but a move vacates 24 to 32 itself, so only 32 to 40 counts as
    // lost. The copy further down leaves its source in place and therefore loses all of 24 to 40.
    std::vector<Cut> cuts = timeOverwritten(*p, TimeRange{16, 32}, 8, 0);
    ASSERT_EQ(cuts.size(), 2u);
    EXPECT_EQ(cuts[0].track, 0);
    EXPECT_EQ(cuts[0].from, 32u);
    EXPECT_EQ(cuts[0].to, 40u);
    EXPECT_EQ(cuts[1].track, 1);
    EXPECT_EQ(cuts[1].from, 36u);
    EXPECT_EQ(cuts[1].to, 40u);
    cuts = timeOverwritten(*p, TimeRange{16, 32}, 8, 1);
    ASSERT_EQ(cuts.size(), 2u);
    EXPECT_EQ(cuts[0].from, 24u);
    EXPECT_EQ(cuts[0].to, 40u);
    // Inserting pushes Clips aside and replaces none.
    EXPECT_TRUE(timeOverwritten(*p, TimeRange{16, 32}, 8, 4).empty());
    EXPECT_TRUE(timeOverwritten(*p, TimeRange{16, 16}, 8, 0).empty());
}

TEST(MarkerStorage, LastOnAStepWinsAndLimitsHold) {
    auto p = board();
    Marker a{.at = 10, .name = {}};
    Marker b{.at = 5, .name = {}};
    Marker c{.at = 10, .name = {}};
    setName(a.name, "OLD");
    setName(c.name, "NEW");
    // The list arrives unsorted and with two Markers on Step 10. Storing sorts it and keeps the
    // later entry of the two.
    ASSERT_TRUE(storeMarkers(*p, {a, b, c}));
    EXPECT_EQ(markerSteps(*p), (std::vector<std::uint32_t>{5, 10}));
    EXPECT_EQ(nameText(p->markers[1].name), "NEW");
    // The slot behind the last Marker must be zero, or equal Projects could differ in a byte
    // comparison.
    EXPECT_EQ(p->markers[2].at, 0u);

    auto before = std::make_unique<Project>(*p);
    EXPECT_FALSE(storeMarkers(*p, {Marker{.at = kSongEnd, .name = {}}}));
    std::vector<Marker> many;
    // The Steps all differ, so dropping duplicates cannot bring the 65 Markers under the limit.
    for (std::uint32_t i = 0; i < 65; ++i) many.push_back(Marker{.at = i, .name = {}});
    EXPECT_FALSE(storeMarkers(*p, many));
    EXPECT_TRUE(sameBytes(*p, *before));
}

}  // namespace board_time_test
}  // namespace kelvo::board
