// The Voice draft on plain Projects: knob ranges and knob moves, Drafts built from a take, the
// take's reading on its worker (job numbers, imports, suggestions), the take's recording through
// the null microphone input, and the values the roll draws.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <atomic>
#include <chrono>
#include <thread>
#include "compose_fixture.h"
#include "draft_host_fake.h"
#include "drafts/draft_session.h"
#include "model/arena.h"
#include "phrase_signals.h"
#include "platform/audio_device.h"
#include "support/unique_folder.h"

namespace kelvo::drafts {
namespace voice_draft_test {

using test::FakeDraftHost;

// A melodic Track 0 whose 16-Step Clip at Step 0 plays Pattern A with two notes.
struct VoiceSong {
    // The tempo sets how seconds map to Steps in the tests: a Step lasts 60 / bpm / 4 seconds, so
    // 0.125 s at the default 120 BPM and 0.25 s at 60. The two starting notes sit on Steps 1 and
    // 9, where fourNotes() puts none, so a note left over from the Clip shows up in a comparison
    // with the sung line.
    explicit VoiceSong(float bpm = 120) {
        host.live = compose::test::song("MM");
        host.live->bpm = bpm;
        pattern = addLoop(*host.live, 0, 16, 0, 16);
        compose::test::put(*host.live, 0, pattern, 1, compose::test::note(50));
        compose::test::put(*host.live, 0, pattern, 9, compose::test::note(52));
        host.clip = {0, 0};
        session = std::make_unique<DraftSession>(host);
    }
    // A failed ASSERT returns from this helper only, so the calling test carries on with its next
    // line.
    void openVoice() {
        session->openDraftPanel(kModeVoice);
        ASSERT_TRUE(session->active());
        ASSERT_EQ(session->draftMode(), kModeVoice);
    }
    // A take laid straight into the list, as a delivery would leave it.
    void addTake(double seconds, double origin) {
        // The samples are silence at 48 kHz, so 6 seconds make 288000 of them. No reading runs
        // here: a test that needs knob ranges for the new take has to call phraseKnobRanges()
        // itself.
        auto take = std::make_shared<PhraseTake>();
        take->samples.assign(static_cast<std::size_t>(seconds * 48000), 0.0f);
        take->origin = origin;
        take->anchor = origin;
        session->phrase().takes.push_back(take);
        // The newest take becomes the current one, which is why tests can add several in a row and
        // check each in turn.
        session->phrase().takeIndex = static_cast<int>(session->phrase().takes.size()) - 1;
    }
    // Reads a take on the worker and waits for its delivery.
    void readAndWait(std::vector<float> samples, double anchor) {
        // `samples` is this helper's own copy, since readPhrase() empties the vector it is handed.
        session->readPhrase(samples, 48000, "MICROPHONE", anchor);
        // Idle means that the reading has ended, not that it worked: a silent recording also ends
        // idle, with no take added. Callers check the take list or the notes afterwards.
        ASSERT_TRUE(host.runPostedUntil([&] { return session->phrase().takeState == kTakeIdle; }));
    }
    // Reads the live Project, which holds the Draft while a session is active and the document
    // while it stands aside. The Range is half open, so an empty Pattern gives an empty list.
    std::vector<std::pair<int, int>> notes() const {  // (Step, pitch) of Pattern A
        std::vector<std::pair<int, int>> out;
        const Range r = patternNotes(*host.live, 0, pattern);
        for (int i = r.first; i < r.second; ++i)
            out.emplace_back(host.live->notes[static_cast<std::size_t>(i)].step,
                             host.live->notes[static_cast<std::size_t>(i)].note.pitch);
        return out;
    }

    // The session is built on a reference to the host. Members are destroyed in reverse order, so
    // with the host declared first the session goes while its host still exists.
    FakeDraftHost host;
    int pattern = -1;
    std::unique_ptr<DraftSession> session;
};

// Four sung notes `spacing` seconds apart from `lead` + `spacing` on: on Steps 2, 4, 6, 8 from an
// anchor of `lead` when a Step lasts half the spacing (0.5 s at 60 BPM, 0.25 s at 120 BPM).
phrase::test::SungPhrase fourNotes(double lead = 0, double spacing = 0.5) {
    // With the default spacing of 0.5 s the tones start at 0.5, 1.0, 1.5 and 2.0 s. At 60 BPM
    // these are Steps 2, 4, 6 and 8 counted from an anchor of 0.
    phrase::test::SungPhrase p;
    p.voice = 0;
    // The last tone ends at lead + 4.8 * spacing, so some silence follows it: with the defaults
    // the phrase is 3.4 s long and the last tone ends at 2.4 s.
    p.seconds = lead + 5 * spacing + 0.4 + 0.5;
    const double pitches[] = {60, 62, 64, 65};
    for (int i = 0; i < 4; ++i) {
        const double start = lead + spacing * (i + 1);
        // A tone fills 0.8 of its spacing, which leaves a gap before the next one, 0.1 s at the
        // default, so neighbouring notes stay apart.
        p.tones.push_back({.start = start, .end = start + 0.8 * spacing, .pitch = pitches[i]});
    }
    return p;
}

TEST(VoiceDraftOpening, OnDrumsVoiceOpensOnANewMelodicTrackOrExplainsWhyNot) {
    VoiceSong s;
    // The kind changes after the session was built, so the refusal depends on openPhrase() looking
    // at the Track as it is at that moment.
    s.host.live->tracks[0].kind = static_cast<std::uint8_t>(TrackKind::DRUMS);
    s.session->openPhrase();
    EXPECT_FALSE(s.session->draftPanelOpen());
    EXPECT_TRUE(
        s.host.hinted("Voice writes a melodic track and all sixteen tracks are in use \u00b7 choose a melodic track"));
    EXPECT_EQ(s.host.beeps, 1);
    // With room, the new Track after it is selected and the Voice panel opens there (Track 1's
    // Clip at Step 0).
    addLoop(*s.host.live, 1, 16, 0, 16);
    s.host.freeTrack = true;
    s.session->openPhrase();
    EXPECT_EQ(s.host.selectedTrack, 1);
    EXPECT_EQ(s.session->draftPanel(), kModeVoice);
    EXPECT_TRUE(s.session->active());
}

TEST(VoiceDraftKnobs, RangesFollowTheTimelineAndTheTake) {
    VoiceSong s;
    s.openVoice();
    double before = 0, after = 0;
    // Both results come back through the reference arguments, in Steps: the room before the Clip
    // and the room after it.
    s.session->phraseTimeline(before, after);
    EXPECT_DOUBLE_EQ(before, 4);
    EXPECT_DOUBLE_EQ(after, 2);  // 0.25 s at 0.125 s per Step
    EXPECT_NEAR(s.session->phrase().knobInfo[kKnobStart].low, -4, 1e-9);
    // 17 is one Step short of the 18 that the Clip's 16 Steps and the 2 after it make. END's low
    // of -15 likewise leaves one of the 16 Steps to read.
    EXPECT_NEAR(s.session->phrase().knobInfo[kKnobStart].high, 17, 1e-9);
    EXPECT_NEAR(s.session->phrase().knobInfo[kKnobEnd].low, -15, 1e-9);

    // START can reach back only as far as the take has sound before its origin, and no further
    // than the 4 Steps of the timeline. At 0.125 s per Step an origin of 0.25 s gives 2 Steps, 1.0
    // s would give 8 and is held at 4, and 0 gives none.
    struct Case {
        double origin;
        double startLow;
    } cases[] = {{0.25, -2}, {1.0, -4}, {0.0, 0}};
    for (const Case& c : cases) {
        s.addTake(6, c.origin);
        s.session->phraseKnobRanges();
        EXPECT_NEAR(s.session->phrase().knobInfo[kKnobStart].low, c.startLow, 1e-9) << c.origin;
    }
}

TEST(VoiceDraftKnobs, KnobMovesKeepTheReadWindowAndRound) {
    VoiceSong s;
    s.openVoice();
    // A START of 40 stops at 15, below the knob's own high of 17, because END is 0 here and one
    // Step of the 16 has to remain between them. SPEED rounds to hundredths, stays within 0.25 to
    // 4 and is still 1 after NAN. PITCH rounds halves away from zero, so 2.5 gives 3 and -2.5
    // gives -3.
    struct Case {
        int knob;
        double value;
        double start, end, speed;
        int pitch;
    } cases[] = {
        {kKnobEnd, -20, 0, -15, 1, 0}, {kKnobStart, 40, 15, 0, 1, 0},   {kKnobSpeed, 1.234, 0, 0, 1.23, 0},
        {kKnobSpeed, 10, 0, 0, 4, 0},  {kKnobSpeed, NAN, 0, 0, 1, 0},   {kKnobSpeed, 0.1, 0, 0, 0.25, 0},
        {kKnobPitch, 2.5, 0, 0, 1, 3}, {kKnobPitch, -2.5, 0, 0, 1, -3},
    };
    for (const Case& c : cases) {
        // Each row starts from the default knobs, because START and END limit each other and a
        // value left from the row before would change the result.
        s.session->phrase().knobs = {};
        s.session->setPhraseKnob(c.knob, c.value);
        const PhraseKnobs& k = s.session->phrase().knobs;
        EXPECT_NEAR(k.start, c.start, 1e-9) << c.knob << " " << c.value;
        EXPECT_NEAR(k.end, c.end, 1e-9) << c.knob << " " << c.value;
        EXPECT_NEAR(k.speed, c.speed, 1e-9) << c.knob << " " << c.value;
        EXPECT_EQ(k.pitch, c.pitch) << c.knob << " " << c.value;
    }
}

TEST(VoiceDraftKnobs, UnchangedGridAndBusyTakesRecordNoStep) {
    VoiceSong s;
    s.openVoice();
    const std::size_t steps = s.session->history().size();
    // The grid is 0 already, so setting it again must leave the history as it was; the move to 1
    // below then adds exactly one entry.
    s.session->setPhraseGrid(0);
    EXPECT_EQ(s.session->history().size(), steps);
    s.session->setPhraseGrid(1);
    EXPECT_EQ(s.session->history().size(), steps + 1);
    // The state is written directly, with no microphone involved. While it says recording, the
    // knob and the grid refuse changes: PITCH stays 0 and the grid stays at the 1 set before.
    s.session->phrase().takeState = kTakeRecording;
    s.session->setPhraseKnob(kKnobPitch, 5);
    s.session->setPhraseGrid(0);
    EXPECT_EQ(s.session->phrase().knobs.pitch, 0);
    EXPECT_EQ(s.session->phrase().knobs.grid, 1);
    // Back to idle first, since a busy take would refuse the next knob move as well.
    s.session->phrase().takeState = kTakeIdle;
    // Voice knob positions through the mode knobs: PITCH at its middle is 0, at the top 24.
    s.session->setModeParameter(kKnobPitch, 1);
    EXPECT_EQ(s.session->phrase().knobs.pitch, 24);
}

TEST(VoiceDraftBuild, ACleardDraftWithoutATakeEmptiesTheScopeSteps) {
    VoiceSong s;
    s.openVoice();
    // The Draft is built into a Project of its own, with the live one as its source.
    auto target = std::make_unique<Project>();
    s.session->phraseDraftInto(*target, true);
    const Range r = patternNotes(*target, 0, s.pattern);
    EXPECT_EQ(r.second - r.first, 0);
    // Without a take and without the flag the Draft is the document.
    s.session->phraseDraftInto(*target, false);
    // The target was emptied by the call before, so two notes here show that the build starts
    // again from the document and does not add to what the target held.
    const Range kept = patternNotes(*target, 0, s.pattern);
    EXPECT_EQ(kept.second - kept.first, 2);
}

TEST(VoiceTakeReading, ADeliveredTakeBecomesDraftNotesOnItsSteps) {
    VoiceSong s(60);
    s.openVoice();
    // An anchor of 0 puts the first sample on the Clip's Step 0, so a tone's start time divided by
    // 0.25 s is its Step.
    s.readAndWait(phrase::test::sing(fourNotes()), 0);
    ASSERT_EQ(s.session->phrase().takes.size(), 1u) << (s.host.hints.empty() ? "" : s.host.hints.back().text);
    EXPECT_EQ(s.session->phrase().takeIndex, 0);
    EXPECT_EQ(s.session->phrase().takes[0]->name, "MICROPHONE");
    EXPECT_FALSE(s.session->phrase().takes[0]->unanchored);
    // The Clip's own notes on Steps 1 and 9 must be gone: the take replaces them and is not merged
    // with them.
    const std::vector<std::pair<int, int>> expected = {{2, 60}, {4, 62}, {6, 64}, {8, 65}};
    EXPECT_EQ(s.notes(), expected);
    EXPECT_EQ(s.session->history().size(), 2u);
    EXPECT_TRUE(s.session->draftDiffers());
    // PITCH moves the Draft.
    s.session->setPhraseKnob(kKnobPitch, 2);
    ASSERT_FALSE(s.notes().empty());
    // The first sung note is 60, and 2 semitones up make it 62.
    EXPECT_EQ(s.notes()[0].second, 62);
}

TEST(VoiceTakeReading, OnlyTheNewestReadingIsUsed) {
    VoiceSong s(60);
    s.openVoice();
    // Both phrases are the same, so only the name of the delivered take tells which reading was
    // used.
    std::vector<float> first = phrase::test::sing(fourNotes());
    std::vector<float> second = phrase::test::sing(fourNotes());
    s.session->readPhrase(first, 48000, "A", 0);
    // readPhrase() takes the samples out of the caller's vector, so a caller cannot use them again
    // afterwards.
    EXPECT_TRUE(first.empty());
    // Each reading takes the next job number. A delivery whose number is no longer the current one
    // is dropped, which is how A loses to B even if it arrives later.
    const std::uint64_t firstJob = s.session->phrase().job;
    s.session->readPhrase(second, 48000, "B", 0);
    EXPECT_EQ(s.session->phrase().job, firstJob + 1);
    ASSERT_TRUE(s.host.runPostedUntil([&] { return s.session->phrase().takeState == kTakeIdle; }));
    // The older job's delivery may still be on its way: let every worker finish.
    s.host.runPostedUntil([&] { return false; }, 1.5);
    ASSERT_EQ(s.session->phrase().takes.size(), 1u);
    EXPECT_EQ(s.session->phrase().takes[0]->name, "B");
}

TEST(VoiceTakeReading, AReadingAbandonedByLeavingAddsNoTake) {
    VoiceSong s(60);
    s.openVoice();
    std::vector<float> samples = phrase::test::sing(fourNotes());
    s.session->readPhrase(samples, 48000, "A", 0);
    // Closing makes the take idle at once, without waiting for the worker.
    s.session->closeSession();  // the session ends: the job number moves on
    EXPECT_EQ(s.session->phrase().takeState, kTakeIdle);
    // Gives the abandoned worker time to deliver. Without this wait the empty take list would
    // prove nothing, as the delivery might not have come yet.
    s.host.runPostedUntil([&] { return false; }, 1.5);
    EXPECT_TRUE(s.session->phrase().takes.empty());
}

TEST(VoiceTakeReading, ATakeReadWhileTheSessionStandsAsideArrivesWhenItResumes) {
    VoiceSong s(60);
    s.openVoice();
    std::vector<float> samples = phrase::test::sing(fourNotes());
    s.session->readPhrase(samples, 48000, "A", 0);
    s.session->suspendSession();  // a control outside the panel, held down meanwhile
    EXPECT_EQ(s.session->phrase().takeState, kTakeReading);
    // The delivery comes while the session is aside; it waits for the resume.
    int ran = 0;
    // runPostedUntil() with an idle condition would not do here, because the state stays at
    // reading while the session is aside. The loop counts the posted calls that ran instead, and
    // expects the one delivery.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ran == 0 && std::chrono::steady_clock::now() < until) {
        ran += s.host.runPosted();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(ran, 1);
    EXPECT_EQ(s.session->phrase().takeState, kTakeReading);
    EXPECT_TRUE(s.session->phrase().takes.empty());
    s.session->resumeSession();
    // The test waits for idle and does not expect it straight after the resume, so it holds
    // whether the kept delivery is used at once or through another posted call.
    ASSERT_TRUE(s.host.runPostedUntil([&] { return s.session->phrase().takeState == kTakeIdle; }));
    ASSERT_EQ(s.session->phrase().takes.size(), 1u);
    const std::vector<std::pair<int, int>> expected = {{2, 60}, {4, 62}, {6, 64}, {8, 65}};
    EXPECT_EQ(s.notes(), expected);
}

TEST(VoiceTakeReading, TheWorkerHasASixtyFourMebibyteStack) {
    // The lambda runs on another thread, so both results are atomic. `size` is stored before
    // `done`, so once `done` reads true the size is there too.
    std::atomic<std::size_t> size{0};
    std::atomic<bool> done{false};
    ASSERT_TRUE(runOnBigStack([&] {
        pthread_attr_t attributes;
        // Stays 0 if the attributes cannot be read, which makes the size check at the end fail.
        std::size_t bytes = 0;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &bytes);
            pthread_attr_destroy(&attributes);
        }
        size = bytes;
        done = true;
    }));
    // runOnBigStack() reports only that the thread started, so the test has to wait for the work
    // itself.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(done);
    // 64 << 20 is 67108864 bytes. The check is a lower bound, since the system may report a
    // somewhat larger stack.
    EXPECT_GE(size.load(), std::size_t{64} << 20);
}

TEST(VoiceTakeReading, SilenceFailsWithTheReadersMessage) {
    VoiceSong s(60);
    s.openVoice();
    // One second of zeros at 48 kHz: the reading runs and ends, but finds nothing to make a take
    // from.
    s.readAndWait(std::vector<float>(48000, 0.0f), 0);
    EXPECT_TRUE(s.session->phrase().takes.empty());
    ASSERT_FALSE(s.host.hints.empty());
    EXPECT_EQ(s.host.hints.back().tag, kTagSing);
    EXPECT_EQ(s.host.hints.back().kind, 1);
    EXPECT_EQ(s.host.beeps, 1);
}

// A float WAV of any channel count.
void writeFloatWav(const std::string& path, const std::vector<std::vector<float>>& channels, int rate) {
    const auto frames = static_cast<std::uint32_t>(channels[0].size());
    const auto count = static_cast<std::uint16_t>(channels.size());
    const std::uint32_t bytes = frames * count * 4;
    std::ofstream out(path, std::ios::binary);
    // Writes the number as it lies in memory. WAV fields are little-endian, so this relies on a
    // little-endian machine.
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size counts what follows it: the remaining 36 header bytes and the data. For 64
    // frames in one channel the data is 256 bytes, the field says 292 and the file has 300 bytes.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    // Format code 3 is IEEE float, which goes with the 32 bits per sample written below.
    u16(3);
    u16(count);
    u32(static_cast<std::uint32_t>(rate));
    // Bytes per second, then bytes per frame: 48000 Hz in two channels gives 384000 and 8.
    u32(static_cast<std::uint32_t>(rate) * count * 4);
    u16(static_cast<std::uint16_t>(count * 4));
    u16(32);
    out.write("data", 4);
    u32(bytes);
    // Samples are interleaved: one from each channel for frame 0, then one from each for frame 1.
    for (std::uint32_t i = 0; i < frames; ++i)
        for (const auto& c : channels) out.write(reinterpret_cast<const char*>(&c[i]), 4);
}

TEST(VoiceTakeImport, AnImportedTakeStartsAtItsFirstNoteAndIsUnanchored) {
    VoiceSong s(60);
    s.openVoice();
    kelvo::test::TempFolder folder;
    const std::string path = (folder.path() / "line.wav").string();
    std::vector<float> line = phrase::test::sing(fourNotes(0.7));  // first note at 1.2 s
    writeFloatWav(path, {line}, 48000);
    // True says only that the file was accepted and its reading has begun; the take or the failure
    // arrives later through a posted call.
    ASSERT_TRUE(s.session->importPhraseFile(path));
    ASSERT_TRUE(s.host.runPostedUntil([&] { return s.session->phrase().takeState == kTakeIdle; }));
    ASSERT_EQ(s.session->phrase().takes.size(), 1u);
    const PhraseTake& take = *s.session->phrase().takes[0];
    EXPECT_EQ(take.name, "line.wav");
    EXPECT_TRUE(take.unanchored);
    // The origin comes from where the first note is found in the sound, so it is compared with a
    // tolerance, a fifth of a Step at this tempo.
    EXPECT_NEAR(take.origin, 1.2, 0.05);
}

TEST(VoiceTakeImport, CancellingChannelsMixToSilenceAndBadFilesAreRefused) {
    VoiceSong s(60);
    s.openVoice();
    kelvo::test::TempFolder folder;
    const std::string path = (folder.path() / "cancel.wav").string();
    std::vector<float> left = phrase::test::sing(fourNotes());
    std::vector<float> right(left.size());
    // The right channel is the left one negated, so each mixed sample is zero although both
    // channels carry sound.
    for (std::size_t i = 0; i < left.size(); ++i) right[i] = -left[i];
    writeFloatWav(path, {left, right}, 48000);
    ASSERT_TRUE(s.session->importPhraseFile(path));
    ASSERT_TRUE(s.host.runPostedUntil([&] { return s.session->phrase().takeState == kTakeIdle; }));
    EXPECT_TRUE(s.session->phrase().takes.empty());
    // The file itself was readable, so the failure comes from the reading and carries its tag. The
    // unreadable file below is refused at once, under the import tag.
    EXPECT_EQ(s.host.hints.back().tag, kTagSing);

    const std::string bad = (folder.path() / "noise.wav").string();
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // import opens the file.
    std::ofstream(bad) << "not audio at all";
    EXPECT_FALSE(s.session->importPhraseFile(bad));
    EXPECT_EQ(s.host.hints.back().text, "Cannot read noise.wav");
    EXPECT_EQ(s.host.hints.back().tag, kTagImport);
}

TEST(VoiceTakeImport, ALongFileReadsAtMostSixtyOneSeconds) {
    VoiceSong s(60);
    s.openVoice();
    kelvo::test::TempFolder folder;
    const std::string path = (folder.path() / "long.wav").string();
    // 75 s at 8 kHz in four channels: read a block at a time, mixed, and cut at 61 s.
    std::vector<float> channel(75 * 8000);
    // A steady tone of about 255 Hz, the same in each channel, so the mix does not cancel out.
    for (std::size_t i = 0; i < channel.size(); ++i) channel[i] = 0.2f * static_cast<float>(std::sin(i * 0.2));
    writeFloatWav(path, {channel, channel, channel, channel}, 8000);
    ASSERT_TRUE(s.session->importPhraseFile(path));
    // A minute of sound takes longer to read than the short phrases, hence the larger time limit.
    ASSERT_TRUE(s.host.runPostedUntil([&] { return s.session->phrase().takeState == kTakeIdle; }, 90));
    ASSERT_EQ(s.session->phrase().takes.size(), 1u) << (s.host.hints.empty() ? "" : s.host.hints.back().text);
    const PhraseTake& take = *s.session->phrase().takes[0];
    // The file is at 8 kHz but the take is kept at 48 kHz, so 61 seconds are 2928000 samples.
    EXPECT_EQ(take.samples.size(), 61u * 48000);
    EXPECT_TRUE(take.analysis.truncated);
}

TEST(VoiceTakeImport, AHeaderClaimingAHugeRateAndChannelCountAllocatesNothingHuge) {
    VoiceSong s(60);
    s.openVoice();
    kelvo::test::TempFolder folder;
    const std::string path = (folder.path() / "claims.wav").string();
    writeFloatWav(path, {std::vector<float>(64, 0.1f)}, 48000);
    // Rewrite the header: 65535 channels at 4 GHz over the same few bytes.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    const std::uint16_t channels = 65535;
    const std::uint32_t rate = 0xFFFFFFFFu;
    // In this header the channel count is at byte 22 and the sample rate follows at 24, so the two
    // writes go one after the other. The fields for bytes per frame and data size keep their
    // one-channel values.
    file.seekp(22);
    file.write(reinterpret_cast<const char*>(&channels), 2);
    file.write(reinterpret_cast<const char*>(&rate), 4);
    // Closing flushes the changed header, which has to be on disk before the import reads it.
    file.close();
    // Either refused as unreadable or read as the little it holds; never sized by the header.
    if (s.session->importPhraseFile(path)) {
        ASSERT_TRUE(s.host.runPostedUntil([&] { return s.session->phrase().takeState == kTakeIdle; }));
        // A frame of 65535 floats would take 262140 bytes and the data has 256, so there is not
        // one whole frame to make a take from.
        EXPECT_TRUE(s.session->phrase().takes.empty());
    } else {
        EXPECT_EQ(s.host.hints.back().text, "Cannot read claims.wav");
    }
}

TEST(VoiceTakeSuggestions, CachedUntilTheTakeOrPitchChanges) {
    VoiceSong s(60);
    s.openVoice();
    EXPECT_FALSE(s.session->phraseSuggests());
    s.readAndWait(phrase::test::sing(fourNotes()), 0);
    const auto* first = s.session->phraseSuggestions();
    ASSERT_NE(first, nullptr);
    ASSERT_FALSE(first->empty());
    // The same address as before: asking again without a change hands back the list already made.
    EXPECT_EQ(s.session->phraseSuggestions(), first);
    EXPECT_EQ(s.session->phrase().suggestedPitch, 0);
    s.session->setPhraseKnob(kKnobPitch, 12);
    // The list is asked for again before `suggestedPitch` is checked, so the test also holds when
    // the list is made only on demand.
    ASSERT_NE(s.session->phraseSuggestions(), nullptr);
    EXPECT_EQ(s.session->phrase().suggestedPitch, 12);
}

TEST(VoiceSurface, TimeMappingDotsAndMarkers) {
    VoiceSong s(60);  // 0.25 s per Step
    s.openVoice();
    // The anchor of 0.5 s is the start of the first sung note, so here that note falls on Step 0.
    s.readAndWait(phrase::test::sing(fourNotes()), 0.5);
    ASSERT_EQ(s.session->phrase().takes.size(), 1u);
    EXPECT_NEAR(s.session->phraseOrigin(), 0.5, 1e-9);
    // (1.5 - 0.5) / 0.25 = 4. The next line goes the other way: (0.25 - 0.5) / 0.25 = -1.
    EXPECT_NEAR(s.session->phraseStepOf(1.5, true), 4, 1e-6);
    EXPECT_NEAR(s.session->phraseStepOf(0.25, true), -1, 1e-6);  // before the timeline, straight time
    ASSERT_FALSE(s.session->phrase().dots.empty());
    for (const PhraseDot& d : s.session->phrase().dots) {
        // The bounds allow 4 Steps on either side of the 16-Step Clip.
        EXPECT_GE(d.step, -4);
        EXPECT_LE(d.step, 20);
        EXPECT_GE(d.alpha, 0);
        EXPECT_LE(d.alpha, 1);
    }
    // The END marker dragged to the natural end of the read span is END 0; values snap to 0.05.
    s.session->setPhraseMarker(1, 16);
    EXPECT_NEAR(s.session->phrase().knobs.end, 0, 1e-9);
    // 1.33 is 26.6 times 0.05, which rounds to 27 and gives 1.35.
    s.session->setPhraseMarker(0, 1.33);
    EXPECT_NEAR(s.session->phrase().knobs.start, 1.35, 1e-9);
    const PhraseWave& wave = s.session->phraseWave();
    EXPECT_TRUE(wave.hasTake);
    EXPECT_GT(wave.columns, 0);
    // The loudest point may lie above or below the middle, so both halves are compared. The values
    // are widened to int before the sign is turned, as -128 has no positive partner in 8 bits. The
    // result is 0.7 * 127 = 88.9, rounded to 89.
    int top = 0;
    for (int i = 0; i < wave.columns; ++i)
        top = std::max({top, int{wave.high[static_cast<std::size_t>(i)]}, -int{wave.low[static_cast<std::size_t>(i)]}});
    EXPECT_EQ(top, 89);  // the loudest column at 0.7 of full height
}

TEST(VoiceSurface, ControlsFollowTheTakeState) {
    VoiceSong s;
    s.openVoice();
    // Import and grid share one column because both work only when idle. SING also works during
    // the count-in and the recording, where a press stops the take, but not while the permission
    // or the reading is pending.
    struct Case {
        std::uint8_t state;
        bool sing, import, armed, recording;
    } cases[] = {
        {kTakeIdle, true, true, false, false},      {kTakeAsking, false, false, true, false},
        {kTakeCountIn, true, false, true, false},   {kTakeRecording, true, false, false, true},
        {kTakeReading, false, false, false, false},
    };
    for (const Case& c : cases) {
        s.session->phrase().takeState = c.state;
        const PhraseSurface surface = s.session->phraseSurface(false);
        EXPECT_EQ(surface.singEnabled, c.sing) << int{c.state};
        EXPECT_EQ(surface.importEnabled, c.import) << int{c.state};
        EXPECT_EQ(surface.gridEnabled, c.import) << int{c.state};
        EXPECT_EQ(surface.armed, c.armed) << int{c.state};
        EXPECT_EQ(surface.recording, c.recording) << int{c.state};
    }
    // Counting in while the transport plays: the cue shows the beats left, at most 4; no pulse
    // with reduced motion.
    s.session->phrase().takeState = kTakeCountIn;
    s.host.tel.playing = true;
    s.host.tel.countIn = 6;
    s.host.tel.step = 2;
    s.host.tel.stepPhase = 0.5;
    EXPECT_EQ(s.session->phraseSurface(false).cue, 4);
    EXPECT_FLOAT_EQ(s.session->phraseSurface(true).pulse, 1);
    // With the transport stopped a count-in has no beats to show and the cue is -1, which differs
    // from the 0 of an idle take.
    s.host.tel.playing = false;
    EXPECT_EQ(s.session->phraseSurface(false).cue, -1);
    s.session->phrase().takeState = kTakeIdle;
    EXPECT_EQ(s.session->phraseSurface(false).cue, 0);
}

TEST(VoiceSurface, AQuietTakeIsScaledAgainstTheFloor) {
    VoiceSong s(60);
    s.openVoice();
    s.addTake(6, 0.5);
    std::vector<float>& samples = s.session->phrase().takes[0]->samples;
    // Neighbouring samples have opposite signs, so a column spanning two or more samples reaches
    // 0.01 both up and down. They are filled in before the waveform is first asked for.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i % 2 ? 0.01f : -0.01f);
    const PhraseWave& wave = s.session->phraseWave();
    ASSERT_GT(wave.columns, 0);
    // 0.01 * 0.7 / 0.05 * 127 is 17.8, so the column is 18 high. Scaled by its own peak the take
    // would reach 89 and look as loud as a full one.
    EXPECT_EQ(wave.high[10], static_cast<std::int8_t>(std::lround(0.01 * 0.7 / 0.05 * 127)));
    EXPECT_EQ(wave.low[10], -wave.high[10]);
    s.session->closeSession();
    // Asked for again after closing: without a session the waveform has no columns.
    EXPECT_EQ(s.session->phraseWave().columns, 0);
}

// ---- Takes through the null microphone input ----

class VoiceTakeInput : public ::testing::Test {
protected:
    void SetUp() override {
        platform::useNullDeviceOnly(true);
        AudioInput::setCancelSpeakers(false);
    }
    void TearDown() override {
        // These settings live outside the fixture and would carry over to later tests in the same
        // process. Clearing the null device also lets go of the input callback that feed()
        // installed.
        platform::useNullDeviceOnly(false);
        platform::setNullDevice({});
        AudioInput::setCancelSpeakers(true);
    }
    // The null input plays `line` once the Clip's first Step sounds: one bar of count-in after
    // the take starts the transport. The engine's clock follows the input's.
    void feed(VoiceSong& s, std::vector<float> line) {
        // The input callback holds shared pointers and not `this` or the song, because it stays
        // installed until TearDown(), after the test's VoiceSong is gone.
        auto position = position_;
        auto lead = lead_;
        auto shared = std::make_shared<std::vector<float>>(std::move(line));
        platform::setNullDevice(
            {.rate = 48000,
             .inputChannels = 1,
             .bufferFrames = 256,
             .speed = 8,
             .input = [shared, position, lead](float* const* out, uint32_t count, uint32_t frames, uint64_t at) {
                 const double from = lead->load();
                 for (uint32_t c = 0; c < count; ++c)
                     for (uint32_t i = 0; i < frames; ++i) {
                         // Time since the line's start, counted on the input's own clock. If the
                         // transport starts at 1 s at 160 BPM, a bar is 1.5 s, the lead is 2.5 s
                         // and input frame 120000 plays the line's first sample.
                         const double t = static_cast<double>(at + i) / 48000 - from;
                         // floor() and not a plain cast: a cast would turn -0.5 into 0 and play
                         // the first sample too early.
                         const auto k = static_cast<std::int64_t>(std::floor(t * 48000));
                         out[c][i] = k >= 0 && k < static_cast<std::int64_t>(shared->size())
                                         ? (*shared)[static_cast<std::size_t>(k)]
                                         : 0.0f;
                     }
                 // Published once the buffer is filled, so the position is the number of frames
                 // delivered so far.
                 position->store(at + frames);
             }});
        s.host.engine = true;
        const double stepSeconds = 60.0 / s.host.live->bpm / 4;
        s.host.onPlayTake = [this, position, lead, stepSeconds] {
            playedAt_ = static_cast<double>(position->load()) / 48000;
            // From here on the input callback knows when to begin; until then its lead is far in
            // the future and it plays silence.
            lead->store(playedAt_ + 16 * stepSeconds);
        };
        s.host.telemetryNow = [this, position, stepSeconds] {
            Telemetry t;
            const double now = static_cast<double>(position->load()) / 48000;
            t.frames = position->load() + 1;
            t.seconds = now;
            // Before the transport starts, only the frame count and the time are filled in.
            if (playedAt_ < 0) return t;
            const double since = now - playedAt_;
            const double countIn = 16 * stepSeconds;
            t.playing = !stopped_;
            // Beats left, rounded up, at 4 Steps a beat. At 60 BPM the bar lasts 4 s: after 0.1 s
            // this gives 4, after 3.5 s it gives 1, and from 4 s on it is 0.
            t.countIn = since < countIn ? static_cast<int>(std::ceil((countIn - since) / (4 * stepSeconds))) : 0;
            // Holds at 0 during the count-in and then runs in fractions of a Step: 5 s after the
            // start at 60 BPM it is (5 - 4) / 0.25 = 4.
            t.transportStep = since < countIn ? 0 : (since - countIn) / stepSeconds;
            return t;
        };
    }
    // Ticks the take at about 30 Hz of its own clock until it leaves counting in and recording.
    void follow(VoiceSong& s, double seconds = 45) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (s.session->phraseRecording() && std::chrono::steady_clock::now() < until) {
            s.session->tickPhrase();
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    }

    std::shared_ptr<std::atomic<std::uint64_t>> position_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<std::atomic<double>> lead_ = std::make_shared<std::atomic<double>>(1e9);
    // Negative means that the transport has not started. 0 would not do as the mark, since it is a
    // valid start time.
    double playedAt_ = -1;
    bool stopped_ = false;
};

TEST_F(VoiceTakeInput, ASungTakeBecomesDraftNotesMatchingTheLine) {
    VoiceSong s(160);  // a short bar, so the live pitch has little to follow
    s.openVoice();
    // At 160 BPM a Step lasts 0.09375 s, so a spacing of 0.1875 s is two Steps and the tones again
    // fall on Steps 2, 4, 6 and 8.
    feed(s, phrase::test::sing(fourNotes(0, 0.1875)));
    s.session->phraseRecord();
    EXPECT_EQ(s.session->phrase().takeState, kTakeAsking);
    s.host.runPosted();  // the permission answer
    ASSERT_EQ(s.session->phrase().takeState, kTakeCountIn) << (s.host.hints.empty() ? "" : s.host.hints.back().text);
    EXPECT_TRUE(s.notes().empty());  // the Pattern is heard empty while singing
    EXPECT_EQ(s.host.playFrom, 0);
    EXPECT_EQ(s.host.playStop, 16);
    follow(s);
    // Nobody presses stop: the take ends by itself while it is being ticked, and goes on to its
    // reading.
    ASSERT_EQ(s.session->phrase().takeState, kTakeReading);
    EXPECT_GE(s.session->phrase().anchor, 0);
    ASSERT_TRUE(s.host.runPostedUntil([&] { return s.session->phrase().takeState == kTakeIdle; }));
    ASSERT_EQ(s.session->phrase().takes.size(), 1u) << (s.host.hints.empty() ? "" : s.host.hints.back().text);
    const std::vector<std::pair<int, int>> expected = {{2, 60}, {4, 62}, {6, 64}, {8, 65}};
    // The Steps match only if the take's anchor finds the Clip's first Step in the recorded sound;
    // an anchor one Step off would move the notes by one.
    EXPECT_EQ(s.notes(), expected);
    EXPECT_GE(s.host.takeStops, 1);
}

TEST_F(VoiceTakeInput, StoppingDuringTheCountInGivesNoTake) {
    VoiceSong s(60);
    s.openVoice();
    feed(s, {});
    s.session->singDown();
    s.host.runPosted();
    ASSERT_EQ(s.session->phrase().takeState, kTakeCountIn);
    // The host's clock moves to 0.1 before the release, short enough to count as a click and not
    // as holding the button down.
    s.host.clock = 0.1;
    s.session->singUp();  // a click: the take goes on
    EXPECT_EQ(s.session->phrase().takeState, kTakeCountIn);
    s.session->singDown();  // pressed again during the count-in
    EXPECT_EQ(s.session->phrase().takeState, kTakeIdle);
    EXPECT_TRUE(s.host.hinted("Stopped during the count-in"));
    // The release that belongs to the stopping press must not start or add anything.
    s.session->singUp();
    EXPECT_TRUE(s.session->phrase().takes.empty());
    const Range r = patternNotes(*s.host.live, 0, s.pattern);
    EXPECT_EQ(r.second - r.first, 2);  // the Draft is back with the Clip's notes
}

TEST_F(VoiceTakeInput, AControlOutsideThePanelKeepsATakeBeingRecorded) {
    VoiceSong s(60);
    s.openVoice();
    feed(s, {});
    s.session->phraseRecord();
    s.host.runPosted();
    ASSERT_EQ(s.session->phrase().takeState, kTakeCountIn);
    // A Track's mute button: the session stands aside for the click and comes back at once.
    s.session->suspendSession();
    EXPECT_EQ(s.session->phrase().takeState, kTakeCountIn);
    const Range asideNotes = patternNotes(*s.host.live, 0, s.pattern);
    EXPECT_EQ(asideNotes.second - asideNotes.first, 2);  // the document, with the Clip's notes
    // An edit made to the document while the session is aside. It must still be there after the
    // resume, so the Draft has to be rebuilt on the document as it then is.
    s.host.live->tracks[1].mute = true;
    s.session->resumeSession();
    ASSERT_TRUE(s.session->active());
    EXPECT_EQ(s.session->phrase().takeState, kTakeCountIn);
    EXPECT_TRUE(s.host.live->tracks[1].mute);
    const Range r = patternNotes(*s.host.live, 0, s.pattern);
    EXPECT_EQ(r.second - r.first, 0);  // heard empty again for the take
    // Leaving for another Clip ends it.
    s.session->suspendSession();
    // The Clip changes while the session is aside, and the take ends when the resume finds a
    // different one.
    s.host.clip = {5, 0};
    s.session->resumeSession();
    EXPECT_EQ(s.session->phrase().takeState, kTakeIdle);
}

}  // namespace voice_draft_test
}  // namespace kelvo::drafts
