// The instrument's own tooltips: a frameless, input-transparent tool-tip window of ours showing a
// TipView, and the layer that finds the view under the pointer on every frame and movement, waits
// half a second before the first tip, shows the next at once while warm and keeps a clicked
// view's tip away. Main thread only.
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <string>

#include "app/hint_geometry.h"
#include "app/tip_logic.h"
#include "ui/tip.h"

namespace kelvo::ui {

class HintLayer;

// A view whose parts carry tips of their own (a parameter-list row): it picks the part under a
// point, answers that part's text and the rectangle to stand beside.
class TipParts {
public:
    virtual ~TipParts() = default;
    virtual void pointTip(const QPointF& point) = 0;
    virtual QString partTipText() const = 0;
    virtual QRectF tipRect() const = 0;
};

// The tip bubble's window: a tool tip of our own that never takes the pointer or the keys.
class TipWindow : public QWidget {
public:
    TipWindow();
    TipView* view() const { return view_; }
    // Fading out counts as shown.
    bool shown() const { return isVisible(); }

private:
    TipView* view_;
};

// What the tips need of the controller.
class TipHost {
public:
    virtual ~TipHost() = default;
    virtual bool applicationActive() = 0;
    virtual bool mouseHeld() = 0;
    // An edit gesture runs.
    virtual bool gestureRunning() = 0;
    virtual bool backgroundQA() = 0;
    virtual bool reducedMotion() = 0;
};

class TipLayer : public QObject, private app::shell::TipPanel {
public:
    explicit TipLayer(TipHost& host, app::shell::Clock& clock = app::shell::steadyClock());
    ~TipLayer() override;

    void setHints(HintLayer* hints) { hints_ = hints; }

    // Looks at the pointer now: every display frame and every pointer movement.
    void pollTip();
    void pollTipAt(const QPointF& globalPointer);
    void installTipMonitor();
    QWidget* tipViewAtScreenPoint(const QPointF& globalPoint) const;
    QWidget* tipViewIn(QWidget* view, const QPointF& point) const;
    // One step of the state machine for the view found under the pointer.
    void tipAt(QWidget* view, const QPointF& globalPointer);
    bool hintSays(const QWidget* view) const;
    void hideTip(bool atOnce);
    void tipGesture();
    // A hint took the tip's place.
    void hintShown();

    TipWindow* window() const { return window_; }
    QWidget* tipFor() const;
    QWidget* held() const;
    const app::shell::TipMachine& machine() const { return machine_; }
    // The text a view's tip shows now.
    static QString textOf(const QWidget* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // TipPanel
    bool visible() const override;
    const std::string& text() const override { return shownText_; }
    void show(const std::string& text, app::shell::TipTarget view) override;
    void hide(bool atOnce) override;
    void forgetDestroyed(QObject* view);

    TipHost& host_;
    app::shell::Clock& clock_;
    app::shell::TipMachine machine_;
    HintLayer* hints_ = nullptr;  // lives as long as the tips
    QPointer<TipWindow> window_;
    QPointF pointer_;
    std::string shownText_;
    bool monitoring_ = false;
    int fadeSerial_ = 0;
};

}  // namespace kelvo::ui
