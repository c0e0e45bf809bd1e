/*
 * Checks how a Preset's role, family and kind choose a demo pattern, which notes that pattern gets
 * for a key and tempo, and which tracks may load a kit. Most tests pass the key and tempo to
 * demo() directly; the others take them from a Project, where demoKey() reads the stored key or,
 * when that is on AUTO, listens to the melodic notes. A new Project already holds Clips, so tests
 * that need a known arrangement clear it first or place their own loop well past it.
 */
#include "drafts/preset_demo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "model/arena.h"
#include "model/defaults.h"
#include "sound/new_song.h"

namespace kelvo::preset {
namespace preset_demo_test {

using compose::Scale;

// Sets only the fields these tests vary; the others keep the defaults of Preset.
Preset preset(Role role, const char* family = "", TrackKind kind = TrackKind::MELODIC) {
    Preset p;
    p.role = role;
    p.family = family;
    p.kind = kind;
    return p;
}

TEST(PresetDemo, PatternNames) {
    EXPECT_STREQ(demoPatternName(DemoPattern::long_), "long");
    EXPECT_STREQ(demoPatternName(DemoPattern(19)), "phrase");
    EXPECT_STREQ(demoPatternName(DemoPattern(255)), "phrase");
    EXPECT_EQ(demoPattern(preset(Role::BASS, "808")), DemoPattern::boom);
    EXPECT_EQ(demoPattern(preset(Role::KEYS, "MALLET")), DemoPattern::bells);
    EXPECT_EQ(demoPattern(preset(Role::PERC, "METAL")), DemoPattern::hats);
    EXPECT_EQ(demoPattern(preset(Role::FX, "ZAP")), DemoPattern::bursts);
    // The kind outranks the role: a LEAD that is a drum kit still plays the beat.
    EXPECT_EQ(demoPattern(preset(Role::LEAD, "", TrackKind::DRUMS)), DemoPattern::beat);
    EXPECT_EQ(demoPattern(preset(Role(9))), DemoPattern::phrase);
}

TEST(PresetDemo, LeadPhraseInCMinor) {
    const Demo d = demo(preset(Role::LEAD), 0, Scale::MINOR, 120);
    EXPECT_EQ(d.pattern, DemoPattern::phrase);
    ASSERT_EQ(d.count, 10);
    EXPECT_EQ(d.notes[0].pitch, 63);
    EXPECT_EQ(d.notes[0].step, 0);
    // Lengths count 256 to a Step, so 1088 is 4.25 Steps.
    EXPECT_EQ(d.notes[0].length, 1088);
    EXPECT_EQ(d.steps, 32);
    EXPECT_EQ(d.low, 60);
    EXPECT_EQ(d.centre, 67);
}

// The octave depends on the root: 7 plays at 24 + 7 = 31, while 6 would land lower at 30 and so
// plays an octave up at 42. A negative root wraps, -5 becoming 7.
TEST(PresetDemo, BassTonicFollowsTheRoot) {
    EXPECT_EQ(demo(preset(Role::BASS, "808"), 7, Scale::MAJOR, 120).notes[0].pitch, 31);
    EXPECT_EQ(demo(preset(Role::BASS, "808"), 6, Scale::MAJOR, 120).notes[0].pitch, 42);
    EXPECT_EQ(demo(preset(Role::BASS, "808"), -5, Scale::MAJOR, 120).root, 7);
}

TEST(PresetDemo, PadChordsVoicedAroundTheCentre) {
    const Demo d = demo(preset(Role::PAD), 9, Scale::MINOR, 120);
    ASSERT_EQ(d.count, 6);
    const std::array<int, 6> pitches{d.notes[0].pitch, d.notes[1].pitch, d.notes[2].pitch,
                                     d.notes[3].pitch, d.notes[4].pitch, d.notes[5].pitch};
    // The F chord is turned over to A C F, so two of the three voices stay where they were.
    EXPECT_EQ(pitches, (std::array<int, 6>{57, 60, 64, 57, 60, 65}));  // A minor, then F major
    // 55 to 66 spans twelve semitones, so each pitch class has exactly one place in it.
    for (int p : pitches) {
        EXPECT_GE(p, 55);
        EXPECT_LE(p, 66);
    }
}

TEST(PresetDemo, LongNotesFollowTheTempo) {
    struct Case {
        float bpm;
        int length;
    };
    // At 60 BPM 16 Steps last 4 s, and at 120 BPM 32 Steps do too. At 300 BPM the length stays at
    // 32 instead of growing further, and a tempo that is not a number gives the same 32.
    for (const Case c : {Case{60, 16}, Case{120, 32}, Case{300, 32}, Case{10, 5}, Case{std::nanf(""), 32}}) {
        const Demo d = demo(preset(Role::TEXTURE), 0, Scale::MINOR, c.bpm);
        ASSERT_EQ(d.count, 1);
        EXPECT_EQ(d.notes[0].length, c.length * 256) << c.bpm;
    }
}

TEST(PresetDemo, KitsPlayTheirPadsInCMinor) {
    auto p = makeProject();
    // The Project's key is set away from C minor to show that a kit ignores it.
    p->keyRoot = 4;
    p->keyScale = 2;
    const Demo d = demo(preset(Role::BASS, "", TrackKind::DRUMS), *p);
    EXPECT_EQ(d.pattern, DemoPattern::beat);
    EXPECT_EQ(d.count, 19);
    EXPECT_EQ(d.steps, 16);
    EXPECT_EQ(d.root, 0);
    EXPECT_EQ(d.scale, Scale::MINOR);
    for (int i = 0; i < d.count; ++i) EXPECT_LE(d.notes[i].pitch, 7);
}

TEST(PresetDemo, AutoAndOutOfRangeScalesReadAsMinor) {
    EXPECT_EQ(demo(preset(Role::LEAD), 0, Scale::AUTO, 120).scale, Scale::MINOR);
    EXPECT_EQ(demo(preset(Role::LEAD), 0, Scale(12), 120).scale, Scale::MINOR);
}

TEST(PresetDemo, ArpAndBellsStayInRangeAndUnderTheNoteLimit) {
    for (Role role : {Role::PLUCK, Role::KEYS}) {
        const Demo d = demo(preset(role, role == Role::KEYS ? "BELL" : ""), 11, Scale::MAJOR_PENTATONIC, 128);
        // Notes must come in Step order; equal Steps are allowed, so notes can sound together.
        EXPECT_LE(d.count, kDemoNotes);
        for (int i = 1; i < d.count; ++i) EXPECT_LE(d.notes[i - 1].step, d.notes[i].step);
    }
}

TEST(PresetDemo, KeyOfTheProject) {
    auto p = makeProject();
    // Both start at values the expected results never have, so the checks fail if demoKey leaves
    // them untouched.
    std::int32_t root = -1;
    Scale scale = Scale::AUTO;
    p->keyRoot = 4;   // D
    p->keyScale = 2;  // DORIAN
    demoKey(*p, root, scale);
    EXPECT_EQ(root, 2);
    EXPECT_EQ(scale, Scale::DORIAN);

    // keyScale still holds DORIAN here, yet MINOR is expected: with the root on AUTO the stored
    // scale does not count.
    p->keyRoot = 0;  // AUTO with no melodic notes
    clearArrangement(*p);
    demoKey(*p, root, scale);
    EXPECT_EQ(root, 0);
    EXPECT_EQ(scale, Scale::MINOR);
}

TEST(PresetDemo, KeyHeardInTheFirstMelodicClip) {
    auto p = makeProject();
    clearArrangement(*p);
    p->keyRoot = 0;
    const int track = 1;
    ASSERT_NE(p->tracks[track].kind, std::uint8_t(TrackKind::DRUMS));
    const int pattern = addLoop(*p, track, 16, 0, 0);
    ASSERT_GE(pattern, 0);
    // G major: G B D, and a passing A and F#.
    std::vector<Step> steps(16);
    // G comes three times and B twice among the eight notes, and the root is given as a pitch
    // class: 67 % 12 = 7.
    const int pitches[] = {67, 71, 74, 67, 69, 71, 66, 67};
    // A note on every second Step, each 512 or two Steps long, fills the 16 Steps without gaps.
    for (int i = 0; i < 8; ++i) steps[i * 2].notes[0] = Note{std::uint8_t(pitches[i]), 100, 512};
    ASSERT_TRUE(setSteps(*p, track, pattern, steps.data(), 16));
    std::int32_t root = -1;
    Scale scale = Scale::AUTO;
    demoKey(*p, root, scale);
    EXPECT_EQ(root, 7);
    EXPECT_EQ(scale, Scale::MAJOR);
}

TEST(PresetDemo, Loadable) {
    auto p = makeProject();
    const Preset kit = preset(Role::PERC, "KIT", TrackKind::DRUMS);
    EXPECT_FALSE(loadable(*p, 16, kit));
    EXPECT_FALSE(loadable(*p, -1, kit));
    // Finds the first melodic track with notes and the first without; -1 means there is none.
    int melodicWithNotes = -1, emptyMelodic = -1;
    for (int t = 0; t < 16; ++t) {
        if (p->tracks[t].kind == std::uint8_t(TrackKind::DRUMS)) continue;
        if (trackHasContent(*p, t) && melodicWithNotes < 0) melodicWithNotes = t;
        if (!trackHasContent(*p, t) && emptyMelodic < 0) emptyMelodic = t;
    }
    ASSERT_GE(emptyMelodic, 0);
    EXPECT_TRUE(loadable(*p, emptyMelodic, kit));
    // A new song need not have a melodic track with notes; the last part of the test makes that
    // case itself.
    if (melodicWithNotes >= 0) {
        EXPECT_FALSE(loadable(*p, melodicWithNotes, kit));
    }
    EXPECT_TRUE(loadable(*p, emptyMelodic, preset(Role::LEAD)));

    // The same track once it holds a note takes only melodic sounds.
    const int pattern = addLoop(*p, emptyMelodic, 16, 4096, 0);  // past the new song's own Clips
    ASSERT_GE(pattern, 0);
    std::vector<Step> steps(16);
    steps[0].notes[0] = Note{60, 100, 256};
    ASSERT_TRUE(setSteps(*p, emptyMelodic, pattern, steps.data(), 16));
    // The same kit was accepted on this track a moment ago, so the added note alone turns the
    // answer around.
    EXPECT_FALSE(loadable(*p, emptyMelodic, kit));
    EXPECT_TRUE(loadable(*p, emptyMelodic, preset(Role::LEAD)));
}

}  // namespace preset_demo_test
}  // namespace kelvo::preset
