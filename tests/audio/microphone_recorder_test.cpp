// Microphone recorder on the null input device: take sizes, the trigger and pre-roll, meters,
// channel mixing, finish, and the speaker reference.
#include "audio/microphone_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace kelvo {
namespace microphone_recorder_test {

using Signal = std::function<float(uint32_t channel, uint64_t position)>;

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::useNullDeviceOnly(true);
        AudioInput::setCancelSpeakers(false);
    }
    void TearDown() override {
        recorder.reset();
        platform::useNullDeviceOnly(false);
        platform::setNullDevice({});
        AudioInput::setCancelSpeakers(true);
    }
    // The null input plays `signal`, `speed` times faster than real time.
    void useInput(Signal signal, uint32_t channels = 1, double speed = 20) {
        auto delivered = delivered_;
        platform::setNullDevice(
            {.rate = 48000,
             .inputChannels = channels,
             .bufferFrames = 512,
             .speed = speed,
             .input = [signal, delivered](float* const* out, uint32_t count, uint32_t frames, uint64_t position) {
                 for (uint32_t c = 0; c < count; ++c)
                     for (uint32_t i = 0; i < frames; ++i) out[c][i] = signal(c, position + i);
                 delivered->store(position + frames);
             }});
    }
    bool waitFor(const std::function<bool()>& done, double seconds = 5) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void start(double seconds) {
        std::string error;
        ASSERT_TRUE(recorder->start(error, seconds)) << error;
    }

    std::unique_ptr<AudioInput> recorder = std::make_unique<AudioInput>();
    std::shared_ptr<std::atomic<uint64_t>> delivered_ = std::make_shared<std::atomic<uint64_t>>(0);
};

TEST_F(RecorderTest, PermissionIsGrantedAtOnce) {
    int answers = 0;
    AudioInput::requestAccess([&](bool granted) {
        EXPECT_TRUE(granted);
        ++answers;
    });
    EXPECT_EQ(answers, 1);
}

TEST_F(RecorderTest, TakeLengthIsClampedToOneToOneHundredTwentySeconds) {
    useInput([](uint32_t, uint64_t) { return 0.0f; });
    struct Case {
        double seconds;
        std::size_t frames;
    } cases[] = {{0.3, 48000}, {500, 5760000}, {2.5, 120000}, {NAN, 48000}, {-4, 48000}};
    for (const Case& c : cases) {
        start(c.seconds);
        EXPECT_EQ(recorder->takeCapacity(), c.frames) << c.seconds;
        EXPECT_EQ(recorder->rate(), 48000.0);
    }
}

TEST_F(RecorderTest, ArmAtMinusNinetyRecordsAtOnceWithoutPreroll) {
    useInput([](uint32_t, uint64_t) { return 0.01f; });
    start(1);
    recorder->arm(-90);
    EXPECT_EQ(recorder->state(), AudioInput::Recording);
    ASSERT_TRUE(waitFor([&] { return recorder->frames() >= 4096; }));
    const std::vector<float> take = recorder->finish();
    ASSERT_GE(take.size(), 4096u);
    for (float x : take) ASSERT_EQ(x, 0.01f);
    EXPECT_EQ(recorder->state(), AudioInput::Idle);
}

// The take begins with the 2400 samples before the triggering one, then that sample.
TEST_F(RecorderTest, LevelTriggerStartsWithThePreroll) {
    const uint64_t trigger = 30000;
    useInput([trigger](uint32_t, uint64_t p) { return p < trigger ? 0.001f * float(p % 7) : 0.5f; });
    start(1);
    recorder->arm(-20);
    EXPECT_EQ(recorder->state(), AudioInput::Armed);
    EXPECT_EQ(recorder->frames(), 0u);
    ASSERT_TRUE(waitFor([&] { return recorder->frames() > 3000; }));
    const std::vector<float> take = recorder->finish();
    ASSERT_GT(take.size(), 2401u);
    for (uint32_t i = 0; i < 2400; ++i) ASSERT_EQ(take[i], 0.001f * float((trigger - 2400 + i) % 7)) << i;
    EXPECT_EQ(take[2400], 0.5f);
}

TEST_F(RecorderTest, FullTakeIsDoneAndFinishReturnsItsLength) {
    useInput([](uint32_t, uint64_t p) { return float(p % 100) / 1000; });
    start(1);
    recorder->arm(-90);
    ASSERT_TRUE(waitFor([&] { return recorder->state() == AudioInput::Done; }));
    EXPECT_EQ(recorder->frames(), 48000u);
    const std::vector<float> take = recorder->finish();
    EXPECT_EQ(take.size(), 48000u);
    // Consecutive input: nothing lost or doubled inside the take.
    for (std::size_t i = 1; i < take.size(); ++i)
        ASSERT_NEAR(take[i], std::fmod(take[i - 1] * 1000 + 1, 100.0f) / 1000, 1e-6) << i;
}

// finish copies only after the callback that may still be appending has returned: every take,
// ended at any moment, is whole consecutive input.
TEST_F(RecorderTest, FinishNeverCopiesATakeBeingWritten) {
    useInput([](uint32_t, uint64_t p) { return float(p % 1000); }, 1, 50);
    start(2);
    for (int take = 0; take < 20; ++take) {
        recorder->arm(-90);
        std::this_thread::sleep_for(std::chrono::microseconds(1500 + 700 * take));
        const std::vector<float> samples = recorder->finish();
        for (std::size_t i = 1; i < samples.size(); ++i)
            ASSERT_EQ(samples[i], std::fmod(samples[i - 1] + 1, 1000.0f)) << "take " << take << " at " << i;
    }
}

TEST_F(RecorderTest, FinishWhileArmedOrCancelledIsEmpty) {
    useInput([](uint32_t, uint64_t) { return 0.0f; });
    start(1);
    recorder->arm(-20);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(recorder->finish().empty());
    EXPECT_EQ(recorder->state(), AudioInput::Idle);
    recorder->arm(-89.9f);
    EXPECT_EQ(recorder->state(), AudioInput::Armed);
    recorder->arm(-90);
    recorder->cancel();
    EXPECT_TRUE(recorder->finish().empty());
}

TEST_F(RecorderTest, ChannelsAreAveragedUpToEight) {
    struct Case {
        uint32_t channels;
        float expected;
    } cases[] = {{2, 0.3f}, {9, 0.1f}};
    for (const Case& c : cases) {
        useInput(
            [c](uint32_t channel, uint64_t) {
                if (c.channels == 2) return channel == 0 ? 0.2f : 0.4f;
                return channel == 8 ? 100.0f : 0.1f;
            },
            c.channels);
        start(1);
        EXPECT_EQ(recorder->channels(), std::min(c.channels, 8u));
        recorder->arm(-90);
        ASSERT_TRUE(waitFor([&] { return recorder->frames() >= 1024; }));
        const std::vector<float> take = recorder->finish();
        for (float x : take) ASSERT_NEAR(x, c.expected, 1e-6);
    }
}

TEST_F(RecorderTest, PeakMeterAndClipping) {
    std::atomic<bool> loud{false};
    useInput([&loud](uint32_t, uint64_t) { return loud ? 1.0f : 0.0f; });
    start(1);
    ASSERT_TRUE(waitFor([&] { return *delivered_ > 5000; }));
    EXPECT_EQ(recorder->peakDb(), -100.0f);
    EXPECT_FALSE(recorder->clipping());
    loud = true;
    ASSERT_TRUE(waitFor([&] { return recorder->clipping(); }));
    EXPECT_NEAR(recorder->peakDb(), 0.0f, 0.01);
    loud = false;
    // 48000 / 256 = 187 callbacks later the clip light goes out; the peak falls by half every 0.15 s.
    ASSERT_TRUE(waitFor([&] { return !recorder->clipping(); }));
    EXPECT_LT(recorder->peakDb(), -20.0f);
}

// With cancelling on, recording goes on until the canceller's output has caught up with everything
// heard before finish: the take ends with the last sample delivered before it.
TEST_F(RecorderTest, CancellingTakeDrainsThroughTheCancellerLatency) {
    AudioInput::setCancelSpeakers(true);
    useInput([](uint32_t, uint64_t p) { return float(p % 8192) / 16384; }, 1, 4);
    start(10);
    EXPECT_NEAR(recorder->latency(), 1471.0 / 48000 + 512.0 / 48000, 1e-9);
    recorder->arm(-90);
    ASSERT_TRUE(waitFor([&] { return recorder->frames() > 20000; }));
    const uint64_t before = *delivered_;
    const std::vector<float> take = recorder->finish();
    ASSERT_GT(take.size(), 20000u);
    const auto last = uint64_t(std::lround(take.back() * 16384));
    // The take ends with the input sample just before the drain point, which is the stream count
    // at finish: a whole number of 512-frame device buffers. Without the drain it would end
    // 1471 samples earlier, off that grid.
    EXPECT_EQ((last + 1) % 512, 0u) << "last " << last;
    const uint64_t distance = (last + 1 + 8192 - before % 8192) % 8192;
    EXPECT_TRUE(distance <= 2048 || distance >= 8192 - 2048) << "last " << last << " before " << before;
    EXPECT_EQ(AudioHost::speakers().listeners, 1);
    recorder->stop();
    EXPECT_EQ(AudioHost::speakers().listeners, 0);
}

// The speaker reference follows the blocks' heard times, interpolated between samples.
TEST(ReadSpeakers, MapsTimesOntoTheStream) {
    auto ring = std::make_unique<AudioHost::Speakers>();
    float out[64];
    EXPECT_FALSE(AudioInput::readSpeakers(*ring, 0, out, 64, 48000));
    // Three blocks of 480 samples heard at 1 s, 1.01 s and 1.02 s; sample k holds k / 10000.
    for (uint32_t k = 0; k < 1440; ++k) ring->samples[k] = float(k) / 10000;
    for (uint32_t b = 0; b < 3; ++b)
        ring->blocks[b] = {
            .position = 480u * b, .frames = 480, .hostNs = 1'000'000'000 + 10'000'000ll * b, .rate = 48000};
    ring->written = 1440;
    ring->blockCount = 3;

    // 2.5 samples into the second block.
    const int64_t t0 = 1'010'000'000 + int64_t(2.5 / 48000 * 1e9);
    ASSERT_TRUE(AudioInput::readSpeakers(*ring, t0, out, 64, 48000));
    for (int i = 0; i < 64; ++i) EXPECT_NEAR(out[i], (480 + 2.5 + i) / 10000, 1e-5) << i;

    // Before every block, or too close to the newest sample: silence.
    EXPECT_FALSE(AudioInput::readSpeakers(*ring, 900'000'000, out, 64, 48000));
    ASSERT_TRUE(AudioInput::readSpeakers(*ring, 1'020'000'000 + int64_t(470 / 48000.0 * 1e9), out, 64, 48000));
    EXPECT_NEAR(out[0], 1430.0f / 10000, 1e-4);
    EXPECT_EQ(out[20], 0.0f);
}

}  // namespace microphone_recorder_test
}  // namespace kelvo
