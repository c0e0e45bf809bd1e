/*
 * Checks the functions that write a bass, chord, drum or melodic part, and the two helpers that
 * put single notes into a Step. Writer prepares everything such a function reads: a Project with
 * loops, a Timeline, a form, a harmony and the LineContext that ties them together. A test may
 * then adjust the context or the Project, runs one writing function, and reads the generated Steps
 * by position. The seeds are fixed, so a run can be repeated, yet most checks test ranges and
 * rules instead of exact notes.
 */
#include "drafts/compose_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "compose_fixture.h"

namespace kelvo::compose {
namespace compose_lines_test {

using test::song;

// One Track's writing context over an empty loop, in C MAJOR with a made progression.
struct Writer {
    // The LineContext keeps raw pointers to the Project, Timeline, form and harmony, so these must
    // live as long as it does. On the heap their addresses stay the same.
    std::unique_ptr<Project> p;
    std::unique_ptr<Scope> scope = std::make_unique<Scope>();
    std::unique_ptr<Timeline> t = std::make_unique<Timeline>();
    std::unique_ptr<FormPlan> form = std::make_unique<FormPlan>();
    std::unique_ptr<HarmonyPlan> harmony = std::make_unique<HarmonyPlan>();
    std::unique_ptr<LineContext> x = std::make_unique<LineContext>();

    // The order matters: the Timeline needs the loops and the Scope, and the harmony needs the
    // Timeline and the form. Density goes into the harmony here as well as into the context, so
    // changing x->density later would leave the chords as they are.
    Writer(const std::string& kinds, int track, int length, Role role, int groove = 0, float density = 0) {
        p = song(kinds);
        for (int i = 0; i < int(kinds.size()); ++i) addLoop(*p, i, length, 0, 0);
        scope->kind = 2;
        scope->track = track;
        scope->pattern = 0;
        scope->trackMask = std::uint16_t(1u << track);
        // ASSERT_TRUE returns from the function on failure, which GoogleTest does not allow in a
        // constructor, so this has to be an EXPECT.
        EXPECT_TRUE(buildTimeline(*p, *scope, *t));
        const KeyGuess key{.root = 0, .scale = Scale::MAJOR};
        planForm(*form, length, 0);
        planHarmony(*harmony, *p, *t, key, 1, 1, 0, *form, density);
        x->destination = p.get();
        x->timeline = t.get();
        x->key = key;
        x->harmony = harmony.get();
        x->form = form.get();
        x->track = track;
        x->role = role;
        x->groove = groove;
        x->density = density;
        // A chord part gets four voices and a drum part one for each of the eight slots. Other
        // parts get a single voice, which writes to slot 0 alone.
        x->voices = role == Role::PAD || role == Role::CHORDS ? 4 : kinds[std::size_t(track)] == 'D' ? 8 : 1;
        // Track and role both go into the hash, so parts written from the same seed differ. The
        // factor 13 gives each pair its own number as long as role values stay below 13.
        x->trackHash = mix(1, (13u * std::uint32_t(track) + std::uint32_t(role) + 1u) * G, 0, 0);
        // Both vectors must span the whole loop, since at() reads generated without a bounds
        // check. The source stays empty unless a test fills it.
        x->source.assign(std::size_t(length), Step{});
        x->generated.assign(std::size_t(length), Step{});
        std::array<std::uint8_t, kMaxTracks> roles{};
        // This fills in what the other tracks play. Tests that pretend there is a lead or a bass
        // overwrite these fields afterwards.
        buildOthers(*p, *t, track, roles, x->others);
    }
    // The parameter is a position in the loop and hides the member p, the Project.
    const Step& at(int p) const { return x->generated[std::size_t(p)]; }
};

// A long decay on the kick pad moves the bass up from 31..42 to 36..47. The decay is set after the
// Writer is built and still counts, because writeBass reaches the Project through the context.
TEST(ComposeLines, BassRangeWithAndWithoutABoomKick) {
    for (bool boom : {false, true}) {
        Writer w("DM", 1, 32, Role::BASS);
        if (boom) w.p->tracks[0].drumDecay[0] = 0.9f;  // Pad 0 is the KICK
        writeBass(*w.x);
        const int low = boom ? 36 : 31, high = boom ? 47 : 42;
        int notes = 0;
        for (int p = 0; p < 32; ++p) {
            for (int k = 1; k < kSlotsPerStep; ++k) EXPECT_EQ(w.at(p).notes[std::size_t(k)].velocity, 0);
            const Note& n = w.at(p).notes[0];
            if (n.velocity == 0) continue;
            ++notes;
            EXPECT_GE(n.pitch, low - 2) << p;    // a walking tone may reach two below the range
            EXPECT_LE(n.pitch, high + 12) << p;  // or an octave above its root
            EXPECT_GE(n.length, 48);
        }
        EXPECT_GT(notes, 0);
        // The first Note is the first chord's root nearest the middle of the range.
        const int root = w.harmony->at(0).root;
        // The range spans twelve semitones, so it holds each pitch class exactly once. A root of G
        // (7) gives 31 in the range 31..42 but 43 in 36..47, while C gives 36 in both.
        int expected = -1;
        for (int y = low; y <= high; ++y)
            if (pitchClass(y) == root && (expected < 0 || std::abs(y - (low + 6)) < std::abs(expected - (low + 6))))
                expected = y;
        EXPECT_EQ(w.at(0).notes[0].pitch, expected) << boom;
    }
}

// A leadLow of 128 lies above the highest MIDI pitch, 127, and stands for no lead. With a lead
// down to 70, the ceiling falls from 79 to 68, two semitones below it.
TEST(ComposeLines, PadVoicesSitUnderTheLead) {
    for (int leadLow : {128, 70}) {
        Writer w("M", 0, 32, Role::PAD);
        w.x->others.leadLow = leadLow;
        writeChords(*w.x);
        const int ceiling = leadLow < 128 ? 68 : 79;
        int notes = 0;
        for (int p = 0; p < 32; ++p)
            for (const Note& n : w.at(p).notes) {
                if (n.velocity == 0) continue;
                ++notes;
                EXPECT_GE(n.pitch, 52);
                EXPECT_LE(n.pitch, ceiling);
            }
        EXPECT_GT(notes, 0);
    }
}

// The root may be left out when another track already plays a bass, here faked by setting
// bassHigh. Without one, the chord must carry its own root even at the same density.
TEST(ComposeLines, RootlessVoicingsNeedABassAndDensity) {
    for (bool bass : {false, true}) {
        Writer w("M", 0, 32, Role::PAD, 0, 0.5f);
        if (bass) w.x->others.bassHigh = 40;
        writeChords(*w.x);
        bool rootHeard = false;
        for (int p = 0; p < 32; ++p)
            for (const Note& n : w.at(p).notes)
                if (n.velocity > 0 && pitchClass(n.pitch) == w.harmony->at(p).root) rootHeard = true;
        EXPECT_EQ(rootHeard, !bass);
    }
}

TEST(ComposeLines, ChordLengthsAgainstTheNextChord) {
    // A PAD plays on chord changes only, 16 Steps each; the next change 16 Steps later.
    Writer w("M", 0, 32, Role::PAD);
    // The expected lengths below hold for this chord spacing alone, so a different plan stops the
    // test here.
    ASSERT_EQ(w.harmony->chordSteps, 16);
    writeChords(*w.x);
    const Note& first = w.at(0).notes[0];
    ASSERT_GT(first.velocity, 0);
    // 0.97 * 4096 is cut to 3973, which leaves a gap of 123 units before the next chord. The chord
    // on Step 16 gets the same length, measured to the end of the loop.
    EXPECT_EQ(first.length, int(0.97f * 16 * 256));
    EXPECT_EQ(w.at(16).notes[0].length, int(0.97f * 16 * 256));
}

TEST(ComposeLines, ACutDrumScopeHasNoFillsAndALongOneEndsOnAFill) {
    Writer shortOne("D", 0, 8, Role::DRUMS);
    writeDrums(*shortOne.x);
    for (int p = 0; p < 8; ++p)
        for (const Note& n : shortOne.at(p).notes) EXPECT_EQ(n.locks[0].target, 0);
    Writer w("D", 0, 16, Role::DRUMS);
    writeDrums(*w.x);
    // Drum slots are looked up through the track's own pads, since a voice's pad depends on the
    // kit.
    const Track& kit = w.p->tracks[0];
    const Step& last = w.at(15);
    EXPECT_TRUE(last.notes[std::size_t(padForVoice(kit, kSnare))].velocity > 0 ||
                last.notes[std::size_t(padForVoice(kit, kTom))].velocity > 0);
    // The fill clears the hats.
    EXPECT_EQ(last.notes[std::size_t(padForVoice(kit, kClosedHat))].velocity, 0);
    for (int p = 0; p < 16; ++p)
        for (int k = 0; k < kSlotsPerStep; ++k)
            if (w.at(p).notes[std::size_t(k)].velocity > 0) {
                // In a drum Step the slot number and the pitch are the same pad number.
                EXPECT_EQ(w.at(p).notes[std::size_t(k)].pitch, k);
            }
}

TEST(ComposeLines, PlainASectionsRepeatTheirBar) {
    // 64 Steps, form A A' A B: the two plain As are the same bar.
    Writer w("D", 0, 64, Role::DRUMS);
    writeDrums(*w.x);
    // With 16-Step sections, the first A covers Steps 0..15 and the plain A after A' covers
    // 32..47. The compare is byte for byte, so velocities, nudges and locks must repeat too.
    for (int p = 0; p < 16; ++p) EXPECT_EQ(std::memcmp(&w.at(p), &w.at(p + 32), sizeof(Step)), 0) << p;
}

// A hit counts as a roll when either of the flag bits 4 and 8 is set. Rolls may fall on the last
// Step of a beat alone, which leaves 16 possible places in 64 Steps.
TEST(ComposeLines, TrapRollsFollowDensity) {
    int rolls[2] = {};
    for (int i = 0; i < 2; ++i) {
        Writer w("D", 0, 64, Role::DRUMS, int(Groove::TRAP), i == 0 ? -0.3f : 1.0f);
        writeDrums(*w.x);
        for (int p = 0; p < 64; ++p)
            for (const Note& n : w.at(p).notes)
                if (n.velocity > 0 && (n.flags & 12)) {
                    ++rolls[i];
                    EXPECT_EQ(p % 4, 3);
                }
    }
    EXPECT_EQ(rolls[0], 0);
    EXPECT_GT(rolls[1], 4);
}

// At a feel of -1 no note may keep a timing offset, whichever groove is playing.
TEST(ComposeLines, FeelMinusOneStraightensTheHats) {
    for (int groove = 0; groove < kGrooveCount; ++groove) {
        Writer w("D", 0, 32, Role::DRUMS, groove);
        w.x->feel = -1;
        writeDrums(*w.x);
        for (int p = 0; p < 32; ++p)
            for (const Note& n : w.at(p).notes) EXPECT_EQ(n.nudge, 0) << groove << " " << p;
    }
}

TEST(ComposeLines, LeadAndArpOneVoiceInTheKey) {
    for (bool arp : {false, true}) {
        Writer w("M", 0, 32, arp ? Role::ARP : Role::LEAD);
        writeLine(*w.x, arp);
        // Bit n of the mask stands for pitch class n, so shifting by a note's class tests whether
        // it belongs to C MAJOR.
        const int mask = scaleMask(0, Scale::MAJOR);
        int notes = 0;
        for (int p = 0; p < 32; ++p) {
            for (int k = 1; k < kSlotsPerStep; ++k) EXPECT_EQ(w.at(p).notes[std::size_t(k)].velocity, 0);
            const Note& n = w.at(p).notes[0];
            if (n.velocity == 0) continue;
            ++notes;
            EXPECT_TRUE(mask >> pitchClass(n.pitch) & 1);
            EXPECT_GE(n.pitch, arp ? 57 - 12 : 62);
            EXPECT_LE(n.pitch, arp ? 76 : 79);
            EXPECT_GE(n.length, 40);
            // An arp note lasts two Steps at most, a lead note up to six.
            EXPECT_LE(n.length, (arp ? 2 : 6) * 256);
        }
        EXPECT_GT(notes, arp ? 8 : 4);
    }
}

// The bounds come from the track's own notes, 67..73: three semitones below the lowest gives 64,
// and the top is the larger of 78 and 77.
TEST(ComposeLines, ALeadWithNotesOfItsOwnKeepsToTheirRange) {
    Writer w("M", 0, 32, Role::LEAD, 0, -1);
    int count = 0;
    for (int p = 0; p < 32; ++p) {
        w.x->source[std::size_t(p)].notes[0] = test::note(67 + (p % 7), 90, 1);  // 67..73
        ++count;
    }
    // The writer is given these figures separately, so they must agree with the source filled in
    // above.
    w.x->sourceCount = count;
    w.x->sourceLow = 67;
    w.x->sourceHigh = 73;
    w.x->sourceMean = 70;
    writeLine(*w.x, false);
    int notes = 0;
    for (int p = 0; p < 32; ++p) {
        const Note& n = w.at(p).notes[0];
        if (n.velocity == 0) continue;
        ++notes;
        EXPECT_GE(n.pitch, 64);
        EXPECT_LE(n.pitch, 78);    // max(64 + 14, 73 + 4)
        EXPECT_EQ(p % 2, 0) << p;  // at density -1 a motif read from the source loses every odd onset
    }
    EXPECT_GT(notes, 0);
}

// The lowest density thins an arp to the even Steps but must not silence it.
TEST(ComposeLines, AnArpAtTheLowestDensityPlaysEvenSteps) {
    Writer w("M", 0, 32, Role::ARP, 0, -1);
    writeLine(*w.x, true);
    int notes = 0;
    for (int p = 0; p < 32; ++p)
        if (w.at(p).notes[0].velocity > 0) {
            ++notes;
            EXPECT_EQ(p % 2, 0) << p;
            EXPECT_NE(p % 4, 3);
        }
    EXPECT_GT(notes, 0);
}

// The third argument limits the voices, and a note takes the first free slot below it. With three
// voices, 60, 64 and 67 fill slots 0 to 2, so 71 is refused.
TEST(ComposeLines, PlaceNoteRules) {
    Step s;
    EXPECT_TRUE(placeNote(s, test::note(60), 1));
    EXPECT_FALSE(placeNote(s, test::note(62), 1));  // one voice: slot 0 only
    EXPECT_TRUE(placeNote(s, test::note(64), 3));
    EXPECT_FALSE(placeNote(s, test::note(64), 3));  // the pitch sounds already
    EXPECT_TRUE(placeNote(s, test::note(67), 3));
    EXPECT_FALSE(placeNote(s, test::note(71), 3));  // three voices
    // Every field is out of range on purpose: pitch is limited to 127, and velocity and length are
    // raised to 1. A velocity of 0 would make the slot read as empty.
    Note loud = test::note(200, 0, 0);
    Step t;
    ASSERT_TRUE(placeNote(t, loud, 1));
    EXPECT_EQ(t.notes[0].pitch, 127);
    EXPECT_EQ(t.notes[0].velocity, 1);
    EXPECT_EQ(t.notes[0].length, 1);
    // A hit goes to the slot of its pad, so the note in slot 0 is not in its way. A second hit on
    // a taken pad is refused, as is pad 8, because the slots run from 0 to 7.
    EXPECT_TRUE(placeHit(t, 3, 90));
    EXPECT_FALSE(placeHit(t, 3, 90));
    EXPECT_EQ(t.notes[3].pitch, 3);
    EXPECT_EQ(t.notes[3].length, 96);
    EXPECT_FALSE(placeHit(t, 8, 90));
}

}  // namespace compose_lines_test
}  // namespace kelvo::compose
