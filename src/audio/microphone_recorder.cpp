// The microphone recorder: device life cycle, the input callback, the speaker reference, finish.
#include "audio/microphone_recorder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace kelvo {

namespace {

// One setting for the whole process. start copies it into cancel_, so a change takes effect at the
// next start and not during an open recording.
std::atomic<bool> cancelling{true};

// Wraps a stream position into the sample ring with a bitwise and, which needs kSpeakerSamples to
// be a power of two.
constexpr uint32_t kRingMask = AudioHost::kSpeakerSamples - 1;
// Limits how far back positionAt searches. The oldest record it can use lies 1016 behind the
// count, and its final check demands less than 1020, so up to three new blocks may arrive during
// the search.
constexpr uint32_t kUsableBlocks = 1016;

void sleepMillisecond() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// The stream position of what the speakers played at time t; false when the ring cannot tell.
bool positionAt(const AudioHost::Speakers& ring, int64_t t, double& position) {
    const uint32_t count = ring.blockCount.load(std::memory_order_acquire);
    if (count == 0) return false;
    const uint32_t newest = count - 1;
    const uint32_t usable = std::min(count, kUsableBlocks);
    uint32_t used = newest;
    const AudioHost::SpeakerBlock& last = ring.blocks[newest & (AudioHost::kSpeakerBlocks - 1)];
    // At or after the start of the newest block the position is extrapolated at its rate: position
    // 48000 at 48000 Hz, asked 10 ms later, gives 48480.
    if (t >= last.hostNs) {
        position = double(last.position) + last.rate * double(t - last.hostNs) * 1e-9;
    } else {
        bool found = false;
        // Walks back to the first block that starts at or before t. Staying below usable also
        // keeps index from wrapping under zero while few blocks exist.
        for (uint32_t back = 1; back < usable; ++back) {
            const uint32_t index = newest - back;
            const AudioHost::SpeakerBlock& block = ring.blocks[index & (AudioHost::kSpeakerBlocks - 1)];
            if (block.hostNs > t) continue;
            const AudioHost::SpeakerBlock& next = ring.blocks[(index + 1) & (AudioHost::kSpeakerBlocks - 1)];
            position = double(block.position) + block.rate * double(t - block.hostNs) * 1e-9;
            // The measured time between two block starts replaces the nominal rate if the blocks
            // are adjacent and the span is plausible. 480 frames at 48000 Hz should take 10 ms, so
            // 5 to 20 ms is accepted; with a span of 11 ms, a time 5.5 ms in lies 240 frames on,
            // not 264.
            const double span = double(next.hostNs - block.hostNs);
            const double expected = block.rate > 0 ? double(block.frames) / block.rate * 1e9 : 0;
            if (next.position == block.position + block.frames && span >= 0.5 * expected && span <= 2 * expected &&
                span > 0)
                position = double(block.position) + double(t - block.hostNs) * double(block.frames) / span;
            used = index;
            found = true;
            break;
        }
        if (!found) return false;
    }
    // The record may have been overwritten while it was read.
    return ring.blockCount.load(std::memory_order_acquire) - used < 1020;
}

}  // namespace

AudioInput::AudioInput() : nanosPerTick_(platform::kNanosPerTick) {}

AudioInput::~AudioInput() { stop(); }

void AudioInput::requestAccess(const std::function<void(bool)>& answer) { answer(true); }

void AudioInput::setCancelSpeakers(bool on) { cancelling = on; }

bool AudioInput::cancelSpeakers() { return cancelling.load(); }

// listening_ pairs each count added in start with exactly one removal, so calling this twice does
// no harm.
void AudioInput::release() {
    if (listening_) {
        AudioHost::speakers().listeners.fetch_sub(1);
        listening_ = false;
    }
}

// The stream is stopped before it is destroyed and before the state is reset. The echo canceller
// is kept for the next start.
void AudioInput::stop() {
    if (unit_) unit_->stop();
    unit_.reset();
    release();
    state_.store(Idle);
}

bool AudioInput::start(std::string& error, double seconds) {
    stop();
    error.clear();
    if (platform::defaultInputDevice() == 0) {
        error = "No audio input device";
        return false;
    }
    double rate = 0;
    auto unit = platform::openInput(kMaxChannels, rate, &AudioInput::callback, this);
    // A rate that is not positive would break the divisions below, so 48000 stands in for it.
    rate_ = rate > 0 ? rate : 48000;
    channels_ = std::clamp<uint32_t>(unit->channels(), 1, kMaxChannels);

    // A non-finite length would reach the integer conversion; it gets the shortest take.
    const double takeSeconds = std::isfinite(seconds) ? std::clamp(seconds, 1.0, 120.0) : 1.0;
    // The whole take is allocated here because the callback must not allocate. 1.5 s at 44100 Hz
    // gives 66150 samples.
    buffer_.assign(std::size_t(std::ceil(takeSeconds * rate_)), 0.0f);
    latency_ = double(unit->latencyFrames() + unit->bufferFrames()) / rate_;
    // Holds the last 50 ms, 2400 samples at 48000 Hz, so a triggered take includes the onset
    // before the threshold was reached.
    preroll_.assign(std::size_t(rate_ * 0.05), 0.0f);
    prerollAt_ = 0;
    state_ = Idle;
    frames_ = 0;
    peak_ = 0;
    clippedAt_ = 0;
    callbacks_ = 0;
    heard_ = 0;
    drainTo_ = 0;
    mono_.assign(kMaxFrames, 0.0f);

    cancel_ = cancelSpeakers();
    if (cancel_) {
        // A canceller built for the same rate is restarted; another rate needs a new one.
        if (echo_ && echo_->config().rate == rate_) {
            echo_->restart();
        } else {
            echo_ = std::make_unique<dsp::EchoCanceller>(
                dsp::EchoCanceller::Config{.rate = rate_, .tail = 0.25, .delay = 0.02, .level = -12});
        }
        speaker_.assign(kMaxFrames, 0.0f);
        latency_ += double(echo_->latency()) / rate_;
        // process subtracts this from the capture time to find the moment whose speaker sound
        // belongs to the input samples.
        heardLatencyNs_ =
            int64_t(double(unit->latencyFrames() + AudioHost::streamLatency(unit->device(), true)) / rate_ * 1e9);
        AudioHost::speakers().listeners.fetch_add(1);
        listening_ = true;
    }

    // process ignores buffers while unit_ is null, so the stream is stored before it is started.
    // All buffers were sized above, before the first callback can come.
    unit_ = std::move(unit);
    if (const int32_t status = unit_->start(); status != 0) {
        error = "Cannot start the input (" + platform::errorText(status) + ")";
        // Undoes what start has done so far, including the listener count, so open() is false
        // again.
        unit_.reset();
        release();
        state_ = Idle;
        return false;
    }
    return true;
}

void AudioInput::arm(float thresholdDb) {
    threshold_ = thresholdDb;
    frames_ = 0;
    drainTo_ = 0;
    // This store comes last and releases, so a callback that sees the new state also sees the new
    // threshold and the zeroed counters. Recording at once takes no pre-roll; that is copied only
    // on leaving Armed.
    state_.store(thresholdDb <= -90 ? Recording : Armed, std::memory_order_release);
}

void AudioInput::cancel() { state_.store(Idle); }

std::vector<float> AudioInput::finish() {
    if (cancel_ && unit_ && state_.load() == Recording) {
        // The canceller's output lags its input, so the end of the take is still inside it. The
        // callback records up to this point plus that lag and then sets Done. Zero means no
        // request, hence at least 1.
        drainTo_.store(std::max<uint64_t>(heard_.load(), 1), std::memory_order_release);
        // Bounded to 300 sleeps, so a device that has stopped delivering cannot hang the caller;
        // the take then ends with what has arrived.
        for (int i = 0; i < 300 && unit_ && state_.load() == Recording; ++i) sleepMillisecond();
    }
    const uint32_t old = state_.exchange(Idle);
    // From Idle or Armed there is no take, and the result is empty.
    if (old != Recording && old != Done) return {};
    // A callback that began before the exchange may still append; wait for it to return. One that
    // begins after it sees Idle and leaves the take alone.
    while (inCallback_.load()) sleepMillisecond();
    return std::vector<float>(buffer_.begin(), buffer_.begin() + std::min<std::size_t>(frames_.load(), buffer_.size()));
}

float AudioInput::peakDb() const {
    const float peak = peak_.load();
    // The floor fits the limit, as 1e-5 is exactly -100 dB, and it keeps a zero peak out of the
    // logarithm. A peak of 0.5 gives about -6 dB.
    return peak > 1e-5f ? 20 * std::log10(peak) : -100.0f;
}

bool AudioInput::clipping() const {
    const uint64_t at = clippedAt_.load();
    // Callback numbers start at 1, so 0 means nothing has clipped since start. At 48000 Hz the
    // limit is 187 callbacks, about one second with 256 frames in each.
    return at != 0 && callbacks_.load() - at < uint64_t(rate_ * 0.00390625);
}

void AudioInput::callback(void* context, const platform::AudioTimestamp* timestamp, uint32_t frames,
                          const float* const* channels, uint32_t channelCount) {
    auto* self = static_cast<AudioInput*>(context);
    self->inCallback_.store(true);
    self->process(timestamp, frames, channels, channelCount);
    self->inCallback_.store(false);
}

void AudioInput::process(const platform::AudioTimestamp* timestamp, uint32_t n, const float* const* channels,
                         uint32_t count) {
    // mono_ and speaker_ hold kMaxFrames samples, so a larger buffer is dropped whole.
    if (n > kMaxFrames || !unit_ || !channels || count == 0) return;
    const uint64_t callback = callbacks_.fetch_add(1) + 1;
    // The held peak halves every 0.15 s, whatever the buffer size: 480 frames at 48000 Hz multiply
    // it by about 0.955.
    const float decay = std::exp2(float(n / (rate_ * -0.15)));

    const uint32_t used = std::min(count, channels_);
    const float scale = 1.0f / float(used);
    bool clipped = false;
    for (uint32_t i = 0; i < n; ++i) {
        float sum = 0;
        for (uint32_t c = 0; c < used; ++c) sum += channels[c][i];
        // Channels are averaged, not summed, so the mix cannot exceed the loudest one. Clipping is
        // tested here, before the canceller changes the signal.
        mono_[i] = scale * sum;
        if (std::abs(mono_[i]) >= 0.999f) clipped = true;
    }

    uint64_t drainPoint = UINT64_MAX;
    if (cancel_) {
        // The time of the buffer's first sample. Without a valid timestamp it is estimated as now
        // less the buffer's length, 10 ms for 480 frames at 48000 Hz.
        const double capture = timestamp && timestamp->hostTimeValid
                                   ? double(timestamp->hostTime) * nanosPerTick_
                                   : double(platform::hostTicks()) * nanosPerTick_ - n / rate_ * 1e9;
        // The result can be ignored, because whatever cannot be read stays zero and the canceller
        // is given silence there.
        readSpeakers(AudioHost::speakers(), int64_t(capture) - heardLatencyNs_, speaker_.data(), n, rate_);
        echo_->process(mono_.data(), speaker_.data(), mono_.data(), n);
        const uint64_t drainTo = drainTo_.load(std::memory_order_acquire);
        if (drainTo != 0) drainPoint = drainTo + echo_->latency();
    }
    // The count of samples before this buffer, so base + i numbers each sample on the same scale
    // as drainTo_.
    const uint64_t base = heard_.load(std::memory_order_relaxed);
    heard_.store(base + n);

    // Converts decibels to amplitude, -20 dB to 0.1, once per buffer.
    const float threshold = std::pow(10.0f, threshold_.load() / 20);
    uint32_t state = state_.load(std::memory_order_acquire);
    uint32_t length = frames_.load(std::memory_order_relaxed);
    const uint32_t size = uint32_t(buffer_.size());
    const uint32_t prerollSize = uint32_t(preroll_.size());
    float held = decay * peak_.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < n; ++i) {
        const float u = mono_[i];
        const float level = std::abs(u);
        held = std::max(held, level);
        bool recorded = false;
        if (state == Armed && level >= threshold) {
            const uint32_t copy = std::min(size, prerollSize);
            // prerollAt_ is the next slot to be overwritten and so the oldest sample. Copying from
            // there puts the ring in time order: with four slots and prerollAt_ 2, the order is 2,
            // 3, 0, 1.
            for (uint32_t k = 0; k < copy; ++k) buffer_[k] = preroll_[(prerollAt_ + k) % prerollSize];
            length = copy;
            uint32_t expected = Armed;
            // Another thread may have cancelled or finished since the state was read. The exchange
            // then fails, expected receives the actual state, and that state is kept.
            if (state_.compare_exchange_strong(expected, Recording) || expected == Recording) {
                state = Recording;
            } else {
                state = expected;
            }
        }
        // Not an else branch: the sample that crossed the threshold goes on to here and follows
        // the pre-roll into the take.
        if (state == Recording) {
            if (base + i >= drainPoint) {
                uint32_t expected = Recording;
                state_.compare_exchange_strong(expected, Done);
                state = expected == Recording ? uint32_t(Done) : expected;
            } else if (length < size) {
                buffer_[length++] = u;
                recorded = true;
            } else {
                uint32_t expected = Recording;
                state_.compare_exchange_strong(expected, Done);
                state = expected == Recording ? uint32_t(Done) : expected;
                continue;  // the sample past a full take is dropped
            }
        }
        // Samples that did not enter the take keep the pre-roll current for the next arm.
        if (!recorded && prerollSize > 0) {
            preroll_[prerollAt_] = u;
            prerollAt_ = prerollAt_ + 1 == prerollSize ? 0 : prerollAt_ + 1;
        }
    }
    // Releases the length after the samples are written, so a reader of frames() finds them all in
    // place. In other states the counter is left alone.
    if (state == Recording || state == Done) frames_.store(length, std::memory_order_release);
    peak_.store(held);
    if (clipped) clippedAt_.store(callback);
}

bool AudioInput::readSpeakers(const AudioHost::Speakers& ring, int64_t t0, float* out, uint32_t n, double rate) {
    std::fill(out, out + n, 0.0f);
    if (n == 0 || !(rate > 0)) return false;
    const int64_t t1 = t0 + int64_t(std::llround(double(n) * 1e9 / rate));
    double e = 0, m = 0;
    // Positions are looked up at both ends only and spaced evenly between, which also converts the
    // rate: speakers at 44100 Hz and input at 48000 Hz give a step of 0.91875.
    if (!positionAt(ring, t0, e) || !positionAt(ring, t1, m)) return false;
    const uint64_t w = ring.written.load(std::memory_order_acquire);
    const double low = w < 126977 ? 1.0 : double(w - 126976);
    const double step = (m - e) / n;
    bool any = false;
    for (uint32_t i = 0; i < n; ++i) {
        const double p = e + step * i;
        // Interpolation reads one sample before p and two after, so p must lie at least 1 in and 2
        // short of the write position. The negated comparisons also reject NaN.
        if (!(p >= low) || !(p + 2 < double(w))) continue;
        const double k = std::floor(p);
        const float x = float(p - k);
        const uint64_t at = uint64_t(k);
        const float a = ring.samples[(at - 1) & kRingMask], b = ring.samples[at & kRingMask];
        const float c = ring.samples[(at + 1) & kRingMask], d = ring.samples[(at + 2) & kRingMask];
        // A Catmull-Rom cubic through four neighbours: x = 0 gives b and x = 1 gives c, so the
        // curve runs on smoothly from one sample to the next.
        out[i] =
            b + x * ((c - a) * 0.5f + x * ((a - 2.5f * b + 2 * c - d * 0.5f) + x * (1.5f * (b - c) + (d - a) * 0.5f)));
        any = true;
    }
    // The speakers go on writing during the loop, so the position is read again and output taken
    // from samples overwritten meanwhile is silenced. The margin of 2 covers the neighbour before
    // p.
    const uint64_t after = ring.written.load(std::memory_order_acquire);
    if (after > w) {
        const double overwritten =
            after > AudioHost::kSpeakerSamples ? double(after - AudioHost::kSpeakerSamples + 2) : 0;
        for (uint32_t i = 0; i < n; ++i)
            if (e + step * i < overwritten) out[i] = 0;
    }
    return any;
}

}  // namespace kelvo
