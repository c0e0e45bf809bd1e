// The float to 24-bit conversion every 24-bit file shares (WAV, AIFF, FLAC).
#pragma once

#include <cmath>
#include <cstdint>

namespace kelvo {

// One float sample as a signed 24-bit integer: -1 becomes -8388608 and 1 becomes 8388607 (the
// nearest integer, halves away from zero, in double). Values beyond -1..1 are clamped and NaN is
// silence, so no out-of-range value reaches the integer conversion. WAV, AIFF and FLAC all use it.
inline int32_t pcm24(float sample) {
    const double x = double(sample);
    if (!(x == x)) return 0;
    if (x <= -1.0) return -8388608;
    if (x >= 1.0) return 8388607;
    return int32_t(std::round(x < 0 ? x * 8388608.0 : x * 8388607.0));
}

}  // namespace kelvo
