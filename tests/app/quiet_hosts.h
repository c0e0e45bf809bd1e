// Hosts for the tests whose parts never reach them: no touch plays, no knob is shown, no hint or
// refresh is asked for. Each answers what a controller with nothing under way answers.
#pragma once

#include <string>
#include <vector>

#include "app/macro_editing.h"
#include "app/macro_values.h"
#include "app/map_mode.h"
#include "app/panel_pins.h"
#include "app/parameter_list_model.h"

namespace kelvo::app::quiet {

// Implements four host interfaces with empty bodies and fixed answers, so a part that requires a
// host can be built without the app. Calls leave no trace, so a test cannot learn from these
// structs whether one was made. The exception is the current knob of QuietMapHost, which is stored
// and read back.
struct QuietMacroHost : MacroHost {
    // The float is left unwritten, so the caller's variable keeps what it held; only the false
    // result may be relied on.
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
    // Stores any code unchecked, and currentKnob returns it from then on. Until the first call the
    // answer is -1.
    void setCurrentKnob(int code) override { current = code; }
    void refresh() override {}
    int current = -1;
};

// A list with no views: rows are neither made nor shown, nothing scrolls, no knob turns.
struct QuietListHost : ListHost {
    // Empty lists, so code that loops over presets or samples does nothing.
    std::vector<preset::Entry> presets() override { return {}; }
    std::vector<ListSample> samples() override { return {}; }
    void refreshRow(int) override {}
    void highlighted(int) override {}
    void rowHint(const std::string&, int, int) override {}
    void searchHint(const std::string&, int) override {}
    void searchCleared() override {}
    void hideHint() override {}
    void refresh() override {}
    void listClosed(bool) override {}
    void applyPreset(const preset::Preset&) override {}
    void putSample(const ListSample&) override {}
    void addMacro() override {}
    // The only yes among the fixed answers in these hosts: no parameter is reported as disabled,
    // whatever its code.
    bool parameterEnabled(int) override { return true; }
    double parameter(int) override { return 0; }
    void setParameter(int, double) override {}
    void knobTouched(int) override {}
    void cancelRollGesture() override {}
    std::string inactiveTip(int) override { return {}; }
    std::string valueTip(int) override { return {}; }
    void takeKeys() override {}
    void editorTagged(int, int, TaggedControl*) override {}
    void ensurePool(int) override {}
    void placeRow(int) override {}
    void showRow(int, bool) override {}
    void scrolledTo(double, bool) override {}
    void redraw() override {}
    int litMacro() override { return -1; }
};

}  // namespace kelvo::app::quiet
