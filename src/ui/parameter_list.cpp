/*
 * Paints the rows of the parameter list and turns pointer positions into actions on them. The
 * rows, their tops and heights, the cursor and the drag all belong to the owner and are read
 * afresh on each event; the code here keeps only what the pointer is over. Hovering, pressing and
 * painting share the same row kinds and the same left strip for handles, so a change to one has to
 * be matched in the others. Knobs are separate widgets, reached through the owner and told about
 * the pointer from here.
 */
#include "ui/parameter_list.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/hint_layer.h"
#include "ui/icon_drawing.h"
#include "ui/text_helpers.h"
#include "ui/theme.h"
#include "ui/tip.h"

namespace kelvo::ui {

namespace {

// Width of the strip at the left that acts as a handle. The grip bars at x 10 to 18 and the macro
// chevron at 10 to 16 are painted inside it.
constexpr double kHandleEdge = 22;

QString rowString(const std::string& utf8) { return hintString(utf8); }

}  // namespace

ParamListView::ParamListView(QWidget* parent) : OverlaySurface(parent) {
    setAccessibleName(QStringLiteral("Every parameter"));
}

ListDocument::ListDocument(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt sends moves only while a button is down, and the hover in `pointerAt`
    // would not work.
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
}

// Null for -1 and for an index past the end, so results of `listRowAt` can be passed in unchecked.
// The pointer leads into the owner's list and must not be kept across a change of the rows.
const ListRow* ListDocument::rowAt(int index) const {
    if (!owner_ || index < 0) return nullptr;
    const auto& rows = owner_->listRows();
    return std::size_t(index) < rows.size() ? &rows[std::size_t(index)] : nullptr;
}

// Measured up from the top of the next row: if that is 100, the pin spans y 78.5 to 96.5. For a
// header at the end of the list, `listTop` is asked for the index one past the last row.
QRectF ListDocument::groupPinRect(int header) const {
    if (!owner_) return {};
    return {owner_->listPinX(), owner_->listTop(header + 1) - 21.5, 18, 18};
}

int ListDocument::groupPinAt(const QPointF& point) const {
    if (!owner_) return -1;
    const int r = owner_->listRowAt(point.y());
    const ListRow* row = rowAt(r);
    if (!row || row->kind != 0 || !row->groupPin) return -1;
    // The margin of 3 makes the 18-point pin a 24-point target. It ends half a point above the
    // next row, so the target stays within the header's row at the bottom.
    return groupPinRect(r).adjusted(-3, -3, 3, 3).contains(point) ? r : -1;
}

// The drag positions count from this row, so it converts between them and list indices. It is -1
// when nothing is pinned.
int ListDocument::firstPinnedRow() const {
    if (!owner_) return -1;
    const auto& rows = owner_->listRows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].pinnedRow) return int(i);
    return -1;
}

void ListDocument::setHoverHandle(int row) {
    // Mouse moves come in quick succession; without this test each one would repaint the list.
    if (row == hoverHandle_) return;
    hoverHandle_ = row;
    update();
}

void ListDocument::setHoverGroup(int row) {
    if (row == hoverGroup_) return;
    hoverGroup_ = row;
    update();
    // -1 stands for no hovered group and falls to the default case, which clears the tip.
    const int state = row >= 0 && owner_ ? owner_->listGroupState(row) : -1;
    switch (state) {
        case 2:
            setTipText(this, QStringLiteral("Pin the group\nEvery parameter in it is on the sound panel.\nClick unpins "
                                            "them all."));
            break;
        case 1:
            setTipText(this, QStringLiteral("Pin the group\nSome of its parameters are on the sound panel.\nClick pins "
                                            "the rest."));
            break;
        case 0:
            setTipText(this, QStringLiteral("Pin the group\nClick shows all its parameters on the sound panel."));
            break;
        default: setTipText(this, {}); break;
    }
}

void ListDocument::pointerAt(const QPointF& point) {
    if (!owner_) return;
    const int r = owner_->listRowAt(point.y());
    const ListRow* row = rowAt(r);
    int handle = -1;
    // Pinned and macro rows light their handle only from the left strip, while a row of kind 7
    // lights across its whole width.
    if (row && (row->pinnedRow || isMacroKnob(*row))) handle = point.x() < kHandleEdge ? r : -1;
    else if (row && row->kind == 7) handle = r;
    setHoverHandle(handle);
    setHoverGroup(groupPinAt(point));
    if (row && row->pinnedRow && point.x() < kHandleEdge) setCursor(Qt::OpenHandCursor);
    else if (row && isMacroKnob(*row) && point.x() < kHandleEdge) setCursor(Qt::PointingHandCursor);
    else if (row && row->kind == 7 && point.x() < 102) setCursor(Qt::PointingHandCursor);
    else unsetCursor();
    ParamRow* next = nullptr;
    if (row && row->kind == 1 && row->knobCode >= 2200) {
        // The code less 2200 is the knob's index, so 2203 asks for knob 3. A hidden knob gets no
        // hover.
        ParamRow* knob = owner_->listKnob(row->knobCode - 2200);
        if (knob && !knob->isHidden()) next = knob;
    }
    if (hoverRow_ != next) {
        // A point outside the knob tells the old one that the pointer has left, before the new one
        // takes over.
        if (hoverRow_) hoverRow_->hoverAt(QPointF(-1, -1));
        hoverRow_ = next;
    }
    if (next) next->hoverAt(next->mapFrom(this, point));
}

// No further move arrives once the pointer is outside, so each hover has to be cleared here.
void ListDocument::pointerLeft() {
    setHoverHandle(-1);
    setHoverGroup(-1);
    if (hoverRow_) hoverRow_->hoverAt(QPointF(-1, -1));
    hoverRow_ = nullptr;
}

void ListDocument::leaveEvent(QEvent*) { pointerLeft(); }

// The first match wins, so the order matters: the group pin, then the handle of a pinned row, then
// the macro chevron. A macro row that is pinned therefore starts a drag from the strip and does
// not open its table. The second press of a double click takes the same path, so two quick clicks
// on a group pin toggle it twice.
void ListDocument::press(QMouseEvent* event, bool doubleClick) {
    if (event->button() != Qt::LeftButton || !owner_) return;
    const QPointF at = event->position();
    if (const int header = groupPinAt(at); header >= 0) return owner_->listToggleGroup(header);
    const int r = owner_->listRowAt(at.y());
    const ListRow* row = rowAt(r);
    if (!row) return;
    if (row->pinnedRow && at.x() < kHandleEdge) return owner_->listHandleBegin(r);
    if (row->kind == 7) return owner_->addMacro();
    if (isMacroKnob(*row) && at.x() < kHandleEdge) return owner_->toggleMacroTable(r);
    if (row->kind >= 1 && row->kind <= 4) {
        owner_->listHighlight(r);
        // The first press has already highlighted the row. Kind 1 is highlighted but not chosen by
        // a double click.
        if (doubleClick && row->kind != 1) owner_->listChoose(r);
    }
}

void ListDocument::mousePressEvent(QMouseEvent* event) { press(event, false); }
void ListDocument::mouseDoubleClickEvent(QMouseEvent* event) { press(event, true); }

void ListDocument::mouseMoveEvent(QMouseEvent* event) {
    if (!owner_) return;
    // A drag runs while `listDragFrom` is 0 or more. Hover is left alone during it, and also while
    // any button is held.
    if ((event->buttons() & Qt::LeftButton) && owner_->listDragFrom() >= 0) {
        owner_->autoscroll(event);
        owner_->listHandleMove(event->position().y());
        return;
    }
    if (!event->buttons()) pointerAt(event->position());
}

void ListDocument::mouseReleaseEvent(QMouseEvent* event) {
    if (owner_ && event->button() == Qt::LeftButton && owner_->listDragFrom() >= 0) owner_->listHandleEnd(true);
}

// Reads the owner unchecked, because `paintEvent` returns early without one. The short bar under
// the pin marks a group that is only partly pinned.
void ListDocument::drawGroupPin(QPainter& p, int header, const QRectF& r, bool hover) {
    const int state = owner_->listGroupState(header);
    if (state < 0) return;
    const QColor colour = state == 2 ? inkColour().now() : themeGray(hover ? 0.62 : 0.42, 1).now();
    drawIcon(p, "pin", colour, QRectF(r.x() + 2, r.y() + 2, r.width() - 4, r.width() - 4));
    if (state == 1)
        p.fillRect(QRectF(std::round(r.x() + r.width() / 2) - 3, std::round(r.y() + r.height()) - 3, 6, 1.5),
                   inkColour().now());
}

// Finds the line where the dragged row would land. With the first pinned row at 5, dragging 1 to 3
// gives listTop(9), just under the target row 8; dragging 3 to 1 gives listTop(6), just above the
// target row 6. Empty when there is no drag or the row would stay in place.
QRectF ListDocument::dropRect() const {
    if (!owner_) return {};
    const int from = owner_->listDragFrom(), to = owner_->listDragTo(), first = firstPinnedRow();
    if (from < 0 || to == from || first < 0) return {};
    const double y = owner_->listTop(to + (from < to ? 1 : 0) + first);
    return {4, std::round(y) - 1, width() - 8.0, 2};
}

void ListDocument::drawDrop(QPainter& p) {
    const QRectF bar = dropRect();
    if (!bar.isEmpty()) p.fillRect(bar, inkColour().now());
}

void ListDocument::paintEvent(QPaintEvent* event) {
    if (!owner_) return;
    const auto& rows = owner_->listRows();
    if (rows.empty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont big = monoFont(11), small = monoFont(9), mid = monoFont(10);
    const double W = width();
    const QRectF dirty(event->rect());
    const int first = firstPinnedRow();
    for (int i = 0; i < int(rows.size()); ++i) {
        const ListRow& row = rows[std::size_t(i)];
        const double top = owner_->listTop(i), height = owner_->listRowHeight(i);
        const QRectF line(0, top, W, height);
        // Rows outside the area to repaint are skipped, which keeps a hover change or a scroll
        // cheap.
        if (!line.intersects(dirty)) continue;
        const double m = std::round(top + height / 2);
        switch (row.kind) {
            case 0:
                // Placed from the bottom of the row, so extra height in a header becomes space
                // above its title.
                drawTextInRect(p, rowString(row.title), &dimInkColour(), true,
                               QRectF(10, top + height - 19, W - 38, 13), 9);
                p.fillRect(QRectF(10, top + height - 2, W - 20, 1), washColour(0.08).now());
                if (row.groupPin) drawGroupPin(p, i, groupPinRect(i), i == hoverGroup_);
                break;
            case 1: {
                // The chevron points down when the macro's table is open and right when it is
                // closed. A pinned row shows its grip in the same place instead.
                if (isMacroKnob(row) && !row.pinnedRow && owner_->bus() < 0) {
                    QPainterPath chevron;
                    if (owner_->macroOpen(owner_->track(), row.title)) {
                        chevron.moveTo(10, m - 1.5);
                        chevron.lineTo(13, m + 1.5);
                        chevron.lineTo(16, m - 1.5);
                    } else {
                        chevron.moveTo(11.5, m - 3);
                        chevron.lineTo(14.5, m);
                        chevron.lineTo(11.5, m + 3);
                    }
                    QPen pen(i == hoverHandle_ ? inkColour().now() : dimInkColour().now(), 1.3);
                    pen.setCapStyle(Qt::RoundCap);
                    pen.setJoinStyle(Qt::RoundJoin);
                    p.strokePath(chevron, pen);
                }
                if (row.pinnedRow) {
                    // The grip of the dragged row stays lit although the pointer may be over
                    // another row by then. The drag index counts from the first pinned row, hence
                    // the subtraction.
                    const bool lit = i == hoverHandle_ ||
                                     (owner_->listDragFrom() >= 0 && first >= 0 && i - first == owner_->listDragFrom());
                    const QColor bar = themeGray(lit ? 0.57 : 0.32, 1).now();
                    for (double y : {m - 4, m - 0.5, m + 3}) p.fillRect(QRectF(10, y, 8, 1.2), bar);
                }
                const double c = top + height / 2;
                p.setPen(Qt::NoPen);
                const auto dot = [&](const ThemeColour& colour, double y) {
                    p.setBrush(colour.now());
                    p.drawEllipse(QRectF(18, y, 3, 3));
                };
                // Two dots span c - 5 to c + 5 and a single one c - 1.5 to c + 1.5, so both cases
                // are centred on the row.
                if (row.automated && row.locked) {
                    dot(laneViolet(), c - 5);
                    dot(accentOrange(), c + 2);
                } else if (row.automated) {
                    dot(laneViolet(), c - 1.5);
                } else if (row.locked) {
                    dot(accentOrange(), c - 1.5);
                }
                break;
            }
            case 5: break;
            case 6: {
                const bool lit = owner_->macroLit() == row.macro;
                const QFontMetricsF metrics(mid);
                const QString title = rowString(row.title);
                // Leaves room for the link glyph before the slider. With the slider at 150 the
                // title gets at most 88, and the glyph runs from 122 to 131. The width does not go
                // below 0 when the slider is close.
                const double width =
                    std::min(std::ceil(metrics.horizontalAdvance(title)), std::max(owner_->listSliderX() - 62, 0.0));
                p.setFont(mid);
                p.setPen((lit ? warmInkColour() : dimInkColour()).now());
                p.drawText(QRectF(30, top + 5, width, 14), Qt::AlignLeft | Qt::AlignVCenter,
                           metrics.elidedText(title, Qt::ElideRight, width));
                drawLinkGlyph(p, (lit ? linkBlue() : inkColour()).now(), QRectF(30 + width + 4, m - 4.5, 9, 9));
                break;
            }
            case 7:
                drawTextInRect(p, rowString(row.title), i == hoverHandle_ ? &inkColour() : &dimInkColour(), true,
                               QRectF(22, top + 5, 120, 14), 10);
                break;
            case 2:
            case 3:
            case 4: {
                const bool highlighted = i == owner_->listCursor();
                if (highlighted) strokeRoundedRect(p, inkColour().now(), line.adjusted(4, 1, -4, -1), 6);
                const QFontMetricsF smallMetrics(small), bigMetrics(big);
                const QString detail = rowString(row.detail);
                // The detail takes at most 45% of the width and the title the rest. At a width of
                // 300 a long detail gets 135 and starts at 153, which is where the title's 129
                // points from x 24 end.
                const double d = std::min(smallMetrics.horizontalAdvance(detail), 0.45 * W);
                p.setFont(small);
                p.setPen(dimInkColour().now());
                p.drawText(QRectF(W - 12 - d, top, d, 24), Qt::AlignRight | Qt::AlignVCenter,
                           smallMetrics.elidedText(detail, Qt::ElideRight, d));
                const double titleWidth = std::max(W - 36 - d, 0.0);
                p.setFont(big);
                p.setPen(highlighted ? inkColour().now() : themeGray(0.74, 1).now());
                p.drawText(QRectF(24, top + 4.5, titleWidth, 15), Qt::AlignLeft | Qt::AlignVCenter,
                           bigMetrics.elidedText(rowString(row.title), Qt::ElideRight, titleWidth));
                break;
            }
            default: break;
        }
    }
    // Drawn after all rows, so that no row paints over the drop line.
    drawDrop(p);
}

}  // namespace kelvo::ui
