/*
 * Builds the parameter list's overlay and keeps its scroll area, document and model in step. The
 * constructor makes the link first, nests the document in the scroll area and that in the hidden
 * view, then attaches both to the link. arrange fits the widgets to a given size and passes the
 * resulting scroll position and visible height to the model.
 */
#include "ui/parameter_list_views.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "app/kelvo_controller.h"
#include "ui/controls.h"
#include "ui/edge_fade.h"
#include "ui/theme.h"

namespace kelvo::ui {

ParamListViews::ParamListViews(QWidget* root, app::ControllerState& state, app::PinsHost& pins,
                               const app::MacroValues* macros, app::ListOuter& outer, ControlOwner* controls,
                               HintLayer* hints, KelvoController* controller, app::shell::Clock& clock)
    : link_(std::make_unique<ParamListLink>(state, pins, macros, &outer, clock)) {
    link_->setControls(controls);
    link_->setHints(hints);
    // If the controller is destroyed first, the QPointer captured here reads null instead of
    // dangling.
    QPointer<KelvoController> owner(controller);
    OwnerRef<FieldOwner> delegate(controls);
    link_->makeEditor = [owner, delegate] {
        auto* field = new InstrumentField(0, 10, 1, true, owner);
        field->setDelegate(delegate);
        return field;
    };
    view_ = new ParamListView(root);
    view_->setOwner(link_.get());
    view_->hide();
    scroll_ = new QScrollArea(view_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setWidgetResizable(false);
    scroll_->setAttribute(Qt::WA_TranslucentBackground);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setAutoFillBackground(false);
    document_ = new ListDocument;
    scroll_->setWidget(document_);
    // The document draws on the overlay's surface: no fill of its own, or nothing paints under it.
    document_->setAutoFillBackground(false);
    link_->attach(document_);
    link_->attachScroll(scroll_);
    EdgeFade::attachTo(scroll_, surfaceGray(0.1, 1));
}

// The body runs before the members are destroyed, so link_ still exists while the view and its
// children are deleted. view_ is already null if the root deleted it earlier.
ParamListViews::~ParamListViews() {
    // The views belong to the root; the link they report to goes first.
    if (view_) delete view_.data();
}

void ParamListViews::arrange(double width, double height) {
    if (!scroll_ || !document_) return;
    const QRect inner(2, 5, std::max(int(std::lround(width)) - 4, 0), std::max(int(std::lround(height)) - 10, 0));
    if (scroll_->geometry() != inner) scroll_->setGeometry(inner);
    const int w = inner.width();
    // The document is never shorter than the viewport: in a height of 190, rows of 150.2 give 190
    // and rows of 300.2 give 301.
    const int h = std::max(inner.height(), int(std::ceil(link_->model().height())));
    if (document_->size() != QSize(w, h)) document_->resize(w, h);
    app::ParameterList& m = link_->model();
    // A build scrolled the model before the document had its new height.
    QScrollBar* bar = scroll_->verticalScrollBar();
    const int top = int(std::lround(m.glideTo >= 0 ? m.glideTo : m.scrollTop));
    if (bar->value() != top && !link_->gliding()) bar->setValue(top);
    m.placeAll = true;
    // The bar clamps to its range, so the model is given the value reached, which can differ from
    // top.
    m.listScrolled(bar->value(), inner.height());
    m.showRows(false);
    document_->update();
}

double ParamListViews::scrollOffset() { return scroll_ ? scroll_->verticalScrollBar()->value() : 0; }

}  // namespace kelvo::ui
