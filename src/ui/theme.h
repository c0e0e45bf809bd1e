// The theme every view draws with: colours given by their dark values that resolve at paint time
// to the dark or light value, the one font helper and a few drawing helpers.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include "app/type_size.h"

class QPainter;
class QWidget;

namespace kelvo::ui {

// The process's appearance; views read it whenever they paint.
bool isLightAppearance();
void setLightAppearance(bool light);

// A colour with a dark and a light value, resolved when drawn.
struct ThemeColour {
    QColor dark;
    QColor light;
    QColor now() const { return isLightAppearance() ? light : dark; }
    QColor withAlpha(double alpha) const;
    bool operator==(const ThemeColour& other) const { return dark == other.dark && light == other.light; }
    bool operator!=(const ThemeColour& other) const { return !(*this == other); }
};

ThemeColour dynamicColour(const QColor& dark, const QColor& light);

// A dynamic colour fixed for a layer property, in the appearance the view shows.
QColor cgColourFor(const ThemeColour& colour, const QWidget* view);

const ThemeColour& themeGray(double white, double alpha);
const ThemeColour& surfaceGray(double white, double alpha);
// A fill gray that lifts to the card's white when the view sits on a raised card.
const ThemeColour& surfaceGrayIn(const QWidget* view, double white);
const ThemeColour& washColour(double strength);

namespace look {
ThemeColour accentColour(double r, double g, double b);
ThemeColour mirroredColour(double r, double g, double b);
}  // namespace look

const ThemeColour& panelColour();
const ThemeColour& inkColour();
const ThemeColour& dimInkColour();
const ThemeColour& softInkColour();
const ThemeColour& faintInkColour();
const ThemeColour& fadedInkColour();
const ThemeColour& recordRed();
const ThemeColour& accentOrange();
const ThemeColour& warmInkColour();

// Raised cards: a panel document marks itself with this property; the Draft panel registers its
// container and the card rectangle in the container's coordinates.
inline constexpr const char* kPanelDocumentProperty = "kelvoPanelDocument";
inline constexpr const char* kOverlaySurfaceProperty = "kelvoOverlaySurface";
void setDraftCard(QWidget* container, const QRect& card);
bool onRaisedCard(const QWidget* view);
// Whether any superview is an overlay surface.
bool insideOverlaySurface(const QWidget* view);
bool inPanelDocument(const QWidget* view);

// The platform's monospaced system font; the only font helper of the views. Its size, as every
// size given to a font here, is in the layout's points (app::setTypeSize).
QFont monoFont(double size, QFont::Weight weight = QFont::Normal);

void strokeRoundedRect(QPainter& p, const QColor& colour, const QRectF& rect, double radius);
void appendPolygon(QPainterPath& path, const QPointF* points, int count);
// Strokes the path leaving a round gap around `point` (mapped through the transform), where two
// links of the chain glyph cross.
void strokeAroundGap(QPainter& p, const QPainterPath& path, const QPen& pen, const QRectF& glyph,
                     const QTransform& transform, const QPointF& point);

// Redraws every view of every window, as after an appearance change.
void redrawAllWindows();

}  // namespace kelvo::ui
