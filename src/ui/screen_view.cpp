/*
 * Shows a renderer's frames and turns pointer positions into frame pixels. A frame starts as bytes
 * asked for through colourBuffer or grayBuffer; showPending then takes them, recolours them for
 * the light appearance and wraps them in a QImage that returns the buffer to the shared pool once
 * its last copy is gone. fadeContent holds on to the shown image, and paintEvent draws it over the
 * newer one at the fade's opacity. InstrumentScreen adds the mouse: a left press the owner accepts
 * starts a drag, which then receives the moves.
 */
#include "ui/screen_view.h"

#include <QMouseEvent>
#include <QPainter>

#include <chrono>

#include "app/perf_probe.h"
#include "ui/look.h"
#include "ui/theme.h"

namespace kelvo::ui {

namespace {

// The image's release hands its buffer back; Qt may call it on any thread.
void giveBack(void* info) {
    // Takes back the ownership showPending gave up with release(), so each raw pointer may come
    // through here only once.
    app::ScreenBufferPool::shared().give(std::unique_ptr<app::ScreenBuffer>(static_cast<app::ScreenBuffer*>(info)));
}

}  // namespace

ScreenView::ScreenView(QWidget* parent)
    : QWidget(parent), clock_([] {
          return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
      }) {
    // Qt no longer erases the background, so paintEvent must fill the whole rectangle itself,
    // border included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName("Portable instrument screen");
}

ScreenView::~ScreenView() {
    image_ = QImage();
    fadeImage_ = QImage();
    pending_.drop();
}

std::pair<int, int> ScreenView::backingPixels() { return app::backingPixels(width(), height(), backingScale()); }

double ScreenView::backingScale() { return devicePixelRatioF(); }

std::uint8_t* ScreenView::colourBuffer(int width, int height) {
    // Four bytes a pixel with no row padding: 320 by 240 asks for 307200 bytes. Widening before
    // the multiplication keeps the product out of int range limits.
    return pending_.bytes(std::size_t(width) * std::size_t(height) * 4, width, height);
}

std::uint8_t* ScreenView::grayBuffer(int width, int height) {
    return pending_.bytes(std::size_t(width) * std::size_t(height), width, height);
}

std::size_t ScreenView::frameBytes() const {
    return std::size_t(image_.sizeInBytes()) + app::ScreenBufferPool::shared().bytes();
}

void ScreenView::showPending(bool colour) {
    // Without a waiting frame the shown image stays and no repaint is asked for.
    if (!pending_.pending()) return;
    const int w = pending_.width(), h = pending_.height();
    std::unique_ptr<app::ScreenBuffer> buffer = pending_.take();
    if (colour) {
        // Qt takes an RGBX frame's spare byte for an opaque alpha and copies it as it stands.
        std::uint8_t* p = buffer->data();
        for (std::size_t i = 3, n = buffer->size(); i < n; i += 4) p[i] = 255;
    }
    // The remap writes into the frame's own bytes, so a frame already shown keeps its colours
    // after a switch of appearance, until the next frame arrives.
    if (isLightAppearance()) {
        if (colour)
            app::remapLightColour(buffer->data(), std::size_t(w) * std::size_t(h), kelvo::look::pageMap(),
                                  kelvo::look::screenMap());
        else app::remapLightGray(buffer->data(), std::size_t(w) * std::size_t(h), kelvo::look::pageMap());
    }
    app::ScreenBuffer* raw = buffer.release();
    // The stride is given because the rows are packed, while QImage would otherwise expect them
    // aligned to four bytes: a gray row 130 wide takes 130 bytes, not 132.
    QImage made(raw->data(), w, h, colour ? w * 4 : w, colour ? QImage::Format_RGBX8888 : QImage::Format_Grayscale8,
                &giveBack, raw);
    // An image that could not be made never calls its cleanup, so the buffer goes back by hand and
    // the previous frame stays up.
    if (made.isNull()) {
        giveBack(raw);
        return;
    }
    // QImage copies share their data. Replacing the old image returns its buffer, unless
    // fadeImage_ or another copy still refers to it.
    image_ = made;
    colour_ = colour;
    update();
}

std::vector<std::uint8_t> ScreenView::framePixels() const {
    if (image_.isNull()) return {};
    const uchar* bytes = image_.constBits();
    return std::vector<std::uint8_t>(bytes, bytes + image_.sizeInBytes());
}

void ScreenView::fadeContent(double seconds) {
    if (image_.isNull()) return;
    // The shown image keeps its pooled buffer until the fade lets go of it.
    fadeImage_ = image_;
    // Kept apart from colour_, since the next frame may be of the other kind and drawFrame places
    // the two differently.
    fadeColour_ = colour_;
    fade_.start(clock_(), seconds);
    update();
}

void ScreenView::stopContentFade() {
    fade_.stop();
    fadeImage_ = QImage();
    update();
}

void ScreenView::drawFrame(QPainter& painter, const QImage& image, bool colour) {
    const QRectF inner = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (colour) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(inner, image);
        return;
    }
    // The 2:1 page keeps its shape, centred.
    const double scale = std::min(inner.height() / image.height(), inner.width() / image.width());
    // A 128 by 64 page inside 396 by 296 gets the smaller scale, 3.09375, and becomes 396 by 198
    // with 49 left above and below.
    const QSizeF size(image.width() * scale, image.height() * scale);
    const QRectF target(inner.center() - QPointF(size.width() / 2, size.height() / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, image);
}

void ScreenView::paintEvent(QPaintEvent*) {
    const perf::Scope timed(perf::Section::ScreenDraw);
    QPainter painter(this);
    painter.fillRect(rect(), isLightAppearance() ? panelColour().now() : QColor(Qt::black));
    if (image_.isNull()) return;
    drawFrame(painter, image_, colour_);
    if (fadeImage_.isNull()) return;
    const double opacity = fade_.opacity(clock_());
    // The finished fade is let go during painting, which drops this hold on the old frame's
    // buffer.
    if (opacity <= 0) {
        fadeImage_ = QImage();
        return;
    }
    painter.setOpacity(opacity);
    drawFrame(painter, fadeImage_, fadeColour_);
}

InstrumentScreen::InstrumentScreen(ScreenPointerOwner* owner, QWidget* parent) : ScreenView(parent), owner_(owner) {
    // Without tracking, Qt sends moves only while a button is down, and the cursor could not
    // change over a grip.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

std::pair<double, double> InstrumentScreen::device(const QPointF& p) {
    const auto [w, h] = backingPixels();
    return app::devicePoint(p.x(), p.y(), width(), height(), w, h);
}

void InstrumentScreen::showCursor(int grip) {
    setCursor(grip == 0 ? Qt::ArrowCursor : grip == 5 ? Qt::SizeVerCursor : Qt::SizeHorCursor);
}

void InstrumentScreen::mouseMoveEvent(QMouseEvent* event) {
    const auto [x, y] = device(event->position());
    if (dragging_) {
        if (owner_) owner_->screenDragged(x, y, event->modifiers() & Qt::ShiftModifier);
        return event->accept();
    }
    // A button held without a drag leaves the cursor as it is.
    if (event->buttons() != Qt::NoButton) return QWidget::mouseMoveEvent(event);
    showCursor(owner_ ? owner_->gripAt(x, y) : 0);
}

void InstrumentScreen::leaveEvent(QEvent* event) {
    if (!dragging_) showCursor(0);
    QWidget::leaveEvent(event);
}

void InstrumentScreen::mousePressEvent(QMouseEvent* event) {
    const auto [x, y] = device(event->position());
    dragging_ = owner_ && event->button() == Qt::LeftButton && owner_->screenDown(x, y);
    if (dragging_) return event->accept();
    QWidget::mousePressEvent(event);
}

void InstrumentScreen::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_) return QWidget::mouseReleaseEvent(event);
    // Cleared before the owner is told, so dragging() already reads false while screenUp runs.
    dragging_ = false;
    if (owner_) owner_->screenUp();
    const auto [x, y] = device(event->position());
    // The pointer may have left the grip during the drag, so the grip is asked for again.
    showCursor(owner_ ? owner_->gripAt(x, y) : 0);
    event->accept();
}

}  // namespace kelvo::ui
