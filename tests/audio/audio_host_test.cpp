// Output host: the null device's pace, the callback's layouts, mute ramps, timings, speakers ring.
#include "audio/audio_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "audio/fake_renderer.h"
#include "model/project.h"
#include "support/alloc_counter.h"

namespace kelvo {
namespace audio_host_test {

using platform::AudioBuffer;
using platform::AudioBufferList;
using platform::AudioTimestamp;

// A test makes its AudioHost as a local, so the host is gone before TearDown puts the device
// settings back and before the members it was given are destroyed.
class AudioHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::useNullDeviceOnly(true);
        // 480 frames at 48 kHz make a 10 ms period, which the sleeps and pace bounds in the tests
        // count on. The setting must be in place before a host starts.
        platform::setNullDevice({.rate = 48000, .inputChannels = 1, .bufferFrames = 480, .speed = 1, .input = {}});
    }
    void TearDown() override {
        platform::useNullDeviceOnly(false);
        platform::setNullDevice({});
    }
    // A host with a renderer but no device: the callback can be driven by hand.
    void startHeadless(AudioHost& host) {
        std::string error;
        ASSERT_TRUE(host.start(*project, error, true)) << error;
    }

    std::unique_ptr<Project> project = std::make_unique<Project>();
    test::RendererLog log;
};

// Two one-channel buffers filled with 9.0, a value the fake renderer never plays here, so a sample
// the callback left alone stands out. The list points into the object's own members: a copy would
// still point at the original's buffers.
struct Stereo {
    std::vector<float> left, right;
    AudioBuffer buffers[2];
    AudioBufferList list;
    explicit Stereo(uint32_t frames) : left(frames, 9.0f), right(frames, 9.0f) {
        buffers[0] = {.channels = 1, .bytes = frames * 4, .data = left.data()};
        buffers[1] = {.channels = 1, .bytes = frames * 4, .data = right.data()};
        list = {.count = 2, .buffers = buffers};
    }
};

AudioTimestamp stampAt(uint64_t hostNs, double sampleTime) {
    return {.hostTimeValid = true, .hostTime = hostNs, .sampleTimeValid = true, .sampleTime = sampleTime};
}

TEST_F(AudioHostTest, RunsOnTheNullDeviceAtItsPace) {
    AudioHost host(test::fakeFactory(log));
    std::string error;
    // Taken before the start and read again after the stop, so the span covers the whole life of
    // the device and the upper bound on callbacks holds.
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(host.start(*project, error, false)) << error;
    EXPECT_EQ(log.made, 1);
    EXPECT_EQ(log.rate, 48000.0);
    EXPECT_EQ(host.deviceName(), "Null device");
    EXPECT_EQ(host.deviceChange(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    host.stop();
    const double elapsedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    const uint64_t callbacks = host.callbacks();
    // 480 frames at 48 kHz is one callback every 10 ms; a loaded machine may run late.
    EXPECT_GE(double(callbacks), elapsedMs / 10 * 0.5 - 2);
    // With 500 ms elapsed the two bounds allow 23 to 52 callbacks.
    EXPECT_LE(double(callbacks), elapsedMs / 10 + 2);
    EXPECT_EQ(log.frames.load(), callbacks * 480);
    EXPECT_EQ(host.lastFrames(), 480u);
    AudioHost::Timing timing;
    // Sequences count from 1 while sample time starts at 0, so the third timing has sequence 3 and
    // sample time 960.
    uint64_t expected = 1, firstHost = 0, lastHost = 0;
    while (host.popTiming(timing)) {
        EXPECT_EQ(timing.sequence, expected);
        EXPECT_EQ(timing.frames, 480u);
        EXPECT_EQ(timing.sampleTime, double((expected - 1) * 480));
        EXPECT_GE(timing.hostNs, lastHost);
        if (!firstHost) firstHost = timing.hostNs;
        lastHost = timing.hostNs;
        ++expected;
    }
    // As many timings as callbacks: none was lost. The loop runs after the stop, so no new timing
    // can arrive while it drains.
    EXPECT_EQ(expected - 1, callbacks);
    // Single steps jitter on a loaded machine (the device catches up); the mean step holds the pace.
    ASSERT_GT(callbacks, 10u);
    // n callbacks have n - 1 steps between them; the assertion above also keeps the divisor from
    // being zero.
    const double meanStepMs = double(lastHost - firstHost) / 1e6 / double(callbacks - 1);
    EXPECT_GT(meanStepMs, 5.0);
    EXPECT_LT(meanStepMs, 20.0);
    // Three device periods, long enough for a callback that outlived the stop to show up in the
    // log.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(log.calls.load(), callbacks);  // nothing runs after stop
    EXPECT_EQ(host.engine(), nullptr);
}

TEST_F(AudioHostTest, InvalidProjectKeepsTheSongPlaying) {
    AudioHost host(test::fakeFactory(log));
    std::string error;
    ASSERT_TRUE(host.start(*project, error, false));
    AudioRenderer* engine = host.engine();
    auto broken = std::make_unique<Project>();
    // The project is turned down by validation, before the running engine is touched; a refusal by
    // the renderer itself gives another error, tested below.
    broken->bpm = NAN;
    EXPECT_FALSE(host.start(*broken, error, false));
    // rfind with position 0 can match only at the start, which makes it a prefix test. The prefix
    // has 17 characters, so the size check below asks for a reason after it.
    EXPECT_EQ(error.rfind("Invalid project: ", 0), 0u) << error;
    EXPECT_GT(error.size(), 17u);
    EXPECT_EQ(host.engine(), engine);
    const uint64_t before = host.callbacks();
    // About six periods; a single further callback is enough to show that the first song still
    // plays.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_GT(host.callbacks(), before);
}

TEST_F(AudioHostTest, RefusedProjectLeavesTheHostIdle) {
    // Set before the start, so the renderer turns down the very first project. There is no earlier
    // engine to fall back on, and the host must end up with none.
    log.refuse = true;
    AudioHost host(test::fakeFactory(log));
    std::string error;
    EXPECT_FALSE(host.start(*project, error, false));
    EXPECT_EQ(error, "Cannot submit initial project");
    EXPECT_EQ(host.engine(), nullptr);
    EXPECT_EQ(host.bufferFrames(), 0u);
}

TEST_F(AudioHostTest, HeadlessTakesTheProjectAtOnce) {
    AudioHost host(test::fakeFactory(log));
    startHeadless(host);
    EXPECT_EQ(log.rate, 48000.0);
    EXPECT_EQ(log.submitted, 1);
    // A headless start renders zero frames once so that the renderer takes the submitted project
    // without a device; quiesce does the same again. Neither counts as a callback.
    EXPECT_EQ(log.zeroFrameCalls.load(), 1u);
    host.quiesce();
    EXPECT_EQ(log.zeroFrameCalls.load(), 2u);
    EXPECT_EQ(host.callbacks(), 0u);
}

// Polls until the host counted more callbacks than `seen`; false after two seconds.
bool callbacksPass(const AudioHost& host, uint64_t seen) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Equal is not enough: with `seen` at 7 the loop ends at 8. Polling lets a slow machine take
    // its time, while the limit keeps a dead device from hanging the test.
    while (host.callbacks() <= seen) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST_F(AudioHostTest, AQuiescedDeviceStandsAndResumesWithTheSameRenderer) {
    AudioHost host(test::fakeFactory(log));
    std::string error;
    ASSERT_TRUE(host.start(*project, error, false)) << error;
    EXPECT_TRUE(host.hasOutput());
    ASSERT_TRUE(callbacksPass(host, 0));
    // Read as a baseline, so that the check after quiesce sees only the one zero-frame render
    // quiesce adds.
    const uint64_t zeroFrames = log.zeroFrameCalls.load();
    host.quiesce();
    // Stopped means the last callback has returned: the count stands, the renderer took its commands.
    const uint64_t stood = host.callbacks();
    EXPECT_EQ(log.zeroFrameCalls.load(), zeroFrames + 1);
    EXPECT_TRUE(host.hasOutput());
    // The log counts zero-frame renders among its calls; without them, renderer calls and host
    // callbacks must agree.
    EXPECT_EQ(log.calls.load() - log.zeroFrameCalls.load(), stood);

    ASSERT_TRUE(host.resume());
    // The count goes on from where it stood and does not start again at zero, so `stood` is the
    // value to pass.
    EXPECT_TRUE(callbacksPass(host, stood));
    EXPECT_EQ(log.made, 1) << "resuming made a new renderer";
    EXPECT_NE(host.engine(), nullptr);
    host.stop();
    EXPECT_FALSE(host.hasOutput());
    // Quiesce keeps the device for a later resume; stop lets it go, and then there is nothing to
    // resume.
    EXPECT_FALSE(host.resume());
}

TEST_F(AudioHostTest, AHeadlessHostHasNoDeviceToResume) {
    AudioHost host(test::fakeFactory(log));
    startHeadless(host);
    EXPECT_FALSE(host.hasOutput());
    host.quiesce();
    EXPECT_FALSE(host.resume());
    EXPECT_EQ(host.callbacks(), 0u);
}

TEST_F(AudioHostTest, NonInterleavedRendersStraightIntoTheDevice) {
    AudioHost host(test::fakeFactory(log));
    startHeadless(host);
    Stereo out(512);
    uint32_t flags = 0;
    const AudioTimestamp stamp = stampAt(1000, 64);
    EXPECT_EQ(AudioHost::callback(&host, &flags, &stamp, 512, &out.list), 0);
    EXPECT_EQ(flags, 0u);
    // Entry 0 belongs to the zero-frame render of the headless start, so the first driven callback
    // is entry 1.
    EXPECT_EQ(log.chunks[1], 512u);
    EXPECT_EQ(out.left[511], 0.25f);
    EXPECT_EQ(out.right[0], -0.125f);

    // Zero frames: nothing rendered into the device, no speakers block, a timing all the same.
    AudioHost::Speakers& ring = AudioHost::speakers();
    // With a listener present, an unchanged block count can only come from the zero frames, not
    // from a ring that nobody listens to.
    ring.listeners += 1;
    const uint32_t blocks = ring.blockCount;
    EXPECT_EQ(AudioHost::callback(&host, &flags, &stamp, 0, &out.list), 0);
    ring.listeners -= 1;
    EXPECT_EQ(ring.blockCount, blocks);
    AudioHost::Timing timing;
    ASSERT_TRUE(host.popTiming(timing));
    // The first pop takes the 512-frame callback's timing, the second that of the empty one, hence
    // sequence 2.
    ASSERT_TRUE(host.popTiming(timing));
    EXPECT_EQ(timing.sequence, 2u);
    EXPECT_EQ(timing.frames, 0u);
    EXPECT_EQ(timing.sampleTime, 64.0);
}

TEST_F(AudioHostTest, InterleavedLayoutsRenderInChunks) {
    AudioHost host(test::fakeFactory(log));
    startHeadless(host);
    AudioHost::Speakers& ring = AudioHost::speakers();
    // The ring is shared by all hosts in the process, so the tests compare against values read
    // beforehand. The listener is taken off again before the first ASSERT, which could otherwise
    // return early and leave it counted for later tests.
    ring.listeners += 1;
    const uint32_t blocksBefore = ring.blockCount;
    const uint64_t writtenBefore = ring.written;

    std::vector<float> interleaved(5000 * 2, 9.0f);
    AudioBuffer buffer{.channels = 2, .bytes = uint32_t(interleaved.size() * 4), .data = interleaved.data()};
    AudioBufferList list{.count = 1, .buffers = &buffer};
    uint32_t flags = 0;
    const AudioTimestamp stamp = stampAt(5'000'000'000ull, 0);
    EXPECT_EQ(AudioHost::callback(&host, &flags, &stamp, 5000, &list), 0);
    ring.listeners -= 1;
    // 5000 frames split into 2048 + 2048 + 904, and each chunk gives one speakers block below.
    EXPECT_EQ(log.chunks[1], 2048u);
    EXPECT_EQ(log.chunks[2], 2048u);
    EXPECT_EQ(log.chunks[3], 904u);
    EXPECT_EQ(interleaved[2 * 4999], 0.25f);
    EXPECT_EQ(interleaved[2 * 4999 + 1], -0.125f);

    ASSERT_EQ(ring.blockCount - blocksBefore, 3u);
    EXPECT_EQ(ring.written - writtenBefore, 5000u);
    const int64_t chunkNs = int64_t(2048 / 48000.0 * 1e9);
    for (uint32_t b = 0; b < 3; ++b) {
        // The block count runs on without wrapping; the mask maps it onto 1024 slots, so block
        // 1025 sits in slot 1.
        const AudioHost::SpeakerBlock& block = ring.blocks[(blocksBefore + b) & 1023];
        EXPECT_EQ(block.position, writtenBefore + 2048 * b);
        EXPECT_EQ(block.frames, b < 2 ? 2048u : 904u);
        // One stamp dates the whole callback, and later chunks are offset by their first frame:
        // block 1 starts 2048 / 48000 s, or 42,666,666 ns, after block 0.
        EXPECT_EQ(block.hostNs, 5'000'000'000ll + int64_t(double(2048 * b) / 48000 * 1e9));
        EXPECT_EQ(block.rate, 48000.0);
    }
    EXPECT_NEAR(double(ring.blocks[(blocksBefore + 1) & 1023].hostNs - ring.blocks[blocksBefore & 1023].hostNs),
                double(chunkNs), 1.0);
    // The ring holds one channel, the mean of left and right: (0.25 - 0.125) / 2 = 0.0625. Frame
    // 4000 lies in the second chunk, so the check also covers writing across chunks.
    EXPECT_FLOAT_EQ(ring.samples[(writtenBefore + 4000) & 0x1FFFF], (0.25f - 0.125f) * 0.5f);

    // One channel gets the mean; a third channel is silent.
    std::vector<float> mono(100, 9.0f);
    AudioBuffer monoBuffer{.channels = 1, .bytes = 400, .data = mono.data()};
    AudioBufferList monoList{.count = 1, .buffers = &monoBuffer};
    EXPECT_EQ(AudioHost::callback(&host, &flags, &stamp, 100, &monoList), 0);
    EXPECT_FLOAT_EQ(mono[50], 0.0625f);
    std::vector<float> three(300, 9.0f);
    AudioBuffer threeBuffer{.channels = 3, .bytes = 1200, .data = three.data()};
    AudioBufferList threeList{.count = 1, .buffers = &threeBuffer};
    EXPECT_EQ(AudioHost::callback(&host, &flags, &stamp, 100, &threeList), 0);
    EXPECT_EQ(three[3 * 7], 0.25f);
    EXPECT_EQ(three[3 * 7 + 1], -0.125f);
    EXPECT_EQ(three[3 * 7 + 2], 0.0f);
}

TEST_F(AudioHostTest, UnexpectedLayoutsAreSilent) {
    AudioHost host(test::fakeFactory(log));
    uint32_t flags = 0;
    const AudioTimestamp stamp = stampAt(1, 0);
    Stereo idle(64);
    // No renderer yet: silence and success.
    EXPECT_EQ(AudioHost::callback(&host, &flags, &stamp, 64, &idle.list), 0);
    EXPECT_EQ(flags, platform::kOutputIsSilence);
    EXPECT_EQ(idle.left[10], 0.0f);

    startHeadless(host);
    // For 64 frames of 4-byte samples: three buffers; two buffers of two channels each; 100 bytes
    // where 256 are needed; 256 bytes where two channels need 512; and a buffer with no channels.
    struct Case {
        uint32_t count;
        uint32_t channels;
        uint32_t bytes;
    } cases[] = {{3, 1, 256}, {2, 2, 512}, {2, 1, 100}, {1, 2, 256}, {1, 0, 1024}};
    for (const Case& c : cases) {
        std::vector<float> data(4 * 256, 9.0f);
        AudioBuffer buffers[3];
        for (uint32_t b = 0; b < 3; ++b)
            buffers[b] = {.channels = c.channels, .bytes = c.bytes, .data = data.data() + 256 * b};
        AudioBufferList list{.count = c.count, .buffers = buffers};
        // Cleared for each case, so the silence flag must come from this call.
        flags = 0;
        EXPECT_EQ(AudioHost::callback(&host, &flags, &stamp, 64, &list), -50) << c.count << " " << c.channels;
        EXPECT_EQ(flags, platform::kOutputIsSilence);
        // A refused layout is still zeroed, so the device does not play what was in the buffer
        // before.
        EXPECT_EQ(data[0], 0.0f);
    }
    EXPECT_EQ(AudioHost::callback(&host, &flags, &stamp, 64, nullptr), 0);
    AudioHost::Timing timing;
    // Neither the refused layouts, the null list nor the call before the start leaves a timing or
    // raises the callback count.
    EXPECT_FALSE(host.popTiming(timing));
    EXPECT_EQ(host.callbacks(), 0u);
}

TEST_F(AudioHostTest, MuteFadesOverFiveMilliseconds) {
    AudioHost host(test::fakeFactory(log));
    startHeadless(host);
    log.level = 1.0f;
    uint32_t flags = 0;
    const AudioTimestamp stamp = stampAt(1, 0);
    host.setMuted(true);  // no device: the gain jumps to 0
    Stereo silent(64);
    AudioHost::callback(&host, &flags, &stamp, 64, &silent.list);
    EXPECT_EQ(flags, platform::kOutputIsSilence);
    EXPECT_EQ(silent.left[0], 0.0f);
    EXPECT_EQ(log.frames.load(), 64u);  // the song keeps its time while muted

    host.setMuted(false);
    std::string error;
    ASSERT_TRUE(host.start(*project, error, false));  // a device exists from here: the gain ramps
    host.quiesce();                                   // stop the null device's thread; drive the callback by hand
    // Muted only after quiesce: a device callback running in between would use up part of the ramp
    // before the hand-driven one.
    host.setMuted(true);
    Stereo down(480);
    flags = 0;
    AudioHost::callback(&host, &flags, &stamp, 480, &down.list);
    // Gain 1 to 0 over 240 frames at 48 kHz: frame i plays at 1 - (i + 1) / 240.
    EXPECT_EQ(flags, 0u);
    EXPECT_NEAR(down.left[0], 1.0f - 1.0f / 240, 1e-6);
    // Frame 119 has gain 1 - 120 / 240 = 0.5, and the right channel plays -0.5 at this level,
    // which gives -0.25.
    EXPECT_NEAR(down.right[119], -0.5f * 0.5f, 1e-5);
    EXPECT_NEAR(down.left[239], 0.0f, 1e-5);
    EXPECT_EQ(down.left[240], 0.0f);
    EXPECT_EQ(down.left[479], 0.0f);
    Stereo after(64);
    AudioHost::callback(&host, &flags, &stamp, 64, &after.list);
    // The block holding the ramp was not flagged, since part of it is audible; only a block muted
    // from its first frame is.
    EXPECT_EQ(flags, platform::kOutputIsSilence);

    host.setMuted(false);
    Stereo up(480);
    flags = 0;
    AudioHost::callback(&host, &flags, &stamp, 480, &up.list);
    EXPECT_EQ(flags, 0u);
    // The mirror of the fade out: frame i plays at (i + 1) / 240, so full level is reached at
    // frame 239 and stays.
    EXPECT_NEAR(up.left[0], 1.0f / 240, 1e-6);
    EXPECT_NEAR(up.left[119], 0.5f, 1e-5);
    EXPECT_NEAR(up.left[239], 1.0f, 1e-5);
    EXPECT_EQ(up.left[240], 1.0f);
    EXPECT_EQ(up.left[479], 1.0f);
}

TEST_F(AudioHostTest, FullTimingRingCountsDrops) {
    AudioHost host(test::fakeFactory(log));
    startHeadless(host);
    Stereo out(16);
    uint32_t flags = 0;
    for (uint32_t i = 0; i < 2048 + 10; ++i) {
        const AudioTimestamp stamp = stampAt(1, double(i));
        AudioHost::callback(&host, &flags, &stamp, 16, &out.list);
    }
    // The ring holds 2048 timings and nothing is popped during the loop, so the last 10 of 2058
    // find no room.
    EXPECT_EQ(host.droppedTimings(), 10u);
    AudioHost::Timing timing;
    for (uint32_t i = 0; i < 2048; ++i) {
        ASSERT_TRUE(host.popTiming(timing));
        // A full ring keeps the oldest entries and drops the new ones: sequences 1 to 2048 come
        // out without a gap.
        EXPECT_EQ(timing.sequence, i + 1u);
        EXPECT_EQ(timing.sampleTime, double(i));
    }
    EXPECT_FALSE(host.popTiming(timing));
    EXPECT_EQ(host.callbacks(), 2058u);
}

TEST_F(AudioHostTest, SpeakersRingStillWithoutListeners) {
    AudioHost host(test::fakeFactory(log));
    startHeadless(host);
    AudioHost::Speakers& ring = AudioHost::speakers();
    // Holds only if every test that added a listener took it off again.
    ASSERT_EQ(ring.listeners, 0);
    const uint64_t written = ring.written;
    Stereo out(256);
    uint32_t flags = 0;
    const AudioTimestamp stamp = stampAt(1, 0);
    AudioHost::callback(&host, &flags, &stamp, 256, &out.list);
    EXPECT_EQ(ring.written, written);
}

TEST_F(AudioHostTest, CallbackAllocatesNothing) {
    AudioHost host(test::fakeFactory(log));
    startHeadless(host);
    AudioHost::Speakers& ring = AudioHost::speakers();
    // A listener makes the callback write the speakers ring too, so that path is measured as well.
    ring.listeners += 1;
    Stereo out(1024);
    std::vector<float> interleaved(2 * 5000);
    AudioBuffer buffer{.channels = 2, .bytes = uint32_t(interleaved.size() * 4), .data = interleaved.data()};
    AudioBufferList list{.count = 1, .buffers = &buffer};
    uint32_t flags = 0;
    const AudioTimestamp stamp = stampAt(1, 0);
    // Opened after the buffers are made, so their own allocations are not counted. The loop then
    // covers both the direct and the chunked path.
    test::AllocationScope scope;
    for (int i = 0; i < 50; ++i) {
        AudioHost::callback(&host, &flags, &stamp, 1024, &out.list);
        AudioHost::callback(&host, &flags, &stamp, 5000, &list);
    }
    // Read before the checks, whose own work could allocate.
    const uint64_t allocations = scope.count();
    ring.listeners -= 1;
    EXPECT_EQ(allocations, 0u);
}

}  // namespace audio_host_test
}  // namespace kelvo

namespace kelvo {
namespace audio_host_test {

TEST_F(AudioHostTest, DeviceRateOutsideTheRangeIsClampedForTheEngine) {
    // Replaces the fixture's device before the host starts; 160 frames at 16 kHz keep the 10 ms
    // period.
    platform::setNullDevice({.rate = 16000, .inputChannels = 1, .bufferFrames = 160, .speed = 1, .input = {}});
    AudioHost host(test::fakeFactory(log));
    std::string error;
    ASSERT_TRUE(host.start(*project, error, false)) << error;
    EXPECT_EQ(host.rate(), 22050.0);
    EXPECT_EQ(host.deviceRate(), 16000.0);
    EXPECT_EQ(log.rate, 22050.0);
    // The comparison uses the device's own rate: held against the clamped 22050, an unchanged
    // 16000 Hz device would look changed.
    EXPECT_EQ(host.deviceChange(), 0);
    platform::setNullDevice({.rate = 44100, .inputChannels = 1, .bufferFrames = 160, .speed = 1, .input = {}});
    EXPECT_EQ(host.deviceChange(), 1);
}

}  // namespace audio_host_test
}  // namespace kelvo
