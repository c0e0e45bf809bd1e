// Serial queues and the main queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch.h"

namespace kelvo::dispatch {
namespace dispatch_test {

// Drives serial queues, whose blocks run one by one in posting order on a thread other than the
// caller's, and the main queue, whose blocks wait until the test thread turns the loop with
// runMainOnce or runMainUntil. A serial queue's destructor finishes what is queued, so results
// captured by reference are read after its scope closes. The main queue outlives a test, so each
// test runs all it posted before it returns; a leftover block would upset later counts and touch
// dead locals.
TEST(SerialQueue, RunsBlocksOneAtATimeInOrder) {
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    {
        SerialQueue queue("kelvo.test");
        for (int i = 0; i < 200; ++i) {
            queue.async([&, i] {
                // fetch_add returns the count before adding, so anything but 0 means another block
                // is between its add and its subtract.
                if (running.fetch_add(1) != 0) overlapped = true;
                if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                order.push_back(i);
                running.fetch_sub(1);
            });
        }
        queue.sync([&] { EXPECT_EQ(order.size(), 200u); });
    }
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[std::size_t(i)], i);
}

TEST(SerialQueue, DestructionRunsWhatIsQueuedAndBlocksRunOffTheCaller) {
    std::atomic<int> ran{0};
    std::thread::id worker;
    {
        SerialQueue queue("kelvo.test");
        queue.async([&] {
            worker = std::this_thread::get_id();
            // Keeps the worker busy, so the ten blocks below are still queued when the scope
            // closes and the destructor has to run them.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
        for (int i = 0; i < 10; ++i) queue.async([&] { ran.fetch_add(1); });
    }
    EXPECT_EQ(ran.load(), 10);
    EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(MainQueue, ResultsNeverArriveInline) {
    bool ran = false;
    mainAsync([&] { ran = true; });
    EXPECT_FALSE(ran);  // posted from the main thread itself, still not run
    EXPECT_EQ(runMainOnce(), 1);
    EXPECT_TRUE(ran);

    // A block posted by a running block waits for the next turn of the loop.
    std::vector<int> order;
    mainAsync([&] {
        order.push_back(1);
        mainAsync([&] { order.push_back(3); });
    });
    mainAsync([&] { order.push_back(2); });
    EXPECT_EQ(runMainOnce(), 2);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(runMainOnce(), 1);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MainQueue, WorkerResultsComeBackInOrder) {
    SerialQueue queue("kelvo.test");
    std::vector<int> delivered;
    std::thread::id mainThread = std::this_thread::get_id();
    bool allOnMain = true;
    for (int i = 0; i < 50; ++i) {
        queue.async([&, i] {
            mainAsync([&, i] {
                // The inner block and the waiting predicate both run on the main thread, so
                // allOnMain and delivered need no lock.
                allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
                delivered.push_back(i);
            });
        });
    }
    ASSERT_TRUE(runMainUntil([&] { return delivered.size() == 50; }, 10));
    EXPECT_TRUE(allOnMain);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(delivered[std::size_t(i)], i);
}

TEST(MainQueue, AfterWaitsItsDelay) {
    std::vector<int> order;
    const auto start = std::chrono::steady_clock::now();
    mainAfter(0.05, [&] { order.push_back(2); });
    mainAfter(0.0, [&] { order.push_back(1); });
    // A NaN delay counts as due at once and keeps its posting place, hence 1 then 0 in the first
    // turn.
    mainAfter(NAN, [&] { order.push_back(0); });
    EXPECT_EQ(runMainOnce(), 2);
    EXPECT_EQ(order, (std::vector<int>{1, 0}));
    ASSERT_TRUE(runMainUntil([&] { return order.size() == 3; }, 5));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_FALSE(runMainUntil([] { return false; }, 0.01));
}

TEST(MainQueue, WakeupHearsEveryPost) {
    std::atomic<int> wakes{0};
    setMainWakeup([&] { wakes.fetch_add(1); });
    std::thread poster([] { mainAsync([] {}); });
    poster.join();
    mainAfter(0, [] {});
    // Cleared before wakes goes out of scope, because the callback holds a reference to it.
    setMainWakeup({});
    EXPECT_EQ(wakes.load(), 2);
    EXPECT_EQ(runMainOnce(), 2);
}

}  // namespace dispatch_test
}  // namespace kelvo::dispatch
