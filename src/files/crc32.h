// The standard CRC-32 (reflected, polynomial 0xEDB88320, as zlib and ISO-HDLC compute it).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvo {

// CRC-32 of the bytes; pass the CRC of the bytes before them as `previous` to continue a run.
// crc32("123456789") is 0xCBF43926 and the CRC of no bytes is 0.
std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t previous = 0);

}  // namespace kelvo
