// What the instrument screen shows of a SAMPLER track's Sample.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo::display {

inline constexpr int kSampleViewColumns = 456;

struct SampleView {
    std::uint8_t status = 0;                             // 0 no Sample, 1 loading, 2 ready, 3 missing
    std::uint32_t frames = 0;                            // the Sample's length when ready, else 0
    std::array<std::int8_t, kSampleViewColumns> low{};   // per column the lowest sample × 127
    std::array<std::int8_t, kSampleViewColumns> high{};  // per column the highest sample × 127
};

}  // namespace kelvo::display
