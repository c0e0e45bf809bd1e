#include "app/type_size.h"

#include <QFont>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QScreen>

#include <cmath>

namespace kelvo::app {

namespace {

// The dpi Qt converts points with: the device's, else the primary screen's logical dpi (whole
// dots, as Qt rounds it), 72 (a point a pixel) without a screen.
int typeDpi(const QPaintDevice* device) {
    int dpi = 0;
    if (device) dpi = device->logicalDpiY();
    else if (QGuiApplication::instance())
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            dpi = int(std::lround(screen->logicalDotsPerInchY()));
    return dpi > 0 ? dpi : 72;
}

}  // namespace

double qtPointSize(double points, const QPaintDevice* device) { return points * 72.0 / typeDpi(device); }

void setTypeSize(QFont& font, double points, const QPaintDevice* device) {
    font.setPointSizeF(qtPointSize(points, device));
}

}  // namespace kelvo::app
