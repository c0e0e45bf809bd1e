/*
 * Turns SVG text into one Icon: tokenize, two passes over the tokens, then a clean-up.
 * structurePass checks the nesting and gathers the style rules first, so a style element also
 * affects shapes that come before it. drawingPass relies on that checked nesting to keep a stack
 * of inherited styles, and appends the visible shapes to one element list. keptRuns drops subpaths
 * that draw nothing. The first fault ends the work, and the icon is filled in only after the steps
 * that can fail.
 */
#include "ui/icons/icon_reader.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/icons/icon_geometry.h"
#include "ui/icons/icon_style.h"

namespace kelvo::icons {

namespace {

// Has to agree with the names appendShape draws; a shape missing here would be skipped without an
// error.
bool isShape(const std::string& name) {
    return name == "path" || name == "rect" || name == "circle" || name == "ellipse" || name == "polygon" ||
           name == "polyline";
}

const std::string* firstAttribute(const Token& element, const char* name) {
    for (const auto& [key, value] : element.attributes) {
        if (key == name) return &value;
    }
    return nullptr;
}

// Points an element does not use hold 0 and pass, so the op need not be looked at.
bool finite(const Element& e) {
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(e.x[i]) || !std::isfinite(e.y[i])) return false;
    }
    return true;
}

// Open elements, `style` text into rules; the structure faults.
bool structurePass(const std::vector<Token>& tokens, std::vector<Rule>& rules, std::string& error) {
    std::vector<std::string> open;
    bool hasSvg = false, inStyle = false;
    std::string styleText;
    for (const Token& token : tokens) {
        switch (token.kind) {
            case TokenKind::Start:
                if (token.name == "svg") hasSvg = true;
                // A self-closing element opens no level, so it is not pushed and expects no End
                // token.
                if (token.selfClosing) break;
                // Tested before the push: level 256 is still accepted, the next one fails.
                if (open.size() >= maxNesting) {
                    error = "elements nested too deeply (over " + std::to_string(maxNesting) + " levels)";
                    return false;
                }
                open.push_back(token.name);
                if (token.name == "style") {
                    styleText.clear();
                    inStyle = true;
                }
                break;
            case TokenKind::Text:
                if (inStyle) styleText += token.text;
                break;
            case TokenKind::End:
                if (open.empty() || open.back() != token.name) {
                    error = "unexpected </" + token.name + ">";
                    return false;
                }
                open.pop_back();
                if (token.name == "style" && inStyle) {
                    // Rules from several style elements gather in one list, and the limit applies
                    // to their total.
                    parseStyleSheet(styleText, rules);
                    inStyle = false;
                    if (rules.size() > maxStyleRules) {
                        error = "too many style rules (over " + std::to_string(maxStyleRules) + ")";
                        return false;
                    }
                }
                break;
        }
    }
    if (!open.empty()) {
        error = "unclosed <" + open.back() + ">";
        return false;
    }
    if (!hasSvg) {
        error = "not an SVG document (no <svg> element)";
        return false;
    }
    // Ascending, because styleFor lets later rules overwrite earlier ones; stable, so among equals
    // the rule later in the document wins.
    std::stable_sort(rules.begin(), rules.end(),
                     [](const Rule& a, const Rule& b) { return a.specificity < b.specificity; });
    return true;
}

bool drawingPass(const std::vector<Token>& tokens, const std::vector<Rule>& rules, std::vector<Element>& elements,
                 bool& evenOdd, std::string& error) {
    // The bottom entry is the default style, parent of the root element; it is never popped.
    std::vector<Style> stack(1);
    bool svgRead = false;
    for (const Token& token : tokens) {
        if (token.kind == TokenKind::End) {
            if (stack.size() > 1) stack.pop_back();
            continue;
        }
        if (token.kind != TokenKind::Start) continue;
        // Refers into the stack, so it must not be used after the push_back below, which may move
        // the entries.
        const Style& parent = stack.back();
        Style style = styleFor(token, parent, rules);
        double ox = 0, oy = 0;
        if (token.name == "svg") {
            // The first svg's x and y are ignored; those of later ones shift their content.
            if (svgRead && (!readLength(token, "x", ox, error, 0) || !readLength(token, "y", oy, error, 0))) {
                return false;
            }
            svgRead = true;
        }
        Matrix transform;
        if (const std::string* value = firstAttribute(token, "transform")) {
            if (!parseTransform(*value, transform)) {
                error = "invalid transform \"" + *value + "\" in <" + token.name + ">";
                return false;
            }
        }
        // A point goes through the element's own transform first, then the svg offset, then the
        // parent's matrix. With scale(2), an offset of 10 and a parent that changes nothing, x = 3
        // becomes 16.
        style.ctm = multiply(multiply(parent.ctm, Matrix{1, 0, 0, 1, ox, oy}), transform);
        // White fills are left out like unpainted ones. A shape skipped here is not read, so bad
        // path data in it is no fault, while a bad transform above fails the document even on a
        // hidden element.
        if (!style.suppressed && isShape(token.name) && style.paint == Painted && !style.hidden && !style.noFill) {
            const std::size_t before = elements.size();
            PathBuilder builder(elements, style.ctm);
            if (!appendShape(token, builder, error)) return false;
            if (!std::all_of(elements.begin() + long(before), elements.end(), finite)) {
                error = "coordinates out of range in <" + token.name + ">";
                return false;
            }
            if (elements.size() > maxOutlineElements) {
                error = "too many outline elements (over " + std::to_string(maxOutlineElements) + ")";
                return false;
            }
            // An icon has a single fill rule, so one evenodd shape that added elements sets it for
            // the whole outline.
            if (elements.size() > before && style.evenOdd) evenOdd = true;
        }
        if (!token.selfClosing) stack.push_back(style);
    }
    return true;
}

// Subpaths with nothing to fill (a lone Move, a Move and a Close) are dropped.
std::vector<Element> keptRuns(const std::vector<Element>& elements) {
    std::vector<Element> kept;
    std::size_t begin = 0;
    while (begin < elements.size()) {
        // Starting one past begin puts the leading Move into its own run and makes the loop
        // advance each time.
        std::size_t end = begin + 1;
        while (end < elements.size() && elements[end].op != Op::Move) ++end;
        const bool draws = std::any_of(elements.begin() + long(begin), elements.begin() + long(end),
                                       [](const Element& e) { return e.op == Op::Line || e.op == Op::Cubic; });
        if (draws) kept.insert(kept.end(), elements.begin() + long(begin), elements.begin() + long(end));
        begin = end;
    }
    return kept;
}

}  // namespace

bool parse(const std::string& text, Icon& icon, std::string& error) {
    // Reset up front, so each early return leaves an empty icon.
    icon = Icon();
    error.clear();
    if (text.size() > maxDocumentBytes) {
        error = "icon file too large (over " + std::to_string(maxDocumentBytes) + " bytes)";
        return false;
    }
    std::vector<Token> tokens;
    std::vector<Rule> rules;
    std::vector<Element> elements;
    bool evenOdd = false;
    if (!tokenize(text, tokens, error) || !structurePass(tokens, rules, error) ||
        !drawingPass(tokens, rules, elements, evenOdd, error)) {
        return false;
    }
    std::vector<Element> kept = keptRuns(elements);
    if (kept.empty()) {
        error = "no filled shapes in the document";
        return false;
    }
    icon.elements = std::move(kept);
    icon.evenOdd = evenOdd;
    // Works on icon.elements, so it has to follow the move above.
    computeBounds(icon);
    return true;
}

}  // namespace kelvo::icons
