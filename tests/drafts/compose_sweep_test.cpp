// Seeded random songs and options through the composer: every answer is an idea or a known refusal,
// and every written song is still valid.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "compose_fixture.h"
#include "drafts/compose.h"
#include "drafts/compose_draft.h"
#include "drafts/key.h"
#include "model/validate.h"

namespace kelvo::compose {
namespace compose_sweep_test {

// Every draw comes from the caller's generator, which the test keeps using for its options.
// Adding, dropping or reordering a draw here therefore changes the options of each run as well as
// its song.
std::unique_ptr<Project> randomSong(std::mt19937& rng) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int tracks = pick(1, 16);
    std::string kinds;
    for (int t = 0; t < tracks; ++t) kinds += pick(0, 3) == 0 ? 'D' : 'M';
    auto p = test::song(kinds);
    p->bpm = float(pick(60, 180));
    p->swing = 0.5f + float(pick(0, 20)) / 100;
    for (int t = 0; t < tracks; ++t) {
        p->tracks[std::size_t(t)].voiceMode = std::uint8_t(pick(0, 3));
        p->tracks[std::size_t(t)].polyphony = std::uint8_t(pick(1, 8));
        for (auto& m : p->tracks[std::size_t(t)].drumModel) m = std::uint8_t(pick(0, 12));
        // The start moves on by the Clip's length plus a gap of 0 to 16, even when addLoop fails,
        // so the Clips of one Track never overlap: a Clip of 10 at 4 puts the next one at 14 or
        // later.
        std::uint32_t at = std::uint32_t(pick(0, 8));
        for (int c = pick(0, 3); c > 0; --c) {
            const int length = pick(1, 96);
            const int clip = pick(1, 128);
            const int pattern = addLoop(*p, t, length, at, std::uint32_t(clip));
            at += std::uint32_t(clip + pick(0, 16));
            if (pattern < 0) continue;
            for (int n = pick(0, 40); n > 0; --n) {
                // Steps run to length + 4, past the last Step of the loop at length - 1, so put is
                // also handed Steps outside the Pattern; the song must still validate afterwards.
                const int step = pick(0, length + 4);
                test::put(
                    *p, t, pattern, step,
                    test::note(kinds[std::size_t(t)] == 'D' ? pick(0, 7) : pick(20, 100), pick(1, 127), pick(1, 20)));
            }
        }
    }
    return p;
}

TEST(ComposeSweep, RandomSongsAndOptions) {
    const std::set<std::string> refusals = {"Invalid scope pattern or range", "Select one or more tracks or notes",
                                            "Project full"};
    auto d = std::make_unique<Project>();
    auto back = std::make_unique<Project>();
    int written = 0;
    // The run number is the seed, so the number printed on a failure is enough to repeat that song
    // and its options.
    for (std::uint32_t run = 0; run < 200; ++run) {
        std::mt19937 rng(run);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        auto unit = [&] { return std::uniform_real_distribution<float>(0, 1)(rng); };
        auto p = randomSong(rng);
        std::string message;
        ASSERT_TRUE(validateProject(*p, message)) << run << ": " << message;
        const int clips = p->clipCount;
        // A song without Clips has nothing to point the hint at; it is skipped and does not count
        // as written.
        if (clips == 0) continue;
        const Clip& clip = p->clips[std::size_t(pick(0, clips - 1))];
        auto o = std::make_unique<SmartOptions>();
        auto hint = std::make_unique<SelectionHint>();
        hint->track = clip.track;
        hint->pattern = clip.pattern;
        hint->origin = std::int32_t(clip.start) - clip.offset;
        for (int n = pick(0, 12); n > 0; --n) hint->notes.set(std::size_t(pick(0, 8 * 100)));
        hint->range = pick(0, 1) == 1;
        hint->begin = pick(0, 40);
        // The end may equal the begin, so the shortest possible range is tried too.
        hint->end = hint->begin + pick(0, 40);
        o->scope = resolveScope(*p, *hint, pick(0, 5));
        o->root = pick(-1, 11);
        o->scale = std::uint8_t(pick(0, 11));
        o->transpose = pick(0, 1) == 1;
        o->idea = unit();
        // A quarter of the runs get an amount of exactly zero, a value the continuous draw would
        // hardly ever hit.
        o->amount = pick(0, 3) == 0 ? 0 : unit();
        o->groove = unit() * 2 - 1;
        o->complexity = unit() * 2 - 1;
        o->seed = std::uint32_t(pick(0, 1 << 30));
        // One role in seven is 255 and the others are 0 to 5, all of which must be accepted:
        // "Invalid role" is not among the known refusals.
        for (auto& r : o->roles) r = std::uint8_t(pick(0, 6) == 6 ? 255 : pick(0, 5));
        const SmartResult r = make(*p, *d, *o);
        if (!r.valid) {
            ASSERT_NE(r.error, nullptr);
            EXPECT_TRUE(refusals.count(r.error)) << r.error;
            continue;
        }
        ++written;
        EXPECT_TRUE(validateProject(*d, message)) << run << ": " << message;
        // idea is read as a C string, so a zero at index 39 guarantees that it ends.
        EXPECT_EQ(r.idea[39], 0);
        // Laying the idea back over its source within the same Scope gives the idea again.
        ASSERT_TRUE(transplant(*d, *p, *back, o->scope));
        EXPECT_TRUE(validateProject(*back, message)) << run << ": " << message;
        const Analysis a = analyze(*d, o->scope, -1, Scale::AUTO);
        // The chord length is bounded by the Scope's length: 2 Steps allow 2 to 32, and 64 Steps
        // allow 4 to 64.
        EXPECT_GE(a.chordSteps, std::min(4, a.length));
        EXPECT_LE(a.chordSteps, std::max(a.length, 32));
    }
    // Skipped and refused runs check little, so this floor keeps the sweep from passing with
    // hardly any idea written.
    EXPECT_GT(written, 60);
}

}  // namespace compose_sweep_test
}  // namespace kelvo::compose
