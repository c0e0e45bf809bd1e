// The null device: output and input callbacks at the device's pace, with timestamps.
#include "platform/audio_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace kelvo::platform {
namespace audio_device_test {

// The callbacks fill this while the test thread sleeps. What the test may read during a run is
// atomic; the plain fields are read only after stop().
struct Counter {
    std::atomic<int> calls{0};
    std::atomic<uint64_t> frames{0};
    std::atomic<bool> ordered{true};
    double lastSample = -1;
    uint32_t channels = 0;
    float seen = 0;
};

// The sample time must equal the frames counted before this call, so the comparison comes before
// the addition. With 256 frames a call the expected times are 0, 256, 512.
int32_t countOutput(void* context, uint32_t*, const AudioTimestamp* stamp, uint32_t frames, AudioBufferList* list) {
    auto* c = static_cast<Counter*>(context);
    if (!stamp->sampleTimeValid || stamp->sampleTime != double(c->frames.load())) c->ordered = false;
    c->channels = list->count;
    c->frames += frames;
    ++c->calls;
    return 0;
}

// Each channel is an array of its own. Keeping the last sample of the last channel lets the test
// check the channel count and the signal's position together.
void countInput(void* context, const AudioTimestamp* stamp, uint32_t frames, const float* const* channels,
                uint32_t count) {
    auto* c = static_cast<Counter*>(context);
    if (!stamp->hostTimeValid || stamp->hostTime > hostTicks()) c->ordered = false;
    c->channels = count;
    c->seen = channels[count - 1][frames - 1];
    c->frames += frames;
    ++c->calls;
}

// The null device's settings are global, so TearDown resets them to keep one test's rate or signal
// out of the next.
class NullDevice : public ::testing::Test {
protected:
    void SetUp() override { useNullDeviceOnly(true); }
    void TearDown() override {
        useNullDeviceOnly(false);
        setNullDevice({});
    }
};

TEST_F(NullDevice, OutputKeepsThePace) {
    setNullDevice({.rate = 48000, .inputChannels = 1, .bufferFrames = 256, .speed = 1, .input = {}});
    EXPECT_EQ(defaultOutputDevice(), kNullDevice);
    EXPECT_EQ(nominalRate(kNullDevice), 48000.0);
    Counter counter;
    auto stream = openOutput(48000, countOutput, &counter);
    ASSERT_NE(stream, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(counter.calls, 0);  // nothing before start
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(stream->start(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    stream->stop();
    // The time is measured because a sleep can overrun. The tolerance of 0.08 s is 3840 frames, or
    // 15 callbacks.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const int calls = counter.calls;
    // 256 frames at 48 kHz: 187.5 callbacks a second.
    EXPECT_NEAR(double(counter.frames) / 48000, seconds, 0.08);
    EXPECT_TRUE(counter.ordered);
    EXPECT_EQ(counter.channels, 2u);
    // A callback comes about every 5.3 ms, so 20 ms is long enough for one that runs on after
    // stop() to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(counter.calls, calls);
}

TEST_F(NullDevice, InputDeliversTheConfiguredSignal) {
    // The device has nine channels and the stream asks for eight, so the request must cap the
    // count. A block of 441 frames is 10 ms of sound, delivered every 2.5 ms at speed 4.
    setNullDevice({.rate = 44100,
                   .inputChannels = 9,
                   .bufferFrames = 441,
                   .speed = 4,
                   .input = [](float* const* channels, uint32_t count, uint32_t frames, uint64_t position) {
                       // Each sample's value is its own position, the same on every channel. A
                       // float holds whole numbers exactly up to 16777216, far above the roughly
                       // 17640 frames expected.
                       for (uint32_t c = 0; c < count; ++c)
                           for (uint32_t i = 0; i < frames; ++i) channels[c][i] = float(position + i);
                   }});
    Counter counter;
    double rate = 0;
    auto stream = openInput(8, rate, countInput, &counter);
    EXPECT_EQ(rate, 44100.0);
    EXPECT_EQ(stream->channels(), 8u);
    ASSERT_EQ(stream->start(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stream->stop();
    // Four times real time: 0.1 s of waiting is about 0.4 s of input.
    EXPECT_NEAR(double(counter.frames) / 44100, 0.4, 0.12);
    EXPECT_EQ(counter.channels, 8u);
    // After 17640 frames the last sample must be 17639; a lost or repeated block would break the
    // match.
    EXPECT_EQ(counter.seen, float(counter.frames - 1));
    EXPECT_TRUE(counter.ordered);
}

}  // namespace audio_device_test
}  // namespace kelvo::platform
