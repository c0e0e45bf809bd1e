// Incremental SHA-256 (FIPS 180-4), used for Sample identities.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelvo::sample {

class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    void update(const std::uint8_t* data, std::size_t size);
    Digest finish();  // pads, returns the digest; the object must not be updated afterwards

private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> pending_{};
    std::size_t fill_ = 0;  // bytes in pending_
    std::uint64_t totalBytes_ = 0;
};

}  // namespace kelvo::sample
