// The record control with its count-in cue, the joined segment buttons, the Note panel's toggles
// and the sound panel's Sound and Sample buttons. Main thread only.
#pragma once

#include <QPainterPath>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "ui/controls.h"
#include "ui/icon_button_model.h"
#include "ui/theme.h"

class QPainter;

namespace kelvo::ui {

// The uptime in seconds the cues animate by; an empty clock puts back the controller's.
double cueUptime();
void setCueClock(std::function<double()> clock);
// The app's reduced-motion setting (Linux has no system one): cues appear at once.
bool reducedMotion();
void setReducedMotion(bool on);

// Draws a count-in cue centred on (x, y): -1 the "wait" icon in a box `box` wide, 1 or more the
// beat popping in at `fontSize`; answers whether it drew anything.
bool drawCue(QPainter& p, const RecordCue& shown, double x, double y, double box, double fontSize);

class RecordButton : public QWidget {
public:
    explicit RecordButton(const QString& title, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    const QString& title() const { return title_; }
    void setRecording(bool on);
    bool recording() const { return recording_; }
    void setArmed(bool on);
    bool armed() const { return armed_; }
    // The dot's brightness while recording; redraws only then.
    void setPulse(double pulse);
    double pulse() const { return pulse_; }
    int cue() const { return shown_.cue; }
    const RecordCue& shownCue() const { return shown_; }
    void setCue(int cue);

    QFont titleFont() const;
    QColor titleColour() const;
    QColor fillColor() const;
    QColor dotColor() const;
    QString accessibilityValue() const;
    // The accessibility press; a plain record control does nothing.
    virtual bool accessibilityPress() = 0;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    bool recording_ = false, armed_ = false;
    double pulse_ = 1;
    RecordCue shown_;
};

class SegmentButton : public InstrumentButton {
public:
    SegmentButton(const std::string& title, int tag, KelvoController* owner, QWidget* parent);
    // The group's ends; setting them does not redraw.
    void setFirst(bool on) { first_ = on; }
    void setLast(bool on) { last_ = on; }
    bool first() const { return first_; }
    bool last() const { return last_; }
    void setChevron(bool on) override;
    bool chevron() const { return chevron_; }
    bool segment() const override { return true; }
    double pointerFromRight() const override { return fromRight_; }
    void setDetail(const std::optional<QString>& detail);
    const std::optional<QString>& detail() const { return detail_; }
    void setDetailDim(bool on);
    void setDetail(const std::string& detail, bool dim) override;
    // A change also redraws both neighbours, whose separators depend on it.
    void setLit(bool on) override;

    QPainterPath segmentShape() const;
    // -1 the left neighbour, +1 the right one; none at a group end or without one.
    SegmentButton* neighbor(int side) const;
    QString fullTitle() const;
    // The full title's width in its font.
    double contentWidth(double) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    // The click it reports knows where the release fell.
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Fills the shape and answers the title colour.
    QColor drawSegmentBackground(QPainter& p);

private:
    bool first_ = false, last_ = false, chevron_ = false, detailDim_ = false;
    double fromRight_ = -1;
    std::optional<QString> detail_;
};

// The chevron of pop-up rows: a polyline 6 wide centred on (x, y).
void drawChevron(QPainter& p, const QColor& colour, double x, double y);

// SLIDE and ACC of the Note panel; `mixed` when the selected notes disagree.
class NoteToggle : public InstrumentButton {
public:
    NoteToggle(const std::string& title, int tag, KelvoController* owner, QWidget* parent);
    void setMixed(bool on);
    bool mixed() const { return mixed_; }
    QString accessibilityValue() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool mixed_ = false;
};

class SoundButton : public InstrumentButton {
public:
    SoundButton(const std::string& title, int tag, KelvoController* owner, QWidget* parent);
    void setDetail(const QString& detail);
    const QString& detail() const { return detail_; }
    void setDetailInk(const std::optional<ThemeColour>& ink);
    // The name's point size, 0 for 11; setting it does not redraw.
    void setNameSize(double size) { nameSize_ = size; }
    double nameSize() const { return nameSize_; }
    void setSuggests(bool on);
    bool suggests() const { return suggests_; }
    void setModified(bool on);
    bool modified() const { return modified_; }
    // No chevron and no click.
    void setPlain(bool on);
    bool plain() const { return plain_; }
    QString accessibilityLabel() const;
    QFont nameFont() const;
    static QFont detailFont();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString detail_;
    std::optional<ThemeColour> detailInk_;
    double nameSize_ = 0;
    bool suggests_ = false, modified_ = false, plain_ = false;
};

}  // namespace kelvo::ui
