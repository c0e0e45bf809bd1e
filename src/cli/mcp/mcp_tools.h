// The MCP tool catalogue: the ten tools with their descriptions and input schemas.
#pragma once

#include <initializer_list>
#include <string>

#include "files/json.h"

namespace kelvo::cli {

// The ten tool objects in catalogue order; built anew at each call.
json::Json mcpTools();

// One tool object; `required` is written even when empty.
json::Json mcpTool(const char* name, const char* description, json::Json properties,
                   std::initializer_list<const char*> required);

json::Json stringProperty(const char* description);
json::Json stringListProperty(const char* description);
json::Json dryRunProperty();

}  // namespace kelvo::cli
