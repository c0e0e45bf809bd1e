// What the widget tests share: an owner that records the step, sing and scrub messages and
// answers a scrub cell's questions, a widget that counts its paints, and a clock to set.
#pragma once

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/record_buttons.h"
#include "ui/theme.h"
#include "ui/widget_owner.h"
#include "ui_fixture.h"

namespace kelvo::uitest {

// A record control that no owner presses: the dot and the cue alone, as the Sing button draws them.
struct PlainRecord : ui::RecordButton {
    using RecordButton::RecordButton;
    bool accessibilityPress() override { return false; }
};

class WidgetRecordingOwner : public ui::WidgetOwner {
public:
    int visibleBar() const override { return bar; }
    kelvo::Step stepAt(int step) const override {
        const auto found = steps.find(step);
        return found == steps.end() ? kelvo::Step{} : found->second;
    }
    bool stepHeld(int step) const override { return step == held; }
    bool playsStep(int step) const override { return step == playing; }
    QWidget* pianoRoll() override { return roll; }
    void beginStep(int step, bool latch) override {
        calls.push_back("beginStep " + std::to_string(step) + (latch ? " latch" : ""));
    }
    void endStep() override { calls.push_back("endStep"); }
    void action(int tag) override { calls.push_back("action " + std::to_string(tag)); }
    void singDown() override { calls.push_back("singDown"); }
    void singUp() override { calls.push_back("singUp"); }

    bool scrubEnabled(std::int64_t) override { return enabled; }
    bool scrubDim(std::int64_t) override { return dim; }
    std::string scrubCaption(std::int64_t) override { return caption; }
    std::string scrubValue(std::int64_t) override { return value; }
    ui::ScrubBar scrubBar(std::int64_t) override { return shownBar; }
    bool scrubTyping(std::int64_t) override { return typing; }
    void scrubBegin(std::int64_t tag) override { calls.push_back("scrubBegin " + std::to_string(tag)); }
    void scrubDrag(std::int64_t, double offset, bool shift) override {
        calls.push_back(std::string("scrubDrag") + (shift ? " shift" : ""));
        offsets.push_back(offset);
    }
    void scrubEnd(std::int64_t) override { calls.push_back("scrubEnd"); }
    void scrubReset(std::int64_t) override { calls.push_back("scrubReset"); }
    void scrubStep(std::int64_t, int direction, bool large) override {
        calls.push_back("scrubStep " + std::to_string(direction) + (large ? " large" : ""));
    }
    bool eqBegin(int band) override {
        calls.push_back("eqBegin " + std::to_string(band));
        return eqAccept;
    }
    void eqDrag(int band, float db) override {
        calls.push_back("eqDrag " + std::to_string(band));
        gains.push_back(db);
    }
    void eqEnd() override { calls.push_back("eqEnd"); }
    void eqReset(int band) override { calls.push_back("eqReset " + std::to_string(band)); }
    void eqTogglePin(int band) override { calls.push_back("eqTogglePin " + std::to_string(band)); }
    void eqFlat() override { calls.push_back("eqFlat"); }

    int bar = 0, held = -1, playing = -1;
    std::map<int, kelvo::Step> steps;
    QWidget* roll = nullptr;
    bool enabled = true, dim = false, typing = false;
    std::string caption = "RATE", value = "1/16";
    ui::ScrubBar shownBar{true, false, 0.2, 0.6};
    std::vector<std::string> calls;
    std::vector<double> offsets;
    bool eqAccept = true;
    std::vector<float> gains;
};

// A widget that counts the paints it gets, to tell a redraw from none.
template <class W>
class Counted : public W {
public:
    using W::W;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        W::paintEvent(event);
    }
};

// A shown top-level window whose pending paints can be run.
class ShownWindow : public QWidget {
public:
    ShownWindow() {
        resize(260, 120);
        show();
        (void)QTest::qWaitForWindowExposed(this);
        settle();
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
};

// The cue clock for one scope, set by hand.
class CueClockScope {
public:
    CueClockScope() {
        ui::setCueClock([this] { return now; });
    }
    ~CueClockScope() { ui::setCueClock({}); }
    double now = 100;
};

class ReducedMotionScope {
public:
    explicit ReducedMotionScope(bool on) : old_(ui::reducedMotion()) { ui::setReducedMotion(on); }
    ~ReducedMotionScope() { ui::setReducedMotion(old_); }

private:
    bool old_;
};

inline QImage grabWidget(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Pixels of `image` inside `rect` that differ from `colour` by more than `tolerance` in a channel.
inline int pixelsOtherThan(const QImage& image, const QRect& rect, const QColor& colour, int tolerance = 24) {
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) > tolerance || std::abs(c.green() - colour.green()) > tolerance ||
                std::abs(c.blue() - colour.blue()) > tolerance)
                ++n;
        }
    return n;
}

// The bounding box of the pixels that differ from `colour`.
inline QRect inkBox(const QImage& image, const QColor& colour, int tolerance = 24) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) > tolerance || std::abs(c.green() - colour.green()) > tolerance ||
                std::abs(c.blue() - colour.blue()) > tolerance)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

}  // namespace kelvo::uitest

namespace kelvo::uitest {

// The widget drawn over the panel colour, every point `scale` pixels.
inline QImage renderScaled(QWidget& w, double scale) {
    QImage image(int(w.width() * scale), int(w.height() * scale), QImage::Format_RGB32);
    image.fill(ui::panelColour().now());
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    w.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace kelvo::uitest
