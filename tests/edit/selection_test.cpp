// The arranger's Clip selection, the loop it plays, the Song's length, and note spans.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "edit/selection.h"
#include "lane_fixtures.h"
#include "model/arena.h"

namespace kelvo {
namespace selection_test {

using namespace workspace;

// Small arrangements are built here and then queried for selected Clips, the loop, the song's
// length and the spans of notes. The shared song has two Tracks with 16-Step Clips at 0, 32 and
// 64, so a key can meet a Clip's start, its inside or a gap. A selection holds keys made of a
// Track and a start Step and no Clip indexes, so it can outlast the Clips it names. The tests
// therefore change the Project underneath it and check how sanitize and span treat keys that no
// longer match.
std::unique_ptr<Project> clips() {
    auto p = test::newProject();
    for (int track = 0; track < 2; ++track) {
        // Patterns are numbered per Track, so the first one is 0 on both.
        EXPECT_EQ(addPattern(*p, track, 16), 0);
        for (std::uint32_t start : {0u, 32u, 64u})
            EXPECT_TRUE(addClip(*p, Clip{.track = static_cast<std::uint8_t>(track),
                                         .repeats = 0,
                                         .pattern = 0,
                                         .start = start,
                                         .length = 16,
                                         .offset = 0}));
    }
    return p;
}

TEST(Selection, SelectReplacesTogglesAndIgnoresMidClipKeys) {
    auto p = clips();
    Selection s;
    s.select(*p, {0, 0}, true);
    s.select(*p, {1, 32}, true);
    s.select(*p, {0, 64}, true);
    // Keys stay sorted by Track and then start, whatever the order of the clicks.
    EXPECT_EQ(s.clips, (std::vector<ClipKey>{{0, 0}, {0, 64}, {1, 32}}));
    s.select(*p, {0, 64}, false);  // replaces, even though it was selected
    EXPECT_EQ(s.clips, (std::vector<ClipKey>{{0, 64}}));
    s.select(*p, {0, 64}, true);  // deselects
    EXPECT_TRUE(s.clips.empty());

    // From here on, keys that match no Clip's start leave the selection alone, even with false,
    // which would otherwise replace it.
    s.select(*p, {0, 0}, false);
    s.select(*p, {0, 8}, true);    // inside a Clip that starts earlier
    s.select(*p, {0, 20}, false);  // no Clip there
    s.select(*p, {16, 0}, false);
    s.select(*p, {-1, 0}, false);
    EXPECT_EQ(s.clips, (std::vector<ClipKey>{{0, 0}}));
}

TEST(Selection, SanitizeDropsStaleAndRepeatedKeysAndSorts) {
    auto p = clips();
    Selection s;
    s.clips = {{1, 32}, {0, 64}, {1, 32}, {0, 0}, {0, 5}, {3, 0}};
    s.sanitize(*p);
    EXPECT_EQ(s.clips, (std::vector<ClipKey>{{0, 0}, {0, 64}, {1, 32}}));
    // The Clips of Track 1 are still in the arena, but a Track at or past trackCount makes their
    // keys stale.
    p->trackCount = 1;
    s.sanitize(*p);
    EXPECT_EQ(s.clips, (std::vector<ClipKey>{{0, 0}, {0, 64}}));
    EXPECT_LT((ClipKey{-1, 100}), (ClipKey{0, 0}));
    // Starts compare as unsigned, so the high bit does not sort a key first.
    EXPECT_LT((ClipKey{0, 5}), (ClipKey{0, 0x80000000u}));
}

TEST(Selection, SpanSkipsKeysWhoseClipHasGone) {
    auto p = clips();
    Selection s;
    s.clips = {{1, 64}, {0, 32}};
    // Values no span here could produce, to show whether a failed call writes to them.
    std::uint32_t from = 7, to = 9;
    ASSERT_TRUE(s.span(*p, from, to));
    EXPECT_EQ(from, 32u);
    // The span runs from the earliest start to the latest end: 64 + 16 = 80.
    EXPECT_EQ(to, 80u);

    int last = clipAt(*p, 1, 64);
    removeClips(*p, &last, 1);
    EXPECT_TRUE(s.contains({1, 64}));  // until sanitize
    ASSERT_TRUE(s.span(*p, from, to));
    // Only the Clip at 32 still counts, and it ends at 32 + 16 = 48.
    EXPECT_EQ(to, 48u);

    s.clips = {{1, 64}, {0, 8}, {40, 0}};
    from = 7;
    to = 9;
    EXPECT_FALSE(s.span(*p, from, to));
    EXPECT_EQ(from, 7u);
    EXPECT_EQ(to, 9u);
}

TEST(SongSpans, LoopFromTheProjectOrTheFirstSection) {
    auto p = test::newProject();
    // Equal ends mean that the Project has no loop of its own.
    p->loopFrom = p->loopTo = 16;
    EXPECT_FALSE(resolveLoop(*p, true).has_value());
    // With no loop set, the stretch from Step 0 to this first marker is used; before the marker
    // existed there was nothing to loop.
    ASSERT_TRUE(addMarker(*p, 32, "VERSE"));
    auto loop = resolveLoop(*p, true);
    ASSERT_TRUE(loop.has_value());
    EXPECT_EQ(loop->from, 0u);
    EXPECT_EQ(loop->to, 32u);
    // A loop set in the Project takes precedence over the section.
    p->loopFrom = 8;
    p->loopTo = 24;
    loop = resolveLoop(*p, true);
    ASSERT_TRUE(loop.has_value());
    EXPECT_EQ(loop->from, 8u);
    EXPECT_EQ(loop->to, 24u);
    EXPECT_FALSE(resolveLoop(*p, false).has_value());
}

TEST(SongSpans, TotalSteps) {
    auto p = test::newProject();
    EXPECT_EQ(totalSteps(*p), 16);
    addPattern(*p, 0, 8);
    ASSERT_TRUE(addClip(*p, Clip{.track = 0, .repeats = 0, .pattern = 0, .start = 0, .length = 8, .offset = 0}));
    // The 8-Step Clip ends before the minimum length of 16. The later Clip then sets the length by
    // its end, 100 + 20 = 120.
    EXPECT_EQ(totalSteps(*p), 16);
    ASSERT_TRUE(addClip(*p, Clip{.track = 0, .repeats = 1, .pattern = 0, .start = 100, .length = 20, .offset = 0}));
    EXPECT_EQ(totalSteps(*p), 120);
}

TEST(SongSpans, NoteSpans) {
    auto p = test::newProject();
    addPattern(*p, 2, 8);
    ASSERT_TRUE(addClip(*p, Clip{.track = 2, .repeats = 0, .pattern = 0, .start = 0, .length = 8, .offset = 0}));
    Note a;
    a.velocity = 100;
    a.pitch = 64;
    a.length = 0;
    // Nudge counts in 1/128 Step, so -64 moves the start back by half a Step. Length counts in
    // 1/256 Step, and the zero length above still gives a span one unit long.
    a.nudge = -64;
    Note b = a;
    // 512 units are two Steps: from 3 + 32/128 = 3.25 the note ends at 5.25.
    b.length = 512;
    b.nudge = 32;
    b.velocity = 7;
    Note late = a;
    ASSERT_TRUE(setNote(*p, 2, 0, 0, 0, a));
    ASSERT_TRUE(setNote(*p, 2, 0, 3, 1, b));
    ASSERT_TRUE(setNote(*p, 2, 0, 9, 0, late));  // beyond the Pattern's 8 Steps
    Span out[4];
    ASSERT_EQ(spans(*p, 2, 0, out, 4), 2);
    EXPECT_FLOAT_EQ(out[0].start, -0.5f);
    EXPECT_FLOAT_EQ(out[0].end, -0.5f + 1 / 256.0f);
    EXPECT_EQ(out[0].pitch, 64);
    EXPECT_FLOAT_EQ(out[1].start, 3.25f);
    EXPECT_FLOAT_EQ(out[1].end, 5.25f);
    EXPECT_EQ(out[1].velocity, 7);
    // The last argument is the room in the output, and it caps the count returned. No room, a null
    // output, or a Track or Pattern that does not exist gives 0.
    EXPECT_EQ(spans(*p, 2, 0, out, 1), 1);
    EXPECT_EQ(spans(*p, 2, 0, out, 0), 0);
    EXPECT_EQ(spans(*p, 2, 0, nullptr, 4), 0);
    EXPECT_EQ(spans(*p, 16, 0, out, 4), 0);
    EXPECT_EQ(spans(*p, 2, 5, out, 4), 0);
}

}  // namespace selection_test
}  // namespace kelvo
