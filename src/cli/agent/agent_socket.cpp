// The agent socket's framing and the server loop: one request line and one reply line per connection.
#include "cli/agent/agent_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "files/spec_error.h"

namespace kelvo {

std::string agentSocketPath() {
    const char* override = std::getenv("TARVEL_AGENT_SOCKET");
    if (override && *override) return override;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    std::string folder;
    if (dataHome && *dataHome) {
        folder = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home ? home : "") + "/.local/share";
    }
    return folder + "/Tarvel/agent.sock";
}

}  // namespace kelvo

namespace kelvo::live {

namespace {

std::string systemError(int error) { return std::strerror(error); }

void closeQuietly(int fd) {
    if (fd >= 0) ::close(fd);
}

// The socket's parent; "." for a bare name.
std::string parentFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Makes the folder and its missing parents owner-only; existing ones are kept as they are.
void makeFolders(const std::string& folder) {
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
}

// Nobody else may replace the socket file: the folder must be this user's and writable by no one
// else. Existing folders are never changed.
bool checkFolder(const std::string& folder, std::string& error) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        error = folder + ": " + systemError(errno);
        return false;
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 022) != 0) {
        error = "The socket's folder must belong to this user and be writable by no one else: " + folder;
        return false;
    }
    return true;
}

}  // namespace

std::string pathTooLongMessage(const std::string& path) { return "Socket path too long: " + path; }

bool socketAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

bool readLine(int fd, std::string& line, int timeoutMs, std::size_t limit, std::optional<Clock::time_point> deadline) {
    line.clear();
    std::vector<char> buffer(kReadChunkBytes);
    for (;;) {
        int waitMs = timeoutMs;
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0) return false;
            if (left < waitMs) waitMs = static_cast<int>(left);
        }
        pollfd watch{fd, POLLIN, 0};
        const int ready = ::poll(&watch, 1, waitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return !line.empty();
        const char* end = static_cast<const char*>(std::memchr(buffer.data(), '\n', static_cast<std::size_t>(n)));
        if (end) {
            line.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
            return line.size() <= limit;
        }
        line.append(buffer.data(), static_cast<std::size_t>(n));
        if (line.size() > limit) return false;
    }
}

bool writeAll(int fd, const std::string& bytes, std::optional<Clock::time_point> deadline) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (deadline && Clock::now() >= *deadline) return false;
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void errorReply(json::Json& reply, const std::string& code, const std::string& message, const std::string& hint) {
    json::Json error = json::Json::object();
    error.set("code", code);
    error.set("message", message);
    if (!hint.empty()) error.set("hint", hint);
    reply.set("error", std::move(error));
}

json::Json invokeAgentMethod(const AgentExecutor& executor, const std::string& method, const json::Json& params) {
    json::Json reply = json::Json::object();
    try {
        reply.set("result", executor(method, params));
    } catch (const live::Error& e) {
        errorReply(reply, e.code, e.what(), e.hint);
    } catch (const spec::Error& e) {
        errorReply(reply, e.code, e.what(), e.hint);
    } catch (const std::exception& e) {
        errorReply(reply, "app_error", e.what(), "");
    }
    return reply;
}

namespace {

bool peerIsThisUser(int fd) {
    ucred peer{};
    socklen_t peerSize = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) == 0 && peerSize == sizeof peer &&
           peer.uid == ::geteuid();
}

json::Json forbiddenReply() {
    json::Json reply = json::Json::object();
    errorReply(reply, "forbidden", "Only the user running Tarvel may connect", "");
    return reply;
}

// The reply to one request line: a parse or shape failure, or the method's outcome.
json::Json replyTo(const std::string& line, const AgentExecutor& executor) {
    json::Json reply = json::Json::object();
    json::Json request;
    try {
        request = json::parse(line);
    } catch (const std::exception& e) {
        errorReply(reply, "bad_request", e.what(), "");
        return reply;
    }
    const json::Json* method = request.isObject() ? request.find("method") : nullptr;
    if (!method || !method->isString()) {
        errorReply(reply, "bad_request", "A request needs a \"method\"", "");
        return reply;
    }
    const json::Json* params = request.find("params");
    return invokeAgentMethod(executor, method->text, params ? *params : json::Json::object());
}

// One connection in the accept loop: reading its request, then writing its reply.
struct Connection {
    int fd = -1;
    bool writing = false;
    std::string in;
    std::string out;
    std::size_t sent = 0;
    Clock::time_point lastArrival;  // the per-arrival wait counts from here
    Clock::time_point deadline;     // reading, then writing, each end by this
};

// So many peers are read at once; further ones wait in the listen backlog.
constexpr std::size_t kMaxOpenConnections = 64;

void startReply(Connection& c, const json::Json& reply) {
    c.writing = true;
    c.out = json::write(reply) + "\n";
    c.sent = 0;
    c.in.clear();
    c.in.shrink_to_fit();
    // The method's own time does not count against the peer.
    c.deadline = Clock::now() + std::chrono::milliseconds(kServerConnectionDeadlineMs);
}

// Reads what has arrived; false when the connection is done without a reply.
bool readSome(Connection& c, const AgentExecutor& executor) {
    std::vector<char> buffer(kReadChunkBytes);
    for (;;) {
        const ssize_t n = ::recv(c.fd, buffer.data(), buffer.size(), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        if (n == 0) {
            if (c.in.empty()) return false;
            startReply(c, replyTo(c.in, executor));
            return true;
        }
        c.lastArrival = Clock::now();
        const char* end = static_cast<const char*>(std::memchr(buffer.data(), '\n', static_cast<std::size_t>(n)));
        if (end) {
            c.in.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
            if (c.in.size() > kMaxLineBytes) return false;
            startReply(c, replyTo(c.in, executor));
            return true;
        }
        c.in.append(buffer.data(), static_cast<std::size_t>(n));
        if (c.in.size() > kMaxLineBytes) return false;
    }
}

// Writes what the peer takes now; false when the connection is done (all written or failed).
bool writeSome(Connection& c) {
    while (c.sent < c.out.size()) {
        const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        c.sent += static_cast<std::size_t>(n);
    }
    return false;
}

bool expired(const Connection& c, Clock::time_point now) {
    if (now >= c.deadline) return true;
    return !c.writing && now - c.lastArrival >= std::chrono::milliseconds(kServerReadTimeoutMs);
}

}  // namespace

void serveAgent(int fd, const AgentExecutor& executor) {
    // A client that stops reading must not hold the server forever.
    const timeval sendLimit{kServerReadTimeoutMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);

    json::Json reply;
    if (!peerIsThisUser(fd)) {
        reply = forbiddenReply();
    } else {
        std::string line;
        const auto deadline = Clock::now() + std::chrono::milliseconds(kServerConnectionDeadlineMs);
        if (!readLine(fd, line, kServerReadTimeoutMs, kMaxLineBytes, deadline)) return;
        reply = replyTo(line, executor);
    }
    // The method's own time does not count against the peer.
    writeAll(fd, json::write(reply) + "\n", Clock::now() + std::chrono::milliseconds(kServerConnectionDeadlineMs));
}

void acceptConnections(int listener, const AgentExecutor& executor) {
    // Every peer is read and written without blocking, so a silent or slow one holds up no other;
    // the methods themselves still run one at a time, in the order their lines complete.
    std::vector<Connection> open;
    std::vector<pollfd> watch;
    for (;;) {
        const auto now = Clock::now();
        int waitMs = -1;
        for (const Connection& c : open) {
            auto until = c.deadline;
            if (!c.writing) until = std::min(until, c.lastArrival + std::chrono::milliseconds(kServerReadTimeoutMs));
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
            const int ms = left < 0 ? 0 : static_cast<int>(std::min<long long>(left, INT_MAX));
            if (waitMs < 0 || ms < waitMs) waitMs = ms;
        }
        watch.clear();
        const bool accepting = open.size() < kMaxOpenConnections;
        watch.push_back({listener, static_cast<short>(accepting ? POLLIN : 0), 0});
        for (const Connection& c : open) watch.push_back({c.fd, static_cast<short>(c.writing ? POLLOUT : POLLIN), 0});
        const int ready = ::poll(watch.data(), watch.size(), waitMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // A stopped server's listener reports a hang-up.
        if (watch[0].revents & (POLLHUP | POLLERR | POLLNVAL)) break;

        std::vector<bool> done(open.size(), false);
        for (std::size_t i = 0; i < open.size(); ++i) {
            Connection& c = open[i];
            const short events = watch[i + 1].revents;
            if (!events) continue;
            if (c.writing) {
                done[i] = !writeSome(c);
            } else {
                done[i] = !readSome(c, executor);
                // A short reply usually fits the socket's buffer at once.
                if (!done[i] && c.writing) done[i] = !writeSome(c);
            }
        }
        const auto after = Clock::now();
        std::vector<Connection> kept;
        kept.reserve(open.size() + 1);
        for (std::size_t i = 0; i < open.size(); ++i) {
            if (done[i] || expired(open[i], after)) {
                ::close(open[i].fd);
            } else {
                kept.push_back(std::move(open[i]));
            }
        }
        open = std::move(kept);

        if (watch[0].revents & POLLIN) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN || errno == EWOULDBLOCK) continue;
                break;
            }
            Connection c;
            c.fd = fd;
            c.lastArrival = Clock::now();
            c.deadline = c.lastArrival + std::chrono::milliseconds(kServerConnectionDeadlineMs);
            // Another user's peer gets its refusal and is never read.
            if (!peerIsThisUser(fd)) {
                startReply(c, forbiddenReply());
                if (!writeSome(c)) {
                    ::close(fd);
                    continue;
                }
            }
            open.push_back(std::move(c));
        }
    }
    for (const Connection& c : open) ::close(c.fd);
}

int listenOn(const std::string& path, std::string& error) {
    sockaddr_un address{};
    if (!socketAddress(path, address)) {
        error = pathTooLongMessage(path);
        return -1;
    }
    if (!checkFolder(parentFolder(path), error)) return -1;

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = systemError(errno);
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        closeQuietly(fd);
        error = "Another Tarvel is listening on " + path;
        return -1;
    }
    // Only a socket left by an earlier run is removed; any other file makes bind fail.
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) ::unlink(path.c_str());

    const mode_t oldMask = ::umask(077);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bindError = errno;
    ::umask(oldMask);
    if (bound != 0 || ::listen(fd, 8) != 0) {
        error = systemError(bound != 0 ? bindError : errno);
        closeQuietly(fd);
        return -1;
    }
    ::chmod(path.c_str(), 0600);
    return fd;
}

bool AgentServer::start(const std::string& path, AgentExecutor executor, std::string& error) {
    stop();
    makeFolders(parentFolder(path));
    const int fd = listenOn(path, error);
    if (fd < 0) return false;
    listener_ = fd;
    path_ = path;
    thread_ = std::thread([fd, executor = std::move(executor)] { acceptConnections(fd, executor); });
    return true;
}

void AgentServer::stop() {
    if (listener_ < 0) return;
    // shutdown wakes the accept the loop is blocked in; close alone would not.
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
    listener_ = -1;
    struct stat status {};
    if (::lstat(path_.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) ::unlink(path_.c_str());
}

}  // namespace kelvo::live
