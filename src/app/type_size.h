// Type sizes: every size the views and the controller give a font is in points of the layout,
// one logical pixel a point, as the layout's widths are. Qt turns a point size into pixels at the
// screen's dpi (a third larger at 96 dpi), so a size is handed to Qt through this one rule.
#pragma once

class QFont;
class QPaintDevice;

namespace kelvo::app {

// Qt's point size whose text is `points` logical pixels high on `device` (the primary screen when
// none is given, as for text measured without a device).
double qtPointSize(double points, const QPaintDevice* device = nullptr);
void setTypeSize(QFont& font, double points, const QPaintDevice* device = nullptr);

}  // namespace kelvo::app
