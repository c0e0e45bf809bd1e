// Every engine kind and the Drums Pads sounding through a real Engine: voice sums, chokes, Samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/drum_voice.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/sampler.h"
#include "engine/voices.h"
#include "engine_harness.h"
#include "model/names.h"
#include "sound/macro_plan.h"
#include "support/alloc_counter.h"

namespace kelvo {
namespace engine_kinds_play_test {

using test::noteOf;
using test::Renderer;

// Builds small Songs on the heap, hands them to a real Engine and checks what its voices do, from
// the sums of one track down to single Voice fields. The Project, the transport, live keys and
// Sample requests are set first, and a following render call acts on them, so each test renders
// before it looks. Most tests go through play, which steps one frame per call and reads the sums
// left in the engine's state; the rest render in blocks. A Sample reaches a track through its
// hash, not its slot number, so loadSample and the track must use the same hash. An engine keeps
// its state between calls, so successive renders continue the same sound.
constexpr int kSampleFrames = 4800;  // 0.1 s at 48 kHz

// Byte i is seed + i cut to eight bits, so different seeds give hashes that differ in every byte.
// Seeds 40 + t name the tracks' own Samples, and 99 names one that no test loads.
sample::Hash hashOf(std::uint8_t seed) {
    sample::Hash h{};
    for (std::size_t i = 0; i < h.size(); ++i) h[i] = std::uint8_t(seed + i);
    return h;
}

// A 220 Hz sine of kSampleFrames frames published in `slot` under `hash`.
void loadSample(Engine& engine, int slot, const sample::Hash& hash) {
    // The engine owns the buffer; the frames must be written before publishSample names them under
    // the hash. The fatal assertions need a void function, and on failure they leave just this
    // helper, not the calling test.
    float* data = engine.sampleData(slot, kSampleFrames);
    ASSERT_NE(data, nullptr);
    // 220 Hz over 0.1 s is exactly 22 periods, so the wave starts at zero and ends next to it.
    for (int i = 0; i < kSampleFrames; ++i) data[i] = 0.8f * std::sin(6.2831853f * 220.0f * float(i) / 48000.0f);
    ASSERT_TRUE(engine.publishSample(slot, hash, kSampleFrames));
}

// A one-bar Song: track `track` plays `pitches` on Steps 0, 1, 2 and 3 (one pitch per Step, cycling),
// 6,000 frames apart at 120 bpm and 48 kHz.
void addBar(Project& p, int track, const std::vector<int>& pitches, int velocity = 100) {
    const int id = addPattern(p, track, 16);
    ASSERT_GE(id, 0);
    // With noteOf's default length of 192, where 256 is one Step, each Note holds for 4,500 of its
    // Step's 6,000 frames. Four pitches give one each; a shorter list starts again from its front.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(setNote(p, track, id, i, 0, noteOf(pitches[std::size_t(i) % pitches.size()], velocity)));
    Clip clip{};
    clip.track = std::uint8_t(track);
    clip.repeats = 1;
    clip.pattern = std::uint16_t(id);
    clip.start = 0;
    clip.length = 16;
    addClip(p, clip);
}

// Makes track `t` play engine kind `kind` with values that sound.
void setKind(Project& p, int t, SynthKind kind) {
    Track& track = p.tracks[t];
    track.kind = std::uint8_t(TrackKind::MELODIC);
    track.engine = std::uint8_t(kind);
    // Kinds other than SAMPLER keep the engine values the Project was made with. The hash depends
    // on the track, so two SAMPLER tracks name different Samples, and root 60 makes pitch 60 read
    // the Sample at its own speed.
    if (kind == SynthKind::SAMPLER) {
        track.engineParams = {0.0f, 0.0f, 0.0f, 1.0f};  // START 0, no loop, END 1
        track.sampleHash = hashOf(std::uint8_t(40 + t));
        track.sampleRoot = 60;
    }
}

// What play gathers from one track: mid and side hold one value per frame, padPeak the largest
// magnitude of each Pad's sum, peak the largest of mid and side together, and rms covers mid
// alone.
struct Played {
    std::vector<float> mid, side;
    std::array<float, kPadCount> padPeak{};
    float peak = 0;
    double rms = 0;
    bool finite = true;
};

// Renders one frame per call so that the voice sums of every frame can be read.
Played play(Engine& engine, int frames, int track) {
    Played out;
    EngineState& s = engine.state();
    float left = 0, right = 0;
    double sum = 0;
    for (int i = 0; i < frames; ++i) {
        // The sums describe the latest render call, so a call of more than one frame would lose
        // the frames between. Both output samples are overwritten each time and not looked at.
        engine.render(&left, &right, 1);
        const float m = s.sums.mid[track], sd = s.sums.side[track];
        // Once false, this stays false. It is needed beside the peaks because a NaN compares false
        // in std::max and leaves them as they were, so a peak limit alone would let it through.
        out.finite = out.finite && std::isfinite(m) && std::isfinite(sd);
        out.mid.push_back(m);
        out.side.push_back(sd);
        out.peak = std::max(out.peak, std::max(std::fabs(m), std::fabs(sd)));
        for (int pad = 0; pad < kPadCount; ++pad)
            out.padPeak[std::size_t(pad)] = std::max(out.padPeak[std::size_t(pad)], std::fabs(s.sums.pad[track][pad]));
        sum += double(m) * m;
    }
    // The lower limit of 1 keeps a call with zero frames from dividing by zero; it then reports an
    // rms of 0.
    out.rms = std::sqrt(sum / std::max(frames, 1));
    return out;
}

// Counts voices with a parent too, unlike newestOn, so zero means that nothing at all is left on
// the track.
int activeOn(Engine& engine, int track) {
    int n = 0;
    for (const Voice& v : engine.state().voices) n += v.active && v.track == track ? 1 : 0;
    return n;
}

// The highest serial marks the voice started last; voices with a parent are passed over, and null
// means none is active. The pointer leads into the engine's own voices, where a later note may
// take the same place, so keep the serial as well when identity matters.
Voice* newestOn(Engine& engine, int track) {
    Voice* best = nullptr;
    for (Voice& v : engine.state().voices)
        if (v.active && v.parent < 0 && v.track == track && (!best || v.serial > best->serial)) best = &v;
    return best;
}

class EngineKindPlays : public ::testing::TestWithParam<int> {};

// Runs the same Song in two new engines. The comparison of the two runs is exact, without a
// tolerance, so any state that differed between fresh engines, such as a noise start value, would
// show up here.
TEST_P(EngineKindPlays, ASongRendersAudibleBoundedAndRepeatableVoiceSums) {
    const auto kind = SynthKind(GetParam());
    auto song = std::make_unique<Project>();
    song->trackCount = 1;
    setKind(*song, 0, kind);
    addBar(*song, 0, {60, 67, 48, 72});

    std::vector<Played> runs;
    for (int run = 0; run < 2; ++run) {
        auto engine = std::make_unique<Engine>(48000);
        // Slot 3 has no link to track 0; the hash alone joins them.
        if (kind == SynthKind::SAMPLER) loadSample(*engine, 3, song->tracks[0].sampleHash);
        ASSERT_TRUE(engine->submitProject(*song));
        engine->setPlaying(true);
        // Notes start at frames 0, 6,000 and 12,000, and the fourth would start at 18,000. At
        // 13,000 the third is 1,000 frames into its 4,500, so the check for an active voice finds
        // it still held.
        runs.push_back(play(*engine, 13000, 0));  // three notes
        EXPECT_GT(activeOn(*engine, 0), 0) << "the third note sounds";
    }
    const Played& a = runs[0];
    SCOPED_TRACE(synthKindName(kind));
    EXPECT_TRUE(a.finite);
    EXPECT_GT(a.rms, 1e-3) << "audible";
    EXPECT_LT(a.peak, 4.0f) << "bounded";
    EXPECT_EQ(a.mid, runs[1].mid) << "the same Song renders the same samples";
    EXPECT_EQ(a.side, runs[1].side);
}

// Range leaves out its end, so the + 1 brings SAMPLER in.
INSTANTIATE_TEST_SUITE_P(AllKinds, EngineKindPlays, ::testing::Range(0, int(SynthKind::SAMPLER) + 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = synthKindName(SynthKind(info.param));
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, so spaces in a kind's name must be replaced.
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

TEST(KindsPlay, ADrumsTrackSoundsEveryPadItPlaysAndItsVoicesEndOnTheirOwn) {
    auto song = std::make_unique<Project>();
    song->trackCount = 2;
    song->tracks[1].kind = std::uint8_t(TrackKind::DRUMS);
    song->tracks[1].drumChoke.fill(0);
    // Pad 4 is the one panned Pad and is played last, on Step 3. Frames before 18,000 therefore
    // come from centred Pads alone, and the split of the side check below depends on that order.
    song->tracks[1].drumPan[4] = 0.5f;
    addBar(*song, 1, {0, 1, 5, 4});  // KICK, SNARE, TOM, CLAP by default
    auto engine = std::make_unique<Engine>(48000);
    ASSERT_TRUE(engine->submitProject(*song));
    engine->setPlaying(true);
    const Played a = play(*engine, 4 * 6000 + 2000, 1);
    EXPECT_TRUE(a.finite);
    EXPECT_LT(a.peak, 4.0f);
    EXPECT_GT(a.rms, 1e-3);
    for (int pad : {0, 1, 4, 5}) EXPECT_GT(a.padPeak[std::size_t(pad)], 1e-2f) << "pad " << pad;
    // Exactly zero is expected, not merely quiet: a Pad that is not played must add nothing to its
    // sum.
    for (int pad : {2, 3, 6, 7}) EXPECT_EQ(a.padPeak[std::size_t(pad)], 0.0f) << "pad " << pad;
    float sideSeen = 0;
    for (std::size_t i = 0; i < 3 * 6000; ++i) sideSeen = std::max(sideSeen, std::fabs(a.side[i]));
    EXPECT_EQ(sideSeen, 0.0f) << "centred Pads have no side";
    // sideSeen carries on from the loop above, where it was required to stay 0, so a value above 0
    // can come only from these 2,000 frames.
    for (std::size_t i = 3 * 6000; i < 3 * 6000 + 2000; ++i) sideSeen = std::max(sideSeen, std::fabs(a.side[i]));
    EXPECT_GT(sideSeen, 0.0f) << "the panned CLAP has";

    auto again = std::make_unique<Engine>(48000);
    ASSERT_TRUE(again->submitProject(*song));
    again->setPlaying(true);
    EXPECT_EQ(play(*again, 4 * 6000 + 2000, 1).mid, a.mid);

    // Within five seconds every Pad rings out and frees its voice; the render stops once they have.
    engine->setPlaying(false);
    // The 50 blocks of 4,800 frames make up the five seconds. The count is a ceiling, so a voice
    // that never ends fails the check below instead of looping for ever.
    for (int block = 0; block < 50 && activeOn(*engine, 1) > 0; ++block) play(*engine, 4800, 1);
    EXPECT_EQ(activeOn(*engine, 1), 0) << "every Pad rings out and frees its voice";
}

struct StopCase {
    const char* name;
    bool audition;   // an audition stop (30 ms fade) instead of a choke (6 ms)
    int endsWithin;  // frames after the stop
};

class PadStops : public ::testing::TestWithParam<StopCase> {};

// Pad 3 rings for long, then is ended from outside, either by a key on Pad 2 in its choke group or
// by stopping the audition that started it.
TEST_P(PadStops, AChokeOrAnAuditionStopEndsARingingPad) {
    const StopCase c = GetParam();
    auto song = std::make_unique<Project>();
    song->trackCount = 1;
    Track& drums = song->tracks[0];
    drums.kind = std::uint8_t(TrackKind::DRUMS);
    drums.drumModel[3] = std::uint8_t(DrumModel::OPEN_HAT);
    drums.drumDecay[3] = 1;  // rings for seconds
    drums.drumChoke = {0, 0, 1, 1, 0, 0, 0, 0};
    auto engine = std::make_unique<Engine>(48000);
    ASSERT_TRUE(engine->submitProject(*song));
    Renderer render(*engine, 64);
    if (c.audition) {
        Engine::Audition phrase{};
        phrase.track = 0;
        phrase.count = 1;
        // For a Drums track the pitch is the Pad's number. The length is 16 Steps, 96,000 frames
        // at 120 bpm, so the Note is still held when the stop comes after 4,800.
        phrase.notes[0] = {.step = 0, .length = 16 * 256, .pitch = 3, .velocity = 120};
        ASSERT_TRUE(engine->audition(phrase));
    } else {
        engine->noteOn(0, 3, 120);
    }
    render.frames(4800);
    Voice* open = newestOn(*engine, 0);
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(open->padVoice);
    EXPECT_EQ(open->pad, 3);
    EXPECT_GT(open->level, 0.0f);
    const std::uint64_t serial = open->serial;

    if (c.audition) engine->stopAudition();
    else engine->noteOn(0, 2, 120);  // CLOSED HAT, same group
    render.frames(std::uint64_t(c.endsWithin));
    // The voice's place may be free or already hold a newer voice; both count as ended, which is
    // why the saved serial is compared along with the active flag.
    EXPECT_FALSE(open->active && open->serial == serial) << c.name << " ends the ringing Pad";
    // An audition stop starts nothing new, so only the choke has a following voice to look at.
    if (!c.audition) {
        Voice* closed = newestOn(*engine, 0);
        ASSERT_NE(closed, nullptr);
        EXPECT_EQ(closed->pad, 2) << "the choking Pad sounds";
    }
}

// At 48 frames per millisecond the fades last 288 and 1,440 frames. The extra 64, one call of the
// Renderer, brings the limits to 352 and 1,504.
INSTANTIATE_TEST_SUITE_P(Stops, PadStops,
                         ::testing::Values(StopCase{"choke", false, 6 * 48 + 64},
                                           StopCase{"audition stop", true, 30 * 48 + 64}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.audition ? "AuditionStop" : "Choke");
                         });

TEST(KindsPlay, APadGateReleasesAtTheNotesEndWhilePlaying) {
    auto song = std::make_unique<Project>();
    song->trackCount = 1;
    Track& drums = song->tracks[0];
    drums.kind = std::uint8_t(TrackKind::DRUMS);
    drums.drumModel[0] = std::uint8_t(DrumModel::OPEN_HAT);
    drums.drumDecay[0] = 1;
    const int id = addPattern(*song, 0, 16);
    ASSERT_TRUE(setNote(*song, 0, id, 0, 0, noteOf(0, 120, 0, 0, 256)));  // one Step long
    Clip clip{};
    clip.repeats = 1;
    clip.pattern = std::uint16_t(id);
    clip.length = 16;
    addClip(*song, clip);

    // Changes the gate in the shared Song, plays one second in a new engine and returns the index
    // of the last frame that is not exactly zero, or 0 when all are silent. One second is half the
    // bar, so the Note is heard once.
    auto frameOfEnd = [&](float gate) {
        song->tracks[0].drumGate[0] = gate;
        auto engine = std::make_unique<Engine>(48000);
        EXPECT_TRUE(engine->submitProject(*song));
        engine->setPlaying(true);
        const Played p = play(*engine, 48000, 0);
        std::size_t last = 0;
        for (std::size_t i = 0; i < p.mid.size(); ++i)
            if (p.mid[i] != 0) last = i;
        return int(last);
    };
    // The Note ends at frame 6,000 and a 20 ms gate is 960 frames, so the sound should stop near
    // 6,960, well inside the limit of 8,400.
    const int gated = frameOfEnd(0.02f);
    EXPECT_GT(gated, 6000) << "sounds for its Note's Step";
    EXPECT_LT(gated, 6000 + 2400) << "and stops soon after with a 20 ms gate";
    EXPECT_GT(frameOfEnd(0), 6000 + 12000) << "without a gate it rings on";
}

TEST(KindsPlay, APercVoiceFollowsItsNoteAndItsRelease) {
    auto song = std::make_unique<Project>();
    song->trackCount = 1;
    setKind(*song, 0, SynthKind::PERC);
    song->tracks[0].percModel = std::uint8_t(DrumModel::OPEN_HAT);
    // A decay this much longer than the release leaves the release as what can end the voice in
    // the time rendered below.
    song->tracks[0].decay = 5;
    song->tracks[0].release = 0.05f;
    auto engine = std::make_unique<Engine>(48000);
    ASSERT_TRUE(engine->submitProject(*song));
    engine->noteOn(0, 60, 120);
    const Played held = play(*engine, 4800, 0);
    EXPECT_GT(held.rms, 1e-3);
    Voice* v = newestOn(*engine, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->usesDrumVoice && v->drumSetUp);
    engine->noteOff(0, 60);
    // 12,000 frames are 250 ms, five times the release.
    play(*engine, 48000 / 4, 0);
    EXPECT_EQ(activeOn(*engine, 0), 0) << "the note-off's 50 ms release ends it";
}

TEST(KindsPlay, ASamplerPlaysItsSampleAndAMissingSampleEndsTheVoice) {
    auto song = std::make_unique<Project>();
    song->trackCount = 2;
    setKind(*song, 0, SynthKind::SAMPLER);  // ONE-SHOT
    setKind(*song, 1, SynthKind::SAMPLER);  // its Sample is in no slot
    auto engine = std::make_unique<Engine>(48000);
    loadSample(*engine, 5, song->tracks[0].sampleHash);
    ASSERT_TRUE(engine->submitProject(*song));

    engine->noteOn(0, 60, 127);
    engine->noteOn(1, 60, 127);
    // play reads track 1 but renders the whole engine, so track 0's voice also moves on by one
    // frame.
    const Played first = play(*engine, 1, 1);
    EXPECT_EQ(first.peak, 0.0f);
    EXPECT_EQ(activeOn(*engine, 1), 0) << "no Sample: the voice ends at its first sample";

    Voice* v = newestOn(*engine, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->sampleSlot, 5);
    engine->noteOff(0, 60);
    const Played played = play(*engine, kSampleFrames / 2, 0);
    EXPECT_GT(played.rms, 1e-2);
    // The note-off is recorded in oneShotReleased while released stays false, so the voice keeps
    // reading the Sample instead of fading.
    EXPECT_TRUE(v->active);
    EXPECT_FALSE(v->released);
    EXPECT_TRUE(v->oneShotReleased) << "ONE-SHOT plays on after its note-off";

    // The voice follows the Sample: a 220 Hz sine read at the root crosses zero 22 times in 50 ms.
    int crossings = 0;
    for (std::size_t i = 1; i < played.mid.size(); ++i)
        crossings += (played.mid[i - 1] < 0) != (played.mid[i] < 0) ? 1 : 0;
    EXPECT_NEAR(crossings, 22, 2);

    // 2,401 of the Sample's 4,800 frames have been read, so another 4,800 go well past its end.
    play(*engine, kSampleFrames, 0);
    EXPECT_EQ(activeOn(*engine, 0), 0) << "the Sample's end ends the voice";
}

TEST(KindsPlay, ASlotAVoiceStillReadsIsNotRetired) {
    auto song = std::make_unique<Project>();
    song->trackCount = 1;
    setKind(*song, 0, SynthKind::SAMPLER);
    auto engine = std::make_unique<Engine>(48000);
    loadSample(*engine, 2, song->tracks[0].sampleHash);
    ASSERT_TRUE(engine->submitProject(*song));
    engine->noteOn(0, 60, 127);
    play(*engine, 100, 0);

    // The next Project no longer names the Sample; the ringing voice still reads it.
    song->tracks[0].sampleHash = hashOf(99);
    ASSERT_TRUE(engine->submitProject(*song));
    // The request comes while the voice is 100 frames into the slot. Freeing it now would take the
    // data from under a sounding voice, so the slot must still be in use after the next 1,000
    // frames.
    engine->retireSample(2);
    const Played after = play(*engine, 1000, 0);
    EXPECT_GT(after.rms, 1e-2);
    EXPECT_FALSE(engine->sampleSlotFree(2));

    play(*engine, kSampleFrames, 0);
    EXPECT_EQ(activeOn(*engine, 0), 0);
    // The voice has ended by now, so the same request is made again, and the one-frame render
    // after it lets the engine act on it.
    engine->retireSample(2);
    play(*engine, 1, 0);
    EXPECT_TRUE(engine->sampleSlotFree(2)) << "retired once the voice has ended";
}

TEST(KindsPlay, AKeyInTheSameCallAsANewProjectStartsFromItsEngineValues) {
    auto song = std::make_unique<Project>();
    song->trackCount = 1;
    song->tracks[0].engineParams = {0.1f, 0.9f, 0.3f, 0.7f};
    auto engine = std::make_unique<Engine>(48000);
    ASSERT_TRUE(engine->submitProject(*song));
    engine->noteOn(0, 60, 100);
    // One frame is too short for a glide to arrive, so a voice that started from older values and
    // moved towards the new ones would miss the 1e-4 tolerance.
    play(*engine, 1, 0);
    Voice* v = newestOn(*engine, 0);
    ASSERT_NE(v, nullptr);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(v->engineValues[std::size_t(k)], song->tracks[0].engineParams[std::size_t(k)], 1e-4) << k;
    play(*engine, 4800, 0);
    // The track's own playback values get 0.1 s to settle and are then held to a tighter tolerance
    // than the voice's.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(engine->state().playback[0].engine[std::size_t(k)], song->tracks[0].engineParams[std::size_t(k)],
                    1e-6);
}

TEST(KindsPlay, APadMacroOnPitchMovesItsPadOnce) {
    // Macro 0 moves Pad 0's pitch by 12 semitones at full travel; a KICK with drumNote plays
    // one octave up, neither unmoved nor moved twice.
    auto song = std::make_unique<Project>();
    song->trackCount = 1;
    Track& drums = song->tracks[0];
    drums.kind = std::uint8_t(TrackKind::DRUMS);
    drums.drumNote[0] = 45;  // A2, 110 Hz
    drums.drumSweep[0] = 0;  // no pitch sweep
    drums.drumTailDrift[0] = 0;
    drums.macroCount = 1;
    Macro& m = drums.macros[0];
    std::snprintf(m.name.data(), m.name.size(), "TUNE");
    m.value = 1;
    m.targetCount = 1;
    m.targets[0].param = 300;  // pad_pitch
    m.targets[0].pad = 0;
    m.targets[0].amount = 12;  // semitones at full travel
    auto engine = std::make_unique<Engine>(48000);
    ASSERT_TRUE(engine->submitProject(*song));
    engine->noteOn(0, 0, 127);
    play(*engine, 64, 0);
    Voice* v = newestOn(*engine, 0);
    ASSERT_NE(v, nullptr);
    const DrumVoice& dv = scratchOf<DrumVoice>(v->drum);
    // 110 Hz moved up 12 semitones is 220 Hz; an unmoved Pad would read 110 and one moved twice
    // 440.
    EXPECT_NEAR(dv.baseHz, 220.0f, 1.0f);

    // A Note's PITCH Lock of +5 semitones replaces the stored pitch; the Macro moves it from there.
    Note locked = noteOf(0, 127);
    locked.locks[0].target = 11 + 1;
    // 29 is 5 + 24: five semitones on a scale of 48 that starts at -24. It is stored as 39,594 of
    // 65,535.
    locked.locks[0].value = std::uint16_t(std::lround(29.0 / 48.0 * 65535.0));
    // Starts the Note directly on the engine's state, between two render calls, so the Lock comes
    // with the Note without going through a Pattern.
    playNote(engine->state(), 0, locked, false, -1);
    play(*engine, 64, 0);
    Voice* w = newestOn(*engine, 0);
    ASSERT_NE(w, nullptr);
    // Had the second hit taken over the first voice's place, both pointers would show the same
    // serial, so this also requires that the two voices are separate.
    EXPECT_NE(w->serial, v->serial);
    // The Lock's 5 semitones and the Macro's 12 add up to 17, about 293.7 Hz.
    EXPECT_NEAR(scratchOf<DrumVoice>(w->drum).baseHz, 110.0f * std::exp2(17.0f / 12.0f), 1.0f);
}

TEST(KindsPlay, EveryKindAndAPadTrackPlayWithoutAllocating) {
    auto song = std::make_unique<Project>();
    // Tracks 0 to 10 take one engine kind each, track 12 is the Drums track, and track 11 gets no
    // Clip.
    song->trackCount = 13;
    for (int k = 0; k <= int(SynthKind::SAMPLER); ++k) {
        setKind(*song, k, SynthKind(k));
        song->tracks[k].polyphony = 4;
        addBar(*song, k, {60, 64, 67, 71});
    }
    song->tracks[0].unison = 3;
    song->tracks[12].kind = std::uint8_t(TrackKind::DRUMS);
    addBar(*song, 12, {0, 2, 3, 4});
    auto engine = std::make_unique<Engine>(48000);
    loadSample(*engine, 0, song->tracks[10].sampleHash);
    ASSERT_TRUE(engine->submitProject(*song));
    Renderer render(*engine, 256);
    engine->setPlaying(true);
    // Lets the engine take in the Project and start the first notes before counting begins.
    render.frames(256);
    std::array<bool, kMaxTracks> sounding{};
    {
        test::AllocationScope scope;
        // Counting starts at frame 256, so this ends at 18,256, just after the fourth note starts.
        render.frames(6000 * 3);  // into the fourth note
        for (const Voice& v : engine->state().voices)
            if (v.active) sounding[std::size_t(v.track)] = true;
        engine->noteOn(3, 50, 100);
        engine->noteOn(12, 3, 100);
        render.frames(600);
        engine->noteOn(12, 2, 100);  // a choke
        engine->noteOff(3, 50);
        render.frames(2400);
        // Read while the scope is still open. The loop above writes into an array made beforehand,
        // so the test adds no allocations of its own.
        EXPECT_EQ(scope.count(), 0u);
    }
    // Track 11 must stay silent, which also shows that no voice was counted on the wrong track.
    for (int t = 0; t < 13; ++t) EXPECT_EQ(sounding[std::size_t(t)], t != 11) << "track " << t;
}

// Through the strips and the master stage to the output, every kind and a Drums track.
class KindReachesTheOutput : public ::testing::TestWithParam<int> {};

TEST_P(KindReachesTheOutput, ASimpleSongIsHeardOnBothChannels) {
    auto song = std::make_unique<Project>();
    song->trackCount = 1;
    // The one number past SAMPLER stands for a Drums track, so this suite has one case more than
    // the kinds.
    if (GetParam() > int(SynthKind::SAMPLER)) {
        song->tracks[0].kind = std::uint8_t(TrackKind::DRUMS);
        addBar(*song, 0, {0, 1, 2, 4});
    } else {
        setKind(*song, 0, SynthKind(GetParam()));
        addBar(*song, 0, {60, 64, 67, 72});
    }
    auto engine = std::make_unique<Engine>(48000);
    if (GetParam() == int(SynthKind::SAMPLER)) loadSample(*engine, 0, song->tracks[0].sampleHash);
    ASSERT_TRUE(engine->submitProject(*song));
    engine->setPlaying(true);
    std::vector<float> left(512), right(512);
    double sumL = 0, sumR = 0;
    float peak = 0;
    // 48 calls of 512 frames give 24,576, past the fourth note's start at 18,000.
    for (int call = 0; call < 48; ++call) {
        engine->render(left.data(), right.data(), 512);
        for (std::size_t i = 0; i < left.size(); ++i) {
            ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i]));
            sumL += double(left[i]) * left[i];
            sumR += double(right[i]) * right[i];
            peak = std::max(peak, std::max(std::fabs(left[i]), std::fabs(right[i])));
        }
    }
    const double frames = 48.0 * 512;
    EXPECT_GT(std::sqrt(sumL / frames), 1e-3);
    EXPECT_GT(std::sqrt(sumR / frames), 1e-3);
    // The voice sums above may reach almost 4, but the final output must stay within full scale.
    EXPECT_LE(peak, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(AllKindsAndDrums, KindReachesTheOutput, ::testing::Range(0, int(SynthKind::SAMPLER) + 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             if (info.param > int(SynthKind::SAMPLER)) return std::string("DRUMS");
                             std::string name = synthKindName(SynthKind(info.param));
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

}  // namespace engine_kinds_play_test
}  // namespace kelvo
