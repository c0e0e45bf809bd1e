// Serial queues (one worker thread with a FIFO each) and the main queue.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kelvo::dispatch {

using Block = std::function<void()>;

// Runs blocks one at a time on its own thread, in the order they were queued.
class SerialQueue {
public:
    explicit SerialQueue(std::string name);
    // Runs what is still queued, then joins the worker.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& name() const { return name_; }
    void async(Block block);
    // Runs the block on the worker after everything queued before and waits for it. Never call it
    // from a block of the same queue.
    void sync(Block block);

private:
    void run();

    std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Block> blocks_;
    bool stopping_ = false;
    std::thread worker_;
};

// The main queue. Posting never runs a block inline, not even on the main thread: a block runs
// only when the main loop is driven (the Qt event loop in the app, runMain* in the command line).
void mainAsync(Block block);
void mainAfter(double seconds, Block block);

// Runs the blocks due now that were queued before the call, in order; returns how many ran.
// Blocks they queue run at a later call.
int runMainOnce();
// Drives the main queue until `done` answers true (checked after every run) or the timeout
// passes; returns whether `done` became true.
bool runMainUntil(const std::function<bool()>& done, double timeoutSeconds);
// Called (from any thread) whenever a block is posted, so an event loop can schedule runMainOnce.
void setMainWakeup(Block wakeup);

}  // namespace kelvo::dispatch
