// Drawable SVG shapes as outline elements: everything is built in the element's own user space and
// transformed point by point, so any affine transform (skew included) stays exact.
#pragma once

#include <string>
#include <vector>

#include "ui/icons/icon.h"
#include "ui/icons/icon_style.h"

namespace kelvo::icons {

class PathBuilder {
public:
    PathBuilder(std::vector<Element>& elements, const Matrix& ctm) : elements_(elements), ctm_(ctm) {}

    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void cubicTo(double x1, double y1, double x2, double y2, double x, double y);
    void closePath();
    void addEllipse(double cx, double cy, double rx, double ry);
    void arcTo(bool largeArc, bool sweep, double x1, double y1, double rx, double ry, double angle, double x2,
               double y2);

    std::vector<Element>& elements() { return elements_; }

private:
    void point(Element& e, int index, double x, double y) const;

    std::vector<Element>& elements_;
    Matrix ctm_;
};

// Draws one Start token when it names one of the six shapes; false: `error` holds the message and
// nothing the shape appended is left behind.
bool appendShape(const Token& element, PathBuilder& builder, std::string& error);
bool appendPathData(const std::string& d, PathBuilder& builder, std::string& error);

}  // namespace kelvo::icons
