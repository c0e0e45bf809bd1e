// The agent server's hand-over to the main thread, and the server as the app reaches it. The
// socket's server lives with the command line, which this folder cannot include: the entry hands
// the app a port to it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "files/json.h"

namespace kelvo::app {

// Runs one method and returns its result, or throws what the method threw.
using AgentExecutor = std::function<json::Json(const std::string& method, const json::Json& params)>;

// The socket server: start on a path with an executor (called on the server's own thread), stop
// (waits for the connection being served, removes the socket), and the default socket path.
struct AgentServerPort {
    std::function<bool(const std::string& path, AgentExecutor executor, std::string& error)> start;
    std::function<void()> stop;
    std::function<std::string()> defaultPath;
    // One request with empty params to a server already running at the path (only the same user's
    // socket answers); whether it replied with a result.
    std::function<bool(const std::string& path, const std::string& method)> ask;
    explicit operator bool() const { return start && stop && defaultPath; }
};

// The request a second launch sends the running app: its window comes to the front.
inline constexpr const char* kRaiseWindowMethod = "app.raise";

inline constexpr const char* kAgentQuitting = "Tarvel is quitting";

// Each call from the server's thread runs the method on the main queue and waits for it. While
// stopping, waiting and new calls fail with app_error, so a quit never waits on a request that
// waits on the main thread.
class AgentBridge {
public:
    explicit AgentBridge(AgentExecutor onMain);
    ~AgentBridge();
    AgentBridge(const AgentBridge&) = delete;
    AgentBridge& operator=(const AgentBridge&) = delete;

    // Any thread but the main one.
    json::Json call(const std::string& method, const json::Json& params);
    // An executor for the server that calls this bridge; it outlives the bridge harmlessly.
    AgentExecutor executor();

    // Main thread: fail every waiting and later call, or take calls again.
    void stop();
    void resume();
    bool stopping() const;

private:
    struct Core;
    static json::Json callOn(const std::shared_ptr<Core>& core, const std::string& method, const json::Json& params);
    std::shared_ptr<Core> core_;
};

}  // namespace kelvo::app
