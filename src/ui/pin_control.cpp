/*
 * Offers named options as a stack of segments on top of Knob, and leaves each event to Knob when
 * there are no options. PinOptions maps segments to option indices from a count and a list of
 * common options, and both painting and hit testing go through that mapping. Segment clicks, menu
 * items, arrow keys and steps all end in chooseOption, which writes a normalized value through the
 * owner as one edit. The chosen option is not stored but worked out from the knob's value whenever
 * it is needed.
 */
#include "ui/pin_control.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/text_helpers.h"

namespace kelvo::ui {

// Up to four options map one to one. Beyond that the first three segments take their entry of the
// common list if it is a valid index, or else their own number, and the fourth is the overflow.
// With count 6 and common {4, 9} the segments give 4, 1, 2 and -1.
int PinOptions::segmentOption(int segment) const {
    if (!overflows()) return segment;
    if (segment >= 3) return -1;
    if (segment < int(common.size()) && common[segment] >= 0 && common[segment] < count) return common[segment];
    return segment;
}

bool PinOptions::commonHas(int option) const {
    for (int i = 0; i < segmentCount(); ++i)
        if (segmentOption(i) == option) return true;
    return false;
}

// Starts with the options visible on segments and then adds the rest by index, leaving out the
// overflow's -1 and repeats. Count 6 with common {4, 9} gives 4, 1, 2, 0, 3, 5.
std::vector<int> PinOptions::shownOrder() const {
    std::vector<int> order;
    const auto add = [&order](int option) {
        if (option >= 0 && std::find(order.begin(), order.end(), option) == order.end()) order.push_back(option);
    };
    for (int i = 0; i < segmentCount(); ++i) add(segmentOption(i));
    for (int k = 0; k < count; ++k) add(k);
    return order;
}

// Reverses the scale that chooseOption writes. With 5 options 0.75 gives 3, and 0.6 gives 2.4,
// rounded to 2. Fewer than two options span no scale, so the answer is 0.
int PinOptions::option(double normalized) const {
    if (count < 2) return 0;
    return std::clamp(int(std::lround(normalized * (count - 1))), 0, count - 1);
}

PinControl::PinControl(QWidget* parent) : Knob(parent) {}

void PinControl::setOptions(const QStringList& options) {
    if (options == options_) return;
    options_ = options;
    // Has to follow options_, because the overflow menu loops up to this count and indexes the
    // names with it.
    layout_.count = int(options.size());
    update();
}

// Entries are stored unchecked, since segmentOption tests them against the count; setOptions and
// setCommon can therefore come in either order.
void PinControl::setCommon(const std::vector<int>& common) {
    if (common == layout_.common) return;
    layout_.common = common;
    update();
}

// Both edges are rounded from the full height, so neighbours share an edge and leave no gap. A
// height of 50 with four segments has edges at 0, 13, 25, 38 and 50. The minimum of 1 avoids a
// division by zero.
QRect PinControl::segment(int i) const {
    const int s = std::max(layout_.segmentCount(), 1);
    const int top = int(std::lround(double(height()) * i / s));
    const int bottom = int(std::lround(double(height()) * (i + 1) / s));
    return QRect(0, top, width(), bottom - top);
}

// Ends a gesture still open at the owner before a new edit begins. Callers must have tested owner_
// already.
void PinControl::cancelOpenEdit() {
    if (owner_->gesture()) owner_->cancelOperation();
}

// Writes option k as k / (n - 1), so with 5 options k = 3 becomes 0.75. A single option is turned
// away first, as it would divide by zero. An index out of range is clamped.
void PinControl::chooseOption(int k) {
    const int n = layout_.count;
    if (n <= 1 || !enabled() || !owner_) return;
    owner_->latchStepForControl();
    cancelOpenEdit();
    owner_->beginEdit();
    owner_->knobTouched(index());
    owner_->setParameter(index(), double(std::clamp(k, 0, n - 1)) / (n - 1));
    owner_->endEdit();
}

// Moves by place in the shown order, not by option index, and stops at the ends without wrapping.
// The current option is found because the order holds every index below the count.
void PinControl::stepOption(int d) {
    const std::vector<int> order = layout_.shownOrder();
    if (order.empty()) return;
    const auto at = std::find(order.begin(), order.end(), option());
    const int p = int(at - order.begin());
    chooseOption(order[std::clamp(p + d, 0, int(order.size()) - 1)]);
}

bool PinControl::increment() {
    if (!hasOptions()) return Knob::increment();
    stepOption(1);
    return true;
}

bool PinControl::decrement() {
    if (!hasOptions()) return Knob::decrement();
    stepOption(-1);
    return true;
}

void PinControl::press(QMouseEvent* event, bool doubleClick) {
    if (event->button() != Qt::LeftButton || !owner_) return;
    // A Control press first offers the owner a pin drag; if the owner declines, it goes on as an
    // ordinary click.
    if ((event->modifiers() & Qt::ControlModifier) && owner_->pinDragBegin(index())) return;
    // Comes before the enabled test, so the owner hears of a touch on a disabled control too.
    owner_->knobTouched(index());
    if (!enabled() || owner_->modeOpening()) return;
    setFocus(Qt::MouseFocusReason);
    // Qt delivers a normal press before the double click, so the first click has already acted on
    // its segment by now.
    if (doubleClick) {
        owner_->latchStepForControl();
        cancelOpenEdit();
        owner_->beginEdit();
        owner_->knobDoubleClicked(index());
        owner_->endEdit();
        return;
    }
    for (int i = 0; i < layout_.segmentCount(); ++i) {
        if (!segment(i).contains(event->position().toPoint())) continue;
        const int o = layout_.segmentOption(i);
        if (o >= 0) return chooseOption(o);
        // popup returns at once, so the menu must outlive this call; it sits on the heap and
        // deletes itself on closing.
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setFont(monoFont(11));
        QAction* currentItem = nullptr;
        for (int k = 0; k < layout_.count; ++k) {
            QAction* item = menu->addAction(options_[k]);
            item->setCheckable(true);
            item->setChecked(k == option());
            if (k == option()) currentItem = item;
            connect(item, &QAction::triggered, this, [this, k] { chooseOption(k); });
        }
        // QRect::bottom is one less than the true lower edge, so 1 is added before the overlap of
        // 3 is taken off. A segment from 38 with height 12 gives 47. Qt then places the menu so
        // that the current item lies at this point.
        const QPoint at(0, segment(i).bottom() + 1 - 3);
        menu->popup(mapToGlobal(at), currentItem);
        return;
    }
}

void PinControl::mousePressEvent(QMouseEvent* event) {
    if (!hasOptions()) return Knob::mousePressEvent(event);
    press(event, false);
}

void PinControl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!hasOptions()) return Knob::mouseDoubleClickEvent(event);
    press(event, true);
}

void PinControl::mouseMoveEvent(QMouseEvent* event) {
    // With options, a move reaches Knob only during a pin drag; otherwise dragging across the
    // segments would be handled as turning a knob.
    if (!hasOptions() || (owner_ && owner_->pinDragFrom() >= 0)) Knob::mouseMoveEvent(event);
}

void PinControl::mouseReleaseEvent(QMouseEvent* event) {
    if (!hasOptions() || (owner_ && owner_->pinDragFrom() >= 0)) Knob::mouseReleaseEvent(event);
}

void PinControl::keyPressEvent(QKeyEvent* event) {
    if (!hasOptions()) return Knob::keyPressEvent(event);
    switch (event->key()) {
        case Qt::Key_Right:
        case Qt::Key_Down: stepOption(1); return;
        case Qt::Key_Left:
        case Qt::Key_Up: stepOption(-1); return;
        default: Knob::keyPressEvent(event);
    }
}

void PinControl::paintEvent(QPaintEvent* event) {
    if (!hasOptions()) return Knob::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = enabled();
    const bool overlay = insideOverlaySurface(this);
    QColor value;
    // A disabled control wins over the ring states. Ring 1 does not tint the title but gets an
    // outline at the end.
    if (!on) value = themeGray(0.34, 1).now();
    else if (ring() == 2) value = accentOrange().now();
    else if (ring() == 3) value = laneViolet().withAlpha(std::clamp(ringLevel(), 0.4, 1.0));
    else if (ring() == 4) value = recordRed().now();
    else value = inactive() ? dimInkColour().now() : inkColour().now();

    p.setPen(Qt::NoPen);
    if (!inPanelDocument(this)) {
        p.setBrush(surfaceGrayIn(this, overlay ? 0.19 : 0.12).now());
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    QFont font = QApplication::font();
    app::setTypeSize(font, 11);
    font.setWeight(QFont::Medium);
    const QFontMetricsF metrics(font);
    const double lineHeight = std::ceil(metrics.ascent() + metrics.descent());
    const int chosen = option();
    const bool shown = layout_.commonHas(chosen);
    QRectF marked = rect();
    bool anyMarked = false;
    p.setFont(font);
    for (int i = 0; i < layout_.segmentCount(); ++i) {
        const int o = layout_.segmentOption(i);
        const QRect seg = segment(i);
        // The overflow segment is marked when no other segment shows the chosen option, and then
        // bears that option's name instead of the dots. With six options and no common list,
        // option 5 appears there.
        const bool isMarked = o == chosen || (o < 0 && !shown);
        if (isMarked) {
            marked = seg;
            anyMarked = true;
            if (on) {
                p.setPen(Qt::NoPen);
                p.setBrush(surfaceGrayIn(this, overlay ? 0.35 : 0.28).now());
                p.drawRoundedRect(QRectF(seg), 6, 6);
            }
        }
        const QString title = o >= 0 ? options_.value(o) : isMarked ? options_.value(chosen) : QStringLiteral("•••");
        const QRectF box(2, seg.y() + std::round((seg.height() - lineHeight) / 2), seg.width() - 4, lineHeight);
        p.setPen(isMarked ? value : on ? fadedInkColour().now() : themeGray(0.36, 1).now());
        p.drawText(box, Qt::AlignCenter, metrics.elidedText(title, Qt::ElideRight, box.width()));
    }
    if (!anyMarked) marked = rect();
    if (on && ring() == 1) strokeRoundedRect(p, accentOrange().withAlpha(0.4), marked, 6);
    if (current()) strokeRoundedRect(p, currentInk(), marked.adjusted(-1, -1, 1, 1), 7);
}

}  // namespace kelvo::ui
