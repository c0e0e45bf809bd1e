// A stand-in for the engine's sample slots: records publishes and retires.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "engine/sample_slots.h"

namespace kelvo::test {

// Keeps sample slots in plain memory and enforces the order of filling them: sampleData sizes a
// free slot's buffer, the caller writes into it, and publishSample makes it live. retireSample
// merely queues a slot, so it can still be found and stays occupied until grantRetires runs.
class FakeSlots : public SampleSlots {
public:
    struct Slot {
        std::vector<float> data;
        sample::Hash hash{};
        std::uint32_t frames = 0;
        bool live = false;
    };

    int sampleSlot(const sample::Hash& hash) const override {
        if (sample::isZero(hash)) return -1;
        for (int i = 0; i < kCount; ++i) {
            if (slots[i].live && slots[i].hash == hash) return i;
        }
        return -1;
    }
    bool sampleSlotFree(int slot) const override { return slot >= 0 && slot < kCount && !slots[slot].live; }
    // Out-of-range slots are clamped so a reference can be returned: -1 reads slot 0.
    const sample::Hash& sampleSlotHash(int slot) const override { return slots[std::clamp(slot, 0, kCount - 1)].hash; }
    float* sampleData(int slot, std::uint32_t frames) override {
        // A live slot gets no new buffer, since assign would overwrite or move samples in use.
        if (slot < 0 || slot >= kCount || slots[slot].live || frames < 1 || frames > sample::kMaxFrames) return nullptr;
        slots[slot].data.assign(frames, 0.0f);
        return slots[slot].data.data();
    }
    bool publishSample(int slot, const sample::Hash& hash, std::uint32_t frames) override {
        // A slot that sampleData has not sized holds no data, so even one frame is refused.
        if (slot < 0 || slot >= kCount || slots[slot].live || frames < 1 || frames > slots[slot].data.size() ||
            sample::isZero(hash)) {
            return false;
        }
        slots[slot].hash = hash;
        slots[slot].frames = frames;
        slots[slot].live = true;
        ++publishes;
        return true;
    }
    void retireSample(int slot) override { retired.push_back(slot); }

    // What the render thread does with the retire commands it was given.
    void grantRetires() {
        // Hash and data stay behind; clearing live is enough to hide the slot and free it.
        for (int slot : retired) slots[slot].live = false;
        retired.clear();
    }

    std::array<Slot, kCount> slots{};
    std::vector<int> retired;
    int publishes = 0;
};

}  // namespace kelvo::test
