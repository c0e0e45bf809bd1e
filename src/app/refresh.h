// Refresh scheduling and the texts the refresh writes: controls are found by tag through a small
// interface, so the whole refresh runs (and is tested) without a widget toolkit.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/controller_state.h"

namespace kelvo::app {

// What the refresh may ask of a tagged control; every control says what it does with each, even
// when it shows none of it.
class TaggedControl {
public:
    virtual ~TaggedControl() = default;
    virtual void setLit(bool) = 0;
    // The look of a control whose service failed (the speaker while audio is off).
    virtual void setFailed(bool) = 0;
    virtual void setTitle(const std::string&) = 0;
    virtual void setEnabled(bool) = 0;
    // The field's text; true while the user is typing into it.
    virtual std::string text() const = 0;
    virtual void setText(const std::string&) = 0;
    virtual bool editing() const = 0;
    virtual void setValue(double) = 0;
    virtual std::vector<std::string> items() const = 0;
    virtual void setItems(const std::vector<std::string>&) = 0;
    virtual void select(int) = 0;
    // A ring round the control (the project name while an agent is at work) and its tip.
    virtual void setMarked(bool) = 0;
    virtual void setTip(const std::string&) = 0;
    // What the dispatcher reads of the sender: a text field commits text, a popup its item, a
    // slider its value; the title and tip for the help and the shortcut marks.
    virtual bool textField() const = 0;
    // Whether the user typed into the field since its text was last set.
    virtual bool typed() const = 0;
    virtual int selectedItem() const = 0;
    virtual double value() const = 0;
    virtual bool enabled() const = 0;
    virtual std::string title() const = 0;
    virtual std::string tip() const = 0;
    // The icon of an icon-carrying button and the label assistive tools read.
    virtual void setIconName(const std::string&) = 0;
    virtual std::string iconName() const = 0;
    virtual void setAccessibleLabel(const std::string&) = 0;
    // A segment's detail after its title (the Chord control's " · C maj"), dimmed or not.
    virtual void setDetail(const std::string&, bool /*dim*/) = 0;
    // A segment joined to its neighbours; its chevron; how far left of its right edge the mouse
    // release being reported fell (-1 while no mouse release reports it).
    virtual bool segment() const = 0;
    virtual void setChevron(bool) = 0;
    virtual double pointerFromRight() const = 0;
    // Drawn as automatic (grey): a popup showing a guessed value.
    virtual void setAutomatic(bool) = 0;
    // The width its content needs at a height (a row button's icon and title); 0 when unknown.
    virtual double contentWidth(double) const = 0;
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
