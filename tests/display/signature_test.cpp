// The picture signature: equal while nothing visible changes, different when something does.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "display/core/signature.h"
#include "display/display_fixtures.h"
#include "display/motion/motion.h"
#include "display/pages/arrange_page.h"
#include "display/pages/compose_page.h"
#include "display/pages/page_drawer.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace signature_test {

using test::newSong;

// The rate is changed in the song, not in the State, so each call has to read the track afresh
// through s.project. On the mix page going to 7 leaves the result alone; on the LFO page going
// from 7 to 3 must change it.
TEST(PictureSignature, TrackValuesOfAnotherPageDoNotCount) {
    auto p = newSong();
    State s;
    s.project = p.get();
    s.track = 1;
    s.page = kPageMix;
    const auto before = pictureSignature(s);
    p->tracks[1].lfoRate = 7;
    EXPECT_EQ(pictureSignature(s), before);
    s.page = kPageLfo;
    const auto lfo = pictureSignature(s);
    p->tracks[1].lfoRate = 3;
    EXPECT_NE(pictureSignature(s), lfo);
}

TEST(PictureSignature, EngineParametersCountAsDrawnClampedToTheirRange) {
    auto p = newSong();
    State s;
    s.project = p.get();
    s.track = 1;
    auto with = [&](float v) {
        p->tracks[1].engineParams[0] = v;
        return pictureSignature(s);
    };
    // Both values lie above the range and clamp to the same upper end, so the picture they draw is
    // the same.
    EXPECT_EQ(with(1.5f), with(3.0f));
    EXPECT_NE(with(0.4f), with(0.5f));
    // A NaN counts as 0, so a broken parameter still gives one steady signature instead of a
    // redraw on each call.
    EXPECT_EQ(with(std::numeric_limits<float>::quiet_NaN()), with(0.0f));
    EXPECT_EQ(with(-std::numeric_limits<float>::infinity()), with(-2.0f));
}

// No project is set here, so the signature also has to cope with an empty State. Only the flag
// differs between the two calls.
TEST(PictureSignature, TheHeadMixesTheFlagsEvenForTheSamePicture) {
    State s;
    const auto plain = pictureSignature(s);
    s.pictureOnly = true;
    EXPECT_NE(pictureSignature(s), plain);
}

TEST(PictureSignature, FadedPuffsDoNotCount) {
    auto p = newSong();
    auto m = std::make_unique<MotionSnapshot>();
    State s;
    s.project = p.get();
    s.track = 1;
    // The State only borrows the snapshot; writing through m afterwards is seen by the next
    // signature without setting s.motion again.
    s.motion = m.get();
    auto withAge = [&](float age) {
        m->visual.puffAge[0] = age;
        return pictureSignature(s);
    };
    // At an age above 2 the puff has faded and its age no longer matters, while between 1.1 and
    // 1.2 it is still visible and each change counts.
    EXPECT_EQ(withAge(2.1f), withAge(2.2f));
    EXPECT_NE(withAge(1.1f), withAge(1.2f));
}

TEST(PictureSignature, TelemetryOfASoundThatIsNotHeardDoesNotCount) {
    auto p = newSong();
    auto t = std::make_unique<Telemetry>();
    State s;
    s.project = p.get();
    s.telemetry = t.get();
    s.track = 1;
    s.page = kPageEnv;
    const auto silent = pictureSignature(s);
    // The level alone does not make the voice heard: its envelope stage is still 0, so 0.5 is
    // ignored until the stage is set below.
    t->envelopes[1] = 0.5f;
    EXPECT_EQ(pictureSignature(s), silent);
    t->envelopeStages[1] = 2;
    const auto sounding = pictureSignature(s);
    EXPECT_NE(sounding, silent);
    // Compared with the sounding signature: muting has to change the picture although envelope
    // level and stage stay as they were.
    p->tracks[1].mute = true;
    EXPECT_NE(pictureSignature(s), sounding);
}

TEST(PictureSignature, ArrangePlayheadCountsByScreenColumn) {
    auto a = std::make_unique<ArrangeSnapshot>();
    // 1024 steps, more than there are columns, so neighbouring positions can share a column: step
    // 100 lies at 100 * 928 / 1024 = 90.6 and step 100.2 at 90.8, but step 110 at 99.7.
    a->songSteps = 64 * 16;
    State s;
    s.arrange = a.get();
    auto at = [&](double step) {
        a->playhead = step;
        return pictureSignature(s);
    };
    EXPECT_EQ(at(100.0), at(100.2));  // 1024 steps over 928 columns: about 1.1 steps a column
    EXPECT_NE(at(100.0), at(110.0));
    // A NaN playhead is treated like one before the start of the song.
    EXPECT_EQ(at(std::nan("")), at(-5.0));
    // 1e300 fits no integer type, so the position has to be limited before it can become a column
    // number.
    EXPECT_EQ(at(1e300), at(5e6));  // both past the end
}

TEST(PictureSignature, ComposePlayheadMovesInSixtyFourthsOfAStep) {
    auto p = newSong();
    auto t = std::make_unique<Telemetry>();
    auto c = std::make_unique<ComposeSnapshot>();
    c->track = 1;
    t->playing = true;
    t->frames = 100;
    t->step = 2;
    State s;
    s.project = p.get();
    s.telemetry = t.get();
    s.compose = c.get();
    auto at = [&](double phase) {
        t->stepPhase = phase;
        // The phase is given both alone and as part of the transport step; the two are kept in
        // agreement as they would be while playing.
        t->transportStep = 2 + phase;
        return pictureSignature(s);
    };
    // Without a playhead in the scope the equality below would hold for the wrong reason, so the
    // test stops here first.
    ASSERT_GE(composer::scopePlayhead(s), 0.0f);
    // In sixty-fourths, 0.100 is 6.4 and 0.105 is 6.72, both in part 6; 0.200 is 12.8 and falls in
    // part 12.
    EXPECT_EQ(at(0.100), at(0.105));
    EXPECT_NE(at(0.100), at(0.200));
}

TEST(PictureSignature, ComposeNotesOfTheScopeCount) {
    auto p = newSong();
    auto c = std::make_unique<ComposeSnapshot>();
    c->track = 1;
    State s;
    s.project = p.get();
    s.compose = c.get();
    const auto empty = pictureSignature(s);
    test::putNote(*p, 1, 3, 64);
    EXPECT_NE(pictureSignature(s), empty);
    const auto one = pictureSignature(s);
    test::putNote(*p, 2, 3, 64);  // another track, outside the scope
    EXPECT_EQ(pictureSignature(s), one);
    // Bits 1 and 2 select tracks 1 and 2, so the note on track 2 that was ignored a moment ago now
    // lies in the scope.
    c->trackMask = 0b110;
    EXPECT_NE(pictureSignature(s), one);
}

TEST(PictureSignature, TheFxPageHearsATrackByItsPeakOrEnvelope) {
    auto p = newSong();
    auto t = std::make_unique<Telemetry>();
    State s;
    s.project = p.get();
    s.telemetry = t.get();
    s.track = 1;
    s.page = kPageFx;
    EXPECT_FALSE(fxAudible(s));
    // A peak this small counts as silence, so faint residue does not keep the page moving.
    t->peaks[1] = 0.0004f;
    EXPECT_FALSE(fxAudible(s));
    t->peaks[1] = 5.0f;  // counted at most 1
    EXPECT_TRUE(fxAudible(s));
    p->tracks[2].solo = true;  // soloed away
    EXPECT_FALSE(fxAudible(s));
    p->tracks[2].solo = false;
    // A NaN track level makes the track unheard even though its peak is still 5.
    p->tracks[1].level = std::nanf("");
    EXPECT_FALSE(fxAudible(s));
    p->tracks[1].level = 0.5f;
    // With the peak at 0 the envelope stage alone is enough, so a note counts before its peak has
    // been reported.
    t->peaks[1] = 0;
    t->envelopeStages[1] = 1;
    EXPECT_TRUE(fxAudible(s));
}

TEST(PictureSignature, TheFxPageCountsTheShownSendOnly) {
    auto p = newSong();
    auto fx = std::make_unique<FxSnapshot>();
    fx->send = 0;
    State s;
    s.project = p.get();
    s.page = kPageFx;
    s.fx = fx.get();
    const auto before = pictureSignature(s);
    p->sends[1].hall.decay = 0.9f;
    EXPECT_EQ(pictureSignature(s), before);
    p->sends[0].delay.time = 1.0f;
    EXPECT_NE(pictureSignature(s), before);
    // The master view replaces the send view: the delay time of send 0, which counted just above,
    // is now ignored and the equaliser counts instead.
    fx->master = 1;
    const auto master = pictureSignature(s);
    p->sends[0].delay.time = 0.25f;
    EXPECT_EQ(pictureSignature(s), master);
    p->eq[3] = 4;
    EXPECT_NE(pictureSignature(s), master);
}

TEST(PictureSignature, MixPeaksCountWithoutAMotionClampedToFour) {
    auto p = newSong();
    auto t = std::make_unique<Telemetry>();
    State s;
    s.project = p.get();
    s.telemetry = t.get();
    s.track = 1;
    s.page = kPageMix;
    auto at = [&](float peak) {
        t->peaks[1] = peak;
        return pictureSignature(s);
    };
    // Both peaks clamp to 4 and look alike; 1 and 2 lie below the limit and stay distinct.
    EXPECT_EQ(at(5), at(9));
    EXPECT_NE(at(1), at(2));
    auto m = std::make_unique<MotionSnapshot>();
    s.motion = m.get();
    EXPECT_EQ(at(1), at(2));  // the motion's peaks are drawn instead
}

}  // namespace signature_test
}  // namespace kelvo::display
