// The second half of a reading: legato boundaries, joins of short transitions, weak echoes,
// velocities and the reading's texts.
#include <gtest/gtest.h>

#include <cmath>

#include "drafts/phrase.h"
#include "drafts/phrase_reading.h"
#include "phrase_signals.h"

namespace kelvo::phrase {
namespace phrase_refine_test {

using test::Wave;

// Like the other test file's helper, but with velocities and the total of joined notes, and
// without the warnings.
std::string describe(const Analysis& a) {
    std::string text = "error '" + a.error + "' joined " + std::to_string(a.joined) + " notes:";
    for (const PhraseNote& n : a.notes)
        text += " [" + std::to_string(n.start) + ".." + std::to_string(n.end) + " p" + std::to_string(n.pitch) + " v" +
                std::to_string(n.velocity) + " j" + std::to_string(n.joined) + (n.reattack ? " R" : "") +
                (n.glide ? " G" : "") + "]";
    return text;
}

// Gain for a tone between two times: up over the first 10 ms, down over the last 20 ms, 1 between.
// For example ramp(0.205, 0.2, 1.2) is 0.5. Outside the span the result is negative, so callers
// return 0 there before they use it.
double ramp(double t, double from, double to) {
    return std::min(1.0, (t - from) / 0.01) * std::min(1.0, (to - t) / 0.02);
}

TEST(PhraseRefine, LegatoChangeWithADipSplitsThere) {
    // 60 then 67, one sound with a deep 30 ms dip where the pitch changes.
    auto midi = [](double t) { return t < 0.7 ? 60.0 : 67.0; };
    auto amp = [](double t) {
        if (t < 0.2 || t > 1.2) return 0.0;
        const double d = std::abs(t - 0.7);
        // The bottom of 0.02 is 34 dB down and lasts 15 ms on each side of 0.7 s; the level is
        // full again 35 ms from the centre.
        const double dip = d < 0.015 ? 0.02 : (d < 0.035 ? 0.02 + 0.98 * (d - 0.015) / 0.02 : 1.0);
        return 0.5 * dip * ramp(t, 0.2, 1.2);
    };
    const Analysis a = analyze(test::voice(1.4, midi, amp, Wave::SAW), AnalyzeOptions{});
    ASSERT_TRUE(a.ok) << describe(a);
    ASSERT_EQ(a.notes.size(), 2u) << describe(a);
    EXPECT_EQ(a.notes[0].pitch, 60);
    EXPECT_EQ(a.notes[1].pitch, 67);
    // The first note may end anywhere in the falling side of the dip, which begins at 0.665 s, so
    // its tolerance is wider than the one for the next start.
    EXPECT_NEAR(a.notes[0].end, 0.68, 0.05) << describe(a);
    EXPECT_NEAR(a.notes[1].start, 0.7, 0.03) << describe(a);
    // Notes must not overlap; the 1e-9 only allows for rounding.
    EXPECT_LE(a.notes[0].end, a.notes[1].start + 1e-9);
}

// 60, a 60 ms step through 64, then 67: a transition, not a note.
std::vector<float> slideTake() {
    auto midi = [](double t) { return t < 0.7 ? 60.0 : (t < 0.76 ? 64.0 : 67.0); };
    // The level is steady across both pitch steps, so the short 64 can't be taken for a separate
    // attack.
    auto amp = [](double t) { return (t < 0.2 || t > 1.26) ? 0.0 : 0.5 * ramp(t, 0.2, 1.26); };
    return test::voice(1.4, midi, amp, Wave::SAW);
}

TEST(PhraseRefine, ShortTransitionIsJoined) {
    const Analysis a = analyze(slideTake(), AnalyzeOptions{});
    ASSERT_TRUE(a.ok) << describe(a);
    ASSERT_EQ(a.notes.size(), 2u) << describe(a);
    EXPECT_EQ(a.notes[0].pitch, 60);
    EXPECT_EQ(a.notes[1].pitch, 67);
    EXPECT_EQ(a.joined, 1);
    // Either neighbour may take in the transition, so only the sum over both notes is fixed. It
    // must agree with the total in a.joined.
    EXPECT_EQ(a.notes[0].joined + a.notes[1].joined, 1) << describe(a);
}

TEST(PhraseRefine, WithoutJoiningTheTransitionStays) {
    AnalyzeOptions options;
    // A limit of 0 switches joining off, as no note is shorter than that. The same take then keeps
    // its 60 ms note on 64.
    options.joinBelow = 0;
    const Analysis a = analyze(slideTake(), options);
    ASSERT_TRUE(a.ok) << describe(a);
    ASSERT_EQ(a.notes.size(), 3u) << describe(a);
    EXPECT_EQ(a.notes[1].pitch, 64);
    EXPECT_EQ(a.joined, 0);
}

TEST(PhraseRefine, QuietEchoIsRemoved) {
    // The second tone has the same pitch, follows after only 20 ms and is 15 dB weaker, like a
    // room's echo. The end expected below shows that it is dropped and not added to the first
    // note, which would then last until 0.82 s.
    const std::vector<float> samples = test::tones(
        {{.start = 0.2, .end = 0.7, .midi = 62, .db = -6}, {.start = 0.72, .end = 0.82, .midi = 62, .db = -21}}, 1.0);
    const Analysis a = analyze(samples, AnalyzeOptions{});
    ASSERT_TRUE(a.ok) << describe(a);
    ASSERT_EQ(a.notes.size(), 1u) << describe(a);
    EXPECT_NEAR(a.notes[0].end, 0.7, 0.03);
}

TEST(PhraseRefine, VelocityFollowsThePeakAndStopsAtThirty) {
    const std::vector<float> samples = test::tones(
        {{.start = 0.2, .end = 0.6, .midi = 62, .db = -6}, {.start = 0.9, .end = 1.3, .midi = 66, .db = -51}}, 1.5);
    const Analysis a = analyze(samples, AnalyzeOptions{});
    ASSERT_TRUE(a.ok) << describe(a);
    ASSERT_EQ(a.notes.size(), 2u) << describe(a);
    EXPECT_EQ(a.notes[0].velocity, 110);
    // 45 dB under the loudest note would give 110 - 90 = 20, which is raised to the lower limit of
    // 30.
    EXPECT_EQ(a.notes[1].velocity, 30);
    EXPECT_NEAR(a.notes[0].peakDb, -9, 1);  // a 2 ms block's mean square of a sine peaking at -6 dB
    // The voiced time is the sum of the note lengths, without the rest between them.
    EXPECT_NEAR(a.voicedSeconds, (a.notes[0].end - a.notes[0].start) + (a.notes[1].end - a.notes[1].start), 1e-12);
}

TEST(PhraseRefine, ReadingTexts) {
    // Values written straight into an Analysis, so the choice of texts can be checked without any
    // audio.
    struct Case {
        float peakDb;
        bool clipped;
        float tuningCents;
        int unclearFrames;
        int uncertain;
        bool notes;
        std::vector<std::string> texts;  // the error alone without notes, else the warnings
    };
    // The pairs stand close to the limits: 29 and 31 unclear frames around 0.3 s, and 19 and 20
    // cents, where only 20 brings the tuning text. The case with everything set fixes the order of
    // the warnings, and 0.44 s is written as 0.4 s.
    const std::vector<Case> cases = {
        {-55.4f, false, 0, 0, 0, false, {"Nearly silent (peak -55 dBFS): no Notes found"}},
        {-20, false, 0, 31, 0, false, {"No clear pitch: the sound is noise, breath or several voices at once"}},
        {-20, false, 0, 29, 0, false, {"No Notes found"}},
        {-3, false, 0, 0, 0, true, {}},
        {-41,
         true,
         25,
         31,
         1,
         true,
         {"Quiet recording (peak -41 dBFS): pitch is less reliable",
          "The recording clips: some Notes may be read wrong",
          "Sung 25 cents sharp of A440: Notes are read after removing that",
          "0.3 s without a clear pitch (breath, noise) left out", "1 Note is uncertain: check them or leave them out"}},
        {-3,
         false,
         -20,
         29,
         2,
         true,
         {"Sung 20 cents flat of A440: Notes are read after removing that",
          "2 Notes are uncertain: check them or leave them out"}},
        {-3, false, 19, 44, 0, true, {"0.4 s without a clear pitch (breath, noise) left out"}},
    };
    for (const Case& c : cases) {
        Analysis a;
        a.peakDb = c.peakDb;
        a.clipped = c.clipped;
        a.tuningCents = c.tuningCents;
        // Added up one frame at a time, so the sum carries small rounding errors. No case uses
        // exactly 30 frames, where such an error could decide the result.
        for (int i = 0; i < c.unclearFrames; ++i) a.unclearSeconds += 0.01;
        a.uncertain = c.uncertain;
        // One default note is enough: whether there are notes decides between success with
        // warnings and failure with an error.
        if (c.notes) a.notes.push_back(PhraseNote{});
        Progress progress;
        reading::finish(a, &progress);
        EXPECT_EQ(progress.stage.load(), 4);
        EXPECT_EQ(a.ok, c.notes);
        if (c.notes) {
            // The whole list is compared, so an extra, missing or misplaced warning fails too.
            EXPECT_EQ(a.warnings, c.texts);
            EXPECT_TRUE(a.error.empty());
        } else {
            EXPECT_EQ(a.error, c.texts.front());
            EXPECT_TRUE(a.warnings.empty());
        }
    }
}

TEST(PhraseRefine, SmoothEnvelopeSpansOnePeriodEachSide) {
    std::vector<float> raw(100, -60.0f);
    // Blocks are 2 ms long, so block 50 lies at 0.1 s, the middle of the span asked for below.
    raw[50] = 0;
    // 100 Hz: two periods are 20 ms, ten blocks, so five blocks on each side.
    const EnvelopeSpan span = smoothEnvelope(raw, 0.09, 0.11, 100);
    // 0.09 to 0.11 s covers blocks 45 to 55, both included.
    ASSERT_EQ(span.levels.size(), 11u);
    EXPECT_DOUBLE_EQ(span.start, 0.09);
    const float inside = span.at(0.1);
    // The mean is taken over power and not over dB: one block at 1 and ten at 1e-6 give about
    // -10.4 dB, where a mean of the dB values would give -54.5.
    EXPECT_NEAR(inside, 10 * std::log10((1 + 10 * 1e-6) / 11), 1e-3);
    EXPECT_NEAR(span.at(0.09), inside, 1e-3);          // block 45 still reaches block 50
    EXPECT_NEAR(span.at(-5), span.levels.front(), 0);  // reads outside are clamped
    // Without a pitch the window is 10 ms: three blocks each side at least.
    const EnvelopeSpan plain = smoothEnvelope(raw, 0.1, 0.1, 0);
    ASSERT_EQ(plain.levels.size(), 1u);
    // Seven blocks, one loud and six at -60 dB, give about -8.5 dB.
    EXPECT_NEAR(plain.levels[0], 10 * std::log10((1 + 6 * 1e-6) / 7), 1e-3);
    // An end before the start still gives one level.
    EXPECT_EQ(smoothEnvelope(raw, 0.1, 0.05, 0).levels.size(), 1u);
}

}  // namespace phrase_refine_test
}  // namespace kelvo::phrase
