// The agent client: connect, one request line, one reply line, and the reply turned into a result.
#include "cli/agent/agent_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "cli/agent/agent_socket.h"
#include "cli/core/failure.h"
#include "files/spec_error.h"

namespace kelvo::live {

std::string replyString(const json::Json& value, const std::string& name) {
    // The guard lets request pass any "error" value: a bare string there gives "" for code,
    // message and hint alike.
    if (!value.isObject()) return "";
    const json::Json* member = value.find(name);
    return member && member->isString() ? member->text : "";
}

json::Json request(const std::string& method, const json::Json& params, int timeoutMs, const std::string& path) {
    sockaddr_un address{};
    // Checked before the socket exists, so this throw has no descriptor to release.
    if (!socketAddress(path, address)) throw Error("app_not_running", pathTooLongMessage(path), "");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw Error("app_not_running", std::strerror(errno), "");
    // A missing socket file and a refused connection both end here and are reported as the same
    // app_not_running.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw Error("app_not_running", "Tarvel is not running (no app at " + path + ")",
                    "Open Tarvel, then retry; or work on .tarvel files directly");
    }

    json::Json message = json::Json::object();
    message.set("method", method);
    message.set("params", params);
    // A server that stops reading must not hold the command line forever.
    const timeval sendLimit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    // The line feed ends the request. The descriptor stays open for the reply, so without it the
    // server would go on waiting for the rest of the line.
    const bool written = writeAll(fd, json::write(message) + "\n");
    std::string line;
    // A failed write skips the read. The result is kept until the descriptor is closed, so the
    // throws below cannot leak it. A server that hangs up without sending a byte also counts as
    // unanswered.
    const bool answered = written && readLine(fd, line, timeoutMs, kMaxLineBytes);
    ::close(fd);
    if (!answered)
        throw Error("timeout", "Tarvel did not answer " + method, "The app may be showing a dialog; check its window");

    json::Json reply;
    try {
        reply = json::parse(line);
    } catch (const std::exception& e) {
        throw Error("bad_reply", std::string("Unreadable reply from Tarvel: ") + e.what(), "");
    }
    // Looked for before "result", so a reply with both throws. A reply that is not an object skips
    // both lookups and ends as bad_reply.
    if (const json::Json* error = reply.isObject() ? reply.find("error") : nullptr) {
        std::string code = replyString(*error, "code");
        if (code.empty()) code = "app_error";
        throw Error(code, replyString(*error, "message"), replyString(*error, "hint"));
    }
    if (const json::Json* result = reply.isObject() ? reply.find("result") : nullptr) return *result;
    throw Error("bad_reply", "Reply without a result", "");
}

}  // namespace kelvo::live

namespace kelvo::cli {

json::Json callApp(const std::string& method, const json::Json& params) {
    try {
        return live::request(method, params, live::kClientReadTimeoutMs, agentSocketPath());
    } catch (const live::Error& e) {
        int exitCode = kExitInvalid;
        // Codes not named here, such as "forbidden", "bad_reply" or "app_error", keep
        // kExitInvalid.
        if (e.code == "conflict") exitCode = kExitConflict;
        else if (e.code == "app_not_running" || e.code == "timeout") exitCode = kExitFile;
        throw Failure(e.code, e.what(), e.hint, exitCode);
    }
}

}  // namespace kelvo::cli
