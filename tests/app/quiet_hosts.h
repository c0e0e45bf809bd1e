// Hosts for the tests whose parts never reach them: no touch plays, no knob is shown, no hint or
// refresh is asked for. Each answers what a controller with nothing under way answers.
#pragma once

#include <string>

#include "app/macro_editing.h"
#include "app/macro_values.h"
#include "app/map_mode.h"
#include "app/panel_pins.h"

namespace kelvo::app::quiet {

struct QuietMacroHost : MacroHost {
    bool liveValue(int, float&) const override { return false; }
    float ownValue(int) const override { return 0; }
    int parameterCode(int) const override { return -1; }
    void setParameter(int, double) override {}
    void fieldHint(const std::string&, int, int) override {}
    void beep() override {}
    void refresh() override {}
};

struct QuietPinsHost : PinsHost {
    void pinHint(const std::string&, const std::string&, int) override {}
    void eqHint(const std::string&, int) override {}
    void cancelRollGesture() override {}
    bool listOpen() override { return false; }
};

struct QuietMapHost : MapHost {
    void mapHint(const std::string&, int, int) override {}
    void panelHint(const std::string&, int) override {}
    void setTouch(int, int, float) override {}
    void releaseTouch(int, int) override {}
    bool knobsRecording() const override { return false; }
    void cancelRollGesture() override {}
    int currentKnob() const override { return current; }
    void setCurrentKnob(int code) override { current = code; }
    void refresh() override {}
    int current = -1;
};

}  // namespace kelvo::app::quiet
