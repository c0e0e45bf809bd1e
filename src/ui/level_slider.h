// The thin horizontal level faders: a track's level, a bus return or the master, and the master
// volume of the top bar. Every press is one undoable edit of the owner.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/refresh.h"
#include "ui/control_owner.h"

namespace kelvo::ui {

// Fader geometry of a width: the line's length from x = 0 and the handle's centre.
double faderLineWidth(double width);
double faderHandleX(double width, double level);
// A fader's text from zero-terminated UTF-8 bytes; "?" when they are not valid UTF-8.
QString stringFromUtf8(const char* bytes);

class LevelSlider : public QWidget {
public:
    explicit LevelSlider(LevelOwner* owner, QWidget* parent = nullptr);

    void setLevel(double level);
    double level() const { return level_; }
    void setOnSelected(bool on);
    bool onSelected() const { return onSelected_; }
    void setSilent(bool on);
    bool silent() const { return silent_; }
    bool dragging() const { return dragging_; }

    double lineWidth() const { return faderLineWidth(width()); }
    double handleX() const { return faderHandleX(width(), level_); }
    void apply(double level);
    virtual double defaultLevel() const;
    virtual QString readout() const;
    // The accessibility actions: one edit each.
    bool increment();
    bool decrement();
    void setAccessibleLevel(double level);

protected:
    virtual void applyLevel(double level) { setLevel(level); }
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    OwnerRef<LevelOwner> owner_;

private:
    void press(QMouseEvent* event, bool doubleClick);

    double level_ = 0;
    bool onSelected_ = false;
    bool dragging_ = false;
    bool silent_ = false;
    double originX_ = 0;
    double originLevel_ = 0;
    bool fine_ = false;
};

class TrackLevel : public LevelSlider {
public:
    TrackLevel(int trackIndex, LevelOwner* owner, QWidget* parent = nullptr);
    int trackIndex() const { return trackIndex_; }

protected:
    void applyLevel(double level) override;

private:
    int trackIndex_;
};

class BusLevel : public LevelSlider {
public:
    // Bus 0 the send effect I return, 1 the send effect II return, 2 the master.
    BusLevel(int busIndex, LevelOwner* owner, QWidget* parent = nullptr);
    double defaultLevel() const override;
    QString readout() const override;
    // The tip names the fader's part (RETURN or LEVEL) and the value it reads now.
    void showTip();

protected:
    void applyLevel(double level) override;

private:
    int busIndex_;
};

// The top bar's master volume: a new level goes to the controller as the action of its tag.
class VolumeSlider : public LevelSlider, public app::TaggedControl {
public:
    VolumeSlider(double value, int tag, LevelOwner* owner, QWidget* parent = nullptr);
    double defaultLevel() const override;
    void setValue(double value) override { setLevel(value); }
    double value() const override { return level(); }

    // What the slider does not show besides its level.
    void setLit(bool) override {}
    void setFailed(bool) override {}
    void setTitle(const std::string&) override {}
    void setEnabled(bool on) override { QWidget::setEnabled(on); }
    std::string text() const override { return {}; }
    void setText(const std::string&) override {}
    bool editing() const override { return false; }
    std::vector<std::string> items() const override { return {}; }
    void setItems(const std::vector<std::string>&) override {}
    void select(int) override {}
    void setMarked(bool) override {}
    void setTip(const std::string&) override {}
    bool textField() const override { return false; }
    bool typed() const override { return true; }
    int selectedItem() const override { return -1; }
    bool enabled() const override { return isEnabled(); }
    std::string title() const override { return {}; }
    std::string tip() const override { return {}; }
    void setIconName(const std::string&) override {}
    std::string iconName() const override { return {}; }
    void setAccessibleLabel(const std::string&) override {}
    void setDetail(const std::string&, bool /*dim*/) override {}
    bool segment() const override { return false; }
    void setChevron(bool) override {}
    double pointerFromRight() const override { return -1; }
    void setAutomatic(bool) override {}
    double contentWidth(double) const override { return 0; }

protected:
    void applyLevel(double level) override;

private:
    int tag_;
};

}  // namespace kelvo::ui
