// 64-bit FNV-1a over values least significant byte first: the renderer's change detection.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kelvo::display {

inline constexpr std::uint64_t kFnvSeed = 0x14650fb0739d0383ull;
inline constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

static_assert(std::endian::native == std::endian::little, "values are mixed as their bytes in memory");

struct Fnv {
    std::uint64_t h = kFnvSeed;

    void byte(std::uint8_t b) { h = (h ^ b) * kFnvPrime; }
    void bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * kFnvPrime;
    }
    void flag(bool b) { byte(b ? 1 : 0); }
    void u8(std::uint8_t v) { byte(v); }
    void u16(std::uint16_t v) { bytes(&v, 2); }
    void i32(std::int32_t v) { bytes(&v, 4); }
    void u32(std::uint32_t v) { bytes(&v, 4); }
    void f32(float v) { bytes(&v, 4); }
    void f64(double v) { bytes(&v, 8); }
    void u64(std::uint64_t v) { bytes(&v, 8); }
    // A value clamped a..b, mixed as a float; a non-finite value counts as a.
    void clamped(float x, float a, float b) {
        const float v = std::isfinite(x) ? (x < a ? a : (x > b ? b : x)) : a;
        f32(v);
    }
    // A record or array as all its bytes.
    template <class T>
    void whole(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes(&v, sizeof(T));
    }
};

}  // namespace kelvo::display
