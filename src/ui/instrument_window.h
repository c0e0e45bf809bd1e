// The main window's shell: the window that routes every event through the controller's chain of
// handlers before any control sees it, the title strip, the root view whose pane gaps drag, and
// the plain panel background. Closing the window, or Ctrl+Q, asks the controller's quit path,
// which may refuse (the last recovery copy could not be saved).
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <memory>

#include "app/event_route.h"
#include "app/hint_geometry.h"
#include "app/kelvo_controller.h"

namespace kelvo::ui {

// The plain background: the panel colour of the appearance shown.
class PanelView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override;
};

// Where the gaps between the panes lie and what dragging one does; the rows and their gaps are
// the controller's, which answers each.
class GapOwner {
public:
    virtual ~GapOwner() = default;
    // 0 for no gap.
    virtual int gapAt(QPointF) = 0;
    virtual void gapHoverAt(QPointF) = 0;
    virtual void gapExited() = 0;
    virtual void gapBegin(int, QPointF, int) = 0;
    virtual void gapDragTo(QPointF) = 0;
    virtual void gapEnd() = 0;
};

// The window's content view: a press on a pane gap belongs to it, unless a hint bubble lies on top.
class RootView : public PanelView {
public:
    explicit RootView(QWidget* parent = nullptr);
    void setGapOwner(GapOwner* owner) { gaps_ = owner; }
    // Whether the press at `point` (root coordinates) on `hit` starts a gap drag here.
    bool takesPress(QPointF point, QWidget* hit) const;
    bool draggingGap() const { return dragging_; }
    void gapPress(QPointF point, int clicks);
    void gapMove(QPointF point, bool held);
    void gapRelease();

protected:
    void leaveEvent(QEvent* event) override;

private:
    GapOwner* gaps_ = nullptr;
    bool dragging_ = false;
};

// The title strip: drags the window; a double click does what a title bar's double click does.
class TopBarView : public QWidget {
public:
    using QWidget::QWidget;
    // "Maximize": the desktop offers no preference, so a double click zooms.
    static QString doubleClickAction() { return "Maximize"; }
    // "Minimize" minimises, "None" does nothing, anything else zooms.
    static void perform(QWidget* window, const QString& action);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class WindowShell;

class InstrumentWindow : public QMainWindow {
public:
    // The hints' and tips' times come from `clock`.
    explicit InstrumentWindow(KelvoController& instrument, app::shell::Clock& clock = app::shell::steadyClock());
    ~InstrumentWindow() override;
    RootView* root() const { return root_; }
    TopBarView* topBar() const { return topBar_; }
    // The hint bubbles, tips and overlays over this window.
    WindowShell& shell() const { return *shell_; }
    // What holds the keys, as the chain sees it.
    static app::Responder responderOf(const QWidget* focus);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool routeKey(QKeyEvent* event, bool down);
    bool filterEvent(QWidget* widget, QEvent* event);

    QPointer<KelvoController> instrument_;
    RootView* root_;
    TopBarView* topBar_;
    std::unique_ptr<WindowShell> shell_;
    // The root view's gaps are the controller's.
    std::unique_ptr<GapOwner> gaps_;
    // A key press routed at its shortcut check; the press itself then only follows that verdict.
    bool routedAtOverride_ = false;
    bool consumedAtOverride_ = false;
    struct Seen {
        const QEvent* event = nullptr;
        int type = 0;
        QPointer<QWidget> widget;
        bool consumed = false;
    } last_;
};

// The key's position from the scan code where the platform gives one, else the key it types.
app::KeyEvent keyOf(const QKeyEvent& event);
// The modifier keys held, as a routed event carries them.
void setModifiers(app::KeyEvent& key, Qt::KeyboardModifiers modifiers);

}  // namespace kelvo::ui
