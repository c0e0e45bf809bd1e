// Placing read notes on Steps: swing time, the grid with and without a tempo fit, expressive
// timing, merges, slots, Pattern lengths, refusals, and writing into a Project.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "drafts/phrase.h"
#include "model/arena.h"
#include "model/names.h"
#include "sound/factory_presets.h"
#include "sound/new_song.h"
#include "sound/track_ops.h"

namespace kelvo::phrase {
namespace phrase_placement_test {

// One note as the tests write it, with times in seconds of the take. Designated initializers must
// name the fields in this order.
struct Sung {
    double start;
    double end;
    int pitch = 60;
    bool uncertain = false;
    int velocity = 100;
};

// Builds the reader's result by hand, so placement is tested without any audio. An empty list
// gives `ok` false, and the note order is kept because `source`, `dropped` and `skipped` are
// indices into it.
Analysis analysisOf(const std::vector<Sung>& list) {
    Analysis a;
    a.ok = !list.empty();
    for (const Sung& s : list) {
        PhraseNote n;
        n.start = s.start;
        n.end = s.end;
        n.pitch = s.pitch;
        n.velocity = s.velocity;
        n.uncertain = s.uncertain;
        n.confidence = s.uncertain ? 0.3f : 0.9f;
        a.notes.push_back(n);
        // The latest end counts, since notes may overlap and the last one listed need not end
        // last.
        a.seconds = std::max(a.seconds, s.end);
    }
    return a;
}

// Track 1 (the first melodic starter Track) with its 16-Step Pattern.
PlaceOptions onTrack1() {
    PlaceOptions o;
    o.track = 1;
    return o;
}

std::vector<int> stepsOf(const Placement& p) {
    std::vector<int> steps;
    for (const PlacedNote& n : p.placed) steps.push_back(n.step);
    return steps;
}

// Each test gets a fresh starter Project: 120 BPM, so 0.125 s a Step, four Tracks with Drums on
// Track 0, and an empty Pattern on Track 1.
class PhrasePlacement : public ::testing::Test {
protected:
    std::unique_ptr<Project> project = makeProject();
    int pattern() const { return firstPattern(*project, 1); }
};

// Swing is the share of a pair of Steps that its first Step takes. At 0.75 the pair still lasts
// 0.25 s, but its first Step grows to 0.1875 s, so 0.125 s lies two thirds into it. Pair borders
// do not move, which is why 0.25 s stays Step 2.
TEST_F(PhrasePlacement, SwingTime) {
    EXPECT_DOUBLE_EQ(stepAt(*project, 0.25), 2);
    EXPECT_DOUBLE_EQ(stepAt(*project, 0.125), 1);
    project->swing = 0.75f;
    EXPECT_NEAR(stepAt(*project, 0.125), 0.125 / 0.1875, 1e-12);
    EXPECT_DOUBLE_EQ(stepAt(*project, 0.25), 2);
    // `secondsAt` must undo `stepAt` at any point of a pair, in the long Step as well as in the
    // short one.
    for (double t : {0.0, 0.05, 0.2, 0.37, 1.234, 7.7}) EXPECT_NEAR(secondsAt(*project, stepAt(*project, t)), t, 1e-12);
    // Out-of-range swing is held to 0.05..0.95.
    project->swing = 0;
    const double low = stepAt(*project, 0.1);
    project->swing = 0.05f;
    EXPECT_NEAR(stepAt(*project, 0.1), low, 1e-6);
    project->swing = 1;
    const double high = stepAt(*project, 0.1);
    project->swing = 0.95f;
    EXPECT_NEAR(stepAt(*project, 0.1), high, 1e-6);
}

TEST_F(PhrasePlacement, Refusals) {
    const Analysis a = analysisOf({{.start = 0, .end = 0.2}});
    PlaceOptions o = onTrack1();
    // Tracks are counted from 0 in the options and from 1 in the message, so index 5 is reported
    // as Track 6.
    o.track = 5;  // four Tracks in use
    EXPECT_EQ(place(*project, a, o).message, "There is no Track 6");
    o.track = 0;
    EXPECT_EQ(place(*project, a, o).message,
              nameText(project->tracks[0].name) + " is a Drums Track: choose a melodic Track or a new one");
    o.track = 1;
    Analysis empty;
    EXPECT_EQ(place(*project, empty, o).message, "No Notes to place");
    // A reason given by the reading itself takes precedence over the general message.
    empty.error = "No Notes found";
    EXPECT_EQ(place(*project, empty, o).message, "No Notes found");
    const Range clips = trackClips(*project, 1);
    std::vector<int> indices;
    // The indices are gathered first and removed in a single call, so no removal can shift an
    // index still to be used.
    for (int c = clips.first; c < clips.second; ++c) indices.push_back(c);
    removeClips(*project, indices.data(), static_cast<int>(indices.size()));
    EXPECT_EQ(place(*project, a, o).message, nameText(project->tracks[1].name) + " has no Clip to place the Notes in");
    // -1 asks for a new Track, which cannot be made once sixteen are in use.
    o.track = -1;
    project->trackCount = 16;
    EXPECT_EQ(place(*project, a, o).message, "All sixteen Tracks are in use: choose a Track for the Notes");
}

TEST_F(PhrasePlacement, KeepTempoLaysTimesOnTheProjectGrid) {
    // Quarter notes at the Project's 120 BPM, 0.3 s long: Steps 0, 4, 8, 12, two Steps each.
    const Analysis a = analysisOf({{.start = 1.0, .end = 1.3, .pitch = 60},
                                   {.start = 1.5, .end = 1.8, .pitch = 62},
                                   {.start = 2.0, .end = 2.3, .pitch = 64},
                                   {.start = 2.5, .end = 2.8, .pitch = 65}});
    PlaceOptions o = onTrack1();
    // Without a fit the Project's own 0.125 s Step is used, and `tempo` stays 0 to say that
    // nothing was fitted.
    o.fitTempo = false;
    const Placement p = place(*project, a, o);
    ASSERT_TRUE(p.message.empty()) << p.message;
    EXPECT_EQ(stepsOf(p), (std::vector<int>{0, 4, 8, 12}));
    for (const PlacedNote& n : p.placed) {
        // Lengths count 256 to a Step: 0.3 s is 2.4 Steps, rounded to 2 on the grid, hence 512.
        EXPECT_EQ(n.note.length, 512);
        EXPECT_EQ(n.note.nudge, 0);
        EXPECT_EQ(n.note.flags, 0);
        EXPECT_EQ(n.note.velocity, 100);
    }
    EXPECT_EQ(p.placed[2].note.pitch, 64);
    // The first note sets the origin, so the second of silence before it does not become empty
    // Steps.
    EXPECT_DOUBLE_EQ(p.origin, 1.0);
    EXPECT_FLOAT_EQ(p.tempo, 0);
    // The reach is the Step after the last note's end, 12 + 2. It fits in 16 Steps, so the length
    // does not change.
    EXPECT_EQ(p.reach, 14);
    EXPECT_EQ(p.length, 16);
    EXPECT_EQ(p.oldLength, 16);
    EXPECT_DOUBLE_EQ(p.stepSeconds, 0.125);
    // Nothing changed in the Project.
    EXPECT_EQ(patternNotes(*project, 1, pattern()).second - patternNotes(*project, 1, pattern()).first, 0);

    // The eighth grid counts in pairs of Steps.
    o.timing = static_cast<std::uint8_t>(Timing::EIGHTH);
    EXPECT_EQ(stepsOf(place(*project, a, o)), (std::vector<int>{0, 4, 8, 12}));
    // Transposed and moved on by the start Step.
    o.timing = 0;
    // 60 + 70 is 130, beyond the MIDI range, and is held to 127.
    o.transpose = 70;
    o.start = 2;
    o.grow = true;
    const Placement moved = place(*project, a, o);
    EXPECT_EQ(stepsOf(moved), (std::vector<int>{2, 6, 10, 14}));
    EXPECT_EQ(moved.placed[0].note.pitch, 127);
}

TEST_F(PhrasePlacement, FitPaceFindsTheSingersTempo) {
    // Quarter notes sung at 100 BPM into a 120 BPM Project.
    std::vector<Sung> sung;
    // Onsets 0.6 s apart are quarters at 100 BPM, which makes a Step 0.15 s. On the Project's grid
    // they would lie 4.8 Steps apart and drift away from the beats.
    for (int i = 0; i < 8; ++i) sung.push_back({.start = 0.4 + i * 0.6, .end = 0.4 + i * 0.6 + 0.45, .pitch = 60 + i});
    const Analysis a = analysisOf(sung);
    PlaceOptions o = onTrack1();
    const Placement p = place(*project, a, o);
    ASSERT_TRUE(p.message.empty()) << p.message;
    EXPECT_NEAR(p.tempo, 100, 1);
    EXPECT_NEAR(p.fittedStepSeconds, 0.15, 0.002);
    EXPECT_EQ(stepsOf(p), (std::vector<int>{0, 4, 8, 12, 16, 20, 24, 28}));
    // The last note starts on Step 28 and lasts three Steps, so the Pattern grows from 16 to 32.
    EXPECT_EQ(p.length, 32);

    // Sung twice as fast and slowed by speed 0.5: the same Steps, the take's tempo halved... and
    // fewer than three notes are never fitted.
    o.speed = 0.5;
    std::vector<Sung> fast;
    // Onsets 0.3 s apart are 200 BPM as sung, and the tempo is reported that way. At speed 0.5
    // they lie 0.6 s apart, which gives the Steps 0, 4, 8 and 12 again.
    for (int i = 0; i < 4; ++i) fast.push_back({.start = i * 0.3, .end = i * 0.3 + 0.2});
    const Placement slowed = place(*project, analysisOf(fast), o);
    EXPECT_EQ(stepsOf(slowed), (std::vector<int>{0, 4, 8, 12}));
    EXPECT_NEAR(slowed.tempo, 200, 2);
    o.speed = 1;
    const Placement two = place(*project, analysisOf({{.start = 0, .end = 0.2}, {.start = 0.6, .end = 0.8}}), o);
    EXPECT_FLOAT_EQ(two.tempo, 0);
    EXPECT_EQ(stepsOf(two), (std::vector<int>{0, 5}));  // 0.6 s at 0.125 s a Step is 4.8
}

// `fitUnit` takes onsets in seconds and the Project's Step, and returns the fitted Step. With too
// few onsets it hands the Project's Step back. Gaps of 0.6 s would also divide evenly into 3, 5 or
// 6 Steps, and the choice falls on four, so 0.15 s.
TEST(PhraseFitUnit, PlainestGridWins) {
    EXPECT_DOUBLE_EQ(fitUnit({0, 0.5}, 0.125), 0.125);  // fewer than three onsets
    const double unit = fitUnit({0, 0.6, 1.2, 1.8, 2.4}, 0.125);
    EXPECT_NEAR(unit, 0.15, 1e-9);
    // A little timing noise is absorbed by the least-squares step.
    EXPECT_NEAR(fitUnit({0, 0.51, 0.99, 1.52, 2.0}, 0.125), 0.125, 0.002);
}

TEST_F(PhrasePlacement, ExpressiveTimingKeepsNudges) {
    const Analysis a =
        analysisOf({{.start = 0, .end = 0.2}, {.start = 0.3, .end = 0.5}, {.start = 0.3125 + 0.5, .end = 1.0}});
    PlaceOptions o = onTrack1();
    // `fitTempo` is left on, yet these three onsets are counted in the Project's 0.125 s Steps: 0,
    // 2.4 and 6.5.
    o.timing = static_cast<std::uint8_t>(Timing::EXPRESSIVE);
    const Placement p = place(*project, a, o);
    ASSERT_EQ(p.placed.size(), 3u);
    EXPECT_EQ(p.placed[0].step, 0);
    EXPECT_EQ(p.placed[0].note.nudge, 0);
    EXPECT_EQ(p.placed[0].note.length, 410);  // 1.6 Steps
    EXPECT_EQ(p.placed[1].step, 2);           // 2.4 Steps
    // Nudges count 128 to a Step, unlike lengths with their 256: 0.4 Step is 51.2, rounded to 51.
    EXPECT_EQ(p.placed[1].note.nudge, 51);
    EXPECT_EQ(p.placed[2].step, 7);  // 6.5 rounds half up
    // Rounding 6.5 up to 7 leaves half a Step to take back, which is -64. Nudge and Step must be
    // read together to recover the sung time.
    EXPECT_EQ(p.placed[2].note.nudge, -64);
    // The last note ends at 1.0 s, exactly at Step 8.
    EXPECT_EQ(p.reach, 8);
}

TEST_F(PhrasePlacement, NotesOnOneGridStepMergeKeepingTheLonger) {
    const Analysis a = analysisOf({{.start = 0, .end = 0.05, .pitch = 60},
                                   {.start = 0.04, .end = 0.3, .pitch = 62},
                                   {.start = 0.5, .end = 0.7, .pitch = 64}});
    PlaceOptions o = onTrack1();
    o.fitTempo = false;
    const Placement p = place(*project, a, o);
    // The onset at 0.04 s is 0.32 Step and rounds to Step 0 as well. The second note lasts 0.26 s
    // against 0.05 s and wins. The loser is counted in `merged` and does not appear in `dropped`.
    EXPECT_EQ(p.merged, 1);
    ASSERT_EQ(p.placed.size(), 2u);
    EXPECT_EQ(p.placed[0].note.pitch, 62);
    // `source` is the index in the Analysis, which still leads back to the sung note after a
    // merge.
    EXPECT_EQ(p.placed[0].source, 1);
    EXPECT_TRUE(p.dropped.empty());
}

TEST_F(PhrasePlacement, ShortRestsAreFilledLongerOnesKept) {
    // One-Step notes followed by a note two Steps later are held to it; three Steps later, not.
    const Analysis a =
        analysisOf({{.start = 0, .end = 0.125}, {.start = 0.25, .end = 0.375}, {.start = 0.625, .end = 0.75}});
    PlaceOptions o = onTrack1();
    o.fitTempo = false;
    const Placement p = place(*project, a, o);
    ASSERT_EQ(p.placed.size(), 3u);
    // The onsets fall on Steps 0, 2 and 5. The one-Step rest after the first note is closed by
    // doubling its length, while the two-Step rest after the second stays.
    EXPECT_EQ(p.placed[0].note.length, 2 * 256);
    EXPECT_EQ(p.placed[1].note.length, 1 * 256);
    EXPECT_EQ(p.placed[2].note.length, 1 * 256);
}

TEST_F(PhrasePlacement, SlotRules) {
    // Step 0 holds eight notes, 40..47; Step 4 holds one of pitch 60.
    Step full;
    for (int s = 0; s < kSlotsPerStep; ++s)
        full.notes[static_cast<std::size_t>(s)] = Note{.pitch = static_cast<std::uint8_t>(40 + s), .velocity = 90};
    ASSERT_TRUE(setStep(*project, 1, pattern(), 0, full));
    Step one;
    // Slot 3 is used with slots 0 to 2 left empty, so that taking over the same pitch can be told
    // apart from taking the first free slot.
    one.notes[3] = Note{.pitch = 60, .velocity = 90};
    ASSERT_TRUE(setStep(*project, 1, pattern(), 4, one));

    PlaceOptions o = onTrack1();
    o.fitTempo = false;
    const Analysis a = analysisOf({{.start = 0, .end = 0.2, .pitch = 72},
                                   {.start = 0.5, .end = 0.7, .pitch = 60},
                                   {.start = 1.0, .end = 1.2, .pitch = 62}});
    const Placement p = place(*project, a, o);
    // Step 0 has no free slot and holds no 72 to take over, so that note is counted here and also
    // listed in `dropped`.
    EXPECT_EQ(p.noSlot, 1);
    EXPECT_EQ(p.dropped, (std::vector<std::int32_t>{0}));
    ASSERT_EQ(p.placed.size(), 2u);
    EXPECT_EQ(p.replaced, 1);  // the 60 on Step 4 is overwritten
    // Nine old notes less the one overwritten on Step 4.
    EXPECT_EQ(p.kept, 8);

    std::array<bool, kSlotsPerStep> written{};
    // The same pitch is looked for first. Only without a match is the first free slot taken, and
    // -1 says there is none.
    EXPECT_EQ(chooseSlot(one, 60, written), 3);
    EXPECT_EQ(chooseSlot(one, 61, written), 0);
    written[3] = true;
    EXPECT_EQ(chooseSlot(one, 60, written), 0);  // a note written by this placement is not reused
    EXPECT_EQ(chooseSlot(full, 72, {}), -1);

    // Replace empties the Pattern first.
    o.clear = true;
    const Placement cleared = place(*project, a, o);
    // All nine old notes count as replaced, and the freed slots on Step 0 now take the 72.
    EXPECT_EQ(cleared.replaced, 9);
    EXPECT_EQ(cleared.kept, 0);
    EXPECT_EQ(cleared.noSlot, 0);
    EXPECT_EQ(cleared.placed.size(), 3u);
}

TEST_F(PhrasePlacement, PatternLengths) {
    PlaceOptions o = onTrack1();
    o.fitTempo = false;
    // The second note starts exactly on `lastStep` and lasts 0.8 Step, rounded to one, so the
    // reach is `lastStep` + 1.
    auto noteTo = [](int lastStep) {
        return analysisOf({{.start = 0, .end = 0.1}, {.start = lastStep * 0.125, .end = lastStep * 0.125 + 0.1}});
    };
    struct Case {
        int lastStep;
        int length;
    };
    // The length grows to the next multiple of 16 that covers the reach: 37 and 48 give 48, while
    // 49 and 64 give 64.
    for (const Case& c : {Case{36, 48}, Case{47, 48}, Case{48, 64}, Case{63, 64}}) {
        const Placement p = place(*project, noteTo(c.lastStep), o);
        EXPECT_EQ(p.length, c.length) << c.lastStep;
        EXPECT_EQ(p.placed.size(), 2u);
    }
    // A Pattern grows to 64 Steps at most. The note on Step 64 is dropped, and `beyond` keeps the
    // Step where it would have landed.
    const Placement past = place(*project, noteTo(64), o);
    EXPECT_EQ(past.length, 16);  // nothing within Steps 0..63 reaches further than Step 1
    EXPECT_EQ(past.dropped, (std::vector<std::int32_t>{1}));
    ASSERT_EQ(past.beyond.size(), 1u);
    EXPECT_EQ(past.beyond[0].step, 64);

    // Without growing, the length stays and later notes fall beyond it.
    o.grow = false;
    const Placement kept = place(*project, noteTo(20), o);
    EXPECT_EQ(kept.length, 16);
    EXPECT_EQ(kept.dropped, (std::vector<std::int32_t>{1}));
    // The reach counts the note that did not fit, so it tells how long the Pattern would have to
    // be.
    EXPECT_EQ(kept.reach, 21);

    // A fixed length, counted from the start Step; a long last note is cut at its end.
    o.length = 32;
    const Placement fixed =
        place(*project, analysisOf({{.start = 0, .end = 0.1}, {.start = 31 * 0.125, .end = 35 * 0.125}}), o);
    EXPECT_EQ(fixed.length, 32);
    ASSERT_EQ(fixed.placed.size(), 2u);
    // The note starts on Step 31 and was sung for four Steps, but one Step is left before the end.
    EXPECT_EQ(fixed.placed[1].note.length, 256);
    // Eight Steps counted from Step 4 cover 4 to 11. The second note lands on 4 + 9 = 13 and is
    // dropped although the Pattern itself has 16 Steps.
    o.length = 8;
    o.start = 4;
    const Placement window = place(*project, noteTo(9), o);
    EXPECT_EQ(window.length, 16);  // never shorter than before
    EXPECT_EQ(stepsOf(window), (std::vector<int>{4}));
    EXPECT_EQ(window.dropped, (std::vector<std::int32_t>{1}));
}

TEST_F(PhrasePlacement, WindowAndUncertainNotes) {
    const Analysis a = analysisOf({{.start = 0.5, .end = 0.7, .uncertain = true},
                                   {.start = 1.0, .end = 1.6},
                                   {.start = 1.5, .end = 1.7},
                                   {.start = 2.0, .end = 2.2}});
    PlaceOptions o = onTrack1();
    o.fitTempo = false;
    o.skipUncertain = true;
    // The end of the window is exclusive: the note starting at exactly 1.5 s is out. The one
    // sounding across it is kept and cut.
    o.to = 1.5;
    const Placement p = place(*project, a, o);
    EXPECT_EQ(p.skipped, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(p.dropped, (std::vector<std::int32_t>{2, 3}));
    // The skipped note at 0.5 s does not set the origin. The first note that counts does.
    EXPECT_DOUBLE_EQ(p.origin, 1.0);
    ASSERT_EQ(p.placed.size(), 1u);
    EXPECT_EQ(p.placed[0].note.length, 4 * 256);  // cut at 1.5 s

    o.skipUncertain = false;
    // A negative `to` leaves the window open at its end.
    o.to = -1;
    o.from = 1.0;  // the uncertain note lies before the origin and before Step 0
    const Placement later = place(*project, a, o);
    EXPECT_TRUE(later.skipped.empty());
    EXPECT_EQ(later.dropped, (std::vector<std::int32_t>{0}));
    // The note lies 0.5 s before the origin, on Step -4, and `beyond` lists such early notes as
    // well as late ones.
    EXPECT_EQ(later.beyond.size(), 1u);
}

TEST_F(PhrasePlacement, ApplyWritesTheNotesAndTheSound) {
    const Analysis a = analysisOf({{.start = 0, .end = 0.2, .pitch = 60},
                                   {.start = 0.5, .end = 0.7, .pitch = 67},
                                   {.start = 1.0, .end = 1.2, .pitch = 64},
                                   {.start = 2.2, .end = 2.4, .pitch = 72}});
    PlaceOptions o = onTrack1();
    o.fitTempo = false;
    const preset::Preset* lead = preset::findFactory("BASIC LEAD");
    // `lead` is dereferenced at the end of the test, so a missing preset has to stop it here.
    ASSERT_NE(lead, nullptr);
    const ApplyResult r = apply(*project, a, o, lead);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.track, 1);
    EXPECT_EQ(r.written, 4);
    EXPECT_EQ(r.placement.length, 32);
    // 2.2 s is 17.6 Steps, rounded to 18. Two Steps more make a reach of 20, so the Pattern in the
    // Project grows to 32 as the placement said.
    EXPECT_EQ(patternLength(*project, 1, pattern()), 32);
    // The qualified `kelvo::stepAt` reads the notes stored on a Step. The `stepAt` used in the
    // swing test turns seconds into a position.
    const Step s4 = kelvo::stepAt(*project, 1, pattern(), 4);
    EXPECT_EQ(s4.notes[0].pitch, 67);
    EXPECT_EQ(s4.notes[0].velocity, 100);
    EXPECT_EQ(kelvo::stepAt(*project, 1, pattern(), 18).notes[0].pitch, 72);
    EXPECT_EQ(project->tracks[1].engine, static_cast<std::uint8_t>(lead->engine));
}

TEST_F(PhrasePlacement, ApplyOnANewTrack) {
    const Analysis a = analysisOf({{.start = 0, .end = 0.2, .pitch = 60}, {.start = 0.5, .end = 0.7, .pitch = 62}});
    // With no Track chosen the notes go to a new one. It becomes index 4, after the four starter
    // Tracks, and has a Pattern ready to be written.
    PlaceOptions o;
    const ApplyResult r = apply(*project, a, o, nullptr);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.track, 4);
    EXPECT_EQ(activeTrackCount(*project), 5);
    const int id = firstPattern(*project, 4);
    EXPECT_EQ(kelvo::stepAt(*project, 4, id, 0).notes[0].pitch, 60);
    EXPECT_EQ(kelvo::stepAt(*project, 4, id, 4).notes[0].pitch, 62);
}

TEST_F(PhrasePlacement, ApplyRefusesKitsSamplersAndEmptyPlacements) {
    const Analysis a = analysisOf({{.start = 0, .end = 0.2}});
    // A full copy taken before the refusals. Comparing all bytes at the end catches a change in
    // any field, also in those no other check looks at.
    auto before = std::make_unique<Project>(*project);
    preset::Preset kit;
    kit.kind = TrackKind::DRUMS;
    EXPECT_EQ(apply(*project, a, onTrack1(), &kit).message, "A kit cannot play the phrase: choose a melodic Preset");
    preset::Preset sampler;
    sampler.engine = SynthKind::SAMPLER;
    EXPECT_EQ(apply(*project, a, onTrack1(), &sampler).message,
              "A SAMPLER Preset plays a Sample, not a synthesized sound: choose another Preset");
    PlaceOptions late = onTrack1();
    // The only note would land 40 Steps before Step 0. `apply` treats a placement without notes as
    // an error instead of reporting success with nothing written.
    late.from = 5;  // every note lies before the origin
    const ApplyResult none = apply(*project, a, late, nullptr);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.message, "No Note fits in the Pattern: move the start or let the Pattern grow");
    PlaceOptions drums = onTrack1();
    drums.track = 0;
    EXPECT_FALSE(apply(*project, a, drums, nullptr).ok);
    EXPECT_EQ(std::memcmp(before.get(), project.get(), sizeof(Project)), 0);
}

}  // namespace phrase_placement_test
}  // namespace kelvo::phrase

namespace kelvo::phrase {
namespace phrase_placement_test {

// Times and Steps far outside any Pattern only drop notes; nothing overflows on the way.
TEST(PhrasePlacementBounds, FarAwayInputsAreDropped) {
    auto project = makeProject();
    Analysis a;
    // The first note stays ordinary at 0 s, while the other two bring a huge and an undefined
    // time.
    for (double start : {0.0, 1e12, std::nan("")}) {
        PhraseNote n;
        n.start = start;
        n.end = start + 1e12;
        a.notes.push_back(n);
    }
    for (std::uint8_t timing : {std::uint8_t{0}, std::uint8_t{2}}) {
        PlaceOptions o;
        o.track = 1;
        o.timing = timing;
        o.fitTempo = false;
        o.from = 0;
        // Dividing 1e12 by this speed exceeds the range of a double and gives infinity. Converting
        // infinity, NaN or an oversized double to an integer is undefined in C++, so such values
        // have to be caught before they become Steps.
        o.speed = 1e-300;
        const Placement p = place(*project, a, o);
        EXPECT_TRUE(p.message.empty());
        EXPECT_LE(p.length, 64);
        // The start and the offset add up to 4,000,000,000, more than a 32-bit int holds, so the
        // sum needs a wider type. Even the note at 0 s is then out of reach.
        o.start = 2'000'000'000;
        o.offset = 2'000'000'000;
        o.length = 2'000'000'000;
        EXPECT_TRUE(place(*project, a, o).placed.empty());
    }
}

}  // namespace phrase_placement_test
}  // namespace kelvo::phrase

namespace kelvo::phrase {
namespace phrase_placement_test {

// All notes last equally long. `seconds` takes the end of the last one listed, so the starts must
// ascend.
Analysis notesAt(const std::vector<double>& starts, double length) {
    Analysis a;
    a.ok = true;
    for (double s : starts) {
        PhraseNote n;
        n.start = s;
        n.end = s + length;
        n.confidence = 0.9f;
        a.notes.push_back(n);
        a.seconds = s + length;
    }
    return a;
}

TEST(PhrasePlacementSwing, KeepTempoFollowsTheSwungGrid) {
    auto project = makeProject();
    project->swing = 0.75f;
    // At 120 BPM a pair lasts 0.25 s and its second Step starts 0.1875 s in.
    const Analysis a = notesAt({1.0, 1.1875, 1.25, 1.4375}, 0.05);
    PlaceOptions o;
    o.track = 1;
    o.fitTempo = false;
    // Counted from the origin, the onsets are 0, 0.1875, 0.25 and 0.4375 s, the exact starts of
    // Steps 0 to 3. On a straight grid the second and fourth would fall at 1.5 and 3.5.
    const Placement grid = place(*project, a, o);
    ASSERT_EQ(grid.placed.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(grid.placed[static_cast<std::size_t>(i)].step, i);
    o.timing = static_cast<std::uint8_t>(Timing::EXPRESSIVE);
    const Placement exact = place(*project, a, o);
    ASSERT_EQ(exact.placed.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(exact.placed[static_cast<std::size_t>(i)].step, i);
        // The nudge is measured from the swung position of the Step. Measured from a straight
        // grid, the odd Steps would be half a Step off.
        EXPECT_EQ(exact.placed[static_cast<std::size_t>(i)].note.nudge, 0);
    }
    // 0.05 s is 0.05 / 0.1875 of a long Step and 0.05 / 0.0625 of a short one.
    EXPECT_EQ(exact.placed[0].note.length, static_cast<int>(std::lround(0.05 / 0.1875 * 256)));
    // The same 0.05 s is 68 on a long Step and 205 on a short one, so a length depends on the Step
    // where the note starts.
    EXPECT_EQ(exact.placed[1].note.length, static_cast<int>(std::lround(0.05 / 0.0625 * 256)));
}

TEST(PhrasePlacementApply, ReplaceClearsThePatternInTheProject) {
    auto project = makeProject();
    const int id = firstPattern(*project, 1);
    Step old;
    old.notes[0] = Note{.pitch = 40, .velocity = 90};
    // The new notes land on Steps 0 and 4, so the old one on Step 9 can vanish only through
    // `clear`.
    ASSERT_TRUE(setStep(*project, 1, id, 9, old));
    PlaceOptions o;
    o.track = 1;
    o.clear = true;
    o.fitTempo = false;
    const ApplyResult r = apply(*project, notesAt({0, 0.5}, 0.2), o, nullptr);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.placement.replaced, 1);
    // A velocity of 0 marks an empty slot.
    EXPECT_EQ(kelvo::stepAt(*project, 1, id, 9).notes[0].velocity, 0);
    const Range notes = patternNotes(*project, 1, id);
    // The count over the whole Pattern shows that nothing but the two new notes is stored.
    EXPECT_EQ(notes.second - notes.first, 2);
}

TEST(PhrasePlacementApply, AFullNoteStoreIsRefused) {
    auto project = makeProject();
    // Two Patterns of 1024 Steps with every slot taken fill the store.
    for (int track : {2, 3}) {
        const int id = firstPattern(*project, track);
        // The Pattern gets its full length first, so that all 1024 Steps written below lie inside
        // it.
        ASSERT_TRUE(setPatternLengthKeepingPasses(*project, track, id, kMaxPatternLength));
        std::vector<Step> steps(kMaxPatternLength);
        for (Step& step : steps)
            for (int s = 0; s < kSlotsPerStep; ++s)
                step.notes[static_cast<std::size_t>(s)] =
                    Note{.pitch = static_cast<std::uint8_t>(30 + s), .velocity = 80};
        ASSERT_TRUE(setSteps(*project, track, id, steps.data(), kMaxPatternLength));
    }
    // The refusal depends on the store being full to the last note: 2 × 1024 × 8 = 16384. Other
    // limits would make the checks below meaningless, so the test stops here.
    ASSERT_EQ(project->noteCount, kMaxNotes);
    PlaceOptions o;
    // Track 1's own Pattern is empty and has free slots on each Step. The refusal therefore comes
    // from the note store that all Tracks share, which `place` alone does not report.
    o.track = 1;
    o.fitTempo = false;
    const ApplyResult r = apply(*project, notesAt({0, 0.5}, 0.2), o, nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Project full");
}

}  // namespace phrase_placement_test
}  // namespace kelvo::phrase
