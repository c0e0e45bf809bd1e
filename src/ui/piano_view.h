// The keyboard beside the roll: draws the Qt-free keyboard's keys (or a Drums Track's Pads) with
// their names and computer-key letters, lit while they sound, and hands presses to it.
#pragma once

#include <QWidget>

#include "app/roll_keyboard.h"

namespace kelvo::ui {

class PianoView : public QWidget {
public:
    PianoView(app::ControllerState& state, app::KeyboardHost& host, QWidget* parent = nullptr);

    app::RollKeyboard& keyboard() { return keys_; }
    // The controller's refresh: redraws only when a name or a light changed.
    void refreshKeys();
    void releaseNote() { keys_.releaseNote(); }
    bool noteHeld() const { return keys_.noteHeld(); }
    int paints() const { return paints_; }

    // Inspection probes.
    QPointF qaKeyPoint(int key) const;
    QRectF qaKeyRect(int key) const;
    QString qaLabel(int key) const { return QString::fromStdString(keys_.label(key)); }
    QString qaKeys(int key) const { return QString::fromStdString(keys_.keysOf(key)); }
    bool qaHeld(int key) const { return keys_.held(key); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void drawKey(QPainter& p, int key);

    app::RollKeyboard keys_;
    int paints_ = 0;
};

// Draws a text centred in the rectangle in the monospaced font, shrunk to fit (never below 7).
void drawCenteredMonoText(QPainter& p, const QString& text, const QColor& colour, const QRectF& rect, double size);

}  // namespace kelvo::ui
