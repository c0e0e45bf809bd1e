// The output host: plays the renderer on the default output device, records callback timings and
// fills the process-wide speakers ring that the microphone recorder cancels.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "engine/audio_renderer.h"
#include "platform/audio_device.h"

namespace kelvo {

struct Project;

// Makes the renderer for a sample rate (the engine: `std::make_unique<Engine>(rate)`).
using RendererFactory = std::function<std::unique_ptr<AudioRenderer>(double rate)>;

class AudioHost {
public:
    struct Timing {
        uint64_t sequence = 0;   // callbacks_ after this callback counted itself; the first is 1
        uint64_t hostNs = 0;     // host time at callback entry
        double sampleTime = -1;  // the device timestamp's sample time; -1 when it carries none
        uint32_t frames = 0;     // frames asked for
        uint64_t renderNs = 0;   // time spent in the callback up to the record
    };

    struct SpeakerBlock {
        uint64_t position = 0;  // stream position of the block's first sample
        uint32_t frames = 0;
        int64_t hostNs = 0;  // host time at which the block's first sample is heard
        double rate = 0;
    };

    static constexpr uint32_t kSpeakerSamples = 131072;
    static constexpr uint32_t kSpeakerBlocks = 1024;

    // One process-wide mono copy of what the speakers played. One writer (the render callback),
    // any number of readers; writes go samples, record, `written`, `blockCount`.
    struct Speakers {
        struct Arrays {
            float samples[kSpeakerSamples];
            SpeakerBlock blocks[kSpeakerBlocks];
        };
        struct Free {
            void operator()(Arrays* p) const { std::free(p); }
        };
        // One calloc for both: a block that large comes from the kernel already zero, so making
        // the ring before main touches none of its pages.
        std::unique_ptr<Arrays, Free> arrays;
        float* samples;        // sample k of the stream at k & 0x1FFFF
        SpeakerBlock* blocks;  // block k at k & (kSpeakerBlocks - 1)
        alignas(64) std::atomic<uint64_t> written{0};
        alignas(64) std::atomic<uint32_t> blockCount{0};
        // Recorders reading the ring; the callback writes it only while this is at least 1.
        alignas(64) std::atomic<int32_t> listeners{0};
        Speakers() : arrays(static_cast<Arrays*>(std::calloc(1, sizeof(Arrays)))) {
            if (!arrays) throw std::bad_alloc();
            samples = arrays->samples;
            blocks = arrays->blocks;
        }
    };

    static constexpr uint32_t kTimingCount = 2048;
    static constexpr uint32_t kChunkFrames = 2048;

    explicit AudioHost(RendererFactory factory);
    ~AudioHost();
    AudioHost(const AudioHost&) = delete;
    AudioHost& operator=(const AudioHost&) = delete;

    // (Re)starts audio for the Project. On failure: false with `error`, no stream and no renderer,
    // except that an invalid Project leaves the running audio untouched. Main thread.
    bool start(const Project& project, std::string& error, bool headless);
    void stop();
    // Stops the device (without closing it) and lets the renderer take its waiting commands.
    void quiesce();
    // Starts a quiesced device again; the renderer keeps everything it holds. False without a
    // device or when it does not start.
    bool resume();
    // A device is open, running or quiesced.
    bool hasOutput() const { return unit_ != nullptr; }

    // 2 when the default output device changed, 1 when its rate changed, else 0.
    int deviceChange() const;
    std::string deviceName() const;
    uint32_t latencyFrames() const;
    uint32_t safetyOffsetFrames() const;
    uint32_t bufferFrames() const;
    bool popTiming(Timing& out);

    // The output switch. While no device is open the gain jumps, so the next start needs no ramp.
    void setMuted(bool muted);
    bool muted() const { return muted_.load(); }

    AudioRenderer* engine() const { return engine_.get(); }
    double rate() const { return rate_; }
    double deviceRate() const { return deviceRate_; }
    int64_t speakerLatencyNs() const { return speakerLatencyNs_; }
    uint64_t callbacks() const { return callbacks_.load(); }
    uint64_t overruns() const { return overruns_.load(); }
    uint64_t maxTicks() const { return maxTicks_.load(); }
    uint64_t droppedTimings() const { return droppedTimings_.load(); }
    uint32_t lastFrames() const { return lastFrames_.load(); }

    static Speakers& speakers();
    // Latency of the device's first stream in the scope; PortAudio reports one latency per open
    // stream (latencyFrames), so this part is 0 here.
    static uint32_t streamLatency(uint32_t device, bool input);
    // The render callback. Render thread; never blocks or allocates.
    static int32_t callback(void* context, uint32_t* flags, const platform::AudioTimestamp* timestamp, uint32_t frames,
                            platform::AudioBufferList* buffers);

private:
    void applyGain(platform::AudioBufferList& list, uint32_t frames);
    void writeSpeakers(const float* left, const float* right, uint32_t leftStride, uint32_t frames, int64_t heardNs);
    void closeStream();

    RendererFactory factory_;
    std::unique_ptr<platform::AudioStream> unit_;
    std::atomic<bool> muted_{false};
    float gain_ = 1;  // 0..1; owned by the render callback while a stream exists
    uint32_t device_ = 0;
    std::unique_ptr<AudioRenderer> engine_;
    double rate_ = 48000;
    double deviceRate_ = 48000;
    double nanosPerTick_;
    int64_t speakerLatencyNs_ = 0;
    float left_[kChunkFrames] = {};
    float right_[kChunkFrames] = {};
    Timing timings_[kTimingCount];
    alignas(64) std::atomic<uint32_t> timingWrite_{0};
    alignas(64) std::atomic<uint32_t> timingRead_{0};
    alignas(64) std::atomic<uint64_t> callbacks_{0};
    std::atomic<uint64_t> overruns_{0};
    std::atomic<uint64_t> maxTicks_{0};
    std::atomic<uint64_t> droppedTimings_{0};
    std::atomic<uint32_t> lastFrames_{0};
};

}  // namespace kelvo
