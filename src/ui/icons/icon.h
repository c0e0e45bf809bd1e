// A parsed icon: one filled outline with one fill rule, and the ground the SVG reader stands on
// (numbers, character references, the XML tokenizer). Qt-free; the reader is ours because icon
// files are outside input and only a small subset of SVG is drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::icons {

enum class Op : std::uint8_t { Move = 0, Line = 1, Cubic = 2, Close = 3 };

// Move and Line use point 0; a Cubic has controls 0 and 1 and ends at point 2.
struct Element {
    Op op = Op::Move;
    float x[3] = {0, 0, 0};
    float y[3] = {0, 0, 0};
};

struct Icon {
    std::vector<Element> elements;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool evenOdd = false;
};

enum class TokenKind { Start = 0, End = 1, Text = 2 };

struct Token {
    TokenKind kind = TokenKind::Text;
    std::string name;  // without its namespace prefix
    std::string text;
    std::vector<std::pair<std::string, std::string>> attributes;  // document order, duplicates kept
    bool selfClosing = false;
};

// Centres the outline in the unit square with `margin` left on the longer side.
void normalize(Icon& icon, float margin);
// The four bounds from the elements: end points and the curves' true extremes, not their controls.
void computeBounds(Icon& icon);

// Reads one number starting exactly at `position`; on failure neither output changes.
bool readNumber(const std::string& text, std::size_t& position, double& value);

bool isSpace(char c);  // TAB, LF, FF, CR and SPACE; not vertical tab
std::string trimSpace(const std::string& text);
std::string localName(const std::string& name);
std::string decodeEntities(const std::string& text);
bool tokenize(const std::string& text, std::vector<Token>& tokens, std::string& error);

}  // namespace kelvo::icons
