// Sample identity (SHA-256 of the PCM), its text form, the resampler and the import chain.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "audio/pitch.h"
#include "engine/sample_slots.h"

namespace kelvo::sample {

inline constexpr double kRate = 48000;                 // every Sample's rate
inline constexpr std::size_t kMaxFrames = 14'400'000;  // 300 s at 48 kHz
// Longest output the resampler makes unless told otherwise; bounds what a hostile rate can ask for.
inline constexpr std::size_t kResampleLimit = 4 * kMaxFrames;
// Input rates the import chain takes; outside them the result is empty.
inline constexpr double kMinInputRate = 1000;
inline constexpr double kMaxInputRate = 64 * kRate;

struct ProcessOptions {
    bool trim = true;
    float thresholdDb = -50;      // dBFS; sound is strictly above 10^(thresholdDb/20)
    float marginSeconds = 0.01f;  // kept around the sound (negative counts as 0)
    float fadeSeconds = 0.003f;   // linear fade in and out (negative counts as 0)
    float normalizeDb = -1;       // target peak in dBFS; not finite turns normalising off
    bool detect = true;           // run pitch detection
};

struct Processed {
    std::vector<float> samples;  // mono 48 kHz, every value finite
    Pitch pitch;
    Hash hash{};  // hashPcm(samples); all zero when empty
};

Hash hashPcm(const float* samples, std::size_t count);
std::string hex(const Hash& hash);
// Exactly 64 hex digits in either case; `out` is untouched on false.
bool parseHex(std::string_view text, Hash& out);

// Blackman-windowed sinc conversion. Empty for bad rates, for a downsampling factor above 64
// (the kernel would grow without bound); an output longer than maxFrames keeps its first
// maxFrames samples, exactly as a full conversion gives them.
std::vector<float> resample(const float* x, std::size_t n, double from, double to,
                            std::size_t maxFrames = kResampleLimit);

// The import chain: rate, finite values, trim, length cap, fade, normalise, pitch, identity.
Processed process(const float* x, std::size_t n, double rate, const ProcessOptions& options);

}  // namespace kelvo::sample
