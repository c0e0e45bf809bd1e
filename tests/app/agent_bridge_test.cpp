// The hand-over from the agent server's thread to the main queue: results and errors come back,
// and a stop answers waiting calls so a quit never waits on them.
#include "app/agent_bridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "files/spec_error.h"
#include "platform/dispatch.h"

namespace kelvo::app {
namespace agent_bridge_test {

// Drives the main queue on this thread until the future is ready.
template <typename T>
bool driveUntil(std::future<T>& future, double seconds = 10) {
    // The 1 ms wait in the test keeps the loop from spinning between turns of the queue. The
    // future must come from a task that is really running, because a deferred one would never
    // report ready.
    return dispatch::runMainUntil(
        [&] { return future.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready; }, seconds);
}

TEST(AgentBridge, RunsTheMethodOnTheMainThreadAndReturnsItsResult) {
    const std::thread::id main = std::this_thread::get_id();
    std::thread::id ranOn;
    AgentBridge bridge([&](const std::string& method, const json::Json& params) {
        ranOn = std::this_thread::get_id();
        json::Json out = json::Json::object();
        out.set("method", method);
        out.set("echo", params);
        return out;
    });
    const AgentExecutor executor = bridge.executor();
    json::Json params = json::Json::object();
    params.set("x", 3);
    // The call blocks until the main queue has run the method, so it needs a thread of its own
    // while this one drives the queue. Made from here, it would wait for itself.
    auto reply = std::async(std::launch::async, [&] { return executor("hello", params); });
    ASSERT_TRUE(driveUntil(reply));
    const json::Json result = reply.get();
    // ranOn is written while the queue is driven on this thread, so reading it after the reply
    // needs no lock.
    EXPECT_EQ(ranOn, main);
    EXPECT_EQ(result.find("method")->text, "hello");
    EXPECT_EQ(*result.find("echo"), params);
}

TEST(AgentBridge, ErrorsKeepTheirTypeCodeAndHint) {
    AgentBridge bridge([](const std::string&, const json::Json&) -> json::Json {
        // Thrown on the main queue but expected at the caller on the other thread, with the code
        // and hint still attached.
        throw live::Error("busy", "Tarvel is in the middle of an edit", "Retry when the user has let go");
    });
    auto reply = std::async(std::launch::async, [&] { return bridge.call("undo", json::Json::object()); });
    ASSERT_TRUE(driveUntil(reply));
    try {
        // get() throws again what the task ended with. If the bridge had flattened the error to a
        // plain runtime_error, the catch below would not match and the test would fail.
        reply.get();
        FAIL() << "the error did not come back";
    } catch (const live::Error& e) {
        EXPECT_EQ(e.code, "busy");
        EXPECT_EQ(e.hint, "Retry when the user has let go");
    }
}

TEST(AgentBridge, StopAnswersAWaitingCallAndTheMethodNeverRuns) {
    std::atomic<int> runs = 0;
    AgentBridge bridge([&](const std::string&, const json::Json&) {
        ++runs;
        return json::Json(true);
    });
    auto reply = std::async(std::launch::async, [&] { return bridge.call("hello", json::Json::object()); });
    // The call is queued; the main queue is not driven, as during a quit.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The pause before this gives the other thread time to queue its call. Should it be slower
    // than that, the call meets a stopped bridge and is refused, so the checks below hold either
    // way.
    bridge.stop();
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "a stop must not wait";
    EXPECT_THROW(reply.get(), std::runtime_error);
    // Gives a leftover entry in the queue its chance to run, as the count of 0 proves nothing
    // while the queue stands still.
    dispatch::runMainOnce();
    EXPECT_EQ(runs, 0) << "an answered call does not run later";

    EXPECT_THROW(bridge.call("hello", json::Json::object()), std::runtime_error) << "refused while stopping";
    // A stop is not final: after a resume the same bridge takes calls again, and the count of 1
    // shows that the two refused calls did not run late.
    bridge.resume();
    auto again = std::async(std::launch::async, [&] { return bridge.call("hello", json::Json::object()); });
    ASSERT_TRUE(driveUntil(again));
    EXPECT_TRUE(again.get().boolean);
    EXPECT_EQ(runs, 1);
}

TEST(AgentBridge, AnExecutorOutlivesItsBridge) {
    // Declared outside the block so that it is still there when the bridge is gone.
    AgentExecutor executor;
    {
        AgentBridge bridge([](const std::string&, const json::Json&) { return json::Json(1); });
        executor = bridge.executor();
    }
    // Called on this thread with nobody driving the queue, so it has to throw at once; waiting for
    // a reply would hang the test.
    EXPECT_THROW(executor("hello", json::Json::object()), std::runtime_error);
}

}  // namespace agent_bridge_test
}  // namespace kelvo::app
