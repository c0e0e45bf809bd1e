#include "ui/instrument_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcut>

#include "app/keyboard_notes.h"
#include "ui/theme.h"

namespace kelvo::ui {

namespace {

// The key's position: the scan code where the platform gives one, else the key it types.
app::KeyEvent keyOf(const QKeyEvent& e) {
    app::KeyEvent key;
    const quint32 scan = e.nativeScanCode();
    key.code = scan > 8 ? app::keyCodeOfScanCode(scan - 8) : app::kNoKey;
    if (key.code == app::kNoKey) {
        const int typed = e.key() == Qt::Key_Escape ? 27 : e.key() == Qt::Key_Tab ? '\t' : e.key();
        key.code = typed < 0x10000 ? app::keyCodeOfCharacter(typed) : app::kNoKey;
    }
    key.repeat = e.isAutoRepeat();
    const Qt::KeyboardModifiers m = e.modifiers();
    key.shift = m & Qt::ShiftModifier;
    key.command = m & Qt::ControlModifier;
    key.option = m & Qt::AltModifier;
    key.control = m & Qt::MetaModifier;
    return key;
}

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

namespace kelvo::ui {

void InstrumentWindow::keyPressEvent(QKeyEvent* event) {
    const app::KeyEvent key = keyOf(*event);
    if (instrument_ && key.code != app::kNoKey && instrument_->keyEvent(key, true)) return event->accept();
    QMainWindow::keyPressEvent(event);
}

void InstrumentWindow::keyReleaseEvent(QKeyEvent* event) {
    const app::KeyEvent key = keyOf(*event);
    if (instrument_ && key.code != app::kNoKey && !key.repeat && instrument_->keyEvent(key, false))
        return event->accept();
    QMainWindow::keyReleaseEvent(event);
}

void InstrumentWindow::changeEvent(QEvent* event) {
    // A key-up lost while another window had the keys must not keep a key swallowed or a note held.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && instrument_) {
        instrument_->forgetShortcutKeys();
        instrument_->keys().releaseKeys();
    }
    QMainWindow::changeEvent(event);
}

}  // namespace kelvo::ui
