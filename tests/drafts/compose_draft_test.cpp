/*
 * Checks how a draft is compared with its original, laid over a base, graded and reseeded. The
 * diff and transplant tests build a small Project, copy it whole to make the draft, and then edit
 * one side. Patterns that both sides share are added before the copy, so one pattern index means
 * the same thing in both. Scopes are filled in by hand, not resolved from a selection, so each
 * test fixes exactly which tracks and steps are covered.
 */
#include "drafts/compose_draft.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "compose_fixture.h"

namespace kelvo::compose {
namespace compose_draft_test {

using test::countNotes;
using test::note;
using test::put;
using test::song;

// The diff sets one bit per note slot, at step * 8 + slot. The three chord notes land in slots 0,
// 1 and 2 of Step 2 because put takes the first free slot, so their bits are 16, 17 and 18.
TEST(DraftDiff, ChangesNoteByNote) {
    auto original = song("M");
    const int pattern = addLoop(*original, 0, 16, 0, 0);
    for (int pitch : {60, 64, 67}) put(*original, 0, pattern, 2, note(pitch, 100, 2));
    EXPECT_TRUE(draftDiff(*original, *original, 0, pattern).added.none());
    EXPECT_TRUE(draftDiff(*original, *original, 0, pattern).removed.none());

    // One chord note shortened: that slot is removed and added, the others neither.
    auto draft = std::make_unique<Project>(*original);
    // This is a copy of the Step, so the edit reaches the draft only when setStep writes it back.
    Step s = stepAt(*draft, 0, pattern, 2);
    // The fixture counts 256 length units per Step, so this note shrinks from 512 to 128. Pitch
    // and velocity stay as they were: a change of length alone makes it a different note.
    s.notes[1].length = 128;
    setStep(*draft, 0, pattern, 2, s);
    DraftDiff d = draftDiff(*original, *draft, 0, pattern);
    EXPECT_EQ(d.added.count(), 1u);
    EXPECT_TRUE(d.added[2 * 8 + 1]);
    EXPECT_EQ(d.removed.count(), 1u);
    EXPECT_TRUE(d.removed[2 * 8 + 1]);

    // The same note in another slot of its Step counts as neither.
    *draft = *original;
    // Slot 5 is empty, so the swap moves the first note from bit 16 to bit 21. Notes are matched
    // by content within a Step, not by slot.
    s = stepAt(*draft, 0, pattern, 2);
    std::swap(s.notes[0], s.notes[5]);
    setStep(*draft, 0, pattern, 2, s);
    d = draftDiff(*original, *draft, 0, pattern);
    EXPECT_TRUE(d.added.none());
    EXPECT_TRUE(d.removed.none());

    // Tracks 16 and -1 do not exist in this one-track song. The call must still return, with no
    // bits set.
    EXPECT_TRUE(draftDiff(*original, *draft, 16, pattern).removed.none());
    EXPECT_TRUE(draftDiff(*original, *draft, -1, pattern).added.none());
}

// Equal notes pair off one to one. The original has two and the draft one, so slot 0 finds a
// partner and the twin in slot 1 is reported as removed. Merely asking whether the draft contains
// such a note would miss the loss. Step 30 exists in the draft alone and reads as empty in the
// original, which gives bit 30 * 8 = 240.
TEST(DraftDiff, TwinNotesAndALongerDraft) {
    auto original = song("M");
    const int pattern = addLoop(*original, 0, 16, 0, 0);
    Step twin;
    twin.notes[0] = note(60);
    twin.notes[1] = note(60);
    setStep(*original, 0, pattern, 0, twin);
    auto draft = std::make_unique<Project>(*original);
    twin.notes[1] = Note{};
    setStep(*draft, 0, pattern, 0, twin);
    put(*draft, 0, pattern, 30, note(72));  // beyond the original's extent
    const DraftDiff d = draftDiff(*original, *draft, 0, pattern);
    EXPECT_EQ(d.removed.count(), 1u);
    EXPECT_TRUE(d.removed[1]);
    EXPECT_EQ(d.added.count(), 1u);
    EXPECT_TRUE(d.added[30 * 8]);
}

// The result is the base with the draft's content inside the range. The range counts along the
// timeline, not within each Pattern: Track 1's Clip starts at Song step 8, so its Step 0 falls on
// 8 and is taken, while its Step 5 falls on 13, past the last step 9.
TEST(Transplant, LaysTheDraftOverTheScopeOnly) {
    // Track 0: the Scope's Pattern; Track 1 plays a Clip from Song step 8 on; Track 2 is empty.
    auto base = song("MMM");
    const int own = addLoop(*base, 0, 16, 0, 0);
    const int other = addLoop(*base, 1, 8, 8, 0);
    put(*base, 0, own, 0, note(60));
    put(*base, 0, own, 12, note(62));
    auto scope = std::make_unique<Scope>();
    scope->kind = 1;
    scope->track = 0;
    scope->pattern = own;
    scope->trackMask = 0b111;
    scope->first = 0;
    scope->last = 9;

    auto draft = std::make_unique<Project>(*base);
    put(*draft, 0, own, 4, note(65));
    put(*draft, 0, own, 13, note(67));   // outside the range
    put(*draft, 1, other, 0, note(48));  // Song step 8: inside
    put(*draft, 1, other, 5, note(50));  // Song step 13: outside

    // The base changed since the Draft was made: a note on Step 14.
    put(*base, 0, own, 14, note(71));
    // Step 14 lies outside the range, so the later base note 71 must survive although the draft
    // never had it. For the same reason the draft's note on Step 13 must not appear.
    auto result = std::make_unique<Project>();
    ASSERT_TRUE(transplant(*draft, *base, *result, *scope));
    EXPECT_EQ(stepAt(*result, 0, own, 4).notes[0].pitch, 65);
    EXPECT_EQ(stepAt(*result, 0, own, 0).notes[0].pitch, 60);
    EXPECT_EQ(stepAt(*result, 0, own, 13).notes[0].velocity, 0);
    EXPECT_EQ(stepAt(*result, 0, own, 14).notes[0].pitch, 71);
    EXPECT_EQ(stepAt(*result, 0, own, 12).notes[0].pitch, 62);
    EXPECT_EQ(stepAt(*result, 1, other, 0).notes[0].pitch, 48);
    EXPECT_EQ(stepAt(*result, 1, other, 5).notes[0].velocity, 0);
    // Track 2 is in the mask but has no Clip, so nothing may be written for it.
    EXPECT_EQ(countNotes(*result, 2, 0), 0);

    // The result may be neither of the two it reads.
    auto keep = std::make_unique<Project>(*base);
    EXPECT_FALSE(transplant(*draft, *base, *base, *scope));
    EXPECT_FALSE(transplant(*draft, *base, *draft, *scope));
    EXPECT_EQ(std::memcmp(keep.get(), base.get(), sizeof(Project)), 0);
    // The Pattern has 16 Steps, so a range ending at 40 cannot be resolved and the call is
    // refused.
    scope->last = 40;
    EXPECT_FALSE(transplant(*draft, *base, *result, *scope));
}

// The base ends up with 8192 + 1 = 8193 notes and the draft brings 8192 more, 16385 together,
// which is more than the arena holds.
TEST(Transplant, AFullArenaGivesTheBaseBack) {
    auto base = song("M");
    const int own = addLoop(*base, 0, 1024, 0, 0);
    auto draft = std::make_unique<Project>(*base);
    std::vector<Step> steps(1024);
    for (auto& s : steps)
        for (int k = 0; k < kSlotsPerStep; ++k) s.notes[std::size_t(k)] = note(40 + k);
    ASSERT_TRUE(setSteps(*draft, 0, own, steps.data(), 1024));  // 8192 notes
    // The base holds another 8193 notes elsewhere, so the Draft's do not fit beside them.
    const int filler = addPattern(*base, 0, 1024);
    std::vector<Step> more(1024);
    for (auto& s : more)
        for (int k = 0; k < kSlotsPerStep; ++k) s.notes[std::size_t(k)] = note(30 + k);
    ASSERT_TRUE(setSteps(*base, 0, filler, more.data(), 1024));
    put(*base, 0, addPattern(*base, 0, 16), 0, note(50));
    auto scope = std::make_unique<Scope>();
    scope->kind = 2;
    scope->pattern = own;
    scope->trackMask = 1;
    // The result starts as a copy of the draft, so matching the base afterwards proves that the
    // failed call wrote the base into it and did not just leave it alone.
    auto result = std::make_unique<Project>(*draft);
    EXPECT_FALSE(transplant(*draft, *base, *result, *scope));
    EXPECT_EQ(std::memcmp(result.get(), base.get(), sizeof(Project)), 0);
}

// An empty Scope gives 1.0, a whole Pattern with notes 0.72 and chosen notes 0.8. A Pattern that
// does not exist counts as empty and gives 1.0 again.
TEST(NiceAmount, ByWhatTheScopeHolds) {
    auto p = song("M");
    const int own = addLoop(*p, 0, 16, 0, 0);
    auto scope = std::make_unique<Scope>();
    scope->kind = 2;
    scope->pattern = own;
    scope->trackMask = 1;
    EXPECT_FLOAT_EQ(niceAmount(*p, *scope), 1.0f);
    put(*p, 0, own, 3, note(60));
    EXPECT_FLOAT_EQ(niceAmount(*p, *scope), 0.72f);
    scope->kind = 0;
    scope->notes[0][9] = 1;  // chosen elsewhere; every note of the Steps counts
    EXPECT_FLOAT_EQ(niceAmount(*p, *scope), 0.8f);
    scope->pattern = 5;
    EXPECT_FLOAT_EQ(niceAmount(*p, *scope), 1.0f);
}

// Each seed is fed back in, and the loop compares neighbours: a seed that maps to itself would
// stop the chain from changing. The last check requires the result to depend on the argument
// alone, with no hidden state.
TEST(NextSeed, NeverTheSameSeed) {
    EXPECT_EQ(nextSeed(0x61C88647u), 0x61C88648u);
    std::uint32_t s = 1;
    for (int i = 0; i < 10000; ++i) {
        const std::uint32_t n = nextSeed(s);
        ASSERT_NE(n, s);
        s = n;
    }
    EXPECT_EQ(nextSeed(7), nextSeed(7));
}

}  // namespace compose_draft_test
}  // namespace kelvo::compose
