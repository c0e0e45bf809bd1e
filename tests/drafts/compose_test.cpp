/*
 * Builds small songs with the fixture helpers, runs make on them and reads the destination Project
 * back Step by Step. Source, destination and options are separate heap objects, and a destination
 * is often reused between calls without a reset, so make has to leave nothing behind from the call
 * before. Seeds decide much of the outcome: tests either loop over several and expect the same
 * rule for each, or advance the seed until ideaChoices gives the pick they need. Some tests call
 * the planning functions themselves to work out what make should have written. Lengths are counted
 * in 256ths of a Step.
 */
#include "drafts/compose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "compose_fixture.h"
#include "drafts/compose_draft.h"
#include "drafts/compose_plan.h"
#include "drafts/key.h"

namespace kelvo::compose {
namespace compose_test {

using test::countNotes;
using test::note;
using test::put;
using test::song;

// The options for a Scope of kind 2 (or 3) on one Track's Pattern.
std::unique_ptr<SmartOptions> optionsOn(int track, int pattern, int kind = 2, std::uint16_t mask = 0) {
    // Fields not set here keep the defaults of SmartOptions, and tests change only what they are
    // about.
    auto o = std::make_unique<SmartOptions>();
    o->scope.kind = std::uint8_t(kind);
    o->scope.track = track;
    o->scope.pattern = pattern;
    o->scope.origin = 0;
    // A mask of 0 stands for the given Track alone, so Track 1 gives 0b10. A truly empty mask has
    // to be set on the result afterwards, as the refusal test does.
    o->scope.trackMask = mask ? mask : std::uint16_t(1u << track);
    return o;
}

// The comparison covers every byte, including unused array entries, so leftovers from an earlier
// idea count as a difference even when the songs would sound alike.
bool sameProject(const Project& a, const Project& b) { return std::memcmp(&a, &b, sizeof(Project)) == 0; }

// The sounding Notes of a Track's Pattern.
void eachNote(const Project& p, int track, int pattern, const std::function<void(int step, int slot, const Note&)>& f) {
    // The range is half-open, first up to but not including second, and indexes the Project's
    // shared notes array. A velocity of 0 marks an empty slot and is passed over.
    const Range r = patternNotes(p, track, pattern);
    for (int i = r.first; i < r.second; ++i)
        if (p.notes[std::size_t(i)].note.velocity > 0)
            f(p.notes[std::size_t(i)].step, p.notes[std::size_t(i)].slot, p.notes[std::size_t(i)].note);
}

// Each case breaks options that are otherwise valid. The last one breaks two at once, the key and
// a role, and expects the key's message, which pins the order of the checks.
TEST(ComposeOptions, RefusalsInOrder) {
    auto p = song("DM");
    const int pattern = addLoop(*p, 1, 16, 0, 0);
    auto d = std::make_unique<Project>(*p);
    put(*d, 1, pattern, 5, note(99));  // the destination must stay as it is on a refusal
    // This snapshot already holds the extra Note, so a refusal that cleared the destination or
    // copied the source over it would show.
    auto before = std::make_unique<Project>(*d);
    struct Case {
        std::function<void(SmartOptions&)> change;
        const char* error;
    };
    // Comparisons with NaN are false, so a check written as "below 0 or above 1" would let it
    // through; these cases demand that it is refused.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {[](SmartOptions& o) { o.root = -2; }, "Invalid key"},
        {[](SmartOptions& o) { o.scale = 12; }, "Invalid key"},
        {[](SmartOptions& o) { o.amount = 1.0000001f; }, "Idea and amount must be between zero and one"},
        {[nan](SmartOptions& o) { o.idea = nan; }, "Idea and amount must be between zero and one"},
        {[](SmartOptions& o) { o.groove = 1.01f; }, "Groove and complexity must be between minus one and one"},
        {[nan](SmartOptions& o) { o.complexity = nan; }, "Groove and complexity must be between minus one and one"},
        {[](SmartOptions& o) { o.roles[9] = 6; }, "Invalid role"},
        {[](SmartOptions& o) { o.scope.kind = 4; }, "Invalid scope"},
        {[](SmartOptions& o) { o.scope.pattern = 7; }, "Invalid scope pattern or range"},
        {[](SmartOptions& o) {
             o.scope.kind = 0;
             o.scope.trackMask = 0;
         },
         "Select one or more tracks or notes"},
        {[](SmartOptions& o) {
             o.root = 12;
             o.roles[0] = 7;
         },
         "Invalid key"},
    };
    for (const Case& c : cases) {
        // New options for each case keep one broken value from hiding the next.
        auto o = optionsOn(1, pattern);
        c.change(*o);
        const SmartResult r = make(*p, *d, *o);
        EXPECT_FALSE(r.valid) << c.error;
        ASSERT_NE(r.error, nullptr) << c.error;
        EXPECT_STREQ(r.error, c.error);
        EXPECT_TRUE(sameProject(*d, *before)) << c.error;
    }
    auto o = optionsOn(1, pattern);
    EXPECT_STREQ(make(*p, *p, *o).error, "Source and destination must be separate");
}

TEST(ComposeOptions, EdgeValuesAccepted) {
    auto p = song("DM");
    const int pattern = addLoop(*p, 1, 16, 0, 0);
    auto d = std::make_unique<Project>();
    // These are the outer ends of the accepted ranges. Negative zero compares equal to zero and so
    // counts as inside, and a role of 255 is accepted although 6 and 7 are refused.
    for (auto change :
         std::initializer_list<std::function<void(SmartOptions&)>>{[](SmartOptions& o) { o.amount = -0.0f; },
                                                                   [](SmartOptions& o) {
                                                                       o.groove = -1;
                                                                       o.complexity = 1;
                                                                   },
                                                                   [](SmartOptions& o) {
                                                                       o.root = 11;
                                                                       o.scale = 11;
                                                                   },
                                                                   [](SmartOptions& o) { o.roles.fill(255); }}) {
        auto o = optionsOn(1, pattern);
        change(*o);
        const SmartResult r = make(*p, *d, *o);
        EXPECT_TRUE(r.valid) << (r.error ? r.error : "");
    }
}

TEST(ComposeOptions, RolesGivenAndGuessed) {
    auto p = song("DMM");
    const int drums = addLoop(*p, 0, 16, 0, 0);
    addLoop(*p, 1, 16, 0, 0);
    addLoop(*p, 2, 16, 0, 0);
    // Scope kind 3 takes several Tracks through the mask, and roles is indexed by Track number,
    // not by position in the Scope.
    auto o = optionsOn(0, drums, 3, 0b111);
    o->roles[0] = 5;  // a Drums Track plays DRUMS whatever is given
    o->roles[1] = 0;  // guessed
    o->roles[2] = 1;
    auto d = std::make_unique<Project>();
    const SmartResult r = make(*p, *d, *o);
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.roles[0], std::uint8_t(Role::DRUMS));
    EXPECT_EQ(r.roles[1], std::uint8_t(Role::CHORDS));
    EXPECT_EQ(r.roles[2], std::uint8_t(Role::BASS));
    EXPECT_EQ(r.trackMask, 0b111);
}

TEST(ComposeOptions, IdeaNames) {
    auto p = song("M");
    const int shortPattern = addLoop(*p, 0, 16, 0, 0);
    auto d = std::make_unique<Project>();
    auto o = optionsOn(0, shortPattern);
    SmartResult r = make(*p, *d, *o);
    const std::string name = r.idea.data();
    // The space after the escapes is needed: a hex escape takes in every hex digit that follows,
    // so an A directly behind it would become part of the number.
    EXPECT_EQ(name, std::string(grooveName(r.groove)) + " \xC2\xB7 A A'");

    auto q = song("M");
    const int longPattern = addLoop(*q, 0, 64, 0, 0);
    // The form depends on the seed, so the seed is advanced until formPick is 3, the pick that
    // gives this 64-Step Pattern the form A A' B A'.
    o = optionsOn(0, longPattern);
    while (ideaChoices(o->seed, o->idea).formPick != 3) ++o->seed;
    r = make(*q, *d, *o);
    EXPECT_EQ(std::string(r.idea.data()), std::string(grooveName(r.groove)) + " \xC2\xB7 A A' B A'");
}

TEST(ComposeOptions, VoiceWeights) {
    // STRAIGHT has no percussion part, and raising a voice's peak must not conjure one out of
    // zeros.
    for (int c = 0; c < 16; ++c) EXPECT_EQ(voiceWeight(int(Groove::STRAIGHT), kPerc, c), 0);
    // STRAIGHT's open hat peaks at 21/255: raised to 2.5 times that on its best Step.
    EXPECT_NEAR(voiceWeight(int(Groove::STRAIGHT), kOpenHat, 0), 2.5f * 21 / 255, 1e-5);
    EXPECT_FLOAT_EQ(voiceWeight(int(Groove::FOUR_ON_THE_FLOOR), kKick, 4), 1.0f);
    // Half speed alone would read STRAIGHT's Step 4 here; the snare of HALF-TIME is checked
    // against its own value on Step 8.
    EXPECT_FLOAT_EQ(grooveWeight(int(Groove::HALF_TIME), kSnare, 8), 0.97f);
    // HALF-TIME is STRAIGHT at half speed: its Step 4 plays STRAIGHT's Step 2.
    EXPECT_NEAR(grooveWeight(int(Groove::HALF_TIME), kKick, 4), 51.0f / 255, 1e-6);
    EXPECT_NEAR(grooveWeight(int(Groove::HALF_TIME), kKick, 10), 0.45f, 1e-6);
    EXPECT_NEAR(grooveWeight(int(Groove::LATIN), kPerc, 3), 0.8f * 19 / 255, 1e-6);
}

TEST(ComposeOptions, MixIsKeyed) {
    // The same keys must give the same number, while the order of the keys and the seed both
    // matter: 4, 5 differs from 5, 4.
    EXPECT_EQ(mix(1, salt(3), 4, 5), mix(1, salt(3), 4, 5));
    EXPECT_NE(mix(1, salt(3), 4, 5), mix(1, salt(3), 5, 4));
    EXPECT_NE(mix(1, salt(3), 4, 5), mix(2, salt(3), 4, 5));
    // The all-ones value is the critical one. As a float it rounds up to 2 to the power of 32, so
    // a plain division by that would give exactly 1, and the result has to stay below 1.
    for (std::uint32_t m : {0u, 0xFFFFFFFFu, 0x12345678u}) {
        EXPECT_GE(draw(m), 0.0f);
        EXPECT_LT(draw(m), 1.0f);
    }
}

// A song of a Drums Track, a bass, chords, a pad, an arp and a lead, all with empty 32-Step loops.
std::unique_ptr<Project> band(int length = 32) {
    auto p = song("DMMMMM");
    p->bpm = 100;
    // The returned Pattern numbers are dropped because each Track gets a single loop; the tests
    // using this song rely on it being Pattern 0 everywhere.
    for (int t = 0; t < 6; ++t) addLoop(*p, t, length, 0, 0);
    return p;
}

std::unique_ptr<SmartOptions> bandOptions() {
    // Six bits for the six Tracks of band. Track 0 gets no role since a Drums Track plays DRUMS
    // anyway.
    auto o = optionsOn(0, 0, 3, 0b111111);
    o->roles[1] = std::uint8_t(Role::BASS);
    o->roles[2] = std::uint8_t(Role::CHORDS);
    o->roles[3] = std::uint8_t(Role::PAD);
    o->roles[4] = std::uint8_t(Role::ARP);
    o->roles[5] = std::uint8_t(Role::LEAD);
    return o;
}

TEST(Compose, TheSameOptionsGiveTheSameIdea) {
    auto p = band();
    auto o = bandOptions();
    // Two destinations, so that the two results can be compared byte for byte.
    auto a = std::make_unique<Project>();
    auto b = std::make_unique<Project>();
    const SmartResult ra = make(*p, *a, *o);
    const SmartResult rb = make(*p, *b, *o);
    ASSERT_TRUE(ra.valid);
    EXPECT_TRUE(ra.changed);
    EXPECT_GT(ra.events, 0);
    EXPECT_TRUE(sameProject(*a, *b));
    EXPECT_EQ(std::string(ra.idea.data()), std::string(rb.idea.data()));
    // Only the seed changes here, so a difference between the songs can come from nothing else.
    o->seed = nextSeed(o->seed);
    make(*p, *b, *o);
    EXPECT_FALSE(sameProject(*a, *b));
    // The source is never written.
    auto fresh = band();
    EXPECT_TRUE(sameProject(*p, *fresh));
}

TEST(Compose, MelodicLinesKeepToTheKeyAndTheirRanges) {
    auto p = band();
    // The song's own key root is set to 0 while the options ask for 9; the result has to report 9,
    // so the options win.
    p->keyRoot = 0;
    auto o = bandOptions();
    o->root = 9;
    o->scale = std::uint8_t(Scale::MINOR);
    const int mask = scaleMask(9, Scale::MINOR);
    auto d = std::make_unique<Project>();
    for (std::uint32_t seed = 1; seed < 13; ++seed) {
        o->seed = seed;
        // Steps idea through 0.25, 0.5, 0.75, 1 and 0 as the seed grows, so both ends of its range
        // are covered.
        o->idea = float(seed % 5) / 4;
        const SmartResult r = make(*p, *d, *o);
        ASSERT_TRUE(r.valid);
        EXPECT_EQ(r.root, 9);
        EXPECT_EQ(r.scale, std::uint8_t(Scale::MINOR));
        // Indexed by Track number; entry 0 belongs to the drums and stays unused. The counts make
        // sure that the checks inside the callback ran at all.
        int counts[6] = {};
        for (int t = 1; t < 6; ++t) {
            eachNote(*d, t, 0, [&](int step, int, const Note& n) {
                ++counts[t];
                // The shift binds tighter than the mask with 1: pitch 69 is class 9, so bit 9 of
                // the scale mask is tested.
                EXPECT_TRUE(mask >> (n.pitch % 12) & 1)
                    << "track " << t << " pitch " << int(n.pitch) << " seed " << seed;
                EXPECT_LT(step, 32);
                EXPECT_GE(n.length, 1);
            });
        }
        for (int t = 1; t < 6; ++t) EXPECT_GT(counts[t], 0) << t;
        // The bass is a single line, so its Notes may sit in slot 0 only.
        eachNote(*d, 1, 0, [](int, int slot, const Note& n) {
            EXPECT_EQ(slot, 0);
            EXPECT_GE(n.pitch, 24);
            EXPECT_LE(n.pitch, 60);
        });
        for (int t : {4, 5}) eachNote(*d, t, 0, [](int, int slot, const Note&) { EXPECT_EQ(slot, 0); });
        // Chords stack at most four voices; the lead stays clear of the pad's top by its range.
        for (int t : {2, 3})
            eachNote(*d, t, 0, [](int, int slot, const Note& n) {
                EXPECT_LT(slot, 4);
                EXPECT_GE(n.pitch, 36);
                EXPECT_LE(n.pitch, 88);
            });
        // On a Drums Track the slot is the pad, and the pitch of a hit repeats the pad's number.
        eachNote(*d, 0, 0, [](int, int slot, const Note& n) { EXPECT_EQ(n.pitch, slot); });
    }
}

TEST(Compose, DensityThinsAndThickensTheLines) {
    auto p = band(64);
    auto d = std::make_unique<Project>();
    // Notes are summed over eight seeds and all six Tracks, because a single seed could come out
    // close at both settings.
    int sparse = 0, dense = 0;
    for (std::uint32_t seed = 1; seed < 9; ++seed) {
        auto o = bandOptions();
        o->seed = seed;
        o->complexity = -1;
        ASSERT_TRUE(make(*p, *d, *o).valid);
        for (int t = 0; t < 6; ++t) sparse += countNotes(*d, t, 0);
        o->complexity = 1;
        ASSERT_TRUE(make(*p, *d, *o).valid);
        for (int t = 0; t < 6; ++t) dense += countNotes(*d, t, 0);
    }
    // In whole numbers this says that sparse is below two thirds of dense: with 300 dense Notes,
    // 199 sparse ones pass (597 < 600) and 200 do not.
    EXPECT_LT(sparse * 3, dense * 2);
}

TEST(Compose, StraightDrumsHaveTheirDownbeatsAndBackbeats) {
    auto p = song("D");
    p->bpm = 100;  // STRAIGHT, FUNK, LATIN, BOOM BAP
    const int pattern = addLoop(*p, 0, 32, 0, 0);
    // The tempo fixes the list of grooves and the seed picks from it. The seed is advanced until
    // candidate 0 comes up, which is STRAIGHT at this tempo.
    auto o = optionsOn(0, pattern);
    while (ideaChoices(o->seed, o->idea).grooveCandidate != 0) ++o->seed;
    auto d = std::make_unique<Project>();
    const SmartResult r = make(*p, *d, *o);
    ASSERT_TRUE(r.valid);
    ASSERT_EQ(r.groove, std::uint8_t(Groove::STRAIGHT));
    const Track& kit = d->tracks[0];
    // padForVoice answers with a pad number, which serves directly as the slot to read in a Step.
    const int kick = padForVoice(kit, kKick), snare = padForVoice(kit, kSnare);
    for (int s : {0, 16}) EXPECT_GT(stepAt(*d, 0, pattern, s).notes[std::size_t(kick)].velocity, 0) << s;
    // The backbeats of the first bar (the second bar ends the phrase and may hold a fill).
    for (int s : {4, 12}) EXPECT_GT(stepAt(*d, 0, pattern, s).notes[std::size_t(snare)].velocity, 0) << s;
    // The last Step of the phrase always gets a fill hit.
    const Step last = stepAt(*d, 0, pattern, 31);
    // The tom may be missing from a kit, reported as a negative number, so the check below has to
    // test it before using it as an index.
    const int tom = padForVoice(kit, kTom);
    EXPECT_TRUE(last.notes[std::size_t(snare)].velocity > 0 || (tom >= 0 && last.notes[std::size_t(tom)].velocity > 0));
}

TEST(Compose, AKitWithoutClapOrHatsPlaysNone) {
    auto p = song("D");
    const int pattern = addLoop(*p, 0, 64, 0, 0);
    Track& kit = p->tracks[0];
    // The entry number is the pad. Toms and rims appear twice, while clap, hats and cymbal are
    // left out, so a voice without a pad has to stay silent or move to a model that is here.
    kit.drumModel = {kModelKick, kModelSnare, kModelTom, kModelRim, kModelCowbell, kModelTom, kModelRim, kModelShaker};
    auto d = std::make_unique<Project>();
    for (std::uint32_t seed = 1; seed < 6; ++seed) {
        auto o = optionsOn(0, pattern);
        o->seed = seed;
        o->complexity = 0.5f;
        ASSERT_TRUE(make(*p, *d, *o).valid);
        eachNote(*d, 0, pattern, [&](int, int slot, const Note&) {
            // The slot of each hit is looked up in the source kit, so the test is about which
            // sound plays and not which pad number.
            const int model = kit.drumModel[std::size_t(slot)];
            EXPECT_NE(model, kModelClap);
            EXPECT_NE(model, kModelClosedHat);
            EXPECT_NE(model, kModelOpenHat);
            EXPECT_NE(model, kModelCymbal);
        });
    }
}

// One voice of polyphony limits what is written but not the role: CHORDS is still reported, while
// all Notes sit in slot 0.
TEST(Compose, AChordsTrackOfOneVoiceWritesALine) {
    auto p = song("M");
    p->tracks[0].polyphony = 1;
    const int pattern = addLoop(*p, 0, 32, 0, 0);
    auto o = optionsOn(0, pattern);
    o->roles[0] = std::uint8_t(Role::CHORDS);
    auto d = std::make_unique<Project>();
    const SmartResult r = make(*p, *d, *o);
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.roles[0], std::uint8_t(Role::CHORDS));
    int notes = 0;
    eachNote(*d, 0, pattern, [&](int, int slot, const Note&) {
        EXPECT_EQ(slot, 0);
        ++notes;
    });
    EXPECT_GT(notes, 0);
}

TEST(Compose, TheFirstBassNoteIsTheRootNearItsRangeMiddle) {
    auto p = song("M");
    const int pattern = addLoop(*p, 0, 16, 0, 0);
    auto o = optionsOn(0, pattern);
    o->roles[0] = std::uint8_t(Role::BASS);
    o->root = 2;  // D MINOR: the first chord's root is D, the nearest D to 37 in 31..42 is 38
    o->scale = std::uint8_t(Scale::MINOR);
    auto d = std::make_unique<Project>();
    for (std::uint32_t seed = 1; seed < 6; ++seed) {
        o->seed = seed;
        const SmartResult r = make(*p, *d, *o);
        ASSERT_TRUE(r.valid);
        const Step first = stepAt(*d, 0, pattern, 0);
        ASSERT_GT(first.notes[0].velocity, 0);
        // The made progression starts on degree 0 unless the seed picked one that does not.
        auto plan = std::make_unique<HarmonyPlan>();
        auto form = std::make_unique<FormPlan>();
        auto t = std::make_unique<Timeline>();
        // The order matters: planHarmony takes both the Timeline and the form, so these have to be
        // filled first. Seed and key are the ones given to make, so that the plan matches its own.
        ASSERT_TRUE(buildTimeline(*p, o->scope, *t));
        planForm(*form, 16, ideaChoices(seed, 0.5f).formPick);
        planHarmony(*plan, *p, *t, {.root = 2, .scale = Scale::MINOR}, 1, seed, ideaChoices(seed, 0.5f).formPick, *form,
                    0);
        // The range 31 to 42 holds each pitch class once, so the first match from 31 upwards is
        // the root's place. For D, class 2, the search starts at class 7 and stops at 38.
        const int root = plan->at(0).root;
        int expected = 31;
        while (pitchClass(expected) != root || expected < 31) ++expected;
        if (expected + 12 <= 42 && std::abs(expected + 12 - 37) < std::abs(expected - 37)) expected += 12;
        EXPECT_EQ(first.notes[0].pitch, expected) << seed;
    }
}

// With an amount of 0 the destination must be a byte-for-byte copy of the source. The one event
// reported is the Note already there, and the idea still gets its name.
TEST(Compose, NothingChangesWithoutChange) {
    auto p = band();
    put(*p, 2, 0, 0, note(60, 90, 4));
    auto o = bandOptions();
    o->amount = 0;
    auto d = std::make_unique<Project>();
    const SmartResult r = make(*p, *d, *o);
    ASSERT_TRUE(r.valid);
    EXPECT_FALSE(r.changed);
    EXPECT_TRUE(sameProject(*p, *d));
    EXPECT_EQ(r.events, 1);
    EXPECT_NE(r.idea[0], 0);
}

TEST(Compose, IntoKeyMovesTheClipAndReportsFullConfidence) {
    auto p = song("M");
    const int pattern = addLoop(*p, 0, 16, 0, 0);
    // A MINOR: A, C and E in turn over the Clip, and once A and C together.
    const int pitches[] = {57, 60, 64, 57};
    for (int i = 0; i < 4; ++i) put(*p, 0, pattern, 4 * i, note(pitches[i], 100, 4));
    put(*p, 0, pattern, 12, note(60, 100, 4));
    auto o = optionsOn(0, pattern);
    // An amount of 0 keeps the composer from replacing anything, so each difference below comes
    // from the transposition alone.
    o->amount = 0;
    o->transpose = true;
    o->root = 0;
    o->scale = std::uint8_t(Scale::MAJOR);
    auto d = std::make_unique<Project>();
    const SmartResult r = make(*p, *d, *o);
    ASSERT_TRUE(r.valid);
    // The key is given and not guessed, so there is no doubt to report.
    EXPECT_FLOAT_EQ(r.confidence, 1.0f);
    EXPECT_EQ(r.root, 0);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(stepAt(*d, 0, pattern, 0).notes[0].pitch, 60);  // A → C
    // Notes move by scale degree. A plain shift of 3 semitones would put C on 63, which C MAJOR
    // does not have; the third of A MINOR becomes the third of C MAJOR, 64.
    EXPECT_EQ(stepAt(*d, 0, pattern, 4).notes[0].pitch, 64);  // C → E
    EXPECT_EQ(stepAt(*d, 0, pattern, 8).notes[0].pitch, 67);  // E → G
    // A moved pitch that another Note of its Step still has is not taken.
    const Step both = stepAt(*d, 0, pattern, 12);
    // Slot 0 comes first: its 57 would become 60, which slot 1 still has, so it stays. Slot 1 then
    // moves from 60 to 64.
    EXPECT_EQ(both.notes[0].pitch, 57);
    EXPECT_EQ(both.notes[1].pitch, 64);
    // The same key as detected moves nothing.
    o->root = 9;
    o->scale = std::uint8_t(Scale::MINOR);
    make(*p, *d, *o);
    EXPECT_TRUE(sameProject(*p, *d));
}

TEST(Compose, ChangeReplacesSectionsByTheirThresholds) {
    // 64 Steps: A A' A B. At CHANGE 0.25 the phrase-ending B is always replaced and the plain As never.
    auto p = song("M");
    const int pattern = addLoop(*p, 0, 64, 0, 0);
    // Since C MAJOR has no pitch class 1, a composed Note cannot be 61, and a 61 found afterwards
    // is an old Note.
    for (int s = 0; s < 64; s += 2) put(*p, 0, pattern, s, note(61, 50, 1));  // C# everywhere: not in the new key
    auto o = optionsOn(0, pattern);
    o->roles[0] = std::uint8_t(Role::LEAD);
    o->root = 0;
    o->scale = std::uint8_t(Scale::MAJOR);
    o->amount = 0.25f;
    auto d = std::make_unique<Project>();
    for (std::uint32_t seed = 1; seed < 9; ++seed) {
        o->seed = seed;
        ASSERT_TRUE(make(*p, *d, *o).valid);
        // Sections are 16 Steps long. Steps 0 to 15 and 32 to 47 are the plain As; the A' between
        // them is left unchecked because this test makes no claim about it.
        for (int s = 0; s < 16; s += 2) EXPECT_EQ(stepAt(*d, 0, pattern, s).notes[0].pitch, 61) << seed;
        for (int s = 32; s < 48; s += 2) EXPECT_EQ(stepAt(*d, 0, pattern, s).notes[0].pitch, 61) << seed;
        // Stays true only if none of the even Steps from 48 to 62 still has the old pitch together
        // with the old velocity. An emptied Step counts as replaced, for its velocity is not 50.
        bool replaced = true;
        for (int s = 48; s < 64; s += 2)
            if (stepAt(*d, 0, pattern, s).notes[0].pitch == 61 && stepAt(*d, 0, pattern, s).notes[0].velocity == 50)
                replaced = false;
        EXPECT_TRUE(replaced) << seed;
    }
    // CHANGE 1 replaces every section.
    o->amount = 1;
    ASSERT_TRUE(make(*p, *d, *o).valid);
    eachNote(*d, 0, pattern, [](int, int, const Note& n) { EXPECT_NE(n.pitch, 61); });
}

TEST(Compose, ANoteSoundingIntoAReplacedSectionIsCut) {
    auto p = song("M");
    const int pattern = addLoop(*p, 0, 64, 0, 0);
    put(*p, 0, pattern, 46, note(61, 50, 4));  // two Steps before the last section
    auto o = optionsOn(0, pattern);
    o->roles[0] = std::uint8_t(Role::LEAD);
    o->amount = 0.25f;  // the last section, and only it for most seeds
    auto d = std::make_unique<Project>();
    for (std::uint32_t seed = 1; seed < 20; ++seed) {
        o->seed = seed;
        ASSERT_TRUE(make(*p, *d, *o).valid);
        // Step 46 lies in section 2. Its draw is at least 0, so its threshold is at least 0.625,
        // far above the amount of 0.25, and the Note itself must survive.
        const float u = draw(mix(seed, salt(91), 0, 2));  // section 2 (plain A) is never replaced at 0.25
        ASSERT_GE(0.24f * u + 0.62f + 0.005f, 0.25f);
        const Note kept = stepAt(*d, 0, pattern, 46).notes[0];
        EXPECT_EQ(kept.pitch, 61);
        // The Note began 4 Steps long and would sound up to Step 50. Section 3 starts at Step 48,
        // so 2 Steps remain: 2 × 256 = 512.
        EXPECT_EQ(kept.length, 512) << seed;
    }
}

TEST(Compose, ChosenNotesChangeOnlyPitchAndVelocity) {
    auto p = song("M");
    const int pattern = addLoop(*p, 0, 16, 0, 0);
    Note held = note(62, 90, 3);
    // The nudge and the lock are set to values other than plain ones so that losing them on the
    // way would be noticed.
    held.nudge = 5;
    held.locks[0] = Lock{.target = 3, .reserved = 0, .value = 1234};
    put(*p, 0, pattern, 4, held);
    put(*p, 0, pattern, 8, note(65, 90, 1));  // not chosen
    auto o = optionsOn(0, pattern, 0);
    // The second index is the Step: this chooses the Note on Step 4 and leaves the one on Step 8
    // alone.
    o->scope.notes[0][4] = 1;
    o->roles[0] = std::uint8_t(Role::LEAD);
    auto d = std::make_unique<Project>();
    o->amount = 0.01f;  // 0.9 × u + 0.01 is never below 0.01
    ASSERT_TRUE(make(*p, *d, *o).valid);
    EXPECT_TRUE(sameProject(*p, *d));
    o->amount = 1;
    int moved = 0;
    for (std::uint32_t seed = 1; seed < 20; ++seed) {
        o->seed = seed;
        const SmartResult r = make(*p, *d, *o);
        ASSERT_TRUE(r.valid);
        Step at4 = stepAt(*d, 0, pattern, 4);
        // An empty Step 4 means the Note went elsewhere or was dropped. That is counted and the
        // rest skipped, since there is nothing left to compare.
        if (at4.notes[0].velocity == 0) {
            ++moved;  // FEEL is 0: nothing moves
            continue;
        }
        const Note& n = at4.notes[0];
        EXPECT_EQ(n.length, held.length);
        EXPECT_EQ(n.nudge, held.nudge);
        EXPECT_EQ(n.locks[0].value, 1234);
        EXPECT_GE(n.velocity, 20);
        EXPECT_EQ(stepAt(*d, 0, pattern, 8).notes[0].pitch, 65);
        EXPECT_EQ(stepAt(*d, 0, pattern, 8).notes[0].velocity, 90);
    }
    EXPECT_EQ(moved, 0);
}

// With groove at 1 a chosen Note may slide one Step later. From 3 that would land on the beat at
// 4, so it must stay; from 8 it may go to 9.
TEST(Compose, FeelMovesChosenNotesButNotOntoABeat) {
    auto p = song("M");
    const int pattern = addLoop(*p, 0, 16, 0, 0);
    put(*p, 0, pattern, 3, note(62, 90, 1));
    put(*p, 0, pattern, 8, note(65, 90, 1));
    auto o = optionsOn(0, pattern, 0);
    o->scope.notes[0][3] = 1;
    o->scope.notes[0][8] = 1;
    o->roles[0] = std::uint8_t(Role::LEAD);
    o->amount = 1;
    o->groove = 1;
    auto d = std::make_unique<Project>();
    // Whether a Note slides depends on the seed, so the move from 8 to 9 has to turn up at least
    // once in the 29 seeds and not in each of them.
    int movedFrom8 = 0;
    for (std::uint32_t seed = 1; seed < 30; ++seed) {
        o->seed = seed;
        ASSERT_TRUE(make(*p, *d, *o).valid);
        EXPECT_EQ(stepAt(*d, 0, pattern, 4).notes[0].velocity, 0) << seed;
        EXPECT_GT(stepAt(*d, 0, pattern, 3).notes[0].velocity, 0) << seed;
        if (stepAt(*d, 0, pattern, 9).notes[0].velocity > 0) ++movedFrom8;
    }
    EXPECT_GT(movedFrom8, 0);
}

TEST(Compose, ChosenDrumHitsTakeTheMeanWithTheWrittenHit) {
    auto p = song("D");
    const int pattern = addLoop(*p, 0, 16, 0, 0);
    Step s;
    s.notes[0] = note(0, 40, 1);  // a soft kick on Step 0, where the written kick always lands
    setStep(*p, 0, pattern, 0, s);
    auto o = optionsOn(0, pattern, 0);
    o->scope.notes[0][0] = 1;
    o->amount = 1;
    auto d = std::make_unique<Project>();
    for (std::uint32_t seed = 1; seed < 10; ++seed) {
        o->seed = seed;
        ASSERT_TRUE(make(*p, *d, *o).valid);
        const Note k = stepAt(*d, 0, pattern, 0).notes[0];
        EXPECT_EQ(k.pitch, 0);
        // The old velocity is 40, so the mean exceeds it only if the written hit is louder than
        // 40: with 100 it would be 70.
        EXPECT_GT(k.velocity, 40) << seed;  // the mean with a hit of 24 or more... written kicks are loud
        // Written hits are shorter than a Step, so a length of 256 shows that the chosen hit kept
        // its own.
        EXPECT_EQ(k.length, 256);
    }
}

TEST(Compose, LinesKeepClearOfTheOtherTracksRanges) {
    // A PAD outside the Scope topping at 72: the lead's range starts at 74 and ends at 91.
    auto p = song("MM");
    const int lead = addLoop(*p, 0, 32, 0, 0);
    const int pad = addLoop(*p, 1, 32, 0, 0);
    for (int pitch : {60, 64, 72}) put(*p, 1, pad, 0, note(pitch, 80, 16));
    auto o = optionsOn(0, lead);
    o->roles[0] = std::uint8_t(Role::LEAD);
    // Track 1 is not in the mask and so is not written, but its role is still needed: it tells the
    // composer to treat those Notes as a pad that the lead has to stay above.
    o->roles[1] = std::uint8_t(Role::PAD);
    auto d = std::make_unique<Project>();
    for (std::uint32_t seed = 1; seed < 8; ++seed) {
        o->seed = seed;
        ASSERT_TRUE(make(*p, *d, *o).valid);
        int notes = 0;
        eachNote(*d, 0, lead, [&](int, int, const Note& n) {
            ++notes;
            // The pad's top of 72 plus 2 semitones gives the lower limit of 74.
            EXPECT_GE(n.pitch, 74);
            EXPECT_LE(n.pitch, 91);
        });
        EXPECT_GT(notes, 0);
    }
    // A lead outside the Scope whose lowest Note is 70: the pad's voices stay at or below 68.
    auto q = song("MM");
    const int padHere = addLoop(*q, 0, 32, 0, 0);
    const int leadThere = addLoop(*q, 1, 32, 0, 0);
    // Only Step 0 has 70 and the others have 76, so the limit must come from the lowest Note of
    // the whole loop: 70 - 2 = 68.
    for (int s = 0; s < 32; s += 4) put(*q, 1, leadThere, s, note(s == 0 ? 70 : 76, 90, 2));
    // New options drop the roles of the first half, where Track 0 was the lead and Track 1 the
    // pad.
    o = optionsOn(0, padHere);
    o->roles[0] = std::uint8_t(Role::PAD);
    o->roles[1] = std::uint8_t(Role::LEAD);
    for (std::uint32_t seed = 1; seed < 8; ++seed) {
        o->seed = seed;
        ASSERT_TRUE(make(*q, *d, *o).valid);
        int notes = 0;
        eachNote(*d, 0, padHere, [&](int, int, const Note& n) {
            ++notes;
            EXPECT_GE(n.pitch, 52);
            EXPECT_LE(n.pitch, 68);
        });
        EXPECT_GT(notes, 0);
    }
}

TEST(Compose, LowChangeOnDrumsTouchesOnlyTheHatsOutsideTheFills) {
    auto p = song("D");
    const int pattern = addLoop(*p, 0, 64, 0, 0);
    const Track& kit = p->tracks[0];
    const int kick = padForVoice(kit, kKick), snare = padForVoice(kit, kSnare);
    for (int s = 0; s < 64; ++s) {
        Step st;
        // The old hits lie off the beats, on Steps 3 and 6 of every 8, and are soft at 33. That
        // way both a lost old hit and an added new one show up in the comparison.
        if (s % 8 == 3) st.notes[std::size_t(kick)] = note(kick, 33, 1);
        if (s % 8 == 6) st.notes[std::size_t(snare)] = note(snare, 33, 1);
        setStep(*p, 0, pattern, s, st);
    }
    auto o = optionsOn(0, pattern);
    o->amount = 0.2f;
    auto d = std::make_unique<Project>();
    for (std::uint32_t seed = 1; seed < 10; ++seed) {
        o->seed = seed;
        ASSERT_TRUE(make(*p, *d, *o).valid);
        // Sections of 16: only the last ends the phrase; its fill zone is its last 4 Steps.
        for (int s = 0; s < 60; ++s) {
            const Step before = stepAt(*p, 0, pattern, s), after = stepAt(*d, 0, pattern, s);
            // Only kick and snare are compared. An empty slot has velocity 0, so hits that appear
            // are caught as well as hits that vanish; the hats are free to change.
            for (int pad : {kick, snare}) {
                EXPECT_EQ(before.notes[std::size_t(pad)].velocity, after.notes[std::size_t(pad)].velocity) << s;
            }
        }
    }
    // CHANGE 1 replaces every tier: no old hit (a whole Step long; written hits are shorter) stays.
    o->amount = 1;
    ASSERT_TRUE(make(*p, *d, *o).valid);
    eachNote(*d, 0, pattern, [](int, int, const Note& n) { EXPECT_NE(n.length, 256); });
}

TEST(Compose, DrumsDecideTheGrooveOfTheOtherLines) {
    // Drums heard but outside the Scope: the bass follows the groove they play.
    auto p = song("DM");
    p->bpm = 124;
    const int drums = addLoop(*p, 0, 16, 0, 0);
    const int bass = addLoop(*p, 1, 16, 0, 0);
    for (int s = 0; s < 16; s += 4) put(*p, 0, drums, s, note(0, 110));
    for (int s : {4, 12}) {
        // setStep replaces the whole Step, so the Step is read first to keep the kick that is
        // already on it.
        Step st = stepAt(*p, 0, drums, s);
        st.notes[4] = note(4, 110);
        setStep(*p, 0, drums, s, st);
    }
    auto o = optionsOn(1, bass);
    o->roles[1] = std::uint8_t(Role::BASS);
    auto d = std::make_unique<Project>();
    for (std::uint32_t seed = 1; seed < 5; ++seed) {
        o->seed = seed;
        const SmartResult r = make(*p, *d, *o);
        ASSERT_TRUE(r.valid);
        // A kick on every beat with pad 4 on Steps 4 and 12 has to be recognized as this groove
        // for each seed, so the drums heard outweigh the seed's own pick.
        EXPECT_EQ(r.groove, std::uint8_t(Groove::FOUR_ON_THE_FLOOR));
        EXPECT_EQ(r.trackMask, 0b10);
        EXPECT_EQ(countNotes(*d, 0, drums), countNotes(*p, 0, drums));  // outside the Scope: untouched
    }
}

TEST(Compose, LengthsAreTidiedAgainstTheNextNoteAndTheRangeEnd) {
    auto p = song("M");
    const int pattern = addLoop(*p, 0, 32, 0, 0);
    for (int s = 16; s < 32; s += 2) put(*p, 0, pattern, s, note(50, 77, 1));  // after the range: kept
    auto o = optionsOn(0, pattern, 1);
    // Both ends are included, so the range is Steps 0 to 15 and ends where Step 16 begins.
    o->scope.first = 0;
    o->scope.last = 15;
    o->roles[0] = std::uint8_t(Role::LEAD);
    auto d = std::make_unique<Project>();
    for (int legato : {0, 2}) {
        // make reads the voice mode from the source Track, so it has to be set before the call. Of
        // the two modes tried, only mode 2 allows Notes to overlap.
        p->tracks[0].voiceMode = std::uint8_t(legato);
        for (std::uint32_t seed = 1; seed < 10; ++seed) {
            o->seed = seed;
            ASSERT_TRUE(make(*p, *d, *o).valid);
            const std::vector<Step> steps = patternSteps(*d, 0, pattern);
            for (int s = 16; s < 32; s += 2) {
                EXPECT_EQ(steps[std::size_t(s)].notes[0].pitch, 50);
                EXPECT_EQ(steps[std::size_t(s)].notes[0].velocity, 77);
            }
            for (int s = 0; s < 16; ++s) {
                const Note& n = steps[std::size_t(s)].notes[0];
                if (n.velocity == 0) continue;
                // A Note may sound up to the end of the range and no further: from Step 12 that is
                // at most 4 × 256 = 1024.
                EXPECT_LE(n.length, (16 - s) * 256) << s;
                // Looks for the next sounding Note, wrapping round the 32-Step loop. The Notes
                // kept from Step 16 on guarantee that the search ends.
                int next = s + 1;
                while (steps[std::size_t(next % 32)].notes[0].velocity == 0) ++next;
                const Note& m = steps[std::size_t(next % 32)].notes[0];
                // In mode 2 a Note may reach 8 units, 1/32 of a Step, into a following Note of
                // another pitch. From Step 3 to one on Step 6 that allows 776 and otherwise 768; a
                // repeated pitch gets no overlap.
                EXPECT_LE(n.length, (next - s) * 256 + (legato == 2 && m.pitch != n.pitch ? 8 : 0)) << s;
            }
        }
    }
}

TEST(Compose, AFullArenaIsRefusedAfterWriting) {
    // Track 1, outside the Scope, holds all but 100 of the arena's notes; the beat needs more.
    auto p = song("DM");
    p->bpm = 100;
    const int pattern = addLoop(*p, 0, 256, 0, 0);
    // 1024 Steps with all 8 slots filled make 8192 Notes, which is what the first Pattern takes.
    std::vector<Step> steps(1024);
    for (auto& s : steps)
        for (int k = 0; k < kSlotsPerStep; ++k) s.notes[std::size_t(k)] = note(40 + k);
    ASSERT_TRUE(setSteps(*p, 1, addLoop(*p, 1, 1024, 0, 0), steps.data(), 1024));
    // Counts slots in Step order and empties those from kMaxNotes - 8292 on, so that the second
    // Pattern fills the arena up to its last 100 places.
    for (int i = 0; i < 1024; ++i)
        for (int k = 0; k < kSlotsPerStep; ++k)
            if (i * 8 + k >= kMaxNotes - 8192 - 100) steps[std::size_t(i)].notes[std::size_t(k)] = Note{};
    ASSERT_TRUE(setSteps(*p, 1, addPattern(*p, 1, 1024), steps.data(), 1024));
    auto o = optionsOn(0, pattern);
    // The highest complexity over 256 Steps makes the beat need more than the 100 places left.
    o->complexity = 1;
    auto d = std::make_unique<Project>();
    const SmartResult r = make(*p, *d, *o);
    EXPECT_FALSE(r.valid);
    EXPECT_STREQ(r.error, "Project full");
    // Unlike the refusals for bad options, this one comes after composing has begun, so the test
    // checks only the result's fields and makes no claim about the destination.
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(r.events, 0);
    EXPECT_NE(r.idea[0], 0);  // the name, key and groove are still reported
}

}  // namespace compose_test
}  // namespace kelvo::compose
