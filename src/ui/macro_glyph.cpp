/*
 * Paints a link or a cross and runs a stored block when pressed. A mouse press queues the block
 * for the event loop, while the accessibility element calls it directly through
 * accessibilityPress. Lit and hover state decide only the colour, and changes to them ask for a
 * repaint.
 */
#include "ui/macro_glyph.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <cmath>

#include "ui/text_helpers.h"
#include "ui/theme.h"

namespace kelvo::ui {

namespace {

// A button labelled by the glyph's label whose press runs the block at once.
class GlyphElement : public QAccessibleWidget {
public:
    explicit GlyphElement(MacroGlyph* glyph) : QAccessibleWidget(glyph, QAccessible::Button) {}
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) static_cast<MacroGlyph*>(widget())->accessibilityPress();
    }
};

QAccessibleInterface* glyphElement(const QString&, QObject* object) {
    // Qt offers the factory other objects too; null leaves them to the remaining factories.
    if (auto* glyph = dynamic_cast<MacroGlyph*>(object)) return new GlyphElement(glyph);
    return nullptr;
}

}  // namespace

MacroGlyph::MacroGlyph(QWidget* parent) : QWidget(parent) {
    // The static makes the first glyph install the factory for the whole process. The comma
    // supplies a value because installFactory returns nothing.
    static const bool installed = (QAccessible::installFactory(glyphElement), true);
    (void)installed;
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void MacroGlyph::setGlyph(int glyph) {
    if (glyph == glyph_) return;
    glyph_ = glyph;
    update();
}

void MacroGlyph::setLit(bool on) {
    if (on == lit_) return;
    lit_ = on;
    update();
}

void MacroGlyph::setLabel(const QString& label) { setAccessibleName(label); }

// The block may do away with the glyph, so no member is read after the call. The result is true
// even when no block is set.
bool MacroGlyph::accessibilityPress() {
    if (press_) press_();
    return true;
}

void MacroGlyph::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !press_) return;
    // After the event has been handled: the block may hide or remove this glyph.
    std::function<void()> press = press_;
    // The lambda holds its own copy and no pointer to the glyph, so the block still runs if the
    // glyph is gone by then. The empty case was turned away above.
    QTimer::singleShot(0, [press] { press(); });
}

void MacroGlyph::enterEvent(QEnterEvent*) {
    over_ = true;
    update();
}

void MacroGlyph::leaveEvent(QEvent*) {
    over_ = false;
    update();
}

void MacroGlyph::hideEvent(QHideEvent* event) {
    // Hiding may bring no leave event, and the glyph would then reappear in its hover colour.
    over_ = false;
    QWidget::hideEvent(event);
}

void MacroGlyph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Lit wins over hover, so a lit glyph looks the same under the pointer.
    const QColor colour = lit_ ? linkBlue().now() : over_ ? inkColour().now() : themeGray(0.45, 1).now();
    const double w = width(), h = height();
    if (glyph_ == 0) {
        // Rounding puts the box on whole coordinates: a width of 25 gives 8, not 7.5.
        drawLinkGlyph(p, colour, QRectF(std::round((w - 10) / 2), std::round((h - 10) / 2), 10, 10));
        return;
    }
    const double cx = w / 2, cy = h / 2;
    QPen pen(colour, 1.3);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(QPointF(cx - 3.5, cy - 3.5), QPointF(cx + 3.5, cy + 3.5));
    p.drawLine(QPointF(cx + 3.5, cy - 3.5), QPointF(cx - 3.5, cy + 3.5));
}

}  // namespace kelvo::ui
