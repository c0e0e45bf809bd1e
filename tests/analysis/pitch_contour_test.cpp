/*
 * Checks how a pitch track is cut into held notes, glides and silences, and how the result is
 * summarized. The PitchSegments tests feed hand-made frames straight to pitchSegments, so each
 * rule can be tried without a pitch detector. The PitchContour tests start from audio and check
 * the JSON that comes out, including its limits and errors. Pitches are fractional MIDI numbers,
 * where 0.01 is a cent, and frames are 10 ms apart.
 */
#include "analysis/pitch_contour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace kelvo::analysis {
namespace pitch_contour_test {

// MIDI note 69 is 440 Hz and 12 semitones double the frequency. The result is narrowed to float,
// so tests that turn it back into a pitch allow a small tolerance.
float hzOf(double midi) { return static_cast<float>(440.0 * std::pow(2.0, (midi - 69) / 12)); }

std::vector<PitchFrame> line(std::initializer_list<std::pair<double, int>> holds) {  // (pitch, frames), 0 silent
    std::vector<PitchFrame> frames;
    for (const auto& [pitch, count] : holds)
        for (int i = 0; i < count; ++i)
            frames.push_back({pitch > 0 ? hzOf(pitch) : 0.0f, pitch > 0 ? -10.0f : -200.0f});
    return frames;
}

TEST(PitchSegments, HeldNotesAndSilence) {
    const std::vector<PitchSegment> s = pitchSegments(line({{57, 50}, {0, 20}, {60, 30}}), 0);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_TRUE(s[0].voiced);
    EXPECT_FALSE(s[0].glide);
    EXPECT_NEAR(s[0].pitch, 57, 1e-4);
    // The first frame is stamped 0.032 s after the start offset, here 0. The 50 frames of the
    // first note then put the next segment at 0.532 s.
    EXPECT_DOUBLE_EQ(s[0].start, 0.032);
    EXPECT_NEAR(s[1].start, 0.032 + 0.5, 1e-9);
    EXPECT_FALSE(s[1].voiced);
    EXPECT_NEAR(s[2].pitch, 60, 1e-4);
}

TEST(PitchSegments, SlowSlidesStepAndFastRisesGlide) {
    auto ramp = [](double from, double to, double perFrame) {
        std::vector<PitchFrame> frames = line({{from, 20}});
        // The step sets the speed: at 10 ms a frame, 0.15 is 15 semitones a second and 0.5 is 50.
        // The target itself is left to the tail, so the fast ramp has only five frames, 45.5 to
        // 47.5.
        for (double p = from + perFrame; p < to; p += perFrame) frames.push_back({hzOf(p), -10});
        const std::vector<PitchFrame> tail = line({{to, 20}});
        frames.insert(frames.end(), tail.begin(), tail.end());
        return frames;
    };
    int glides = 0, held = 0;
    // The conditional picks which of the two counters is raised.
    for (const PitchSegment& s : pitchSegments(ramp(45, 48, 0.15), 0)) (s.glide ? glides : held)++;
    EXPECT_EQ(glides, 0);
    EXPECT_GT(held, 2);

    const std::vector<PitchSegment> rise = pitchSegments(ramp(45, 48, 0.5), 0);
    // Only two segments: the held 48 after the rise belongs to the glide and doesn't start a note
    // of its own.
    ASSERT_EQ(rise.size(), 2u);
    EXPECT_FALSE(rise[0].glide);
    EXPECT_TRUE(rise[1].glide);
    EXPECT_NEAR(rise[1].pitch, 45.5, 0.01);   // its first frame is already half a semitone up
    EXPECT_NEAR(rise[1].endPitch, 48, 0.01);  // runs on through the held C3
}

TEST(PitchSegments, VibratoWidthDecidesSplitting) {
    auto vibrato = [](double depth) {
        std::vector<PitchFrame> frames;
        // One cycle takes 20 frames, or 0.2 s, so the 100 frames hold five. Depth is measured from
        // the centre: 0.2 swings over 0.4 semitone in all, 0.3 over 0.6.
        for (int k = 0; k < 100; ++k)
            frames.push_back({hzOf(57 + depth * std::sin(2 * std::numbers::pi * k / 20.0)), -10});
        return frames;
    };
    EXPECT_EQ(pitchSegments(vibrato(0.2), 0).size(), 1u);
    const std::vector<PitchSegment> wide = pitchSegments(vibrato(0.3), 0);
    EXPECT_GT(wide.size(), 1u);
    // The pieces of the wide vibrato stay within 0.3 of 57, so each still rounds to the same note.
    for (const PitchSegment& s : wide) EXPECT_EQ(std::lround(s.pitch), 57);
}

TEST(PitchSegments, QuietFramesAndSingleOutliers) {
    std::vector<PitchFrame> frames = line({{57, 40}});
    frames[20].hz = hzOf(64);  // one frame of another pitch
    frames[30].db = -60;       // 50 dB under the rest: unvoiced
    const std::vector<PitchSegment> s = pitchSegments(frames, 1.0);
    // Neither the stray pitch nor the one-frame gap may split the note.
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].pitch, 57, 1e-4);
    // The second argument of pitchSegments is added to the times: 1.0 + 0.032.
    EXPECT_DOUBLE_EQ(s[0].start, 1.032);
}

Audio sine(double hz, double seconds) {
    Audio a;
    const auto n = static_cast<std::size_t>(seconds * kAnalysisRate);
    for (std::size_t i = 0; i < n; ++i)
        a.left.push_back(0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / kAnalysisRate)));
    a.right = a.left;
    return a;
}

TEST(PitchContour, SteadyNoteAndTheSummary) {
    const json::Json c = pitchContour(sine(220, 1.0), 0, 0, 50, 1000, 8);
    ASSERT_EQ(c.find("segments")->items.size(), 1u);
    // Compares only from the double space on, so the times before it may vary.
    EXPECT_EQ(c.find("segments")->items[0].text.substr(c.find("segments")->items[0].text.find("  ")), "  A3 +0c");
    EXPECT_EQ(c.find("total")->number, 1);
    EXPECT_GT(c.find("voiced_fraction")->number, 0.9);
    EXPECT_EQ(c.find("glides")->number, 0);
    // With no glides there is no median to give, so the key is absent, not 0.
    EXPECT_EQ(c.find("glide_median_ms"), nullptr);
    std::vector<std::string> keys;
    for (const auto& m : c.members) keys.push_back(m.first);
    // The order of the keys is checked too, not just their presence.
    EXPECT_EQ(keys, (std::vector<std::string>{"segments", "shown", "total", "voiced_fraction", "glides", "about"}));
}

TEST(PitchContour, SpansAndLimits) {
    Audio two = sine(220, 0.5);
    const Audio high = sine(330, 0.5);
    two.left.insert(two.left.end(), high.left.begin(), high.left.end());
    two.right = two.left;
    const json::Json limited = pitchContour(two, 0, 0, 50, 1000, 1);
    EXPECT_EQ(limited.find("shown")->number, 1);
    // total counts the segments before the limit is applied, shown those after it. The jump from
    // one tone to the other may add segments of its own, so total has only a lower bound.
    EXPECT_GE(limited.find("total")->number, 2);
    EXPECT_EQ(pitchContour(two, 0, 0, 50, 1000, 0).find("segments")->items.size(), 0u);
    // A 10 ms span is too short, and a start at 5 s lies past the 1 s of audio. Both throw, while
    // a limit of 0 just gives an empty list.
    EXPECT_THROW(pitchContour(two, 0.5, 0.51, 50, 1000, 8), std::runtime_error);
    EXPECT_THROW(pitchContour(two, 5, 0, 50, 1000, 8), std::runtime_error);
    const json::Json silent =
        pitchContour(Audio{std::vector<float>(48000, 0.0f), std::vector<float>(48000, 0.0f)}, 0, 0, 50, 1000, 8);
    // Silence is one unvoiced segment, written with a dash for the note. Its start of 0.032 s is
    // shown as 0.03.
    EXPECT_EQ(silent.find("segments")->items.at(0).text, "0.03-0.97  -");
    EXPECT_EQ(silent.find("voiced_fraction")->number, 0);
}

}  // namespace pitch_contour_test
}  // namespace kelvo::analysis
