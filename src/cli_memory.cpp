// The command line's `operator new`: blocks of a megabyte and more on huge pages.
//
// Linked into `tarvel` alone, and not into the sanitized build, whose AddressSanitizer keeps
// its own `operator new`. The standard `operator delete` frees these blocks as it frees any.
#include <cstdlib>
#include <new>

#include "platform/large_blocks.h"

void* operator new(std::size_t bytes) {
    for (;;) {
        void* block = bytes >= kelvo::platform::kLargeBlockBytes ? kelvo::platform::allocateLarge(bytes)
                                                                   : std::malloc(bytes == 0 ? 1 : bytes);
        if (block != nullptr) return block;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}
