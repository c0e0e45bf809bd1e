// The control of a Pin: a knob, or, when the pinned parameter has named options, a stack of up to
// four segments picked by a click (the fourth opens the rest when they do not all fit).
#pragma once

#include <QStringList>
#include <vector>

#include "ui/knob.h"

namespace kelvo::ui {

// Which option each segment shows and the order the arrow keys step through, free of Qt.
struct PinOptions {
    int count = 0;
    std::vector<int> common;

    bool overflows() const { return count > 4; }
    int segmentCount() const { return std::min(count, 4); }
    // -1 is the overflow segment.
    int segmentOption(int segment) const;
    bool commonHas(int option) const;
    std::vector<int> shownOrder() const;
    // The option a value stands for.
    int option(double normalized) const;
};

class PinControl : public Knob {
public:
    explicit PinControl(QWidget* parent = nullptr);

    void setOptions(const QStringList& options);
    const QStringList& options() const { return options_; }
    void setCommon(const std::vector<int>& common);
    const PinOptions& layout() const { return layout_; }
    int option() const { return layout_.option(normalized()); }

    QRect segment(int i) const;
    void chooseOption(int k);
    void stepOption(int d);
    bool increment() override;
    bool decrement() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool hasOptions() const { return !options_.isEmpty(); }
    void press(QMouseEvent* event, bool doubleClick);
    void cancelOpenEdit();

    QStringList options_;
    PinOptions layout_;
};

}  // namespace kelvo::ui
