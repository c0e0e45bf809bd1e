/*
 * Resolves theme colours and offers drawing helpers. A colour is a pair of dark and light values
 * built once; the gray, surface and wash functions keep theirs in static maps, the named colours
 * in function statics, and now() picks one of the pair from a shared appearance flag at each use.
 * So an appearance change rebuilds no colour: setLightAppearance flips the flag and
 * redrawAllWindows makes views paint again. Raised cards are recognised from a parent's property
 * or from the rectangle registered through setDraftCard, and that choice steers surfaceGrayIn.
 */
#include "ui/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>

#include "ui/look.h"

namespace kelvo::ui {

namespace {

// Relaxed access is enough because the flag stands alone: no other data is published through it.
// Dark is the starting state.
std::atomic<bool> lightAppearance{false};

// Only alpha is clamped; the channels are passed on as the palette functions or callers gave them.
QColor fromRgb(const kelvo::look::Rgb& c, double alpha) {
    return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(std::clamp(alpha, 0.0, 1.0)));
}

QColor plainGray(double white, double alpha) {
    const float w = float(std::clamp(white, 0.0, 1.0));
    return QColor::fromRgbF(w, w, w, float(std::clamp(alpha, 0.0, 1.0)));
}

// The caches live until the process ends; colours are asked for on the main thread only.
using Cache = std::map<std::uint32_t, ThemeColour>;

// A QPointer turns null when the container is destroyed, so onRaisedCard then finds no container
// instead of following a dangling pointer.
QPointer<QWidget>& draftContainer() {
    static QPointer<QWidget> container;
    return container;
}

QRect& draftCardRect() {
    static QRect card;
    return card;
}

}  // namespace

bool isLightAppearance() { return lightAppearance.load(std::memory_order_relaxed); }

// Stores the flag only. Pixels already painted keep the former appearance until their views
// repaint.
void setLightAppearance(bool light) { lightAppearance.store(light, std::memory_order_relaxed); }

// The result is a plain QColor resolved now, so it does not follow a later appearance change. The
// given alpha replaces the colour's own and is not multiplied with it.
QColor ThemeColour::withAlpha(double alpha) const {
    QColor c = now();
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

ThemeColour dynamicColour(const QColor& dark, const QColor& light) { return {dark, light}; }

// Every view shows the process's appearance.
QColor cgColourFor(const ThemeColour& colour, const QWidget*) { return colour.now(); }

// The returned reference stays good for the life of the process: map nodes do not move on
// insertion and nothing is erased. Inputs that yield the same key share the entry made by the
// first of them.
const ThemeColour& themeGray(double white, double alpha) {
    static Cache cache;
    const std::uint32_t key = kelvo::look::grayKey(white, alpha);
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    const auto light = kelvo::look::contrastMirror(kelvo::look::palette(), white);
    return cache.emplace(key, dynamicColour(plainGray(white, alpha), fromRgb(light, alpha))).first->second;
}

// Fills take their light value from surfaceColour where themeGray uses contrastMirror. The cache
// must be separate, since the same key stands for a different light value there.
const ThemeColour& surfaceGray(double white, double alpha) {
    static Cache cache;
    const std::uint32_t key = kelvo::look::grayKey(white, alpha);
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    const auto light = kelvo::look::surfaceColour(kelvo::look::palette(), white);
    return cache.emplace(key, dynamicColour(plainGray(white, alpha), fromRgb(light, alpha))).first->second;
}

// The view matters only for whether it is on a raised card; off a card this is surfaceGray at full
// alpha. The card variant has its own cache, because one white has different light values on and
// off a card.
const ThemeColour& surfaceGrayIn(const QWidget* view, double white) {
    if (!onRaisedCard(view)) return surfaceGray(white, 1);
    static Cache cache;
    const std::uint32_t key = kelvo::look::levelKey(white);
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    const int palette = kelvo::look::palette();
    const auto& p = kelvo::look::Palettes[palette];
    kelvo::look::Rgb light{1, 1, 1};
    if (p.lifted) {
        // On a lifted palette two grays, matched within 0.015 to absorb rounding, go halfway from
        // paper to white: a paper of 0.9 gives 0.9 + 0.1 * 0.5 = 0.95. Other grays stay pure
        // white.
        if (std::abs(white - 0.19) < 0.015 || std::abs(white - 0.35) < 0.015) {
            const double v = p.paper + (1 - p.paper) * 0.5;
            light = {v, v, v};
        }
    } else {
        light = kelvo::look::surfaceColour(palette, white);
    }
    return cache.emplace(key, dynamicColour(plainGray(white, 1), fromRgb(light, 1))).first->second;
}

// A translucent overlay: white at `strength` in dark, black in light with an alpha that the
// palette derives from the same strength.
const ThemeColour& washColour(double strength) {
    static Cache cache;
    const std::uint32_t key = kelvo::look::levelKey(strength);
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    const double alpha = kelvo::look::lightWashAlpha(kelvo::look::palette(), strength);
    return cache
        .emplace(key, dynamicColour(QColor::fromRgbF(1, 1, 1, float(std::clamp(strength, 0.0, 1.0))),
                                    QColor::fromRgbF(0, 0, 0, float(alpha))))
        .first->second;
}

namespace look {

ThemeColour accentColour(double r, double g, double b) {
    const auto light = kelvo::look::accentRgb(kelvo::look::palette(), r, g, b);
    return dynamicColour(fromRgb({r, g, b}, 1), fromRgb(light, 1));
}

ThemeColour mirroredColour(double r, double g, double b) {
    const auto light = kelvo::look::mirroredRgb(kelvo::look::palette(), r, g, b);
    return dynamicColour(fromRgb({r, g, b}, 1), fromRgb(light, 1));
}

}  // namespace look

const ThemeColour& panelColour() {
    static const ThemeColour c = themeGray(0, 1);
    return c;
}
const ThemeColour& inkColour() {
    static const ThemeColour c = themeGray(0.91, 1);
    return c;
}
const ThemeColour& dimInkColour() {
    static const ThemeColour c = themeGray(0.57, 1);
    return c;
}
const ThemeColour& softInkColour() {
    static const ThemeColour c = themeGray(0.72, 1);
    return c;
}
const ThemeColour& faintInkColour() {
    static const ThemeColour c = themeGray(0.22, 1);
    return c;
}
const ThemeColour& fadedInkColour() {
    // Works on a copy, so the shared ink colour keeps its full alpha. Both values are faded, as
    // either may be drawn later.
    static const ThemeColour c = [] {
        ThemeColour faded = inkColour();
        faded.dark.setAlphaF(0.7f);
        faded.light.setAlphaF(0.7f);
        return faded;
    }();
    return c;
}
const ThemeColour& recordRed() {
    static const ThemeColour c = look::accentColour(1.0, 0.27, 0.23);
    return c;
}
const ThemeColour& accentOrange() {
    static const ThemeColour c = look::accentColour(1.0, 0.6, 0.2);
    return c;
}
const ThemeColour& warmInkColour() {
    static const ThemeColour c = look::mirroredColour(244 / 255.0, 240 / 255.0, 230 / 255.0);
    return c;
}

// The card must be given again when it moves or resizes, since only a copy of the rectangle is
// kept. A null container or an empty rectangle means no draft card.
void setDraftCard(QWidget* container, const QRect& card) {
    draftContainer() = container;
    draftCardRect() = card;
}

bool inPanelDocument(const QWidget* view) {
    const QWidget* parent = view ? view->parentWidget() : nullptr;
    return parent && parent->property(kPanelDocumentProperty).toBool();
}

// Only a direct child of the container qualifies, because geometry() is in the parent's
// coordinates and can be compared with the card only then. The view must lie wholly inside: in a
// card of 100 by 50 at 0,0 a view at 10,10 sized 80 by 40 counts, one 41 high does not.
bool onRaisedCard(const QWidget* view) {
    if (!view) return false;
    if (inPanelDocument(view)) return true;
    const QWidget* container = draftContainer();
    return container && view->parentWidget() == container && !draftCardRect().isEmpty() &&
           draftCardRect().contains(view->geometry());
}

// The walk starts at the parent, so a view that is itself an overlay surface does not count as
// inside one.
bool insideOverlaySurface(const QWidget* view) {
    for (const QWidget* up = view ? view->parentWidget() : nullptr; up; up = up->parentWidget())
        if (up->property(kOverlaySurfaceProperty).toBool()) return true;
    return false;
}

QFont monoFont(double size, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    app::setTypeSize(font, size);
    font.setWeight(weight);
    // Without a monospaced face the regular one, and without that the plain system font.
    if (!QFontInfo(font).fixedPitch()) {
        font.setWeight(QFont::Normal);
        if (!QFontInfo(font).fixedPitch()) {
            font = QApplication::font();
            app::setTypeSize(font, size);
        }
    }
    return font;
}

void strokeRoundedRect(QPainter& p, const QColor& colour, const QRectF& rect, double radius) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1));
    p.setBrush(Qt::NoBrush);
    // A pen 1 wide straddles its path, so the path is inset by half to keep the line inside the
    // rectangle. The radius shrinks by the same half to stay concentric, but not below 1: 6
    // becomes 5.5, and 1 stays 1.
    const double r = std::max(radius - 0.5, 1.0);
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    p.restore();
}

void appendPolygon(QPainterPath& path, const QPointF* points, int count) {
    if (count > 0) {
        path.moveTo(points[0]);
        for (int i = 1; i < count; ++i) path.lineTo(points[i]);
    }
    path.closeSubpath();
}

void strokeAroundGap(QPainter& p, const QPainterPath& path, const QPen& pen, const QRectF& glyph,
                     const QTransform& transform, const QPointF& point) {
    p.save();
    QPainterPath clip;
    // With odd-even filling the circle inside the rectangle is counted twice and so falls outside
    // the clip, which makes the gap. The rectangle reaches one glyph size beyond each side so that
    // wide strokes are not cut. A glyph 20 wide gets a gap of radius 2.2.
    clip.setFillRule(Qt::OddEvenFill);
    clip.addRect(glyph.adjusted(-glyph.width(), -glyph.height(), glyph.width(), glyph.height()));
    const double radius = 0.11 * glyph.width();
    clip.addEllipse(transform.map(point), radius, radius);
    // Intersecting keeps a clip the caller has set; restore() then brings it back unchanged.
    p.setClipPath(clip, Qt::IntersectClip);
    p.strokePath(path, pen);
    p.restore();
}

void redrawAllWindows() {
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        window->update();
        // findChildren searches recursively, so nested views are reached too. update() only
        // schedules a paint, so several calls before the event loop runs can merge into one.
        for (QWidget* child : window->findChildren<QWidget*>()) child->update();
    }
}

}  // namespace kelvo::ui
