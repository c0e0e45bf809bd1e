/*
 * Turns the six SVG shapes into Move, Line, Cubic and Close elements. appendShape picks the code
 * by token name, reads the attributes and drives a PathBuilder, which transforms each point as it
 * is appended, so the shape code works purely in user space. Path data goes through
 * PathDataReader, a one-use parser that keeps the current point, the subpath start and the last
 * control point between commands. Ellipses, arcs and quadratics end up as cubics. The builder
 * writes to a vector owned by its caller, and appendShape cuts that vector back when a shape fails
 * halfway.
 */
#include "ui/icons/icon_geometry.h"

#include <algorithm>
#include <cmath>

namespace kelvo::icons {

// Computes in double and narrows to float only for storage. An affine map takes a curve's controls
// to the controls of the mapped curve, so they are handled like end points. With a = d = 2, b = c
// = 0, e = 10 and f = 0, the point (3, 4) is stored as (16, 8).
void PathBuilder::point(Element& e, int index, double x, double y) const {
    e.x[index] = float(ctm_.e + (x * ctm_.a + y * ctm_.c));
    e.y[index] = float(ctm_.f + (x * ctm_.b + y * ctm_.d));
}

void PathBuilder::moveTo(double x, double y) {
    Element e;
    e.op = Op::Move;
    point(e, 0, x, y);
    elements_.push_back(e);
}

void PathBuilder::lineTo(double x, double y) {
    Element e;
    e.op = Op::Line;
    point(e, 0, x, y);
    elements_.push_back(e);
}

void PathBuilder::cubicTo(double x1, double y1, double x2, double y2, double x, double y) {
    Element e;
    e.op = Op::Cubic;
    point(e, 0, x1, y1);
    point(e, 1, x2, y2);
    point(e, 2, x, y);
    elements_.push_back(e);
}

void PathBuilder::closePath() {
    Element e;
    e.op = Op::Close;
    elements_.push_back(e);
}

// Four quarter curves, each starting where the one before ended, from the rightmost point by way
// of (cx, cy + ry) back to it. Radii are not checked here; the callers pass positive ones.
void PathBuilder::addEllipse(double cx, double cy, double rx, double ry) {
    // 4/3 * tan(22.5 degrees), the control distance for a quarter circle of radius 1. arcTo's t
    // comes to the same value for a 90 degree step.
    constexpr double k = 0.5522847498307936;
    moveTo(cx + rx, cy);
    cubicTo(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
    cubicTo(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
    cubicTo(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
    cubicTo(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
    closePath();
}

// Converts the end point form of an arc to a centre, a start angle and a signed sweep, then emits
// up to four cubics. It emits no Move, so (x1, y1) has to be the point where the outline already
// stands. The angle is in degrees.
void PathBuilder::arcTo(bool largeArc, bool sweep, double x1, double y1, double rx, double ry, double angle, double x2,
                        double y2) {
    constexpr double pi = 3.141592653589793;
    constexpr double twoPi = 6.283185307179586;
    constexpr double halfPi = 1.5707963267948966;
    // Equal end points leave the centre undetermined, so nothing is drawn. A zero radius becomes a
    // line, which also keeps it out of the divisions below.
    if (x1 == x2 && y1 == y2) return;
    if (rx == 0 || ry == 0) {
        lineTo(x2, y2);
        return;
    }
    const double phi = std::fmod(angle, 360.0) * pi / 180;
    const double s = std::sin(phi), k = std::cos(phi);
    // Half the chord, turned into the ellipse's own axes with the origin at the chord's midpoint:
    // the start is (xp, yp) there and the end (-xp, -yp).
    const double dx = (x1 - x2) / 2, dy = (y1 - y2) / 2;
    const double xp = k * dx + s * dy;
    const double yp = k * dy - s * dx;
    const double lambda = xp * xp / (rx * rx) + yp * yp / (ry * ry);
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    // Above 1 the radii are too short to span the chord, so both grow by the same factor until
    // they just do. From (0, 0) to (10, 0) with radii 3 and no rotation, lambda is 25/9 and the
    // radii become 5.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double D = yp * yp * rx * rx;
    const double F = xp * xp * ry * ry;
    // For radii that were just enlarged the numerator should be 0 but may round to slightly below
    // it, hence the clamp before the root.
    double coefficient = D + F > 0 ? std::sqrt(std::max((rx * rx * ry * ry - D - F) / (D + F), 0.0)) : 0.0;
    // Two ellipses of this size pass through both points, with centres on opposite sides of the
    // chord. The sign picks the one whose large or small arc runs in the requested direction.
    if (largeArc == sweep) coefficient = -coefficient;
    const double cxp = coefficient * rx * yp / ry;
    const double cyp = -coefficient * ry * xp / rx;
    const double centreX = k * cxp - s * cyp + (x1 + x2) / 2;
    const double centreY = s * cxp + k * cyp + (y1 + y2) / 2;
    const double ux = (xp - cxp) / rx, uy = (yp - cyp) / ry;
    const double vx = (-xp - cxp) / rx, vy = (-yp - cyp) / ry;
    const double theta1 = std::atan2(uy, ux);
    // atan2 gives the turn from start to end between -pi and pi; the sweep flag then settles its
    // direction. With sweep set, -90 degrees becomes 270; without it, 90 becomes -270.
    double delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    if (!sweep && delta > 0) delta -= twoPi;
    if (sweep && delta < 0) delta += twoPi;
    // Rounding can push a quarter turn just past 90 degrees, and the small tolerance keeps it at
    // one curve. A 270 degree arc takes 3.
    const double pieces = std::max(std::ceil(std::fabs(delta) / halfPi - 1e-9), 1.0);
    // A non-finite arc (radii out of range) would loop without end; the reader refuses its points.
    const int count = std::isfinite(pieces) ? int(std::min(pieces, 4.0)) : 1;
    const double step = delta / count;
    // Carries the sign of step, so the controls fall on the right side of each end in both
    // directions.
    const double t = (4.0 / 3.0) * std::tan(step / 4);
    const auto mapX = [&](double p, double q) { return centreX + rx * k * p - ry * s * q; };
    const auto mapY = [&](double p, double q) { return centreY + rx * s * p + ry * k * q; };
    for (int i = 0; i < count; ++i) {
        const double a = theta1 + i * step;
        const double b = a + step;
        const double p1 = std::cos(a) - t * std::sin(a), q1 = std::sin(a) + t * std::cos(a);
        const double p2 = std::cos(b) + t * std::sin(b), q2 = std::sin(b) - t * std::cos(b);
        // The last curve ends on the caller's exact end point instead of a computed one, so
        // rounding opens no gap before the next segment.
        const bool last = i == count - 1;
        cubicTo(mapX(p1, q1), mapY(p1, q1), mapX(p2, q2), mapY(p2, q2), last ? x2 : mapX(std::cos(b), std::sin(b)),
                last ? y2 : mapY(std::cos(b), std::sin(b)));
    }
}

namespace {

// The first of duplicate attributes wins. The pointer refers into the token and is null when the
// attribute is absent.
const std::string* firstAttribute(const Token& element, const char* name) {
    for (const auto& [key, value] : element.attributes) {
        if (key == name) return &value;
    }
    return nullptr;
}

bool pathSeparator(char c) { return isSpace(c) || c == ','; }

std::string pathDataError(const char* message, std::size_t offset) {
    return std::string("path data: ") + message + " at offset " + std::to_string(offset);
}

// run reads a command letter, segments repeats the command over its argument groups, and segment
// reads and draws one group. A failed read stores its message and returns false, which travels
// straight up to run's caller. The text, builder and error are held by reference and must outlive
// the reader.
class PathDataReader {
public:
    PathDataReader(const std::string& d, PathBuilder& builder, std::string& error)
        : d_(d), b_(builder), error_(error) {}

    bool run() {
        for (;;) {
            skip();
            if (i_ >= d_.size()) return true;
            const char c = d_[i_];
            const bool upper = c >= 'A' && c <= 'Z';
            if (!upper && !(c >= 'a' && c <= 'z')) return fail("expected a command", i_);
            const char command = upper ? c : char(c - 'a' + 'A');
            const bool relative = !upper;
            const std::size_t letter = i_++;
            // moved_ is set once the first segment succeeds, so nothing but a moveto can come
            // first; even Z is refused before it.
            if (!moved_ && command != 'M') return fail("path must start with a moveto", i_);
            if (command == 'Z') {
                // Z takes no arguments and returns the current point to the subpath start. With
                // open_ cleared, a second Z in a row adds no further Close.
                if (open_) b_.closePath();
                cx_ = sx_;
                cy_ = sy_;
                open_ = false;
                prev_ = 'Z';
                continue;
            }
            if (std::string("MLHVCSQTA").find(command) == std::string::npos) return fail("unknown command", letter);
            if (!segments(command, relative)) return false;
        }
    }

private:
    void skip() {
        while (i_ < d_.size() && pathSeparator(d_[i_])) ++i_;
    }
    bool fail(const char* message, std::size_t offset) {
        error_ = pathDataError(message, offset);
        return false;
    }
    bool number(double& value) {
        skip();
        if (!readNumber(d_, i_, value)) return fail("expected number", i_);
        return true;
    }
    bool flag(bool& value) {
        skip();
        if (i_ >= d_.size() || (d_[i_] != '0' && d_[i_] != '1')) return fail("expected arc flag", i_);
        value = d_[i_++] == '1';
        return true;
    }

    bool segments(char command, bool relative) {
        bool first = true;
        for (;;) {
            // The relative base is taken anew for each group, so in "m1 2 3 4" the second pair is
            // a line to (4, 6).
            const double bx = relative ? cx_ : 0, by = relative ? cy_ : 0;
            // Drawing right after a Z starts a new subpath where Z returned to; without this Move
            // the new segments would run on behind the Close.
            if (command != 'M' && !open_) {
                b_.moveTo(cx_, cy_);
                open_ = true;
            }
            double ex = cx_, ey = cy_;
            if (!segment(command, first, bx, by, ex, ey)) return false;
            // The current point changes only after segment returns, because the curve code still
            // needs the old one as its start and mirror centre.
            cx_ = ex;
            cy_ = ey;
            open_ = moved_ = true;
            prev_ = command == 'M' ? 'L' : command;
            first = false;
            skip();
            if (i_ >= d_.size()) return true;
            const char c = d_[i_];
            // A character that can begin a number repeats the command; anything else goes back to
            // run, which takes it as a command or reports it.
            if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return true;
        }
    }

    // ex and ey arrive holding the current point, so H and V replace one coordinate and keep the
    // other.
    bool segment(char command, bool first, double bx, double by, double& ex, double& ey) {
        double v[7];
        switch (command) {
            case 'M':
                if (!number(v[0]) || !number(v[1])) return false;
                ex = bx + v[0];
                ey = by + v[1];
                // Later pairs of a moveto are lines and leave the subpath start alone, so Z still
                // returns to the first pair.
                if (first) {
                    b_.moveTo(ex, ey);
                    sx_ = ex;
                    sy_ = ey;
                } else {
                    b_.lineTo(ex, ey);
                }
                return true;
            case 'L':
                if (!number(v[0]) || !number(v[1])) return false;
                ex = bx + v[0];
                ey = by + v[1];
                b_.lineTo(ex, ey);
                return true;
            case 'H':
                if (!number(v[0])) return false;
                ex = bx + v[0];
                b_.lineTo(ex, ey);
                return true;
            case 'V':
                if (!number(v[0])) return false;
                ey = by + v[0];
                b_.lineTo(ex, ey);
                return true;
            case 'C':
                for (int k = 0; k < 6; ++k) {
                    if (!number(v[k])) return false;
                }
                curve(bx + v[0], by + v[1], bx + v[2], by + v[3], bx + v[4], by + v[5]);
                ex = bx + v[4];
                ey = by + v[5];
                return true;
            case 'S': {
                for (int k = 0; k < 4; ++k) {
                    if (!number(v[k])) return false;
                }
                // The last control is mirrored about the current point only after another cubic;
                // otherwise the current point itself is the first control. Current (10, 0) and
                // last control (8, 3) give (12, -3).
                const bool reflect = prev_ == 'C' || prev_ == 'S';
                curve(reflect ? 2 * cx_ - lx_ : cx_, reflect ? 2 * cy_ - ly_ : cy_, bx + v[0], by + v[1], bx + v[2],
                      by + v[3]);
                ex = bx + v[2];
                ey = by + v[3];
                return true;
            }
            case 'Q':
                for (int k = 0; k < 4; ++k) {
                    if (!number(v[k])) return false;
                }
                quadratic(bx + v[0], by + v[1], bx + v[2], by + v[3]);
                ex = bx + v[2];
                ey = by + v[3];
                return true;
            case 'T': {
                if (!number(v[0]) || !number(v[1])) return false;
                const bool reflect = prev_ == 'Q' || prev_ == 'T';
                quadratic(reflect ? 2 * cx_ - lx_ : cx_, reflect ? 2 * cy_ - ly_ : cy_, bx + v[0], by + v[1]);
                ex = bx + v[0];
                ey = by + v[1];
                return true;
            }
            default: {  // 'A'
                bool large = false, sweep = false;
                // A flag is one character and needs no separator behind it: in "a1 1 0 015 5" the
                // flags are 0 and 1 and the end offset is (5, 5).
                if (!number(v[0]) || !number(v[1]) || !number(v[2]) || !flag(large) || !flag(sweep) || !number(v[3]) ||
                    !number(v[4])) {
                    return false;
                }
                ex = bx + v[3];
                ey = by + v[4];
                b_.arcTo(large, sweep, cx_, cy_, v[0], v[1], v[2], ex, ey);
                return true;
            }
        }
    }

    void curve(double x1, double y1, double x2, double y2, double x, double y) {
        b_.cubicTo(x1, y1, x2, y2, x, y);
        lx_ = x2;
        ly_ = y2;
    }
    // Writes the quadratic as an identical cubic, each control two thirds of the way from its end
    // point to q: x values 0, 3 and 6 give controls 2 and 4. The quadratic's own control is what
    // gets stored, so a chain of T commands mirrors correctly.
    void quadratic(double qx, double qy, double x, double y) {
        constexpr double twoThirds = 0.6666666666666666;
        b_.cubicTo(cx_ + (qx - cx_) * twoThirds, cy_ + (qy - cy_) * twoThirds, x + (qx - x) * twoThirds,
                   y + (qy - y) * twoThirds, x, y);
        lx_ = qx;
        ly_ = qy;
    }

    const std::string& d_;
    PathBuilder& b_;
    std::string& error_;
    std::size_t i_ = 0;
    // All in user space: the current point, the subpath start, and the last control point, which
    // counts only while prev_ names a curve of the matching kind.
    double cx_ = 0, cy_ = 0, sx_ = 0, sy_ = 0, lx_ = 0, ly_ = 0;
    bool moved_ = false, open_ = false;
    char prev_ = 0;
};

// Collects all the numbers before drawing, so an odd count is found before anything is appended. A
// missing attribute or fewer than two points draws nothing and is no error.
bool appendPoints(const Token& element, PathBuilder& builder, std::string& error) {
    const std::string* points = firstAttribute(element, "points");
    if (!points) return true;
    std::vector<double> numbers;
    std::size_t i = 0;
    for (;;) {
        while (i < points->size() && pathSeparator((*points)[i])) ++i;
        if (i >= points->size()) break;
        double value = 0;
        if (!readNumber(*points, i, value)) {
            error = "invalid points in <" + element.name + ">";
            return false;
        }
        numbers.push_back(value);
    }
    if (numbers.size() % 2 != 0) {
        error = "odd number of coordinates in <" + element.name + "> points";
        return false;
    }
    if (numbers.size() < 4) return true;
    builder.moveTo(numbers[0], numbers[1]);
    for (std::size_t k = 2; k < numbers.size(); k += 2) builder.lineTo(numbers[k], numbers[k + 1]);
    if (element.name == "polygon") builder.closePath();
    return true;
}

bool appendRect(const Token& element, PathBuilder& b, std::string& error) {
    // -1 stands for a corner radius that is absent or "auto"; a negative radius in the file is
    // treated the same way.
    double x = 0, y = 0, w = 0, h = 0, rxA = -1, ryA = -1;
    if (!readLength(element, "x", x, error, 0) || !readLength(element, "y", y, error, 0) ||
        !readLength(element, "width", w, error, 0) || !readLength(element, "height", h, error, 0) ||
        !readLength(element, "rx", rxA, error, -1) || !readLength(element, "ry", ryA, error, -1)) {
        return false;
    }
    if (w <= 0 || h <= 0) return true;
    // A missing radius copies the other one, then each is limited to half its side: width 10,
    // height 4 and rx 3 alone give rx 3 and ry 2.
    double rx = rxA >= 0 ? rxA : (ryA >= 0 ? ryA : 0);
    rx = std::min(rx, w / 2);
    double ry = rxA < 0 && ryA < 0 ? 0 : (ryA < 0 ? rxA : ryA);
    ry = std::min(ry, h / 2);
    if (rx <= 0 || ry <= 0) {
        b.moveTo(x, y);
        b.lineTo(x + w, y);
        b.lineTo(x + w, y + h);
        b.lineTo(x, y + h);
        b.closePath();
        return true;
    }
    // Each arc starts exactly where the line before it ended, as arcTo requires.
    b.moveTo(x + rx, y);
    b.lineTo(x + w - rx, y);
    b.arcTo(false, true, x + w - rx, y, rx, ry, 0, x + w, y + ry);
    b.lineTo(x + w, y + h - ry);
    b.arcTo(false, true, x + w, y + h - ry, rx, ry, 0, x + w - rx, y + h);
    b.lineTo(x + rx, y + h);
    b.arcTo(false, true, x + rx, y + h, rx, ry, 0, x, y + h - ry);
    b.lineTo(x, y + ry);
    b.arcTo(false, true, x, y + ry, rx, ry, 0, x + rx, y);
    b.closePath();
    return true;
}

// Sizes of zero or less, a path without "d" and an unknown name succeed without output; a
// malformed length or number fails.
bool appendKnownShape(const Token& element, PathBuilder& builder, std::string& error) {
    const std::string& name = element.name;
    if (name == "rect") return appendRect(element, builder, error);
    if (name == "circle") {
        double cx = 0, cy = 0, r = 0;
        if (!readLength(element, "cx", cx, error, 0) || !readLength(element, "cy", cy, error, 0) ||
            !readLength(element, "r", r, error, 0)) {
            return false;
        }
        if (r > 0) builder.addEllipse(cx, cy, r, r);
        return true;
    }
    if (name == "ellipse") {
        double cx = 0, cy = 0, rx = 0, ry = 0;
        if (!readLength(element, "cx", cx, error, 0) || !readLength(element, "cy", cy, error, 0) ||
            !readLength(element, "rx", rx, error, 0) || !readLength(element, "ry", ry, error, 0)) {
            return false;
        }
        if (rx > 0 && ry > 0) builder.addEllipse(cx, cy, rx, ry);
        return true;
    }
    if (name == "polygon" || name == "polyline") return appendPoints(element, builder, error);
    if (name == "path") {
        const std::string* d = firstAttribute(element, "d");
        return !d || appendPathData(*d, builder, error);
    }
    return true;
}

}  // namespace

bool appendPathData(const std::string& d, PathBuilder& builder, std::string& error) {
    return PathDataReader(d, builder, error).run();
}

bool appendShape(const Token& element, PathBuilder& builder, std::string& error) {
    // Elements up to this length belong to earlier shapes and survive a failure.
    const std::size_t before = builder.elements().size();
    if (appendKnownShape(element, builder, error)) return true;
    builder.elements().resize(before);
    return false;
}

}  // namespace kelvo::icons
