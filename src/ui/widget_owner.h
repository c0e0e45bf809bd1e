// What the scrub cells (the Draft panel's and the Note panel's), the step keys, the sing button
// and the master EQ graph ask of their owner. Every question is pure: an owner that leaves one
// unanswered does not compile.
#pragma once

#include <QWidget>

#include <cstdint>
#include <string>

#include "model/project.h"
#include "ui/draft_controls_model.h"

namespace kelvo::ui {

// The scrub cells' data source, keyed by the cell's tag.
class ScrubOwner : public QObject {
public:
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
};

// The controller's side of the face's widgets.
class WidgetOwner : public ScrubOwner {
public:
    // Step keys: the visible bar of the open Pattern and what a Step of it holds.
    virtual int visibleBar() const = 0;
    virtual kelvo::Step stepAt(int) const = 0;
    // The Step is the edit target or held down for step entry.
    virtual bool stepHeld(int) const = 0;
    // The transport plays and its Pattern Step is this one.
    virtual bool playsStep(int) const = 0;
    // The piano roll, which takes the keys when a step key is pressed.
    virtual QWidget* pianoRoll() = 0;
    virtual void beginStep(int step, bool latch) = 0;
    virtual void endStep() = 0;
    // A step key's accessibility press: the key's own command, by its tag.
    virtual void action(int tag) = 0;

    // The Voice panel's press-and-hold record button.
    virtual void singDown() = 0;
    virtual void singUp() = 0;

    // The master EQ graph. A drag runs only when eqBegin answers yes; gains in dB.
    virtual bool eqBegin(int band) = 0;
    virtual void eqDrag(int band, float db) = 0;
    virtual void eqEnd() = 0;
    virtual void eqReset(int band) = 0;
    virtual void eqTogglePin(int band) = 0;
    virtual void eqFlat() = 0;
};

}  // namespace kelvo::ui
