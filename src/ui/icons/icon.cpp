/*
 * Provides the geometry and text groundwork for reading SVG icons. On the geometry side,
 * computeBounds measures the elements and normalize uses those stored bounds to fit the icon into
 * the unit square, so the bounds must be current when normalize runs. On the text side, tokenize
 * turns the markup into a flat list of start, end and text tokens, using the name, space and
 * entity helpers; readNumber parses one number at a time from a string and moves the caller's
 * position along.
 */
#include "ui/icons/icon.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace kelvo::icons {

// Scales by the longer side and centres both axes, keeping the proportions. Bounds of 0 to 24 by 0
// to 12 with margin 0.06 give a scale of 0.88 / 24, so x spans 0.06 to 0.94 and y spans 0.28 to
// 0.72.
void normalize(Icon& icon, float margin) {
    if (icon.elements.empty()) return;
    const double w = double(icon.maxX) - double(icon.minX);
    const double h = double(icon.maxY) - double(icon.minY);
    const double size = w < h ? h : w;
    double scale = 1.0;
    // An icon with no extent keeps scale 1, which avoids a division by zero; the offsets below
    // still move it to the centre.
    if (size > 0) {
        // Capping the margin at 0.49 keeps the scale positive, so at least 0.02 of the square is
        // left for the icon.
        const double m = std::min(double(std::max(margin, 0.0f)), 0.49);
        scale = (1.0 - 2.0 * m) / size;
    }
    const double ox = 0.5 - ((double(icon.minX) + double(icon.maxX)) * scale) * 0.5;
    const double oy = 0.5 - ((double(icon.minY) + double(icon.maxY)) * scale) * 0.5;
    const auto mapX = [&](float x) { return float(ox + scale * double(x)); };
    const auto mapY = [&](float y) { return float(oy + scale * double(y)); };
    for (Element& e : icon.elements) {
        // A Close carries no points to map.
        if (e.op == Op::Close) continue;
        const int points = e.op == Op::Cubic ? 3 : 1;
        for (int i = 0; i < points; ++i) {
            e.x[i] = mapX(e.x[i]);
            e.y[i] = mapY(e.y[i]);
        }
    }
    // Mapping the bounds like the points keeps the two consistent without measuring again. As the
    // scale is positive, a minimum stays a minimum.
    icon.minX = mapX(icon.minX);
    icon.maxX = mapX(icon.maxX);
    icon.minY = mapY(icon.minY);
    icon.maxY = mapY(icon.maxY);
}

namespace {

// The interior extremes of one axis of a cubic, widening [low, high].
void cubicExtrema(double p0, double p1, double p2, double p3, float& low, float& high) {
    // a, b and c are the coefficients of the curve's derivative divided by 3, a·t² + b·t + c,
    // whose roots are the turning points. For 0, 1, 1, 0 they are 0, -2 and 1, so t is 0.5 and the
    // extreme is 0.75.
    const double a = p3 + (3 * p1 - p0 - 3 * p2);
    const double b = 2 * (p2 + (p0 - 2 * p1));
    const double c = p1 - p0;
    double candidates[2];
    int count = 0;
    // With a near zero the equation is linear, and the quadratic formula would divide by almost
    // nothing. If b is near zero too, there is no turning point to add.
    if (std::fabs(a) < 1e-12) {
        if (std::fabs(b) > 1e-12) candidates[count++] = -c / b;
    } else {
        const double d = b * b - 4 * a * c;
        if (d >= 0) {
            candidates[count++] = (std::sqrt(d) - b) / (2 * a);
            candidates[count++] = (-b - std::sqrt(d)) / (2 * a);
        }
    }
    for (int i = 0; i < count; ++i) {
        const double t = candidates[i];
        // Roots outside the curve do not count, and computeBounds widens by the end points itself.
        // The negated form also skips a NaN.
        if (!(t > 0 && t < 1)) continue;
        const double u = 1 - t;
        const float v = float(p3 * t * t * t + (3 * p2 * t * t * u + (p0 * u * u * u + 3 * p1 * t * u * u)));
        low = std::min(low, v);
        high = std::max(high, v);
    }
}

}  // namespace

void computeBounds(Icon& icon) {
    if (icon.elements.empty()) {
        icon.minX = icon.minY = icon.maxX = icon.maxY = 0;
        return;
    }
    // Starting from inverted infinities lets the first point set both ends of the range.
    constexpr float inf = std::numeric_limits<float>::infinity();
    float minX = inf, minY = inf, maxX = -inf, maxY = -inf;
    // The current point, which is where a following cubic starts.
    float cx = 0, cy = 0;
    const auto widen = [&](float x, float y) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    };
    for (const Element& e : icon.elements) {
        switch (e.op) {
            case Op::Move:
            case Op::Line:
                widen(e.x[0], e.y[0]);
                cx = e.x[0];
                cy = e.y[0];
                break;
            case Op::Cubic:
                widen(e.x[2], e.y[2]);
                // Control points may lie outside the curve, so they do not widen the bounds
                // directly; just the extremes that the curve reaches do.
                cubicExtrema(cx, e.x[0], e.x[1], e.x[2], minX, maxX);
                cubicExtrema(cy, e.y[0], e.y[1], e.y[2], minY, maxY);
                cx = e.x[2];
                cy = e.y[2];
                break;
            case Op::Close: break;
        }
    }
    icon.minX = minX;
    icon.minY = minY;
    icon.maxX = maxX;
    icon.maxY = maxY;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// 10^n as the correctly rounded double (strtod rounds correctly; the text has no decimal point,
// so the locale does not matter).
double powerOfTen(long long n) {
    // 32 characters hold "1e", the longest long long and the terminator. Far exponents give
    // infinity or 0 instead of failing, and readNumber checks the product.
    char text[32];
    std::snprintf(text, sizeof text, "1e%lld", n);
    return std::strtod(text, nullptr);
}

}  // namespace

// Reads a number at `position`; on failure neither `position` nor `value` changes. "-1.25e2x"
// gathers the digits 125 with two fraction digits and exponent 2, so the value is -(125 × 10^0) =
// -125 and the position stops at the x.
bool readNumber(const std::string& text, std::size_t& position, double& value) {
    std::size_t i = position;
    const std::size_t n = text.size();
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    double v = 0;
    bool integerDigits = false;
    while (i < n && isDigit(text[i])) {
        v = v * 10;
        v = v + (text[i++] - '0');
        integerDigits = true;
    }
    long long fractionDigits = 0;
    if (i < n && text[i] == '.') {
        // A second point ends the number, so "1.5.5" reads as 1.5 and the next call starts at
        // ".5".
        if (i + 1 < n && isDigit(text[i + 1])) {
            ++i;
            while (i < n && isDigit(text[i])) {
                v = v * 10;
                v = v + (text[i++] - '0');
                ++fractionDigits;
            }
        } else if (integerDigits) {
            ++i;  // "5." reads as 5
        } else {
            return false;
        }
    } else if (!integerDigits) {
        return false;
    }
    long long exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        // The exponent is scanned with a separate index, and `i` moves on only once a digit is
        // found. "2em" therefore reads as 2 and leaves "em".
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < n && (text[j] == '+' || text[j] == '-')) negativeExponent = text[j++] == '-';
        if (j < n && isDigit(text[j])) {
            while (j < n && isDigit(text[j])) {
                // Growth stops once the value reaches 10000, which rules out overflow, while the
                // remaining digits are still consumed.
                if (exponent < 10000) exponent = exponent * 10 + (text[j] - '0');
                ++j;
            }
            if (negativeExponent) exponent = -exponent;
            i = j;
        }
    }
    double result = v * powerOfTen(exponent - fractionDigits);
    // Refuses "1e999", which is infinite, and "0e999", where zero times infinity is NaN. A tiny
    // value such as "1e-400" is accepted as 0.
    if (!std::isfinite(result)) return false;
    if (negative) result = -result;
    value = result;
    position = i;
    return true;
}

bool isSpace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

std::string trimSpace(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Drops a namespace prefix: "svg:path" becomes "path".
std::string localName(const std::string& name) {
    const std::size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

namespace {

// The byte a character reference stands for, or -1 when it is not one the reader knows.
int referenceByte(const std::string& name) {
    if (name == "amp") return '&';
    if (name == "lt") return '<';
    if (name == "gt") return '>';
    if (name == "quot") return '"';
    if (name == "apos") return '\'';
    if (name.size() < 2 || name[0] != '#') return -1;
    // Just a lowercase x marks hexadecimal: "#x41" and "#65" both give 'A'.
    const bool hex = name[1] == 'x';
    const std::string digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return -1;
    char* end = nullptr;
    errno = 0;
    const long code = std::strtol(digits.c_str(), &end, hex ? 16 : 10);
    // Refuses digits followed by other characters and values too large for a long.
    if (errno != 0 || end != digits.c_str() + digits.size()) return -1;
    // Codes above 127 would need several UTF-8 bytes, so they count as unknown and decodeEntities
    // leaves their text as written.
    return code >= 0 && code <= 127 ? int(code) : -1;
}

}  // namespace

std::string decodeEntities(const std::string& text) {
    if (text.find('&') == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '&') {
            const std::size_t semicolon = text.find(';', i + 1);
            // Allows names of up to 10 characters between '&' and ';'. Longer or unknown ones are
            // copied literally, beginning with the '&'.
            if (semicolon != std::string::npos && semicolon - i <= 11) {
                const int byte = referenceByte(text.substr(i + 1, semicolon - i - 1));
                if (byte >= 0) {
                    // The decoded byte is not scanned again, so "&amp;lt;" gives "&lt;" and not
                    // "<".
                    out += char(byte);
                    i = semicolon + 1;
                    continue;
                }
            }
        }
        out += text[i++];
    }
    return out;
}

namespace {

bool endsName(char c) { return isSpace(c) || c == '/' || c == '=' || c == '>'; }

// Makes one pass over the text with i_ as the next unread offset. run() chooses a handler by the
// characters at i_, and a handler that succeeds leaves i_ just past its construct. The references
// must outlive the object, which tokenize ensures by using it as a temporary.
class Tokenizer {
public:
    Tokenizer(const std::string& text, std::vector<Token>& tokens, std::string& error)
        : text_(text), tokens_(tokens), error_(error) {}

    bool run() {
        while (i_ < text_.size()) {
            if (text_[i_] != '<') {
                // When no '<' follows, find gives npos and min turns it into the end of the text.
                const std::size_t next = std::min(text_.find('<', i_), text_.size());
                addText(decodeEntities(text_.substr(i_, next - i_)));
                i_ = next;
            } else if (startsWith("<!--")) {
                // The search starts after the four opening characters, so the dashes of "<!-->"
                // cannot also serve as its end.
                if (!skipPast("-->", i_ + 4, "unterminated comment")) return false;
            } else if (startsWith("<![CDATA[")) {
                const std::size_t end = text_.find("]]>", i_ + 9);
                if (end == std::string::npos) return fail("unterminated CDATA section");
                // CDATA is added verbatim, without decoding entities as ordinary text does.
                addText(text_.substr(i_ + 9, end - i_ - 9));
                i_ = end + 3;
            } else if (startsWith("<?")) {
                if (!skipPast("?>", i_ + 2, "unterminated processing instruction")) return false;
            } else if (startsWith("<!")) {
                // Comments and CDATA sections also begin with "<!", so they have to be tested
                // before this branch.
                if (!declaration()) return false;
            } else if (startsWith("</")) {
                if (!endTag()) return false;
            } else if (!startTag()) {
                return false;
            }
        }
        return true;
    }

private:
    bool startsWith(const char* prefix) const {
        return text_.compare(i_, std::char_traits<char>::length(prefix), prefix) == 0;
    }
    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }
    void addText(std::string text) {
        Token token;
        token.kind = TokenKind::Text;
        token.text = std::move(text);
        tokens_.push_back(std::move(token));
    }
    bool skipPast(const char* end, std::size_t from, const char* message) {
        const std::size_t at = text_.find(end, from);
        if (at == std::string::npos) return fail(message);
        i_ = at + std::char_traits<char>::length(end);
        return true;
    }
    void skipSpace() {
        while (i_ < text_.size() && isSpace(text_[i_])) ++i_;
    }
    std::string readName() {
        const std::size_t begin = i_;
        while (i_ < text_.size() && !endsName(text_[i_])) ++i_;
        return text_.substr(begin, i_ - begin);
    }

    bool declaration() {
        std::size_t j = i_ + 2;
        if (j >= text_.size()) return fail("unterminated declaration");
        int depth = 0;
        for (; j < text_.size(); ++j) {
            const char c = text_[j];
            if (c == '[') {
                ++depth;
            } else if (c == ']') {
                // A '>' inside square brackets belongs to a nested declaration, as in a DOCTYPE
                // with an internal subset, and does not end the outer one. No token is produced.
                --depth;
            } else if (c == '>' && depth < 1) {
                i_ = j + 1;
                return true;
            }
        }
        return fail("unterminated declaration");
    }

    bool endTag() {
        const std::size_t at = i_;
        i_ += 2;
        const std::string name = localName(readName());
        skipSpace();
        if (i_ >= text_.size() || text_[i_] != '>' || name.empty()) {
            return fail("malformed end tag at offset " + std::to_string(at));
        }
        ++i_;
        Token token;
        token.kind = TokenKind::End;
        token.name = name;
        tokens_.push_back(std::move(token));
        return true;
    }

    bool startTag() {
        const std::size_t at = i_;
        ++i_;
        Token token;
        token.kind = TokenKind::Start;
        token.name = localName(readName());
        if (token.name.empty()) return fail("malformed tag at offset " + std::to_string(at));
        // Refers into `token`, so the token must not be moved away until the loop with its error
        // messages is done.
        const std::string& tag = token.name;
        for (;;) {
            skipSpace();
            if (i_ >= text_.size()) return fail("unterminated <" + tag + "> tag");
            const char c = text_[i_];
            if (c == '/') {
                if (i_ + 1 < text_.size() && text_[i_ + 1] == '>') {
                    // A self-closing tag gives one Start token with this flag and no End token, so
                    // whoever uses the tokens must close the element itself.
                    token.selfClosing = true;
                    i_ += 2;
                    break;
                }
                return fail("malformed <" + tag + "> tag");
            }
            if (c == '>') {
                ++i_;
                break;
            }
            const std::string name = readName();
            if (name.empty()) return fail("malformed attribute in <" + tag + ">");
            skipSpace();
            if (i_ >= text_.size() || text_[i_] != '=') {
                return fail("attribute " + name + " in <" + tag + "> has no value");
            }
            ++i_;
            skipSpace();
            if (i_ >= text_.size() || (text_[i_] != '"' && text_[i_] != '\'')) {
                return fail("attribute " + name + " in <" + tag + "> is not quoted");
            }
            const char quote = text_[i_];
            // The value runs to the same kind of quote that opened it, so it may contain the other
            // kind, as well as '>' and '/'.
            const std::size_t end = text_.find(quote, i_ + 1);
            if (end == std::string::npos) {
                return fail("unterminated value of attribute " + name + " in <" + tag + ">");
            }
            // Attribute names keep their prefix, unlike tag names.
            token.attributes.emplace_back(name, decodeEntities(text_.substr(i_ + 1, end - i_ - 1)));
            i_ = end + 1;
        }
        tokens_.push_back(std::move(token));
        return true;
    }

    const std::string& text_;
    std::vector<Token>& tokens_;
    std::string& error_;
    std::size_t i_ = 0;
};

}  // namespace

// Appends to `tokens` without clearing it, and tokens read before an error stay there. Matching of
// start and end tags is not checked here.
bool tokenize(const std::string& text, std::vector<Token>& tokens, std::string& error) {
    return Tokenizer(text, tokens, error).run();
}

}  // namespace kelvo::icons
