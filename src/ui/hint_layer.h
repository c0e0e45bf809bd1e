// The instrument's hints: at most one bubble at a time, inside the anchor's window above every
// other view, reused in place for the same anchor and kind, faded by its kind's time, by a click
// elsewhere or a key. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <string>

#include "app/hint_geometry.h"
#include "app/hint_logic.h"
#include "ui/hint_view.h"

class QEvent;
class QTimer;
class QWidget;

namespace kelvo::ui {

class TipLayer;

// What the hints need of the controller; the window's shell answers every one.
class HintHost {
public:
    virtual ~HintHost() = default;
    // The piano roll: the anchor of last resort.
    virtual QWidget* roll() = 0;
    // The part of the roll that hints may cover (its hint area), in the roll's coordinates; empty
    // for all of it.
    virtual QRectF rollHintArea() = 0;
    // The notes a roll hint is about, in the roll's coordinates.
    virtual QRectF rollHintRect() = 0;
    // Room beside the roll where its hints stand clear of every control and of the grid, in the
    // coordinates of the view that holds the bubbles; empty when there is none.
    virtual QRectF rollHintRoom() = 0;
    // A gesture runs with no target notes and range selection off: the rectangle the open edit
    // remembered when it began stands in (empty when none).
    virtual QRectF rollBeforeRect() = 0;
    // The arranger board and the rectangle its hints point at, in its coordinates.
    virtual QWidget* board() = 0;
    virtual QRectF boardHintRect() = 0;
    // The row of a track when it exists and is shown, else none.
    virtual QWidget* trackRow(int) = 0;
    // The control or sound-panel field registered under a tag.
    virtual QWidget* fieldControl(int) = 0;
    virtual bool draftModeActive() = 0;
    virtual void modeUndo() = 0;
    virtual void projectUndo() = 0;
    virtual bool backgroundQA() = 0;
    virtual bool reducedMotion() = 0;
};

class HintLayer : public QObject, public HintViewOwner {
public:
    explicit HintLayer(HintHost& host, app::shell::Clock& clock = app::shell::steadyClock());
    ~HintLayer() override;

    void setTips(TipLayer* tips) { tips_ = tips; }

    // The one general entry: a zero rectangle stands for the anchor's whole bounds. An anchor that
    // is not a widget but carries a tag (an action's data) is looked up by that tag.
    void hint(const std::string& text, const QRectF& rect, QObject* anchor, int kind, bool beside);
    void hintAt(const std::string& text, QObject* anchor, int kind) { hint(text, {}, anchor, kind, false); }
    void hintRect(const std::string& text, const QRectF& rect, QWidget* view, int kind) {
        hint(text, rect, view, kind, false);
    }
    void hintBeside(const std::string& text, const QRectF& rect, QWidget* view, int kind) {
        hint(text, rect, view, kind, true);
    }
    void rollHint(const std::string& text, int kind);
    void boardHint(const std::string& text, int kind);
    // At the track's row, or at the add-Track button when there is no such row.
    void trackHint(const std::string& text, int track, int kind);
    void controlHint(const std::string& text, int tag, int kind);

    void hideHint() { fadeHint(current_); }
    void fadeHint(HintView* hint);
    void scheduleHint(HintView* hint);
    void scheduleHint(HintView* hint, double seconds);
    // Fades the current bubble when its time is up; the timer calls it, tests call it after
    // moving their clock.
    void poll();

    // The bubble's reports.
    void hintHovered(HintView* hint, bool inside) override;
    void hintUndo() override;

    // A click or key that may dismiss the bubble; the window, overlays and the watch feed it.
    void hintGesture(QEvent* event);
    // Installs the application-wide watch for dismissing gestures and pointer movement, once.
    void watchHintGestures();
    // A bubble is on screen, not leaving, says exactly this text and (for a view) points at it.
    bool hintNear(const std::string& text, const QWidget* view) const;

    HintView* current() const { return current_; }
    const app::shell::HintDeadline& deadline() const { return deadline_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place(HintView* hint, bool inside);
    void armTimer();
    void removeNow(HintView* hint);

    HintHost& host_;
    app::shell::Clock& clock_;
    TipLayer* tips_ = nullptr;  // lives as long as the hints
    QPointer<HintView> current_;
    app::shell::HintDeadline deadline_;
    QTimer* timer_ = nullptr;
    bool watching_ = false;
};

// Texts come as UTF-8 bytes; a text that is not valid UTF-8 shows as "?".
QString hintString(const std::string& utf8);

}  // namespace kelvo::ui
