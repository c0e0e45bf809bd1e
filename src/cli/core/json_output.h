// JSON text output of the command line: the indented envelope, its one-line containers, MCP lines.
#pragma once

#include <string>

#include "files/json.h"

namespace kelvo::cli {

// Indented when `pretty`, else the compact text. No line feed at the end.
std::string formatJson(const json::Json& value, bool pretty);

// Appends the indented text of `value` standing at `depth` (0 at the top). The first line is not
// indented and no line feed follows the last one.
void writePrettyJson(std::string& out, const json::Json& value, int depth);

// Appends the one-line text: the compact text with a blank after every comma and colon.
void writeInlineJson(std::string& out, const json::Json& value);

// Writes the compact text and one line feed to standard output, then flushes it.
void writeMessageLine(const json::Json& value);

}  // namespace kelvo::cli
