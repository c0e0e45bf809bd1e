// The `schema` command: the project spec format as one JSON Schema document, built from the registry.
#pragma once

#include <cstdint>
#include <string>

#include "cli/core/command.h"

namespace kelvo::cli {

// The whole document, afresh from the registry and the name tables.
json::Json specSchema();

json::Json runSchema(const Args& args);

namespace schema {

json::Json objectSchema();
json::Json integerRange(std::int32_t minimum, std::uint32_t maximum, const char* description = nullptr);
json::Json targetNames(bool master);
json::Json targetOrMacro(json::Json target, const std::string& macroPattern);
json::Json lockValueProperties(json::Json properties, const std::string& macroPattern);
json::Json boundedArray(json::Json items, std::uint32_t maxItems);
json::Json oneOf(json::Json first, json::Json second);
json::Json paramValues(int scope);
json::Json lane(bool master, const std::string& macroPattern);

}  // namespace schema

}  // namespace kelvo::cli
