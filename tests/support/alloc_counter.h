// Counts heap allocations made anywhere in the process, for the real-time tests.
#pragma once

#include <cstdint>

namespace kelvo::test {

// Total heap allocations since the program started (every thread).
std::uint64_t allocationCount();

// Allocations made while a scope lives: the engine's render thread must make none.
class AllocationScope {
public:
    AllocationScope() : start_(allocationCount()) {}
    std::uint64_t count() const { return allocationCount() - start_; }

private:
    std::uint64_t start_;
};

}  // namespace kelvo::test
