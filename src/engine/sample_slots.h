// The engine's seventeen sample slots, as the sample loaders see them.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo::sample {

// A Sample's identity; all zero stands for no Sample.
using Hash = std::array<std::uint8_t, 32>;

inline bool isZero(const Hash& h) {
    for (std::uint8_t b : h) {
        if (b != 0) return false;
    }
    return true;
}

}  // namespace kelvo::sample

namespace kelvo {

// What the Library and the sample host need of the engine's slots: a loader finds a free slot,
// fills the buffer it is given, then publishes; retiring frees a slot later, on the render thread.
// Loader thread only (the main thread in the application).
class SampleSlots {
public:
    static constexpr int kCount = 17;

    virtual ~SampleSlots() = default;
    // The first live slot holding `hash`, -1 for none and for the all-zero hash.
    virtual int sampleSlot(const sample::Hash& hash) const = 0;
    virtual bool sampleSlotFree(int slot) const = 0;
    virtual const sample::Hash& sampleSlotHash(int slot) const = 0;
    // A buffer of at least `frames` floats for a free slot; null for a live slot or frames outside
    // 1..14,400,000.
    virtual float* sampleData(int slot, std::uint32_t frames) = 0;
    virtual bool publishSample(int slot, const sample::Hash& hash, std::uint32_t frames) = 0;
    virtual void retireSample(int slot) = 0;
};

}  // namespace kelvo
