// Sound matching on real Projects: default keys, key resolution and skips, the solo render, the
// candidate copy and whole runs, deterministic for any number of worker threads.
#include "analysis/sound_match.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "model/arena.h"
#include "model/targets.h"

namespace kelvo::match {
namespace sound_match_test {

// Track 0 a Drums Track, Track 1 melodic; each plays one Note in a 16-Step Clip.
std::unique_ptr<Project> song() {
    auto p = std::make_unique<Project>();
    p->tracks[0].kind = std::uint8_t(TrackKind::DRUMS);
    for (const int t : {0, 1}) {
        const int id = addPattern(*p, t, 16);
        Clip clip{};
        clip.track = std::uint8_t(t);
        clip.repeats = 1;
        clip.pattern = std::uint16_t(id);
        clip.length = 16;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(addClip(*p, clip));
        Note note{};
        note.pitch = t == 0 ? 0 : 48;
        note.velocity = 100;
        EXPECT_TRUE(setNote(*p, t, id, 0, 0, note));
    }
    return p;
}

analysis::Audio tone(double seconds) {
    analysis::Audio a;
    const auto n = std::size_t(seconds * 48000);
    a.left.resize(n);
    // Alternates 0.1 s of silence (4800 frames) with 0.1 s of a square wave at ±0.3 whose period
    // is 100 frames, 480 Hz. It starts silent, so the first attack is at 0.1 s.
    for (std::size_t i = 0; i < n; ++i) a.left[i] = (i / 4800) % 2 ? 0.3f * float((i % 100) < 50 ? 1 : -1) : 0;
    a.right = a.left;
    return a;
}

// Fixes the length and turns the offset search off, so a test varies only the track, the pad (-1
// for the whole track) and the render budget.
Options quick(int track, int pad, int budget) {
    return Options{.track = track, .pad = pad, .budget = budget, .seconds = 1, .findOffset = false};
}

TEST(SoundMatch, DefaultKeys) {
    const auto p = song();
    // The same Drums Track has different defaults for the whole track and for one pad.
    EXPECT_EQ(defaultKeys(*p, 0, -1), std::vector<std::string>{"level"});
    EXPECT_EQ(defaultKeys(*p, 0, 3).size(), 6u);
    EXPECT_EQ(defaultKeys(*p, 0, 3).front(), "pad_tone");
    EXPECT_EQ(defaultKeys(*p, 1, -1).size(), 11u);
    EXPECT_EQ(defaultKeys(*p, 1, -1).front(), "cutoff");
}

TEST(SoundMatch, SoloRenderLengthAndEmpty) {
    const auto p = song();
    // The last argument is the length in seconds: 0.5 * 48000 = 24000 frames. A length of 0 must
    // leave both channels empty.
    const analysis::Audio a = renderSolo(*p, 1, -1, 0, 0, 0.5);
    EXPECT_EQ(a.left.size(), 24000u);
    EXPECT_EQ(a.right.size(), 24000u);
    const analysis::Audio none = renderSolo(*p, 1, -1, 0, 8, 0);
    EXPECT_TRUE(none.left.empty());
    EXPECT_TRUE(none.right.empty());
    // A nonsense length renders nothing instead of reaching a size conversion.
    EXPECT_TRUE(renderSolo(*p, 1, -1, 0, 0, -3).left.empty());
}

TEST(SoundMatch, WithValuesWritesACopy) {
    const auto p = song();
    const param::Info* cutoff = param::find("cutoff");
    const param::Info* tone = param::find("pad_tone");
    const std::vector<Param> params = {{cutoff, 1, 0}, {tone, 0, 5}};
    // Values pair with params by index. Both numbers are exact in a float, so they can be compared
    // with ==.
    const auto copy = withValues(*p, params, {1234.5f, 0.25f});
    EXPECT_EQ(cutoff->get(*copy, 1, 0), 1234.5f);
    EXPECT_EQ(tone->get(*copy, 0, 5), 0.25f);
    // The source Project must stay as it was.
    EXPECT_NE(cutoff->get(*p, 1, 0), 1234.5f);
}

std::string failure(const Project& p, const analysis::Audio& target, const std::vector<std::string>& keys,
                    const Options& options) {
    try {
        run(p, target, keys, options, 1);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    // An empty result means that run did not throw, so comparing it with an expected message
    // fails.
    return "";
}

TEST(SoundMatch, RefusalsAndSkips) {
    auto p = song();
    const analysis::Audio target = tone(1);
    EXPECT_EQ(failure(*p, tone(0.49), {"cutoff"}, quick(1, -1, 20)), "The target is shorter than 0.5 s");
    EXPECT_EQ(failure(*p, target, {"nonsense"}, quick(1, -1, 20)), "Unknown parameter nonsense");
    // On a pad "drive" is unknown, while on melodic Track 1 further down it resolves to
    // insert_drive.
    EXPECT_EQ(failure(*p, target, {"drive"}, quick(0, 2, 20)), "Unknown parameter drive");
    // Both keys are merely skipped when others remain; a run with nothing left to search is an
    // error.
    EXPECT_EQ(failure(*p, target, {"bpm", "engine"}, quick(1, -1, 20)), "No parameter left to search");

    // Lane on CUTOFF of Track 1: skipped; a disabled Lane of the same target is not.
    const int cutoffTarget = automation::targetOf(param::find("cutoff"));
    // A negative target would turn into a wrong Lane target in the casts below, which store the
    // target plus one.
    ASSERT_GE(cutoffTarget, 0);
    p->lanes[std::size_t(laneIndex(1, 0))] = AutomationLane{.enabled = false, .target = std::uint8_t(cutoffTarget + 1)};
    // This Lane is enabled but belongs to Track 2, so it must not keep cutoff of Track 1 out of
    // the search.
    p->lanes[std::size_t(laneIndex(2, 0))] = AutomationLane{.enabled = true, .target = std::uint8_t(cutoffTarget + 1)};
    Result r = run(*p, target, {"pad_tone", "bpm", "engine", "cutoff", "drive"}, quick(1, -1, 7), 1);
    EXPECT_EQ(r.skipped, (std::vector<std::string>{"pad_tone: not a track parameter", "bpm: not a track parameter",
                                                   "engine: a choice, not a range (set it yourself)"}));
    ASSERT_EQ(r.params.size(), 2u);
    EXPECT_STREQ(r.params[1].info->key, "insert_drive");
    EXPECT_EQ(r.renders, 2);  // 2 + 6 > 7: no generation
    ASSERT_EQ(r.candidates.size(), 1u);
    // With no generation run, the sound the search started from is the only candidate.
    EXPECT_EQ(r.candidates[0].values, r.start);

    // Only the enabled flag changes, so the skip that now appears is due to the Lane taking
    // effect.
    p->lanes[std::size_t(laneIndex(1, 0))].enabled = true;
    r = run(*p, target, {"cutoff", "level"}, quick(1, -1, 5), 1);
    EXPECT_EQ(r.skipped, std::vector<std::string>{"cutoff: a CUTOFF Lane or Lock overrides it in this song"});
    // Track 0 is the Drums Track, so cutoff is refused for its kind; the reason is no longer the
    // Lane.
    r = run(*p, target, {"cutoff", "level"}, quick(0, -1, 5), 1);
    EXPECT_EQ(r.skipped, std::vector<std::string>{"cutoff: melodic tracks only"});
    r = run(*p, target, {"level", "pad_tone"}, quick(0, 1, 5), 1);
    EXPECT_EQ(r.skipped, std::vector<std::string>{"level: not a pad parameter"});
}

TEST(SoundMatch, RunsAreTheSameForAnyThreadCount) {
    const auto p = song();
    const analysis::Audio target = tone(1);
    const Result one = run(*p, target, {"cutoff", "resonance"}, quick(1, -1, 14), 1);
    const Result four = run(*p, target, {"cutoff", "resonance"}, quick(1, -1, 14), 4);
    // Two parameters give 6 candidates a generation, so two generations after the first 2 renders
    // use the budget of 14 exactly.
    EXPECT_EQ(one.renders, 2 + 2 * 6);
    ASSERT_EQ(one.candidates.size(), four.candidates.size());
    ASSERT_FALSE(one.candidates.empty());
    for (std::size_t i = 0; i < one.candidates.size(); ++i) {
        EXPECT_EQ(one.candidates[i].values, four.candidates[i].values);
        EXPECT_EQ(one.candidates[i].measures.loss, four.candidates[i].measures.loss);
    }
    // The first candidate may not be worse than the sound before matching.
    EXPECT_LE(one.candidates[0].measures.loss, one.before.loss);
    // Values follow the order of params, so index j finds the range that each value must keep.
    for (const Candidate& c : one.candidates)
        for (std::size_t j = 0; j < c.values.size(); ++j) EXPECT_TRUE(param::inRange(*one.params[j].info, c.values[j]));
}

}  // namespace sound_match_test
}  // namespace kelvo::match
