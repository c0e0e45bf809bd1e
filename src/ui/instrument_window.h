// The main window and its root view. Closing it, or Ctrl+Q, asks the controller's quit path,
// which may refuse (the last recovery copy could not be saved).
#pragma once

#include <QMainWindow>
#include <QPointer>

#include "app/kelvo_controller.h"

namespace kelvo::ui {

class InstrumentWindow : public QMainWindow {
public:
    explicit InstrumentWindow(KelvoController& instrument);
    QWidget* root() const { return root_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Keys no control took: the chords, then the played notes and one-key controls.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPointer<KelvoController> instrument_;
    QWidget* root_;
};

}  // namespace kelvo::ui
