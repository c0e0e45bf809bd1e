// Fuzzes the JSON reader: any input either fails with a runtime error or reads to a value whose
// compact text reads back to the same text; limits only ever refuse, never change a value.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "files/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kelvo::json::Json value;
    try {
        value = kelvo::json::parse(text);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const std::string once = kelvo::json::write(value);
    std::string twice;
    try {
        twice = kelvo::json::write(kelvo::json::parse(once));
    } catch (const std::runtime_error&) {
        __builtin_trap();  // the writer wrote something the reader refuses
    }
    if (twice != once) __builtin_trap();
    try {
        if (!(kelvo::json::parse(text, {.arrayItems = 8, .values = 64}) == value)) __builtin_trap();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
