// Fades over a scroll view's edges where more content lies beyond them, and the label that lets
// clicks through.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <utility>

#include "ui/theme.h"

namespace kelvo::ui {

// The fade depth of an edge with `hidden` points of content beyond it: eases out from the pad to
// 24 points over the first 24 hidden points; none when nothing is hidden.
double fadeDepth(double hidden, double pad);

void drawEdgeFade(QPainter& p, bool horizontal, const QColor& colour, const QRectF& rect, double before, double after,
                  double padBefore, double padAfter);

class EdgeFade : public QWidget {
public:
    static EdgeFade* attachTo(QScrollArea* scroll, const ThemeColour& surface);
    static EdgeFade* of(QWidget* view);

    void follow();
    void setPadBefore(double pad);
    void setPadAfter(double pad);
    double before() const { return before_; }
    double after() const { return after_; }
    // The current top and bottom depths over 24.
    std::pair<double, double> qaStrengths();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    EdgeFade(QScrollArea* scroll, const ThemeColour& surface);
    void watchDocument();

    QPointer<QScrollArea> scroll_;
    QPointer<QWidget> document_;
    ThemeColour surface_;
    double before_ = 0, after_ = 0;
    double padBefore_ = 0, padAfter_ = 0;
};

// A label that never takes the mouse: clicks fall through to what lies below.
class PassiveLabel : public QLabel {
public:
    explicit PassiveLabel(const QString& text, QWidget* parent = nullptr);
};

}  // namespace kelvo::ui
