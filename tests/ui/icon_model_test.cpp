// The icon's outline arithmetic, the number reader and the XML tokenizer of the icon reader.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/icons/icon.h"

namespace icon_model_test {

using kelvo::icons::Element;
using kelvo::icons::Icon;
using kelvo::icons::Op;
using kelvo::icons::Token;
using kelvo::icons::TokenKind;

// Fills one coordinate pair in slot 0 and leaves slots 1 and 2 at their defaults. That is enough
// for a move or a line; a cubic also needs the other two slots, so its test fills them by hand.
Element point(Op op, float x, float y) {
    Element e;
    e.op = op;
    e.x[0] = x;
    e.y[0] = y;
    return e;
}

// Runs computeBounds before returning, so a test can hand the icon straight to normalize with
// bounds that match its two points.
Icon lineIcon(float x0, float y0, float x1, float y1) {
    Icon icon;
    icon.elements = {point(Op::Move, x0, y0), point(Op::Line, x1, y1)};
    kelvo::icons::computeBounds(icon);
    return icon;
}

TEST(IconNormalize, HorizontalLineSpansTheMarginedWidthAndSitsOnTheCentre) {
    Icon icon = lineIcon(10, 5, 30, 5);
    // The line is 20 wide and the margin leaves 1 - 2 * 0.06 = 0.88, so the scale is 0.044 and x =
    // 10 and 30 land on 0.06 and 0.94. The height is zero, so y has nothing to scale and goes to
    // 0.5.
    kelvo::icons::normalize(icon, 0.06f);
    EXPECT_NEAR(icon.elements[0].x[0], 0.06, 1e-6);
    EXPECT_NEAR(icon.elements[0].y[0], 0.5, 1e-6);
    EXPECT_NEAR(icon.elements[1].x[0], 0.94, 1e-6);
    EXPECT_NEAR(icon.elements[1].y[0], 0.5, 1e-6);
    // The stored bounds must follow the moved coordinates, otherwise a later reader of the icon
    // would still see 10 and 30.
    EXPECT_NEAR(icon.minX, 0.06, 1e-6);
    EXPECT_NEAR(icon.maxX, 0.94, 1e-6);
}

TEST(IconNormalize, MarginIsClampedToTheUnitSquare) {
    struct Case {
        float margin;
        // A margin of 0.5 or more would leave no width at all, so 0.7 is held at 0.49, which still
        // keeps a strip of 0.02. A negative margin counts as 0, so the outline never grows past
        // the unit square.
        double left;
    } cases[] = {{0.7f, 0.49}, {-0.3f, 0.0}, {0.0f, 0.0}};
    for (const Case& c : cases) {
        Icon icon = lineIcon(0, 0, 20, 0);
        kelvo::icons::normalize(icon, c.margin);
        EXPECT_NEAR(icon.elements[0].x[0], c.left, 1e-6) << c.margin;
        EXPECT_NEAR(icon.elements[1].x[0], 1 - c.left, 1e-6) << c.margin;
    }
}

TEST(IconNormalize, SinglePointOnlyMovesToTheCentreAndClosesStayZero) {
    Icon icon;
    // Both points coincide, so the box has neither width nor height to derive a scale from and the
    // outline is only shifted. A close carries no coordinates: were its zero slots shifted like
    // the points, x would become 0 - 6.5.
    icon.elements = {point(Op::Move, 7, 9), point(Op::Line, 7, 9), Element{Op::Close, {0, 0, 0}, {0, 0, 0}}};
    kelvo::icons::computeBounds(icon);
    kelvo::icons::normalize(icon, 0.06f);
    EXPECT_FLOAT_EQ(icon.elements[1].x[0], 0.5f);
    EXPECT_FLOAT_EQ(icon.elements[1].y[0], 0.5f);
    EXPECT_FLOAT_EQ(icon.elements[2].x[0], 0.0f);
    // An icon without elements has to pass through normalize untouched, even though computeBounds
    // was not called for it.
    Icon empty;
    kelvo::icons::normalize(empty, 0.06f);
    EXPECT_TRUE(empty.elements.empty());
}

TEST(IconBounds, CubicCountsItsExtremeNotItsControls) {
    Icon icon;
    Element cubic;
    cubic.op = Op::Cubic;
    // The curve runs from (0,0) through controls (0,10) and (10,10) to (10,0). At t = 0.5 each
    // control weighs 3/8, so the peak is y = 3.75 + 3.75 = 7.5, while a box around the controls
    // would reach 10.
    cubic.x[0] = 0, cubic.y[0] = 10, cubic.x[1] = 10, cubic.y[1] = 10, cubic.x[2] = 10, cubic.y[2] = 0;
    icon.elements = {point(Op::Move, 0, 0), cubic};
    kelvo::icons::computeBounds(icon);
    EXPECT_FLOAT_EQ(icon.maxY, 7.5f);
    EXPECT_FLOAT_EQ(icon.minY, 0);
    EXPECT_FLOAT_EQ(icon.maxX, 10);
    Icon none;
    // The leftover 3 proves that bounds are reset for an empty icon instead of keeping their
    // earlier value.
    none.minX = 3;
    kelvo::icons::computeBounds(none);
    EXPECT_EQ(none.minX, 0);
}

TEST(IconNumbers, ReadTable) {
    // The end column is the position just past the number. An exponent without digits is not part
    // of it, so "1e" and "1e+" read 1 and stop at 1, and "1.5.5" stops at its second point.
    // Overflow is a failure, but underflow is not: "1e-99999" uses up its 8 characters and gives
    // 0. Leading space or text fails, while trailing text is left for the caller.
    struct Case {
        const char* text;
        bool reads;
        double value;
        std::size_t end;
    } cases[] = {
        {"1e5", true, 100000, 3}, {"1e", true, 1, 1},    {".5", true, 0.5, 2},   {"-.5e-1", true, -0.05, 6},
        {"+", false, 0, 0},       {".", false, 0, 0},    {"-", false, 0, 0},     {"1e99999", false, 0, 0},
        {"1e-99999", true, 0, 8}, {"5.", true, 5, 2},    {"5.x", true, 5, 2},    {"12px", true, 12, 2},
        {"1.5.5", true, 1.5, 3},  {"0.1", true, 0.1, 3}, {"1E+2", true, 100, 4}, {"1e+", true, 1, 1},
        {"x1", false, 0, 0},      {" 1", false, 0, 0},   {"007", true, 7, 3},    {"1e123456", false, 0, 0},
    };
    for (const Case& c : cases) {
        std::size_t position = 0;
        // A value no row produces, so a failed read that wrote to its output would show. The
        // position must stay at 0 as well, which lets a caller try something else at the same
        // place.
        double value = -123;
        EXPECT_EQ(kelvo::icons::readNumber(c.text, position, value), c.reads) << c.text;
        if (c.reads) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
            EXPECT_EQ(position, c.end) << c.text;
        } else {
            EXPECT_EQ(value, -123) << c.text;
            EXPECT_EQ(position, 0u) << c.text;
        }
    }
}

TEST(IconNumbers, ReadsFromTheGivenPositionAndHugeDigitRunsFail) {
    // Positions count from the start of the whole string, not from where the read began: "42"
    // fills places 2 and 3, so the read ends at 4, on the comma.
    std::size_t position = 2;
    double value = 0;
    ASSERT_TRUE(kelvo::icons::readNumber("M 42,1", position, value));
    EXPECT_EQ(value, 42);
    EXPECT_EQ(position, 4u);
    position = 0;
    EXPECT_FALSE(kelvo::icons::readNumber(std::string(400, '9'), position, value));  // beyond a double
    position = 0;
    // The value is 1e-401, below the smallest double, and reads as 0 just as a tiny exponent does.
    EXPECT_TRUE(kelvo::icons::readNumber("0." + std::string(400, '0') + "1", position, value));
    EXPECT_EQ(value, 0);
}

TEST(IconText, TrimLocalNameAndEntities) {
    EXPECT_EQ(kelvo::icons::trimSpace("\t\n\f\r a b \r"), "a b");
    EXPECT_EQ(kelvo::icons::trimSpace("\va\v"), "\va\v");  // vertical tab is not white space
    EXPECT_EQ(kelvo::icons::localName("svg:path"), "path");
    // The cut is at the first colon, so later colons stay in the name.
    EXPECT_EQ(kelvo::icons::localName("a:b:c"), "b:c");
    EXPECT_EQ(kelvo::icons::localName("rect"), "rect");
    // Five named entities and numeric ones in the ASCII range decode, case-sensitively; everything
    // else stays as written, so 200 is left alone. The text between & and ; may hold ten
    // characters: "#000000065" decodes and one more zero stops it. In "&&amp;" the first & stands
    // for itself and the second still starts an entity.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a&amp;b", "a&b"},
        {"&#65;", "A"},
        {"&#x41;", "A"},
        {"&#200;", "&#200;"},
        {"&nbsp;", "&nbsp;"},
        {"&averyverylongname;", "&averyverylongname;"},
        {"&lt;&gt;", "<>"},
        {"&quot;&apos;", "\"'"},
        {"&#X41;", "&#X41;"},
        {"&AMP;", "&AMP;"},
        {"&#;", "&#;"},
        {"&#x;", "&#x;"},
        {"&#65x;", "&#65x;"},
        {"&", "&"},
        {"&amp", "&amp"},
        {"&#000000065;", "A"},
        {"&#0000000065;", "&#0000000065;"},
        {"&&amp;", "&&"},
    };
    for (const Case& c : cases) EXPECT_EQ(kelvo::icons::decodeEntities(c.in), c.out) << c.in;
}

TEST(IconTokenizer, TokensOfATypicalDocument) {
    std::vector<Token> tokens;
    std::string error;
    // The header, the declaration and the comment give no token. What remains is svg start, text,
    // CDATA text, path and svg end.
    const std::string text =
        "<?xml version=\"1.0\"?><!DOCTYPE svg [ <!ENTITY a \"b\"> ]><!-- c --><svg:svg a='1' b = \"x&amp;y\" b=\"2\">"
        "t&lt;<![CDATA[<raw&amp;>]]><svg:path d=\"M0 0\"/></svg:svg>";
    ASSERT_TRUE(kelvo::icons::tokenize(text, tokens, error)) << error;
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[0].kind, TokenKind::Start);
    EXPECT_EQ(tokens[0].name, "svg");
    // The repeated b is kept, in document order; which one counts is left to the code that reads
    // the attributes.
    ASSERT_EQ(tokens[0].attributes.size(), 3u);
    EXPECT_EQ(tokens[0].attributes[1].second, "x&y");
    EXPECT_EQ(tokens[0].attributes[2].first, "b");
    EXPECT_EQ(tokens[1].kind, TokenKind::Text);
    EXPECT_EQ(tokens[1].text, "t<");
    // CDATA becomes a text token of its own and its entities stay undecoded, unlike those of the
    // plain text before it.
    EXPECT_EQ(tokens[2].text, "<raw&amp;>");
    EXPECT_EQ(tokens[3].name, "path");
    // A self-closing tag gives one token with this flag and no end token, so the next token is
    // already the end of svg.
    EXPECT_TRUE(tokens[3].selfClosing);
    ASSERT_EQ(tokens[3].attributes.size(), 1u);
    EXPECT_EQ(tokens[3].attributes[0].first, "d");
    EXPECT_EQ(tokens[4].kind, TokenKind::End);
    EXPECT_EQ(tokens[4].name, "svg");
}

TEST(IconTokenizer, AttributesNeedNoSpaceBetweenThemAndKeepTheirPrefix) {
    std::vector<Token> tokens;
    std::string error;
    ASSERT_TRUE(kelvo::icons::tokenize("<g a=\"1\"xlink:Href='2'  >", tokens, error)) << error;
    // The closing quote of a is enough to end it, and the spaces before > do not start a third
    // attribute.
    ASSERT_EQ(tokens[0].attributes.size(), 2u);
    EXPECT_EQ(tokens[0].attributes[1].first, "xlink:Href");
    EXPECT_FALSE(tokens[0].selfClosing);
}

TEST(IconTokenizer, FaultTable) {
    // Offsets are those of the tag's <, so two line feeds move the end tag from 5 to 7. Names
    // appear without their prefix. "<!-->" is unterminated because the closing dashes may not be
    // shared with the opening ones, and a > inside an open [ does not end a declaration.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"<rect width=10>", "attribute width in <rect> is not quoted"},
        {"<rect width>", "attribute width in <rect> has no value"},
        {"<rect width", "attribute width in <rect> has no value"},
        {"<rect =>", "malformed attribute in <rect>"},
        {"<rect /x>", "malformed <rect> tag"},
        {"<rect", "unterminated <rect> tag"},
        {"<svg:rect a='1' ", "unterminated <rect> tag"},
        {"<rect a=\"1>", "unterminated value of attribute a in <rect>"},
        {"<rect a=>", "attribute a in <rect> is not quoted"},
        {"<>", "malformed tag at offset 0"},
        {"<svg></ >", "malformed end tag at offset 5"},
        {"<svg>\n\n</ >", "malformed end tag at offset 7"},
        {"</svg x>", "malformed end tag at offset 0"},
        {"</svg", "malformed end tag at offset 0"},
        {"a < b", "malformed tag at offset 2"},
        {"<!-- x", "unterminated comment"},
        {"<!-->", "unterminated comment"},
        {"<![CDATA[ x ]>", "unterminated CDATA section"},
        {"<?xml ", "unterminated processing instruction"},
        {"<!", "unterminated declaration"},
        {"<!DOCTYPE [ >", "unterminated declaration"},
        {"<", "malformed tag at offset 0"},
    };
    for (const Case& c : cases) {
        std::vector<Token> tokens;
        std::string error;
        EXPECT_FALSE(kelvo::icons::tokenize(c.text, tokens, error)) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
    }
}

TEST(IconTokenizer, DeclarationWithBracketsIsOneSkipAndStrayCloseIsText) {
    std::vector<Token> tokens;
    std::string error;
    // The > of the inner ENTITY lies between the brackets and must not end the DOCTYPE, or the
    // rest of it would turn up as text. The text's two non-ASCII bytes pass through unchanged.
    ASSERT_TRUE(kelvo::icons::tokenize("<!DOCTYPE svg [ <!ENTITY a \"b\"> ]>a>b\xC3\xA9", tokens, error)) << error;
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].text, "a>b\xC3\xA9");
}

}  // namespace icon_model_test
