// Shapes and path data of the icon reader as outline elements.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/icons/icon_geometry.h"

namespace icon_geometry_test {

using kelvo::icons::Element;
using kelvo::icons::Matrix;
using kelvo::icons::Op;
using kelvo::icons::PathBuilder;
using kelvo::icons::Token;

// One letter per element, so a whole outline can be compared as a short string. The operation's
// number is the index, which ties "MLCZ" to the order of the Op values: move, line, cubic, close.
std::string ops(const std::vector<Element>& elements) {
    std::string text;
    for (const Element& e : elements) text += "MLCZ"[int(e.op)];
    return text;
}

// Parses path data with no transform. Each call also checks that success and an empty message go
// together, so the tables need not test the returned flag.
std::vector<Element> pathData(const std::string& d, std::string* error = nullptr) {
    std::vector<Element> elements;
    PathBuilder builder(elements, Matrix());
    std::string message;
    const bool ok = kelvo::icons::appendPathData(d, builder, message);
    if (error) *error = message;
    EXPECT_EQ(ok, message.empty()) << d;
    return elements;
}

// Builds by hand the start tag that the reader would pass on, with the attributes still as text,
// so number parsing and its errors are covered too.
std::vector<Element> shape(const std::string& name, std::vector<std::pair<std::string, std::string>> attributes,
                           std::string* error = nullptr, const Matrix& ctm = Matrix()) {
    Token token;
    token.kind = kelvo::icons::TokenKind::Start;
    token.name = name;
    token.attributes = std::move(attributes);
    std::vector<Element> elements;
    PathBuilder builder(elements, ctm);
    std::string message;
    const bool ok = kelvo::icons::appendShape(token, builder, message);
    if (error) *error = message;
    EXPECT_EQ(ok, message.empty()) << name;
    return elements;
}

// The end point of an element.
std::pair<float, float> end(const Element& e) {
    // A cubic keeps its two controls first and its end point third, while a move or line has just
    // the one point. The result means nothing for a close.
    const int i = e.op == Op::Cubic ? 2 : 0;
    return {e.x[i], e.y[i]};
}

TEST(IconGeometry, RectCornersTable) {
    // rx, ry after the rules: ry takes rx when missing, and each is cut to half the side.
    const auto rounded = shape("rect", {{"width", "10"}, {"height", "4"}, {"rx", "3"}});
    // The missing ry takes 3 from rx and is then cut to 4 / 2 = 2; rx stays 3, being under 10 / 2
    // = 5. The outline starts after the top left corner, at x = 3, and element 2 is the top right
    // corner's curve, ending at y = 2.
    ASSERT_EQ(ops(rounded), "MLCLCLCLCZ");
    EXPECT_FLOAT_EQ(rounded[0].x[0], 3);  // rx stays 3
    EXPECT_FLOAT_EQ(rounded[2].y[2], 2);  // ry cut to 2
    const auto ryOnly = shape("rect", {{"width", "10"}, {"height", "10"}, {"ry", "2"}});
    ASSERT_EQ(ops(ryOnly), "MLCLCLCLCZ");
    EXPECT_FLOAT_EQ(ryOnly[0].x[0], 2);
    // With no radius the corners are sharp and the curves are left out, instead of being added
    // with no length.
    EXPECT_EQ(ops(shape("rect", {{"width", "10"}, {"height", "10"}, {"rx", "0"}})), "MLLLZ");
    EXPECT_EQ(ops(shape("rect", {{"width", "10"}, {"height", "10"}, {"rx", "auto"}})), "MLLLZ");
    EXPECT_EQ(ops(shape("rect", {{"width", "0"}, {"height", "10"}})), "");
    EXPECT_EQ(ops(shape("rect", {{"width", "-1"}, {"height", "10"}})), "");
    const auto moved = shape("rect", {{"x", "1"}, {"y", "2"}, {"width", "3"}, {"height", "4"}});
    // Element 2 is the corner opposite the start: (1 + 3, 2 + 4).
    EXPECT_EQ(end(moved[2]), (std::pair<float, float>(4, 6)));
}

TEST(IconGeometry, CircleEllipseAndPoints) {
    const auto circle = shape("circle", {{"r", "5"}});
    ASSERT_EQ(ops(circle), "MCCCCZ");
    EXPECT_EQ(end(circle[0]), (std::pair<float, float>(5, 0)));
    // The first quarter runs from (5, 0) to (0, 5), towards +y, so the direction of the outline is
    // fixed as well as its shape.
    EXPECT_EQ(end(circle[1]), (std::pair<float, float>(0, 5)));
    EXPECT_EQ(ops(shape("ellipse", {{"rx", "auto"}, {"ry", "2"}})), "");
    EXPECT_EQ(ops(shape("ellipse", {{"rx", "1"}, {"ry", "2"}})), "MCCCCZ");
    EXPECT_EQ(ops(shape("circle", {{"r", "0"}})), "");
    EXPECT_EQ(ops(shape("polygon", {{"points", "0,0 1,0 1,1"}})), "MLLZ");
    EXPECT_EQ(ops(shape("polyline", {{"points", "0,0 1,0 1,1"}})), "MLL");
    // A single point or a lone line encloses no area, so neither leaves any element, not even a
    // move.
    EXPECT_EQ(ops(shape("polygon", {{"points", "1 2"}})), "");
    EXPECT_EQ(ops(shape("polygon", {})), "");
    EXPECT_EQ(ops(shape("line", {{"x2", "5"}, {"y2", "5"}})), "");
    std::string error;
    shape("polygon", {{"points", "1,2 3"}}, &error);
    EXPECT_EQ(error, "odd number of coordinates in <polygon> points");
    shape("polyline", {{"points", "1 2 x"}}, &error);
    EXPECT_EQ(error, "invalid points in <polyline>");
    // A unit after the number is refused, and the message quotes the value as written.
    shape("circle", {{"r", "5pt"}}, &error);
    EXPECT_EQ(error, "invalid r=\"5pt\" in <circle>");
}

TEST(IconGeometry, TransformAppliesToEveryPointIncludingSkew) {
    // A point maps to (x + y + 10, y): the corner (1, 1) goes to (12, 1) and (0, 1) to (11, 1).
    const Matrix skew{1, 0, 1, 1, 10, 0};  // skewX(45) then translate
    const auto rect = shape("rect", {{"width", "1"}, {"height", "1"}}, nullptr, skew);
    ASSERT_EQ(rect.size(), 5u);
    EXPECT_EQ(end(rect[2]), (std::pair<float, float>(12, 1)));
    EXPECT_EQ(end(rect[3]), (std::pair<float, float>(11, 1)));
}

// Pairs after a move are lines, and drawing on after a close begins with a new move at the
// subpath's start. An arc with a zero radius is a line, one that ends where it starts is dropped,
// and others take one cubic per quarter turn. "M0-1.5.5e1 2" reads as 0, -1.5, 5 and 2, since a
// sign or a second point starts a new number.
TEST(IconPathData, CommandsTable) {
    struct Case {
        const char* d;
        const char* ops;
        float lastX, lastY;
    } cases[] = {
        {"M10 10 20 20 30 10", "MLL", 30, 10},
        {"m10 10 20 20", "ML", 30, 30},
        {"M0 0 L10 0 Z L10 10", "MLZML", 10, 10},
        {"M0 0 Z Z", "MZ", 0, 0},
        {"M0 0 H5 V7 h1 v1", "MLLLL", 6, 8},
        {"M1 1 l2 2 m1 1 l1 1", "MLML", 5, 5},  // relative pairs after the first "m" are lines
        {"M0 0 A0 5 0 0 1 10 0", "ML", 10, 0},
        {"M0 0 A5 5 0 0 1 0 0", "M", 0, 0},
        {"M0 0 A5 5 0 0 1 10 0", "MCC", 10, 0},
        {"M0 0 A10 10 0 0 1 10 10", "MC", 10, 10},
        {"M0 0 A10 10 0 1 0 10 10", "MCCC", 10, 10},
        {"M0-1.5.5e1 2", "ML", 5, 2},
        {"  ", "", 0, 0},
        {"M 1,2,3,4", "ML", 3, 4},
        {"M0 0 Z l1 1", "MZML", 1, 1},
    };
    for (const Case& c : cases) {
        const auto elements = pathData(c.d);
        EXPECT_EQ(ops(elements), c.ops) << c.d;
        // An empty list has no last element and a close has no end point, so the last two columns
        // go unused in those rows.
        if (!elements.empty() && elements.back().op != Op::Close) {
            EXPECT_EQ(end(elements.back()), (std::pair<float, float>(c.lastX, c.lastY))) << c.d;
        }
    }
}

TEST(IconPathData, ReflectedControlsOfSmoothCurves) {
    // The second control (10, 10) is mirrored in the current point (10, 0), which gives (10, -10).
    const auto s = pathData("M0 0 C0 10 10 10 10 0 S20 -10 20 0");
    ASSERT_EQ(ops(s), "MCC");
    EXPECT_FLOAT_EQ(s[2].x[0], 10);
    EXPECT_FLOAT_EQ(s[2].y[0], -10);
    const auto t = pathData("M0 0 Q5 10 10 0 T20 0");
    ASSERT_EQ(ops(t), "MCC");
    // The T control is (15, -10); its cubic's first control lies two thirds of the way to it.
    EXPECT_NEAR(t[2].x[0], 10 + 5 * 0.6666666666666666, 1e-5);
    EXPECT_NEAR(t[2].y[0], -10 * 0.6666666666666666, 1e-5);
    const auto plain = pathData("M0 0 L5 5 S9 9 10 10");  // no reflection after a line
    // The first control is then the current point itself, (5, 5).
    EXPECT_FLOAT_EQ(plain[2].x[0], 5);
}

TEST(IconPathData, ArcFlagsWithoutSeparatorsAndScaledRadii) {
    // A flag is a single digit, so "1150" is read as 1, 1 and 50.
    const auto arc = pathData("M0 0 a5 5 0 1150 50");
    ASSERT_FALSE(arc.empty());
    EXPECT_EQ(end(arc.back()), (std::pair<float, float>(50, 50)));
    // Radii scaled by √50 make the chord a diameter: a half turn in two quarter pieces, through the
    // far side of the circle around (25, 25).
    ASSERT_EQ(ops(arc), "MCC");
    // The chord is √5000, about 70.7, and the radius must grow from 5 to half of that, about 35.4.
    const float r = std::sqrt(50.0f) * 5;
    EXPECT_NEAR(std::hypot(arc[1].x[2] - 25, arc[1].y[2] - 25), r, 1e-3);
}

TEST(IconPathData, ArcPiecesFollowTheCircle) {
    const auto arc = pathData("M10 0 A10 10 0 1 1 0 -10");  // 270° around the origin
    ASSERT_EQ(ops(arc), "MCCC");
    // Starts at 1 because the move at 0 has no third point.
    for (std::size_t i = 1; i < arc.size(); ++i) {
        EXPECT_NEAR(std::hypot(arc[i].x[2], arc[i].y[2]), 10, 1e-4);
    }
    EXPECT_NEAR(arc[1].x[2], 0, 1e-4);  // sweep 1 runs towards +y first
    EXPECT_NEAR(arc[1].y[2], 10, 1e-4);
}

// Offsets count characters from 0. A bad number or flag is reported where it should begin, which
// is the text's length when the text runs out. An unknown command is reported at its letter, but a
// missing first move just after the letter. In "M0 0 L1 1 1" the last 1 opens another pair, so its
// partner is missed at 11.
TEST(IconPathData, ErrorsTable) {
    struct Case {
        const char* d;
        const char* message;
    } cases[] = {
        {"10 10", "path data: expected a command at offset 0"},
        {"L10 10", "path data: path must start with a moveto at offset 1"},
        {"M0 0 X", "path data: unknown command at offset 5"},
        {"M0 0 L10", "path data: expected number at offset 8"},
        {"M0 0 A1 1 0 2 0 5 5", "path data: expected arc flag at offset 12"},
        {"M0 0 A1 1 0 1", "path data: expected arc flag at offset 13"},
        {"M0 0 Z 5", "path data: expected a command at offset 7"},
        {"M", "path data: expected number at offset 1"},
        {"M0 0 #", "path data: expected a command at offset 5"},
        {"z", "path data: path must start with a moveto at offset 1"},
        {"M0 0 L1 1 1", "path data: expected number at offset 11"},
        {"M0 0 C1 2 3 x", "path data: expected number at offset 12"},
    };
    for (const Case& c : cases) {
        std::string error;
        pathData(c.d, &error);
        EXPECT_EQ(error, c.message) << c.d;
    }
}

// The move and two lines are read before the Q turns out to have no numbers. They must be taken
// back, or a broken shape would leave part of itself in the icon's outline.
TEST(IconPathData, FailedShapeLeavesNothingBehind) {
    std::string error;
    const auto elements = shape("path", {{"d", "M0 0 L1 1 L2 2 Q"}}, &error);
    EXPECT_TRUE(elements.empty());
    EXPECT_EQ(error, "path data: expected number at offset 16");
}

}  // namespace icon_geometry_test
