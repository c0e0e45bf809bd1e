/*
 * Paints a rounded card for each cell, with a link glyph on the linked ones, and finds the knob
 * menu for a right click. Cells and links are matched by index but set separately, so either list
 * may be longer for a while. A setter asks for a redraw when its list has really changed.
 */
#include "ui/sound_panel.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>

#include "ui/knob.h"
#include "ui/text_helpers.h"
#include "ui/theme.h"

namespace kelvo::ui {

PanelDocument::PanelDocument(QWidget* parent) : QWidget(parent) {
    setProperty(kPanelDocumentProperty, true);
    setAttribute(Qt::WA_TranslucentBackground);
}

void PanelDocument::setCells(const std::vector<QRectF>& cells) {
    // Layout may hand over the same cells repeatedly; the early return keeps those calls out of
    // redraws_ as well.
    if (cells == cells_) return;
    cells_ = cells;
    ++redraws_;
    update();
}

QRectF PanelDocument::cell(int i) const {
    return i >= 0 && std::size_t(i) < cells_.size() ? cells_[std::size_t(i)] : QRectF();
}

void PanelDocument::setLinks(const std::vector<bool>& links) {
    if (links == links_) return;
    links_ = links;
    ++redraws_;
    update();
}

bool PanelDocument::linked(int i) const { return i >= 0 && std::size_t(i) < links_.size() && links_[std::size_t(i)]; }

QMenu* PanelDocument::cardMenu(const QPointF& point, bool* inCard) const {
    if (inCard) *inCard = false;
    for (const QRectF& card : cells_) {
        if (!card.contains(point)) continue;
        if (inCard) *inCard = true;
        for (QObject* child : children()) {
            auto* knob = dynamic_cast<Knob*>(child);
            if (!knob || knob->isHidden() || !QRectF(knob->geometry()).intersects(card)) continue;
            return knob->owner() ? knob->owner()->knobMenu(knob->index()) : nullptr;
        }
        // The search ends at the first card holding the point. Null with inCard true means a card
        // without a visible knob.
        return nullptr;
    }
    return nullptr;
}

void PanelDocument::contextMenuEvent(QContextMenuEvent* event) {
    bool inCard = false;
    QMenu* menu = cardMenu(event->pos(), &inCard);
    // Outside the cards the base class gets the event; inside one it ends here, even with no menu
    // to show.
    if (!inCard) return QWidget::contextMenuEvent(event);
    if (menu) menu->popup(event->globalPos());
}

void PanelDocument::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF dirty(event->rect());
    p.setPen(Qt::NoPen);
    p.setBrush(surfaceGray(0.08, 1).now());
    for (const QRectF& card : cells_)
        if (card.intersects(dirty)) p.drawRoundedRect(card, 10, 10);
    // The shorter list sets the bound, so an index is valid in both.
    const std::size_t n = std::min(cells_.size(), links_.size());
    for (std::size_t i = 0; i < n; ++i) {
        const QRectF& card = cells_[i];
        if (links_[i] && card.intersects(dirty))
            drawLinkGlyph(p, linkBlue().now(), QRectF(card.right() - 15, card.top() + 5, 10, 10));
    }
}

}  // namespace kelvo::ui
