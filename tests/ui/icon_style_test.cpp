// Fill properties, declarations, style sheets, the cascade, transforms and lengths of the icon reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/icons/icon_style.h"

namespace icon_style_test {

using kelvo::icons::Matrix;
using kelvo::icons::Rule;
using kelvo::icons::Style;
using kelvo::icons::Token;

// Builds a start tag directly, without the tokenizer. The attributes keep the given order and may
// repeat, which the cascade and length tests rely on.
Token element(const std::string& name, std::vector<std::pair<std::string, std::string>> attributes) {
    Token token;
    token.kind = kelvo::icons::TokenKind::Start;
    token.name = name;
    token.attributes = std::move(attributes);
    return token;
}

// Applies one property on top of start, with a default style as the parent. Nested calls therefore
// read from the inside out: the inner property is set first and the outer one meets its result.
Style withProperty(const std::string& name, const std::string& value, const Style& start = Style()) {
    Style style = start;
    kelvo::icons::applyProperty(style, Style(), name, value);
    return style;
}

TEST(IconStyle, FillValuesTable) {
    // White is recognised in its hex, rgb and named forms, whatever the case, outer spaces or
    // alpha, so "#ffff" and an alpha of 0.2 are still white. The match is exact: "#fefefe" is
    // painted. Values that are not understood, and the empty one, count as painted, so a shape is
    // not lost by accident.
    struct Case {
        const char* value;
        int paint;
    } cases[] = {
        {"#FFFFFF", kelvo::icons::White},
        {" White ", kelvo::icons::White},
        {"rgb( 255, 255, 255 )", kelvo::icons::White},
        {"rgba(255,255,255,0.2)", kelvo::icons::White},
        {"RGB(100%, 100%, 100%)", kelvo::icons::White},
        {"#fff", kelvo::icons::White},
        {"#ffff", kelvo::icons::White},
        {"#ffffffff", kelvo::icons::White},
        {"#fefefe", kelvo::icons::Painted},
        {"currentColor", kelvo::icons::Painted},
        {"url(#g)", kelvo::icons::Painted},
        {"", kelvo::icons::Painted},
        {"none", kelvo::icons::NoPaint},
        {" Transparent", kelvo::icons::NoPaint},
    };
    for (const Case& c : cases) EXPECT_EQ(withProperty("fill", c.value).paint, c.paint) << c.value;
    Style parent;
    parent.paint = kelvo::icons::NoPaint;
    // This style starts out painted, so NoPaint can only have come from the parent argument.
    Style style;
    kelvo::icons::applyProperty(style, parent, "fill", "inherit");
    EXPECT_EQ(style.paint, kelvo::icons::NoPaint);
}

TEST(IconStyle, OpacityRuleAndVisibility) {
    EXPECT_TRUE(withProperty("fill-opacity", "0.0").noFill);
    // Fill opacity may be raised again by a later value, whereas zero opacity sticks once it is
    // set.
    EXPECT_FALSE(withProperty("fill-opacity", "1", withProperty("fill-opacity", "0")).noFill);
    EXPECT_TRUE(withProperty("fill-opacity", "0%", withProperty("fill-opacity", "0")).noFill);  // unread: no change
    EXPECT_TRUE(withProperty("fill-opacity", "-1").noFill);
    EXPECT_TRUE(withProperty("opacity", "0").suppressed);
    EXPECT_FALSE(withProperty("opacity", "0.5").suppressed);
    EXPECT_TRUE(withProperty("opacity", "1", withProperty("opacity", "0")).suppressed);  // never cleared
    EXPECT_TRUE(withProperty("display", "NONE").suppressed);
    EXPECT_TRUE(withProperty("fill-rule", "evenodd").evenOdd);
    EXPECT_FALSE(withProperty("fill-rule", "nonzero", withProperty("fill-rule", "evenodd")).evenOdd);
    // An unknown keyword leaves the earlier value in force instead of falling back to the default.
    EXPECT_TRUE(withProperty("fill-rule", "bogus", withProperty("fill-rule", "evenodd")).evenOdd);
    EXPECT_TRUE(withProperty("visibility", "collapse").hidden);
    EXPECT_FALSE(withProperty("visibility", "visible", withProperty("visibility", "hidden")).hidden);
    EXPECT_FALSE(withProperty("stroke", "none").suppressed);
}

TEST(IconStyle, DeclarationsDropEmptyNamesAndImportant) {
    // Pieces without a colon or without a name are dropped, which leaves two. The !important mark
    // is cut off and gives no priority. Names become lower case but values keep theirs, so
    // "EvenOdd" is only matched without regard to case when the property is applied.
    const auto pairs = kelvo::icons::parseDeclarations("fill: none !important; fill-rule : EvenOdd;;nocolon; :x");
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>("fill", "none")));
    EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>("fill-rule", "EvenOdd")));
    EXPECT_TRUE(withProperty(pairs[1].first, pairs[1].second).evenOdd);
    EXPECT_EQ(kelvo::icons::parseDeclarations("FILL:Red")[0].first, "fill");
}

TEST(IconStyle, StyleSheetSelectorsTable) {
    // A class weighs 10, a tag 1 and * nothing, so "path.on" has 11. Each entry of a selector list
    // becomes its own rule, and empty entries are skipped. Selectors beyond tag and class give no
    // rule, and an @ block is skipped with its nested braces. A rule with an empty or unclosed
    // body still counts, while an unclosed comment swallows the rest.
    struct Case {
        const char* sheet;
        std::vector<int> specificities;
    } cases[] = {
        {"path.on, rect { fill: red }", {11, 1}},
        {"#a{fill:none}", {}},
        {"g > path{fill:none}", {}},
        {"a:hover{fill:none}", {}},
        {"a.b.c{fill:none}", {}},
        {"a.{fill:none}", {}},
        {"@media print { path { fill: none } } rect{}", {1}},
        {"* {} *.on {} .x {}", {0, 10, 10}},
        {"/* path {} */ rect {} /* open", {1}},
        {"{fill:none} circle{", {1}},
        {"a,,b{}", {1, 1}},
    };
    for (const Case& c : cases) {
        std::vector<Rule> rules;
        kelvo::icons::parseStyleSheet(c.sheet, rules);
        std::vector<int> got;
        for (const Rule& r : rules) got.push_back(r.specificity);
        EXPECT_EQ(got, c.specificities) << c.sheet;
    }
    std::vector<Rule> rules;
    kelvo::icons::parseStyleSheet("*.on { fill : none }", rules);
    ASSERT_EQ(rules.size(), 1u);
    // The star is stored as an empty tag, the same as when a selector names no tag.
    EXPECT_EQ(rules[0].tag, "");
    EXPECT_EQ(rules[0].className, "on");
    EXPECT_EQ(rules[0].declarations.size(), 1u);
}

TEST(IconStyle, CascadeOrderAttributesThenRulesThenInline) {
    std::vector<Rule> rules;
    kelvo::icons::parseStyleSheet(".x { fill: none } path { fill: red }", rules);
    // The parser leaves rules in sheet order, so the sort by weight is done before styleFor gets
    // them. It puts .x (10) after path (1), and "none" wins although it was written first. The
    // sort must be stable, so that among equal weights the later rule in the sheet still comes
    // last.
    std::stable_sort(rules.begin(), rules.end(),
                     [](const Rule& a, const Rule& b) { return a.specificity < b.specificity; });
    // The class list is split at any run of spaces, so x is found behind the double space.
    const Token classed = element("path", {{"class", " y  x "}});
    EXPECT_EQ(kelvo::icons::styleFor(classed, Style(), rules).paint, kelvo::icons::NoPaint);
    const Token inlined = element("path", {{"class", "x"}, {"style", "fill:black"}});
    EXPECT_EQ(kelvo::icons::styleFor(inlined, Style(), rules).paint, kelvo::icons::Painted);
    const Token attribute = element("path", {{"FILL", "none"}});
    EXPECT_EQ(kelvo::icons::styleFor(attribute, Style(), rules).paint, kelvo::icons::Painted);  // the path rule wins
    // Repeated attributes are applied in order and the last one stays, unlike lengths, where the
    // first is read.
    const Token lastWins = element("rect", {{"fill", "none"}, {"fill", "#000"}});
    EXPECT_EQ(kelvo::icons::styleFor(lastWins, Style(), {}).paint, kelvo::icons::Painted);
}

TEST(IconStyle, NonDrawingElementsAndInheritFromTheParent) {
    for (const char* name :
         {"defs", "clipPath", "mask", "symbol", "linearGradient", "radialGradient", "pattern", "marker", "title",
          "desc", "metadata", "style", "script", "filter", "foreignObject", "text", "font"}) {
        EXPECT_TRUE(kelvo::icons::styleFor(element(name, {}), Style(), {}).suppressed) << name;
    }
    // Element names are compared with their case, so this spelling is an ordinary element.
    EXPECT_FALSE(kelvo::icons::styleFor(element("clippath", {}), Style(), {}).suppressed);
    Style parent;
    parent.hidden = true;
    // The attribute first makes the child visible, then the inline style asks for the parent's
    // value. Taking "inherit" as "keep what is set so far" would leave it visible.
    const Token child = element("g", {{"visibility", "visible"}, {"style", "visibility: inherit"}});
    EXPECT_TRUE(kelvo::icons::styleFor(child, parent, {}).hidden);
}

// Applies the matrix as x' = a*x + c*y + e and y' = b*x + d*y + f. A failed ASSERT leaves just
// this helper, so the remaining transforms of the test are still checked.
void expectMaps(const char* transform, double x, double y, double toX, double toY) {
    Matrix m;
    ASSERT_TRUE(kelvo::icons::parseTransform(transform, m)) << transform;
    EXPECT_NEAR(m.a * x + m.c * y + m.e, toX, 1e-9) << transform;
    EXPECT_NEAR(m.b * x + m.d * y + m.f, toY, 1e-9) << transform;
}

TEST(IconStyle, TransformsMapPoints) {
    // The rightmost transform acts first: (1,1) doubles to (2,2) and then moves to (12,2). The
    // other order would give 22. A missing second argument means 0 for translate and the same
    // factor for scale.
    expectMaps("translate(10) scale(2)", 1, 1, 12, 2);
    // Relative to the centre (5,5) the point is (5,0); a quarter turn makes it (0,5), and adding
    // the centre back gives (5,10).
    expectMaps("rotate(90 5 5)", 10, 5, 5, 10);
    expectMaps("matrix(1,0,0,1,3,4)", 0, 0, 3, 4);
    expectMaps("scale(2,3)", 1, 1, 2, 3);
    expectMaps("skewX(45)", 0, 1, 1, 1);
    expectMaps("skewY(45)", 1, 0, 1, 1);
    // An empty list, or one with separators alone, is valid and maps each point to itself.
    expectMaps("", 7, 8, 7, 8);
    expectMaps(" , ", 7, 8, 7, 8);
    expectMaps("translate (1,2),scale(2)", 1, 1, 3, 4);
}

TEST(IconStyle, InvalidTransformsTable) {
    // The rows cover wrong argument counts, missing parentheses, unknown names and wrong case.
    // Rotate takes one or three numbers, so two are refused.
    for (const char* value : {"rotate(45,", "scale(1,2,3)", "bogus", "translate()", "matrix(1,2,3,4,5,6,7)",
                              "rotate(1 2)", "Scale(2)", "scale(x)", "scale 2", "(2)", "skewX(1,2)", "scale(2"}) {
        Matrix m;
        // A mark that must survive: a failed parse may not leave a half-built matrix behind.
        m.e = 99;
        EXPECT_FALSE(kelvo::icons::parseTransform(value, m)) << value;
        EXPECT_EQ(m.e, 99) << value;
    }
}

TEST(IconStyle, LengthsTable) {
    // A plain number or one with px directly behind it reads; other units, a percentage and an
    // empty value are errors. The word "auto" gives the caller's fallback, here -1.
    struct Case {
        const char* value;
        bool reads;
        double result;
    } cases[] = {
        {"12px", true, 12},  {" 12 ", true, 12}, {"1.2e1", true, 12}, {"auto", true, -1},
        {"12 px", false, 0}, {"12pt", false, 0}, {"10%", false, 0},   {"", false, 0},
    };
    for (const Case& c : cases) {
        double value = 0;
        std::string error;
        // The second width is there to show that the first one is read: a lookup that took the
        // last would give 3 in each row.
        const Token rect = element("rect", {{"width", c.value}, {"width", "3"}});
        EXPECT_EQ(kelvo::icons::readLength(rect, "width", value, error, -1), c.reads) << c.value;
        if (c.reads) {
            EXPECT_EQ(value, c.result) << c.value;
        } else {
            EXPECT_EQ(error, std::string("invalid width=\"") + c.value + "\" in <rect>");
        }
    }
    double value = 0;
    std::string error;
    // A missing attribute is no error and gives the fallback.
    EXPECT_TRUE(kelvo::icons::readLength(element("rect", {}), "height", value, error, 5));
    EXPECT_EQ(value, 5);
}

}  // namespace icon_style_test
