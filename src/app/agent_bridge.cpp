/*
 * Carries a call from another thread to the main queue and blocks the caller until it is answered.
 * callOn() lists the call as waiting under the core's mutex, queues a closure and sleeps on a
 * future; the closure runs the executor and fulfils the promise. Stopping answers the waiting
 * calls itself, so a closure that starts later finds its call settled and returns without running
 * the method.
 */
#include "app/agent_bridge.h"

#include <exception>
#include <future>
#include <stdexcept>

#include "platform/dispatch.h"

namespace kelvo::app {

namespace {

struct Pending {
    std::promise<json::Json> promise;
    bool settled = false;  // under the core's mutex
};

}  // namespace

// Shared by the bridge, its executors and the queued closures, so it lives until the last of them
// is gone, even after the bridge.
struct AgentBridge::Core {
    std::mutex mutex;
    bool stopping = false;
    AgentExecutor onMain;  // cleared with the bridge
    std::vector<std::shared_ptr<Pending>> waiting;

    // The caller holds the mutex. settled goes true along with the answer because answering one
    // promise twice throws std::future_error.
    void failWaiting() {
        for (const auto& pending : waiting) {
            if (pending->settled) continue;
            pending->settled = true;
            pending->promise.set_exception(std::make_exception_ptr(std::runtime_error(kAgentQuitting)));
        }
        waiting.clear();
    }
};

AgentBridge::AgentBridge(AgentExecutor onMain) : core_(std::make_shared<Core>()) { core_->onMain = std::move(onMain); }

AgentBridge::~AgentBridge() {
    std::lock_guard lock(core_->mutex);
    core_->stopping = true;
    core_->onMain = nullptr;
    core_->failWaiting();
}

json::Json AgentBridge::call(const std::string& method, const json::Json& params) {
    return callOn(core_, method, params);
}

json::Json AgentBridge::callOn(const std::shared_ptr<Core>& core, const std::string& method, const json::Json& params) {
    auto pending = std::make_shared<Pending>();
    std::future<json::Json> result = pending->promise.get_future();
    {
        std::lock_guard lock(core->mutex);
        if (core->stopping) throw std::runtime_error(kAgentQuitting);
        core->waiting.push_back(pending);
    }
    dispatch::mainAsync([core, pending, method, params] {
        AgentExecutor run;
        {
            std::lock_guard lock(core->mutex);
            if (pending->settled) return;
            // Copied out so that the method runs without the lock; a method that called stop()
            // would otherwise deadlock on the same mutex.
            run = core->onMain;
        }
        json::Json value;
        std::exception_ptr failure;
        try {
            if (!run) throw std::runtime_error(kAgentQuitting);
            value = run(method, params);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(core->mutex);
        // A stop during the method (a nested event loop) has answered already.
        if (pending->settled) return;
        pending->settled = true;
        std::erase(core->waiting, pending);
        if (failure) pending->promise.set_exception(failure);
        else pending->promise.set_value(std::move(value));
    });
    return result.get();
}

AgentExecutor AgentBridge::executor() {
    return [core = core_](const std::string& method, const json::Json& params) { return callOn(core, method, params); };
}

void AgentBridge::stop() {
    std::lock_guard lock(core_->mutex);
    core_->stopping = true;
    core_->failWaiting();
}

// Calls already failed by stop() stay failed, and their queued closures do nothing; only calls
// made from now on go through.
void AgentBridge::resume() {
    std::lock_guard lock(core_->mutex);
    core_->stopping = false;
}

bool AgentBridge::stopping() const {
    std::lock_guard lock(core_->mutex);
    return core_->stopping;
}

}  // namespace kelvo::app
