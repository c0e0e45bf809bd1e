// Canonical order, track remapping and track copying.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/validate.h"
#include "small_song.h"
#include "support/alloc_counter.h"

namespace kelvo {
namespace canonical_test {

using test::playedNote;
using test::smallSong;

// Gives the validator's verdict as text, so that an EXPECT_EQ against "valid" prints the reason on
// failure, and a test can also expect one particular message.
std::string validation(const Project& p) {
    std::string message;
    return validateProject(p, message) ? "valid" : message;
}

// Running canonical twice must equal running it once. The song first gets the cases that are
// easily disturbed: a front copy that no Clip plays, a Marker past the last Clip, two points at
// one time and a rest.
TEST(Canonical, CanonicalProjectKeepsEveryByte) {
    auto p = smallSong();
    ASSERT_TRUE(parkFront(*p, 1, 0, 4));
    ASSERT_TRUE(addMarker(*p, 64, "end"));
    LanePoint jump[] = {{.time = 32, .value = 1}, {.time = 32, .value = 9}, {.time = 90, .value = 0, .flags = 1}};
    ASSERT_TRUE(setLanePoints(*p, 140, jump, 3));
    canonical(*p);
    ASSERT_EQ(validation(*p), "valid");
    auto before = std::make_unique<Project>(*p);
    canonical(*p);
    EXPECT_TRUE(sameBytes(*p, *before));
    auto fresh = std::make_unique<Project>();
    auto freshBefore = std::make_unique<Project>(*fresh);
    canonical(*fresh);
    EXPECT_TRUE(sameBytes(*fresh, *freshBefore));
}

// The arena is filled to the limit so that any sorting buffer would have to be large, and heap
// allocations are then counted during the call.
TEST(Canonical, SortedArenasNeedNoScratchMemory) {
    // canonical runs after nearly every edit: on arenas already in order it sorts nothing.
    auto p = smallSong();
    test::fillNotes(*p, 1, 0);
    // Patterns that no Clip plays are dropped with their notes, so the filler must be played. Id
    // times 1024 gives each Pattern its own stretch: id 2 takes Steps 2048 to 3071, id 3 the next
    // 1024.
    for (int i = 0; i < p->patternCount; ++i) {
        const Pattern& q = p->patterns[i];
        if (q.track == 1 && q.id >= 2) {
            ASSERT_TRUE(addClip(*p, {.track = 1, .pattern = q.id, .start = q.id * 1024u, .length = 1024}));
        }
    }
    // This first run may still sort. The count starts after it, when the arenas are known to be in
    // order and still full.
    canonical(*p);
    ASSERT_EQ(p->noteCount, kMaxNotes);
    test::AllocationScope scope;
    canonical(*p);
    EXPECT_EQ(scope.count(), 0u);
}

// The Clip is written straight into the array because addClip refuses an offset at or past the
// Pattern's length. Offset 10 in 8 Steps wraps to 2, and 2 + 20 reaches past 8, so repeats becomes
// 1.
TEST(Canonical, OffsetWrapsIntoItsPatternAndSetsRepeats) {
    auto p = std::make_unique<Project>();
    ASSERT_EQ(addPattern(*p, 0, 8), 0);
    p->clips[0] = Clip{.track = 0, .repeats = 0, .pattern = 0, .start = 0, .length = 20, .offset = 10, .reserved2 = 3};
    p->clipCount = 1;
    canonical(*p);
    ASSERT_EQ(p->clipCount, 1);
    EXPECT_EQ(p->clips[0].offset, 2);
    EXPECT_EQ(p->clips[0].repeats, 1);
    EXPECT_EQ(p->clips[0].reserved2, 0);
    EXPECT_EQ(validation(*p), "valid");
}

// Removal runs in a chain: the Clip of length 0 goes, which leaves Pattern 1 unplayed, and with it
// go its front copy and the notes of both.
TEST(Canonical, UnplayedPatternLeavesWithItsNotesAndFront) {
    auto p = smallSong();
    ASSERT_TRUE(parkFront(*p, 1, 1, 2));
    int front = frontOf(*p, 1, 1);
    ASSERT_GE(front, 0);
    p->clips[clipAt(*p, 1, 32)].length = 0;
    canonical(*p);
    EXPECT_EQ(patternIndex(*p, 1, 1), -1);
    EXPECT_EQ(patternIndex(*p, 1, front), -1);
    EXPECT_EQ(patternNotes(*p, 1, 1).first, patternNotes(*p, 1, 1).second);
    EXPECT_EQ(patternNotes(*p, 1, front).first, patternNotes(*p, 1, front).second);
    EXPECT_EQ(validation(*p), "valid");
}

// Moving the Clip to Step 8 puts it inside the one at [0, 16). canonical puts records in order but
// does not choose which of two Clips to drop; it leaves that for the validator to report.
TEST(Canonical, OverlappingClipsBothStay) {
    auto p = smallSong();
    int clip = clipAt(*p, 1, 32);
    p->clips[clip].start = 8;
    canonical(*p);
    EXPECT_EQ(trackClips(*p, 1).second - trackClips(*p, 1).first, 2);
    EXPECT_EQ(validation(*p), "Clips overlap");
}

// A jump needs just the value before and the value after, so of several points at one time the
// first and last stay: 1, 2, 3 becomes 1, 3. If those two are equal there is no jump, and 1, 2, 1
// becomes a single 1. Points out of order are sorted by time.
TEST(Canonical, RunsOfPointsAtOneTimeCollapse) {
    struct Row {
        std::vector<LanePoint> in;
        std::vector<std::pair<std::uint32_t, std::uint16_t>> out;
    };
    const Row rows[] = {
        {{{.time = 10, .value = 1}, {.time = 10, .value = 2}, {.time = 10, .value = 3}, {.time = 20, .value = 7}},
         {{10, 1}, {10, 3}, {20, 7}}},
        {{{.time = 10, .value = 1}, {.time = 10, .value = 2}, {.time = 10, .value = 1}}, {{10, 1}}},
        {{{.time = 30, .value = 4}, {.time = 10, .value = 5}}, {{10, 5}, {30, 4}}},
    };
    for (const Row& row : rows) {
        auto p = smallSong();
        // Out-of-order input goes in raw, past setLanePoints' normalisation.
        ASSERT_TRUE(setLanePoints(*p, 5, row.in.data(), static_cast<int>(row.in.size())));
        canonical(*p);
        // The song has points in another Lane as well, so the run is looked up rather than taken
        // to start at index 0.
        Range r = lanePoints(*p, 5);
        ASSERT_EQ(r.second - r.first, static_cast<int>(row.out.size()));
        for (std::size_t i = 0; i < row.out.size(); ++i) {
            EXPECT_EQ(p->lanePoints[r.first + i].time, row.out[i].first);
            EXPECT_EQ(p->lanePoints[r.first + i].value, row.out[i].second);
        }
        EXPECT_EQ(validation(*p), "valid");
    }
}

TEST(Canonical, LanesWithTangledRunsAreRebuilt) {
    auto p = smallSong();
    // Two Lanes claiming the same points and a count past the arena: canonical must not read
    // beyond pointCount and must leave runs in Lane order.
    p->lanes[20] = {.enabled = true, .target = 1, .first = 0, .count = 2};
    // Just two points exist, so a run that starts at 1 can hold one, whatever its count says.
    p->lanes[150] = {.enabled = false, .target = 0, .first = 1, .count = 60000};
    canonical(*p);
    EXPECT_EQ(validation(*p), "valid");
    // Shared points are copied for each Lane that claims them: 2 for the song's own Lane, 2 for
    // Lane 20 and 1 for Lane 150.
    EXPECT_EQ(p->pointCount, 2 + 2 + 1);
}

// The Marker at kSongEnd is out of range and goes. Of the two at Step 10 the earlier in the array
// wins, so the order must hold until duplicates are dropped.
TEST(Canonical, MarkersKeepTheFirstAtEachStep) {
    auto p = std::make_unique<Project>();
    p->markers[0].at = 10;
    setName(p->markers[0].name, "FIRST");
    p->markers[1].at = kSongEnd;
    p->markers[2].at = 10;
    setName(p->markers[2].name, "SECOND");
    p->markerCount = 3;
    canonical(*p);
    ASSERT_EQ(p->markerCount, 1);
    EXPECT_EQ(p->markers[0].at, 10u);
    EXPECT_EQ(nameText(p->markers[0].name), "FIRST");
    EXPECT_EQ(validation(*p), "valid");
}

TEST(Canonical, JunkCountsAndRecordsComeOutValid) {
    auto p = smallSong();
    // Empty note and point slots past the counts are dropped; a stray note of no Pattern too.
    p->noteCount = p->pointCount = 65535;
    p->notes[9000].note.velocity = 3;
    canonical(*p);
    EXPECT_EQ(validation(*p), "valid");
    // Being valid is not enough, since an emptied song would be valid too; the count shows that
    // the real Patterns are still there.
    EXPECT_EQ(p->patternCount, smallSong()->patternCount);
}

// The map is indexed by the old Track and gives the new one, with -1 to drop it: 0 and 1 trade
// places, 2 is dropped and 3 moves to 2. Lane 130 belongs to no Track and must keep its number.
TEST(Remap, SwapDropAndMove) {
    auto p = smallSong();
    LanePoint bus[] = {{.time = 4, .value = 100}};
    ASSERT_TRUE(setLanePoints(*p, 130, bus, 1));
    ASSERT_TRUE(setLanePoints(*p, laneIndex(3, 2), bus, 1));
    ASSERT_TRUE(setLanePoints(*p, laneIndex(2, 0), bus, 1));
    auto old = std::make_unique<Project>(*p);
    std::array<int, kMaxTracks> map{1, 0, -1, 2};
    // Tracks not mentioned must map to themselves, as a zero left here would send them all to
    // Track 0.
    for (int t = 4; t < kMaxTracks; ++t) map[t] = t;
    ASSERT_TRUE(remapTracks(*p, map));
    // Each check looks up the new number and expects the old Track's content. A remap done in
    // place, one Track after another, would overwrite one half of the swap before it is read.
    EXPECT_EQ(patternNotes(*p, 0, 0).second - patternNotes(*p, 0, 0).first, 2);  // old Track 1
    EXPECT_GE(patternIndex(*p, 0, 1), 0);                                        // its second Pattern
    EXPECT_EQ(stepAt(*p, 1, 0, 4).notes[2].pitch, 2);                            // old Drums notes
    EXPECT_EQ(trackClips(*p, 3).first, trackClips(*p, 3).second);                // nothing moved to 3
    EXPECT_EQ(p->lanes[laneIndex(0, 0)].count, 2);
    EXPECT_TRUE(p->lanes[laneIndex(0, 0)].enabled);
    EXPECT_EQ(p->lanes[laneIndex(1, 0)].count, 0);
    EXPECT_EQ(p->lanes[laneIndex(2, 2)].count, 1);  // old Track 3's Lane
    EXPECT_EQ(p->lanes[laneIndex(2, 0)].count, 0);  // old Track 2's Lane is gone
    // The dropped and moved Lanes shift the shared point array, so the bus point is found through
    // its Lane again, not by its former index.
    Range b = lanePoints(*p, 130);
    ASSERT_EQ(b.second - b.first, 1);
    EXPECT_EQ(p->lanePoints[b.first].value, 100);
    // Track records are the caller's to move; once moved, the song is whole again.
    EXPECT_EQ(std::memcmp(&p->tracks, &old->tracks, sizeof(p->tracks)), 0);
    std::swap(p->tracks[0], p->tracks[1]);
    EXPECT_EQ(validation(*p), "valid");
}

// Two Tracks on one number would mix their Patterns and Clips, with ids that clash. The whole map
// is therefore checked before anything is moved.
TEST(Remap, TwoTracksOnOneNumberAreRefused) {
    auto p = smallSong();
    auto before = std::make_unique<Project>(*p);
    std::array<int, kMaxTracks> merge{};
    for (int t = 0; t < kMaxTracks; ++t) merge[t] = t;
    merge[2] = 1;
    EXPECT_FALSE(remapTracks(*p, merge));
    EXPECT_TRUE(sameBytes(*p, *before));
    std::array<int, kMaxTracks> past{};
    for (int t = 0; t < kMaxTracks; ++t) past[t] = t;
    past[1] = 16;  // Track Lanes of "Track 16" would land on the bus Lanes
    EXPECT_FALSE(remapTracks(*p, past));
    EXPECT_TRUE(sameBytes(*p, *before));
}

TEST(CopyTrack, ReplacesTheTargetsContent) {
    auto p = smallSong();
    // A note that Track 1 does not have at this Step, so that it can be told whether the copy
    // replaces the target or is merged into it.
    ASSERT_TRUE(setNote(*p, 2, 0, 3, 0, playedNote(90)));
    ASSERT_TRUE(copyTrack(*p, 1, 2));
    EXPECT_EQ(trackClips(*p, 2).second - trackClips(*p, 2).first, 2);
    EXPECT_EQ(stepAt(*p, 2, 0, 3).notes[0].velocity, 0);  // its own note is gone
    EXPECT_EQ(stepAt(*p, 2, 0, 8).notes[1].pitch, 43);
    EXPECT_EQ(stepAt(*p, 2, 1, 2).notes[0].pitch, 45);
    // Lanes are copied as well, points and target alike.
    EXPECT_EQ(p->lanes[laneIndex(2, 0)].count, 2);
    EXPECT_EQ(p->lanes[laneIndex(2, 0)].target, 1);
    EXPECT_EQ(validation(*p), "valid");
}

// Copying a Track onto itself is refused, as are a target or source outside 0 to 15.
TEST(CopyTrack, RefusalsChangeNoByte) {
    auto p = smallSong();
    auto before = std::make_unique<Project>(*p);
    EXPECT_FALSE(copyTrack(*p, 1, 1));
    EXPECT_FALSE(copyTrack(*p, 1, 16));
    EXPECT_FALSE(copyTrack(*p, -1, 2));
    EXPECT_TRUE(sameBytes(*p, *before));

    // A note arena with room for less than Track 1's notes; play the filler so canonical keeps it.
    test::fillNotes(*p, 5, 2);
    for (int i = 0; i < p->patternCount; ++i) {
        const Pattern& q = p->patterns[i];
        if (q.track == 5) {
            ASSERT_TRUE(addClip(*p, {.track = 5, .pattern = q.id, .start = q.id * 1024u, .length = 1024}));
        }
    }
    // Putting the song in order first means that any difference found afterwards comes from the
    // refused copy, not from tidying.
    canonical(*p);
    ASSERT_EQ(validation(*p), "valid");
    before = std::make_unique<Project>(*p);
    EXPECT_FALSE(copyTrack(*p, 1, 3));
    EXPECT_TRUE(sameBytes(*p, *before));
}

}  // namespace canonical_test
}  // namespace kelvo
