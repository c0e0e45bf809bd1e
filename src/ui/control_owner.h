// What the themed controls ask of their owner, split by control: each control holds the one
// interface it asks, and each owner answers exactly the ones its controls use. Every question is
// pure: an owner that leaves one unanswered does not compile.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>

class QMenu;
class QMouseEvent;
class QWidget;

namespace kelvo::param {
struct Info;
}

namespace kelvo::ui {

// The edit transaction every editing control (knob, fader) opens and closes, and the step-key
// latch a press asks for first.
class EditOwner {
public:
    virtual ~EditOwner() = default;
    // An edit transaction is open.
    virtual bool gesture() const = 0;
    virtual void beginEdit() = 0;
    virtual void endEdit() = 0;
    // A held step key stays the target while this control acts.
    virtual void latchStepForControl() = 0;
};

// A caption dragged or clicked to change, focus or reset the field it names.
class FieldScrubOwner {
public:
    virtual ~FieldScrubOwner() = default;
    virtual bool fieldScrubbing() const = 0;
    virtual void beginFieldScrub(std::int64_t) = 0;
    virtual void previewFieldScrub(std::int64_t, double, bool) = 0;
    virtual void endFieldScrub() = 0;
    virtual void cancelFieldScrub() = 0;
    virtual void focusField(std::int64_t) = 0;
    virtual bool focusKnobForField(std::int64_t) = 0;
    virtual void labelDoubleClicked(std::int64_t) = 0;
};

// The knobs (and the pin control built on them); a knob's release also ends its field's scrub.
class KnobOwner : public virtual EditOwner, public virtual FieldScrubOwner {
public:
    virtual bool knobTurn() const = 0;
    virtual bool modeOpening() const = 0;
    virtual int pinDragFrom() const = 0;
    virtual void setDeferRefresh(bool) = 0;
    // The piano roll's cancel: the open edit is dropped and the song put back as it was.
    virtual void cancelOperation() = 0;
    virtual bool pinDragBegin(std::int64_t) = 0;
    virtual void pinDragMove(QMouseEvent*) = 0;
    virtual void pinDragEnd(bool) = 0;
    virtual void knobTouched(std::int64_t) = 0;
    virtual void knobDoubleClicked(std::int64_t) = 0;
    virtual void setParameter(std::int64_t, double) = 0;
    virtual QMenu* knobMenu(std::int64_t) = 0;
    virtual void knobFocusChanged() = 0;
};

// The caption controls: on top of the scrub, whether the field they name takes edits.
class CaptionOwner : public virtual FieldScrubOwner {
public:
    virtual bool fieldEnabled(std::int64_t) = 0;
};

// The value fields' delegate.
class FieldOwner {
public:
    virtual ~FieldOwner() = default;
    virtual void fieldFocused(QWidget*) = 0;
    // A field's editing command (0 Return, 1 Escape, 2 Tab, 3 Shift-Tab, 4 Up, 5 Down, 6 Shift-Up,
    // 7 Shift-Down); true when the owner handled it.
    virtual bool fieldCommand(std::int64_t, int) = 0;
    virtual bool fieldUsesSeparator(std::int64_t) = 0;
};

// The faders.
class LevelOwner : public virtual EditOwner {
public:
    virtual void setTrackLevel(int, double) = 0;
    virtual void setBusLevel(int, double) = 0;
    // The bus parameter's row in the registry, or none.
    virtual const param::Info* busLevelInfo(int) = 0;
    virtual void action(int) = 0;
};

// Every control's questions at once: the controller's side.
class ControlOwner : public KnobOwner, public CaptionOwner, public FieldOwner, public LevelOwner {};

// A control's weak hold on its owner, which may go first when the window closes: the owner is a
// QObject besides the interface, and the hold reads as none once that object is gone.
template <class Owner>
class OwnerRef {
public:
    OwnerRef(Owner* owner = nullptr) : owner_(owner), object_(dynamic_cast<QObject*>(owner)) {
        Q_ASSERT(!owner || object_);
    }
    Owner* get() const { return object_ ? owner_ : nullptr; }
    operator Owner*() const { return get(); }
    Owner* operator->() const { return get(); }

private:
    Owner* owner_;
    QPointer<QObject> object_;
};

}  // namespace kelvo::ui
