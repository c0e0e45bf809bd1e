// The agent socket: its path, the line framing both sides speak, and the application's server loop.
#pragma once

#include <sys/un.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "files/json.h"

namespace kelvo {

// TARVEL_AGENT_SOCKET when set and not empty, else agent.sock in the data folder
// (${XDG_DATA_HOME:-$HOME/.local/share}/Tarvel).
std::string agentSocketPath();

}  // namespace kelvo

namespace kelvo::live {

inline constexpr std::size_t kMaxLineBytes = 67108864;  // 64 MiB, both sides
inline constexpr int kServerReadTimeoutMs = 5000;       // each wait for request bytes
// Reading the request, and writing the reply, each end within this however slowly the peer goes.
inline constexpr int kServerConnectionDeadlineMs = 30000;
inline constexpr std::size_t kReadChunkBytes = 65536;

using Clock = std::chrono::steady_clock;

// Fills an AF_UNIX address; false when the path does not fit in sun_path (107 bytes and a NUL).
bool socketAddress(const std::string& path, sockaddr_un& address);

// The message for a path that does not fit.
std::string pathTooLongMessage(const std::string& path);

// Reads one line (without its line feed). Waits at most timeoutMs for each arrival of bytes and,
// when a deadline is given, never past it. False on time-out, error, a line over `limit`, or an
// end of stream before any byte.
bool readLine(int fd, std::string& line, int timeoutMs, std::size_t limit,
              std::optional<Clock::time_point> deadline = std::nullopt);

// Writes all bytes; EINTR is repeated, any other error or passing the deadline gives false.
// Never raises SIGPIPE.
bool writeAll(int fd, const std::string& bytes, std::optional<Clock::time_point> deadline = std::nullopt);

// Sets the reply's `error`: code, message and, when not empty, hint.
void errorReply(json::Json& reply, const std::string& code, const std::string& message, const std::string& hint);

// Runs one method and returns its result; throws live::Error, spec::Error or anything else.
// The application's executor hands the call to its main thread.
using AgentExecutor = std::function<json::Json(const std::string& method, const json::Json& params)>;

// Runs the executor and turns what it throws into the reply's error.
json::Json invokeAgentMethod(const AgentExecutor& executor, const std::string& method, const json::Json& params);

// Serves one accepted connection: peer check, one request line, the method, one reply line.
// The caller closes the descriptor.
void serveAgent(int fd, const AgentExecutor& executor);

// Serves every connected peer without blocking on any one (methods still run one at a time) until
// the listener is shut down or accept fails for another reason than EINTR.
void acceptConnections(int listener, const AgentExecutor& executor);

// Makes the listening socket at `path`, or -1 with the reason in `error`. Refuses when another
// server answers there; removes a stale socket file (never anything else); the socket is 0600
// and its folder must be this user's and writable by no one else.
int listenOn(const std::string& path, std::string& error);

// The server: one thread running the accept loop over the socket.
class AgentServer {
public:
    AgentServer() = default;
    AgentServer(const AgentServer&) = delete;
    AgentServer& operator=(const AgentServer&) = delete;
    ~AgentServer() { stop(); }

    // Creates the socket's missing folders (owner-only) and starts serving; false with the reason when it
    // cannot. Main thread only.
    bool start(const std::string& path, AgentExecutor executor, std::string& error);

    // Stops accepting, waits for the connection being served, closes and removes the socket.
    void stop();

    bool running() const { return listener_ >= 0; }
    const std::string& path() const { return path_; }

private:
    int listener_ = -1;
    std::string path_;
    std::thread thread_;
};

}  // namespace kelvo::live
