// The reading routines every spec section shares: the key check, the required-member lookup and the integer reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/json.h"

namespace kelvo::spec {

void checkKeys(const json::Json& value, const char* const* names, int count, std::string_view what);
template <std::size_t N>
void checkKeys(const json::Json& value, const char* const (&names)[N], std::string_view what) {
    checkKeys(value, names, static_cast<int>(N), what);
}
const json::Json& member(const json::Json& object, std::string_view key, std::string_view what);
std::int32_t readInt(const json::Json& value, std::string_view label, std::int32_t min, std::int32_t max);

}  // namespace kelvo::spec
