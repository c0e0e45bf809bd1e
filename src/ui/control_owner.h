// What the themed controls ask of their owner. The controller's side answers through an adapter;
// every answer defaults to "nothing happens", so a view works before its owner's side is built.
#pragma once

#include <QObject>

#include <cstdint>

class QMenu;
class QMouseEvent;
class QWidget;

namespace kelvo::param {
struct Info;
}

namespace kelvo::ui {

class ControlOwner : public QObject {
public:
    // Flags the controller keeps for the gestures.
    virtual bool gesture() const { return false; }  // an edit transaction is open
    virtual bool knobTurn() const { return false; }
    virtual bool modeOpening() const { return false; }
    virtual bool fieldScrubbing() const { return false; }
    virtual int pinDragFrom() const { return -1; }
    virtual void setDeferRefresh(bool) {}

    virtual void beginEdit() {}
    virtual void endEdit() {}
    virtual void latchStepForControl() {}
    // The piano roll's cancel: the open edit is dropped and the song put back as it was.
    virtual void cancelOperation() {}

    // Knobs.
    virtual bool pinDragBegin(std::int64_t) { return false; }
    virtual void pinDragMove(QMouseEvent*) {}
    virtual void pinDragEnd(bool) {}
    virtual void knobTouched(std::int64_t) {}
    virtual void knobDoubleClicked(std::int64_t) {}
    virtual void setParameter(std::int64_t, double) {}
    virtual QMenu* knobMenu(std::int64_t) { return nullptr; }
    virtual void knobFocusChanged() {}

    // Faders.
    virtual void setTrackLevel(int, double) {}
    virtual void setBusLevel(int, double) {}
    // The bus parameter's row in the registry, or none.
    virtual const param::Info* busLevelInfo(int) { return nullptr; }
    virtual void action(int) {}

    // Fields and their captions.
    virtual void fieldFocused(QWidget*) {}
    // A field's editing command (0 Return, 1 Escape, 2 Tab, 3 Shift-Tab, 4 Up, 5 Down, 6 Shift-Up,
    // 7 Shift-Down); true when the owner handled it.
    virtual bool fieldCommand(std::int64_t, int) { return false; }
    virtual bool fieldUsesSeparator(std::int64_t) { return false; }
    virtual bool fieldEnabled(std::int64_t) { return false; }
    virtual void beginFieldScrub(std::int64_t) {}
    virtual void previewFieldScrub(std::int64_t, double, bool) {}
    virtual void endFieldScrub() {}
    virtual void cancelFieldScrub() {}
    virtual void focusField(std::int64_t) {}
    virtual bool focusKnobForField(std::int64_t) { return false; }
    virtual void labelDoubleClicked(std::int64_t) {}
};

}  // namespace kelvo::ui
