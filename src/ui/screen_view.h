// The instrument screen on the window: shows the renderer's gray or colour frames without
// copying them (each image wraps a pooled buffer and hands it back when released), and turns
// pointer input on the screen into frame pixels for the controller.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

#include "app/screen_frames.h"
#include "app/screen_presenter.h"

namespace kelvo::ui {

class ScreenView : public QWidget, public app::ScreenSurface {
public:
    explicit ScreenView(QWidget* parent = nullptr);
    ~ScreenView() override;

    // ScreenSurface
    std::pair<int, int> backingPixels() override;
    double backingScale() override;
    bool showsColourBuffer() override { return colour_; }
    std::uint8_t* colourBuffer(int width, int height) override;
    std::uint8_t* grayBuffer(int width, int height) override;
    void showColourBuffer() override { showPending(true); }
    void showGrayBuffer() override { showPending(false); }
    std::size_t frameBytes() const override;
    void fadeContent(double seconds) override;
    void stopContentFade() override;
    bool fading() const override { return fade_.running(clock_()); }
    // The clock the fade runs on, in seconds; the steady clock unless a test hands its own.
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }

    // The shown frame's bytes (empty when nothing is shown), for inspection.
    std::vector<std::uint8_t> framePixels() const;
    const QImage& frameImage() const { return image_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void showPending(bool colour);
    void drawFrame(QPainter& painter, const QImage& image, bool colour);

    app::PendingFrame pending_;
    QImage image_;
    bool colour_ = false;
    // The frame a fade starts from, kept while the fade runs.
    QImage fadeImage_;
    bool fadeColour_ = false;
    app::ContentFade fade_;
    std::function<double()> clock_;
};

// What the screen's pointer input asks of the controller; the screen's grips belong to the
// sound side, which answers each.
class ScreenPointerOwner {
public:
    virtual ~ScreenPointerOwner() = default;
    // false when no grip takes the press.
    virtual bool screenDown(double, double) = 0;
    virtual void screenDragged(double, double, bool) = 0;
    virtual void screenUp() = 0;
    // 0 none, 5 a vertical grip, anything else horizontal.
    virtual int gripAt(double, double) = 0;
};

class InstrumentScreen : public ScreenView {
public:
    explicit InstrumentScreen(ScreenPointerOwner* owner = nullptr, QWidget* parent = nullptr);
    void setOwner(ScreenPointerOwner* owner) { owner_ = owner; }
    // The event's position in frame pixels, y down.
    std::pair<double, double> device(const QPointF& position);
    bool dragging() const { return dragging_; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showCursor(int grip);

    ScreenPointerOwner* owner_;
    bool dragging_ = false;
};

}  // namespace kelvo::ui
