// How many doubles the analysis's vector loops handle at once on this machine.
#pragma once

#include <cstddef>

namespace kelvo::analysis {

// 8 with AVX-512, 4 with AVX2, else 2. Every width does the scalar operations lane by lane
// (the library is built without contraction into fused multiply-adds), so all give the same bits.
std::size_t vectorLanes();

// Set by tests to run the narrower loops on a wider machine; vectorLanes() never exceeds it.
std::size_t& vectorLaneLimit();

}  // namespace kelvo::analysis
