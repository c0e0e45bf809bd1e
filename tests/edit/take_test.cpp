// Note takes: placing recorded notes, growing and trimming the take's Clips.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "edit/take.h"
#include "model/small_song.h"
#include "model/validate.h"

namespace kelvo {
namespace take_test {

using test::playedNote;

// Recorded notes are fed into a take one by one, and the Clips and Patterns they leave behind are
// checked. A test calls begin first, then note for each recorded note and reach as the play
// position advances, and finish at the end. A note outside the existing Clips opens a new one, and
// take.grow keeps an entry for it under its Track's number, which later calls use to lengthen and
// finally trim the Clip. A note that cannot be placed must leave the Project byte for byte the
// same, so the failure tests compare it with a copy taken just before.
std::string validation(const Project& p) {
    std::string message;
    return validateProject(p, message) ? "valid" : message;
}

// Four Tracks (0 Drums), each with one 16-Step Clip at Step 0.
std::unique_ptr<Project> startSong() {
    auto p = std::make_unique<Project>();
    p->trackCount = 4;
    p->tracks[0] = defaultTrack(TrackKind::DRUMS);
    for (int t = 0; t < 4; ++t) addLoop(*p, t, 16, 0, 0);
    return p;
}

RecordedNote recorded(int track, std::uint32_t step, int pitch, int velocity = 100) {
    return RecordedNote{
        .track = static_cast<std::uint8_t>(track), .reserved = {}, .step = step, .note = playedNote(pitch, velocity)};
}

// Fills the Pattern arena with one-Step loops on Track 9, each played, so canonical keeps them.
void fillPatterns(Project& p) {
    // Each loop gets a Step of its own, so the arena fills without overlaps. ASSERT_GE leaves only
    // this helper when it fails, not the calling test.
    for (std::uint32_t at = 0; p.patternCount < kMaxPatterns; ++at) ASSERT_GE(addLoop(p, 9, 1, at, 0), 0);
}

// The index from clipAt is used unchecked, so callers must pass a Step that a Clip covers. The
// reference points into the arena and shows later edits of that slot.
const Clip& clipOf(const Project& p, int track, std::int64_t step) { return p.clips[clipAt(p, track, step)]; }

TEST(NoteTake, GrowsInBarsAndTrimsAtTheEnd) {
    auto p = startSong();
    record::Take take;
    record::begin(take, 0);
    // Step 21 lies in the bar that starts at 16, so the new Clip starts there and the note sits at
    // 21 - 16 = 5. The Clip gets that bar and a spare one, 32 Steps, and the entry's reached is
    // the Step after the note, 22.
    auto placed = record::note(*p, take, recorded(1, 21, 60), 8);
    EXPECT_EQ(placed.pattern, 1);
    EXPECT_EQ(placed.step, 5);
    EXPECT_TRUE(placed.created);
    EXPECT_EQ(clipOf(*p, 1, 21).start, 16u);
    EXPECT_EQ(clipOf(*p, 1, 21).length, 32u);
    EXPECT_EQ(patternLength(*p, 1, 1), 32);
    EXPECT_TRUE(take.grow[1].active);
    EXPECT_EQ(take.grow[1].start, 16u);
    EXPECT_EQ(take.grow[1].pattern, 1);
    EXPECT_EQ(take.grow[1].reached, 22u);
    EXPECT_EQ(validation(*p), "valid");

    // The Clip runs to 48, yet growth is due at 40 because the position has entered the spare bar.
    // One more bar is added, to 64, and the growth is not due again until the position enters that
    // one.
    EXPECT_TRUE(record::growthDue(*p, take, 40));
    EXPECT_TRUE(record::reach(*p, take, 40));
    EXPECT_EQ(clipOf(*p, 1, 16).length, 48u);
    EXPECT_EQ(patternLength(*p, 1, 1), 48);
    EXPECT_FALSE(record::growthDue(*p, take, 40));
    EXPECT_FALSE(record::reach(*p, take, 40.5));
    EXPECT_TRUE(record::growthDue(*p, take, 70));

    placed = record::note(*p, take, recorded(1, 45, 62), 8);
    EXPECT_EQ(placed.pattern, 1);
    // The note falls inside the grown Clip, at 45 - 16 = 29, so no Clip is added to the four from
    // the setup and the one from the first note.
    EXPECT_EQ(placed.step, 29);
    EXPECT_FALSE(placed.created);
    EXPECT_EQ(p->clipCount, 5);

    // The last note ends at 46, 30 Steps into the Clip. Rounded up to whole bars that is 32, so
    // the spare bar goes from both the Clip and its Pattern.
    EXPECT_TRUE(record::finish(*p, take));
    EXPECT_EQ(clipOf(*p, 1, 16).length, 32u);
    EXPECT_EQ(patternLength(*p, 1, 1), 32);
    EXPECT_FALSE(take.on);
    for (const record::Growing& g : take.grow) {
        EXPECT_FALSE(g.active);
        EXPECT_EQ(g.pattern, -1);
    }
    EXPECT_EQ(validation(*p), "valid");
    // The take is already off, so a second finish has nothing to do and reports no change.
    EXPECT_FALSE(record::finish(*p, take));
}

TEST(NoteTake, GrowthStopsAtTheNextClipAndPatternsStopAt1024) {
    auto p = startSong();
    // The obstacle: a Clip that starts at 16 on this Track has only 48 Steps before it meets this
    // one.
    ASSERT_GE(addLoop(*p, 2, 16, 64, 0), 0);
    record::Take take;
    record::begin(take, 0);
    ASSERT_TRUE(record::note(*p, take, recorded(2, 20, 60), 8).created);
    EXPECT_EQ(clipOf(*p, 2, 20).start, 16u);
    EXPECT_TRUE(record::reach(*p, take, 50));
    EXPECT_EQ(clipOf(*p, 2, 20).length, 48u);  // up to the Clip at 64, not 64 Steps
    EXPECT_FALSE(record::reach(*p, take, 70));

    ASSERT_TRUE(record::note(*p, take, recorded(3, 16, 60), 8).created);
    // Step 2000 is 1984 Steps into the Clip. Covering it takes 125 bars, 2000 Steps, and the spare
    // bar makes 2016. The Pattern stops at 1024, so the Clip has to repeat it to fill the rest.
    EXPECT_TRUE(record::reach(*p, take, 2000));
    const Clip& long3 = clipOf(*p, 3, 16);
    EXPECT_EQ(long3.length, 2016u);
    EXPECT_EQ(long3.repeats, 1);
    EXPECT_EQ(patternLength(*p, 3, long3.pattern), 1024);
    EXPECT_EQ(validation(*p), "valid");
    EXPECT_TRUE(record::finish(*p, take));
    EXPECT_EQ(clipOf(*p, 3, 16).length, 2000u);
    EXPECT_EQ(validation(*p), "valid");
}

TEST(NoteTake, MelodicSlotsReplaceTheSamePitchOrDrop) {
    auto p = startSong();
    record::Take take;
    record::begin(take, 0);
    // The last argument is how many note slots of a melodic Step may be used. With 2, the second
    // 64 overwrites slot 0, 65 takes slot 1, and 66 finds no slot and is dropped.
    EXPECT_EQ(record::note(*p, take, recorded(1, 3, 64, 50), 2).pattern, 0);
    EXPECT_EQ(record::note(*p, take, recorded(1, 3, 64, 90), 2).step, 3);
    Step s = stepAt(*p, 1, 0, 3);
    EXPECT_EQ(s.notes[0].velocity, 90);
    EXPECT_EQ(s.notes[1].velocity, 0);
    EXPECT_EQ(record::note(*p, take, recorded(1, 3, 65), 2).pattern, 0);
    auto before = std::make_unique<Project>(*p);
    EXPECT_EQ(record::note(*p, take, recorded(1, 3, 66), 2).pattern, -1);
    // Four refusals in a row: no usable slot, a velocity of 0, a Step past the longest Pattern,
    // and a Pattern that does not exist.
    EXPECT_EQ(record::putNote(*p, 1, 0, 3, playedNote(70), 0), -1);
    EXPECT_EQ(record::putNote(*p, 1, 0, 3, playedNote(70, 0), 8), -1);  // nothing to place
    EXPECT_EQ(record::putNote(*p, 1, 0, 1024, playedNote(70), 8), -1);
    EXPECT_EQ(record::putNote(*p, 1, 7, 3, playedNote(70), 8), -1);
    EXPECT_TRUE(sameBytes(*p, *before));
    // The same pitch fits once a third slot is allowed; the return value is the slot used, here 2.
    EXPECT_EQ(record::putNote(*p, 1, 0, 3, playedNote(70), 3), 2);
}

TEST(NoteTake, DrumsNotesUseTheirPadsSlot) {
    auto p = startSong();
    // On a Drums Track the pitch is the pad and also the slot. Pad 3 goes to slot 3 although the
    // limit is 1, and a second hit replaces the first. Pad 8 has no slot.
    EXPECT_EQ(record::putNote(*p, 0, 0, 2, playedNote(3, 20), 1), 3);
    EXPECT_EQ(record::putNote(*p, 0, 0, 2, playedNote(3, 99), 1), 3);
    EXPECT_EQ(stepAt(*p, 0, 0, 2).notes[3].velocity, 99);
    // patternNotes returns a range, so the difference is the number of notes: two hits, one note.
    EXPECT_EQ(patternNotes(*p, 0, 0).second - patternNotes(*p, 0, 0).first, 1);
    EXPECT_EQ(record::putNote(*p, 0, 0, 2, playedNote(8), 8), -1);
}

TEST(NoteTake, DroppedNotesLeaveTheProjectAsItWas) {
    auto p = startSong();
    fillPatterns(*p);
    record::Take take;
    record::begin(take, 0);
    auto before = std::make_unique<Project>(*p);
    // A new Clip needs a new Pattern and the arena has none left. The next two calls fail on the
    // Track and on the Step instead.
    EXPECT_EQ(record::note(*p, take, recorded(1, 21, 60), 8).pattern, -1);
    EXPECT_EQ(record::note(*p, take, recorded(16, 21, 60), 8).pattern, -1);
    EXPECT_EQ(record::note(*p, take, recorded(1, kSongEnd, 60), 8).pattern, -1);
    EXPECT_TRUE(sameBytes(*p, *before));
    EXPECT_FALSE(take.grow[1].active);
}

TEST(NoteTake, EndingAGrowthForANoteThatCannotBePlacedChangesNothing) {
    auto p = startSong();
    ASSERT_GE(addLoop(*p, 1, 16, 200, 0), 0);
    record::Take take;
    record::begin(take, 0);
    ASSERT_TRUE(record::note(*p, take, recorded(1, 21, 60), 8).created);
    ASSERT_TRUE(record::reach(*p, take, 40));
    // Filled only after the growth, so that ending the growth would work while the new Clip it
    // makes way for cannot be created.
    fillPatterns(*p);
    auto before = std::make_unique<Project>(*p);
    // Taken by value, because the entry in the take is what the failed call might alter.
    const record::Growing entry = take.grow[1];
    // Past the next Clip: the growth would end (trimming the Clip) and a new Clip is needed.
    EXPECT_EQ(record::note(*p, take, recorded(1, 300, 60), 8).pattern, -1);
    EXPECT_TRUE(sameBytes(*p, *before));
    EXPECT_TRUE(take.grow[1].active);
    EXPECT_EQ(take.grow[1].reached, entry.reached);
}

TEST(NoteTake, GrowingIntoANoteThatIsDroppedTakesTheGrowthBack) {
    auto p = startSong();
    record::Take take;
    record::begin(take, 0);
    ASSERT_TRUE(record::note(*p, take, recorded(1, 21, 60), 1).created);
    // A note beyond the growing Clip's end with no usable slot: not placed, no growth kept.
    auto before = std::make_unique<Project>(*p);
    // Step 53 lies past the Clip's end at 48, so placing the note needs growth first. With 0
    // usable slots it is then dropped, and both the longer Clip and the entry's reached must go
    // back.
    EXPECT_EQ(record::note(*p, take, recorded(1, 53, 61), 0).pattern, -1);
    EXPECT_TRUE(sameBytes(*p, *before));
    EXPECT_EQ(take.grow[1].reached, 22u);
}

TEST(NoteTake, EntriesFallBackWhenTheirClipIsEdited) {
    auto p = startSong();
    record::Take take;
    record::begin(take, 0);
    ASSERT_TRUE(record::note(*p, take, recorded(1, 21, 60), 8).created);
    int clip = clipAt(*p, 1, 16);
    removeClips(*p, &clip, 1);
    EXPECT_FALSE(record::growthDue(*p, take, 60));
    // The entry no longer finds its Clip, so reach changes nothing in the Project and clears the
    // entry.
    EXPECT_FALSE(record::reach(*p, take, 60));
    EXPECT_FALSE(take.grow[1].active);
    // A position that is not a number or lies before the song is refused.
    EXPECT_FALSE(record::reach(*p, take, NAN));
    EXPECT_FALSE(record::reach(*p, take, -1));
    // The next note starts a fresh Clip.
    auto placed = record::note(*p, take, recorded(1, 21, 60), 8);
    EXPECT_TRUE(placed.created);
    EXPECT_EQ(validation(*p), "valid");
}

}  // namespace take_test
}  // namespace kelvo
