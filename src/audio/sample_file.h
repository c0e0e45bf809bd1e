// WAV sample files: the 32-bit float mono 48 kHz writer and the RIFF/WAVE reader.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kelvo::sample {

inline constexpr std::size_t kMaxWavFrames = 1'073'741'808;  // 2^30 - 16: the RIFF length fits 32 bits

// Writes a mono 48 kHz float WAV atomically. Any thread.
bool writeWav(const std::string& path, const float* samples, std::size_t frames, std::string& message);

// Reads PCM 16/24/32-bit or float32 of any channel count and rate into mono floats. On failure
// `samples` and `rate` are untouched. Any thread.
bool readWav(const std::string& path, std::vector<float>& samples, double& rate, std::string& message);

}  // namespace kelvo::sample
