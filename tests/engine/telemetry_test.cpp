// Telemetry: every published field from a known state, the meters and the triple-buffer hand-over.
#include "engine/meters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/master_stage.h"
#include "engine_harness.h"
#include "support/alloc_counter.h"

namespace kelvo {
namespace telemetry_test {

constexpr double kRate = 48000;

// Gives each test an engine of its own at 48 kHz together with direct access to its state. A test
// sets meters, voices or transport fields by hand instead of rendering audio, then calls publish()
// and checks the record it gets back. Expected values are therefore plain arithmetic on the
// numbers set in the test.
class TelemetryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Draining and reading once here means a record published during start-up is not still
        // waiting when a test makes its first publish().
        test::Renderer(*engine).drain();
        engine->readTelemetry(*out);
    }

    Project& project() { return s.projects[s.activeSlot]; }
    // Publishes and reads back the record.
    const Telemetry& publish() {
        // Publishing has side effects: the lowest master gains go back to 1 and the tone sums to
        // 0. A test that needs those raw values must read them before this call.
        publishTelemetry(s);
        EXPECT_TRUE(engine->readTelemetry(*out));
        // Each call refills the same record, so a reference kept from an earlier call shows the
        // new values after the next one.
        return *out;
    }
    // Fills only the fields that choose and describe a voice; parent, pad and release fields stay
    // as they were for the caller to set. The index is the place in the pool, while the serial
    // tells which voice is newer.
    Voice& voice(int index, int track, int pitch, float level, std::uint64_t serial) {
        Voice& v = s.voices[index];
        v.active = true;
        v.track = track;
        v.pitch = pitch;
        v.level = level;
        v.serial = serial;
        // Ties age to serial: serial 10 starts at frame 1000. Tests of elapsed seconds count from
        // this frame unless they overwrite it.
        v.startFrame = serial * 100;
        return v;
    }

    std::unique_ptr<Engine> engine = std::make_unique<Engine>(kRate);
    // Bound to the engine above, so it has to be declared after it: members are initialised in
    // declaration order.
    EngineState& s = engine->state();
    std::unique_ptr<Telemetry> out = std::make_unique<Telemetry>();
};

TEST_F(TelemetryTest, MasterMetersOfAFullScaleSine) {
    Project& p = project();
    p.saturation = 0;
    p.compAmount = 0;
    p.master = 0.8f;  // × 1.25: unity
    p.limiterCeiling = 1;
    s.master.level = 0.8f;
    prepareMasterStage(s);
    // The DC blocker's settling overshoots the sine's start a little; the second half is steady.
    for (int i = 0; i < 2 * 9600; ++i) {
        // Publishing halfway restarts the lowest-gain readings, so the final record covers only
        // frames 9600 to 19199 and the settling at the start cannot lower limitGain.
        if (i == 9600) publish();
        s.sums = FrameSums{};
        s.sums.dryLeft = float(std::sin(2 * M_PI * 1000 * i / kRate));
        // The right side is the left inverted, so both reach full scale while their mono sum is
        // zero.
        s.sums.dryRight = -s.sums.dryLeft;
        float l = 0, r = 0;
        masterStageFrame(s, l, r);
    }
    const Telemetry& t = publish();
    EXPECT_NEAR(t.masterPeak, 1.0f, 0.01f);
    // Within 0.03 dB: the DC blocker lifts 1 kHz by 0.005 dB and the 4x peak reading ripples.
    EXPECT_NEAR(t.limitGain, 1.0f, 0.003f) << "a full-scale sine stays at a ceiling of 1";
    EXPECT_FLOAT_EQ(t.compGain, 1.0f) << "the compressor is off";
}

TEST_F(TelemetryTest, LowestCompressorAndLimiterGainsThenResetToOne) {
    Project& p = project();
    p.compAmount = 1;
    p.limiterCeiling = 0.5f;
    prepareMasterStage(s);
    float lowestComp = 1, lowestLimit = 1;
    for (int i = 0; i < 4800; ++i) {
        s.sums = FrameSums{};
        // A peak of 0.9 lies well above the ceiling of 0.5, so the limiter has to reduce the gain
        // as well as the compressor.
        s.sums.dryLeft = s.sums.dryRight = 0.9f * float(std::sin(2 * M_PI * 200 * i / kRate));
        float l = 0, r = 0;
        masterStageFrame(s, l, r);
        // Tracks the minimum independently, frame by frame, to compare with the one the master
        // stage collects itself.
        lowestLimit = std::min(lowestLimit, s.master.limiter.gain);
    }
    // Must be read before publish(), which sets it back to 1.
    lowestComp = s.master.lowestCompGain;
    const Telemetry& t = publish();
    EXPECT_LT(t.compGain, 0.5f);
    EXPECT_EQ(t.compGain, lowestComp);
    EXPECT_EQ(t.limitGain, lowestLimit);
    EXPECT_LT(t.limitGain, 1.0f);
    EXPECT_EQ(s.master.lowestCompGain, 1.0f);
    EXPECT_EQ(s.master.lowestLimitGain, 1.0f);
}

TEST_F(TelemetryTest, TrackAndSendMetersComeFromTheStrips) {
    // The checks below hard-code four active tracks, so stop here if the default project ever has
    // another number.
    ASSERT_EQ(activeTrackCount(project()), 4);
    // Fills the strips beyond the active tracks too, so that the zeros expected for them prove
    // they are left out rather than merely unset.
    for (int t = 0; t < kMaxTracks; ++t) {
        stripMeters(s, t).peak = 0.1f * float(t + 1);
        stripMeters(s, t).duck = 0.05f * float(t + 1);
        project().tracks[t].lfoRate = 0.3f + 0.1f * float(t);
    }
    busOutputPeak(s, 0) = 0.25f;
    busOutputPeak(s, 1) = 0.5f;
    busInputLevel(s, 0) = 0.125f;
    busInputLevel(s, 1) = 0.375f;
    s.transport.frames = 100000;
    const Telemetry& t = publish();
    for (int track = 0; track < kMaxTracks; ++track) {
        const bool active = track < 4;
        EXPECT_FLOAT_EQ(t.peaks[track], active ? 0.1f * float(track + 1) : 0.0f) << track;
        EXPECT_FLOAT_EQ(t.duckLevels[track], active ? 0.05f * float(track + 1) : 0.0f) << track;
        // The phase is the fractional part of the cycles run since frame 0. Track 3 has a rate of
        // 0.6: 100000 × 0.6 / 48000 = 1.25 cycles, so 0.25.
        const double cycles = 100000.0 * project().tracks[track].lfoRate / kRate;
        EXPECT_NEAR(t.lfoPhases[track], active ? cycles - std::floor(cycles) : 0.0, 1e-5) << track;
    }
    // The single phase field repeats that of track 2 in this project.
    EXPECT_EQ(t.lfoPhase, t.lfoPhases[2]);
    EXPECT_FLOAT_EQ(t.delayPeak, 0.25f);
    EXPECT_FLOAT_EQ(t.reverbPeak, 0.5f);
    EXPECT_FLOAT_EQ(t.sendInputs[1], 0.375f);
    EXPECT_EQ(t.frames, 100000u);
    EXPECT_DOUBLE_EQ(t.seconds, 100000 / kRate);
    EXPECT_FLOAT_EQ(t.sampleRate, 48000.0f);
}

TEST_F(TelemetryTest, PadPeaksAndTracesFollowTheVoiceSums) {
    stripMeters(s, 1).gain = 0.5f;
    stripMeters(s, 2).gain = 1.0f;
    // At 100 Hz a cycle is 480 frames, so frame 4680 is 9.75 cycles in and the sine is at -1. The
    // peak of 0.5 therefore needs the magnitude: the last positive crest, 240 frames earlier,
    // would have decayed to about 0.44.
    for (int i = 0; i <= 4680; ++i) {  // ends on a crest of the sine
        s.transport.frames = std::uint64_t(i);
        s.sums = FrameSums{};
        const float x = float(std::sin(2 * M_PI * 100 * i / kRate));
        s.sums.pad[1][3] = x;
        s.sums.padTracks |= 1u << 1;  // as the voice loop marks a track its Pad voices summed into
        // The frame number serves as the signal, so each trace entry tells which frame it was
        // taken from. Track 2 has a gain of 1, which leaves the number unchanged.
        s.sums.mid[2] = float(i);
        meterFrame(s);
    }
    const Telemetry& t = publish();
    EXPECT_NEAR(t.drumPeaks[1][3], 0.5f, 0.001f) << "a full-scale Pad sum at a gain of 0.5";
    EXPECT_EQ(t.drumPeaks[1][2], 0.0f);
    // Every 8th frame, oldest first: frames 4680 - 8 × 119 .. 4680.
    for (int k = 0; k < kTraceLength; ++k)
        EXPECT_FLOAT_EQ(t.trackTraces[2][k], float(4680 - 8 * (kTraceLength - 1 - k))) << k;
    EXPECT_EQ(t.trackTraces[0][5], 0.0f);
}

// Once the Pads stop summing, their peaks keep falling by 0.9995 a frame down to 0.
TEST_F(TelemetryTest, PadPeaksDecayAfterThePadsFallSilent) {
    // Track 4 is not among the four active tracks, yet its Pad peaks are still metered and
    // published.
    stripMeters(s, 4).gain = 1.0f;
    s.sums = FrameSums{};
    s.sums.pad[4][0] = 0.8f;
    s.sums.padTracks = 1u << 4;
    meterFrame(s);
    s.sums.clear();
    for (int i = 0; i < 4800; ++i) meterFrame(s);
    // 0.9995 to the power of 4800 is about 0.0907, so 0.8 has fallen to about 0.073.
    EXPECT_NEAR(publish().drumPeaks[4][0], 0.8f * std::pow(0.9995f, 4800.0f), 1e-3f);
    // Multiplying alone need not reach 0: a tiny subnormal float times 0.9995 rounds back to
    // itself. The exact 0 expected below needs such values to be cut to zero on the way.
    for (int i = 0; i < 200000; ++i) meterFrame(s);
    EXPECT_EQ(publish().drumPeaks[4][0], 0.0f);
}

TEST_F(TelemetryTest, ToneEstimateOfA1kHzSineAndItsReset) {
    auto& m = stripMeters(s, 0);
    double previous = 0;
    for (int i = 0; i < 4800; ++i) {
        const double mono = 0.7 * std::sin(2 * M_PI * 1000 * i / kRate);
        m.toneSquares += mono * mono;
        // For a sine, the squared differences over the squares come to (2 sin(πf / rate))²,
        // whatever the amplitude. At 1 kHz that is about 0.0171, from which the frequency can be
        // solved.
        m.toneDiffs += (mono - previous) * (mono - previous);
        previous = mono;
    }
    EXPECT_NEAR(publish().toneFrequencies[0], 1000.0f, 5.0f);
    // Reads the record already fetched; another publish() here would report the restarted sums
    // instead.
    EXPECT_EQ(out->toneFrequencies[1], 0.0f) << "silent";
    EXPECT_EQ(stripMeters(s, 0).toneSquares, 0.0);
    EXPECT_EQ(publish().toneFrequencies[0], 0.0f) << "the sums restart with every record";
}

TEST_F(TelemetryTest, VoiceCountEnvelopeAndTheNewestNoteVoice) {
    s.transport.frames = 48000;
    project().tracks[1].sustain = 0.555f;
    voice(0, 1, 60, 0.3f, 10);
    Voice& newest = voice(5, 1, 67, 0.55f, 30);
    // Replaces the 3000 derived from the serial, giving an age of (48000 - 24000) / 48000 = 0.5 s.
    newest.startFrame = 24000;
    voice(9, 1, 64, 0.9f, 20).parent = 5;  // a unison member: counted, not a note voice
    voice(12, 7, 40, 0.95f, 40);           // track 7 lies beyond the four active tracks
    Voice& released = voice(20, 3, 50, 0.2f, 50);
    released.released = true;
    // Released 12000 frames before the current one, hence 0.25 s below.
    released.releaseFrame = 36000;
    released.releaseLevel = 0.4f;
    const Telemetry& t = publish();
    // The count includes the voice on inactive track 7, although its level of 0.95 is kept out of
    // the envelope.
    EXPECT_EQ(t.voices, 5);
    EXPECT_FLOAT_EQ(t.envelope, 0.9f) << "every voice of the active tracks, unison members too";
    EXPECT_EQ(t.voicePitches[1], 67);
    EXPECT_FLOAT_EQ(t.envelopes[1], 0.55f);
    EXPECT_FLOAT_EQ(t.voiceSeconds[1], 0.5f);
    EXPECT_EQ(t.envelopeVoices[1], 30u);
    // The level of 0.55 is 0.005 away from the sustain of 0.555.
    EXPECT_EQ(t.envelopeStages[1], 3) << "within 0.01 of the Track's sustain";
    EXPECT_EQ(t.releaseSeconds[1], 0.0f);
    EXPECT_EQ(t.envelopeStages[3], 4);
    EXPECT_FLOAT_EQ(t.releaseSeconds[3], 0.25f);
    EXPECT_FLOAT_EQ(t.releaseLevels[3], 0.4f);
    EXPECT_EQ(t.voicePitches[7], 0) << "inactive track";
    // Pitches 67 and 60, newest first. The unison member at 64 is missing although its serial lies
    // between theirs.
    EXPECT_EQ(t.noteCount[1], 2);
    EXPECT_EQ(t.notePitches[1][0], 67);
    EXPECT_EQ(t.notePitches[1][1], 60);
    EXPECT_EQ(t.noteReleasing[3][0], 1);
    EXPECT_FLOAT_EQ(t.noteSeconds[1][1], float((48000 - 1000) / kRate));
    // Ties in serial go to the later voice in pool order.
    voice(30, 2, 70, 0.1f, 60);
    voice(31, 2, 71, 0.1f, 60);
    EXPECT_EQ(publish().voicePitches[2], 71);
}

TEST_F(TelemetryTest, NoVoiceLeavesTheNewestFieldsZeroAndPlayheadsEmpty) {
    const Telemetry& t = publish();
    EXPECT_EQ(t.voices, 0);
    for (int track = 0; track < kMaxTracks; ++track) {
        EXPECT_EQ(t.envelopes[track], 0.0f);
        EXPECT_EQ(t.voicePitches[track], 0);
        EXPECT_EQ(t.envelopeStages[track], 0);
        EXPECT_EQ(t.noteCount[track], 0);
        EXPECT_FLOAT_EQ(t.riftCuts[track].speed, 1.0f);
        // Empty playheads read -1, which keeps them apart from a playhead at position 0.
        for (float playhead : t.samplePlayheads[track]) EXPECT_EQ(playhead, -1.0f);
    }
    EXPECT_EQ(t.auditionTrack, -1);
    EXPECT_EQ(t.heldCount, 0);
}

TEST_F(TelemetryTest, AChordOfEightListsTheSixNewest) {
    // Serials run down from 100 to 93, so the two oldest, pitches 66 and 67, are the ones that
    // drop off the list.
    for (int k = 0; k < 8; ++k) voice(k, 0, 60 + k, 0.5f, std::uint64_t(100 - k));  // pitch 60 newest
    const Telemetry& t = publish();
    EXPECT_EQ(t.noteCount[0], 6);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(t.notePitches[0][k], 60 + k) << k;
    EXPECT_EQ(t.voicePitches[0], 60);
}

TEST_F(TelemetryTest, PadVoicesFillTheirPads) {
    Voice& kick = voice(3, 0, 36, 0.8f, 7);
    kick.padVoice = true;
    kick.pad = 0;
    // Shares Pad 0 with the kick and sits later in the pool, but its lower serial must keep it
    // from replacing the kick's values.
    Voice& older = voice(4, 0, 36, 0.2f, 5);
    older.padVoice = true;
    older.pad = 0;
    Voice& hat = voice(5, 0, 42, 0.4f, 9);
    hat.padVoice = true;
    hat.pad = 2;
    s.transport.frames = 4800;
    const Telemetry& t = publish();
    EXPECT_FLOAT_EQ(t.drumEnvelopes[0][0], 0.8f);
    EXPECT_EQ(t.drumVoices[0][0], 7u);
    EXPECT_FLOAT_EQ(t.drumSeconds[0][0], float((4800 - 700) / kRate));
    EXPECT_FLOAT_EQ(t.drumEnvelopes[0][2], 0.4f);
    EXPECT_EQ(t.noteCount[0], 0) << "Pad voices are not listed as notes";
    EXPECT_EQ(t.envelopeStages[0], 2) << "the newest note voice is a Pad voice";
    // Serial 9 is the hat's, the newest voice on the track across its Pads.
    EXPECT_EQ(t.envelopeVoices[0], 9u);
}

TEST_F(TelemetryTest, HeldNotesCountInAndSongFields) {
    s.transport.recording = true;  // slots open only while recording
    s.transport.stepCount = 10;
    // With the step count this puts the transport at 10.5, the position from which held lengths
    // are measured.
    s.transport.stepPhase = 0.5;
    RecordSlot& open = s.recordSlots[2][64];
    // Held since 8.25, so 10.5 - 8.25 = 2.25 Steps, below its longest of 16.
    open = RecordSlot{.open = true, .step = 8, .longest = 16, .velocity = 100, .start = 8.25};
    RecordSlot& capped = s.recordSlots[3][10];
    // 10.5 - 2 = 8.5 Steps would exceed the longest of 1, and the step of -2 has to become 0
    // because the published step is unsigned.
    capped = RecordSlot{.open = true, .step = -2, .longest = 1, .velocity = 90, .start = 2.0};
    s.transport.countSteps = 5;
    const Telemetry& t = publish();
    ASSERT_EQ(t.heldCount, 2);
    EXPECT_EQ(t.held[0].track, 2);
    EXPECT_EQ(t.held[0].pitch, 64);
    EXPECT_EQ(t.held[0].step, 8u);
    EXPECT_FLOAT_EQ(t.held[0].length, 2.25f);
    EXPECT_EQ(t.held[1].step, 0u) << "never negative";
    EXPECT_FLOAT_EQ(t.held[1].length, 1.0f) << "at most its longest length";
    EXPECT_EQ(t.countIn, 2);
    EXPECT_EQ(t.countSteps, 5);
    EXPECT_DOUBLE_EQ(t.transportStep, 10.5);
    // A song shorter than 16 Steps is still reported as 16.
    EXPECT_EQ(t.songSteps, std::max(s.song().songEnd, 16));
}

// Sixteen at most, track by track and pitch by pitch: the scan stops once the list is full.
TEST_F(TelemetryTest, HeldNotesStopAtSixteenInTrackAndPitchOrder) {
    struct Open {
        int track, pitch;
    };
    std::vector<Open> opened;
    // High pitches on track 1 come before low ones on track 4, so a scan ordered by pitch first
    // would fail.
    for (int pitch = 120; pitch < 128; ++pitch) opened.push_back({1, pitch});
    // Eight more on even pitches, which makes sixteen and also leaves gaps the scan has to skip.
    for (int pitch = 0; pitch < 8; ++pitch) opened.push_back({4, 2 * pitch});
    for (const int track : {4, 15})
        for (int pitch = 100; pitch < 104; ++pitch) opened.push_back({track, pitch});  // past the sixteenth
    // Storing the pitch as the step lets the check below show that each entry was read from its
    // own slot.
    for (const Open& o : opened) s.recordSlots[o.track][o.pitch] = RecordSlot{.open = true, .step = o.pitch};
    s.transport.recording = true;
    const Telemetry& t = publish();
    ASSERT_EQ(t.heldCount, Telemetry::kHeldNotes);
    for (int i = 0; i < Telemetry::kHeldNotes; ++i) {
        EXPECT_EQ(t.held[i].track, opened[i].track) << i;
        EXPECT_EQ(t.held[i].pitch, opened[i].pitch) << i;
        EXPECT_EQ(t.held[i].step, std::uint32_t(opened[i].pitch)) << i;
    }
}

TEST_F(TelemetryTest, TheClipPlayingTheStepOnEveryTrack) {
    ASSERT_TRUE(engine->submitProject(*test::songOf(64, 16)));
    // Drained before the transport is set by hand, so the record is built on the submitted song
    // and rendering does not disturb the values below.
    test::Renderer(*engine).drain();
    s.transport.step = 20;
    s.transport.startStep = 3;
    const Telemetry& t = publish();
    EXPECT_EQ(t.clipStart[0], 0);
    // The Clip starts at 0 and the Pattern has 16 Steps: (20 - 0) mod 16 = 4.
    EXPECT_EQ(t.patternStep[0], 4) << "a 16-Step Pattern looped in its Clip";
    // No Clip plays on track 1, marked by -1 because 0 is a valid start.
    EXPECT_EQ(t.clipStart[1], -1);
    EXPECT_EQ(t.patternStep[1], 0);
    EXPECT_EQ(t.step, 20);
    EXPECT_EQ(t.startStep, 3);
    EXPECT_EQ(t.xruns, 0u);
    EXPECT_EQ(t.songSteps, 64);
}

TEST_F(TelemetryTest, EngineAndMacroValues) {
    s.playback[1].engine = {0.1f, 0.2f, 0.3f, 0.4f};
    // Plans are kept per project slot and track, so the one changed must belong to the active
    // slot.
    macros::Plan& plan = s.plans[s.activeSlot][1];
    plan.macroCount = 3;
    plan.value = {};
    plan.value[0] = 0.25f;
    plan.value[1] = 0.5f;
    plan.value[2] = 0.75f;
    plan.value[3] = 0.9f;  // beyond the Macro count
    // Each Macro has a stored value as well, so these checks show which source wins: the Lane's
    // 0.6 over 0.5, and the touch of -0.5 over 0.75.
    s.playback[1].macroPlain[1] = 0.6f;
    s.playback[1].macroTouch[2] = -0.5f;
    const Telemetry& t = publish();
    EXPECT_EQ(t.engineValues[1][2], 0.3f);
    EXPECT_EQ(t.macroValues[1][0], 0.25f) << "the stored value";
    EXPECT_EQ(t.macroValues[1][1], 0.6f) << "the Lane's";
    EXPECT_EQ(t.macroValues[1][2], -0.5f) << "the touch";
    EXPECT_EQ(t.macroValues[1][3], 0.0f);
    // Macro 1 now has a stored value, a Lane value and a Lock, and the Lock wins.
    s.playback[1].macroLocked[1] = 0.8f;  // a track-wide Macro Lock
    EXPECT_EQ(publish().macroValues[1][1], 0.8f) << "the value with Locks";
}

TEST_F(TelemetryTest, PublishingAllocatesNothing) {
    for (int k = 0; k < 20; ++k) voice(k, k % 4, 40 + k, 0.5f, std::uint64_t(k + 1));
    s.recordSlots[0][60].open = true;
    // Opened after the voices and the slot are set up, so that only publishing and reading are
    // counted.
    test::AllocationScope scope;
    // Nothing reads between these calls, so the writer must also manage without allocating when
    // its records are not collected.
    for (int i = 0; i < 200; ++i) publishTelemetry(s);
    engine->readTelemetry(*out);
    EXPECT_EQ(scope.count(), 0u);
}

TEST(Playhead, FollowsTheTransportPastTheCountIn) {
    auto p = std::make_unique<Project>();
    Telemetry t;
    t.playing = true;
    t.step = 3;
    t.stepPhase = 0.5;
    t.countSteps = 4;
    // 3 + 0.5 - 4 = -0.5 lies before the song's start, which is reported as -1.
    EXPECT_EQ(playheadStep(*p, t), -1);  // still counting in
    t.step = 6;
    EXPECT_DOUBLE_EQ(playheadStep(*p, t), 2.5);
    // A negative count-in counts as none; subtracting it would give 9.5.
    t.countSteps = -3;
    EXPECT_DOUBLE_EQ(playheadStep(*p, t), 6.5);
    t.playing = false;
    EXPECT_EQ(playheadStep(*p, t), -1);
    // Pausing keeps the position, while a transport neither playing nor paused has none.
    t.paused = true;
    EXPECT_DOUBLE_EQ(playheadStep(*p, t), 6.5);
    // NaN compares false with every number, so a test for a negative position alone would let it
    // through.
    t.stepPhase = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(playheadStep(*p, t), -1);
}

}  // namespace telemetry_test
}  // namespace kelvo
