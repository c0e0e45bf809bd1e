// Serial queues and the main queue.
#include "platform/dispatch.h"

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <future>
#include <map>
#include <utility>
#include <vector>

namespace kelvo::dispatch {

// Blocks posted from any thread run later, either on a SerialQueue's own worker or, for the main
// queue, on the thread that calls runMainOnce or runMainUntil. Both kinds guard their blocks with
// a mutex and release it before running one, so a block may post more. The worker starts once the
// queue's other members exist, and the destructor lets it empty the queue before joining.
SerialQueue::SerialQueue(std::string name) : name_(std::move(name)), worker_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void SerialQueue::async(Block block) {
    {
        std::lock_guard lock(mutex_);
        blocks_.push_back(std::move(block));
    }
    wake_.notify_one();
}

// Capturing locals by reference works because this call does not return until the worker has
// fulfilled the promise.
void SerialQueue::sync(Block block) {
    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    async([&] {
        if (block) block();
        finished.set_value();
    });
    done.wait();
}

void SerialQueue::run() {
    // Linux thread names hold 15 characters.
    ::pthread_setname_np(::pthread_self(), name_.substr(0, 15).c_str());
    while (true) {
        Block block;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !blocks_.empty(); });
            // The wait ends with an empty queue only when stopping_ is set, so blocks still queued
            // at destruction run before the worker exits.
            if (blocks_.empty()) return;
            block = std::move(blocks_.front());
            blocks_.pop_front();
        }
        if (block) block();
    }
}

namespace {

using Clock = std::chrono::steady_clock;

struct MainQueue {
    std::mutex mutex;
    std::condition_variable posted;
    std::map<std::pair<Clock::time_point, std::uint64_t>, Block> blocks;  // by due time, then order
    // Makes each key unique: two blocks due at the same instant keep their posting order, and
    // emplace does not drop the second.
    std::uint64_t next = 0;
    Block wakeup;
};

MainQueue& mainQueue() {
    static MainQueue* queue = new MainQueue;  // never destroyed: blocks may be posted during exit
    return *queue;
}

void post(Clock::time_point due, Block block) {
    MainQueue& q = mainQueue();
    Block wakeup;
    {
        std::lock_guard lock(q.mutex);
        q.blocks.emplace(std::make_pair(due, q.next++), std::move(block));
        // Copied under the lock but called after it is released, so the hook may itself post or
        // replace the hook without deadlocking.
        wakeup = q.wakeup;
    }
    q.posted.notify_all();
    if (wakeup) wakeup();
}

}  // namespace

void mainAsync(Block block) { post(Clock::now(), std::move(block)); }

void mainAfter(double seconds, Block block) {
    // Non-finite or negative delays run as soon as possible; huge ones are capped at a day so the
    // clock arithmetic cannot overflow.
    const double delay = std::isfinite(seconds) ? std::min(std::max(seconds, 0.0), 86400.0) : 0.0;
    post(Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay)),
         std::move(block));
}

// Takes the due blocks out under the lock and runs them after releasing it, so a block posted by
// one of them waits for a later call.
int runMainOnce() {
    MainQueue& q = mainQueue();
    std::vector<Block> due;
    {
        std::lock_guard lock(q.mutex);
        const auto now = Clock::now();
        const std::uint64_t limit = q.next;
        for (auto it = q.blocks.begin(); it != q.blocks.end() && it->first.first <= now;) {
            if (it->first.second >= limit) {
                ++it;
                continue;
            }
            due.push_back(std::move(it->second));
            it = q.blocks.erase(it);
        }
    }
    for (Block& block : due) {
        if (block) block();
    }
    return int(due.size());
}

// `done` is checked at least once, even with a zero timeout. Changing what it reads does not end
// the wait by itself; posting a block does.
bool runMainUntil(const std::function<bool()>& done, double timeoutSeconds) {
    const double limit = std::isfinite(timeoutSeconds) ? std::min(std::max(timeoutSeconds, 0.0), 86400.0) : 0.0;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
    MainQueue& q = mainQueue();
    while (true) {
        runMainOnce();
        if (done()) return true;
        std::unique_lock lock(q.mutex);
        const auto now = Clock::now();
        if (now >= deadline) return false;
        auto until = deadline;
        // Sleeps no longer than the earliest block allows: with 5 s left and a block due in 2 s,
        // it waits 2 s. The lock is held from this look until the wait begins, so a post in
        // between cannot be missed.
        if (!q.blocks.empty()) until = std::min(until, q.blocks.begin()->first.first);
        if (until > now) q.posted.wait_until(lock, until);
    }
}

void setMainWakeup(Block wakeup) {
    MainQueue& q = mainQueue();
    std::lock_guard lock(q.mutex);
    q.wakeup = std::move(wakeup);
}

}  // namespace kelvo::dispatch
