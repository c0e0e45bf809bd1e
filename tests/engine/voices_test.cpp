// Voice allocation and note paths: stealing, unison, mono, legato and poly-legato glides, chokes.
#include "engine/voices.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "engine/sequencer.h"
#include "engine/voice_params.h"
#include "voice_fixture.h"

namespace kelvo {
namespace voices_test {

using test::noteOf;

// Checks how notes start, reshape and end voices by calling the engine's voice functions and
// reading the pool they leave behind. The tests edit the song, submit it, then start notes as held
// keys or through playNote, or let the transport play them. Settings changed after submit go
// through track() or the playback state instead of the song. A serial marks one start of a voice:
// unchanged, it means the same voice went on; changed, it means a fresh attack, even in the same
// slot.
struct VoicesTest : test::VoiceFixture {};

TEST_F(VoicesTest, EightNotesOnOneFrameAllSoundAndANinthStealsOnlyTheTracksOwn) {
    song->tracks[0].polyphony = 8;
    submit();
    Voice& other = key(1, 40);
    for (int i = 0; i < 8; ++i) key(0, 60 + i);
    EXPECT_EQ(activeOn(0), 8) << "voices started this very frame are not stolen while free ones exist";
    // A stolen slot is reused in place, so this reference would stay valid and even active after a
    // theft. The saved serial, with the track, tells the same note from a new one in its slot.
    const std::uint64_t otherSerial = other.serial;
    key(0, 70);
    EXPECT_EQ(activeOn(0), 8);
    EXPECT_EQ(activeVoices(), 9);
    EXPECT_TRUE(other.active && other.serial == otherSerial && other.track == 1)
        << "another track's voice is never taken";
    std::set<int> pitches;
    for (const Voice& v : s().voices)
        if (v.active && v.track == 0) pitches.insert(v.pitch);
    EXPECT_EQ(pitches.count(60), 0u) << "the oldest of equal voices goes first";
    EXPECT_EQ(pitches.count(70), 1u);
}

TEST_F(VoicesTest, WithAllSixtyFourBusyTheLowestScoredVoiceOfThePoolGoesReleasedFirst) {
    // Sixteen tracks with four voices each fill the 64 slots while leaving each track below its
    // polyphony of 8. The steal below is thus forced by the full pool and may cross tracks, unlike
    // one at a track's own polyphony.
    for (Track& t : song->tracks) t.polyphony = 8;
    song->trackCount = 16;
    submit();
    for (int t = 0; t < 16; ++t)
        for (int i = 0; i < 4; ++i) key(t, 50 + i);
    ASSERT_EQ(activeVoices(), 64);
    ++s().transport.frames;  // a later frame: none started now
    Voice* released = nullptr;
    for (Voice& v : s().voices)
        if (v.track == 9 && v.pitch == 52) released = &v;
    ASSERT_NE(released, nullptr);
    voiceRelease(s(), *released);
    key(0, 80);
    EXPECT_EQ(released->track, 0) << "the released voice of track 9 was taken";
    EXPECT_EQ(released->pitch, 80);

    // Nothing released: the oldest (lowest serial) of equal levels goes.
    const std::uint64_t lowest = [&] {
        std::uint64_t serial = ~0ull;
        for (const Voice& v : s().voices) serial = std::min(serial, v.serial);
        return serial;
    }();
    Voice* oldest = nullptr;
    for (Voice& v : s().voices)
        if (v.serial == lowest) oldest = &v;
    key(3, 81);
    EXPECT_EQ(oldest->track, 3);
    EXPECT_EQ(oldest->pitch, 81);
}

TEST_F(VoicesTest, ANinthDrumHitStealsThatTracksLowestPadAndAChokeGroupCutsItself) {
    song->tracks[1].kind = std::uint8_t(TrackKind::DRUMS);
    // With each choke entry zero, hits 0 to 7 fill the track's eight voices, and the second hit on
    // Pad 3 has to steal one of them.
    song->tracks[1].drumChoke = {0, 0, 0, 0, 0, 0, 0, 0};
    song->trackCount = 2;
    submit();
    Voice& melodic = key(0, 60);
    for (int i = 0; i < 8; ++i) playNote(s(), 1, noteOf(i, 100), false, 0);
    EXPECT_EQ(activeOn(1), 8);
    playNote(s(), 1, noteOf(3, 100), false, 0);
    EXPECT_EQ(activeOn(1), 8);
    EXPECT_TRUE(melodic.active && melodic.track == 0);
    for (const Voice& v : s().voices)
        if (v.active && v.track == 1) {
            EXPECT_TRUE(v.padVoice && v.usesDrumVoice);
            EXPECT_EQ(v.pad, v.pitch);
        }

    track(1).drumChoke = {0, 0, 1, 1, 0, 0, 0, 0};
    // Switching the track's voices off by hand leaves just the hits below to count: Pad 2, Pad 2
    // again, then Pad 3, of which one may still be unreleased at the end.
    for (Voice& v : s().voices)
        if (v.track == 1) v.active = false;
    playNote(s(), 1, noteOf(2, 100), false, 0);
    Voice* first = newest(1);
    playNote(s(), 1, noteOf(2, 100), false, 0);
    EXPECT_TRUE(first->released && first->cut) << "a Pad in a group cuts itself too";
    EXPECT_FLOAT_EQ(first->drumFadeSeconds, 0.006f) << "the cut Pad fades in 6 ms";
    playNote(s(), 1, noteOf(3, 100), false, 0);
    EXPECT_EQ(newest(1)->pad, 3);
    int ringing = 0;
    for (const Voice& v : s().voices) ringing += v.active && v.track == 1 && !v.released ? 1 : 0;
    EXPECT_EQ(ringing, 1);

    const int before = activeVoices();
    playNote(s(), 1, noteOf(60, 100), false, 0);
    EXPECT_EQ(activeVoices(), before) << "a pitch that names no Pad plays nothing";
}

TEST_F(VoicesTest, UnisonMembersSpreadDetuneAndPanAndFollowTheirParent) {
    song->tracks[0].unison = 3;
    song->tracks[0].unisonDetune = 0.1f;
    song->tracks[0].unisonSpread = 0.5f;
    submit();
    Voice& parent = key(0, 69);
    std::vector<Voice*> members;
    for (Voice& v : s().voices)
        if (v.active && v.parent >= 0) members.push_back(&v);
    ASSERT_EQ(members.size(), 2u);
    // 1200 times log2 turns a frequency ratio into cents. A detune of 0.1 semitone spans 10 cents
    // from the lowest voice to the highest, so the three sit at -5, 0 and +5 cents; the spread of
    // 0.5 likewise puts them at -0.5, 0 and +0.5.
    EXPECT_NEAR(1200 * std::log2(parent.unisonRatio), -5.0, 1e-3);
    EXPECT_FLOAT_EQ(parent.unisonPosition, -0.5f);
    EXPECT_NEAR(1200 * std::log2(members[0]->unisonRatio), 0.0, 1e-3);
    EXPECT_FLOAT_EQ(members[0]->unisonPosition, 0.0f);
    EXPECT_NEAR(1200 * std::log2(members[1]->unisonRatio), 5.0, 1e-3);
    EXPECT_FLOAT_EQ(members[1]->unisonPosition, 0.5f);
    // The gain is about 0.577 each, and three of those squared add up to 1, so the summed power of
    // uncorrelated voices matches that of one.
    for (Voice* m : {&parent, members[0], members[1]}) EXPECT_FLOAT_EQ(m->unisonGain, float(1 / std::sqrt(3.0)));
    EXPECT_NE(members[0]->phases[0], members[1]->phases[0]) << "members start at their own random phases";
    EXPECT_EQ(members[0]->parent, int(&parent - s().voices.data()));

    keyUp(s(), 0, 69);
    for (Voice* m : members) {
        frame(*m);
        EXPECT_TRUE(m->released) << "a member releases with its parent";
    }
    // The members are already released, so they are revived by hand with a nonzero level. The
    // release seen after the next frame then comes from the inactive parent.
    parent.active = false;
    for (Voice* m : members) {
        m->active = true;
        m->released = false;
        m->level = 0.5f;
    }
    for (Voice* m : members) {
        frame(*m);
        EXPECT_TRUE(m->released) << "a member whose parent is gone releases";
    }
}

// The run's search for the first frame a mono gate ends by agrees with asking frame by frame:
// poly tracks and unset gates are passed over, a NaN end is due at once, ends at the slack's edge.
TEST_F(VoicesTest, FirstMonoGateDueIsTheFirstFrameMonoGateDueByHolds) {
    song->tracks[0].voiceMode = 1;  // RETRIGGER
    song->tracks[1].voiceMode = 2;  // LEGATO
    song->tracks[2].voiceMode = 0;  // POLY: its gates never count
    submit();
    // Sixty-fourths are exact in binary, so the cases on and near a frame aren't blurred by
    // rounding. Entry 0 stays 0 because the comparison loop below starts at frame 1.
    std::array<double, 32> position{};
    for (int k = 1; k < 32; ++k) position[std::size_t(k)] = 7.0 + k / 64.0;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    struct Gate {
        int track;
        double end;
    };
    struct Case {
        const char* name;
        std::vector<Gate> gates;
        std::uint32_t end;
    };
    // Each case's last number is the run's length, which is also the answer when no gate ends in
    // it. An end at 7 + 9.5/64 falls between frames and gives frame 10; 7 + 20/64 + 0.5e-10 is
    // close enough to give 20, while 2e-10 past it gives 21. A run of one frame has no frame to
    // ask about, so the answer is 1 even with an overdue gate.
    const std::vector<Case> cases = {
        {"none", {}, 32},
        {"a poly track's gate", {{2, 7.0}}, 32},
        {"before the run", {{0, 6.0}}, 32},
        {"inside", {{0, 7.0 + 9.5 / 64}}, 32},
        {"on a frame", {{1, 7.0 + 12.0 / 64}}, 32},
        {"just inside the slack", {{0, 7.0 + 20.0 / 64 + 0.5e-10}}, 32},
        {"just past the slack", {{0, 7.0 + 20.0 / 64 + 2e-10}}, 32},
        {"after the run", {{1, 9.0}}, 32},
        {"the earlier of two", {{0, 7.0 + 25.0 / 64}, {1, 7.0 + 3.0 / 64}}, 32},
        {"a poly gate earlier than a mono one", {{2, 6.0}, {1, 7.0 + 17.0 / 64}}, 32},
        {"a NaN end", {{1, nan}, {0, 9.0}}, 32},
        {"an endless gate", {{0, kInf}}, 32},
        {"an end long past", {{0, -kInf}}, 32},
        {"a short run", {{0, 7.0 + 6.0 / 64}}, 5},
        {"a run of one frame", {{0, 6.0}}, 1},
    };
    for (const Case& c : cases) {
        for (KeyStack& keys : s().voicing.keys) keys.pendingSet = false;
        for (const Gate& g : c.gates) {
            s().voicing.keys[std::size_t(g.track)].pendingSet = true;
            s().voicing.keys[std::size_t(g.track)].pendingEnd = g.end;
        }
        std::uint32_t expected = c.end;
        for (std::uint32_t k = 1; k < c.end; ++k) {
            if (monoGateDueBy(s(), position[k])) {
                expected = k;
                break;
            }
        }
        EXPECT_EQ(firstMonoGateDue(s(), position.data(), c.end), expected) << c.name;
    }
}

TEST_F(VoicesTest, LegatoGlidesOnTheSameVoiceAndRetriggerAttacksAgainButStillGlides) {
    song->tracks[0].voiceMode = 2;
    song->tracks[0].glideSeconds = 0.1f;
    submit();
    playNote(s(), 0, noteOf(60, 100, 0, 0, 512), false, 0);
    Voice* first = newest(0);
    for (int i = 0; i < 100; ++i) frame(*first);
    const std::uint64_t serial = first->serial;
    playNote(s(), 0, noteOf(67, 100), false, 0);
    Voice* v = newest(0);
    EXPECT_EQ(v->serial, serial) << "LEGATO: the same voice, no new attack";
    EXPECT_EQ(v->pitch, 67);
    // 0.1 s at 48000 frames per second is 4800 samples. Pitch 67 lies two semitones below the A at
    // 69, so the glide has to end at about 392 Hz.
    EXPECT_EQ(v->glideSamples, 4800u);
    for (int i = 0; i < 4800; ++i) frame(*v);
    EXPECT_FLOAT_EQ(v->frequency, float(440 * std::exp2(-2 / 12.0))) << "the glide lands exactly on the target";

    // RETRIGGER: a new voice that glides from the old pitch; the old one is stolen.
    track(0).voiceMode = 1;
    playNote(s(), 0, noteOf(72, 100), false, 0);
    // The new voice starts near 392 Hz, where the old one stood, and not at the 523 Hz of pitch
    // 72. v still points at the old slot, which is released while the new voice attacks in
    // another.
    Voice* retriggered = newest(0);
    EXPECT_NE(retriggered->serial, serial);
    EXPECT_TRUE(v->stolen && v->released);
    EXPECT_GT(retriggered->glideSamples, 0u);
    EXPECT_NEAR(retriggered->frequency, 440 * std::exp2(-2 / 12.0), 1e-2);
    EXPECT_EQ(retriggered->level, 0.0f) << "a fresh attack";

    // RETRIGGER with Slide behaves as LEGATO.
    const std::uint64_t kept = retriggered->serial;
    playNote(s(), 0, noteOf(74, 100, 0, 1), false, 0);
    EXPECT_EQ(newest(0)->serial, kept);
    EXPECT_EQ(newest(0)->pitch, 74);
}

TEST_F(VoicesTest, LegatoWithKeySyncRestartsPhasesAndTheVelocityGlidesToItsTarget) {
    song->tracks[0].voiceMode = 2;
    song->tracks[0].keySync = 1;
    submit();
    playNote(s(), 0, noteOf(60, 127, 0, 0, 1024), false, 0);
    Voice& v = *newest(0);
    for (int i = 0; i < 300; ++i) frame(v);
    ASSERT_NE(v.phases[0], 0.0f);
    // The spare phases are moved off their restart values, so the checks can tell a reset from
    // phases that simply stood still. The second one restarts at 0.13 and not at 0.
    v.sparePhases = {0.5f, 0.5f};
    playNote(s(), 0, noteOf(64, 27), false, 0);
    EXPECT_EQ(newest(0), &v);
    EXPECT_EQ(v.phases[0], 0.0f);
    EXPECT_EQ(v.sparePhases[0], 0.0f);
    EXPECT_EQ(v.sparePhases[1], 0.13f);
    EXPECT_FLOAT_EQ(v.targetVelocity, 27 / 127.0f);
    frame(v);
    EXPECT_NEAR(v.velocity, 1.0f - (1.0f - 27 / 127.0f) * s().paramSmoothing, 1e-6) << "one step of the 10 ms factor";
    // 4800 frames are 100 ms, ten times the 10 ms of the smoothing, which leaves far less than
    // 0.001 of the velocity difference of 0.79.
    for (int i = 0; i < 4800; ++i) frame(v);
    EXPECT_NEAR(v.velocity, 27 / 127.0f, 1e-3);
}

TEST_F(VoicesTest, ZeroGlideJumpsAndAnEndlessGlideIsBounded) {
    song->tracks[0].voiceMode = 2;
    submit();
    playNote(s(), 0, noteOf(60, 100), false, 0);
    playNote(s(), 0, noteOf(72, 100), false, 0);
    EXPECT_EQ(newest(0)->glideSamples, 0u);
    EXPECT_FLOAT_EQ(newest(0)->frequency, float(440 * std::exp2(3 / 12.0)));
    track(0).glideSeconds = std::numeric_limits<float>::infinity();
    playNote(s(), 0, noteOf(60, 100), false, 0);
    EXPECT_EQ(newest(0)->glideSamples, 0u) << "a non-finite glide jumps";
    // A huge but finite time is treated differently from infinity: it is clamped to 60 s, or
    // 2,880,000 samples at 48 kHz, instead of dropping the glide.
    track(0).glideSeconds = 1e9f;
    playNote(s(), 0, noteOf(72, 100), false, 0);
    EXPECT_EQ(newest(0)->glideSamples, 60u * 48000u) << "held at a minute";
}

TEST_F(VoicesTest, MonoKeysHaveLastNotePriorityAndSequencedNotesWaitForTheKeys) {
    song->tracks[0].voiceMode = 2;
    submit();
    // The voice follows the last pressed key still down. Pressing E again puts it back on top, so
    // the later release of C takes a key from below it and leaves the voice alone.
    key(0, 60);
    key(0, 64);
    keyUp(s(), 0, 64);
    EXPECT_EQ(newest(0)->pitch, 60) << "releasing E returns to C";
    key(0, 64);
    keyUp(s(), 0, 60);
    EXPECT_EQ(newest(0)->pitch, 64) << "releasing C while E sounds changes nothing";
    EXPECT_FALSE(newest(0)->released);

    const std::uint64_t serial = newest(0)->serial;
    playNote(s(), 0, noteOf(50, 100, 0, 0, 1024), false, 0);
    EXPECT_EQ(newest(0)->serial, serial);
    EXPECT_EQ(newest(0)->pitch, 64) << "a sequenced note waits while a key is down";
    keyUp(s(), 0, 64);
    EXPECT_EQ(newest(0)->pitch, 50) << "and starts when the keys go up, its end still ahead";
    EXPECT_FALSE(newest(0)->released);

    // Its end comes: the mono gate ends it.
    s().transport.stepCount = 5;
    endMonoGates(s());
    EXPECT_TRUE(newest(0)->released);
}

TEST_F(VoicesTest, PolyLegatoGlidesTheNearestHeldVoicesAndReleasesNothing) {
    song->tracks[0].voiceMode = 3;
    song->tracks[0].polyphony = 2;
    song->tracks[0].glideSeconds = 0.05f;
    // The first two notes are still held when 67 and 71 arrive. With a polyphony of 2 there is no
    // room for more voices, so each new note has to take over a held one.
    ASSERT_TRUE(setNote(*song, 0, 0, 0, 0, noteOf(60, 100, 0, 0, 512)));
    ASSERT_TRUE(setNote(*song, 0, 0, 0, 1, noteOf(64, 100, 0, 0, 512)));
    ASSERT_TRUE(setNote(*song, 0, 0, 1, 0, noteOf(67, 100, 0, 0, 256)));
    ASSERT_TRUE(setNote(*song, 0, 0, 1, 1, noteOf(71, 100, 0, 0, 256)));
    submit();
    engine->setPlaying(true);
    render.frames(100);
    // The voices are found by pitch now, because the glide rewrites the pitch and only the
    // addresses will still identify them.
    Voice* c4 = nullptr;
    Voice* e4 = nullptr;
    for (Voice& v : s().voices) {
        if (v.active && v.pitch == 60) c4 = &v;
        if (v.active && v.pitch == 64) e4 = &v;
    }
    ASSERT_TRUE(c4 && e4);
    // At 120 BPM a step is 6000 frames, so the second step is about 100 frames old here and the
    // 2400-sample glide has barely begun. G4 is three semitones from E4 and seven from C4, so it
    // takes E4's voice and leaves C4's for B4.
    render.frames(6000);
    EXPECT_EQ(e4->pitch, 67) << "E4 glides to G4";
    EXPECT_EQ(c4->pitch, 71) << "C4 glides to B4";
    EXPECT_FALSE(c4->released || e4->released);
    EXPECT_GT(e4->glideSamples, 0u) << "still on its way";
    EXPECT_GT(e4->frequency, float(440 * std::exp2(-5 / 12.0)));
    EXPECT_LT(e4->frequency, float(440 * std::exp2(-2 / 12.0)));
    EXPECT_EQ(activeOn(0), 2);
}

TEST_F(VoicesTest, PolyLegatoWithoutGlideReleasesTheOldVoicesOverThePolyphony) {
    song->tracks[0].voiceMode = 3;
    song->tracks[0].polyphony = 2;
    ASSERT_TRUE(setNote(*song, 0, 0, 0, 0, noteOf(60, 100, 0, 0, 512)));
    ASSERT_TRUE(setNote(*song, 0, 0, 0, 1, noteOf(64, 100, 0, 0, 512)));
    // The formula gives the pitches 67, 71 and 74. The first two displace the held voices, which
    // are released; the third then finds two unreleased voices at a polyphony of 2 and takes the
    // older, 67.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(setNote(*song, 0, 0, 1, i, noteOf(67 + 4 * i - (i == 2 ? 1 : 0), 100)));
    submit();
    engine->setPlaying(true);
    render.frames(6100);
    int oldReleased = 0, fresh = 0;
    for (const Voice& v : s().voices) {
        if (!v.active) continue;
        if (v.pitch == 60 || v.pitch == 64) oldReleased += v.released ? 1 : 0;
        else ++fresh;
    }
    EXPECT_EQ(oldReleased, 2);
    EXPECT_EQ(fresh, 2) << "the third new Note takes the oldest unreleased voice at the polyphony";
}

TEST_F(VoicesTest, LocksLoadInUnitsAndMacroLocksNeedTheMacro) {
    submit();
    Note n = noteOf(60, 100);
    // A Lock's target is stored one above the index it fills: 4 + 1 sets bit 4 of lockMask and
    // lockValues[4]. Its 16-bit value is spread over the parameter's own range, so 65535 gives
    // CUTOFF's 20000, and 49151, three quarters of the way, gives 12 for index 11.
    n.locks[0] = Lock{.target = 4 + 1, .reserved = 0, .value = 65535};
    n.locks[1] = Lock{.target = 11 + 1, .reserved = 0, .value = 49151};
    n.locks[2] = Lock{.target = 0 + 1, .reserved = 0, .value = 0};
    n.locks[3] = Lock{.target = 176 + 1, .reserved = 0, .value = 65535};
    playNote(s(), 0, n, false, 0);
    Voice& v = *newest(0);
    EXPECT_EQ(v.lockMask, (1ull << 4) | (1ull << 11) | 1ull);
    EXPECT_FLOAT_EQ(v.lockValues[4], 20000.0f);
    EXPECT_NEAR(v.lockValues[11], 12.0f, 1e-3);
    EXPECT_EQ(v.macroLockMask, 0) << "the track has no Macro 1";
    EXPECT_EQ(v.lockSerial, 1);
    EXPECT_FLOAT_EQ(v.cutoff, 20000.0f) << "a locked CUTOFF starts the voice";
    EXPECT_FLOAT_EQ(v.engineValues[0], 0.0f);
}

TEST_F(VoicesTest, StopOfAllSoundAndAuditionStopReleaseEverything) {
    submit();
    key(0, 60);
    key(0, 64);
    engine->stopPlayback();
    render.drain();
    for (const Voice& v : s().voices) EXPECT_TRUE(!v.active || (v.released && v.cut));
}

TEST_F(VoicesTest, AParameterTakesTouchOverLockOverTrackValuesAndTheLockMovesWithTheMacroOffset) {
    submit();
    Note n = noteOf(60, 100);
    n.locks[0] = Lock{.target = 17 + 1, .reserved = 0, .value = 0};  // DECAY at its minimum
    playNote(s(), 0, n, false, 0);
    Voice& v = *newest(0);
    // The sources pile up without clearing the earlier ones, so each check ranks a new source
    // against those already set. For parameter 17 the Lock wins over Track and Lane, a touch wins
    // over the Lock, and the Macro offset moves the Lock's value but not the touched one.
    TrackPlayback& pb = s().playback[0];
    const float lockedDecay = v.lockValues[17];
    EXPECT_FLOAT_EQ(paramFor(s(), v, 17, 0.3f), lockedDecay) << "the Note's Lock beats the Track";
    pb.automation[17] = 2.0f;
    EXPECT_FLOAT_EQ(paramFor(s(), v, 17, 0.3f), lockedDecay) << "and the Lane";
    pb.macroOffset[17] = 1.0f;  // one perceptual unit: a doubling of the time
    EXPECT_GT(paramFor(s(), v, 17, 0.3f), lockedDecay * 1.5f);
    pb.touch[17] = 1.5f;
    EXPECT_FLOAT_EQ(paramFor(s(), v, 17, 0.3f), 1.5f) << "a touch beats the Lock";
    EXPECT_FLOAT_EQ(paramFor(s(), v, 28, 0.25f), 0.25f) << "nothing holds RELEASE: the caller's base";
    pb.lock[28] = 0.7f;
    EXPECT_FLOAT_EQ(paramFor(s(), v, 28, 0.25f), 0.7f);
    pb.macroMask |= 1ull << 28;
    pb.macroValue[28] = 0.9f;
    EXPECT_FLOAT_EQ(paramFor(s(), v, 28, 0.25f), 0.9f) << "the Macro-offset value comes first";

    pb.engine[2] = 0.25f;
    EXPECT_FLOAT_EQ(engineValueFor(s(), v, 2), 0.25f);
    Note e = noteOf(62, 100);
    e.locks[0] = Lock{.target = 2 + 1, .reserved = 0, .value = 65535};
    playNote(s(), 0, e, false, 0);
    EXPECT_FLOAT_EQ(engineValueFor(s(), *newest(0), 2), 1.0f);
    // Engine values share one slot for the track's value and the touch, so a flag tells them
    // apart. The Lock's 1.0 beats an untouched 0.25 and loses to the same 0.25 once the flag is
    // set.
    pb.engineTouched[2] = true;
    EXPECT_FLOAT_EQ(engineValueFor(s(), *newest(0), 2), 0.25f) << "a touch beats the Lock";
}

// A Note's Lock without a Macro Lock, under each of what may stand over it: a touch beats it, a
// Macro offset moves it, a NaN Lock leaves the track's value.
TEST_F(VoicesTest, ANoteLockGivesWayAsEachSourceOverItSays) {
    submit();
    Note n = noteOf(60, 100);
    n.locks[0] = Lock{.target = 17 + 1, .reserved = 0, .value = 0};  // DECAY at its minimum
    playNote(s(), 0, n, false, 0);
    Voice& v = *newest(0);
    ASSERT_EQ(v.macroLockMask, 0);
    const float locked = v.lockValues[17];
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float lock, touch, offset, trackLock;
        float expected;  // NaN: above twice the Lock (one Macro unit doubles the time)
    };
    // NaN stands for a source that isn't set, in the touch and track-lock columns and in the Lock
    // itself. The voice's lock bit stays set throughout, so the NaN rows show that an unusable
    // value falls through to the next source.
    const Case cases[] = {
        {"the Lock alone", locked, nan, 0, nan, locked},
        {"over a track-wide Lock", locked, nan, 0, 0.7f, locked},
        {"a touch over it", locked, 1.5f, 0, nan, 1.5f},
        {"a touch over it and an offset", locked, 1.5f, 1.0f, nan, 1.5f},
        {"an offset moves it", locked, nan, 1.0f, nan, nan},
        {"a NaN Lock: the track-wide Lock", nan, nan, 0, 0.7f, 0.7f},
        {"a NaN Lock and nothing: the base", nan, nan, 0, nan, 0.3f},
    };
    TrackPlayback& pb = s().playback[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v.lockValues[17] = c.lock;
        pb.touch[17] = c.touch;
        pb.macroOffset[17] = c.offset;
        pb.lock[17] = c.trackLock;
        const float value = paramFor(s(), v, 17, 0.3f);
        // The offset row is checked as a rise of more than half the Lock's value; the other rows
        // compare bit patterns, so not even a last-digit rounding difference passes.
        if (std::isnan(c.expected)) EXPECT_GT(value, 1.5f * locked);
        else EXPECT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(c.expected)) << value;
    }
}

// A voice with Locks that takes from no voice reads each of its update's targets as paramFor
// does: its Locks where it holds them, else the Track's touches and Lanes, else the Track.
TEST_F(VoicesTest, AControlUpdateReadsALockedVoicesTargetsAsParamForDoes) {
    submit();
    Note n = noteOf(60, 100);
    n.locks[0] = Lock{.target = voiceTarget::kNoiseMix + 1, .reserved = 0, .value = 40000};
    n.locks[1] = Lock{.target = voiceTarget::kDecay + 1, .reserved = 0, .value = 20000};
    playNote(s(), 0, n, false, 0);
    Voice& v = *newest(0);
    ASSERT_NE(v.lockMask & (1ull << voiceTarget::kNoiseMix), 0u);
    TrackPlayback& pb = s().playback[0];
    pb.touch[voiceTarget::kAttack] = 0.02f;  // held by the track, not by the voice
    pb.playbackMask |= 1ull << voiceTarget::kAttack;
    pb.touch[voiceTarget::kNoiseMix] = 0.9f;  // a touch beats the voice's Lock
    pb.playbackMask |= 1ull << voiceTarget::kNoiseMix;
    const Track& t = s().playingTrack(0);
    const float noise = paramFor(s(), v, voiceTarget::kNoiseMix, t.noiseMix);
    const float attack = paramFor(s(), v, voiceTarget::kAttack, t.attack);
    ASSERT_FLOAT_EQ(noise, 0.9f);
    ASSERT_FLOAT_EQ(attack, 0.02f);
    float mid = 0, side = 0;
    // Zero makes the control update due at once, so a single rendered frame refreshes the voice's
    // targets.
    v.controlCount = 0;
    renderVoice(s(), v, mid, side);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(v.noiseMix), std::bit_cast<std::uint32_t>(noise));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(v.attackSeconds), std::bit_cast<std::uint32_t>(attack));
    const float decay = paramFor(s(), v, voiceTarget::kDecay, t.decay);
    ASSERT_GT(decay, 1e-3f);
    // This guard keeps the last check meaningful: a locked decay equal to the Track's would pass
    // even if the Lock were ignored.
    ASSERT_NE(decay, t.decay);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(v.factorsFor.decay), std::bit_cast<std::uint32_t>(decay))
        << "the locked DECAY";
}

TEST_F(VoicesTest, AOneShotSamplerIgnoresNoteOffsAndNoteEnds) {
    song->tracks[0].engine = std::uint8_t(SynthKind::SAMPLER);
    song->tracks[0].sampleMode = 0;
    submit();
    Voice& v = key(0, 60);
    keyUp(s(), 0, 60);
    EXPECT_FALSE(v.released);
    EXPECT_TRUE(v.oneShotReleased);
    playNote(s(), 0, noteOf(64, 100), false, 0);
    // The transport is moved on by hand past the note's end, and the single rendered frame is
    // where the voice would notice it.
    s().transport.playing = true;
    s().transport.stepCount = 4;
    float mid = 0, side = 0;
    Voice& sequenced = *newest(0);
    renderVoice(s(), sequenced, mid, side);
    EXPECT_FALSE(sequenced.released) << "a Note end only marks it";
}

TEST_F(VoicesTest, AVoiceModeChangeKeepsOneVoiceAndAuditionStopFadesFast) {
    submit();
    Voice& a = key(0, 60);
    // The last output samples are set by hand so the handover can be followed: 0.25 from the ended
    // voice plus 0.5 from the kept one gives the residual of 0.75, and the cross-fade count is set
    // to 64.
    a.mid = 0.25f;
    Voice& b = key(0, 64);
    b.mid = 0.5f;
    b.crossFade = 0;
    resetMonoTrack(s(), 0);
    EXPECT_FALSE(a.active) << "the older voice ends at once";
    EXPECT_TRUE(b.active && b.released);
    EXPECT_FLOAT_EQ(b.midResidual, 0.75f) << "its sound is handed to the kept voice's cross-fade";
    EXPECT_EQ(b.crossFade, 64);

    EngineAudition audition{};
    audition.track = 0;
    audition.count = 1;
    audition.notes[0] = EngineAuditionNote{.step = 0, .length = 4096, .pitch = 67, .velocity = 100};
    ASSERT_TRUE(engine->audition(audition));
    render.frames(64);
    Voice* heard = newest(0);
    ASSERT_TRUE(heard && heard->pitch == 67 && !heard->released);
    engine->stopAudition();
    render.frames(1);
    EXPECT_TRUE(heard->released && heard->cut && heard->fastStopped);
    // A smaller factor fades faster, so this bound says the stop is at least as quick as the fade
    // of a stolen voice.
    EXPECT_LE(heard->releaseFactor, s().stealFade);
}

}  // namespace voices_test
}  // namespace kelvo
