// Reading audio files into the 48 kHz buffer, resampling, shifting, mixing and the wet share.
#include "analysis/audio.h"

#include <fcntl.h>
#include <immintrin.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "analysis/vector_lanes.h"
#include "platform/audio_codec.h"

namespace kelvo::analysis {

std::vector<float> monoMix(const Audio& audio) {
    std::vector<float> mono(audio.left.size());
    const bool stereo = audio.right.size() == audio.left.size();
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = stereo ? (audio.left[i] + audio.right[i]) * 0.5f : audio.left[i];
    return mono;
}
namespace {

// Four outputs' eight lanes in one 256-bit register each: the same products and sums, lane by
// lane and in the same order, as the two 128-bit halves make them.
[[gnu::target("avx")]] void groupLanesWide(const float* const* w, const float* const* x, std::size_t width,
                                           __m128* low, __m128* high) {
    __m256 lanes[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
    for (std::size_t t = 0; t < width; t += 8)
        for (std::size_t g = 0; g < 4; ++g)
            lanes[g] = _mm256_add_ps(lanes[g], _mm256_mul_ps(_mm256_loadu_ps(w[g] + t), _mm256_loadu_ps(x[g] + t)));
    for (std::size_t g = 0; g < 4; ++g) {
        low[g] = _mm256_castps256_ps128(lanes[g]);
        high[g] = _mm256_extractf128_ps(lanes[g], 1);
    }
}

// Windowed-sinc conversion of one channel fed in pieces. Output i is centred on input
// i x from / to; with the rates reduced to up / down the phase repeats every `up` outputs, so a
// table holds every weight (44.1 -> 48 kHz: 160 phases of 49 taps). Rates whose period is too
// long for a table compute the weights per tap. Each output is divided by the sum of the weights
// of the inputs it reaches, so the edges keep unity gain.
class ChannelResampler {
public:
    ChannelResampler(int fromRate, int toRate, std::size_t inputLength) : n_(inputLength) {
        const double r = static_cast<double>(toRate) / fromRate;
        outputs_ = static_cast<std::size_t>(std::round(r * static_cast<double>(n_)));
        const long long g = std::gcd(static_cast<long long>(fromRate), static_cast<long long>(toRate));
        up_ = toRate / g;
        down_ = fromRate / g;
        const double c = std::min(r, 1.0);
        h_ = 24.0 / c;
        k_ = 0.94 * c;
        tMin_ = static_cast<long long>(std::ceil(-h_));
        tMax_ = static_cast<long long>(std::floor(static_cast<double>(up_ - 1) / static_cast<double>(up_) + h_));
        width_ = static_cast<std::size_t>(tMax_ - tMin_ + 1 + kLanes - 1) / kLanes * kLanes;
        if (up_ <= kMaxPhases) {
            table_.assign(static_cast<std::size_t>(up_) * width_, 0.0f);
            sums_.assign(static_cast<std::size_t>(up_), 0.0);
            for (long long phase = 0; phase < up_; ++phase) {
                const double frac = static_cast<double>(phase) / static_cast<double>(up_);
                const auto [lo, hi] = tapRange(frac);
                for (long long t = lo; t <= hi; ++t) {
                    const double w = weight(static_cast<double>(t) - frac);
                    table_[static_cast<std::size_t>(phase) * width_ + static_cast<std::size_t>(t - tMin_)] =
                        static_cast<float>(w);
                    sums_[static_cast<std::size_t>(phase)] += static_cast<float>(w);
                }
            }
        }
    }

    std::size_t outputLength() const { return outputs_; }

    void push(const float* x, std::size_t count) {
        in_.insert(in_.end(), x, x + count);
        received_ += count;
    }

    // Outputs whose inputs are all in, at most `most`.
    std::size_t pull(float* out, std::size_t most) {
        const std::size_t made = std::min(most, ready());
        fill(next_, made, out);
        next_ += made;
        // Inputs before the next output's first tap are no longer needed.
        const long long keep = next_ < outputs_ ? centre(next_) + tMin_ : static_cast<long long>(received_);
        if (keep - static_cast<long long>(base_) >= (1 << 15)) {
            const auto drop = static_cast<std::size_t>(keep) - base_;
            in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(drop));
            base_ += drop;
        }
        return made;
    }

private:
    static constexpr long long kMaxPhases = 4096;
    static constexpr std::size_t kLanes = 8;
    static constexpr std::size_t kGroup = 4;

    // How many outputs from next_ on have all their inputs in.
    std::size_t ready() const {
        if (next_ >= outputs_) return 0;
        if (received_ >= n_) return outputs_ - next_;
        // Output i needs centre(i) + tMin_ + width_ - 1 < received_, that is i x down < (limit + 1) x up.
        const long long limit = static_cast<long long>(received_) - tMin_ - static_cast<long long>(width_);
        if (limit < 0) return 0;
        const long long end = ((limit + 1) * up_ + down_ - 1) / down_;  // first output past it
        const auto last = std::min<std::size_t>(outputs_, static_cast<std::size_t>(end));
        return last > next_ ? last - next_ : 0;
    }

    // Outputs first .. first + count - 1 into `out`.
    void fill(std::size_t first, std::size_t count, float* out) const {
        std::size_t k = 0;
        while (k < count) {
            const std::size_t i = first + k;
            // Inside the signal, a group of outputs at once: their sums are independent chains the
            // processor overlaps, where one output's lanes alone wait on each other.
            if (k + kGroup <= count && inside(i) && inside(i + kGroup - 1)) {
                group(i, out + k);
                k += kGroup;
            } else {
                out[k++] = at(i);
            }
        }
    }

    // The last input output i reads (its row's padding included), within the signal.
    long long lastInput(std::size_t i) const {
        return std::min(centre(i) + tMin_ + static_cast<long long>(width_) - 1, static_cast<long long>(n_) - 1);
    }

    // Whether output i takes the table's whole row: every input it reads is in the signal.
    bool inside(std::size_t i) const {
        const long long q = centre(i);
        return !table_.empty() && q + tMin_ >= 0 && q + tMin_ + static_cast<long long>(width_) - 1 <= static_cast<long long>(n_) - 1;
    }

    // kGroup outputs from `first` on, each exactly as `at` makes it (the same lanes, the same order).
    void group(std::size_t first, float* out) const {
        const float* w[kGroup];
        const float* x[kGroup];
        double weights[kGroup];
        for (std::size_t g = 0; g < kGroup; ++g) {
            const long long product = static_cast<long long>(first + g) * down_;
            const long long q = product / up_;
            const long long phase = product % up_;
            w[g] = table_.data() + static_cast<std::size_t>(phase) * width_;
            x[g] = in_.data() + (static_cast<std::size_t>(q + tMin_) - base_);
            weights[g] = sums_[static_cast<std::size_t>(phase)];
        }
        // Lanes 0-3 and 4-7 of each output in two registers: products then sums, no fused steps,
        // so every bit matches the one-at-a-time loop.
        __m128 low[kGroup], high[kGroup];
        if (wide_) {
            groupLanesWide(w, x, width_, low, high);
        } else {
            for (std::size_t g = 0; g < kGroup; ++g) low[g] = high[g] = _mm_setzero_ps();
            for (std::size_t t = 0; t < width_; t += kLanes)
                for (std::size_t g = 0; g < kGroup; ++g) {
                    low[g] = _mm_add_ps(low[g], _mm_mul_ps(_mm_loadu_ps(w[g] + t), _mm_loadu_ps(x[g] + t)));
                    high[g] =
                        _mm_add_ps(high[g], _mm_mul_ps(_mm_loadu_ps(w[g] + t + 4), _mm_loadu_ps(x[g] + t + 4)));
                }
        }
        // The lanes summed in double in their order, four outputs side by side: lane l of every
        // output in one register after a transpose.
        _MM_TRANSPOSE4_PS(low[0], low[1], low[2], low[3]);
        _MM_TRANSPOSE4_PS(high[0], high[1], high[2], high[3]);
        __m128d sumA = _mm_setzero_pd(), sumB = _mm_setzero_pd();  // outputs 0-1 and 2-3
        for (const __m128 lane : {low[0], low[1], low[2], low[3], high[0], high[1], high[2], high[3]}) {
            sumA = _mm_add_pd(sumA, _mm_cvtps_pd(lane));
            sumB = _mm_add_pd(sumB, _mm_cvtps_pd(_mm_movehl_ps(lane, lane)));
        }
        alignas(16) double sums[kGroup];
        _mm_store_pd(sums, sumA);
        _mm_store_pd(sums + 2, sumB);
        for (std::size_t g = 0; g < kGroup; ++g) {
            const double sum = sums[g];
            out[g] = weights[g] > 0.0 ? static_cast<float>(sum / weights[g]) : 0.0f;
        }
    }

    long long centre(std::size_t i) const { return static_cast<long long>(i) * down_ / up_; }

    std::pair<long long, long long> tapRange(double frac) const {
        return {static_cast<long long>(std::ceil(frac - h_)), static_cast<long long>(std::floor(frac + h_))};
    }

    double weight(double d) const {
        const double pi = std::numbers::pi;
        const double x = pi * k_ * d;
        const double sinc = x == 0.0 ? 1.0 : std::sin(x) / x;
        const double window = 0.42 + 0.5 * std::cos(pi * d / h_) + 0.08 * std::cos(2.0 * pi * d / h_);
        return window * sinc;
    }

    float input(long long j) const { return in_[static_cast<std::size_t>(j) - base_]; }

    float at(std::size_t i) const {
        const long long product = static_cast<long long>(i) * down_;
        const long long q = product / up_;
        const long long phase = product % up_;
        const long long last = static_cast<long long>(n_) - 1;
        if (!table_.empty() && q + tMin_ >= 0 && q + tMin_ + static_cast<long long>(width_) - 1 <= last) {
            // Inside the signal: the phase's row against the inputs, in independent lanes.
            const float* w = table_.data() + static_cast<std::size_t>(phase) * width_;
            const float* x = in_.data() + (static_cast<std::size_t>(q + tMin_) - base_);
            std::array<float, kLanes> lanes{};
            for (std::size_t t = 0; t < width_; t += kLanes)
                for (std::size_t l = 0; l < kLanes; ++l) lanes[l] += w[t + l] * x[t + l];
            double sum = 0;
            for (float v : lanes) sum += v;
            const double weights = sums_[static_cast<std::size_t>(phase)];
            return weights > 0.0 ? static_cast<float>(sum / weights) : 0.0f;
        }
        const double frac = static_cast<double>(phase) / static_cast<double>(up_);
        const auto [lo, hi] = tapRange(frac);
        double sum = 0.0, weights = 0.0;
        for (long long t = std::max(lo, -q); t <= std::min(hi, last - q); ++t) {
            const double w =
                table_.empty() ? weight(static_cast<double>(t) - frac)
                               : table_[static_cast<std::size_t>(phase) * width_ + static_cast<std::size_t>(t - tMin_)];
            sum += w * input(q + t);
            weights += w;
        }
        return weights > 0.0 ? static_cast<float>(sum / weights) : 0.0f;
    }

    bool wide_ = vectorLanes() >= 4;  // 256-bit registers (AVX2 machines)
    std::size_t n_;
    std::size_t outputs_ = 0;
    long long up_ = 1, down_ = 1;
    double h_ = 24, k_ = 0.94;
    long long tMin_ = 0, tMax_ = 0;
    std::size_t width_ = 0;
    std::vector<float> table_;  // up_ rows of width_ weights, zero outside a phase's taps
    std::vector<double> sums_;  // each row's weights summed
    std::vector<float> in_;     // inputs from base_ on
    std::size_t base_ = 0, received_ = 0, next_ = 0;
};

}  // namespace

namespace {

[[noreturn]] void fail(const std::string& path, const char* what) { throw std::runtime_error(path + what); }

std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Frames the resampled result will hold, so the bound is checked before anything is allocated.
std::size_t framesAt48k(std::size_t frames, int rate) {
    if (rate == kAnalysisRate) return frames;
    return static_cast<std::size_t>(
        std::round(static_cast<double>(kAnalysisRate) / rate * static_cast<double>(frames)));
}

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads up to `size` bytes at `offset`; fewer only at the end of the file.
std::size_t readAt(int fd, const std::string& path, unsigned char* to, std::size_t size, std::uint64_t offset) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, to + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("Cannot read " + path);
        if (n == 0) break;  // the file shrank while we read it
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// A source that hands out a buffer held whole.
class HeldSource final : public AudioSource {
public:
    explicit HeldSource(Audio audio) : audio_(std::move(audio)) {}
    std::size_t read(float* left, float* right, std::size_t most) override {
        const std::size_t count = std::min(most, audio_.left.size() - at_);
        std::copy_n(audio_.left.begin() + static_cast<std::ptrdiff_t>(at_), count, left);
        std::copy_n(audio_.right.begin() + static_cast<std::ptrdiff_t>(at_), count, right);
        at_ += count;
        return count;
    }
    std::size_t frameHint() const override { return audio_.left.size(); }

private:
    Audio audio_;
    std::size_t at_ = 0;
};

// A RIFF/WAVE file decoded and resampled a block at a time.
class WavSource final : public AudioSource {
public:
    WavSource(int fd, std::string path, std::uint64_t size) : fd_(fd), path_(std::move(path)) { parse(size); }
    ~WavSource() override { ::close(fd_); }
    WavSource(const WavSource&) = delete;
    WavSource& operator=(const WavSource&) = delete;

    std::size_t frameHint() const override { return resamplers_.empty() ? frames_ : resamplers_[0].outputLength(); }

    std::size_t read(float* left, float* right, std::size_t most) override {
        if (resamplers_.empty()) return decode(left, right, std::min(most, frames_ - next_));
        std::size_t made = 0;
        while (made < most) {
            const std::size_t a = resamplers_[0].pull(left + made, most - made);
            const std::size_t b = resamplers_[1].pull(right + made, most - made);
            if (a != b) throw std::logic_error("Resampled channels out of step");
            made += a;
            if (made == most || next_ >= frames_) break;
            const std::size_t got = decode(blockLeft_.data(), blockRight_.data(), std::min(kBlock, frames_ - next_));
            resamplers_[0].push(blockLeft_.data(), got);
            resamplers_[1].push(blockRight_.data(), got);
        }
        return made;
    }

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 16;

    void parse(std::uint64_t size) {
        if (size < 20) fail(path_, ": WAV without fmt or data");
        unsigned formatTag = 0, bits = 0;
        std::uint32_t rate = 0;
        bool haveData = false;
        std::uint64_t dataLength = 0;
        std::uint64_t offset = 12;
        while (size - offset >= 8) {
            unsigned char header[8];
            if (readAt(fd_, path_, header, 8, offset) < 8) break;
            const std::uint64_t declared = u32(header + 4);
            const std::uint64_t body = offset + 8;
            const std::uint64_t usable = std::min<std::uint64_t>(declared, size - body);
            if (std::memcmp(header, "fmt ", 4) == 0 && usable >= 16) {
                unsigned char fmt[26] = {};
                const std::size_t got =
                    readAt(fd_, path_, fmt, static_cast<std::size_t>(std::min<std::uint64_t>(usable, 26)), body);
                if (got >= 16) {
                    formatTag = u16(fmt);
                    channels_ = u16(fmt + 2);
                    rate = u32(fmt + 4);
                    bits = u16(fmt + 14);
                    if (formatTag == 0xFFFE && got >= 26) formatTag = u16(fmt + 24);
                }
            } else if (std::memcmp(header, "data", 4) == 0) {
                haveData = true;
                dataStart_ = body;
                dataLength = usable;
            }
            // 64-bit arithmetic: a size near 4 GiB must end the walk, not wrap around.
            const std::uint64_t next = body + declared + (declared & 1);
            if (next >= size) break;
            offset = next;
        }

        if (!haveData || channels_ == 0 || rate < 1000 ||
            rate > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
            fail(path_, ": WAV without fmt or data");
        if (bits < 8) fail(path_, ": bad WAV sample size");
        stride_ = bits / 8;
        const std::uint64_t count = dataLength / stride_;
        if (count == 0) return;

        if (formatTag == 3 && bits == 32) kind_ = Kind::f32;
        else if (formatTag == 3 && bits == 64) kind_ = Kind::f64;
        else if (formatTag == 1 && bits == 16) kind_ = Kind::s16;
        else if (formatTag == 1 && bits == 24) kind_ = Kind::s24;
        else if (formatTag == 1 && bits == 32) kind_ = Kind::s32;
        else if (formatTag == 1 && bits == 8) kind_ = Kind::u8;
        else
            throw std::runtime_error(path_ + ": unsupported WAV encoding (format " + std::to_string(formatTag) + ", " +
                                     std::to_string(bits) + " bit)");

        frames_ = static_cast<std::size_t>(count / channels_);
        if (framesAt48k(frames_, static_cast<int>(rate)) > kMaxAudioFrames)
            fail(path_, ": audio longer than 60 minutes");
        if (static_cast<int>(rate) != kAnalysisRate) {
            resamplers_.emplace_back(static_cast<int>(rate), kAnalysisRate, frames_);
            resamplers_.emplace_back(static_cast<int>(rate), kAnalysisRate, frames_);
            blockLeft_.resize(kBlock);
            blockRight_.resize(kBlock);
        }
    }

    static float f32(const unsigned char* p) {
        float v;
        std::memcpy(&v, p, 4);  // little-endian host
        return v;
    }
    static float f64(const unsigned char* p) {
        double v;
        std::memcpy(&v, p, 8);
        return static_cast<float>(v);
    }
    static float s16(const unsigned char* p) {
        return static_cast<float>(static_cast<std::int16_t>(u16(p))) / 32768.0f;
    }
    static float s24(const unsigned char* p) {
        std::int32_t v = static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
        if (v & 0x800000) v -= 0x1000000;
        return static_cast<float>(v) / 8388608.0f;
    }
    static float s32(const unsigned char* p) {
        return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(u32(p))) / 2147483648.0);
    }
    static float u8(const unsigned char* p) { return static_cast<float>(static_cast<int>(p[0]) - 128) / 128.0f; }

    // `frames` frames from `bytes` through `sample`: the encoding chosen once a block, not per
    // sample (each case below passes its own lambda type, so each loop inlines its conversion).
    template <class Sample>
    void convert(const unsigned char* bytes, std::size_t frames, float* left, float* right, Sample sample) const {
        const std::size_t frameBytes = stride_ * channels_;
        for (std::size_t f = 0; f < frames; ++f) {
            const unsigned char* frame = bytes + f * frameBytes;
            left[f] = sample(frame);
            right[f] = channels_ == 1 ? left[f] : sample(frame + stride_);
        }
    }

    // The next `count` frames at the file's rate; mono feeds both channels, channels past the
    // second are skipped.
    std::size_t decode(float* left, float* right, std::size_t count) {
        const std::size_t frameBytes = stride_ * channels_;
        std::size_t done = 0;
        while (done < count) {
            const std::size_t take = std::min(count - done, std::max<std::size_t>(1, (1 << 16) / frameBytes));
            bytes_.resize(take * frameBytes);
            const std::size_t got = readAt(fd_, path_, bytes_.data(), bytes_.size(),
                                           dataStart_ + static_cast<std::uint64_t>(next_) * frameBytes);
            if (got < bytes_.size()) throw std::runtime_error("Cannot read " + path_);
            float* const l = left + done;
            float* const r = right + done;
            const unsigned char* const b = bytes_.data();
            switch (kind_) {
                case Kind::f32: convert(b, take, l, r, [](const unsigned char* p) { return f32(p); }); break;
                case Kind::f64: convert(b, take, l, r, [](const unsigned char* p) { return f64(p); }); break;
                case Kind::s16: convert(b, take, l, r, [](const unsigned char* p) { return s16(p); }); break;
                case Kind::s24: convert(b, take, l, r, [](const unsigned char* p) { return s24(p); }); break;
                case Kind::s32: convert(b, take, l, r, [](const unsigned char* p) { return s32(p); }); break;
                case Kind::u8: convert(b, take, l, r, [](const unsigned char* p) { return u8(p); }); break;
            }
            done += take;
            next_ += take;
        }
        return done;
    }

    enum class Kind { f32, f64, s16, s24, s32, u8 };
    int fd_;
    std::string path_;
    Kind kind_ = Kind::f32;
    unsigned channels_ = 0;
    std::size_t stride_ = 1;
    std::uint64_t dataStart_ = 0;
    std::size_t frames_ = 0, next_ = 0;
    std::vector<ChannelResampler> resamplers_;
    std::vector<float> blockLeft_, blockRight_;
    std::vector<unsigned char> bytes_;
};

}  // namespace

std::unique_ptr<AudioSource> openAudio(const std::string& path) {
    // Anything that is not a regular file is refused: a FIFO or device could block forever or
    // never end.
    FdCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    if (file.fd < 0) throw std::runtime_error("Cannot read " + path);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        throw std::runtime_error("Cannot read " + path);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    unsigned char head[12] = {};
    const std::size_t got = readAt(file.fd, path, head, static_cast<std::size_t>(std::min<std::uint64_t>(size, 12)), 0);
    const bool isWav = got >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
    if (isWav) {
        if (size > kMaxAudioFileBytes) throw std::runtime_error(path + ": WAV file larger than 2 GiB");
        auto source = std::make_unique<WavSource>(file.fd, path, size);
        file.fd = -1;  // the source closes it
        return source;
    }
    ::close(file.fd);
    file.fd = -1;

    platform::DecodedAudio decoded;
    const double maxSeconds = static_cast<double>(kMaxAudioFrames) / kAnalysisRate;
    switch (platform::decodeAudioFile(path, maxSeconds, decoded)) {
        case platform::DecodeStatus::ok: break;
        case platform::DecodeStatus::cannotDecode: fail(path, ": not an audio file this system can decode");
        case platform::DecodeStatus::readFailed: fail(path, ": decoding failed");
        case platform::DecodeStatus::tooLong: fail(path, ": audio longer than 60 minutes");
    }
    return std::make_unique<HeldSource>(interleavedToAudio(decoded.interleaved, 2, decoded.rate));
}

Audio readAudio(const std::string& path) {
    const std::unique_ptr<AudioSource> source = openAudio(path);
    Audio audio;
    // One frame more than the hint: the read that finds the end then needs no larger buffer,
    // which would copy the whole recording.
    audio.left.resize(source->frameHint() + 1);
    audio.right.resize(source->frameHint() + 1);
    std::size_t at = 0;
    for (;;) {
        if (at == audio.left.size()) {
            audio.left.resize(at + 4096);
            audio.right.resize(at + 4096);
        }
        const std::size_t got = source->read(audio.left.data() + at, audio.right.data() + at, audio.left.size() - at);
        if (got == 0) break;
        at += got;
    }
    audio.left.resize(at);
    audio.right.resize(at);
    return audio;
}

Audio interleavedToAudio(const std::vector<float>& samples, unsigned channels, int rate) {
    Audio audio;
    if (channels == 0) return audio;
    const std::size_t frames = samples.size() / channels;
    audio.left.resize(frames);
    audio.right.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const float* frame = samples.data() + i * channels;
        audio.left[i] = frame[0];
        audio.right[i] = channels == 1 ? frame[0] : frame[1];
    }
    if (rate != kAnalysisRate) {
        audio.left = resample(audio.left, rate, kAnalysisRate);
        audio.right = resample(audio.right, rate, kAnalysisRate);
    }
    return audio;
}

std::vector<float> resample(const std::vector<float>& samples, int fromRate, int toRate) {
    if (samples.empty()) return {};
    if (fromRate == toRate) return samples;
    if (fromRate <= 0 || toRate <= 0) return {};  // no meaningful ratio
    ChannelResampler resampler(fromRate, toRate, samples.size());
    resampler.push(samples.data(), samples.size());
    std::vector<float> out(resampler.outputLength());
    const std::size_t made = resampler.pull(out.data(), out.size());
    out.resize(made);
    return out;
}

Audio shifted(const Audio& audio, double offsetSeconds, std::size_t frames) {
    Audio out;
    out.left.assign(frames, 0.0f);
    out.right.assign(frames, 0.0f);
    const double s = std::round(offsetSeconds * kAnalysisRate);
    const auto length = static_cast<double>(audio.left.size());
    // Beyond the whole length either way nothing overlaps; also keeps a non-finite offset out of
    // the integer conversion.
    if (!(std::fabs(s) < length + static_cast<double>(frames))) return out;
    const auto shift = static_cast<std::ptrdiff_t>(s);
    for (std::size_t k = 0; k < frames; ++k) {
        const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(k) - shift;
        if (from < 0 || from >= static_cast<std::ptrdiff_t>(audio.left.size())) continue;
        const auto j = static_cast<std::size_t>(from);
        out.left[k] = audio.left[j];
        if (j < audio.right.size()) out.right[k] = audio.right[j];
    }
    return out;
}

Audio mixed(const std::vector<Audio>& audios) {
    std::size_t longest = 0;
    for (const Audio& a : audios) longest = std::max(longest, a.left.size());
    Audio out;
    out.left.assign(longest, 0.0f);
    out.right.assign(longest, 0.0f);
    for (const Audio& a : audios) {
        for (std::size_t i = 0; i < a.left.size(); ++i) out.left[i] += a.left[i];
        const std::size_t right = std::min(a.right.size(), longest);
        for (std::size_t i = 0; i < right; ++i) out.right[i] += a.right[i];
    }
    return out;
}

double wetShareDb(const Audio& full, const Audio& dry) {
    // The right channels bound the count too, so a malformed buffer cannot be over-read.
    const std::size_t n = std::min({full.left.size(), dry.left.size(), full.right.size(), dry.right.size()});
    double eFull = 0.0, eDiff = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double l = full.left[i], r = full.right[i];
        const double dl = l - dry.left[i], dr = r - dry.right[i];
        eFull += l * l + r * r;
        eDiff += dl * dl + dr * dr;
    }
    if (eFull > 0.0 && eDiff > 0.0) return std::max(10.0 * std::log10(eDiff / eFull), -120.0);
    return -120.0;
}

}  // namespace kelvo::analysis
