// The spec readers' key check, required-member lookup and integer reader.
#include "files/spec_read.h"

#include <cmath>
#include <string>
#include <vector>

#include "files/spec_error.h"
#include "model/shown_input.h"

namespace kelvo::spec {

// Checks shared by the spec readers, which report a problem by throwing Error and so hand back
// only usable values. checkKeys stops at the first key outside the allowed list and offers both a
// near match and the full list, member turns a missing key into an error, and readInt accepts
// whole numbers within a range.
void checkKeys(const json::Json& value, const char* const* names, int count, std::string_view what) {
    if (!value.isObject()) throw Error("invalid_spec", "Expected an object in " + std::string(what), "");
    for (const auto& [key, unused] : value.members) {
        bool known = false;
        for (int i = 0; i < count && !known; ++i) known = key == names[i];
        if (known) continue;
        std::vector<std::string_view> candidates(names, names + count);
        std::string list;
        for (int i = 0; i < count; ++i) {
            if (i > 0) list += ", ";
            list += names[i];
        }
        std::string hint = didYouMean(key, std::span<const std::string_view>(candidates));
        if (!hint.empty()) hint += " ";
        throw Error("unknown_key", "Unknown key '" + shownInput(key) + "' in " + std::string(what),
                    hint + "Keys: " + list);
    }
}

// The returned reference points into `object`, so it must not outlive it.
const json::Json& member(const json::Json& object, std::string_view key, std::string_view what) {
    if (object.isObject())
        if (const json::Json* found = object.find(key)) return *found;
    throw Error("invalid_spec", std::string(what) + " needs \"" + std::string(key) + "\"", "");
}

// Booleans pass the type test and are read through asNumber. With a range of 0..7, 5.0 is
// accepted, while 5.5 and 8 are refused.
std::int32_t readInt(const json::Json& value, std::string_view label, std::int32_t min, std::int32_t max) {
    if (!value.isNumber() && !value.isBool()) throw Error("invalid_spec", std::string(label) + " must be a number", "");
    const double v = value.asNumber();
    // NaN fails every comparison, so it is refused here too.
    if (!(v >= min && v <= max && v == std::floor(v)))
        throw Error("out_of_range",
                    std::string(label) + " must be an integer " + std::to_string(min) + ".." + std::to_string(max) +
                        ", got " + json::numberText(false, v),
                    "");
    // Only whole numbers between two 32-bit bounds get this far, so the cast loses nothing.
    return static_cast<std::int32_t>(v);
}

}  // namespace kelvo::spec
