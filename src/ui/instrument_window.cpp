#include "ui/instrument_window.h"

#include <QCloseEvent>
#include <QPainter>
#include <QShortcut>

#include "ui/theme.h"

namespace kelvo::ui {

namespace {

// The root view: the panel colour of the appearance shown, behind every control.
class PanelRoot : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), panelColour().now()); }
};

}  // namespace

InstrumentWindow::InstrumentWindow(KelvoController& instrument) : instrument_(&instrument), root_(new PanelRoot(this)) {
    setCentralWidget(root_);
    auto* quit = new QShortcut(QKeySequence::Quit, this);
    connect(quit, &QShortcut::activated, this, [this] {
        if (instrument_) instrument_->requestQuit();
    });
}

void InstrumentWindow::closeEvent(QCloseEvent* event) {
    // The controller ends the event loop itself once the quit is agreed.
    if (!instrument_ || instrument_->quitting()) return event->accept();
    event->ignore();
    instrument_->requestQuit();
}

}  // namespace kelvo::ui
