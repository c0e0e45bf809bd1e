// The output host: device life cycle, the render callback, timings and the speakers ring.
#include "audio/audio_host.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/project.h"
#include "model/validate.h"

namespace kelvo {

namespace {

void zeroAll(platform::AudioBufferList& list) {
    for (uint32_t b = 0; b < list.count; ++b)
        if (list.buffers[b].data) std::memset(list.buffers[b].data, 0, list.buffers[b].bytes);
}

}  // namespace

AudioHost::AudioHost(RendererFactory factory) : factory_(std::move(factory)), nanosPerTick_(platform::kNanosPerTick) {
    // The ring is made here, before any stream of this host can call back, so the render callback
    // never constructs (or allocates) it; commands that play nothing never make it.
    speakers();
}

AudioHost::~AudioHost() { stop(); }

AudioHost::Speakers& AudioHost::speakers() {
    // One ring serves all hosts of the process and outlives each of them.
    static Speakers ring;
    return ring;
}

uint32_t AudioHost::streamLatency(uint32_t, bool) { return 0; }

void AudioHost::closeStream() {
    if (unit_) unit_->stop();
    unit_.reset();
}

void AudioHost::stop() {
    // The stream goes before the engine, because the callback renders through engine_ for as long
    // as the stream runs.
    closeStream();
    engine_.reset();
}

void AudioHost::quiesce() {
    // The stream must stop first: the render below runs on the caller's thread with the same
    // engine and scratch buffers as the callback. Unit and engine both stay, so resume can start
    // them again.
    if (unit_) unit_->stop();
    if (engine_) engine_->render(left_, right_, 0);
}

// False for a headless host, which has an engine but no unit.
bool AudioHost::resume() { return unit_ && engine_ && unit_->start() == 0; }

bool AudioHost::start(const Project& project, std::string& error, bool headless) {
    error.clear();
    std::string message;
    // Checked before stop(), so an invalid Project leaves a running stream and its engine as they
    // are. Later failures leave the host stopped.
    if (!validateProject(project, message)) {
        error = "Invalid project: " + message;
        return false;
    }
    stop();

    if (headless) {
        rate_ = 48000;
        engine_ = factory_(rate_);
        engine_->submitProject(project);
        engine_->render(left_, right_, 0);
        return true;
    }

    device_ = platform::defaultOutputDevice();
    if (device_ == 0) {
        error = "No default audio output device";
        return false;
    }
    double nominal = platform::nominalRate(device_);
    // The negated comparison also catches NaN, and isfinite catches infinity.
    if (!(nominal > 0) || !std::isfinite(nominal)) nominal = 48000;
    // The device's own rate is kept unclamped for deviceChange and the latency. A device at 384000
    // is remembered as such, while the engine and the stream get 192000.
    deviceRate_ = nominal;
    rate_ = std::clamp(nominal, 22050.0, 192000.0);

    unit_ = platform::openOutput(rate_, &AudioHost::callback, this);
    // Frames become nanoseconds at the device's rate: 480 frames at 48000 are 10 ms, or 10,000,000
    // ns.
    speakerLatencyNs_ = int64_t(double(unit_->latencyFrames() + streamLatency(device_, false)) / deviceRate_ * 1e9);

    engine_ = factory_(rate_);
    if (!engine_->submitProject(project)) {
        error = "Cannot submit initial project";
        stop();
        return false;
    }

    // The counters and the timing queue are reset before the unit starts, while its callback is
    // not yet using them.
    callbacks_ = 0;
    overruns_ = 0;
    maxTicks_ = 0;
    lastFrames_ = 0;
    droppedTimings_ = 0;
    timingWrite_ = 0;
    timingRead_ = 0;
    if (const int32_t status = unit_->start(); status != 0) {
        error = "Cannot start audio (" + platform::errorText(status) + ")";
        stop();
        return false;
    }
    return true;
}

int AudioHost::deviceChange() const {
    const uint32_t device = platform::defaultOutputDevice();
    // 2 means another default device, 1 the same device at another rate, 0 no change.
    if (device != device_) return 2;
    double nominal = platform::nominalRate(device);
    // The fallback must equal the one in start; otherwise a device that reports no usable rate
    // would seem changed at each call.
    if (!(nominal > 0) || !std::isfinite(nominal)) nominal = 48000;
    return std::abs(nominal - deviceRate_) > 0.5 ? 1 : 0;
}

std::string AudioHost::deviceName() const {
    const std::string name = platform::deviceName(device_);
    return name.empty() ? "Unavailable" : name;
}

uint32_t AudioHost::latencyFrames() const { return unit_ ? unit_->latencyFrames() : 0; }

uint32_t AudioHost::safetyOffsetFrames() const { return 0; }

uint32_t AudioHost::bufferFrames() const { return unit_ ? unit_->bufferFrames() : 0; }

bool AudioHost::popTiming(Timing& out) {
    const uint32_t read = timingRead_.load(std::memory_order_relaxed);
    // The acquire pairs with the release store in the callback, so an entry is complete before it
    // is read here. Both counters run on without being reset at the end of the ring, and equal
    // counters mean it is empty.
    if (read == timingWrite_.load(std::memory_order_acquire)) return false;
    out = timings_[read & (kTimingCount - 1)];
    // Advanced only after the copy, since this hands the slot back to the callback for reuse.
    timingRead_.store(read + 1, std::memory_order_release);
    return true;
}

void AudioHost::setMuted(bool muted) {
    muted_ = muted;
    // With an open stream the callback fades gain_ towards the new state. Without one nothing
    // would move it, so it is set at once.
    if (!unit_) gain_ = muted ? 0.0f : 1.0f;
}

void AudioHost::applyGain(platform::AudioBufferList& list, uint32_t frames) {
    const float target = muted_.load(std::memory_order_relaxed) ? 0.0f : 1.0f;
    // At rest the samples stay as rendered; the callback silences a fully muted buffer itself and
    // does not come here.
    if (gain_ == target || frames == 0) return;
    // A full fade takes 5 ms: at 48000 that is 240 frames, each moving the gain by 1/240. A fade
    // longer than one buffer continues from gain_ in the next callback.
    const float step = float(1.0 / (rate_ * 0.005));
    float gain = gain_;
    const bool separate = list.count == 2;
    const uint32_t channels = separate ? 1 : list.buffers[0].channels;
    for (uint32_t i = 0; i < frames; ++i) {
        // min and max make the gain land exactly on the target, which the equality test above
        // relies on.
        gain = gain < target ? std::min(target, gain + step) : std::max(target, gain - step);
        for (uint32_t b = 0; b < list.count; ++b) {
            float* data = static_cast<float*>(list.buffers[b].data) + std::size_t(i) * channels;
            for (uint32_t c = 0; c < channels; ++c) data[c] *= gain;
        }
    }
    gain_ = gain;
}

void AudioHost::writeSpeakers(const float* left, const float* right, uint32_t stride, uint32_t frames,
                              int64_t heardNs) {
    if (frames == 0 || !(rate_ > 0)) return;
    Speakers& ring = speakers();
    const uint64_t written = ring.written.load(std::memory_order_relaxed);
    // Both sides are averaged into one channel. The mask wraps the index correctly only while the
    // ring's size is a power of two.
    for (uint32_t i = 0; i < frames; ++i)
        ring.samples[(written + i) & (kSpeakerSamples - 1)] =
            (left[std::size_t(i) * stride] + right[std::size_t(i) * stride]) * 0.5f;
    const uint32_t count = ring.blockCount.load(std::memory_order_relaxed);
    ring.blocks[count & (kSpeakerBlocks - 1)] = {
        .position = written, .frames = frames, .hostNs = heardNs, .rate = rate_};
    // The counters are stored after the samples and the block, so a reader that sees a new count
    // finds its data already written.
    ring.written.store(written + frames);
    ring.blockCount.store(count + 1);
}

int32_t AudioHost::callback(void* context, uint32_t* flags, const platform::AudioTimestamp* timestamp, uint32_t frames,
                            platform::AudioBufferList* list) {
    auto* host = static_cast<AudioHost*>(context);
    // Taken before any other work, so the measured time covers rendering, the fade and the
    // speakers ring.
    const uint64_t entry = platform::hostTicks();
    if (!list) {
        if (flags) *flags |= platform::kOutputIsSilence;
        return 0;
    }
    if (!host->engine_) {
        zeroAll(*list);
        if (flags) *flags |= platform::kOutputIsSilence;
        return 0;
    }

    // Four bytes per float sample: 256 frames need 1024 bytes in each separate buffer, or 2048 in
    // one interleaved stereo buffer. Both layouts are checked for a data pointer and enough room
    // before anything is rendered.
    const std::size_t need = std::size_t(frames) * 4;
    const bool separate = list->count == 2 && list->buffers[0].channels == 1 && list->buffers[1].channels == 1 &&
                          list->buffers[0].data && list->buffers[1].data && list->buffers[0].bytes >= need &&
                          list->buffers[1].bytes >= need;
    const uint32_t interleavedChannels = list->count == 1 ? list->buffers[0].channels : 0;
    const bool interleaved = !separate && interleavedChannels >= 1 && list->buffers[0].data &&
                             list->buffers[0].bytes >= need * interleavedChannels;
    if (!separate && !interleaved) {
        zeroAll(*list);
        if (flags) *flags |= platform::kOutputIsSilence;
        return platform::kParamError;
    }

    if (separate) {
        host->engine_->render(static_cast<float*>(list->buffers[0].data), static_cast<float*>(list->buffers[1].data),
                              frames);
    } else {
        float* out = static_cast<float*>(list->buffers[0].data);
        const uint32_t c = interleavedChannels;
        for (uint32_t at = 0; at < frames;) {
            // The engine renders left and right apart, so interleaved output passes through left_
            // and right_ in pieces of at most kChunkFrames, however many frames the device asks
            // for.
            const uint32_t n = std::min(kChunkFrames, frames - at);
            host->engine_->render(host->left_, host->right_, n);
            for (uint32_t i = 0; i < n; ++i) {
                float* frame = out + std::size_t(at + i) * c;
                // One channel gets the average of both sides; with more than two, the channels
                // after the second are silent.
                if (c == 1) {
                    frame[0] = (host->left_[i] + host->right_[i]) * 0.5f;
                } else {
                    frame[0] = host->left_[i];
                    frame[1] = host->right_[i];
                    for (uint32_t k = 2; k < c; ++k) frame[k] = 0;
                }
            }
            at += n;
        }
    }

    const bool muted = host->muted_.load(std::memory_order_relaxed);
    // The engine has rendered by now even when muted, so only its output is replaced by silence.
    // While gain_ is still above 0, the fade in the other branch goes on.
    if (muted && host->gain_ == 0.0f) {
        zeroAll(*list);
        if (flags) *flags |= platform::kOutputIsSilence;
    } else {
        host->applyGain(*list, frames);
    }

    Speakers& ring = speakers();
    // The ring is filled after the gain, so it holds what the device is given, and only while
    // someone listens and the host time is valid.
    if (ring.listeners.load() >= 1 && timestamp && timestamp->hostTimeValid) {
        const int64_t heard = int64_t(double(timestamp->hostTime) * host->nanosPerTick_) + host->speakerLatencyNs_;
        if (separate) {
            host->writeSpeakers(static_cast<const float*>(list->buffers[0].data),
                                static_cast<const float*>(list->buffers[1].data), 1, frames, heard);
        } else {
            const float* out = static_cast<const float*>(list->buffers[0].data);
            const uint32_t c = interleavedChannels;
            for (uint32_t at = 0; at < frames; at += kChunkFrames) {
                const uint32_t n = std::min(kChunkFrames, frames - at);
                const float* first = out + std::size_t(at) * c;
                // A single channel is passed as both sides, so the average returns the same
                // sample. Each later piece is heard later by its offset: 480 frames at 48000 add
                // 10 ms.
                host->writeSpeakers(first, c == 1 ? first : first + 1, c, n,
                                    heard + int64_t(double(at) / host->rate_ * 1e9));
            }
        }
    }

    const uint64_t elapsed = platform::hostTicks() - entry;
    if (elapsed > host->maxTicks_.load(std::memory_order_relaxed)) host->maxTicks_.store(elapsed);
    // An overrun is a callback that took longer than its frames last: over 10 ms for 480 frames at
    // 48000.
    if (double(frames) / host->rate_ * 1e9 < double(elapsed) * host->nanosPerTick_) host->overruns_ += 1;
    // The number also advances when the timing below is dropped, so a reader can tell a loss from
    // a gap in the sequence.
    const uint64_t sequence = host->callbacks_.fetch_add(1) + 1;
    host->lastFrames_.store(frames);
    const uint32_t write = host->timingWrite_.load(std::memory_order_relaxed);
    // The unsigned difference is the number of unread entries, even after the counters wrap. When
    // the ring is full the new timing is dropped, because overwriting the oldest could change an
    // entry while popTiming copies it.
    if (write - host->timingRead_.load(std::memory_order_acquire) >= kTimingCount) {
        host->droppedTimings_ += 1;
    } else {
        host->timings_[write & (kTimingCount - 1)] = {
            .sequence = sequence,
            .hostNs = uint64_t(double(entry) * host->nanosPerTick_),
            .sampleTime = timestamp && timestamp->sampleTimeValid ? timestamp->sampleTime : -1.0,
            .frames = frames,
            .renderNs = uint64_t(double(elapsed) * host->nanosPerTick_),
        };
        host->timingWrite_.store(write + 1, std::memory_order_release);
    }
    return 0;
}

}  // namespace kelvo
