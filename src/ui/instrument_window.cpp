#include "ui/instrument_window.h"

#include <QCloseEvent>
#include <QShortcut>

namespace kelvo::ui {

InstrumentWindow::InstrumentWindow(KelvoController& instrument) : instrument_(&instrument), root_(new QWidget(this)) {
    setCentralWidget(root_);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(30, 30, 32));
    setPalette(palette);
    setAutoFillBackground(true);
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
