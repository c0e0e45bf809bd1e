// The search behind sound matching: a separable CMA-ES over normalized parameter ranges, with its
// own Mersenne Twister and polar normal deviates, evaluating each population on a worker pool.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kelvo::match {

// The standard 32-bit MT19937 with its standard seeding.
class Mt19937 {
public:
    explicit Mt19937(std::uint32_t seed);
    std::uint32_t next();

private:
    void twist();
    std::uint32_t state_[624];
    int index_ = 624;
};

// Polar-method standard normals; keeps one saved deviate between calls.
class NormalDeviates {
public:
    explicit NormalDeviates(std::uint32_t seed) : twister_(seed) {}
    double next();

private:
    double uniform();  // -1..1 from two successive outputs
    Mt19937 twister_;
    bool held_ = false;
    double saved_ = 0;
};

// Scores one clamped point (n coordinates in 0..1); may throw, its message then fails the search.
// Called from worker threads: it must only read shared state.
using PointLoss = std::function<double(const std::vector<double>& point, int index)>;

struct SearchPoint {
    std::vector<double> point;
    double loss = 0;
};

// One whole-generation search: starts at `start` (normalized), runs generations of
// 4 + floor(3 ln n) points while `spent` + that does not pass `budget`, and returns every evaluated
// point in evaluation order. `spent` counts renders already used and is advanced. `threads` caps the
// pool (0: the processor count); results do not depend on it.
// `generationDone`, when given, runs on the calling thread after each successful generation, while
// the loss callback's slots still hold that generation's results.
std::vector<SearchPoint> searchSeparable(const std::vector<double>& start, std::uint32_t seed, int budget, int& spent,
                                         const PointLoss& loss, int threads = 0,
                                         const std::function<void()>& generationDone = {});

int populationSize(int n);

}  // namespace kelvo::match
