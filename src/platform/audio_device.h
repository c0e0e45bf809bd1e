// Audio devices: PortAudio output and input streams with a callback, and a null device that
// calls the same callback from a timer thread at the device's pace when no device opens.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kelvo::platform {

// The host clock is std::chrono::steady_clock; one tick is one nanosecond.
uint64_t hostTicks();
inline constexpr double kNanosPerTick = 1.0;

struct AudioTimestamp {
    bool hostTimeValid = false;
    uint64_t hostTime = 0;  // ticks: for output the callback's entry, for input the capture of the first frame
    bool sampleTimeValid = false;
    double sampleTime = 0;  // frames the stream has passed before this callback
};

// Where a callback's samples go: `count` buffers of `channels` interleaved float channels each.
struct AudioBuffer {
    uint32_t channels = 0;
    uint32_t bytes = 0;
    void* data = nullptr;
};
struct AudioBufferList {
    uint32_t count = 0;
    AudioBuffer* buffers = nullptr;
};

inline constexpr uint32_t kOutputIsSilence = 1u << 4;
inline constexpr int32_t kParamError = -50;

// Called on the device's real-time thread for every buffer; answers a status (0 is success).
using OutputCallback = int32_t (*)(void* context, uint32_t* flags, const AudioTimestamp* timestamp, uint32_t frames,
                                   AudioBufferList* buffers);
// Called on the device's real-time thread with the captured frames, one array per channel.
using InputCallback = void (*)(void* context, const AudioTimestamp* timestamp, uint32_t frames,
                               const float* const* channels, uint32_t channelCount);

// Device ids: 0 none, kNullDevice the null device, otherwise the PortAudio device index + 1.
inline constexpr uint32_t kNullDevice = 0xFFFFFFFFu;

// The default devices; the null device when PortAudio offers none.
uint32_t defaultOutputDevice();
uint32_t defaultInputDevice();
// The device's nominal rate; 0 when it cannot be read.
double nominalRate(uint32_t device);
// The device's name; empty when it cannot be read.
std::string deviceName(uint32_t device);
// The text of a status the stream operations answer.
std::string errorText(int32_t status);

class AudioStream {
public:
    virtual ~AudioStream() = default;
    virtual int32_t start() = 0;
    // Returns only after the last callback has returned.
    virtual int32_t stop() = 0;
    virtual uint32_t device() const = 0;
    // Frames from a callback to the sound leaving (or arriving at) the device, and the buffer size.
    virtual uint32_t latencyFrames() const = 0;
    virtual uint32_t bufferFrames() const = 0;
    // Device channels the stream carries.
    virtual uint32_t channels() const = 0;
};

// Opens a stereo non-interleaved float output at `rate` on the default device, falling back to the
// null device when no device opens. Nothing runs before `start`.
std::unique_ptr<AudioStream> openOutput(double rate, OutputCallback callback, void* context);
// Opens the default input with up to `maxChannels` channels at the device's own rate (`rate` is
// filled in), falling back to the null device.
std::unique_ptr<AudioStream> openInput(uint32_t maxChannels, double& rate, InputCallback callback, void* context);

// The null device, for machines without sound and for tests.
struct NullDeviceSettings {
    double rate = 48000;
    uint32_t inputChannels = 1;
    uint32_t bufferFrames = 512;
    double speed = 1;  // callbacks run this many times faster than real time
    // Fills the captured channels of an input callback; silence when empty. Timer thread.
    std::function<void(float* const* channels, uint32_t channelCount, uint32_t frames, uint64_t position)> input;
};
void setNullDevice(const NullDeviceSettings& settings);
// When on, PortAudio is not asked and every stream opens on the null device.
void useNullDeviceOnly(bool on);

}  // namespace kelvo::platform
