// Locks, automation Lanes and Pattern lengths as the workspace edits them; every refusal leaves
// the Project's bytes as they were and every applied edit leaves a valid Project.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "edit/lane_points.h"
#include "edit/workspace.h"
#include "lane_fixtures.h"
#include "model/defaults.h"
#include "model/names.h"
#include "model/targets.h"

namespace kelvo {
namespace workspace_test {

using namespace workspace;
using test::P;
using test::shape;

constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

// Track 0 melodic with three Macros, track 1 Drums; Pattern 0 on each with a note on Step 2.
std::unique_ptr<Project> song() {
    auto p = test::newProject();
    p->tracks[1] = defaultTrack(TrackKind::DRUMS);
    Track& t = p->tracks[0];
    // Three Macros make parameters 176, 177 and 178 exist on this track; 179 stays unknown, which
    // the refusal tests rely on.
    t.macroCount = 3;
    setName(t.macros[0].name, "SWEEP");
    setName(t.macros[1].name, "AIR");
    setName(t.macros[2].name, "WOBBLE");
    for (int track = 0; track < 2; ++track) {
        EXPECT_EQ(addLoop(*p, track, 16, 0, 0), 0);
        Note n;
        n.velocity = 100;
        n.pitch = track == 0 ? 60 : 2;
        EXPECT_TRUE(setNote(*p, track, 0, 2, 0, n));
    }
    EXPECT_TRUE(test::valid(*p));
    return p;
}

// The snapshot must be taken after the last applied edit, or the comparison would report that edit
// as damage done by the refusal.
void expectRefused(Project& p, const test::Snapshot& before, const edit::Result& r, const char* message) {
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.changed);
    EXPECT_STREQ(r.message, message);
    EXPECT_TRUE(before.same(p));
}

// The edit runs while the arguments are evaluated, and p is a reference, so the validity check
// sees the Project after the edit.
void expectApplied(const Project& p, const edit::Result& r) {
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.changed);
    EXPECT_NE(r.message, nullptr);
    EXPECT_TRUE(test::valid(p));
}

// ---- Locks ----

TEST(Locks, WhatANoteMayLock) {
    auto p = song();
    expectApplied(*p, setLock(*p, 0, 0, 2, 0, 4, 0.25f));    // CUTOFF
    expectApplied(*p, setLock(*p, 0, 0, 2, 0, 178, 0.75f));  // MACRO_3
    expectApplied(*p, setLock(*p, 1, 0, 2, 0, 11, 0.5f));    // PITCH on a hit
    expectApplied(*p, setLock(*p, 1, 0, 2, 0, 17, 0.5f));    // DECAY on a hit
    // Values are kept in 16 bits: 0.25 * 65535 = 16383.75 is stored as 16384 and reads back as
    // 16384 / 65535, not as exactly 0.25.
    EXPECT_FLOAT_EQ(lockValue(*p, 0, 0, 2, 0, 4), test::toUnits(0.25) / 65535.0f);
    EXPECT_FLOAT_EQ(lockValue(*p, 1, 0, 2, 0, 11), 32768 / 65535.0f);
    // Stored values read back from 0 to 1, so -1 can stand for no Lock. Missing notes, slots that
    // do not exist and targets the track cannot lock all give the same answer.
    EXPECT_EQ(lockValue(*p, 0, 0, 2, 0, 5), -1);  // no Lock on it
    EXPECT_EQ(lockValue(*p, 0, 0, 3, 0, 4), -1);  // no note
    EXPECT_EQ(lockValue(*p, 0, 0, 2, 8, 4), -1);
    EXPECT_EQ(lockValue(*p, 1, 0, 2, 0, 4), -1);  // not lockable on Drums
    EXPECT_TRUE(hasLocks(*p, 0, 0, 178));
    EXPECT_FALSE(hasLocks(*p, 0, 0, 5));
    EXPECT_FALSE(hasLocks(*p, 16, 0, 4));

    test::Snapshot before(*p);
    struct Case {
        int track, step, slot, target;
        float value;
        const char* message;
    };
    // The message follows the kind of track, not the exact cause: on Drums even an empty slot
    // gives the text about hits, while track numbers out of range get the one about Notes. The
    // last case names a good note and target, so the value alone can refuse it.
    const Case cases[] = {
        {0, 2, 0, 20, 0.5f, "A Lock belongs to a Note"},  // LFO_RATE
        {0, 2, 0, 21, 0.5f, "A Lock belongs to a Note"},  // LFO2_RATE
        {0, 3, 0, 4, 0.5f, "A Lock belongs to a Note"},   // empty slot
        {-1, 2, 0, 4, 0.5f, "A Lock belongs to a Note"},
        {20, 2, 0, 4, 0.5f, "A Lock belongs to a Note"},
        {0, 2, 9, 4, 0.5f, "A Lock belongs to a Note"},
        {0, 2000, 0, 4, 0.5f, "A Lock belongs to a Note"},
        {0, 2, 0, 200, 0.5f, "A Lock belongs to a Note"},
        {1, 3, 0, 11, 0.5f, "A hit locks only PITCH and DECAY"},  // empty slot
        {1, 2, 0, 4, 0.5f, "A hit locks only PITCH and DECAY"},   // CUTOFF on a hit
        {0, 2, 0, 4, kNaNf, "Invalid lock value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        expectRefused(*p, before, setLock(*p, c.track, 0, c.step, c.slot, c.target, c.value), c.message);
    }
    // The kind of an inactive track still picks the message, but its note can no longer be locked.
    p->trackCount = 1;  // track 1 inactive
    test::Snapshot inactive(*p);
    expectRefused(*p, inactive, setLock(*p, 1, 0, 2, 0, 11, 0.5f), "A hit locks only PITCH and DECAY");
}

TEST(Locks, StepsOutsideThePatternAndRepeatedValues) {
    auto p = song();
    Note n;
    n.velocity = 90;
    // setNote accepts a Step past the Pattern's length, so a real note is there and the refusal
    // below can come from nothing but the length check in setLock.
    ASSERT_TRUE(setNote(*p, 0, 0, 20, 0, n));  // beyond the Pattern's 16 Steps
    test::Snapshot before(*p);
    expectRefused(*p, before, setLock(*p, 0, 0, 20, 0, 4, 0.5f), "Step outside the pattern");

    expectApplied(*p, setLock(*p, 0, 0, 2, 0, 4, 0.5f));
    // The value gives the same 16 bits as the stored one, so nothing is written and changed stays
    // false.
    edit::Result again = setLock(*p, 0, 0, 2, 0, 4, 0.5f);
    EXPECT_TRUE(again.ok);
    EXPECT_FALSE(again.changed);
    // A value that is too high is limited rather than refused; 1 is stored as 65535 and reads back
    // as exactly 1. NaN has no nearest limit and is refused.
    expectApplied(*p, setLock(*p, 0, 0, 2, 0, 4, 2.0f));  // clamped to 1
    EXPECT_EQ(lockValue(*p, 0, 0, 2, 0, 4), 1.0f);
}

TEST(Locks, EightLocksAtMostAndClearingPacksThem) {
    auto p = song();
    const int targets[] = {4, 5, 6, 7, 8, 9, 10, 12};
    for (int t : targets) expectApplied(*p, setLock(*p, 0, 0, 2, 0, t, t / 100.0f));
    test::Snapshot before(*p);
    // A ninth target needs an entry of its own and none is left, so the limit applies here.
    expectRefused(*p, before, setLock(*p, 0, 0, 2, 0, 13, 0.5f), "This Note holds eight Locks: clear one first");

    // The five Locks behind the cleared one move down a place, which keeps the used entries
    // together at the front. The freed last entry is zeroed in target and value, and since stored
    // targets are parameter + 1, a 0 there means unused.
    expectApplied(*p, clearLock(*p, 0, 0, 2, 0, 6));  // the third
    const Note& note = p->notes[stepNotes(*p, 0, 0, 2).first].note;
    const int left[] = {4, 5, 7, 8, 9, 10, 12};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(note.locks[k].target, left[k] + 1) << k;
    EXPECT_EQ(note.locks[7].target, 0);
    EXPECT_EQ(note.locks[7].value, 0);

    // Clearing what is not there counts as done: the Lock just removed, a Step without a note,
    // slot 12 and track 30 all return ok without a change.
    for (auto r : {clearLock(*p, 0, 0, 2, 0, 6), clearLock(*p, 0, 0, 3, 0, 4), clearLock(*p, 0, 0, 2, 12, 4),
                   clearLock(*p, 30, 0, 2, 0, 4)}) {
        EXPECT_TRUE(r.ok);
        EXPECT_FALSE(r.changed);
    }
}

TEST(Locks, ClearLocksOverAPattern) {
    auto p = song();
    Note n;
    n.velocity = 80;
    // Slot 1 is filled while slot 0 of this Step stays empty, so the search through the Pattern
    // may not stop at the first gap.
    ASSERT_TRUE(setNote(*p, 0, 0, 5, 1, n));
    expectApplied(*p, setLock(*p, 0, 0, 2, 0, 4, 0.5f));
    expectApplied(*p, setLock(*p, 0, 0, 5, 1, 5, 0.5f));
    expectApplied(*p, setLock(*p, 0, 0, 5, 1, 4, 0.5f));
    // Takes the Lock on parameter 4 from both notes in one edit and leaves the Lock on 5, which
    // sits on the same note.
    expectApplied(*p, clearLocks(*p, 0, 0, 4));
    EXPECT_FALSE(hasLocks(*p, 0, 0, 4));
    EXPECT_TRUE(hasLocks(*p, 0, 0, 5));
    EXPECT_FALSE(clearLocks(*p, 0, 0, 4).changed);
    EXPECT_FALSE(clearLocks(*p, 17, 0, 4).changed);
    EXPECT_FALSE(clearLocks(*p, 0, 9, 4).changed);
}

// ---- Lanes ----

TEST(Lanes, ClaimPrefersEachTargetsOwnLane) {
    auto p = song();
    int index = -1;
    // Parameters 0 to 7 have a lane of the same number, taken first if it is free. Others get the
    // lowest blank lane.
    expectApplied(*p, claimLane(*p, 0, 2, index));  // ENGINE3
    EXPECT_EQ(index, 2);
    expectApplied(*p, claimLane(*p, 0, 4, index));  // CUTOFF
    EXPECT_EQ(index, 4);
    // A parameter that has a lane gets it back, with its index and no change, so callers may claim
    // before every edit.
    edit::Result again = claimLane(*p, 0, 4, index);
    EXPECT_TRUE(again.ok);
    EXPECT_FALSE(again.changed);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(laneFor(*p, 0, 4), 4);
    EXPECT_EQ(p->lanes[laneSlot(0, 4)].target, 5);
    EXPECT_TRUE(p->lanes[laneSlot(0, 4)].enabled);

    for (int t : {5, 6, 7}) expectApplied(*p, claimLane(*p, 0, t, index));
    expectApplied(*p, claimLane(*p, 0, 8, index));  // lanes 4..7 taken: 0 is next
    EXPECT_EQ(index, 0);
    // Lanes 2 and 4 to 7 are taken and 8 has just got lane 0, so 176 and 177 go to the remaining
    // blanks, 1 and 3.
    expectApplied(*p, claimLane(*p, 0, 176, index));
    EXPECT_EQ(index, 1);
    expectApplied(*p, claimLane(*p, 0, 177, index));
    EXPECT_EQ(index, 3);
    test::Snapshot full(*p);
    expectRefused(*p, full, claimLane(*p, 0, 9, index), "All eight lanes of this track are in use");
    // A refusal sets the index to -1, so a caller cannot go on with the lane of an earlier claim.
    EXPECT_EQ(index, -1);

    // A disabled lane that still holds points is taken once no blank lane is left, and emptied.
    p->lanes[laneSlot(0, 6)].enabled = false;
    int six = laneSlot(0, 6);
    ASSERT_EQ(automation::insertPoint(*p, six, 16, 0.5f), 0);
    // The lane is switched off with a point still in it: it is neither in use nor blank. The claim
    // for 9 must empty it, or the new parameter would play the curve of the old one.
    p->lanes[six].enabled = false;
    expectApplied(*p, claimLane(*p, 0, 9, index));
    EXPECT_EQ(index, 6);
    EXPECT_EQ(p->lanes[six].count, 0);
}

TEST(Lanes, ClaimRefusals) {
    auto p = song();
    test::Snapshot before(*p);
    // Starts at 0, a real lane index, so that the check for -1 proves each refusal writes it.
    int index = 0;
    struct Case {
        int owner, target;
        const char* message;
    };
    // A Drums track gives its own message even for 200, which no track has. Each bus takes its own
    // range: 16 accepts 79 but neither 78 nor 121. Owner 19 does not exist, and the master row,
    // -1, has effects 0 to 11, so 12 is one too many.
    const Case cases[] = {
        {1, 0, "A Drums track has no Engine parameters"},
        {1, 3, "A Drums track has no Engine parameters"},
        {1, 200, "A Drums track has no Engine parameters"},
        {0, 200, "No such lane"},
        {0, 46, "No such lane"},
        {0, 179, "No such lane"},  // only three Macros
        {0, -1, "No such lane"},
        {16, 78, "No such lane"},
        {16, 121, "No such lane"},
        {17, 120, "No such lane"},
        {18, 79, "No such lane"},
        {19, 64, "No such lane"},
        {-1, 12, "No such lane"},
        {-2, 0, "No such lane"},
        {5, 300, "No such lane"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.owner) + "/" + std::to_string(c.target));
        expectRefused(*p, before, claimLane(*p, c.owner, c.target, index), c.message);
        EXPECT_EQ(index, -1);
    }
    // With trackCount 2 the tracks 0 and 1 are active, so track 2 is the first to be refused.
    p->trackCount = 2;
    test::Snapshot two(*p);
    expectRefused(*p, two, claimLane(*p, 2, 4, index), "No such lane");
}

TEST(Lanes, BusAndPerformanceGroups) {
    auto p = song();
    int index = -1;
    expectApplied(*p, claimLane(*p, 16, 79, index));
    EXPECT_EQ(index, 0);
    expectApplied(*p, claimLane(*p, 17, 161, index));
    // The index counts within the owner's group: 17 * 8 + 0 = 136. The master row follows the 19
    // groups of eight at 152 and holds twelve lanes, up to 163.
    EXPECT_EQ(laneSlot(17, index), 136);
    expectApplied(*p, claimLane(*p, 18, 64, index));
    EXPECT_EQ(laneSlot(18, index), 144);
    for (int e = 0; e < 12; ++e) {
        expectApplied(*p, claimLane(*p, -1, e, index));
        EXPECT_EQ(index, e);
        EXPECT_EQ(laneSlot(-1, index), 152 + e);
    }
    // Parameters 65 to 71 join 64 and fill all eight lanes of this bus. 72 is then refused for
    // lack of room, not as unknown.
    for (int t = 65; t < 72; ++t) expectApplied(*p, claimLane(*p, 18, t, index));
    test::Snapshot before(*p);
    expectRefused(*p, before, claimLane(*p, 18, 72, index), "All eight lanes of this row are in use");
    // Performance Lanes all in use: free one effect's lane of its target by hand.
    p->lanes[152].enabled = false;
    p->lanes[152].target = 0;
    expectApplied(*p, claimLane(*p, -1, 0, index));
    // Stores effect + 1 in lane order: lane 152 gets 1 for effect 0, lane 163 gets 12 for effect
    // 11.
    for (int l = 152; l < 164; ++l) p->lanes[l].target = static_cast<std::uint8_t>(l - 151);
    for (int e = 0; e < 12; ++e) EXPECT_EQ(laneFor(*p, -1, e), e);
    // Effect 11 loses its lane by this while all twelve stay taken, so the claim for it below has
    // nowhere to go.
    p->lanes[163].target = 1;  // two lanes on LOWPASS: the lowest index answers
    EXPECT_EQ(laneFor(*p, -1, 0), 0);
    test::Snapshot allTwelve(*p);
    expectRefused(*p, allTwelve, claimLane(*p, -1, 11, index), "All twelve master lanes are in use");
}

TEST(Lanes, DrawWritesOrderedClampedSegments) {
    auto a = song();
    auto b = song();
    // The ends are put in time order, each keeping its own value, so drawing backwards gives the
    // same curve.
    expectApplied(*a, drawLane(*a, 0, 4, 8, 0.75f, 4, 0.25f));  // later point first
    expectApplied(*b, drawLane(*b, 0, 4, 4, 0.25f, 8, 0.75f));
    EXPECT_EQ(shape(*a, laneSlot(0, 4)), shape(*b, laneSlot(0, 4)));
    // Steps 4 and 8 are times 64 and 128, and 0.75 * 65535 = 49151.25 becomes 49151. On an empty
    // lane the segment is framed by rests: one at 64 before the first value and one at 128 behind
    // the last, so the lane is silent outside what was drawn.
    EXPECT_EQ(shape(*a, laneSlot(0, 4)), (std::vector<P>{{64, 0, true}, {64, 16384}, {128, 49151}, {128, 0, true}}));

    auto c = song();
    // An end before 0 is moved to 0, not cut along the line. The line would be at 0.625 there, but
    // the test expects the full 65535 from the limited 2.0. Index 0 is the rest in front, so the
    // value is at index 1.
    expectApplied(*c, drawLane(*c, 0, 4, -3, 2.0f, 1, 0.5f));  // starts at 0, value clamped
    auto s = shape(*c, laneSlot(0, 4));
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.front().time, 0u);
    EXPECT_EQ(s[1].value, 65535);

    // Drawing the same segment again changes nothing.
    edit::Result same = drawLane(*b, 0, 4, 4, 0.25f, 8, 0.75f);
    EXPECT_TRUE(same.ok);
    EXPECT_FALSE(same.changed);

    // Far past the Song's end every time reads as its end.
    auto d = song();
    // Times this large do not fit the 32-bit time of a point, and converting such a double is
    // undefined in C++, so the limit has to be applied before the conversion.
    expectApplied(*d, drawLane(*d, 0, 5, 1e15, 0.5f, 2e15, 0.5f));
    for (const P& q : shape(*d, laneSlot(0, 5))) EXPECT_LE(q.time, automation::kMaxLaneTime);

    test::Snapshot before(*a);
    expectRefused(*a, before, drawLane(*a, 0, 4, kNaNf, 0, 1, 0), "Invalid lane point");
    expectRefused(*a, before, drawLane(*a, 0, 4, 0, 0, 1, kNaNf), "Invalid lane point");
    expectRefused(*a, before, drawLane(*a, 1, 0, 0, 0, 1, 0), "A Drums track has no Engine parameters");
}

TEST(Lanes, ADrawThatDoesNotFitGivesTheLaneBack) {
    auto p = song();
    // Leaves room for two more points in the arena. A segment on an empty lane needs four, two
    // values and two rests, so the draw fails after its lane was claimed.
    std::vector<LanePoint> many(kMaxLanePoints - 2);
    for (std::size_t i = 0; i < many.size(); ++i) many[i].time = static_cast<std::uint32_t>(i);
    int lane = laneSlot(2, 0);
    ASSERT_TRUE(setLanePoints(*p, lane, many.data(), static_cast<int>(many.size())));
    p->lanes[lane].enabled = true;
    p->lanes[lane].target = 5;
    test::Snapshot before(*p);
    expectRefused(*p, before, drawLane(*p, 0, 4, 4, 0.2f, 8, 0.8f), "Project full");
    // The claim made for the draw is undone too; otherwise each failed draw would use up a lane.
    EXPECT_EQ(laneFor(*p, 0, 4), -1);
}

TEST(Lanes, AddPoint) {
    auto p = song();
    int index = -1;
    expectApplied(*p, addPoint(*p, 0, 4, 32, index, 0.5f));
    EXPECT_EQ(index, 0);
    // The index is the new point's place in time order, so a point at 16 goes in front of the one
    // at 32 and gets 0. Its value 1.5 is limited to 1.
    expectApplied(*p, addPoint(*p, 0, 4, 16, index, 1.5f));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(shape(*p, laneSlot(0, 4)), (std::vector<P>{{16, 65535}, {32, 32768}}));
    // A second point on the same time goes behind the first and makes a jump from 0.5 to 0.1. A
    // third would have no meaning between them and is refused below.
    expectApplied(*p, addPoint(*p, 0, 4, 32, index, 0.1f));
    EXPECT_EQ(index, 2);
    test::Snapshot before(*p);
    expectRefused(*p, before, addPoint(*p, 0, 4, 32, index, 0.2f), "Two points are on this time already");
    EXPECT_EQ(index, -1);
    // Here a time past the end is refused, whereas drawLane moves it to the end.
    expectRefused(*p, before, addPoint(*p, 0, 4, automation::kMaxLaneTime + 1, index, 0.2f), "Past the Song's end");
    expectRefused(*p, before, addPoint(*p, 0, 4, 8, index, kNaNf), "Invalid lane point");
    expectRefused(*p, before, addPoint(*p, 1, 2, 8, index, 0.5f), "A Drums track has no Engine parameters");

    // A lane claimed for a refused point is free again.
    auto q = song();
    // The snapshot covers the lane's switch and target as well, so a claim left behind by the
    // refused point would show.
    test::Snapshot fresh(*q);
    expectRefused(*q, fresh, addPoint(*q, 0, 5, automation::kMaxLaneTime + 5, index, 0.2f), "Past the Song's end");
    EXPECT_EQ(laneFor(*q, 0, 5), -1);
}

TEST(Lanes, MoveDeleteAndClear) {
    auto p = song();
    int index = -1;
    for (std::uint32_t t : {0u, 16u, 32u}) expectApplied(*p, addPoint(*p, 0, 4, t, index, 0.5f));
    int lane = laneSlot(0, 4);
    std::vector<int> middle{1};
    // Index 1 is at 16 and can move back by 16 at most, so -40 becomes -16. It lands on 0 behind
    // the point already there, and 0.25 lifts it from 32768 to 49152.
    expectApplied(*p, movePoints(*p, 0, 4, middle, -40, 0.25f));
    EXPECT_EQ(shape(*p, lane), (std::vector<P>{{0, 32768}, {0, 49152}, {32, 32768}}));
    edit::Result still = movePoints(*p, 0, 4, std::vector<int>{1}, -5, 0);  // clamped to no move
    EXPECT_TRUE(still.ok);
    EXPECT_FALSE(still.changed);

    test::Snapshot before(*p);
    expectRefused(*p, before, movePoints(*p, 0, 4, std::vector<int>{7}, 1, 0), "No such point");
    // Indexes must rise, so 2 before 1 is refused although both points exist.
    expectRefused(*p, before, deletePoints(*p, 0, 4, std::vector<int>{2, 1}), "No such point");
    // A parameter without a lane and an empty selection leave nothing to do, which is a success
    // without a change.
    for (auto r : {movePoints(*p, 0, 5, middle, 1, 0), movePoints(*p, 0, 4, {}, 1, 0), deletePoints(*p, 0, 200, middle),
                   deletePoints(*p, 0, 4, {})}) {
        EXPECT_TRUE(r.ok);
        EXPECT_FALSE(r.changed);
        EXPECT_TRUE(before.same(*p));
    }
    expectApplied(*p, deletePoints(*p, 0, 4, std::vector<int>{0}));
    expectApplied(*p, deletePoints(*p, 0, 4, std::vector<int>{0, 1}));
    EXPECT_EQ(laneFor(*p, 0, 4), -1);  // an emptied track lane is freed
    EXPECT_EQ(p->lanes[lane].target, 0);

    // An emptied performance lane stays taken.
    expectApplied(*p, addPoint(*p, -1, 3, 0, index, 1.0f));
    // The index is read before the delete, so the comparison shows the effect keeps the very same
    // lane and not just some lane.
    int held = laneFor(*p, -1, 3);
    ASSERT_GE(held, 0);
    expectApplied(*p, deletePoints(*p, -1, 3, std::vector<int>{0}));
    EXPECT_EQ(laneFor(*p, -1, 3), held);

    expectApplied(*p, addPoint(*p, 16, 81, 0, index, 1.0f));
    // A bus lane is freed as a track lane is, so a second clear finds nothing and changes nothing.
    expectApplied(*p, clearLane(*p, 16, 81));
    EXPECT_EQ(laneFor(*p, 16, 81), -1);
    EXPECT_FALSE(clearLane(*p, 16, 81).changed);
    EXPECT_FALSE(clearLane(*p, 40, 81).changed);
}

TEST(Lanes, RestSetAndCleared) {
    auto p = song();
    int index = -1;
    for (std::uint32_t t : {0u, 16u, 32u, 48u}) expectApplied(*p, addPoint(*p, 0, 4, t, index, 0.5f));
    int lane = laneSlot(0, 4);
    // The rest runs from the first chosen point to the next one left, here 16 to 48, and the point
    // at 32 goes. The value at 16 stays in front of the rest, so the curve still reaches its level
    // there.
    expectApplied(*p, setRest(*p, 0, 4, std::vector<int>{1, 2}, true));
    EXPECT_EQ(shape(*p, lane), (std::vector<P>{{0, 32768}, {16, 32768}, {16, 0, true}, {48, 32768}}));
    edit::Result again = setRest(*p, 0, 4, std::vector<int>{2}, true);
    EXPECT_TRUE(again.ok);
    EXPECT_FALSE(again.changed);

    // The rest ends at the target's resting value; at a jump it is dropped instead.
    p->tracks[0].cutoff = 1000;
    std::uint16_t rest = test::toUnits(automation::targetBaseline(*p, 0, 4));
    // Index 2 is the rest at 16, which shares its time with a value. Removing it is enough, as the
    // curve goes on from that value.
    expectApplied(*p, setRest(*p, 0, 4, std::vector<int>{2}, false));
    EXPECT_EQ(shape(*p, lane), (std::vector<P>{{0, 32768}, {16, 32768}, {48, 32768}}));
    expectApplied(*p, setRest(*p, 0, 4, std::vector<int>{0}, true));
    expectApplied(*p, setRest(*p, 0, 4, std::vector<int>{1}, false));
    EXPECT_EQ(shape(*p, lane), (std::vector<P>{{0, 32768}, {16, 32768}, {48, 32768}}));

    auto q = song();
    expectApplied(*q, addPoint(*q, 0, 4, 16, index, 0.5f));
    expectApplied(*q, setRest(*q, 0, 4, std::vector<int>{0}, true));
    // Deletes the value in front of the rest through the lower layer, leaving a lone rest. Ending
    // it can then not fall back on a value beside it.
    ASSERT_EQ(automation::deletePoints(*q, lane, std::vector<int>{0}.data(), 1), true);
    EXPECT_EQ(shape(*q, lane), (std::vector<P>{{16, 0, true}}));
    q->tracks[0].cutoff = 1000;
    expectApplied(*q, setRest(*q, 0, 4, std::vector<int>{0}, false));
    // rest was worked out on p with cutoff 1000, and q has the same cutoff by now, so the number
    // holds for both.
    EXPECT_EQ(shape(*q, lane), (std::vector<P>{{16, rest}}));

    // Performance lanes rest at their effect's baseline.
    expectApplied(*q, addPoint(*q, -1, 6, 0, index, 1.0f));
    expectApplied(*q, setRest(*q, -1, 6, std::vector<int>{0}, true));
    int gain = laneSlot(-1, laneFor(*q, -1, 6));
    ASSERT_TRUE(automation::deletePoints(*q, gain, std::vector<int>{0}.data(), 1));
    expectApplied(*q, setRest(*q, -1, 6, std::vector<int>{0}, false));
    // Effect 6 rests at the middle, 0.5, which is stored as 32768.
    EXPECT_EQ(shape(*q, gain), (std::vector<P>{{0, 32768}}));

    test::Snapshot before(*p);
    // One bad index refuses the whole selection, so the valid point 0 must stay as it was.
    expectRefused(*p, before, setRest(*p, 0, 4, std::vector<int>{0, 9}, true), "No such point");
    expectRefused(*p, before, setRest(*p, 0, 4, std::vector<int>{-1}, false), "No such point");
    EXPECT_FALSE(setRest(*p, 0, 5, std::vector<int>{0}, true).changed);
    EXPECT_TRUE(before.same(*p));
}

TEST(Lanes, SimplifyLane) {
    auto p = song();
    int index = -1;
    for (std::uint32_t t = 0; t <= 64; t += 16) expectApplied(*p, addPoint(*p, 0, 4, t, index, t / 64.0f));
    test::Snapshot before(*p);
    EXPECT_FALSE(simplifyLane(*p, 0, 5, 0, 64, 1, 1, 0.01).changed);
    // A range that ends before it starts holds no points, so nothing is thinned out.
    EXPECT_FALSE(simplifyLane(*p, 0, 4, 64, 0, 1, 1, 0.01).changed);
    EXPECT_TRUE(before.same(*p));
    expectApplied(*p, simplifyLane(*p, 0, 4, 0, 64, 1, 1, 0.01));
    // The five points lie on one line from 0 to 1, apart from rounding to 16 bits, so the three in
    // the middle can go and the ends remain.
    EXPECT_EQ(shape(*p, laneSlot(0, 4)).size(), 2u);
}

// ---- Pattern functions ----

TEST(PatternLength, ClipsFollowTheirPattern) {
    auto p = test::newProject();
    int id = addPattern(*p, 0, 16);
    ASSERT_TRUE(addClip(*p, Clip{.track = 0, .repeats = 0, .pattern = 0, .start = 0, .length = 16, .offset = 0}));
    ASSERT_TRUE(addClip(*p, Clip{.track = 0, .repeats = 0, .pattern = 0, .start = 40, .length = 16, .offset = 0}));
    // Neither Clip repeats, so both take the Pattern's new length, even with the last argument
    // false.
    expectApplied(*p, setPatternLength(*p, 0, id, 8, false));
    EXPECT_EQ(p->clips[0].length, 8u);
    EXPECT_EQ(p->clips[1].length, 8u);
    expectApplied(*p, setPatternLength(*p, 0, id, 32, false));
    EXPECT_EQ(p->clips[0].length, 32u);  // room up to the next Clip at 40
    EXPECT_EQ(p->clips[1].length, 32u);
    expectApplied(*p, setPatternLength(*p, 0, id, 64, false));
    // The second Clip starts at 40, so the first stops there instead of reaching 64. The second
    // has nothing behind it and gets the full 64.
    EXPECT_EQ(p->clips[0].length, 40u);
    EXPECT_EQ(p->clips[1].length, 64u);

    auto q = test::newProject();
    addPattern(*q, 0, 16);
    ASSERT_TRUE(addClip(*q, Clip{.track = 0, .repeats = 1, .pattern = 0, .start = 0, .length = 16, .offset = 0}));
    ASSERT_TRUE(addClip(*q, Clip{.track = 0, .repeats = 1, .pattern = 0, .start = 100, .length = 48, .offset = 0}));
    // Both Clips repeat, and with false their lengths stay as they are while the Pattern grows
    // under them.
    expectApplied(*q, setPatternLength(*q, 0, 0, 32, false));
    EXPECT_EQ(q->clips[0].length, 16u);
    expectApplied(*q, setPatternLength(*q, 0, 0, 16, true));
    EXPECT_EQ(q->clips[0].length, 16u);  // 16 was not one Pattern (32) long
    // With true, a repeating Clip follows if it was exactly one Pattern long. The first was 16 on
    // a Pattern of 16 and becomes 24; the second, at 48, was three Patterns long and stays.
    expectApplied(*q, setPatternLength(*q, 0, 0, 24, true));
    EXPECT_EQ(q->clips[0].length, 24u);
    EXPECT_EQ(q->clips[1].length, 48u);

    edit::Result same = setPatternLength(*q, 0, 0, 24, true);
    EXPECT_TRUE(same.ok);
    EXPECT_FALSE(same.changed);
    test::Snapshot before(*q);
    expectRefused(*q, before, setPatternLength(*q, 0, 5, 8, true), "No such pattern");
    expectRefused(*q, before, setPatternLength(*q, 0, 0, 0, true), "Pattern length must be 1\u20131024 steps");
    expectRefused(*q, before, setPatternLength(*q, 0, 0, 1025, true), "Pattern length must be 1\u20131024 steps");
}

TEST(PatternLength, ClipIndexNamesOnlyAClipsStart) {
    auto p = test::newProject();
    addPattern(*p, 3, 16);
    ASSERT_TRUE(addClip(*p, Clip{.track = 3, .repeats = 0, .pattern = 0, .start = 32, .length = 16, .offset = 0}));
    EXPECT_EQ(clipIndex(*p, ClipKey{3, 32}), 0);
    // Step 33 lies inside the Clip, but the key must name the exact start. Track numbers outside 0
    // to 15 simply find nothing.
    EXPECT_EQ(clipIndex(*p, ClipKey{3, 33}), -1);
    EXPECT_EQ(clipIndex(*p, ClipKey{2, 32}), -1);
    EXPECT_EQ(clipIndex(*p, ClipKey{-1, 32}), -1);
    EXPECT_EQ(clipIndex(*p, ClipKey{16, 32}), -1);
}

}  // namespace workspace_test
}  // namespace kelvo
