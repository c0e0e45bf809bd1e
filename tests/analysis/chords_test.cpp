/*
 * Checks chords() on sine chords and on hand-made features. For the sine cases, bars() makes the
 * audio, analyze() derives the features, and chords() takes both along with a grid whose tempo
 * must match the 2 s bars. The hand-made case pairs chroma with silent audio, which separates the
 * chord, read from the features, from the bass, read from the audio.
 */
#include "analysis/chords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kelvo::analysis {
namespace chords_test {

// Equal temperament with MIDI 69 at 440 Hz: note 57 is an octave lower, 2^(-12/12) * 440 = 220 Hz.
double hzOf(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Bars of 2 s (120 bpm) holding the given notes each, amplitude per note.
Audio bars(const std::vector<std::vector<std::pair<int, double>>>& perBar) {
    Audio a;
    const std::size_t barSamples = 96000;
    a.left.assign(perBar.size() * barSamples, 0.0f);
    for (std::size_t b = 0; b < perBar.size(); ++b)
        for (const auto& [midi, amplitude] : perBar[b])
            for (std::size_t i = 0; i < barSamples; ++i)
                a.left[b * barSamples + i] +=
                    float(amplitude * std::sin(2 * std::numbers::pi * hzOf(midi) * double(i) / kAnalysisRate));
    a.right = a.left;
    return a;
}

// At 120 bpm a bar of four beats lasts 240 / 120 = 2 s, the length bars() writes, so grid bars and
// audio bars line up from 0.
Grid grid120() {
    Grid g;
    g.bpm = 120;
    g.downbeat = 0;
    return g;
}

TEST(Chords, TriadsWithTheirBass) {
    const Audio a =
        bars({{{36, 0.3}, {60, 0.15}, {64, 0.15}, {67, 0.15}}, {{40, 0.3}, {60, 0.15}, {64, 0.15}, {67, 0.15}}});
    const Features f = analyze(a, 0, Score{});
    const json::Json j = chords(a, f, grid120(), 1, 2, 1);
    const auto& rows = j.find("rows")->items;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].find("bar")->text, "1");
    EXPECT_EQ(rows[0].find("chord")->text, "C");
    EXPECT_EQ(rows[0].find("bass")->text, "C");
    EXPECT_GT(rows[0].find("fit")->number, 0.9);
    EXPECT_EQ(rows[1].find("bass")->text, "E");
    EXPECT_EQ(rows[1].find("chord")->text.substr(0, 1), "C");
    // The upper notes C, E and G are the same in both bars; only the low note moves from C (36) to
    // E (40), which must add the slash bass and keep the C root.
    EXPECT_NE(rows[1].find("chord")->text.find("/E"), std::string::npos);
    EXPECT_EQ(rows[0].find("pitch_classes")->text.substr(0, 1), "C");
    std::vector<std::string> keys;
    for (const auto& m : j.members) keys.push_back(m.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"key", "per_bar", "rows", "about"}));
}

TEST(Chords, WindowLabelsAndTheAudioEnd) {
    const Audio a = bars({{{57, 0.2}}, {{57, 0.2}}});
    const Features f = analyze(a, 0, Score{});
    // Two windows per bar over four bars would be eight rows, but 4 s of audio holds only four
    // windows of 1 s.
    const json::Json halves = chords(a, f, grid120(), 1, 4, 2);
    const auto& rows = halves.find("rows")->items;
    ASSERT_EQ(rows.size(), 4u);  // bars 3 and 4 start past the end
    EXPECT_EQ(rows[0].find("bar")->text, "1.1");
    EXPECT_EQ(rows[1].find("bar")->text, "1.2");
    EXPECT_EQ(rows[2].find("bar")->text, "2.1");
    EXPECT_EQ(rows[1].find("start_s")->number, 1);
    EXPECT_TRUE(chords(a, f, grid120(), 1, 0, 1).find("rows")->items.empty());
}

TEST(Chords, FlatKeysSpellFlats) {
    Features f;
    f.seconds = 2;
    // 200 frames cover the 2 s bar at 100 frames per second; level and chroma need the same count.
    f.frameLevelDb.assign(200, -20.0f);
    std::array<float, 12> bflat{};
    // Pitch classes count from C = 0, so 10, 2 and 5 are B flat, D and F, a B flat major triad.
    bflat[10] = 1;  // Bb
    bflat[2] = 0.8f;
    bflat[5] = 0.8f;
    f.frameChroma.assign(200, bflat);
    const Audio silent{std::vector<float>(96000, 0.0f), std::vector<float>(96000, 0.0f)};
    f.key = "D minor";
    EXPECT_EQ(chords(silent, f, grid120(), 1, 1, 1).find("rows")->items[0].find("chord")->text, "Bb");
    f.key = "E minor";
    EXPECT_EQ(chords(silent, f, grid120(), 1, 1, 1).find("rows")->items[0].find("chord")->text, "A#");
    // No audio under the chroma: no bass.
    EXPECT_EQ(chords(silent, f, grid120(), 1, 1, 1).find("rows")->items[0].find("bass"), nullptr);

    // A window without pitch-class energy ends after its chord.
    f.frameChroma.assign(200, {});
    // The row is copied because the JSON returned by chords() is a temporary that is gone after
    // this statement; a reference would dangle.
    const json::Json row = chords(silent, f, grid120(), 1, 1, 1).find("rows")->items.at(0);
    EXPECT_EQ(row.find("chord")->text, "-");
    EXPECT_EQ(row.members.size(), 3u);
}

}  // namespace chords_test
}  // namespace kelvo::analysis
