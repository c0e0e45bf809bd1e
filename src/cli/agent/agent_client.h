// The command line's side of the agent socket: one request, its result or the application's error.
#pragma once

#include <string>

#include "files/json.h"

namespace kelvo::live {

inline constexpr int kClientReadTimeoutMs = 20000;  // each wait for reply bytes

// Sends one request to the server at `path` and returns the reply's result. Throws live::Error
// with the application's code, message and hint, or app_not_running, timeout, bad_reply.
json::Json request(const std::string& method, const json::Json& params, int timeoutMs, const std::string& path);

// The first member `name` when it is a string; "" otherwise, also when `value` is not an object.
std::string replyString(const json::Json& value, const std::string& name);

}  // namespace kelvo::live

namespace kelvo::cli {

// request() on the agent socket with 20 s per wait; a live::Error becomes a Failure (exit 5 on
// conflict, 4 when the app is unreachable or silent, 3 otherwise).
json::Json callApp(const std::string& method, const json::Json& params);

}  // namespace kelvo::cli
