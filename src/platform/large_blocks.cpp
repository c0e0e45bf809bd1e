// Large heap blocks on huge pages.
#include "platform/large_blocks.h"

#include <sys/mman.h>

#include <cstdlib>

namespace kelvo::platform {

void* allocateLarge(std::size_t bytes) noexcept {
    // Each first touch of a small page is a fault of its own, and in a virtual machine a fault
    // costs tens of microseconds: a Project made, loaded or copied touches some 280 of them.
    const std::size_t padded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    if (padded < bytes) return nullptr;
    void* block = std::aligned_alloc(kHugePageBytes, padded);
    // Only advice: a kernel without huge pages refuses it and the block stays usable.
    if (block != nullptr) ::madvise(block, padded, MADV_HUGEPAGE);
    return block;
}

}  // namespace kelvo::platform
