// Large heap blocks on huge pages: a block of a megabyte or more faults in once, not page by page.
#pragma once

#include <cstddef>

namespace kelvo::platform {

// Blocks from this size up are worth a huge page: a Project (1.1 MB) is the common one.
inline constexpr std::size_t kLargeBlockBytes = std::size_t{1} << 20;
// The huge page of x86-64 Linux; a block is aligned to it and padded to a whole number of them.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// `bytes` (at least kLargeBlockBytes) of heap that free() releases, aligned to kHugePageBytes
// and marked for transparent huge pages; null when the heap has no room. The kernel may still
// back it with small pages (huge pages off or none free): the block works the same, only the
// first touch of each page costs a fault again. Any thread.
void* allocateLarge(std::size_t bytes) noexcept;

}  // namespace kelvo::platform
