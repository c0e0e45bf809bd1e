// What the step keys, the sing button and the Draft panel's scrub cells ask of their owner, on
// top of the controls' questions. Every answer defaults to "nothing there", so a view works
// before its owner's side is built.
#pragma once

#include <QWidget>

#include <cstdint>
#include <string>

#include "model/project.h"
#include "ui/control_owner.h"
#include "ui/draft_controls_model.h"

namespace kelvo::ui {

class WidgetOwner : public ControlOwner {
public:
    // Step keys: the visible bar of the open Pattern and what a Step of it holds.
    virtual int visibleBar() const { return 0; }
    virtual kelvo::Step stepAt(int) const { return {}; }
    // The Step is the edit target or held down for step entry.
    virtual bool stepHeld(int) const { return false; }
    // The transport plays and its Pattern Step is this one.
    virtual bool playsStep(int) const { return false; }
    // The piano roll, which takes the keys when a step key is pressed.
    virtual QWidget* pianoRoll() { return nullptr; }
    virtual void beginStep(int /*step*/, bool /*latch*/) {}
    virtual void endStep() {}

    // The Voice panel's press-and-hold record button.
    virtual void singDown() {}
    virtual void singUp() {}

    // Scrub cells: a data source keyed by the cell's tag; every owner of cells answers them.
    virtual bool scrubEnabled(std::int64_t) = 0;
    virtual bool scrubDim(std::int64_t) = 0;
    virtual std::string scrubCaption(std::int64_t) = 0;
    virtual std::string scrubValue(std::int64_t) = 0;
    virtual ScrubBar scrubBar(std::int64_t) = 0;
    // A text field is open over the cell.
    virtual bool scrubTyping(std::int64_t) = 0;
    virtual void scrubBegin(std::int64_t) = 0;
    // `offset` in points from the press point.
    virtual void scrubDrag(std::int64_t, double offset, bool shift) = 0;
    virtual void scrubEnd(std::int64_t) = 0;
    virtual void scrubReset(std::int64_t) = 0;
    virtual void scrubStep(std::int64_t, int direction, bool large) = 0;

    // The master EQ graph. A drag runs only when eqBegin answers yes; gains in dB.
    virtual bool eqBegin(int /*band*/) { return false; }
    virtual void eqDrag(int /*band*/, float /*db*/) {}
    virtual void eqEnd() {}
    virtual void eqReset(int /*band*/) {}
    virtual void eqTogglePin(int /*band*/) {}
    virtual void eqFlat() {}
};

}  // namespace kelvo::ui
