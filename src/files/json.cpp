// The JSON value, its reader and its compact writer.
#include "files/json.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace kelvo::json {
namespace {

// strtod reads in the process locale; the app sets one, so numbers go through a C locale object.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// These are the six bytes isspace takes in the C locale, fixed here whatever locale the process
// runs in. \v and \f go beyond what JSON itself allows.
bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Every byte strtod may take: signs, digits, the point, exponents, hex digits, inf, nan(...).
bool isNumberByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' ||
           c == '.' || c == '(' || c == ')' || c == '_';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Picks the shortest form by range: U+20AC falls in the three-byte branch and gives E2 82 AC. v is
// not checked, so the caller must rule out surrogates and values past U+10FFFF, as escape does.
void appendUtf8(std::string& out, std::uint32_t v) {
    if (v <= 0x7F) {
        out += static_cast<char>(v);
    } else if (v <= 0x7FF) {
        out += static_cast<char>(0xC0 | (v >> 6));
        out += static_cast<char>(0x80 | (v & 0x3F));
    } else if (v <= 0xFFFF) {
        out += static_cast<char>(0xE0 | (v >> 12));
        out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (v & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (v >> 18));
        out += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (v & 0x3F));
    }
}

// A double as the float it rounds to; beyond the largest float (plus half its step) infinity,
// since converting such a double is undefined behaviour.
float toFloat(double v) {
    // The largest float is 0x1.fffffep127 and its step 0x0.000002p127, so this is the halfway
    // point above it. A tie rounds to even, which here means infinity, hence >= below.
    constexpr double kFloatOverflow = 0x1.ffffffp127;
    if (v >= kFloatOverflow) return std::numeric_limits<float>::infinity();
    if (v <= -kFloatOverflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// Doubles at or beyond ±2^63 do not fit an int64; both bounds are exact powers of two.
constexpr double kInt64Bound = 9223372036854775808.0;

}  // namespace

// A linear scan that compares exact bytes and returns the first match, or null when the key is
// absent.
const Json* Json::find(std::string_view key) const {
    for (const auto& [k, v] : members)
        if (k == key) return &v;
    return nullptr;
}

Json* Json::find(std::string_view key) {
    for (auto& [k, v] : members)
        if (k == key) return &v;
    return nullptr;
}

// A key already there keeps its place and gets the new value. Neither this nor append touches
// kind, and write goes by kind, so start from Json::object() or Json::array().
Json& Json::set(std::string key, Json value) {
    if (Json* existing = find(key)) *existing = std::move(value);
    else members.emplace_back(std::move(key), std::move(value));
    return *this;
}

Json& Json::append(Json value) {
    items.push_back(std::move(value));
    return *this;
}

// A Bool counts as 1 or 0, so asInteger takes true as 1; the other kinds throw.
double Json::asNumber() const {
    if (kind == Number) return number;
    if (kind == Bool) return boolean ? 1 : 0;
    throw std::runtime_error("Expected number");
}

std::int64_t Json::asInteger(std::int64_t min, std::int64_t max) const {
    if (auto v = wholeNumber(asNumber(), min, max)) return *v;
    throw std::runtime_error("Expected integer");
}

std::optional<std::int64_t> wholeNumber(double v, std::int64_t min, std::int64_t max) {
    if (!std::isfinite(v) || v != std::floor(v)) return std::nullopt;
    return truncatedNumber(v, min, max);
}

// The range is checked after the fraction is cut toward zero: -0.5 with min 0 gives 0. wholeNumber
// refuses fractions before it comes here, so nothing is cut for it.
std::optional<std::int64_t> truncatedNumber(double v, std::int64_t min, std::int64_t max) {
    if (!std::isfinite(v)) return std::nullopt;
    const double t = std::trunc(v);
    // -2^63 fits an int64 and 2^63 does not, so one test is strict and the other is not. They must
    // precede the cast, which is undefined for a double out of range.
    if (t < -kInt64Bound || t >= kInt64Bound) return std::nullopt;
    const auto i = static_cast<std::int64_t>(t);
    if (i < min || i > max) return std::nullopt;
    return i;
}

// ---- Reading ----

void Parser::skipSpace() {
    while (pos < text.size()) {
        if (isSpace(static_cast<unsigned char>(text[pos]))) {
            ++pos;
        } else if (text.compare(pos, 2, "//") == 0) {
            const std::size_t end = text.find('\n', pos);
            pos = end == std::string_view::npos ? text.size() : end;
        } else {
            return;
        }
    }
}

void Parser::fail(std::string_view message) const {
    long line = 1, column = 1;
    const std::size_t end = pos < text.size() ? pos : text.size();
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    throw std::runtime_error(std::string(message) + " at line " + std::to_string(line) + ", column " +
                             std::to_string(column));
}

Json Parser::value() { return value(1); }

// Reads one value by recursive descent and leaves pos just past it, without skipping what follows.
// The first byte picks string, array or object; otherwise the literals are tried, then a number.
Json Parser::value(int depth) {
    skipSpace();
    if (pos >= text.size()) fail("Unexpected end of JSON");
    // Counts containers as well as what they hold, over the whole parse: [1,2] is three values.
    if (++values > limits.values) fail("JSON holds more than " + std::to_string(limits.values) + " values");
    const char c = text[pos];
    if (c == '"') return Json(string());
    if (c == '[' || c == '{') {
        // Bounds the recursion, and with it the stack. Only containers are tested: the outermost
        // has depth 1, so kMaxDepth of them may nest, and a scalar in the innermost still passes
        // at kMaxDepth + 1.
        if (depth > kMaxDepth) fail("JSON nested deeper than " + std::to_string(kMaxDepth) + " levels");
        ++pos;
        skipSpace();
        if (c == '[') {
            Json array = Json::array();
            if (pos < text.size() && text[pos] == ']') {
                ++pos;
                return array;
            }
            for (;;) {
                if (array.items.size() == limits.arrayItems)
                    fail("JSON array longer than " + std::to_string(limits.arrayItems) + " items");
                array.items.push_back(value(depth + 1));
                skipSpace();
                if (pos < text.size() && text[pos] == ',') {
                    ++pos;
                    continue;
                }
                break;
            }
            if (pos < text.size() && text[pos] == ']') {
                ++pos;
                return array;
            }
            fail("Expected , or ]");
        }
        Json object = Json::object();
        if (pos < text.size() && text[pos] == '}') {
            ++pos;
            return object;
        }
        for (;;) {
            skipSpace();
            if (pos >= text.size() || text[pos] != '"') fail("Expected a quoted key");
            std::string key = string();
            skipSpace();
            if (pos >= text.size() || text[pos] != ':') fail("Expected :");
            ++pos;
            Json member = value(depth + 1);
            // A repeated key is appended as well, not merged: {"a":1,"a":2} keeps both members,
            // and find returns the 1.
            object.members.emplace_back(std::move(key), std::move(member));
            skipSpace();
            if (pos < text.size() && text[pos] == ',') {
                ++pos;
                continue;
            }
            if (pos < text.size() && text[pos] == '}') {
                ++pos;
                return object;
            }
            fail("Expected , or }");
        }
    }
    // Only the prefix is compared: in truex the literal ends at the x, which is then refused as
    // text where a comma, a bracket or the end was due.
    const std::string_view rest = text.substr(pos);
    if (rest.starts_with("true")) {
        pos += 4;
        return Json(true);
    }
    if (rest.starts_with("false")) {
        pos += 5;
        return Json(false);
    }
    if (rest.starts_with("null")) {
        pos += 4;
        return Json();
    }
    // strtod needs a terminated string and the view may not be one: copy the bytes it could take.
    std::size_t n = 0;
    while (n < rest.size() && isNumberByte(static_cast<unsigned char>(rest[n]))) ++n;
    const std::string candidate(rest.substr(0, n));
    char* end = nullptr;
    const double v = strtod_l(candidate.c_str(), &end, cLocale());
    const auto used = static_cast<std::size_t>(end - candidate.c_str());
    if (used == 0) fail("Bad JSON value");
    // Only the bytes strtod used are passed: 1e+ reads as 1 and leaves e+ to be refused next. Its
    // wider syntax holds too: 0x10 is 16, and 1e999 becomes infinity.
    pos += used;
    return Json(v);
}

// There is no bounds check here, so the caller makes sure that four bytes follow. The result for a
// bad digit is above 0xFFFF, which escape tests for.
unsigned Parser::hex4(std::size_t at) const {
    unsigned v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const int d = hexDigit(text[at + i]);
        if (d < 0) return 0x110000;  // never a valid code unit
        v = v * 16 + static_cast<unsigned>(d);
    }
    return v;
}

// After a backslash and a u: exactly four hex digits; a surrogate pair becomes one code point,
// since three bytes per half would not be UTF-8. Lone surrogates and U+0000 are refused.
void Parser::escape(std::string& out) {
    if (text.size() - pos < 4) fail("Bad \\u escape");
    const unsigned first = hex4(pos);
    if (first > 0xFFFF) fail("Bad \\u escape");
    if (first == 0) fail("Null character in a string");
    if (first >= 0xDC00 && first <= 0xDFFF) fail("Unpaired surrogate in \\u escape");
    if (first < 0xD800 || first > 0xDBFF) {
        pos += 4;
        appendUtf8(out, first);
        return;
    }
    const std::size_t low = pos + 4;
    // The second half takes six bytes: the backslash, the u and four digits. pos moves on first,
    // so the error names the place where that half was due.
    if (text.size() - low < 6 || text[low] != '\\' || text[low + 1] != 'u') {
        pos += 4;
        fail("Unpaired surrogate in \\u escape");
    }
    const unsigned second = hex4(low + 2);
    if (second < 0xDC00 || second > 0xDFFF) {
        pos = low + 2;
        fail(second > 0xFFFF ? "Bad \\u escape" : "Unpaired surrogate in \\u escape");
    }
    pos = low + 6;
    // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    appendUtf8(out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
}

// Called with pos on the opening quote, returns with pos past the closing one. A raw newline or
// other control character passes through, a NUL does not.
std::string Parser::string() {
    ++pos;  // the opening quote
    std::string out;
    for (;;) {
        if (pos >= text.size()) fail("Unterminated string");
        const char c = text[pos];
        if (c == '"') {
            ++pos;
            return out;
        }
        if (c == '\0') fail("Null character in a string");
        if (c != '\\') {
            // The run of plain bytes up to the next quote, backslash or NUL, appended at once.
            std::size_t stop = pos + 1;
            while (stop < text.size() && text[stop] != '"' && text[stop] != '\\' && text[stop] != '\0') ++stop;
            out.append(text.substr(pos, stop - pos));
            pos = stop;
            continue;
        }
        ++pos;
        if (pos >= text.size()) fail("Unterminated string");
        const char e = text[pos++];
        switch (e) {
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': escape(out); break;
            case '\0': --pos; fail("Null character in a string");
            // Covers the quote, backslash and slash, and keeps other characters as they are: \q
            // gives q.
            default: out += e; break;
        }
    }
}

Json parse(std::string_view text, const Limits& limits) {
    Parser parser(text, limits);
    Json v = parser.value();
    parser.skipSpace();
    // One value is the whole text: whitespace and comments may follow it, but 1 2 is refused at
    // the 2.
    if (parser.pos != text.size()) parser.fail("Unexpected text after the JSON value");
    return v;
}

// ---- Writing ----

namespace {

// The length of the well-formed UTF-8 sequence at s[at] (no overlong forms, surrogates or code
// points past U+10FFFF), or 0.
std::size_t utf8Length(std::string_view s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
    const unsigned char c = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) length = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        // The narrowed second byte shuts out overlong forms after E0 and F0, surrogates after ED
        // (ED A0 80 would be U+D800) and code points past U+10FFFF after F4.
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The length test comes first, as byte(1) must not be read past the end of s.
    if (s.size() - at < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80) return 0;
    return length;
}

}  // namespace

void writeString(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t at = 0; at < s.size(); ++at) {
        const char ch = s[at];
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            // Bytes that are not UTF-8 (a file name, an argument) would make the whole text
            // unreadable as JSON: each becomes U+FFFD.
            const std::size_t length = utf8Length(s, at);
            // A bad byte is replaced alone and the scan resumes at the next one, so a cut E2 82 at
            // the end gives two U+FFFD.
            if (length == 0) {
                out += "\xEF\xBF\xBD";
            } else {
                out.append(s.substr(at, length));
                at += length - 1;
            }
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    out += '"';
}

// Looks for a short text that reads back as the same value, or as the same float if fromFloat is
// set. NaN and the infinities have no JSON form and become null, so they do not survive a round
// trip.
std::string numberText(bool fromFloat, double value) {
    if (!std::isfinite(value)) return "null";
    if (value == 0 && std::signbit(value)) return "-0";
    char buffer[40];
    // Without this branch 100 would come out as 1e+02. Negative zero has to be handled before it,
    // since the integer cast would lose the sign.
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value));
        return std::string(buffer, r.ptr);
    }
    // to_chars with a precision prints exactly what "%.*g" prints in the C locale.
    std::string text;
    // 0.1f held as a double is 0.10000000149011612. With fromFloat one digit already reads back as
    // the same float, so 0.1 is written; without it all 17 digits are needed. Seventeen are enough
    // for any finite double.
    for (int precision = 1; precision <= 17; ++precision) {
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
        text.assign(buffer, r.ptr);
        // from_chars leaves back alone when the text overflows, as 2e+308 does for the largest
        // double. The 0 then fails to match and another digit is tried.
        double back = 0;
        std::from_chars(buffer, r.ptr, back);
        const bool same = fromFloat ? toFloat(back) == toFloat(value) : back == value;
        if (same) break;
    }
    return text;
}

// Appends to out, so one string grows through the whole recursion. Items and members come out in
// stored order, repeated keys included.
void write(std::string& out, const Json& value) {
    switch (value.kind) {
        case Json::Null: out += "null"; return;
        case Json::Bool: out += value.boolean ? "true" : "false"; return;
        case Json::Number: out += numberText(value.fromFloat, value.number); return;
        case Json::String: writeString(out, value.text); return;
        case Json::Array: {
            out += '[';
            bool first = true;
            for (const Json& item : value.items) {
                if (!first) out += ',';
                first = false;
                write(out, item);
            }
            out += ']';
            return;
        }
        case Json::Object: {
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.members) {
                if (!first) out += ',';
                first = false;
                writeString(out, key);
                out += ':';
                write(out, member);
            }
            out += '}';
            return;
        }
    }
    out += "null";  // a kind outside the enumeration, as a value that is nothing
}

std::string write(const Json& value) {
    std::string out;
    write(out, value);
    return out;
}

}  // namespace kelvo::json
