// The program's JSON value: insertion-ordered objects, float-aware number text, a reader that
// accepts "//" comments, and the compact writer.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::json {

// Deepest nesting of arrays and objects the reader accepts. Texts of up to 64 MiB arrive from
// the agent socket and every level is one more stack frame; no document of ours comes near it.
inline constexpr int kMaxDepth = 256;

struct Json {
    enum Kind : std::int32_t { Null = 0, Number = 1, String = 2, Array = 3, Object = 4, Bool = 5 };

    Kind kind = Null;
    double number = 0;
    std::string text;  // UTF-8 by convention; never checked
    bool boolean = false;
    bool fromFloat = false;  // made from a 32-bit float: written with the fewest digits of a float
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;  // in insertion order; keys may repeat

    Json() = default;
    Json(std::nullptr_t) {}
    Json(bool b) : kind(Bool), boolean(b) {}
    Json(double v) : kind(Number), number(v) {}
    Json(float v) : kind(Number), number(v), fromFloat(true) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) Json(T v) : kind(Number), number(static_cast<double>(v)) {}
    Json(std::string s) : kind(String), text(std::move(s)) {}
    Json(std::string_view s) : kind(String), text(s) {}
    Json(const char* s) : kind(String), text(s) {}

    static Json array() {
        Json j;
        j.kind = Array;
        return j;
    }
    static Json object() {
        Json j;
        j.kind = Object;
        return j;
    }

    bool isNull() const { return kind == Null; }
    bool isNumber() const { return kind == Number; }
    bool isString() const { return kind == String; }
    bool isArray() const { return kind == Array; }
    bool isObject() const { return kind == Object; }
    bool isBool() const { return kind == Bool; }

    // The value of the first member with the key (byte for byte), or null when there is none.
    const Json* find(std::string_view key) const;
    Json* find(std::string_view key);
    // Replaces the first member with the key in place, or appends the pair. The kind is not changed.
    Json& set(std::string key, Json value);
    Json& append(Json value);

    // A Number's value, a Bool's 1 or 0; throws "Expected number" for any other kind.
    double asNumber() const;
    // asNumber() as a whole number within [min, max]; throws "Expected number" for a kind without
    // a number and "Expected integer" for NaN, infinity, a fraction or a value out of range.
    std::int64_t asInteger(std::int64_t min = std::numeric_limits<std::int64_t>::min(),
                           std::int64_t max = std::numeric_limits<std::int64_t>::max()) const;

    bool operator==(const Json&) const = default;
};

// The value when it is finite, whole and within [min, max]; none otherwise (NaN and infinity
// included), so no caller converts an unrepresentable double to an integer.
std::optional<std::int64_t> wholeNumber(double v, std::int64_t min = std::numeric_limits<std::int64_t>::min(),
                                        std::int64_t max = std::numeric_limits<std::int64_t>::max());
// The value truncated toward zero when it is finite and the result lies within [min, max].
std::optional<std::int64_t> truncatedNumber(double v, std::int64_t min = std::numeric_limits<std::int64_t>::min(),
                                            std::int64_t max = std::numeric_limits<std::int64_t>::max());

// What one document may hold, checked as it is read: every value costs far more memory than the
// byte or two of its text, so a reader that knows its documents refuses an oversized one early.
struct Limits {
    std::size_t arrayItems = std::numeric_limits<std::size_t>::max();  // items of any one array
    std::size_t values = std::numeric_limits<std::size_t>::max();      // values in the whole document
};

// Reads JSON from a borrowed text; errors are runtime errors ending in " at line L, column C".
class Parser {
public:
    explicit Parser(std::string_view source, Limits limits = {}) : text(source), limits(limits) {}

    std::string_view text;
    std::size_t pos = 0;  // byte offset of the next unread character
    Limits limits;
    std::size_t values = 0;  // values begun so far

    Json value();
    void skipSpace();
    [[noreturn]] void fail(std::string_view message) const;

private:
    Json value(int depth);
    std::string string();
    void escape(std::string& out);
    unsigned hex4(std::size_t at) const;
};

// Reads a whole document; only white space and comments may follow the value.
Json parse(std::string_view text, const Limits& limits = {});

// Appends the compact text of the value.
void write(std::string& out, const Json& value);
std::string write(const Json& value);
// Appends the bytes as a quoted JSON string.
void writeString(std::string& out, std::string_view s);
// The shortest text that reads back as the same double, or as the same float when fromFloat.
std::string numberText(bool fromFloat, double value);

}  // namespace kelvo::json
