// The reader on phrases made like the command line's fixtures: flute-like, hummed, whistled,
// repeated, vibrato, rests, out of tune, noisy and long lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "drafts/phrase.h"
#include "phrase_signals.h"

namespace kelvo::phrase {
namespace phrase_sung_test {

using test::SungPhrase;
using test::SungTone;

// Every tone has the same length and none is legato. There must be at least as many pitches as
// starts, since both are read with the same index.
std::vector<SungTone> evenly(std::vector<double> starts, double length, std::vector<double> pitches) {
    std::vector<SungTone> tones;
    for (std::size_t i = 0; i < starts.size(); ++i)
        tones.push_back({.start = starts[i], .end = starts[i] + length, .pitch = pitches[i]});
    return tones;
}

// Each tone starts exactly where the last one ended. Only the first legatoCount are joined to
// their successor: five pitches with a count of 4 leave the last tone its normal release.
std::vector<SungTone> chained(double first, double length, std::vector<double> pitches, std::size_t legatoCount) {
    std::vector<SungTone> tones;
    double start = first;
    for (std::size_t i = 0; i < pitches.size(); ++i) {
        tones.push_back({.start = start, .end = start + length, .pitch = pitches[i], .legato = i < legatoCount});
        start += length;
    }
    return tones;
}

// Puts the whole reading into the failure message, so a wrong split or pitch can be seen without
// running the reader again.
std::string describe(const Analysis& a) {
    std::string text = "error '" + a.error + "' tuning " + std::to_string(a.tuningCents) + " notes:";
    for (const PhraseNote& n : a.notes)
        text += " [" + std::to_string(n.start) + ".." + std::to_string(n.end) + " p" + std::to_string(n.pitch) +
                (n.reattack ? " R" : "") + (n.glide ? " G" : "") + (n.vibrato ? " V" : "") + "]";
    return text;
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct Case {
    const char* name;
    SungPhrase phrase;
};

class PhraseSung : public ::testing::TestWithParam<Case> {};

// The phrase is both the input and the truth: its tones are rendered to samples, read back and
// compared one by one.
TEST_P(PhraseSung, ReadsTheTrueNotes) {
    const SungPhrase& phrase = GetParam().phrase;
    const Analysis a = analyze(test::sing(phrase), AnalyzeOptions{});
    ASSERT_TRUE(a.ok) << describe(a);
    // Must stop the test on a mismatch, because the loop indexes a.notes by the phrase's tones.
    ASSERT_EQ(a.notes.size(), phrase.tones.size()) << describe(a);
    for (std::size_t i = 0; i < phrase.tones.size(); ++i) {
        const SungTone& tone = phrase.tones[i];
        EXPECT_EQ(a.notes[i].pitch, static_cast<int>(std::lround(tone.pitch))) << i << " " << describe(a);
        EXPECT_NEAR(a.notes[i].start, tone.start, 0.04) << i << " " << describe(a);
        // Ends get more room than starts, since a tone that is not legato fades for 50 ms past its
        // end.
        EXPECT_NEAR(a.notes[i].end, tone.end, 0.06) << i << " " << describe(a);
    }
}

// Tones of 0.4 s every 0.5 s leave gaps of 0.1 s, half of it filled by the release.
SungPhrase flute() {
    return {.tones = evenly({0.2, 0.7, 1.2, 1.7}, 0.4, {72, 74, 76, 79}), .voice = 0, .seconds = 2.6};
}

SungPhrase rests() { return {.tones = evenly({0.1, 0.9, 2.2}, 0.35, {67, 69, 71}), .voice = 0, .seconds = 3.2}; }

SungPhrase longLine() {
    SungPhrase p{.tones = {}, .voice = 0, .seconds = 12.5};
    // Steps of 5 modulo 12 visit all twelve semitones before repeating (60, 65, 70, 63, ...), so
    // 24 tones play each pitch twice. The last ends at 11.95 s, inside the 12.5 s.
    for (int i = 0; i < 24; ++i)
        p.tones.push_back({.start = i / 2.0 + 0.1, .end = i / 2.0 + 0.45, .pitch = 60.0 + (5 * i) % 12});
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, PhraseSung,
    ::testing::Values(
        Case{"flute", flute()},
        Case{"hum", {.tones = chained(0.15, 0.4, {48, 50, 52, 53, 55}, 4), .voice = 1, .seconds = 2.5}},
        Case{"whistle", {.tones = evenly({0.1, 0.5, 0.9, 1.3}, 0.3, {84, 86, 88, 91}), .voice = 2, .seconds = 2.2}},
        Case{"repeated",
             {.tones = chained(0.1, 0.35, {64, 64, 64, 64}, 3), .voice = 0, .seconds = 1.8, .articulate = true}},
        Case{"rests", rests()},
        Case{"noisy", {.tones = flute().tones, .voice = 0, .seconds = 2.6, .noiseDb = -32, .seed = 7}},
        Case{"long", longLine()}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A depth of 60 cents swings the pitch between 68.4 and 69.6, past the halfway points to both
// neighbours, so rounding each moment by itself would break the note up.
TEST(PhraseSungLines, VibratoIsOneNoteWithItsRateAndDepth) {
    SungPhrase p{.tones = {{.start = 0.2, .end = 1.7, .pitch = 69, .vibratoRate = 6, .vibratoCents = 60}},
                 .voice = 0,
                 .seconds = 2.0};
    const Analysis a = analyze(test::sing(p), AnalyzeOptions{});
    ASSERT_TRUE(a.ok) << describe(a);
    ASSERT_EQ(a.notes.size(), 1u) << describe(a);
    EXPECT_EQ(a.notes[0].pitch, 69);
    EXPECT_TRUE(a.notes[0].vibrato);
    EXPECT_NEAR(a.notes[0].vibratoRate, 6, 1);
    EXPECT_NEAR(a.notes[0].vibratoDepth, 60, 15);
}

TEST(PhraseSungLines, OutOfTuneLineIsReadOnItsSemitones) {
    SungPhrase p = flute();
    // Every tone moves by the same 35 cents, 72 becoming 71.65, so the reader should report one
    // tuning offset and still name the intended semitones.
    for (SungTone& t : p.tones) t.pitch -= 0.35;
    const Analysis a = analyze(test::sing(p), AnalyzeOptions{});
    ASSERT_TRUE(a.ok) << describe(a);
    EXPECT_NEAR(a.tuningCents, -35, 5);
    ASSERT_EQ(a.notes.size(), 4u) << describe(a);
    const int truth[] = {72, 74, 76, 79};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.notes[static_cast<std::size_t>(i)].pitch, truth[i]);
    EXPECT_NE(std::find_if(a.warnings.begin(), a.warnings.end(),
                           [](const std::string& w) { return w.find("cents flat") != std::string::npos; }),
              a.warnings.end());
}

// Pitch and amplitude carry on across the joins, which leaves the articulation dip as the cue. The
// first note has nothing before it, so the check starts at 1.
TEST(PhraseSungLines, RepeatedNotesAreReattacks) {
    SungPhrase p{.tones = chained(0.1, 0.35, {64, 64, 64, 64}, 3), .voice = 0, .seconds = 1.8, .articulate = true};
    const Analysis a = analyze(test::sing(p), AnalyzeOptions{});
    ASSERT_EQ(a.notes.size(), 4u) << describe(a);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_TRUE(a.notes[i].reattack) << i << " " << describe(a);
}

TEST(PhraseSungLines, NoteBetweenTwoSemitonesIsUncertain) {
    SungPhrase p = rests();
    // Exactly halfway between 64 and 65, so either reading is accepted as long as the note is
    // marked uncertain; its neighbours stay on whole semitones.
    p.tones[1].pitch = 64.5;
    const Analysis a = analyze(test::sing(p), AnalyzeOptions{});
    ASSERT_TRUE(a.ok) << describe(a);
    ASSERT_EQ(a.notes.size(), 3u) << describe(a);
    EXPECT_FALSE(a.notes[0].uncertain);
    EXPECT_TRUE(a.notes[1].uncertain);
    EXPECT_TRUE(a.notes[1].pitch == 64 || a.notes[1].pitch == 65);
    EXPECT_EQ(a.uncertain, 1);
    // Calling back() on an empty vector is undefined, so this has to stop the test first.
    ASSERT_FALSE(a.warnings.empty());
    EXPECT_EQ(a.warnings.back(), "1 Note is uncertain: check them or leave them out");
}

TEST(PhraseSungLines, GaussianNoiseHasNoClearPitch) {
    // The random header arrives through phrase_signals.h. The seed is fixed, so each run reads the
    // same 2 s of noise.
    std::mt19937 random(3);
    std::normal_distribution<float> gauss(0.0f, 0.1f);
    std::vector<float> noise(96000);
    for (float& x : noise) x = gauss(random);
    const Analysis a = analyze(noise, AnalyzeOptions{});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, "No clear pitch: the sound is noise, breath or several voices at once");
}

}  // namespace phrase_sung_test
}  // namespace kelvo::phrase
