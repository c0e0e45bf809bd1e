// The style state the icon reader keeps per element: its transform and whether its shapes are
// filled. Colours only tell "not painted", "white" (background, left out) and "painted" apart.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ui/icons/icon.h"

namespace kelvo::icons {

// Maps (x, y) to (a·x + c·y + e, b·x + d·y + f).
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};
// M·N: N is applied first.
Matrix multiply(const Matrix& m, const Matrix& n);

enum Paint : int { Painted = 0, NoPaint = 1, White = 2 };

struct Style {
    Matrix ctm;
    int paint = Painted;
    bool evenOdd = false;
    bool noFill = false;
    bool hidden = false;
    bool suppressed = false;
};

using Declarations = std::vector<std::pair<std::string, std::string>>;

struct Rule {
    std::string tag;        // empty for any element
    std::string className;  // empty for any
    int specificity = 0;
    Declarations declarations;
};

// `name` is already lower case; unknown properties are ignored.
void applyProperty(Style& style, const Style& parent, const std::string& name, const std::string& value);
Declarations parseDeclarations(const std::string& text);
void parseStyleSheet(const std::string& text, std::vector<Rule>& rules);
// The cascade without the transform, which the reader adds.
Style styleFor(const Token& element, const Style& parent, const std::vector<Rule>& rules);
bool parseTransform(const std::string& value, Matrix& matrix);
bool readLength(const Token& element, const std::string& name, double& value, std::string& error, double fallback);

}  // namespace kelvo::icons
