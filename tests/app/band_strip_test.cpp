/*
 * Checks which bands the strip lists for a Track, a bus or a Move slot, how they are laid out and
 * scrolled, and what text their chips and read-outs show. A test changes the project or the
 * choice, then calls geometry() where it needs laid-out bands, because bands, addRow and bandFirst
 * are brought up to date there. bandList() answers from the current state without that step and
 * holds every band, while bands holds just those that fit. The rules for points and Locks, the
 * value mapping and the texts are then asked for one band at a time.
 */
#include "app/band_strip.h"

#include <gtest/gtest.h>

#include "model/targets.h"
#include "support/band_rig.h"

namespace band_strip_test {

using namespace kelvo;
using kelvo::bandtest::BandRig;
using Order = std::vector<std::pair<int, int>>;

constexpr int kCutoff = 4, kResonance = 5, kLevel = 6, kPan = 7, kPitch = 11, kDecay = 17, kEqLow = 33;
constexpr int kFx1Return = automation::kFirstSendITarget, kFx1DelayTime = kFx1Return + 1;

TEST(BandStrip, TrackRowListsVelocityLanesByIndexLockOnlyTargetsThenTheChosenBand) {
    BandRig t;
    t.owner.addNote(0, 60);
    t.owner.addNote(2, 62);
    t.point(kLevel, 0, 0.5f);   // Lane index 0
    t.point(kCutoff, 0, 0.5f);  // Lane index 1
    t.lock(2, 0, kPan, 0.3f);
    t.lock(0, 0, kResonance, 0.3f);
    t.lock(0, 0, kCutoff, 0.3f);  // has a Lane too: listed once, as its Lane
    t.choose(2, kEqLow);
    // Lanes come by Lane index, so kLevel precedes kCutoff because its point was added first.
    // Targets with only Locks follow, kResonance before kPan although kPan was locked first, and
    // the chosen kEqLow, which has neither, goes last.
    EXPECT_EQ(t.list(), (Order{{0, 0}, {2, kLevel}, {2, kCutoff}, {2, kResonance}, {2, kPan}, {2, kEqLow}}));
    const std::vector<app::StripBand> list = t.strip().bandList();
    EXPECT_TRUE(list[1].lane);
    EXPECT_FALSE(list[3].lane);
    EXPECT_TRUE(list.back().chosen);
    EXPECT_FALSE(list.back().lane);
    EXPECT_FALSE(list.front().chosen);

    // A chosen target that has a band is chosen in place, and nothing is appended.
    t.choose(2, kPan);
    EXPECT_EQ(t.list(), (Order{{0, 0}, {2, kLevel}, {2, kCutoff}, {2, kResonance}, {2, kPan}}));
    EXPECT_TRUE(t.strip().bandList()[4].chosen);
}

TEST(BandStrip, VelocityShowsOnAnEmptyPatternOnlyWhenChosen) {
    BandRig t;
    ASSERT_FALSE(t.strip().patternHasNotes());
    t.choose(2, kCutoff);
    EXPECT_EQ(t.list(), (Order{{2, kCutoff}}));
    t.choose(0, 0);
    // The chosen band is listed even with no Notes to show, so the strip is not left without a
    // band.
    EXPECT_EQ(t.list(), (Order{{0, 0}}));
    EXPECT_TRUE(t.strip().bandList()[0].chosen);
}

TEST(BandStrip, BusRowPutsItsStrengthBandFirstEvenWithoutALane) {
    BandRig t;
    t.state().bus = 0;
    t.choose(0, 0);
    EXPECT_EQ(t.list(), (Order{{2, kFx1Return}}));
    t.point(kFx1DelayTime, 0, 0.4f);  // index 0
    t.point(kFx1Return, 0, 0.4f);     // index 1
    // The delay time has the lower Lane index, yet the return stays in front: the strength band is
    // placed before the Lanes are listed, and its own Lane does not list it again.
    EXPECT_EQ(t.list(), (Order{{2, kFx1Return}, {2, kFx1DelayTime}}));
    EXPECT_TRUE(t.strip().bandList()[0].lane);
    t.state().bus = 2;
    EXPECT_EQ(t.list().front(), (std::pair<int, int>{2, automation::kFirstMasterTarget}));
}

TEST(BandStrip, MoveSlotShowsItsOneBand) {
    BandRig t;
    t.state().move = 3;
    // Move Lanes start at index 152 and store the target plus one, so 3 here reads back as effect
    // 2.
    t.project().lanes[152 + 3].target = 2 + 1;  // REPEAT
    const std::vector<app::StripBand> list = t.strip().bandList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].kind, 3);
    EXPECT_EQ(list[0].target, 2);
    EXPECT_TRUE(list[0].chosen);
    EXPECT_FALSE(list[0].lane);
}

TEST(BandStrip, StripHeightFollowsTheUserHeightWithinTheRoom) {
    BandRig t(500);
    app::BandStrip& s = t.strip();
    // 500 - 199 - 22 (chord lane) = 279.
    EXPECT_DOUBLE_EQ(s.stripMostIn(500), 279);
    struct Case {
        double set, height;
    };
    // The set height is rounded to whole points and then held between 64 and 279: 150.4 gives 150,
    // 150.5 gives 151, and 900 is cut to 279.
    for (const Case c : {Case{0, 64}, Case{40, 64}, Case{150.4, 150}, Case{150.5, 151}, Case{900, 279}}) {
        s.stripSet = c.set;
        EXPECT_DOUBLE_EQ(s.stripHeightIn(500), c.height) << c.set;
    }
    // Here the room would be 200 - 199 - 22 = -21, so the lower limit has to win over the upper
    // one.
    EXPECT_DOUBLE_EQ(s.stripHeightIn(200), 64) << "never below 64, whatever the room";
    t.editing().stripVisible = false;
    EXPECT_DOUBLE_EQ(s.stripHeightIn(500), 0);
    // Laying out a hidden strip clears the bands and the add row, so no stale rectangles from an
    // earlier layout remain.
    t.roll.geometry();
    EXPECT_TRUE(s.bands.empty());
    EXPECT_TRUE(s.addRow.isZero());
    t.state().bus = 1;
    // stripVisible is still false here. The height is 500 - 4, so neither the user's height nor
    // the limit of 279 applies to a bus row.
    EXPECT_DOUBLE_EQ(s.stripHeightIn(500), 496) << "a bus row forces the strip on";
}

TEST(BandStrip, RoomOf195ShowsOneBandAnd196TwoOf96) {
    BandRig t(800);
    t.owner.addNote(0, 60);
    t.point(kCutoff, 0, 0.5f);
    app::BandStrip& s = t.strip();
    // The room g is the strip height less the 28 points of the "+ Lane" row.
    s.stripSet = 195 + 28;
    t.roll.geometry();
    ASSERT_EQ(s.bands.size(), 1u);
    EXPECT_DOUBLE_EQ(s.bands[0].y1 - s.bands[0].y0, 195);
    EXPECT_DOUBLE_EQ(s.bands[0].y0, t.roll.stripTop());
    s.stripSet = 196 + 28;
    t.roll.geometry();
    ASSERT_EQ(s.bands.size(), 2u);
    EXPECT_DOUBLE_EQ(s.bands[0].y1 - s.bands[0].y0, 96);
    EXPECT_DOUBLE_EQ(s.bands[1].y0, s.bands[0].y1 + 4);
    EXPECT_DOUBLE_EQ(s.bands[1].y1 - s.bands[1].y0, 96);
    // The 28 points of the add row are a gap of 4 and a height of 24.
    EXPECT_DOUBLE_EQ(s.addRow.y, s.bands[1].y1 + 4);
    EXPECT_DOUBLE_EQ(s.addRow.height, 24);
    EXPECT_DOUBLE_EQ(s.addRow.width, 800);
}

TEST(BandStrip, ChosenBandScrollsIntoViewAndWalkingStopsAtTheEnds) {
    BandRig t;
    t.owner.addNote(0, 60);
    for (int target : {kCutoff, kResonance, kLevel, kPan}) t.point(target, 0, 0.5f);
    app::BandStrip& s = t.strip();
    t.choose(2, kPan);  // last of five: velocity and four Lanes
    t.roll.geometry();
    ASSERT_EQ(s.bands.size(), 1u);
    // The strip has room for one band, so showing the fifth means starting at index 4, which is
    // also the furthest start.
    EXPECT_EQ(s.bandFirst, 4);
    EXPECT_EQ(s.bands[0].target, kPan);
    EXPECT_FALSE(s.walkBands(1)) << "already at the end";
    EXPECT_TRUE(s.walkBands(-2));
    EXPECT_EQ(s.bandFirst, 2);
    // The walk is clamped at the first band. It still returns true because the position moved,
    // from 2 to 0.
    EXPECT_TRUE(s.walkBands(-10));
    EXPECT_EQ(s.bandFirst, 0);
    // The position stays until the chosen band changes.
    t.roll.geometry();
    EXPECT_EQ(s.bandFirst, 0);
    t.choose(2, kLevel);
    t.roll.geometry();
    // A new choice scrolls again: kLevel is at index 3 of the list, so it was out of view with the
    // strip at 0.
    EXPECT_EQ(s.bands[0].target, kLevel);
}

TEST(BandStrip, WheelDeltasAccumulateToSteps) {
    BandRig t;
    t.owner.addNote(0, 60);
    t.point(kCutoff, 0, 0.5f);
    t.point(kLevel, 0, 0.5f);
    app::BandStrip& s = t.strip();
    t.roll.geometry();
    ASSERT_EQ(s.bands.size(), 1u);
    app::BandWheelEvent e;
    e.at = {300, s.bands[0].y0 + 10};
    e.precise = true;
    e.dy = -30;
    // Starts as true so that the check below proves the call wrote false.
    bool walked = true;
    // The event is taken by the strip even though 30 points are too few for a step. The distance
    // is kept in bandWheel for the next event.
    EXPECT_TRUE(s.wheelBands(e, &walked));
    EXPECT_FALSE(walked);
    EXPECT_EQ(s.bandFirst, 0);
    EXPECT_TRUE(s.wheelBands(e, &walked));
    EXPECT_TRUE(walked) << "60 points make one step";
    EXPECT_EQ(s.bandFirst, 1);
    // A step uses up 48 points and the rest carries over: -30 - 30 + 48 = -12. A negative dy walks
    // toward later bands.
    EXPECT_NEAR(s.bandWheel, -12, 1e-9);
    e.at.y = t.roll.stripTop() - 5;
    EXPECT_FALSE(s.wheelBands(e)) << "above the strip the notes scroll";
    e.at.y = s.bands[0].y0 + 10;
    e.dx = 50;
    EXPECT_FALSE(s.wheelBands(e)) << "a sideways wheel is not the strip's";
}

TEST(BandStrip, ValueMappingClampsAndSurvivesAFlatBand) {
    BandRig t;
    t.roll.geometry();
    app::BandStrip& s = t.strip();
    ASSERT_FALSE(s.bands.empty());
    const app::StripBand b = s.bands[0];
    EXPECT_FLOAT_EQ(s.valueIn({100, b.y0 - 20}, b), 1);
    EXPECT_FLOAT_EQ(s.valueIn({100, b.y1 + 20}, b), 0);
    // The value range is inset from the band: 1 lies 6 below its top and 0 lies 8 above its
    // bottom.
    EXPECT_DOUBLE_EQ(s.yIn(1, b), b.y0 + 6);
    EXPECT_DOUBLE_EQ(s.yIn(0, b), b.y1 - 8);
    EXPECT_NEAR(s.valueIn({100, s.yIn(0.25, b)}, b), 0.25, 1e-6);
    app::StripBand flat = b;
    // The insets 6 + 8 use up all 14 points, so the span to divide by is zero. The mapping must
    // still give a value within 0 to 1.
    flat.y1 = flat.y0 + 14;  // top and base meet
    EXPECT_FLOAT_EQ(s.valueIn({100, flat.y0 + 5}, flat), 1);
}

TEST(BandStrip, BandRulesForPointsAndLocks) {
    BandRig melodic;
    app::StripBand b;
    b.kind = 2;
    struct Case {
        int target;
        bool drawable, lockable;
    };
    // On a melodic Track each of these targets takes points, but 20 and 21 take no Locks.
    for (const Case c : {Case{kCutoff, true, true}, Case{20, true, false}, Case{21, true, false},
                         Case{automation::kFirstMacroTarget, true, true}, Case{0, true, true}}) {
        b.target = c.target;
        EXPECT_EQ(melodic.strip().drawableBand(b), c.drawable) << c.target;
        EXPECT_EQ(melodic.strip().lockableBand(b), c.lockable) << c.target;
    }
    BandRig drums(400, 0);
    ASSERT_TRUE(drums.roll.drums());
    // On drums the two rules part: pitch and decay take Locks but no points, cutoff takes points
    // but no Locks, and target 2 takes neither.
    for (const Case c :
         {Case{kPitch, false, true}, Case{kDecay, false, true}, Case{kCutoff, true, false}, Case{2, false, false}}) {
        b.target = c.target;
        EXPECT_EQ(drums.strip().drawableBand(b), c.drawable) << c.target;
        EXPECT_EQ(drums.strip().lockableBand(b), c.lockable) << c.target;
    }
    // A default StripBand is the velocity band. Its values belong to the Notes, so it takes
    // neither Lane points nor Locks.
    app::StripBand velocity;
    EXPECT_FALSE(melodic.strip().drawableBand(velocity));
    EXPECT_FALSE(melodic.strip().lockableBand(velocity));
    melodic.state().bus = 0;
    b.target = kFx1Return;
    EXPECT_TRUE(melodic.strip().drawableBand(b));
    EXPECT_FALSE(melodic.strip().lockableBand(b)) << "a bus row holds no Notes";
}

TEST(BandStrip, TitlesOfBands) {
    BandRig t;
    // A reference, not a copy, so the send types changed further down show in the titles asked for
    // through p.
    const Project& p = t.project();
    EXPECT_EQ(t.strip().nameOf(app::StripBand{}), "VELOCITY");
    EXPECT_EQ(app::laneTitle(p, 1, 3, 0), "LOWPASS");
    EXPECT_EQ(app::laneTitle(p, 1, 3, 4), "SPIN BACK");
    EXPECT_EQ(app::laneTitle(p, 1, 3, 11), "CRUSH");
    // Effects run from 0 to 11. A number past the end gives an empty title instead of reading
    // beyond the names.
    EXPECT_EQ(app::laneTitle(p, 1, 3, 12), "");
    t.project().sends[0].type = 6;
    // The titles of effects 7 and 8 depend on the sends, the first on sends[0] and the second on
    // sends[1], so they can change while the project is open.
    EXPECT_EQ(app::laneTitle(p, 1, 3, 7), "I +");
    t.project().sends[1].type = 0;
    EXPECT_EQ(app::laneTitle(p, 1, 3, 8), "DELAY +");
    EXPECT_EQ(app::laneTitle(p, 0, 2, kPitch), "PITCH");
    EXPECT_EQ(app::laneTitle(p, 1, 2, 50), "") << "no target there";
    EXPECT_FALSE(app::laneTitle(p, 1, 2, kCutoff).empty());
}

// Chips, values and read-outs.

TEST(BandChips, VelocityChipShowsTheSelectedRangeOrTheEntryVelocityDimmed) {
    BandRig t;
    t.owner.addNote(0, 60, 192, 64);
    t.owner.addNote(1, 62, 192, 110);
    t.owner.addNote(2, 64, 192, 80);
    app::BandStrip& s = t.strip();
    const app::StripBand velocity;
    bool entry = false;
    t.state().velocity = 97;
    // With nothing selected the chip falls back to the velocity for new Notes, and entry is set to
    // tell the caller to draw it dimmed.
    EXPECT_EQ(s.chipValue(velocity, entry), "97");
    EXPECT_TRUE(entry);
    t.state().editor.selectAll(t.project());
    EXPECT_EQ(s.chipTitle(velocity), "VELOCITY  64–110");
    // The selected velocities are 64, 110 and 80, shown as lowest and highest. When both are the
    // same, as with one Note selected, a single number is shown.
    EXPECT_EQ(s.chipValue(velocity, entry), "64–110");
    EXPECT_FALSE(entry);
    t.state().editor.clearSelection();
    t.state().editor.selectNote(t.project(), 1, 0, false);
    EXPECT_EQ(s.chipValue(velocity, entry), "110");
}

TEST(BandChips, LockCountsReadOnTheChip) {
    BandRig t;
    t.owner.addNote(0, 60);
    t.owner.addNote(3, 62);
    app::StripBand b;
    b.kind = 2, b.target = kCutoff;
    app::BandStrip& s = t.strip();
    EXPECT_EQ(s.locksOf(b), 0);
    // No Locks means no value at all, not a text such as "0 Locks", so callers have to test the
    // optional before reading it.
    EXPECT_FALSE(s.chipLocks(b).has_value());
    EXPECT_EQ(s.chipLockLine(b), "");
    t.lock(0, 0, kCutoff, 0.2f);
    EXPECT_EQ(*s.chipLocks(b), "1 Lock");
    t.lock(3, 0, kCutoff, 0.7f);
    EXPECT_EQ(s.locksOf(b), 2);
    EXPECT_EQ(*s.chipLocks(b), "2 Locks");
    EXPECT_EQ(s.chipLockLine(b), "◆ 2");
    b.target = 20;  // LFO_RATE takes no Locks
    EXPECT_EQ(s.locksOf(b), 0);
}

TEST(BandChips, ValueAndRangeTexts) {
    BandRig t;
    app::BandStrip& s = t.strip();
    app::StripBand pitch;
    pitch.kind = 2, pitch.target = kPitch;
    // The middle of the band is no shift, and 0.75 is a quarter of the range above it, which makes
    // 12 semitones up.
    EXPECT_EQ(s.valueText(0.75f, pitch), "+12.0 st");
    EXPECT_EQ(s.valueText(0.5f, pitch), "+0.0 st");
    app::StripBand macro;
    macro.kind = 2, macro.target = automation::kFirstMacroTarget;
    EXPECT_EQ(s.valueText(0.42f, macro), "42 %");
    app::StripBand move;
    move.kind = 3;
    struct Case {
        int effect;
        const char *top, *base;
    };
    for (const Case c : {Case{0, "open", "dark"}, Case{1, "thin", "open"}, Case{6, "louder", "quieter"}}) {
        move.target = c.effect;
        EXPECT_EQ(s.rangeText(1, move), c.top);
        EXPECT_EQ(s.rangeText(0, move), c.base);
    }
    move.target = 0;
    // The text goes by the rounded percentage: 0.996 rounds to 100 and 0.004 to 0, and at those
    // ends a Move shows its word instead of a number.
    EXPECT_EQ(s.valueText(0.996f, move), "open");
    EXPECT_EQ(s.valueText(0.5f, move), "50 %");
    move.target = 1;
    EXPECT_EQ(s.valueText(0.004f, move), "open");
    app::StripBand cutoff;
    cutoff.kind = 2, cutoff.target = kCutoff;
    EXPECT_FALSE(s.valueText(0.5f, cutoff).empty()) << "the parameter's own text";
    EXPECT_EQ(s.valueText(0.5f, cutoff).find('%'), std::string::npos);
}

TEST(BandChips, DescriptionsFollowTheirTable) {
    EXPECT_STREQ(app::bandDescription(0, 0), "how hard each Note is played");
    EXPECT_STREQ(app::bandDescription(2, kCutoff), "how bright it is");
    EXPECT_STREQ(app::bandDescription(2, kDecay), "how long each Note rings");
    EXPECT_STREQ(app::bandDescription(2, automation::kFirstSendIITarget + 1), "time between the echoes");
    EXPECT_STREQ(app::bandDescription(2, automation::kFirstSendIITarget), "how loud the effect is");
    EXPECT_STREQ(app::bandDescription(2, automation::kFirstMasterTarget), "how loud the whole song is");
    EXPECT_STREQ(app::bandDescription(3, 6), "up louder, down quieter");
    // A target without a description gives a null pointer, not an empty string, so the caller must
    // check before using it.
    EXPECT_EQ(app::bandDescription(2, automation::kFirstMacroTarget), nullptr) << "a Macro has none";
    EXPECT_EQ(app::bandDescription(2, 2), nullptr);
    // The table ends at kLastBusTarget, and the checks on both sides of that edge catch a table
    // that is one entry short or long.
    EXPECT_EQ(app::bandDescription(2, automation::kLastBusTarget + 1), nullptr);
    EXPECT_STREQ(app::bandDescription(2, automation::kLastBusTarget), "keeps the bass out of it");
}

TEST(BandChips, LongTitlesAreCutWithAnEllipsis) {
    const auto width = [](int most) {
        return [most](const std::string& s) {
            int n = 0;
            // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and
            // are skipped.
            for (unsigned char c : s) n += (c & 0xC0) != 0x80;
            return n <= most;
        };
    };
    EXPECT_EQ(app::shortenTitle("CUTOFF", width(10)), "CUTOFF");
    // The ellipsis counts toward the width, so a limit of 8 leaves seven characters of the title.
    EXPECT_EQ(app::shortenTitle("FX1_DELAY_FEEDBACK", width(8)), "FX1_DEL…");
    EXPECT_EQ(app::shortenTitle("AB", width(1)), "AB…") << "fewer than 3 characters keep them";
    // Each of these letters is two bytes, so cutting byte by byte could leave half a character
    // before the ellipsis.
    EXPECT_EQ(app::shortenTitle("ÉÉÉÉÉ", width(3)), "ÉÉ…") << "whole characters only";
}

TEST(BandChips, PointReadOutTextAndPlace) {
    BandRig t;
    t.choose(2, kCutoff);
    t.point(kCutoff, 0, 0.5f);
    t.roll.geometry();
    app::BandStrip& s = t.strip();
    const int b = t.visible(2, kCutoff);
    ASSERT_GE(b, 0);
    const std::vector<int> rest{0};
    // Resting point 0 adds a second point after it, and index 1 below is that rest point.
    ASSERT_TRUE(workspace::setRest(t.project(), 1, kCutoff, rest, true).changed);
    const std::vector<LanePoint> points = t.points(kCutoff);
    ASSERT_EQ(points.size(), 2u);
    // A search from the back limited to position 0 can match only at the start, so this tests the
    // prefix.
    EXPECT_EQ(s.pointText(b, 1).rfind("rest · ", 0), 0u);
    EXPECT_EQ(s.pointText(b, 1), "rest · " + s.valueText(s.ownValueOf(s.bands[b]), s.bands[b]));
    // An index past the last point gives an empty text.
    EXPECT_EQ(s.pointText(b, 5), "");

    // Near the right edge the read-out goes left of the point; near the band's top, below it.
    BandRig u;
    u.choose(2, kCutoff);
    // The point goes at the end of the clip with value 1, into the top right corner, so one
    // read-out tests both the sideways and the downward flip.
    const std::uint32_t end = std::uint32_t((u.state().clipSpan().second) * 16);
    u.point(kCutoff, end, 1.0f);
    u.roll.geometry();
    const int c = u.visible(2, kCutoff);
    u.band.showValue(c, 0);
    ASSERT_TRUE(u.band.valueShown.has_value());
    const app::Point p = u.band.pointXY(u.points(kCutoff)[0], u.strip().bands[c], 0);
    EXPECT_LT(u.band.valueRect.right(), p.x);
    EXPECT_GT(u.band.valueRect.y, p.y);
}

}  // namespace band_strip_test
