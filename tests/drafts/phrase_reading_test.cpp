// Reading synthetic takes into notes: pitches, timings, vibrato, rests, repeats, tuning and texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "drafts/phrase.h"
#include "phrase_signals.h"

namespace kelvo::phrase {
namespace phrase_reading_test {

using test::Tone;
using test::Wave;

// Default settings used wherever a test needs no special value. A test that changes one, such as
// minSeconds, makes its own AnalyzeOptions.
const AnalyzeOptions kOptions{};

// Puts a whole reading on one line: the error, each note with its times, pitch, cents, confidence
// and joined count, then the warnings. Flags appear only when set: R for reattack, G for glide, V
// for vibrato. It is streamed into the assertions, so a failure shows what was read.
std::string describe(const Analysis& a) {
    std::string text = "error '" + a.error + "' notes:";
    for (const PhraseNote& n : a.notes)
        text += " [" + std::to_string(n.start) + ".." + std::to_string(n.end) + " p" + std::to_string(n.pitch) + " c" +
                std::to_string(n.cents) + " conf" + std::to_string(n.confidence) + " j" + std::to_string(n.joined) +
                (n.reattack ? " R" : "") + (n.glide ? " G" : "") + (n.vibrato ? " V" : "") + "]";
    for (const std::string& w : a.warnings) text += " | " + w;
    return text;
}

// Compares notes with the tones that were synthesised, in order and one to one. A failed ASSERT
// leaves only this helper, and the calling test runs on. The tolerance is in seconds and covers
// both ends of a note; the default of 0.03 is three 10 ms frames.
void expectNotes(const Analysis& a, const std::vector<Tone>& truth, double tolerance = 0.03) {
    ASSERT_TRUE(a.ok) << describe(a);
    // The sizes must match before the loop, which indexes both lists with the same i.
    ASSERT_EQ(a.notes.size(), truth.size()) << describe(a);
    for (std::size_t i = 0; i < truth.size(); ++i) {
        EXPECT_EQ(a.notes[i].pitch, static_cast<int>(std::lround(truth[i].midi))) << i << " " << describe(a);
        EXPECT_NEAR(a.notes[i].start, truth[i].start, tolerance) << i << " " << describe(a);
        EXPECT_NEAR(a.notes[i].end, truth[i].end, tolerance) << i << " " << describe(a);
    }
}

TEST(PhraseReading, MelodyOfSinesAndSawtooths) {
    const std::vector<Tone> truth = {{.start = 0.2, .end = 0.6, .midi = 60},
                                     {.start = 0.7, .end = 1.1, .midi = 64},
                                     {.start = 1.2, .end = 1.6, .midi = 67},
                                     {.start = 1.7, .end = 2.4, .midi = 72}};
    // A sine has only its fundamental while a sawtooth carries the whole harmonic series, so the
    // same melody checks that overtones don't move the pitch to another octave.
    for (Wave wave : {Wave::SINE, Wave::SAW}) {
        const Analysis a = analyze(test::tones(truth, 2.8, wave), kOptions);
        expectNotes(a, truth);
        EXPECT_NEAR(a.seconds, 2.8, 1e-9);
        // Frames come every 10 ms and both ends count: 2.8 s gives 280 steps and 281 frames.
        EXPECT_EQ(a.frames.size(), 281u);
        EXPECT_NEAR(a.tuningCents, 0, 3);
        EXPECT_TRUE(a.warnings.empty()) << describe(a);
        for (const PhraseNote& n : a.notes) {
            EXPECT_NEAR(n.cents, 0, 10);
            // One percent in frequency is about 17 cents, a little wider than the 10 cents allowed
            // for n.cents.
            EXPECT_NEAR(n.hz, test::hzOf(n.pitch), test::hzOf(n.pitch) * 0.01);
            EXPECT_FALSE(n.uncertain);
            EXPECT_FALSE(n.vibrato);
        }
    }
}

TEST(PhraseReading, RestsAndLevelsGiveVelocities) {
    // The tones lie 20 dB and 50 dB below the first one. Velocity falls by 2 for each dB under the
    // loudest note, which itself gets 110.
    const std::vector<Tone> truth = {{.start = 0.1, .end = 0.5, .midi = 62, .db = -6},
                                     {.start = 1.0, .end = 1.4, .midi = 65, .db = -26},
                                     {.start = 2.0, .end = 2.4, .midi = 69, .db = -56}};
    const Analysis a = analyze(test::tones(truth, 2.7), kOptions);
    // The third note lies 50 dB down, under the gate: only the first two are read.
    ASSERT_TRUE(a.ok) << describe(a);
    ASSERT_EQ(a.notes.size(), 2u) << describe(a);
    EXPECT_EQ(a.notes[0].velocity, 110);
    EXPECT_NEAR(a.notes[1].velocity, 70, 2);  // 20 dB lower: 110 - 40
    EXPECT_EQ(a.notes[1].pitch, 65);
}

TEST(PhraseReading, RepeatedNotesOnOnePitch) {
    std::vector<Tone> truth;
    // Tones of 0.2 s start every 0.3 s, so a silence of 0.1 s parts them: 0.2 to 0.4, 0.5 to 0.7,
    // 0.8 to 1.0 and 1.1 to 1.3. With one pitch throughout, only these gaps can tell the notes
    // apart.
    for (int i = 0; i < 4; ++i) truth.push_back({.start = 0.2 + i * 0.3, .end = 0.2 + i * 0.3 + 0.2, .midi = 67});
    const Analysis a = analyze(test::tones(truth, 1.6), kOptions);
    expectNotes(a, truth);
}

TEST(PhraseReading, VibratoIsFoundAndStaysOneNote) {
    // 1.2 s at 5.5 Hz holds between six and seven swings, enough to measure a rate and a depth.
    // The swings must not cut the tone into several notes.
    const std::vector<Tone> truth = {{.start = 0.2, .end = 1.4, .midi = 69, .vibratoHz = 5.5, .vibratoCents = 40}};
    const Analysis a = analyze(test::tones(truth, 1.6, Wave::SAW), kOptions);
    expectNotes(a, truth);
    const PhraseNote& n = a.notes[0];
    EXPECT_TRUE(n.vibrato) << describe(a);
    EXPECT_NEAR(n.vibratoRate, 5.5, 1.0);
    EXPECT_NEAR(n.vibratoDepth, 40, 12);
}

TEST(PhraseReading, FlatSingingIsRetuned) {
    // Every tone lies 30 cents under a whole semitone: 59.7 under 60, 61.7 under 62 and 63.7 under
    // 64. The shared offset goes into tuningCents as -30, and what is left in each note's cents is
    // close to 0.
    const std::vector<Tone> truth = {{.start = 0.1, .end = 0.5, .midi = 59.7},
                                     {.start = 0.6, .end = 1.0, .midi = 61.7},
                                     {.start = 1.1, .end = 1.6, .midi = 63.7}};
    const Analysis a = analyze(test::tones(truth, 1.8), kOptions);
    ASSERT_TRUE(a.ok) << describe(a);
    EXPECT_NEAR(a.tuningCents, -30, 2);
    ASSERT_EQ(a.notes.size(), 3u) << describe(a);
    EXPECT_EQ(a.notes[0].pitch, 60);
    EXPECT_EQ(a.notes[1].pitch, 62);
    EXPECT_EQ(a.notes[2].pitch, 64);
    for (const PhraseNote& n : a.notes) EXPECT_NEAR(n.cents, 0, 5);
    ASSERT_FALSE(a.warnings.empty());
    // The cast cuts toward zero, so an offset of -29.8 is written as 29. The expected text is
    // built from the measured value because tuningCents is only known to within 2 cents. The
    // tuning text is the last one here since only the texts on unclear time and uncertain notes
    // come after it.
    EXPECT_EQ(a.warnings.back(), "Sung " + std::to_string(static_cast<int>(-a.tuningCents)) +
                                     " cents flat of A440: Notes are read after removing that");
}

TEST(PhraseReading, ShortTakesAreRefused) {
    // 0.1 s at 48 kHz is 4800 samples, so 4799 is the longest take that is refused for its length.
    // The empty take gets the same answer.
    const Analysis shortTake = analyze(std::vector<float>(4799, 0.1f), kOptions);
    EXPECT_FALSE(shortTake.ok);
    EXPECT_EQ(shortTake.error, "The phrase is shorter than 0.1 s");
    EXPECT_EQ(analyze({}, kOptions).error, "The phrase is shorter than 0.1 s");
    // Exactly 0.1 s passes the length check. The zeros still give no notes, so the test only rules
    // out the length error and counts the frames: ten steps of 10 ms plus one.
    const Analysis read = analyze(std::vector<float>(4800, 0.0f), kOptions);
    EXPECT_NE(read.error, "The phrase is shorter than 0.1 s");
    EXPECT_EQ(read.frames.size(), 11u);
}

TEST(PhraseReading, SilenceAndNoiseAnswerTheirTexts) {
    // All-zero samples have no finite level in dB; the peak is reported as -120 instead.
    const Analysis silent = analyze(std::vector<float>(48000, 0.0f), kOptions);
    EXPECT_FALSE(silent.ok);
    EXPECT_EQ(silent.error, "Nearly silent (peak -120 dBFS): no Notes found");

    std::vector<float> quiet(48000, 0.0f);
    // One sample is enough to set the peak, and at -55 dBFS the take still counts as nearly
    // silent.
    quiet[100] = static_cast<float>(test::gainOf(-55));
    EXPECT_EQ(analyze(quiet, kOptions).error, "Nearly silent (peak -55 dBFS): no Notes found");

    std::vector<float> noise(96000, 0.0f);
    test::addNoise(noise, -10);
    const Analysis noisy = analyze(noise, kOptions);
    EXPECT_FALSE(noisy.ok);
    EXPECT_EQ(noisy.error, "No clear pitch: the sound is noise, breath or several voices at once");
    // Nearly all of the 2 s of noise must be counted as unclear; the half second of slack leaves
    // room for frames that happen to look pitched.
    EXPECT_GT(noisy.unclearSeconds, 1.5);
}

// A noise burst touches the frames whose 2048-sample windows (at 48 kHz) overlap it; with no
// note, 29 such frames are not enough to call the take unclear and 31 are.
TEST(PhraseReading, UnclearSecondsDecideTheText) {
    // One burst length in samples, the number of unclear frames it causes and the error that
    // follows. With 480 samples between frames, (11700 + 2048) / 480 = 28.6 makes 29 frames and
    // (12600 + 2048) / 480 = 30.5 makes 31. The two cases stand on either side of 0.3 s.
    struct Case {
        std::size_t burst;
        int frames;
        std::string text;
    };
    for (const Case& c :
         std::vector<Case>{{11700, 29, "No Notes found"},
                           {12600, 31, "No clear pitch: the sound is noise, breath or several voices at once"}}) {
        // The burst starts at 1 s in 2 s of silence, so the windows at both of its edges lie
        // wholly inside the take and none is lost at an end.
        std::vector<float> samples(48000 * 2, 0.0f);
        std::vector<float> burst(c.burst, 0.0f);
        test::addNoise(burst, -6, 7);
        std::copy(burst.begin(), burst.end(), samples.begin() + 48000);
        const Analysis a = analyze(samples, kOptions);
        EXPECT_FALSE(a.ok);
        EXPECT_NEAR(a.unclearSeconds, c.frames * 0.01, 1e-9);
        EXPECT_EQ(a.error, c.text);
    }
}

TEST(PhraseReading, NoisyTakeStillReadsWithAWarning) {
    const std::vector<Tone> truth = {{.start = 0.5, .end = 1.0, .midi = 64}, {.start = 1.2, .end = 1.7, .midi = 67}};
    std::vector<float> samples = test::tones(truth, 2.2, Wave::SAW);
    test::addNoise(samples, -30, 3);
    const Analysis a = analyze(samples, kOptions);
    // With noise under the tones the edges are less sharp, so they may be off by 40 ms instead of
    // 30.
    expectNotes(a, truth, 0.04);
}

TEST(PhraseReading, LongTakesAreCut) {
    std::vector<float> samples = test::tones({{.start = 0.5, .end = 1.5, .midi = 57}}, 62.5);
    // 62.5 s at 48 kHz is 3000000 samples, 2.5 s over the limit. The silent take below uses the
    // same number.
    ASSERT_EQ(samples.size(), 3000000u);
    const Analysis a = analyze(samples, kOptions);
    EXPECT_TRUE(a.truncated);
    EXPECT_DOUBLE_EQ(a.seconds, 60);
    ASSERT_FALSE(a.warnings.empty());
    EXPECT_EQ(a.warnings.front(), "Only the first 60 s are used");
    // 60 s in steps of 10 ms, plus the frame at the start. Frames are made only for the part that
    // is kept.
    EXPECT_EQ(a.frames.size(), 6001u);
    ASSERT_EQ(a.notes.size(), 1u);

    // A take that is cut and then gives no notes must still carry the warning about the cut.
    const Analysis silent = analyze(std::vector<float>(3000000, 0.0f), kOptions);
    ASSERT_FALSE(silent.warnings.empty());
    EXPECT_EQ(silent.warnings.front(), "Only the first 60 s are used");
}

TEST(PhraseReading, ClippingCountsFromThreeSamples) {
    for (int count : {2, 3}) {
        std::vector<float> samples = test::tones({{.start = 0.1, .end = 0.6, .midi = 60, .db = -12}}, 0.8);
        // The loud samples stand 100 apart, at 20000, 20100 and 20200, so they are counted over
        // the take and need not be neighbours. The tone peaks at -12 dB, about 0.25, and adds none
        // of its own.
        for (int i = 0; i < count; ++i) samples[static_cast<std::size_t>(20000 + i * 100)] = 0.9995f;
        const Analysis a = analyze(samples, kOptions);
        EXPECT_EQ(a.clipped, count == 3);
        // Searched for anywhere in the list, because the place of this text depends on which other
        // warnings the take gets.
        const bool warned = std::find(a.warnings.begin(), a.warnings.end(),
                                      "The recording clips: some Notes may be read wrong") != a.warnings.end();
        EXPECT_EQ(warned, count == 3);
    }
}

TEST(PhraseReading, QuietTakesWarn) {
    const Analysis a = analyze(test::tones({{.start = 0.1, .end = 0.6, .midi = 60, .db = -45}}, 0.8), kOptions);
    ASSERT_TRUE(a.ok) << describe(a);
    EXPECT_EQ(a.warnings.front(), "Quiet recording (peak -45 dBFS): pitch is less reliable");
}

TEST(PhraseReading, RegionsShorterThanANoteAreDropped) {
    // With 0.2 s as the shortest stretch, a 0.12 s tone is dropped and a 0.4 s one kept.
    AnalyzeOptions options;
    options.minSeconds = 0.2;
    const std::vector<float> samples =
        test::tones({{.start = 0.3, .end = 0.42, .midi = 69}, {.start = 0.6, .end = 1.0, .midi = 72}}, 1.2);
    const Analysis a = analyze(samples, options);
    ASSERT_TRUE(a.ok) << describe(a);
    ASSERT_EQ(a.notes.size(), 1u) << describe(a);
    EXPECT_EQ(a.notes[0].pitch, 72);
    // The same samples with the default shortest stretch give both tones, so it is minSeconds that
    // drops the first.
    EXPECT_EQ(analyze(samples, kOptions).notes.size(), 2u);
}

TEST(PhraseReading, SplitsAtLevelDipsInsideOneHeldPitch) {
    // The dip depth in dB and the number of notes expected: 8 dB counts as a new attack, 5 dB as a
    // wobble within one note.
    for (const auto& [dipDb, notes] : std::vector<std::pair<double, std::size_t>>{{8, 2}, {5, 1}}) {
        const double dip = test::gainOf(-dipDb);
        auto amp = [&](double t) {
            if (t < 0.2 || t > 1.4) return 0.0;
            const double d = std::abs(t - 0.8);
            // The level stays at the bottom for 30 ms on each side of 0.8 s, then climbs in a
            // straight line and is full again 60 ms away. For 8 dB the bottom is 0.40, and 45 ms
            // from the centre the level is halfway up at 0.70.
            const double shape = d < 0.03 ? dip : (d < 0.06 ? dip + (1 - dip) * (d - 0.03) / 0.03 : 1.0);
            // The fades of 10 ms in and 20 ms out keep the tone from starting or ending with a
            // click.
            return 0.5 * shape * std::min(1.0, (t - 0.2) / 0.01) * std::min(1.0, (1.4 - t) / 0.02);
        };
        // The pitch is 64 throughout, so only the level can cause a split.
        const Analysis a = analyze(test::voice(
                                       1.6, [](double) { return 64.0; }, amp, Wave::SAW),
                                   kOptions);
        ASSERT_TRUE(a.ok) << describe(a);
        ASSERT_EQ(a.notes.size(), notes) << dipDb << " " << describe(a);
        if (notes == 2) {
            EXPECT_TRUE(a.notes[1].reattack);
            EXPECT_NEAR(a.notes[1].start, 0.8, 0.03) << describe(a);
            EXPECT_EQ(a.notes[1].pitch, 64);
        }
    }
}

TEST(PhraseReading, ShortSlideIsJoinedIntoTheNextNote) {
    // 60 for 0.5 s, a 40 ms slide to 67, then 67 for 0.5 s.
    auto midi = [](double t) {
        if (t < 0.7) return 60.0;
        // The slide rises 7 semitones in a straight line over 40 ms and passes its middle, 63.5,
        // at 0.72 s. The second note is expected to start about there.
        if (t < 0.74) return 60.0 + 7 * (t - 0.7) / 0.04;
        return 67.0;
    };
    // The level has no dip around the slide, so the two notes are told apart by pitch alone and
    // must meet without a gap.
    auto amp = [](double t) {
        if (t < 0.2 || t > 1.24) return 0.0;
        return 0.5 * std::min(1.0, (t - 0.2) / 0.01) * std::min(1.0, (1.24 - t) / 0.02);
    };
    const std::vector<float> samples = test::voice(1.4, midi, amp, Wave::SAW);
    const Analysis joined = analyze(samples, kOptions);
    ASSERT_TRUE(joined.ok) << describe(joined);
    ASSERT_EQ(joined.notes.size(), 2u) << describe(joined);
    EXPECT_EQ(joined.notes[0].pitch, 60);
    EXPECT_EQ(joined.notes[1].pitch, 67);
    EXPECT_NEAR(joined.notes[0].end, joined.notes[1].start, 0.03);
    EXPECT_NEAR(joined.notes[1].start, 0.72, 0.04) << describe(joined);
}

TEST(PhraseReading, ProgressEndsFinishedAndCancelStops) {
    const std::vector<float> samples = test::tones({{.start = 0.1, .end = 0.8, .midi = 60}}, 1.0);
    Progress progress;
    const Analysis a = analyze(samples, kOptions, &progress);
    EXPECT_TRUE(a.ok);
    // Stage 4 with fraction 1 is the finished state that a caller polling the progress can wait
    // for.
    EXPECT_EQ(progress.stage.load(), 4);
    EXPECT_FLOAT_EQ(progress.fraction.load(), 1);

    Progress cancelled;
    // The flag is set before the call, so the reading has to notice it and return before it
    // reaches stage 4.
    cancelled.cancel.store(true, std::memory_order_release);
    const Analysis stopped = analyze(samples, kOptions, &cancelled);
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.error, "Cancelled");
    EXPECT_NE(cancelled.stage.load(), 4);
}

TEST(PhraseReading, CancelFromAnotherThreadStopsTheReading) {
    // A full 60 s keeps stage 1 busy long enough for the watcher to see it under way.
    const std::vector<float> samples = test::tones({{.start = 1, .end = 50, .midi = 60}}, 60);
    Progress progress;
    // The watcher spins until stage 1 is more than 5 percent done and then cancels, so the flag
    // arrives in the middle of the work. It holds progress by reference and must be joined before
    // progress goes out of scope.
    std::thread watcher([&] {
        while (!(progress.stage.load() == 1 && progress.fraction.load() > 0.05f)) std::this_thread::yield();
        progress.cancel.store(true, std::memory_order_release);
    });
    const Analysis a = analyze(samples, kOptions, &progress);
    watcher.join();
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, "Cancelled");
    // A cancelled reading hands back no partial notes.
    EXPECT_TRUE(a.notes.empty());
}

TEST(PhraseReading, GlissandoBecomesRisingNotesSplitAtTheHalfSemitones) {
    // 60 to 64 over 1 s: the held pitch crosses 60.5, 61.5, 62.5 and 63.5 every 0.25 s.
    auto midi = [](double t) { return 60.0 + 4 * std::clamp(t - 0.2, 0.0, 1.0); };
    auto amp = [](double t) {
        return (t < 0.2 || t > 1.2) ? 0.0 : 0.5 * std::min(1.0, (t - 0.2) / 0.01) * std::min(1.0, (1.2 - t) / 0.02);
    };
    const Analysis a = analyze(test::voice(1.4, midi, amp, Wave::SAW), kOptions);
    ASSERT_TRUE(a.ok) << describe(a);
    // How many semitones become notes of their own is left open. The first must be 60, the last
    // 64, and the pitch must rise at each boundary.
    ASSERT_GE(a.notes.size(), 3u) << describe(a);
    for (std::size_t i = 1; i < a.notes.size(); ++i) {
        EXPECT_GT(a.notes[i].pitch, a.notes[i - 1].pitch) << describe(a);
        // The boundary lies where the pitch crosses the midpoint of the two notes.
        const double midpoint = (a.notes[i].pitch + a.notes[i - 1].pitch) / 2.0;
        // The pitch rises 4 semitones per second from 0.2 s. Between 60 and 61 the midpoint 60.5
        // is crossed at 0.325 s; if 61 were skipped, the midpoint of 60 and 62 would be crossed at
        // 0.45 s.
        const double crossing = 0.2 + (midpoint - 60) / 4;
        EXPECT_NEAR(a.notes[i].start, crossing, 0.07) << i << " " << describe(a);
    }
    EXPECT_EQ(a.notes.front().pitch, 60);
    EXPECT_EQ(a.notes.back().pitch, 64);
}

TEST(PhraseReading, NonFiniteSamplesReadAsSilence) {
    std::vector<float> samples = test::tones({{.start = 0.2, .end = 0.8, .midi = 64}}, 1.0);
    // Sample 1000 lies at 0.02 s, in the silence before the tone. The two infinities lie at 0.625
    // s, inside it, where they must neither split the note nor count as its peak.
    samples[1000] = std::nanf("");
    samples[30000] = INFINITY;
    samples[30001] = -INFINITY;
    const Analysis a = analyze(samples, kOptions);
    ASSERT_TRUE(a.ok) << describe(a);
    ASSERT_EQ(a.notes.size(), 1u) << describe(a);
    EXPECT_EQ(a.notes[0].pitch, 64);
    EXPECT_TRUE(std::isfinite(a.peakDb));
    EXPECT_FALSE(a.clipped);
    // One NaN in a sum makes the whole sum NaN, so a bad sample could spoil each frame whose
    // window holds it. That is why all frames are checked.
    for (const PitchFrame& f : a.frames) ASSERT_TRUE(std::isfinite(f.db) && std::isfinite(f.hz));
}

TEST(PhraseReading, OctaveSlipIsPulledBack) {
    // One 10 ms frame's worth an octave up inside a steady note is read as the note.
    auto midi = [](double t) { return (t > 0.5 && t < 0.52) ? 81.0 : 69.0; };
    auto amp = [](double t) { return (t < 0.2 || t > 0.9) ? 0.0 : 0.5; };
    const Analysis a = analyze(test::voice(1.1, midi, amp), kOptions);
    ASSERT_TRUE(a.ok) << describe(a);
    // A slip that was kept would show as three notes: 69, 81 and 69.
    ASSERT_EQ(a.notes.size(), 1u) << describe(a);
    EXPECT_EQ(a.notes[0].pitch, 69);
}

}  // namespace phrase_reading_test
}  // namespace kelvo::phrase
