// The MIX page's picture: the Track's place, the other Tracks, the send emblems and the level pulse.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "display/display_fixtures.h"
#include "display/motion/motion.h"
#include "display/page_picture_fixtures.h"
#include "display/pictures/mix_picture.h"

namespace kelvo::display::visuals {
namespace mix_picture_test {

using test::canvasOver;
using test::InkRecorder;

// Draws the MIX picture into an ink recorder and probes single spots of it, so the geometry is
// pinned as numbers. A test changes the project or state held by the fixture, calls draw() for a
// fresh recording, and reads one ink at places computed with dotX and dotY. Here ink 0 is neutral,
// 1 the selected Track, 2 its pan, 3 and 4 the two sends, and 5 the pulse. Since the fixture keeps
// its state between draws, later steps in a test build on earlier changes.
constexpr Box kWhole{0, 0, 480, 240};
constexpr float kP0 = 52, kP1 = 452, kC = 252, kF = 196, kH = 162;

struct MixFixture {
    std::unique_ptr<Project> project = test::newSong();
    State state;
    MixFixture() {
        state.project = project.get();
        state.track = 1;
        // The sends start at zero so that inks 3 and 4 stay empty until a test raises a send
        // itself.
        for (Track& t : project->tracks) t.send1 = t.send2 = 0;
    }
    Track& track() { return project->tracks[1]; }
    std::unique_ptr<InkRecorder> draw(Box box = kWhole) {
        auto r = std::make_unique<InkRecorder>();
        auto c = canvasOver(*r);
        drawMix(*c, state, box);
        return r;
    }
};

// Pan runs from -1 at x 52 through 0 at 252 to 1 at 452.
float dotX(float pan) { return kC + 200 * pan; }
// Higher levels sit higher up: level 0 is at y 196, 0.5 at 115 and 1 at 34.
float dotY(float level) { return kF - level * kH; }

TEST(MixPicture, TheTrackSitsAtItsLevelAndPan) {
    MixFixture f;
    f.track().level = 0.5f;
    f.track().pan = 0.25f;
    const auto r = f.draw();
    EXPECT_NEAR(r->at(1, dotX(0.25f), dotY(0.5f)), 1, 0.01f);
    EXPECT_NEAR(r->at(1, dotX(0.25f) + 5.5f, dotY(0.5f)), 1, 0.05f);       // radius 6
    EXPECT_NEAR(r->at(1, 30, dotY(0.5f)), 1, 0.01f);                       // the level axis dot
    EXPECT_NEAR(r->at(2, dotX(0.25f), 209), 1, 0.01f);                     // the pan dot
    EXPECT_NEAR(r->near(2, (kC + dotX(0.25f)) / 2, 209, 1), 0.6f, 0.05f);  // the pan line, width 1.2
    EXPECT_NEAR(r->at(0, kC, 209), 1, 0.01f);                              // the centre
    // The other tracks of the new song as small dots.
    for (int i : {0, 2, 3}) {
        const Track& o = f.project->tracks[i];
        // A Track within 10 units across and about 8 down of the selected dot may be hidden by it,
        // so it is skipped. Both distances must be small for that.
        if (std::fabs(o.pan - 0.25f) < 0.05f && std::fabs(o.level - 0.5f) < 0.05f) continue;
        EXPECT_NEAR(r->at(0, dotX(o.pan), dotY(o.level)), 1, 0.01f) << i;
    }
    EXPECT_EQ(r->count(3) + r->count(4), 0);  // no sends
}

TEST(MixPicture, AMutedOrSoloedAwayTrackIsARing) {
    MixFixture f;
    f.track().level = 0.5f;
    f.track().pan = 0;
    auto m = std::make_unique<MotionSnapshot>();
    m->peaks[1] = 1;
    f.state.motion = m.get();
    const auto live = f.draw();
    EXPECT_NEAR(live->at(5, kC, dotY(0.5f)), 1, 0.01f);  // the pulse's centre dot
    // A solo elsewhere silences Track 1 though its own mute is off. Its peak is still 1, so the
    // missing ink 5 shows that the pulse depends on being audible.
    f.project->tracks[2].solo = true;
    const auto away = f.draw();
    EXPECT_EQ(away->at(1, kC, dotY(0.5f)), 0);
    EXPECT_GT(away->near(1, kC + 6, dotY(0.5f), 0.8f), 0.5f);
    EXPECT_EQ(away->count(5), 0);
    f.track().solo = true;
    EXPECT_NEAR(f.draw()->at(1, kC, dotY(0.5f)), 1, 0.01f);
    // Mute wins over solo: the Track is still soloed here and becomes a ring again.
    f.track().mute = true;
    EXPECT_EQ(f.draw()->at(1, kC, dotY(0.5f)), 0);
}

TEST(MixPicture, DelayEchoesSpaceByTheirTimeAndFadeByFeedback) {
    MixFixture f;
    f.project->sends[0].type = 0;
    f.project->sends[0].delay.sync = 0;
    f.project->sends[0].delay.time = 2;
    f.project->sends[0].delay.feedback = 0;
    f.track().level = 0.5f;
    f.track().pan = -0.8f;
    f.track().send1 = 1;
    const float x = dotX(-0.8f), y = dotY(0.5f);
    {
        const auto r = f.draw();
        // One ring only, 96 + 6 to the right, of radius 16.
        EXPECT_GT(r->near(3, x + 102 + 16, y, 0.8f), 0.5f);
        EXPECT_EQ(r->count(3, 0.02f, static_cast<int>(x + 140), 0, 480, 240), 0);
        EXPECT_EQ(r->count(3, 0.02f, 0, 0, static_cast<int>(x), 240), 0);
    }
    // The first ring is centred at x + 26 + 6 = x + 32 and the second at x + 58. The radius is 13
    // times the root of the echo's level, plus 3: 16 at level 1, about 12.2 at 0.5.
    f.project->sends[0].delay.sync = 9;  // 1/16: spacing 26
    f.project->sends[0].delay.feedback = 0.5f;
    {
        const auto r = f.draw();
        EXPECT_GT(r->near(3, x + 32 + 16, y, 0.8f), 0.5f);
        const float d2 = 0.5f;
        EXPECT_GT(r->near(3, x + 58 + 13 * std::sqrt(d2) + 3, y, 0.8f), 0.3f);
    }
    // A send this small counts as none, so even the first ring is left out.
    f.track().send1 = 0.004f;
    EXPECT_EQ(f.draw()->count(3), 0);
}

TEST(MixPicture, EmblemsTurnAwayFromANearEdge) {
    MixFixture f;
    f.project->sends[0].type = 5;  // CHORUS
    f.project->sends[1].type = 5;
    f.track().level = 1;
    f.track().send1 = 1;
    f.track().send2 = 1;
    for (float pan : {-1.0f, 1.0f}) {
        f.track().pan = pan;
        const auto r = f.draw();
        const float x = dotX(pan);
        // At pan -1 the dot is at x 52, so both emblems grow right, and at pan 1 they grow left.
        // They then share one place, told apart by their inks.
        const int dir = pan < 0 ? 1 : -1;  // both grow away from the edge
        EXPECT_GT(r->near(3, x + dir * (7 + 18), dotY(1), 0.8f), 0.35f) << pan;
        EXPECT_GT(r->near(4, x + dir * (7 + 18), dotY(1), 0.8f), 0.35f) << pan;
        EXPECT_EQ(r->near(3, x - dir * (13 + 18), dotY(1), 0.8f), 0) << pan;
    }
    f.track().pan = 0;
    const auto r = f.draw();
    EXPECT_GT(r->near(3, kC + 25, dotY(1), 0.8f), 0.35f);  // send I to the right
    EXPECT_GT(r->near(4, kC - 25, dotY(1), 0.8f), 0.35f);  // send II to the left
}

TEST(MixPicture, TapeHeadsPickTheirEchoes) {
    MixFixture f;
    f.project->sends[0].type = 1;
    f.project->sends[0].tape.heads = 1;  // head 2 only
    f.project->sends[0].tape.intensity = 0.9f;
    f.track().level = 0.5f;
    f.track().pan = -1;
    f.track().send1 = 1;
    const auto r = f.draw();
    const float x = dotX(-1), y = dotY(0.5f);
    // Probes the top of the ring in echo slot i. Slots are 22 apart, and d is the echo's level,
    // which sets the radius: 14 at level 1, smaller as it fades. With one of three heads on, slots
    // 2, 5 and 8 are filled, at levels 1, 0.9 and 0.81.
    auto ringAt = [&](int i, float d) { return r->near(3, x + 22 * i + 6, y - (11 * std::sqrt(d) + 3), 0.8f); };
    EXPECT_EQ(ringAt(1, 1), 0);
    EXPECT_GT(ringAt(2, 1), 0.5f);
    EXPECT_EQ(ringAt(3, 1), 0);
    EXPECT_GT(ringAt(5, 0.9f), 0.5f);
    EXPECT_GT(ringAt(8, 0.81f), 0.4f);
}

TEST(MixPicture, ReverbArcsStayInsideTheirLimits) {
    MixFixture f;
    f.project->sends[1].type = 2;  // HALL
    f.project->sends[1].hall.decay = 1;
    f.track().level = 0.5f;
    f.track().pan = 0;
    f.track().send2 = 1;
    const auto r = f.draw();
    EXPECT_GT(r->count(4), 100);
    EXPECT_GT(r->near(4, kC - 36, dotY(0.5f), 0.8f), 0.5f);  // the first arc, radius 26 + 10
    // At the centre send II opens to the left, so nothing may lie right of x 262, nor below y 192,
    // just above the floor line.
    EXPECT_EQ(r->count(4, 0.02f, static_cast<int>(kC) + 10, 0, 480, 240), 0);
    EXPECT_EQ(r->count(4, 0.02f, 0, static_cast<int>(kF - 4), 480, 240), 0);
    // Near the top edge the arcs are cut short until both angles are too small.
    f.track().level = 1;
    // The dot is now at y 34, where a full first arc of radius 36 would reach y -2.
    const auto top = f.draw();
    EXPECT_EQ(top->count(4, 0.02f, 0, 0, 480, 6), 0);
}

TEST(MixPicture, TheInsetThresholdAndOutsideValues) {
    MixFixture f;
    f.project->sends[0].type = 5;
    f.track().send1 = 1;
    f.track().level = NAN;
    f.track().pan = INFINITY;
    auto m = std::make_unique<MotionSnapshot>();
    m->peaks[1] = NAN;
    f.state.motion = m.get();
    // The box scales the two axes separately, 456 / 480 = 0.95 across and 153 / 240 = 0.6375 down,
    // and then offsets them by 12 and 38.
    const auto r = f.draw(Box{12, 38, 456, 153});
    // Pan reads -1 and level 0: the dot at the inset's left floor.
    EXPECT_NEAR(r->at(1, 12 + 52 * 0.95f, 38 + 196 * 153 / 240.0f), 1, 0.01f);
    // With a count of 0 and a selected index past it, the first Track is still drawn, as a small
    // neutral dot.
    f.project->trackCount = 0;
    f.state.track = 3;
    const auto single = f.draw();
    EXPECT_NEAR(single->at(0, dotX(f.project->tracks[0].pan), dotY(f.project->tracks[0].level)), 1, 0.01f);
}

}  // namespace mix_picture_test
}  // namespace kelvo::display::visuals
