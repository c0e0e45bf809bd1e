// The pinball table: bumpers from the track's pitch groups, and the solvers that fly balls
// between them (pairing, aims, contacts on the upper side, clear arcs, drops, lobs, the pools).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "display/display_fixtures.h"
#include "display/motion/pinball_layout.h"
#include "display/motion/pinball_solvers.h"

namespace kelvo::display {
namespace pinball_table_test {

using visuals::line::PinballLayout;
using visuals::line::pinballLayout;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Track 1 of a new song with exactly the given pitches, one note each.
std::unique_ptr<Project> playing(std::initializer_list<int> pitches) {
    // Notes fill steps 0 to 15 and then go on at step 0 with the next value of the last argument,
    // so more than sixteen pitches would not overwrite each other.
    auto p = test::newSong();
    int step = 0;
    for (int pitch : pitches) {
        test::putNote(*p, 1, step % 16, pitch, 100, 192, step / 16);
        ++step;
    }
    return p;
}

TEST(PinballLayout, FallbackOfFiveBumpers) {
    auto silent = test::newSong();
    auto quiet = playing({60});
    // This uses the track, step and pitch of the note that playing() put there, so it takes that
    // note's place.
    test::putNote(*quiet, 1, 0, 60, 0);  // only a velocity-0 note left
    struct Case {
        const char* what;
        const Project* project;
        unsigned track;
    } cases[] = {{"no Project", nullptr, 1},
                 {"a track past the last", silent.get(), 16},
                 {"a track without notes", silent.get(), 1},
                 {"only silent notes", quiet.get(), 1}};
    for (const Case& c : cases) {
        // The transposition of 2 is part of the expected notes: 50, 57, 62, 69, 74 are 48, 55, 60,
        // 67, 72 raised by 2.
        const PinballLayout l = pinballLayout(c.project, c.track, 2);
        ASSERT_EQ(l.count, 5) << c.what;
        const float notes[5] = {50, 57, 62, 69, 74};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(l.note[i], notes[i]) << c.what;
        // Slots past the count stay 0.
        EXPECT_EQ(l.x[5], 0) << c.what;
    }
}

TEST(PinballLayout, NinePitchesMergeTheLowestClosestPair) {
    // The nine neighbours are all one semitone apart, so the tie goes to the lowest pair. 60 and
    // 61 become one group with the note 60.5, and the group at index i then starts at 61 + i, up
    // to 68 at index 7.
    auto p = playing({60, 61, 62, 63, 64, 65, 66, 67, 68});
    const PinballLayout l = pinballLayout(p.get(), 1, 0);
    ASSERT_EQ(l.count, 8);
    EXPECT_EQ(l.lo[0], 60);
    EXPECT_EQ(l.hi[0], 61);
    EXPECT_EQ(l.note[0], 60.5f);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(l.lo[i], 61 + i);
    for (int i = 1; i < 8; ++i) EXPECT_GT(l.x[i], l.x[i - 1]);
    EXPECT_NEAR(l.x[0] + l.x[7], 480, 0.01f) << "centred";
}

TEST(PinballLayout, ASinglePitchStandsInTheMiddle) {
    auto p = playing({60});
    const PinballLayout l = pinballLayout(p.get(), 1, 0);
    ASSERT_EQ(l.count, 1);
    EXPECT_EQ(l.x[0], 240);
    // The expected height is 138 - 64 * 0.0588 = 134.24. Note 60 is also the reference for the
    // radius, which is 21 there.
    EXPECT_NEAR(l.y[0], 138 - 64 * std::pow(64.0f / 264, 2.0f), 1e-4f);
    EXPECT_NEAR(l.r[0], 21, 1e-5f);
}

TEST(PinballLayout, TranspositionMovesNotesAndRadii) {
    auto p = playing({60, 64});
    struct Case {
        float transpose, shift;
    } cases[] = {{100, 48}, {0.5f, 1}, {-0.5f, -1}, {kNaN, 0}, {-100, -48}};
    // The shift is rounded to whole semitones with halves going away from zero, limited to 48
    // either way, and 0 for NaN. The radius halves every 30 semitones: a shift of 1 gives 20.52,
    // while 48 gives 6.9 and -48 gives 63.7, which are held at 15 and 25.
    for (const Case& c : cases) {
        const PinballLayout l = pinballLayout(p.get(), 1, c.transpose);
        EXPECT_EQ(l.note[0], 60 + c.shift) << c.transpose;
        EXPECT_EQ(l.lo[0], 60) << "groups stay untransposed";
        EXPECT_NEAR(l.r[0], std::clamp(21 * std::exp2((60 + c.shift - 60) / -30), 15.0f, 25.0f), 1e-4f);
    }
    EXPECT_EQ(pinballLayout(p.get(), 1, 100).r[0], 15) << "high bumpers are small";
    EXPECT_EQ(pinballLayout(p.get(), 1, -100).r[0], 25) << "low ones large";
}

TEST(PinballLayout, CrowdedLowBumpersShrinkUntilTheGapsFit) {
    auto p = playing({40, 41, 42, 43, 44, 45, 46, 47});
    // All eight radii start at the upper limit of 25 and would fill the 400 px with no gap left.
    // Each step multiplies them by 0.88: the gaps become 6.9, then 12.9, and at the third step
    // 18.2, where the shrinking stops.
    const PinballLayout l = pinballLayout(p.get(), 1, 0);
    ASSERT_EQ(l.count, 8);
    const float r = 25 * 0.88f * 0.88f * 0.88f;
    EXPECT_NEAR(l.r[0], r, 1e-3f);
    const float unit = (400 - 16 * r) / 7;
    EXPECT_NEAR(unit, 18.20f, 0.01f);
    EXPECT_NEAR(l.x[1] - l.x[0], 2 * r + unit, 1e-3f);
}

TEST(PinballLayout, AMergedGroupKeepsItsOwnCentre) {
    auto p = playing({60, 61, 64, 67, 70, 73, 76, 79, 82});
    const PinballLayout l = pinballLayout(p.get(), 1, 0);
    ASSERT_EQ(l.count, 8);
    // Gaps between the edges grow with the square root of the distance in notes. The merged group
    // sits at 60.5, so it is 3.5 from 64, while 64 to 67 is 3. Measured from 60 the ratio would be
    // 1.155 and from 61 it would be 1, not 1.080.
    const float gap01 = l.x[1] - l.x[0] - l.r[0] - l.r[1];
    const float gap12 = l.x[2] - l.x[1] - l.r[1] - l.r[2];
    EXPECT_NEAR(gap01 / gap12, std::sqrt(3.5f) / std::sqrt(3.0f), 1e-4f);
}

TEST(PinballLayout, TheSignatureFollowsGroupsAndNotes) {
    auto p = playing({60, 64});
    // A motion is matched to a frame by this number, so a change that does not move the layout,
    // such as a transposition of 0.2, must leave it alone.
    const auto sig = [&](float t) { return visuals::line::layoutSignature(pinballLayout(p.get(), 1, t)); };
    EXPECT_EQ(sig(0), sig(0));
    EXPECT_NE(sig(0), sig(1));
    EXPECT_EQ(sig(0.2f), sig(0)) << "whole semitones only";
    EXPECT_NE(sig(0), visuals::line::layoutSignature(pinballLayout(nullptr, 1, 0)));
}

TEST(PinballSolvers, GravityFollowsTheTempo) {
    struct Case {
        float bpm, gravity;
    } cases[] = {{120, 2048}, {300, 12800}, {600, 12800}, {50, 400}, {20, 400}, {kNaN, 2048}, {90, 1152}};
    // Gravity goes with the square of the tempo: 90 bpm gives 2048 * 0.75 * 0.75 = 1152. It is
    // held between 400 and 12800, the value reached at 300 bpm; 50 bpm would give 356 and is
    // raised to 400. NaN counts as 120 bpm.
    for (const Case& c : cases) EXPECT_NEAR(pinballGravity(c.bpm), c.gravity, 0.5f) << c.bpm;
}

TEST(PinballSolvers, MatchInOrderPairsTheShorterList) {
    int out[8];
    const float three[3] = {100, 200, 300}, five[5] = {90, 150, 210, 330, 400};
    // out is indexed by the first list. 100, 200 and 300 go to 90, 210 and 330, the closest
    // pairing that keeps the order. With the lists swapped, 150 and 400 find no partner and get
    // -1.
    matchInOrder(three, 3, five, 5, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 3);
    matchInOrder(five, 5, three, 3, out);
    const int expected[5] = {0, -1, 1, 2, -1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], expected[i]) << i;
    const float one[1] = {0}, two[2] = {-1, 1};
    matchInOrder(one, 1, two, 2, out);
    EXPECT_EQ(out[0], 0) << "a tie pairs the left one";
}

PinballTable table(std::initializer_list<int> pitches, float bpm = 120) {
    // The song lives just for this call; the layout made from it and the gravity are what the
    // table keeps.
    auto p = playing(pitches);
    PinballTable t;
    t.layout = pinballLayout(p.get(), 1, 0);
    t.gravity = pinballGravity(bpm);
    return t;
}

TEST(PinballSolvers, NextAimFloorBumperOrHop) {
    const PinballTable t = table({48, 60, 72});
    PinballOnsets none;
    // Without onsets the ball heads for the floor: 40 px beside bumper 0, at y 214, in 0.35 s.
    // Kind 0 is the floor, 1 a bumper and 2 a hop in place.
    PinballAim a = nextAim(t, none, 1, 0, 0, 0, 0.6f, true);
    EXPECT_EQ(a.kind, 0);
    EXPECT_EQ(a.x, t.bx(0) + 40);
    EXPECT_EQ(a.y, 214);
    EXPECT_EQ(a.time, 0.35f);
    PinballOnsets next;
    next.count = 1;
    next.seconds[0] = 0.25f;
    // The mask holds one bit per bumper, here bumper 1.
    next.mask[0] = 1u << 1;
    a = nextAim(t, next, 1, 0, 0, 0, 0.6f, true);
    EXPECT_EQ(a.kind, 1);
    EXPECT_EQ(a.time, 0.25f);
    EXPECT_LT(a.y, t.by(1)) << "on the upper side of the next bumper";
    EXPECT_LT(a.x, t.bx(1)) << "facing the bumper it comes from";
    EXPECT_NEAR(std::hypot(a.x - t.bx(1), a.y - t.by(1)), t.reach(1), 1e-3f);
    // A long gap would arc above the top band: a hop in place while playing, the floor when not.
    next.seconds[0] = 0.55f;
    a = nextAim(t, next, 1, 0, 0, 0, 0.6f, true);
    EXPECT_EQ(a.kind, 2);
    EXPECT_EQ(a.x, t.bx(0));
    EXPECT_NEAR(a.y, t.top(0), 1e-4f);
    EXPECT_EQ(nextAim(t, next, 1, 0, 0, 0, 0.6f, false).kind, 0);
    next.seconds[0] = 0.03f;
    EXPECT_EQ(nextAim(t, next, 1, 0, 0, 0, 0.6f, true).kind, 0) << "too close";
}

// The lowest point of the arc's samples above the top band, and its clearance from the bumpers.
void arcBounds(const PinballTable& t, float sx, float sy, float cx, float cy, float T, float& top, float& clear) {
    // The starting speed is solved from the end point: (cy - sy) / T less half of gravity * T, so
    // the arc is at exactly (cx, cy) after T. y grows downwards, so the smallest y found is the
    // highest point on the screen. The two ends are not sampled.
    const float vx = (cx - sx) / T, vy = (cy - sy) / T - t.gravity * T / 2;
    top = 1e9f;
    for (int i = 1; i <= 47; ++i) {
        const float s = T * i / 48;
        top = std::min(top, sy + vy * s + t.gravity / 2 * s * s);
    }
    clear = arcClearance(t, true, sx, sy, vx, vy, T);
}

TEST(PinballSolvers, HitsLandOnTheUpperSideAndStayClear) {
    const PinballTable t = table({48, 55, 60, 67, 72});
    int found = 0;
    for (int from = 0; from < 5; ++from)
        for (int to = 0; to < 5; ++to) {
            if (from == to) continue;
            for (float T : {0.15f, 0.25f, 0.35f, 0.5f}) {
                const float sx = t.bx(from), sy = t.top(from);
                const PinballAim floor{t.bx(to) + 40, 214, 0.35f, 0};
                const PinballHit h = solveHit(t, from, to, false, sx, sy, 0, -1, T, floor);
                // Measured from the bumper's centre in units of its reach, positive meaning below.
                // A contact may lie up to 0.6 under the centre, and this and the distance must
                // hold even for a hit that is not ok.
                const float below = (h.y - t.by(to)) / t.reach(to);
                EXPECT_LE(below, 0.6f + 1e-4f) << from << ">" << to << " " << T;
                EXPECT_NEAR(std::hypot(h.x - t.bx(to), h.y - t.by(to)), t.reach(to), 1e-3f);
                if (!h.ok) continue;
                ++found;
                float top, clear;
                arcBounds(t, sx, sy, h.x, h.y, T, top, clear);
                EXPECT_GT(top, 43.5f - 0.4f) << "out of the top band";
                EXPECT_GT(clear, -0.4f);
            }
        }
    // Twenty pairs and four flight times make 80 tries. Some have no clear arc, but without this
    // count the test would pass if the solver refused all of them.
    EXPECT_GT(found, 20);
}

TEST(PinballSolvers, DropsComeFromAboveInTime) {
    const PinballTable t = table({48, 55, 60, 67, 72});
    const PinballAim floor{0, 214, 0.35f, 0};
    for (int b = 0; b < 5; ++b) {
        // The 1 is the longest flight allowed. A drop starts 14 px above the screen and takes at
        // least 0.1 s, which is why a limit of 0.09 below has no solution.
        const PinballDrop d = solveDrop(t, b, false, 1, floor);
        ASSERT_TRUE(d.ok) << b;
        EXPECT_EQ(d.y, -14);
        EXPECT_LE(d.flight, 1);
        EXPECT_GE(d.flight, 0.1f);
        EXPECT_LT(d.cy, t.by(b));
    }
    EXPECT_FALSE(solveDrop(t, 0, false, 0.09f, floor).ok) << "no flight is that short";
}

// A small bumper under a large one: no drop from the entry line reaches it.
PinballTable blocked() {
    PinballTable t;
    // The large bumper reaches down to y 140 and the small one up to y 158. The large one covers x
    // 180 to 300, far wider than the 228 to 252 below it.
    t.layout.count = 2;
    t.layout.x = {240, 240};
    t.layout.y = {80, 170};
    t.layout.r = {60, 12};
    t.gravity = pinballGravity(120);
    return t;
}

// A search spread over frames by a budget tries the same candidates in the same order.
TEST(PinballSolvers, ADropSearchGoesOnWhereItsBudgetRanOut) {
    const PinballAim floor{0, 214, 0.35f, 0};
    const PinballTable open = table({48, 55, 60, 67, 72});
    for (int b = 0; b < 5; ++b) {
        const PinballDrop whole = solveDrop(open, b, false, 1, floor);
        // Progress holds the next candidate and the remaining budget. With a budget of 1 a call
        // can still finish the candidate it starts, so each frame moves on; the result must equal
        // that of the unbroken search bit for bit.
        DropProgress progress{0, 1};
        PinballDrop piece = solveDrop(open, b, false, 1, floor, progress);
        for (int frame = 0; frame < 60 && !piece.ok && progress.next < kDropCandidates; ++frame) {
            progress.budget = 1;
            piece = solveDrop(open, b, false, 1, floor, progress);
        }
        ASSERT_TRUE(piece.ok) << b;
        EXPECT_EQ(piece.x, whole.x) << b;
        EXPECT_EQ(piece.flight, whole.flight) << b;
        EXPECT_EQ(piece.cx, whole.cx) << b;
        EXPECT_EQ(piece.cy, whole.cy) << b;
    }

    const PinballTable t = blocked();
    DropProgress whole;
    EXPECT_FALSE(solveDrop(t, 1, false, 1, floor, whole).ok);
    EXPECT_EQ(whole.next, kDropCandidates) << "searched to the end";
    // A default DropProgress starts with a budget of 1 << 30, so what is missing from it is the
    // cost of the whole search.
    const int cost = (1 << 30) - whole.budget;
    EXPECT_GT(cost, 2000) << "a failing search is costly";
    // A frame's budget of a tenth of that: the search takes about ten frames, never more than
    // one candidate over the budget in any of them.
    DropProgress spread{0, 0};
    int frames = 0;
    while (spread.next < kDropCandidates && frames < 100) {
        // The budget is set anew each frame while next carries over. A candidate begun with budget
        // left is finished, which can take the rest below zero, but not past -122. The limit of
        // 100 frames ends the loop if next ever stops moving.
        spread.budget = cost / 10;
        EXPECT_FALSE(solveDrop(t, 1, false, 1, floor, spread).ok);
        EXPECT_GT(spread.budget, -2 * 61 - 1) << "one candidate at most past the budget";
        ++frames;
    }
    EXPECT_EQ(spread.next, kDropCandidates);
    EXPECT_GE(frames, 9);
    EXPECT_LE(frames, 12);
    DropProgress none{0, 0};
    EXPECT_FALSE(solveDrop(t, 1, false, 1, floor, none).ok);
    EXPECT_EQ(none.next, 0) << "no budget, no candidate started";
}

TEST(PinballSolvers, ALobComesToRestOnTopOfItsBumper) {
    const PinballTable t = table({48, 60, 72});
    // The contact is at -1 rad, which is up and to the right because y grows downwards. The same
    // cosine and sine are passed on as the outward direction.
    const float cx = t.bx(1) + t.reach(1) * std::cos(-1.0f), cy = t.by(1) + t.reach(1) * std::sin(-1.0f);
    const PinballLeg lob = lobLeg(t, 1, cx, cy, std::cos(-1.0f), std::sin(-1.0f), 2);
    EXPECT_EQ(lob.kind, 3);
    EXPECT_EQ(lob.to, 1);
    float x, y;
    pinballLegAt(lob, 2 + lob.dur, x, y);
    EXPECT_NEAR(x, t.bx(1), 1e-3f);
    EXPECT_NEAR(y, t.top(1), 1e-2f);
    float landings[3];
    // Landing times count from the start of the leg, so the leg's start time 2 is added wherever a
    // position is asked for. The first landing is the end of the lob itself.
    const int n = restBounces(lob, landings, 3);
    ASSERT_GE(n, 2);
    EXPECT_EQ(landings[0], lob.dur);
    for (int i = 1; i < n; ++i) EXPECT_GT(landings[i], landings[i - 1]);
    pinballLegAt(lob, 2 + (landings[0] + landings[1]) / 2, x, y);
    EXPECT_LT(y, t.top(1) - 0.5f) << "hopping between landings";
    pinballLegAt(lob, 2 + landings[n - 1] + 5, x, y);
    EXPECT_NEAR(y, t.top(1), 1e-2f) << "at rest";
}

TEST(PinballSolvers, ClaimBallPrefersAFreeFlight) {
    auto p = std::make_unique<Pinball>();
    for (int i = 0; i < 16; ++i) {
        PinballLeg leg{static_cast<double>(i), 0.5f, 0, 0, 0, 0, 2048, 1, static_cast<std::uint8_t>(i % 4)};
        p->balls[i].leg = allocLeg(*p, leg);
    }
    EXPECT_EQ(claimBall(*p), 0) << "all on their way to bumpers: the one that started first";
    // claimBall has emptied ball 0, so it gets a leg again, with the earliest start as before.
    // Ball 9 then wins although it started later, because 255 means that its leg leads to no
    // bumper.
    p->balls[0].leg = allocLeg(*p, PinballLeg{0, 0.5f, 0, 0, 0, 0, 2048, 1, 2});
    p->legs[p->balls[9].leg].to = 255;
    EXPECT_EQ(claimBall(*p), 9) << "a free flight ends first";
    EXPECT_EQ(p->balls[9].leg, 255) << "and comes back reset";
}

TEST(PinballSolvers, LegsComeFromThePoolRoundRobin) {
    auto p = std::make_unique<Pinball>();
    for (int i = 0; i < 16; ++i) p->balls[i].leg = allocLeg(*p, PinballLeg{});
    EXPECT_EQ(p->balls[15].leg, 15);
    EXPECT_EQ(allocLeg(*p, PinballLeg{}), 16);
    // Setting next back to 0 makes the search pass over slots 0 to 15, which the balls hold. Slot
    // 16 was handed out before, but no ball refers to it, so it is free again.
    p->next = 0;
    EXPECT_EQ(allocLeg(*p, PinballLeg{}), 16) << "slots the balls hold are skipped";
    int got = 0;
    while (allocLeg(*p, PinballLeg{}) != 255 && got < 100) ++got;
    EXPECT_EQ(got, 100) << "legs no ball holds are reused";
}

TEST(PinballSolvers, AnEntryComesDownPastTheOtherBumpers) {
    const PinballTable t = table({48, 50, 52, 55, 60, 67, 72, 74});
    for (int b = 0; b < t.layout.count; ++b) {
        float ex, ey, px, py;
        // The entry lies 14 px above the screen. The contact has to be on the bumper's circle and
        // above its centre, even in this crowded row of eight.
        entryPoint(t, b, ex, ey, px, py);
        EXPECT_EQ(ey, -14);
        EXPECT_LT(py, t.by(b)) << b;
        EXPECT_NEAR(std::hypot(px - t.bx(b), py - t.by(b)), t.reach(b), 1e-3f);
    }
}

}  // namespace pinball_table_test
}  // namespace kelvo::display
