// The rings and the triple buffer: capacity, order, freshness and two threads at once.
#include "engine/hand_overs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "engine/telemetry.h"

namespace kelvo {
namespace hand_overs_test {

// Pushes rising numbers and expects them back in the same order. Each pass moves one and a half
// times N entries, so with N = 256 the three passes push 1152 values through 256 places.
template <std::uint32_t N>
void fillsAndWraps() {
    auto ring = std::make_unique<SpscRing<std::uint32_t, N>>();
    std::uint32_t out = 0;
    EXPECT_FALSE(ring->pop(out));
    // Three passes take the counters well past the end of the entries.
    std::uint32_t next = 0, expect = 0;
    for (int pass = 0; pass < 3; ++pass) {
        for (std::uint32_t i = 0; i < N; ++i) ASSERT_TRUE(ring->push(next++));
        // The refused value must leave no trace: if it got in, the order checks below would meet
        // 12345 in place of the next number.
        EXPECT_FALSE(ring->push(12345)) << "a full ring must refuse";
        EXPECT_EQ(ring->size(), N);
        // Emptying only half and filling it again puts new entries behind older ones that still
        // wait, so the order is also checked across the wrap.
        for (std::uint32_t i = 0; i < N / 2; ++i) {
            ASSERT_TRUE(ring->pop(out));
            EXPECT_EQ(out, expect++);
        }
        for (std::uint32_t i = 0; i < N / 2; ++i) ASSERT_TRUE(ring->push(next++));
        while (ring->pop(out)) EXPECT_EQ(out, expect++);
        // Equal counters show that the drain stopped at the last pushed value and not before it.
        EXPECT_EQ(expect, next);
    }
}

TEST(SpscRing, CommandRecordedAndTimingSizesFillRefuseAndKeepOrder) {
    fillsAndWraps<256>();
    fillsAndWraps<512>();
    fillsAndWraps<2048>();
}

TEST(SpscRing, CountersSitOnTheirOwnCacheLines) {
    // Room for the 256 commands plus two lines of 64 bytes, one for each counter. Both checks run
    // at compile time.
    static_assert(sizeof(CommandRing) >= 256 * sizeof(Command) + 128);
    static_assert(alignof(CommandRing) == 64);
}

TEST(TripleBuffer, ReadGivesTheNewestRecordOnce) {
    TripleBuffer<Telemetry> buffer;
    buffer.reset(Telemetry{});
    Telemetry out{};
    EXPECT_FALSE(buffer.read(out)) << "nothing published yet";
    for (int step = 1; step <= 3; ++step) {
        buffer.writeSlot().step = step;
        buffer.publish();
    }
    ASSERT_TRUE(buffer.read(out));
    EXPECT_EQ(out.step, 3) << "records in between are skipped";
    // A marker no writer publishes, so a failed read that still copied something would show.
    out.step = -7;
    EXPECT_FALSE(buffer.read(out));
    EXPECT_EQ(out.step, -7) << "a failed read leaves the record untouched";
    buffer.writeSlot().step = 4;
    buffer.publish();
    ASSERT_TRUE(buffer.read(out));
    EXPECT_EQ(out.step, 4);
}

// A writer and a reader at full speed: every record read is whole and newer than the last one.
TEST(TripleBuffer, TwoThreadsNeverSeeATornOrOlderRecord) {
    // With 33 words to fill, a record takes many stores, which gives a reader that shares the slot
    // a real chance to catch it half written.
    struct Record {
        std::uint64_t serial = 0;
        std::array<std::uint64_t, 32> copy{};
    };
    auto buffer = std::make_unique<TripleBuffer<Record>>();
    buffer->reset(Record{});
    constexpr std::uint64_t kRecords = 20000;
    std::thread writer([&] {
        for (std::uint64_t i = 1; i <= kRecords; ++i) {
            Record& r = buffer->writeSlot();
            r.serial = i;
            r.copy.fill(i);
            buffer->publish();
        }
    });
    std::uint64_t last = 0;
    bool torn = false, older = false;
    // Skipped serials are fine, but the last one must arrive: the loop ends only when record 20000
    // has been read, so the final publish has to stay readable after the writer stops.
    while (last < kRecords) {
        Record r;
        if (!buffer->read(r)) continue;
        for (std::uint64_t v : r.copy) torn = torn || v != r.serial;
        older = older || r.serial <= last;
        last = r.serial;
    }
    writer.join();
    EXPECT_FALSE(torn);
    EXPECT_FALSE(older);
}

// A producer posting without waiting and a consumer draining: every accepted command arrives once,
// in order; the refused ones are exactly the counted drops.
TEST(SpscRing, ProducerAndConsumerThreadsLoseNothingButTheCountedDrops) {
    auto ring = std::make_unique<CommandRing>();
    ring->clear(Command{});
    constexpr std::int32_t kCommands = 200000;
    // Only the producer writes here, and the main thread reads it after the join, so plain bytes
    // need no lock.
    std::vector<std::uint8_t> accepted(kCommands, 0);
    std::atomic<bool> done{false};
    std::uint32_t drops = 0;
    std::thread producer([&] {
        for (std::int32_t i = 0; i < kCommands; ++i) {
            // The other fields all follow from the running number, so the consumer can tell a
            // mixed-up command without knowing which ones were refused.
            if (ring->push(Command{.type = 9, .a = i, .b = ~i, .c = i * 3, .value = i * 0.5})) accepted[i] = 1;
            else ++drops;
        }
        done.store(true);
    });
    std::vector<std::int32_t> received;
    received.reserve(kCommands);
    bool corrupt = false;
    Command c;
    for (;;) {
        // The flag is read before the drain. Read after it, a command pushed between the last pop
        // and the store of the flag would be left behind and the counts would not match.
        const bool finished = done.load();
        while (ring->pop(c)) {
            corrupt = corrupt || c.type != 9 || c.b != ~c.a || c.c != c.a * 3 || c.value != c.a * 0.5;
            received.push_back(c.a);
        }
        if (finished) break;
    }
    producer.join();
    EXPECT_FALSE(corrupt);
    std::uint32_t acceptedCount = 0;
    for (std::uint8_t a : accepted) acceptedCount += a;
    EXPECT_EQ(acceptedCount + drops, std::uint32_t(kCommands));
    ASSERT_EQ(received.size(), acceptedCount);
    std::size_t k = 0;
    for (std::int32_t i = 0; i < kCommands; ++i)
        if (accepted[i]) {
            // The received list must be the accepted numbers in rising order, so a lost, doubled
            // or swapped command shows at its place.
            EXPECT_EQ(received[k], i);
            ++k;
        }
}

}  // namespace hand_overs_test
}  // namespace kelvo
