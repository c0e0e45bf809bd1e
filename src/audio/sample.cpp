// Sample identity, text form, resampling and the import chain.
#include "audio/sample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/sha256.h"

namespace kelvo::sample {
namespace {

// Turns raw mono input into a finished sample and gives it an identity derived from its content.
// The import chain converts the rate, cleans and shapes the sound, then hands the final buffer to
// pitch detection and hashing, so both describe exactly what is returned. The hash covers the bits
// of the floats, which means that a change to any processing step changes the identity of newly
// imported sounds. The hex functions convert that identity to text and back.
constexpr std::size_t kHashChunk = 1024;  // samples per 4,096-byte conversion buffer
constexpr int kTableSteps = 512;          // kernel entries per input sample of distance
constexpr double kMaxDownsampling = 64;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Rounds half away from zero; callers keep x within size_t.
std::size_t roundCount(double x) { return x <= 0 ? 0 : std::size_t(std::floor(x + 0.5)); }

}  // namespace

// Bytes are extracted by shifts, least significant first, so the hash does not depend on the
// machine's byte order. Bits are hashed, not values: 0.0 and -0.0 give different results.
Hash hashPcm(const float* samples, std::size_t count) {
    Sha256 sha;
    std::array<std::uint8_t, kHashChunk * 4> buffer;
    for (std::size_t at = 0; at < count; at += kHashChunk) {
        const std::size_t take = std::min(kHashChunk, count - at);
        for (std::size_t i = 0; i < take; ++i) {
            std::uint32_t bits;
            std::memcpy(&bits, samples + at + i, 4);
            buffer[4 * i] = std::uint8_t(bits);
            buffer[4 * i + 1] = std::uint8_t(bits >> 8);
            buffer[4 * i + 2] = std::uint8_t(bits >> 16);
            buffer[4 * i + 3] = std::uint8_t(bits >> 24);
        }
        sha.update(buffer.data(), take * 4);
    }
    return sha.finish();
}

std::string hex(const Hash& hash) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(64, '0');
    for (std::size_t i = 0; i < 32; ++i) {
        out[2 * i] = kDigits[hash[i] >> 4];
        out[2 * i + 1] = kDigits[hash[i] & 15];
    }
    return out;
}

bool parseHex(std::string_view text, Hash& out) {
    if (text.size() != 64) return false;
    // Decoding goes to a local first, because a bad digit may turn up after many good ones.
    Hash decoded;
    for (std::size_t i = 0; i < 32; ++i) {
        const int high = hexValue(text[2 * i]);
        const int low = hexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        decoded[i] = std::uint8_t(high << 4 | low);
    }
    out = decoded;
    return true;
}

std::vector<float> resample(const float* x, std::size_t n, double from, double to, std::size_t maxFrames) {
    // The negated comparisons also catch NaN, which a plain from <= 0 would let through.
    if (x == nullptr || n == 0 || !(from > 0) || !(to > 0) || !std::isfinite(from) || !std::isfinite(to)) return {};
    if (from == to) return std::vector<float>(x, x + std::min(n, maxFrames));
    if (from > kMaxDownsampling * to) return {};
    const double ratio = to / from;
    // When the rate drops, the kernel is stretched and its cutoff lowered to suppress aliasing.
    // From 96000 to 48000, c is 0.5, the half width 64 input samples and the cutoff 0.475.
    const double c = std::min(1.0, ratio);
    const double halfWidth = 32 / c;
    const double cutoff = 0.95 * c;

    // The two spare entries let the interpolation below read table[k + 1] at the kernel's edge.
    const std::size_t tableSize = std::size_t(std::ceil(halfWidth * kTableSteps)) + 2;
    std::vector<double> table(tableSize);
    for (std::size_t k = 0; k < tableSize; ++k) {
        const double d = double(k) / kTableSteps;
        if (d >= halfWidth) {
            table[k] = 0;
            continue;
        }
        const double arg = M_PI * cutoff * d;
        const double sinc = d == 0 ? 1.0 : std::sin(arg) / arg;
        const double window = 0.42 + 0.5 * std::cos(M_PI * d / halfWidth) + 0.08 * std::cos(2 * M_PI * d / halfWidth);
        table[k] = sinc * window;
    }

    const double wanted = double(n) * ratio;
    // The cap is compared as a double, before a huge length could overflow the integer conversion.
    const std::size_t length = wanted >= double(maxFrames) ? maxFrames : roundCount(wanted);
    std::vector<float> out(length);
    const double last = double(n - 1);
    for (std::size_t i = 0; i < length; ++i) {
        // Computed afresh from i, so no rounding error builds up: from 44100 to 48000, output 160
        // falls exactly on input 147.
        const double p = from * double(i) / to;
        const double lo = std::max(0.0, std::ceil(p - halfWidth));
        const double hi = std::min(last, std::floor(p + halfWidth));
        double sum = 0, weights = 0;
        for (double jd = lo; jd <= hi; jd += 1) {
            const double r = std::fabs(jd - p) * kTableSteps;
            const std::size_t k = std::size_t(r);
            if (k + 1 >= tableSize) continue;
            const double w = table[k] + (r - double(k)) * (table[k + 1] - table[k]);
            sum += w * double(x[std::size_t(jd)]);
            weights += w;
        }
        // Dividing by the weights used keeps the level constant, also at the ends, where part of
        // the kernel hangs over the edge.
        out[i] = weights > 0 ? float(sum / weights) : 0.0f;
    }
    return out;
}

// The order matters: trimming comes before the length cap, so leading silence does not use up the
// allowance, and the peak is measured after the fades, so they cannot lower the normalised level.
// An unusable or silent input returns the default record with no samples.
Processed process(const float* x, std::size_t n, double rate, const ProcessOptions& options) {
    Processed result;
    if (x == nullptr || n == 0 || !(rate > 0)) return result;
    std::vector<float> s;
    if (std::fabs(rate - kRate) < 1e-6) {
        s.assign(x, x + n);
    } else {
        // A header can claim any rate; outside real audio rates the conversion could ask for
        // gigabytes, so such input is refused like any other unusable input.
        if (!(rate >= kMinInputRate && rate <= kMaxInputRate)) return result;
        s = resample(x, n, rate, kRate, kResampleLimit);
    }
    // Runs after the conversion, which can spread one non-finite input value over its neighbours.
    for (float& v : s) {
        if (!std::isfinite(v)) v = 0;
    }

    if (options.trim) {
        // -50 dB is an amplitude of about 0.00316.
        const float t = std::pow(10.0f, options.thresholdDb / 20.0f);
        std::size_t first = s.size();
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (std::fabs(s[i]) > t) {
                first = i;
                break;
            }
        }
        if (first == s.size()) return result;
        std::size_t last = first;
        // Scans backwards and stops at first at the latest, as that sample is known to exceed t.
        for (std::size_t i = s.size(); i-- > first;) {
            if (std::fabs(s[i]) > t) {
                last = i;
                break;
            }
        }
        const double marginSeconds = std::isfinite(options.marginSeconds) ? std::max(0.0f, options.marginSeconds) : 0.0;
        // The default 0.01 s is 480 samples. Limiting to the buffer size before rounding keeps a
        // huge margin within range, and the two limits below stop it at the buffer's ends.
        const std::size_t m = roundCount(std::min(marginSeconds * kRate, double(s.size())));
        const std::size_t begin = first - std::min(m, first);
        const std::size_t end = std::min(last + 1 + m, s.size());
        // The tail goes first; erasing the front would shift the position that end refers to.
        s.erase(s.begin() + std::ptrdiff_t(end), s.end());
        s.erase(s.begin(), s.begin() + std::ptrdiff_t(begin));
    }
    if (s.size() > kMaxFrames) s.resize(kMaxFrames);

    const double fadeSeconds = std::isfinite(options.fadeSeconds) ? std::max(0.0f, options.fadeSeconds) : 0.0;
    // At most half the sound, so the two ramps do not overlap: 0.003 s is 144 samples, but a
    // 10-sample sound gets 5.
    const std::size_t f = std::min(roundCount(std::min(fadeSeconds * kRate, double(s.size()))), s.size() / 2);
    for (std::size_t j = 0; j < f; ++j) {
        const float gain = float(j) / float(f);
        s[j] *= gain;
        s[s.size() - 1 - j] *= gain;
    }

    float peak = 0;
    for (float v : s) peak = std::max(peak, std::fabs(v));
    // The fades can silence a tiny sound: with two samples f is 1 and both are multiplied by 0.
    if (s.empty() || peak == 0) return result;
    // A target of -1 dB is about 0.891, so a peak of 0.5 is scaled by 1.78.
    if (std::isfinite(options.normalizeDb)) {
        // In double: a denormal peak would make a single-precision gain infinite.
        const double gain = std::pow(10.0, double(options.normalizeDb) / 20.0) / double(peak);
        for (float& v : s) v = float(double(v) * gain);
    }
    if (options.detect) result.pitch = detectPitch(s.data(), s.size(), kRate);
    result.hash = hashPcm(s.data(), s.size());
    result.samples = std::move(s);
    return result;
}

}  // namespace kelvo::sample
