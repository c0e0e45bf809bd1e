// The sample host: background loads into the slots, additions, views, and their order guarantees.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/library.h"
#include "audio/sample_file.h"
#include "audio/sample_host.h"
#include "fake_slots.h"
#include "model/defaults.h"
#include "platform/dispatch.h"
#include "support/unique_folder.h"

namespace kelvo {
namespace sample_host_test {

using test::FakeSlots;
using test::TempFolder;

// Drives a SampleHost with a fake engine and a clock the tests set by hand. A track names its
// Sample by hash; sync starts a missing load and publishes a finished one to the slots, and view
// reports the state: 0 for no Sample, 1 loading, 2 ready, 3 missing. Background results arrive on
// the main queue, so a test either runs that queue or calls flush. Samples stored by a second
// Library on the same folder become known to the host through refresh.
std::vector<float> tone(double hz, std::size_t n, double rate = 48000) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = 0.5f * float(std::sin(2 * M_PI * hz * double(i) / rate));
    return x;
}

std::unique_ptr<Project> samplerProject(int tracks) {
    auto project = std::make_unique<Project>();
    project->trackCount = std::uint8_t(tracks);
    // Sets up the whole track array and not just the first trackCount entries, so views beyond the
    // count also meet a sampler track.
    for (int t = 0; t < kMaxTracks; ++t) {
        project->tracks[t] = defaultTrack(TrackKind::MELODIC);
        // Has to follow defaultTrack, which assigns the whole track and would undo the choice.
        setSynthKind(project->tracks[t], SynthKind::SAMPLER);
    }
    return project;
}

// Stores a Sample the way another process would: its own Library on the same folder.
LibraryEntry storeElsewhere(const std::string& folder, double hz) {
    const std::vector<float> x = tone(hz, 4800);
    const sample::Processed p = sample::process(x.data(), x.size(), 48000, sample::ProcessOptions{});
    Library other(folder);
    std::string message;
    LibraryEntry entry;
    other.reload(message);
    // On return the file and its index entry exist, but the host has not been told.
    EXPECT_TRUE(other.add(p, "Other", entry, message)) << message;
    return entry;
}

// Runs the main queue until the condition holds. The limit turns a delivery that does not come
// into a failed assertion instead of a hang.
bool waitFor(const std::function<bool()>& done) { return dispatch::runMainUntil(done, 20); }

// The folder and the clock value are declared before the host, so they exist when its constructor
// and open run, and they outlive it.
struct Fixture : ::testing::Test {
    // The host asks this lambda for the time, so a test moves time by adding to now and needs no
    // sleep.
    Fixture() : host([this] { return now; }) { host.open(folder.path()); }

    TempFolder folder;
    double now = 100;
    SampleHost host;
    FakeSlots slots;
};

using SampleHostTest = Fixture;

TEST_F(SampleHostTest, AddDeliversLaterOnTheMainQueueAndFeedsTheEngineWithoutReadingTheFile) {
    // The controller syncs every tick, so the host knows the engine before a delivery arrives.
    auto project = samplerProject(2);
    host.sync(&slots, *project);
    int calls = 0;
    LibraryEntry got;
    host.add(tone(440, 44100, 44100), 44100, "Take", [&](bool ok, const LibraryEntry& e, const std::string& m) {
        EXPECT_TRUE(ok) << m;
        got = e;
        ++calls;
    });
    EXPECT_EQ(calls, 0);  // never inline
    ASSERT_TRUE(waitFor([&] { return calls == 1; }));
    // The given name is a stem here, and the host appends a three-digit number.
    EXPECT_EQ(got.name, "Take 001");
    EXPECT_EQ(got.root, 69);
    EXPECT_TRUE(got.pitched);

    // The file is gone, yet the engine gets the Sample from the delivery.
    std::filesystem::remove(host.library().path(got.hash));
    // From here on the Sample can only come from memory. Its first sync publishes it, with no wait
    // for a load.
    project->tracks[1].sampleHash = got.hash;
    host.sync(&slots, *project);
    ASSERT_EQ(slots.sampleSlot(got.hash), 0);
    EXPECT_NEAR(double(slots.slots[0].frames), 48000.0, 1.0);
    const display::SampleView* view = host.view(&slots, *project, 1);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->status, 2);
    EXPECT_EQ(view->frames, slots.slots[0].frames);
    // A peak of 0.5 would draw as about 64, so more than 100 shows that the stored Sample was
    // raised in level.
    EXPECT_GT(view->high[200], 100);
    EXPECT_LT(view->low[200], -100);

    // The next addition of a take gets the next number.
    host.add(tone(330, 48000), 48000, "Take", [&](bool, const LibraryEntry& e, const std::string&) {
        got = e;
        ++calls;
    });
    // Waits for the addition and delivers its result before it returns, so the count can be
    // checked without running the main queue.
    host.flush();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(got.name, "Take 002");
}

TEST_F(SampleHostTest, SilenceFailsAndFlushDeliversOnce) {
    int calls = 0;
    std::string message;
    // Starts as the opposite of the expected value, so the callback must have set it.
    bool success = true;
    host.add(std::vector<float>(48000, 0.0f), 48000, "Take", [&](bool ok, const LibraryEntry&, const std::string& m) {
        success = ok;
        message = m;
        ++calls;
    });
    host.flush();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(success);
    EXPECT_EQ(message, "Nothing above the threshold was recorded");
    // The main-queue delivery of the same job finds it gone.
    dispatch::runMainUntil([] { return false; }, 0.05);
    EXPECT_EQ(calls, 1);

    // addNow calls back before it returns, on failure too, which is why the count is checked right
    // after it.
    host.addNow(std::vector<float>(10, 0.0f), 48000, "Take", [&](bool ok, const LibraryEntry&, const std::string& m) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(m, "Nothing above the threshold was recorded");
        ++calls;
    });
    EXPECT_EQ(calls, 2);
}

TEST_F(SampleHostTest, ExactNamesAndAddNow) {
    LibraryEntry got;
    host.addNow(tone(440, 4800), 48000, "Take", [&](bool ok, const LibraryEntry& e, const std::string&) {
        EXPECT_TRUE(ok);
        got = e;
    });
    EXPECT_EQ(got.name, "Take 001");
    // The last argument takes the name as it stands: "Kick" and not "Kick 001".
    host.add(
        tone(550, 4800), 48000, "Kick", [&](bool, const LibraryEntry& e, const std::string&) { got = e; }, true);
    host.flush();
    EXPECT_EQ(got.name, "Kick");
}

TEST_F(SampleHostTest, TwoTracksShareOneLoadAndOneSlot) {
    const LibraryEntry e = storeElsewhere(folder.path(), 440);
    // Index checks are at least one second apart, so the clock has to move before an unforced
    // refresh looks.
    now += 2;
    EXPECT_TRUE(host.refresh(false));
    auto project = samplerProject(3);
    project->tracks[0].sampleHash = e.hash;
    project->tracks[2].sampleHash = e.hash;
    host.sync(&slots, *project);
    EXPECT_EQ(host.view(&slots, *project, 0)->status, 1);
    host.sync(&slots, *project);  // still loading: no second request
    // Syncs on each turn, as the controller does: the load finishes in the background, and a later
    // sync publishes it.
    ASSERT_TRUE(waitFor([&] {
        host.sync(&slots, *project);
        return slots.sampleSlot(e.hash) >= 0;
    }));
    // Tracks 0 and 2 hold the same hash, so one publish serves both.
    EXPECT_EQ(slots.publishes, 1);
    EXPECT_EQ(host.view(&slots, *project, 2)->status, 2);
    // Views of tracks without a Sample, of Drums and of other engines.
    EXPECT_EQ(host.view(&slots, *project, 1)->status, 0);
    project->tracks[1].kind = std::uint8_t(TrackKind::DRUMS);
    EXPECT_EQ(host.view(&slots, *project, 1), nullptr);
    project->tracks[1] = defaultTrack(TrackKind::MELODIC);
    EXPECT_EQ(host.view(&slots, *project, 1), nullptr);
    // An index past the end gives the very same view object as track 15.
    EXPECT_EQ(host.view(&slots, *project, 99), host.view(&slots, *project, 15));
}

TEST_F(SampleHostTest, WrongRateIsMissingUntilTheIndexChanges) {
    // A Sample file at 44.1 kHz: written as a 48 kHz file, then its rate fields patched.
    const std::vector<float> x = tone(440, 4800);
    // The hash covers the samples and not the header, so the patched file still matches its name
    // and only the rate is wrong.
    const sample::Hash hash = sample::hashPcm(x.data(), x.size());
    const std::string path = host.library().path(hash);
    std::string message;
    ASSERT_TRUE(sample::writeWav(path, x.data(), x.size(), message));
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        // Offset 24 is the sample rate: 12 bytes of RIFF, 8 of chunk header, 2 of format and 2 of
        // channels.
        f.seekp(24);
        const std::uint8_t rate[4] = {0x44, 0xAC, 0, 0};  // 44100
        f.write(reinterpret_cast<const char*>(rate), 4);
    }
    auto project = samplerProject(1);
    project->tracks[0].sampleHash = hash;
    host.sync(&slots, *project);
    ASSERT_TRUE(waitFor([&] { return host.view(&slots, *project, 0)->status == 3; }));
    // A Sample marked missing is not requested again by a sync, or a bad file would be read on
    // each tick.
    host.sync(&slots, *project);
    EXPECT_EQ(host.view(&slots, *project, 0)->status, 3);
    // The argument skips the time limit but not the comparison, so an unchanged index still gives
    // false.
    EXPECT_FALSE(host.refresh(true));  // the index did not change

    // Mending the file is not enough; the missing mark goes when a refresh sees a changed index.
    ASSERT_TRUE(sample::writeWav(path, x.data(), x.size(), message));
    storeElsewhere(folder.path(), 660);  // the index changes
    EXPECT_FALSE(host.refresh(false));   // less than a second since the last check
    // Exactly one second is enough.
    now += 1;
    EXPECT_TRUE(host.refresh(false));
    EXPECT_EQ(host.view(&slots, *project, 0)->status, 1);
    ASSERT_TRUE(waitFor([&] {
        host.sync(&slots, *project);
        return slots.sampleSlot(hash) >= 0;
    }));
    EXPECT_EQ(host.view(&slots, *project, 0)->status, 2);
}

TEST_F(SampleHostTest, AFileThatDoesNotMatchItsNameIsMissing) {
    const std::vector<float> x = tone(440, 4800);
    sample::Hash hash = sample::hashPcm(x.data(), x.size());
    // Flips one bit, so the file is sound but stored under a hash that its samples do not have.
    hash[0] ^= 1;
    std::string message;
    ASSERT_TRUE(sample::writeWav(host.library().path(hash), x.data(), x.size(), message));
    auto project = samplerProject(1);
    project->tracks[0].sampleHash = hash;
    host.sync(&slots, *project);
    ASSERT_TRUE(waitFor([&] { return host.view(&slots, *project, 0)->status == 3; }));
    EXPECT_EQ(slots.publishes, 0);
}

TEST_F(SampleHostTest, ANewEngineIgnoresLoadsInFlight) {
    const LibraryEntry e = storeElsewhere(folder.path(), 440);
    host.refresh(true);
    auto project = samplerProject(1);
    project->tracks[0].sampleHash = e.hash;
    FakeSlots other;
    host.sync(&slots, *project);
    host.sync(nullptr, *project);  // the audio stopped: the load in flight is now stale
    // The condition stays false, so this only gives the stale load time to finish and arrive.
    dispatch::runMainUntil([] { return false; }, 0.2);
    // place is used instead of sync because a sync would start a fresh load and hide whether the
    // old result was kept.
    host.place(other, *project);  // the stale result was dropped, not kept for the new engine
    EXPECT_EQ(other.publishes, 0);
    EXPECT_EQ(slots.publishes, 0);
    ASSERT_TRUE(waitFor([&] {
        host.sync(&other, *project);
        return other.sampleSlot(e.hash) >= 0;
    }));
    EXPECT_EQ(slots.publishes, 0);
}

TEST_F(SampleHostTest, FullSlotsAreRetiredAndTheLoadWaits) {
    for (int i = 0; i < SampleSlots::kCount; ++i) {
        slots.slots[i].live = true;
        // Distinct hashes, none of them used by the project, so the slots are full of Samples
        // nobody needs.
        slots.slots[i].hash[0] = std::uint8_t(i + 1);
        slots.slots[i].data.assign(1, 0.0f);
    }
    auto project = samplerProject(1);
    host.sync(&slots, *project);
    LibraryEntry e;
    host.addNow(tone(440, 4800), 48000, "Take", [&](bool, const LibraryEntry& got, const std::string&) { e = got; });
    project->tracks[0].sampleHash = e.hash;
    host.sync(&slots, *project);
    // A slot is first asked to retire and cannot be reused until the engine agrees. Until then
    // nothing is published and the new Sample waits in the host.
    EXPECT_EQ(slots.retired.size(), 17u);
    EXPECT_EQ(slots.publishes, 0);
    slots.grantRetires();
    // The next sync after the grant finds slot 0 free and places the waiting Sample.
    host.sync(&slots, *project);
    EXPECT_EQ(slots.sampleSlot(e.hash), 0);
}

TEST_F(SampleHostTest, OutlineCoversEveryColumn) {
    // Fewer frames than columns, so neighbouring columns must share a frame and none may stay
    // empty.
    const std::vector<float> x(100, 0.5f);
    const display::SampleView v = SampleHost::outline(x.data(), x.size());
    EXPECT_EQ(v.status, 2);
    EXPECT_EQ(v.frames, 100u);
    for (int i = 0; i < display::kSampleViewColumns; ++i) {
        EXPECT_EQ(v.high[i], 64) << i;  // 63.5 rounds away from zero
        // The range of a column includes the zero line, so its low end is 0 although the samples
        // are all 0.5.
        EXPECT_EQ(v.low[i], 0) << i;
    }
    // Values beyond full scale are clamped to -127 and 127. With two frames, the first column
    // shows frame 0 and the last shows frame 1.
    const std::vector<float> loud = {-3.0f, 2.0f};
    const display::SampleView w = SampleHost::outline(loud.data(), loud.size());
    EXPECT_EQ(w.low[0], -127);
    EXPECT_EQ(w.high[455], 127);
}

TEST(SampleHost, QueuedBlocksDoNothingOnceTheHostIsGone) {
    TempFolder folder;
    int calls = 0;
    {
        // The inner scope destroys the host while an addition and a load may still be under way.
        SampleHost host;
        host.open(folder.path());
        host.add(tone(440, 48000), 48000, "Take", [&](bool, const LibraryEntry&, const std::string&) { ++calls; });
        const LibraryEntry e = storeElsewhere(folder.path(), 550);
        host.refresh(true);
        auto project = samplerProject(1);
        project->tracks[0].sampleHash = e.hash;
        FakeSlots slots;
        host.sync(&slots, *project);
    }
    // Runs what was queued for the dead host; a block that still used it would call back or touch
    // freed memory.
    dispatch::runMainUntil([] { return false; }, 0.2);
    EXPECT_EQ(calls, 0);
}

}  // namespace sample_host_test
}  // namespace kelvo
