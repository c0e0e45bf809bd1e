// The engine's own memory: core storage zeroed at every size, and Project slots made as they are written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/dsp.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine_harness.h"
#include "platform/large_blocks.h"
#include "sound/new_song.h"

namespace kelvo {
namespace engine_memory_test {

// Small blocks come from the plain heap, a megabyte and more from the huge-page blocks; both
// must hand out the count asked for, all +0, and a reallocation must replace the old block.
TEST(OwnedStorage, EverySizeIsZeroedWholeAndReplacedOnReallocation) {
    constexpr std::size_t kLarge = platform::kLargeBlockBytes / sizeof(float);
    for (const std::size_t count : {std::size_t{1}, std::size_t{16}, kLarge - 1, kLarge, 3 * kLarge + 5}) {
        SCOPED_TRACE(count);
        dsp::OwnedStorage storage(count);
        ASSERT_EQ(storage.count(), count);
        dsp::FloatArena arena = storage.arena();
        float* data = arena.take(count);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(arena.capacity, count);
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(data[i]), 0u) << "float " << i << " is not +0";
        for (std::size_t i = 0; i < count; ++i) data[i] = -1.0f;
        storage.allocate(count + 7);
        ASSERT_EQ(storage.count(), count + 7);
        const float* again = storage.arena().take(count + 7);
        for (std::size_t i = 0; i < count + 7; ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(again[i]), 0u) << "float " << i << " of the new block";
    }
    dsp::OwnedStorage none(0);
    EXPECT_EQ(none.count(), 0u);
    EXPECT_EQ(none.arena().base, nullptr);
    none.allocate(0);
    EXPECT_EQ(none.count(), 0u);
}

// Slot 0 holds the new song from the start; every other slot holds, byte for byte, the last
// Project written to it, whether it was made before or not.
TEST(ProjectSlots, EachSlotHoldsTheProjectLastWrittenToIt) {
    auto engine = std::make_unique<Engine>(48000);
    test::Renderer render(*engine);
    EngineState& s = engine->state();
    auto fresh = makeProject();
    EXPECT_EQ(std::memcmp(&s.projects[0], fresh.get(), sizeof(Project)), 0) << "slot 0: the new song";

    auto a = test::songOf(32);
    a->bpm = 97;
    auto b = test::songOf(48);
    b->bpm = 131;
    ASSERT_TRUE(engine->submitProject(*a));
    ASSERT_TRUE(engine->submitProject(*b));
    EXPECT_EQ(std::memcmp(&s.projects[1], a.get(), sizeof(Project)), 0);
    EXPECT_EQ(std::memcmp(&s.projects[2], b.get(), sizeof(Project)), 0);
    render.drain();
    ASSERT_EQ(s.activeSlot, 2);
    EXPECT_EQ(std::memcmp(&s.project(), b.get(), sizeof(Project)), 0);

    // Slot 0 freed: written again over the new song it held.
    ASSERT_TRUE(engine->submitProject(*a));
    EXPECT_EQ(std::memcmp(&s.projects[0], a.get(), sizeof(Project)), 0);
    render.drain();
    EXPECT_EQ(s.activeSlot, 0);
    EXPECT_FLOAT_EQ(s.project().bpm, 97);
}

}  // namespace engine_memory_test
}  // namespace kelvo
