/*
 * Works out how an element is painted and where it lies. parseStyleSheet and parseDeclarations
 * turn CSS text into rules and name-value pairs; styleFor starts from the parent's style and lays
 * attributes, matching rules and inline declarations over it, each through applyProperty.
 * parseTransform and readLength read the geometric attributes, with multiply joining the matrices.
 * Unknown CSS is skipped quietly, whereas a malformed transform or length is reported to the
 * caller as a failure.
 */
#include "ui/icons/icon_style.h"

#include <algorithm>
#include <cmath>

namespace kelvo::icons {

// The product applies n first and m second. For m = translate(10, 0) and n = scale(2), x = 3
// becomes 6 and then 16; swapping the arguments would give 26.
Matrix multiply(const Matrix& m, const Matrix& n) {
    return {m.a * n.a + m.c * n.b, m.b * n.a + m.d * n.b,       m.a * n.c + m.c * n.d,
            m.b * n.c + m.d * n.d, m.e + m.a * n.e + m.c * n.f, m.f + m.b * n.e + m.d * n.f};
}

namespace {

// Changes ASCII letters only, so other bytes pass through and the locale plays no part.
std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return text;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The whole text reads as one number.
bool wholeNumber(const std::string& text, double& value) {
    std::size_t position = 0;
    return readNumber(text, position, value) && position == text.size();
}

// Expects lower case, which applyProperty provides. Spaces are removed first, so "rgb(255, 255,
// 255)" matches its packed form; with rgba the alpha value is not looked at.
bool isWhite(const std::string& value) {
    std::string packed;
    for (char c : value) {
        if (!isSpace(c)) packed += c;
    }
    static const char* const whites[] = {
        "#fff", "#ffff", "#ffffff", "#ffffffff", "white", "rgb(255,255,255)", "rgb(100%,100%,100%)"};
    for (const char* white : whites) {
        if (packed == white) return true;
    }
    return startsWith(packed, "rgba(255,255,255,");
}

}  // namespace

// Sets one property on a style that began as a copy of the parent's. The name must already be in
// lower case, and unknown names do nothing. An explicit "inherit" reads from parent, because an
// earlier source may have overwritten the copied value.
void applyProperty(Style& style, const Style& parent, const std::string& name, const std::string& rawValue) {
    const std::string value = lowered(trimSpace(rawValue));
    double number = 0;
    if (name == "fill") {
        if (value == "inherit") {
            style.paint = parent.paint;
        } else if (value == "none" || value == "transparent") {
            style.paint = NoPaint;
        } else {
            // Other values, such as a colour name or a gradient reference, count as painted; the
            // colour itself is not kept.
            style.paint = isWhite(value) ? White : Painted;
        }
    } else if (name == "fill-rule") {
        if (value == "inherit") {
            style.evenOdd = parent.evenOdd;
        } else if (value == "evenodd") {
            style.evenOdd = true;
        } else if (value == "nonzero") {
            style.evenOdd = false;
        }
    } else if (name == "fill-opacity") {
        if (value == "inherit") {
            style.noFill = parent.noFill;
        } else if (wholeNumber(value, number)) {
            style.noFill = number <= 0;
        }
    } else if (name == "opacity") {
        // suppressed is set here but never cleared, so a child cannot bring itself back inside an
        // invisible parent. hidden differs: a child with "visibility: visible" shows again.
        if (wholeNumber(value, number) && number <= 0) style.suppressed = true;
    } else if (name == "display") {
        if (value == "none") style.suppressed = true;
    } else if (name == "visibility") {
        if (value == "inherit") {
            style.hidden = parent.hidden;
        } else {
            style.hidden = value == "hidden" || value == "collapse";
        }
    }
}

// Splits at semicolons and then at the first colon; pieces without a colon or a name are dropped.
// Names come out in lower case while values keep theirs: " Fill : RED !important" gives "fill" and
// "RED".
Declarations parseDeclarations(const std::string& text) {
    Declarations pairs;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        std::size_t end = text.find(';', begin);
        if (end == std::string::npos) end = text.size();
        const std::string piece = text.substr(begin, end - begin);
        begin = end + 1;
        const std::size_t colon = piece.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = lowered(trimSpace(piece.substr(0, colon)));
        std::string value = trimSpace(piece.substr(colon + 1));
        // The marker is cut off and gives no extra priority; left in place it would spoil
        // comparisons such as the one with "none".
        const std::size_t important = value.find("!important");
        if (important != std::string::npos) value = trimSpace(value.substr(0, important));
        if (!name.empty()) pairs.emplace_back(name, value);
    }
    return pairs;
}

namespace {

// Comments out, in one pass (an unclosed one runs to the end).
std::string withoutComments(const std::string& text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find("/*", i);
        if (open == std::string::npos) {
            out.append(text, i, std::string::npos);
            break;
        }
        out.append(text, i, open - i);
        // The search starts behind the opening pair, so the star in it cannot also serve as part
        // of the end mark.
        const std::size_t close = text.find("*/", open + 2);
        if (close == std::string::npos) break;
        i = close + 2;
    }
    return out;
}

// The bytes of a plain tag, class or "*" selector. Spaces, "#", ">", ":" and "[" are outside the
// set, which is how addRules recognises selectors it does not support.
bool selectorByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
           c == '.' || c == '_';
}

// Makes one rule for each supported selector in a comma-separated list, each with its own copy of
// the declarations. An unsupported selector is passed over and the rest of the list still counts.
void addRules(const std::string& selectors, const Declarations& declarations, std::vector<Rule>& rules) {
    std::size_t begin = 0;
    while (begin <= selectors.size()) {
        std::size_t end = selectors.find(',', begin);
        if (end == std::string::npos) end = selectors.size();
        const std::string part = trimSpace(selectors.substr(begin, end - begin));
        begin = end + 1;
        if (part.empty() || !std::all_of(part.begin(), part.end(), selectorByte)) continue;
        Rule rule;
        if (part != "*") {
            const std::size_t dot = part.find('.');
            rule.tag = part.substr(0, dot);
            if (dot != std::string::npos) {
                rule.className = part.substr(dot + 1);
                // One class at most: ".a.b" is passed over here, as is a tag with a bare trailing
                // dot.
                if (rule.className.empty() || rule.className.find('.') != std::string::npos) continue;
            }
            // An empty tag matches any element, so "*.a" becomes the same rule as ".a".
            if (rule.tag == "*") rule.tag.clear();
        }
        // With one tag and one class at most, the sums are 0 for "*", 1 for "path", 10 for ".a"
        // and 11 for "path.a", so a class outranks a tag.
        rule.specificity = (rule.tag.empty() ? 0 : 1) + (rule.className.empty() ? 0 : 10);
        rule.declarations = declarations;
        rules.push_back(std::move(rule));
    }
}

}  // namespace

// Appends to rules without clearing them, so several sheets can share one list.
void parseStyleSheet(const std::string& sheet, std::vector<Rule>& rules) {
    const std::string text = withoutComments(sheet);
    std::size_t position = 0;
    for (;;) {
        const std::size_t open = text.find('{', position);
        if (open == std::string::npos) return;
        const std::string selectors = trimSpace(text.substr(position, open - position));
        std::size_t close = open + 1;
        // Counting depth finds the brace that closes the outer block, so an at-rule with nested
        // blocks is skipped as a whole. An unclosed block runs to the end of the text, where close
        // equals the size; the std::min calls cover that case.
        int depth = 1;
        for (; close < text.size(); ++close) {
            if (text[close] == '{') ++depth;
            if (text[close] == '}' && --depth == 0) break;
        }
        const std::string block = text.substr(open + 1, std::min(close, text.size()) - open - 1);
        position = std::min(close + 1, text.size());
        if (selectors.empty() || selectors[0] == '@') continue;
        addRules(selectors, parseDeclarations(block), rules);
    }
}

namespace {

// Elements whose whole subtree stays undrawn, because children inherit suppressed from styleFor.
// Names are compared with exact case.
bool nonDrawing(const std::string& name) {
    static const char* const names[] = {
        "defs", "clipPath", "mask",  "symbol", "linearGradient", "radialGradient", "pattern", "marker", "title",
        "desc", "metadata", "style", "script", "filter",         "foreignObject",  "text",    "font"};
    for (const char* n : names) {
        if (name == n) return true;
    }
    return false;
}

const std::string* firstAttribute(const Token& element, const std::string& name) {
    for (const auto& [key, value] : element.attributes) {
        if (key == name) return &value;
    }
    return nullptr;
}

// Splits the attribute at white space and returns an empty list when it is absent.
std::vector<std::string> classesOf(const Token& element) {
    std::vector<std::string> classes;
    const std::string* list = firstAttribute(element, "class");
    if (!list) return classes;
    std::string current;
    // The added space flushes the last class name, which would otherwise be lost.
    for (char c : *list + ' ') {
        if (!isSpace(c)) {
            current += c;
        } else if (!current.empty()) {
            classes.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before reuse.
            current.clear();
        }
    }
    return classes;
}

}  // namespace

// Later sources overwrite earlier ones: attributes, then rules, then the inline style. With
// fill="none", a matching rule "fill: red" and an inline "fill: none", the result is NoPaint.
// Rules are applied in the order given, so the caller must have sorted them by ascending
// specificity.
Style styleFor(const Token& element, const Style& parent, const std::vector<Rule>& rules) {
    // Copying the parent is what makes properties inherit. The matrix is copied too, and
    // drawingPass replaces it afterwards.
    Style style = parent;
    const std::string name = localName(element.name);
    if (!parent.suppressed && nonDrawing(name)) style.suppressed = true;
    for (const auto& [key, value] : element.attributes) applyProperty(style, parent, lowered(key), value);
    const std::vector<std::string> classes = classesOf(element);
    for (const Rule& rule : rules) {
        // An empty tag or class places no condition, so a "*" rule passes both tests.
        if (!rule.tag.empty() && rule.tag != name) continue;
        if (!rule.className.empty() && std::find(classes.begin(), classes.end(), rule.className) == classes.end()) {
            continue;
        }
        for (const auto& [key, value] : rule.declarations) applyProperty(style, parent, key, value);
    }
    if (const std::string* inline_ = firstAttribute(element, "style")) {
        for (const auto& [key, value] : parseDeclarations(*inline_)) applyProperty(style, parent, key, value);
    }
    return style;
}

namespace {

bool transformSeparator(char c) { return isSpace(c) || c == ','; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Builds the matrix of one transform function; an unknown name or a wrong argument count returns
// false. Angles are in degrees. A single argument to scale serves both axes, while one to
// translate leaves y at 0.
bool functionMatrix(const std::string& name, const double* v, int count, Matrix& n) {
    constexpr double pi = 3.141592653589793;
    if (name == "matrix" && count == 6) {
        n = {v[0], v[1], v[2], v[3], v[4], v[5]};
    } else if (name == "translate" && (count == 1 || count == 2)) {
        n = {1, 0, 0, 1, v[0], count == 2 ? v[1] : 0};
    } else if (name == "scale" && (count == 1 || count == 2)) {
        n = {v[0], 0, 0, count == 2 ? v[1] : v[0], 0, 0};
    } else if (name == "rotate" && (count == 1 || count == 3)) {
        const double t = v[0] * pi / 180;
        const Matrix rotation{std::cos(t), std::sin(t), -std::sin(t), std::cos(t), 0, 0};
        if (count == 1) {
            n = rotation;
        } else {
            // Moves the centre to the origin, rotates and moves back. rotate(90, 10, 0) takes (12,
            // 0) to (2, 0), then (0, 2), then (10, 2).
            n = multiply(multiply(Matrix{1, 0, 0, 1, v[1], v[2]}, rotation), Matrix{1, 0, 0, 1, -v[1], -v[2]});
        }
    } else if (name == "skewX" && count == 1) {
        n = {1, 0, std::tan(v[0] * pi / 180), 1, 0, 0};
    } else if (name == "skewY" && count == 1) {
        n = {1, std::tan(v[0] * pi / 180), 0, 1, 0, 0};
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Reads a list of functions and multiplies them left to right, so the rightmost acts on a point
// first. The output is written only once the whole text has been read; on failure it keeps its old
// value.
bool parseTransform(const std::string& value, Matrix& matrix) {
    Matrix running;
    std::size_t i = 0;
    const std::size_t size = value.size();
    const auto skipSeparators = [&] {
        while (i < size && transformSeparator(value[i])) ++i;
    };
    for (;;) {
        skipSeparators();
        if (i >= size) break;
        const std::size_t begin = i;
        while (i < size && isLetter(value[i])) ++i;
        const std::string name = value.substr(begin, i - begin);
        if (name.empty()) return false;
        while (i < size && isSpace(value[i])) ++i;
        if (i >= size || value[i] != '(') return false;
        ++i;
        skipSeparators();
        double arguments[6];
        int count = 0;
        // Empty parentheses get through here with a count of 0, which functionMatrix then refuses.
        if (i < size && value[i] == ')') {
            ++i;
        } else {
            for (;;) {
                // Checked before the read, so a seventh argument cannot be written past the array.
                // Text that ends without a closing parenthesis fails in readNumber.
                if (count == 6) return false;
                if (!readNumber(value, i, arguments[count])) return false;
                ++count;
                skipSeparators();
                if (i < size && value[i] == ')') {
                    ++i;
                    break;
                }
            }
        }
        Matrix n;
        if (!functionMatrix(name, arguments, count, n)) return false;
        running = multiply(running, n);
    }
    matrix = running;
    return true;
}

// An absent attribute or "auto" yields the fallback. Otherwise a number is needed, alone or
// directly followed by "px": "12px" reads as 12, while "12%" and "12 px" fail. Negative values are
// accepted and left to the caller. On failure value stays unchanged.
bool readLength(const Token& element, const std::string& name, double& value, std::string& error, double fallback) {
    const std::string* stored = firstAttribute(element, name);
    if (!stored) {
        value = fallback;
        return true;
    }
    const std::string text = trimSpace(*stored);
    if (text == "auto") {
        value = fallback;
        return true;
    }
    std::size_t position = 0;
    double number = 0;
    if (readNumber(text, position, number)) {
        const std::string rest = text.substr(position);
        if (rest.empty() || rest == "px") {
            value = number;
            return true;
        }
    }
    error = "invalid " + name + "=\"" + *stored + "\" in <" + element.name + ">";
    return false;
}

}  // namespace kelvo::icons
