// Refresh scheduling and the texts the refresh writes: controls are found by tag through a small
// interface, so the whole refresh runs (and is tested) without a widget toolkit.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/controller_state.h"

namespace kelvo::app {

// What the refresh may ask of a tagged control; a control ignores what it does not show.
class TaggedControl {
public:
    virtual ~TaggedControl() = default;
    virtual void setLit(bool) {}
    // The look of a control whose service failed (the speaker while audio is off).
    virtual void setFailed(bool) {}
    virtual void setTitle(const std::string&) {}
    virtual void setEnabled(bool) {}
    // The field's text; true while the user is typing into it.
    virtual std::string text() const { return {}; }
    virtual void setText(const std::string&) {}
    virtual bool editing() const { return false; }
    virtual void setValue(double) {}
    virtual std::vector<std::string> items() const { return {}; }
    virtual void setItems(const std::vector<std::string>&) {}
    virtual void select(int) {}
    // A ring round the control (the project name while an agent is at work) and its tip.
    virtual void setMarked(bool) {}
    virtual void setTip(const std::string&) {}
    // What the dispatcher reads of the sender: a text field commits text, a popup its item, a
    // slider its value; the title and tip for the help and the shortcut marks.
    virtual bool textField() const { return false; }
    // Whether the user typed into the field since its text was last set.
    virtual bool typed() const { return true; }
    virtual int selectedItem() const { return -1; }
    virtual double value() const { return 0; }
    virtual bool enabled() const { return true; }
    virtual std::string title() const { return {}; }
    virtual std::string tip() const { return {}; }
    // The icon of an icon-carrying button and the label assistive tools read.
    virtual void setIconName(const std::string&) {}
    virtual std::string iconName() const { return {}; }
    virtual void setAccessibleLabel(const std::string&) {}
    // A segment's detail after its title (the Chord control's " · C maj"), dimmed or not.
    virtual void setDetail(const std::string&, bool /*dim*/) {}
    // A segment joined to its neighbours; its chevron; how far left of its right edge the mouse
    // release being reported fell (-1 while no mouse release reports it).
    virtual bool segment() const { return false; }
    virtual void setChevron(bool) {}
    virtual double pointerFromRight() const { return -1; }
    // Drawn as automatic (grey): a popup showing a guessed value.
    virtual void setAutomatic(bool) {}
    // The width its content needs at a height (a row button's icon and title); 0 when unknown.
    virtual double contentWidth(double) const { return 0; }
};

// The registry of tagged controls; storing under a tag that is present replaces the entry.
using ControlRegistry = std::map<int, TaggedControl*>;

// The window's title and document marks.
class WindowMarks {
public:
    virtual ~WindowMarks() = default;
    virtual std::string title() const = 0;
    virtual void setTitle(const std::string&) = 0;
    virtual std::string representedFile() const = 0;
    virtual void setRepresentedFile(const std::string&) = 0;
    virtual bool edited() const = 0;
    virtual void setEdited(bool) = 0;
};

// Deferred refreshes: several requests between two ticks cost one refresh.
struct RefreshSchedule {
    bool refreshPending = false;
    bool viewportPending = false;
    bool deferRefresh = false;
    bool immediate = false;  // a background QA run refreshes at once: no ticks pace it
    bool fieldRefreshing = false;
};

// Texts.
std::string fixed1(double value);                 // "%.1f" without the process locale
std::string projectName(const Project& project);  // "?" when not valid UTF-8
std::string windowTitle(const Project& project);  // "Tarvel / name"
std::string trackButtonTitle(int track);          // "01  name"
std::string noteLengthText(int length256);        // Steps, at most four decimals
std::vector<std::string> exampleItems();          // "Load example…", then 1..n-1, 0 last
// The pattern-length popup for a length: the three fixed items, and a fourth for another length.
std::vector<std::string> patternLengthItems(int steps, int& selected);

// Map mode holds only while its track is selected and its Macro exists: otherwise it ends
// (endMap) and the refresh stops, true. While it holds, the Macro is touched at full.
bool guardMacroMapping(ControllerState& state);

// Redraws every tagged control and the window marks from the state.
void refreshControls(ControllerState& state, const RefreshSchedule& schedule, const ControlRegistry& controls,
                     WindowMarks* window);

}  // namespace kelvo::app
