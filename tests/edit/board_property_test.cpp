// Seeded random board edits on valid songs: each refuses with the Project unchanged or leaves it valid.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <type_traits>

#include "board_support.h"
#include "edit/board_clipboard.h"
#include "edit/board_edges.h"
#include "edit/board_lengths.h"
#include "edit/board_move.h"
#include "edit/board_repeat.h"

namespace kelvo::board::test {
namespace board_property_test {

// Runs long chains of random edits on random songs and checks the result after every edit. Random
// supplies the numbers, randomSong builds a board that must be valid before editing starts, and
// randomSelection picks real clips as well as keys that may match nothing. The test then applies
// one of sixteen edits at a time to the same song, so later edits meet states left by earlier
// ones. A refused edit must leave the bytes as they were, and an accepted one must pass
// validation.
struct Random {
    std::mt19937 engine;
    explicit Random(unsigned seed) : engine(seed) {}
    // Gives 0 to n - 1. The bound must be positive, since a remainder by zero is undefined.
    int below(int n) { return static_cast<int>(engine() % static_cast<unsigned>(n)); }
    // Both ends are included, so hi must not be below lo.
    std::int64_t between(std::int64_t lo, std::int64_t hi) {
        return lo + static_cast<std::int64_t>(engine() % static_cast<std::uint64_t>(hi - lo + 1));
    }
};

std::unique_ptr<Project> randomSong(Random& r) {
    auto p = emptyBoard(1 + r.below(6), r.below(2) == 0);
    int clips = r.below(24);
    for (int i = 0; i < clips; ++i) {
        int track = r.below(activeTrackCount(*p));
        // Mostly near the start, sometimes right against the song's end.
        std::uint32_t start = r.below(4) == 0 ? kSongEnd - 1 - static_cast<std::uint32_t>(r.below(200))
                                              : static_cast<std::uint32_t>(r.below(400));
        std::uint32_t length = 1 + static_cast<std::uint32_t>(r.below(64));
        int patternLength = 1 + r.below(32);
        // A negative id means nothing was placed, for instance where two random clips collide. The
        // steps below check for it, so a song may end up with fewer clips than drawn.
        int id = place(*p, track, start, length, patternLength);
        for (int n = 0; id >= 0 && n < 3; ++n)
            setNote(*p, track, id, r.below(patternLength), r.below(8),
                    Note{.pitch = static_cast<std::uint8_t>(r.below(8)), .velocity = 100});
        if (id >= 0 && r.below(3) == 0) {
            // The clip is looked up again by track and start because place returns the pattern's
            // id, not a position in the clip array.
            Clip& c = p->clips[clipAt(*p, track, start)];
            c.offset = static_cast<std::uint16_t>(r.below(patternLength));
            // A clip that runs past its pattern's end has to repeat for the song to be valid. With
            // offset 5, length 12 and a 16-step pattern, 17 > 16 sets the flag; with offset 4 the
            // sum is exactly 16 and it stays off.
            c.repeats = c.offset + c.length > static_cast<std::uint32_t>(patternLength) ? 1 : 0;
        }
        if (id >= 0 && r.below(3) == 0) placeOn(*p, track, id, start + 500, length);  // a linked Clip
    }
    return p;
}

workspace::Selection randomSelection(const Project& p, Random& r) {
    workspace::Selection s;
    int n = r.below(4);
    for (int i = 0; i < n; ++i) {
        // The count is tested first because below can't take 0. The same clip may be drawn twice,
        // so edits also meet duplicate keys.
        if (p.clipCount > 0 && r.below(5) != 0) {
            const Clip& c = p.clips[r.below(p.clipCount)];
            s.clips.push_back({c.track, c.start});
        } else {
            // Tracks run from -1 to 16 and starts ignore the clips on the board, so edits must
            // cope with keys that name no clip or no track.
            s.clips.push_back({r.below(18) - 1, static_cast<std::uint32_t>(r.below(1000))});
        }
    }
    return s;
}

// 400 rounds in all, in parts of their own seeds so that each part is a short test of its own.
constexpr int kParts = 8;
constexpr int kRoundsPerPart = 50;

// The parameter is the part's index and does nothing but pick the seed.
class BoardProperty : public ::testing::TestWithParam<int> {};

TEST_P(BoardProperty, RandomEditsRefuseCleanlyOrStayValid) {
    // BOARD_SEED reruns the test with other seeds.
    const unsigned base =
        static_cast<unsigned>(std::getenv("BOARD_SEED") ? std::atoi(std::getenv("BOARD_SEED")) : 20261215);
    // Unsigned arithmetic lets the sum wrap without undefined behaviour, whatever the base seed
    // is.
    Random r(base + static_cast<unsigned>(GetParam()) * 7919u);
    int applied = 0;
    // One copy reused: a song is a megabyte, and a fresh one per edit is most of the time under a sanitizer.
    static_assert(std::is_trivially_copyable_v<Project>);
    auto before = std::make_unique<Project>();
    for (int round = 0; round < kRoundsPerPart; ++round) {
        auto p = randomSong(r);
        std::string message;
        // A failure here points to the song builder, not to an edit.
        ASSERT_TRUE(validateProject(*p, message)) << message;
        for (int op = 0; op < 6; ++op) {
            std::memcpy(static_cast<void*>(before.get()), p.get(), sizeof(Project));  // bytes, as sameBytes reads them
            workspace::Selection sel = randomSelection(*p, r);
            // Ranges from -1 to 6 while a song has one to six tracks, so tracks off both ends are
            // tried.
            int track = r.below(8) - 1;
            edit::Result result;
            // Edits of a single clip take the first selected key. With an empty selection they get
            // track 0, step 0, where there may or may not be a clip.
            workspace::ClipKey key = sel.clips.empty() ? workspace::ClipKey{0, 0} : sel.clips.front();
            switch (r.below(16)) {
                case 0:
                    result =
                        createAt(*p, track, static_cast<double>(r.between(-10, kSongEnd + 10)), r.below(33), nullptr);
                    break;
                case 1:
                    // The two ends are drawn independently, so they can be equal, reversed or
                    // beyond the song's end.
                    result = createSpan(*p, track, static_cast<std::uint32_t>(r.between(0, kSongEnd + 10)),
                                        static_cast<std::uint32_t>(r.between(0, kSongEnd + 10)), nullptr);
                    break;
                case 2: {
                    // Two draws in three stay within 40 steps, where clips are likely to collide;
                    // the rest reach across the whole song and often out of it.
                    std::int64_t step = r.below(3) == 0 ? r.between(-kSongEnd, kSongEnd) : r.between(-40, 40);
                    result = move(*p, sel, r.below(5) - 2, step, static_cast<std::uint32_t>(r.below(8)));
                    break;
                }
                case 3: result = repeat(*p, sel); break;
                case 4: result = merge(*p, sel); break;
                case 5:
                    // An end below 0 wraps to a huge unsigned step in the cast, so setEnd also
                    // gets ends far past the song.
                    result = setEnd(*p, key, static_cast<std::uint32_t>(key.start + r.between(-40, 2000)),
                                    r.below(2) == 0, r.below(2) == 0);
                    break;
                case 6:
                    result = setStart(
                        *p, key,
                        static_cast<std::uint32_t>(std::max<std::int64_t>(0, key.start + r.between(-1100, 60))),
                        r.below(2) == 0);
                    break;
                case 7:
                    result =
                        setEdges(*p, sel, r.below(2) == 0, r.between(-1100, 1100), r.below(2) == 0, r.below(2) == 0);
                    break;
                case 8: result = extend(*p, key, r.below(2) == 0); break;
                case 9: {
                    Clipboard board;
                    // What is copied comes from a selection of its own, which may be empty, so
                    // paste also meets an empty clipboard.
                    copy(*p, randomSelection(*p, r), board);
                    result = paste(*p, board, r.below(8) - 1,
                                   static_cast<std::uint32_t>(r.below(4) == 0 ? r.between(0, kSongEnd) : r.below(600)),
                                   r.below(2) == 0, sel);
                    break;
                }
                case 10: result = makeUnique(*p, sel); break;
                case 11: result = erase(*p, sel); break;
                case 12: result = setLength(*p, sel, static_cast<int>(r.between(-1100, 1100)), r.below(2) == 0); break;
                case 13:
                    result = trimPattern(
                        *p, key, r.below(2) == 0,
                        static_cast<std::uint32_t>(std::max<std::int64_t>(0, key.start + r.between(-1100, 1100))),
                        r.below(2) == 0);
                    break;
                case 14: {
                    // The pattern is drawn without regard to the track, so the pair often doesn't
                    // match and must be refused cleanly.
                    int pattern = p->patternCount > 0 ? p->patterns[r.below(p->patternCount)].id : 0;
                    result =
                        setPatternLength(*p, track, pattern, static_cast<int>(r.between(-2, 1030)), r.below(2) == 0);
                    break;
                }
                default: result = setRepeats(*p, sel, r.below(2) == 0); break;
            }
            if (!result.ok) {
                ASSERT_TRUE(sameBytes(*p, *before)) << "refused: " << result.message;
            } else {
                // An accepted edit is validated even when it reports no change.
                ASSERT_TRUE(validateProject(*p, message)) << message;
                if (result.changed) ++applied;
            }
        }
    }
    // A part makes 50 * 6 = 300 edits and 100 / 8 rounds down to 12, so at least 13 of them must
    // change a song. Without this, a run in which everything was refused would pass.
    EXPECT_GT(applied, 100 / kParts);  // the random edits do reach the code that changes songs
}

// Range leaves out its upper end, so the parts are 0 to 7.
INSTANTIATE_TEST_SUITE_P(Parts, BoardProperty, ::testing::Range(0, kParts));

}  // namespace board_property_test
}  // namespace kelvo::board::test
