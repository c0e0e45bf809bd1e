// The MCP server of `mcp serve`: JSON-RPC 2.0 over standard input and output, one message a line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/json.h"

namespace kelvo::cli {

// Longest input line served; a longer one is skipped and answered with a parse error.
inline constexpr std::size_t kMaxMcpLineBytes = 67108864;

// Serves standard input until it ends.
void serveMcp();

// Serves the lines read from `inputFd` until it ends, writing replies to standard output.
void serveMcpFrom(int inputFd);

// The reply to one input line, or none (blank lines, notifications, other shapes).
std::optional<json::Json> answerMcpLine(std::string_view line);

// Tool-argument readers over the `arguments` of one tools/call.
std::string toolString(const json::Json& arguments, const std::string& name);
std::vector<std::string> toolStrings(const json::Json& arguments, const std::string& name);
bool toolFlag(const json::Json& arguments);
void appendToolOptions(const json::Json& arguments, std::vector<std::string>& words,
                       std::initializer_list<const char*> names);

}  // namespace kelvo::cli
