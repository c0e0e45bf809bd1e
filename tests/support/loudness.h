// Programme loudness and true peak of 48 kHz stereo, measured as broadcast meters do (ITU-R
// BS.1770: K-weighting, 400 ms blocks, absolute and relative gates), for tests that judge a mix.
#pragma once

#include <vector>

namespace kelvo::test {

inline constexpr double kSilentLufs = -70;  // what a silent or fully gated signal reads

// Integrated loudness in LUFS; kSilentLufs when no block passes the absolute gate.
double integratedLufs(const std::vector<float>& left, const std::vector<float>& right);

// The largest sample magnitude after 4× oversampling, in dBTP; -200 for silence.
double truePeakDb(const std::vector<float>& left, const std::vector<float>& right);

}  // namespace kelvo::test
