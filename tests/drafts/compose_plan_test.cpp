/*
 * Checks the planning steps that come before any note is written: the form, the choice of groove,
 * the harmony and the move into another key. Form, groove and idea choices are tested as plain
 * calculations from numbers. The harmony tests first build a Project and a Timeline, because
 * chords are read from the notes that sound and made up when there are none. Expected values are
 * worked out by hand or recomputed from the same hash, so a change to the hash or to the order of
 * the choices shows up here.
 */
#include "drafts/compose_plan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "compose_fixture.h"
#include "drafts/compose_options.h"

namespace kelvo::compose {
namespace compose_plan_test {

using test::note;
using test::put;
using test::song;

// Spells a form as text so that a whole plan fits in one comparison. Part 0 becomes A, part 1 B,
// and a varied section gets an apostrophe.
std::string parts(const FormPlan& f) {
    std::string s;
    for (int i = 0; i < f.count; ++i) {
        if (i) s += ' ';
        s += char('A' + f.sections[std::size_t(i)].part);
        if (f.sections[std::size_t(i)].prime) s += '\'';
    }
    return s;
}

// A length of 16 or 24 is split into two halves, longer ones into sections of 16 Steps, and 4
// Steps stay one section. All calls reuse one FormPlan, which finally goes from eight sections
// back to one, so nothing may linger from the call before.
TEST(ComposePlan, FormsBySectionCount) {
    auto f = std::make_unique<FormPlan>();
    planForm(*f, 16, 3);
    EXPECT_EQ(f->sectionSteps, 8);
    EXPECT_EQ(parts(*f), "A A'");
    EXPECT_TRUE(f->sections[1].phraseEnd && f->sections[1].last);
    planForm(*f, 24, 1);
    EXPECT_EQ(f->sectionSteps, 12);
    EXPECT_EQ(f->count, 2);
    planForm(*f, 48, 3);
    EXPECT_EQ(f->sectionSteps, 16);
    EXPECT_EQ(parts(*f), "A A' B");
    EXPECT_TRUE(f->sections[2].phraseEnd);
    planForm(*f, 64, 0);
    EXPECT_EQ(parts(*f), "A A' A B");
    EXPECT_TRUE(f->sections[3].phraseEnd);
    // A phrase ends on every fourth section and on the last one. In a form of four, the third
    // section is therefore not an end.
    EXPECT_FALSE(f->sections[2].phraseEnd);
    planForm(*f, 128, 1);
    EXPECT_EQ(parts(*f), "A B A B' A C A C'");
    EXPECT_TRUE(f->sections[3].phraseEnd && f->sections[7].phraseEnd && f->sections[7].last);
    planForm(*f, 4, 0);
    EXPECT_EQ(f->sectionSteps, 4);
    EXPECT_EQ(parts(*f), "A");
    EXPECT_EQ(f->sectionOf(3), 0);
}

TEST(ComposePlan, GrooveCandidatesByTempoSwingAndGuess) {
    using enum Groove;
    // Turns up to four groove names into the integer array that grooveCandidates returns. The
    // index is not checked, so a fifth name would write past the end.
    auto as = [](std::initializer_list<Groove> g) {
        std::array<int, 4> a{};
        int i = 0;
        for (Groove x : g) a[std::size_t(i++)] = int(x);
        return a;
    };
    EXPECT_EQ(grooveCandidates(0, false, 150, 0.6f), as({TRAP, STRAIGHT, BROKEN, FOUR_ON_THE_FLOOR}));
    EXPECT_EQ(grooveCandidates(0, false, 90, 0.57f), as({BOOM_BAP, SHUFFLE, HALF_TIME, LATIN}));
    // A little more swing replaces LATIN with a second SHUFFLE, so the four candidates need not
    // all differ.
    EXPECT_EQ(grooveCandidates(0, false, 90, 0.6f), as({BOOM_BAP, SHUFFLE, HALF_TIME, SHUFFLE}));
    // When the flag is true, the guessed groove comes first and the list for the tempo follows
    // without repeating it. At tempo 100 that list is STRAIGHT, FUNK, LATIN, BOOM_BAP: a LATIN
    // guess just moves to the front, while TRAP is new and pushes BOOM_BAP off the end.
    EXPECT_EQ(grooveCandidates(int(LATIN), true, 100, 0.5f), as({LATIN, STRAIGHT, FUNK, BOOM_BAP}));
    EXPECT_EQ(grooveCandidates(int(TRAP), true, 100, 0.5f), as({TRAP, STRAIGHT, FUNK, LATIN}));
    EXPECT_EQ(grooveCandidates(int(STRAIGHT), true, 100, 0.5f), as({STRAIGHT, FUNK, LATIN, BOOM_BAP}));
    EXPECT_EQ(grooveCandidates(0, false, 160, 0.5f), as({DOUBLE_TIME, HALF_TIME, BROKEN, TRAP}));
    EXPECT_EQ(grooveCandidates(0, false, 120, 0.5f), as({FOUR_ON_THE_FLOOR, BROKEN, FUNK, STRAIGHT}));
}

// The idea value runs through 48 places in blocks of 16, and odd blocks run backwards. Place 15 (c
// = 15) is thus followed by place 16 (also c = 15), so only the block changes at the border. For
// 0.5, c = 7 lies in quarter 7 / 4 = 1, which is the number added to the hash for the groove.
TEST(ComposePlan, IdeaChoicesRunAcrossTheBlocks) {
    // idea 0.5: n 24, block 1, c 15 - 8 = 7; the picks then follow the seed's hash.
    for (std::uint32_t seed : {1u, 2u, 99u}) {
        // Different bits of one hash shift each pick. The additions may wrap at 32 bits without
        // changing the remainder, because 2^32 is divisible by 4.
        const std::uint32_t h = mix(seed, salt(78), 0, 0);
        const IdeaChoices c = ideaChoices(seed, 0.5f);
        EXPECT_EQ(c.grooveCandidate, int((1 + h) % 4));
        EXPECT_EQ(c.sub, int((0 + (h >> 3)) % 4));  // c mod 4 = 3 in an odd quarter reads 0
        EXPECT_EQ(c.formPick, int((1 + (h >> 6)) % 4));
    }
    // 48 * 1.0 would be place 48, one past the end, hence the cap. Block 2 is even and runs
    // forwards, so c is 15 and the quarter 15 / 4 = 3.
    const IdeaChoices end = ideaChoices(5, 1.0f);  // n capped at 47: block 2, c 15
    const std::uint32_t h = mix(5, salt(78), 0, 0);
    EXPECT_EQ(end.formPick, int((2 + (h >> 6)) % 4));
    EXPECT_EQ(end.grooveCandidate, int((3 + h) % 4));
}

TEST(ComposePlan, ChordTones) {
    // A MINOR degree 0: A C E G.
    const auto am = chordTones(9, Scale::MINOR, 0);
    EXPECT_EQ(am[0] % 12, 9);
    EXPECT_EQ(am[1] % 12, 0);
    EXPECT_EQ(am[2] % 12, 4);
    EXPECT_EQ(am[3] % 12, 7);
    // C MAJOR PENTATONIC degree 1 (D): of D+3, D+4 and D+5 only G is in the scale; the fifth A; the seventh C.
    const auto d = chordTones(0, Scale::MAJOR_PENTATONIC, 1);
    // The tones come as root, third, fifth and seventh, and are not folded into one octave: the C
    // above D is 12, not 0. When neither third is in the scale, the fourth takes its place.
    EXPECT_EQ(d[0], 2);
    EXPECT_EQ(d[1], 7);
    EXPECT_EQ(d[2], 9);
    EXPECT_EQ(d[3], 12);
}

// Keeps the inputs together with the finished plan, so a test can go on reading them after
// harmonyOf returns.
struct Harmony {
    std::unique_ptr<Project> p;
    std::unique_ptr<Scope> scope = std::make_unique<Scope>();
    std::unique_ptr<Timeline> t = std::make_unique<Timeline>();
    std::unique_ptr<FormPlan> form = std::make_unique<FormPlan>();
    std::unique_ptr<HarmonyPlan> plan = std::make_unique<HarmonyPlan>();
};

Harmony harmonyOf(std::unique_ptr<Project> p, int pattern, float density, KeyGuess key) {
    Harmony h;
    h.p = std::move(p);
    h.scope->kind = 2;
    h.scope->pattern = pattern;
    h.scope->trackMask = 1;
    // harmonyOf returns a value, so a fatal ASSERT cannot be used here. The Timeline must be built
    // first because the form takes its length from it.
    EXPECT_TRUE(buildTimeline(*h.p, *h.scope, *h.t));
    planForm(*h.form, h.t->length, 0);
    planHarmony(*h.plan, *h.p, *h.t, key, 1, 1, 0, *h.form, density);
    return h;
}

TEST(ComposePlan, HarmonyReadFromTheNotes) {
    auto p = song("M");
    const int pattern = addLoop(*p, 0, 32, 0, 0);
    // Only beat 0 sounds (2 Steps long): every other beat copies it, so no chord changes.
    for (int pitch : {57, 60, 64}) put(*p, 0, pattern, 0, note(pitch, 100, 2));
    Harmony h = harmonyOf(std::move(p), pattern, 0, {.root = 9, .scale = Scale::MINOR});
    EXPECT_TRUE(h.plan->heard);
    // There is one chord per beat, so 32 Steps give 8. With no change among them, the chord
    // spacing is the whole length.
    EXPECT_EQ(h.plan->count, 8);
    EXPECT_EQ(h.plan->chordSteps, 32);
    EXPECT_EQ(h.plan->at(20).degree, 0);
    EXPECT_EQ(h.plan->at(20).root, 9);

    // A MINOR then F major every 8 Steps: four changes over 32 Steps.
    auto q = song("M");
    const int qp = addLoop(*q, 0, 32, 0, 0);
    constexpr int am[] = {57, 60, 64}, f[] = {53, 57, 60};
    // Steps 0 and 16 get A minor, 8 and 24 get F major. Each chord lasts 8 Steps, so every beat
    // has notes to read.
    for (int s = 0; s < 32; s += 8)
        for (int i = 0; i < 3; ++i) put(*q, 0, qp, s, note(s % 16 == 0 ? am[i] : f[i], 100, 8));
    Harmony g = harmonyOf(std::move(q), qp, 0, {.root = 9, .scale = Scale::MINOR});
    EXPECT_EQ(g.plan->at(0).degree, 0);
    EXPECT_EQ(g.plan->at(8).degree, 5);  // F is degree 5 of A MINOR
    EXPECT_EQ(g.plan->chordSteps, 8);    // 32 / 3 changes = 10, down to a multiple of 4
}

TEST(ComposePlan, MadeProgressionsFollowTheLengthAndDensity) {
    // Each row is a length, a density and the chord spacing expected from them. At 64 Steps a high
    // density gives 8 and a low one 32, while the same low density over 48 Steps gives 16.
    for (auto [length, density, steps] :
         {std::tuple{16, 0.0f, 8}, {32, 0.0f, 16}, {64, 0.6f, 8}, {64, -0.6f, 32}, {48, -0.6f, 16}}) {
        auto p = song("M");
        const int pattern = addLoop(*p, 0, length, 0, 0);
        Harmony h = harmonyOf(std::move(p), pattern, density, {.root = 0, .scale = Scale::MAJOR});
        EXPECT_FALSE(h.plan->heard);
        EXPECT_EQ(h.plan->chordSteps, steps) << length << " " << density;
        EXPECT_EQ(h.plan->count, length / 4);
        for (int k = 0; k < h.plan->count; ++k) {
            const auto& c = h.plan->chords[std::size_t(k)];
            EXPECT_EQ(c.root, pitchClass(scaleInterval(Scale::MAJOR, c.degree)));
            // Tones and colour are masks with one bit per pitch class. The root must be among the
            // tones, and colour may add notes but must contain all of the tones.
            EXPECT_TRUE(c.tones >> c.root & 1);
            EXPECT_EQ(c.colour & c.tones, c.tones);
        }
    }
}

// A note of the old scale keeps its degree: E is degree 4 of A MINOR and becomes G, degree 4 of C
// MAJOR. A note outside the scale has no degree and moves by the distance between the roots, here
// 58 + 3 = 61.
TEST(ComposePlan, IntoKeyMovesByDegree) {
    auto p = song("MD");
    const int pattern = addLoop(*p, 0, 16, 0, 0);
    put(*p, 0, pattern, 0, note(57));  // A, degree 0 of A MINOR
    put(*p, 0, pattern, 2, note(58));  // B-flat, outside A MINOR
    put(*p, 0, pattern, 4, note(64));  // E, degree 4
    auto o = std::make_unique<SmartOptions>();
    o->scope.kind = 2;
    o->scope.track = 0;
    o->scope.pattern = pattern;
    o->scope.trackMask = 1;
    auto t = std::make_unique<Timeline>();
    ASSERT_TRUE(buildTimeline(*p, o->scope, *t));
    intoKey(*p, *t, *o, 1, {.root = 9, .scale = Scale::MINOR}, {.root = 0, .scale = Scale::MAJOR});
    // The notes are read back through the Timeline that was built before the move, so it has to
    // show the new pitches.
    EXPECT_EQ(timelineStep(*p, *t, 0, 0).notes[0].pitch, 60);  // C, nearest A + 3
    EXPECT_EQ(timelineStep(*p, *t, 0, 2).notes[0].pitch, 61);  // C-sharp: + 3
    EXPECT_EQ(timelineStep(*p, *t, 0, 4).notes[0].pitch, 67);  // G
}

}  // namespace compose_plan_test
}  // namespace kelvo::compose
