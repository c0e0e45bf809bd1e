/*
 * Checks how a selection becomes a Scope and how a Scope becomes a Timeline. resolveScope turns
 * the hint and the user's choice into a kind, a track mask and a range. buildTimeline then maps
 * every position of the open Pattern to a Pattern and Step on each track, and timelineStep reads
 * through that map, expanding Patterns into a cache. The later tests fill the Scope in by hand to
 * reach cases that a hint would not produce, such as a missing Pattern or a reversed range.
 */
#include "drafts/compose_scope.h"

#include <gtest/gtest.h>

#include <memory>

#include "compose_fixture.h"

namespace kelvo::compose {
namespace compose_scope_test {

using test::note;
using test::put;
using test::song;

// Sets the track and Pattern alone, so no range and no notes are chosen unless a test adds them.
SelectionHint hintOn(int track, int pattern) {
    SelectionHint h;
    h.track = track;
    h.pattern = pattern;
    return h;
}

// With four tracks, 20 becomes 3 and -4 becomes 0. The mask must follow the limited track, not the
// number in the hint.
TEST(ComposeScope, HintTrackIsClampedToTheActiveTracks) {
    auto p = song("DMMM");
    auto s = std::make_unique<Scope>();
    *s = resolveScope(*p, hintOn(20, 0), 3);
    EXPECT_EQ(s->track, 3);
    EXPECT_EQ(s->trackMask, 1u << 3);
    *s = resolveScope(*p, hintOn(-4, 0), 3);
    EXPECT_EQ(s->track, 0);
    // Limiting to trackCount - 1 would give -1 here, so a count of 0 has to be treated as 1.
    p->trackCount = 0;  // reads as one Track
    *s = resolveScope(*p, hintOn(5, 0), 4);
    EXPECT_EQ(s->track, 0);
    EXPECT_EQ(s->kind, 3);
    EXPECT_EQ(s->trackMask, 1u);
}

// Kind 0 stands for chosen notes, 1 for a range of Steps, 2 for the whole Pattern and 3 for all
// tracks. Choice 0 takes the most specific one the hint supports: range, then notes, then Pattern.
TEST(ComposeScope, ChoicesGiveTheirKinds) {
    auto p = song("DMMMMM");
    const int pattern = addLoop(*p, 1, 16, 0, 0);
    auto h = std::make_unique<SelectionHint>(hintOn(1, pattern));
    h->notes.set(2 * 8 + 1);
    h->range = true;
    h->begin = 4;
    h->end = 12;
    auto s = std::make_unique<Scope>();

    *s = resolveScope(*p, *h, 0);  // a valid range wins over chosen notes
    EXPECT_EQ(s->kind, 1);
    EXPECT_EQ(s->first, 4);
    // The hint's end is exclusive and the Scope's last is inclusive, so 12 becomes 11.
    EXPECT_EQ(s->last, 11);

    h->end = 20;  // past the Pattern: the chosen notes
    *s = resolveScope(*p, *h, 0);
    EXPECT_EQ(s->kind, 0);
    // The hint numbers a slot as step * 8 + slot, while the Scope keeps a slot mask per track and
    // Step. Bit 17 is therefore Step 2, slot 1.
    EXPECT_EQ(s->notes[1][2], 0b10);
    EXPECT_EQ(s->last, -1);
    *s = resolveScope(*p, *h, 2);
    EXPECT_EQ(s->kind, 2);

    h->notes.reset();
    *s = resolveScope(*p, *h, 0);
    EXPECT_EQ(s->kind, 2);
    *s = resolveScope(*p, *h, 1);  // nothing chosen
    EXPECT_EQ(s->kind, 2);
    EXPECT_EQ(s->trackMask, 1u << 1);

    *s = resolveScope(*p, *h, 4);
    EXPECT_EQ(s->kind, 3);
    // Six active tracks set the lowest six bits.
    EXPECT_EQ(s->trackMask, 0x3Fu);
    // Choice 3 and every number without a meaning of its own end at the whole Pattern.
    for (int other : {3, 5, 99, -1}) {
        *s = resolveScope(*p, *h, other);
        EXPECT_EQ(s->kind, 2) << other;
    }
}

// Position p stands for Song step p + origin, here p - 2. On Track 1, position 7 is Song step 5,
// and 5 mod 4 gives Step 1 of the loop.
TEST(ComposeScope, TimelineFollowsTheClipsOfTheOtherTracks) {
    auto p = song("MMM");
    const int own = addLoop(*p, 0, 16, 4, 0);
    // Track 1: a 4-Step loop from Song step 0 for 8 Steps, then a gap.
    const int other = addLoop(*p, 1, 4, 0, 8);
    put(*p, 1, other, 1, note(50));
    // Track 2: a Clip that starts with an offset at the Song's start.
    auto scope = std::make_unique<Scope>();
    scope->kind = 3;
    scope->track = 0;
    scope->pattern = own;
    scope->origin = -2;  // the open Clip plays its Step 2 at Song step 0
    scope->trackMask = 0b111;
    auto t = std::make_unique<Timeline>();
    ASSERT_TRUE(buildTimeline(*p, *scope, *t));
    EXPECT_EQ(t->length, 16);
    EXPECT_EQ(t->first, 0);
    EXPECT_EQ(t->last, 15);
    // The open Pattern maps straight onto itself, even though its Clip starts at Song step 4.
    EXPECT_EQ(t->patternMap[0][5], own);
    EXPECT_EQ(t->stepMap[0][5], 5);
    EXPECT_EQ(t->patternMap[1][0], -1);  // Song step -2
    EXPECT_EQ(t->patternMap[1][2], other);
    EXPECT_EQ(t->stepMap[1][3], 1);       // Song step 1
    EXPECT_EQ(t->stepMap[1][7], 1);       // Song step 5 loops to Step 1
    EXPECT_EQ(t->patternMap[1][10], -1);  // Song step 8: the gap
    EXPECT_EQ(timelineStep(*p, *t, 1, 3).notes[0].pitch, 50);
    // Where the map holds -1, the read gives an empty Step, so callers need not check for gaps
    // first.
    EXPECT_EQ(timelineStep(*p, *t, 1, 10).notes[0].velocity, 0);
    EXPECT_EQ(timelineStep(*p, *t, 1, 0).notes[0].velocity, 0);
    // Track 2 has no Clip: it leaves the mask.
    EXPECT_EQ(timelineTracks(3, *scope, *t), 0b011);
    EXPECT_EQ(scopeTracks(*p, *scope), 0b011);
}

// Track 16 and Pattern 9 do not exist, so the length is 0. The failed timelineMap must leave its
// outputs alone, which the marker 77 shows; the valid call afterwards overwrites it.
TEST(ComposeScope, UnresolvableScopes) {
    auto p = song("MM");
    const int pattern = addLoop(*p, 0, 16, 0, 0);
    auto scope = std::make_unique<Scope>();
    scope->kind = 2;
    scope->track = 16;
    scope->pattern = pattern;
    auto patterns = std::make_unique<TimelineMap>();
    auto steps = std::make_unique<TimelineMap>();
    (*patterns)[0][0] = 77;
    EXPECT_EQ(scopeTracks(*p, *scope), 0);
    EXPECT_EQ(scopeLength(*p, *scope), 0);
    EXPECT_FALSE(timelineMap(*p, *scope, *patterns, *steps));
    EXPECT_EQ((*patterns)[0][0], 77);
    scope->track = 0;
    scope->pattern = 9;  // no such Pattern
    EXPECT_EQ(scopeLength(*p, *scope), 0);
    scope->pattern = pattern;
    scope->trackMask = 1;
    EXPECT_EQ(scopeLength(*p, *scope), 16);
    EXPECT_TRUE(timelineMap(*p, *scope, *patterns, *steps));
    EXPECT_EQ((*patterns)[0][0], pattern);
}

// A last of -1 means up to the end, so it becomes 15. A last past the Pattern, a last before the
// first and a negative first are each refused, not corrected.
TEST(ComposeScope, RangeEnds) {
    auto p = song("M");
    const int pattern = addLoop(*p, 0, 16, 0, 0);
    auto scope = std::make_unique<Scope>();
    scope->kind = 1;
    scope->pattern = pattern;
    scope->trackMask = 1;
    scope->first = 3;
    scope->last = -1;
    auto t = std::make_unique<Timeline>();
    ASSERT_TRUE(buildTimeline(*p, *scope, *t));
    EXPECT_EQ(t->first, 3);
    EXPECT_EQ(t->last, 15);
    scope->last = 16;
    EXPECT_FALSE(buildTimeline(*p, *scope, *t));
    scope->last = 2;
    EXPECT_FALSE(buildTimeline(*p, *scope, *t));
    scope->first = -1;
    scope->last = 4;
    EXPECT_FALSE(buildTimeline(*p, *scope, *t));
}

// With an empty mask, the tracks come from the chosen notes themselves. The one chosen slot is on
// Track 2, so Track 2 is used although the Scope's own track is 1.
TEST(ComposeScope, ChosenNotesWithoutMaskTakeTheirTracks) {
    auto p = song("MMM");
    const int pattern = addLoop(*p, 1, 16, 0, 0);
    addLoop(*p, 2, 16, 0, 0);
    auto scope = std::make_unique<Scope>();
    scope->kind = 0;
    scope->track = 1;
    scope->pattern = pattern;
    scope->trackMask = 0;
    scope->notes[2][3] = 1;
    auto t = std::make_unique<Timeline>();
    ASSERT_TRUE(buildTimeline(*p, *scope, *t));
    EXPECT_EQ(timelineTracks(3, *scope, *t), 1u << 2);
}

TEST(ComposeScope, NotesBeyondThePatternLengthAreExpanded) {
    auto p = song("M");
    const int pattern = addLoop(*p, 0, 16, 0, 0);
    put(*p, 0, pattern, 3, note(60));
    put(*p, 0, pattern, 20, note(64));
    // The note on Step 20 must survive although the Pattern is just 16 Steps long.
    ASSERT_TRUE(setPatternLengthKeepingPasses(*p, 0, pattern, 16));
    auto scope = std::make_unique<Scope>();
    scope->kind = 2;
    scope->pattern = pattern;
    scope->trackMask = 1;
    auto t = std::make_unique<Timeline>();
    ASSERT_TRUE(buildTimeline(*p, *scope, *t));
    // Called for its side effect: it expands the Pattern into the cache. The expansion reaches the
    // last note, so Steps 0..20 make 21 entries.
    timelineStep(*p, *t, 0, 3);
    ASSERT_EQ(t->cache.size(), 1u);
    EXPECT_EQ(t->cache[0].steps.size(), 21u);
    EXPECT_EQ(t->cache[0].steps[20].notes[0].pitch, 64);
    // Read again: the same cached Pattern.
    timelineStep(*p, *t, 0, 7);
    EXPECT_EQ(t->cache.size(), 1u);
}

// timelineStep returns a reference that can be written to. Track 1 has no Clip, so both reads get
// the empty Step; a note written through the first must not turn up in the second, or it would
// sound in every gap.
TEST(ComposeScope, TheEmptyStepStaysEmptyAfterAWrite) {
    auto p = song("MM");
    const int pattern = addLoop(*p, 0, 16, 0, 0);
    auto scope = std::make_unique<Scope>();
    scope->kind = 3;
    scope->pattern = pattern;
    scope->trackMask = 3;
    auto t = std::make_unique<Timeline>();
    ASSERT_TRUE(buildTimeline(*p, *scope, *t));
    timelineStep(*p, *t, 1, 0).notes[0] = note(70);
    EXPECT_EQ(timelineStep(*p, *t, 1, 1).notes[0].velocity, 0);
}

}  // namespace compose_scope_test
}  // namespace kelvo::compose
