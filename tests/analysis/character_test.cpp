/*
 * Feeds synthesized audio to character() and checks the JSON it returns by key. tone() builds the
 * signals from a frequency function of time, so one generator serves steady notes, vibrato and,
 * summed sample by sample, a chord. hasWord() looks through the "words" list, while the other
 * checks read the measured values directly. Several checks depend on whether a key is absent or
 * present with a null value, so the two must stay distinct.
 */
#include "analysis/character.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>

namespace kelvo::analysis {
namespace character_test {

// A tone whose frequency follows `hz(t)`, with a few partials, over a faint noise floor.
Audio tone(double seconds, const std::function<double(double)>& hz, int partialCount = 3) {
    Audio a;
    const auto n = static_cast<std::size_t>(seconds * kAnalysisRate);
    double phase = 0;
    // The fixed seed gives the same noise on every run, so the measured values are repeatable.
    std::uint32_t state = 5;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(i) / kAnalysisRate;
        double v = 0;
        for (int k = 1; k <= partialCount; ++k) v += std::sin(k * phase) / k;
        state = state * 1664525u + 1013904223u;
        // The top 24 bits of the state divided by 2^23 give 0 to 2, and subtracting 1 centres that
        // on zero. The noise therefore peaks near 1e-4, about 80 dB below full scale.
        a.left.push_back(float(0.3 * v + 1e-4 * (double(state >> 8) / 8388608.0 - 1.0)));
        // Phase is accumulated from the momentary frequency. Computing it as hz(t) * t would
        // distort the pitch whenever hz changes over time, as in the vibrato tones.
        phase += 2 * std::numbers::pi * hz(t) / kAnalysisRate;
    }
    a.right = a.left;
    return a;
}

bool hasWord(const json::Json& c, const std::string& prefix) {
    for (const json::Json& w : c.find("words")->items)
        if (w.text.rfind(prefix, 0) == 0) return true;
    return false;
}

TEST(Character, Spans) {
    const Audio a = tone(0.5, [](double) { return 220.0; });
    // A span of 960 samples, 20 ms, is too short to analyse and throws; so does a start of 0.6 s
    // in 0.5 s of audio.
    EXPECT_THROW(character(a, 0, 960.0 / 48000), std::runtime_error);
    EXPECT_THROW(character(a, 0.6, 0), std::runtime_error);
    // An end of 0 stands for the end of the audio, so 0, 0 selects the whole 0.5 s. Other
    // out-of-range ends are clamped: -1 becomes 0 and 9 becomes 0.5.
    const json::Json whole = character(a, 0, 0);
    EXPECT_EQ(whole.find("span")->items[0].number, 0);
    EXPECT_EQ(whole.find("span")->items[1].number, 0.5);
    EXPECT_EQ(character(a, -1, 0.3).find("span")->items[0].number, 0);
    EXPECT_EQ(character(a, 0.1, 9).find("span")->items[1].number, 0.5);
}

TEST(Character, Silence) {
    const Audio a{std::vector<float>(48000, 0.0f), std::vector<float>(48000, 0.0f)};
    const json::Json c = character(a, 0, 0);
    EXPECT_EQ(c.find("pitch")->find("voiced_fraction")->number, 0);
    EXPECT_FALSE(c.find("pitch")->find("polyphonic")->boolean);
    EXPECT_TRUE(hasWord(c, "unpitched"));
    const json::Json& env = *c.find("envelope");
    // Attack and decay stay in the object as null, whereas the level and tremolo keys below are
    // left out altogether.
    EXPECT_EQ(env.find("attack_ms")->kind, json::Json::Null);
    EXPECT_EQ(env.find("decay_ms")->kind, json::Json::Null);
    EXPECT_EQ(env.find("hits")->number, 0);
    EXPECT_EQ(env.find("level_300ms_db"), nullptr);
    EXPECT_EQ(env.find("tremolo_hz"), nullptr);
    EXPECT_EQ(c.find("partials"), nullptr);
    std::vector<std::string> keys;
    for (const auto& m : c.members) keys.push_back(m.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"span", "loudness_lufs", "pitch", "envelope", "spectrum", "stereo",
                                              "words", "about"}));
}

TEST(Character, HeldNoteWithVibrato) {
    auto vibrato = [](double rate) {
        return tone(2.0, [rate](double t) {
            // The swing is 30 cents each way: 2^(30/1200) is about 1.0175, so the pitch moves
            // between roughly 216.2 and 223.8 Hz.
            return 220.0 * std::pow(2.0, 30.0 / 1200 * std::sin(2 * std::numbers::pi * rate * t));
        });
    };
    const json::Json six = character(vibrato(6), 0, 0);
    const json::Json& pitch = *six.find("pitch");
    EXPECT_EQ(pitch.find("median_note")->text, "A3");
    ASSERT_NE(pitch.find("vibrato_hz"), nullptr);
    EXPECT_NEAR(pitch.find("vibrato_hz")->number, 6, 0.6);
    EXPECT_NEAR(pitch.find("vibrato_cents")->number, 30, 8);
    EXPECT_TRUE(hasWord(six, "vibrato"));
    EXPECT_NE(six.find("partials"), nullptr);
    EXPECT_TRUE(hasWord(six, "mono"));

    // The same 30 cent swing at 2 Hz is too slow to be called vibrato.
    EXPECT_FALSE(hasWord(character(vibrato(2), 0, 0), "vibrato"));
}

TEST(Character, ChordsArePolyphonicWithoutPartials) {
    Audio a = tone(2.0, [](double) { return 220.0; });
    const Audio b = tone(2.0, [](double) { return 277.18; });
    const Audio e = tone(2.0, [](double) { return 329.63; });
    // The three tones have equal lengths, so a's index is valid for b and e. Together they form
    // the chord A, C sharp, E.
    for (std::size_t i = 0; i < a.left.size(); ++i) a.left[i] += b.left[i] + e.left[i];
    a.right = a.left;
    const json::Json c = character(a, 0, 0);
    EXPECT_TRUE(c.find("pitch")->find("polyphonic")->boolean);
    EXPECT_TRUE(hasWord(c, "polyphonic"));
    EXPECT_FALSE(c.find("pitch")->find("strong_notes")->text.empty());
    EXPECT_EQ(c.find("pitch")->find("median_note"), nullptr);
    EXPECT_EQ(c.find("partials"), nullptr);
}

}  // namespace character_test
}  // namespace kelvo::analysis
