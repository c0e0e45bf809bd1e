// What the controller asks of the sound panel's and the sound browser's views, without knowing
// their classes: the views' folder makes them through the kit and reads the rest from the
// controller's sound panel.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "app/instrument_layout.h"
#include "app/macro_cells.h"
#include "app/panel_pins.h"

class QWidget;

namespace kelvo::app {

// A Sound or Sample button as the refresh shows it.
struct PanelButtonLook {
    std::string title, detail, tip, accessible;
    bool modified = false, lit = false, plain = false, dim = false, missing = false, shown = true;
    bool suggests = false;  // the Voice take has sounds to suggest (the PHRASE tab)
};

// The Pins area as one layout pass placed it: the scroll view's frame in root coordinates, the
// rest in its document's.
struct PinsPlace {
    layout::Rect area;
    PinGrid grid;
    int count = 0;          // panel Pins
    double eqY = -1;        // the EQ graph's top in the document; -1 without it
    std::string hint;       // the empty area's line, empty when hidden
    double addMacroY = -1;  // the "+ Macro" button's top; -1 without it
    double contentHeight = 0;
};

class SoundViews {
public:
    virtual ~SoundViews() = default;
    // The buttons and the search field, on the root view; the controller registers them.
    virtual QWidget* soundButton() = 0;
    virtual QWidget* sampleButton() = 0;
    virtual void setButtonLook(bool sample, const PanelButtonLook& look) = 0;
    // Lays the Pins out; knob views of Pins 0..3 are the top knobs, the rest made on demand.
    virtual void placePins(const PinsPlace& place, const std::vector<QWidget*>& topKnobs) = 0;
    // The scrolling document the Pins' knobs, captions and fields live in.
    virtual QWidget* pinsDocument() = 0;
    virtual QWidget* pinsScroll() = 0;
    // Scrolls a Pin's cell into view; a dragged Pin held near an edge scrolls toward the point.
    virtual void revealPin(int pin) = 0;
    virtual void autoscrollPins(double x, double y) = 0;
    // The map glyphs, link marks and "+ Macro" button of the Macro cells.
    virtual void showMacroCells(const MacroCellsLook& look) = 0;
    virtual QWidget* mapGlyph(int pin) = 0;
    virtual QWidget* addMacroButton() = 0;
    // A hint at one of the panel's views.
    virtual void hintAt(QWidget* view, const std::string& text, int kind) = 0;
    virtual void showEq(bool shown, const std::array<float, kEqBands>& db,
                        const std::array<bool, kEqBands>& pinned) = 0;
    virtual QWidget* pinKnob(int pin) = 0;
    // Segments for a Pin with named options (none: a plain knob).
    virtual void setPinOptions(int pin, const std::vector<std::string>& titles, const std::vector<int>& common) = 0;
    // The drop line of a dragged Pin, in the Pins area's coordinates.
    virtual void showPinDrop(bool shown, const layout::Rect& line) = 0;
    virtual void pinHint(int pin, const std::string& text, int kind) = 0;
    virtual QWidget* eqCell() = 0;

    // The browser overlay beside the Sound (kind 1) or Sample (kind 2) button.
    virtual void showBrowser(int kind) = 0;
    virtual void hideBrowser() = 0;
    virtual bool browserShown() = 0;
    // Frames, the footer for the kind and form, enabled buttons and titles; redraws the list.
    virtual void refreshBrowser() = 0;
    virtual std::string searchText() = 0;
    virtual void setSearchText(const std::string& text) = 0;
    virtual std::string formName() = 0;
    virtual void setFormName(const std::string& text, bool focus) = 0;
    virtual int formRole() = 0;
    virtual void setFormRole(int popup) = 0;
    virtual void setFormLabel(const std::string& text) = 0;
    virtual void setFormAccept(const std::string& title) = 0;
    virtual void focusSearch() = 0;
    // Brings a display line of the list into view, easing there with glide; line < 0: the top.
    virtual void scrollBrowserTo(int line, bool glide) = 0;
    // line < 0: at the list; else beside that display line. tag ≥ 200: at that footer button.
    virtual void browserHint(const std::string& text, int kind, int line, int tag) = 0;
    // The non-blocking file dialog of Import File…; the answer goes to importSampleFile.
    virtual void chooseImportFile() = 0;
};

}  // namespace kelvo::app
