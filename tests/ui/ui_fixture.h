// What the views' tests share: one offscreen QApplication, an owner that records what the
// controls ask of it, the appearance for one scope, and the folder the grabs are written to.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ui/control_owner.h"
#include "ui/theme.h"

namespace kelvo::uitest {

// Made on first use; the program's main deletes it after the tests, since Qt lets go of its font
// database only with the application.
inline QApplication* uiAppInstance = nullptr;

inline QApplication& uiApp() {
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    if (!uiAppInstance) {
        if (!::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        uiAppInstance = new QApplication(argc, argv);
    }
    return *uiAppInstance;
}

class UiLightScope {
public:
    explicit UiLightScope(bool light) : old_(ui::isLightAppearance()) { ui::setLightAppearance(light); }
    ~UiLightScope() { ui::setLightAppearance(old_); }

private:
    bool old_;
};

// Records the gesture messages; beginEdit opens the transaction and endEdit closes it, as the
// controller's do.
class RecordingOwner : public QObject, public ui::ControlOwner {
public:
    bool gesture() const override { return open; }
    bool knobTurn() const override { return turn; }
    bool modeOpening() const override { return opening; }
    bool fieldScrubbing() const override { return scrubbingField; }
    int pinDragFrom() const override { return pinFrom; }
    void setDeferRefresh(bool on) override { deferred = deferred || on; }
    void beginEdit() override {
        calls.push_back("beginEdit");
        open = true;
    }
    void endEdit() override {
        calls.push_back("endEdit");
        open = false;
    }
    void latchStepForControl() override { calls.push_back("latch"); }
    void cancelOperation() override {
        calls.push_back("cancel");
        open = false;
    }
    bool pinDragBegin(std::int64_t) override {
        calls.push_back("pinDragBegin");
        return acceptPinDrag;
    }
    void pinDragMove(QMouseEvent*) override {}
    void pinDragEnd(bool) override {}
    void knobTouched(std::int64_t) override { calls.push_back("touched"); }
    void knobDoubleClicked(std::int64_t) override { calls.push_back("doubleClicked"); }
    void setParameter(std::int64_t, double value) override {
        calls.push_back("set");
        values.push_back(value);
    }
    QMenu* knobMenu(std::int64_t) override { return nullptr; }
    void knobFocusChanged() override {}
    void endFieldScrub() override { calls.push_back("endFieldScrub"); }
    void setTrackLevel(int track, double level) override {
        calls.push_back("trackLevel " + std::to_string(track));
        values.push_back(level);
    }
    void setBusLevel(int bus, double level) override {
        calls.push_back("busLevel " + std::to_string(bus));
        values.push_back(level);
    }
    // No registry behind the test: a bus fader shows its own range.
    const param::Info* busLevelInfo(int) override { return nullptr; }
    void action(int tag) override { calls.push_back("action " + std::to_string(tag)); }
    void fieldFocused(QWidget*) override {}
    bool fieldCommand(std::int64_t, int) override { return false; }
    bool fieldUsesSeparator(std::int64_t) override { return separator; }
    bool fieldEnabled(std::int64_t) override { return targetOn; }
    void beginFieldScrub(std::int64_t) override { calls.push_back("beginScrub"); }
    void previewFieldScrub(std::int64_t, double offset, bool) override {
        calls.push_back("preview");
        values.push_back(offset);
    }
    void cancelFieldScrub() override { calls.push_back("cancelScrub"); }
    void focusField(std::int64_t) override { calls.push_back("focusField"); }
    bool focusKnobForField(std::int64_t) override {
        calls.push_back("focusKnob");
        return false;
    }
    void labelDoubleClicked(std::int64_t) override { calls.push_back("labelDoubleClicked"); }

    int count(const std::string& call) const {
        int n = 0;
        for (const auto& c : calls) n += c == call;
        return n;
    }

    std::vector<std::string> calls;
    std::vector<double> values;
    bool open = false, turn = false, opening = false, scrubbingField = false, deferred = false;
    bool acceptPinDrag = false, separator = false, targetOn = true;
    int pinFrom = -1;
};

// The rows' knob and caption questions for a list test that turns no knob: nothing happens and
// no edit is open, as with no controller behind the list.
template <class ListOwner>
class StillKnobs : public ListOwner {
public:
    bool gesture() const override { return false; }
    void beginEdit() override {}
    void endEdit() override {}
    void latchStepForControl() override {}
    bool fieldScrubbing() const override { return false; }
    void beginFieldScrub(std::int64_t) override {}
    void previewFieldScrub(std::int64_t, double, bool) override {}
    void endFieldScrub() override {}
    void cancelFieldScrub() override {}
    void focusField(std::int64_t) override {}
    bool focusKnobForField(std::int64_t) override { return false; }
    void labelDoubleClicked(std::int64_t) override {}
    bool knobTurn() const override { return false; }
    bool modeOpening() const override { return false; }
    int pinDragFrom() const override { return -1; }
    void setDeferRefresh(bool) override {}
    void cancelOperation() override {}
    bool pinDragBegin(std::int64_t) override { return false; }
    void pinDragMove(QMouseEvent*) override {}
    void pinDragEnd(bool) override {}
    void knobTouched(std::int64_t) override {}
    void knobDoubleClicked(std::int64_t) override {}
    void setParameter(std::int64_t, double) override {}
    QMenu* knobMenu(std::int64_t) override { return nullptr; }
    void knobFocusChanged() override {}
};

// Mouse events with explicit buttons, delivered straight to the widget.
inline void uiMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const QPointF scene = QPointF(w->mapTo(w->window(), QPoint(0, 0))) + at;
    QMouseEvent event(type, at, scene, w->mapToGlobal(at), Qt::LeftButton, held, mods);
    QApplication::sendEvent(w, &event);
}

inline std::filesystem::path uiGrabFolder() {
    const std::filesystem::path folder = std::filesystem::path(TARVEL_EXE).parent_path().parent_path() / "ui_grabs";
    std::filesystem::create_directories(folder);
    return folder;
}

// The panel behind a control, in the appearance shown.
class PanelBackdrop : public QWidget {
public:
    explicit PanelBackdrop(QSize size = {120, 60}) { resize(size); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), ui::panelColour().now()); }
};

inline QImage grabIn(bool light, QWidget& backdrop) {
    UiLightScope scope(light);
    return backdrop.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Every case's widget (`name`, `size`, `make(parent, owner)`) on a panel at (8, 8), saved in both
// appearances as NAME_dark.png and NAME_light.png in the grab folder: each must draw over the
// empty panel, and the two must differ. `settle` runs once the widget is shown.
template <class Owner, class Case>
void expectDrawnInBothAppearances(const std::vector<Case>& cases, const std::function<void()>& settle = {}) {
    for (const Case& c : cases) {
        Owner owner;
        PanelBackdrop empty(c.size + QSize(16, 16)), filled(c.size + QSize(16, 16));
        QWidget* view = c.make(&filled, owner);
        view->setParent(&filled);
        view->setGeometry(QRect(QPoint(8, 8), c.size));
        // A new parent hides a widget; shown, it is drawn with its backdrop.
        view->show();
        if (settle) settle();
        for (const bool light : {false, true}) {
            const QImage blank = grabIn(light, empty);
            const QImage drawn = grabIn(light, filled);
            const std::string file =
                (uiGrabFolder() / (std::string(c.name) + (light ? "_light" : "_dark") + ".png")).string();
            EXPECT_TRUE(drawn.save(QString::fromStdString(file))) << file;
            EXPECT_NE(drawn, blank) << c.name << (light ? " light" : " dark") << " draws nothing";
        }
        EXPECT_NE(grabIn(false, filled), grabIn(true, filled)) << c.name << " looks the same in both appearances";
    }
}

}  // namespace kelvo::uitest
