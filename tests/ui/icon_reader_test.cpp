// The SVG icon reader end to end: structure faults, what is drawn and what is left out, and the
// bounds it keeps on outside input.
#include <gtest/gtest.h>

#include <string>

#include "ui/icons/icon_reader.h"

namespace icon_reader_test {

using kelvo::icons::Icon;

// Starts from a set flag and an old message, so the checks show that a failed parse resets the
// icon and writes its own error. EXPECT is needed here because the ASSERT macros return without a
// value and do not compile in a function that returns one.
std::string failure(const std::string& text) {
    Icon icon;
    icon.evenOdd = true;
    std::string error = "stale";
    EXPECT_FALSE(kelvo::icons::parse(text, icon, error)) << text;
    EXPECT_TRUE(icon.elements.empty());
    EXPECT_FALSE(icon.evenOdd);
    return error;
}

// The old message must be gone after a good parse, so a caller may test the error text as well as
// the result. The icon is returned even when a check fails, and the test goes on with it.
Icon success(const std::string& text) {
    Icon icon;
    std::string error = "stale";
    EXPECT_TRUE(kelvo::icons::parse(text, icon, error)) << text << ": " << error;
    EXPECT_EQ(error, "");
    return icon;
}

TEST(IconReader, FaultTable) {
    // Structure, transforms and lengths are checked even where nothing would be drawn, hence the
    // errors for a bad transform inside defs or around it. Path offsets count within one d
    // attribute: in "M0 0 A1 1 0 2 0 5 5" the flag 2 sits at 12. A second path gets no current
    // point from the first and must open with its own moveto.
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "not an SVG document (no <svg> element)"},
        {"<!-- a --><!-- b -->", "not an SVG document (no <svg> element)"},
        {"<g><rect width='1' height='1'/></g>", "not an SVG document (no <svg> element)"},
        {"<svg><g></svg>", "unexpected </svg>"},
        {"</g>", "unexpected </g>"},
        {"<svg><g>", "unclosed <g>"},
        {"<svg/>", "no filled shapes in the document"},
        {"<svg><defs><path id=\"p\" d=\"M0 0H9V9Z\"/></defs></svg>", "no filled shapes in the document"},
        {"<svg><path d=\"M0 0H9V9Z\" fill=\"none\"/></svg>", "no filled shapes in the document"},
        {"<svg><path d=\"M0 0H9V9Z\" fill-opacity=\"0\"/></svg>", "no filled shapes in the document"},
        {"<svg><path d=\"M0 0H9V9Z\" visibility=\"hidden\"/></svg>", "no filled shapes in the document"},
        {"<svg><path d=\"M0 0H9V9Z\" fill=\"white\"/></svg>", "no filled shapes in the document"},
        {"<svg><g transform=\"bogus\"><defs/></g></svg>", "invalid transform \"bogus\" in <g>"},
        {"<svg><defs><g transform=\"rotate(x)\"/></defs></svg>", "invalid transform \"rotate(x)\" in <g>"},
        {"<svg><svg x=\"1em\"/></svg>", "invalid x=\"1em\" in <svg>"},
        {"<svg x=\"1em\"><circle r=\"1\"/></svg>", ""},  // the outermost svg's x is not read
        {"<svg><rect width=\"10%\" height=\"1\"/></svg>", "invalid width=\"10%\" in <rect>"},
        {"<svg><polygon points=\"1\"/></svg>", "odd number of coordinates in <polygon> points"},
        {"<svg><path d=\"M0 0 A1 1 0 2 0 5 5\"/></svg>", "path data: expected arc flag at offset 12"},
        {"<svg><rect width=10/></svg>", "attribute width in <rect> is not quoted"},
        {"<svg><path d=\"M0 0 L1 1 L0 1Z\"/><path d=\"L1 1\"/></svg>",
         "path data: path must start with a moveto at offset 1"},
    };
    for (const Case& c : cases) {
        // An empty message marks a row that has to parse.
        if (c.message.empty()) {
            success(c.text);
        } else {
            EXPECT_EQ(failure(c.text), c.message) << c.text;
        }
    }
}

TEST(IconReader, WhiteShapesAreBackground) {
    const Icon icon =
        success("<svg><rect width=\"2\" height=\"1\" fill=\"#fff\"/><rect y=\"5\" width=\"2\" height=\"1\"/></svg>");
    // One rectangle gives five elements, so the white one added none. Its y range of 0 to 1 is
    // missing from the bounds as well.
    EXPECT_EQ(icon.elements.size(), 5u);
    EXPECT_EQ(icon.minX, 0);
    EXPECT_EQ(icon.minY, 5);
    EXPECT_EQ(icon.maxX, 2);
    EXPECT_EQ(icon.maxY, 6);
}

TEST(IconReader, NestedSvgOffsetsAndGroupTransformsCompose) {
    // The inner offset applies first and the group's scale after it: the corner (0,0) goes to
    // (3,4) and then (6,8), and (1,1) goes to (4,5) and then (8,10). The reverse order would put
    // the left edge at 3.
    const Icon icon =
        success("<svg><g transform=\"scale(2)\"><svg x=\"3\" y=\"4\"><rect width=\"1\" height=\"1\"/></svg></g></svg>");
    EXPECT_EQ(icon.minX, 6);
    EXPECT_EQ(icon.minY, 8);
    EXPECT_EQ(icon.maxX, 8);
    EXPECT_EQ(icon.maxY, 10);
}

TEST(IconReader, EmptySubpathsAreDropped) {
    // A move, two lines and a close make the four elements. "M5 5 Z" has no segment, and keeping
    // it would add two more and pull the bounds to a point where nothing is drawn.
    EXPECT_EQ(success("<svg><path d=\"M0 0 L1 0 L1 1 Z M5 5 Z\"/></svg>").elements.size(), 4u);
    EXPECT_EQ(success("<svg><path d=\"M9 9 M0 0 L1 0 L1 1\"/></svg>").minX, 0);
}

TEST(IconReader, StyleSheetRulesAndGroupProperties) {
    // A class selector matches any word of the class list, so .h hides the rectangle with class "a
    // h". The six elements and the left edge of -1 are the circle's alone.
    const Icon circleOnly = success(
        "<svg><style>.h{fill:none}</style><rect class=\"a h\" width=\"1\" height=\"1\"/><circle r=\"1\"/></svg>");
    EXPECT_EQ(circleOnly.elements.size(), 6u);
    EXPECT_EQ(circleOnly.minX, -1);
    // A style element's text may come in pieces (CDATA, comments) and sheets from several elements add up.
    const Icon pieces = success(
        "<svg><style><![CDATA[.a{fill:none}]]><!-- x -->.b{fill:none}</style><style>.c{fill:none}</style>"
        "<rect class=\"a\" width=\"1\" height=\"1\"/><rect class=\"b\" width=\"1\" height=\"1\"/>"
        "<rect class=\"c\" width=\"1\" height=\"1\"/><rect x=\"4\" width=\"1\" height=\"1\"/></svg>");
    // The three classed rectangles start at x = 0, so losing the rule for one of them would bring
    // the left edge back to 0.
    EXPECT_EQ(pieces.minX, 4);
    // Zero opacity on a group removes its whole content, and a child cannot undo it with an
    // opacity of its own.
    EXPECT_EQ(failure("<svg><g opacity=\"0\"><rect width=\"1\" height=\"1\" opacity=\"1\"/></g></svg>"),
              "no filled shapes in the document");
    // Visibility is merely inherited, so a child may turn itself on again inside a hidden group.
    // The first rectangle stays hidden, which leaves 3 as the left edge.
    const Icon shown = success(
        "<svg><g visibility=\"hidden\"><rect width=\"1\" height=\"1\"/>"
        "<rect x=\"3\" width=\"1\" height=\"1\" visibility=\"visible\"/></g></svg>");
    EXPECT_EQ(shown.minX, 3);
}

TEST(IconReader, OneEvenOddShapeMakesTheIconEvenOdd) {
    // The fill rule is one flag for the whole icon, so a single drawn even-odd shape sets it for
    // the others too. The open two-point line counts as drawn here.
    EXPECT_TRUE(
        success("<svg><path d=\"M0 0 L1 1\" fill-rule=\"evenodd\"/><path d=\"M0 0 L2 0 L2 2 Z\"/></svg>").evenOdd);
    EXPECT_FALSE(success("<svg><path d=\"M0 0 L2 0 L2 2 Z\"/></svg>").evenOdd);
    // An even-odd shape that draws nothing does not count.
    EXPECT_FALSE(success("<svg><circle r=\"0\" fill-rule=\"evenodd\"/><path d=\"M0 0 L2 0 L2 2 Z\"/></svg>").evenOdd);
}

TEST(IconReader, PrefixedNamesReadLikePlainOnes) {
    // The prefix is dropped before element names are compared, and the namespace declaration
    // itself has no effect on the result.
    const Icon icon = success("<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\"><svg:circle r=\"2\"/></svg:svg>");
    EXPECT_EQ(icon.elements.size(), 6u);
    EXPECT_EQ(icon.maxX, 2);
}

TEST(IconReader, TypicalIconFileWithHeaderAndViewBox) {
    // Coordinates stay in the file's own units: the box runs from 3 to 3 + 18 = 21 and is not
    // scaled by the viewBox. The title and the white dot add nothing.
    const Icon icon = success(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
        "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" width=\"24\" height=\"24\">\n"
        "  <title>dice</title>\n  <rect x=\"3\" y=\"3\" width=\"18\" height=\"18\" rx=\"3\"/>\n"
        "  <circle cx=\"8\" cy=\"8\" r=\"1.5\" fill=\"#fff\"/>\n</svg>\n");
    EXPECT_EQ(icon.minX, 3);
    EXPECT_EQ(icon.maxY, 21);
}

// Icon files are outside input: every bound answers with its own message instead of running on.
TEST(IconReader, BoundsOnOutsideInput) {
    // The spaces alone fill the limit, so the surrounding tags push the document over it.
    EXPECT_EQ(failure("<svg>" + std::string(kelvo::icons::maxDocumentBytes, ' ') + "</svg>"),
              "icon file too large (over 1048576 bytes)");
    // None of the groups is closed, yet the answer is the depth message and not "unclosed <g>":
    // the limit acts while the elements are read.
    std::string deep = "<svg>";
    for (int i = 0; i < 300; ++i) deep += "<g>";
    EXPECT_EQ(failure(deep), "elements nested too deeply (over 256 levels)");
    // Rules with an empty body count towards the limit too.
    std::string sheet = "<svg><style>";
    for (int i = 0; i < 300; ++i) sheet += "a" + std::to_string(i) + "{}";
    EXPECT_EQ(failure(sheet + "</style></svg>"), "too many style rules (over 256)");
    // The number 1e300 is a valid double but far beyond a float. In the next case both numbers
    // read well and it is their product, 1e310, that goes out of range, so the check has to come
    // after the transform.
    EXPECT_EQ(failure("<svg><rect width=\"1e300\" height=\"1\"/></svg>"), "coordinates out of range in <rect>");
    EXPECT_EQ(failure("<svg><g transform=\"scale(1e300)\"><circle r=\"1e10\"/></g></svg>"),
              "coordinates out of range in <circle>");
    // Points at the ends of the float range still normalise to finite coordinates.
    Icon wide = success("<svg><path d=\"M0 -3e38 L0 3e38 L1 0\"/></svg>");
    // Each end fits a float, but their distance of 6e38 is above the float maximum of about
    // 3.4e38. Taken in float it would be infinite and spoil the scale.
    kelvo::icons::normalize(wide, 0.06f);
    EXPECT_NEAR(wide.elements[0].y[0], 0.06, 1e-6);
    EXPECT_NEAR(wide.elements[1].y[0], 0.94, 1e-6);
    std::string many = "<svg><path d=\"M0 0";
    // Number pairs after a moveto are lines without their letter, so each turn adds one element.
    // At 4 bytes a pair the text stays near 840000 bytes, below the size limit, and the element
    // limit is the one that answers.
    for (int i = 0; i < 210000; ++i) many += " 1 1";
    EXPECT_EQ(failure(many + "\"/></svg>"), "too many outline elements (over 200000)");
}

}  // namespace icon_reader_test
