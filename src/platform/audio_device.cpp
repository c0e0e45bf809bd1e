// PortAudio streams and the null device behind the audio host and the microphone recorder.
#include "platform/audio_device.h"

#include "platform/shared_library.h"

#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace kelvo::platform {

namespace {

// The null device's status when its timer thread cannot start (outside PortAudio's range).
constexpr int32_t kNoThread = -1;

// Read on each portAudio() call, so it can be switched while the process runs. Streams already
// open keep their own reference to the API and carry on.
std::atomic<bool> nullOnly{false};
std::mutex nullMutex;
NullDeviceSettings nullSettings;

// Returns a copy made under the lock, so a stream keeps the settings it was created with when
// setNullDevice is called later.
NullDeviceSettings currentNullSettings() {
    std::lock_guard lock(nullMutex);
    return nullSettings;
}

// The list is expanded twice, once for the members of PortAudioApi and once to fill them, so a
// further PortAudio function needs just one new line here.
#define TARVEL_PORTAUDIO_FUNCTIONS(X) \
    X(Pa_Initialize)                  \
    X(Pa_GetErrorText)                \
    X(Pa_GetDefaultOutputDevice)      \
    X(Pa_GetDefaultInputDevice)       \
    X(Pa_GetDeviceInfo)               \
    X(Pa_OpenStream)                  \
    X(Pa_GetStreamInfo)               \
    X(Pa_StartStream)                 \
    X(Pa_StopStream)                  \
    X(Pa_IsStreamStopped)             \
    X(Pa_CloseStream)

struct PortAudioApi {
    TARVEL_PORTAUDIO_FUNCTIONS(TARVEL_LIBRARY_SLOT)
};

void fillPortAudio(PortAudioApi& api) {
    const SharedLibrary library("libportaudio.so.2", "PortAudio", "libportaudio2");
    TARVEL_PORTAUDIO_FUNCTIONS(TARVEL_LIBRARY_RESOLVE)
}

// constinit rules out dynamic initialization, so the table is ready even for code that runs in
// static constructors.
constinit LibraryTable<PortAudioApi> portAudioTable(fillPortAudio);

// PortAudio is loaded and started once per process, on the first device question. Without the
// library every stream opens on the null device, as on a machine without sound. ALSA and JACK
// print their probing to standard error on a machine without sound; that noise is hidden for the
// moment of the probe.
const PortAudioApi* portAudio() {
    // Tested before the static below, so a process that uses only the null device from the start
    // never loads PortAudio here.
    if (nullOnly.load()) return nullptr;
    // Initialization of a local static is thread-safe and happens once. A failure is kept as well:
    // a null result stays for the life of the process and nothing is retried.
    static const PortAudioApi* const ready = []() -> const PortAudioApi* {
        const PortAudioApi* pa = nullptr;
        try {
            pa = &portAudioTable.get();
        } catch (const MissingLibrary&) {
            return nullptr;
        }
        const int saved = ::dup(2);
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // Redirects only when both descriptors are valid; without the saved copy standard error
        // could not be restored after the probe.
        if (saved >= 0 && devNull >= 0) ::dup2(devNull, 2);
        const PaError status = pa->Pa_Initialize();
        if (saved >= 0 && devNull >= 0) ::dup2(saved, 2);
        if (devNull >= 0) ::close(devNull);
        if (saved >= 0) ::close(saved);
        return status == paNoError ? pa : nullptr;
    }();
    return ready;
}

// Device numbers here are PortAudio's index plus one, which leaves 0 free for "no device": device
// 1 is PortAudio's index 0. The result is null for 0, for the null device, without PortAudio, and
// for an index PortAudio does not know.
const PaDeviceInfo* infoOf(uint32_t device) {
    if (device == 0 || device == kNullDevice) return nullptr;
    const PortAudioApi* pa = portAudio();
    return pa ? pa->Pa_GetDeviceInfo(PaDeviceIndex(device - 1)) : nullptr;
}

// The null device: a timer thread that keeps the device's pace with absolute deadlines.
class NullStream final : public AudioStream {
public:
    // Lays the samples out channel after channel. With 512 frames and 2 channels there are 1024
    // floats, the pointers start at 0 and 512, and each buffer holds 2048 bytes. `samples_` must
    // not be resized afterwards, because `pointers_` and `buffers_` point into it.
    NullStream(bool output, double rate, uint32_t channels, OutputCallback out, InputCallback in, void* context)
        : settings_(currentNullSettings()),
          output_(output),
          rate_(rate),
          channels_(channels),
          out_(out),
          in_(in),
          context_(context) {
        // At least one frame, since an empty buffer would make the period zero and the thread
        // spin. bufferFrames() applies the same minimum, and run() relies on the two agreeing.
        const uint32_t frames = std::max<uint32_t>(1, settings_.bufferFrames);
        samples_.assign(std::size_t(frames) * channels_, 0.0f);
        for (uint32_t c = 0; c < channels_; ++c) {
            pointers_.push_back(samples_.data() + std::size_t(c) * frames);
            buffers_.push_back({.channels = 1, .bytes = frames * 4, .data = pointers_.back()});
        }
    }
    // The thread uses the members, and destroying a std::thread that is still joinable ends the
    // process, so it is joined first.
    ~NullStream() override { stop(); }

    int32_t start() override {
        if (thread_.joinable()) return 0;
        // Set before the thread exists; otherwise run() could see false and leave at once.
        running_ = true;
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            running_ = false;
            return kNoThread;
        }
        return 0;
    }
    // Clears the flag and waits for the thread, which may sleep until its next deadline, so this
    // can take about one buffer period. No callback runs after it returns. It must not be called
    // from the callback, as a thread cannot join itself. Repeated calls do nothing, and a later
    // start() counts positions from 0 again.
    int32_t stop() override {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        return 0;
    }
    uint32_t device() const override { return kNullDevice; }
    uint32_t latencyFrames() const override { return 0; }
    uint32_t bufferFrames() const override { return std::max<uint32_t>(1, settings_.bufferFrames); }
    uint32_t channels() const override { return channels_; }

private:
    void run() {
        using Clock = std::chrono::steady_clock;
        const uint32_t frames = bufferFrames();
        const double speed = settings_.speed > 0 ? settings_.speed : 1;
        // The wall-clock length of one buffer: 480 frames at 48000 Hz last 10 ms, or 1 ms at speed
        // 10. A speed of zero or less counts as 1.
        const auto period = std::chrono::duration<double>(frames / rate_ / speed);
        const auto begin = Clock::now();
        uint64_t position = 0;
        for (uint64_t n = 1; running_; ++n) {
            // Each deadline is counted from `begin`, not from the last wake-up, so delays do not
            // add up. After a slow callback the missed deadlines lie in the past and the buffers
            // follow without sleeping until the pace is regained.
            std::this_thread::sleep_until(begin + std::chrono::duration_cast<Clock::duration>(period * double(n)));
            // The flag may have been cleared during the sleep; this spares the callback one more
            // buffer.
            if (!running_) break;
            AudioTimestamp stamp;
            stamp.hostTimeValid = true;
            stamp.sampleTimeValid = true;
            stamp.sampleTime = double(position);
            if (output_) {
                stamp.hostTime = hostTicks();
                // The callback receives the list writable, so the sizes are restored for each
                // buffer.
                for (uint32_t c = 0; c < channels_; ++c) buffers_[c].bytes = frames * 4;
                AudioBufferList list{.count = channels_, .buffers = buffers_.data()};
                uint32_t flags = 0;
                out_(context_, &flags, &stamp, frames, &list);
            } else {
                // Input is stamped with the time its first frame would have been captured, one
                // period ago: 10,000,000 ns for 480 frames at 48000 Hz and speed 1.
                stamp.hostTime = hostTicks() - uint64_t(frames / rate_ * 1e9 / speed);
                // Clears the previous buffer, so without an input function the callback gets
                // silence, and a function that fills only part leaves the rest silent.
                std::fill(samples_.begin(), samples_.end(), 0.0f);
                if (settings_.input) settings_.input(pointers_.data(), channels_, frames, position);
                in_(context_, &stamp, frames, pointers_.data(), channels_);
            }
            position += frames;
        }
    }

    NullDeviceSettings settings_;
    bool output_;
    double rate_;
    uint32_t channels_;
    OutputCallback out_;
    InputCallback in_;
    void* context_;
    std::vector<float> samples_;
    std::vector<float*> pointers_;
    std::vector<AudioBuffer> buffers_;
    // Written by the thread that calls start() and stop(), read by the timer thread.
    std::atomic<bool> running_{false};
    std::thread thread_;
};

// A stream in one direction: the openers set either `out_` or `in_`, and that choice decides the
// parameters, latency and timestamps. open() must succeed before start() or stop() is called.
// PortAudio holds `this` as the callback's user pointer, so the object has to stay at its address.
class PortAudioStream final : public AudioStream {
public:
    PortAudioStream(const PortAudioApi& pa, uint32_t device, double rate, uint32_t channels, OutputCallback out,
                    InputCallback in, void* context)
        : pa_(pa), device_(device), rate_(rate), channels_(channels), out_(out), in_(in), context_(context) {}
    ~PortAudioStream() override {
        // Stopping first ensures that the callback has finished with this object before the stream
        // is closed. A stream that failed to open is null and skipped.
        if (stream_) {
            pa_.Pa_StopStream(stream_);
            pa_.Pa_CloseStream(stream_);
        }
    }

    PaError open() {
        // The openers create a stream only after infoOf has found this device, and the lookup here
        // relies on that.
        const PaDeviceInfo* info = pa_.Pa_GetDeviceInfo(PaDeviceIndex(device_ - 1));
        PaStreamParameters params{};
        params.device = PaDeviceIndex(device_ - 1);
        params.channelCount = int(channels_);
        // Non-interleaved samples make PortAudio pass an array of channel pointers, which is what
        // the casts in callback() expect.
        params.sampleFormat = paFloat32 | paNonInterleaved;
        params.suggestedLatency = out_ ? info->defaultLowOutputLatency : info->defaultLowInputLatency;
        // With the buffer size left to PortAudio, the frame count may differ from one callback to
        // the next; bufferFrames() therefore reports the last one seen.
        const PaError status =
            pa_.Pa_OpenStream(&stream_, in_ ? &params : nullptr, out_ ? &params : nullptr, rate_,
                              paFramesPerBufferUnspecified, paNoFlag, &PortAudioStream::callback, this);
        if (status != paNoError) {
            // Keeps the destructor from closing a stream that never opened.
            stream_ = nullptr;
            return status;
        }
        if (const PaStreamInfo* stream = pa_.Pa_GetStreamInfo(stream_))
            latency_ = uint32_t(std::max(0.0, (out_ ? stream->outputLatency : stream->inputLatency) * rate_));
        return paNoError;
    }

    int32_t start() override { return pa_.Pa_StartStream(stream_); }
    // PortAudio reports an error when a stopped stream is stopped again, so that case returns 0
    // here. An error from the query itself is not 1 and goes on to Pa_StopStream.
    int32_t stop() override { return pa_.Pa_IsStreamStopped(stream_) == 1 ? 0 : pa_.Pa_StopStream(stream_); }
    uint32_t device() const override { return device_; }
    uint32_t latencyFrames() const override { return latency_; }
    // 0 until the first callback. Relaxed order is enough because no other data depends on this
    // number.
    uint32_t bufferFrames() const override { return lastFrames_.load(std::memory_order_relaxed); }
    uint32_t channels() const override { return channels_; }

private:
    // Runs on PortAudio's audio thread, where blocking or allocating can cause dropouts; the
    // buffer list therefore lives on the stack, and user callbacks are under the same limit.
    static int callback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                        PaStreamCallbackFlags, void* user) {
        auto* self = static_cast<PortAudioStream*>(user);
        const uint64_t now = hostTicks();
        self->lastFrames_.store(uint32_t(frames), std::memory_order_relaxed);
        AudioTimestamp stamp;
        stamp.sampleTimeValid = true;
        stamp.sampleTime = double(self->position_);
        stamp.hostTimeValid = true;
        if (self->out_) {
            stamp.hostTime = now;
            // Room for 8 channels; the loop and the list's count both stop there. openOutput asks
            // for 2.
            AudioBuffer buffers[8];
            float* const* channels = static_cast<float* const*>(output);
            for (uint32_t c = 0; c < self->channels_ && c < 8; ++c)
                buffers[c] = {.channels = 1, .bytes = uint32_t(frames * 4), .data = channels[c]};
            AudioBufferList list{.count = std::min<uint32_t>(self->channels_, 8), .buffers = buffers};
            uint32_t flags = 0;
            self->out_(self->context_, &flags, &stamp, uint32_t(frames), &list);
        } else {
            // Uses the capture time PortAudio reports when it is set and lies in the past;
            // otherwise assumes the buffer took its own length to record, such as 10 ms for 480
            // frames at 48000 Hz.
            const double ago = time && time->inputBufferAdcTime > 0 && time->currentTime > time->inputBufferAdcTime
                                   ? time->currentTime - time->inputBufferAdcTime
                                   : double(frames) / self->rate_;
            stamp.hostTime = now - uint64_t(ago * 1e9);
            self->in_(self->context_, &stamp, uint32_t(frames), static_cast<const float* const*>(input),
                      self->channels_);
        }
        // Used only in the callback, so it needs no atomic. It is not reset, so positions continue
        // across a stop and a new start.
        self->position_ += frames;
        return paContinue;
    }

    const PortAudioApi& pa_;
    uint32_t device_;
    double rate_;
    uint32_t channels_;
    OutputCallback out_;
    InputCallback in_;
    void* context_;
    PaStream* stream_ = nullptr;
    uint32_t latency_ = 0;
    uint64_t position_ = 0;
    std::atomic<uint32_t> lastFrames_{0};
};

}  // namespace

// Nanoseconds of the steady clock, which never steps back when the system time is changed. Both
// kinds of stream stamp with it, so their times can be compared.
uint64_t hostTicks() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

uint32_t defaultOutputDevice() {
    const PortAudioApi* pa = portAudio();
    if (!pa) return kNullDevice;
    const PaDeviceIndex index = pa->Pa_GetDefaultOutputDevice();
    return index == paNoDevice ? kNullDevice : uint32_t(index) + 1;
}

uint32_t defaultInputDevice() {
    const PortAudioApi* pa = portAudio();
    if (!pa) return kNullDevice;
    const PaDeviceIndex index = pa->Pa_GetDefaultInputDevice();
    return index == paNoDevice ? kNullDevice : uint32_t(index) + 1;
}

// 0 means the rate is unknown. For the null device the configured value is returned unchecked,
// whereas openInput replaces one that is not positive with 48000.
double nominalRate(uint32_t device) {
    if (device == kNullDevice) return currentNullSettings().rate;
    const PaDeviceInfo* info = infoOf(device);
    return info ? info->defaultSampleRate : 0;
}

std::string deviceName(uint32_t device) {
    if (device == kNullDevice) return "Null device";
    const PaDeviceInfo* info = infoOf(device);
    return info && info->name ? info->name : "";
}

std::string errorText(int32_t status) {
    if (status == kNoThread) return "Cannot start the device thread";
    try {
        // Takes the table directly instead of portAudio(), so an error can still be worded when
        // only the null device is in use or PortAudio failed to initialize.
        return portAudioTable.get().Pa_GetErrorText(PaError(status));
    } catch (const MissingLibrary&) {
        return "Audio device error " + std::to_string(status);
    }
}

// Yields a stream in every case: if there is no stereo output device, or it refuses the rate, the
// null device takes over at the same rate with the same callback. device() on the result tells
// which one it is.
std::unique_ptr<AudioStream> openOutput(double rate, OutputCallback callback, void* context) {
    const uint32_t device = defaultOutputDevice();
    const PortAudioApi* pa = portAudio();
    if (pa && device != kNullDevice && infoOf(device) && infoOf(device)->maxOutputChannels >= 2) {
        auto stream = std::make_unique<PortAudioStream>(*pa, device, rate, 2, callback, nullptr, context);
        if (stream->open() == paNoError) return stream;
    }
    return std::make_unique<NullStream>(true, rate, 2, callback, nullptr, context);
}

// `rate` is purely a result; its incoming value is not read. `maxChannels` must be at least 1, as
// std::clamp needs ordered bounds. A device with 8 inputs and a maximum of 2 is opened with 2
// channels.
std::unique_ptr<AudioStream> openInput(uint32_t maxChannels, double& rate, InputCallback callback, void* context) {
    const uint32_t device = defaultInputDevice();
    const PortAudioApi* pa = portAudio();
    if (const PaDeviceInfo* info = pa && device != kNullDevice ? infoOf(device) : nullptr;
        info && info->maxInputChannels > 0) {
        const double deviceRate = info->defaultSampleRate > 0 ? info->defaultSampleRate : 48000;
        const uint32_t channels = std::clamp<uint32_t>(uint32_t(info->maxInputChannels), 1, maxChannels);
        auto stream = std::make_unique<PortAudioStream>(*pa, device, deviceRate, channels, nullptr, callback, context);
        if (stream->open() == paNoError) {
            // Set only once the device has opened; after a failure the null device's rate is
            // reported instead.
            rate = deviceRate;
            return stream;
        }
    }
    const NullDeviceSettings settings = currentNullSettings();
    rate = settings.rate > 0 ? settings.rate : 48000;
    const uint32_t channels = std::clamp<uint32_t>(settings.inputChannels, 1, maxChannels);
    return std::make_unique<NullStream>(false, rate, channels, nullptr, callback, context);
}

void setNullDevice(const NullDeviceSettings& settings) {
    std::lock_guard lock(nullMutex);
    nullSettings = settings;
}

void useNullDeviceOnly(bool on) { nullOnly = on; }

}  // namespace kelvo::platform
