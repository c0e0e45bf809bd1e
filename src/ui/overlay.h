// Overlays: the rounded surface the parameter list and the sound browser draw on, and the panel
// that floats the browser over the main window as a layer inside it, beside or below a control,
// with the keys while shown; the controller's side places, shows and hides them and closes the
// browser on a click elsewhere or Escape. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

class QKeyEvent;
class QMouseEvent;

namespace kelvo::ui {

class HintLayer;
class OverlayPanel;

// The dark rounded background of overlay contents; controls inside one pick lighter fills.
class OverlaySurface : public QWidget {
public:
    explicit OverlaySurface(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// The panel's clear content view: hosts what the panel shows and takes the keys.
class OverlayFrame : public QWidget {
public:
    explicit OverlayFrame(QWidget* parent = nullptr);
    void setContent(QWidget* content) { content_ = content; }
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPointer<QWidget> content_;
};

// What a panel reports.
class OverlayPanelOwner {
public:
    virtual ~OverlayPanelOwner() = default;
    // An edit transaction is open.
    virtual bool gesture() = 0;
    // Whether the key was the browser's search keys' to take.
    virtual bool searchSpace(QKeyEvent*, OverlayPanel*) = 0;
    virtual void overlayEscape(OverlayPanel*) = 0;
};

class OverlayPanel : public QWidget {
public:
    // A hidden panel the size of its content, which the frame hosts.
    static OverlayPanel* withContent(QWidget* content, OverlayPanelOwner* owner, QWidget* parent = nullptr);

    OverlayFrame* frameView() const { return frame_; }
    void setAnchorAt(double anchorAt) { anchorAt_ = anchorAt; }
    // How far below the panel's top the anchor's middle lies when beside it; 0 centres it.
    double anchorAt() const { return anchorAt_; }
    void setOwner(OverlayPanelOwner* owner) { owner_ = owner; }

    // A key press meant for the panel or anything in it: true when consumed.
    bool routeKey(QKeyEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    explicit OverlayPanel(QWidget* parent);

    OverlayFrame* frame_ = nullptr;
    OverlayPanelOwner* owner_ = nullptr;
    double anchorAt_ = 0;
};

// What the overlays need of the controller and the sound controller.
class OverlayHost {
public:
    virtual ~OverlayHost() = default;
    virtual bool backgroundQA() = 0;
    virtual bool gesture() = 0;
    // 0 none, 1 the sound browser, 2 the Sample browser.
    virtual int browserKind() = 0;
    virtual bool browserForm() = 0;
    virtual void closeBrowser(bool) = 0;
    virtual void endBrowserForm() = 0;
    virtual bool searchSpace(QKeyEvent*, OverlayPanel*) = 0;
    virtual OverlayPanel* browserOverlay() = 0;
    virtual QWidget* piano() = 0;
    virtual QWidget* soundButton() = 0;
    virtual QWidget* sampleButton() = 0;
};

class OverlayLayer : public QObject, public OverlayPanelOwner {
public:
    // The overlays float over `main`, the window's root view.
    OverlayLayer(OverlayHost& host, QWidget* main);
    ~OverlayLayer() override;

    void setHints(HintLayer* hints) { hints_ = hints; }

    std::vector<OverlayPanel*> overlays();
    void placeOverlay(OverlayPanel* panel, QWidget* anchor, bool below);
    void showOverlay(OverlayPanel* panel, QWidget* anchor, bool below, QWidget* focus);
    void hideOverlay(OverlayPanel* panel);
    // After a layout: the open browser goes back beside its button.
    void placeOverlays();
    // A press while an overlay is open: true swallows it.
    bool overlayClick(QMouseEvent* event);
    bool monitoring() const { return monitoring_; }

    // OverlayPanelOwner
    bool gesture() override { return host_.gesture(); }
    bool searchSpace(QKeyEvent* event, OverlayPanel* panel) override { return host_.searchSpace(event, panel); }
    void overlayEscape(OverlayPanel* panel) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void monitor(bool on);
    // A view raised on the root while a panel is open (the row under the roll raises its controls
    // on every refresh) would cover the panel: the open panels go back on top of it. The hint
    // bubbles stay above them.
    void keepOnTop(QObject* watched);

    OverlayHost& host_;
    QPointer<QWidget> main_;
    HintLayer* hints_ = nullptr;  // lives as long as the overlays
    bool monitoring_ = false;
};

}  // namespace kelvo::ui
