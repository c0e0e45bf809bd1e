// Arena queries and writes: lookups, Steps, Clips, fronts, pattern lengths, Lanes, Sections, Markers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "model/validate.h"
#include "small_song.h"

namespace kelvo {
namespace arena_test {

using test::playedNote;
using test::smallSong;

// Runs the whole-song validator and prints its message when it refuses. The tests call it after
// successful edits, because the index and count checks beside it cover just a few records, while
// an edit can also upset order, counts or references elsewhere in the arenas.
void expectValid(const Project& p) {
    std::string message;
    EXPECT_TRUE(validateProject(p, message)) << message;
}

// The expected numbers read as a map of the song the other tests start from: Track 1 has a 16-Step
// Pattern 0 played at Step 0 and an 8-Step Pattern 1 played at Step 32.
TEST(ArenaQueries, PatternsAndClipsOfTheSmallSong) {
    auto p = smallSong();
    expectValid(*p);
    // Arena index and Pattern id differ: id 1 on Track 1 sits at index 2, since Patterns of all
    // Tracks share one array.
    EXPECT_EQ(patternIndex(*p, 1, 1), 2);
    EXPECT_EQ(patternIndex(*p, 1, 7), -1);
    EXPECT_EQ(patternLength(*p, 1, 1), 8);
    // A Track with no such Pattern answers length 0 rather than failing, and a Track without
    // Patterns offers 0 as its first free id.
    EXPECT_EQ(patternLength(*p, 9, 0), 0);
    EXPECT_EQ(freePatternId(*p, 1), 2);
    EXPECT_EQ(freePatternId(*p, 5), 0);
    EXPECT_EQ(firstPattern(*p, 1), 0);
    EXPECT_EQ(firstPattern(*p, 6), -1);
    // Ranges are half open: Clips 1 and 2 belong to Track 1, and 3 is one past the last.
    EXPECT_EQ(trackClips(*p, 1), Range(1, 3));
    // The Clip covers Steps 0 to 15, so its end Step 16 already belongs to nothing.
    EXPECT_EQ(clipAt(*p, 1, 15), 1);
    EXPECT_EQ(clipAt(*p, 1, 16), -1);
    EXPECT_EQ(clipFrom(*p, 1, 1), 2);
    // Step 20 lies in the gap between the Clips. The Clip ahead is chosen although the one behind
    // ends nearer, 4 Steps away against 12. Past the last Clip, the last one is the answer.
    EXPECT_EQ(clipNear(*p, 1, 20), 2);
    EXPECT_EQ(clipNear(*p, 1, 100), 2);
    EXPECT_EQ(clipNear(*p, 7, 0), -1);
    // The last Clip starts at 32 and plays 8 Steps, so the Song ends at 40.
    EXPECT_EQ(songEnd(*p), 40u);
    EXPECT_EQ(patternNotes(*p, 1, 0), Range(2, 4));
    EXPECT_EQ(stepNotes(*p, 1, 0, 8), Range(3, 4));
}

// The phase is the distance from the Clip's start, wrapped into the Pattern's length, also for
// Steps outside the Clip. Step -1 is 33 before the start, and -33 wraps to 7 in 8 Steps, where the
// plain C++ remainder would give -1.
TEST(ArenaQueries, ClipPhaseIsNeverNegative) {
    auto p = smallSong();
    int clip = clipAt(*p, 1, 32);  // 8-Step Pattern at Step 32
    EXPECT_EQ(clipPhase(*p, clip, 35), 3);
    EXPECT_EQ(clipPhase(*p, clip, 31), 7);
    EXPECT_EQ(clipPhase(*p, clip, -1), 7);
    EXPECT_EQ(clipPhase(*p, clip, 41), 1);
}

// Pattern 1 is 8 Steps long, yet a note may sit beyond that and is kept. The extent is one past
// the last note, here 20 + 1, and patternSteps returns that many Steps so that a read and write
// back loses nothing.
TEST(ArenaQueries, ExtentAndStepsReachNotesBeyondTheLength) {
    auto p = smallSong();
    ASSERT_TRUE(setNote(*p, 1, 1, 20, 3, playedNote(50)));
    EXPECT_EQ(patternExtent(*p, 1, 1), 21);
    auto steps = patternSteps(*p, 1, 1);
    ASSERT_EQ(steps.size(), 21u);
    EXPECT_EQ(steps[20].notes[3].pitch, 50);
    // Velocity 0 marks an empty slot. The pitch 60 and length 192 are the defaults such a slot
    // must carry, since whole Steps are compared byte by byte elsewhere.
    EXPECT_EQ(steps[20].notes[0].velocity, 0);
    EXPECT_EQ(steps[20].notes[0].pitch, 60);
    EXPECT_EQ(steps[20].notes[0].length, 192);
    EXPECT_TRUE(patternSteps(*p, 1, -1).empty());
    EXPECT_TRUE(patternSteps(*p, 1, 9).empty());
    expectValid(*p);
}

// Writing back what was read must leave the Project identical, so that an edit without effect
// cannot be mistaken for a change.
TEST(ArenaSteps, EmptyStepRemovesAndSameStepWritesNothing) {
    auto p = smallSong();
    auto before = std::make_unique<Project>(*p);
    EXPECT_TRUE(setStep(*p, 1, 0, 8, stepAt(*p, 1, 0, 8)));
    EXPECT_TRUE(sameBytes(*p, *before));

    // A default Step has eight silent slots. Writing it removes the one note at Step 8, and the
    // Pattern's range shrinks from [2, 4) to [2, 3).
    EXPECT_TRUE(setStep(*p, 1, 0, 8, Step{}));
    EXPECT_EQ(p->noteCount, before->noteCount - 1);
    EXPECT_EQ(patternNotes(*p, 1, 0), Range(2, 3));
    expectValid(*p);

    // The Steps come from the untouched copy, so this puts the removed note back. The bytes must
    // match in full, which also requires the slots after the last note to be as they were. The
    // second write then finds nothing to change.
    auto steps = patternSteps(*before, 1, 0);
    EXPECT_TRUE(setSteps(*p, 1, 0, steps.data(), static_cast<int>(steps.size())));
    EXPECT_TRUE(sameBytes(*p, *before));
    EXPECT_TRUE(setSteps(*p, 1, 0, steps.data(), static_cast<int>(steps.size())));
    EXPECT_TRUE(sameBytes(*p, *before));
}

// Each refused write is compared with a copy taken just before it, so a write that stops halfway,
// with some notes already moved, fails here.
TEST(ArenaSteps, RefusalsChangeNoByte) {
    auto p = smallSong();
    auto full = smallSong();
    // Filling Track 5 uses up the shared note arena, so Track 1 is refused for lack of room
    // although its own Pattern is nearly empty.
    test::fillNotes(*full, 5);
    ASSERT_EQ(full->noteCount, kMaxNotes);
    std::vector<Step> steps(1025);
    // Three Steps with every slot sounding need 24 notes, far more than the two that replacing
    // Pattern 0 would free.
    std::vector<Step> crowded(3);
    for (Step& st : crowded)
        for (Note& n : st.notes) n = playedNote(60);

    // The row names its own Project because the last two cases need the full arena, while the
    // others must fail on their arguments alone.
    struct Row {
        const char* what;
        Project* project;
        std::function<bool(Project&)> write;
    };
    Step one;
    one.notes[0] = playedNote(70);
    // The limits lie one past the last valid value: Steps run from 0 to 1023, slots from 0 to 7
    // and Tracks from 0 to 15.
    const Row rows[] = {
        {"missing Pattern", p.get(), [&](Project& q) { return setStep(q, 1, 9, 0, one); }},
        {"step 1024", p.get(), [&](Project& q) { return setStep(q, 1, 0, 1024, one); }},
        {"negative step", p.get(), [&](Project& q) { return setStep(q, 1, 0, -1, one); }},
        {"slot 8", p.get(), [&](Project& q) { return setNote(q, 1, 0, 0, 8, playedNote(1)); }},
        {"count 1025", p.get(), [&](Project& q) { return setSteps(q, 1, 0, steps.data(), 1025); }},
        {"track 16", p.get(), [&](Project& q) { return setStep(q, 16, 0, 0, one); }},
        {"note arena full", full.get(), [&](Project& q) { return setStep(q, 1, 0, 5, one); }},
        {"note arena full, whole Pattern", full.get(),
         [&](Project& q) { return setSteps(q, 1, 0, crowded.data(), 3); }},
    };
    for (const Row& row : rows) {
        auto before = std::make_unique<Project>(*row.project);
        EXPECT_FALSE(row.write(*row.project)) << row.what;
        EXPECT_TRUE(sameBytes(*row.project, *before)) << row.what;
    }
}

// Ids count per Track: Track 1 already has 0 and 1, so the next are 2 and 3. A length out of range
// is clamped to 1 to 1024 instead of refused; a bad Track or a full arena gives -1.
TEST(ArenaPatterns, AddPatternTakesTheLowestFreeIdAndRefusesWhenFull) {
    auto p = smallSong();
    EXPECT_EQ(addPattern(*p, 1, 5000), 2);
    EXPECT_EQ(patternLength(*p, 1, 2), 1024);
    EXPECT_EQ(addPattern(*p, 1, 0), 3);
    EXPECT_EQ(patternLength(*p, 1, 3), 1);
    EXPECT_EQ(addPattern(*p, 16, 16), -1);
    EXPECT_EQ(addPattern(*p, -1, 16), -1);
    while (p->patternCount < kMaxPatterns) ASSERT_GE(addPattern(*p, 5, 16), 0);
    // The copy is taken once the arena is full, so the comparison covers just the refused call.
    auto before = std::make_unique<Project>(*p);
    EXPECT_EQ(addPattern(*p, 5, 16), -1);
    EXPECT_TRUE(sameBytes(*p, *before));
}

// Every row breaks one rule of placing a Clip, measured against Track 1's Clips at [0, 16) and
// [32, 40).
TEST(ArenaClips, AddClipRefusalsChangeNoByte) {
    auto p = smallSong();
    int front = addPattern(*p, 2, 16);
    // The flag is set by hand to get a front copy without parking any Steps. A Clip may not play
    // such a Pattern.
    p->patterns[patternIndex(*p, 2, front)].isFront = 1;
    auto clip = [](int track, int pattern, std::uint32_t start, std::uint32_t length, int offset = 0) {
        return Clip{.track = static_cast<std::uint8_t>(track),
                    .repeats = 0,
                    .pattern = static_cast<std::uint16_t>(pattern),
                    .start = start,
                    .length = length,
                    .offset = static_cast<std::uint16_t>(offset),
                    .reserved2 = 0};
    };
    struct Row {
        const char* what;
        Clip clip;
    };
    // The overlap rows miss by one Step: a start at 15 falls on the last Step of the Clip before,
    // and 20 + 13 = 33 runs one into the Clip at 32. Likewise kSongEnd - 15 + 16 ends one past the
    // limit.
    const Row rows[] = {
        {"track 16", clip(16, 0, 100, 16)},
        {"length 0", clip(1, 0, 100, 0)},
        {"past the Song's end", clip(1, 0, kSongEnd - 15, 16)},
        {"missing Pattern", clip(1, 9, 100, 16)},
        {"offset at the Pattern's length", clip(1, 1, 100, 4, 8)},
        {"front copy", clip(2, front, 100, 16)},
        {"previous Clip ends after the start", clip(1, 0, 15, 4)},
        {"next Clip begins before the end", clip(1, 0, 20, 13)},
        {"same start as a Clip", clip(1, 0, 32, 1)},
    };
    for (const Row& row : rows) {
        auto before = std::make_unique<Project>(*p);
        EXPECT_FALSE(addClip(*p, row.clip)) << row.what;
        EXPECT_TRUE(sameBytes(*p, *before)) << row.what;
    }
    // Ending exactly at the Song's end is allowed, which pins the limit from the other side.
    EXPECT_TRUE(addClip(*p, clip(1, 0, kSongEnd - 16, 16)));
    // Offset 4 plus length 12 reaches 16 in an 8-Step Pattern, so the Clip wraps. The lambda
    // passes repeats as 0, and addClip must work out the 1 itself. The Clip touches its
    // neighbour's end at 16 without overlapping it.
    Clip wrapping = clip(1, 1, 16, 12, 4);
    ASSERT_TRUE(addClip(*p, wrapping));
    EXPECT_EQ(p->clips[clipAt(*p, 1, 16)].repeats, 1);
    EXPECT_TRUE(clipWraps(*p, clipAt(*p, 1, 16)));
}

// The call makes a Pattern, then a Clip that plays it, and returns the Pattern's id. A last
// argument of 0 gives the Clip the Pattern's own length.
TEST(ArenaClips, AddLoopMakesPatternAndClipOrNothing) {
    auto p = std::make_unique<Project>();
    EXPECT_EQ(addLoop(*p, 3, 16, 0, 0), 0);
    ASSERT_EQ(p->clipCount, 1);
    EXPECT_EQ(p->clips[0].track, 3);
    EXPECT_EQ(p->clips[0].length, 16u);
    EXPECT_EQ(p->clips[0].start, 0u);

    auto before = std::make_unique<Project>(*p);
    // Step 0 is already taken, so the Clip cannot be placed. The byte comparison shows that no
    // Pattern without a Clip stays behind.
    EXPECT_EQ(addLoop(*p, 3, 16, 0, 0), -1);
    EXPECT_TRUE(sameBytes(*p, *before));
    EXPECT_EQ(addLoop(*p, 16, 16, 0, 0), -1);
    EXPECT_TRUE(sameBytes(*p, *before));

    EXPECT_EQ(addLoop(*p, 3, 4, 16, 10), 1);  // a Clip longer than its Pattern loops it
    EXPECT_EQ(p->clips[1].repeats, 1);
    expectValid(*p);
}

// Pattern 1 is played by this Clip alone, so removing the Clip must take the Pattern and its notes
// with it.
TEST(ArenaClips, RemoveClipsDropsUnplayedPatternsAndTheirNotes) {
    auto p = smallSong();
    int clip = clipAt(*p, 1, 32);
    removeClips(*p, &clip, 1);
    EXPECT_EQ(patternIndex(*p, 1, 1), -1);
    EXPECT_EQ(patternNotes(*p, 1, 1).first, patternNotes(*p, 1, 1).second);
    expectValid(*p);
    // Indices below zero or past the Clips are skipped, not used to reach into the array.
    int junk[] = {-1, 5000};
    auto before = std::make_unique<Project>(*p);
    removeClips(*p, junk, 2);
    EXPECT_TRUE(sameBytes(*p, *before));
}

// Track 1 with Pattern 0 (16 Steps) played by (0, 32, repeating), (32, 16), (48, 8, offset 8).
std::unique_ptr<Project> passesSong() {
    auto p = std::make_unique<Project>();
    EXPECT_EQ(addPattern(*p, 1, 16), 0);
    EXPECT_TRUE(addClip(*p, {.track = 1, .repeats = 1, .pattern = 0, .start = 0, .length = 32}));
    EXPECT_TRUE(addClip(*p, {.track = 1, .repeats = 0, .pattern = 0, .start = 32, .length = 16}));
    EXPECT_TRUE(addClip(*p, {.track = 1, .repeats = 0, .pattern = 0, .start = 48, .length = 8, .offset = 8}));
    return p;
}

// Clips keep how much of the Pattern they play, not their length in Steps. Two passes of 16 become
// 16 Steps at length 8 and 48 at length 24, and later Clips move so that neighbours still touch.
TEST(ArenaPatterns, LengthChangeKeepsPasses) {
    struct Expect {
        std::uint32_t start, length, offset;
    };
    struct Row {
        int length;
        Expect clips[3];
    };
    // The third Clip plays from offset 8 to the Pattern's end. At length 24 that is 24 - 8 = 16
    // Steps. At length 8 nothing lies past the offset, so the Clip keeps the least length, 1, and
    // its offset becomes 0.
    const Row rows[] = {
        {8, {{0, 16, 0}, {16, 8, 0}, {24, 1, 0}}},
        {24, {{0, 48, 0}, {48, 24, 0}, {72, 16, 8}}},
    };
    for (const Row& row : rows) {
        auto p = passesSong();
        ASSERT_TRUE(setPatternLengthKeepingPasses(*p, 1, 0, row.length));
        EXPECT_EQ(patternLength(*p, 1, 0), row.length);
        ASSERT_EQ(p->clipCount, 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(p->clips[i].start, row.clips[i].start) << row.length << " clip " << i;
            EXPECT_EQ(p->clips[i].length, row.clips[i].length) << row.length << " clip " << i;
            EXPECT_EQ(p->clips[i].offset, row.clips[i].offset) << row.length << " clip " << i;
        }
        expectValid(*p);
    }
}

TEST(ArenaPatterns, LengthChangeRefusals) {
    auto p = passesSong();
    auto before = std::make_unique<Project>(*p);
    // Setting the length it already has succeeds and must not touch a byte, so one comparison
    // after the refusals covers this call too.
    EXPECT_TRUE(setPatternLengthKeepingPasses(*p, 1, 0, 16));
    EXPECT_FALSE(setPatternLengthKeepingPasses(*p, 1, 0, 0));
    EXPECT_FALSE(setPatternLengthKeepingPasses(*p, 1, 0, 1025));
    EXPECT_FALSE(setPatternLengthKeepingPasses(*p, 1, 4, 8));
    EXPECT_TRUE(sameBytes(*p, *before));
    // A Clip near the Song's end would be pushed past it.
    ASSERT_TRUE(addClip(*p, {.track = 1, .repeats = 0, .pattern = 0, .start = kSongEnd - 16, .length = 16}));
    before = std::make_unique<Project>(*p);
    // Doubling the Pattern would double the Clips, and the last one already ends at kSongEnd. The
    // earlier Clips must not have been stretched or moved when that is found out.
    EXPECT_FALSE(setPatternLengthKeepingPasses(*p, 1, 0, 32));
    EXPECT_TRUE(sameBytes(*p, *before));
}

// Parking cuts Steps off a Pattern's start, keeps them in a separate front copy and shifts the
// rest left. Unparking joins them again.
TEST(ArenaFronts, ParkAndUnparkRestoreTheNotes) {
    auto p = smallSong();
    const auto original = patternSteps(*p, 1, 0);
    ASSERT_TRUE(parkFront(*p, 1, 0, 4));
    int front = frontOf(*p, 1, 0);
    ASSERT_GE(front, 0);
    EXPECT_EQ(patternLength(*p, 1, front), 4);
    EXPECT_EQ(stepAt(*p, 1, front, 0).notes[0].pitch, 40);  // Step 0 parked
    EXPECT_EQ(stepAt(*p, 1, 0, 4).notes[1].pitch, 43);      // Step 8 moved to 4
    // A second park adds to the same front copy, 4 + 2 = 6 Steps, so the note first at Step 8 now
    // sits at 8 - 6 = 2.
    ASSERT_TRUE(parkFront(*p, 1, 0, 2));
    EXPECT_EQ(patternLength(*p, 1, front), 6);
    EXPECT_EQ(stepAt(*p, 1, 0, 2).notes[1].pitch, 43);

    // Taking back all 6 Steps ends the link to the front copy at once; the Pattern record itself
    // stays in the arena until canonical runs.
    unparkFront(*p, 1, 0, 6);
    EXPECT_EQ(frontOf(*p, 1, 0), -1);
    auto back = patternSteps(*p, 1, 0);
    ASSERT_EQ(back.size(), original.size());
    for (std::size_t i = 0; i < back.size(); ++i)
        EXPECT_EQ(std::memcmp(&back[i], &original[i], sizeof(Step)), 0) << "step " << i;
    canonical(*p);
    EXPECT_EQ(patternIndex(*p, 1, front), -1);  // the emptied front copy is gone
    expectValid(*p);
}

// Parking 0 Steps is a success that does nothing, unlike a missing Pattern.
TEST(ArenaFronts, RefusedParkChangesNoByte) {
    auto p = smallSong();
    auto before = std::make_unique<Project>(*p);
    EXPECT_TRUE(parkFront(*p, 1, 0, 0));
    EXPECT_FALSE(parkFront(*p, 1, 9, 4));
    // Too many Steps for a front copy: refused before a front copy is made.
    EXPECT_FALSE(parkFront(*p, 1, 0, 1025));
    EXPECT_TRUE(sameBytes(*p, *before));
    ASSERT_TRUE(parkFront(*p, 1, 0, 1000));
    before = std::make_unique<Project>(*p);
    // The limit is on the front copy as a whole: 1000 parked Steps and 25 more make 1025, one
    // above a Pattern's longest length.
    EXPECT_FALSE(parkFront(*p, 1, 0, 25));
    EXPECT_TRUE(sameBytes(*p, *before));
}

// The clone needs a front copy of its own. If both Patterns shared one, unparking either would
// take the Steps from the other.
TEST(ArenaFronts, ClonePatternCopiesNotesAndFront) {
    auto p = smallSong();
    ASSERT_TRUE(parkFront(*p, 1, 0, 4));
    int copy = clonePattern(*p, 1, 0);
    ASSERT_GE(copy, 0);
    int front = frontOf(*p, 1, copy);
    ASSERT_GE(front, 0);
    EXPECT_NE(front, frontOf(*p, 1, 0));
    EXPECT_EQ(patternLength(*p, 1, copy), patternLength(*p, 1, 0));
    auto a = patternSteps(*p, 1, 0), b = patternSteps(*p, 1, copy);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof(Step)), 0);
    EXPECT_EQ(stepAt(*p, 1, front, 0).notes[0].pitch, 40);
}

// A clone with a front needs two Patterns, so room for both must be known before the first is
// made.
TEST(ArenaFronts, CloneRefusedForTheFrontLeavesNoFirstCopy) {
    auto p = smallSong();
    ASSERT_TRUE(parkFront(*p, 1, 0, 4));
    // Room for one more Pattern only: the copy of the front would be refused.
    while (p->patternCount < kMaxPatterns - 1) ASSERT_GE(addPattern(*p, 9, 16), 0);
    auto before = std::make_unique<Project>(*p);
    EXPECT_EQ(clonePattern(*p, 1, 0), -1);
    EXPECT_TRUE(sameBytes(*p, *before));
    // Without a front it fits.
    EXPECT_GE(clonePattern(*p, 1, 1), 0);
    before = std::make_unique<Project>(*p);
    EXPECT_EQ(clonePattern(*p, 1, 1), -1);
    EXPECT_EQ(clonePattern(*p, 1, 9), -1);
    EXPECT_TRUE(sameBytes(*p, *before));
}

// Point times count sixteenths of a Step while the queries take Steps: time 160 is Step 10 and 320
// is Step 20. Values 0 to 65535 read as 0 to 1. Two points at one time make a jump, and flag bit 0
// marks a rest.
TEST(ArenaLanes, ValuesAtJumpsRestsAndEnds) {
    auto p = std::make_unique<Project>();
    LanePoint pts[] = {{.time = 160, .value = 0, .flags = 0, .reserved = 0},
                       {.time = 320, .value = 65535, .flags = 0, .reserved = 0},
                       {.time = 320, .value = 0, .flags = 0, .reserved = 0},
                       {.time = 480, .value = 9, .flags = 1, .reserved = 0},
                       {.time = 640, .value = 65535, .flags = 0, .reserved = 0}};
    ASSERT_TRUE(setLanePoints(*p, 3, pts, 5));
    EXPECT_EQ(p->lanePoints[3].value, 0);             // a rest stores value 0
    EXPECT_FLOAT_EQ(laneValueAt(*p, 3, 0), 0);        // before the first point
    EXPECT_FLOAT_EQ(laneValueAt(*p, 3, 15), 0.5f);    // halfway up the ramp
    EXPECT_FLOAT_EQ(laneValueAt(*p, 3, 20), 0);       // at the jump: the second point
    EXPECT_FLOAT_EQ(laneValueBefore(*p, 3, 20), 1);   // just before it: the first
    EXPECT_FLOAT_EQ(laneValueAt(*p, 3, 25), 0);       // towards a rest: holds
    EXPECT_TRUE(std::isnan(laneValueAt(*p, 3, 35)));  // in the rest
    EXPECT_FLOAT_EQ(laneValueAt(*p, 3, 100), 1);      // after the last point
    // NaN stands for no value, so a time that is not a number, a Lane without points and a Lane
    // number out of range all answer alike.
    EXPECT_TRUE(std::isnan(laneValueAt(*p, 3, std::nan(""))));
    EXPECT_TRUE(std::isnan(laneValueAt(*p, 4, 10)));
    EXPECT_TRUE(std::isnan(laneValueAt(*p, 200, 10)));
    // Where the Lane has no value, laneValue uses the caller's fallback, held to 0 to 1; an
    // infinite one becomes 0.
    EXPECT_FLOAT_EQ(laneValue(*p, 4, 10, 1.7f), 1);
    EXPECT_FLOAT_EQ(laneValue(*p, 4, 10, -0.5f), 0);
    EXPECT_FLOAT_EQ(laneValue(*p, 4, 10, INFINITY), 0);
    EXPECT_FLOAT_EQ(laneValue(*p, 4, 10, 0.25f), 0.25f);
}

// The points of all Lanes share one array, with runs in Lane order. Writing Lane 2 after Lane 130
// must therefore insert before it and move Lane 130's first index along.
TEST(ArenaLanes, SetAndClearKeepRunsInLaneOrder) {
    auto p = smallSong();
    LanePoint a[] = {{.time = 16, .value = 100, .flags = 0, .reserved = 7}};
    LanePoint b[] = {{.time = 0, .value = 1, .flags = 0xFE, .reserved = 0},
                     {.time = 32, .value = 2, .flags = 0, .reserved = 0}};
    ASSERT_TRUE(setLanePoints(*p, 130, a, 1));
    ASSERT_TRUE(setLanePoints(*p, 2, b, 2));
    // Reserved bits and flag bits other than the lowest are cleared on the way in, since they
    // would otherwise make equal songs differ in bytes.
    EXPECT_EQ(p->lanePoints[p->lanes[130].first].reserved, 0);
    EXPECT_EQ(p->lanePoints[p->lanes[2].first].flags, 0);
    expectValid(*p);
    ASSERT_TRUE(setLanePoints(*p, laneIndex(1, 0), a, 1));
    expectValid(*p);
    clearLane(*p, 2);
    expectValid(*p);
    // One point is left in Lane 130 and one in Track 1's Lane, whose two original points were
    // replaced.
    EXPECT_EQ(p->pointCount, 2);
    auto before = std::make_unique<Project>(*p);
    EXPECT_FALSE(setLanePoints(*p, 164, a, 1));
    EXPECT_FALSE(setLanePoints(*p, 3, a, -1));
    EXPECT_TRUE(sameBytes(*p, *before));
}

// A section runs from the Marker at or before a Step to the next Marker or the Song's end, and is
// stretched to hold the Step asked for. In an empty song Step 50 therefore gives [0, 51).
TEST(ArenaSections, SectionsWithAndWithoutMarkers) {
    auto p = std::make_unique<Project>();
    // The start values of -1 are no valid answer, so an output left unwritten shows up.
    std::int64_t begin = -1, end = -1;
    sectionAt(*p, 0, begin, end);
    EXPECT_EQ(begin, 0);
    EXPECT_EQ(end, 1);
    sectionAt(*p, 50, begin, end);
    EXPECT_EQ(begin, 0);
    EXPECT_EQ(end, 51);

    auto s = smallSong();  // Song end 40, Marker at 16
    // A negative Step counts as the Song's start.
    sectionAt(*s, -5, begin, end);
    EXPECT_EQ(begin, 0);
    EXPECT_EQ(end, 16);
    sectionAt(*s, 20, begin, end);
    EXPECT_EQ(begin, 16);
    EXPECT_EQ(end, 40);
    sectionAt(*s, 40, begin, end);
    EXPECT_EQ(end, 41);
}

// With every Marker in use, Step 8 is refused for lack of room. Step 32 still succeeds, because it
// already holds the third Marker and is merely renamed.
TEST(ArenaMarkers, AddRenameAndFind) {
    auto p = std::make_unique<Project>();
    for (int i = 0; i < kMaxMarkers; ++i) ASSERT_TRUE(addMarker(*p, static_cast<std::uint32_t>(i * 16), "m"));
    auto before = std::make_unique<Project>(*p);
    EXPECT_FALSE(addMarker(*p, 8, "X"));
    EXPECT_FALSE(addMarker(*p, kSongEnd, "X"));
    EXPECT_TRUE(sameBytes(*p, *before));
    EXPECT_TRUE(addMarker(*p, 32, "chorus"));
    // Names match whatever their case, but a leading space counts.
    EXPECT_EQ(markerNamed(*p, "Chorus"), 2);
    EXPECT_EQ(markerNamed(*p, " chorus"), -1);
    EXPECT_EQ(markerNamed(*p, "bridge"), -1);
    expectValid(*p);
}

// Comparing with a fresh Project that has just the Tracks and loop filled in shows that all else
// is cleared, bytes past the counts included.
TEST(ArenaClear, ArrangementKeepsLoopAndTracks) {
    auto p = smallSong();
    p->loopFrom = 4;
    p->loopTo = 12;
    clearArrangement(*p);
    auto fresh = std::make_unique<Project>();
    fresh->trackCount = p->trackCount;
    fresh->tracks = p->tracks;
    fresh->loopFrom = 4;
    fresh->loopTo = 12;
    EXPECT_TRUE(sameBytes(*p, *fresh));
}

// The flag decides whether automation goes too: without it the Lane keeps its two points, with it
// the points, the enabled state and the target are all reset.
TEST(ArenaClear, TrackWithAndWithoutLanes) {
    auto p = smallSong();
    clearTrack(*p, 1, false);
    EXPECT_EQ(trackClips(*p, 1).first, trackClips(*p, 1).second);
    EXPECT_EQ(patternIndex(*p, 1, 0), -1);
    EXPECT_EQ(p->lanes[laneIndex(1, 0)].count, 2);
    expectValid(*p);
    clearTrack(*p, 1, true);
    EXPECT_EQ(p->pointCount, 0);
    EXPECT_FALSE(p->lanes[laneIndex(1, 0)].enabled);
    EXPECT_EQ(p->lanes[laneIndex(1, 0)].target, 0);
    expectValid(*p);
}

}  // namespace arena_test
}  // namespace kelvo
