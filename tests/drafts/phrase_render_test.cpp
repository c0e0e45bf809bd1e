// Offline renders of timed notes and of a Pattern, and the loudness of a take.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "drafts/phrase.h"
#include "edit/workspace.h"
#include "model/arena.h"
#include "sound/factory_presets.h"
#include "sound/new_song.h"

namespace kelvo::phrase {
namespace phrase_render_test {

double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to && i < x.size(); ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(1, to - from)));
}

TEST(PhraseRender, NotesWithAPresetsSound) {
    const preset::Preset* lead = preset::findFactory("BASIC LEAD");
    ASSERT_NE(lead, nullptr);
    const Track track = soundOf(*lead);
    const std::vector<NoteTime> notes = {{.start = 0.1, .end = 0.5, .hz = 0, .pitch = 60, .velocity = 100},
                                         {.start = 0.5, .end = 1.0, .hz = 0, .pitch = 60, .velocity = 100}};
    const std::vector<float> dry = renderNotes(track, notes, false, 1.0);
    ASSERT_EQ(dry.size(), 96000u);            // last end + tail
    EXPECT_LT(rms(dry, 0, 4000), 1e-4);       // nothing before the first note
    EXPECT_GT(rms(dry, 9600, 24000), 1e-3);   // the first note sounds
    EXPECT_GT(rms(dry, 26000, 45000), 1e-3);  // the repeated pitch is struck again
    for (float x : dry) ASSERT_TRUE(std::isfinite(x));

    const std::vector<float> wet = renderNotes(track, notes, true, 0.5);
    EXPECT_EQ(wet.size(), 72000u);
    EXPECT_TRUE(renderNotes(track, {}, false, 1.0).empty());

    // A note ending before it starts still sounds 10 ms; one starting before 0 starts at once.
    const std::vector<float> brief =
        renderNotes(track, {{.start = -0.2, .end = -0.5, .hz = 0, .pitch = 72, .velocity = 127}}, false, 0.6);
    ASSERT_NEAR(static_cast<double>(brief.size()), 4800, 1);  // truncated frames of (end + tail)
    EXPECT_GT(rms(brief, 0, 1000), 1e-4);
}

TEST(PhraseRender, OnePassOfAPattern) {
    auto project = makeProject();
    const int id = firstPattern(*project, 1);
    ASSERT_TRUE(workspace::setPatternLength(*project, 1, id, 15, true).ok);
    Step step;
    step.notes[0] = Note{.pitch = 60, .velocity = 110, .length = 512};
    ASSERT_TRUE(setStep(*project, 1, id, 0, step));
    const analysis::Audio audio = renderPattern(*project, 1, id, true, 1.5);
    // 7 pairs of 0.25 s and one Step of 0.125 s, then the tail.
    ASSERT_EQ(audio.left.size(), static_cast<std::size_t>((1.875 + 1.5) * 48000));
    EXPECT_EQ(audio.right.size(), audio.left.size());
    EXPECT_GT(rms(audio.left, 0, 12000), 1e-3);
    EXPECT_TRUE(renderPattern(*project, 1, 999, true, 1.5).left.empty());
    EXPECT_TRUE(renderPattern(*project, -1, id, true, 1.5).left.empty());
}

TEST(PhraseLoudness, BlocksWithinThirtyDecibels) {
    std::vector<float> square(48000);
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 24) % 2 == 0 ? 1.0f : -1.0f;
    EXPECT_NEAR(loudnessDb(square), 0, 1e-4);
    EXPECT_FLOAT_EQ(loudnessDb(std::vector<float>(48000, 0.0f)), -120);
    EXPECT_FLOAT_EQ(loudnessDb({}), -120);
    // A 50 ms burst at full scale and 2 s forty decibels down: the quiet blocks are left out.
    std::vector<float> burst(2400 + 96000, 0.01f);
    for (std::size_t i = 0; i < 2400; ++i) burst[i] = i % 2 == 0 ? 1.0f : -1.0f;
    EXPECT_NEAR(loudnessDb(burst), 0, 1e-4);
    std::vector<float> broken(4800, 0.5f);
    broken[10] = std::nanf("");
    EXPECT_TRUE(std::isfinite(loudnessDb(broken)));
    // A short last block counts over its own length.
    EXPECT_NEAR(loudnessDb(std::vector<float>(2500, 0.5f)), 20 * std::log10(0.5), 1e-4);
}

}  // namespace phrase_render_test
}  // namespace kelvo::phrase
