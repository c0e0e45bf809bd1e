#include "drafts/key.h"

#include <gtest/gtest.h>

#include <memory>

#include "compose_fixture.h"

namespace kelvo::compose {
namespace key_test {

using test::note;
using test::put;
using test::song;

struct Read {
    std::unique_ptr<Scope> scope = std::make_unique<Scope>();
    std::unique_ptr<Timeline> timeline = std::make_unique<Timeline>();
};

// A kind-3 Scope over Track 0's Pattern with every Track heard.
Read readOf(const Project& p, int pattern) {
    Read r;
    r.scope->kind = 3;
    r.scope->track = 0;
    r.scope->pattern = pattern;
    r.scope->trackMask = activeMask(p);
    EXPECT_TRUE(buildTimeline(p, *r.scope, *r.timeline));
    return r;
}

TEST(KeyGuess, DrumsOnlyAnswerTheHints) {
    auto p = song("D");
    const int pattern = addLoop(*p, 0, 16, 0, 0);
    put(*p, 0, pattern, 0, note(0));
    Read r = readOf(*p, pattern);
    const KeyGuess g = guessKey(*p, *r.timeline, 1, -1, Scale::AUTO);
    EXPECT_EQ(g.root, 0);
    EXPECT_EQ(g.scale, Scale::MINOR);
    EXPECT_EQ(g.confidence, 0);
    const KeyGuess hinted = guessKey(*p, *r.timeline, 1, 7, Scale::DORIAN);
    EXPECT_EQ(hinted.root, 7);
    EXPECT_EQ(hinted.scale, Scale::DORIAN);
    const ProjectKey k = projectKey(*p, 0, pattern, 0);
    EXPECT_TRUE(k.guessed);
    EXPECT_FALSE(k.off);
    EXPECT_EQ(k.root, 0);
    EXPECT_EQ(k.scale, std::uint8_t(Scale::MINOR));
}

TEST(KeyGuess, TheRootsOwnWeightPicksAmongRelativeScales) {
    auto p = song("M");
    const int pattern = addLoop(*p, 0, 16, 0, 0);
    // C, E and G equally long and loud, each once on a beat and once off it.
    const int pitches[] = {60, 64, 67};
    for (int i = 0; i < 3; ++i) {
        put(*p, 0, pattern, 4 * i, note(pitches[i]));
        put(*p, 0, pattern, 4 * i + 1, note(pitches[i]));
    }
    Read r = readOf(*p, pattern);
    const KeyGuess g = guessKey(*p, *r.timeline, 1, -1, Scale::AUTO);
    EXPECT_EQ(g.root, 0);
    EXPECT_EQ(g.scale, Scale::MAJOR);
    // A MAJOR hint compares the twelve roots of MAJOR only; a root hint of A the Scales on A only.
    EXPECT_EQ(guessKey(*p, *r.timeline, 1, -1, Scale::MAJOR).scale, Scale::MAJOR);
    const KeyGuess onA = guessKey(*p, *r.timeline, 1, 9, Scale::AUTO);
    EXPECT_EQ(onA.root, 9);
    EXPECT_EQ(onA.scale, Scale::MINOR);
}

TEST(KeyGuess, ConfidenceWithBothHintsIsTheInScaleShare) {
    auto p = song("M");
    const int pattern = addLoop(*p, 0, 16, 0, 0);
    put(*p, 0, pattern, 0, note(60));
    put(*p, 0, pattern, 0, note(61));  // outside C MAJOR, same weight
    Read r = readOf(*p, pattern);
    EXPECT_FLOAT_EQ(guessKey(*p, *r.timeline, 1, 0, Scale::MAJOR).confidence, 0.5f);
}

TEST(KeyGuess, FewNotesLowerTheConfidence) {
    // C on the beats and E off them: C MAJOR wins, C MIXOLYDIAN runs up by its penalty alone, so the lead is in
    // proportion to the total weight and only the scaling by the total below 12 tells them apart.
    auto few = song("M");
    const int a = addLoop(*few, 0, 16, 0, 0);
    put(*few, 0, a, 0, note(60, 127, 1));
    put(*few, 0, a, 2, note(64, 127, 1));
    auto many = song("M");
    const int b = addLoop(*many, 0, 16, 0, 0);
    for (int s = 0; s < 16; s += 4) {
        put(*many, 0, b, s, note(60, 127, 1));
        put(*many, 0, b, s + 2, note(64, 127, 1));
    }
    Read rf = readOf(*few, a), rm = readOf(*many, b);
    const KeyGuess gf = guessKey(*few, *rf.timeline, 1, -1, Scale::AUTO);
    const KeyGuess gm = guessKey(*many, *rm.timeline, 1, -1, Scale::AUTO);
    EXPECT_EQ(gf.root, 0);
    EXPECT_EQ(gf.scale, Scale::MAJOR);
    EXPECT_GT(gm.confidence, 0);
    // A note off the beat weighs (1 + 0.4) × (1 + 0.3) = 1.82, on the beat 1.35 times that: the few
    // weigh 4.277 in all, the many four times as much.
    EXPECT_NEAR(gf.confidence, gm.confidence * 2.35f * 1.82f / 12, 1e-4);
}

TEST(KeyGuess, TheMaskAndTheClipsDecideWhatIsHeard) {
    auto p = song("MM");
    const int own = addLoop(*p, 0, 16, 0, 0);
    const int other = addLoop(*p, 1, 16, 0, 0);
    for (int s = 0; s < 16; s += 2) put(*p, 1, other, s, note(s % 4 ? 66 : 62));  // D and F#
    put(*p, 1, other, 0, note(57));
    Read r = readOf(*p, own);
    EXPECT_EQ(guessKey(*p, *r.timeline, 0b10, -1, Scale::AUTO).root, 2);  // D
    EXPECT_EQ(guessKey(*p, *r.timeline, 0b01, -1, Scale::AUTO).confidence, 0);
}

TEST(ProjectKey, SetOffAndAuto) {
    auto p = song("M");
    const int pattern = addLoop(*p, 0, 16, 0, 0);
    p->keyRoot = 1;
    ProjectKey k = projectKey(*p, 0, pattern, 0);
    EXPECT_TRUE(k.off);
    EXPECT_EQ(k.scale, std::uint8_t(Scale::MINOR));
    p->keyRoot = 4;  // D
    p->keyScale = 12;
    k = projectKey(*p, 0, pattern, 0);
    EXPECT_FALSE(k.off || k.guessed);
    EXPECT_EQ(k.root, 2);
    EXPECT_EQ(k.scale, std::uint8_t(Scale::MAJOR_PENTATONIC));
    p->keyScale = 2;
    EXPECT_EQ(projectKey(*p, 0, pattern, 0).scale, std::uint8_t(Scale::DORIAN));
    p->keyRoot = 0;
    for (int s = 0; s < 16; s += 2) put(*p, 0, pattern, s, note(s % 4 ? 71 : 67));  // G and B
    put(*p, 0, pattern, 1, note(62));
    k = projectKey(*p, 0, pattern, 0);
    EXPECT_TRUE(k.guessed);
    EXPECT_EQ(k.root, 7);
    EXPECT_EQ(k.scale, std::uint8_t(Scale::MAJOR));
    // A Pattern that does not exist cannot be read.
    k = projectKey(*p, 0, 42, 0);
    EXPECT_TRUE(k.guessed);
    EXPECT_EQ(k.root, 0);
    EXPECT_EQ(k.scale, std::uint8_t(Scale::MINOR));
}

TEST(GrooveGuess, ProfilesAndTheirTemplates) {
    auto p = song("DM");
    const int pattern = addLoop(*p, 0, 16, 0, 0);
    Read empty = readOf(*p, pattern);
    bool drums = true;
    EXPECT_EQ(guessGroove(*p, *empty.timeline, 120, drums), 0);
    EXPECT_FALSE(drums);

    // Kick on every beat, claps on 4 and 12, hats on the offbeats.
    for (int s = 0; s < 16; s += 4) put(*p, 0, pattern, s, note(0, 110));
    for (int s : {4, 12}) {
        Step st = stepAt(*p, 0, pattern, s);
        st.notes[4] = note(4, 110);  // Pad 4 is a CLAP
        setStep(*p, 0, pattern, s, st);
    }
    for (int s = 2; s < 16; s += 4) {
        Step st = stepAt(*p, 0, pattern, s);
        st.notes[2] = note(2, 90);  // Pad 2 is a CLOSED HAT
        setStep(*p, 0, pattern, s, st);
    }
    Read four = readOf(*p, pattern);
    EXPECT_EQ(guessGroove(*p, *four.timeline, 124, drums), std::uint8_t(Groove::FOUR_ON_THE_FLOOR));
    EXPECT_TRUE(drums);
}

TEST(GrooveGuess, TomsAloneCountNothing) {
    auto p = song("D");
    const int pattern = addLoop(*p, 0, 16, 0, 0);
    for (int pad = 0; pad < kPadCount; ++pad) p->tracks[0].drumModel[std::size_t(pad)] = kModelTom;
    put(*p, 0, pattern, 0, note(0));
    put(*p, 0, pattern, 6, note(0));
    Read r = readOf(*p, pattern);
    bool drums = false;
    EXPECT_EQ(guessGroove(*p, *r.timeline, 120, drums), 0);
    EXPECT_TRUE(drums);
}

TEST(GrooveGuess, DoubleTimeAtAFastTempo) {
    auto p = song("D");
    const int pattern = addLoop(*p, 0, 16, 0, 0);
    // Kick on 0 and 10, snare backbeats on 4 and 12, hats on every even Step: DOUBLE-TIME's shape.
    for (int s = 0; s < 16; ++s) {
        Step st;
        if (s == 0 || s == 10) st.notes[0] = note(0, 110);
        if (s == 4 || s == 12) st.notes[1] = note(1, 110);
        if (s % 2 == 0) st.notes[2] = note(2, 90);
        setStep(*p, 0, pattern, s, st);
    }
    Read r = readOf(*p, pattern);
    bool drums = false;
    EXPECT_EQ(guessGroove(*p, *r.timeline, 170, drums), std::uint8_t(Groove::DOUBLE_TIME));
}

TEST(RoleGuess, FromTheNotes) {
    auto p = song("DMMMMM");
    int patterns[6];
    for (int t = 0; t < 6; ++t) patterns[t] = addLoop(*p, t, 16, 0, 0);
    for (int s = 0; s < 16; s += 4) put(*p, 1, patterns[1], s, note(36, 100, 2));  // low single notes
    for (int s = 0; s < 16; s += 8)
        for (int pitch : {60, 64, 67}) put(*p, 2, patterns[2], s, note(pitch, 90, 8));  // long chords
    for (int s = 0; s < 16; s += 4)
        for (int pitch : {60, 64, 67}) put(*p, 3, patterns[3], s, note(pitch, 90, 1));  // stabs
    for (int s = 0; s < 16; ++s) put(*p, 4, patterns[4], s, note(72 + s % 3, 90, 1));   // busy and high
    for (int s = 0; s < 16; s += 4) put(*p, 5, patterns[5], s, note(70, 90, 2));        // sparse melody
    Read r = readOf(*p, patterns[0]);
    std::uint8_t low = 0, high = 0, density = 0;
    EXPECT_EQ(guessRole(*p, *r.timeline, 0, low, high, density), Role::DRUMS);
    EXPECT_EQ(guessRole(*p, *r.timeline, 1, low, high, density), Role::BASS);
    EXPECT_EQ(low, 36);
    EXPECT_EQ(high, 36);
    EXPECT_EQ(density, 4);
    EXPECT_EQ(guessRole(*p, *r.timeline, 2, low, high, density), Role::PAD);
    EXPECT_EQ(guessRole(*p, *r.timeline, 3, low, high, density), Role::CHORDS);
    EXPECT_EQ(guessRole(*p, *r.timeline, 4, low, high, density), Role::ARP);
    EXPECT_EQ(density, 16);
    EXPECT_EQ(guessRole(*p, *r.timeline, 5, low, high, density), Role::LEAD);
}

TEST(RoleGuess, WithoutNotesByTrackOrder) {
    auto p = song("DMMMMMMM");
    const int pattern = addLoop(*p, 0, 16, 0, 0);
    p->tracks[2].voiceMode = 1;  // the first mono Track plays the bass
    Read r = readOf(*p, pattern);
    std::uint8_t low = 9, high = 9, density = 9;
    const Role expected[] = {Role::DRUMS, Role::CHORDS, Role::BASS,   Role::LEAD,
                             Role::PAD,   Role::ARP,    Role::CHORDS, Role::LEAD};
    for (int t = 0; t < 8; ++t) EXPECT_EQ(guessRole(*p, *r.timeline, t, low, high, density), expected[t]) << t;
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(density, 0);
    // Right after the mono Track with no melodic Track before it: LEAD when mono itself.
    auto q = song("MMM");
    const int qp = addLoop(*q, 0, 16, 0, 0);
    q->tracks[0].voiceMode = 2;
    Read rq = readOf(*q, qp);
    EXPECT_EQ(guessRole(*q, *rq.timeline, 1, low, high, density), Role::CHORDS);
    q->tracks[1].voiceMode = 1;
    EXPECT_EQ(guessRole(*q, *rq.timeline, 1, low, high, density), Role::LEAD);
}

TEST(Analyze, NothingToReadAndAShortScope) {
    auto p = song("DM");
    auto scope = std::make_unique<Scope>();
    scope->kind = 2;
    scope->track = 1;
    scope->pattern = 3;  // missing
    Analysis a = analyze(*p, *scope, -1, Scale::AUTO);
    EXPECT_EQ(a.length, 16);
    EXPECT_EQ(a.scale, 2);
    EXPECT_EQ(a.chordSteps, 16);
    EXPECT_EQ(a.roles[0], Role::DRUMS);  // the defaults: every Role 0

    scope->pattern = addLoop(*p, 1, 16, 0, 0);
    a = analyze(*p, *scope, -1, Scale::AUTO);
    EXPECT_EQ(a.length, 16);
    EXPECT_EQ(a.chordSteps, 8);  // a made progression on a short Scope
    EXPECT_FALSE(a.drums);
    EXPECT_EQ(a.roles[1], Role::CHORDS);
}

TEST(Analyze, ReadsKeyChordsAndRoles) {
    auto p = song("M");
    const int pattern = addLoop(*p, 0, 16, 0, 0);
    for (int pitch : {57, 60, 64}) put(*p, 0, pattern, 0, note(pitch, 100, 16));  // A minor held
    auto scope = std::make_unique<Scope>();
    scope->kind = 2;
    scope->pattern = pattern;
    scope->trackMask = 1;
    const Analysis a = analyze(*p, *scope, -1, Scale::AUTO);
    EXPECT_EQ(a.root, 9);
    EXPECT_EQ(a.scale, int(Scale::MINOR));
    EXPECT_EQ(a.chordSteps, 16);  // one chord heard throughout
    EXPECT_EQ(a.roles[0], Role::PAD);
    EXPECT_EQ(a.lowest[0], 57);
    EXPECT_EQ(a.highest[0], 64);
    EXPECT_EQ(a.density[0], 1);
}

}  // namespace key_test
}  // namespace kelvo::compose
