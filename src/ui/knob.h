// The rotary parameter control: shows what the owner tells it and reports every gesture to the
// owner, which turns it into one undoable edit. Straight drags or turning around the edge.
#pragma once

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

#include "ui/control_owner.h"
#include "ui/theme.h"

namespace kelvo::ui {

// Angle of a value on the knob, in degrees clockwise on screen from the positive x axis.
double knobAngle(double value);
// Body diameter of a knob of that size.
double knobBody(double width, double height);
const ThemeColour& knobInkColour(int ink);

class Knob : public QWidget {
public:
    explicit Knob(QWidget* parent = nullptr);

    void setOwner(KnobOwner* owner) { owner_ = owner; }
    KnobOwner* owner() const { return owner_; }
    void setIndex(std::int64_t index) { index_ = index; }
    std::int64_t index() const { return index_; }

    void setNormalized(double value);
    double normalized() const { return normalized_; }
    void setCaption(const QString& caption);
    const QString& caption() const { return caption_; }
    void setReading(const QString& reading);
    const QString& reading() const { return reading_; }
    void setShowRange(bool on);
    void setRange(double low, double high);
    void setRing(int ring);
    int ring() const { return ring_; }
    void setRingLevel(double level);
    double ringLevel() const { return ringLevel_; }
    void setCurrent(bool on);
    bool current() const { return current_; }
    void setInactive(bool on);
    bool inactive() const { return inactive_; }
    void setInk(int ink);
    int ink() const { return ink_; }
    void setLink(double from, double to);
    double linkFrom() const { return linkFrom_; }
    double linkTo() const { return linkTo_; }
    // The control's own enabled flag: a disabled knob still hears presses (they make it current).
    void setKnobEnabled(bool on);
    bool enabled() const { return enabled_; }

    virtual double bodyDiameter() const;
    virtual QColor currentInk() const;
    // Steps of the arrow keys and the accessibility actions; they answer whether anything ran.
    virtual bool increment();
    virtual bool decrement();
    // The turned distance of a drag, in points of travel.
    virtual double dragDistance(const QPointF& windowPoint);
    // How the current press moves: 0 undecided, 1 drag, 2 turn.
    int dragMode() const { return dragMode_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    void paintKnob(QPainter& p);
    void pressAt(const QPointF& windowPoint);
    void knobPress(QMouseEvent* event, bool doubleClick);
    // Centre of the body in window coordinates, y upward.
    QPointF windowCentre() const;

    OwnerRef<KnobOwner> owner_;

private:
    std::int64_t index_ = 0;
    double normalized_ = 0;
    QString caption_;
    QString reading_;
    bool showRange_ = false;
    double rangeLow_ = 0, rangeHigh_ = 0;
    int ring_ = 0;
    double ringLevel_ = 1;
    bool current_ = false;
    bool inactive_ = false;
    int ink_ = 0;
    bool enabled_ = true;
    double linkFrom_ = -1, linkTo_ = -1;

    QPointF pressPoint_;
    double originValue_ = 0;
    double lastAngle_ = 0;
    double swept_ = 0;
    int dragMode_ = 0;
    bool dragged_ = false;
};

}  // namespace kelvo::ui
