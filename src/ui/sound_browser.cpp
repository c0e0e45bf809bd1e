#include "ui/sound_browser.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/hint_layer.h"
#include "ui/text_helpers.h"
#include "ui/theme.h"

namespace kelvo::ui {

namespace {

QString itemString(const std::string& utf8) { return hintString(utf8); }

// "Groups", valued by the title of the group shown.
class GroupsElement : public QAccessibleWidget {
public:
    explicit GroupsElement(BrowserGroups* groups) : QAccessibleWidget(groups, QAccessible::List) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return QStringLiteral("Groups");
        if (t == QAccessible::Value) {
            // The cast holds because the constructor takes nothing but a BrowserGroups. The title
            // is asked for on each query, so it follows the role without any notice from the view.
            BrowserOwner* owner = static_cast<BrowserGroups*>(widget())->owner();
            return owner ? itemString(owner->browserRoleTitle(owner->browserRole())) : QString();
        }
        return QAccessibleWidget::text(t);
    }
};

// Qt offers the factory objects of other classes too, and null leaves those to the next factory.
// BrowserGroups has no Q_OBJECT, so the class name passed in cannot tell it from a plain QWidget;
// the cast does.
QAccessibleInterface* groupsElement(const QString&, QObject* object) {
    if (auto* groups = dynamic_cast<BrowserGroups*>(object)) return new GroupsElement(groups);
    return nullptr;
}

}  // namespace

// The inset of 3.5 on each side leaves a pill 17 high in a line of 24. The painter's pen and brush
// are put back because the callers go on drawing with it.
void drawSelectionPill(QPainter& p, const QWidget* view, const QRectF& line) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(surfaceGrayIn(view, insideOverlaySurface(view) ? 0.35 : 0.28).now());
    p.drawRoundedRect(line.adjusted(3.5, 3.5, -3.5, -3.5), 4, 4);
    p.restore();
}

BrowserView::BrowserView(QWidget* parent) : OverlaySurface(parent) {}

// The modifiers must equal Ctrl exactly, so Ctrl+Shift+S is left alone; the keypad flag is
// ignored. True also means that owner_ is set, which keyPressEvent relies on.
bool BrowserView::saveKey(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    return owner_ && mods == Qt::ControlModifier && event->key() == Qt::Key_S && owner_->browserKind() == 1;
}

bool BrowserView::event(QEvent* event) {
    // Accepting the override makes Qt deliver Ctrl+S as an ordinary key press, which keyPressEvent
    // handles, instead of firing a shortcut that holds the same keys.
    if (event->type() == QEvent::ShortcutOverride && saveKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return OverlaySurface::event(event);
}

void BrowserView::keyPressEvent(QKeyEvent* event) {
    if (saveKey(event)) return owner_->browserSave();
    OverlaySurface::keyPressEvent(event);
}

BrowserGroups::BrowserGroups(QWidget* parent) : QWidget(parent) {
    // The static runs the installation once per process, when the first column is built.
    static const bool installed = (QAccessible::installFactory(groupsElement), true);
    (void)installed;
    setAccessibleName(QStringLiteral("Groups"));
    setAttribute(Qt::WA_TranslucentBackground);
}

void BrowserGroups::paintEvent(QPaintEvent*) {
    if (!owner_ || owner_->browserKind() == 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool searching = !owner_->browserQuery().empty();
    const int role = owner_->browserRole();
    for (int i = 0; i < owner_->browserRoleCount(); ++i) {
        // i is the place down the column and group the role found there. They can differ, so the
        // line's position comes from i and the mark from group; mousePressEvent makes the same
        // translation.
        const int group = owner_->browserGroupAt(i);
        const QRectF line(0, 24.0 * i, width(), 24);
        const bool marked = !searching && group == role;
        if (marked) {
            drawSelectionPill(p, this, line);
            if (owner_->browserFocusGroups()) strokeRoundedRect(p, inkColour().now(), line.adjusted(1, 1, -1, -1), 6);
        }
        // The box runs to the line's foot: the font's descent may reach below the 14 points it
        // is set in, and a clipped foot turns "LEAD" into "LFAD".
        drawTextInRect(p, itemString(owner_->browserRoleTitle(group)), marked ? &inkColour() : &dimInkColour(), true,
                       QRectF(8, 24.0 * i + 5, width() - 8, 19), 11);
    }
}

void BrowserGroups::mousePressEvent(QMouseEvent* event) {
    if (!owner_ || event->button() != Qt::LeftButton) return;
    // floor keeps a point above the column out: y = -3 gives -1, where a plain cast would give
    // group 0. A click at y = 50 gives 2.
    const int n = int(std::floor(event->position().y() / 24));
    if (n < 0 || n >= owner_->browserRoleCount()) return;
    owner_->browserFocus(true);
    owner_->browserChooseRole(owner_->browserGroupAt(n));
}

BrowserList::BrowserList(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

void BrowserList::paintEvent(QPaintEvent* event) {
    if (!owner_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(0, kTopInset);
    const double W = width();
    const auto& items = owner_->browserItems();
    const QFont small = monoFont(9), mid = monoFont(10), big = monoFont(11);
    const auto note = [&](const QString& text) {
        p.setFont(mid);
        p.setPen(dimInkColour().now());
        p.drawText(QRectF(10, 8, W - 20, 14), Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    if (items.empty()) {
        note(owner_->browserKind() == 2 ? QStringLiteral("The Library is empty · record with V or import a file")
                                        : QStringLiteral("Nothing found"));
        return;
    }
    if (owner_->browserClosest()) note(QStringLiteral("Nothing exact · closest"));
    p.setFont(mid);
    p.setPen(dimInkColour().now());
    for (const app::BrowserHead& head : owner_->browserHeads())
        p.drawText(QRectF(8, 24.0 * head.line, W - 16, 24), Qt::AlignLeft | Qt::AlignVCenter, itemString(head.text));
    // The exposed area arrives in widget coordinates and is moved into the shifted ones before
    // rows are tested against it.
    const QRectF dirty = QRectF(event->rect()).translated(0, -kTopInset);
    const int trackRow = owner_->browserTrackRow(), highlighted = owner_->browserRow();
    const QFontMetricsF smallMetrics(small), bigMetrics(big);
    for (int j = 0; j < int(items.size()); ++j) {
        const BrowserItem& item = items[std::size_t(j)];
        const int lineNo = owner_->browserLineOfRow(j);
        const double top = 24.0 * lineNo;
        const QRectF line(0, top, W, 24);
        if (!line.intersects(dirty)) continue;
        if (j == trackRow) drawSelectionPill(p, this, line);
        // The pill marks the track's row and the ring the highlighted one; a row can have both.
        // The ring fades while the groups have the focus.
        if (j == highlighted)
            strokeRoundedRect(p, owner_->browserFocusGroups() ? inkColour().withAlpha(0.4) : inkColour().now(),
                              line.adjusted(1, 1, -1, -1), 6);
        // A rule parts the user's own rows from the others where they touch. With a head between
        // them the lines differ by two, and no rule is drawn.
        if (j > 0 && item.kind == 0 && !item.own) {
            const BrowserItem& before = items[std::size_t(j - 1)];
            if (before.own && owner_->browserLineOfRow(j - 1) == lineNo - 1)
                p.fillRect(QRectF(8, top, W - 16, 1), faintInkColour().now());
        }
        const QString detail = itemString(item.detail);
        const double detailWidth = smallMetrics.horizontalAdvance(detail);
        p.setFont(small);
        p.setPen((detail == QStringLiteral("MISSING") ? accentOrange() : dimInkColour()).now());
        p.drawText(QRectF(W - 10 - detailWidth - 1, top, detailWidth + 1, 24), Qt::AlignRight | Qt::AlignVCenter,
                   detail);
        // The order matters: the track's row keeps full ink even when disabled, while a
        // highlighted row that is disabled stays dim.
        QColor nameInk;
        if (j == trackRow) nameInk = inkColour().now();
        else if (item.kind == 3 || item.disabled) nameInk = dimInkColour().now();
        else if (j == highlighted) nameInk = inkColour().now();
        else nameInk = themeGray(0.74, 1).now();
        // The detail is measured first and the name gets the rest. With W = 324 and a detail 40
        // wide, the name runs from 8 to 266 and the detail starts at 273.
        const double nameWidth = std::max(W - 26 - detailWidth, 0.0);
        p.setFont(big);
        p.setPen(nameInk);
        // Centred in the whole line, so a taller font is not cut.
        p.drawText(QRectF(8, top, nameWidth, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   bigMetrics.elidedText(itemString(item.title), Qt::ElideRight, nameWidth));
    }
}

void BrowserList::press(QMouseEvent* event, bool doubleClick) {
    if (!owner_ || event->button() != Qt::LeftButton) return;
    const double y = event->position().y() - kTopInset;
    if (y < 0) return;
    const int item = owner_->browserRowAtLine(int(std::floor(y / kLine)));
    const auto& items = owner_->browserItems();
    if (item < 0 || std::size_t(item) >= items.size()) return;
    // Qt sends a plain press before the double click, so the row is normally highlighted by then;
    // doing it again would repeat the audition.
    const bool again = doubleClick && item == owner_->browserRow();
    owner_->browserFocus(false);
    if (!again) owner_->browserHighlight(item, true);
    // A disabled row can be highlighted, but a double click on it leaves the browser open.
    if (doubleClick && !items[std::size_t(item)].disabled) owner_->closeBrowser(true);
}

void BrowserList::mousePressEvent(QMouseEvent* event) { press(event, false); }
void BrowserList::mouseDoubleClickEvent(QMouseEvent* event) { press(event, true); }

}  // namespace kelvo::ui
