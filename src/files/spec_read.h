// The reading routines every spec section shares: the key check, the required-member lookup and the integer reader.
#pragma once

#include <cstdint>
#include <string_view>

#include "files/json.h"

namespace kelvo::spec {

// Throws spec::Error: invalid_spec when the value is no object, unknown_key (with "Keys: " hint) for a key outside names.
void checkKeys(const json::Json& value, const char* const* names, int count, std::string_view what);
// The first member named key; invalid_spec "<what> needs \"<key>\"" when there is none.
const json::Json& member(const json::Json& object, std::string_view key, std::string_view what);
// A number (or a boolean as 0/1) that is whole and within min..max; invalid_spec or out_of_range otherwise.
std::int32_t readInt(const json::Json& value, std::string_view label, std::int32_t min, std::int32_t max);

}  // namespace kelvo::spec
