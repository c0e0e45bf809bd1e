// The COMPOSE page's frames: gathering, thinning, heights, morphing, activity and the scope label.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "display/core/display.h"
#include "display/display_fixtures.h"
#include "display/pages/compose_page.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace compose_page_test {

using namespace composer;
using test::newSong;
using test::putNote;

// Compares the numbers that come back from small hand-made songs and ComposeSnapshots, without
// drawing a page. buildFrame turns the scope's notes into an OrbitFrame, with onsets in 65536ths
// of the loop and pitches times 256. lerpNote blends two such frames one note index at a time, and
// Display::updateComposer keeps a pair of them and moves between them by the State's clock.
// noteActivity and scopePlayhead read the same State together with Telemetry. State holds bare
// pointers, so the tests keep the project, snapshot and telemetry alive beside it.
std::string label(std::uint16_t mask, int track = 0) {
    ComposeSnapshot c;
    c.trackMask = mask;
    c.track = track;
    char text[32];
    scopeLabel(c, text, sizeof text);
    return text;
}

TEST(ComposeLabel, NamesTheScope) {
    EXPECT_EQ(label(15), "ALL");
    // A mask of 0 falls back to the single track, written one-based with two digits: index 2 reads
    // "03". A mask with one bit reads the same way, so bit 11 gives "12".
    EXPECT_EQ(label(0, 2), "03");
    EXPECT_EQ(label(1u << 11), "12");
    EXPECT_EQ(label(0b111), "1+2+3");
    // Nine bits are too many to list, so the label turns into a count, while the three bits of
    // 0b111 are still spelled out.
    EXPECT_EQ(label(0x1FF), "9 TRACKS");
    EXPECT_EQ(label(0b10001), "1+5");
}

TEST(ComposeFrame, AnEmptyScopeHasSixteenStepsAndEvenHeights) {
    auto f = std::make_unique<OrbitFrame>();
    ComposeSnapshot c;
    buildFrame(*f, nullptr, c);
    EXPECT_EQ(f->count, 0);
    EXPECT_EQ(f->steps, 16);
    EXPECT_EQ(f->low, -1);
    // With no used pitch to space out, the heights run from 10 at pitch 0 to 58 at pitch 127.
    EXPECT_FLOAT_EQ(f->heights[0], 10.0f);
    EXPECT_FLOAT_EQ(f->heights[127], 58.0f);
}

TEST(ComposeFrame, NotesBecomeOrbitNotesOfTheScope) {
    auto p = newSong();
    putNote(*p, 1, 4, 60, 90, 256);
    ComposeSnapshot c;
    c.track = 1;
    auto f = std::make_unique<OrbitFrame>();
    buildFrame(*f, p.get(), c);
    ASSERT_EQ(f->count, 1);
    EXPECT_EQ(f->steps, 16);
    EXPECT_EQ(f->notes[0].onset, 4 * 65536 / 16);
    // A length of 256 is one step. Onsets scale by 65536 because they wrap round the loop, but
    // spans scale by 65535 so that a full loop still fits 16 bits. Here 256 * 65535 / 4096 cuts
    // down to 4095, one short of the onset distance between two steps.
    EXPECT_EQ(f->notes[0].span, 256 * 65535 / (16 * 256));
    EXPECT_EQ(f->notes[0].pitch, 60 * 256);
    EXPECT_EQ(f->notes[0].level, 90);
    EXPECT_EQ(f->notes[0].track, 1);
}

TEST(ComposeFrame, AChordOfTwelveKeepsEightSpreadOverItsPitches) {
    auto p = newSong();
    for (int i = 0; i < 6; ++i) {
        // The two tracks interleave, so the twelve notes come out in pitch order, 40 to 51, only
        // if they are merged across tracks before thinning.
        putNote(*p, 1, 0, 40 + 2 * i, 100, 192, i);  // 40 42 44 46 48 50
        putNote(*p, 2, 0, 41 + 2 * i, 100, 192, i);  // 41 43 45 47 49 51
    }
    ComposeSnapshot c;
    c.track = 1;
    c.trackMask = 0b110;
    auto f = std::make_unique<OrbitFrame>();
    buildFrame(*f, p.get(), c);
    ASSERT_EQ(f->count, 8);
    // Index m of the eight kept takes note m * 11 / 7 cut down to a whole number: m = 2 gives 22 /
    // 7 = 3 and m = 7 gives 11, so the lowest and highest pitches both survive.
    const int kept[8] = {0, 1, 3, 4, 6, 7, 9, 11};
    for (int m = 0; m < 8; ++m) EXPECT_EQ(f->notes[m].pitch, (40 + kept[m]) * 256) << m;
}

TEST(ComposeFrame, AStepThatWouldPassFiveHundredTwelveNotesEndsTheFrame) {
    auto p = newSong();
    const int id = addLoop(*p, 5, 128, 0, 0);
    ASSERT_GE(id, 0);
    for (int step = 0; step < 66; ++step) {
        Step s;
        // Steps 0 to 63 fill the 512 places exactly with eight notes each. The single note on step
        // 64 would be the 513th, so the last note kept has the onset of step 63.
        const int n = step == 64 ? 1 : 8;
        for (int slot = 0; slot < n; ++slot) {
            s.notes[slot].pitch = static_cast<std::uint8_t>(50 + slot);
            s.notes[slot].velocity = 100;
        }
        ASSERT_TRUE(setStep(*p, 5, id, step, s));
    }
    ComposeSnapshot c;
    c.track = 5;
    auto f = std::make_unique<OrbitFrame>();
    buildFrame(*f, p.get(), c);
    EXPECT_EQ(f->steps, 128);
    EXPECT_EQ(f->count, 512);
    EXPECT_EQ(f->notes[511].onset, 63 * 65536 / 128);
}

TEST(ComposeFrame, UsedPitchesStandEvenlySpaced) {
    auto p = newSong();
    putNote(*p, 1, 0, 60);
    putNote(*p, 1, 1, 72);
    ComposeSnapshot c;
    c.track = 1;
    auto f = std::make_unique<OrbitFrame>();
    buildFrame(*f, p.get(), c);
    EXPECT_EQ(f->low, 60);
    EXPECT_EQ(f->high, 72);
    EXPECT_FLOAT_EQ(f->heights[60], 10.0f);
    EXPECT_FLOAT_EQ(f->heights[72], 19.0f);
    // The two used pitches stand one gap of 9 apart whatever their interval, and an unused pitch
    // between them is interpolated: 66 is halfway, so 10 + 4.5. Below the lowest used pitch the
    // height stays at 10.
    EXPECT_FLOAT_EQ(f->heights[66], 14.5f);
    EXPECT_FLOAT_EQ(f->heights[0], 10.0f);
    EXPECT_FLOAT_EQ(f->heights[84], 19.0f + 9.0f);
}

TEST(ComposeMorph, AnOnsetNearTheEndTravelsForwardAcrossTheTop) {
    auto from = std::make_unique<OrbitFrame>();
    auto to = std::make_unique<OrbitFrame>();
    from->count = to->count = 1;
    from->notes[0] = {65000, 100, 60 * 256, 100, 1};
    to->notes[0] = {500, 100, 60 * 256, 100, 1};
    const OrbitNote half = lerpNote(*from, *to, 0, 0.5f);
    // The forward way is 500 + 65536 - 65000 = 1036, and half of it added to 65000 gives 65518. A
    // plain blend of the two numbers would give 32750 and send the note backwards round most of
    // the loop. At 1.0 the sum 66036 wraps to 500.
    EXPECT_EQ(half.onset, 65518);
    EXPECT_EQ(lerpNote(*from, *to, 0, 1.0f).onset, 500);
}

TEST(ComposeMorph, NewNotesFadeInAndRemovedOnesFadeOut) {
    auto from = std::make_unique<OrbitFrame>();
    auto to = std::make_unique<OrbitFrame>();
    from->count = 1;
    to->count = 2;
    from->notes[0] = {0, 100, 0, 100, 0};
    to->notes[0] = {0, 100, 0, 100, 0};
    to->notes[1] = {1000, 100, 0, 80, 0};
    // Index 1 lies past from's count, so its level grows from zero: half of 80 is 40.
    EXPECT_EQ(lerpNote(*from, *to, 1, 0.5f).level, 40);
    // Dropping the count leaves the note data in place but makes index 0 a removed note, whose
    // level falls by a quarter from 100 to 75.
    to->count = 0;
    EXPECT_EQ(lerpNote(*from, *to, 0, 0.25f).level, 75);
}

TEST(ComposeMorph, AChangeMidMorphStartsFromTheHalfMorphedPicture) {
    auto p = newSong();
    putNote(*p, 1, 0, 40);
    auto c = std::make_unique<ComposeSnapshot>();
    c->track = 1;
    auto d = std::make_unique<Display>();
    State s;
    s.project = p.get();
    s.compose = c.get();
    s.clock = 10;
    d->updateComposer(s);
    EXPECT_TRUE(d->composerActive());
    EXPECT_FLOAT_EQ(d->composerProgress(), 1.0f);  // the first scope shows without a morph
    EXPECT_EQ(d->composerFrom().notes[0].pitch, 40 * 256);

    // Same step and same slot, so this replaces pitch 40 instead of adding a second note, and
    // index 0 stays comparable in both frames.
    putNote(*p, 1, 0, 80);
    s.clock = 11;
    d->updateComposer(s);
    EXPECT_FLOAT_EQ(d->composerProgress(), 0.0f);
    EXPECT_EQ(d->composerFrom().notes[0].pitch, 40 * 256);
    EXPECT_EQ(d->composerTo().notes[0].pitch, 80 * 256);

    // A morph lasts 0.23 seconds of State clock. Progress is the plain fraction of that time; the
    // easing is applied when the notes are blended.
    s.clock = 11 + 0.23 * 0.5;
    d->updateComposer(s);
    EXPECT_NEAR(d->composerProgress(), 0.5f, 1e-4);

    putNote(*p, 1, 0, 20);
    // The clock stays put, so the picture caught as the new start is still the one at progress
    // 0.5: 40 + 0.875 * 40 = 75. Starting again from 40 or from 80 would show as a jump, and both
    // strict bounds below rule that out.
    s.clock = 11 + 0.23 * 0.5;
    d->updateComposer(s);
    const int shown = d->composerFrom().notes[0].pitch / 256;
    EXPECT_GT(shown, 40);  // e = 1 - 0.5^3 = 0.875 of the way from 40 to 80
    EXPECT_LT(shown, 80);
    EXPECT_EQ(d->composerTo().notes[0].pitch, 20 * 256);

    s.compose = nullptr;
    d->updateComposer(s);
    EXPECT_FALSE(d->composerActive());
}

TEST(ComposeMorph, AClockThatIsNotANumberShowsTheNewScopeAtOnce) {
    auto p = newSong();
    auto c = std::make_unique<ComposeSnapshot>();
    c->track = 1;
    auto d = std::make_unique<Display>();
    State s;
    s.project = p.get();
    s.compose = c.get();
    // The first scope appears without a morph anyway, so this empty one has to be shown first for
    // the note below to count as a change.
    d->updateComposer(s);
    putNote(*p, 1, 0, 50);
    s.clock = std::nan("");
    d->updateComposer(s);
    EXPECT_FLOAT_EQ(d->composerProgress(), 1.0f);
    EXPECT_EQ(d->composerFrom().count, 1);
}

TEST(ComposeActivity, ASoundingNoteRisesAndAMutedTrackStaysDark) {
    auto p = newSong();
    putNote(*p, 1, 0, 60, 100, 4 * 256);
    auto t = std::make_unique<Telemetry>();
    auto c = std::make_unique<ComposeSnapshot>();
    c->track = 1;
    t->playing = true;
    t->step = 1;
    t->stepPhase = 0;
    t->transportStep = 1;
    State s;
    s.project = p.get();
    s.telemetry = t.get();
    s.compose = c.get();
    // Built to match the note in the song: four of sixteen steps give a span of 16383. With the
    // transport at step 1, a quarter of the note has passed and it is still held.
    OrbitNote note{0, static_cast<std::uint16_t>(4 * 65535 / 16), 60 * 256, 100, 1};
    bool held = false;
    const float level = noteActivity(s, note, &held);
    EXPECT_GT(level, 0.3f);
    EXPECT_TRUE(held);
    p->tracks[1].mute = true;
    EXPECT_EQ(noteActivity(s, note), 0.0f);
    // Unmuted again so that the stopped transport alone accounts for the last zero.
    p->tracks[1].mute = false;
    t->playing = false;
    EXPECT_EQ(noteActivity(s, note), 0.0f);
}

TEST(ComposePlayhead, NeedsAPlayingOrPausedTransportOnTheScopePattern) {
    auto p = newSong();
    auto t = std::make_unique<Telemetry>();
    auto c = std::make_unique<ComposeSnapshot>();
    c->track = 1;
    State s;
    s.project = p.get();
    s.telemetry = t.get();
    s.compose = c.get();
    t->step = 4;
    t->stepPhase = 0.5;
    EXPECT_EQ(scopePlayhead(s), -1.0f);
    t->paused = true;
    // Step plus phase over the loop length: 4.5 / 16 = 0.28125. The value -1 stands for no
    // playhead, since 0 is a real position at the loop's start.
    EXPECT_FLOAT_EQ(scopePlayhead(s), (4 + 0.5f) / 16);
    t->paused = false;
    t->playing = true;
    t->countIn = 2;
    EXPECT_EQ(scopePlayhead(s), -1.0f);
    t->countIn = 0;
    t->step = 40;  // no Clip there
    EXPECT_EQ(scopePlayhead(s), -1.0f);
    // Back on a step that has a clip, so the broken phase is the one thing left to refuse.
    t->step = 4;
    t->stepPhase = std::nan("");
    EXPECT_EQ(scopePlayhead(s), -1.0f);
}

}  // namespace compose_page_test
}  // namespace kelvo::display
