// Note editor: seeded random edit sequences keep the Project valid; refusals change no byte.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "edit/editor.h"
#include "edit/editor_support.h"

namespace kelvo::edit::test {
namespace editor_property_test {

// Runs seeded random selection changes and edits against one 24-Step song and checks the Project
// after each of them. Sequence owns the generator and the song, and step() draws one action and
// hands back its Result. The test takes a byte snapshot before each step, holds it against that
// Result, then validates the Project. State carries over from step to step, so a failure depends
// on everything the seed produced before it.
struct Sequence {
    std::mt19937 rng;
    Song song;
    explicit Sequence(unsigned seed) : rng(seed), song(24) {
        song.p().tracks[kMelodic].polyphony = 6;
        song.p().tracks[kDrums].drumGate[3] = 0.4f;
        Note locked{};
        locked.velocity = 90;
        locked.locks[0] = Lock{.target = 3, .reserved = 0, .value = 4000};
        locked.locks[1] = Lock{.target = 7, .reserved = 0, .value = 100};
        // Places locked notes on Steps 0, 5, 10, 15 and 20 with pitches 58, 63, 61, 59 and 64.
        // They lie inside the 55 to 70 band drawn later, so random chords can collide with them.
        for (int s = 0; s < 24; s += 5) {
            locked.pitch = static_cast<std::uint8_t>(58 + s % 7);
            setNote(song.p(), kMelodic, song.pattern[kMelodic], s, 0, locked);
        }
    }
    // Both ends are inclusive, so pick(-1, length) yields one value below the valid Steps and one
    // above them.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }
    bool coin() { return pick(0, 1) == 1; }

    // One random selection change or edit; answers the Result of an edit, or an accepted no-op.
    Result step() {
        Editor& e = song.e();
        Project& p = song.p();
        int length = patternLength(p, e.state.track, e.state.pattern);
        int pitches[4];
        int count = pick(0, 4);
        bool drums = e.state.track == kDrums;
        // Pads -1 and 8 are just outside the kit, and repeated pitches are possible, so chord
        // edits meet their refusals too.
        for (int& pitch : pitches) pitch = drums ? pick(-1, 8) : pick(55, 70);
        // Insert owns three of the 25 outcomes, which keeps notes coming in against the edits that
        // remove them.
        switch (pick(0, 24)) {
            case 0: song.edit(coin() ? kMelodic : kDrums); return Result::unchanged();
            case 1: e.selectNote(p, pick(-1, length), pick(0, 8), coin()); return Result::unchanged();
            case 2: e.selectChord(p, pick(0, length), coin()); return Result::unchanged();
            case 3: e.selectRange(p, pick(-1, length), pick(0, length + 1)); return Result::unchanged();
            case 4: e.selectAll(p); return Result::unchanged();
            case 5:
                e.marquee(p, pick(0, length), pick(0, length), pick(0, 127), pick(0, 127), coin());
                return Result::unchanged();
            case 6: e.focusNext(p); return Result::unchanged();
            case 7: e.selectNext(p, coin() ? 1 : -1); return Result::unchanged();
            case 8: return e.move(p, pick(-6, 6), pick(-3, 3), coin(), static_cast<Collision>(pick(0, 2)));
            case 9: return e.resize(p, pick(-600, 600), coin());
            case 10: return e.velocity(p, pick(-50, 50), coin());
            case 11: return e.setLength(p, pick(0, 2000));
            case 12: return e.setPitch(p, pick(50, 72));
            case 13: return e.erase(p);
            case 14: return e.copy(p);
            case 15: return e.paste(p, pick(-1, length), coin());
            case 16: return e.duplicate(p);
            case 17: return e.replaceSelected(p, pitches, count);
            case 18:
            case 19:
            case 20: return e.insert(p, pick(-1, length), pitches, count, pick(0, 127), pick(1, 1200), coin());
            case 21: return e.setFeel(p, static_cast<Editor::Feel>(pick(0, 4)), pick(-70, 70), coin(), coin());
            case 22: return e.setFeel(p, static_cast<Editor::Feel>(pick(1, 4)), pick(0, 17), false, false);
            // Focus and cursor are written raw. Ids in 24 Steps end at 191 and Steps at 23, so
            // later edits must cope with stale or impossible values.
            case 23: e.state.focus = pick(-1, 200); return Result::unchanged();
            default: e.state.cursor = pick(-5, 40); return Result::unchanged();
        }
    }
};

// Twelve seeds, three to a part, each part a short test of its own.
constexpr unsigned kSeedsPerPart = 3;

class EditorProperty : public ::testing::TestWithParam<unsigned> {};

TEST_P(EditorProperty, RandomEditsKeepTheProjectValid) {
    auto before = std::make_unique<Project>();
    int applied = 0;
    int refused = 0;
    // Part 0 runs seeds 1 to 3 and part 3 runs 10 to 12, so no seed is shared between parts.
    const unsigned first = 1 + GetParam() * kSeedsPerPart;
    for (unsigned seed = first; seed < first + kSeedsPerPart; ++seed) {
        Sequence sequence(seed);
        for (int i = 0; i < 400; ++i) {
            *before = sequence.song.p();
            Result r = sequence.step();
            ASSERT_NE(r.message, nullptr);
            ASSERT_FALSE(!r.ok && r.changed);
            bool same = std::memcmp(before.get(), &sequence.song.p(), sizeof(Project)) == 0;
            // The check goes one way. An applied edit need not alter a byte of the Project, since
            // some change only editor state, such as the range.
            if (!r.changed) {
                ASSERT_TRUE(same) << "seed " << seed << " step " << i << ": " << r.message;
            }
            if (!r.ok) {
                ASSERT_STRNE(r.message, "") << "seed " << seed << " step " << i;
                ++refused;
            } else {
                applied += r.changed;
            }
            // Validating inside the loop makes a failure name the very step that broke the
            // Project, not a later one.
            std::string message;
            ASSERT_TRUE(validateProject(sequence.song.p(), message))
                << "seed " << seed << " step " << i << ": " << message;
        }
    }
    // The sequences must reach both answers often enough to mean something.
    EXPECT_GT(applied, 500 / 4);
    // The counters cover one part, 3 * 400 = 1200 steps, and integer division sets the floors at
    // 125 applied and 75 refused.
    EXPECT_GT(refused, 300 / 4);
}

// Range excludes its end, so the parameters are 0 to 3.
INSTANTIATE_TEST_SUITE_P(Parts, EditorProperty, ::testing::Range(0u, 4u));

}  // namespace editor_property_test
}  // namespace kelvo::edit::test
